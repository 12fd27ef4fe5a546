// The dev gateway driven over HTTP the way the client drives it: sign-up,
// sign-in and session expiry, throttled guesses and password hashes, the
// store on disk and its bounds, and the HTTP layer against malformed, slow
// and stalled peers.

#include "devgatewayfixture.h"
#include "testenvironment.h"
#include "testlocation.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

class DevGatewayTest : public DevGatewayTestBase
{
    Q_OBJECT
private slots:
    void signUp_data();
    void signUp();
    void signInAndCredentials();
    void sessionExpiresAfterIdleTime();
    void httpErrors_data();
    void httpErrors();
    void stalledClientsDoNotStarveOthers();
    void stalledClientIsDroppedAfterTheReadTimeout();
    void bodyAfterAPauseIsServed();
    void slowClientsByTheHundredDoNotStarveOthers();
    void headersThatTrickleAreCutOffAtTheHeaderTime();
    void slowPeersBeyondTheConnectionBoundGiveWay_data();
    void slowPeersBeyondTheConnectionBoundGiveWay();
    void aBodyThatTricklesIsCutOffAtTheBodyTime();
    void slowBodiesBeyondTheAddressBoundGiveWay();
    void aFormOfManyFieldsIsRefusedAtOnce();
    void stopsPromptlyOnSigtermWithSlowClientsAttached();
    void databaseFileIsTheOwnersAlone();
    void passwordsAreHashedOverTheirBytes();
    void passwordHashesMatchKnownAnswers_data();
    void passwordHashesMatchKnownAnswers();
    void failedSignInsMakeTheAccountWait();
    void olderPasswordHashesAreMadeAgainAtSignIn();
    void storedEventsAndSessionsAreBounded();
    void unknownMethodsGetErr();
    void storeSurvivesRestart();
};

void DevGatewayTest::signUp_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("new account") << "carol@example.test"
                                 << "secret1"
                                 << "carol" << true;
    QTest::newRow("address taken, other case") << "ALICE@example.test"
                                               << "secret1"
                                               << "carol" << false;
    QTest::newRow("screen name taken") << "carol@example.test"
                                       << "secret1"
                                       << "Bob" << false;
    QTest::newRow("short password") << "carol@example.test"
                                    << "five5"
                                    << "carol" << false;
    QTest::newRow("not an address") << "carol.example.test"
                                    << "secret1"
                                    << "carol" << false;
    QTest::newRow("no screen name") << "carol@example.test"
                                    << "secret1"
                                    << "" << false;
}

void DevGatewayTest::signUp()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    const QJsonObject answer = callObject("CreateAccount", {{"email", email},
                                                            {"password", password},
                                                            {"displayname", name},
                                                            {"uuid", name},
                                                            {"account_creation_id", "Ostrel"}});
    // Failures are never ERR, so that the client shows them as a failed sign-up.
    QCOMPARE(answer.value("status").toString(), accepted ? QString("OK") : QString("FAIL"));
    QCOMPARE(answer.contains("msg"), !accepted);
    // The two answers the sign-up window knows by their text: it offers the
    // forgotten-password link for the first, asks for another name for the
    // second.
    if (QByteArray(QTest::currentDataTag()).startsWith("address taken"))
        QCOMPARE(answer.value("msg").toString(), QString("An account already exists for this email address"));
    if (QByteArray(QTest::currentDataTag()) == "screen name taken")
        QCOMPARE(answer.value("msg").toString(), QString("That screen name is already taken, please choose another"));
    QCOMPARE(callObject("userUuidExists", {{"uuid", "carol"}}).value("result"), QJsonValue(accepted));
    QCOMPARE(callObject("userUuidExists", {{"uuid", "BOB"}}).value("result"), QJsonValue(true));
    if (accepted)
        QVERIFY(!signIn(email, password).isEmpty()); // active at once
}

