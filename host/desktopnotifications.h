#pragma once

// The desktop's notification service (org.freedesktop.Notifications on the
// session bus), where one runs. `notify` hands it one notification and
// returns a token for it; a click on the notification (its "default" action)
// comes back as `clicked` with that token, its end as `closed`.
//
// Every call is asynchronous, so a service that hangs or dies never holds up
// the GUI thread. A service that goes away, or refuses a notification, is
// logged once until it works again; `failed` hands back the notification it
// did not take, and `available` is false from then until the service is
// registered anew. Lives on the GUI thread.

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace host {

class DesktopNotifications : public QObject
{
    Q_OBJECT

public:
    enum Urgency { Low = 0, Normal = 1, Critical = 2 };

    struct Notice {
        QString summary;
        QString body;
        Urgency urgency = Normal;
        // The program's icon: a name from the desktop's icon theme or a
        // file:// URI; empty for none.
        QString iconName;
        // A picture for this notice (its kind), by the same rules; empty for
        // none.
        QString image;
        int timeoutMs = -1;
    };

    explicit DesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    bool available() const { return m_available; }

    // Shows the notice, clickable as a whole; returns its token, 0 when no
    // service runs. The texts are shown as written.
    quint64 notify(const Notice &notice);

signals:
    void availableChanged(bool available);
    void clicked(quint64 token);
    void closed(quint64 token);
    void failed(quint64 token, const host::DesktopNotifications::Notice &notice);

private slots:
    void onServiceRegistered();
    void onServiceUnregistered();
    void onActionInvoked(uint id, const QString &action);
    void onNotificationClosed(uint id, uint reason);

private:
    void setAvailable(bool available);
    void askCapabilities();
    void forget(uint id);

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_available = false;
    bool m_bodyMarkup = false;
    // A failure has been logged and nothing has worked since.
    bool m_failureLogged = false;
    quint64 m_lastToken = 0;
    // The service's ids of the notifications still open, in order shown.
    QHash<uint, quint64> m_tokens;
    QList<uint> m_order;
};

} // namespace host

Q_DECLARE_METATYPE(host::DesktopNotifications::Notice)
