// The conversation's windows: the chat window's stored geometry, titles and
// closing, the process-wide details, settings and delete-confirmation
// windows, and the password window.
#include <QtTest/QtTest>

#include <QClipboard>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QScreen>
#include <QTextDocument>

#include "../shell/shellfixture.h"
#include "conversation.h"
#include "conversationmessagelist.h"
#include "conversationwindows.h"
#include "finditem.h"
#include "localuser.h"
#include "ostrelsdk_control.h"
#include "signedinuser.h"
#include "socialmanager.h"
#include "storagemanager.h"
#include "tabchain.h"
#include "tavriidentityrealm.h"
#include "tavriidentityrealmuser.h"
#include "voicetestsupport.h"
#include "windowloader.h"

namespace {

StorageManager *storage()
{
    return StorageManager::getInstance();
}

QObject *itemIn(QQuickView *window, const QString &objectName)
{
    return window && window->rootObject() ? window->rootObject()->findChild<QObject *>(objectName) : nullptr;
}

// Whether the voice service was asked a request of that type for the channel.
template <typename Request>
bool requestedFor(int type, const QString &channelUri)
{
    for (int i = 0; i < oxc_request_count(type); ++i) {
        const auto *request = reinterpret_cast<const Request *>(oxc_find_request(type, i));
        if (QString::fromUtf8(request->channel_uri) == channelUri)
            return true;
    }
    return false;
}

// A click at the middle of the item of that name, as the user makes it.
bool clickItem(QQuickView *window, const QString &objectName)
{
    auto *item = qobject_cast<QQuickItem *>(itemIn(window, objectName));
    if (!item || !item->isVisible())
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

// The rows of that list view by the name they show.
QMap<QString, QQuickItem *> rowsOf(QQuickItem *view)
{
    QMap<QString, QQuickItem *> rows;
    const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        for (QQuickItem *child : item->childItems()) {
            if (child->objectName() == QLatin1String("userRow") && child->isVisible()) {
                auto *name = child->findChild<QQuickItem *>(QStringLiteral("userName"));
                rows.insert(name ? name->property("text").toString() : QString(), child);
            }
            walk(child);
        }
    };
    walk(view);
    return rows;
}

void clickAt(QQuickView *window, QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Types the text key by key into the window, as the person does.
void typeInto(QWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

QVariant contextValue(QQuickView *window, const char *name)
{
    QQmlContext *context = WindowLoader::context(window);
    return context->contextProperty(QString::fromLatin1(name));
}

// The chat pane's drawn line whose rich text has `text` in it; null when
// none. The list's delegates are items of its content item, not its children.
QQuickItem *lineShowing(QQuickItem *list, const QString &text)
{
    auto *content = list->property("contentItem").value<QQuickItem *>();
    for (QQuickItem *line : content ? content->childItems() : QList<QQuickItem *>())
        if (line->objectName() == QLatin1String("messageLine") && line->property("text").toString().contains(text))
            return line;
    return nullptr;
}

// The conversation windows on screen: every visible view whose title names
// the conversation.
int shownWindowsTitled(const QString &text)
{
    int count = 0;
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && window->title().contains(text))
            ++count;
    return count;
}

} // namespace

class TestConversationWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void chatWindowGeometry_data();
    void chatWindowGeometry();
    void chatWindowTitleIsSetOnce();
    void newChatWindowsCascade();
    void joinThePersonStartsTakesTheKeysIntoTheInput();
    void movesAreSavedAfterQuiet();
    void nestedShowReturnsAtOnce();
    void closingChatWindowLeaves();
    void moveJustBeforeCloseIsSavedWithoutShowing();
    void detailsReplaceEachOther();
    void nestedDetailsRequestWhileReplacing();
    void editTitles_data();
    void editTitles();
    void editWindowIsProcessWideAndReusesFindDialogs();
    void addAndRemoveFollowThePickedUser();
    void mainFrameCallsReachTheWindows();
    void passwordCheckBoxFollowsSetting_data();
    void passwordCheckBoxFollowsSetting();
    void dismissingPasswordAbandonsJoin();
    void joiningFromPasswordWindowKeepsTheJoin();
    void secondPasswordRequestRetargets();
    void wrongPasswordIsToldAndKept();
    void passwordQuestionOutlivesTheChannelDetails();
    void deleteConfirmation();
    void endingConversationClosesItsWindows();
    void chatViewDrawsTheFormattedLinesAndFollowsTheNewest();
    void chatWindowOffersTheChannelAndParticipantMenus();
    void tabReachesEveryControlOfTheChatWindowInReadingOrder();
    void keysOpenTheChatWindowsMenus_data();
    void keysOpenTheChatWindowsMenus();
    void pasteCutAtTheInputLimitSaysSo();
    void putOutOfTheChannelKeepsTheWindowAndTheTypedText_data();
    void putOutOfTheChannelKeepsTheWindowAndTheTypedText();

private:
    TavriApplication *app() const { return shelltest::application(); }
    Conversation *channel(const QString &name, int n, const QString &uid = QStringLiteral("-1"));
    QQuickView *activeWindowWithAnn(Conversation *conversation);
    Conversation *track(Conversation *conversation);

    FakeWebService *m_web = nullptr;
    LogCapture *m_capture = nullptr;
    QList<QPointer<Conversation>> m_conversations;
};

void TestConversationWindows::initTestCase()
{
    qRegisterMetaType<Conversation::JoinState>();
    m_web = shelltest::start();
    m_web->setDefault(QStringLiteral("getUserByUserLiveURI"), QJsonObject{{"status", "OK"}});
    m_web->setDefault(QStringLiteral("getUserByUID"), QJsonObject{{"status", "OK"}});
    m_web->setDefault(QStringLiteral("DeleteChannel"), QJsonObject{{"status", "OK"}});
    m_web->setDefault(QStringLiteral("GetChannelInfoWithOwnerInfoFromLiveUID"), QJsonObject{{"status", "OK"}});
    m_web->setDefault(QStringLiteral("GetChannelInfoWithOwnerInfo"), QJsonObject{{"status", "OK"}});
    m_web->setLookupDefaults();
    QVERIFY(signedin::ownIdentity(QStringLiteral("sip:u-me@windows.example")));
    QVERIFY(voicetest::logIn(*app()->voiceManager(), QStringLiteral("windows")));
    // The main frame at a known place, with no room beside it on the
    // 800-pixel screen: new chat windows cascade from it.
    app()->showMainFrame();
    QVERIFY(app()->mainFrame());
    app()->mainFrame()->setGeometry(0, 0, 325, 600);
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 600));
}

void TestConversationWindows::init()
{
    m_capture = new LogCapture();
    oxc_clear_requests();
}

