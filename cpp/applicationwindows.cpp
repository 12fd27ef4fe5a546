// ApplicationWindows: the application's windows, their placing and geometry,
// and each window's closing.

#include "applicationwindows.h"

#include <algorithm>
#include <utility>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QScreen>
#include <QUrl>

#include "cfindusers.h"
#include "closetominimize.h"
#include "localuser.h"
#include "namedconnection.h"
#include "newwindowplace.h"
#include "recentconversation.h"
#include "recentconversations.h"
#include "startupprobe.h"
#include "storagemanager.h"
#include "tavrifilepicker.h"
#include "virtualkeycapturewindow.h"
#include "windowstyle.h"

namespace {

const int kGeometrySaveDelayMs = 500;

// A window this narrow or low (or less) is not a placement worth keeping.
const int kSmallestSavedExtent = 50;

// Writes the setting only when its stored value differs.
void storeWhenChanged(StorageManager *storage, const QString &key, int value)
{
    if (storage->getSettingsValue(key, -1).toInt() != value)
        storage->setSettingsValue(key, value);
}

// The settings a window's place is stored under; the main frame keeps no
// height.
struct GeometryKeys {
    const char *name;
    const char *x;
    const char *y;
    const char *width;
    const char *height;
};

const GeometryKeys kMainFrameGeometry{"main window", "mainWindow.x", "mainWindow.y", "mainWindow.width", nullptr};
const GeometryKeys kChatLogGeometry{"chat log window", "chatLogWindow.x", "chatLogWindow.y", "chatLogWindow.w",
                                    "chatLogWindow.h"};

// Stores the place of a window that is shown and not too small to keep.
void saveGeometry(const QQuickView *frame, const GeometryKeys &keys)
{
    if (!frame || !frame->isVisible() || frame->width() <= kSmallestSavedExtent
        || frame->height() <= kSmallestSavedExtent)
        return;
    qDebug().nospace() << "Saving " << keys.name << " position and width, x = " << frame->x() << ", y= " << frame->y()
                       << ", width= " << frame->width();
    StorageManager *storage = StorageManager::getInstance();
    storeWhenChanged(storage, QLatin1String(keys.x), frame->x());
    storeWhenChanged(storage, QLatin1String(keys.y), frame->y());
    storeWhenChanged(storage, QLatin1String(keys.width), frame->width());
    if (keys.height)
        storeWhenChanged(storage, QLatin1String(keys.height), frame->height());
}

// Whether the window's row puts it in the group.
bool inGroup(std::size_t window, WindowTable::Group group)
{
    return WindowTable::row(WindowTable::Window(window)).groups.testFlag(group);
}

} // namespace

ApplicationWindows::ApplicationWindows(Shell shell, QObject *parent)
    : QObject(parent)
    , m_shell(std::move(shell))
{
    WindowLoader::setHost(this);
}

ApplicationWindows::~ApplicationWindows()
{
    WindowLoader::setHost(nullptr);
}

QQmlEngine *ApplicationWindows::sharedEngine() const
{
    return m_shell.engine();
}

void ApplicationWindows::setCommonContextProperties(QQmlContext *context)
{
    m_shell.commonContextProperties(context);
}

void ApplicationWindows::placeAndShow(QQuickView &view, WindowTable::Parent parent, bool centred, bool raise)
{
    showFrame(view, parent, centred, raise);
}

void ApplicationWindows::cascade(QWindow *window)
{
    cascadeWindow(window);
}

void ApplicationWindows::trackEvent(const QString &category, const QString &label, const QMap<QString, QString> &params)
{
    emit trackRequested(category, label, params);
}

VirtualKeyCaptureWindow *ApplicationWindows::settingsWindow() const
{
    // Made only by showGeneralSettings, as a VirtualKeyCaptureWindow.
    return static_cast<VirtualKeyCaptureWindow *>(m_views[WindowTable::Settings]);
}

