// Every control pressed once on the real program, as a person would with
// the mouse: a signed-in user with a friend, a pending friend request, a
// joined channel with another participant, a private chat and a channel chat
// with lines, notifications and recent conversations (made by a second
// client through the dev gateway), and then every pane of the main frame,
// every entry of its menus, the settings window and every window that these
// open, each control clicked where it is shown. Signing out and ending the
// program come last. After each area the program must still run and its log
// must hold no QML warning or error, no critical line outside the allow-list
// and no AddressSanitizer report.

#include "devgatewaystore.h"
#include "e2eclient.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using e2e::Client;

namespace {

const QString MeEmail = QStringLiteral("alice@example.test");
const QString PeerEmail = QStringLiteral("bob@example.test");
// A third account, made for the test, whose friend request stays pending.
const QString StrangerEmail = QStringLiteral("carol@example.test");
const QString Password = QStringLiteral("tavri-dev");
// The seeded accounts take the first ids.
const QString MeUri = QStringLiteral("sip:u-1001@dev.tavri.test");
const QString PeerUri = QStringLiteral("sip:u-1002@dev.tavri.test");
const QString ChannelUri = QStringLiteral("sip:confctl-g-controls@dev.tavri.test");
// A channel the user joins and leaves: a recent conversation.
const QString RecentUri = QStringLiteral("sip:confctl-g-visited@dev.tavri.test");
const QString OwnChannel = QStringLiteral("Pressed Room");

// Entries that end the fixture's friendship or channel for the functions
// after: chosen only where a function says so.
const QJsonArray FixtureEnders{"logout",  "exit",          "removeFriend", "exitChannel",       "kickUser",
                               "banUser", "deleteChannel", "friendship",   "clearRecentButton", "deleteButton"};

// The longest a press of windows may take: inside the time a function has
// (CTest gives each function 280 s), so that a hang is reported as such.
constexpr int PressTimeout = 200000;

// Controls that end the session: pressed only by the last test.
const QJsonArray SessionEnders{"logout", "exit"};

} // namespace

class EveryControlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void channelWindows();
    void contactWindows();
    void notificationsAndRecent();
    void diagnosticsAndWarnings();
    void mainFramePanes();
    void mainFrameWithEachPane();
    void mainFrameMenus();
    void settingsWindow();
    void headerWindows();
    void doublePresses();
    void signOutAndExit();
    void endWhileWindowsLoad();

private:
    bool ready(const QString &path) { return m_me->await({{"cmd", "ready"}, {"path", path}}, true, 30000) == "true"; }
    bool click(const QString &path) { return ready(path) && m_me->act({{"cmd", "click"}, {"path", path}}); }
    // Presses every control of a window; false (with the reason) when the
    // window is not there or the program stopped answering.
    bool press(const QString &window, QStringList *pressed = nullptr, const QString &within = QString(),
               const QJsonArray &skip = SessionEnders);
    // Chooses "entry" (in its submenu: "sub") of the context menu of the
    // main frame's row `row` that shows `containing`, and presses the window
    // that opens, named `window`, and what it opens.
    void pickAndPress(const QString &tile, const QString &row, const QString &containing, const QString &entry,
                      const QString &sub, const QString &window);
    // Chooses every entry of a menu.
    bool choose(const QString &path);
    // Presses every window shown beside the main frame, and those they open,
    // each once.
    QStringList pressOtherWindows(const QJsonArray &skip = SessionEnders);
    QString logPath(const Client *client = nullptr) const;
    // The faults in a client's log since `from` and in its error output.
    QStringList clientFaults(const Client *client, qint64 from = 0) const;
    void showMainFrame();

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<e2e::Gateway> m_gateway;
    std::unique_ptr<Client> m_me;
    std::unique_ptr<Client> m_peer;
    std::unique_ptr<Client> m_stranger;
    QStringList m_allowed;
    qint64 m_logFrom = 0;
    QString m_lastError;
    QStringList m_windowsPressed;
};