void TestConversationWindows::cleanup()
{
    for (const QPointer<Conversation> &conversation : qAsConst(m_conversations))
        delete conversation.data();
    m_conversations.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QStringList warnings = shelltest::qmlWarnings(*m_capture);
    delete m_capture;
    m_capture = nullptr;
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void TestConversationWindows::cleanupTestCase()
{
    delete m_web;
    m_web = nullptr;
}

Conversation *TestConversationWindows::track(Conversation *conversation)
{
    m_conversations.append(conversation);
    return conversation;
}

Conversation *TestConversationWindows::channel(const QString &name, int n, const QString &uid)
{
    const QString uri = QStringLiteral("sip:confctl-%1@windows.example").arg(n);
    auto *conversation = track(new Conversation(name, uri, uid));
    for (const char *suffix : {"_x", "_y", "_width", "_height", "_password"})
        storage()->removeSettingsValue(conversation->settingsKey() + QLatin1String(suffix));
    return conversation;
}

void TestConversationWindows::chatWindowGeometry_data()
{
    QTest::addColumn<QVariantList>("stored"); // x, y, width, height; invalid = not stored
    QTest::addColumn<QRect>("expected");
    // 640 pixels fit neither right of the 325-pixel main frame nor left of
    // it: a title bar's step down and right of its corner.
    QTest::newRow("nothing stored: 640 x 260, cascaded")
        << QVariantList{QVariant(), QVariant(), QVariant(), QVariant()} << QRect(40, 40, 640, 260);
    QTest::newRow("stored") << QVariantList{50, 60, 400, 300} << QRect(50, 60, 400, 300);
    QTest::newRow("height only: the rest from the defaults")
        << QVariantList{70, QVariant(), QVariant(), 200} << QRect(70, 0, 640, 200);
    QTest::newRow("too small is raised") << QVariantList{10, 10, 200, 50} << QRect(10, 10, 300, 120);
    QTest::newRow("corner point off the right edge") << QVariantList{790, 10, 400, 300} << QRect(0, 0, 400, 300);
    QTest::newRow("above the screen") << QVariantList{100, -30, 400, 300} << QRect(0, 0, 400, 300);
    QTest::newRow("not numbers read as 0") << QVariantList{"left", "top", "wide", "tall"} << QRect(0, 0, 300, 120);
    QTest::newRow("x at the int limit") << QVariantList{2147483640, 10, 400, 300} << QRect(0, 0, 400, 300);
}

void TestConversationWindows::chatWindowGeometry()
{
    QFETCH(QVariantList, stored);
    QFETCH(QRect, expected);
    Conversation *conversation = channel(QStringLiteral("Geometry"), 1);
    const char *suffixes[] = {"_x", "_y", "_width", "_height"};
    for (int i = 0; i < 4; ++i)
        if (stored.at(i).isValid())
            storage()->setSettingsValue(conversation->settingsKey() + QLatin1String(suffixes[i]), stored.at(i));

    conversation->showConversationWindow();
    QQuickView *window = conversation->conversationWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->geometry(), expected);
    QCOMPARE(window->flags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
    QCOMPARE(window->resizeMode(), QQuickView::SizeRootObjectToView);
    QCOMPARE(contextValue(window, "conversationRef").value<QObject *>(), conversation);
    QCOMPARE(contextValue(window, "mainViewer").value<QObject *>(), window);
    QVERIFY(contextValue(window, "mainApp").value<QObject *>());
}

void TestConversationWindows::chatWindowTitleIsSetOnce()
{
    // A name with markup stays plain text in the title bar.
    Conversation *conversation = channel(QStringLiteral("<b>Loud</b> & co"), 2);
    storage()->setSettingsValue(conversation->settingsKey() + QLatin1String("_x"), 40);
    conversation->showConversationWindow();
    QQuickView *window = conversation->conversationWindow();
    QVERIFY(window);
    const QString title =
        TavriIdentityRealm::getInstance()->realmDisplayName() + QStringLiteral("/// Conversation: <b>Loud</b> & co");
    QCOMPARE(window->title(), title);
    QObject *titleText = itemIn(window, QStringLiteral("titleText"));
    QVERIFY(titleText);
    QCOMPARE(titleText->property("text").toString(), title);
    QCOMPARE(titleText->property("textFormat").toInt(), int(Qt::PlainText));

    const QRect geometry = window->geometry();
    conversation->setDisplayName(QStringLiteral("Renamed"), true);
    conversation->showConversationWindow();
    QCOMPARE(conversation->conversationWindow(), window);
    QCOMPARE(window->title(), title);
    QCOMPARE(window->geometry(), geometry);
    QCOMPARE(shownWindowsTitled(QStringLiteral("Loud")), 1);
}

void TestConversationWindows::newChatWindowsCascade()
{
    // A channel window put back where it was, on the spot cascaded from the
    // main frame where new windows go (as above).
    Conversation *restored = channel(QStringLiteral("Restored"), 60);
    const std::pair<const char *, int> stored[] = {{"_x", 40}, {"_y", 40}, {"_width", 640}, {"_height", 260}};
    for (const auto &value : stored)
        storage()->setSettingsValue(restored->settingsKey() + QLatin1String(value.first), value.second);
    restored->showConversationWindow();
    QCOMPARE(restored->conversationWindow()->position(), QPoint(40, 40));

    // Each new window steps a title bar, 40 pixels, down and right off the
    // one it would cover.
    Conversation *second = channel(QStringLiteral("Second"), 61);
    second->showConversationWindow();
    QCOMPARE(second->conversationWindow()->geometry(), QRect(80, 80, 640, 260));
    Conversation *third = channel(QStringLiteral("Third"), 62);
    third->showConversationWindow();
    QCOMPARE(third->conversationWindow()->geometry(), QRect(120, 120, 640, 260));

    // A spot freed by a closed window is taken again.
    QVERIFY(QTest::qWaitForWindowExposed(second->conversationWindow()));
    QVERIFY(clickItem(second->conversationWindow(), QStringLiteral("closeButton")));
    Conversation *fourth = channel(QStringLiteral("Fourth"), 63);
    fourth->showConversationWindow();
    QCOMPARE(fourth->conversationWindow()->position(), QPoint(80, 80));

    // Near the edges the steps start again at the left and the top, and stay
    // on the 800 x 600 screen.
    for (int n = 64; n < 72; ++n) {
        Conversation *more = channel(QStringLiteral("More"), n);
        more->showConversationWindow();
        const QRect placed = more->conversationWindow()->geometry();
        QVERIFY2(QRect(0, 0, 800, 600).contains(placed),
                 qPrintable(QStringLiteral("window %1 at %2,%3").arg(n).arg(placed.x()).arg(placed.y())));
    }
}

void TestConversationWindows::joinThePersonStartsTakesTheKeysIntoTheInput()
{
    Conversation *conversation = channel(QStringLiteral("Typed"), 64);
    conversation->setJoinState(Conversation::Joining);
    QQuickView *window = conversation->conversationWindow();
    QVERIFY(window);
    QTRY_VERIFY(window->isActive());
    QQuickItem *input = qobject_cast<QQuickItem *>(itemIn(window, QStringLiteral("messageInput")));
    QVERIFY(input);
    QTRY_VERIFY(input->hasActiveFocus());
    typeInto(window, QStringLiteral("hi there"));
    QCOMPARE(input->property("text").toString(), QStringLiteral("hi there"));

    // Once joined, the window stays as the person has it.
    conversation->setJoinState(Conversation::Joined);
    QVERIFY(window->isActive());
    QCOMPARE(input->property("text").toString(), QStringLiteral("hi there"));
}

void TestConversationWindows::movesAreSavedAfterQuiet()
{
    Conversation *conversation = channel(QStringLiteral("Moves"), 3);
    conversation->showConversationWindow();
    QQuickView *window = conversation->conversationWindow();
    QVERIFY(window);
    const QString key = conversation->settingsKey();

    window->setGeometry(100, 50, 500, 220);
    QTRY_COMPARE(storage()->getSettingsValue(key + QLatin1String("_height")).toInt(), 220);
    QCOMPARE(storage()->getSettingsValue(key + QLatin1String("_x")).toInt(), 100);
    QCOMPARE(storage()->getSettingsValue(key + QLatin1String("_y")).toInt(), 50);
    QCOMPARE(storage()->getSettingsValue(key + QLatin1String("_width")).toInt(), 500);

    // Several moves, one save of the one value that changed, with the last x.
    QSignalSpy written(storage(), &StorageManager::settingChanged);
    for (int x = 101; x <= 105; ++x) {
        window->setPosition(x, 50);
        QCoreApplication::processEvents();
    }
    QCOMPARE(written.count(), 0);
    QTRY_COMPARE(written.count(), 1);
    QCOMPARE(written.first().at(0).toString(), key + QLatin1String("_x"));
    QCOMPARE(written.first().at(1).toInt(), 105);
}

void TestConversationWindows::nestedShowReturnsAtOnce()
{
    // A private chat: it counts as joined once its window is open.
    Conversation *conversation = track(new Conversation(
        TavriIdentityRealm::getInstance(), QStringLiteral("sip:u-nested@windows.example"), QStringLiteral("Nested")));
    storage()->removeSettingsValue(conversation->settingsKey() + QLatin1String("_x"));
    int nested = 0;
    QQuickView *seen = nullptr;
    // Announced while the window is being shown, as QML reacting to its own
    // loading could ask for the window again.
    connect(conversation, &Conversation::isJoinedChanged, this, [&] {
        ++nested;
        conversation->showConversationWindow();
        seen = conversation->conversationWindow();
    });
    conversation->showConversationWindow();
    QCOMPARE(nested, 1);
    QVERIFY(conversation->conversationWindow());
    QCOMPARE(seen, conversation->conversationWindow());
    QVERIFY(conversation->conversationWindow()->isVisible());
    QCOMPARE(shownWindowsTitled(conversation->conversationWindow()->title()), 1);
}

void TestConversationWindows::closingChatWindowLeaves()
{
    Conversation *conversation = channel(QStringLiteral("Leave"), 5);
    conversation->setJoinState(Conversation::Joined);
    QPointer<QQuickView> window = conversation->conversationWindow();
    QVERIFY(window);

    // The frame's close button hides the view and closes it.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(clickItem(window, QStringLiteral("closeButton")));
    QCOMPARE(conversation->getJoinState(), Conversation::Leaving);
    QVERIFY(!conversation->conversationWindow());
    QTRY_VERIFY(window.isNull());
}

void TestConversationWindows::moveJustBeforeCloseIsSavedWithoutShowing()
{
    Conversation *conversation = channel(QStringLiteral("Closed"), 6);
    conversation->setJoinState(Conversation::Joined);
    QPointer<QQuickView> window = conversation->conversationWindow();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QString key = conversation->settingsKey();
    // Settled first, so that the move below is the one pending save.
    window->setGeometry(100, 50, 500, 220);
    QTRY_COMPARE(storage()->getSettingsValue(key + QLatin1String("_height")).toInt(), 220);
    QTRY_COMPARE(storage()->getSettingsValue(key + QLatin1String("_x")).toInt(), 100);
    const QPoint moved(117, 59);
    QSignalSpy written(storage(), &StorageManager::settingChanged);
    QList<bool> shown;
    connect(window, &QWindow::visibleChanged, this, [&shown](bool visible) { shown.append(visible); });
    window->setPosition(moved);
    QCoreApplication::processEvents();
    // The close button, while the save waits for the moves to settle.
    QCOMPARE(written.count(), 0);
    QVERIFY(clickItem(window, QStringLiteral("closeButton")));
    QVERIFY(!shown.contains(true));
    QCOMPARE(storage()->getSettingsValue(key + QLatin1String("_x")).toInt(), moved.x());
    QCOMPARE(storage()->getSettingsValue(key + QLatin1String("_y")).toInt(), moved.y());
    QTRY_VERIFY(window.isNull());
}

void TestConversationWindows::detailsReplaceEachOther()
{
    Conversation *a = channel(QStringLiteral("Alpha"), 6);
    Conversation *b = channel(QStringLiteral("Beta"), 7);
    a->showConversationDetails();
    QPointer<QQuickView> first = ConversationWindows::detailsWindow();
    QVERIFY(first);
    QCOMPARE(first->title(), QStringLiteral("Channel details: Alpha"));
    QCOMPARE(first->size(), QSize(480, 480));

    oxc_clear_requests();
    b->showConversationDetails();
    QQuickView *second = ConversationWindows::detailsWindow();
    QVERIFY(second);
    QVERIFY(second != first);
    QCOMPARE(second->title(), QStringLiteral("Channel details: Beta"));
    QCOMPARE(contextValue(second, "channelToShow").value<QObject *>(), b);
    QVERIFY(second->isVisible());
    QTRY_VERIFY(first.isNull());
    QCOMPARE(shownWindowsTitled(QStringLiteral("Channel details:")), 1);
    // The lists are asked again for the window.
    QVERIFY(
        requestedFor<ox_req_account_channel_get_moderators_t>(OX_REQ_ACCOUNT_CHANNEL_GET_MODERATORS, b->getSipURI()));
    QVERIFY(requestedFor<ox_req_account_channel_get_acl_t>(OX_REQ_ACCOUNT_CHANNEL_GET_ACL, b->getSipURI()));
    QVERIFY(requestedFor<ox_req_channel_get_banned_users_t>(OX_REQ_CHANNEL_GET_BANNED_USERS, b->getSipURI()));

    // Closing it lets it go.
    QPointer<QQuickView> closing = second;
    second->close();
    QVERIFY(!ConversationWindows::detailsWindow());
    QTRY_VERIFY(closing.isNull());
}

void TestConversationWindows::nestedDetailsRequestWhileReplacing()
{
    Conversation *a = channel(QStringLiteral("One"), 8);
    Conversation *b = channel(QStringLiteral("Two"), 9);
    Conversation *c = channel(QStringLiteral("Three"), 10);
    a->showConversationDetails();
    QQuickView *first = ConversationWindows::detailsWindow();
    QVERIFY(first);
    // The old window's QML asks for another window while it closes.
    connect(first, &QQuickWindow::closing, c, [c] { c->showConversationDetails(); });
    b->showConversationDetails();
    QVERIFY(ConversationWindows::detailsWindow());
    QCOMPARE(ConversationWindows::detailsWindow()->title(), QStringLiteral("Channel details: Two"));
    QCOMPARE(shownWindowsTitled(QStringLiteral("Channel details:")), 1);
}

void TestConversationWindows::editTitles_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("title");
    QTest::newRow("no address") << QString() << QStringLiteral("Create new channel");
    QTest::newRow("private chat") << QStringLiteral("sip:u-ann@windows.example")
                                  << QStringLiteral("Enter name for channel");
    QTest::newRow("prefix case differs") << QStringLiteral("SIP:confctl-11@windows.example")
                                         << QStringLiteral("Enter name for channel");
    QTest::newRow("permanent channel") << QStringLiteral("sip:confctl-12@windows.example")
                                       << QStringLiteral("Channel Settings: Gamma");
}

