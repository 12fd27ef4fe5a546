// TestControlServer: lets a test drive and read a running client.

#include "testcontrolserver.h"

#include "conversation.h"
#include "conversationlist.h"
#include "conversationmessage.h"
#include "conversationmessagelist.h"
#include "conversationparticipant.h"
#include "conversationparticipantlist.h"
#include "guardedinput.h"
#include "identityrealmmanager.h"
#include "localuser.h"
#include "notification.h"
#include "notificationlist.h"
#include "ostrelsdk_control.h"
#include "tavriapplication.h"
#include "tavriidentityrealm.h"
#include "tavriidentityrealmuser.h"

#include <QAbstractItemModel>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaEnum>
#include <QPointer>
#include <QQmlListReference>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

QString text(const QJsonObject &command, const char *key)
{
    return command.value(QLatin1String(key)).toString();
}

// The name of the program's push-to-talk binding: that of its last request
// to watch keys with some keys in it.
QByteArray pttBinding()
{
    for (int nth = oxc_request_count(OX_REQ_AUX_GLOBAL_MONITOR_KEYBOARD_MOUSE) - 1; nth >= 0; --nth) {
        const auto *r = reinterpret_cast<const ox_req_aux_global_monitor_keyboard_mouse_t *>(
            oxc_find_request(OX_REQ_AUX_GLOBAL_MONITOR_KEYBOARD_MOUSE, nth));
        if (r && r->key_count > 0 && r->binding_name)
            return QByteArray(r->binding_name);
    }
    return QByteArray();
}

// The first object below `root` (breadth first, over both object children
// and visual children, since a view's delegates are only the latter) whose
// objectName is `name`; a visible item wins over a hidden one.
QObject *findNamed(QObject *root, const QString &name)
{
    QList<QObject *> queue{root};
    QSet<QObject *> seen{root};
    QObject *hidden = nullptr;
    for (int i = 0; i < queue.size(); ++i) {
        QObject *object = queue.at(i);
        if (i > 0 && object->objectName() == name) {
            auto *item = qobject_cast<QQuickItem *>(object);
            if (!item || item->isVisible())
                return object;
            if (!hidden)
                hidden = object;
        }
        QList<QObject *> next = object->children();
        if (auto *item = qobject_cast<QQuickItem *>(object))
            for (QQuickItem *child : item->childItems())
                next << child;
        for (QObject *child : qAsConst(next))
            if (!seen.contains(child)) {
                seen.insert(child);
                queue << child;
            }
    }
    return hidden;
}

// A window's name for the report: its root item's objectName, else the
// file of its QML.
QString windowName(QQuickWindow *window)
{
    const QList<QQuickItem *> roots = window->contentItem()->childItems();
    if (!roots.isEmpty() && !roots.first()->objectName().isEmpty())
        return roots.first()->objectName();
    if (auto *view = qobject_cast<QQuickView *>(window))
        return view->source().fileName();
    return window->objectName();
}

// The object that a path of objectNames ("mainFrame/settingsButton") names:
// each name is looked for below the one before, the first in every visible
// Qt Quick window (and the window's own name may stand first), or in the
// window `within` alone.
QObject *findPath(const QString &path, QQuickWindow *within = nullptr)
{
    const QStringList names = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (names.isEmpty())
        return nullptr;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick || !quick->isVisible() || (within && quick != within))
            continue;
        // A window by its own name, or by its QML file's where its root item
        // has no name ("ChatLog.qml").
        const bool named = quick->objectName() == names.first() || windowName(quick) == names.first();
        QObject *found = named ? quick->contentItem() : findNamed(quick->contentItem(), names.first());
        for (int i = 1; found && i < names.size(); ++i)
            found = findNamed(found, names.at(i));
        if (found)
            return found;
    }
    return nullptr;
}

// The object at the command's "path": with a "uri", in the window of that
// conversation (where each conversation's window holds the same names), and
// none while that window is not shown.
QObject *commandPath(const QJsonObject &command)
{
    if (!command.contains(QLatin1String("uri")))
        return findPath(text(command, "path"));
    Conversation *conversation = TavriIdentityRealm::getInstance()->findConversation(text(command, "uri"));
    QQuickView *window = conversation ? conversation->conversationWindow() : nullptr;
    return window && window->isVisible() ? findPath(text(command, "path"), window) : nullptr;
}

// An item that a user can act on: shown in a visible window, enabled, and
// not fading in or out (it and every item above it fully opaque).
QQuickItem *inputItem(const QJsonObject &command)
{
    auto *item = qobject_cast<QQuickItem *>(commandPath(command));
    if (!item || !item->isVisible() || !item->isEnabled() || !item->window() || !item->window()->isVisible())
        return nullptr;
    for (QQuickItem *up = item; up; up = up->parentItem())
        if (up->opacity() < 1)
            return nullptr;
    return item;
}

// The chat view of a conversation's window, when the window is shown.
QQuickItem *chatView(Conversation *conversation)
{
    QQuickView *window = conversation->conversationWindow();
    if (!window || !window->isVisible())
        return nullptr;
    return qobject_cast<QQuickItem *>(findNamed(window->contentItem(), QStringLiteral("messageList")));
}

Qt::Key keyNamed(const QString &name)
{
    bool ok = false;
    const int key = QMetaEnum::fromType<Qt::Key>().keyToValue(("Key_" + name).toLatin1().constData(), &ok);
    return ok ? Qt::Key(key) : Qt::Key_unknown;
}

// The modifiers named as "Control+Shift" (Qt's names without "Modifier");
// false for a name Qt has not.
bool modifiersNamed(const QString &names, Qt::KeyboardModifiers *modifiers)
{
    *modifiers = Qt::NoModifier;
    for (const QString &name : names.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int modifier =
            QMetaEnum::fromType<Qt::KeyboardModifiers>().keyToValue((name + "Modifier").toLatin1().constData(), &ok);
        if (!ok)
            return false;
        *modifiers |= Qt::KeyboardModifier(modifier);
    }
    return true;
}

// The window whose own objectName, or whose name as windowName gives it, is
// `name`.
QQuickWindow *windowNamed(const QString &name)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick || !quick->isVisible())
            continue;
        if (quick->objectName() == name || windowName(quick) == name)
            return quick;
    }
    return nullptr;
}

// The row of a menu's pop-up that shows `entry`: the visible item that
// carries it (the pop-up's rows are a view's delegates, found only among
// visual children).
QQuickItem *menuRow(QQuickItem *item, QObject *entry)
{
    const QVariant carried = item->property("__menuItem");
    QObject *shown = carried.value<QObject *>();
    if (!shown && carried.userType() == qMetaTypeId<QJSValue>())
        shown = carried.value<QJSValue>().toQObject();
    if (shown == entry && item->isVisible() && item->width() > 0)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *row = menuRow(child, entry))
            return row;
    return nullptr;
}

// What a person can press: a mouse area, shown, taking input, not faded
// out, with its centre inside its window.
bool pressable(QQuickItem *item)
{
    if (!item || !item->inherits("QQuickMouseArea") || !item->isVisible() || !item->isEnabled() || !item->window()
        || !item->window()->isVisible() || item->width() <= 0 || item->height() <= 0)
        return false;
    for (QQuickItem *up = item; up; up = up->parentItem())
        if (up->opacity() <= 0)
            return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    return QRectF(QPointF(0, 0), QSizeF(item->window()->size())).contains(centre);
}

// A control's name for the report: the objectNames from the window down to it.
QString describe(QQuickItem *item)
{
    QStringList names;
    for (QQuickItem *up = item; up; up = up->parentItem())
        if (!up->objectName().isEmpty())
            names.prepend(up->objectName());
    return names.isEmpty() ? QString::fromLatin1(item->metaObject()->className()) : names.join(QLatin1Char('/'));
}

// A control as a person tells it apart: its names and where it shows, so
// that a row made again in the same place is the same control.
QString controlKey(QQuickItem *item)
{
    const QPoint at = item->mapToScene(QPointF(0, 0)).toPoint();
    return QStringLiteral("%1@%2,%3").arg(describe(item)).arg(at.x()).arg(at.y());
}

// A bound on the presses in one window, should its controls keep coming.
constexpr int MaxPressesPerWindow = 1000;

// A tab: a control named as one ("listTab2").
const QRegularExpression TabName(QStringLiteral("Tab\\d+$"));

void collectPressable(QQuickItem *item, QList<QPointer<QQuickItem>> *found)
{
    if (!item->isVisible())
        return;
    if (pressable(item))
        found->append(item);
    for (QQuickItem *child : item->childItems())
        collectPressable(child, found);
}

