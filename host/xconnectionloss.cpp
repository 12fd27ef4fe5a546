// Turns the loss of the program's X server connection into a Qt signal on the event loop.

#include "xconnectionloss.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMetaObject>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace host {

namespace {

std::atomic<XConnectionLoss *> s_watcher{nullptr};
// Qt's connection and the Xlib display around it, recorded as Qt opens them.
std::atomic<xcb_connection_t *> s_qtConnection{nullptr};
std::atomic<Display *> s_qtDisplay{nullptr};
std::atomic<bool> s_reported{false};
XIOErrorHandler s_previousIoHandler = nullptr;

// Whether the code at this address belongs to Qt's X platform library.
bool isQtXcbPlatform(const void *address)
{
    Dl_info info = {};
    return address && dladdr(address, &info) != 0 && info.dli_fname
           && std::strstr(info.dli_fname, "libQt5XcbQpa") != nullptr;
}

// The first sign of the loss, from whichever thread meets it, reaches the
// watcher's thread once.
void reportLoss(int error)
{
    XConnectionLoss *watcher = s_watcher.load();
    if (!s_reported.exchange(true) && watcher)
        QMetaObject::invokeMethod(
            watcher, [watcher, error] { emit watcher->lost(error); }, Qt::QueuedConnection);
}

// While the loss is watched for, and once it was reported, a broken display
// no longer ends the process.
bool keepsRunning()
{
    return s_watcher.load() || s_reported.load();
}

// Xlib's end for a broken display, which it calls after the error handler
// and which would end the process: set on every display the process opens,
// Qt's and those of other libraries (Qt's GTK platform theme opens one for
// GTK, which a desktop such as Xfce loads).
void onDisplayBroken(Display *display, void *)
{
    // Xlib leaves the display locked to the thread that met the loss. Any
    // other thread would wait for it for ever: Qt Quick's render threads,
    // which draw through GLX on Qt's display, and the GUI thread, which
    // waits for them as a window hides or closes. Unlocked, their requests
    // fail at once.
    XUnlockDisplay(display);
    if (display == s_qtDisplay.load())
        reportLoss(XCB_CONN_ERROR);
    if (!keepsRunning())
        std::exit(1); // what Xlib does
}

// Qt's own handler only prints that the connection broke, once for each
// request made after the loss; the program has said so once. Another
// library's handler may end the process (GTK's does): it is not called
// while the program ends in order.
int onIoError(Display *display)
{
    if (display == s_qtDisplay.load() || keepsRunning())
        return 0;
    return s_previousIoHandler ? s_previousIoHandler(display) : 0;
}

template <typename Function>
Function libraryFunction(const char *name, const char *library)
{
    void *function = dlsym(RTLD_NEXT, name);
    if (!function) {
        if (void *handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD))
            function = dlsym(handle, name);
    }
    return reinterpret_cast<Function>(function);
}

// libxcb's own answer on a connection, not the one the program gives Qt.
int libxcbConnectionError(xcb_connection_t *connection)
{
    using Check = int (*)(xcb_connection_t *);
    static const Check libxcb = libraryFunction<Check>("xcb_connection_has_error", "libxcb.so.1");
    return libxcb ? libxcb(connection) : 0;
}

// Whether `display` is Qt's and its connection has broken: reported, or
// seen on the connection by whoever used it last.
bool qtDisplayBroken(Display *display)
{
    if (!display || display != s_qtDisplay.load())
        return false;
    if (s_reported.load())
        return true;
    xcb_connection_t *connection = s_qtConnection.load();
    return connection && libxcbConnectionError(connection) != 0;
}

} // namespace

XConnectionLoss::XConnectionLoss(QObject *parent)
    : QObject(parent)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    XConnectionLoss *expected = nullptr;
    if (!s_watcher.compare_exchange_strong(expected, this)) {
        qWarning() << "XConnectionLoss: already watching in this process";
        return;
    }
    if (Display *display = s_qtDisplay.load()) {
        XSetIOErrorExitHandler(display, &onDisplayBroken, nullptr);
        s_previousIoHandler = XSetIOErrorHandler(&onIoError);
    }
    m_active = true;
}

XConnectionLoss::~XConnectionLoss()
{
    XConnectionLoss *self = this;
    s_watcher.compare_exchange_strong(self, nullptr);
}

int XConnectionLoss::filterConnectionError(xcb_connection_t *connection, int error)
{
    // Once reported, the loss stays hidden to the end of the process: Qt's
    // platform is closed after this object is gone.
    if (error == 0 || connection != s_qtConnection.load() || (!s_watcher.load() && !s_reported.load()))
        return error;
    reportLoss(error);
    return 0;
}