void TestConversationWindows::editTitles()
{
    QFETCH(QString, uri);
    QFETCH(QString, title);
    Conversation *conversation =
        track(new Conversation(TavriIdentityRealm::getInstance(), uri, QStringLiteral("Gamma"), nullptr,
                               Conversation::VoiceDisabled, Conversation::NotJoined, QString(), uri));
    conversation->showEditProperties();
    QQuickView *window = ConversationWindows::editWindow();
    QVERIFY(window);
    QCOMPARE(window->title(), title);
    QCOMPARE(window->size(), QSize(640, 480));
    QVERIFY(window->isVisible());
    QCOMPARE(contextValue(window, "channelToEdit").value<QObject *>(), conversation);
    QCOMPARE(contextValue(window, "parentChannelURI").toString(), QString());
}

void TestConversationWindows::editWindowIsProcessWideAndReusesFindDialogs()
{
    Conversation *parent = channel(QStringLiteral("Parent"), 13, QStringLiteral("13"));
    Conversation *a = channel(QStringLiteral("Child"), 14, QStringLiteral("14"));
    Conversation *b = channel(QStringLiteral("Other"), 15, QStringLiteral("15"));
    a->setParentConversation(parent);

    a->showEditProperties();
    QPointer<QQuickView> first = ConversationWindows::editWindow();
    QVERIFY(first);
    QCOMPARE(contextValue(first, "parentChannelURI").toString(), parent->getSipURI());
    QObject *members = a->windows()->memberFindDialog();
    QObject *moderators = a->windows()->moderatorFindDialog();
    QObject *bans = a->windows()->banFindDialog();
    QCOMPARE(contextValue(first, "memberFindInstance").value<QObject *>(), members);
    QCOMPARE(contextValue(first, "moderatorFindInstance").value<QObject *>(), moderators);
    QCOMPARE(contextValue(first, "banFindInstance").value<QObject *>(), bans);

    b->showEditProperties();
    QVERIFY(ConversationWindows::editWindow() != first);
    // A's edits, never saved, are undone: its saved record is asked again.
    QVERIFY(m_web->waitForRequest(QStringLiteral("GetChannelInfoWithOwnerInfo")));
    QCOMPARE(m_web->requestsFor(QStringLiteral("GetChannelInfoWithOwnerInfo"))
                 .last()
                 .value(QStringLiteral("ChannelSocialUID")),
             QStringLiteral("14"));
    QCOMPARE(ConversationWindows::editWindow()->title(), QStringLiteral("Channel Settings: Other"));
    QTRY_VERIFY(first.isNull());
    QCOMPARE(shownWindowsTitled(QStringLiteral("Channel Settings:")), 1);

    // A's next settings window has A's find dialogs again.
    a->showEditProperties();
    QQuickView *again = ConversationWindows::editWindow();
    QCOMPARE(contextValue(again, "channelToEdit").value<QObject *>(), a);
    QCOMPARE(a->windows()->memberFindDialog(), members);
    QCOMPARE(a->windows()->moderatorFindDialog(), moderators);
    QCOMPARE(a->windows()->banFindDialog(), bans);
    QCOMPARE(contextValue(again, "memberFindInstance").value<QObject *>(), members);
}

