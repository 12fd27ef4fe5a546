// The shared voice world: the dev gateway's voice tokens read the same in the
// stand-in; with OSTRELSDK_WORLD set the stand-in signs in through the world
// and sees a second client (a plain socket speaking the wire protocol) sign
// in, change presence, join, chat, type, call, kick and leave; both sides
// refuse malformed and oversized messages; losing the world signs out. A
// hostile signed-in account can make the world hold no memory without
// bound (however it spells the addresses it writes to), read no closed
// channel's lists, and guess no channel password freely or at the cost of
// others' calls; a neighbour cannot fill it with idle connections.

#include "devgateway.h"
#include "devgatewaystore.h"
#include "logcapture.h"
#include "sdkharness.h"
#include "voiceworld.h"
#include "wireformat.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <future>
#include <memory>
#include <set>
#include <thread>

using ostrelsdk::WireObject;

namespace {

const char *const Domain = "dev.tavri.test";

// The gateway on a thread of its own, so that the test may block on the SDK
// while the world answers it.
class GatewayThread
{
public:
    explicit GatewayThread(const QString &db, quint16 worldPort = 0)
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context,
            [&] {
                DevGatewayOptions options;
                options.port = 0;
                options.databasePath = db;
                options.domain = QString::fromLatin1(Domain);
                options.seed = true;
                options.logCalls = false;
                options.passwordRounds = 1000;
                options.voiceWorldPort = worldPort;
                m_gateway = new DevGateway(options);
                QString error;
                m_started = m_gateway->start(&error);
            },
            Qt::BlockingQueuedConnection);
    }
    ~GatewayThread()
    {
        QMetaObject::invokeMethod(
            &m_context, [&] { delete m_gateway; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    bool started() const { return m_started; }
    quint16 worldPort() const { return m_gateway->voiceWorldPort(); }

    QJsonObject call(const QString &method, QList<QPair<QString, QString>> fields)
    {
        QByteArray body = "method=" + method.toUtf8();
        for (const auto &f : fields)
            body += '&' + QUrl::toPercentEncoding(f.first) + '=' + QUrl::toPercentEncoding(f.second);
        QJsonObject answer;
        QMetaObject::invokeMethod(
            &m_context,
            [&] {
                GatewayHttpRequest request;
                request.verb = "POST";
                request.path = QStringLiteral("gateway.php");
                request.body = body;
                answer = QJsonDocument::fromJson(m_gateway->handleHttp(request).body).object();
            },
            Qt::BlockingQueuedConnection);
        return answer;
    }
    // Holds the gateway's thread, and so the world, until `release` is
    // released: a world too slow to answer.
    void stall(QSemaphore *release)
    {
        QMetaObject::invokeMethod(
            &m_context, [release] { release->acquire(); }, Qt::QueuedConnection);
    }
    // Signs in a seeded account: its record with sid and voice token.
    QJsonObject signIn(const QString &email)
    {
        return call(QStringLiteral("LoginUser"), {{"email", email}, {"password", "tavri-dev"}});
    }
    // Makes an account and signs it in.
    QJsonObject newAccount(const QString &name)
    {
        const QString email = name + QStringLiteral("@example.test");
        call(QStringLiteral("CreateAccount"), {{"email", email}, {"password", "tavri-dev"}, {"uuid", name}});
        return signIn(email);
    }
    // Runs f with the world on the gateway's thread.
    void onWorld(const std::function<void(VoiceWorld &)> &f)
    {
        QMetaObject::invokeMethod(
            &m_context, [&] { f(*m_gateway->findChild<VoiceWorld *>()); }, Qt::BlockingQueuedConnection);
    }

private:
    QThread m_thread;
    QObject m_context;
    DevGateway *m_gateway = nullptr;
    bool m_started = false;
};

// A second client of the world speaking the wire protocol directly.
class Peer
{
public:
    bool open(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        // Many small requests one after the other: none waits for the last one's acknowledgement.
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return m_socket.waitForConnected(5000);
    }
    // Connects and signs in with the voice token of a gateway sign-in answer.
    bool signIn(quint16 port, const QJsonObject &account)
    {
        if (!open(port))
            return false;
        const WireObject answer =
            request(WireObject().set("op", "login").set("token", account.value("auth_token").toString().toStdString()));
        return answer.number("status", -1) == 0;
    }
    void sendRaw(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.waitForBytesWritten(5000);
    }
    void send(const WireObject &m) { sendRaw(QByteArray::fromStdString(m.frame())); }
    // The next message whose op is `op` (others are kept in `seen`).
    WireObject next(const QString &op)
    {
        for (;;) {
            std::string payload;
            while (m_frames.next(&payload) == ostrelsdk::FrameReader::Frame) {
                WireObject m;
                if (!WireObject::fromJson(payload, &m, nullptr))
                    continue;
                if (QString::fromStdString(m.text("op")) == op)
                    return m;
                seen << QString::fromStdString(m.text("op") + " " + m.text("uri") + m.text("from"));
            }
            if (!m_socket.waitForReadyRead(10000))
                return WireObject();
            const QByteArray bytes = m_socket.readAll();
            m_frames.feed(bytes.constData(), size_t(bytes.size()));
        }
    }
    WireObject request(WireObject m)
    {
        const long long id = m_id += 100;
        m.set("id", id);
        send(m);
        for (;;) {
            WireObject reply = next(QStringLiteral("reply"));
            if (reply.number("re") == id || reply.texts.empty())
                return reply;
        }
    }
    // Leaves what the world sends unread, in the kernel's buffers.
    void stopReading() { m_socket.setReadBufferSize(1); }
    // Reads all that is left; true when the world then closed the connection.
    bool readToClose()
    {
        m_socket.setReadBufferSize(0);
        while (m_socket.state() == QAbstractSocket::ConnectedState && m_socket.waitForReadyRead(10000))
            m_socket.readAll();
        return m_socket.state() != QAbstractSocket::ConnectedState;
    }
    bool closedByPeer()
    {
        return !m_socket.waitForReadyRead(100) && m_socket.state() != QAbstractSocket::ConnectedState;
    }

    QStringList seen;

private:
    QTcpSocket m_socket;
    ostrelsdk::FrameReader m_frames;
    long long m_id = 0;
};

// Bob joins a channel on the wire: the answer's status.
long long joinOnWire(Peer &peer, const std::string &channel, const std::string &bobUri, int audio)
{
    return peer
        .request(WireObject()
                     .set("op", "join")
                     .set("channel", channel)
                     .set("uri", bobUri)
                     .set("name", "Bob")
                     .set("password", "")
                     .set("audio", audio))
        .number("status", -1);
}

// A world on a gateway of its own, with Bob signed in on a second client.
struct BobOnline {
    GatewayThread gateway{QStringLiteral(":memory:")};
    QJsonObject bob;
    std::string bobUri;
    Peer peer;
};

// The stand-in's log lines, gathered from its worker.
QMutex sdkLogMutex;
QStringList sdkLog;
void collectSdkLog(const char *, const char *, const char *message)
{
    QMutexLocker lock(&sdkLogMutex);
    sdkLog << QString::fromUtf8(message);
}
bool sdkLogged(const QString &text)
{
    QMutexLocker lock(&sdkLogMutex);
    for (const QString &line : qAsConst(sdkLog))
        if (line.contains(text))
            return true;
    return false;
}

QByteArray frameOf(const QByteArray &json)
{
    const quint32 n = quint32(json.size());
    QByteArray out;
    out.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return out + json;
}

} // namespace

class VoiceWorldTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        qunsetenv("OSTRELSDK_WORLD");
        {
            QMutexLocker lock(&sdkLogMutex);
            sdkLog.clear();
        }
        QVERIFY(m_sdk.start());
        ox_register_logging_initialization(0, "", "", "", OXC_LOG_INFO, collectSdkLog);
    }
    void cleanup()
    {
        m_sdk.stop();
        qunsetenv("OSTRELSDK_WORLD");
    }

    void voiceTokenGivesTheWebUriInThePrivateWorld();
    void worldSignInChecksTheGatewaysTokens();
    void presenceMembershipAndChatReachTheOtherClient();
    void onlyOwnersAndModeratorsAdminister();
    void aChannelReachesOnlyItsSignedInMembers();
    void privateChatAndAppDataReachTheCallee();
    void endingAPrivateChatReachesThePeer();
    void channelListsShowOtherProcessesChanges();
    void openMicrophoneSpeaksOnlyWithASimulatedVoice();
    void permanentChannelsFollowTheGatewaysRecord();
    void linesToASignedOutAccountWaitForItsSignIn();
    void gatewayRefusesMalformedMessages();
    void standInRefusesMalformedMessages();
    void losingTheWorldSignsOutUntilItReturns();
    void aLoginTheWorldAnswersTooLateIsUndone();
    void aJoinTheWorldAnswersTooLateFailsOnce();
    void everyChangeOutlivesAGatewayRestart_data();
    void everyChangeOutlivesAGatewayRestart();
    void voiceOnOrOffReachesTheOtherMembers();
    void aConnectionThatNeverReadsIsDropped();
    void madeUpChannelsAreNotKept();
    void namesKeptForAnAccountAreBounded();
    void offlineLinesAreBoundedPerRecipient_data();
    void offlineLinesAreBoundedPerRecipient();
    void closedChannelListsGoOnlyToItsMembers_data();
    void closedChannelListsGoOnlyToItsMembers();
    void theStandInTellsAListsRefusal();
    void passwordGuessesAreThrottledPerAccountAndChannel();
    void aPasswordCheckHoldsUpNoOneElse();
    void oneAccountSpelledManyWaysHasOneQueue();
    void offlineLinesAreBoundedPerSender();
    void connectionsAreBoundedPerSource();

private:
    QString worldLogin(GatewayThread &gateway, const QString &email, QString *uri = nullptr)
    {
        const QJsonObject me = gateway.signIn(email);
        if (uri)
            *uri = me.value("UserLiveURI").toString();
        const QString connector = m_sdk.connector("http://127.0.0.1/");
        return m_sdk.login(connector, me.value("auth_token").toString().toLatin1().constData());
    }
    void useWorld(GatewayThread &gateway)
    {
        qputenv("OSTRELSDK_WORLD", QByteArray("127.0.0.1:") + QByteArray::number(gateway.worldPort()));
    }
    // Points the stand-in at `world`'s gateway and signs Bob in there, on
    // the web and on the world's wire.
    bool openWorld(BobOnline &world)
    {
        if (!world.gateway.started())
            return false;
        useWorld(world.gateway);
        world.bob = world.gateway.signIn(QStringLiteral("bob@example.test"));
        world.bobUri = world.bob.value("UserLiveURI").toString().toStdString();
        return world.peer.signIn(world.gateway.worldPort(), world.bob);
    }
    // Takes what comes until an event of `type` has come (the world's pushes
    // arrive on their own time).
    bool awaitEvent(int type)
    {
        m_sdk.clear();
        return QTest::qWaitFor(
            [this, type] {
                m_sdk.drain();
                return !m_sdk.events<ox_evt_base_t>(type).empty();
            },
            20000);
    }
    // For an awaitEvent that ran out: the events that came instead.
    QString cameInstead(int type) const
    {
        return QStringLiteral("event E%1 never came; came: %2").arg(type).arg(m_sdk.tags().join(QLatin1Char(' ')));
    }

    SdkHarness m_sdk;
    QTemporaryDir m_dir;
};