void ApplicationWindows::hideAllFrames()
{
    emit hideFramesRequested();
    if (TavriFilePicker *filePicker = m_shell.filePicker())
        filePicker->closePendingDialogs();
    if (CFindUsers *findUsers = m_shell.findUsers())
        findUsers->hideFindWindow();
    hideGroup(WindowTable::HiddenWithSession);
}

void ApplicationWindows::hideGroup(WindowTable::Group group)
{
    // Each hiding concerns its own window alone (the main frame's tells the
    // application it is out of view), so the order among them is the
    // table's and nothing hangs on it.
    for (std::size_t window = 0; window < m_views.size(); ++window) {
        if (m_views[window] && inGroup(window, group))
            m_views[window]->hide();
    }
}

void ApplicationWindows::minimizeAllFrames()
{
    emit minimizeFramesRequested();
    for (QQuickView *view : m_views) {
        if (view && view->isVisible() && !view->source().isEmpty() && view->visibility() != QWindow::Hidden
            && view->visibility() != QWindow::Minimized)
            view->showMinimized();
    }
}

void ApplicationWindows::closeLoginAndMainFrame()
{
    disconnectMainFrame();
    if (QQuickView *login = loginPrompt()) {
        disconnect(login, nullptr, this, nullptr);
        login->close();
    }
    if (QQuickView *frame = mainFrame()) {
        frame->close();
        frame->setSource(QUrl());
    }
}

void ApplicationWindows::unloadAll()
{
    for (std::size_t window = 0; window < m_views.size(); ++window) {
        QQuickView *&view = m_views[window];
        if (!view || !inGroup(window, WindowTable::ClosedOnExit))
            continue;
        disconnect(view, nullptr, this, nullptr);
        view->close();
        // A window that its row deletes after a close (the settings window)
        // goes at once, not after its closing; the others keep the window.
        if (WindowTable::row(WindowTable::Window(window)).afterClose == WindowTable::DeleteWindow) {
            delete view;
            view = nullptr;
        } else {
            view->setSource(QUrl());
        }
    }
    for (QQuickView *view : m_views) {
        if (view) {
            disconnect(view, nullptr, this, nullptr);
            view->setSource(QUrl());
        }
    }
    stopGeometrySave();
}

void ApplicationWindows::deleteAll()
{
    for (QQuickView *&view : m_views) {
        delete view;
        view = nullptr;
    }
}

void ApplicationWindows::stopGeometrySave()
{
    if (m_geometrySaveTimer)
        killTimer(m_geometrySaveTimer);
    m_geometrySaveTimer = 0;
}

QPoint ApplicationWindows::clampFramePosition(const QPoint &position, const QSize &size, int virtualWidth,
                                              int availableHeight)
{
    QPoint result(qMax(0, position.x()), qMax(0, position.y()));
    if (result.x() > virtualWidth)
        result.setX(virtualWidth - size.width());
    if (result.y() > availableHeight)
        result.setY(availableHeight - size.height());
    return result;
}

void ApplicationWindows::showFrame(QQuickView &frame, WindowTable::Parent parent, bool centered, bool raiseWindow)
{
    QQuickView *main = mainFrame();
    switch (parent) {
    case WindowTable::NoParent:
        qWarning() << "ApplicationWindows::showFrame"
                   << "eTransientParent == tpNone";
        break;
    case WindowTable::OverMainFrame:
        if (main && main != &frame)
            frame.setTransientParent(main);
        break;
    case WindowTable::OverFindUsers: {
        CFindUsers *findUsers = m_shell.findUsers();
        if (QQuickView *findWindow = findUsers ? findUsers->getFindWindow() : nullptr)
            frame.setTransientParent(findWindow);
        break;
    }
    }

    QScreen *screen = frame.screen() ? frame.screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        frame.show();
        return;
    }
    if (centered) {
        QRect area = screen->availableGeometry();
        if (main && main->screen() && main->screen()->virtualSiblings().size() > 1) {
            const QPoint corner = main->position();
            for (QScreen *sibling : main->screen()->virtualSiblings()) {
                if (sibling->geometry().contains(corner)) {
                    area = sibling->geometry();
                    break;
                }
            }
        }
        QRect geometry = frame.frameGeometry();
        geometry.moveCenter(QPoint((area.left() + area.right()) / 2, (area.top() + area.bottom()) / 2));
        frame.setPosition(geometry.topLeft());
    }
    frame.setPosition(clampFramePosition(frame.position(), frame.size(), screen->virtualGeometry().width(),
                                         screen->availableGeometry().height()));

    frame.show();
    if (raiseWindow) {
        frame.showNormal();
        frame.requestActivate();
        frame.raise();
    }
    if (QQuickItem *root = frame.rootObject()) {
        root->setFlag(QQuickItem::ItemHasContents);
        root->update();
    }
}