void DevGatewayTest::signInAndCredentials()
{
    const QJsonObject bad = callObject("LoginUser", {{"email", "alice@example.test"}, {"password", "wrong"}});
    QCOMPARE(bad.value("reason").toString(), QString("bad_credentials"));
    QVERIFY(!bad.value("msg").toString().isEmpty());
    QVERIFY(!bad.contains("status") && !bad.contains("sid") && !bad.contains("auth_token"));

    // The program signs in with the password's MD5 in lower-case hex; a
    // digest of the wrong password, or the digest in capitals, is refused.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash("tavri-dev", QCryptographicHash::Md5).toHex());
    QCOMPARE(
        callObject("LoginUser", {{"email", "alice@example.test"}, {"password", digest}}).value("sid").toString().size(),
        32);
    for (const QString &refused :
         {digest.toUpper(), QString::fromLatin1(QCryptographicHash::hash("wrong", QCryptographicHash::Md5).toHex())})
        QCOMPARE(callObject("LoginUser", {{"email", "alice@example.test"}, {"password", refused}})
                     .value("reason")
                     .toString(),
                 QString("bad_credentials"));

    const QJsonObject ok =
        callObject("LoginUser", {{"email", "Alice@Example.test"}, {"password", "tavri-dev"}, {"guid", "{g}"}});
    const QString sid = ok.value("sid").toString();
    QCOMPARE(sid.size(), 32);
    QVERIFY(ok.value("auth_token").toString().startsWith("dv1."));
    QCOMPARE(ok.value("UserLiveURI").toString(), QString("sip:u-1001@dev.tavri.test"));
    QCOMPARE(ok.value("UserEmail").toString(), QString("alice@example.test"));
    QVERIFY(ok.value("settings_overrides").isArray());
    QVERIFY(!ok.contains("update_msg"));
    QJsonObject record = ok;
    record.remove("settings_overrides");
    verifyAllText(record);

    // A session id, or e-mail and password, authenticate; nothing else does.
    QCOMPARE(callObject("getUserBySocialUID", {{"uid", "1002"}}, sid).value("UserDisplayName").toString(),
             QString("Bob"));
    QCOMPARE(
        callObject("getUserBySocialUID", {{"uid", "1002"}, {"email", "alice@example.test"}, {"password", "tavri-dev"}})
            .value("user_uname")
            .toString(),
        QString("bob"));
    QCOMPARE(callObject("getUserBySocialUID", {{"uid", "1002"}}).value("reason").toString(), QString("not_signed_in"));
    QCOMPARE(callObject("getUserBySocialUID", {{"uid", "1002"}, {"email", "alice@example.test"}, {"password", ""}})
                 .value("reason")
                 .toString(),
             QString("not_signed_in"));
    // Another user's record carries no e-mail; an unknown one is a null URI.
    QCOMPARE(callObject("getUserByUserLiveURI", {{"UserLiveURI", "SIP:U-1002@DEV.TAVRI.TEST"}}, sid)
                 .value("UserEmail")
                 .toString(),
             QString());
    QVERIFY(callObject("getUserByUserLiveURI", {{"UserLiveURI", "sip:u-4242@dev.tavri.test"}}, sid)
                .value("UserLiveURI")
                .isNull());
}

void DevGatewayTest::sessionExpiresAfterIdleTime()
{
    QVERIFY(restartSeededInMemory([](DevGatewayOptions &options) { options.sessionTtlSeconds = 2; }));

    const QString sid = signIn("bob@example.test", "tavri-dev");
    QVERIFY(!callObject("getContactGroups", {}, sid).contains("sid"));
    QTest::qWait(3000); // the idle time has to pass
    const QJsonObject expired = callObject("getContactGroups", {}, sid);
    QCOMPARE(expired, QJsonObject({{"sid", ""}, {"msg", "Session expired"}}));
    // An unknown id is answered the same way, so the client signs in again.
    QCOMPARE(callObject("getContactGroups", {}, "0123").value("sid"), QJsonValue(""));
    const QString renewed = signIn("bob@example.test", "tavri-dev");
    QVERIFY(callObject("getContactGroups", {}, renewed).value("data").isArray());
}

void DevGatewayTest::httpErrors_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::newRow("garbage") << QByteArray("GARBAGE\r\n\r\n") << 400;
    QTest::newRow("no version") << QByteArray("POST /gateway.php\r\n\r\n") << 400;
    QTest::newRow("post without length") << QByteArray("POST /gateway.php HTTP/1.1\r\nHost: x\r\n\r\n&method=LogEvent")
                                         << 400;
    QTest::newRow("bad length") << QByteArray("POST /gateway.php HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n")
                                << 400;
    QTest::newRow("body over 8 MiB") << QByteArray(
        "POST /gateway.php HTTP/1.1\r\nHost: x\r\nContent-Length: 9000000\r\n\r\n")
                                     << 413;
    QTest::newRow("headers over 16 KiB")
        << (QByteArray("POST /gateway.php HTTP/1.1\r\n")
            + QByteArray("X-Filler: ").append(QByteArray(4000, 'f')).append("\r\n").repeated(5)
            + "Content-Length: 0\r\n\r\n")
        << 413;
    QTest::newRow("unknown path") << QByteArray("GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n") << 404;
    QTest::newRow("multipart form") << QByteArray(
        "POST /gateway.php HTTP/1.1\r\nHost: x\r\n"
        "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 48\r\n\r\n"
        "--b\r\nContent-Disposition: form-data; name=a\r\n\r\n1\r\n--b--")
                                    << 415;
    QTest::newRow("two different lengths") << QByteArray(
        "POST /gateway.php HTTP/1.1\r\nHost: x\r\nContent-Length: 16\r\nContent-Length: 5\r\n\r\n&method=LogEvent")
                                           << 400;
    QTest::newRow("e-mail not UTF-8") << QByteArray(
        "POST /gateway.php HTTP/1.1\r\nHost: x\r\nContent-Length: 41\r\n\r\n&method=LoginUser&email=%FF%FE&password=x")
                                      << 400;
}

