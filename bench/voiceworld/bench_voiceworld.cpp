// The dev gateway's promptness while its shared voice world checks channel
// passwords, one figure per run:
//
//   bench_voiceworld guesses ACCOUNTS   world.guesses: a web call's round trip
//                                       to the gateway process while ACCOUNTS
//                                       signed-in accounts each send five wrong
//                                       guesses of a channel's password, at the
//                                       gateway's real password cost
//
// Prints "series,accounts,seconds,per-second" (scripts/bench's raw rows), or
// "error: ..." in the series' place when the run could not measure.

#include "spinuntil.h"
#include "testlocation.h"
#include "voiceworld.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

class Gateway
{
public:
    explicit Gateway(quint16 port)
        : m_url(QStringLiteral("http://127.0.0.1:%1/gateway.php").arg(port))
    {
    }
    // The answer to a form post, and the time it took.
    QJsonObject call(const QList<QPair<QString, QString>> &fields, double *seconds = nullptr)
    {
        QUrlQuery form;
        for (const auto &field : fields)
            form.addQueryItem(field.first, QString::fromLatin1(QUrl::toPercentEncoding(field.second)));
        QNetworkRequest request(m_url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QElapsedTimer clock;
        clock.start();
        QNetworkReply *reply = m_network.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        if (seconds)
            *seconds = clock.nsecsElapsed() / 1e9;
        reply->deleteLater();
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

private:
    QUrl m_url;
    QNetworkAccessManager m_network;
};

QByteArray frame(QJsonObject message, int id)
{
    message.insert(QStringLiteral("id"), id);
    return VoiceWorld::frame(message);
}

int guesses(int accounts)
{
    QTemporaryDir dir;
    QProcess process;
    process.setProgram(tavritest::location(TAVRI_DEVGATEWAY));
    process.setArguments(
        {"--listen", "127.0.0.1:0", "--voice-world", "0", "--db", dir.filePath("world.sqlite"), "--seed"});
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    QByteArray output;
    const QRegularExpression webPort(QStringLiteral(":(\\d+)/gateway.php"));
    const QRegularExpression worldPort(QStringLiteral("voice world on 127.0.0.1:(\\d+)"));
    if (!spinUntil(
            [&] {
                output += process.readAll();
                return worldPort.match(output).hasMatch() || process.state() == QProcess::NotRunning;
            },
            120)
        || process.state() == QProcess::NotRunning) {
        std::printf("error: the gateway did not start,%d,0,0\n", accounts);
        return 1;
    }
    Gateway gateway(quint16(webPort.match(output).captured(1).toInt()));
    const quint16 world = quint16(worldPort.match(output).captured(1).toInt());

    const QJsonObject alice = gateway.call(
        {{"method", "LoginUser"}, {"email", "alice@example.test"}, {"password", "tavri-dev"}, {"os", "WIN"}});
    const QString channel = gateway
                                .call({{"method", "AddChannel"},
                                       {"sid", alice.value("sid").toString()},
                                       {"ChannelDisplayName", "Vault"},
                                       {"ChannelProtectionType", "1"},
                                       {"ChannelPassword", "secret"}})
                                .value("ChannelLiveURI")
                                .toString();
    if (channel.isEmpty()) {
        std::printf("error: no channel,%d,0,0\n", accounts);
        return 1;
    }
    // Each account signed in on a connection of its own.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    std::vector<QString> uris;
    for (int i = 0; i < accounts; ++i) {
        const QString email = QStringLiteral("guesser%1@example.test").arg(i);
        gateway.call({{"method", "CreateAccount"},
                      {"email", email},
                      {"password", "tavri-dev"},
                      {"uuid", QStringLiteral("guesser%1").arg(i)}});
        const QJsonObject me =
            gateway.call({{"method", "LoginUser"}, {"email", email}, {"password", "tavri-dev"}, {"os", "WIN"}});
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, world);
        if (!socket->waitForConnected(10000)) {
            std::printf("error: no world,%d,0,0\n", accounts);
            return 1;
        }
        socket->write(frame(QJsonObject{{"op", "login"}, {"token", me.value("auth_token").toString()}}, 1));
        if (!socket->waitForReadyRead(60000)) {
            std::printf("error: no sign-in,%d,0,0\n", accounts);
            return 1;
        }
        uris.push_back(me.value("UserLiveURI").toString());
        sockets.push_back(std::move(socket));
    }
    // Every guess sent at once; the web call right after them.
    for (int i = 0; i < accounts; ++i)
        for (int g = 0; g < 5; ++g)
            sockets[size_t(i)]->write(frame(QJsonObject{{"op", "join"},
                                                        {"channel", channel},
                                                        {"uri", uris[size_t(i)]},
                                                        {"name", "Guesser"},
                                                        {"password", QStringLiteral("guess %1").arg(g)},
                                                        {"audio", 0}},
                                            10 + g));
    for (auto &socket : sockets)
        socket->waitForBytesWritten(10000);
    double seconds = 0;
    const QJsonObject answer = gateway.call({{"method", "userUuidExists"}, {"uuid", "alice"}, {"os", "WIN"}}, &seconds);
    if (answer.isEmpty()) {
        std::printf("error: no web answer,%d,0,0\n", accounts);
        return 1;
    }
    std::printf("world.guesses,%d,%.9f,%.1f\n", accounts, seconds, seconds > 0 ? 1 / seconds : 0.0);
    process.terminate();
    process.waitForFinished(60000);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("guesses"))
        return guesses(args.value(2, QStringLiteral("0")).toInt());
    std::fprintf(stderr, "usage: bench_voiceworld guesses ACCOUNTS\n");
    return 2;
}
