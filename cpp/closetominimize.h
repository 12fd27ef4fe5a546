#pragma once

// Keeps a window within the user's reach: a close that the window manager
// sends (its title bar's close button, Alt+F4) minimises the window instead
// of closing it while `mayHide` answers false, as where the desktop shows no
// tray icon to bring a hidden window back from. While it answers true the
// close goes on as usual. It is the window's child and goes with it.

#include <QObject>

#include <functional>

class QWindow;

class CloseToMinimize : public QObject
{
    Q_OBJECT

public:
    CloseToMinimize(QWindow *window, std::function<bool()> mayHide);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWindow *m_window;
    std::function<bool()> m_mayHide;
};