// Waits until each shown, exposed Qt Quick window has drawn a frame asked for
// now. A window lays out its items only as it prepares a frame (its polish):
// a list view makes the delegates of new rows, a positioner places its
// children, and a list's count follows its model, only then. What a person
// sees after an input is that frame; until it comes, the rows an input
// filled are not there to be pressed, and a control still stands where it
// was. A pop-up (a menu) is waited for from the moment it shows: it maps at
// once, the window manager having no say, and draws as it is exposed. Any
// other window not exposed yet is on its way through the window manager,
// and one that stops being shown or exposed draws nothing: neither is
// waited for.
void awaitFrames()
{
    QList<QPointer<QQuickWindow>> waiting;
    std::vector<QMetaObject::Connection> connections;
    auto pending = std::make_shared<QSet<QQuickWindow *>>();
    const auto popup = [](QWindow *window) { return (window->flags() & Qt::Popup) == Qt::Popup; };
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick || !quick->isVisible() || (!quick->isExposed() && !popup(quick)))
            continue;
        waiting << quick;
        pending->insert(quick);
        connections.push_back(
            QObject::connect(quick, &QQuickWindow::frameSwapped, quick, [pending, quick] { pending->remove(quick); }));
        quick->update();
    }
    const auto drawn = [&] {
        for (const QPointer<QQuickWindow> &window : qAsConst(waiting))
            if (window && window->isVisible() && (window->isExposed() || popup(window)) && pending->contains(window))
                return false;
        return true;
    };
    // The bound only keeps a window that never draws from holding the
    // server's answer for good; it is said when reached.
    if (!QTest::qWaitFor(drawn, 30000))
        qWarning() << "TestControlServer: a window drew no frame";
    for (const QMetaObject::Connection &connection : connections)
        QObject::disconnect(connection);
}

// Lets the program react to an input: queued calls, deferred deletes, any
// window it opened and the frame each window draws after it.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    awaitFrames();
    // What the frame's layout queued (a handler of a list's new count).
    QCoreApplication::processEvents();
}

// Shuts any modal dialog (a file picker, a message box) or pop-up widget
// (a menu in its own loop) as soon as it shows, for as long as it lives, so that a press that opens one returns.
class DialogCloser
{
public:
    DialogCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget *popup = QApplication::activePopupWidget()) {
                closed << QString::fromLatin1(popup->metaObject()->className());
                popup->close();
            }
            if (QWidget *modal = QApplication::activeModalWidget()) {
                closed << QString::fromLatin1(modal->metaObject()->className());
                if (auto *dialog = qobject_cast<QDialog *>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        });
        m_timer.start(50);
    }
    QStringList closed;

private:
    QTimer m_timer;
};

// Hides the pop-up windows (menus) that a press opened and that are still
// shown, as a person's Escape would.
void closePopups(const QSet<QWindow *> &before)
{
    // A menu deletes its pop-up as it closes: each is held by a guard.
    QList<QPointer<QWindow>> popups;
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && !before.contains(window) && (window->flags() & Qt::Popup) == Qt::Popup)
            popups << window;
    for (const QPointer<QWindow> &window : qAsConst(popups)) {
        // A person's Escape goes to the window with the keyboard. While a
        // pop-up has it, Escape shuts the pop-up; once the keyboard is back
        // with the window below (the pop-up on its way out), the same key
        // would be that window's shortcut and close it: such a pop-up is
        // closed as it is.
        if (window && window->isVisible() && QGuiApplication::focusWindow() == window)
            tavritest::keyClick(window.data(), Qt::Key_Escape);
        if (window && window->isVisible())
            window->close();
    }
}

// The QML type an object was made as: its class name up to the mark the
// QML engine appends ("ChatLog_QMLTYPE_12", "FriendContextMenu_QMLTYPE_3_QML_40"),
// which is the name of the program's QML file it comes from.
QString qmlTypeName(const QObject *object)
{
    const QString name = QString::fromLatin1(object->metaObject()->className());
    const int mark = name.indexOf(QLatin1String("_QML"));
    return mark > 0 ? name.left(mark) : name;
}

// The QML type of a window's content: a view's root item, or the window
// itself where the QML made it.
QString windowType(QQuickWindow *window)
{
    if (auto *view = qobject_cast<QQuickView *>(window))
        if (QQuickItem *root = view->rootObject())
            return qmlTypeName(root);
    return qmlTypeName(window);
}

// The menu that shows an entry, named by its QML type; a menu made in place
// (a plain DMenu) by its objectName after the type.
QString menuName(QObject *entry)
{
    QObject *menu = entry->property("__parentMenu").value<QObject *>();
    if (!menu)
        menu = entry->parent();
    if (!menu)
        return QStringLiteral("?");
    const QString type = qmlTypeName(menu);
    return type == QLatin1String("DMenu") && !menu->objectName().isEmpty()
               ? type + QLatin1Char(' ') + menu->objectName()
               : type;
}

QSet<QWindow *> shownWindows()
{
    QSet<QWindow *> shown;
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (window->isVisible())
            shown.insert(window);
    return shown;
}

// A barrier behind the X events that the X server has for the program:
// a message sent to one of its windows on a connection of the test's own
// reaches the program after every event the server queued for it before,
// and is answered once the program has handled them all.
class XEventBarrier : public QAbstractNativeEventFilter
{
public:
    ~XEventBarrier() override
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    // Handles the program's X events up to now; false when the message did
    // not come back.
    bool pass(QWindow *window)
    {
        if (!connect())
            return false;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = xcb_window_t(window->winId());
        message.type = m_type;
        message.data.data32[0] = ++m_sent;
        // With no event mask the message goes to the window's creator.
        xcb_send_event(m_connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&message));
        xcb_flush(m_connection);
        QElapsedTimer clock;
        clock.start();
        while (m_received != m_sent && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // The window system's events that those X events made.
        QCoreApplication::processEvents();
        return m_received == m_sent;
    }

    bool nativeEventFilter(const QByteArray &type, void *message, long *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *client = static_cast<xcb_client_message_event_t *>(message);
        if (client->type != m_type)
            return false;
        m_received = client->data.data32[0];
        return true;
    }

    // Asks the window manager to bring `window` to the front, as a pager
    // or a person's desktop tool does, and waits until it is the window
    // manager's active window; false when it did not become so in time.
    bool activate(QWindow *window)
    {
        const auto id = xcb_window_t(window->winId());
        if (!connect() || m_activeAtom == XCB_ATOM_NONE)
            return false;
        if (activeWindow() == id)
            return true;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = m_activeAtom;
        // Source 2: a pager's request, which a window manager does not take
        // for an application stealing the focus.
        message.data.data32[0] = 2;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&message));
        xcb_flush(m_connection);
        // The program goes on handling its events meanwhile: the window
        // manager's answer may wait on them.
        QElapsedTimer clock;
        clock.start();
        while (activeWindow() != id) {
            if (clock.elapsed() > 10000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    // Moves the X server's own pointer to `global` and waits until the
    // program has handled the motion: the window under it, and every window
    // mapped later, see the pointer where a person's would be.
    bool movePointer(QWindow *window, const QPoint &global)
    {
        if (!connect())
            return false;
        const qreal ratio = window->devicePixelRatio();
        xcb_warp_pointer(m_connection, XCB_NONE, root(), 0, 0, 0, 0, int16_t(global.x() * ratio),
                         int16_t(global.y() * ratio));
        xcb_flush(m_connection);
        return pass(window);
    }

    // Waits until the window manager has mapped each shown window of the
    // program that is not minimized (a pop-up maps at once, without it), and
    // then until the program has handled the X events of those maps: a
    // window shown with a request to come to the front sends that request as
    // it learns of its map, and the window manager gives the focus to a
    // window it maps. Only then is the focus where it stays until a person
    // moves it; asked for before, it goes on to the window still on its way.
    // False when a window was not mapped in time.
    bool awaitMapped()
    {
        if (!connect())
            return false;
        QElapsedTimer clock;
        clock.start();
        QPointer<QWindow> any;
        for (;;) {
            bool mapped = true;
            for (QWindow *window : QGuiApplication::topLevelWindows()) {
                // A minimized window is shown but stays unmapped.
                if (!window->isVisible() || !window->handle() || (window->windowStates() & Qt::WindowMinimized))
                    continue;
                any = window;
                xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(
                    m_connection, xcb_get_window_attributes(m_connection, xcb_window_t(window->winId())), nullptr);
                if (reply && reply->map_state == XCB_MAP_STATE_UNMAPPED)
                    mapped = false;
                free(reply);
            }
            if (mapped)
                break;
            if (clock.elapsed() > 30000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return !any || pass(any);
    }

    // The window's rectangle on the X screen as the server has it (where the
    // window manager put it), in the program's pixels; null when unknown.
    QRect placed(QWindow *window)
    {
        if (!connect())
            return QRect();
        const auto id = xcb_window_t(window->winId());
        xcb_translate_coordinates_reply_t *at = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, id, root(), 0, 0), nullptr);
        xcb_get_geometry_reply_t *size =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, id), nullptr);
        const qreal ratio = window->devicePixelRatio();
        QRect rect;
        if (at && size)
            rect = QRect(qRound(at->dst_x / ratio), qRound(at->dst_y / ratio), qRound(size->width / ratio),
                         qRound(size->height / ratio));
        free(at);
        free(size);
        return rect;
    }

    // The window manager's active window (0 when none or unknown), read on
    // the barrier's own connection.
    xcb_window_t activeWindow()
    {
        if (!connect() || m_activeAtom == XCB_ATOM_NONE)
            return 0;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, root(), m_activeAtom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t active = 0;
        if (reply && reply->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(reply) >= 4)
            active = *static_cast<xcb_window_t *>(xcb_get_property_value(reply));
        free(reply);
        return active;
    }