void ApplicationWindows::cascadeWindow(QWindow *window)
{
    QQuickView *main = mainFrame();
    if (!window || !main)
        return;
    QScreen *screen = main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QSize size = window->size();
    if (size.width() > available.width() || size.height() > available.height()) {
        static bool told = false;
        if (!told)
            qWarning().nospace() << "ApplicationWindows::cascadeWindow: the screen's available area, "
                                 << available.width() << " x " << available.height() << ", is smaller than a new "
                                 << size.width() << " x " << size.height()
                                 << " window: it opens at the area's left or top edge";
        told = true;
    }
    QRect place = newWindowPlace(main->geometry(), available, size);
    // A window already shown on that spot (the one opened before, most
    // often) would be hidden exactly under the new one: the new window
    // cascades from each one found. Every step passes one window at most, so
    // the walk ends.
    const QWindowList shown = QGuiApplication::topLevelWindows();
    for (int step = 0; step < shown.size(); ++step) {
        const auto occupied = std::find_if(shown.cbegin(), shown.cend(), [&](const QWindow *other) {
            return other != window && other != main && other->isVisible() && other->position() == place.topLeft();
        });
        if (occupied == shown.cend())
            break;
        place = cascadedPlace((*occupied)->geometry(), available, size);
    }
    window->setPosition(place.topLeft());
}

void ApplicationWindows::preloadLoginWindow(QQmlEngine *engine)
{
    m_loginPreload =
        WindowLoader::preload(engine, QString::fromLatin1(WindowTable::row(WindowTable::Login).qmlFile), this);
}

QQuickView *ApplicationWindows::openLoginPrompt(bool hideOtherWindows, bool *loaded)
{
    if (hideOtherWindows) {
        emit hideFramesRequested();
        if (CFindUsers *findUsers = m_shell.findUsers())
            findUsers->hideFindWindow();
        hideGroup(WindowTable::HiddenForLogin);
    }
    QQuickView *&login = m_views[WindowTable::Login];
    *loaded = WindowLoader::open(login, WindowTable::Login);
    if (*loaded) {
        delete m_loginPreload;
        m_loginPreload = nullptr;
        StartupProbe::watch(login);
    }
    return login;
}

void ApplicationWindows::showMainFrame(bool bringToFront)
{
    showMainFrameAs(bringToFront, false);
}

void ApplicationWindows::showMainFrameMinimized()
{
    showMainFrameAs(false, true);
}

void ApplicationWindows::showMainFrameAs(bool bringToFront, bool minimized)
{
    QQuickView *&frame = m_views[WindowTable::MainFrame];
    if (!frame || !frame->isVisible() || frame->source().isEmpty()) {
        if (frame)
            frame->setSource(QUrl());
        WindowLoader::open(frame, WindowTable::MainFrame,
                           {{QStringLiteral("findInstance"), QVariant::fromValue(m_shell.friendsDialog())},
                            {QStringLiteral("isInviteFriends"), false}});
        loadMainFrameGeometry();
        connectMainFrame();
    }

    const bool staysOnTop =
        StorageManager::getInstance()->getSettingsValue(QStringLiteral("mainWindow.staysOnTop"), false).toBool();
    if (staysOnTop) {
        frame->setFlag(Qt::WindowStaysOnTopHint, true);
    } else {
        frame->setFlag(Qt::WindowStaysOnTopHint, false);
        host::WindowStyle::leaveTopmostBand(frame);
    }
    // A frame not shown yet maps minimised at once (a show would map it as
    // a normal window first); one that shows is minimised.
    if (minimized) {
        frame->showMinimized();
        return;
    }
    WindowLoader::show(frame, WindowTable::MainFrame, bringToFront);
}