void VoiceWorldTest::voiceTokenGivesTheWebUriInThePrivateWorld()
{
    GatewayThread gateway(QStringLiteral(":memory:"), -1);
    QVERIFY(gateway.started());
    const QJsonObject alice = gateway.signIn(QStringLiteral("alice@example.test"));
    const QString token = alice.value("auth_token").toString();
    QVERIFY(token.startsWith(QLatin1String("dv1.")));
    const QString account = m_sdk.login(m_sdk.connector(), token.toLatin1().constData());
    QVERIFY(!account.isEmpty());
    auto *login = m_sdk.response<ox_resp_account_authtoken_login_t>(OX_RESP_ACCOUNT_AUTHTOKEN_LOGIN);
    QCOMPARE(QString::fromUtf8(login->account_uri), alice.value("UserLiveURI").toString());
    QCOMPARE(QString::fromUtf8(login->display_name), QStringLiteral("Alice"));

    // Tokens that only look alike stay plain tokens.
    for (const char *lookalike : {"dv1.", "dv1.c2lw.QQ", "dv1.!!!.QQ.00", "dv1.Ym9i.QQ.00"}) {
        m_sdk.login(m_sdk.connector(), lookalike);
        auto *r = m_sdk.response<ox_resp_account_authtoken_login_t>(OX_RESP_ACCOUNT_AUTHTOKEN_LOGIN);
        QVERIFY2(r && QByteArray(r->account_uri).startsWith("sip:u-dv1."), lookalike);
    }
}

void VoiceWorldTest::worldSignInChecksTheGatewaysTokens()
{
    GatewayThread gateway(QStringLiteral(":memory:"));
    QVERIFY(gateway.started());
    useWorld(gateway);
    QString uri;
    const QString account = worldLogin(gateway, QStringLiteral("bob@example.test"), &uri);
    QVERIFY(!account.isEmpty());
    auto *login = m_sdk.response<ox_resp_account_authtoken_login_t>(OX_RESP_ACCOUNT_AUTHTOKEN_LOGIN);
    QCOMPARE(QString::fromUtf8(login->account_uri), uri);
    QCOMPARE(QString::fromUtf8(login->display_name), QStringLiteral("Bob"));

    // A token the gateway never handed out, forged or plain, is refused.
    const QString connector = m_sdk.connector("http://127.0.0.1/");
    for (const char *forged : {"dv1.c2lwOnUtMTAwMUBkZXYudGF2cmkudGVzdA.QWxpY2U.00", "alice"}) {
        QVERIFY(m_sdk.login(connector, forged).isEmpty());
        QCOMPARE(m_sdk.tags().last(), QStringLiteral("R%1!20200").arg(int(OX_RESP_ACCOUNT_AUTHTOKEN_LOGIN)));
    }
}

void VoiceWorldTest::presenceMembershipAndChatReachTheOtherClient()
{
    GatewayThread gateway(QStringLiteral(":memory:"));
    QVERIFY(gateway.started());
    useWorld(gateway);
    const QJsonObject bob = gateway.signIn(QStringLiteral("bob@example.test"));
    const QJsonObject alice = gateway.signIn(QStringLiteral("alice@example.test"));
    const std::string bobUri = bob.value("UserLiveURI").toString().toStdString();
    const std::string aliceUri = alice.value("UserLiveURI").toString().toStdString();
    // Alice has Bob as a friend on the web side: the world's buddy list.
    QCOMPARE(gateway
                 .call("changeFriend", {{"sid", alice.value("sid").toString()},
                                        {"friendUID", bob.value("UserLiveURI").toString()},
                                        {"setIsFriend", "1"}})
                 .value("result")
                 .toString(),
             QStringLiteral("1"));

    Peer peer;
    QVERIFY(peer.signIn(gateway.worldPort(), bob));

    const QString account =
        m_sdk.login(m_sdk.connector("http://127.0.0.1/"), alice.value("auth_token").toString().toLatin1().constData());
    QVERIFY(!account.isEmpty());
    // Bob is online as Alice signs in, and Bob's client hears of her.
    auto presence = m_sdk.events<ox_evt_buddy_presence_t>(OX_EVT_BUDDY_PRESENCE);
    QVERIFY2(presence.size() == 1,
             qPrintable(QStringLiteral("Bob's presence must come once with Alice's sign-in; it brought %1")
                            .arg(m_sdk.tags().join(QLatin1Char(' ')))));
    QCOMPARE(presence[0]->buddy_uri, bobUri.c_str());
    QCOMPARE(presence[0]->presence, 2);
    WireObject online = peer.next("user");
    QCOMPARE(online.text("uri"), aliceUri);
    QCOMPARE(online.number("presence"), 2);

    // Bob goes away with a note: Alice's stand-in raises event 7.
    peer.send(WireObject().set("op", "presence").set("uri", bobUri).set("presence", 3).set("message", "lunch"));
    QVERIFY2(awaitEvent(OX_EVT_BUDDY_PRESENCE), qPrintable(cameInstead(OX_EVT_BUDDY_PRESENCE)));
    presence = m_sdk.events<ox_evt_buddy_presence_t>(OX_EVT_BUDDY_PRESENCE);
    QCOMPARE(presence[0]->presence, 3);
    QCOMPARE(presence[0]->custom_message, "<properties><notes />lunch</properties>");

    // Alice opens a new group channel and owns it; Bob joins.
    const std::string channel = std::string("sip:confctl-g-test1@") + Domain;
    const QString group = m_sdk.group(account);
    QCOMPARE(m_sdk.join(group, channel.c_str(), 1).first(), QStringLiteral("E24"));
    const QString session = m_sdk.joinedSession();
    // Bob hears who is there as he joins, before the answer.
    WireObject reply = peer.request(WireObject()
                                        .set("op", "join")
                                        .set("channel", channel)
                                        .set("uri", bobUri)
                                        .set("name", "Bob")
                                        .set("password", "")
                                        .set("audio", 1));
    QCOMPARE(reply.number("status", -1), 0);
    QCOMPARE(reply.text("owner"), aliceUri);
    QVERIFY2(peer.seen.contains(QString::fromStdString("joined " + aliceUri)), qPrintable(peer.seen.join('|')));
    QVERIFY2(awaitEvent(OX_EVT_PARTICIPANT_UPDATED), qPrintable(cameInstead(OX_EVT_PARTICIPANT_UPDATED)));
    QCOMPARE(m_sdk.tags(), (QStringList{"E26", "E28"}));
    QCOMPARE(m_sdk.events<ox_evt_participant_added_t>(OX_EVT_PARTICIPANT_ADDED)[0]->participant_uri, bobUri.c_str());
    QCOMPARE(m_sdk.events<ox_evt_participant_added_t>(OX_EVT_PARTICIPANT_ADDED)[0]->is_current_user, 0);

    // Ten lines each way, in order; typing; speaking.
    for (int i = 0; i < 10; ++i)
        m_sdk.send(session, QByteArray("from alice ").append(QByteArray::number(i)).constData());
    for (int i = 0; i < 10; ++i) {
        WireObject said = peer.next("say");
        QCOMPARE(said.text("from"), aliceUri);
        QCOMPARE(said.text("text"), "from alice " + std::to_string(i));
    }
    for (int i = 0; i < 10; ++i)
        peer.send(WireObject()
                      .set("op", "say")
                      .set("to", channel)
                      .set("from", bobUri)
                      .set("text", "from bob " + std::to_string(i)));
    peer.send(WireObject().set("op", "typing").set("to", channel).set("from", bobUri).set("type", 1));
    QVERIFY2(awaitEvent(OX_EVT_SESSION_NOTIFICATION), qPrintable(cameInstead(OX_EVT_SESSION_NOTIFICATION)));
    auto lines = m_sdk.events<ox_evt_message_t>(OX_EVT_MESSAGE);
    QCOMPARE(lines.size(), size_t(10));
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(lines[size_t(i)]->sender_uri, bobUri.c_str());
        QCOMPARE(lines[size_t(i)]->message_body, ("from bob " + std::to_string(i)).c_str());
    }
    peer.send(WireObject().set("op", "speak").set("channel", channel).set("uri", bobUri).set("speaking", 1));
    QVERIFY2(awaitEvent(OX_EVT_PARTICIPANT_UPDATED), qPrintable(cameInstead(OX_EVT_PARTICIPANT_UPDATED)));
    QCOMPARE(m_sdk.events<ox_evt_participant_updated_t>(OX_EVT_PARTICIPANT_UPDATED)[0]->is_speaking, 1);

    // Bob leaves: Alice's list drops him.
    peer.send(WireObject().set("op", "leave").set("channel", channel).set("uri", bobUri).set("reason", 0));
    QVERIFY2(awaitEvent(OX_EVT_PARTICIPANT_REMOVED), qPrintable(cameInstead(OX_EVT_PARTICIPANT_REMOVED)));
    QCOMPARE(m_sdk.events<ox_evt_participant_removed_t>(OX_EVT_PARTICIPANT_REMOVED)[0]->participant_uri,
             bobUri.c_str());

    // Alice signs out: Bob hears her go offline.
    ox_req_account_logout_t *logout = nullptr;
    ox_req_account_logout_create(&logout);
    logout->account_handle = ox_strdup(account.toLatin1().constData());
    m_sdk.run(logout);
    WireObject offline = peer.next("user");
    QCOMPARE(offline.text("uri"), aliceUri);
    QCOMPARE(offline.number("presence", -1), 0);
}

void VoiceWorldTest::onlyOwnersAndModeratorsAdminister()
{
    BobOnline world;
    QVERIFY(openWorld(world));
    // Bob opens the channel first and so owns it.
    const std::string channel = std::string("sip:confctl-g-test2@") + Domain;
    QCOMPARE(joinOnWire(world.peer, channel, world.bobUri, 0), 0);

    QString aliceUri;
    const QString account = worldLogin(world.gateway, QStringLiteral("alice@example.test"), &aliceUri);
    QVERIFY(!account.isEmpty());
    const QString group = m_sdk.group(account);
    m_sdk.join(group, channel.c_str(), 0);
    QVERIFY(m_sdk.tags().contains("E26"));

    // Alice may not kick Bob, nor mute him.
    ox_req_channel_kick_user_t *kick = nullptr;
    ox_req_channel_kick_user_create(&kick);
    kick->account_handle = ox_strdup(account.toLatin1().constData());
    kick->channel_uri = ox_strdup(channel.c_str());
    kick->participant_uri = ox_strdup(world.bobUri.c_str());
    QCOMPARE(m_sdk.run(kick), (QStringList{QStringLiteral("R%1!403").arg(int(OX_RESP_CHANNEL_KICK_USER))}));
    QCOMPARE(world.peer
                 .request(WireObject()
                              .set("op", "admin")
                              .set("kind", "kick")
                              .set("channel", channel)
                              .set("from", aliceUri.toStdString())
                              .set("who", world.bobUri)
                              .set("value", 1))
                 .number("status"),
             400); // not Bob's to send

    // Bob kicks Alice: her session ends with the kick as its reason.
    QCOMPARE(world.peer
                 .request(WireObject()
                              .set("op", "admin")
                              .set("kind", "kick")
                              .set("channel", channel)
                              .set("from", world.bobUri)
                              .set("who", aliceUri.toStdString())
                              .set("value", 1))
                 .number("status", -1),
             0);
    QVERIFY2(awaitEvent(OX_EVT_SESSION_REMOVED), qPrintable(cameInstead(OX_EVT_SESSION_REMOVED)));
    auto removed = m_sdk.events<ox_evt_participant_removed_t>(OX_EVT_PARTICIPANT_REMOVED);
    QCOMPARE(removed.size(), size_t(1));
    QCOMPARE(QString::fromUtf8(removed[0]->participant_uri), aliceUri);
    QCOMPARE(removed[0]->reason, 2);
    QCOMPARE(removed[0]->is_current_user, 1);
}

