#pragma once

// A stand-in for the status-notifier watcher (org.kde.StatusNotifierWatcher)
// of a panel whose tray hosts only status-notifier items, on the test's bus.
// It lives on a thread of its own: Qt's tray icon asks it with calls that
// block the GUI thread until it answers. It records the items that register
// with it.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QThread>

// The watcher's object on the bus; used on its own thread only.
class StatusNotifierWatcherObject : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isStatusNotifierHostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredStatusNotifierItems)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    bool hostRegistered = true;
    QStringList items;

    bool isStatusNotifierHostRegistered() const { return hostRegistered; }
    QStringList registeredStatusNotifierItems() const { return items; }
    int protocolVersion() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString &service)
    {
        items.append(service);
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString &) {}

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();
};

class StandInStatusNotifierWatcher : public QObject
{
    Q_OBJECT

public:
    explicit StandInStatusNotifierWatcher(const QString &busAddress)
        : m_busAddress(busAddress)
        , m_connectionName(QStringLiteral("statusnotifierwatcher-%1").arg(quintptr(this)))
    {
        m_watcher->moveToThread(&m_thread);
        connect(m_watcher, &StatusNotifierWatcherObject::StatusNotifierItemRegistered, this,
                [this](const QString &service) {
                    m_items.append(service);
                    emit itemRegistered(service);
                });
        m_thread.start();
    }

    ~StandInStatusNotifierWatcher() override
    {
        inThread([this] {
            unregister();
            QDBusConnection::disconnectFromBus(m_connectionName);
        });
        m_thread.quit();
        m_thread.wait();
        delete m_watcher;
    }

    // Puts the watcher on the bus, with a host registered or none.
    bool start(bool hostRegistered = true)
    {
        bool started = false;
        inThread([this, hostRegistered, &started] {
            m_watcher->hostRegistered = hostRegistered;
            QDBusConnection bus = QDBusConnection::connectToBus(m_busAddress, m_connectionName);
            started = bus.isConnected()
                      && bus.registerObject(kPath, m_watcher,
                                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                                | QDBusConnection::ExportAllProperties)
                      && bus.registerService(kService);
        });
        return started;
    }
    // The panel's tray registers as a host, or goes, and the watcher says so.
    void setHostRegistered(bool registered)
    {
        inThread([this, registered] {
            m_watcher->hostRegistered = registered;
            if (registered)
                emit m_watcher->StatusNotifierHostRegistered();
            else
                emit m_watcher->StatusNotifierHostUnregistered();
        });
    }
    // The watcher leaves the bus, as when the panel ends; its items go with it.
    void leave()
    {
        inThread([this] {
            unregister();
            m_watcher->items.clear();
        });
    }
    // The services of the items that registered, in order, also those of
    // earlier starts.
    QStringList items() const { return m_items; }

signals:
    void itemRegistered(const QString &service);

private:
    void unregister()
    {
        QDBusConnection bus(m_connectionName);
        if (!bus.isConnected())
            return;
        bus.unregisterService(kService);
        bus.unregisterObject(kPath);
    }
    template <typename Function>
    void inThread(Function function)
    {
        QMetaObject::invokeMethod(m_watcher, function, Qt::BlockingQueuedConnection);
    }

    const QString kService = QStringLiteral("org.kde.StatusNotifierWatcher");
    const QString kPath = QStringLiteral("/StatusNotifierWatcher");
    const QString m_busAddress;
    const QString m_connectionName;
    QThread m_thread;
    StatusNotifierWatcherObject *m_watcher = new StatusNotifierWatcherObject;
    // Kept on the test's thread.
    QStringList m_items;
};