private:
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root; }

    static xcb_atom_t atom(xcb_connection_t *connection, const char *name)
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    }

    bool connect()
    {
        if (!m_connection) {
            m_connection = xcb_connect(nullptr, nullptr);
            m_type = atom(m_connection, "_TAVRI_TEST_BARRIER");
            m_activeAtom = atom(m_connection, "_NET_ACTIVE_WINDOW");
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
        return !xcb_connection_has_error(m_connection) && m_type != XCB_ATOM_NONE;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_atom_t m_type = XCB_ATOM_NONE;
    xcb_atom_t m_activeAtom = XCB_ATOM_NONE;
    quint32 m_sent = 0;
    quint32 m_received = 0;
};

XEventBarrier &xEventBarrier()
{
    static XEventBarrier barrier;
    return barrier;
}

QString windowsReport(const QSet<QWindow *> &before);

// Brings a window to the front before a click in it, as a person's click
// does through the window manager: a menu opens only in the active
// application, and shuts as soon as the program sees the focus go. A pop-up
// is left as it is: it holds the pointer already. The click below is made
// inside the program and never reaches the window manager, so the window
// manager is asked instead; on X, as a person's desktop tools do (an
// application's own request to come to the front may be refused as focus
// stealing). On X the program's own idea of being active is not enough:
// when a window of it closes, it takes another of its windows for the
// active one at once, while the window manager may give the focus to
// another program's window, and the focus events of the window manager's
// choice are still on their way. So the window manager's active window is
// asked for, and then the program handles the X events queued for it before
// the click, as it would those before a person's click.
void activateForClick(const QPointer<QWindow> &window)
{
    if (!window || (window->flags() & Qt::Popup) == Qt::Popup)
        return;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
            window->requestActivate();
            if (!QTest::qWaitForWindowActive(window, 30000))
                qWarning() << "TestControlServer: the window did not come to the front";
        }
        return;
    }
    // While a modal window shows, the window manager keeps it in front of
    // the windows it blocks, and the program ignores a click on those, as it
    // would a person's.
    XEventBarrier &barrier = xEventBarrier();
    if (!barrier.awaitMapped())
        qWarning() << "TestControlServer: a shown window was not mapped";
    if (!window)
        return;
    QWindow *modal = QGuiApplication::modalWindow();
    if (!barrier.activate(modal && modal->isVisible() ? modal : window.data()))
        qWarning().noquote() << "TestControlServer: the window manager did not bring the window"
                             << (window ? quint64(window->winId()) : quint64(0)) << "to the front;"
                             << windowsReport({});
    // The events handled meanwhile may have closed the window.
    if (window && !barrier.pass(window))
        qWarning() << "TestControlServer: the program's X events did not come through";
}

// Clicks `item` as a person would: its window comes to the front, the
// pointer moves to `at` (in the item, its centre by default), then the
// button goes down and comes up. Each of those steps lets the program
// handle its events, which may close the window or delete the item: the
// steps after are then not sent. False when the button never went down; a
// press that closed the window (a menu's entry) was still a click.
bool clickAt(const QPointer<QQuickItem> &item, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             std::optional<QPointF> at = std::nullopt, bool twice = false)
{
    if (!item || !item->window())
        return false;
    const QPointer<QQuickWindow> window(item->window());
    activateForClick(window.data());
    if (!item || !window || item->window() != window)
        return false;
    const QPoint point = item->mapToScene(at.value_or(QPointF(item->width() / 2, item->height() / 2))).toPoint();
    QTest::mouseMove(window, point);
    if (!window)
        return false;
    if (twice)
        tavritest::mouseDoubleClick(window, button, modifiers, point);
    else
        tavritest::mouseClick(window, button, modifiers, point);
    return true;
}

// Types `text` into the control at `path`, or presses `key` there, as a
// person would: its window comes to the front as a click brings it, the
// control takes the focus, then each key goes down and comes up. A failure
// says which step failed and how the windows stood.
QJsonObject typeInto(const QJsonObject &command)
{
    const auto failure = [](const QString &why) {
        return QJsonObject{{"ok", false}, {"error", why + QStringLiteral("; ") + windowsReport({})}};
    };
    const QPointer<QQuickItem> item = inputItem(command);
    if (!item)
        return failure(QStringLiteral("no control %1 to take keys").arg(text(command, "path")));
    const QPointer<QQuickWindow> window(item->window());
    // Keys go to the active window, as the user's would after bringing it
    // to the front. As for a click, the window manager is asked, not the
    // program: the program may take the window for active while the window
    // manager's focus events, bound elsewhere, are still on their way, and
    // handled between two keys they would take the focus from the control.
    activateForClick(window.data());
    const bool active = window && (window->isActive() || QTest::qWaitForWindowActive(window, 30000));
    if (!window)
        return failure(QStringLiteral("the window went as it came to the front"));
    if (!active)
        return failure(QStringLiteral("the window did not come to the front"));
    if (!item || item->window() != window)
        return failure(QStringLiteral("the control went as its window came to the front"));
    item->forceActiveFocus(Qt::TabFocusReason);
    if (!item->hasActiveFocus()) {
        QQuickItem *focus = window->activeFocusItem();
        return failure(QStringLiteral("the control took no focus; it is on %1")
                           .arg(focus ? QString::fromLatin1(focus->metaObject()->className()) + QLatin1Char(' ')
                                            + focus->objectName()
                                      : QStringLiteral("nothing")));
    }
    if (text(command, "cmd") == QLatin1String("type")) {
        // Qt's test input types Latin-1 text into a window key by key, to
        // the window's focused control, and handles the program's events
        // between keys, as they come between a person's keys. A key that
        // closes the window ends the typing; a control that lost the focus
        // meanwhile would let the next keys go nowhere without a word, so
        // that is said, with the windows and where the focus went.
        const QString typed = text(command, "text");
        for (int i = 0; i < typed.size(); ++i) {
            if (!item || !item->hasActiveFocus()) {
                QQuickItem *focus = window ? window->activeFocusItem() : nullptr;
                return failure(QStringLiteral("the control lost the focus after %1 of %2 keys, to %3")
                                   .arg(i)
                                   .arg(typed.size())
                                   .arg(focus ? QString::fromLatin1(focus->metaObject()->className()) + QLatin1Char(' ')
                                                    + focus->objectName()
                                              : QStringLiteral("nothing in its window")));
            }
            if (!tavritest::keyClick(window, typed.at(i).toLatin1()))
                return failure(QStringLiteral("the window went after %1 of %2 keys").arg(i).arg(typed.size()));
        }
    } else {
        const Qt::Key key = keyNamed(text(command, "key"));
        if (key == Qt::Key_unknown)
            return failure(QStringLiteral("no key %1").arg(text(command, "key")));
        Qt::KeyboardModifiers modifiers;
        if (!modifiersNamed(text(command, "modifiers"), &modifiers))
            return failure(QStringLiteral("no modifiers %1").arg(text(command, "modifiers")));
        // A key such as Return or Escape may close the window it went to:
        // that is the key's work done.
        tavritest::keyClick(window, key, modifiers);
    }
    return {{"ok", true}};
}