void VoiceWorldTest::aChannelReachesOnlyItsSignedInMembers()
{
    BobOnline world;
    // A connection that never signs in, open before anyone is there.
    Peer anonymous;
    QVERIFY(world.gateway.started());
    QVERIFY(anonymous.open(world.gateway.worldPort()));
    QVERIFY(openWorld(world));
    QString aliceUri;
    const QString account = worldLogin(world.gateway, QStringLiteral("alice@example.test"), &aliceUri);
    QVERIFY(!account.isEmpty());
    QCOMPARE(world.peer.next("user").text("uri"), aliceUri.toStdString());

    // Alice opens a channel and speaks in it; Bob is signed in but not there.
    const std::string channel = std::string("sip:confctl-g-closed@") + Domain;
    m_sdk.join(m_sdk.group(account), channel.c_str(), 1);
    const QString session = m_sdk.joinedSession();
    m_sdk.send(session, "for members");
    oxc_set_simulated_voice(1);
    oxc_set_simulated_voice(0);

    // Bob may not post, type or speak there from outside.
    const auto outside = [&](WireObject m) { return world.peer.request(m).number("status", -1); };
    QCOMPARE(outside(WireObject().set("op", "say").set("to", channel).set("from", world.bobUri).set("text", "x")),
             400LL);
    QCOMPARE(outside(WireObject().set("op", "typing").set("to", channel).set("from", world.bobUri).set("type", 1)),
             400LL);
    QCOMPARE(
        outside(WireObject().set("op", "speak").set("channel", channel).set("uri", world.bobUri).set("speaking", 1)),
        400LL);

    // Bob joins: the roster comes with the answer, and the first line he
    // hears is one said after he came.
    QCOMPARE(joinOnWire(world.peer, channel, world.bobUri, 0), 0LL);
    QVERIFY2(world.peer.seen.contains(QStringLiteral("joined ") + aliceUri), qPrintable(world.peer.seen.join('|')));
    for (const char *op : {"say ", "typing ", "speak "})
        for (const QString &line : qAsConst(world.peer.seen))
            QVERIFY2(!line.startsWith(QLatin1String(op)), qPrintable(line));
    m_sdk.send(session, "welcome");
    QCOMPARE(world.peer.next("say").text("text"), std::string("welcome"));
    // And the first line Alice hears from Bob is one he said as a member.
    world.peer.send(WireObject().set("op", "say").set("to", channel).set("from", world.bobUri).set("text", "hi"));
    QVERIFY2(awaitEvent(OX_EVT_MESSAGE), qPrintable(cameInstead(OX_EVT_MESSAGE)));
    auto lines = m_sdk.events<ox_evt_message_t>(OX_EVT_MESSAGE);
    QCOMPARE(lines.size(), size_t(1));
    QCOMPARE(lines[0]->message_body, "hi");

    // The connection that never signed in heard nothing at all: not who is
    // online, not who is where, not a line, not a sound.
    QCOMPARE(anonymous.request(WireObject().set("op", "hello")).number("status", -1), 0LL);
    QVERIFY2(anonymous.seen.isEmpty(), qPrintable(anonymous.seen.join('|')));
    // Nor may it post as anyone.
    QCOMPARE(
        anonymous.request(WireObject().set("op", "say").set("to", channel).set("from", world.bobUri).set("text", "x"))
            .number("status", -1),
        400LL);
}

void VoiceWorldTest::privateChatAndAppDataReachTheCallee()
{
    BobOnline world;
    QVERIFY(openWorld(world));
    QString aliceUri;
    const QString account = worldLogin(world.gateway, QStringLiteral("alice@example.test"), &aliceUri);
    QVERIFY(!account.isEmpty());
    world.peer.next("user");

    // Bob calls Alice and writes: an incoming session, then the line.
    world.peer.send(
        WireObject().set("op", "call").set("to", aliceUri.toStdString()).set("from", world.bobUri).set("name", "Bob"));
    world.peer.send(
        WireObject().set("op", "say").set("to", aliceUri.toStdString()).set("from", world.bobUri).set("text", "hi"));
    world.peer.send(WireObject()
                        .set("op", "appdata")
                        .set("to", aliceUri.toStdString())
                        .set("from", world.bobUri)
                        .set("ctype", "text/plain")
                        .set("content", "rv:1"));
    QVERIFY2(awaitEvent(OX_EVT_USER_APP_DATA), qPrintable(cameInstead(OX_EVT_USER_APP_DATA)));
    auto added = m_sdk.events<ox_evt_session_added_t>(OX_EVT_SESSION_ADDED);
    QCOMPARE(added.size(), size_t(1));
    QCOMPARE(added[0]->is_incoming, 1);
    QCOMPARE(added[0]->uri, world.bobUri.c_str());
    QCOMPARE(m_sdk.events<ox_evt_message_t>(OX_EVT_MESSAGE)[0]->message_body, "hi");
    QCOMPARE(m_sdk.events<ox_evt_user_app_data_t>(OX_EVT_USER_APP_DATA)[0]->content, "rv:1");

    // Alice answers on that session and sends app data back.
    const QString session = QString::fromUtf8(added[0]->session_handle);
    m_sdk.send(session, "hello bob");
    WireObject said = world.peer.next("say");
    QCOMPARE(said.text("to"), world.bobUri);
    QCOMPARE(said.text("text"), std::string("hello bob"));
    ox_req_account_send_user_app_data_t *data = nullptr;
    ox_req_account_send_user_app_data_create(&data);
    data->account_handle = ox_strdup(account.toLatin1().constData());
    data->to_uri = ox_strdup(world.bobUri.c_str());
    data->content_type = ox_strdup("text/plain");
    data->content = ox_strdup("rt:2");
    QCOMPARE(m_sdk.run(data), (QStringList{QStringLiteral("R%1").arg(int(OX_RESP_ACCOUNT_SEND_USER_APP_DATA))}));
    QCOMPARE(world.peer.next("appdata").text("content"), std::string("rt:2"));
}

void VoiceWorldTest::endingAPrivateChatReachesThePeer()
{
    BobOnline world;
    QVERIFY(openWorld(world));
    QString aliceUri;
    const QString account = worldLogin(world.gateway, QStringLiteral("alice@example.test"), &aliceUri);
    QVERIFY(!account.isEmpty());
    world.peer.next("user");

    // Bob calls Alice, then ends the chat: Alice sees him leave it.
    world.peer.send(
        WireObject().set("op", "call").set("to", aliceUri.toStdString()).set("from", world.bobUri).set("name", "Bob"));
    QVERIFY2(awaitEvent(OX_EVT_SESSION_ADDED), qPrintable(cameInstead(OX_EVT_SESSION_ADDED)));
    const QString session =
        QString::fromUtf8(m_sdk.events<ox_evt_session_added_t>(OX_EVT_SESSION_ADDED)[0]->session_handle);
    m_sdk.clear();
    world.peer.send(
        WireObject().set("op", "hangup").set("to", aliceUri.toStdString()).set("from", world.bobUri).set("reason", 0));
    QVERIFY2(awaitEvent(OX_EVT_PARTICIPANT_REMOVED), qPrintable(cameInstead(OX_EVT_PARTICIPANT_REMOVED)));
    auto removed = m_sdk.events<ox_evt_participant_removed_t>(OX_EVT_PARTICIPANT_REMOVED);
    QCOMPARE(removed[0]->participant_uri, world.bobUri.c_str());
    QCOMPARE(QString::fromUtf8(removed[0]->session_handle), session);

    // Alice ends hers: Bob's process hears of it.
    ox_req_session_terminate_t *end = nullptr;
    ox_req_session_terminate_create(&end);
    end->session_handle = ox_strdup(session.toUtf8().constData());
    m_sdk.run(end);
    const WireObject hangup = world.peer.next("hangup");
    QCOMPARE(hangup.text("to"), world.bobUri);
    QCOMPARE(QString::fromStdString(hangup.text("from")), aliceUri);
}

void VoiceWorldTest::channelListsShowOtherProcessesChanges()
{
    BobOnline world;
    QVERIFY(openWorld(world));
    const std::string channel = std::string("sip:confctl-g-lists@") + Domain;
    QCOMPARE(world.peer
                 .request(WireObject()
                              .set("op", "join")
                              .set("channel", channel)
                              .set("uri", world.bobUri)
                              .set("name", "Bob")
                              .set("password", "")
                              .set("audio", 0))
                 .number("status", -1),
             0);
    QString aliceUri;
    const QString account = worldLogin(world.gateway, QStringLiteral("alice@example.test"), &aliceUri);
    QVERIFY(!account.isEmpty());

    // Bob, the owner, changes the lists in his process.
    const std::string carol = std::string("sip:u-1234@") + Domain;
    for (const char *kind : {"acl", "moderator", "ban"})
        QCOMPARE(world.peer
                     .request(WireObject()
                                  .set("op", "admin")
                                  .set("kind", kind)
                                  .set("channel", channel)
                                  .set("from", world.bobUri)
                                  .set("who", carol)
                                  .set("value", 1))
                     .number("status", -1),
                 0);

    // Alice's process answers with them.
    const auto uris = [](int count, ox_participant_record_t **records) {
        QStringList result;
        for (int i = 0; i < count; ++i)
            result << QString::fromUtf8(records[i]->uri);
        return result;
    };
    ox_req_account_channel_get_acl_t *acl = nullptr;
    ox_req_account_channel_get_acl_create(&acl);
    acl->account_handle = ox_strdup(account.toLatin1().constData());
    acl->channel_uri = ox_strdup(channel.c_str());
    m_sdk.run(acl);
    auto *aclAnswer = m_sdk.response<ox_resp_account_channel_get_acl_t>(OX_RESP_ACCOUNT_CHANNEL_GET_ACL);
    QVERIFY(aclAnswer);
    QCOMPARE(uris(aclAnswer->participant_count, aclAnswer->participants), QStringList{QString::fromStdString(carol)});

    ox_req_account_channel_get_moderators_t *moderators = nullptr;
    ox_req_account_channel_get_moderators_create(&moderators);
    moderators->account_handle = ox_strdup(account.toLatin1().constData());
    moderators->channel_uri = ox_strdup(channel.c_str());
    m_sdk.run(moderators);
    auto *modAnswer = m_sdk.response<ox_resp_account_channel_get_moderators_t>(OX_RESP_ACCOUNT_CHANNEL_GET_MODERATORS);
    QVERIFY(modAnswer);
    QCOMPARE(uris(modAnswer->participant_count, modAnswer->participants),
             (QStringList{QString::fromStdString(world.bobUri), QString::fromStdString(carol)}));

    ox_req_channel_get_banned_users_t *bans = nullptr;
    ox_req_channel_get_banned_users_create(&bans);
    bans->account_handle = ox_strdup(account.toLatin1().constData());
    bans->channel_uri = ox_strdup(channel.c_str());
    m_sdk.run(bans);
    auto *banAnswer = m_sdk.response<ox_resp_channel_get_banned_users_t>(OX_RESP_CHANNEL_GET_BANNED_USERS);
    QVERIFY(banAnswer);
    QCOMPARE(uris(banAnswer->participant_count, banAnswer->participants), QStringList{QString::fromStdString(carol)});
}