void DevGatewayTest::httpErrors()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_gateway->port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(request);
    QByteArray answer;
    QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll()).contains("\r\n"), 10000);
    QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status)), answer.constData());
}

void DevGatewayTest::stalledClientsDoNotStarveOthers()
{
    // Stalled peers are waited for long enough here that the answer to the
    // normal call surely comes first: only free workers can give it.
    QVERIFY(restartSeededInMemory([](DevGatewayOptions &options) { options.readTimeoutSeconds = 120; }));

    // Each sends its headers and part of the body, then nothing more.
    std::vector<std::unique_ptr<QTcpSocket>> stalled;
    for (int i = 0; i < 32; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, m_gateway->port());
        QVERIFY(socket->waitForConnected(5000));
        socket->write("POST /gateway.php HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n&method=Log");
        QVERIFY(socket->waitForBytesWritten(5000));
        stalled.push_back(std::move(socket));
    }
    // A normal call is answered while the stalled peers are still waited for.
    QVERIFY(!signIn("alice@example.test", "tavri-dev").isEmpty());
    for (const auto &socket : stalled) {
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
        QCOMPARE(socket->bytesAvailable(), qint64(0));
    }
}

void DevGatewayTest::stalledClientIsDroppedAfterTheReadTimeout()
{
    QVERIFY(restartSeededInMemory([](DevGatewayOptions &options) { options.readTimeoutSeconds = 2; }));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_gateway->port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write("POST /gateway.php HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n&method=Log");
    QByteArray answer;
    QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll(), socket.state() != QAbstractSocket::ConnectedState), 60000);
    answer += socket.readAll();
    // It timed out: its request is not malformed.
    QVERIFY2(answer.startsWith("HTTP/1.1 408"), answer.constData());
}

void DevGatewayTest::bodyAfterAPauseIsServed()
{
    // The gateway of init(), with the default read timeout. A busy client
    // may send its headers and, seconds later, its body.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_gateway->port());
    QVERIFY(socket.waitForConnected(5000));
    const QByteArray body = "method=NoSuchMethod";
    socket.write("POST /gateway.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                 "Content-Length: "
                 + QByteArray::number(body.size()) + "\r\n\r\n");
    QVERIFY(socket.waitForBytesWritten(5000));
    // The pause lasts until the gateway has dropped a peer whose headers
    // never finished (the header time, well past the old 5 s gap between
    // bytes): a barrier, not a clock.
    QTcpSocket stalled;
    stalled.connectToHost(QHostAddress::LocalHost, m_gateway->port());
    QVERIFY(stalled.waitForConnected(5000));
    stalled.write("POST /gateway.php HTTP/1.1\r\nHost: x\r\n");
    QVERIFY(stalled.waitForBytesWritten(5000));
    QTRY_COMPARE_WITH_TIMEOUT(stalled.state(), QAbstractSocket::UnconnectedState, 120000);
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
    socket.write(body);
    QByteArray answer;
    QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll()).contains("\r\n"), 30000);
    QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
}

namespace {

// Peers that send a request a byte at a time, never finishing it: each byte
// comes well within the read timeout. The request is dripped as given (or
// sent whole as the peer connects, when asked), then an "x" at a time: in
// its body, or in a header line that never ends.
class Drippers : public QObject
{
public:
    static constexpr const char *SlowBody = "POST /gateway.php HTTP/1.1\r\nHost: x\r\nContent-Length: 4000\r\n\r\n";
    static constexpr const char *SlowHeaders = "POST /gateway.php HTTP/1.1\r\nHost: x\r\nX-Padding: ";

    enum Start { DripRequest, SendRequestAtOnce };

