// A lost connection while the user is in channels: the voice world goes away
// (every session ends, then the login), the reconnect signs the user in again
// once it is back, and the channels the user was in, or on the way into, are
// joined again without a "left" notice for each; one the user had left before
// stays left. The voice service is the SDK stand-in with its own world, the
// web service the fixture's fake.

#include <QtTest/QtTest>

#include <QTimerEvent>

#include "alertsfixture.h"
#include "conversation.h"
#include "ostrelsdk.h"
#include "ostrelsdk_control.h"
#include "socialmanager.h"
#include "tavriidentityrealm.h"
#include "voicemanager.h"

using alertstest::app;
using alertstest::balloons;

namespace {

const QString kLookup = QStringLiteral("GetChannelInfoWithOwnerInfoFromLiveUID");

QString channelURI(const QString &uid)
{
    return QStringLiteral("sip:confctl-%1@%2").arg(uid, VoiceManager::getInstance()->domain());
}

QJsonObject channelRecord(const QString &uid, const QString &name)
{
    return QJsonObject{{"ChannelLiveURI", channelURI(uid)},
                       {"ChannelSocialUID", uid},
                       {"ChannelDisplayName", name},
                       {"ChannelIsPasswordProtected", "0"}};
}

// The channel as the web service describes it, known to the realm.
Conversation *channel(const QString &uid, const QString &name)
{
    QSocialManager::getInstance()->processChannelInfo(channelRecord(uid, name));
    return TavriIdentityRealm::getInstance()->findConversation(channelURI(uid));
}

Conversation::JoinState stateOf(const QString &uid)
{
    Conversation *conversation = TavriIdentityRealm::getInstance()->findConversation(channelURI(uid));
    return conversation ? conversation->getJoinState() : Conversation::NotJoined;
}

// The balloons whose text contains `part`.
QStringList balloonsWith(const QString &part)
{
    QStringList texts;
    for (const SystemTrayIcon::Balloon &balloon : balloons())
        if (balloon.message.contains(part))
            texts.append(balloon.message);
    return texts;
}

} // namespace

class TestAlertsOutage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void channelsJoinedAgainAfterAnOutage();
    void outageDuringAJoin();

private:
    // Signs in through the login window's path, with the voice login made
    // by the SDK stand-in; true once signed in.
    bool signIn();
    // Joins the channel and waits until the user is in it.
    bool join(Conversation *conversation);
    // The voice world goes away: the user is signed out, a retry waits.
    bool loseTheWorld();
    // The world is back and the retry signs the user in again.
    bool reconnect();

    FakeWebService *m_web = nullptr;
};

void TestAlertsOutage::initTestCase()
{
    app()->networkUp = true;
    m_web = alertstest::start();
    QTRY_VERIFY_WITH_TIMEOUT(!VoiceManager::getInstance()->connectorHandle().isEmpty(), 30000);
    const QString uri = QStringLiteral("sip:u-me@") + VoiceManager::getInstance()->domain();
    oxc_map_token("tok-me", uri.toUtf8().constData(), "Me");
    // The user's own record gives the identity its id, by which the realm
    // finds the user among a channel's participants. (No one else is looked
    // up here.)
    m_web->setSignInDefaults(
        QJsonObject{{"UserLiveURI", uri}, {"UserDisplayName", "Me"}, {"user_uname", "me"}, {"UserSocialUID", "9001"}});
    m_web->setDefault(QStringLiteral("LoginUser"), QJsonObject{{"auth_token", "tok-me"},
                                                               {"UserLiveURI", uri},
                                                               {"UserDisplayName", "Me"},
                                                               {"user_uname", "me"},
                                                               {"UserSocialUID", "9001"},
                                                               {"sid", "s-1"}});
    // The channels' details, each as asked for.
    m_web->setAnswerer(kLookup, [](const FakeWebService::Request &request) {
        static const QHash<QString, QString> names{
            {"601", "Lobby"}, {"602", "Games"}, {"603", "Quiet"}, {"611", "Lobby"}, {"612", "Games"}};
        const QString uid = request.value(QStringLiteral("ChannelLiveUID"));
        return names.contains(uid) ? QJsonValue(channelRecord(uid, names.value(uid)))
                                   : QJsonValue(FakeWebService::unknownChannel());
    });
}

void TestAlertsOutage::cleanupTestCase()
{
    delete m_web;
    m_web = nullptr;
}

void TestAlertsOutage::init()
{
    // Every balloon shows: the clock moves on 5 s at each reading.
    app()->step = 5000;
    app()->advance(60000);
}

void TestAlertsOutage::cleanup()
{
    oxc_hold(OX_REQ_SESSIONGROUP_ADD_SESSION, 0);
    oxc_set_network(1);
    // Signed out of the voice world too, so that the next sign-in is a new
    // voice login; then no reconnect is left waiting.
    LocalUser *user = LocalUser::getLocalUser();
    if (user->getLoginState() == LocalUser::LoggedIn) {
        user->onLogoutRequested();
        QTRY_COMPARE_WITH_TIMEOUT(user->getLoginState(), LocalUser::LoggedOut, 30000);
    }
    signedin::signOut();
    balloons().clear();
}