void VoiceWorldTest::openMicrophoneSpeaksOnlyWithASimulatedVoice()
{
    BobOnline world;
    QVERIFY(openWorld(world));
    QString aliceUri;
    const QString account = worldLogin(world.gateway, QStringLiteral("alice@example.test"), &aliceUri);
    const std::string channel = std::string("sip:confctl-g-voice@") + Domain;
    // Bob is there first: only members hear a channel.
    QCOMPARE(joinOnWire(world.peer, channel, world.bobUri, 1), 0LL);
    m_sdk.join(m_sdk.group(account), channel.c_str(), 1);
    QCOMPARE(world.peer.next("joined").text("uri"), aliceUri.toStdString());

    // On, muted, unmuted, off: Bob hears exactly the changes with the
    // microphone open, in order.
    auto mute = [&](int on) {
        ox_req_connector_mute_local_mic_t *r = nullptr;
        ox_req_connector_mute_local_mic_create(&r);
        r->mute = on;
        m_sdk.run(r);
    };
    oxc_set_simulated_voice(1);
    mute(1);
    mute(0);
    oxc_set_simulated_voice(0);
    for (int expected : {1, 0, 1, 0}) {
        WireObject speak = world.peer.next("speak");
        QCOMPARE(speak.text("uri"), aliceUri.toStdString());
        QCOMPARE(speak.number("speaking", -1), static_cast<long long>(expected));
    }
}

void VoiceWorldTest::permanentChannelsFollowTheGatewaysRecord()
{
    GatewayThread gateway(QStringLiteral(":memory:"));
    QVERIFY(gateway.started());
    useWorld(gateway);
    const QJsonObject alice = gateway.signIn(QStringLiteral("alice@example.test"));
    const QString sid = alice.value("sid").toString();
    const QJsonObject locked = gateway.call("AddChannel", {{"sid", sid},
                                                           {"ChannelDisplayName", "Locked"},
                                                           {"ChannelProtectionType", "1"},
                                                           {"ChannelPassword", "sesame"}});
    const QJsonObject invited =
        gateway.call("AddChannel", {{"sid", sid}, {"ChannelDisplayName", "Invited"}, {"ChannelProtectionType", "2"}});
    QVERIFY(!locked.value("ChannelLiveURI").toString().isEmpty());
    QVERIFY(!invited.value("ChannelLiveURI").toString().isEmpty());

    // Bob, no member and not the owner: the record's password and access
    // list decide; the owner is the record's, not the first to join.
    const QString account = worldLogin(gateway, QStringLiteral("bob@example.test"));
    const QString group = m_sdk.group(account);
    // The locked channel's whole record is for its members; Bob becomes one
    // by joining with the right password.
    const QString bobSid = gateway.signIn(QStringLiteral("bob@example.test")).value("sid").toString();
    const auto bobReads = [&] {
        return gateway
            .call("GetChannelInfo",
                  {{"sid", bobSid}, {"ChannelSocialUID", locked.value("ChannelSocialUID").toString()}})
            .value("ChannelLiveURI")
            .isString();
    };
    QVERIFY(!bobReads());
    struct Case {
        QString channel;
        const char *password;
        int status;
    };
    const QList<Case> cases = {
        {locked.value("ChannelLiveURI").toString(), "wrong", 401},
        {invited.value("ChannelLiveURI").toString(), "", 403},
        {locked.value("ChannelLiveURI").toString(), "sesame", 0},
    };
    for (const Case &c : cases) {
        const QStringList tags = m_sdk.join(group, c.channel.toLatin1().constData(), 0, 1, c.password);
        auto streams = m_sdk.events<ox_evt_media_stream_updated_t>(OX_EVT_TEXT_STREAM_UPDATED);
        QVERIFY2(!streams.empty(), qPrintable(tags.join(' ')));
        QCOMPARE(streams[0]->state, c.status ? 1 : 2);
        QCOMPARE(streams[0]->status_code, c.status);
        QCOMPARE(bobReads(), c.status == 0);
    }
    // In the locked channel Bob lists Alice's account as the owner.
    ox_req_account_channel_get_moderators_t *mods = nullptr;
    ox_req_account_channel_get_moderators_create(&mods);
    mods->account_handle = ox_strdup(account.toLatin1().constData());
    mods->channel_uri = ox_strdup(locked.value("ChannelLiveURI").toString().toLatin1().constData());
    m_sdk.run(mods);
    auto *list = m_sdk.response<ox_resp_account_channel_get_acl_t>(OX_RESP_ACCOUNT_CHANNEL_GET_MODERATORS);
    QVERIFY(list && list->participant_count >= 1);
    QCOMPARE(QString::fromUtf8(list->participants[0]->uri), alice.value("UserLiveURI").toString());
}

void VoiceWorldTest::linesToASignedOutAccountWaitForItsSignIn()
{
    BobOnline world;
    QVERIFY(openWorld(world));
    QString aliceUri;
    const QJsonObject alice = world.gateway.signIn(QStringLiteral("alice@example.test"));
    aliceUri = alice.value("UserLiveURI").toString();
    for (const char *line : {"are you there?", "call me"})
        world.peer.send(WireObject()
                            .set("op", "say")
                            .set("to", aliceUri.toStdString())
                            .set("from", world.bobUri)
                            .set("text", line));
    // A barrier: the world has read both lines once it answers this.
    QCOMPARE(world.peer.request(WireObject().set("op", "hello")).number("status", -1), 0);

    const QString account =
        m_sdk.login(m_sdk.connector("http://127.0.0.1/"), alice.value("auth_token").toString().toLatin1().constData());
    QVERIFY(!account.isEmpty());
    // They come right after the sign-in, perhaps within its own answers.
    QVERIFY(QTest::qWaitFor(
        [this] {
            m_sdk.drain();
            return m_sdk.events<ox_evt_network_message_t>(OX_EVT_NETWORK_MESSAGE).size() >= 2;
        },
        20000));
    auto lines = m_sdk.events<ox_evt_network_message_t>(OX_EVT_NETWORK_MESSAGE);
    QCOMPARE(lines.size(), size_t(2));
    QCOMPARE(lines[0]->message_type, 1);
    QCOMPARE(lines[0]->sender_uri, world.bobUri.c_str());
    QCOMPARE(lines[0]->content, "are you there?");
    QCOMPARE(lines[1]->content, "call me");
}

void VoiceWorldTest::gatewayRefusesMalformedMessages()
{
    LogCapture log;
    GatewayThread gateway(QStringLiteral(":memory:"));
    QVERIFY(gateway.started());
    const QJsonObject bob = gateway.signIn(QStringLiteral("bob@example.test"));
    Peer peer;
    QVERIFY(peer.open(gateway.worldPort()));
    struct Case {
        QByteArray frame;
        const char *why;
    };
    const QList<Case> cases = {
        {frameOf("{not json"), "refused a message"},
        {frameOf("[1,2]"), "not an object"},
        {frameOf(R"({"id":1,"op":"fly"})"), "unknown operation"},
        {frameOf(R"({"id":2,"op":"login","token":7})"), "bad or missing \"token\""},
        {frameOf(R"({"id":3,"op":"say","to":"sip:x","from":"sip:u-1@dev.tavri.test","text":"x"})"),
         "is not signed in here"},
        {QByteArray("\x00\x10\x00\x01", 4) + QByteArray(0x100001, 'x'), "more than 524288"},
    };
    for (const Case &c : cases)
        peer.sendRaw(c.frame);
    // The connection still works: a proper sign-in is the barrier.
    QCOMPARE(
        peer.request(WireObject().set("op", "login").set("token", bob.value("auth_token").toString().toStdString()))
            .number("status", -1),
        0);
    for (const Case &c : cases)
        QVERIFY2(!log.matching(QString::fromLatin1(c.why)).isEmpty(), c.why);
}

