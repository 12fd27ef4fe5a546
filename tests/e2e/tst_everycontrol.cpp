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
#include <QRegularExpression>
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
// (CTest gives each desktop function 600 s), so that a hang is reported as
// such.
constexpr int PressTimeout = 500000;

// Controls that end the session: pressed only by the last test.
const QJsonArray SessionEnders{"logout", "exit"};

// The windows the fixture leaves open beside the main frame (the first-run
// tutorial, the joined channel's window and what its controls open, the
// survey its voice button's calls raise) and the joined channel's menu:
// reached by every function that presses the other windows.
const QStringList LeftOpen{"menu JoinedChannelContextMenu", "window ConversationPane", "window FindUsers",
                           "window PostCallSurvey", "window Tutorial"};

// What the whole main frame's presses reach, with any pane shown.
const QStringList WholeFrame = QStringList{"menu DMenu ownerMenu",
                                           "menu FriendHeaderContextMenu",
                                           "menu LocalUserContextMenu",
                                           "menu Menu",
                                           "menu OwnedChannelsHeaderContextMenu",
                                           "menu PresenceStatusMenu",
                                           "menu SkinMenu",
                                           "page generalPage",
                                           "tab listTab0",
                                           "tab listTab1",
                                           "tab listTab2",
                                           "window AboutDialog",
                                           "window AddContactGroup",
                                           "window ChannelDetails",
                                           "window ChannelSettings",
                                           "window EditPresenceMessages",
                                           "window FindChannels",
                                           "window InviteFriendsViaEmail",
                                           "window MainFrame",
                                           "window PermanentConversationDeleteConfirmDialog",
                                           "window ReportIssue",
                                           "window SettingsWindow",
                                           "window UserDetails"};

// What the main frame's panes open. The walk over the whole frame presses
// the tiles before the panes' rows, so the pane shown at its start has been
// hidden by a later tile by the time the walk comes to that pane's rows:
// they are reached from the frame shown with another pane.
const QStringList ChannelsPane{"menu DMenu ownerMenu",
                               "menu Menu",
                               "menu OwnedChannelsHeaderContextMenu",
                               "tab listTab0",
                               "tab listTab1",
                               "tab listTab2",
                               "window ChannelDetails",
                               "window ChannelSettings",
                               "window FindChannels",
                               "window PermanentConversationDeleteConfirmDialog",
                               "window UserDetails"};
const QStringList ContactsPane{"menu FriendHeaderContextMenu", "window AddContactGroup",
                               "window InviteFriendsViaEmail"};

QStringList without(QStringList names, const QStringList &gone)
{
    for (const QString &name : gone)
        names.removeAll(name);
    return names;
}

