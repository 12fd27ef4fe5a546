// After the connection is lost and the reconnect signs the user in again,
// the channels the user was in are joined again; a channel that went
// meanwhile, or a reconnect that never comes, is told to the user.

#include "conversation.h"
#include "conversationlist.h"
#include "localusertestsupport.h"
#include "tavriidentityrealm.h"
#include "testenvironment.h"
#include "websettle.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

namespace {

QJsonObject channelRecord(const QString &uid, const QString &name)
{
    return QJsonObject{{"ChannelLiveURI", QStringLiteral("sip:confctl-%1@voice.test").arg(uid)},
                       {"ChannelSocialUID", uid},
                       {"ChannelDisplayName", name},
                       {"ChannelIsPasswordProtected", "0"}};
}

const QString kLookup = QStringLiteral("GetChannelInfoWithOwnerInfoFromLiveUID");

} // namespace

class LocalUserReconnectTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void channelsAreJoinedAgain_data();
    void channelsAreJoinedAgain();
    void failedRejoinsAreToldOnce();
    void userLogoutForgetsTheChannels();

private:
    // Signs in through the login steps; true once signed in with an identity.
    // (The fixture's own answer also waits for the activity monitor, which a
    // second sign-in in one process does not restart.)
    bool signIn();
    // Signs in and puts the user in the channel `uid`, as the realm makes it
    // from the web service's record.
    Conversation *signInAndJoin(const QString &uid, const QString &name);

    std::unique_ptr<localusertest::SignedInUser> m_user;
};

void LocalUserReconnectTest::initTestCase()
{
    m_user = std::make_unique<localusertest::SignedInUser>();
}

void LocalUserReconnectTest::cleanupTestCase()
{
    m_user.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void LocalUserReconnectTest::cleanup()
{
    QVERIFY(webtest::settle(m_user->web(), *QSocialManager::getInstance()));
    m_user->signOut();
    m_user->web().clear();
}

bool LocalUserReconnectTest::signIn()
{
    m_user->signIn();
    return m_user->local()->getLoginState() == LocalUser::LoggedIn && m_user->identity();
}

Conversation *LocalUserReconnectTest::signInAndJoin(const QString &uid, const QString &name)
{
    if (!signIn())
        return nullptr;
    QSocialManager::getInstance()->processChannelInfo(channelRecord(uid, name));
    Conversation *channel =
        TavriIdentityRealm::getInstance()->findConversation(QStringLiteral("sip:confctl-%1@voice.test").arg(uid));
    if (!channel)
        return nullptr;
    channel->setJoinState(Conversation::Joined);
    return channel;
}

void LocalUserReconnectTest::channelsAreJoinedAgain_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("told"); // what the user is told of the channel
    QTest::newRow("back in") << "back"
                             << "";
    QTest::newRow("channel deleted meanwhile") << "deleted"
                                               << "Team Room (the channel no longer exists)";
    QTest::newRow("service away at the reconnect") << "away"
                                                   << "Team Room (its details could not be fetched)";
    QTest::newRow("reconnect never signs in") << "never"
                                              << "Team Room";
}

void LocalUserReconnectTest::channelsAreJoinedAgain()
{
    QFETCH(QString, outcome);
    QFETCH(QString, told);
    static int next = 550;
    const QString uid = QString::number(++next);
    const QString uri = QStringLiteral("sip:confctl-%1@voice.test").arg(uid);
    LocalUser *local = m_user->local();
    QSignalSpy left(local, &LocalUser::channelsLeftOnReconnect);
    QVERIFY(signInAndJoin(uid, QStringLiteral("Team Room")));

    // The connection goes: the user is out of the channel, and a reconnect
    // is on its way.
    local->onVoiceLoggedOut(QStringLiteral("Login timed out"));
    // What the sign-out lets go of is gone long before the first retry.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(local->getLoginState(), LocalUser::LoggedOut);
    QVERIFY(local->retryTimerId() != 0);
    QVERIFY(TavriIdentityRealm::getInstance()->findConversation(uri)->getJoinState() != Conversation::Joined);

    if (outcome == QLatin1String("never")) {
        // The web service turns the stored password away: no reconnect follows.
        local->onSocialLoginFailed(QStringLiteral("Invalid password"));
        QCOMPARE(left.count(), 1);
        QCOMPARE(left.first().first().toStringList(), QStringList{told});
        return;
    }

    if (outcome == QLatin1String("back"))
        m_user->web().reply(kLookup, channelRecord(uid, QStringLiteral("Team Room")));
    else if (outcome == QLatin1String("deleted"))
        m_user->web().reply(kLookup, FakeWebService::unknownChannel());
    else
        m_user->web().drop(kLookup);
    QVERIFY(signIn());
    QVERIFY(m_user->web().waitForRequest(kLookup));
    QCOMPARE(m_user->web().requestsFor(kLookup).last().value("ChannelLiveUID"), uid);
    QVERIFY(webtest::settle(m_user->web(), *QSocialManager::getInstance()));

    Conversation *channel = TavriIdentityRealm::getInstance()->findConversation(uri);
    QVERIFY(channel);
    if (outcome == QLatin1String("back")) {
        QCOMPARE(channel->getJoinState(), Conversation::Joining);
        QCOMPARE(channel->getDisplayName(), QStringLiteral("Team Room"));
        QCOMPARE(left.count(), 0);
    } else {
        QTRY_COMPARE(left.count(), 1);
        QCOMPARE(left.first().first().toStringList(), QStringList{told});
        QVERIFY(channel->getJoinState() != Conversation::Joining);
    }
}