void XConnectionLoss::recordConnection(Display *display, xcb_connection_t *connection, const void *caller)
{
    if (connection && !s_qtConnection.load() && isQtXcbPlatform(caller)) {
        s_qtDisplay.store(display);
        s_qtConnection.store(connection);
    }
}

} // namespace host

// Three of libxcb's and Xlib's functions, seen first by the program: its
// definitions come before the libraries' own in the process's symbol lookup.
// Every library opens its displays through Xlib, Qt's platform asks Xlib for
// the connection of the display it opened, and libxcb whether a connection
// has broken.
extern "C" __attribute__((visibility("default"))) Display *XOpenDisplay(const char *name)
{
    using Open = Display *(*)(const char *);
    static const Open xlib = host::libraryFunction<Open>("XOpenDisplay", "libX11.so.6");
    Display *display = xlib ? xlib(name) : nullptr;
    if (display)
        XSetIOErrorExitHandler(display, &host::onDisplayBroken, nullptr);
    return display;
}

extern "C" __attribute__((visibility("default"))) xcb_connection_t *XGetXCBConnection(Display *display)
{
    using Get = xcb_connection_t *(*)(Display *);
    static const Get xlib = host::libraryFunction<Get>("XGetXCBConnection", "libX11-xcb.so.1");
    xcb_connection_t *connection = xlib ? xlib(display) : nullptr;
    host::XConnectionLoss::recordConnection(display, connection, __builtin_return_address(0));
    return connection;
}

extern "C" __attribute__((visibility("default"))) int xcb_connection_has_error(xcb_connection_t *connection)
{
    return host::XConnectionLoss::filterConnectionError(connection, host::libxcbConnectionError(connection));
}

// GLX on Qt's display, once its connection has broken. Qt Quick's render
// threads make their OpenGL contexts current, swap, and release the
// contexts as windows draw, hide and close, which the program's orderly end
// still does; Mesa's GLX crashes on a display whose connection is gone.
// Nothing drawn reaches a screen any more: on that display these calls do
// nothing (making a context current fails, so nothing is drawn), and the
// contexts go with the process.
extern "C" __attribute__((visibility("default"))) Bool glXMakeCurrent(Display *display, GLXDrawable drawable,
                                                                      GLXContext context)
{
    using Make = Bool (*)(Display *, GLXDrawable, GLXContext);
    static const Make glx = host::libraryFunction<Make>("glXMakeCurrent", "libGL.so.1");
    if (!glx || host::qtDisplayBroken(display))
        return False;
    return glx(display, drawable, context);
}

extern "C" __attribute__((visibility("default"))) Bool glXMakeContextCurrent(Display *display, GLXDrawable draw,
                                                                             GLXDrawable read, GLXContext context)
{
    using Make = Bool (*)(Display *, GLXDrawable, GLXDrawable, GLXContext);
    static const Make glx = host::libraryFunction<Make>("glXMakeContextCurrent", "libGL.so.1");
    if (!glx || host::qtDisplayBroken(display))
        return False;
    return glx(display, draw, read, context);
}

extern "C" __attribute__((visibility("default"))) void glXSwapBuffers(Display *display, GLXDrawable drawable)
{
    using Swap = void (*)(Display *, GLXDrawable);
    static const Swap glx = host::libraryFunction<Swap>("glXSwapBuffers", "libGL.so.1");
    if (glx && !host::qtDisplayBroken(display))
        glx(display, drawable);
}

extern "C" __attribute__((visibility("default"))) void glXDestroyContext(Display *display, GLXContext context)
{
    using Destroy = void (*)(Display *, GLXContext);
    static const Destroy glx = host::libraryFunction<Destroy>("glXDestroyContext", "libGL.so.1");
    if (glx && !host::qtDisplayBroken(display))
        glx(display, context);
}

extern "C" __attribute__((visibility("default"))) GLXPbuffer glXCreatePbuffer(Display *display, GLXFBConfig config,
                                                                              const int *attributes)
{
    using Create = GLXPbuffer (*)(Display *, GLXFBConfig, const int *);
    static const Create glx = host::libraryFunction<Create>("glXCreatePbuffer", "libGL.so.1");
    if (!glx || host::qtDisplayBroken(display))
        return None;
    return glx(display, config, attributes);
}

extern "C" __attribute__((visibility("default"))) void glXDestroyPbuffer(Display *display, GLXPbuffer buffer)
{
    using Destroy = void (*)(Display *, GLXPbuffer);
    static const Destroy glx = host::libraryFunction<Destroy>("glXDestroyPbuffer", "libGL.so.1");
    if (glx && !host::qtDisplayBroken(display))
        glx(display, buffer);
}