void ApplicationWindows::loadMainFrameGeometry()
{
    StorageManager *storage = StorageManager::getInstance();
    QQuickView *frame = mainFrame();
    const QSize least = WindowTable::row(WindowTable::MainFrame).minimumSize;
    if (storage->getSettingsValue(QStringLiteral("mainWindow.x"), -1).toInt() == -1) {
        qDebug() << "No saved preferences for position and dimensions for main window...";
        frame->setWidth(least.width());
        if (frame->height() < least.height())
            frame->setHeight(least.height());
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect desktop = screen->geometry();
            frame->setPosition((desktop.width() - frame->width()) / 2, (desktop.height() - frame->height()) / 2);
        }
        return;
    }
    qDebug() << "Loading saved preferences for position and dimensions for main window...";
    frame->setPosition(storage->getSettingsValue(QStringLiteral("mainWindow.x"), 0).toInt(),
                       storage->getSettingsValue(QStringLiteral("mainWindow.y"), 0).toInt());
    frame->setWidth(qMax(storage->getSettingsValue(QStringLiteral("mainWindow.width"), 320).toInt(), least.width()));
    if (frame->height() < least.height()) {
        trackEvent(QStringLiteral("MainApp"), QStringLiteral("MinimumHeightReset"),
                   {{QStringLiteral("height"), QString::number(frame->height())},
                    {QStringLiteral("reset"), QString::number(least.height())}});
        frame->setHeight(least.height());
    }
}

void ApplicationWindows::connectMainFrame()
{
    if (!m_mainFrameConnections.isEmpty())
        return;
    QQuickView *frame = mainFrame();
    // The window manager's close hides the frame to the tray; with no tray
    // icon it minimises the frame, unless the program has stopped following
    // the frame (as when it closes down).
    if (!frame->findChild<CloseToMinimize *>(QString(), Qt::FindDirectChildrenOnly))
        new CloseToMinimize(frame, [this] { return m_shell.trayIconShown() || m_mainFrameConnections.isEmpty(); });
    m_mainFrameConnections = {
        connect(frame, &QQuickWindow::closing, this, &ApplicationWindows::onMainScreenClosing),
        connect(frame, &QWindow::xChanged, this, &ApplicationWindows::onMainScreenPositionXChanged),
        connect(frame, &QWindow::yChanged, this, &ApplicationWindows::onMainScreenPositionYChanged),
        connect(frame, &QWindow::widthChanged, this, &ApplicationWindows::onMainScreenWidthChanged),
        connect(frame, &QWindow::heightChanged, this, &ApplicationWindows::onMainScreenWidthChanged),
        connect(frame, &QWindow::visibilityChanged, this, &ApplicationWindows::onMainScreenVisibilityChanged),
        connect(frame, &QWindow::visibleChanged, this, &ApplicationWindows::onMainScreenVisibleChanged),
    };
}

void ApplicationWindows::disconnectMainFrame()
{
    for (const QMetaObject::Connection &connection : qAsConst(m_mainFrameConnections))
        disconnect(connection);
    m_mainFrameConnections.clear();
}

void ApplicationWindows::restartGeometrySave()
{
    QQuickView *frame = mainFrame();
    if (!frame || !frame->isVisible() || frame->width() <= kSmallestSavedExtent
        || frame->height() <= kSmallestSavedExtent)
        return;
    if (m_geometrySaveTimer)
        killTimer(m_geometrySaveTimer);
    m_geometrySaveTimer = startTimer(kGeometrySaveDelayMs, Qt::CoarseTimer);
}

