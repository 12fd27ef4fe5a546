// The library joined to a shared world that misbehaves: a world that never
// answers cannot hold up a connector shutdown or the library's end, and a
// peer's text with a NUL inside reaches the account whole.

#include "scriptedworld.h"
#include "sdkharness.h"
#include "testenvironment.h"
#include "wireformat.h"

#include <QtTest>

#include <set>
#include <vector>

using ostrelsdk::WireObject;

namespace {

using ostrelsdk::kOwnUri;
using ostrelsdk::ScriptedWorld;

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