// What each function reaches: the windows, settings pages, tabs and menus
// (by their QML types and objectNames) that its presses and right-clicks
// open. A window that stops opening fails the function, and a window of the
// program that no list names fails everyWindowReached, until the lists say
// so. ("menu Menu" is a drop-down list's.)
const QHash<QString, QStringList> Reaches{
    {"channelWindows",
     LeftOpen
         + QStringList{"menu DMenu ownerMenu", "menu Menu", "menu ParticipantContextMenu",
                       "menu PermanentConversationItemContextMenu", "tab listTab0", "tab listTab1", "tab listTab2",
                       "window ChannelDetails", "window ChannelSettings", "window FindChannels",
                       "window InviteFriendsViaEmail", "window ParticipantsPopup", "window UserDetails"}},
    {"contactWindows",
     LeftOpen
         + QStringList{"menu FriendContextMenu", "menu FriendHeaderContextMenu", "menu ParticipantContextMenu",
                       "window AddContactGroup", "window ChannelDetails", "window ChatLog",
                       "window InviteFriendsViaEmail", "window UserDetails"}},
    {"notificationsAndRecent", LeftOpen
                                   + QStringList{"menu NotificationContextMenu", "menu ParticipantContextMenu",
                                                 "menu RecentActivityEntryContextMenu", "window ChannelDetails",
                                                 "window ChatLog", "window MainFrame", "window UserDetails"}},
    {"diagnosticsAndWarnings",
     LeftOpen
         + QStringList{"menu PermanentConversationItemContextMenu", "window ChannelPasswordRequested",
                       "window HiddenWindow", "window NetworkTrafficBlockedWarningDialog",
                       "window PermanentConversationDeleteConfirmDialog"}},
    {"mainFramePanes",
     LeftOpen
         + QStringList{"menu DMenu ownerMenu", "menu FriendHeaderContextMenu", "menu Menu",
                       "menu OwnedChannelsHeaderContextMenu", "tab listTab0", "tab listTab1", "tab listTab2",
                       "window AddContactGroup", "window ChannelDetails", "window ChannelSettings",
                       "window FindChannels", "window InviteFriendsViaEmail", "window MainFrame",
                       "window PermanentConversationDeleteConfirmDialog", "window UserDetails"}},
    {"mainFrameWithChannels", LeftOpen + without(WholeFrame, ChannelsPane)},
    {"mainFrameWithContacts",
     LeftOpen + without(WholeFrame, ContactsPane) + QStringList{"menu NotificationsHeaderContextMenu"}},
    {"mainFrameWithRecent", LeftOpen + WholeFrame},
    {"mainFrameWithAdd", LeftOpen + WholeFrame},
    {"mainFrameMenus",
     LeftOpen
         + QStringList{"menu LocalUserContextMenu", "menu Menu", "menu NotificationsHeaderContextMenu",
                       "menu OwnedChannelsHeaderContextMenu", "menu PresenceStatusMenu", "menu SkinMenu",
                       "page generalPage", "tab listTab0", "tab listTab1", "tab listTab2", "window AboutDialog",
                       "window ChannelSettings", "window EditPresenceMessages", "window SettingsWindow"}},
    {"settingsPages", LeftOpen
                          + QStringList{"page audioPage", "page generalPage", "page profilePage", "page soundsPage",
                                        "window SettingsWindow"}},
    {"postCallSurvey", LeftOpen + QStringList{}},
    {"headerWindows", LeftOpen + QStringList{"page generalPage", "window ReportIssue", "window SettingsWindow"}},
    {"doublePresses",
     LeftOpen
         + QStringList{"menu DMenu ownerMenu", "menu LocalUserContextMenu", "menu Menu",
                       "menu OwnedChannelsHeaderContextMenu", "menu ParticipantContextMenu", "menu PresenceStatusMenu",
                       "page generalPage", "tab listTab0", "tab listTab1", "tab listTab2", "window AboutDialog",
                       "window ChannelDetails", "window ChannelSettings", "window FindChannels", "window MainFrame",
                       "window PermanentConversationDeleteConfirmDialog", "window ReportIssue", "window SettingsWindow",
                       "window UserDetails"}},
    {"signOutAndExit", {"menu LocalUserContextMenu", "menu PresenceStatusMenu", "window Login"}},
    {"endWhileWindowsLoad", {}},
};

// What no function reaches yet, each with the reason. Any other window or
// menu that none reaches fails the check of the whole list, and so does one
// named here that a function reaches after all.
const QHash<QString, QString> NotReached{};

