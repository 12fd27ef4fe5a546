#pragma once

// WindowLoader: the one way the program makes a window. A window is a
// parentless frameless view kept off the taskbar's tool-window band, its root
// following the view's size. Inside the program it shares the application's
// engine and its QML is made in a context of its own, which holds the context
// properties every window has (the application's common ones and
// "mainViewer"); without the application (tests of a service alone) it gets
// an engine of its own. The loader also connects a window's closing to its
// owner's handler and, once that handler has returned, unloads the window's
// QML or deletes the window: a close may come from a handler of that QML,
// and the QML cannot go while its handler runs. GUI thread only.

#include <QObject>
#include <QQuickView>
#include <QString>

class QQmlComponent;
class QQmlContext;
class QQuickCloseEvent;
class QQmlEngine;
class QUrl;

class WindowLoader
{
public:
    // What becomes of a window once its closing handler has returned.
    enum AfterClose {
        KeepWindow,   // the handler decides (hides, keeps or exits)
        UnloadQml,    // the QML goes; the window is kept for the next showing
        DeleteWindow, // the window goes, its QML with it
    };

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
    // Shows the window centred and raised, with no transient parent.
    static void show(QQuickView *view);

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

private:
    WindowLoader() = delete;
    // The application's engine, or null without the application.
    static QQmlEngine *sharedEngine();
    // Connected after the handler, so that it runs once the handler returned.
    static void connectAfterClose(QQuickView *view, AfterClose after);
};
