// TrayBalloons: the tray icon, its menu and the balloons shown through it.
// The texts keep the application's translation context, under which they are
// translated, and the log lines the words people search the logs for.

#include "trayballoons.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QFont>
#include <QMenu>
#include <QPixmap>

#include <utility>

#include "programicon.h"
#include "systemtrayicon.h"
#include "traypresence.h"

namespace {

// Balloons of the notification kind are shown at most once in this time.
const qint64 kBalloonIntervalMs = 2000;

} // namespace

TrayBalloons::TrayBalloons(Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
    // A tray that shows the icon shows the held balloons too.
    connect(this, &TrayBalloons::shownChanged, this, &TrayBalloons::showHeld);
}

TrayBalloons::~TrayBalloons()
{
    clear();
}

void TrayBalloons::clear()
{
    if (m_icon) {
        disconnect(m_icon, nullptr, this, nullptr);
        delete m_icon;
        m_icon = nullptr;
    }
    if (m_menu) {
        // Its entries go first: the copy of each that Qt keeps for a
        // status-notifier tray's menu is freed only when the entry leaves
        // the menu, not with the menu.
        m_menu->clear();
        delete m_menu;
    }
    m_menu = nullptr;
    m_showAsOnlineAction = nullptr;
    m_showAsAwayAction = nullptr;
    m_held.clear();
}

void TrayBalloons::setup()
{
    if (!m_hooks.trayAvailable()) {
        // Nothing to show the icon in, but the balloons still reach the
        // desktop's notification service through it: it is made hidden.
        if (!m_icon)
            createIcon();
        return;
    }
    qDebug() << "Initializing system tray menu...";
    if (m_menu)
        m_menu->deleteLater();
    m_menu = new QMenu();
    m_menu->addAction(QCoreApplication::translate("TavriApplication", "Show Tavri"), this,
                      &TrayBalloons::showRequested);
    m_showAsOnlineAction = m_menu->addAction(QCoreApplication::translate("TavriApplication", "Show as Online"));
    connect(m_showAsOnlineAction, &QAction::triggered, this, &TrayBalloons::showAsOnlineRequested);
    m_showAsAwayAction = m_menu->addAction(QCoreApplication::translate("TavriApplication", "Show as Away"));
    connect(m_showAsAwayAction, &QAction::triggered, this, &TrayBalloons::showAsAwayRequested);
    m_showAsOnlineAction->setVisible(false);
    m_showAsAwayAction->setVisible(false);
    m_menu->addSeparator();
    m_menu->addAction(QCoreApplication::translate("TavriApplication", "Exit"), this, &TrayBalloons::exitRequested);
    QFont menuFont = m_menu->font();
    menuFont.setPointSize(10);
    m_menu->setFont(menuFont);

    qDebug() << "Initializing system tray icon...";
    // An icon shown before is replaced. One made hidden while there was no
    // tray is kept, with the callbacks of the notifications it still shows.
    if (m_icon && m_icon->isVisible()) {
        m_icon->hideTrayIcon();
        m_icon->deleteLater();
        m_icon = nullptr;
    }
    if (!m_icon)
        createIcon();
    m_icon->setContextMenu(m_menu);
    m_icon->showTrayIcon();
    emit shownChanged();
}

void TrayBalloons::createIcon()
{
    // Made at start: the picture is read as the PNG it is, not offered to
    // every image plugin first.
    m_icon = new SystemTrayIcon(QIcon(QPixmap::fromImage(ProgramIcon::readPng(QStringLiteral(":/textures/Logo.png")))),
                                this);
    m_icon->setToolTip(QCoreApplication::translate("TavriApplication", "Tavri Application"));
    connect(m_icon, &QSystemTrayIcon::activated, this, &TrayBalloons::activated);
    connect(m_icon, &QSystemTrayIcon::messageClicked, this, &TrayBalloons::messageClicked);
    connect(m_icon, &SystemTrayIcon::notificationServiceAvailableChanged, this, &TrayBalloons::showHeld);
}