// Of two channels joined again, one is refused: the user is told once, when
// both are settled, of that one and why; until then its own notices wait.
void LocalUserReconnectTest::failedRejoinsAreToldOnce()
{
    LocalUser *local = m_user->local();
    TavriIdentityRealm *realm = TavriIdentityRealm::getInstance();
    QSignalSpy left(local, &LocalUser::channelsLeftOnReconnect);
    QVERIFY(signInAndJoin(QStringLiteral("571"), QStringLiteral("Room A")));
    QSocialManager::getInstance()->processChannelInfo(channelRecord(QStringLiteral("572"), QStringLiteral("Room B")));
    const QString uriA = QStringLiteral("sip:confctl-571@voice.test");
    const QString uriB = QStringLiteral("sip:confctl-572@voice.test");
    realm->findConversation(uriB)->setJoinState(Conversation::Joined);

    local->onVoiceLoggedOut(QStringLiteral("Network connection lost"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(local->isRejoinPending(uriA));
    QVERIFY(local->isRejoinPending(uriB));

    m_user->web().setAnswerer(kLookup, [](const FakeWebService::Request &request) {
        const QString uid = request.value(QStringLiteral("ChannelLiveUID"));
        return QJsonValue(
            channelRecord(uid, uid == QLatin1String("571") ? QStringLiteral("Room A") : QStringLiteral("Room B")));
    });
    QVERIFY(signIn());
    QTRY_COMPARE(realm->findConversation(uriA)->getJoinState(), Conversation::Joining);
    QTRY_COMPARE(realm->findConversation(uriB)->getJoinState(), Conversation::Joining);

    // The voice service turns A away; B is still on its way.
    local->onConversationDisconnected(realm, uriA, Tavri::IdentityRealmInterface::DisconnectReasonAccessDenied,
                                      QStringLiteral("Access denied (494)"));
    QCoreApplication::processEvents();
    QCOMPARE(left.count(), 0);
    QVERIFY(local->isRejoinPending(uriA));
    local->onConversationJoined(realm, uriB);
    QTRY_COMPARE(left.count(), 1);
    QCOMPARE(left.first().first().toStringList(), QStringList{QStringLiteral("Room A (access denied)")});
    QVERIFY(!local->isRejoinPending(uriA));
    QVERIFY(!local->isRejoinPending(uriB));
}

// A logout the user asked for leaves the channels for good, quietly.
void LocalUserReconnectTest::userLogoutForgetsTheChannels()
{
    LocalUser *local = m_user->local();
    QSignalSpy left(local, &LocalUser::channelsLeftOnReconnect);
    QVERIFY(signInAndJoin(QStringLiteral("590"), QStringLiteral("Quiet Room")));
    local->onLogoutRequested();
    local->onVoiceLoggedOut(QStringLiteral("Logged out"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(local->retryTimerId(), 0);
    QVERIFY(signIn());
    QVERIFY(webtest::settle(m_user->web(), *QSocialManager::getInstance()));
    QCOMPARE(m_user->web().requestsFor(kLookup).size(), 0);
    QCOMPARE(left.count(), 0);
}

TAVRI_TEST_MAIN(LocalUserReconnectTest)
#include "tst_localuserreconnect.moc"
