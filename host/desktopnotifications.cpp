// DesktopNotifications: notices shown by the desktop's notification service.

#include "desktopnotifications.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDebug>
#include <QVariantMap>

namespace host {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
// A service that does not answer in this time has failed the call.
const int kCallTimeoutMs = 10000;
// Notifications whose end the service never reports are forgotten past
// this many.
const int kMaxOpenNotifications = 64;

} // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    qRegisterMetaType<Notice>();
    if (!m_bus.isConnected()) {
        qDebug() << "DesktopNotifications: no session bus, notices go to the tray:" << m_bus.lastError().message();
        return;
    }
    m_watcher = new QDBusServiceWatcher(
        kService, m_bus, QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &DesktopNotifications::onServiceRegistered);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &DesktopNotifications::onServiceUnregistered);
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
    // Asked of the bus itself without waiting for its answer: start-up goes
    // on, and notices go to the tray until the service is known to run.
    QDBusMessage hasOwner =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    hasOwner << kService;
    auto *running = new QDBusPendingCallWatcher(m_bus.asyncCall(hasOwner, kCallTimeoutMs), this);
    connect(running, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<bool> reply = *call;
        if (reply.isValid() && reply.value() && !m_available)
            onServiceRegistered();
    });
}

void DesktopNotifications::setAvailable(bool available)
{
    if (available == m_available)
        return;
    m_available = available;
    emit availableChanged(available);
}

void DesktopNotifications::onServiceRegistered()
{
    qDebug() << "DesktopNotifications: the desktop's notification service runs";
    m_failureLogged = false;
    m_bodyMarkup = false;
    // Notices go to it once it has said how it reads them.
    askCapabilities();
}

void DesktopNotifications::onServiceUnregistered()
{
    if (!m_failureLogged)
        qWarning() << "DesktopNotifications: the desktop's notification service went away, notices go to the tray";
    m_failureLogged = true;
    // Its notifications went with it.
    while (!m_order.isEmpty())
        forget(m_order.first());
    setAvailable(false);
}

void DesktopNotifications::askCapabilities()
{
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QStringList> reply = *finished;
        // A server that reads markup in the body gets it escaped.
        if (!reply.isError())
            m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
        // Gone again meanwhile: its going has been handled.
        QDBusConnectionInterface *busInterface = m_bus.interface();
        if (busInterface && busInterface->isServiceRegistered(kService).value())
            setAvailable(true);
    });
}

quint64 DesktopNotifications::notify(const Notice &notice)
{
    if (!m_available)
        return 0;
    const quint64 token = ++m_lastToken;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(uchar(notice.urgency))}};
    if (!notice.image.isEmpty())
        hints.insert(QStringLiteral("image-path"), notice.image);
    call << QStringLiteral("Tavri") << uint(0) << notice.iconName << notice.summary
         << (m_bodyMarkup ? notice.body.toHtmlEscaped() : notice.body) << QStringList{kDefaultAction, tr("Open")}
         << hints << qint32(notice.timeoutMs);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, token, notice](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isError()) {
                    if (!m_failureLogged)
                        qWarning() << "DesktopNotifications: the notification service did not show a notice,"
                                   << "notices go to the tray:" << reply.error().name() << reply.error().message();
                    m_failureLogged = true;
                    setAvailable(false);
                    emit failed(token, notice);
                    return;
                }
                m_failureLogged = false;
                const uint id = reply.value();
                if (m_tokens.contains(id))
                    forget(id);
                m_tokens.insert(id, token);
                m_order.append(id);
                while (m_order.size() > kMaxOpenNotifications)
                    forget(m_order.first());
            });
    return token;
}

void DesktopNotifications::onActionInvoked(uint id, const QString &action)
{
    const auto it = m_tokens.constFind(id);
    if (it == m_tokens.cend() || action != kDefaultAction)
        return;
    emit clicked(it.value());
}

void DesktopNotifications::onNotificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason)
    if (m_tokens.contains(id))
        forget(id);
}

void DesktopNotifications::forget(uint id)
{
    m_order.removeOne(id);
    const quint64 token = m_tokens.take(id);
    if (token)
        emit closed(token);
}

} // namespace host