bool TestAlertsOutage::signIn()
{
    app()->requestLogin(QStringLiteral("me@example.test"), QStringLiteral("pw"));
    return QTest::qWaitFor([] { return LocalUser::getLocalUser()->getLoginState() == LocalUser::LoggedIn; }, 60000);
}

bool TestAlertsOutage::join(Conversation *conversation)
{
    if (!conversation)
        return false;
    conversation->requestJoinConversation(QString(), false);
    return QTest::qWaitFor([conversation] { return conversation->getJoinState() == Conversation::Joined; }, 30000);
}

bool TestAlertsOutage::loseTheWorld()
{
    oxc_set_network(0);
    LocalUser *user = LocalUser::getLocalUser();
    return QTest::qWaitFor(
        [user] { return user->getLoginState() == LocalUser::LoggedOut && user->retryTimerId() != 0; }, 30000);
}

bool TestAlertsOutage::reconnect()
{
    oxc_set_network(1);
    LocalUser *user = LocalUser::getLocalUser();
    // The retry is due: it comes now rather than after its delay.
    QTimerEvent retry(user->retryTimerId());
    QCoreApplication::sendEvent(user, &retry);
    return QTest::qWaitFor([user] { return user->getLoginState() == LocalUser::LoggedIn; }, 60000);
}

void TestAlertsOutage::channelsJoinedAgainAfterAnOutage()
{
    QVERIFY(signIn());
    QVERIFY(join(channel(QStringLiteral("601"), QStringLiteral("Lobby"))));
    QVERIFY(join(channel(QStringLiteral("602"), QStringLiteral("Games"))));
    // A channel visited and left before the outage.
    Conversation *quiet = channel(QStringLiteral("603"), QStringLiteral("Quiet"));
    QVERIFY(join(quiet));
    quiet->requestLeaveConversation();
    QTRY_COMPARE_WITH_TIMEOUT(quiet->getJoinState(), Conversation::NotJoined, 30000);
    balloons().clear();

    QVERIFY(loseTheWorld());
    // Both channels are to be joined again: neither tells the user it was
    // left, whether by the user's own leave or by the session's end.
    QCOMPARE(balloonsWith(QStringLiteral("You have left")), QStringList());
    QCOMPARE(balloonsWith(QStringLiteral("Could not join")), QStringList());
    LocalUser *user = LocalUser::getLocalUser();
    QVERIFY(user->isRejoinPending(channelURI(QStringLiteral("601"))));
    QVERIFY(user->isRejoinPending(channelURI(QStringLiteral("602"))));
    QVERIFY(!user->isRejoinPending(channelURI(QStringLiteral("603"))));

    // The details are asked for again.
    QVERIFY(reconnect());
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(QStringLiteral("601")), Conversation::Joined, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(QStringLiteral("602")), Conversation::Joined, 30000);
    QCOMPARE(stateOf(QStringLiteral("603")), Conversation::NotJoined);
    QStringList asked;
    for (const FakeWebService::Request &request : m_web->requestsFor(kLookup))
        asked << request.value("ChannelLiveUID");
    asked.sort();
    QCOMPARE(asked, QStringList({QStringLiteral("601"), QStringLiteral("602")}));
    QVERIFY(!user->isRejoinPending(channelURI(QStringLiteral("601"))));
    QCOMPARE(balloonsWith(QStringLiteral("no longer in")), QStringList());
    QCOMPARE(balloonsWith(QStringLiteral("You have left")), QStringList());
}

void TestAlertsOutage::outageDuringAJoin()
{
    QVERIFY(signIn());
    QVERIFY(join(channel(QStringLiteral("611"), QStringLiteral("Lobby"))));
    // The second join is on its way when the world goes: the voice service
    // has not taken it up yet.
    oxc_hold(OX_REQ_SESSIONGROUP_ADD_SESSION, 1);
    Conversation *games = channel(QStringLiteral("612"), QStringLiteral("Games"));
    games->requestJoinConversation(QString(), false);
    QCOMPARE(games->getJoinState(), Conversation::Joining);
    balloons().clear();

    QVERIFY(loseTheWorld());
    oxc_hold(OX_REQ_SESSIONGROUP_ADD_SESSION, 0);
    // The held join meets the lost world; the sign-out is not disturbed.
    QVERIFY(oxc_wait_idle(30000) == 0);
    QCoreApplication::processEvents();
    QCOMPARE(LocalUser::getLocalUser()->getLoginState(), LocalUser::LoggedOut);
    QVERIFY(LocalUser::getLocalUser()->isRejoinPending(channelURI(QStringLiteral("612"))));
    QCOMPARE(balloonsWith(QStringLiteral("Could not join")), QStringList());

    QVERIFY(reconnect());
    // The join the user asked for is made after all.
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(QStringLiteral("612")), Conversation::Joined, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(QStringLiteral("611")), Conversation::Joined, 30000);
    QCOMPARE(balloonsWith(QStringLiteral("no longer in")), QStringList());
}

TAVRI_ALERTS_TEST_MAIN(TestAlertsOutage, "tavri-test-alertsoutage")

#include "tst_alertsoutage.moc"