// The shown windows for a report of a menu that did not open: each one's
// class, name and window id, whether it was shown `before`, is a pop-up, is
// exposed; the program's active window, and on X the window manager's.
QString windowsReport(const QSet<QWindow *> &before)
{
    QStringList shown;
    for (QWindow *w : QGuiApplication::topLevelWindows())
        if (w->isVisible())
            shown << QStringLiteral("%1%2 %3%4%5%6")
                         .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                              QString::number(w->winId()), before.contains(w) ? " (before)" : "",
                              (w->flags() & Qt::Popup) == Qt::Popup ? " popup" : "", w->isExposed() ? " exposed" : "");
    QWindow *focus = QGuiApplication::focusWindow();
    QString report =
        QStringLiteral("windows: %1; active %2")
            .arg(shown.join(", "), focus ? QString::fromLatin1(focus->metaObject()->className()) + focus->objectName()
                                         : QStringLiteral("none"));
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        report += QStringLiteral("; the window manager's active window %1").arg(xEventBarrier().activeWindow());
    return report;
}

// The menu entry a pop-up row carries, if any.
QObject *rowEntry(QQuickItem *row)
{
    const QVariant carried = row->property("__menuItem");
    QObject *entry = carried.value<QObject *>();
    if (!entry && carried.userType() == qMetaTypeId<QJSValue>())
        entry = carried.value<QJSValue>().toQObject();
    return entry;
}

// Walks the visible rows with an enabled entry of the pop-ups opened since
// `before` (windows not in it), in order, until `stop` says so; that row.
template <typename Stop>
QQuickItem *walkPopupRows(const QSet<QWindow *> &before, Stop stop)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick || !quick->isVisible() || before.contains(quick) || (quick->flags() & Qt::Popup) != Qt::Popup)
            continue;
        QList<QQuickItem *> rows{quick->contentItem()};
        for (int i = 0; i < rows.size(); ++i) {
            QQuickItem *row = rows.at(i);
            rows << row->childItems();
            QObject *entry = rowEntry(row);
            if (entry && row->isVisible() && row->width() > 0 && entry->property("enabled").toBool() && stop(entry))
                return row;
        }
    }
    return nullptr;
}

// The visible row of an opened pop-up (a window not in `before`) whose entry
// is named `name`, or with an empty name the first enabled entry with a text.
QQuickItem *popupRow(const QSet<QWindow *> &before, const QString &name)
{
    return walkPopupRows(before, [&](QObject *entry) {
        // A submenu carries a title in place of a text.
        return name.isEmpty() ? !entry->property("items").isValid() && !entry->property("text").toString().isEmpty()
                              : entry->objectName() == name;
    });
}

// Waits until the pop-up of `submenu` shows one of its rows, after a click on
// the submenu's row: the pop-up opens a moment after the click, and on a busy
// desktop its window maps after the click's events are done with, as a person
// sees it come. False (and said) when it does not come.
bool awaitSubmenu(const QSet<QWindow *> &before, const QPointer<QObject> &submenu)
{
    const bool shown = QTest::qWaitFor(
        [&] {
            return !submenu || walkPopupRows(before, [&](QObject *entry) {
                return entry->property("__parentMenu").value<QObject *>() == submenu;
            });
        },
        30000);
    if (!shown || !submenu)
        qInfo().noquote() << "TestControlServer: the submenu" << (submenu ? submenu->objectName() : QString())
                          << "did not open after the click on its row;" << windowsReport(before);
    return shown && submenu;
}

// The names of the visible, enabled entries with a text (or submenus) of the
// pop-ups opened since `before`, in their order.
QStringList popupEntries(const QSet<QWindow *> &before)
{
    QStringList names;
    walkPopupRows(before, [&](QObject *entry) {
        if (entry->property("items").isValid() || !entry->property("text").toString().isEmpty())
            names << entry->objectName();
        return false;
    });
    return names;
}

// Every shown item below `root` named `name` whose own text, or a text
// below it, holds `containing`.
QQuickItem *namedHolding(QQuickItem *root, const QString &name, const QString &containing, QStringList *seen)
{
    QList<QQuickItem *> queue{root};
    for (int i = 0; i < queue.size(); ++i) {
        QQuickItem *item = queue.at(i);
        if (!item->isVisible())
            continue;
        if (item->objectName() == name) {
            QList<QQuickItem *> inner{item};
            for (int j = 0; j < inner.size(); ++j) {
                const QString shown = inner.at(j)->property("text").toString();
                if (inner.at(j)->isVisible() && shown.contains(containing, Qt::CaseInsensitive))
                    return item;
                if (!shown.isEmpty())
                    *seen << shown;
                inner << inner.at(j)->childItems();
            }
        }
        queue << item->childItems();
    }
    return nullptr;
}

} // namespace

// Presses every control of a window once (see the header).
QJsonObject TestControlServer::pressAll(const QJsonObject &command)
{
    QQuickWindow *window = windowNamed(text(command, "window"));
    if (!window)
        return {{"ok", false}, {"error", QStringLiteral("no window %1").arg(text(command, "window"))}};
    QSet<QString> skip;
    for (const QJsonValue &name : command.value(QLatin1String("skip")).toArray())
        skip.insert(name.toString());
    m_twice = command.value(QLatin1String("twice")).toBool();
    const std::shared_ptr<void> once(nullptr, [this](void *) { m_twice = false; });
    DialogCloser dialogs;
    QQuickItem *within = nullptr;
    if (command.contains(QLatin1String("within"))) {
        within = qobject_cast<QQuickItem *>(findPath(text(command, "within")));
        if (!within || within->window() != window)
            return {{"ok", false}, {"error", QStringLiteral("no item %1").arg(text(command, "within"))}};
    }
    const QJsonArray pressed = pressWindow(window, skip, within);
    QJsonArray dialogsClosed;
    for (const QString &name : qAsConst(dialogs.closed))
        dialogsClosed << name;
    return {{"value", pressed}, {"dialogs", dialogsClosed}};
}

// Presses every window shown but those named in "except", and then those
// that the presses opened, each once (see the header).
QJsonObject TestControlServer::pressOthers(const QJsonObject &command)
{
    QSet<QString> skip;
    for (const QJsonValue &name : command.value(QLatin1String("skip")).toArray())
        skip.insert(name.toString());
    QSet<QString> except;
    for (const QJsonValue &name : command.value(QLatin1String("except")).toArray())
        except.insert(name.toString());
    m_twice = command.value(QLatin1String("twice")).toBool();
    const std::shared_ptr<void> once(nullptr, [this](void *) { m_twice = false; });
    DialogCloser dialogs;
    QSet<QWindow *> done;
    QSet<QString> doneNames;
    QJsonArray pressed;
    for (int round = 0; round < 10; ++round) {
        QList<QPointer<QQuickWindow>> todo;
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (!quick || !quick->isVisible() || done.contains(quick) || (quick->flags() & Qt::Popup) == Qt::Popup)
                continue;
            const QList<QQuickItem *> roots = quick->contentItem()->childItems();
            if (except.contains(quick->objectName())
                || (!roots.isEmpty() && except.contains(roots.first()->objectName())))
                continue;
            todo << quick;
        }
        if (todo.isEmpty())
            break;
        for (const QPointer<QQuickWindow> &window : qAsConst(todo)) {
            if (!window || !window->isVisible())
                continue;
            done.insert(window);
            // A window that a press closed and opened again (each a new
            // window) has been pressed once already.
            const QString name = windowName(window);
            if (doneNames.contains(name))
                continue;
            doneNames.insert(name);
            qDebug() << "TestControlServer: pressing the window" << name;
            pressed << QJsonObject{{"window", name}, {"controls", pressWindow(window, skip)}};
        }
    }
    QJsonArray dialogsClosed;
    for (const QString &name : qAsConst(dialogs.closed))
        dialogsClosed << name;
    return {{"value", pressed}, {"dialogs", dialogsClosed}};
}