void ApplicationWindows::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_geometrySaveTimer) {
        QObject::timerEvent(event);
        return;
    }
    stopGeometrySave();
    saveGeometry(mainFrame(), kMainFrameGeometry);
    saveGeometry(chatLogWindow(), kChatLogGeometry);
}

void ApplicationWindows::showGeneralSettings(QObject *renderDevices, QObject *captureDevices)
{
    // Opened through a pointer of its own class, so that the loader makes a
    // VirtualKeyCaptureWindow, and kept at its row.
    VirtualKeyCaptureWindow *settings = settingsWindow();
    const bool loaded =
        WindowLoader::open(settings, WindowTable::Settings, this, &ApplicationWindows::onAudioSettingsScreenClosing,
                           {{QStringLiteral("renderDevices"), QVariant::fromValue(renderDevices)},
                            {QStringLiteral("captureDevices"), QVariant::fromValue(captureDevices)}});
    m_views[WindowTable::Settings] = settings;
    if (loaded) {
        if (QQuickItem *root = settings->rootObject()) {
            connectNamed(root, SIGNAL(startCapture()), settings, SLOT(onStartCapture()), Qt::UniqueConnection);
            connectNamed(root, SIGNAL(stopCapture()), settings, SLOT(onStopCapture()), Qt::UniqueConnection);
        }
    }
    WindowLoader::show(settings, WindowTable::Settings);
}

void ApplicationWindows::showAbout()
{
    QQuickView *&view = m_views[WindowTable::About];
    WindowLoader::open(view, WindowTable::About);
    WindowLoader::show(view, WindowTable::About);
    if (QQuickItem *root = view->rootObject())
        root->forceActiveFocus();
}

void ApplicationWindows::showEditPresenceMessages()
{
    QQuickView *&view = m_views[WindowTable::EditPresenceMessages];
    WindowLoader::open(view, WindowTable::EditPresenceMessages);
    WindowLoader::show(view, WindowTable::EditPresenceMessages);
}

void ApplicationWindows::showReportIssue(const QString &reason)
{
    QQuickView *&view = m_views[WindowTable::ReportIssue];
    WindowLoader::open(view, WindowTable::ReportIssue, this, &ApplicationWindows::onReportIssueClosing,
                       {{QStringLiteral("reason"), reason}});
    emit reportIssueShown();
    WindowLoader::show(view, WindowTable::ReportIssue);
}

void ApplicationWindows::showInviteFriendsViaEmail(QObject *channel, const QString &channelName)
{
    QQuickView *&view = m_views[WindowTable::InviteFriendsViaEmail];
    WindowLoader::open(
        view, WindowTable::InviteFriendsViaEmail, this, &ApplicationWindows::onInviteFriendsViaEmailClosing,
        {{QStringLiteral("invitedChannel"), QVariant::fromValue(channel)}},
        channel ? QCoreApplication::translate("TavriApplication", "Invite Friends via Email to ") + channelName
                : QCoreApplication::translate("TavriApplication", "Invite Friends via Email to Tavri"));
    WindowLoader::show(view, WindowTable::InviteFriendsViaEmail);
}

void ApplicationWindows::showHiddenWindow()
{
    QQuickView *&view = m_views[WindowTable::Hidden];
    WindowLoader::open(view, WindowTable::Hidden);
    WindowLoader::show(view, WindowTable::Hidden);
}

void ApplicationWindows::showPostCallSurvey()
{
    QQuickView *&view = m_views[WindowTable::PostCallSurvey];
    WindowLoader::open(view, WindowTable::PostCallSurvey);
    trackEvent(QStringLiteral("Application"), QStringLiteral("ShowPostCallSurvey"));
    emit postCallSurveyShown();
    WindowLoader::show(view, WindowTable::PostCallSurvey);
}