    Drippers(quint16 port, int count, const QByteArray &request = SlowBody, Start start = DripRequest)
    {
        for (int i = 0; i < count; ++i) {
            auto *socket = new QTcpSocket(this);
            connect(socket, &QTcpSocket::connected, this, [this, socket, request, start] {
                ++m_connectedOnce;
                if (start == SendRequestAtOnce)
                    socket->write(request);
            });
            socket->connectToHost(QHostAddress::LocalHost, port);
            m_sockets.append(socket);
        }
        const int dripFrom = start == SendRequestAtOnce ? int(request.size()) : 0;
        connect(&m_timer, &QTimer::timeout, this, [this, request, dripFrom] {
            const int at = dripFrom + m_sent;
            for (QTcpSocket *socket : qAsConst(m_sockets))
                if (socket->state() == QAbstractSocket::ConnectedState)
                    socket->write(at < request.size() ? request.mid(at, 1) : QByteArray("x"));
            ++m_sent;
        });
        m_timer.start(300);
    }
    // How many bytes each peer has been sent so far.
    int dripped() const { return m_sent; }
    // How many peers have connected at some time, whether or not they still are.
    int connectedOnce() const { return m_connectedOnce; }
    bool allConnected()
    {
        return QTest::qWaitFor(
            [this] {
                return std::all_of(m_sockets.cbegin(), m_sockets.cend(),
                                   [](QTcpSocket *s) { return s->state() == QAbstractSocket::ConnectedState; });
            },
            20000);
    }
    // Every peer has sent the first bytes of its request, and they have
    // left this process: each has a request under way at the gateway.
    bool allBegun()
    {
        return QTest::qWaitFor(
            [this] {
                return m_sent >= 2 && std::all_of(m_sockets.cbegin(), m_sockets.cend(), [](QTcpSocket *s) {
                           return s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() == 0;
                       });
            },
            20000);
    }
    int stillConnected() const
    {
        return int(std::count_if(m_sockets.cbegin(), m_sockets.cend(),
                                 [](QTcpSocket *s) { return s->state() == QAbstractSocket::ConnectedState; }));
    }

private:
    QList<QTcpSocket *> m_sockets;
    QTimer m_timer;
    int m_sent = 0;
    int m_connectedOnce = 0;
};

} // namespace

void DevGatewayTest::slowClientsByTheHundredDoNotStarveOthers()
{
    // More slow peers than a fixed pool of workers would have had, given
    // all the time they need to send their headers.
    QVERIFY(restartSeededInMemory([](DevGatewayOptions &options) { options.headerTimeoutSeconds = 600; }));
    Drippers drippers(m_gateway->port(), 150);
    QVERIFY(drippers.allConnected());
    QVERIFY(drippers.allBegun());
    QVERIFY(!signIn("alice@example.test", "tavri-dev").isEmpty());
    QCOMPARE(drippers.stillConnected(), 150); // the attack was still on
}

void DevGatewayTest::headersThatTrickleAreCutOffAtTheHeaderTime()
{
    QVERIFY(restartSeededInMemory([](DevGatewayOptions &options) { options.headerTimeoutSeconds = 3; }));
    // Each peer sends a byte every 300 ms, never a pause long enough for the
    // read timeout, and never ends its headers: only the gateway closes them.
    Drippers drippers(m_gateway->port(), 20, Drippers::SlowHeaders);
    QVERIFY(QTest::qWaitFor([&] { return drippers.connectedOnce() == 20 && drippers.stillConnected() == 0; }, 90000));
    QVERIFY(!signIn("alice@example.test", "tavri-dev").isEmpty());
}

void DevGatewayTest::slowPeersBeyondTheConnectionBoundGiveWay_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("start");
    QTest::newRow("headers") << QByteArray(Drippers::SlowHeaders) << int(Drippers::DripRequest);
    QTest::newRow("body") << QByteArray(Drippers::SlowBody) << int(Drippers::SendRequestAtOnce);
}

void DevGatewayTest::slowPeersBeyondTheConnectionBoundGiveWay()
{
    // Three times as many peers as the gateway serves at once, each given
    // all the time it needs to send its headers or its body, and never
    // ending them.
    QFETCH(QByteArray, request);
    QFETCH(int, start);
    QVERIFY(restartSeededInMemory([](DevGatewayOptions &options) {
        options.maxConnections = 8;
        options.headerTimeoutSeconds = 600;
        options.bodyTimeoutSeconds = 600;
    }));
    Drippers drippers(m_gateway->port(), 24, request, Drippers::Start(start));
    // The gateway takes every one of them, closing the oldest to make room.
    QVERIFY(QTest::qWaitFor([&] { return drippers.connectedOnce() == 24 && drippers.stillConnected() <= 8; }, 60000));
    // A normal call is answered while the rest are still connected.
    QVERIFY(!signIn("alice@example.test", "tavri-dev").isEmpty());
    QVERIFY(drippers.stillConnected() > 0);
}

void DevGatewayTest::aBodyThatTricklesIsCutOffAtTheBodyTime()
{
    QVERIFY(restartSeededInMemory([](DevGatewayOptions &options) { options.bodyTimeoutSeconds = 2; }));
    // A byte every 300 ms is never a pause long enough for the read timeout;
    // the body as a whole takes too long.
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, m_gateway->port());
    QVERIFY(slow.waitForConnected(5000));
    slow.write("POST /gateway.php HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n");
    QTimer drip;
    connect(&drip, &QTimer::timeout, &slow, [&slow] { slow.write("&"); });
    drip.start(300);
    QByteArray answer;
    QVERIFY(QTest::qWaitFor(
        [&] {
            answer += slow.readAll();
            return answer.contains("\r\n\r\n") || slow.state() != QAbstractSocket::ConnectedState;
        },
        30000));
    QVERIFY2(answer.startsWith("HTTP/1.1 408"), answer.constData());
    QVERIFY(!signIn("alice@example.test", "tavri-dev").isEmpty());
}