QJsonArray TestControlServer::pressWindow(QQuickWindow *window, const QSet<QString> &skip, QQuickItem *within)
{
    QQuickItem *root = within ? within : window->contentItem();
    reach(QStringLiteral("window"), windowType(window));
    // The window as a person first sees it: shown by the window manager and
    // drawn, its items laid out.
    const QPointer<QQuickWindow> target(window);
    const QPointer<QQuickItem> area(root);
    if (!QTest::qWaitFor([&] { return !target || !target->isVisible() || target->isExposed(); }, 30000))
        qWarning() << "TestControlServer: the window" << windowName(window) << "was not shown";
    settle();
    if (!target || !target->isVisible() || !area)
        return {};
    QList<QPointer<QQuickItem>> controls;
    collectPressable(root, &controls);
    // Closing controls (a close button, a page's Done that hides the
    // window) go last, so the rest are pressed first.
    const auto closes = [](QQuickItem *item) {
        const QString name = describe(item);
        return name.contains(QLatin1String("close"), Qt::CaseInsensitive) || name.endsWith(QLatin1String("doneButton"));
    };
    const auto closersLast = [&](QList<QPointer<QQuickItem>> *list) {
        std::stable_partition(list->begin(), list->end(),
                              [&](const QPointer<QQuickItem> &item) { return !closes(item); });
    };
    closersLast(&controls);
    // Known by the item itself, or by a name and place already seen.
    QSet<QString> known;
    QSet<QQuickItem *> knownItems;
    for (const QPointer<QQuickItem> &item : qAsConst(controls)) {
        known.insert(controlKey(item));
        knownItems.insert(item);
    }
    QJsonArray pressed;
    for (int i = 0; i < controls.size() && i < MaxPressesPerWindow; ++i) {
        const QPointer<QQuickItem> item = controls.at(i);
        if (!target || !target->isVisible() || !area)
            break;
        if (!pressable(item))
            continue;
        const QString name = describe(item);
        bool skipped = false;
        for (QQuickItem *up = item; up && !skipped; up = up->parentItem())
            skipped = skip.contains(up->objectName());
        if (skipped)
            continue;
        notePlace(item);
        const QSet<QWindow *> before = shownWindows();
        const auto buttons = Qt::MouseButtons(item->property("acceptedButtons").toInt());
        const bool right = buttons & Qt::RightButton;
        qDebug() << "TestControlServer: pressing" << name;
        pressed << name;
        clickAt(item, Qt::LeftButton);
        // A second press at once, before the first one's queued work runs,
        // as a person's hasty double click.
        if (m_twice && item && pressable(item))
            clickAt(item, Qt::LeftButton);
        settle();
        pressed += chooseFromPopup(item, Qt::LeftButton, before, skip);
        if (item && right && pressable(item)) {
            clickAt(item, Qt::RightButton);
            settle();
            pressed += chooseFromPopup(item, Qt::RightButton, before, skip);
        }
        // What the press showed (a page, a list, an overlay) is pressed
        // next, before the controls it may have hidden come back.
        if (!target || !target->isVisible() || !area)
            break;
        QList<QPointer<QQuickItem>> shown;
        collectPressable(area, &shown);
        QList<QPointer<QQuickItem>> revealed;
        for (const QPointer<QQuickItem> &control : qAsConst(shown)) {
            const QString key = controlKey(control);
            if (!known.contains(key) && !knownItems.contains(control))
                revealed << control;
            known.insert(key);
            knownItems.insert(control);
        }
        // Those that close go with the other closing controls, after those
        // shown before: what shows while the window is pressed (a page's
        // controls once a list it waits for has come) is not a reason to
        // leave the rest unpressed.
        int next = i + 1;
        for (const QPointer<QQuickItem> &control : qAsConst(revealed)) {
            if (closes(control))
                controls.append(control);
            else
                controls.insert(next++, control);
        }
    }
    settle();
    return pressed;
}

void TestControlServer::notePlace(QQuickItem *item)
{
    // The page a control is on, and the tab it is, if any.
    for (QQuickItem *up = item; up; up = up->parentItem())
        if (up->objectName().endsWith(QLatin1String("Page"))) {
            reach(QStringLiteral("page"), up->objectName());
            break;
        }
    for (QQuickItem *up = item; up; up = up->parentItem())
        if (!up->objectName().isEmpty()) {
            if (TabName.match(up->objectName()).hasMatch())
                reach(QStringLiteral("tab"), up->objectName());
            break;
        }
}

void TestControlServer::reach(const QString &kind, const QString &name)
{
    const QString entry = kind + QLatin1Char(' ') + name;
    if (!m_reached.contains(entry))
        m_reached << entry;
}

// When pressing `item` with `button` opened a menu (a pop-up window not in
// `before`), chooses each of its entries in turn: the menu is shut, opened
// again by the same press and the entry clicked, as a person picks each
// entry of a context menu. A submenu is opened by a click on its row, and
// its entries chosen the same way; `trail` holds the submenus clicked
// through to the menu whose entries are chosen. With `only` set, just the
// entry so named is chosen. Returns the entries chosen.
QJsonArray TestControlServer::chooseFromPopup(QPointer<QQuickItem> item, Qt::MouseButton button,
                                              const QSet<QWindow *> &before, const QSet<QString> &skip,
                                              const QString &only, const QList<QPointer<QObject>> &trail)
{
    QJsonArray chosen;
    QList<QPointer<QObject>> entries;
    QObject *menu = trail.isEmpty() ? nullptr : trail.last().data();
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick || !quick->isVisible() || before.contains(quick) || (quick->flags() & Qt::Popup) != Qt::Popup)
            continue;
        QList<QQuickItem *> rows{quick->contentItem()};
        for (int i = 0; i < rows.size(); ++i) {
            rows << rows.at(i)->childItems();
            QObject *entry = rowEntry(rows.at(i));
            if (!entry || !rows.at(i)->isVisible())
                continue;
            if (menu && entry->property("__parentMenu").value<QObject *>() != menu)
                continue;
            reach(QStringLiteral("menu"), menuName(entry));
            const bool submenu = entry->property("items").isValid();
            if (entry->property("enabled").toBool() && (submenu || !entry->property("text").toString().isEmpty())
                && !skip.contains(entry->objectName()) && (submenu || only.isEmpty() || entry->objectName() == only)
                && !entries.contains(entry))
                entries << entry;
        }
    }
    closePopups(before);
    // Opens the menu again and clicks through the trail's submenus: the row
    // of `entry` in the menu then shown, or null.
    const auto reopen = [&](QObject *entry) -> QQuickItem * {
        if (!pressable(item))
            return nullptr;
        clickAt(item, button);
        settle();
        for (const QPointer<QObject> &step : trail + QList<QPointer<QObject>>{entry}) {
            QQuickItem *row = nullptr;
            for (QWindow *window : QGuiApplication::topLevelWindows())
                if (auto *quick = qobject_cast<QQuickWindow *>(window);
                    quick && quick->isVisible() && !before.contains(quick) && !row && step)
                    row = menuRow(quick->contentItem(), step);
            if (!row || step == entry)
                return row;
            clickAt(row, Qt::LeftButton);
            settle();
            if (!awaitSubmenu(before, step))
                return nullptr;
        }
        return nullptr;
    };
    for (const QPointer<QObject> &entry : qAsConst(entries)) {
        if (!entry || !item)
            break;
        if (entry->property("items").isValid()) {
            // A submenu: its own entries, each reached through it. A window
            // that comes up late can shut the menu just before the click on
            // the submenu's row, as for an entry below; and the toolkit's
            // menu at times leaves its submenu shut after a click that comes
            // as the pointer reaches the row (3 of 15 runs under load; the
            // next click opened it every time). Either way the person opens
            // the menu and clicks the row again; each retry is counted and
            // said.
            for (int attempt = 0; attempt < 3 && entry && item; ++attempt) {
                const QPointer<QQuickItem> row = reopen(entry);
                if (!row)
                    break;
                const QPointer<QWindow> menuWindow(row->window());
                const QString beforeClick = windowsReport(before);
                clickAt(row, Qt::LeftButton);
                const bool menuShownAtClick = menuWindow && menuWindow->isVisible();
                settle();
                if (menuShownAtClick && awaitSubmenu(before, entry)) {
                    chosen +=
                        chooseFromPopup(item, button, before, skip, only, trail + QList<QPointer<QObject>>{entry});
                    break;
                }
                closePopups(before);
                ++m_entryRetries;
                qInfo().noquote() << QStringLiteral("TestControlServer: entry retry %1: the submenu %2 did not open"
                                                    " (its menu shown at the click on its row: %3; before the click:"
                                                    " %4; after: %5); opening the menu and clicking the row again")
                                         .arg(m_entryRetries)
                                         .arg(entry ? entry->objectName() : QString(), menuShownAtClick ? "yes" : "no",
                                              beforeClick, windowsReport(before));
            }
            closePopups(before);
            continue;
        }
        // A window that comes up late (one an entry chosen before opened)
        // can shut the menu just before the click, which then lands behind
        // it: an entry that did not fire is chosen again, as a person would.
        const QString name = entry->objectName().isEmpty() ? entry->property("text").toString() : entry->objectName();
        const bool fires = entry->metaObject()->indexOfSignal("triggered()") >= 0;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const QPointer<QQuickItem> row = reopen(entry);
            if (!row || !entry)
                break;
            std::unique_ptr<QSignalSpy> fired;
            if (fires)
                fired = std::make_unique<QSignalSpy>(entry.data(), SIGNAL(triggered()));
            const QPointer<QWindow> menuWindow(row->window());
            const QString beforeClick = windowsReport(before);
            qDebug() << "TestControlServer: choosing" << name;
            clickAt(row, Qt::LeftButton);
            const bool menuShownAtClick = menuWindow && menuWindow->isVisible();
            settle();
            if (!fired || !fired->isEmpty()) {
                chosen << QStringLiteral("menu entry ") + name;
                break;
            }
            ++m_entryRetries;
            qInfo().noquote() << QStringLiteral("TestControlServer: entry retry %1: the click on %2 did not reach it"
                                                " (menu shown after the click: %3; before the click: %4; after: %5);"
                                                " choosing it again")
                                     .arg(m_entryRetries)
                                     .arg(name, menuShownAtClick ? "yes" : "no", beforeClick, windowsReport(before));
            closePopups(before);
        }
        closePopups(before);
    }
    return chosen;
}

