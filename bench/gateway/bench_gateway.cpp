// The dev gateway's promptness with slow peers attached, one figure per run:
//
//   bench_gateway answer PEERS   gateway.answer: a sign-in's round trip while
//                                PEERS peers drip their headers a byte at a time
//   bench_gateway stop PEERS     gateway.stop: SIGTERM to the gateway process's
//                                end while PEERS such peers are attached
//   bench_gateway slowbody PEERS gateway.slowbody: a sign-in's round trip while
//                                PEERS peers drip their bodies a byte at a time
//   bench_gateway signins N      gateway.signins: another call's round trip
//                                while N sign-ins to N accounts, at the real
//                                password cost, are under way; and
//                                gateway.signins_all: until every one is answered
//   bench_gateway creations N    gateway.creations: a sign-in's round trip
//                                sent after N parallel account creations
//   bench_gateway invite N       gateway.invite: an invitation to N addresses
//   bench_gateway ids N          gateway.ids: N notification ids marked read
//
// Each prints "series,size,seconds,per-second" rows (scripts/bench's raw
// rows), or "error: ..." in the series' place when the run could not
// measure: among others when any call is left without an answer.

#include "devgateway.h"
#include "rawgatewaycall.h"
#include "spinuntil.h"
#include "testlocation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Peers that send a request a byte every 300 ms and never end it: each
// holds a connection of the gateway's without breaking its read timeout.
// They drip a header line that never ends; or, given a header section,
// send it as they connect and drip a body that never ends.
class Drippers : public QObject
{
public:
    explicit Drippers(quint16 port, int count, const QByteArray &headers = QByteArray())
    {
        for (int i = 0; i < count; ++i) {
            auto *socket = new QTcpSocket(this);
            connect(socket, &QTcpSocket::connected, this, [this, socket, headers] {
                ++m_connectedOnce;
                socket->write(headers);
            });
            socket->connectToHost(QHostAddress::LocalHost, port);
            m_sockets.append(socket);
        }
        const QByteArray request = headers.isEmpty() ? "POST /gateway.php HTTP/1.1\r\nHost: x\r\nX-Padding: " : "";
        connect(&m_timer, &QTimer::timeout, this, [this, request] {
            for (QTcpSocket *socket : qAsConst(m_sockets))
                if (socket->state() == QAbstractSocket::ConnectedState)
                    socket->write(m_sent < request.size() ? request.mid(m_sent, 1) : QByteArray("x"));
            ++m_sent;
        });
        m_timer.start(300);
    }
    // Every peer connected and its first bytes sent, dripping for drips.
    // Peers the gateway ends to make room for others need not still be there.
    bool begun(int drips = 2)
    {
        return spinUntil(
            [this, drips] {
                if (m_sent < drips || m_connectedOnce < m_sockets.size())
                    return false;
                for (QTcpSocket *socket : qAsConst(m_sockets))
                    if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() != 0)
                        return false;
                return true;
            },
            60);
    }

private:
    QList<QTcpSocket *> m_sockets;
    QTimer m_timer;
    int m_sent = 0;
    int m_connectedOnce = 0;
};

void report(const char *series, int peers, double seconds)
{
    std::printf("%s,%d,%.9f,%.1f\n", series, peers, seconds, seconds > 0 ? 1 / seconds : 0.0);
}

int fail(const char *why, int size)
{
    std::printf("error: %s,%d,0,0\n", why, size);
    return 1;
}

// A seeded gateway in this process, at the real password cost.
std::unique_ptr<DevGateway> startGateway(const QString &database = QStringLiteral(":memory:"))
{
    DevGatewayOptions options;
    options.databasePath = database;
    options.seed = true;
    options.port = 0;
    options.logCalls = false;
    options.headerTimeoutSeconds = 600;
    options.bodyTimeoutSeconds = 600;
    auto gateway = std::make_unique<DevGateway>(options);
    QString error;
    if (!gateway->start(&error)) {
        std::fprintf(stderr, "bench_gateway: %s\n", qPrintable(error));
        return nullptr;
    }
    return gateway;
}

using Calls = std::vector<std::unique_ptr<RawGatewayCall>>;

// Waits up to the seconds for every call to be answered; false if one is not.
bool allAnswered(const Calls &calls, int seconds)
{
    return spinUntil(
        [&] {
            for (const auto &call : calls)
                if (!call->done())
                    return false;
            return true;
        },
        seconds);
}

