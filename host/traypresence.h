#pragma once

// Follows whether the desktop has a system tray (an XEmbed tray owns the
// _NET_SYSTEM_TRAY_S<screen> selection), so that an icon can be put up when
// a tray starts after the program and a tray that goes away is noticed.
// Event-driven, on a connection of its own to the X server: a tray that
// starts announces itself to the root window (the MANAGER message), and the
// window of the tray in use reports its end, also when the tray's process
// dies; an idle program spends nothing on it. Where there is no X display it
// watches nothing and `watching` is false. A lost X connection ends the
// watching quietly (the program learns of that through Qt). Lives on the GUI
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
    bool watching() const { return m_connection != nullptr; }
    // A tray owns the selection now; false while not watching.
    bool available() const { return m_available; }

signals:
    void availableChanged(bool available);

private slots:
    void onDisplayActivity();

private:
    void refresh();
    void stop();

    xcb_connection_t *m_connection = nullptr;
    unsigned int m_root = 0;
    unsigned int m_selection = 0;
    unsigned int m_manager = 0;
    // The window of the tray in use, 0 without one.
    unsigned int m_owner = 0;
    bool m_available = false;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace host