// Opens the context menu of a row as a person does (a right click on it,
// left of its middle where its name is, clear of its hover tools) and
// chooses one entry in the pop-up; an entry that is a submenu is opened and
// its entry "sub" (or its first) chosen.
QJsonObject TestControlServer::hover(const QJsonObject &command)
{
    QStringList seen;
    const QStringList path = text(command, "path").split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QQuickWindow *window = path.isEmpty() ? nullptr : windowNamed(path.first());
    QQuickItem *row =
        window ? namedHolding(window->contentItem(), path.last(), text(command, "containing"), &seen) : nullptr;
    if (!row)
        return {{"ok", false},
                {"error", QStringLiteral("no row %1 (rows show: %2)").arg(text(command, "path"), seen.join(" | "))}};
    const QPointer<QQuickItem> target = qobject_cast<QQuickItem *>(findNamed(row, text(command, "child")));
    if (!target || !target->isVisible())
        return {{"ok", false},
                {"error", QStringLiteral("the row %1 shows no %2").arg(describe(row), text(command, "child"))}};
    const QPointer<QQuickWindow> shown(window);
    activateForClick(window);
    if (!target || !shown || target->window() != shown)
        return {{"ok", false}, {"error", QStringLiteral("the row went as its window came to the front")}};
    // The X server's pointer, not a posted move: a window that maps over the
    // desktop (a pop-up the hover raises) makes the server tell where the
    // pointer really is, and a posted one would be taken back.
    const QPoint centre = target->mapToGlobal(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    if (!xEventBarrier().movePointer(shown, centre))
        return {{"ok", false}, {"error", QStringLiteral("the pointer could not be moved")}};
    settle();
    return {{"ok", true}};
}

QJsonObject TestControlServer::pick(const QJsonObject &command)
{
    QQuickItem *row = nullptr;
    QStringList seen;
    const QStringList path = text(command, "path").split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (QQuickWindow *window = path.isEmpty() ? nullptr : windowNamed(path.first()))
        row = namedHolding(window->contentItem(), path.last(), text(command, "containing"), &seen);
    if (!row)
        return {{"ok", false},
                {"error", QStringLiteral("no row %1 (rows show: %2)").arg(text(command, "path"), seen.join(" | "))}};
    DialogCloser dialogs;
    const QSet<QWindow *> before = shownWindows();
    if (!clickAt(row, Qt::RightButton, Qt::NoModifier, QPointF(row->width() / 4, row->height() / 2)))
        return {{"ok", false},
                {"error", QStringLiteral("the row %1 went before the click").arg(text(command, "path"))}};
    settle();
    walkPopupRows(before, [this](QObject *entry) {
        reach(QStringLiteral("menu"), menuName(entry));
        return false;
    });
    if (command.value(QLatin1String("entries")).toBool()) {
        // Only read: the menu's entries are named and it is closed again.
        const QStringList names = popupEntries(before);
        closePopups(before);
        settle();
        return {{"value", names.join(QLatin1Char(','))}};
    }
    QQuickItem *entryRow = popupRow(before, text(command, "entry"));
    if (!entryRow) {
        const QString shown = windowsReport(before);
        closePopups(before);
        return {{"ok", false}, {"error", QStringLiteral("no entry %1 (%2)").arg(text(command, "entry"), shown)}};
    }
    qDebug() << "TestControlServer: choosing" << text(command, "entry");
    QObject *entry = rowEntry(entryRow);
    const bool submenu = entry && entry->property("items").isValid();
    const QSet<QWindow *> menuShown = shownWindows();
    clickAt(entryRow, Qt::LeftButton);
    settle();
    if (submenu) {
        QQuickItem *subRow = popupRow(menuShown, text(command, "sub"));
        if (!subRow) {
            closePopups(before);
            return {{"ok", false}, {"error", QStringLiteral("no entry %1 in its submenu").arg(text(command, "sub"))}};
        }
        clickAt(subRow, Qt::LeftButton);
        settle();
    }
    closePopups(before);
    settle();
    return {{"ok", true}};
}

// Chooses every entry of the menu that the control at "path" opens, each in
// turn as a person does: a click on the control ("button": "right" for a
// right click) opens it, and the pointer goes to the entry in its pop-up
// and clicks it. Submenus are opened by a click on their row.
QJsonObject TestControlServer::chooseAll(const QJsonObject &command)
{
    // The mouse area that takes the click: the named item, or the first one
    // inside it (a button's own).
    QPointer<QQuickItem> opener = inputItem(command);
    if (opener && !pressable(opener)) {
        QList<QPointer<QQuickItem>> inside;
        collectPressable(opener, &inside);
        opener = inside.isEmpty() ? nullptr : inside.first();
    }
    if (!opener)
        return {{"ok", false}, {"error", QStringLiteral("no control %1").arg(text(command, "path"))}};
    const Qt::MouseButton button = text(command, "button") == QLatin1String("right") ? Qt::RightButton : Qt::LeftButton;
    QSet<QString> skip;
    for (const QJsonValue &name : command.value(QLatin1String("skip")).toArray())
        skip.insert(name.toString());
    DialogCloser dialogs;
    const QSet<QWindow *> before = shownWindows();
    // A menu shuts when another program's window takes the focus as it
    // opens: it is clicked open again, as a person would.
    for (int click = 0; click < 3 && opener; ++click) {
        if (click > 0) {
            ++m_openRetries;
            qInfo().noquote() << QStringLiteral("TestControlServer: open retry %1: no menu after the click on %2 (%3)")
                                     .arg(m_openRetries)
                                     .arg(text(command, "path"), windowsReport(before));
        }
        clickAt(opener, button);
        settle();
        if (!popupEntries(before).isEmpty())
            break;
    }
    const QJsonArray chosen = chooseFromPopup(opener, button, before, skip, text(command, "only"));
    settle();
    if (chosen.isEmpty()) {
        const QString shown = windowsReport(before);
        closePopups(before);
        return {{"ok", false},
                {"error", QStringLiteral("no entry chosen from %1 (%2)").arg(text(command, "path"), shown)}};
    }
    return {{"value", chosen}};
}

TestControlServer::TestControlServer(QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, &TestControlServer::onConnection);
    connect(IdentityRealmManager::getInstance(), &IdentityRealmManager::conversationDisconnected, this,
            [this](Tavri::IdentityRealmInterface *, const QString &id,
                   Tavri::IdentityRealmInterface::ConversationDisconnectReasonCode code, const QString &reason) {
                m_disconnects.insert(id.toLower(), {int(code), reason});
            });
    connect(TavriApplication::instance()->localUser(), &LocalUser::loginStateChanged, this,
            [this](LocalUser::LoginState state, const QString &) {
                m_states << QString::fromLatin1(QMetaEnum::fromType<LocalUser::LoginState>().valueToKey(state));
            });
    connect(TavriApplication::instance()->localUser(), &LocalUser::notificationReceived, this,
            [this](const QString &text, const QString &) { m_alerts << text; });
    // A participant's removal for a reason (the local user's own among them).
    connect(IdentityRealmManager::getInstance(), &IdentityRealmManager::conversationParticipantRemoved, this,
            [this](Tavri::IdentityRealmInterface *, const QString &id, const QString &,
                   Tavri::IdentityRealmInterface::ConversationDisconnectReasonCode code, const QString &reason) {
                if (code != Tavri::IdentityRealmInterface::DisconnectReasonNone)
                    m_removals.insert(id.toLower(), reason);
            });
}