void DevGatewayTest::slowBodiesBeyondTheAddressBoundGiveWay()
{
    // Peers on this machine that send their headers and then drip their
    // bodies, all the time in the world given to them, six times as many as
    // one address may hold.
    QVERIFY(restartSeededInMemory([](DevGatewayOptions &options) {
        options.maxConnectionsPerAddress = 16;
        options.bodyTimeoutSeconds = 600;
    }));
    Drippers drippers(m_gateway->port(), 96, Drippers::SlowBody, Drippers::SendRequestAtOnce);
    QVERIFY(drippers.allConnected());
    // A peer has a second to send its request before it may be made to give
    // way: each drip is 300 ms apart at least, so after ten every peer has
    // had its second, however late the gateway took it in.
    QVERIFY(QTest::qWaitFor([&] { return drippers.dripped() >= 10; }, 60000));
    // A normal call from the same address is answered, the oldest peers
    // ending to make room for it, while the rest drip on.
    QVERIFY(!signIn("alice@example.test", "tavri-dev").isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return drippers.stillConnected() <= 16; }, 60000));
    QVERIFY(drippers.stillConnected() > 0);
}

void DevGatewayTest::aFormOfManyFieldsIsRefusedAtOnce()
{
    // Hundreds of thousands of distinct keys: refused by their count before
    // any is decoded, while a normal sign-in is answered.
    QByteArray body = "&method=LogEvent";
    for (int i = 0; i < 300000; ++i)
        body += "&k" + QByteArray::number(i) + "=v";
    QTcpSocket attacker;
    attacker.connectToHost(QHostAddress::LocalHost, m_gateway->port());
    QVERIFY(attacker.waitForConnected(5000));
    attacker.write("POST /gateway.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                   "Content-Length: "
                   + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QVERIFY(!signIn("bob@example.test", "tavri-dev").isEmpty());
    QByteArray answer;
    QVERIFY(QTest::qWaitFor(
        [&] {
            answer += attacker.readAll();
            return attacker.state() != QAbstractSocket::ConnectedState || answer.contains("}");
        },
        30000));
    answer += attacker.readAll();
    QVERIFY2(answer.startsWith("HTTP/1.1 400"), answer.left(200).constData());
    QVERIFY(answer.contains("\"status\":\"ERR\""));
    // A form of a normal size is still taken, its fields cut to the bound.
    int status = 0;
    post("&method=LogEvent&a=1&b=2", QStringLiteral("gateway.php"), &status);
    QCOMPARE(status, 200);
}

void DevGatewayTest::stopsPromptlyOnSigtermWithSlowClientsAttached()
{
    QProcess gateway;
    gateway.setProgram(tavritest::location(TAVRI_DEVGATEWAY));
    gateway.setArguments({"--listen", "127.0.0.1:0", "--db", m_dir.filePath("sigterm.sqlite"), "--seed"});
    gateway.setProcessChannelMode(QProcess::MergedChannels);
    gateway.start();
    QVERIFY(gateway.waitForStarted(10000));
    QByteArray output;
    QVERIFY(QTest::qWaitFor(
        [&] {
            output += gateway.readAll();
            return output.contains("/gateway.php");
        },
        60000));
    const QRegularExpressionMatch port = QRegularExpression(QStringLiteral(":(\\d+)/gateway.php")).match(output);
    QVERIFY2(port.hasMatch(), output.constData());
    Drippers drippers(quint16(port.captured(1).toInt()), 20);
    QVERIFY(drippers.allConnected());
    QVERIFY(drippers.allBegun());

    // It ends while the slow peers go on dripping (they never stop); how
    // soon is measured by bench/gateway (gateway.stop).
    gateway.terminate();
    waitForSignal(&gateway, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    QCOMPARE(gateway.exitStatus(), QProcess::NormalExit);
    QCOMPARE(gateway.exitCode(), 0);
    QVERIFY(QTest::qWaitFor([&] { return drippers.stillConnected() == 0; }, 20000));
}

void DevGatewayTest::databaseFileIsTheOwnersAlone()
{
    m_gateway.reset();
    DevGatewayOptions options;
    options.databasePath = m_dir.filePath(QStringLiteral("new-folder/inner/gateway.sqlite"));
    options.seed = true;
    m_gateway = startGateway(options);
    QVERIFY(m_gateway);
    QVERIFY(!signIn("alice@example.test", "tavri-dev").isEmpty());
    // The user, group and other bits: the test runs as the file's owner.
    const auto owner = QFileDevice::ReadUser | QFileDevice::WriteUser;
    QCOMPARE(QFile::permissions(options.databasePath) & 0x0fff, owner);
    QCOMPARE(QFile::permissions(QFileInfo(options.databasePath).absolutePath()) & 0x0fff, owner | QFileDevice::ExeUser);
    // A file that was there before is made the owner's alone too.
    m_gateway.reset();
    QFile::setPermissions(options.databasePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    m_gateway = startGateway(options);
    QVERIFY(m_gateway);
    QCOMPARE(QFile::permissions(options.databasePath) & 0x0fff, owner);
}

void DevGatewayTest::passwordsAreHashedOverTheirBytes()
{
    auto answer = [this](const QByteArray &body) { return QJsonDocument::fromJson(post(body)).object(); };
    // Two invalid UTF-8 passwords that would both decode to U+FFFD U+FFFD.
    QCOMPARE(answer("&method=CreateAccount&email=raw%40example.test&uuid=raw&password=%FF%FEsecret").value("status"),
             QJsonValue("OK"));
    QVERIFY(
        answer("&method=LoginUser&email=raw%40example.test&password=%FE%FFsecret").value("sid").toString().isEmpty());
    QVERIFY(
        !answer("&method=LoginUser&email=raw%40example.test&password=%FF%FEsecret").value("sid").toString().isEmpty());

    // '+' is a space; a valid UTF-8 password hashes as its UTF-8 bytes, as the
    // seeded accounts' do.
    QCOMPARE(
        answer("&method=CreateAccount&email=plus%40example.test&uuid=Plus+One&password=p%C3%A4ss+word").value("status"),
        QJsonValue("OK"));
    QVERIFY(!signIn("plus@example.test", QStringLiteral("p\u00e4ss word")).isEmpty());
    QCOMPARE(callObject("userUuidExists", {{"uuid", "Plus One"}}).value("result"), QJsonValue(true));

    // Names that are not UTF-8 are refused whole.
    int status = 0;
    post("&method=CreateAccount&email=bad%40example.test&uuid=%C3%28&password=secret1", "gateway.php", &status);
    QCOMPARE(status, 400);
    QVERIFY(callObject("LoginUser", {{"email", "bad@example.test"}, {"password", "secret1"}})
                .value("sid")
                .toString()
                .isEmpty());
}

void DevGatewayTest::passwordHashesMatchKnownAnswers_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<int>("rounds");
    QTest::addColumn<QByteArray>("key"); // hex: the first 32 bytes of PBKDF2-HMAC-SHA256
    // The published PBKDF2-HMAC-SHA256 vectors (RFC 7914, section 11).
    QTest::newRow("passwd, one round") << QByteArray("passwd") << QByteArray("salt") << 1
                                       << QByteArray(
                                              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
    QTest::newRow("Password, 80000 rounds")
        << QByteArray("Password") << QByteArray("NaCl") << 80000
        << QByteArray("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56");
    // HMAC keys of a block and over: a 64-byte password is the key itself, a
    // longer one is hashed first (values from Python's hashlib.pbkdf2_hmac).
    QTest::newRow("64-byte password") << QByteArray(64, 'y') << QByteArray("NaCl") << 3
                                      << QByteArray("8fd68c59851e26e5fb0558a2b6f620d1e725652fe80b0855f8e5674a82935ced");
    QTest::newRow("65-byte password") << QByteArray(65, 'x') << QByteArray("salt") << 2
                                      << QByteArray("b5a1700563b197a9ddfcdd1e02aa3bb0882203a3246ba1811de32290e7df8f7a");
    QTest::newRow("empty password") << QByteArray() << QByteArray("salt") << 1
                                    << QByteArray("f135c27993baf98773c5cdb40a5706ce6a345cde61b000a67858650cd6a324d7");
}

void DevGatewayTest::passwordHashesMatchKnownAnswers()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, salt);
    QFETCH(int, rounds);
    QFETCH(QByteArray, key);
    const int before = DevGatewayStore::currentPasswordRounds();
    DevGatewayStore::setPasswordRounds(rounds);
    const QByteArray stored = DevGatewayStore::hashPassword(password, salt);
    DevGatewayStore::setPasswordRounds(before);
    QCOMPARE(stored, "p2$" + QByteArray::number(rounds) + '$' + QByteArray::fromHex(key));
    // The check derives the same key from the rounds stored with it.
    QVERIFY(DevGatewayStore::checkPassword(password, salt, stored));
    QVERIFY(!DevGatewayStore::checkPassword(password + 'x', salt, stored));
}

void DevGatewayTest::failedSignInsMakeTheAccountWait()
{
    QVERIFY(restartSeededInMemory([](DevGatewayOptions &options) {
        options.signInFailuresPerAccount = 3;
        options.signInFailuresPerAddress = 5;
        options.signInLockSeconds = 3600;
    }));
    auto login = [&](const QString &email, const QString &password) {
        return callObject("LoginUser", {{"email", email}, {"password", password}});
    };
    for (int i = 0; i < 3; ++i)
        QCOMPARE(login("alice@example.test", "guess").value("msg").toString(),
                 QString("Invalid e-mail address or password."));
    // Alice's account now waits, even for the right password; the client
    // shows the message of an answer without a token.
    const QJsonObject locked = login("alice@example.test", "tavri-dev");
    QVERIFY(!locked.contains("sid") && !locked.contains("auth_token"));
    QVERIFY2(locked.value("msg").toString().startsWith("Too many failed sign-ins."),
             qPrintable(locked.value("msg").toString()));
    // The same through a call that signs in with each request.
    QCOMPARE(callObject("getContactGroups", {{"email", "alice@example.test"}, {"password", "tavri-dev"}})
                 .value("reason")
                 .toString(),
             QString("not_signed_in"));
    // Bob is not held up by Alice's lock, and his success clears nothing of hers.
    QVERIFY(!login("bob@example.test", "tavri-dev").value("sid").toString().isEmpty());
    QVERIFY(login("alice@example.test", "tavri-dev").value("sid").toString().isEmpty());
}

void DevGatewayTest::olderPasswordHashesAreMadeAgainAtSignIn()
{
    m_gateway.reset();
    DevGatewayOptions options;
    options.databasePath = m_dir.filePath(QStringLiteral("upgrade.sqlite"));
    options.passwordRounds = 1000;
    m_gateway = startGateway(options);
    QVERIFY(m_gateway);
    QCOMPARE(
        callObject("CreateAccount",
                   {{"email", "old@example.test"}, {"password", "secret1"}, {"uuid", "old"}, {"displayname", "Old"}})
            .value("status")
            .toString(),
        QString("OK"));
    m_gateway.reset();
    // The account as an older gateway stored it: the bare 32-byte key of
    // 10,000 rounds over the client's digest of the password.
    const QByteArray salt = QByteArray(16, 's');
    const QByteArray digest = QCryptographicHash::hash("secret1", QCryptographicHash::Md5).toHex();
    const QByteArray legacy = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, digest, salt, 10000, 32);
    auto storedHash = [&] {
        QByteArray hash;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("upgrade"));
            db.setDatabaseName(options.databasePath);
            if (db.open()) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("SELECT pw_hash FROM accounts WHERE email = 'old@example.test'"));
                if (q.next())
                    hash = q.value(0).toByteArray();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("upgrade"));
        return hash;
    };
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("legacy"));
        db.setDatabaseName(options.databasePath);
        QVERIFY(db.open());
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE accounts SET pw_salt = ?, pw_hash = ? WHERE email = 'old@example.test'"));
        q.addBindValue(salt);
        q.addBindValue(legacy);
        QVERIFY(q.exec());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("legacy"));

    // A stronger gateway: a wrong password changes nothing; the right one
    // signs in and leaves a hash at the new strength, which signs in again.
    options.passwordRounds = 20000;
    m_gateway = startGateway(options);
    QVERIFY(m_gateway);
    QVERIFY(signIn("old@example.test", "wrong1").isEmpty());
    QCOMPARE(storedHash(), legacy);
    QVERIFY(!signIn("old@example.test", "secret1").isEmpty());
    const QByteArray upgraded = storedHash();
    QVERIFY2(upgraded.startsWith("p2$20000$"), upgraded.toHex().constData());
    QVERIFY(!signIn("old@example.test", "secret1").isEmpty());
    QVERIFY(signIn("old@example.test", "wrong1").isEmpty());
    // What the client sends, the digest, signs in as well.
    QVERIFY(!signIn("old@example.test", QString::fromLatin1(digest)).isEmpty());
}

