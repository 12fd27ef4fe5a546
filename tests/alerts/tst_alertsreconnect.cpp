// Sign-in while the voice world cannot be reached: the attempt ends, the
// reconnect series tries again with its back-off, and the sign-in completes
// once the world is back.
#include <QtTest/QtTest>

#include <QAbstractEventDispatcher>
#include <QTimerEvent>

#include "alertsfixture.h"
#include "ostrelsdk.h"
#include "ostrelsdk_control.h"
#include "voicemanager.h"

using alertstest::app;

namespace {

// The interval of the local user's pending retry timer, or -1.
int retryInterval()
{
    LocalUser *user = LocalUser::getLocalUser();
    const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(user);
    for (const QAbstractEventDispatcher::TimerInfo &timer : timers) {
        if (timer.timerId == user->retryTimerId())
            return timer.interval;
    }
    return -1;
}

} // namespace

class TestAlertsReconnect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void unreachableWorldAtSignInIsTriedAgain();

private:
    FakeWebService *m_web = nullptr;
};

void TestAlertsReconnect::initTestCase()
{
    app()->networkUp = true;
    m_web = alertstest::start();
    QTRY_VERIFY_WITH_TIMEOUT(!VoiceManager::getInstance()->connectorHandle().isEmpty(), 30000);
}

void TestAlertsReconnect::cleanupTestCase()
{
    oxc_set_network(1);
    signedin::signOut();
    delete m_web;
    m_web = nullptr;
}

void TestAlertsReconnect::unreachableWorldAtSignInIsTriedAgain()
{
    const QString uri = QStringLiteral("sip:u-me@") + VoiceManager::getInstance()->domain();
    oxc_map_token("tok-me", uri.toUtf8().constData(), "Me");
    m_web->setSignInDefaults(FakeWebService::unknownUser());
    m_web->setDefault(
        QStringLiteral("LoginUser"),
        QJsonObject{{"auth_token", "tok-me"}, {"UserLiveURI", uri}, {"UserDisplayName", "Me"}, {"sid", "s-1"}});
    LocalUser *user = LocalUser::getLocalUser();
    QSignalSpy states(user, &LocalUser::loginStateChanged);
    const auto fireRetry = [user] {
        QVERIFY(user->retryTimerId() != 0);
        QTimerEvent retry(user->retryTimerId());
        QCoreApplication::sendEvent(user, &retry);
    };

    // The world is out of reach: the web login succeeds, the voice login
    // fails once, and a retry is scheduled with the series' first delay.
    oxc_set_network(0);
    app()->requestLogin(QStringLiteral("me@example.test"), QStringLiteral("pw"));
    QTRY_VERIFY_WITH_TIMEOUT(user->getLoginState() == LocalUser::LoggedOut && user->retryTimerId() != 0, 30000);
    // One failed attempt is one step of the series.
    QStringList reconnecting;
    for (const QList<QVariant> &step : states) {
        if (step.first().value<LocalUser::LoginState>() == LocalUser::DisconnectedReconnecting)
            reconnecting.append(step.at(1).toString());
    }
    QCOMPARE(reconnecting, QStringList{QStringLiteral("Reconnecting... 0")});
    QCOMPARE(retryInterval(), 5000);

    // Still out of reach at the retries: the series goes on with longer
    // delays (the retry schedules the next at 15 s, its failure moves that
    // on to 45 s), and past its last step another series starts, so the
    // world is never given up on.
    fireRetry();
    QTRY_VERIFY_WITH_TIMEOUT(user->getLoginState() == LocalUser::LoggedOut, 30000);
    QCOMPARE(retryInterval(), 45000);
    fireRetry();
    QTRY_VERIFY_WITH_TIMEOUT(user->getLoginState() == LocalUser::LoggedOut, 30000);
    QCOMPARE(retryInterval(), 5000);

    // The world is back by the time of the next retry.
    oxc_set_network(1);
    fireRetry();
    QTRY_COMPARE_WITH_TIMEOUT(user->getLoginState(), LocalUser::LoggedIn, 60000);
    QCOMPARE(user->getSipURI(), uri);
    QCOMPARE(user->retryTimerId(), 0);
}

TAVRI_ALERTS_TEST_MAIN(TestAlertsReconnect, "tavri-test-alertsreconnect")

#include "tst_alertsreconnect.moc"
