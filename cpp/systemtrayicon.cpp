// SystemTrayIcon: the program's notification-area icon.

#include "systemtrayicon.h"

#include "programicon.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QUrl>

namespace {

SystemTrayIcon::BalloonHook &balloonHook()
{
    static SystemTrayIcon::BalloonHook hook;
    return hook;
}

} // namespace

void SystemTrayIcon::setBalloonHook(BalloonHook hook)
{
    balloonHook() = std::move(hook);
}

bool SystemTrayIcon::balloonHookSet()
{
    return bool(balloonHook());
}

SystemTrayIcon::SystemTrayIcon(const QIcon &icon, QObject *parent, QDBusConnection bus)
    : QSystemTrayIcon(icon, parent)
    , m_notifications(new host::DesktopNotifications(bus, this))
{
    qRegisterMetaType<Qt::DockWidgetArea>();
    m_fadeoutTimer.setSingleShot(true);
    connect(&m_fadeoutTimer, &QTimer::timeout, this, &SystemTrayIcon::onNotificationFadeout);
    connect(this, &QSystemTrayIcon::messageClicked, this, &SystemTrayIcon::onMessageClicked);
    connect(m_notifications, &host::DesktopNotifications::clicked, this, &SystemTrayIcon::onDesktopNotificationClicked);
    connect(m_notifications, &host::DesktopNotifications::closed, this, &SystemTrayIcon::onDesktopNotificationClosed);
    connect(m_notifications, &host::DesktopNotifications::failed, this, &SystemTrayIcon::onDesktopNotificationFailed);
    connect(m_notifications, &host::DesktopNotifications::availableChanged, this,
            &SystemTrayIcon::notificationServiceAvailableChanged);
    // The taskbar may move or change size while the program runs.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        connect(screen, &QScreen::availableGeometryChanged, this, &SystemTrayIcon::recomputeDocking);
}

SystemTrayIcon::~SystemTrayIcon() = default;

void SystemTrayIcon::showTrayIcon()
{
    show();
    recomputeDocking();
}

void SystemTrayIcon::hideTrayIcon()
{
    hide();
    m_dockingArea = 0;
}

QString SystemTrayIcon::plainText(const QString &text)
{
    static const QChar wordJoiner(0x2060);
    QString plain;
    plain.reserve(text.size());
    for (const QChar c : text) {
        plain.append(c);
        if (c == QLatin1Char('<') || c == QLatin1Char('&'))
            plain.append(wordJoiner);
    }
    return plain;
}

void SystemTrayIcon::showMessage(const QString &title, const QString &msg, QSystemTrayIcon::MessageIcon icon, int msecs)
{
    showBalloon(title, msg, icon, msecs, Callback());
}

void SystemTrayIcon::showMessageWithCallback(const QString &title, const QString &message, QObject *receiver,
                                             const char *method, QSystemTrayIcon::MessageIcon icon,
                                             int millisecondsTimeoutHint, const QString &methodData)
{
    showBalloon(title, message, icon, millisecondsTimeoutHint,
                Callback{receiver, method ? QString::fromLatin1(method) : QString(), methodData});
}

void SystemTrayIcon::showBalloon(const QString &title, const QString &message, QSystemTrayIcon::MessageIcon icon,
                                 int msecs, const Callback &callback)
{
    if (balloonHook() || !m_notifications->available()) {
        showOnTray(title, message, icon, msecs, callback);
        return;
    }
    host::DesktopNotifications::Notice notice;
    notice.summary = title;
    notice.body = message;
    notice.timeoutMs = qMax(0, msecs);
    // Every notice shows the program's face; a warning or an error shows its
    // kind as the notice's picture beside it.
    const QString programIcon = ProgramIcon::file();
    if (!programIcon.isEmpty())
        notice.iconName = QUrl::fromLocalFile(programIcon).toString();
    switch (icon) {
    case QSystemTrayIcon::Critical:
        notice.urgency = host::DesktopNotifications::Critical;
        notice.image = QStringLiteral("dialog-error");
        break;
    case QSystemTrayIcon::Warning:
        notice.image = QStringLiteral("dialog-warning");
        break;
    case QSystemTrayIcon::Information:
    case QSystemTrayIcon::NoIcon:
        break;
    }
    const quint64 token = m_notifications->notify(notice);
    if (token)
        m_notificationCallbacks.insert(token, Pending{callback, icon});
    else
        showOnTray(title, message, icon, msecs, callback);
}

void SystemTrayIcon::showOnTray(const QString &title, const QString &message, QSystemTrayIcon::MessageIcon icon,
                                int msecs, const Callback &callback)
{
    m_callback = callback;
    m_messageShowing = true;
    m_fadeoutTimer.start(qMax(0, msecs));
    const Balloon balloon{plainText(title), plainText(message), icon, msecs};
    if (balloonHook())
        balloonHook()(balloon);
    else
        QSystemTrayIcon::showMessage(balloon.title, balloon.message, balloon.icon, balloon.msecs);
}

void SystemTrayIcon::onDesktopNotificationFailed(quint64 token, const host::DesktopNotifications::Notice &notice)
{
    const Pending pending = m_notificationCallbacks.take(token);
    showOnTray(notice.summary, notice.body, pending.icon, notice.timeoutMs, pending.callback);
}

void SystemTrayIcon::onDesktopNotificationClicked(quint64 token)
{
    const auto it = m_notificationCallbacks.constFind(token);
    if (it == m_notificationCallbacks.cend())
        return;
    const Callback callback = it.value().callback;
    // The same path as a click on a balloon of the tray, with this
    // notification's own callback.
    m_clicked = &callback;
    emit messageClicked();
    m_clicked = nullptr;
}

void SystemTrayIcon::onDesktopNotificationClosed(quint64 token)
{
    m_notificationCallbacks.remove(token);
}

void SystemTrayIcon::invoke(const Callback &callback)
{
    if (!callback.receiver || callback.method.isEmpty())
        return;
    const QByteArray method = callback.method.toLatin1();
    if (!QMetaObject::invokeMethod(callback.receiver, method.constData(), Qt::AutoConnection,
                                   Q_ARG(QString, callback.argument))) {
        qWarning() << "SystemTrayIcon::onMessageClicked" << callback.receiver->metaObject()->className()
                   << "has no slot" << callback.method << "taking a QString";
    }
}

void SystemTrayIcon::onMessageClicked()
{
    invoke(m_clicked ? *m_clicked : m_callback);
}

void SystemTrayIcon::onNotificationFadeout()
{
    m_fadeoutTimer.stop();
    m_messageShowing = false;
    m_callback = Callback();
}

QRect SystemTrayIcon::currentIconGeometry() const
{
    return geometry();
}

void SystemTrayIcon::recomputeDocking()
{
    if (!isVisible()) {
        m_dockingArea = 0;
        return;
    }
    const QRect geometry = currentIconGeometry();
    if (geometry != m_iconGeometry) {
        m_iconGeometry = geometry;
        emit geometryChanged(geometry);
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    // The centre with right and bottom inclusive, as QRect keeps them.
    const int cx = (geometry.left() + geometry.right()) / 2;
    const int cy = (geometry.top() + geometry.bottom()) / 2;
    Qt::DockWidgetArea area = Qt::BottomDockWidgetArea;
    if (cx < available.left())
        area = Qt::LeftDockWidgetArea;
    else if (cx > available.right())
        area = Qt::RightDockWidgetArea;
    else if (cy < available.top())
        area = Qt::TopDockWidgetArea;
    if (int(area) != m_dockingArea) {
        m_dockingArea = int(area);
        emit taskbarDockingChanged(area);
    }
}