void ApplicationWindows::showTutorial()
{
    QQuickView *&view = m_views[WindowTable::Tutorial];
    WindowLoader::open(view, WindowTable::Tutorial, this, &ApplicationWindows::onTutorialScreenClosing);
    WindowLoader::show(view, WindowTable::Tutorial);
    StorageManager::getInstance()->setShowHint(QStringLiteral("Tutorial"), false);
}

void ApplicationWindows::closeTutorial()
{
    if (QQuickView *view = tutorialWindow())
        view->hide();
}

QDateTime ApplicationWindows::chatLogTime(const QString &filename)
{
    const QString name = QFileInfo(filename).fileName();
    // "<conversation>_<msecs>.txt"
    static const QRegularExpression underscored(QStringLiteral("_([0-9]+)\\.txt$"));
    // "<msecs>.txt" inside the conversation's folder; a second log begun in
    // the same millisecond has digits after the extension.
    static const QRegularExpression bare(QStringLiteral("^([0-9]+)\\.txt[0-9]*$"));
    QRegularExpressionMatch match = underscored.match(name);
    if (!match.hasMatch())
        match = bare.match(name);
    if (!match.hasMatch())
        return QDateTime();
    bool ok = false;
    const qint64 msecs = match.captured(1).toLongLong(&ok);
    if (!ok)
        return QDateTime();
    return RecentConversation::logFileTimestamp(QString::number(msecs)).toLocalTime();
}

QString ApplicationWindows::chatLogTitle(const QString &filename, const QString &conversationName)
{
    QString title = QCoreApplication::translate("TavriApplication", "Chat log");
    if (!conversationName.isEmpty())
        title += QStringLiteral(": ") + conversationName;
    const QDateTime time = chatLogTime(filename);
    if (time.isValid())
        title += QLatin1Char(' ') + time.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    return title;
}

void ApplicationWindows::showChatLog(const QString &filename, const QString &title)
{
    QQuickView *&view = m_views[WindowTable::ChatLog];
    const bool created = !view;
    const bool loaded =
        WindowLoader::open(view, WindowTable::ChatLog, {{QStringLiteral("filename"), filename}},
                           title.isEmpty() ? chatLogTitle(filename, chatLogConversationName(filename)) : title);
    if (created) {
        auto restart = [this] { restartGeometrySave(); };
        connect(view, &QWindow::xChanged, this, restart);
        connect(view, &QWindow::yChanged, this, restart);
        connect(view, &QWindow::widthChanged, this, restart);
        connect(view, &QWindow::heightChanged, this, restart);
    }
    if (loaded) {
        StorageManager *storage = StorageManager::getInstance();
        qDebug() << "Loading saved preferences for position and dimensions for chat log window...";
        const int x = storage->getSettingsValue(QStringLiteral("chatLogWindow.x"), -1).toInt();
        const int y = storage->getSettingsValue(QStringLiteral("chatLogWindow.y"), -1).toInt();
        const int w = storage->getSettingsValue(QStringLiteral("chatLogWindow.w"), -1).toInt();
        const int h = storage->getSettingsValue(QStringLiteral("chatLogWindow.h"), -1).toInt();
        // The stored place is applied, and then the window is centred over
        // the main frame as it is shown: the stored size is what stays.
        if (x >= 0 && y >= 0)
            view->setPosition(x, y);
        if (w > kSmallestSavedExtent && h > kSmallestSavedExtent)
            view->resize(w, h);
    }
    trackEvent(QStringLiteral("Application"), QStringLiteral("ShowChatLog"));
    WindowLoader::show(view, WindowTable::ChatLog);
}

