// A group chat's name on each side: the person who starts it from a private
// chat and the people invited into it see it named after the others in it,
// in its window's title while it runs, and in Recent and its chat log once it
// is over. The others are simulated members of the voice stand-in's world.
#include <QtTest/QtTest>

#include <QFile>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>

#include "../shell/shellfixture.h"
#include "conversation.h"
#include "conversationmessagelist.h"
#include "conversationparticipantlist.h"
#include "localuser.h"
#include "ostrelsdk_control.h"
#include "recentconversation.h"
#include "recentconversations.h"
#include "signedinuser.h"
#include "tavriidentityrealm.h"
#include "tavriidentityrealmuser.h"
#include "voicemanager.h"
#include "voicetestsupport.h"

namespace {

// A click at the middle of the item of that name, as the user makes it.
bool clickItem(QQuickView *window, const QString &objectName)
{
    auto *item = window && window->rootObject() ? window->rootObject()->findChild<QQuickItem *>(objectName) : nullptr;
    if (!item || !item->isVisible())
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

QByteArray fileContents(const QString &filename)
{
    QFile file(filename);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestGroupChatNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void startersGroupIsNamedEverywhere();
    void invitedPersonsGroupIsNamedEverywhere_data();
    void invitedPersonsGroupIsNamedEverywhere();

private:
    TavriApplication *app() const { return shelltest::application(); }
    VoiceManager *voice() const { return app()->voiceManager(); }
    QString uri(const QString &name) const { return QStringLiteral("sip:u-%1@").arg(name) + voice()->domain(); }
    QString groupURI(const QString &name) const
    {
        return QStringLiteral("sip:confctl-g-%1@").arg(name) + voice()->domain();
    }
    // The realm's user for a person of the world, with the name the web
    // service gave for it (none yet when empty).
    TavriIdentityRealmUser *person(const QString &name, const QString &displayName);
    // Sends an in-band text from `from` to the local user and waits until
    // the voice service has announced it.
    bool deliver(const QString &from, const QString &content);
    static QString windowTitle(const QString &name);
    // Leaves the group, with its window's close button or as the joined
    // channel menu's "EXIT CONVERSATION" does (which resets the conversation
    // at once), and waits until its stay is the newest Recent row; that
    // row's index in the model, invalid when it did not come.
    QModelIndex leave(Conversation *group, bool throughTheWindow);

    FakeWebService *m_web = nullptr;
};

void TestGroupChatNames::initTestCase()
{
    m_web = shelltest::start();
    for (const char *method : {"getUserByUserLiveURI", "getUserByUID", "AddUserStats"})
        m_web->setDefault(QString::fromLatin1(method), QJsonObject{{"status", "OK"}});
    m_web->setLookupDefaults();
    // The built-in identity and the voice account are one person, so that
    // the realm knows the local user among a group's participants.
    QVERIFY(signedin::ownIdentity(QStringLiteral("sip:u-me@") + voice()->domain()));
    QVERIFY(voicetest::logIn(*voice(), QStringLiteral("me")));
    QCOMPARE(voice()->localUserUri(), uri(QStringLiteral("me")));
    StorageManager::getInstance()->setSettingsValue(QStringLiteral("settingsLogChatMessages"), true, QString());
}

void TestGroupChatNames::init()
{
    oxc_clear_requests();
}

void TestGroupChatNames::cleanupTestCase()
{
    delete m_web;
    m_web = nullptr;
}

TavriIdentityRealmUser *TestGroupChatNames::person(const QString &name, const QString &displayName)
{
    auto *user = qobject_cast<TavriIdentityRealmUser *>(
        TavriIdentityRealm::getInstance()->requestUserInfoUpdateByURI(uri(name))->getQObject());
    // Without custom display names a user is shown by its user name.
    user->setUname(displayName);
    return user;
}

bool TestGroupChatNames::deliver(const QString &from, const QString &content)
{
    QSignalSpy received(voice(), &VoiceManager::userAppDataReceived);
    if (oxc_send_app_data(voice()->localUserUri().toUtf8().constData(), from.toUtf8().constData(),
                          content.toUtf8().constData())
        != 0)
        return false;
    return received.wait(voicetest::kVoiceWaitMs) || !received.isEmpty();
}

QString TestGroupChatNames::windowTitle(const QString &name)
{
    return TavriIdentityRealm::getInstance()->realmDisplayName() + QStringLiteral("/// Conversation: ") + name;
}

QModelIndex TestGroupChatNames::leave(Conversation *group, bool throughTheWindow)
{
    RecentConversations *recents = LocalUser::getLocalUser()->getRecentConversations();
    const int rows = recents->rowCount();
    QQuickView *window = group->conversationWindow();
    if (!window || !QTest::qWaitForWindowExposed(window))
        return QModelIndex();
    if (!throughTheWindow)
        group->requestLeaveConversation(true);
    else if (!clickItem(window, QStringLiteral("closeButton")))
        return QModelIndex();
    if (!QTest::qWaitFor([&] { return recents->rowCount() == rows + 1; }, voicetest::kVoiceWaitMs))
        return QModelIndex();
    return recents->index(0);
}

void TestGroupChatNames::startersGroupIsNamedEverywhere()
{
    person(QStringLiteral("bob"), QStringLiteral("Bob"));
    // The invitee's name is not known yet when she comes in.
    TavriIdentityRealmUser *cat = person(QStringLiteral("cat"), QString());
    TavriIdentityRealm *realm = TavriIdentityRealm::getInstance();
    Conversation *privateChat = realm->getConversation(uri(QStringLiteral("bob")));
    privateChat->setJoinState(Conversation::Joined);

    // Inviting a third person asks the peer to move to a new group chat;
    // once the peer agrees, the group chat is joined for text.
    privateChat->inviteUser(uri(QStringLiteral("cat")));
    const QString groupURI = privateChat->getTransitionSipURI();
    QVERIFY(groupURI.startsWith(QStringLiteral("sip:confctl-g-")));
    QVERIFY(deliver(uri(QStringLiteral("bob")), QStringLiteral("rta:") + groupURI));
    QPointer<Conversation> group = realm->getConversation(groupURI);
    QTRY_COMPARE_WITH_TIMEOUT(group->getJoinState(), Conversation::Joined, voicetest::kVoiceWaitMs);
    QQuickView *window = group->conversationWindow();
    QVERIFY(window);
    QCOMPARE(window->title(), windowTitle(QStringLiteral("Open private chat")));

    // The starter's stay is tracked and logged like anyone's.
    RecentConversations *recents = LocalUser::getLocalUser()->getRecentConversations();
    RecentConversation *stay = recents->trackedEntry(group);
    QVERIFY(stay);
    QVERIFY(stay->isLogOpen());

    // The title follows the people who come in, and a name that comes late.
    oxc_channel_join(groupURI.toUtf8().constData(), uri(QStringLiteral("bob")).toUtf8().constData(), "Bob", 0);
    QTRY_COMPARE_WITH_TIMEOUT(window->title(), windowTitle(QStringLiteral("Open private chat w/ Bob")),
                              voicetest::kVoiceWaitMs);
    oxc_channel_join(groupURI.toUtf8().constData(), uri(QStringLiteral("cat")).toUtf8().constData(), "Cat", 0);
    QTRY_COMPARE_WITH_TIMEOUT(group->getParticipants()->rowCount(), 3, voicetest::kVoiceWaitMs);
    QCOMPARE(window->title(), windowTitle(QStringLiteral("Open private chat w/ Bob")));
    cat->setUname(QStringLiteral("Cat"));
    const QString name = QStringLiteral("Open private chat w/ Bob,Cat");
    QCOMPARE(window->title(), windowTitle(name));
    QCOMPARE(stay->getDisplayName(), name);

    oxc_say(groupURI.toUtf8().constData(), uri(QStringLiteral("bob")).toUtf8().constData(), "hello");
    // Each line is written to the stay's log as it comes.
    QTRY_VERIFY_WITH_TIMEOUT(fileContents(stay->getLogFilename()).contains(": Bob>>> hello\r\n"),
                             voicetest::kVoiceWaitMs);

    // Bob leaves first: the window names who is left, the stay everyone.
    oxc_channel_leave(groupURI.toUtf8().constData(), uri(QStringLiteral("bob")).toUtf8().constData(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(window->title(), windowTitle(QStringLiteral("Open private chat w/ Cat")),
                              voicetest::kVoiceWaitMs);
    QCOMPARE(stay->getDisplayName(), name);

    const QModelIndex row = leave(group, true);
    QVERIFY(row.isValid());
    QCOMPARE(row.data(RecentConversations::ConversationUUIDRole).toString(), groupURI);
    QCOMPARE(row.data(RecentConversations::DisplayNameRole).toString(), name);
    const QString log = row.data(RecentConversations::LogfileRole).toString();
    QVERIFY(!log.isEmpty());
    QVERIFY2(fileContents(log).contains(": Bob>>> hello\r\n"), fileContents(log).constData());
    privateChat->setJoinState(Conversation::NotJoined);
}

void TestGroupChatNames::invitedPersonsGroupIsNamedEverywhere_data()
{
    QTest::addColumn<QString>("invitation");
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("throughTheWindow");
    // The starter's private chat peer is asked to move; anyone else is
    // invited into the group.
    QTest::newRow("the starter's peer, leaving by the window") << "rt:"
                                                               << "peer" << true;
    QTest::newRow("a further invitee, exiting") << "ri:"
                                                << "invitee" << false;
}

void TestGroupChatNames::invitedPersonsGroupIsNamedEverywhere()
{
    QFETCH(QString, invitation);
    QFETCH(QString, group);
    QFETCH(bool, throughTheWindow);
    const QString groupURI = this->groupURI(group);
    person(QStringLiteral("ann"), QStringLiteral("Ann"));
    person(QStringLiteral("dan"), QStringLiteral("Dan"));
    // The starter and the third person are in the group already.
    oxc_channel_join(groupURI.toUtf8().constData(), uri(QStringLiteral("ann")).toUtf8().constData(), "Ann", 0);
    oxc_channel_join(groupURI.toUtf8().constData(), uri(QStringLiteral("dan")).toUtf8().constData(), "Dan", 0);
    QVERIFY(deliver(uri(QStringLiteral("ann")), invitation + groupURI));
    TavriIdentityRealm *realm = TavriIdentityRealm::getInstance();
    Conversation *privateChat = realm->getConversation(uri(QStringLiteral("ann")));
    QVERIFY(!privateChat->getChatMessages()->getMessages().isEmpty());

    // The invitation's join link joins the group as the program's link
    // handling does.
    voice()->requestJoinChannel(groupURI, QString(), true);
    QTRY_VERIFY_WITH_TIMEOUT(realm->findConversation(groupURI)
                                 && realm->findConversation(groupURI)->getJoinState() == Conversation::Joined,
                             voicetest::kVoiceWaitMs);
    QPointer<Conversation> conversation = realm->findConversation(groupURI);
    const QString name = QStringLiteral("Open private chat w/ Ann,Dan");
    QTRY_COMPARE_WITH_TIMEOUT(conversation->getParticipants()->rowCount(), 3, voicetest::kVoiceWaitMs);
    QVERIFY(conversation->conversationWindow());
    QCOMPARE(conversation->conversationWindow()->title(), windowTitle(name));
    RecentConversation *stay = LocalUser::getLocalUser()->getRecentConversations()->trackedEntry(conversation);
    QVERIFY(stay);
    QCOMPARE(stay->getDisplayName(), name);

    oxc_say(groupURI.toUtf8().constData(), uri(QStringLiteral("dan")).toUtf8().constData(), "hi all");
    QTRY_VERIFY_WITH_TIMEOUT(fileContents(stay->getLogFilename()).contains(": Dan>>> hi all\r\n"),
                             voicetest::kVoiceWaitMs);

    const QModelIndex row = leave(conversation, throughTheWindow);
    QVERIFY(row.isValid());
    QCOMPARE(row.data(RecentConversations::ConversationUUIDRole).toString(), groupURI);
    QCOMPARE(row.data(RecentConversations::DisplayNameRole).toString(), name);
    const QString log = row.data(RecentConversations::LogfileRole).toString();
    QVERIFY(!log.isEmpty());
    QVERIFY2(fileContents(log).contains(": Dan>>> hi all\r\n"), fileContents(log).constData());
    for (const char *member : {"ann", "dan"})
        oxc_channel_leave(groupURI.toUtf8().constData(), uri(QString::fromLatin1(member)).toUtf8().constData(), 0);
}

TAVRI_SHELL_TEST_MAIN(TestGroupChatNames, "Ostrel:tavri-groupchatnames")

#include "tst_groupchatnames.moc"