// Prints how often the program's control server clicked again, where a
// person would too: a menu entry whose click did not reach it, and a control
// whose menu did not open. Its log says why each time.
QJsonObject noteRetries(const QJsonObject &reply)
{
    const QJsonObject retries = reply.value("retries").toObject();
    if (!retries.isEmpty())
        qInfo("Clicked again: %d menu entries, %d menus not opened", retries.value("entry").toInt(),
              retries.value("open").toInt());
    return reply;
}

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
    void mainFrameWithChannels();
    void mainFrameWithContacts();
    void mainFrameWithRecent();
    void mainFrameWithAdd();
    void mainFrameMenus();
    void settingsPages();
    void postCallSurvey();
    void headerWindows();
    void doublePresses();
    void signOutAndExit();
    void endWhileWindowsLoad();
    void everyWindowReached();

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
    // Clicks the control at `opener` (with the right button when `right`)
    // and chooses every entry of the menu it opens, or only `only`.
    bool choose(const QString &opener, bool right = false, const QString &only = QString());
    // Presses every window shown beside the main frame (and those in
    // `except`), and those they open, each once.
    QStringList pressOtherWindows(const QJsonArray &skip = SessionEnders, const QJsonArray &except = {});
    // What the presses have reached since the function began (see Reaches).
    QStringList reached();
    // Fails when what the presses reached is not what Reaches lists.
    void checkReached();
    // Shows the settings window, from the main frame's button.
    void showSettings();
    // Only the check of the list of windows runs: no clients are needed.
    static bool listOnly();
    // Makes a channel in the client's channel editor, as its user would;
    // its address, or what went wrong.
    static QString makeChannel(Client *client, const QString &name, const QString &password = QString());
    QString logPath(const Client *client = nullptr) const;
    // The faults in a client's log since `from` and in its error output.
    QStringList clientFaults(const Client *client, qint64 from = 0) const;
    void showMainFrame();
    // Waits for the rows of the pane that `tile` shows, where they load apart.
    void awaitRows(const QString &tile);
    // Presses the whole main frame with each of these tiles' panes shown.
    void mainFrameWith(const QString &tile);

    std::unique_ptr<QTemporaryDir> m_root;
    // Set once the shared setup is through: a setup that failed keeps the
    // clients' folders too.
    bool m_setUp = false;
    std::unique_ptr<e2e::Gateway> m_gateway;
    std::unique_ptr<Client> m_me;
    std::unique_ptr<Client> m_peer;
    std::unique_ptr<Client> m_stranger;
    QStringList m_allowed;
    // The address of the user's own channel, OwnChannel.
    QString m_ownChannel;
    qint64 m_logFrom = 0;
    QString m_lastError;
};

QString EveryControlTest::makeChannel(Client *client, const QString &name, const QString &password)
{
    const auto click = [client](const QString &path) {
        return client->await({{"cmd", "ready"}, {"path", path}}, true, 30000) == "true"
               && client->act({{"cmd", "click"}, {"path", path}});
    };
    const auto type = [client](const QString &path, const QString &text) {
        return client->await({{"cmd", "ready"}, {"path", path}}, true, 30000) == "true"
               && client->act({{"cmd", "type"}, {"path", path}, {"text", text}});
    };
    // A password goes with the access "Password protected", the entry after
    // "Public" in the access list.
    const auto protect = [&] {
        return client->await({{"cmd", "ready"}, {"path", "channelSettings/accessBox"}}, true, 30000) == "true"
               && client->act({{"cmd", "key"}, {"path", "channelSettings/accessBox"}, {"key", "Down"}})
               && type("channelSettings/passwordField", password);
    };
    if (!click("mainFrame/channelsTile") || !click("mainFrame/createChannelButton")
        || !type("channelSettings/nameField", name) || (!password.isEmpty() && !protect())
        || !click("channelSettings/saveButton"))
        return QStringLiteral("the channel editor did not take %1").arg(name);
    const QJsonObject names{{"cmd", "rows"}, {"list", "permanentConversations"}, {"role", "displayName"}};
    if (!client->await(names, name, 60000, true).contains(name))
        return QStringLiteral("no channel %1 listed").arg(name);
    const int row = client->get(names).toString().split(QLatin1Char(',')).indexOf(name);
    return client->get({{"cmd", "rows"}, {"list", "permanentConversations"}, {"role", "sipURI"}})
        .toString()
        .section(QLatin1Char(','), row, row);
}

QString EveryControlTest::logPath(const Client *client) const
{
    return (client ? client : m_me.get())->logPath();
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
    const QJsonObject reply = noteRetries(m_me->call(command, PressTimeout));
    m_lastError = reply.value("error").toString();
    if (pressed)
        for (const QJsonValue &name : reply.value("value").toArray())
            *pressed << name.toString();
    return reply.value("ok").toBool();
}

bool EveryControlTest::choose(const QString &opener, bool right, const QString &only)
{
    if (!ready(opener)) {
        m_lastError = opener + QStringLiteral(" is not shown");
        return false;
    }
    QJsonObject command{{"cmd", "choose"}, {"path", opener}, {"skip", SessionEnders}};
    if (right)
        command.insert("button", "right");
    if (!only.isEmpty())
        command.insert("only", only);
    const QJsonObject reply = noteRetries(m_me->call(command, PressTimeout));
    m_lastError = reply.value("error").toString();
    return reply.value("ok").toBool();
}