void TestConversationWindows::addAndRemoveFollowThePickedUser()
{
    // A channel being created: its lists are its own until it is saved.
    Conversation *conversation =
        track(new Conversation(TavriIdentityRealm::getInstance(), QString(), QStringLiteral("New"), nullptr,
                               Conversation::VoiceDisabled, Conversation::NotJoined, QString(), QString()));
    conversation->showEditProperties();
    QQuickView *window = ConversationWindows::editWindow();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QObject *add = itemIn(window, QStringLiteral("addButton"));
    QObject *remove = itemIn(window, QStringLiteral("removeButton"));
    QVERIFY(add && remove);
    const auto enabled = [&] {
        return QPair<bool, bool>(add->property("enabled").toBool(), remove->property("enabled").toBool());
    };
    const QPair<bool, bool> onlyAdd(true, false), onlyRemove(false, true), neither(false, false);
    QCOMPARE(enabled(), neither);

    QJsonArray hits;
    for (const char *name : {"Ann", "Bob"})
        hits.append(QJsonObject{{"UserLiveURI", QStringLiteral("sip:u-%1@windows.example").arg(name).toLower()},
                                {"UserSocialUID", QStringLiteral("uid-%1").arg(name)},
                                {"UserDisplayName", QString::fromLatin1(name)},
                                {"user_uname", QString::fromLatin1(name)}});
    m_web->reply(QStringLiteral("GetUserInfoPublicByName"), QJsonObject{{"results", hits}, {"more", false}});
    QVERIFY(clickItem(window, QStringLiteral("searchField")));
    typeInto(window, QStringLiteral("a"));
    QVERIFY(clickItem(window, QStringLiteral("searchButton")));
    auto *results = qobject_cast<QQuickItem *>(itemIn(window, QStringLiteral("searchResults")));
    auto *members = qobject_cast<QQuickItem *>(itemIn(window, QStringLiteral("currentList")));
    QVERIFY(results && members);
    QVERIFY(m_web->waitForRequest(QStringLiteral("GetUserInfoPublicByName")));
    QTRY_VERIFY2(
        rowsOf(results).keys() == (QStringList{"Ann", "Bob"}),
        qPrintable(QStringList(rowsOf(results).keys()).join(",") + " n=" + results->property("count").toString()));
    QCOMPARE(enabled(), neither);

    // A hit not on the list can be added, and then only removed.
    clickAt(window, rowsOf(results).value(QStringLiteral("Ann")));
    QCOMPARE(enabled(), onlyAdd);
    QVERIFY(clickItem(window, QStringLiteral("addButton")));
    QTRY_COMPARE(rowsOf(members).keys(), QStringList{"Ann"});
    QCOMPARE(enabled(), onlyRemove);
    QVERIFY(clickItem(window, QStringLiteral("removeButton")));
    QTRY_VERIFY(rowsOf(members).isEmpty());
    QCOMPARE(enabled(), onlyAdd);

    // Bob is not on the list: only Add; a member picked in the list: only Remove.
    clickAt(window, rowsOf(results).value(QStringLiteral("Bob")));
    QCOMPARE(enabled(), onlyAdd);
    QVERIFY(clickItem(window, QStringLiteral("addButton")));
    QTRY_COMPARE(rowsOf(members).keys(), QStringList{"Bob"});
    clickAt(window, rowsOf(results).value(QStringLiteral("Ann")));
    QCOMPARE(enabled(), onlyAdd);
    clickAt(window, rowsOf(members).value(QStringLiteral("Bob")));
    QCOMPARE(enabled(), onlyRemove);
    QVERIFY(clickItem(window, QStringLiteral("removeButton")));
    QTRY_VERIFY(rowsOf(members).isEmpty());
    QCOMPARE(enabled(), neither);
    QCOMPARE(conversation->getMembers(false)->rowCount(), 0);

    // Another list: nothing stays picked.
    clickAt(window, rowsOf(results).value(QStringLiteral("Ann")));
    QCOMPARE(enabled(), onlyAdd);
    QQuickItem *bannedTab = tavritest::findItem(window->rootObject(), QStringLiteral("listTab2"));
    QVERIFY(bannedTab);
    clickAt(window, bannedTab);
    QCOMPARE(enabled(), neither);
}