void DevGatewayTest::storedEventsAndSessionsAreBounded()
{
    m_gateway.reset();
    DevGatewayOptions options;
    options.databasePath = m_dir.filePath(QStringLiteral("bounded.sqlite"));
    options.seed = true;
    options.sessionTtlSeconds = 3600;
    options.maxStoredEvents = 3;
    m_gateway = startGateway(options);
    QVERIFY(m_gateway);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
    db.setDatabaseName(options.databasePath);
    QVERIFY(db.open());
    const auto count = [&db](const QString &sql) {
        QSqlQuery query(sql, db);
        return query.next() ? query.value(0).toLongLong() : -1;
    };

    // An oversized event is cut; only the newest events stay.
    Fields big;
    for (int i = 0; i < 100; ++i)
        big.insert(QStringLiteral("ext[k%1]").arg(i, 3, 10, QLatin1Char('0')), QString(10000, QLatin1Char('v')));
    QCOMPARE(callObject("LogEvent", big), QJsonObject());
    QVERIFY(count("SELECT MAX(LENGTH(fields)) FROM events") < 8 * 1024);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(callObject("LogEvent", {{"cat", QString::number(i)}}), QJsonObject());
    QCOMPARE(count("SELECT COUNT(*) FROM events"), 3);
    QCOMPARE(count("SELECT COUNT(*) FROM events WHERE fields LIKE '%\"cat\":\"4\"%'"), 1);

    // Sessions idle past the limit end, with their tokens, at the next sign-in.
    const QString idle = signIn("bob@example.test", "tavri-dev");
    const QString active = signIn("bob@example.test", "tavri-dev");
    QVERIFY(!idle.isEmpty() && !active.isEmpty());
    QSqlQuery age(db);
    QVERIFY(age.prepare(QStringLiteral("UPDATE sessions SET last_seen = 0 WHERE sid = ?")));
    age.addBindValue(DevGatewayStore::keyOf(idle));
    QVERIFY(age.exec());
    QCOMPARE(age.numRowsAffected(), 1);
    // The file keeps no live session id or token in clear.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE sid IN ('%1', '%2')").arg(idle, active)), 0);
    QVERIFY(!signIn("alice@example.test", "tavri-dev").isEmpty());
    QCOMPARE(count("SELECT COUNT(*) FROM sessions"), 2);
    QCOMPARE(count("SELECT COUNT(*) FROM tokens WHERE kind = 'user'"), 2);
    QCOMPARE(count("SELECT COUNT(*) FROM tokens WHERE token LIKE 'dv1.%' OR sid IS NULL"), 0);
    QCOMPARE(callObject("getContactGroups", {}, idle).value("sid"), QJsonValue(""));
    QVERIFY(callObject("getContactGroups", {}, active).value("data").isArray());
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
}

