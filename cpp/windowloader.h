#pragma once

// WindowLoader: the one way the program makes and shows a window. A window is
// a parentless frameless view kept off the taskbar's tool-window band, its
// root following the view's size. open() builds it from its row of the
// WindowTable; show() places it by that row. Inside the program (once the
// application's windows have registered as the host) it shares the
// application's engine and its QML is made in a context of its own, which
// holds the context properties every window has (the application's common
// ones and "mainViewer"), and it is placed and shown by the host; without
// the host (tests of a service alone) it gets an engine of its own and is
// shown on its screen. The loader also connects a window's closing to its
// owner's handler and, once that handler has returned, unloads the window's
// QML or deletes the window: a close may come from a handler of that QML,
// and the QML cannot go while its handler runs. GUI thread only.

#include <QObject>
#include <QQuickView>
#include <QString>
#include <QVariantHash>

#include "quickcloseevent.h"
#include "windowtable.h"

class QQmlComponent;
class QQmlContext;
class QQmlEngine;
class QUrl;

class WindowLoader
{
public:
    // What becomes of a window once its closing handler has returned.
    using AfterClose = WindowTable::AfterClose;

    // What the program's windows need of the application: its engine, the
    // context properties every window has, and the placing of a window.
    class Host
    {
    public:
        virtual ~Host() = default;
        // Null until the application has made it.
        virtual QQmlEngine *sharedEngine() const = 0;
        virtual void setCommonContextProperties(QQmlContext *context) = 0;
        virtual void placeAndShow(QQuickView &view, WindowTable::Parent parent, bool centred, bool raise) = 0;
        // Places a newly opened window beside the main frame.
        virtual void cascade(QWindow *window) = 0;
    };
    // The host of every window from now on; null for none.
    static void setHost(Host *host);
    // True when windows share the application's engine and are placed by it.
    static bool hasSharedEngine();

    // A new window of the view class View (QQuickView or a subclass with its
    // (engine, parent) constructor), prepared as prepare() does.
    template <typename View = QQuickView>
    static View *create(Qt::WindowFlags extraFlags = {})
    {
        QQmlEngine *engine = sharedEngine();
        auto *view = engine ? new View(engine, nullptr) : new View();
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        prepare(view, extraFlags);
        return view;
    }
    // The window of `window`'s row: made when `view` is null, prepared again
    // when its QML is not loaded. The properties (by the row's names) are
    // given every time, and so is `title` when it is not null; a window
    // whose QML is not loaded then gets the row's title (unless one is
    // given), its sizes, and its QML, and its closing is followed by the
    // row's step after a close (a window the row keeps gets none). Returns
    // true when it loaded the QML. A property's value is a QVariant; an
    // object goes in as QObject *.
    template <typename View>
    static bool open(View *&view, WindowTable::Window window, const QVariantHash &properties = {},
                     const QString &title = QString())
    {
        const bool loaded = prepareAndFill(view, window, properties, title);
        const AfterClose after = WindowTable::row(window).afterClose;
        if (loaded && after != WindowTable::KeepWindow)
            connectAfterClose(view, after);
        return loaded;
    }
    // open(), where the window's closing is connected to receiver's
    // handler, followed by the row's step after a close. The handler is
    // connected at every opening, not only on loading: a handler that lets
    // go of the closing has it again when the window is shown again before
    // its QML went.
    template <typename View, typename Receiver>
    static bool open(View *&view, WindowTable::Window window, Receiver *receiver,
                     void (Receiver::*handler)(QQuickCloseEvent *), const QVariantHash &properties = {},
                     const QString &title = QString())
    {
        const bool loaded = prepareAndFill(view, window, properties, title);
        connectClosing(view, receiver, handler, WindowTable::row(window).afterClose);
        return loaded;
    }
    // Places the window as its row says (over its parent, centred or not)
    // and shows it; raise brings it to the front.
    static void show(QQuickView *view, WindowTable::Window window, bool raise = true);
    // Places a newly opened window beside the main frame; nothing without
    // the host.
    static void cascade(QWindow *window);

    // Gives the window the program's window flags (and extraFlags) and sets
    // the context properties every window has, before its QML loads. Returns
    // the window's context, for the window's own properties.
    static QQmlContext *prepare(QQuickView *view, Qt::WindowFlags extraFlags = {});
    // The context the window's QML is made in.
    static QQmlContext *context(QQuickView *view);
    static void load(QQuickView *view, const QUrl &source);
    // A file of the program's QML folder ("Login.qml", "settings/...").
    static void load(QQuickView *view, const QString &qmlFile);
    // Starts reading a file of the QML folder, and the modules it imports, on
    // the engine's loading thread, so that a later load() of it finds it
    // read (or waits only for the rest). The component, a child of parent,
    // holds the read document until it is deleted.
    static QQmlComponent *preload(QQmlEngine *engine, const QString &qmlFile, QObject *parent);

    // Connects the window's closing to receiver's handler, and then does what
    // `after` says. Calling it again for the same window adds nothing.
    template <typename Receiver>
    static void connectClosing(QQuickView *view, Receiver *receiver, void (Receiver::*handler)(QQuickCloseEvent *),
                               AfterClose after)
    {
        QObject::connect(view, &QQuickWindow::closing, receiver, handler, Qt::UniqueConnection);
        connectAfterClose(view, after);
    }

    // Shuts the menus and other pop-ups shown over `window`.
    static void closePopupsOf(QWindow *window);
    // Gives every open window titled by its row that row's title again, in
    // the language now in force.
    static void retranslateTitles();

private:
    WindowLoader() = delete;
    // The application's engine, or null without the application.
    static QQmlEngine *sharedEngine();
    // open() but for the closing.
    template <typename View>
    static bool prepareAndFill(View *&view, WindowTable::Window window, const QVariantHash &properties,
                               const QString &title)
    {
        const WindowTable::Row &row = WindowTable::row(window);
        if (!view)
            view = create<View>(row.extraFlags);
        else if (view->source().isEmpty())
            prepare(view, row.extraFlags);
        return fill(view, row, properties, title);
    }
    // The part of open() after the window is made and prepared.
    static bool fill(QQuickView *view, const WindowTable::Row &row, const QVariantHash &properties,
                     const QString &title);
    // Connected after the handler, so that it runs once the handler returned.
    static void connectAfterClose(QQuickView *view, AfterClose after);
};