void TestConversationWindows::mainFrameCallsReachTheWindows()
{
    // The menus call the conversation by name; the application's "create
    // channel" opens the settings window of a new channel.
    Conversation *conversation = channel(QStringLiteral("Menu"), 16);
    QVERIFY(QMetaObject::invokeMethod(conversation, "showConversationDetails"));
    QVERIFY(ConversationWindows::detailsWindow());
    QCOMPARE(ConversationWindows::detailsWindow()->title(), QStringLiteral("Channel details: Menu"));
    QVERIFY(QMetaObject::invokeMethod(conversation, "showEditProperties"));
    QCOMPARE(ConversationWindows::editWindow()->title(), QStringLiteral("Channel Settings: Menu"));

    app()->showCreateChannel(QString());
    QVERIFY(ConversationWindows::editWindow());
    QCOMPARE(ConversationWindows::editWindow()->title(), QStringLiteral("Create new channel"));
    auto *created = qobject_cast<Conversation *>(
        contextValue(ConversationWindows::editWindow(), "channelToEdit").value<QObject *>());
    QVERIFY(created && created != conversation);
    track(created);
}

void TestConversationWindows::passwordCheckBoxFollowsSetting_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("checked");
    QTest::newRow("not stored") << QVariant() << true;
    QTest::newRow("false") << QVariant(QStringLiteral("false")) << false;
    QTest::newRow("true") << QVariant(QStringLiteral("true")) << true;
}

void TestConversationWindows::passwordCheckBoxFollowsSetting()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, checked);
    const QString key = QStringLiteral("settingsSavePasswordsForChannels");
    if (stored.isValid())
        storage()->setSettingsValue(key, stored);
    else
        storage()->removeSettingsValue(key);
    Conversation *conversation = channel(QStringLiteral("Locked"), 17);
    conversation->showPasswordWindow();
    storage()->removeSettingsValue(key);
    QQuickView *window = conversation->windows()->passwordWindow();
    QVERIFY(window);
    QCOMPARE(window->title(), QStringLiteral("Password required to join Locked"));
    QCOMPARE(window->size(), QSize(320, 200));
    QCOMPARE(contextValue(window, "requestedChannel").value<QObject *>(), conversation);
    QObject *box = itemIn(window, QStringLiteral("savePasswordBox"));
    QVERIFY(box);
    QCOMPARE(box->property("checked").toBool(), checked);
}

void TestConversationWindows::dismissingPasswordAbandonsJoin()
{
    Conversation *conversation = channel(QStringLiteral("Keyed"), 18);
    emit TavriIdentityRealm::getInstance()->conversationPasswordRequired(conversation->getConversationID(), QString());
    QCOMPARE(conversation->getJoinState(), Conversation::PasswordRequested);
    QPointer<QQuickView> window = conversation->windows()->passwordWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());

    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(clickItem(window, QStringLiteral("cancelButton")));
    QCOMPARE(conversation->getJoinState(), Conversation::NotJoined);
    QVERIFY(!conversation->windows()->passwordWindow());
    QTRY_VERIFY(window.isNull());

    // Closed while nothing is asked, it changes no state.
    conversation->showPasswordWindow();
    QVERIFY(conversation->windows()->passwordWindow());
    QSignalSpy states(conversation, &Conversation::joinStateChanged);
    conversation->windows()->passwordWindow()->close();
    QVERIFY(!conversation->windows()->passwordWindow());
    QCOMPARE(states.count(), 0);
}

void TestConversationWindows::joiningFromPasswordWindowKeepsTheJoin()
{
    Conversation *conversation = channel(QStringLiteral("Door"), 19);
    emit TavriIdentityRealm::getInstance()->conversationPasswordRequired(conversation->getConversationID(), QString());
    QPointer<QQuickView> window = conversation->windows()->passwordWindow();
    QVERIFY(window);
    QObject *field = itemIn(window, QStringLiteral("passwordField"));
    QVERIFY(field);
    field->setProperty("text", QStringLiteral("sesame"));
    QSignalSpy states(conversation, &Conversation::joinStateChanged);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(clickItem(window, QStringLiteral("joinButton")));
    // Closing the question on the way in does not abandon the join.
    QCOMPARE(states.count(), 1);
    QCOMPARE(states.first().at(0).value<Conversation::JoinState>(), Conversation::Joining);
    QVERIFY(!conversation->windows()->passwordWindow());
    QTRY_VERIFY(window.isNull());
}

// A password the channel turns down is told in the window that asks again,
// and offered there for correction.
void TestConversationWindows::wrongPasswordIsToldAndKept()
{
    Conversation *conversation = channel(QStringLiteral("Safe"), 22);
    TavriIdentityRealm *realm = TavriIdentityRealm::getInstance();
    emit realm->conversationPasswordRequired(conversation->getConversationID(), QString());
    QPointer<QQuickView> window = conversation->windows()->passwordWindow();
    QVERIFY(window);
    QVERIFY(!itemIn(window, QStringLiteral("refusedLine"))->property("visible").toBool());
    QVERIFY(itemIn(window, QStringLiteral("question"))->property("visible").toBool());
    QCOMPARE(itemIn(window, QStringLiteral("passwordField"))->property("text").toString(), QString());

    itemIn(window, QStringLiteral("passwordField"))->setProperty("text", QStringLiteral("wrong1"));
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(clickItem(window, QStringLiteral("joinButton")));
    QCOMPARE(conversation->getJoinState(), Conversation::Joining);
    // The channel asks again: that password was wrong.
    emit realm->conversationPasswordRequired(conversation->getConversationID(), QString());
    window = conversation->windows()->passwordWindow();
    QVERIFY(window);
    QObject *refused = itemIn(window, QStringLiteral("refusedLine"));
    QVERIFY(refused->property("visible").toBool());
    QCOMPARE(refused->property("text").toString(), QStringLiteral("That password was not accepted. Please try again."));
    QCOMPARE(itemIn(window, QStringLiteral("passwordField"))->property("text").toString(), QStringLiteral("wrong1"));
    QVERIFY(clickItem(window, QStringLiteral("cancelButton")));
    QCOMPARE(conversation->getJoinState(), Conversation::NotJoined);
    QCOMPARE(conversation->getRefusedPassword(), QString());
}

