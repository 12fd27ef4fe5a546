// TrayPresence: whether the desktop has a system tray, followed through the X
// server and the session bus.

#include "traypresence.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDebug>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace host {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
// A watcher that does not answer in this time has no host.
const int kCallTimeoutMs = 10000;

struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};

xcb_atom_t internAtom(xcb_connection_t *connection, const QByteArray &name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData());
    std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

TrayPresence::TrayPresence(QObject *parent)
    : QObject(parent)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        qDebug() << "TrayPresence: no X display, the system tray is not followed";
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_root = screens.data->root;
    m_selection = internAtom(connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber));
    m_manager = internAtom(connection, "MANAGER");
    // A new tray sends MANAGER to the root window with the structure mask.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, m_root, XCB_CW_EVENT_MASK, &mask);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TrayPresence::onDisplayActivity);
    refresh();
    onDisplayActivity();
    followStatusNotifier();
}

TrayPresence::~TrayPresence()
{
    stop();
}

bool TrayPresence::watching() const
{
    return m_protocol == Protocol::StatusNotifier || m_connection != nullptr;
}

void TrayPresence::followStatusNotifier()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Qt finds no watcher either.
        m_protocol = Protocol::XEmbed;
        return;
    }
    auto *watcher = new QDBusServiceWatcher(kWatcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                if (newOwner.isEmpty())
                    onStatusNotifierAnswer(++m_question, false);
                else
                    askStatusNotifierHost();
            });
    // From any sender: naming the watcher's service would have the bus asked
    // for its owner, and waited for. Only the watcher sends these on its path;
    // each is checked with the watcher all the same.
    bus.connect(QString(), kWatcherPath, kWatcherInterface, QStringLiteral("StatusNotifierHostRegistered"), this,
                SLOT(askStatusNotifierHost()));
    bus.connect(QString(), kWatcherPath, kWatcherInterface, QStringLiteral("StatusNotifierHostUnregistered"), this,
                SLOT(askStatusNotifierHost()));
    askStatusNotifierHost();
}

void TrayPresence::askStatusNotifierHost()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    const quint64 question = ++m_question;
    auto *pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, kCallTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, question](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        // No watcher on the bus, or one that does not answer, has no host.
        onStatusNotifierAnswer(question, !reply.isError() && reply.value().variant().toBool());
    });
}

void TrayPresence::onStatusNotifierAnswer(quint64 question, bool hostRegistered)
{
    if (m_protocol == Protocol::Undecided) {
        // The answer Qt had for the program's first icon.
        m_protocol = hostRegistered ? Protocol::StatusNotifier : Protocol::XEmbed;
        qDebug() << "TrayPresence: the tray icon goes to"
                 << (hostRegistered ? "the desktop's status-notifier tray" : "an XEmbed tray");
    }
    // A later question has the newer answer on its way.
    if (question == m_question)
        m_statusNotifierHost = hostRegistered;
    if (m_statusNotifierHost && m_protocol == Protocol::XEmbed && !m_unusedStatusNotifierLogged) {
        m_unusedStatusNotifierLogged = true;
        qWarning() << "TrayPresence: a status-notifier tray came after the tray icon was made for an XEmbed tray;"
                      " the icon does not go to it";
    }
    update();
}

void TrayPresence::stop()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = nullptr;
}

void TrayPresence::onDisplayActivity()
{
    // Waiting for a reply reads the events that come before it into the
    // connection's queue, where the socket no longer shows them: after each
    // look at the owner, the queue is taken again.
    for (;;) {
        bool changed = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CLIENT_MESSAGE) {
                const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                changed |= message->type == m_manager && message->data.data32[1] == m_selection;
            } else if (type == XCB_DESTROY_NOTIFY) {
                changed |= reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window == m_owner;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(m_connection)) {
            qDebug() << "TrayPresence: the X connection ended, the system tray is no longer followed";
            stop();
            return;
        }
        if (!changed)
            return;
        refresh();
    }
}

void TrayPresence::refresh()
{
    const xcb_get_selection_owner_cookie_t cookie = xcb_get_selection_owner(m_connection, m_selection);
    std::unique_ptr<xcb_get_selection_owner_reply_t, FreeReply> reply(
        xcb_get_selection_owner_reply(m_connection, cookie, nullptr));
    const xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
    if (owner != m_owner && owner != XCB_WINDOW_NONE) {
        // Its end is the tray's end. The tray may be gone already: the
        // error that then comes back is dropped with the other events, and
        // the owner is asked again below.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, owner, XCB_CW_EVENT_MASK, &mask);
    }
    m_owner = owner;
    xcb_flush(m_connection);
    if (owner != XCB_WINDOW_NONE) {
        // A tray that died between the two requests: its window is gone now,
        // so its destruction would never be reported.
        const xcb_get_window_attributes_cookie_t check = xcb_get_window_attributes(m_connection, owner);
        std::unique_ptr<xcb_get_window_attributes_reply_t, FreeReply> attributes(
            xcb_get_window_attributes_reply(m_connection, check, nullptr));
        if (!attributes)
            m_owner = XCB_WINDOW_NONE;
    }
    update();
}

void TrayPresence::update()
{
    const bool available = m_protocol == Protocol::StatusNotifier ? m_statusNotifierHost : m_owner != XCB_WINDOW_NONE;
    if (available == m_available)
        return;
    m_available = available;
    emit availableChanged(available);
}

} // namespace host