bool TrayBalloons::isShown() const
{
    // The icon stays "visible" to Qt while no tray shows it.
    return m_icon && m_icon->isVisible() && m_hooks.trayAvailable();
}

void TrayBalloons::watch()
{
    if (m_presence)
        return;
    m_presence = new host::TrayPresence(this);
    connect(m_presence, &host::TrayPresence::availableChanged, this, &TrayBalloons::onTrayPresenceChanged);
}

void TrayBalloons::retire()
{
    // A tray that comes now puts up no icon.
    if (m_presence)
        disconnect(m_presence, nullptr, this, nullptr);
    if (m_icon) {
        m_icon->hideTrayIcon();
        emit shownChanged();
    }
}

void TrayBalloons::onTrayPresenceChanged(bool available)
{
    if (available) {
        qDebug() << "TavriApplication: a system tray appeared";
        // Qt puts an icon shown before into the new tray by itself; one
        // that has never been shown gets its menu and is shown now.
        if (!m_icon || !m_icon->isVisible())
            setup();
        emit shownChanged();
        return;
    }
    qWarning() << "TavriApplication: the system tray went away; closing the main window minimises it until a tray"
                  " returns";
    emit shownChanged();
    emit trayLost();
}

bool TrayBalloons::watchedTrayAvailable() const
{
    // The watcher learns of a tray's end before Qt does.
    if (m_presence && m_presence->watching())
        return m_presence->available();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayBalloons::setShowAsOnlineVisible(bool visible)
{
    if (m_showAsOnlineAction)
        m_showAsOnlineAction->setVisible(visible);
}

void TrayBalloons::setShowAsAwayVisible(bool visible)
{
    if (m_showAsAwayAction)
        m_showAsAwayAction->setVisible(visible);
}

bool TrayBalloons::takeBalloonSlot()
{
    const QDateTime now = m_hooks.clock();
    if (m_lastBalloonTime.isValid()) {
        const qint64 elapsed = m_lastBalloonTime.msecsTo(now);
        // A clock set back counts as time passed, so balloons do not stop
        // until the clock catches up again.
        if (elapsed >= 0 && elapsed <= kBalloonIntervalMs)
            return false;
    }
    m_lastBalloonTime = now;
    return true;
}

void TrayBalloons::showMessage(const QString &title, const QString &message, QSystemTrayIcon::MessageIcon icon,
                               int msecs)
{
    if (m_icon)
        m_icon->showMessage(title, message, icon, msecs);
}

void TrayBalloons::showMessageWithCallback(const QString &title, const QString &message, QObject *receiver,
                                           const char *method, QSystemTrayIcon::MessageIcon icon, int msecs,
                                           const QString &argument)
{
    if (m_icon)
        m_icon->showMessageWithCallback(title, message, receiver, method, icon, msecs, argument);
}

void TrayBalloons::showMessageWhenSeen(const QString &title, const QString &message, QSystemTrayIcon::MessageIcon icon,
                                       int msecs, std::function<void()> shown)
{
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (it->title == title && it->message == message)
            it = m_held.erase(it);
        else
            ++it;
    }
    m_held.append(HeldBalloon{title, message, icon, msecs, std::move(shown)});
    if (!balloonsSeen())
        qDebug().noquote() << "TrayBalloons: neither a notification service nor a tray shows balloons yet; \"" + title
                                  + "\" waits for one";
    showHeld();
}

bool TrayBalloons::balloonsSeen() const
{
    return m_icon && (SystemTrayIcon::balloonHookSet() || m_icon->notificationServiceAvailable() || isShown());
}

void TrayBalloons::showHeld()
{
    if (m_held.isEmpty() || !balloonsSeen())
        return;
    // Taken first: a `shown` may hold another balloon.
    const QList<HeldBalloon> held = std::exchange(m_held, {});
    for (const HeldBalloon &balloon : held) {
        m_icon->showMessage(balloon.title, balloon.message, balloon.icon, balloon.msecs);
        if (balloon.shown)
            balloon.shown();
    }
}