// A channel joined by its bare address, whose details come only after the
// voice service turned the join down for want of a password and ended the
// session: the question stays on screen, on the conversation the person
// joined, and answering it takes the person in. No second join is needed.
void TestConversationWindows::passwordQuestionOutlivesTheChannelDetails()
{
    using Reason = Tavri::IdentityRealmInterface::ConversationDisconnectReasonCode;
    const QString uid = QStringLiteral("70");
    const QString uri = QStringLiteral("sip:confctl-%1@%2").arg(uid, app()->voiceManager()->domain());
    QVERIFY(oxc_channel_configure(uri.toUtf8().constData(), "Hidden", "secret", 0, 1, 10) == 0);
    TavriIdentityRealm *realm = TavriIdentityRealm::getInstance();
    // The lookup that the bare address starts finds no record here (the
    // suite's answer to it has none).
    QPointer<Conversation> joined = track(realm->getConversation(uri));
    QVERIFY(joined);
    QVERIFY(joined->getChannelUID().isEmpty());
    storage()->removeSettingsValue(joined->settingsKey() + QLatin1String("_password"));

    // The realm's report of this channel among those a spy holds.
    const auto reportOf = [&uri](const QSignalSpy &spy) {
        for (const QList<QVariant> &report : spy)
            if (report.at(0).toString() == uri)
                return report;
        return QList<QVariant>();
    };
    QSignalSpy ended(realm, &TavriIdentityRealm::conversationDisconnected);
    joined->requestJoinConversation();
    QVERIFY(QTest::qWaitFor([&] { return !reportOf(ended).isEmpty(); }, voicetest::kVoiceWaitMs));
    QCOMPARE(int(reportOf(ended).at(2).value<Reason>()),
             int(Tavri::IdentityRealmInterface::DisconnectReasonPasswordRequired));
    QPointer<QQuickView> question = joined->windows()->passwordWindow();
    QVERIFY(question);
    QVERIFY(question->isVisible());

    // The details come now.
    emit QSocialManager::getInstance()->receivedChannelInfo(uri, uid, QStringLiteral("Hidden"), QString(), QString(),
                                                            QString(), false, true, QString(), QString(), QString(),
                                                            false, QString(), QString());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY2(joined, "the conversation being asked for a password was replaced");
    QCOMPARE(realm->getConversation(uri), joined.data());
    QCOMPARE(joined->getChannelUID(), uid);
    QCOMPARE(joined->getAccessType(), Conversation::PasswordProtected);
    QVERIFY2(question, "the password question went with the details");
    QCOMPARE(joined->windows()->passwordWindow(), question.data());
    QVERIFY(question->isVisible());

    // The answer joins the channel.
    QSignalSpy in(realm, &TavriIdentityRealm::conversationJoined);
    itemIn(question, QStringLiteral("passwordField"))->setProperty("text", QStringLiteral("secret"));
    QVERIFY(QTest::qWaitForWindowExposed(question));
    QVERIFY(clickItem(question, QStringLiteral("joinButton")));
    QVERIFY(QTest::qWaitFor([&] { return !reportOf(in).isEmpty(); }, voicetest::kVoiceWaitMs));
    QVERIFY(joined);
    QVERIFY(!joined->windows()->passwordWindow());
    QVERIFY(!joined->getPasswordRefused());

    // This suite's signed-in user is not the voice service's account, so the
    // realm never sees the local user arrive: the conversation is marked in
    // as that would mark it, and left as a person leaves, its session ending.
    joined->setJoinState(Conversation::Joined);
    ended.clear();
    joined->requestLeaveConversation();
    QVERIFY(QTest::qWaitFor([&] { return !reportOf(ended).isEmpty(); }, voicetest::kVoiceWaitMs));
    QCOMPARE(joined->getJoinState(), Conversation::NotJoined);
    storage()->removeSettingsValue(joined->settingsKey() + QLatin1String("_password"));
}

void TestConversationWindows::secondPasswordRequestRetargets()
{
    Conversation *conversation = channel(QStringLiteral("Vault"), 20);
    conversation->showPasswordWindow();
    QQuickView *window = conversation->windows()->passwordWindow();
    QVERIFY(window);
    conversation->setDisplayName(QStringLiteral("Vault 2"), true);
    conversation->showPasswordWindow();
    QCOMPARE(conversation->windows()->passwordWindow(), window);
    QCOMPARE(window->title(), QStringLiteral("Password required to join Vault 2"));
    QCOMPARE(contextValue(window, "requestedChannel").value<QObject *>(), conversation);
    QCOMPARE(shownWindowsTitled(QStringLiteral("Password required to join")), 1);
}

void TestConversationWindows::deleteConfirmation()
{
    Conversation *conversation = channel(QStringLiteral("Doomed"), 21, QStringLiteral("2121"));
    conversation->requestDelete(false);
    QQuickView *window = ConversationWindows::confirmDeleteWindow();
    QVERIFY(window);
    QCOMPARE(window->title(), QStringLiteral("Confirm delete: Doomed"));
    QCOMPARE(window->size(), QSize(320, 240));
    QCOMPARE(contextValue(window, "conversationRef").value<QObject *>(), conversation);
    QVERIFY(m_web->requestsFor(QStringLiteral("DeleteChannel")).isEmpty());

    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(clickItem(window, QStringLiteral("okButton")));
    QVERIFY(m_web->waitForRequest(QStringLiteral("DeleteChannel")));
    QVERIFY(!window->isVisible());
}

void TestConversationWindows::endingConversationClosesItsWindows()
{
    Conversation *conversation = channel(QStringLiteral("Gone"), 22, QStringLiteral("2222"));
    conversation->showConversationWindow();
    conversation->showPasswordWindow();
    conversation->showConversationDetails();
    conversation->showEditProperties();
    conversation->requestDelete(false);
    QList<QPointer<QQuickView>> windows = {conversation->conversationWindow(),
                                           conversation->windows()->passwordWindow(),
                                           ConversationWindows::detailsWindow(), ConversationWindows::editWindow(),
                                           ConversationWindows::confirmDeleteWindow()};
    for (const QPointer<QQuickView> &window : windows)
        QVERIFY(window);
    delete conversation;
    QVERIFY(!ConversationWindows::detailsWindow());
    QVERIFY(!ConversationWindows::editWindow());
    QVERIFY(!ConversationWindows::confirmDeleteWindow());
    for (const QPointer<QQuickView> &window : windows)
        QTRY_VERIFY(window.isNull());
}