QString EveryControlTest::logPath(const Client *client) const
{
    QDirIterator it((client ? client : m_me.get())->path("tmp"), {"tavri-*.txt"}, QDir::Files,
                    QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

QStringList EveryControlTest::clientFaults(const Client *client, qint64 from) const
{
    QStringList faults = e2e::faults(e2e::readLog(logPath(client), from), m_allowed);
    QFile stderrLog(client->path("stderr.log"));
    if (!stderrLog.open(QIODevice::ReadOnly))
        return faults << QStringLiteral("no error output");
    const QByteArray errors = stderrLog.readAll();
    if (errors.contains("Sanitizer"))
        faults << QString::fromLocal8Bit(errors);
    return faults;
}

bool EveryControlTest::press(const QString &window, QStringList *pressed, const QString &within, const QJsonArray &skip)
{
    QJsonObject command{{"cmd", "press"}, {"window", window}, {"skip", skip}};
    if (!within.isEmpty())
        command.insert("within", within);
    const QJsonObject reply = m_me->call(command, PressTimeout);
    m_lastError = reply.value("error").toString();
    if (pressed)
        for (const QJsonValue &name : reply.value("value").toArray())
            *pressed << name.toString();
    return reply.value("ok").toBool();
}

bool EveryControlTest::choose(const QString &path)
{
    const QJsonObject reply = m_me->call({{"cmd", "choose"}, {"path", path}, {"skip", SessionEnders}}, PressTimeout);
    m_lastError = reply.value("error").toString();
    return reply.value("ok").toBool();
}

QStringList EveryControlTest::pressOtherWindows(const QJsonArray &skip)
{
    const QJsonObject reply =
        m_me->call({{"cmd", "pressothers"}, {"except", QJsonArray{"mainFrame"}}, {"skip", skip}}, PressTimeout);
    QStringList windows;
    for (const QJsonValue &window : reply.value("value").toArray())
        windows << window.toObject().value("window").toString();
    m_windowsPressed += windows;
    if (!reply.value("ok").toBool())
        QTest::qFail(qPrintable(reply.value("error").toString()), __FILE__, __LINE__);
    return windows;
}

void EveryControlTest::pickAndPress(const QString &tile, const QString &row, const QString &containing,
                                    const QString &entry, const QString &sub, const QString &window)
{
    showMainFrame();
    QVERIFY(click("mainFrame/" + tile));
    QVERIFY2(m_me->await({{"cmd", "shown"}, {"path", "mainFrame/" + row}}, true, 30000) == "true", qPrintable(row));
    const QJsonObject reply = m_me->call(
        {{"cmd", "pick"}, {"path", "mainFrame/" + row}, {"containing", containing}, {"entry", entry}, {"sub", sub}},
        60000);
    QVERIFY2(reply.value("ok").toBool(), qPrintable(entry + ": " + reply.value("error").toString()));
    const QStringList windows = pressOtherWindows(FixtureEnders);
    QVERIFY2(window.isEmpty() || windows.contains(window), qPrintable(entry + " opened " + windows.join(", ")));
}

void EveryControlTest::initTestCase()
{
    m_root = std::make_unique<QTemporaryDir>();
    m_root->setAutoRemove(qEnvironmentVariableIsEmpty("TAVRI_KEEP_E2E"));
    QString allowError;
    m_allowed = e2e::readAllowList(QStringLiteral(TAVRI_E2E_ALLOWED_CRITICALS), &allowError);
    QVERIFY2(allowError.isEmpty(), qPrintable(allowError));
    {
        // The seeded accounts and one more, before the gateway opens the store.
        DevGatewayStore store;
        QString storeError;
        QVERIFY2(store.open(m_root->filePath("gateway.sqlite"), &storeError), qPrintable(storeError));
        QVERIFY(store.seed());
        const QByteArray salt = DevGatewayStore::newSalt();
        QVERIFY(store.exec("INSERT INTO accounts (email, uname, display_name, pw_salt, pw_hash, last_on)"
                           " VALUES (?, 'carol', 'Carol', ?, ?, '2026-01-01 00:00:00')",
                           {StrangerEmail, salt, DevGatewayStore::hashAccountPassword(Password.toUtf8(), salt)})
                > 0);
    }
    m_gateway = std::make_unique<e2e::Gateway>(m_root->filePath("gateway.sqlite"));
    QVERIFY(m_gateway->start(0, 0, {"--seed"}));
    m_me = std::make_unique<Client>(QStringLiteral("me"), m_root->path(), *m_gateway);
    m_peer = std::make_unique<Client>(QStringLiteral("peer"), m_root->path(), *m_gateway);
    m_stranger = std::make_unique<Client>(QStringLiteral("stranger"), m_root->path(), *m_gateway);
    QVERIFY(m_me->ready());
    QVERIFY(m_peer->ready());
    QVERIFY(m_stranger->ready());
    // Two sign in together, the third after them: the gateway checks one
    // password at a time, and a request that waits too long behind them is
    // refused.
    QVERIFY(m_me->act({{"cmd", "login"}, {"email", MeEmail}, {"password", Password}}));
    QVERIFY(m_peer->act({{"cmd", "login"}, {"email", PeerEmail}, {"password", Password}}));
    for (Client *client : {m_me.get(), m_peer.get()})
        QCOMPARE(client->await({{"cmd", "state"}}, "LoggedIn", 120000), QStringLiteral("LoggedIn"));
    QVERIFY(m_stranger->act({{"cmd", "login"}, {"email", StrangerEmail}, {"password", Password}}));
    QCOMPARE(m_stranger->await({{"cmd", "state"}}, "LoggedIn", 120000), QStringLiteral("LoggedIn"));
    QCOMPARE(m_me->await({{"cmd", "shown"}, {"path", "mainFrame"}}, true, 60000), QStringLiteral("true"));

    // A friend each way; the peer's request to the user stays a notification.
    QVERIFY(m_peer->act({{"cmd", "addfriend"}, {"uri", MeUri}}));
    QVERIFY(m_me->act({{"cmd", "addfriend"}, {"uri", PeerUri}}));
    // A friend request that waits for the user's answer.
    QVERIFY(m_stranger->act({{"cmd", "addfriend"}, {"uri", MeUri}}));
    // A channel visited and left: a recent conversation.
    QVERIFY(m_me->act({{"cmd", "join"}, {"uri", RecentUri}}));
    QCOMPARE(m_me->await({{"cmd", "participants"}, {"uri", RecentUri}}, MeUri, 60000), MeUri);
    QVERIFY(m_me->act({{"cmd", "send"}, {"uri", RecentUri}, {"text", "passing by"}}));
    QVERIFY(m_me->act({{"cmd", "leave"}, {"uri", RecentUri}}));
    // A channel both joined, with lines, and a private chat with lines.
    QVERIFY(m_me->act({{"cmd", "join"}, {"uri", ChannelUri}}));
    QVERIFY(m_peer->act({{"cmd", "join"}, {"uri", ChannelUri}}));
    const QString both = MeUri + QLatin1Char(',') + PeerUri;
    QCOMPARE(m_me->await({{"cmd", "participants"}, {"uri", ChannelUri}}, both, 60000), both);
    QVERIFY(m_me->act({{"cmd", "send"}, {"uri", ChannelUri}, {"text", "hello channel"}}));
    QVERIFY(m_peer->act({{"cmd", "send"}, {"uri", ChannelUri}, {"text", "hello back"}}));
    QVERIFY(m_peer->act({{"cmd", "chat"}, {"uri", MeUri}}));
    QVERIFY(m_peer->act({{"cmd", "send"}, {"uri", MeUri}, {"text", "a private line"}}));
    QCOMPARE(m_me->await({{"cmd", "lines"}, {"uri", PeerUri}, {"contains", "private"}}, "a private line", 60000),
             QStringLiteral("a private line"));
    QCOMPARE(m_me->await({{"cmd", "lines"}, {"uri", ChannelUri}, {"contains", "back"}}, "hello back", 60000),
             QStringLiteral("hello back"));

    // A channel of the user's own in the channel tree, made in its editor,
    // which the peer joins too.
    QVERIFY(click("mainFrame/channelsTile"));
    QVERIFY(click("mainFrame/createChannelButton"));
    QVERIFY(ready("channelSettings/nameField"));
    QVERIFY(m_me->act({{"cmd", "type"}, {"path", "channelSettings/nameField"}, {"text", OwnChannel}}));
    QVERIFY(click("channelSettings/saveButton"));
    const QJsonObject names{{"cmd", "rows"}, {"list", "permanentConversations"}, {"role", "displayName"}};
    QVERIFY(m_me->await(names, OwnChannel, 60000, true).contains(OwnChannel));
    const int row = m_me->get(names).toString().split(QLatin1Char(',')).indexOf(OwnChannel);
    const QString owned = m_me->get({{"cmd", "rows"}, {"list", "permanentConversations"}, {"role", "sipURI"}})
                              .toString()
                              .section(QLatin1Char(','), row, row);
    QVERIFY2(owned.startsWith("sip:"), qPrintable(owned));
    QVERIFY(m_peer->act({{"cmd", "join"}, {"uri", owned}}));
    // The stranger's request has reached the user (type 2: a friend request).
    QVERIFY(m_me->await({{"cmd", "notifications"}}, "sip:u-1003@", 120000, true).contains("sip:u-1003@"));
}

void EveryControlTest::init()
{
    QVERIFY(m_me);
    m_logFrom = QFileInfo(logPath()).size();
}

void EveryControlTest::cleanup()
{
    // The program still answers (a barrier behind everything pressed), and
    // its log and error output since the test began show no fault.
    const QByteArray function(QTest::currentTestFunction());
    const bool ending = function == "signOutAndExit" || function == "endWhileWindowsLoad";
    if (!ending)
        QVERIFY2(m_me->act({{"cmd", "alive"}}), "the program stopped answering");
    const QStringList faults = e2e::faults(e2e::readLog(logPath(), m_logFrom), m_allowed);
    QFile stderrLog(m_me->path("stderr.log"));
    QVERIFY(stderrLog.open(QIODevice::ReadOnly));
    const QByteArray errors = stderrLog.readAll();
    QVERIFY2(!errors.contains("Sanitizer"), errors.constData());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    if (QTest::currentTestFailed()) {
        m_root->setAutoRemove(false);
        qInfo("The clients' folders are kept in %s", qPrintable(m_root->path()));
    }
}

void EveryControlTest::cleanupTestCase()
{
    m_windowsPressed.removeDuplicates();
    qInfo("Windows pressed: %s", qPrintable(m_windowsPressed.join(QStringLiteral(", "))));
    m_stranger.reset();
    m_peer.reset();
    m_me.reset();
    m_gateway.reset();
}

void EveryControlTest::showMainFrame()
{
    // Its own close button hides it to the tray; starting the program again
    // brings it back, as for a person.
    if (m_me->get({{"cmd", "shown"}, {"path", "mainFrame"}}).toBool())
        return;
    QVERIFY(m_me->startAgain());
    QCOMPARE(m_me->await({{"cmd", "shown"}, {"path", "mainFrame"}}, true, 30000), QStringLiteral("true"));
}

void EveryControlTest::channelWindows()
{
    // The user's own channel: its settings, its details, an
    // invitation by e-mail, a subchannel's settings; and the channel search.
    const QString row = QStringLiteral("channelsPane/channelRow");
    pickAndPress("channelsTile", row, OwnChannel, "editChannel", QString(), "channelSettings");
    pickAndPress("channelsTile", row, OwnChannel, "viewInfo", QString(), "channelDetails");
    pickAndPress("channelsTile", row, OwnChannel, "shareMenu", "shareEmail", "InviteFriendsViaEmail.qml");
    pickAndPress("channelsTile", row, OwnChannel, "addSubchannel", QString(), "channelSettings");
    showMainFrame();
    QVERIFY(click("mainFrame/channelsTile"));
    QVERIFY(click("mainFrame/findChannelsButton"));
    QVERIFY(pressOtherWindows().contains("FindChannels.qml"));
}

void EveryControlTest::contactWindows()
{
    // The friend's profile and chat log, a new contact group, and friends
    // found and invited from the contacts' own menu.
    const QString row = QStringLiteral("contactsPane/contactRow");
    pickAndPress("contactsTile", row, "Bob", "viewProfile", QString(), "UserDetails.qml");
    // A chat's log is listed once the chat has ended.
    QVERIFY(m_me->act({{"cmd", "leave"}, {"uri", PeerUri}}));
    QVERIFY(click("mainFrame/contactsTile"));
    QElapsedTimer clock;
    clock.start();
    while (!m_me->act(
        {{"cmd", "pick"}, {"path", "mainFrame/contactRow"}, {"containing", "Bob"}, {"entry", "viewLogsMenu"}}))
        QVERIFY2(clock.elapsed() < 120000, "no chat log listed for the friend");
    // The window loads its QML apart, and shows once it has.
    QCOMPARE(m_me->await({{"cmd", "shown"}, {"path", "ChatLog.qml"}}, true, 30000), QStringLiteral("true"));
    QVERIFY(pressOtherWindows().contains("ChatLog.qml"));
    showMainFrame();
    QVERIFY(click("mainFrame/contactsTile"));
    QVERIFY(click("mainFrame/addGroupButton"));
    QVERIFY(!pressOtherWindows().isEmpty());
    showMainFrame();
    QVERIFY(click("mainFrame/contactsTile"));
    const QJsonObject reply =
        m_me->call({{"cmd", "choose"}, {"path", "mainFrame/friendHeaderMenu"}, {"skip", SessionEnders}}, 120000);
    QVERIFY2(reply.value("ok").toBool(), qPrintable(reply.value("error").toString()));
    const QStringList windows = pressOtherWindows();
    QVERIFY2(windows.contains("InviteFriendsViaEmail.qml") && windows.contains("FindUsers.qml"),
             qPrintable(windows.join(", ")));
}

void EveryControlTest::notificationsAndRecent()
{
    // The stranger's pending friend request: every control of its row and
    // each entry of its menu (accepting, declining, the sender's profile, a
    // chat with the sender).
    const QString row = QStringLiteral("notificationsArea/notificationRow");
    pickAndPress("contactsTile", row, "Carol", "viewSender", QString(), "UserDetails.qml");
    pickAndPress("contactsTile", row, "Carol", "chatWithSender", QString(), "conversationPane");
    // Accepting makes Carol a friend.
    pickAndPress("contactsTile", row, "Carol", "addFriend", QString(), QString());
    QVERIFY(m_me->await({{"cmd", "rows"}, {"list", "contacts"}, {"role", "displayName"}}, "arol", 60000, true)
                .contains("arol"));
    // The row's own controls and every entry of its menu, its deletion last.
    QStringList pressed;
    QVERIFY2(press("mainFrame", &pressed, "mainFrame/notificationsArea"), qPrintable(m_lastError));
    QVERIFY2(pressed.join(' ').contains("notificationRow"), qPrintable(pressed.join(", ")));
    pressOtherWindows();
    // The visited channel in the recent conversations.
    showMainFrame();
    QVERIFY(click("mainFrame/recentTile"));
    QVERIFY(m_me->await({{"cmd", "shown"}, {"path", "mainFrame/recentEntry"}}, true, 30000) == "true");
    pressed.clear();
    QVERIFY2(press("mainFrame", &pressed, "mainFrame/recentPane", FixtureEnders), qPrintable(m_lastError));
    QVERIFY2(pressed.join(' ').contains("recentEntry"), qPrintable(pressed.join(", ")));
    pressOtherWindows();
}

void EveryControlTest::diagnosticsAndWarnings()
{
    // The audio diagnostics: the report button with Ctrl held.
    showMainFrame();
    QVERIFY(ready("mainFrame/reportButton"));
    QVERIFY(m_me->act({{"cmd", "click"}, {"path", "mainFrame/reportButton"}, {"modifiers", int(Qt::ControlModifier)}}));
    QVERIFY(pressOtherWindows().contains("hiddenWindow"));
    // A call whose voice data a network blocks: the program warns.
    QVERIFY(m_me->act({{"cmd", "voicedatablocked"}}));
    QVERIFY(pressOtherWindows().contains("NetworkTrafficBlockedWarningDialog.qml"));
    // Deleting the own channel asks first; its Delete is pressed too.
    pickAndPress("channelsTile", "channelsPane/channelRow", OwnChannel, "deleteChannel", QString(),
                 "PermanentConversationDeleteConfirmDialog.qml");
}

void EveryControlTest::mainFramePanes()
{
    // Each pane's own controls (its rows and their menus): in the whole
    // frame, its header's tiles switch panes as they are pressed, hiding the
    // rest of the pane before it is reached.
    const QList<QPair<const char *, const char *>> panes{{"channelsTile", "channelsPane"},
                                                         {"contactsTile", "contactsPane"},
                                                         {"recentTile", "recentPane"},
                                                         {"addContactsTile", "addContactsPane"}};
    for (const auto &[tile, pane] : panes) {
        showMainFrame();
        QVERIFY2(click(QStringLiteral("mainFrame/") + tile), tile);
        QStringList inPane;
        QVERIFY2(press("mainFrame", &inPane, QStringLiteral("mainFrame/") + pane), qPrintable(m_lastError));
        QVERIFY2(!inPane.isEmpty(), pane);
        pressOtherWindows();
    }
}

void EveryControlTest::mainFrameWithEachPane()
{
    // The whole frame, header and all, with each pane shown in turn.
    for (const char *tile : {"channelsTile", "contactsTile", "recentTile", "addContactsTile"}) {
        showMainFrame();
        QVERIFY2(click(QStringLiteral("mainFrame/") + tile), tile);
        QStringList pressed;
        QVERIFY2(press("mainFrame", &pressed), qPrintable(m_lastError));
        QVERIFY2(!pressed.isEmpty(), tile);
        pressOtherWindows();
    }
}

void EveryControlTest::mainFrameMenus()
{
    for (const char *menu : {"mainFrame/localUserContextMenu", "mainFrame/presenceMenu", "mainFrame/skinMenu",
                             "mainFrame/notificationsHeaderMenu"}) {
        showMainFrame();
        QVERIFY2(choose(menu), qPrintable(QLatin1String(menu) + QLatin1String(": ") + m_lastError));
        pressOtherWindows();
    }
}

void EveryControlTest::settingsWindow()
{
    showMainFrame();
    QVERIFY(click("mainFrame/settingsButton"));
    QCOMPARE(m_me->await({{"cmd", "shown"}, {"path", "settingsWindow"}}, true, 30000), QStringLiteral("true"));
    pressOtherWindows();
}

void EveryControlTest::headerWindows()
{
    for (const char *button : {"mainFrame/reportButton", "mainFrame/avatar"}) {
        showMainFrame();
        if (ready(QString::fromLatin1(button)))
            QVERIFY(click(QString::fromLatin1(button)));
        pressOtherWindows();
    }
}

void EveryControlTest::doublePresses()
{
    // Windows of the main menu and the report window, every control of each
    // (and of the windows they open) pressed twice at once, close buttons
    // last; then the channels pane's controls likewise.
    showMainFrame();
    for (const char *entry : {"about", "tutorial", "generalSettings", "editProfile"}) {
        const QJsonObject reply =
            m_me->call({{"cmd", "choose"}, {"path", "mainFrame/localUserContextMenu"}, {"only", entry}}, 60000);
        QVERIFY2(reply.value("ok").toBool(), qPrintable(reply.value("error").toString()));
    }
    QVERIFY(click("mainFrame/reportButton"));
    const QJsonObject reply = m_me->call(
        {{"cmd", "pressothers"}, {"except", QJsonArray{"mainFrame"}}, {"skip", SessionEnders}, {"twice", true}},
        PressTimeout);
    QVERIFY2(reply.value("ok").toBool(), qPrintable(reply.value("error").toString()));
    QVERIFY2(reply.value("value").toArray().size() >= 4, QJsonDocument(reply).toJson().constData());
    showMainFrame();
    QVERIFY(click("mainFrame/channelsTile"));
    const QJsonObject pane = m_me->call({{"cmd", "press"},
                                         {"window", "mainFrame"},
                                         {"within", "mainFrame/channelsPane"},
                                         {"skip", SessionEnders},
                                         {"twice", true}},
                                        PressTimeout);
    QVERIFY2(pane.value("ok").toBool(), qPrintable(pane.value("error").toString()));
    pressOtherWindows();
}

void EveryControlTest::signOutAndExit()
{
    // Sign out from the local user's menu, with the pointer.
    showMainFrame();
    const QJsonObject reply =
        m_me->call({{"cmd", "choose"}, {"path", "mainFrame/localUserContextMenu"}, {"only", "logout"}}, 60000);
    QVERIFY2(reply.value("ok").toBool(), qPrintable(reply.value("error").toString()));
    QCOMPARE(m_me->await({{"cmd", "state"}}, "LoggedOut", 60000), QStringLiteral("LoggedOut"));
    QVERIFY(m_me->sendAndAwaitExit({"-quit"}));
}

void EveryControlTest::endWhileWindowsLoad()
{
    // The second user's program is ended by SIGTERM, and the third's by
    // "-quit" as a second start hands it over, each right after the click
    // that opens the settings window, before the window's loading is done.
    // Each ends in order with exit code 0, with no fault in what it logs
    // from then on or in its error output.
    const QList<QPair<Client *, const char *>> clients{{m_peer.get(), "sigterm"}, {m_stranger.get(), "quit"}};
    for (const auto &[client, ending] : clients) {
        QCOMPARE(client->await({{"cmd", "ready"}, {"path", "mainFrame/settingsButton"}}, true, 60000),
                 QStringLiteral("true"));
        const qint64 from = QFileInfo(logPath(client)).size();
        client->post({{"cmd", "click"}, {"path", "mainFrame/settingsButton"}, {"then", ending}});
        QVERIFY2(client->awaitExit(), ending);
        const QStringList faults = clientFaults(client, from);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }
}

QTEST_GUILESS_MAIN(EveryControlTest)
#include "tst_everycontrol.moc"