QStringList EveryControlTest::reached()
{
    QStringList names;
    for (const QJsonValue &name : m_me->call({{"cmd", "reached"}}).value("value").toArray())
        names << name.toString();
    return names;
}

void EveryControlTest::checkReached()
{
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    // A function missing from the list fails, showing what it reached.
    QStringList expected = Reaches.value(function);
    expected.sort();
    const QStringList got = reached();
    QStringList missing;
    // What the shared setup leaves open is reached when a function's
    // presses come to it, which depends on what they closed first: it
    // counts for everyWindowReached, not as a miss.
    for (const QString &name : qAsConst(expected))
        if (!got.contains(name) && !LeftOpen.contains(name))
            missing << name;
    // More may open than listed, where a press lands while the program is
    // still busy with the one before (a row's details still on their way):
    // said, not failed. A window that no list names at all fails
    // everyWindowReached.
    QStringList unlisted;
    for (const QString &name : got)
        if (!expected.contains(name))
            unlisted << name;
    if (!unlisted.isEmpty())
        qInfo("Reached but not listed: %s", qPrintable(unlisted.join(QStringLiteral(", "))));
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not reached: %1").arg(missing.join(QStringLiteral(", ")))));
}

bool EveryControlTest::listOnly()
{
    return QCoreApplication::arguments().mid(1) == QStringList{QStringLiteral("everyWindowReached")};
}

QStringList EveryControlTest::pressOtherWindows(const QJsonArray &skip, const QJsonArray &except)
{
    QJsonArray others = except;
    others.append("mainFrame");
    const QJsonObject reply =
        noteRetries(m_me->call({{"cmd", "pressothers"}, {"except", others}, {"skip", skip}}, PressTimeout));
    QStringList windows;
    for (const QJsonValue &window : reply.value("value").toArray())
        windows << window.toObject().value("window").toString();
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
    const QJsonObject reply = noteRetries(m_me->call(
        {{"cmd", "pick"}, {"path", "mainFrame/" + row}, {"containing", containing}, {"entry", entry}, {"sub", sub}},
        60000));
    QVERIFY2(reply.value("ok").toBool(), qPrintable(entry + ": " + reply.value("error").toString()));
    const QStringList windows = pressOtherWindows(FixtureEnders);
    QVERIFY2(window.isEmpty() || windows.contains(window), qPrintable(entry + " opened " + windows.join(", ")));
}

void EveryControlTest::initTestCase()
{
    if (listOnly())
        return;
    // A local socket's path holds at most 107 bytes, and each client's
    // sockets lie three folders below the root: where the temporary folder's
    // path is too long for that, the root goes to the system's own.
    const QString longestSocket = QStringLiteral("/everycontrol-XXXXXX/stranger/runtime/Ostrel_tavri-0");
    const QString base =
        QDir::tempPath().size() + longestSocket.size() > 107 ? QStringLiteral("/tmp") : QDir::tempPath();
    m_root = std::make_unique<QTemporaryDir>(base + QStringLiteral("/everycontrol-XXXXXX"));
    m_root->setAutoRemove(qEnvironmentVariableIsEmpty("TAVRI_KEEP_E2E"));
    QString allowError;
    m_allowed = e2e::readAllowList(tavritest::location(TAVRI_E2E_ALLOWED_CRITICALS), &allowError);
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
    m_ownChannel = makeChannel(m_me.get(), OwnChannel);
    QVERIFY2(m_ownChannel.startsWith("sip:"), qPrintable(m_ownChannel));
    QVERIFY(m_peer->act({{"cmd", "join"}, {"uri", m_ownChannel}}));
    QVERIFY(m_peer->await({{"cmd", "participants"}, {"uri", m_ownChannel}}, PeerUri, 60000, true).contains(PeerUri));
    // The stranger's request has reached the user (type 2: a friend request).
    QVERIFY(m_me->await({{"cmd", "notifications"}}, "sip:u-1003@", 120000, true).contains("sip:u-1003@"));
    m_setUp = true;
}

void EveryControlTest::init()
{
    if (listOnly())
        return;
    QVERIFY(m_me);
    m_logFrom = QFileInfo(logPath()).size();
    // What the fixture's own clicks opened is not the function's.
    QVERIFY(m_me->act({{"cmd", "reached"}, {"clear", true}}));
}

