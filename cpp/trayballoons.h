#pragma once

// TrayBalloons: the program's place in the desktop's tray - the icon, its
// menu, the following of a tray that comes and goes - and the balloons shown
// through the icon, with the rate limit that notification and chat balloons
// share.
//
// Without a tray the icon is made all the same, hidden: balloons still reach
// the desktop's notification service through it. What a click on the icon,
// a menu entry or a balloon does is the application's: the icon's and the
// menu's are told through signals, and a balloon names its own receiver.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>

class QAction;
class QMenu;
class SystemTrayIcon;
namespace host {
class TrayPresence;
}

class TrayBalloons : public QObject
{
    Q_OBJECT

public:
    // What the owner answers for the tray.
    struct Hooks {
        // Whether the desktop has a tray now (the owner may know better than
        // the watcher, e.g. in tests).
        std::function<bool()> trayAvailable;
        // The clock of the balloon rate limit.
        std::function<QDateTime()> clock;
    };

    explicit TrayBalloons(Hooks hooks, QObject *parent = nullptr);
    ~TrayBalloons() override;

    // Builds the menu and the icon (when the desktop has a tray), replacing
    // the ones built before; the old ones are deleted later. Without a tray
    // only the hidden icon is made, once.
    void setup();
    // Starts following the desktop's tray (once).
    void watch();
    // Stops following the tray and hides the icon, for the program's exit.
    void retire();
    // Deletes the icon and the menu, for the program's end; balloons asked
    // for later are dropped.
    void clear();
    // The watcher's answer while it follows the tray, else Qt's.
    bool watchedTrayAvailable() const;
    // True while the icon shows in the desktop's tray.
    bool isShown() const;

    // The menu's presence entries; nothing before the menu is built.
    void setShowAsOnlineVisible(bool visible);
    void setShowAsAwayVisible(bool visible);

    // The balloon rate limit shared by notification and chat balloons:
    // true, and the time taken, when more than 2000 ms have passed since the
    // last balloon.
    bool takeBalloonSlot();
    // A balloon through the icon; nothing while there is no icon.
    void showMessage(const QString &title, const QString &message, QSystemTrayIcon::MessageIcon icon, int msecs);
    // A balloon whose click calls `method` of `receiver` (a slot taking one
    // QString) with `argument`.
    void showMessageWithCallback(const QString &title, const QString &message, QObject *receiver, const char *method,
                                 QSystemTrayIcon::MessageIcon icon, int msecs, const QString &argument);
    // A balloon the person must see: shown at once when the desktop's
    // notification service or a tray can show it, else held until one can
    // (at start-up the service is still being asked). `shown` runs once it
    // has been shown. A held balloon with the same texts replaces the
    // earlier one; clear() drops the held ones.
    void showMessageWhenSeen(const QString &title, const QString &message, QSystemTrayIcon::MessageIcon icon, int msecs,
                             std::function<void()> shown);
    // Whether a balloon reaches the person now: the notification service
    // takes it, or the icon shows in a tray.
    bool balloonsSeen() const;

signals:
    // The icon was clicked, or a balloon of it.
    void activated(QSystemTrayIcon::ActivationReason reason);
    void messageClicked();
    // The menu's entries.
    void showRequested();
    void showAsOnlineRequested();
    void showAsAwayRequested();
    void exitRequested();
    // isShown() may have changed.
    void shownChanged();
    // The desktop's tray went away: a window hidden to it has no way back.
    void trayLost();

private:
    // Makes the icon, not yet shown, and connects its clicks.
    void createIcon();
    void onTrayPresenceChanged(bool available);
    // Shows the held balloons once they can be seen.
    void showHeld();

    struct HeldBalloon {
        QString title;
        QString message;
        QSystemTrayIcon::MessageIcon icon;
        int msecs;
        std::function<void()> shown;
    };

    Hooks m_hooks;
    QMenu *m_menu = nullptr;
    SystemTrayIcon *m_icon = nullptr;
    // Follows the desktop's tray from start-up on.
    host::TrayPresence *m_presence = nullptr;
    QAction *m_showAsOnlineAction = nullptr;
    QAction *m_showAsAwayAction = nullptr;
    // When the last notification or chat balloon was shown; invalid before
    // the first.
    QDateTime m_lastBalloonTime;
    // Balloons waiting for a notification service or a tray, oldest first.
    QList<HeldBalloon> m_held;
};
