#pragma once

// Turns the loss of the program's X server connection into a Qt signal on
// the event loop, in place of the exit with status 1 that Qt's X platform
// makes as soon as it sees the connection broken.
//
// Qt's X platform asks libxcb whether its connection has an error each time
// its event dispatcher runs and ends the process when it has one, before
// anything else may run. The program answers that question for Qt's own
// calls: while an instance exists, an error on the connection is reported
// once, through lost(), and hidden from Qt from then on, so that the event
// loop runs on and the program can end in order. Requests on the broken
// connection fail quietly in libxcb. Every other caller of libxcb (the
// input hook's connections) still sees the error.
//
// Xlib too ends the process when a display's connection breaks, on
// whichever thread meets it first. While an instance exists, and once the
// loss was reported, it ends it for no display the process opened: not for
// Qt's, which Qt Quick's render threads use through GLX, nor for another
// library's (GTK's, which Qt's GTK platform theme opens). The thread that
// met the loss lets the display go, so that the others' requests fail at
// once instead of waiting on it. On Qt's display, once its connection has
// broken, GLX's calls that make OpenGL contexts current, swap and release
// them do nothing: Mesa's GLX crashes on the broken display as Qt Quick's
// render threads release their contexts in the orderly end. One instance
// per process; it does nothing unless the application runs on the X
// platform.

#include <QObject>

struct xcb_connection_t;
typedef struct _XDisplay Display;

namespace host {

class XConnectionLoss : public QObject
{
    Q_OBJECT
public:
    explicit XConnectionLoss(QObject *parent = nullptr);
    ~XConnectionLoss() override;

    // False off the X platform, or when another instance is watching.
    bool isActive() const { return m_active; }

    // Called for every libxcb connection check made in the process; returns
    // the error the caller is to see.
    static int filterConnectionError(xcb_connection_t *connection, int error);
    // Called as Xlib hands out a display's connection; the code at the
    // caller's address tells Qt's own display from others.
    static void recordConnection(Display *display, xcb_connection_t *connection, const void *caller);

signals:
    // Once, on the thread that created this object, after Qt's connection to
    // the X server broke (the server ended, or closed the connection).
    void lost(int error);

private:
    bool m_active = false;
};

} // namespace host