void EveryControlTest::cleanup()
{
    // The program still answers (a barrier behind everything pressed), and
    // its log and error output since the test began show no fault.
    const QByteArray function(QTest::currentTestFunction());
    if (listOnly())
        return;
    // The clients' folders stay for a look at a failure, whichever check failed.
    const std::shared_ptr<void> keep(nullptr, [this](void *) {
        if (QTest::currentTestFailed()) {
            m_root->setAutoRemove(false);
            qInfo("The clients' folders are kept in %s", qPrintable(m_root->path()));
        }
    });
    const bool ending = function == "signOutAndExit" || function == "endWhileWindowsLoad";
    if (!ending) {
        QVERIFY2(m_me->act({{"cmd", "alive"}}), "the program stopped answering");
        if (!QTest::currentTestFailed())
            checkReached();
    }
    const QStringList faults = e2e::faults(e2e::readLog(logPath(), m_logFrom), m_allowed);
    QFile stderrLog(m_me->path("stderr.log"));
    QVERIFY(stderrLog.open(QIODevice::ReadOnly));
    const QByteArray errors = stderrLog.readAll();
    QVERIFY2(!errors.contains("Sanitizer"), errors.constData());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

void EveryControlTest::cleanupTestCase()
{
    if (m_root && !m_setUp) {
        m_root->setAutoRemove(false);
        qInfo("The setup failed; the clients' folders are kept in %s", qPrintable(m_root->path()));
    }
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
    // The user's own channel: its settings, its details, an invitation by
    // e-mail, a subchannel's settings; and the channel search.
    const QString row = QStringLiteral("channelsPane/channelRow");
    pickAndPress("channelsTile", row, OwnChannel, "editChannel", QString(), "channelSettings");
    pickAndPress("channelsTile", row, OwnChannel, "viewInfo", QString(), "channelDetails");
    pickAndPress("channelsTile", row, OwnChannel, "shareMenu", "shareEmail", "InviteFriendsViaEmail.qml");
    pickAndPress("channelsTile", row, OwnChannel, "addSubchannel", QString(), "channelSettings");
    showMainFrame();
    QVERIFY(click("mainFrame/channelsTile"));
    QVERIFY(click("mainFrame/findChannelsButton"));
    QVERIFY(pressOtherWindows().contains("FindChannels.qml"));
    // Who is in the channel shows while the pointer rests on its user
    // count, which the list shows for the channels the user is in.
    QVERIFY(m_me->act({{"cmd", "join"}, {"uri", m_ownChannel}}));
    const QString both = MeUri + QLatin1Char(',') + PeerUri;
    QVERIFY(m_me->await({{"cmd", "participants"}, {"uri", m_ownChannel}}, both, 60000, true).contains(both));
    showMainFrame();
    QVERIFY(click("mainFrame/channelsTile"));
    const QJsonObject hover{
        {"cmd", "hover"}, {"path", "mainFrame/channelRow"}, {"containing", OwnChannel}, {"child", "participantsArea"}};
    const QJsonObject hovered = m_me->call(hover, PressTimeout);
    QVERIFY2(hovered.value("ok").toBool(), qPrintable(hovered.value("error").toString()));
    QElapsedTimer showing;
    showing.start();
    while (!m_me->get({{"cmd", "windows"}}).toArray().contains(QStringLiteral("ParticipantsPopup")))
        QVERIFY2(showing.elapsed() < 30000, "the channel's users did not show");
    QVERIFY2(press("participantsPopup"), qPrintable(m_lastError));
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
    QVERIFY2(choose("mainFrame/contactsPane/paneTitleArea"), qPrintable(m_lastError));
    const QStringList windows = pressOtherWindows();
    QVERIFY2(windows.contains("InviteFriendsViaEmail.qml") && windows.contains("FindUsers.qml"),
             qPrintable(windows.join(", ")));
    // The new group's window last: it may stay open over the frame.
    showMainFrame();
    QVERIFY(click("mainFrame/contactsTile"));
    QVERIFY(click("mainFrame/addGroupButton"));
    // The window loads apart; left open, it would hold the frame's clicks.
    QElapsedTimer loading;
    loading.start();
    while (!m_me->get({{"cmd", "windows"}}).toArray().contains(QStringLiteral("AddContactGroup")))
        QVERIFY2(loading.elapsed() < 30000, "the new group's window did not open");
    QVERIFY(!pressOtherWindows().isEmpty());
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
    // Joining another user's channel that has a password asks for it.
    const QString locked = makeChannel(m_stranger.get(), QStringLiteral("Locked Room"), QStringLiteral("secret"));
    QVERIFY2(locked.startsWith("sip:"), qPrintable(locked));
    // One join asks once: the conversation joined by the bare address keeps
    // its open question when the channel's details come, whether they come
    // before or after the refused session ends.
    QVERIFY(m_me->act({{"cmd", "join"}, {"uri", locked}}));
    QCOMPARE(m_me->await({{"cmd", "shown"}, {"path", "channelPasswordRequested"}}, true, 60000),
             QStringLiteral("true"));
    QVERIFY2(press("channelPasswordRequested"), qPrintable("the password window not pressed: " + m_lastError));
    pressOtherWindows();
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
        awaitRows(tile);
        QStringList inPane;
        QVERIFY2(press("mainFrame", &inPane, QStringLiteral("mainFrame/") + pane), qPrintable(m_lastError));
        QVERIFY2(!inPane.isEmpty(), pane);
        pressOtherWindows();
    }
}