void DevGatewayTest::unknownMethodsGetErr()
{
    const QString sid = signIn("alice@example.test", "tavri-dev");
    const QJsonObject expected{{"status", "ERR"}, {"msg", "Unknown method"}, {"reason", "unknown_method"}};
    // Reply-only branches of the client are unknown here too.
    for (const char *method : {"Nonsense", "GetDialinNumbers", "requestParticipantCount", "RealmUserInfo"})
        QCOMPARE(callObject(QString::fromLatin1(method), {}, sid), expected);
    QCOMPARE(
        callObject("GetThirdPartyChannelForUser", {{"app", "a"}, {"channel", "c"}, {"user", "u"}}, sid).value("result"),
        QJsonValue(0));
    QCOMPARE(callObject("LogEvent", {{"cat", "Test"}, {"ext[retries]", "2"}}), QJsonObject());
    QCOMPARE(callObject("CheckForUpdate", {}), QJsonObject());
}

void DevGatewayTest::storeSurvivesRestart()
{
    m_gateway.reset();
    DevGatewayOptions options;
    options.databasePath = m_dir.filePath(QStringLiteral("restart.sqlite"));
    options.seed = true;
    options.offerVersion = QStringLiteral("0.7");
    options.offerLink = QStringLiteral("http://example.test/tavri");
    options.analytics = false;
    options.settingsOverrides = {{"settingsAutoLogin", "false"}, {"settingsVolume", "40"}};
    m_gateway = startGateway(options);
    QVERIFY(m_gateway);
    const QJsonObject login = callObject("LoginUser", {{"email", "bob@example.test"}, {"password", "tavri-dev"}});
    QCOMPARE(login.value("update_msg").toString().isEmpty(), false);
    QCOMPARE(login.value("updateVersion").toString(), QString("0.7"));
    QCOMPARE(login.value("logging"), QJsonValue(false));
    QCOMPARE(login.value("settings_overrides").toArray().at(0).toObject(),
             QJsonObject({{"settings_key", "settingsAutoLogin"}, {"value", false}, {"reset", false}}));
    QCOMPARE(login.value("settings_overrides").toArray().at(1).toObject().value("value"), QJsonValue(40));
    QCOMPARE(
        callObject("CheckForUpdate", {}).value("0").toObject().value("Win").toObject().value("download_url").toString(),
        options.offerLink);
    const QString sid = login.value("sid").toString();

    // Sessions live in the file, so a restarted gateway keeps clients signed in; seeding twice adds nothing.
    m_gateway.reset();
    m_gateway = startGateway(options);
    QVERIFY(m_gateway);
    const QJsonObject groups = callObject("getContactGroups", {}, sid);
    QVERIFY(groups.value("data").isArray());
    QCOMPARE(groups.value("logging"), QJsonValue(false));
    QCOMPARE(call("GetChannelsInHierarchy", {{"root", "5001"}}, sid).array().size(), 2);
}

TAVRI_TEST_GUILESS_MAIN(DevGatewayTest)
#include "moc_devgatewayfixture.cpp"
#include "tst_devgateway.moc"
