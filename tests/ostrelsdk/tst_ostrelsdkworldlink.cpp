// The library joined to a shared world that misbehaves: a world that never
// answers cannot hold up a connector shutdown or the library's end, and a
// peer's text with a NUL inside reaches the account whole.

#include "sdkharness.h"
#include "testenvironment.h"
#include "wireformat.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using ostrelsdk::WireObject;

namespace {

const char *const kOwnUri = "sip:u-me@world.test";

// A shared world on a thread of its own. It takes the library's connection,
// answers the operations in `answered` (a login as kOwnUri), sends `pushes`
// once it has answered a login, and keeps every other message unanswered.
class ScriptedWorld
{
public:
    ScriptedWorld(std::set<std::string> answered, std::vector<WireObject> pushes = {})
        : m_answered(std::move(answered))
        , m_pushes(std::move(pushes))
    {
        std::promise<quint16> listening;
        m_thread = std::thread([this, &listening] { run(listening); });
        m_port = listening.get_future().get();
    }
    ~ScriptedWorld()
    {
        m_stop = true;
        m_thread.join();
    }

    QByteArray address() const { return QByteArray("127.0.0.1:") + QByteArray::number(m_port); }
    bool listening() const { return m_port != 0; }

    // True once a message of `op` has arrived.
    bool waitFor(const std::string &op)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_arrived.wait_for(lock, std::chrono::seconds(60), [&] { return m_ops.count(op) > 0; });
    }

private:
    void run(std::promise<quint16> &listening)
    {
        QTcpServer server;
        listening.set_value(server.listen(QHostAddress::LocalHost) ? server.serverPort() : 0);
        while (!m_stop && !server.hasPendingConnections())
            server.waitForNewConnection(50);
        if (m_stop)
            return;
        QTcpSocket *link = server.nextPendingConnection();
        ostrelsdk::FrameReader frames;
        while (!m_stop && link->state() == QAbstractSocket::ConnectedState) {
            if (!link->waitForReadyRead(50))
                continue;
            const QByteArray bytes = link->readAll();
            frames.feed(bytes.constData(), size_t(bytes.size()));
            std::string payload;
            while (frames.next(&payload) == ostrelsdk::FrameReader::Frame) {
                WireObject message;
                if (!WireObject::fromJson(payload, &message, nullptr))
                    continue;
                const std::string op = message.text("op");
                if (m_answered.count(op)) {
                    WireObject reply = WireObject().set("op", "reply").set("re", message.number("id"));
                    if (op == "login")
                        reply.set("uri", kOwnUri).set("name", "Me");
                    link->write(QByteArray::fromStdString(reply.frame()));
                    if (op == "login") {
                        for (const WireObject &push : m_pushes)
                            link->write(QByteArray::fromStdString(push.frame()));
                    }
                    link->flush();
                }
                std::lock_guard<std::mutex> lock(m_mutex);
                m_ops.insert(op);
                m_arrived.notify_all();
            }
        }
        delete link;
    }

    const std::set<std::string> m_answered;
    const std::vector<WireObject> m_pushes;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    quint16 m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::set<std::string> m_ops;
};

void issueLogin(const QString &connector)
{
    ox_req_account_authtoken_login_t *login = nullptr;
    ox_req_account_authtoken_login_create(&login);
    login->connector_handle = ox_strdup(connector.toLatin1().constData());
    login->auth_token = ox_strdup("tok-me");
    ox_issue_request(&login->base);
}

} // namespace

class OstrelSdkWorldLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_sdk.start());
        // Far longer than any test runs: only a cut-short wait ends in time.
        QCOMPARE(oxc_set_world_reply_ms(600000), 0);
    }
    void cleanup()
    {
        m_sdk.stop();
        qunsetenv("OSTRELSDK_WORLD");
    }

    void shutdownDoesNotWaitForASilentWorld_data();
    void shutdownDoesNotWaitForASilentWorld();
    void peerTextAfterANulIsKept();

private:
    SdkHarness m_sdk;
};

void OstrelSdkWorldLinkTest::shutdownDoesNotWaitForASilentWorld_data()
{
    QTest::addColumn<bool>("signingIn");
    QTest::addColumn<bool>("uninitialise");
    QTest::newRow("joining the world, uninitialise") << false << true;
    QTest::newRow("sign-in, connector shutdown") << true << false;
    QTest::newRow("sign-in, uninitialise") << true << true;
}

void OstrelSdkWorldLinkTest::shutdownDoesNotWaitForASilentWorld()
{
    QFETCH(bool, signingIn);
    QFETCH(bool, uninitialise);

    ScriptedWorld world(signingIn ? std::set<std::string>{"hello"} : std::set<std::string>{});
    QVERIFY(world.listening());
    qputenv("OSTRELSDK_WORLD", world.address());
    QString connector;
    if (signingIn) {
        connector = m_sdk.connector("http://127.0.0.1/");
        QVERIFY(!connector.isEmpty());
        issueLogin(connector);
        QVERIFY(world.waitFor("login"));
    } else {
        ox_req_connector_create_t *create = nullptr;
        ox_req_connector_create_create(&create);
        create->server_url = ox_strdup("http://127.0.0.1/");
        ox_issue_request(&create->base);
        QVERIFY(world.waitFor("hello"));
    }

    if (uninitialise) {
        // Returns once the library's thread has ended.
        m_sdk.stop();
        return;
    }
    ox_req_connector_initiate_shutdown_t *shutdown = nullptr;
    ox_req_connector_initiate_shutdown_create(&shutdown);
    shutdown->connector_handle = ox_strdup(connector.toLatin1().constData());
    m_sdk.clear();
    ox_issue_request(&shutdown->base);
    QCOMPARE(oxc_wait_idle(60000), 0);
    m_sdk.drain();
    // The sign-in fails as a lost connection, and the shutdown is answered.
    auto *login = m_sdk.response<ox_resp_account_authtoken_login_t>(OX_RESP_ACCOUNT_AUTHTOKEN_LOGIN);
    QVERIFY(login);
    QCOMPARE(login->base.status_code, 10007);
    QVERIFY(m_sdk.response<ox_resp_connector_initiate_shutdown_t>(OX_RESP_CONNECTOR_INITIATE_SHUTDOWN));
}

void OstrelSdkWorldLinkTest::peerTextAfterANulIsKept()
{
    const std::string text("before\0after", 12);
    ScriptedWorld world(
        {"hello", "login"},
        {WireObject().set("op", "say").set("to", kOwnUri).set("from", "sip:u-peer@world.test").set("text", text)});
    QVERIFY(world.listening());
    qputenv("OSTRELSDK_WORLD", world.address());
    const QString connector = m_sdk.connector("http://127.0.0.1/");
    QVERIFY(!connector.isEmpty());
    QVERIFY(!m_sdk.login(connector, "tok-me").isEmpty());

    std::vector<ox_evt_message_t *> said;
    QVERIFY(QTest::qWaitFor(
        [&] {
            m_sdk.drain();
            said = m_sdk.events<ox_evt_message_t>(OX_EVT_MESSAGE);
            return !said.empty();
        },
        60000));
    QCOMPARE(QString::fromUtf8(said.front()->message_body), QString::fromUtf8("before\xEF\xBF\xBD"
                                                                              "after"));
}

TAVRI_TEST_GUILESS_MAIN(OstrelSdkWorldLinkTest)
#include "tst_ostrelsdkworldlink.moc"