void EveryControlTest::awaitRows(const QString &tile)
{
    // The channel tree comes from the server after its tile is pressed: its
    // rows, and the menu each opens, are pressed once they are there.
    if (tile == QLatin1String("channelsTile"))
        QCOMPARE(m_me->await({{"cmd", "shown"}, {"path", "mainFrame/channelsPane/channelRow"}}, true, 30000),
                 QStringLiteral("true"));
}

// The whole frame, header and all, with each pane shown: one function for
// each, as each presses every control of the frame.
void EveryControlTest::mainFrameWithChannels()
{
    mainFrameWith(QStringLiteral("channelsTile"));
}

void EveryControlTest::mainFrameWithContacts()
{
    mainFrameWith(QStringLiteral("contactsTile"));
}

void EveryControlTest::mainFrameWithRecent()
{
    mainFrameWith(QStringLiteral("recentTile"));
}

void EveryControlTest::mainFrameWithAdd()
{
    mainFrameWith(QStringLiteral("addContactsTile"));
}

void EveryControlTest::mainFrameWith(const QString &tile)
{
    showMainFrame();
    QVERIFY2(click(QStringLiteral("mainFrame/") + tile), qPrintable(tile));
    awaitRows(tile);
    QStringList pressed;
    QVERIFY2(press("mainFrame", &pressed), qPrintable(m_lastError));
    QVERIFY2(!pressed.isEmpty(), qPrintable(tile));
    pressOtherWindows();
}

void EveryControlTest::mainFrameMenus()
{
    // The main frame's menus, each opened by the control a person clicks:
    // the frame's menu button, the user's name (presence), the skin button,
    // the notifications' title (with either button) and the channels' title.
    const QList<QPair<const char *, bool>> openers{{"mainFrame/contextMenuButton", false},
                                                   {"mainFrame/nameArea", false},
                                                   {"mainFrame/skinButton", false},
                                                   {"mainFrame/notificationsTitleArea", true}};
    for (const auto &[opener, right] : openers) {
        showMainFrame();
        QVERIFY2(choose(opener, right), qPrintable(QLatin1String(opener) + QLatin1String(": ") + m_lastError));
        pressOtherWindows();
    }
    showMainFrame();
    QVERIFY(click("mainFrame/channelsTile"));
    QVERIFY2(choose("mainFrame/channelsPane/paneTitleArea"), qPrintable(m_lastError));
    pressOtherWindows();
}

void EveryControlTest::showSettings()
{
    showMainFrame();
    if (m_me->get({{"cmd", "shown"}, {"path", "settingsWindow"}}).toBool())
        return;
    QVERIFY(click("mainFrame/settingsButton"));
    QCOMPARE(m_me->await({{"cmd", "shown"}, {"path", "settingsWindow"}}, true, 30000), QStringLiteral("true"));
}

