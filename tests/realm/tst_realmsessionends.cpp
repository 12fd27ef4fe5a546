// Sessions that end while the realm still follows them, or after it has let
// go of them: a refused join, a kick, a ban, a lost network and a sign-out
// with a joined channel. None of them is a broken invariant, and none makes
// the realm ask anything about a session the voice service has ended. And the
// local user's rights in a channel come with joining it.

#include "conversation.h"
#include "localuser.h"
#include "logcapture.h"
#include "ostrelsdk_control.h"
#include "tavriidentityrealm.h"
#include "tavriidentityrealmuser.h"
#include "voicemanager.h"

#include "realmtestaccess.h"
#include "realmtestbase.h"
#include "signedinuser.h"
#include "voicetestsupport.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using Access = TavriIdentityRealmTest;

class TestRealmSessionEnds : public RealmTestBase
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(startRealm(QStringLiteral("me"))); }
    void init();
    void cleanup()
    {
        settle();
        forgetTestState();
    }
    void cleanupTestCase() { stopRealm(); }

    void endedSessionsLeaveNoBrokenInvariant_data();
    void endedSessionsLeaveNoBrokenInvariant();
    void moderatorRightsComeWithTheJoin();
};

void TestRealmSessionEnds::init()
{
    settle();
    // A row before may have ended the sign-in: this one starts signed in.
    if (m_voice->accountHandle().isEmpty()) {
        oxc_set_network(1);
        QVERIFY(voicetest::logIn(*m_voice, QStringLiteral("me")));
    }
    if (!LocalUser::getLocalUser()->tavriidentity())
        QVERIFY(signedin::ownIdentity(m_myURI));
    settle();
    oxc_clear_requests();
    Access::setReadyToJoinChannels(true);
}

void TestRealmSessionEnds::endedSessionsLeaveNoBrokenInvariant_data()
{
    QTest::addColumn<QString>("end");
    for (const char *end : {"refused join", "kicked", "banned", "network lost", "signed out"})
        QTest::newRow(end) << QString::fromLatin1(end);
}

void TestRealmSessionEnds::endedSessionsLeaveNoBrokenInvariant()
{
    QFETCH(QString, end);
    const QString channel = uri("confctl-", QString::number(700 + QTest::currentDataTag()[0]));
    const QString carl = uri("u-", "carl");
    const QByteArray channelBytes = channel.toUtf8();
    const bool refused = end == QLatin1String("refused join");
    // Carl owns it; an invite-only channel refuses the local user.
    oxc_channel_configure(channelBytes.constData(), "Room", "", refused ? 1 : 0, 1, 10);
    oxc_channel_set_owner(channelBytes.constData(), carl.toUtf8().constData());
    oxc_channel_join(channelBytes.constData(), carl.toUtf8().constData(), "Carl", 1);
    settle();
    Conversation *room = conversation(channel);
    QSignalSpy disconnected(m_realm, &TavriIdentityRealm::conversationDisconnected);

    LogCapture capture;
    m_realm->requestJoinConversation(channel, m_me);
    if (refused) {
        QVERIFY(QTest::qWaitFor([&] { return !disconnected.isEmpty(); }, voicetest::kVoiceWaitMs));
        QCOMPARE(
            int(disconnected.first().at(2).value<Tavri::IdentityRealmInterface::ConversationDisconnectReasonCode>()),
            int(Tavri::IdentityRealmInterface::DisconnectReasonAccessDenied));
    } else {
        QVERIFY(QTest::qWaitFor([&] { return room->getIsJoined(); }, voicetest::kVoiceWaitMs));
        const QString handle = room->getOstrelSessionHandle();
        QVERIFY(!handle.isEmpty());
        settle();
        oxc_clear_requests();
        if (end == QLatin1String("kicked") || end == QLatin1String("banned")) {
            oxc_channel_leave(channelBytes.constData(), m_myURI.toUtf8().constData(),
                              end == QLatin1String("kicked") ? 2 : 3);
        } else if (end == QLatin1String("network lost")) {
            oxc_set_network(0);
        } else {
            QPointer<TavriIdentityRealmUser> me = LocalUser::getLocalUser()->tavriidentity();
            m_realm->requestLogout(me);
        }
        QVERIFY(QTest::qWaitFor([&] { return !m_voice->knownSessions().contains(handle); }, voicetest::kVoiceWaitMs));
        settle();
        // A kick or a ban ends the conversation with that reason, once.
        if (end == QLatin1String("kicked") || end == QLatin1String("banned")) {
            QCOMPARE(disconnected.size(), 1);
            const bool kicked = end == QLatin1String("kicked");
            QCOMPARE(int(disconnected.first()
                             .at(2)
                             .value<Tavri::IdentityRealmInterface::ConversationDisconnectReasonCode>()),
                     int(kicked ? Tavri::IdentityRealmInterface::DisconnectReasonKicked
                                : Tavri::IdentityRealmInterface::DisconnectReasonBanned));
            QCOMPARE(disconnected.first().at(3).toString(), end);
        }
        // The session ended on the service's side: nothing more is asked
        // about it, except the leave a sign-out makes.
        QCOMPARE(oxc_request_count(OX_REQ_SESSION_MEDIA_DISCONNECT), 0);
        QCOMPARE(oxc_request_count(OX_REQ_SESSION_TERMINATE), end == QLatin1String("signed out") ? 1 : 0);
        QCOMPARE(room->getVoiceState(), Conversation::VoiceDisabled);
    }
    settle();
    // A refused join is reported when refused, not again when the session goes.
    if (refused)
        QCOMPARE(disconnected.size(), 1);
    QStringList assertions;
    for (const CapturedLine &line : capture.lines())
        if (line.type == QtCriticalMsg && line.message.startsWith(QLatin1String("Assertion Failure")))
            assertions.append(line.message);
    QVERIFY2(assertions.isEmpty(), qPrintable(assertions.join(QLatin1Char('\n'))));
    QVERIFY(!Access::bySessionHandle().values().contains(room));
}

void TestRealmSessionEnds::moderatorRightsComeWithTheJoin()
{
    // The local user owns the channel on the voice service, which lists its
    // owner first among the moderators; nothing else asks for that list.
    const QString channel = uri("confctl-", "790");
    const QByteArray channelBytes = channel.toUtf8();
    oxc_channel_configure(channelBytes.constData(), "Mine", "", 0, 1, 10);
    oxc_channel_set_owner(channelBytes.constData(), m_myURI.toUtf8().constData());
    settle();
    Conversation *room = conversation(channel);
    QSignalSpy rights(room, &Conversation::localUserIsModeratorChanged);
    QVERIFY(!room->getLocalUserIsModerator());
    oxc_clear_requests();

    m_realm->requestJoinConversation(channel, m_me);
    QVERIFY(rights.wait(voicetest::kVoiceWaitMs) || !rights.isEmpty());
    QCOMPARE(rights.last().first().toBool(), true);
    QVERIFY(room->getIsJoined());
    QVERIFY(room->getLocalUserIsModerator());
    QCOMPARE(oxc_request_count(OX_REQ_ACCOUNT_CHANNEL_GET_MODERATORS), 1);
}

QTEST_MAIN(TestRealmSessionEnds)
#include "tst_realmsessionends.moc"
