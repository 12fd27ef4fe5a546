// WindowLoader: the one way the program makes, loads and closes a window.

#include "windowloader.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickView>
#include <QUrl>

#include "tavriapplication.h"
#include "viewunloader.h"
#include "windowstyle.h"

namespace {

const char kQmlFolder[] = "qrc:/QML/qml/tavri/";
// Marks a window whose after-close step is connected already.
const char kAfterCloseConnected[] = "tavriAfterCloseConnected";
const char kPopupsCloseWithWindow[] = "tavriPopupsCloseWithWindow";

// A file of the program's QML folder ("Login.qml", "settings/...").
QUrl qmlFileUrl(const QString &qmlFile)
{
    return QUrl(QString::fromLatin1(kQmlFolder) + qmlFile);
}

TavriApplication *sharingApplication()
{
    TavriApplication *app = TavriApplication::instance();
    return app && app->qmlEngine() ? app : nullptr;
}

} // namespace

QQmlEngine *WindowLoader::sharedEngine()
{
    TavriApplication *app = sharingApplication();
    return app ? app->qmlEngine() : nullptr;
}

QQmlContext *WindowLoader::prepare(QQuickView *view, Qt::WindowFlags extraFlags)
{
    if (!view)
        return nullptr;
    // The QML draws its own frame and title bar.
    view->setFlags(view->flags() | Qt::FramelessWindowHint | extraFlags);
    host::WindowStyle::clearTaskbarStyles(view);
    QQmlContext *windowContext = context(view);
    if (TavriApplication *app = sharingApplication())
        app->setQmlRootContextProperties(windowContext);
    windowContext->setContextProperty(QStringLiteral("mainViewer"), view);
    return windowContext;
}

QQmlContext *WindowLoader::context(QQuickView *view)
{
    if (!view)
        return nullptr;
    if (!sharingApplication() || view->engine() != sharedEngine())
        return view->rootContext();
    // The views share one engine, whose root context all of them would
    // share as well: each window's QML is made in a context of its own so
    // that "mainViewer" and the other window-local properties stay apart.
    auto *windowContext = view->findChild<QQmlContext *>(QStringLiteral("windowContext"), Qt::FindDirectChildrenOnly);
    if (!windowContext) {
        windowContext = new QQmlContext(view->engine()->rootContext(), view);
        windowContext->setObjectName(QStringLiteral("windowContext"));
    }
    return windowContext;
}

void WindowLoader::load(QQuickView *view, const QUrl &source)
{
    if (!view)
        return;
    if (!sharingApplication() || view->engine() != sharedEngine()) {
        view->setSource(source);
        return;
    }
    // The view owns the component and the root it is given.
    auto *component = new QQmlComponent(view->engine(), source, QQmlComponent::PreferSynchronous, view);
    QObject *root = component->isReady() ? component->create(context(view)) : nullptr;
    if (!root) {
        qWarning() << "WindowLoader::load"
                   << "cannot load" << source;
        for (const QQmlError &error : component->errors())
            qWarning().noquote() << error.toString();
    }
    view->setContent(source, component, root);
}

void WindowLoader::load(QQuickView *view, const QString &qmlFile)
{
    load(view, qmlFileUrl(qmlFile));
}

QQmlComponent *WindowLoader::preload(QQmlEngine *engine, const QString &qmlFile, QObject *parent)
{
    return new QQmlComponent(engine, qmlFileUrl(qmlFile), QQmlComponent::Asynchronous, parent);
}

void WindowLoader::show(QQuickView *view)
{
    if (TavriApplication *app = sharingApplication()) {
        app->showFrame(*view, TavriApplication::tpNone, true, true);
        return;
    }
    view->show();
    view->raise();
}

void WindowLoader::closePopupsOf(QWindow *window)
{
    QList<QPointer<QWindow>> popups;
    for (QWindow *shown : QGuiApplication::topLevelWindows()) {
        if (!shown->isVisible() || (shown->flags() & Qt::Popup) != Qt::Popup)
            continue;
        // A submenu stands on its menu, which stands on the window.
        for (QWindow *up = shown->transientParent(); up; up = up->transientParent())
            if (up == window) {
                popups << shown;
                break;
            }
    }
    for (const QPointer<QWindow> &popup : qAsConst(popups)) {
        // A menu's own way to shut, which lets its menu know; any other
        // pop-up is closed.
        if (popup && !QMetaObject::invokeMethod(popup, "dismissPopup") && popup)
            popup->close();
    }
}

void WindowLoader::connectAfterClose(QQuickView *view, AfterClose after)
{
    if (!view->property(kPopupsCloseWithWindow).toBool()) {
        view->setProperty(kPopupsCloseWithWindow, true);
        // A menu left open over a window that is closed would stay on the
        // screen, and outlive the items it shows once the window goes.
        QObject::connect(view, &QQuickWindow::closing, view, [view] { closePopupsOf(view); });
    }
    if (after == KeepWindow || view->property(kAfterCloseConnected).toBool())
        return;
    view->setProperty(kAfterCloseConnected, true);
    if (after == UnloadQml)
        QObject::connect(view, &QQuickWindow::closing, view, [view] { ViewUnloader::unloadLater(view); });
    else
        QObject::connect(view, &QQuickWindow::closing, view, &QObject::deleteLater);
}