void EveryControlTest::settingsPages()
{
    // Each page that the settings window lists, in turn: its entry in the
    // window's navigation shows it, and every control on it is pressed (a
    // page's Done closes the window: it is opened again for the next).
    QStringList pages;
    for (int entry = 0;; ++entry) {
        showSettings();
        const QString navigation = QStringLiteral("settingsWindow/navigation%1").arg(entry);
        if (!m_me->get({{"cmd", "shown"}, {"path", navigation}}).toBool())
            break;
        QVERIFY(click(navigation));
        const QString page =
            m_me->get({{"cmd", "shownnamed"}, {"window", "settingsWindow"}, {"suffix", "Page"}}).toString();
        QVERIFY2(!page.isEmpty() && !page.contains(QLatin1Char(',')) && !pages.contains(page),
                 qPrintable(navigation + " shows " + page));
        pages << page;
        QStringList pressed;
        QVERIFY2(press("settingsWindow", &pressed, "settingsWindow/" + page), qPrintable(m_lastError));
        QVERIFY2(!pressed.isEmpty(), qPrintable(page));
        pressOtherWindows(SessionEnders, {"settingsWindow"});
    }
    // The window's own controls: its navigation, title buttons and close.
    showSettings();
    QJsonArray skip = SessionEnders;
    for (const QString &page : qAsConst(pages))
        skip.append(page);
    QStringList pressed;
    QVERIFY2(press("settingsWindow", &pressed, QString(), skip), qPrintable(m_lastError));
    QVERIFY2(pressed.join(' ').contains("navigation"), qPrintable(pressed.join(", ")));
}

void EveryControlTest::postCallSurvey()
{
    // A call with the peer, ended by leaving the channel, counts towards the
    // survey; it shows after the calls it waits for.
    const auto surveyShown = [this] {
        return m_me->get({{"cmd", "windows"}}).toArray().contains(QStringLiteral("PostCallSurvey"));
    };
    const QString both = MeUri + QLatin1Char(',') + PeerUri;
    QVERIFY(m_me->act({{"cmd", "leave"}, {"uri", ChannelUri}}));
    for (int call = 0; call < 3 && !surveyShown(); ++call) {
        QCOMPARE(m_me->await({{"cmd", "participants"}, {"uri", ChannelUri}}, QString(), 60000), QString());
        QVERIFY(m_me->act({{"cmd", "join"}, {"uri", ChannelUri}}));
        QCOMPARE(m_me->await({{"cmd", "participants"}, {"uri", ChannelUri}}, both, 60000), both);
        QCOMPARE(m_me->await({{"cmd", "voicestate"}, {"uri", ChannelUri}}, 3, 60000), QStringLiteral("3"));
        QVERIFY(m_me->act({{"cmd", "leave"}, {"uri", ChannelUri}}));
    }
    QVERIFY2(surveyShown(), "no survey after three calls");
    QVERIFY(pressOtherWindows().contains("PostCallSurvey.qml"));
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
    for (const char *entry : {"about", "tutorial", "generalSettings", "editProfile"})
        QVERIFY2(choose("mainFrame/contextMenuButton", false, entry), qPrintable(entry + (": " + m_lastError)));
    QVERIFY(click("mainFrame/reportButton"));
    const QJsonObject reply = noteRetries(m_me->call(
        {{"cmd", "pressothers"}, {"except", QJsonArray{"mainFrame"}}, {"skip", SessionEnders}, {"twice", true}},
        PressTimeout));
    QVERIFY2(reply.value("ok").toBool(), qPrintable(reply.value("error").toString()));
    QVERIFY2(reply.value("value").toArray().size() >= 4, QJsonDocument(reply).toJson().constData());
    showMainFrame();
    QVERIFY(click("mainFrame/channelsTile"));
    const QJsonObject pane = noteRetries(m_me->call({{"cmd", "press"},
                                                     {"window", "mainFrame"},
                                                     {"within", "mainFrame/channelsPane"},
                                                     {"skip", SessionEnders},
                                                     {"twice", true}},
                                                    PressTimeout));
    QVERIFY2(pane.value("ok").toBool(), qPrintable(pane.value("error").toString()));
    pressOtherWindows();
}