// One call's round trip; a negative time when it is left without an answer
// (within a minute) or its answer lacks the key (any answer will do without one).
double roundTrip(quint16 port, const QByteArray &body, const QString &key)
{
    QElapsedTimer clock;
    clock.start();
    RawGatewayCall call(port, body);
    if (!spinUntil([&] { return call.done(); }, 60) || call.answer().isEmpty()
        || (!key.isEmpty() && !call.answer().contains(key)))
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

QByteArray aliceSignIn()
{
    return RawGatewayCall::form(QStringLiteral("LoginUser"),
                                {{"email", "alice@example.test"}, {"password", "tavri-dev"}});
}

QString signInSid(quint16 port)
{
    RawGatewayCall call(port, aliceSignIn());
    spinUntil([&] { return call.done(); }, 60);
    return call.answer().value(QStringLiteral("sid")).toString();
}

int answer(int peers)
{
    const auto gateway = startGateway();
    if (!gateway)
        return fail("the gateway did not start", peers);
    Drippers drippers(gateway->port(), peers);
    if (peers > 0 && !drippers.begun())
        return fail("slow peers did not connect", peers);
    const double seconds = roundTrip(gateway->port(), aliceSignIn(), QStringLiteral("sid"));
    if (seconds < 0)
        return fail("sign-in refused", peers);
    report("gateway.answer", peers, seconds);
    return 0;
}

int slowBody(int peers)
{
    const auto gateway = startGateway();
    if (!gateway)
        return fail("the gateway did not start", peers);
    // Past the second every peer has before it may be made to give way.
    Drippers drippers(gateway->port(), peers, "POST /gateway.php HTTP/1.1\r\nHost: x\r\nContent-Length: 4000\r\n\r\n");
    if (peers > 0 && !drippers.begun(5))
        return fail("slow peers did not connect", peers);
    const double seconds = roundTrip(gateway->port(), aliceSignIn(), QStringLiteral("sid"));
    if (seconds < 0)
        return fail("sign-in unanswered", peers);
    report("gateway.slowbody", peers, seconds);
    return 0;
}

int signIns(int count)
{
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("signins.sqlite"));
    const auto gateway = startGateway(database);
    if (!gateway)
        return fail("the gateway did not start", count);
    // count accounts with one password, hashed once, written beside the gateway.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(database);
        db.open();
        const QByteArray salt = DevGatewayStore::newSalt();
        const QByteArray hash = DevGatewayStore::hashAccountPassword("bench-pass", salt);
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO accounts (email, uname, display_name, pw_salt, pw_hash)"
                                      " VALUES (?, ?, ?, ?, ?)"));
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("bench%1").arg(i);
            insert.addBindValue(name + QStringLiteral("@example.test"));
            insert.addBindValue(name);
            insert.addBindValue(name);
            insert.addBindValue(salt);
            insert.addBindValue(hash);
            insert.exec();
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    const QString sid = signInSid(gateway->port());
    if (sid.isEmpty())
        return fail("sign-in refused", count);
    // As the client sends it: the password's digest.
    const QString password = QString::fromLatin1(DevGatewayStore::clientDigest("bench-pass"));
    QElapsedTimer all;
    all.start();
    Calls calls;
    for (int i = 0; i < count; ++i)
        calls.push_back(std::make_unique<RawGatewayCall>(
            gateway->port(),
            RawGatewayCall::form(QStringLiteral("LoginUser"),
                                 {{"email", QStringLiteral("bench%1@example.test").arg(i)}, {"password", password}})));
    const double other = roundTrip(
        gateway->port(), RawGatewayCall::form(QStringLiteral("GetNotificationsSince"), {}, sid), QStringLiteral("v"));
    if (other < 0)
        return fail("another call unanswered", count);
    if (!allAnswered(calls, 30))
        return fail("a sign-in unanswered within 30 s", count);
    report("gateway.signins", count, other);
    report("gateway.signins_all", count, all.nsecsElapsed() / 1e9);
    return 0;
}

int creations(int count)
{
    const auto gateway = startGateway();
    if (!gateway)
        return fail("the gateway did not start", count);
    Calls calls;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("bench%1").arg(i);
        calls.push_back(std::make_unique<RawGatewayCall>(
            gateway->port(),
            RawGatewayCall::form(QStringLiteral("CreateAccount"), {{"email", name + QStringLiteral("@example.test")},
                                                                   {"password", "bench-pass"},
                                                                   {"displayname", name},
                                                                   {"uuid", name}})));
    }
    const double seconds = roundTrip(gateway->port(), aliceSignIn(), QStringLiteral("sid"));
    if (seconds < 0)
        return fail("sign-in refused", count);
    if (!allAnswered(calls, 60)) {
        int d = 0;
        for (auto &c : calls)
            d += c->done();
        std::fprintf(stderr, "done %d\n", d);
        return fail("an account creation unanswered", count);
    }
    report("gateway.creations", count, seconds);
    return 0;
}

// One call naming count items in field: its round trip, answered whether
// taken or refused.
int namedItems(const char *series, const QString &method, const QString &field, const QString &item, int count)
{
    const auto gateway = startGateway();
    if (!gateway)
        return fail("the gateway did not start", count);
    const QString sid = signInSid(gateway->port());
    if (sid.isEmpty())
        return fail("sign-in refused", count);
    QStringList items;
    // Few distinct items, each short, so that even a million fit in a body.
    for (int i = 0; i < count; ++i)
        items << item.arg(i % 1000);
    const double seconds = roundTrip(gateway->port(),
                                     RawGatewayCall::form(method,
                                                          {{field, items.join(QLatin1Char(','))},
                                                           {"State", "2"},
                                                           {"customMessage", "Come along"},
                                                           {"channelUID", "5001"}},
                                                          sid),
                                     QString());
    if (seconds < 0)
        return fail("unanswered", count);
    report(series, count, seconds);
    return 0;
}

int stop(int peers)
{
    QTemporaryDir dir;
    QProcess gateway;
    gateway.setProgram(tavritest::location(TAVRI_DEVGATEWAY));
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
    if (mode == QLatin1String("slowbody"))
        return slowBody(peers);
    if (mode == QLatin1String("signins"))
        return signIns(peers);
    if (mode == QLatin1String("creations"))
        return creations(peers);
    if (mode == QLatin1String("invite"))
        return namedItems("gateway.invite", QStringLiteral("InviteUsersViaEmail"), QStringLiteral("to"),
                          QStringLiteral("g%1@x.io"), peers);
    if (mode == QLatin1String("ids"))
        return namedItems("gateway.ids", QStringLiteral("UpdateNotifications"), QStringLiteral("NotificationUIDs"),
                          QStringLiteral("%1"), peers);
    std::fprintf(stderr, "usage: bench_gateway answer|stop|slowbody|signins|creations|invite|ids SIZE\n");
    return 2;
}
