// WindowLoader: the one way the program makes, loads, shows and closes a
// window.

#include "windowloader.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QUrl>

#include "viewunloader.h"
#include "windowstyle.h"

namespace {

const char kQmlFolder[] = "qrc:/QML/qml/tavri/";
// Marks a window whose after-close step is connected already.
const char kAfterCloseConnected[] = "tavriAfterCloseConnected";
const char kPopupsCloseWithWindow[] = "tavriPopupsCloseWithWindow";
// The row whose title a window carries, for a change of language.
const char kTitleRow[] = "tavriTitleRow";

// A file of the program's QML folder ("Login.qml", "settings/...").
QUrl qmlFileUrl(const QString &qmlFile)
{
    return QUrl(QString::fromLatin1(kQmlFolder) + qmlFile);
}

WindowLoader::Host *s_host = nullptr;

// The host while it has its engine, else null.
WindowLoader::Host *sharingHost()
{
    return s_host && s_host->sharedEngine() ? s_host : nullptr;
}

} // namespace

void WindowLoader::setHost(Host *host)
{
    s_host = host;
}

bool WindowLoader::hasSharedEngine()
{
    return sharingHost() != nullptr;
}

QQmlEngine *WindowLoader::sharedEngine()
{
    Host *host = sharingHost();
    return host ? host->sharedEngine() : nullptr;
}

QQmlContext *WindowLoader::prepare(QQuickView *view, Qt::WindowFlags extraFlags)
{
    if (!view)
        return nullptr;
    // The QML draws its own frame and title bar.
    view->setFlags(view->flags() | Qt::FramelessWindowHint | extraFlags);
    host::WindowStyle::clearTaskbarStyles(view);
    QQmlContext *windowContext = context(view);
    if (Host *host = sharingHost())
        host->setCommonContextProperties(windowContext);
    windowContext->setContextProperty(QStringLiteral("mainViewer"), view);
    return windowContext;
}

QQmlContext *WindowLoader::context(QQuickView *view)
{
    if (!view)
        return nullptr;
    if (!sharingHost() || view->engine() != sharedEngine())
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
    if (!sharingHost() || view->engine() != sharedEngine()) {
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

bool WindowLoader::fill(QQuickView *view, const WindowTable::Row &row, const QVariantHash &properties,
                        const QString &title)
{
    QQmlContext *windowContext = context(view);
    const QStringList names = QString::fromLatin1(row.properties).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (!names.contains(it.key()))
            qWarning() << "WindowLoader::open" << row.qmlFile << "reads no property" << it.key();
        // A value given again unchanged is left alone: setting it would
        // make the window's bindings on it run again.
        if (windowContext->contextProperty(it.key()) != it.value())
            windowContext->setContextProperty(it.key(), it.value());
    }
    if (row.publishesSelf && windowContext->contextProperty(QStringLiteral("self")).value<QObject *>() != view)
        windowContext->setContextProperty(QStringLiteral("self"), view);
    const bool load = view->source().isEmpty();
    if (!title.isNull())
        view->setTitle(title);
    else if (load && row.title) {
        view->setTitle(WindowTable::title(row.window));
        view->setProperty(kTitleRow, int(row.window));
    }
    if (load || row.sizeEachShowing) {
        if (!row.minimumSize.isEmpty())
            view->setMinimumSize(row.minimumSize);
        if (!row.maximumSize.isEmpty())
            view->setMaximumSize(row.maximumSize);
        if (!row.size.isEmpty())
            view->resize(row.size);
    }
    if (load)
        WindowLoader::load(view, QString::fromLatin1(row.qmlFile));
    return load;
}

void WindowLoader::retranslateTitles()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        const QVariant row = window->property(kTitleRow);
        if (row.isValid())
            window->setTitle(WindowTable::title(WindowTable::Window(row.toInt())));
    }
}

void WindowLoader::show(QQuickView *view, WindowTable::Window window, bool raise)
{
    const WindowTable::Row &row = WindowTable::row(window);
    if (Host *host = sharingHost()) {
        host->placeAndShow(*view, row.parent, row.centred, raise);
        return;
    }
    QScreen *screen = view->screen() ? view->screen() : QGuiApplication::primaryScreen();
    if (row.centred && screen) {
        const QRect area = screen->availableGeometry();
        view->setPosition(area.center() - QPoint(view->width() / 2, view->height() / 2));
    }
    view->show();
    if (raise)
        view->raise();
}

void WindowLoader::cascade(QWindow *window)
{
    if (Host *host = sharingHost())
        host->cascade(window);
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
    if (after == WindowTable::KeepWindow || view->property(kAfterCloseConnected).toBool())
        return;
    view->setProperty(kAfterCloseConnected, true);
    if (after == WindowTable::UnloadQml)
        QObject::connect(view, &QQuickWindow::closing, view, [view] { ViewUnloader::unloadLater(view); });
    else
        QObject::connect(view, &QQuickWindow::closing, view, &QObject::deleteLater);
}