void VoiceWorldTest::standInRefusesMalformedMessages()
{
    const QList<QPair<QByteArray, const char *>> cases = {
        {frameOf("{\"op\":"), "World message refused"},
        {frameOf(R"({"op":"say","nested":{"a":1}})"), "unsupported value"},
        {frameOf(R"({"op":"say","n":1.5})"), "not an integer"},
        {frameOf(R"({"text":"no op"})"), "no operation"},
        {QByteArray("\x00\x10\x00\x01", 4) + QByteArray(0x100001, 'x'), "1048577 bytes"},
    };
    // A world of its own on another thread: it answers the stand-in's hello,
    // then sends the bad messages and a marker.
    std::promise<quint16> listening;
    std::thread world([&] {
        QTcpServer server;
        listening.set_value(server.listen(QHostAddress::LocalHost) ? server.serverPort() : 0);
        if (!server.waitForNewConnection(10000))
            return;
        QTcpSocket *link = server.nextPendingConnection();
        ostrelsdk::FrameReader frames;
        std::string payload;
        while (frames.next(&payload) != ostrelsdk::FrameReader::Frame && link->waitForReadyRead(10000)) {
            const QByteArray bytes = link->readAll();
            frames.feed(bytes.constData(), size_t(bytes.size()));
        }
        WireObject hello;
        WireObject::fromJson(payload, &hello, nullptr);
        link->write(QByteArray::fromStdString(WireObject().set("op", "reply").set("re", hello.number("id")).frame()));
        for (const auto &c : cases)
            link->write(c.first);
        link->write(frameOf(R"({"op":"marker"})"));
        link->waitForBytesWritten(10000);
        link->waitForDisconnected(20000);
    });
    const quint16 port = listening.get_future().get();
    qputenv("OSTRELSDK_WORLD", QByteArray("127.0.0.1:") + QByteArray::number(port));
    QVERIFY(port);
    QVERIFY(!m_sdk.connector("http://127.0.0.1/").isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(sdkLogged("unknown operation \"marker\""), 10000);
    m_sdk.stop();
    world.join();
    for (const auto &c : cases)
        QVERIFY2(sdkLogged(QString::fromLatin1(c.second)), c.second);
}

void VoiceWorldTest::losingTheWorldSignsOutUntilItReturns()
{
    const QString db = m_dir.filePath(QStringLiteral("gateway.sqlite"));
    auto gateway = std::make_unique<GatewayThread>(db);
    QVERIFY(gateway->started());
    const quint16 port = gateway->worldPort();
    useWorld(*gateway);
    const QString token = gateway->signIn(QStringLiteral("alice@example.test")).value("auth_token").toString();
    const QString connector = m_sdk.connector("http://127.0.0.1/");
    QVERIFY(!m_sdk.login(connector, token.toLatin1().constData()).isEmpty());

    gateway.reset();
    QVERIFY2(awaitEvent(OX_EVT_ACCOUNT_LOGIN_STATE_CHANGE), qPrintable(cameInstead(OX_EVT_ACCOUNT_LOGIN_STATE_CHANGE)));
    auto states = m_sdk.events<ox_evt_account_login_state_change_t>(OX_EVT_ACCOUNT_LOGIN_STATE_CHANGE);
    QCOMPARE(states.back()->state, 0);
    QCOMPARE(states.back()->status_code, 10007);
    // While the world is down, sign-in fails as a network error.
    QVERIFY(m_sdk.login(connector, token.toLatin1().constData()).isEmpty());
    QCOMPARE(m_sdk.tags().last(), QStringLiteral("R%1!10007").arg(int(OX_RESP_ACCOUNT_AUTHTOKEN_LOGIN)));

    // Back on the same port and store: the same token signs in again.
    gateway = std::make_unique<GatewayThread>(db, port);
    QVERIFY(gateway->started());
    QVERIFY(!m_sdk.login(connector, token.toLatin1().constData()).isEmpty());
}

void VoiceWorldTest::aLoginTheWorldAnswersTooLateIsUndone()
{
    // The stand-in waits 30 s for an answer; a short wait keeps the test quick.
    QCOMPARE(oxc_set_world_reply_ms(500), 0);
    BobOnline world;
    QVERIFY(openWorld(world));
    const QJsonObject alice = world.gateway.signIn(QStringLiteral("alice@example.test"));
    const QByteArray token = alice.value("auth_token").toString().toLatin1();
    const std::string aliceUri = alice.value("UserLiveURI").toString().toLower().toStdString();
    const QString connector = m_sdk.connector("http://127.0.0.1/");
    QVERIFY(!connector.isEmpty());

    // The world stalls past the stand-in's wait for the login's answer: the
    // login fails as a connection failure.
    QSemaphore stalled;
    world.gateway.stall(&stalled);
    ox_req_account_authtoken_login_t *login = nullptr;
    ox_req_account_authtoken_login_create(&login);
    login->connector_handle = ox_strdup(connector.toLatin1().constData());
    login->auth_token = ox_strdup(token.constData());
    m_sdk.clear();
    ox_issue_request(&login->base);
    QCOMPARE(oxc_wait_idle(60000), 0);
    m_sdk.drain();
    auto *failed = m_sdk.response<ox_resp_account_authtoken_login_t>(OX_RESP_ACCOUNT_AUTHTOKEN_LOGIN);
    QVERIFY(failed);
    QCOMPARE(failed->base.status_code, 10007);

    // The world, going on, takes the login late, finds the link gone and ends
    // it again: Bob sees Alice come and go.
    stalled.release();
    const WireObject came = world.peer.next("user");
    QCOMPARE(came.text("uri"), aliceUri);
    const WireObject went = world.peer.next("user");
    QCOMPARE(went.text("uri"), aliceUri);
    QCOMPARE(went.number("presence", -1), 0LL);

    // So the next login is not refused as one already in place.
    QVERIFY(!m_sdk.login(connector, token.constData()).isEmpty());
}

void VoiceWorldTest::aJoinTheWorldAnswersTooLateFailsOnce()
{
    QCOMPARE(oxc_set_world_reply_ms(500), 0);
    BobOnline world;
    QVERIFY(openWorld(world));
    const QString account = worldLogin(world.gateway, QStringLiteral("alice@example.test"));
    QVERIFY(!account.isEmpty());
    const QString group = m_sdk.group(account);
    QVERIFY(!group.isEmpty());

    // The world stalls past the stand-in's wait for the join's answer: the
    // join has one answer, a connection failure, and no session is
    // announced. (Each answer owns its request, so a second one would free
    // it twice.)
    QSemaphore stalled;
    world.gateway.stall(&stalled);
    const std::string channel = std::string("sip:confctl-g-late@") + Domain;
    const QStringList tags = m_sdk.join(group, channel.c_str(), 1);
    stalled.release();
    const QString answer = QStringLiteral("R%1").arg(int(OX_RESP_SESSIONGROUP_ADD_SESSION));
    const QStringList answers = tags.filter(QRegularExpression(QLatin1Char('^') + answer + QStringLiteral("\\b")));
    QCOMPARE(answers, QStringList{answer + QStringLiteral("!10007")});
    QVERIFY2(!tags.contains(QStringLiteral("E%1").arg(int(OX_EVT_SESSION_ADDED))), qPrintable(tags.join(' ')));
    // The loss of the world signed the account out.
    auto states = m_sdk.events<ox_evt_account_login_state_change_t>(OX_EVT_ACCOUNT_LOGIN_STATE_CHANGE);
    QVERIFY(!states.empty());
    QCOMPARE(states.back()->state, 0);
}

QTEST_GUILESS_MAIN(VoiceWorldTest)
#include "tst_voiceworld.moc"

void VoiceWorldTest::everyChangeOutlivesAGatewayRestart_data()
{
    QTest::addColumn<QString>("change");
    for (const char *change : {"access list", "moderator", "ban", "favourite", "contact group", "notification"})
        QTest::newRow(change) << QString::fromLatin1(change);
}

void VoiceWorldTest::everyChangeOutlivesAGatewayRestart()
{
    QFETCH(QString, change);
    QVERIFY(m_dir.isValid());
    const QString db = m_dir.filePath(QStringLiteral("restart-%1.sqlite").arg(QTest::currentDataTag()));
    QString channel, channelUid, bobId, aliceSid;
    {
        GatewayThread gateway(db);
        QVERIFY(gateway.started());
        const QJsonObject alice = gateway.signIn(QStringLiteral("alice@example.test"));
        const QJsonObject bob = gateway.signIn(QStringLiteral("bob@example.test"));
        aliceSid = alice.value("sid").toString();
        bobId = bob.value("UserSocialUID").toString();
        // Invite-only for the access list, where Bob is refused before the
        // change; open for the others.
        const QJsonObject added =
            gateway.call("AddChannel", {{"sid", aliceSid},
                                        {"ChannelDisplayName", change},
                                        {"ChannelProtectionType", change == QLatin1String("access list") ? "2" : "0"}});
        channel = added.value("ChannelLiveURI").toString();
        channelUid = added.value("ChannelSocialUID").toString();
        QVERIFY(!channel.isEmpty());

        Peer aliceWire, bobWire;
        QVERIFY(aliceWire.signIn(gateway.worldPort(), alice));
        QVERIFY(bobWire.signIn(gateway.worldPort(), bob));
        const std::string bobUri = bob.value("UserLiveURI").toString().toStdString();
        if (change == QLatin1String("access list"))
            QCOMPARE(joinOnWire(bobWire, channel.toStdString(), bobUri, 0), 403LL);
        const auto admin = [&](const char *kind) {
            return aliceWire
                .request(WireObject()
                             .set("op", "admin")
                             .set("kind", kind)
                             .set("channel", channel.toStdString())
                             .set("from", alice.value("UserLiveURI").toString().toStdString())
                             .set("who", bobUri)
                             .set("value", 1))
                .number("status", -1);
        };
        if (change == QLatin1String("access list"))
            QCOMPARE(admin("acl"), 0LL);
        else if (change == QLatin1String("moderator"))
            QCOMPARE(admin("moderator"), 0LL);
        else if (change == QLatin1String("ban"))
            QCOMPARE(admin("ban"), 0LL);
        else if (change == QLatin1String("favourite"))
            QCOMPARE(
                gateway.call("changeChannelFavorite", {{"sid", aliceSid}, {"channelUID", channelUid}, {"isFav", "1"}})
                    .value("result")
                    .toString(),
                QStringLiteral("1"));
        else if (change == QLatin1String("contact group")) {
            const QString gid =
                gateway.call("addContactGroup", {{"sid", aliceSid}, {"name", "Team"}}).value("groupID").toString();
            QVERIFY(!gid.isEmpty());
            gateway.call("addContactGroupMember", {{"sid", aliceSid}, {"gid", gid}, {"mid", bobId}});
        } else {
            QVERIFY(
                !gateway
                     .call("inviteUserToChannel", {{"sid", aliceSid}, {"userUID", bobId}, {"channelUID", channelUid}})
                     .value("NotificationUID")
                     .toString()
                     .isEmpty());
        }
    }

    // A new gateway on the same database.
    GatewayThread gateway(db);
    QVERIFY(gateway.started());
    const QJsonObject bob = gateway.signIn(QStringLiteral("bob@example.test"));
    const std::string bobUri = bob.value("UserLiveURI").toString().toStdString();
    Peer bobWire;
    QVERIFY(bobWire.signIn(gateway.worldPort(), bob));
    const WireObject lists =
        bobWire.request(WireObject().set("op", "lists").set("channel", channel.toStdString()).set("from", bobUri));
    if (change == QLatin1String("access list")) {
        QCOMPARE(lists.text("acl"), bobUri);
        QCOMPARE(joinOnWire(bobWire, channel.toStdString(), bobUri, 0), 0LL);
    } else if (change == QLatin1String("moderator")) {
        QCOMPARE(lists.text("moderators"), bobUri);
        // His right to moderate is there too.
        QCOMPARE(bobWire
                     .request(WireObject()
                                  .set("op", "admin")
                                  .set("kind", "mute")
                                  .set("channel", channel.toStdString())
                                  .set("from", bobUri)
                                  .set("who", std::string("sip:u-1234@") + Domain)
                                  .set("value", 1))
                     .number("status", -1),
                 0LL);
    } else if (change == QLatin1String("ban")) {
        QCOMPARE(lists.text("bans"), bobUri);
        QCOMPARE(joinOnWire(bobWire, channel.toStdString(), bobUri, 0), 403LL);
    } else if (change == QLatin1String("favourite")) {
        const QJsonArray favourites =
            gateway.call("getChannelFavoritesList", {{"sid", aliceSid}}).value("data").toArray();
        QCOMPARE(favourites.size(), 1);
        QCOMPARE(favourites.at(0).toObject().value("ChannelLiveURI").toString(), channel);
    } else if (change == QLatin1String("contact group")) {
        const QJsonArray groups = gateway.call("getContactGroups", {{"sid", aliceSid}}).value("data").toArray();
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.at(0).toObject().value("name").toString(), QStringLiteral("Team"));
        QCOMPARE(groups.at(0).toObject().value("members").toArray().at(0).toObject().value("user_uid").toString(),
                 bobId);
    } else {
        const QJsonArray notifications =
            gateway.call("GetNotificationsSince", {{"sid", bob.value("sid").toString()}, {"SinceNotificationUID", "0"}})
                .value("v")
                .toArray();
        QCOMPARE(notifications.size(), 1);
        QCOMPARE(notifications.at(0).toObject().value("Type").toString(), QStringLiteral("5"));
        QCOMPARE(notifications.at(0).toObject().value("ChannelSocialUID").toString(), channelUid);
    }
}