void TestConversationWindows::chatViewDrawsTheFormattedLinesAndFollowsTheNewest()
{
    storage()->setSettingsValue(QStringLiteral("settingsShowTimestampsInChat"), true);
    Conversation *conversation = channel(QStringLiteral("Lines"), 40);
    conversation->setJoinState(Conversation::Joined);
    QQuickView *window = conversation->conversationWindow();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *list = qobject_cast<QQuickItem *>(itemIn(window, QStringLiteral("messageList")));
    QVERIFY(list);
    ConversationMessageList *messages = conversation->getChatMessages();

    // Lines that wrap over several rows: the view stays at the newest.
    const QString longLine = QStringLiteral("a long line that wraps ").repeated(12);
    for (int i = 0; i < 25; ++i) {
        messages->addSystemMessage(QStringLiteral("%1 ").arg(i) + longLine);
        QTRY_VERIFY2(list->property("atYEnd").toBool(), qPrintable(QString::number(i)));
    }
    // Each line is drawn as the message list formats it: the time first.
    const QRegularExpression clock(QStringLiteral("^<div[^>]*>\\d\\d:\\d\\d:\\d\\d: "));
    for (int row = 0; row < messages->rowCount(); ++row) {
        const QString formatted = messages->index(row).data(ConversationMessageList::FormattedTextRole).toString();
        QVERIFY2(clock.match(formatted).hasMatch(), qPrintable(formatted));
    }

    // A peer's line as the realm hands it over, raw: what they typed is
    // shown as typed, markup and all; only its web addresses are links.
    auto *peer = qobject_cast<TavriIdentityRealmUser *>(
        TavriIdentityRealm::getInstance()->getRealmUser(QStringLiteral("sip:u-pat@windows.example"))->getQObject());
    QVERIFY(peer);
    peer->setUname(QStringLiteral("Pat"));
    // Each with what the pane's line ends in: a line with tags, and one
    // with only an ampersand and quotes (a line that looks like entities).
    const QList<QPair<QString, QString>> lines{
        {QStringLiteral("Tom & \"Jerry\" <b>bold</b> <a href='http://x.test'>link</a> "
                        "see http://example.org/a?b=1&c=2 file:///etc/passwd"),
         QStringLiteral("Pat: Tom &amp; &quot;Jerry&quot; &lt;b&gt;bold&lt;/b&gt; "
                        "&lt;a href='<a href=\"http://x.test\">http://x.test</a>'&gt;link&lt;/a&gt; "
                        "see <a href=\"http://example.org/a?b=1&amp;c=2\">http://example.org/a?b=1&amp;c=2</a> "
                        "file:///etc/passwd</div>")},
        {QStringLiteral("Q&A: \"&lt;b&gt;\" &amp; more"),
         QStringLiteral("Pat: Q&amp;A: &quot;&amp;lt;b&amp;gt;&quot; &amp;amp; more</div>")},
    };
    for (const auto &[typed, expected] : lines) {
        emit TavriIdentityRealm::getInstance()->textMessageReceived(conversation->getSipURI(), peer->getUid(),
                                                                    QString(), typed, QDateTime::currentDateTime());
        // The pane's line for it: the delegate's own rich text.
        QQuickItem *line = nullptr;
        QTRY_VERIFY2(
            (line = lineShowing(list, expected)),
            qPrintable(
                messages->index(messages->rowCount() - 1).data(ConversationMessageList::FormattedTextRole).toString()));
        const QString html = line->property("text").toString();
        QVERIFY2(html.endsWith(expected), qPrintable(html));
        // Read as the pane reads it, the line says what the peer typed.
        QTextDocument shown;
        shown.setHtml(html);
        QVERIFY2(shown.toPlainText().endsWith(QStringLiteral("Pat: ") + typed), qPrintable(shown.toPlainText()));
    }
}

void TestConversationWindows::chatWindowOffersTheChannelAndParticipantMenus()
{
    Conversation *conversation = channel(QStringLiteral("Menus"), 41);
    conversation->setJoinState(Conversation::Joined);
    QQuickView *window = conversation->conversationWindow();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The joined channel's menu is the window's, for this channel.
    QObject *channelMenu = itemIn(window, QStringLiteral("channelMenu"));
    QVERIFY(channelMenu);
    QCOMPARE(channelMenu->property("contextMenuChannelRef").value<QObject *>(), conversation);
    QVERIFY(itemIn(window, QStringLiteral("channelMenuButton")));
    QVERIFY(channelMenu->findChild<QObject *>(QStringLiteral("exitChannel")));
    // The participant menu is filled from a row of the participant list.
    QObject *participantMenu = itemIn(window, QStringLiteral("participantMenu"));
    QVERIFY(participantMenu);
    QVERIFY(participantMenu->property("colorSelector").value<QObject *>());
    const QVariantMap row{{"sipURI", "sip:u-ann@windows.example"}, {"isModerator", true}, {"isContact", true}};
    QVERIFY(QMetaObject::invokeMethod(window->rootObject(), "fillParticipantMenu", Q_ARG(QVariant, row)));
    QCOMPARE(participantMenu->property("participantURI").toString(), QStringLiteral("sip:u-ann@windows.example"));
    QCOMPARE(participantMenu->property("channelRef").value<QObject *>(), conversation);
    QVERIFY(participantMenu->property("isModerator").toBool());
    QVERIFY(participantMenu->property("isFriend").toBool());
}

// The window of `conversation`, joined, with Ann among its participants,
// shown and active; null when it does not come to that.
QQuickView *TestConversationWindows::activeWindowWithAnn(Conversation *conversation)
{
    conversation->setJoinState(Conversation::Joined);
    QQuickView *window = conversation->conversationWindow();
    if (!window)
        return nullptr;
    conversation->onConversationParticipantAdded(conversation->getConversationID(),
                                                 QStringLiteral("sip:u-ann@windows.example"));
    if (!QTest::qWaitFor(
            [window] { return tavritest::findItem(window->rootObject(), QStringLiteral("participantRow")); }))
        return nullptr;
    window->requestActivate();
    return QTest::qWaitForWindowActive(window) ? window : nullptr;
}

// Tab walks what a person sees of a chat window in reading order, from the
// line to write in (where the window puts the keyboard) round to it again:
// "Send", the close button, the voice switch, the channel's menu button and
// the participants. Every control it stops on shows that it has the
// keyboard.
void TestConversationWindows::tabReachesEveryControlOfTheChatWindowInReadingOrder()
{
    QQuickView *window = activeWindowWithAnn(channel(QStringLiteral("Keys"), 43));
    QVERIFY(window);
    auto *input = qobject_cast<QQuickItem *>(itemIn(window, QStringLiteral("messageInput")));
    QVERIFY(input);
    QTRY_VERIFY(input->hasActiveFocus());
    // With a message typed, "Send" can be pressed.
    typeInto(window, QStringLiteral("hi"));

    const QString fault =
        tavritest::tabChainFault(window, QStringList{"messageInput", "sendButton", "closeButton", "voiceButton",
                                                     "channelMenuButton", "participantRow"});
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// Enter, Return or Space on the channel's menu button, or on a participant,
// pops up its menu, as a click on the button or the participant's menu icon
// does.
void TestConversationWindows::keysOpenTheChatWindowsMenus_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("menu");
    QTest::newRow("channel by Return") << "channelMenuButton" << int(Qt::Key_Return) << "channelMenu";
    QTest::newRow("channel by Space") << "channelMenuButton" << int(Qt::Key_Space) << "channelMenu";
    QTest::newRow("participant by Enter") << "participantRow" << int(Qt::Key_Enter) << "participantMenu";
    QTest::newRow("participant by Space") << "participantRow" << int(Qt::Key_Space) << "participantMenu";
}

