// The dev gateway's promptness with slow peers attached, one figure per run:
//
//   bench_gateway answer PEERS   gateway.answer: a sign-in's round trip while
//                                PEERS peers drip their headers a byte at a time
//   bench_gateway stop PEERS     gateway.stop: SIGTERM to the gateway process's
//                                end while PEERS such peers are attached
//
// Each prints "series,peers,seconds,per-second" (scripts/bench's raw rows),
// or "error: ..." in the series' place when the run could not measure.

#include "devgateway.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Runs the event loop until done() holds, looking again every few
// milliseconds; false when it still does not after the given seconds.
bool spinUntil(const std::function<bool()> &done, int seconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.hasExpired(seconds * 1000LL))
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Peers that send a request's header section a byte every 300 ms and never
// end it: each holds a connection of the gateway's without breaking its
// read timeout.
class Drippers : public QObject
{
public:
    Drippers(quint16 port, int count)
    {
        for (int i = 0; i < count; ++i) {
            auto *socket = new QTcpSocket(this);
            socket->connectToHost(QHostAddress::LocalHost, port);
            m_sockets.append(socket);
        }
        connect(&m_timer, &QTimer::timeout, this, [this] {
            static const QByteArray request = "POST /gateway.php HTTP/1.1\r\nHost: x\r\nX-Padding: ";
            for (QTcpSocket *socket : qAsConst(m_sockets))
                if (socket->state() == QAbstractSocket::ConnectedState)
                    socket->write(m_sent < request.size() ? request.mid(m_sent, 1) : QByteArray("x"));
            ++m_sent;
        });
        m_timer.start(300);
    }
    // Every peer connected and its first bytes sent.
    bool begun()
    {
        return spinUntil(
            [this] {
                if (m_sent < 2)
                    return false;
                for (QTcpSocket *socket : qAsConst(m_sockets))
                    if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() != 0)
                        return false;
                return true;
            },
            60);
    }

private:
    QList<QTcpSocket *> m_sockets;
    QTimer m_timer;
    int m_sent = 0;
};

void report(const char *series, int peers, double seconds)
{
    std::printf("%s,%d,%.9f,%.1f\n", series, peers, seconds, seconds > 0 ? 1 / seconds : 0.0);
}

int answer(int peers)
{
    DevGatewayOptions options;
    options.databasePath = QStringLiteral(":memory:");
    options.seed = true;
    options.port = 0;
    options.logCalls = false;
    options.headerTimeoutSeconds = 600;
    DevGateway gateway(options);
    QString error;
    if (!gateway.start(&error)) {
        std::printf("error: %s,%d,0,0\n", qPrintable(error), peers);
        return 1;
    }
    Drippers drippers(gateway.port(), peers);
    if (peers > 0 && !drippers.begun()) {
        std::printf("error: slow peers did not connect,%d,0,0\n", peers);
        return 1;
    }
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/gateway.php").arg(gateway.port())));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QElapsedTimer clock;
    clock.start();
    QNetworkReply *reply =
        network.post(request, "&method=LoginUser&email=alice%40example.test&password=tavri-dev&os=WIN");
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (!reply->readAll().contains("\"sid\"")) {
        std::printf("error: sign-in refused,%d,0,0\n", peers);
        return 1;
    }
    report("gateway.answer", peers, seconds);
    return 0;
}

int stop(int peers)
{
    QTemporaryDir dir;
    QProcess gateway;
    gateway.setProgram(QStringLiteral(TAVRI_DEVGATEWAY));
    gateway.setArguments({"--listen", "127.0.0.1:0", "--db", dir.filePath("stop.sqlite"), "--seed"});
    gateway.setProcessChannelMode(QProcess::MergedChannels);
    gateway.start();
    QByteArray output;
    if (!spinUntil(
            [&] {
                output += gateway.readAll();
                return output.contains("/gateway.php") || gateway.state() == QProcess::NotRunning;
            },
            120)
        || gateway.state() == QProcess::NotRunning) {
        std::printf("error: the gateway did not start,%d,0,0\n", peers);
        return 1;
    }
    const QRegularExpressionMatch port = QRegularExpression(QStringLiteral(":(\\d+)/gateway.php")).match(output);
    Drippers drippers(quint16(port.captured(1).toInt()), peers);
    if (peers > 0 && !drippers.begun()) {
        std::printf("error: slow peers did not connect,%d,0,0\n", peers);
        return 1;
    }
    QEventLoop loop;
    QObject::connect(&gateway, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    gateway.terminate();
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (gateway.exitStatus() != QProcess::NormalExit || gateway.exitCode() != 0) {
        std::printf("error: the gateway did not end cleanly,%d,0,0\n", peers);
        return 1;
    }
    report("gateway.stop", peers, seconds);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    const int peers = args.value(2, QStringLiteral("0")).toInt();
    if (mode == QLatin1String("answer"))
        return answer(peers);
    if (mode == QLatin1String("stop"))
        return stop(peers);
    std::fprintf(stderr, "usage: bench_gateway answer|stop PEERS\n");
    return 2;
}