void VoiceWorldTest::voiceOnOrOffReachesTheOtherMembers()
{
    BobOnline world;
    QVERIFY(openWorld(world));
    QString aliceUri;
    const QString account = worldLogin(world.gateway, QStringLiteral("alice@example.test"), &aliceUri);
    QVERIFY(!account.isEmpty());
    const std::string channel = std::string("sip:confctl-g-media@") + Domain;
    QCOMPARE(joinOnWire(world.peer, channel, world.bobUri, 1), 0LL);
    m_sdk.join(m_sdk.group(account), channel.c_str(), 1);
    const QString session = m_sdk.joinedSession();
    QCOMPARE(world.peer.next("joined").text("uri"), aliceUri.toStdString());

    // Alice turns her voice off: Bob's process hears it.
    ox_req_session_media_disconnect_t *off = nullptr;
    ox_req_session_media_disconnect_create(&off);
    off->session_handle = ox_strdup(session.toUtf8().constData());
    m_sdk.run(off);
    const WireObject heard = world.peer.next("audio");
    QCOMPARE(QString::fromStdString(heard.text("from")), aliceUri);
    QCOMPARE(heard.text("to"), channel);
    QCOMPARE(heard.number("audio", -1), 0LL);

    // Bob turns his off: Alice sees him without voice.
    world.peer.send(WireObject().set("op", "audio").set("to", channel).set("from", world.bobUri).set("audio", 0));
    QVERIFY2(awaitEvent(OX_EVT_PARTICIPANT_UPDATED), qPrintable(cameInstead(OX_EVT_PARTICIPANT_UPDATED)));
    auto *update = m_sdk.events<ox_evt_participant_updated_t>(OX_EVT_PARTICIPANT_UPDATED)[0];
    QCOMPARE(update->participant_uri, world.bobUri.c_str());
    QCOMPARE(QString::fromUtf8(update->session_handle), session);
    QCOMPARE(update->active_media & 1, 0);

    // One who joins later is given Bob as he is now: without voice.
    Peer third;
    world.gateway.call("CreateAccount",
                       {{"email", "carol@example.test"}, {"password", "tavri-dev"}, {"uuid", "carol"}});
    const QJsonObject carolIn = world.gateway.signIn(QStringLiteral("carol@example.test"));
    QVERIFY(third.signIn(world.gateway.worldPort(), carolIn));
    // The roster comes before the answer to the join.
    third.send(WireObject()
                   .set("op", "join")
                   .set("id", 1)
                   .set("channel", channel)
                   .set("uri", carolIn.value("UserLiveURI").toString().toStdString())
                   .set("name", "Carol")
                   .set("password", "")
                   .set("audio", 0));
    WireObject roster = third.next("joined");
    while (roster.text("uri") != world.bobUri && !roster.texts.empty())
        roster = third.next("joined");
    QCOMPARE(roster.number("audio", -1), 0LL);
}

namespace {

std::string uriOf(const QJsonObject &account)
{
    return account.value("UserLiveURI").toString().toStdString();
}

WireObject sayTo(const std::string &to, const std::string &from, const std::string &text)
{
    return WireObject().set("op", "say").set("to", to).set("from", from).set("text", text);
}

WireObject listsOf(const std::string &channel, const std::string &from)
{
    return WireObject().set("op", "lists").set("channel", channel).set("from", from);
}

WireObject joinWith(const std::string &channel, const std::string &uri, const std::string &password)
{
    return WireObject()
        .set("op", "join")
        .set("channel", channel)
        .set("uri", uri)
        .set("name", "Guest")
        .set("password", password)
        .set("audio", 0);
}

WireObject adminOf(const char *kind, const std::string &channel, const std::string &from, const std::string &who,
                   int value)
{
    return WireObject()
        .set("op", "admin")
        .set("kind", kind)
        .set("channel", channel)
        .set("from", from)
        .set("who", who)
        .set("value", value);
}

// A permanent channel of the owner's, made through the web service: its URI.
std::string addChannel(GatewayThread &gateway, const QJsonObject &owner, const QString &name, int protection,
                       const QString &password = QString())
{
    return gateway
        .call("AddChannel", {{"sid", owner.value("sid").toString()},
                             {"ChannelDisplayName", name},
                             {"ChannelProtectionType", QString::number(protection)},
                             {"ChannelPassword", password}})
        .value("ChannelLiveURI")
        .toString()
        .toStdString();
}

} // namespace

void VoiceWorldTest::aConnectionThatNeverReadsIsDropped()
{
    BobOnline world;
    QVERIFY(openWorld(world));
    const QJsonObject alice = world.gateway.signIn(QStringLiteral("alice@example.test"));
    const QJsonObject carol = world.gateway.newAccount(QStringLiteral("carol"));
    Peer aliceWire, carolWire;
    QVERIFY(aliceWire.signIn(world.gateway.worldPort(), alice));
    QVERIFY(carolWire.signIn(world.gateway.worldPort(), carol));
    const std::string channel = std::string("sip:confctl-g-flood@") + Domain;
    QCOMPARE(joinOnWire(world.peer, channel, world.bobUri, 0), 0LL);
    QCOMPARE(joinOnWire(carolWire, channel, uriOf(carol), 0), 0LL);
    QCOMPARE(joinOnWire(aliceWire, channel, uriOf(alice), 0), 0LL);
    carolWire.stopReading();

    // Alice talks on in long lines: Bob reads every one, Carol none. The
    // world holds at most 16 MiB unsent for a connection (and a line over).
    const qint64 bound = 16 * 1024 * 1024 + 64 * 1024;
    const QString carolLeft = QStringLiteral("left ") + QString::fromStdString(uriOf(carol));
    qint64 mostQueued = 0;
    int sent = 0;
    for (int batch = 0; batch < 100 && !world.peer.seen.contains(carolLeft); ++batch) {
        for (int i = 0; i < 16; ++i)
            aliceWire.send(sayTo(channel, uriOf(alice), std::to_string(sent + i) + std::string(60000, 'x')));
        for (int i = 0; i < 16; ++i, ++sent)
            QCOMPARE(world.peer.next("say").text("text"), std::to_string(sent) + std::string(60000, 'x'));
        world.gateway.onWorld([&](VoiceWorld &w) {
            for (QTcpSocket *socket : w.findChildren<QTcpSocket *>())
                mostQueued = qMax(mostQueued, socket->bytesToWrite());
        });
        QVERIFY2(mostQueued <= bound, qPrintable(QString::number(mostQueued)));
    }
    // Carol's connection was closed and she left the channel; the others go on.
    QVERIFY2(world.peer.seen.contains(carolLeft), qPrintable(QString::number(sent)));
    QVERIFY(carolWire.readToClose());
    aliceWire.send(sayTo(channel, uriOf(alice), "still here"));
    QCOMPARE(world.peer.next("say").text("text"), std::string("still here"));
}

void VoiceWorldTest::madeUpChannelsAreNotKept()
{
    BobOnline world;
    QVERIFY(openWorld(world));
    int kept = -1;
    world.gateway.onWorld([&](VoiceWorld &w) { kept = w.channelCount(); });

    // Asking for the lists of channels nobody opened keeps nothing.
    for (int i = 0; i < 3000; ++i) {
        const WireObject lists =
            world.peer.request(listsOf("sip:confctl-g-made-up-" + std::to_string(i) + "@" + Domain, world.bobUri));
        QCOMPARE(lists.number("status", -1), 0LL);
        QCOMPARE(lists.text("owner") + lists.text("acl") + lists.text("bans"), std::string());
    }
    QCOMPARE(world.peer.request(listsOf(std::string("sip:confctl-987654@") + Domain, world.bobUri)).number("status"),
             404LL);
    // Channels opened and left are forgotten again: opening many over time
    // needs no more room than opening one.
    for (int i = 0; i < 1500; ++i) {
        const std::string channel = "sip:confctl-g-visit-" + std::to_string(i) + "@" + Domain;
        QCOMPARE(joinOnWire(world.peer, channel, world.bobUri, 0), 0LL);
        world.peer.send(
            WireObject().set("op", "leave").set("channel", channel).set("uri", world.bobUri).set("reason", 0));
    }
    QCOMPARE(world.peer.request(WireObject().set("op", "hello")).number("status", -1), 0LL);
    int after = -1;
    world.gateway.onWorld([&](VoiceWorld &w) { after = w.channelCount(); });
    QCOMPARE(after, kept);
}

void VoiceWorldTest::namesKeptForAnAccountAreBounded()
{
    BobOnline world;
    QVERIFY(openWorld(world));
    const std::string channel = std::string("sip:confctl-g-bans@") + Domain;
    QCOMPARE(joinOnWire(world.peer, channel, world.bobUri, 0), 0LL);
    const auto ban = [&](int i, int on) {
        return world.peer
            .request(adminOf("ban", channel, world.bobUri, "sip:made-up-" + std::to_string(i) + "@elsewhere.test", on))
            .number("status", -1);
    };
    // An account has 1000 names kept for it; the channel it opened is one.
    int banned = 0;
    while (banned < 2000 && ban(banned, 1) == 0)
        ++banned;
    QCOMPARE(banned, 999);
    QCOMPARE(QString::fromStdString(world.peer.request(listsOf(channel, world.bobUri)).text("bans")).count(',') + 1,
             999);
    // A name taken off makes room for one more.
    QCOMPARE(ban(0, 0), 0LL);
    QCOMPARE(ban(5000, 1), 0LL);
    QCOMPARE(ban(5001, 1), 403LL);
    // Nor may Bob open another channel; Alice, with room of her own, may.
    const std::string another = std::string("sip:confctl-g-another@") + Domain;
    QCOMPARE(joinOnWire(world.peer, another, world.bobUri, 0), 403LL);
    const QJsonObject alice = world.gateway.signIn(QStringLiteral("alice@example.test"));
    Peer aliceWire;
    QVERIFY(aliceWire.signIn(world.gateway.worldPort(), alice));
    QCOMPARE(joinOnWire(aliceWire, another, uriOf(alice), 0), 0LL);
    // A name longer than any URI is refused before anything is kept.
    QCOMPARE(aliceWire.request(adminOf("ban", another, uriOf(alice), "sip:" + std::string(300, 'n'), 1))
                 .number("status", -1),
             400LL);
}

void VoiceWorldTest::offlineLinesAreBoundedPerRecipient_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("kept"); // of Alice's, the newest
    // 100 lines for a recipient: Bob's two and Alice's newest 98.
    QTest::newRow("many lines") << 150 << 10 << 98;
    // 512 Ki characters for a recipient: Bob's two short lines and eight of
    // Alice's 60,000.
    QTest::newRow("long lines") << 40 << 60000 << 8;
}