void TestConversationWindows::keysOpenTheChatWindowsMenus()
{
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(QString, menu);
    Conversation *conversation = channel(QStringLiteral("Menu keys"), 44);
    QQuickView *window = activeWindowWithAnn(conversation);
    QVERIFY(window);
    QQuickItem *focused = tavritest::findItem(window->rootObject(), control);
    QVERIFY(focused);
    focused->forceActiveFocus();
    QVERIFY(focused->hasActiveFocus());
    QObject *popup = itemIn(window, menu);
    QVERIFY(popup);
    QVERIFY(!popup->property("__popupVisible").toBool());

    QVERIFY(tavritest::keyClick(window, Qt::Key(key)));
    QTRY_VERIFY_WITH_TIMEOUT(popup->property("__popupVisible").toBool(), 20000);
    if (menu == QLatin1String("participantMenu")) {
        // Filled for Ann, in this channel.
        QObject *ann = static_cast<TavriIdentityRealmUser *>(
            TavriIdentityRealm::getInstance()->getRealmUser(QStringLiteral("sip:u-ann@windows.example")));
        QVERIFY(ann);
        QCOMPARE(popup->property("identityRef").value<QObject *>(), ann);
        QCOMPARE(popup->property("channelRef").value<QObject *>(), conversation);
    }
    QMetaObject::invokeMethod(popup, "__dismissMenu");
    QTRY_VERIFY_WITH_TIMEOUT(!popup->property("__popupVisible").toBool(), 20000);
}

// A paste longer than the chat input takes is cut at 32,767 characters, and
// the window says so where the typing line goes, until the text is sent.
void TestConversationWindows::pasteCutAtTheInputLimitSaysSo()
{
    Conversation *conversation = channel(QStringLiteral("Paste"), 42);
    conversation->setJoinState(Conversation::Joined);
    QQuickView *window = conversation->conversationWindow();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QObject *input = itemIn(window, QStringLiteral("messageInput"));
    QObject *notice = itemIn(window, QStringLiteral("typingLabel"));
    QVERIFY(input);
    QVERIFY(notice);
    QVERIFY(clickItem(window, QStringLiteral("messageInput")));
    QTRY_VERIFY(input->property("activeFocus").toBool());

    // A paste that fits is taken whole, without a notice.
    QGuiApplication::clipboard()->setText(QString(100, QLatin1Char('s')));
    QTest::keySequence(window, QKeySequence::Paste);
    QTRY_COMPARE(input->property("length").toInt(), 100);
    QCOMPARE(notice->property("visible").toBool(), false);
    QTest::keySequence(window, QKeySequence::SelectAll);
    QTest::keyClick(window, Qt::Key_Delete);
    QTRY_COMPARE(input->property("length").toInt(), 0);

    QGuiApplication::clipboard()->setText(QString(40000, QLatin1Char('x')));
    QTest::keySequence(window, QKeySequence::Paste);
    QTRY_COMPARE(input->property("length").toInt(), 32767);
    QVERIFY(notice->property("visible").toBool());
    QCOMPARE(notice->property("text").toString(), QStringLiteral("The message was cut at 32767 characters"));

    // Sent as it stands; the emptied input takes the notice away.
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_COMPARE(input->property("length").toInt(), 0);
    QTRY_COMPARE(notice->property("visible").toBool(), false);
}

TAVRI_SHELL_TEST_MAIN(TestConversationWindows, "Ostrel:tavri-conversationwindows")

#include "tst_conversationwindows.moc"

void TestConversationWindows::putOutOfTheChannelKeepsTheWindowAndTheTypedText_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("line");
    // Joined by its bare address, the channel's details coming only after
    // the person was put out (a join and a kick quicker than the service's
    // answer about the channel).
    QTest::addColumn<bool>("describedAfter");
    QTest::newRow("kicked") << int(Tavri::IdentityRealmInterface::DisconnectReasonKicked)
                            << "You were removed from this channel." << false;
    QTest::newRow("banned") << int(Tavri::IdentityRealmInterface::DisconnectReasonBanned)
                            << "You were banned from this channel." << false;
    QTest::newRow("kicked, described after")
        << int(Tavri::IdentityRealmInterface::DisconnectReasonKicked) << "You were removed from this channel." << true;
}

// A moderator puts the person out while they type: the window stays with its
// chat and the half-written line, says why, and takes no message any more.
// A person who leaves closes the window as before.
void TestConversationWindows::putOutOfTheChannelKeepsTheWindowAndTheTypedText()
{
    QFETCH(int, reason);
    QFETCH(QString, line);
    QFETCH(bool, describedAfter);
    const QString bareUri = QStringLiteral("sip:confctl-82@%1").arg(app()->voiceManager()->domain());
    QPointer<Conversation> conversation = describedAfter
                                              ? track(TavriIdentityRealm::getInstance()->getConversation(bareUri))
                                              : channel(QStringLiteral("Moderated"), 81);
    QVERIFY(conversation);
    QCOMPARE(conversation->getChannelUID().isEmpty(), describedAfter);
    conversation->setJoinState(Conversation::Joining);
    conversation->setJoinState(Conversation::Joined);
    conversation->getChatMessages()->addSystemMessage(QStringLiteral("earlier line"));
    QPointer<QQuickView> window = conversation->conversationWindow();
    QVERIFY(window);
    QTRY_VERIFY(window->isActive());
    auto *input = qobject_cast<QQuickItem *>(itemIn(window, QStringLiteral("messageInput")));
    QVERIFY(input);
    QTRY_VERIFY(input->hasActiveFocus());
    typeInto(window, QStringLiteral("half a thought"));

    // The realm's report of the session's end, as a kick or ban gives it.
    emit TavriIdentityRealm::getInstance()->conversationDisconnected(
        conversation->getConversationID(), QString(),
        Tavri::IdentityRealmInterface::ConversationDisconnectReasonCode(reason), QStringLiteral("whatever"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(conversation->getJoinState(), Conversation::NotJoined);
    QVERIFY2(window, "the window went with the conversation's end");
    QCOMPARE(conversation->conversationWindow(), window.data());
    QVERIFY(window->isVisible());
    QCOMPARE(input->property("text").toString(), QStringLiteral("half a thought"));
    auto *list = qobject_cast<QQuickItem *>(itemIn(window, QStringLiteral("messageList")));
    QVERIFY(list);
    QTRY_VERIFY(lineShowing(list, QStringLiteral("earlier line")));
    QTRY_VERIFY(lineShowing(list, line));

    if (describedAfter) {
        // The details come now: they go to the conversation on screen.
        emit QSocialManager::getInstance()->receivedChannelInfo(
            bareUri, QStringLiteral("82"), QStringLiteral("Moderated"), QString(), QString(), QString(), true, false,
            QString(), QString(), QString(), false, QString(), QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(conversation, "the conversation on screen was replaced by the channel's details");
        QCOMPARE(TavriIdentityRealm::getInstance()->getConversation(bareUri), conversation.data());
        QCOMPARE(conversation->getDisplayName(), QStringLiteral("Moderated"));
        QVERIFY2(window, "the window went with the channel's details");
        QCOMPARE(input->property("text").toString(), QStringLiteral("half a thought"));
        QVERIFY(lineShowing(list, line));
    }

    // Enter and the send button send nothing and keep the text.
    QVERIFY(!itemIn(window, QStringLiteral("sendButton"))->property("enabled").toBool());
    oxc_clear_requests();
    QTest::keyClick(window, Qt::Key_Return);
    QCOMPARE(input->property("text").toString(), QStringLiteral("half a thought"));
    QCOMPARE(oxc_request_count(OX_REQ_SESSION_SEND_MESSAGE), 0);

    // Closing the window now lets it go.
    window->close();
    QTRY_VERIFY(window.isNull());
    QVERIFY(!conversation->conversationWindow());
}
