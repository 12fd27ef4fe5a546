#pragma once

// TestControlServer: lets a test drive and read a running client. Built only
// into the test build of the program (tavri-controlled), never into tavri.
//
// Listens on the local socket named by TAVRI_TEST_CONTROL and prints
// "CONTROL READY" on stdout once it does. Each request is one line of JSON
// with a "cmd"; each answer is one line of JSON with "ok" and, for queries,
// "value". Actions: login, logout, presence, addfriend, join, send, leave,
// kick, chat, pttsetup, ptt. Queries: state, peerpresence, participants,
// speaking, lines (of a conversation, found or opened), shownlines (the
// chat lines its window draws, as plain text), notifications (every
// notification as "type:state:sender"), mediadisconnects (the media
// disconnects asked of the voice SDK so far),
// removal (the reason of the last participant removed for one), disconnect,
// states (every login state entered so far, in order), alerts (the text of
// every desktop alert about a notification that this run raised, one a
// line). Action removefriend ("uri") undoes addfriend.
//
// The interface is driven as a user would drive it: items are named by a path of objectNames
// ("mainFrame/settingsButton"), looked for in every visible Qt Quick window (with "uri", in that
// conversation's window alone), and get Qt's test input.
// Actions: click, type ("text" into the item, given the focus first), key (a Qt::Key name without
// "Key_", such as "Return", with any "modifiers" as "Control+Shift"), trigger (a menu entry). Queries: shown (the item
// is visible in a visible window), ready (it can take input: shown, enabled and not fading in or out), property ("name"
// of the object, texts as text), rows ("role" of every row of the local user's list "list"), user (the local user's
// property "name"), windows (the QML type of every visible window but pop-ups).
//
// "press" presses every visible, enabled control (mouse area) of the window "window" (its own or its root
// item's objectName) once, with the left button and, where it takes one, the right; the controls named
// in "skip" (or inside one so named) are left alone, and those named "close…" are pressed last. A menu
// that a press opens has each of its entries chosen in turn (opened again by the same press each time), and a modal
// dialog is shut as it shows. Its value lists the controls pressed. "pressothers" does the same for every window shown
// but those named in "except", then for those the presses opened, each once; its value lists each window (by root
// objectName or QML file) with its controls. "choose" clicks the control at "path" ("button": "right" for a right
// click) and clicks each entry of the menu it opens (and of its submenus) in the pop-up, opening it again by the same
// click for each, skipping those named in "skip" (or only the one named "only"). "alive" answers while the program
// runs.
//
// After each press, the controls it showed (a page, a list, an overlay) are pressed next, and a submenu's entries are
// chosen through its row. "reached" lists, sorted, each window ("window " and its QML type), page ("page " and the
// objectName, ending in "Page", of an item a pressed control is in), tab ("tab " and a pressed control's objectName
// ending in "Tab" and a number) and menu ("menu " and its QML type) that presses and picks reached; with "clear" the
// record starts anew. "shownnamed" lists the shown items of "window" whose objectName ends with "suffix";
// "voicestate" is a conversation's voice state.
//
// "pressothers" with "twice" gives each control two presses at once. "press" with "within" (a path) presses only the
// controls inside that item. "pick" right-clicks the row named by the last name of "path" (in the window named first)
// whose text holds "containing", and chooses the entry "entry" of the context menu that opens (an entry that is a
// submenu: its entry "sub", or its first); with "entries" it chooses none and its value names the menu's
// visible, enabled entries (objectNames, comma-separated) in order. "click" takes "modifiers" (Qt::KeyboardModifiers as
// a number) and "double" (true: a double-click). "hover" brings the pointer to rest, pressing nothing, on the item
// "child" of the row that "pick" would right-click. "voicedatablocked" reports a call whose voice data is blocked, as
// the call statistics do.
//
// "await" repeats a query until its value equals "value" (or with "contains", holds it as text) or
// "timeout" ms pass, and answers with the last value either way.
//
// Each press waits, before the next, for every shown window to draw a frame (its items laid out, a
// list's new rows made), and each click for the window manager to have mapped every shown window
// first. A menu entry whose click did not fire it, and a control whose menu did not open, are clicked
// again up to twice more (as a person would, when a window that shows on its own shuts the menu);
// each such click is logged with the windows and the focus at the time, and an answer whose command
// needed one carries "retries": {"entry": n, "open": m}.

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QStringList>

class Conversation;
class QLocalServer;
class QLocalSocket;
class QQuickItem;
class QQuickWindow;
class QWindow;

class TestControlServer : public QObject
{
    Q_OBJECT
public:
    explicit TestControlServer(QObject *parent = nullptr);
    bool listen(const QString &name, QString *error);

private:
    void onConnection();
    void onReadable(QLocalSocket *socket);
    void answer(QLocalSocket *socket, QJsonObject reply);
    QJsonObject run(const QJsonObject &command);
    QJsonObject pressAll(const QJsonObject &command);
    QJsonObject pressOthers(const QJsonObject &command);
    QJsonArray pressWindow(QQuickWindow *window, const QSet<QString> &skip, QQuickItem *within = nullptr);
    QJsonObject pick(const QJsonObject &command);
    QJsonObject hover(const QJsonObject &command);
    QJsonArray chooseFromPopup(QPointer<QQuickItem> item, Qt::MouseButton button, const QSet<QWindow *> &before,
                               const QSet<QString> &skip, const QString &only = QString(),
                               const QList<QPointer<QObject>> &trail = {});
    // Notes the page a pressed control is on and the tab it is, if any.
    void notePlace(QQuickItem *item);
    QJsonObject chooseAll(const QJsonObject &command);
    // Notes a window, page, tab or menu reached by a press, for "reached".
    void reach(const QString &kind, const QString &name);
    void await(QLocalSocket *socket, const QJsonObject &command);
    Conversation *conversation(const QJsonObject &command, bool create);

    QLocalServer *m_server;
    QHash<QString, QPair<int, QString>> m_disconnects; // conversation id: reason code and text
    QHash<QString, QString> m_removals;
    QStringList m_states;  // every login state entered, in order
    QStringList m_alerts;  // every desktop alert text the local user raised, in order
    bool m_twice = false;  // each press given twice at once
    QStringList m_reached; // "window …", "page …", "tab …", "menu …", in the order first reached
    // The clicks of the command under way made again: on a menu entry that
    // did not fire, and on a control whose menu did not open.
    int m_entryRetries = 0;
    int m_openRetries = 0;
};
