#pragma once

// Follows whether the desktop has a system tray that shows the program's
// icon, so that an icon can be put up when a tray starts after the program
// and a tray that goes away is noticed.
//
// Qt's tray icons speak one of two protocols, chosen once for the process
// when its first icon is made: the status-notifier protocol when a
// status-notifier watcher (org.kde.StatusNotifierWatcher) is on the session
// bus and says a host is registered with it, else XEmbed. Qt keeps that
// choice: an icon made for XEmbed never goes to a status-notifier tray that
// comes later, nor the other way round. So the choice is made here the same
// way, from the watcher's first answer, asked when this starts (just before
// the program's first icon), and only the tray of that protocol counts:
//  - XEmbed: a tray owns the _NET_SYSTEM_TRAY_S<screen> selection. Followed
//    on a connection of its own to the X server: a tray that starts
//    announces itself to the root window (the MANAGER message), and the
//    window of the tray in use reports its end, also when the tray's process
//    dies.
//  - Status notifier: the watcher is on the session bus and has a host.
//    Followed through the bus's news of the watcher's name and the watcher's
//    host signals, each of which has the watcher asked again. Every question
//    is asynchronous: a watcher that hangs never holds up the GUI thread.
// Until the first answer, the XEmbed tray counts. An idle program spends
// nothing on either. Where there is no X display it watches nothing and
// `watching` is false. A lost X connection ends the watching of the XEmbed
// tray quietly (the program learns of that through Qt). Lives on the GUI
// thread.

#include <QObject>

class QSocketNotifier;
struct xcb_connection_t;

namespace host {

class TrayPresence : public QObject
{
    Q_OBJECT

public:
    explicit TrayPresence(QObject *parent = nullptr);
    ~TrayPresence() override;

    // Whether changes of the tray are followed here.
    bool watching() const;
    // A tray of the icons' protocol is there now; false while not watching.
    bool available() const { return m_available; }

signals:
    void availableChanged(bool available);

private slots:
    void onDisplayActivity();
    // Asks the status-notifier watcher whether a host is registered.
    void askStatusNotifierHost();

private:
    enum class Protocol { Undecided, XEmbed, StatusNotifier };

    void followStatusNotifier();
    void onStatusNotifierAnswer(quint64 question, bool hostRegistered);
    void refresh();
    void update();
    void stop();

    xcb_connection_t *m_connection = nullptr;
    unsigned int m_root = 0;
    unsigned int m_selection = 0;
    unsigned int m_manager = 0;
    // The window of the tray in use, 0 without one.
    unsigned int m_owner = 0;
    Protocol m_protocol = Protocol::Undecided;
    // The status-notifier watcher is on the bus with a host, as last heard.
    bool m_statusNotifierHost = false;
    // The last question asked of the watcher: earlier answers are out of date.
    quint64 m_question = 0;
    // A status-notifier tray that the icons do not go to has been logged.
    bool m_unusedStatusNotifierLogged = false;
    bool m_available = false;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace host