QString ApplicationWindows::chatLogConversationName(const QString &filename) const
{
    LocalUser *localUser = m_shell.localUser();
    RecentConversations *recent = localUser ? localUser->getRecentConversations() : nullptr;
    if (!recent)
        return QString();
    const QFileInfo file(filename);
    // "<realm>/<user>/<conversation>/<msecs>.txt": the folders name realm and
    // conversation; "<conversation>_<msecs>.txt": the name carries the
    // conversation's address without "sip:".
    static const QRegularExpression underscored(QStringLiteral("^(.+)_[0-9]+\\.txt$"));
    const QRegularExpressionMatch match = underscored.match(file.fileName());
    const QString conversationFolder = file.dir().dirName();
    QDir realmFolder = file.dir();
    realmFolder.cdUp();
    realmFolder.cdUp();
    const QString realmFolderName = realmFolder.dirName();
    for (int i = 0; i < recent->count(); ++i) {
        RecentConversation *entry = recent->at(i);
        if (!entry)
            continue;
        const QString id = entry->getConversationID();
        const bool byFolders = RecentConversation::folderName(id) == conversationFolder
                               && RecentConversation::folderName(entry->getRealmID()) == realmFolderName;
        const bool byName = match.hasMatch() && id == QStringLiteral("sip:") + match.captured(1);
        if (byFolders || byName)
            return entry->getDisplayName();
    }
    return QString();
}

void ApplicationWindows::onMainScreenClosing(QQuickCloseEvent *close)
{
    Q_UNUSED(close)
    disconnectMainFrame();
    trackEvent(QStringLiteral("mainApp"), QStringLiteral("mainFrameClosed"));
    emit mainViewVisibleChanged(false);
}

void ApplicationWindows::onMainScreenVisibilityChanged(QWindow::Visibility visibility)
{
    qDebug() << "m_mainFrame visibility changed" << visibility;
    if (visibility == QWindow::Hidden) {
        onMainScreenClosing(nullptr);
        emit mainViewVisibleChanged(false);
        return;
    }
    emit mainViewVisibleChanged(visibility != QWindow::Minimized);
    if (visibility != QWindow::Minimized)
        emit mainFrameRestored();
}

void ApplicationWindows::onMainScreenVisibleChanged(bool visible)
{
    qDebug() << "m_mainFrame visible changed" << visible;
    if (!visible)
        onMainScreenClosing(nullptr);
    emit mainViewVisibleChanged(visible);
}

void ApplicationWindows::onMainScreenPositionXChanged(int x)
{
    Q_UNUSED(x)
    restartGeometrySave();
}

void ApplicationWindows::onMainScreenPositionYChanged(int y)
{
    Q_UNUSED(y)
    restartGeometrySave();
}

void ApplicationWindows::onMainScreenWidthChanged(int width)
{
    Q_UNUSED(width)
    restartGeometrySave();
}

void ApplicationWindows::onAudioSettingsScreenClosing(QQuickCloseEvent *close)
{
    Q_UNUSED(close)
    qDebug() << "TavriApplication::onAudioSettingsScreenClosing";
    emit settingsClosing();
    // The window loader deletes the window once this returns; the next
    // showing makes a new one.
    m_views[WindowTable::Settings] = nullptr;
}

// The QML of Report Issue, the invitation and the tutorial goes once the
// close in hand has been handled (their rows' step after a close), not here:
// a close from the window's own button runs inside that QML, which cannot go
// while it runs. The next showing loads the window afresh; Report Issue and
// the invitation let go of their closing here and have it again then.
void ApplicationWindows::onReportIssueClosing(QQuickCloseEvent *close)
{
    Q_UNUSED(close)
    if (QQuickView *view = reportIssueWindow())
        disconnect(view, &QQuickWindow::closing, this, &ApplicationWindows::onReportIssueClosing);
    qDebug() << "Unsetting m_reportIssueWindow source...";
}

void ApplicationWindows::onInviteFriendsViaEmailClosing(QQuickCloseEvent *close)
{
    Q_UNUSED(close)
    qDebug() << "Clearing inviteFriendsViaEmail window source...";
    if (QQuickView *view = inviteFriendsViaEmailWindow())
        disconnect(view, &QQuickWindow::closing, this, &ApplicationWindows::onInviteFriendsViaEmailClosing);
}

void ApplicationWindows::onTutorialScreenClosing(QQuickCloseEvent *close)
{
    Q_UNUSED(close)
    // Nothing more: the window's row empties it of its QML once this returns.
}