void EveryControlTest::signOutAndExit()
{
    // Sign out from the local user's menu, with the pointer.
    showMainFrame();
    const QJsonObject reply = noteRetries(m_me->call(
        {{"cmd", "choose"}, {"path", "mainFrame/contextMenuButton"}, {"only", "logout"}, {"skip", QJsonArray{}}},
        60000));
    QVERIFY2(reply.value("ok").toBool(), qPrintable(reply.value("error").toString()));
    QCOMPARE(m_me->await({{"cmd", "state"}}, "LoggedOut", 60000), QStringLiteral("LoggedOut"));
    QCOMPARE(m_me->await({{"cmd", "shown"}, {"path", "login"}}, true, 30000), QStringLiteral("true"));
    // The login window the program shows again: every control of it but
    // its close button, which ends the program as a person's close of it
    // does; then the program still ends on "-quit".
    QStringList pressed;
    QJsonArray enders = SessionEnders;
    enders << QStringLiteral("closeButton");
    QVERIFY2(press("login", &pressed, QString(), enders), qPrintable(m_lastError));
    QVERIFY2(!pressed.isEmpty(), "no control of the login window pressed");
    checkReached();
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

void EveryControlTest::everyWindowReached()
{
    // The program's windows, read from its sources: each QML file that its
    // code loads into a window or its window table names, and each whose
    // root is a window itself; and its menus, the files of its menu folder.
    // Some function reaches each.
    QDir source = QFileInfo(tavritest::location(TAVRI_E2E_ALLOWED_CRITICALS)).absoluteDir();
    QVERIFY(source.cd(QStringLiteral("../..")));
    const QDir qml(source.filePath(QStringLiteral("qml/tavri")));
    QVERIFY2(qml.exists(), qPrintable(qml.path()));
    QStringList windows;
    static const QRegularExpression loaded(QStringLiteral(
        R"((?:(?:load\w*\([^;]*|const QUrl k\w*\()QStringLiteral\("(?:qrc:/QML/qml/tavri/)?|\{W::\w+,\s*")([\w/]+)\.qml")"));
    QDirIterator code(source.filePath(QStringLiteral("cpp")), {"*.cpp", "*.h"}, QDir::Files,
                      QDirIterator::Subdirectories);
    while (code.hasNext()) {
        QFile file(code.next());
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = loaded.globalMatch(text); match.hasNext();) {
            const QString name = match.next().captured(1);
            if (qml.exists(name + QStringLiteral(".qml")))
                windows << QStringLiteral("window ") + QFileInfo(name).fileName();
        }
    }
    QVERIFY2(!windows.isEmpty(), "no window loaded by the program's code");
    static const QRegularExpression rootElement(QStringLiteral(R"(^([A-Z][\w.]*)\s*\{)"),
                                                QRegularExpression::MultilineOption);
    QStringList menus;
    QDirIterator files(qml.path(), {"*.qml"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString root = rootElement.match(QString::fromUtf8(file.readAll())).captured(1);
        if (root == QLatin1String("Window"))
            windows << QStringLiteral("window ") + QFileInfo(file).baseName();
        if (QFileInfo(file).dir().dirName() == QLatin1String("menus"))
            menus << QStringLiteral("menu ") + QFileInfo(file).baseName();
    }
    QVERIFY2(!menus.isEmpty(), "no menu in the program's menu folder");
    QSet<QString> everyReach;
    for (const QStringList &reaches : Reaches)
        for (const QString &name : reaches)
            everyReach.insert(name);
    QStringList unreached;
    for (const QString &name : windows + menus)
        if (!everyReach.contains(name) && !NotReached.contains(name) && !unreached.contains(name))
            unreached << name;
    QVERIFY2(unreached.isEmpty(), qPrintable("reached by no function: " + unreached.join(QStringLiteral(", "))));
    for (auto it = NotReached.cbegin(); it != NotReached.cend(); ++it)
        QVERIFY2(!everyReach.contains(it.key()) && (windows + menus).contains(it.key()),
                 qPrintable(it.key() + " is reached, or no longer the program's, but still listed as not reached"));
}

QTEST_GUILESS_MAIN(EveryControlTest)
#include "tst_everycontrol.moc"