bool TestControlServer::listen(const QString &name, QString *error)
{
    QLocalServer::removeServer(name);
    if (m_server->listen(name))
        return true;
    *error = m_server->errorString();
    return false;
}

void TestControlServer::onConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TestControlServer::onReadable(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (!doc.isObject()) {
            answer(socket, QJsonObject{{"ok", false}, {"error", "not a JSON object"}});
            continue;
        }
        const QJsonObject command = doc.object();
        if (text(command, "cmd") == QLatin1String("await")) {
            await(socket, command);
            continue;
        }
        m_entryRetries = 0;
        m_openRetries = 0;
        // A command handles events meanwhile, which may delete a socket
        // whose other end went.
        const QPointer<QLocalSocket> asker(socket);
        QJsonObject reply = run(command);
        if (!asker)
            return;
        // The clicks made again, for the test to print.
        if (m_entryRetries || m_openRetries)
            reply.insert(QStringLiteral("retries"), QJsonObject{{"entry", m_entryRetries}, {"open", m_openRetries}});
        answer(socket, reply);
    }
}

void TestControlServer::answer(QLocalSocket *socket, QJsonObject reply)
{
    if (!reply.contains(QLatin1String("ok")))
        reply.insert(QStringLiteral("ok"), true);
    socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
    socket->flush();
}

void TestControlServer::await(QLocalSocket *socket, const QJsonObject &command)
{
    // Checks again on every turn of a short timer; the test waits on the answer.
    auto *timer = new QTimer(this);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    const QJsonObject query = command.value(QLatin1String("query")).toObject();
    const QJsonValue wanted = command.value(QLatin1String("value"));
    const int timeout = command.value(QLatin1String("timeout")).toInt(20000);
    QPointer<QLocalSocket> target(socket);
    auto check = [=] {
        const QJsonObject result = run(query);
        const QJsonValue got = result.value(QLatin1String("value"));
        const bool done = command.value(QLatin1String("contains")).toBool() ? got.toString().contains(wanted.toString())
                                                                            : got == wanted;
        if (!done && clock->elapsed() < timeout && target)
            return;
        timer->stop();
        timer->deleteLater();
        if (target)
            answer(target, QJsonObject{{"ok", done}, {"value", result.value(QLatin1String("value"))}});
    };
    connect(timer, &QTimer::timeout, this, check);
    timer->start(25);
}

Conversation *TestControlServer::conversation(const QJsonObject &command, bool create)
{
    const QString uri = text(command, "uri");
    TavriIdentityRealm *realm = TavriIdentityRealm::getInstance();
    if (create)
        return realm->getConversation(uri);
    ConversationList *list = TavriApplication::instance()->localUser()->getConversations();
    for (int i = 0; i < list->count(); ++i)
        if (Conversation *c = list->at(i))
            if (c->getSipURI().compare(uri, Qt::CaseInsensitive) == 0)
                return c;
    return realm->getConversation(uri);
}

