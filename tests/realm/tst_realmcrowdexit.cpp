// The program's orderly end while a channel is still announcing a crowd of
// members: the local user's identity signs out of the realm and the voice
// service is shut down, as the end does, and what the burst left is dropped,
// not worked through. A
// test case of its own: it signs the local user out for good.

#include "conversation.h"
#include "conversationparticipantlist.h"
#include "fakewebservice.h"
#include "localuser.h"
#include "ostrelsdk_control.h"
#include "socialmanager.h"
#include "voicemanager.h"

#include "realmtestaccess.h"
#include "realmtestbase.h"
#include "websettle.h"

#include <QTimer>
#include <QtTest>

#include <algorithm>

class TestRealmCrowdExit : public RealmTestBase
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(startRealm(QStringLiteral("me"))); }
    void cleanupTestCase() { stopRealm(); }
    void endDuringBurstDropsTheRest();
};

void TestRealmCrowdExit::endDuringBurstDropsTheRest()
{
    const int members = 20000;
    const QString handle = QStringLiteral("h-crowd");
    Conversation *chat = conversation(uri("confctl-", "crowd"));
    chat->setOstrelSessionHandle(handle);
    TavriIdentityRealmTest::fileSession(chat, handle);
    emit m_voice->participantAdded(m_myURI, handle, QStringLiteral("Me"), QString());
    ConversationParticipantList *list = chat->getParticipants();
    QCOMPARE(list->rowCount(), 1);
    // The service holds the look-ups open: those on the wire stay there, the
    // rest wait their turn while the burst is under way.
    const QString lookup = QStringLiteral("getUserByUserLiveURI");
    for (int i = 0; i < 2 * QSocialManager::kUserLookupsInFlight; ++i)
        m_web->hang(lookup);

    const QByteArray handleBytes = handle.toUtf8();
    for (int i = 0; i < members; ++i) {
        auto *added = reinterpret_cast<ox_evt_participant_added_t *>(oxc_alloc_event(OX_EVT_PARTICIPANT_ADDED));
        added->session_handle = ox_strdup(handleBytes.constData());
        added->participant_uri = ox_strdup(uri("u-", QStringLiteral("crowd%1").arg(i)).toUtf8().constData());
        QCOMPARE(oxc_inject(&added->base.message), 0);
    }
    QCOMPARE(oxc_wait_idle(20000), 0);

    // A few turns into the burst (the first page and more are rows, the rest
    // waits in the voice service's queue), the program ends.
    QVERIFY(webtest::waitUntil([&] { return list->rowCount() > TavriIdentityRealm::kMembersLookedUpAtOnce; }, 60000));
    QVERIFY(list->rowCount() < members);
    m_realm->requestLogout(LocalUser::getLocalUser()->tavriidentity());
    m_voice->shutdown();
    // The conversation may be gone with the session: the members the realm
    // made stand for the rows.
    const auto crowdUsers = [] {
        const QStringList uris = TavriIdentityRealmTest::usersByURI().keys();
        return int(std::count_if(uris.cbegin(), uris.cend(),
                                 [](const QString &uri) { return uri.startsWith(QLatin1String("sip:u-crowd")); }));
    };
    const int usersAtEnd = crowdUsers();

    // Nothing of the burst is left to handle, and no look-up goes out but
    // those already on the wire: a marker sent after everything comes back
    // with no other.
    QCOMPARE(oxc_pending_messages(), 0);
    QCOMPARE(m_social->userLookupsWaiting(), 0);
    QVERIFY(webtest::settle(*m_web, *m_social, 60000));
    const QList<FakeWebService::Request> lookups = m_web->requestsFor(lookup);
    const int crowdLookups =
        int(std::count_if(lookups.cbegin(), lookups.cend(), [](const FakeWebService::Request &request) {
            return request.value(QStringLiteral("UserLiveURI")).startsWith(QLatin1String("sip:u-crowd"));
        }));
    QVERIFY2(crowdLookups <= QSocialManager::kUserLookupsInFlight, qPrintable(QString::number(crowdLookups)));
    QCOMPARE(m_social->userLookupsWaiting(), 0);
    QCOMPARE(crowdUsers(), usersAtEnd);
    QVERIFY(usersAtEnd < members);
}

QTEST_MAIN(TestRealmCrowdExit)
#include "tst_realmcrowdexit.moc"