void VoiceWorldTest::offlineLinesAreBoundedPerRecipient()
{
    QFETCH(int, lines);
    QFETCH(int, length);
    QFETCH(int, kept);
    BobOnline world;
    QVERIFY(openWorld(world));
    const QJsonObject alice = world.gateway.signIn(QStringLiteral("alice@example.test"));
    Peer aliceWire;
    QVERIFY(aliceWire.signIn(world.gateway.worldPort(), alice));
    const QJsonObject carol = world.gateway.newAccount(QStringLiteral("carol"));
    const auto line = [&](int i) {
        const std::string number = std::to_string(i);
        return number + std::string(size_t(length) - number.size(), '.');
    };
    const auto barrier = [](Peer &peer) {
        return peer.request(WireObject().set("op", "hello")).number("status", -1) == 0;
    };

    // Carol is signed out while Bob writes to her, Alice floods her, and Bob writes again.
    world.peer.send(sayTo(uriOf(carol), world.bobUri, "first from bob"));
    QVERIFY(barrier(world.peer));
    for (int i = 0; i < lines; ++i)
        aliceWire.send(sayTo(uriOf(carol), uriOf(alice), line(i)));
    QVERIFY(barrier(aliceWire));
    world.peer.send(sayTo(uriOf(carol), world.bobUri, "last from bob"));
    QVERIFY(barrier(world.peer));

    // She is given Bob's lines and the newest of Alice's, in order.
    Peer carolWire;
    QVERIFY(carolWire.signIn(world.gateway.worldPort(), carol));
    QCOMPARE(carolWire.next("notice").text("content"), std::string("first from bob"));
    for (int i = lines - kept; i < lines; ++i) {
        const WireObject notice = carolWire.next("notice");
        QCOMPARE(notice.text("from"), uriOf(alice));
        QCOMPARE(notice.text("content"), line(i));
    }
    QCOMPARE(carolWire.next("notice").text("content"), std::string("last from bob"));
    QVERIFY(barrier(carolWire));
    QVERIFY2(carolWire.seen.filter(QStringLiteral("notice")).isEmpty(), qPrintable(carolWire.seen.join('|')));
}

void VoiceWorldTest::closedChannelListsGoOnlyToItsMembers_data()
{
    QTest::addColumn<int>("protection");
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("lists"); // the answer's status to Bob
    QTest::addColumn<int>("join");  // and to his join without a password
    QTest::newRow("invitation-only, outsider") << 2 << "outsider" << 403 << 403;
    QTest::newRow("invitation-only, member") << 2 << "acl" << 0 << 0;
    QTest::newRow("invitation-only, moderator") << 2 << "moderator" << 0 << 0;
    QTest::newRow("invitation-only, banned member") << 2 << "acl ban" << 403 << 403;
    QTest::newRow("password, outsider") << 1 << "outsider" << 403 << 401;
    QTest::newRow("password, member") << 1 << "acl" << 0 << 401;
    QTest::newRow("open, outsider") << 0 << "outsider" << 0 << 0;
}

void VoiceWorldTest::closedChannelListsGoOnlyToItsMembers()
{
    QFETCH(int, protection);
    QFETCH(QString, role);
    QFETCH(int, lists);
    QFETCH(int, join);
    BobOnline world;
    QVERIFY(openWorld(world));
    const QJsonObject alice = world.gateway.signIn(QStringLiteral("alice@example.test"));
    const std::string channel = addChannel(world.gateway, alice, QStringLiteral("Club"), protection, "secret");
    QVERIFY(!channel.empty());
    Peer aliceWire;
    QVERIFY(aliceWire.signIn(world.gateway.worldPort(), alice));
    // Alice, the owner, puts a stranger on the access list and Bob in his role.
    const std::string stranger = "sip:guest@elsewhere.test";
    QCOMPARE(aliceWire.request(adminOf("acl", channel, uriOf(alice), stranger, 1)).number("status", -1), 0LL);
    for (const QString &kind : role.split(' '))
        if (kind != QLatin1String("outsider"))
            QCOMPARE(aliceWire.request(adminOf(qPrintable(kind), channel, uriOf(alice), world.bobUri, 1))
                         .number("status", -1),
                     0LL);

    const WireObject answer = world.peer.request(listsOf(channel, world.bobUri));
    QCOMPARE(answer.number("status", -1), lists);
    if (lists == 0) {
        QCOMPARE(answer.text("owner"), uriOf(alice));
        QVERIFY(QString::fromStdString(answer.text("acl")).contains(QString::fromStdString(stranger)));
    } else {
        for (const char *field : {"owner", "acl", "moderators", "bans"})
            QVERIFY2(answer.text(field).empty(), field);
    }
    QCOMPARE(world.peer.request(joinWith(channel, world.bobUri, "")).number("status", -1), join);
}

void VoiceWorldTest::passwordGuessesAreThrottledPerAccountAndChannel()
{
    BobOnline world;
    QVERIFY(openWorld(world));
    auto clock = std::make_shared<std::atomic<qint64>>(1000000);
    auto checks = std::make_shared<std::atomic<int>>(0);
    world.gateway.onWorld([&](VoiceWorld &w) {
        w.setClock([clock] { return clock->load(); });
        w.setPasswordCheck([checks](const QByteArray &password, const QByteArray &salt, const QByteArray &hash) {
            ++*checks;
            return DevGatewayStore::checkPassword(password, salt, hash);
        });
    });
    const QJsonObject alice = world.gateway.signIn(QStringLiteral("alice@example.test"));
    const std::string vault = addChannel(world.gateway, alice, QStringLiteral("Vault"), 1, "secret");
    const std::string safe = addChannel(world.gateway, alice, QStringLiteral("Safe"), 1, "secret");
    const auto guess = [](Peer &peer, const std::string &channel, const std::string &uri, const char *password) {
        return peer.request(joinWith(channel, uri, password));
    };

    for (int i = 0; i < 5; ++i)
        QCOMPARE(guess(world.peer, vault, world.bobUri, "wrong").number("status", -1), 401LL);
    QCOMPARE(checks->load(), 5);
    // Bob must now wait a minute after his last wrong guess, even with the
    // right password, which is not checked meanwhile.
    const WireObject refused = guess(world.peer, vault, world.bobUri, "secret");
    QCOMPARE(refused.number("status", -1), 429LL);
    QCOMPARE(refused.text("text"), std::string("Too many wrong passwords. Please try again in 60 seconds."));
    clock->fetch_add(59000);
    QCOMPARE(guess(world.peer, vault, world.bobUri, "secret").number("status", -1), 429LL);
    QCOMPARE(checks->load(), 5);

    // Carol's guesses are her own, and so are Bob's at another channel.
    const QJsonObject carol = world.gateway.newAccount(QStringLiteral("carol"));
    Peer carolWire;
    QVERIFY(carolWire.signIn(world.gateway.worldPort(), carol));
    QCOMPARE(guess(carolWire, vault, uriOf(carol), "secret").number("status", -1), 0LL);
    QCOMPARE(guess(world.peer, safe, world.bobUri, "secret").number("status", -1), 0LL);

    // The minute over, Bob's right password lets him in.
    clock->fetch_add(1000);
    QCOMPARE(guess(world.peer, vault, world.bobUri, "secret").number("status", -1), 0LL);

    // Carol guesses wrong once at each of as many channels as an account's
    // guesses are remembered for: a guess at one more is refused unchecked,
    // until the oldest are forgotten.
    std::vector<std::string> channels;
    for (int i = 0; i <= VoiceWorld::MaxGuessedChannelsPerAccount; ++i)
        channels.push_back(addChannel(world.gateway, alice, QStringLiteral("Locked %1").arg(i), 1, "secret"));
    const int before = checks->load();
    for (int i = 0; i < VoiceWorld::MaxGuessedChannelsPerAccount; ++i)
        QCOMPARE(guess(carolWire, channels[size_t(i)], uriOf(carol), "wrong").number("status", -1), 401LL);
    QCOMPARE(checks->load(), before + VoiceWorld::MaxGuessedChannelsPerAccount);
    QCOMPARE(guess(carolWire, channels.back(), uriOf(carol), "secret").number("status", -1), 429LL);
    QCOMPARE(checks->load(), before + VoiceWorld::MaxGuessedChannelsPerAccount);
    // Bob's own guesses are not Carol's.
    QCOMPARE(guess(world.peer, channels.back(), world.bobUri, "secret").number("status", -1), 0LL);
    clock->fetch_add(15 * VoiceWorld::PasswordLockMs + 1);
    QCOMPARE(guess(carolWire, channels.back(), uriOf(carol), "secret").number("status", -1), 0LL);
}

void VoiceWorldTest::aPasswordCheckHoldsUpNoOneElse()
{
    QSemaphore entered, release;
    BobOnline world;
    // However the test ends, no check is left waiting when the world closes.
    struct ReleaseAtEnd {
        QSemaphore &semaphore;
        ~ReleaseAtEnd() { semaphore.release(100); }
    } releaseAtEnd{release};
    QVERIFY(openWorld(world));
    const QJsonObject alice = world.gateway.signIn(QStringLiteral("alice@example.test"));
    const std::string vault = addChannel(world.gateway, alice, QStringLiteral("Vault"), 1, "secret");
    // Each check waits for the test.
    world.gateway.onWorld([&](VoiceWorld &w) {
        w.setPasswordCheck([&](const QByteArray &password, const QByteArray &salt, const QByteArray &hash) {
            entered.release();
            release.acquire();
            return DevGatewayStore::checkPassword(password, salt, hash);
        });
    });

    // Bob joins with the password, and asks something after it.
    world.peer.send(joinWith(vault, world.bobUri, "secret").set("id", 1));
    world.peer.send(WireObject().set("op", "hello").set("id", 2));
    QVERIFY(entered.tryAcquire(1, 60000));
    // While his password is checked the web service answers, and the world
    // signs Alice in and answers her.
    auto web = std::async(std::launch::async, [&] {
        return world.gateway.call("getChannelsOwned", {{"sid", alice.value("sid").toString()}});
    });
    const bool answered = web.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!answered)
        release.release(100);
    QVERIFY(answered);
    QVERIFY(!web.get().isEmpty());
    Peer aliceWire;
    QVERIFY(aliceWire.signIn(world.gateway.worldPort(), alice));
    QCOMPARE(aliceWire.request(WireObject().set("op", "hello")).number("status", -1), 0LL);

    // Bob's answers come once the check ends, in the order he asked.
    release.release();
    const WireObject joined = world.peer.next("reply");
    QCOMPARE(joined.number("re"), 1LL);
    QCOMPARE(joined.number("status", -1), 0LL);
    QCOMPARE(world.peer.next("reply").number("re"), 2LL);
}