QJsonObject TestControlServer::run(const QJsonObject &command)
{
    TavriApplication *app = TavriApplication::instance();
    LocalUser *me = app->localUser();
    const QString cmd = text(command, "cmd");
    const QJsonObject fail{{"ok", false}, {"error", QStringLiteral("cannot %1").arg(cmd)}};

    if (cmd == QLatin1String("login")) {
        app->requestLogin(text(command, "email"), text(command, "password"));
    } else if (cmd == QLatin1String("logout")) {
        app->requestLogout();
    } else if (cmd == QLatin1String("state")) {
        return {{"value",
                 QString::fromLatin1(QMetaEnum::fromType<LocalUser::LoginState>().valueToKey(me->getLoginState()))}};
    } else if (cmd == QLatin1String("presence")) {
        me->setPresenceMessage(command.value(QLatin1String("state")).toInt(), text(command, "message"));
        me->setPresenceState(command.value(QLatin1String("state")).toInt());
    } else if (cmd == QLatin1String("peerpresence")) {
        Tavri::RealmUserInterface *user =
            TavriIdentityRealm::getInstance()->requestUserInfoUpdateByURI(text(command, "uri"));
        return {{"value", user ? int(user->getPresenceState()) : -1}};
    } else if (cmd == QLatin1String("addfriend")) {
        me->requestAddFriend(text(command, "uri"));
    } else if (cmd == QLatin1String("removefriend")) {
        me->requestRemoveFriend(text(command, "uri"));
    } else if (cmd == QLatin1String("join") || cmd == QLatin1String("chat")) {
        Conversation *c = conversation(command, true);
        if (!c)
            return fail;
        c->requestJoinConversation();
    } else if (cmd == QLatin1String("send")) {
        Conversation *c = conversation(command, false);
        if (!c)
            return fail;
        c->sendMessage(text(command, "text"));
    } else if (cmd == QLatin1String("leave")) {
        Conversation *c = conversation(command, false);
        if (!c)
            return fail;
        c->requestLeaveConversation();
    } else if (cmd == QLatin1String("kick")) {
        Conversation *c = conversation(command, false);
        if (!c)
            return fail;
        for (ConversationParticipant *p : c->getParticipants()->getParticipants())
            if (p->getSipURI().compare(text(command, "who"), Qt::CaseInsensitive) == 0)
                if (auto *user = dynamic_cast<TavriIdentityRealmUser *>(p->getIdentity())) {
                    c->kickUser(user);
                    return {{"ok", true}};
                }
        return fail;
    } else if (cmd == QLatin1String("crowd")) {
        // The voice service announces `count` new members of a joined
        // channel at once, as a busy world does; answers the channel's
        // members before any of them is handled.
        Conversation *c = conversation(command, false);
        if (!c || c->getOstrelSessionHandle().isEmpty())
            return fail;
        const QByteArray handle = c->getOstrelSessionHandle().toUtf8();
        const QString domain = c->getSipURI().section(QLatin1Char('@'), 1);
        const int count = command.value(QLatin1String("count")).toInt();
        for (int i = 0; i < count; ++i) {
            auto *added = reinterpret_cast<ox_evt_participant_added_t *>(oxc_alloc_event(OX_EVT_PARTICIPANT_ADDED));
            added->session_handle = ox_strdup(handle.constData());
            added->participant_uri =
                ox_strdup(QStringLiteral("sip:u-crowd-%1@%2").arg(i).arg(domain).toUtf8().constData());
            added->display_name = ox_strdup(QStringLiteral("Crowd %1").arg(i).toUtf8().constData());
            oxc_inject(&added->base.message);
        }
        return {{"value", c->getParticipants()->getParticipants().size()}};
    } else if (cmd == QLatin1String("pttsetup")) {
        me->setPttKeyCombo(LocalUser::PushToTalkModeTalk, QVariantList{0x7b});
        return {{"value", QString::fromLatin1(pttBinding())}};
    } else if (cmd == QLatin1String("ptt")) {
        const QByteArray binding = pttBinding();
        if (binding.isEmpty())
            return fail;
        oxc_key_event(binding.constData(), command.value(QLatin1String("down")).toBool() ? 1 : 0);
    } else if (cmd == QLatin1String("participants") || cmd == QLatin1String("speaking")) {
        Conversation *c = conversation(command, false);
        if (!c)
            return fail;
        QStringList uris;
        for (ConversationParticipant *p : c->getParticipants()->getParticipants()) {
            if (cmd == QLatin1String("speaking")
                && p->getSipURI().compare(text(command, "who"), Qt::CaseInsensitive) == 0)
                return {{"value", p->getIsSpeaking()}};
            uris << p->getSipURI().toLower();
        }
        if (cmd == QLatin1String("speaking"))
            return {{"value", false}};
        uris.sort();
        return {{"value", uris.join(QLatin1Char(','))}};
    } else if (cmd == QLatin1String("lines")) {
        Conversation *c = conversation(command, false);
        if (!c)
            return fail;
        QStringList lines;
        for (ConversationMessage *m : c->getChatMessages()->getMessages())
            if (m->getText().contains(text(command, "contains")))
                lines << m->getText();
        return {{"value", lines.join(QLatin1Char('\n'))}};
    } else if (cmd == QLatin1String("shownlines")) {
        // The chat lines that the conversation's window draws, as the
        // reader sees them (its rich text made plain), top to bottom.
        Conversation *c = conversation(command, false);
        QQuickItem *list = c ? chatView(c) : nullptr;
        if (!list)
            return fail;
        QList<QQuickItem *> rows;
        if (QQuickItem *content = list->property("contentItem").value<QQuickItem *>())
            for (QQuickItem *row : content->childItems())
                if (row->isVisible() && row->property("text").isValid())
                    rows << row;
        std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        QStringList lines;
        for (QQuickItem *row : qAsConst(rows)) {
            QTextDocument document;
            document.setHtml(row->property("text").toString());
            const QString plain = document.toPlainText();
            if (plain.contains(text(command, "contains")))
                lines << plain;
        }
        return {{"value", lines.join(QLatin1Char('\n'))}};
    } else if (cmd == QLatin1String("mediadisconnects")) {
        // How many times the program asked the voice SDK to disconnect a
        // session's media.
        return {{"value", oxc_request_count(OX_REQ_SESSION_MEDIA_DISCONNECT)}};
    } else if (cmd == QLatin1String("notifications")) {
        // Every notification of the local user as "type:state:sender id:sender
        // address" (the address once the sender's record has arrived, as the
        // row shows it).
        NotificationList *list = me->getNotificationList(false);
        QStringList rows;
        for (int i = 0; list && i < list->rowCount(); ++i)
            if (Notification *n = list->at(i))
                rows << QStringLiteral("%1:%2:%3:%4")
                            .arg(int(n->getNotificationType()))
                            .arg(int(n->getState()))
                            .arg(n->getSenderUID(),
                                 list->data(list->index(i), NotificationList::SenderURIRole).toString());
        return {{"value", rows.join(QLatin1Char(','))}};
    } else if (cmd == QLatin1String("shown")) {
        auto *item = qobject_cast<QQuickItem *>(commandPath(command));
        return {{"value", item && item->isVisible() && item->window() && item->window()->isVisible()}};
    } else if (cmd == QLatin1String("placed")) {
        // Where the window of the item at "path" is on the X screen, as
        // "x,y widthxheight", once the window manager has mapped every shown
        // window; with the rectangle of the screen it is on.
        auto *item = qobject_cast<QQuickItem *>(commandPath(command));
        const QPointer<QQuickWindow> window(item ? item->window() : nullptr);
        if (!window || !window->isVisible() || QGuiApplication::platformName() != QLatin1String("xcb"))
            return fail;
        // The program handles its events meanwhile, which may close the window.
        if (!xEventBarrier().awaitMapped() || !window)
            return {{"ok", false}, {"error", QStringLiteral("the window was not mapped, or went")}};
        const auto spelled = [](const QRect &r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        QScreen *screen = window->screen();
        return {{"value", spelled(xEventBarrier().placed(window))},
                {"screen", screen ? spelled(screen->geometry()) : QString()}};
    } else if (cmd == QLatin1String("ready")) {
        return {{"value", inputItem(command) != nullptr}};
    } else if (cmd == QLatin1String("property")) {
        QObject *object = commandPath(command);
        if (!object)
            return fail;
        const QVariant value = object->property(text(command, "name").toLatin1().constData());
        const QJsonValue json = QJsonValue::fromVariant(value);
        return {{"value", json.isNull() && value.canConvert<QString>() ? QJsonValue(value.toString()) : json}};
    } else if (cmd == QLatin1String("click")) {
        const QPointer<QQuickItem> item = inputItem(command);
        if (!item)
            return fail;
        // The pointer arrives first, as a user's would: hover-driven
        // controls see it before the press.
        const Qt::KeyboardModifiers modifiers(command.value(QLatin1String("modifiers")).toInt());
        // "x" places the click across the item (0 its left edge, 1 its
        // right), as on a slider's track; else its middle.
        std::optional<QPointF> at;
        if (command.contains(QLatin1String("x")))
            at = QPointF(item->width() * qBound(0.0, command.value(QLatin1String("x")).toDouble(), 1.0),
                         item->height() / 2);
        if (!clickAt(item, Qt::LeftButton, modifiers, at, command.value(QLatin1String("double")).toBool()))
            return fail;
        // Ended at once, before anything the click queued (the rest of a
        // window's loading) has run: by SIGTERM, or by "-quit" as a second
        // start hands it over.
        if (text(command, "then") == QLatin1String("sigterm"))
            ::kill(::getpid(), SIGTERM);
        else if (text(command, "then") == QLatin1String("quit"))
            QMetaObject::invokeMethod(app, "onProtocolMessageReceived", Q_ARG(QString, QStringLiteral("-quit")));
    } else if (cmd == QLatin1String("type") || cmd == QLatin1String("key")) {
        return typeInto(command);
    } else if (cmd == QLatin1String("trigger")) {
        // A menu entry, chosen as the user would from its open menu.
        QObject *entry = findPath(text(command, "path"));
        if (!entry || !QMetaObject::invokeMethod(entry, "trigger"))
            return fail;
    } else if (cmd == QLatin1String("pick")) {
        return pick(command);
    } else if (cmd == QLatin1String("hover")) {
        return hover(command);
    } else if (cmd == QLatin1String("press")) {
        return pressAll(command);
    } else if (cmd == QLatin1String("pressothers")) {
        return pressOthers(command);
    } else if (cmd == QLatin1String("choose")) {
        return chooseAll(command);
    } else if (cmd == QLatin1String("voicedatablocked")) {
        // What the call statistics report when no voice data comes or goes:
        // the program warns of a network that blocks it.
        if (!QMetaObject::invokeMethod(app, "onVoiceDataBlocked"))
            return fail;
    } else if (cmd == QLatin1String("alive")) {
        // Answered only while the program runs: a barrier for the tests.
    } else if (cmd == QLatin1String("user")) {
        return {{"value", QJsonValue::fromVariant(me->property(text(command, "name").toLatin1().constData()))}};
    } else if (cmd == QLatin1String("rows")) {
        // One role of every row of a list of the local user ("contacts",
        // "permanentConversations"), joined with commas.
        auto *model = me->property(text(command, "list").toLatin1().constData()).value<QAbstractItemModel *>();
        if (!model)
            return fail;
        const int role = model->roleNames().key(text(command, "role").toUtf8(), -1);
        if (role < 0)
            return fail;
        QStringList values;
        for (int row = 0; row < model->rowCount(); ++row)
            values << model->data(model->index(row, 0), role).toString();
        return {{"value", values.join(QLatin1Char(','))}};
    } else if (cmd == QLatin1String("windows")) {
        QJsonArray shown;
        // Menus are not windows here; a tool-tip window (whose type shares
        // the pop-up's bits) is.
        for (QWindow *window : QGuiApplication::topLevelWindows())
            if (auto *quick = qobject_cast<QQuickWindow *>(window);
                quick && quick->isVisible() && (quick->flags() & Qt::WindowType_Mask) != Qt::Popup)
                shown << windowType(quick);
        return {{"value", shown}};
    } else if (cmd == QLatin1String("reached")) {
        // The windows, pages, tabs and menus that presses have reached, in
        // order of name; "clear" starts the record anew.
        QStringList reached = m_reached;
        reached.sort();
        if (command.value(QLatin1String("clear")).toBool())
            m_reached.clear();
        return {{"value", QJsonArray::fromStringList(reached)}};
    } else if (cmd == QLatin1String("shownnamed")) {
        // The shown items of a window whose objectName ends with "suffix".
        QQuickWindow *window = windowNamed(text(command, "window"));
        if (!window)
            return fail;
        QStringList names;
        QList<QQuickItem *> items{window->contentItem()};
        for (int i = 0; i < items.size(); ++i) {
            if (!items.at(i)->isVisible())
                continue;
            if (items.at(i)->objectName().endsWith(text(command, "suffix")))
                names << items.at(i)->objectName();
            items << items.at(i)->childItems();
        }
        return {{"value", names.join(QLatin1Char(','))}};
    } else if (cmd == QLatin1String("voicestate")) {
        Conversation *c = conversation(command, false);
        if (!c)
            return fail;
        return {{"value", int(c->getVoiceState())}};
    } else if (cmd == QLatin1String("alerts")) {
        return {{"value", m_alerts.join(QLatin1Char('\n'))}};
    } else if (cmd == QLatin1String("states")) {
        return {{"value", m_states.join(QLatin1Char(','))}};
    } else if (cmd == QLatin1String("removal")) {
        return {{"value", m_removals.value(text(command, "uri").toLower())}};
    } else if (cmd == QLatin1String("disconnect")) {
        const auto found = m_disconnects.constFind(text(command, "uri").toLower());
        return {{"value", found == m_disconnects.cend() ? -1 : found->first}};
    } else {
        return QJsonObject{{"ok", false}, {"error", QStringLiteral("unknown command \"%1\"").arg(cmd)}};
    }
    return {{"ok", true}};
}