void VoiceWorldTest::theStandInTellsAListsRefusal()
{
    GatewayThread gateway(QStringLiteral(":memory:"));
    QVERIFY(gateway.started());
    useWorld(gateway);
    const QJsonObject alice = gateway.signIn(QStringLiteral("alice@example.test"));
    const std::string channel = addChannel(gateway, alice, QStringLiteral("Club"), 2);
    Peer aliceWire;
    QVERIFY(aliceWire.signIn(gateway.worldPort(), alice));
    QString bobUri;
    const QString account = worldLogin(gateway, QStringLiteral("bob@example.test"), &bobUri);
    QVERIFY(!account.isEmpty());
    const auto askAcl = [&] {
        ox_req_account_channel_get_acl_t *acl = nullptr;
        ox_req_account_channel_get_acl_create(&acl);
        acl->account_handle = ox_strdup(account.toLatin1().constData());
        acl->channel_uri = ox_strdup(channel.c_str());
        m_sdk.run(acl);
        return m_sdk.response<ox_resp_account_channel_get_acl_t>(OX_RESP_ACCOUNT_CHANNEL_GET_ACL);
    };
    // An outsider's request fails as the world refused it, with no names.
    auto *refused = askAcl();
    QVERIFY(refused);
    QCOMPARE(refused->base.status_code, 403);
    QCOMPARE(refused->participant_count, 0);
    // Once Alice lets him in, Bob's process reads the list.
    QCOMPARE(aliceWire.request(adminOf("acl", channel, uriOf(alice), bobUri.toStdString(), 1)).number("status", -1),
             0LL);
    auto *given = askAcl();
    QVERIFY(given);
    QCOMPARE(given->base.status_code, 0);
    QCOMPARE(given->participant_count, 1);
    QCOMPARE(QString::fromUtf8(given->participants[0]->uri), bobUri);
}

namespace {

// Spellings of the address of account id that the world reads as the
// account's: leading zeros, upper case, a sign, spaces around the address
// or around the number; the i-th of 1,000 different ones.
std::string spelling(qint64 id, int i)
{
    const std::string number = std::string(size_t(i / 5), '0') + std::to_string(id);
    const std::string domain = Domain;
    switch (i % 5) {
    case 0:
        return "sip:u-" + number + "@" + domain;
    case 1: {
        std::string upper = "SIP:U-" + number + "@" + domain;
        for (char &c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return upper;
    }
    case 2:
        return "sip:u-+" + number + "@" + domain;
    case 3:
        return "  sip:u-" + number + "@" + domain + " ";
    default:
        return "sip:u- \t" + number + " @" + domain;
    }
}

} // namespace

void VoiceWorldTest::oneAccountSpelledManyWaysHasOneQueue()
{
    BobOnline world;
    QVERIFY(openWorld(world));
    const QJsonObject alice = world.gateway.signIn(QStringLiteral("alice@example.test"));
    const qint64 aliceId = alice.value("UserSocialUID").toString().toLongLong();
    QVERIFY(aliceId > 0);
    const auto barrier = [](Peer &peer) {
        return peer.request(WireObject().set("op", "hello")).number("status", -1) == 0;
    };
    // Alice is signed out while Bob writes one line to each of 1,000
    // spellings of her address.
    std::set<std::string> spellings;
    for (int i = 0; i < 1000; ++i) {
        spellings.insert(spelling(aliceId, i));
        QVERIFY(spelling(aliceId, i).size() <= size_t(VoiceWorld::MaxNameLength));
        world.peer.send(sayTo(spelling(aliceId, i), world.bobUri, "line " + std::to_string(i)));
    }
    QCOMPARE(spellings.size(), size_t(1000));
    QVERIFY(barrier(world.peer));
    // They wait in her one queue, within its bound.
    int queues = -1, lines = -1;
    world.gateway.onWorld([&](VoiceWorld &w) {
        queues = w.offlineQueueCount();
        lines = w.offlineLineCount();
    });
    QCOMPARE(queues, 1);
    QCOMPARE(lines, VoiceWorld::MaxOfflineLines);
    // She is given the newest of them when she signs in, addressed as the
    // gateway names her, and nothing is kept for her after.
    Peer aliceWire;
    QVERIFY(aliceWire.signIn(world.gateway.worldPort(), alice));
    for (int i = 1000 - VoiceWorld::MaxOfflineLines; i < 1000; ++i) {
        const WireObject notice = aliceWire.next("notice");
        QCOMPARE(notice.text("content"), "line " + std::to_string(i));
        QCOMPARE(notice.text("to"), uriOf(alice));
        QCOMPARE(notice.text("from"), world.bobUri);
    }
    QVERIFY(barrier(aliceWire));
    QVERIFY2(aliceWire.seen.filter(QStringLiteral("notice")).isEmpty(), qPrintable(aliceWire.seen.join('|')));
    world.gateway.onWorld([&](VoiceWorld &w) {
        queues = w.offlineQueueCount();
        lines = w.offlineLineCount();
    });
    QCOMPARE(queues, 0);
    QCOMPARE(lines, 0);
    // Signed in, she hears a line to any spelling at once, and it is not kept.
    world.peer.send(sayTo(spelling(aliceId, 999), world.bobUri, "are you there?"));
    const WireObject said = aliceWire.next("say");
    QCOMPARE(said.text("text"), std::string("are you there?"));
    QCOMPARE(said.text("to"), uriOf(alice));
    world.gateway.onWorld([&](VoiceWorld &w) { queues = w.offlineQueueCount(); });
    QCOMPARE(queues, 0);
    // Her address in any spelling is hers for what she sends too.
    aliceWire.send(sayTo(world.bobUri, spelling(aliceId, 7), "yes"));
    const WireObject answer = world.peer.next("say");
    QCOMPARE(answer.text("text"), std::string("yes"));
    QCOMPARE(answer.text("from"), uriOf(alice));
}

void VoiceWorldTest::offlineLinesAreBoundedPerSender()
{
    BobOnline world;
    QVERIFY(openWorld(world));
    // Twelve signed-out accounts, to each of which Bob writes as many lines
    // as one recipient keeps: 1,200 in all, past the 1,000 kept from one sender.
    QList<QJsonObject> recipients;
    for (int r = 0; r < 12; ++r)
        recipients << world.gateway.newAccount(QStringLiteral("away%1").arg(r));
    for (int r = 0; r < 12; ++r)
        for (int i = 0; i < VoiceWorld::MaxOfflineLines; ++i)
            world.peer.send(sayTo(uriOf(recipients.at(r)), world.bobUri, std::to_string(r) + "." + std::to_string(i)));
    QCOMPARE(world.peer.request(WireObject().set("op", "hello")).number("status", -1), 0LL);
    int queues = -1, lines = -1;
    world.gateway.onWorld([&](VoiceWorld &w) {
        queues = w.offlineQueueCount();
        lines = w.offlineLineCount();
    });
    // Bob's oldest lines went: those to the first two.
    QCOMPARE(lines, VoiceWorld::MaxOfflineLinesPerSender);
    QCOMPARE(queues, 10);
    Peer first, last;
    QVERIFY(first.signIn(world.gateway.worldPort(), recipients.first()));
    QCOMPARE(first.request(WireObject().set("op", "hello")).number("status", -1), 0LL);
    QVERIFY2(first.seen.filter(QStringLiteral("notice")).isEmpty(), qPrintable(first.seen.join('|')));
    QVERIFY(last.signIn(world.gateway.worldPort(), recipients.last()));
    for (int i = 0; i < VoiceWorld::MaxOfflineLines; ++i)
        QCOMPARE(last.next("notice").text("content"), "11." + std::to_string(i));
    // Lines handed over leave room for as many new ones.
    world.peer.send(sayTo(uriOf(recipients.at(0)), world.bobUri, "again"));
    QCOMPARE(world.peer.request(WireObject().set("op", "hello")).number("status", -1), 0LL);
    world.gateway.onWorld([&](VoiceWorld &w) { lines = w.offlineLineCount(); });
    QCOMPARE(lines, VoiceWorld::MaxOfflineLinesPerSender - VoiceWorld::MaxOfflineLines);
}

void VoiceWorldTest::connectionsAreBoundedPerSource()
{
    BobOnline world;
    QVERIFY(openWorld(world));
    LogCapture log(LogCapture::KeepAll);
    // A greeting time far longer than the test, first: only the bound closes.
    world.gateway.onWorld([](VoiceWorld &w) { w.setConnectionBounds(4, 600000); });
    const quint16 port = world.gateway.worldPort();
    int held = -1;
    const auto heldNow = [&] {
        world.gateway.onWorld([&](VoiceWorld &w) { held = w.connectionCount(); });
        return held;
    };
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    const auto openIdle = [&idle, port](int count) {
        for (int i = 0; i < count; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QHostAddress::LocalHost, port);
            if (!idle.back()->waitForConnected(5000))
                return false;
        }
        return true;
    };
    const auto closed = [&idle] {
        int count = 0;
        for (auto &socket : idle) {
            socket->waitForReadyRead(0);
            count += socket->state() != QAbstractSocket::ConnectedState ? 1 : 0;
        }
        return count;
    };
    // Ten connections from this machine's user that never greet: with Bob's,
    // the world holds four at most, the oldest idle ones closed for the newer.
    QVERIFY(openIdle(10));
    QVERIFY(QTest::qWaitFor([&] { return closed() >= 7; }, 10000));
    QCOMPARE(closed(), 7);
    QVERIFY2(heldNow() <= 4, qPrintable(QString::number(held)));
    for (size_t i = 0; i < 7; ++i)
        QVERIFY2(idle[i]->state() != QAbstractSocket::ConnectedState, qPrintable(QString::number(i)));
    idle.clear();
    // Connections that do not greet in time are closed; Bob, signed in, stays.
    world.gateway.onWorld([](VoiceWorld &w) { w.setConnectionBounds(4, 1000); });
    QVERIFY(openIdle(2));
    QVERIFY(QTest::qWaitFor([&] { return closed() == 2; }, 20000));
    QVERIFY(QTest::qWaitFor([&] { return heldNow() == 1; }, 10000));
    QCOMPARE(world.peer.request(WireObject().set("op", "hello")).number("status", -1), 0LL);
    // With every connection it holds signed in, the source's next one is
    // refused at once (long before the greeting time).
    world.gateway.onWorld([](VoiceWorld &w) { w.setConnectionBounds(4, 60000); });
    std::vector<std::unique_ptr<Peer>> signedIn;
    for (const QString &name : {QStringLiteral("alice"), QStringLiteral("carol"), QStringLiteral("dave")}) {
        const QJsonObject account = name == QLatin1String("alice")
                                        ? world.gateway.signIn(QStringLiteral("alice@example.test"))
                                        : world.gateway.newAccount(name);
        signedIn.push_back(std::make_unique<Peer>());
        QVERIFY(signedIn.back()->signIn(port, account));
    }
    Peer refused;
    QVERIFY(refused.open(port));
    QVERIFY(refused.readToClose());
    QCOMPARE(heldNow(), 4);
    for (auto &peer : signedIn)
        QCOMPARE(peer->request(WireObject().set("op", "hello")).number("status", -1), 0LL);
    // Each kind of refusal is logged once for the source, not per connection.
    QCOMPARE(log.matching(QStringLiteral("are at their bound")).size(), 1);
    QCOMPARE(log.matching(QStringLiteral("did not greet")).size(), 1);
}
