// TavriApplication: the program's windows - loading, placing and showing them,
// the main frame's geometry, and each window's closing.

#include "tavriapplication.h"

#include <algorithm>

#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QScreen>
#include <QUrl>

#include "audiocuesmanager.h"
#include "cfindusers.h"
#include "cfindusersforfriendsdialog.h"
#include "closetominimize.h"
#include "conversation.h"
#include "conversationmessagelist.h"
#include "identityrealmmanager.h"
#include "namedconnection.h"
#include "ostrelsdk.h"
#include "recentconversation.h"
#include "recentconversations.h"
#include "startupprobe.h"
#include "storagemanager.h"
#include "tavrifilepicker.h"
#include "tavriidentityrealm.h"
#include "viewunloader.h"
#include "virtualkeycapturewindow.h"
#include "voicemanager.h"
#include "windowloader.h"
#include "windowstyle.h"

namespace {

const int kGeometrySaveDelayMs = 500;
const int kMainFrameMinimumWidth = 325;
const int kMainFrameMinimumHeight = 600;

// A window this narrow or low (or less) is not a placement worth keeping.
const int kSmallestSavedExtent = 50;
const int kCascadeStep = 40;
// How far each cascaded window sits below and right of the one it would
// otherwise cover.
const int kCascadeOffset = 30;

} // namespace

void TavriApplication::hideAllFrames()
{
    emit hideFramesRequested();
    if (m_filePicker)
        m_filePicker->closePendingDialogs();
    if (m_findUsers)
        m_findUsers->hideFindWindow();
    for (QWindow *window : {static_cast<QWindow *>(m_loginPrompt), static_cast<QWindow *>(m_mainFrame),
                            static_cast<QWindow *>(m_settingsWindow), static_cast<QWindow *>(m_aboutWindow),
                            static_cast<QWindow *>(m_reportIssueWindow), static_cast<QWindow *>(m_chatLogWindow)}) {
        if (window)
            window->hide();
    }
}

void TavriApplication::minimizeAllFrames()
{
    emit minimizeFramesRequested();
    for (QQuickView *view : allViews()) {
        if (view && view->isVisible() && !view->source().isEmpty() && view->visibility() != QWindow::Hidden
            && view->visibility() != QWindow::Minimized)
            view->showMinimized();
    }
}

QList<QQuickView *> TavriApplication::allViews() const
{
    return {m_loginPrompt,
            m_mainFrame,
            m_settingsWindow,
            m_aboutWindow,
            m_reportIssueWindow,
            m_inviteFriendsViaEmailWindow,
            m_editPresenceMessagesWindow,
            m_hiddenWindow,
            m_postCallSurveyWindow,
            m_networkBlockingVoiceWarningWindow,
            m_tutorialWindow,
            m_chatLogWindow};
}

bool TavriApplication::needsLoad(const QQuickView *view)
{
    return !view || view->source().isEmpty();
}

QQuickView *TavriApplication::prepareView(QQuickView *&view, Qt::WindowFlags extraFlags)
{
    if (!view)
        view = WindowLoader::create(extraFlags);
    else if (needsLoad(view))
        WindowLoader::prepare(view, extraFlags);
    return view;
}

void TavriApplication::invokeRootFunction(QQuickView *view, const char *function)
{
    QQuickItem *root = view ? view->rootObject() : nullptr;
    if (!root || root->metaObject()->indexOfMethod(QByteArray(function) + "()") < 0) {
        qDebug() << "TavriApplication::invokeRootFunction" << function << "not available";
        return;
    }
    QMetaObject::invokeMethod(root, function);
}

void TavriApplication::showDialogFrame(QQuickView *view)
{
    showFrame(*view, tpMainFrame, true, true);
}

QPoint TavriApplication::clampFramePosition(const QPoint &position, const QSize &size, int virtualWidth,
                                            int availableHeight)
{
    QPoint result(qMax(0, position.x()), qMax(0, position.y()));
    if (result.x() > virtualWidth)
        result.setX(virtualWidth - size.width());
    if (result.y() > availableHeight)
        result.setY(availableHeight - size.height());
    return result;
}

void TavriApplication::showFrame(QQuickView &frame, TransientParent eTransientParent, bool centered, bool raiseWindow)
{
    switch (eTransientParent) {
    case tpNone:
        qWarning() << "TavriApplication::showFrame"
                   << "eTransientParent == tpNone";
        break;
    case tpMainFrame:
        if (m_mainFrame && m_mainFrame != &frame)
            frame.setTransientParent(m_mainFrame);
        break;
    case tpFindUsers:
        if (QQuickView *findWindow = m_findUsers ? m_findUsers->getFindWindow() : nullptr)
            frame.setTransientParent(findWindow);
        break;
    }

    QScreen *screen = frame.screen() ? frame.screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        frame.show();
        return;
    }
    if (centered) {
        QRect area = screen->availableGeometry();
        if (m_mainFrame && m_mainFrame->screen() && m_mainFrame->screen()->virtualSiblings().size() > 1) {
            const QPoint corner = m_mainFrame->position();
            for (QScreen *sibling : m_mainFrame->screen()->virtualSiblings()) {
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

QPoint TavriApplication::cascadePosition(const QPoint &start, const QSize &size, const QSize &desktop)
{
    // Stepping by 40 modulo the extent visits extent / gcd(40, extent)
    // positions before it repeats: a window that fits none of them, or one
    // larger than the desktop, goes to 0.
    auto place = [](int from, int extent, int desktopExtent) {
        if (desktopExtent <= 0 || extent > desktopExtent)
            return 0;
        const int cycle = desktopExtent / std::gcd(kCascadeStep, desktopExtent);
        int at = from;
        for (int step = 0; at + extent > desktopExtent; ++step) {
            if (step >= cycle)
                return 0;
            at = (at + kCascadeStep) % desktopExtent;
        }
        return at;
    };
    return QPoint(place(start.x(), size.width(), desktop.width()), place(start.y(), size.height(), desktop.height()));
}

void TavriApplication::cascadeWindow(QWindow *window)
{
    if (!window || !m_mainFrame)
        return;
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize desktop = screen->virtualGeometry().size();
    QPoint start(m_mainFrame->x() + m_mainFrame->width() + 6, m_mainFrame->y());
    QPoint position = cascadePosition(start, window->size(), desktop);
    // A window already shown on that spot would be hidden exactly under the
    // new one: each one found moves the new window one step down and right,
    // still kept on the desktop. Every step passes one window at most, so
    // the walk ends.
    const QWindowList shown = QGuiApplication::topLevelWindows();
    for (int step = 0; step < shown.size(); ++step) {
        const auto occupied = std::find_if(shown.cbegin(), shown.cend(), [&](const QWindow *other) {
            return other != window && other != m_mainFrame && other->isVisible() && other->position() == position;
        });
        if (occupied == shown.cend())
            break;
        start = position + QPoint(kCascadeOffset, kCascadeOffset);
        position = cascadePosition(start, window->size(), desktop);
    }
    window->setPosition(position);
}

void TavriApplication::showLoginPrompt(bool hideMainFrame, bool forceActivate)
{
    if (!m_qmlEngine) {
        qWarning() << "TavriApplication::showLoginPrompt"
                   << "no QML engine before start-up";
        return;
    }
    if (hideMainFrame) {
        emit hideFramesRequested();
        if (m_findUsers)
            m_findUsers->hideFindWindow();
        for (QWindow *window :
             {static_cast<QWindow *>(m_mainFrame), static_cast<QWindow *>(m_settingsWindow),
              static_cast<QWindow *>(m_aboutWindow), static_cast<QWindow *>(m_editPresenceMessagesWindow),
              static_cast<QWindow *>(m_reportIssueWindow), static_cast<QWindow *>(m_inviteFriendsViaEmailWindow)}) {
            if (window)
                window->hide();
        }
    }
    ox_set_application_crash_data("app_at_login");
    const bool load = needsLoad(m_loginPrompt);
    prepareView(m_loginPrompt, Qt::WindowMinimizeButtonHint);
    if (load) {
        m_loginPrompt->setTitle(tr("Tavri: Login"));
        m_loginPrompt->resize(560, 308);
        WindowLoader::load(m_loginPrompt, QStringLiteral("Login.qml"));
        delete m_loginPreload;
        m_loginPreload = nullptr;
        StartupProbe::watch(m_loginPrompt);
        WindowLoader::connectClosing(m_loginPrompt, this, &TavriApplication::onLoginScreenClosing,
                                     WindowLoader::KeepWindow);
    }
    showFrame(*m_loginPrompt, tpNone, true, forceActivate);
    setActivationWindow(m_loginPrompt);
    trackEvent(QStringLiteral("Application"), QStringLiteral("ShowLoginPane"), QMap<QString, QString>());
}

void TavriApplication::showMainFrame(bool bringToFront)
{
    if (!m_qmlEngine) {
        qWarning() << "TavriApplication::showMainFrame"
                   << "no QML engine before start-up";
        return;
    }
    if (!m_mainFrame || !m_mainFrame->isVisible() || m_mainFrame->source().isEmpty()) {
        if (m_mainFrame)
            m_mainFrame->setSource(QUrl());
        prepareView(m_mainFrame, Qt::WindowMinimizeButtonHint);
        QQmlContext *context = WindowLoader::context(m_mainFrame);
        context->setContextProperty(QStringLiteral("findInstance"), m_friendsDialog);
        context->setContextProperty(QStringLiteral("isInviteFriends"), false);
        m_mainFrame->setTitle(tr("Tavri: Main"));
        m_mainFrame->setMinimumSize(QSize(kMainFrameMinimumWidth, kMainFrameMinimumHeight));
        WindowLoader::load(m_mainFrame, QStringLiteral("MainFrame.qml"));
        loadMainFrameGeometry();
        connectMainFrame();
    }

    const bool staysOnTop =
        StorageManager::getInstance()->getSettingsValue(QStringLiteral("mainWindow.staysOnTop"), false).toBool();
    if (staysOnTop) {
        m_mainFrame->setFlag(Qt::WindowStaysOnTopHint, true);
    } else {
        m_mainFrame->setFlag(Qt::WindowStaysOnTopHint, false);
        host::WindowStyle::leaveTopmostBand(m_mainFrame);
    }
    showFrame(*m_mainFrame, tpNone, false, bringToFront);
}

void TavriApplication::loadMainFrameGeometry()
{
    StorageManager *storage = StorageManager::getInstance();
    QQuickView *frame = m_mainFrame;
    if (storage->getSettingsValue(QStringLiteral("mainWindow.x"), -1).toInt() == -1) {
        qDebug() << "No saved preferences for position and dimensions for main window...";
        frame->setWidth(kMainFrameMinimumWidth);
        if (frame->height() < kMainFrameMinimumHeight)
            frame->setHeight(kMainFrameMinimumHeight);
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect desktop = screen->geometry();
            frame->setPosition((desktop.width() - frame->width()) / 2, (desktop.height() - frame->height()) / 2);
        }
        return;
    }
    qDebug() << "Loading saved preferences for position and dimensions for main window...";
    frame->setPosition(storage->getSettingsValue(QStringLiteral("mainWindow.x"), 0).toInt(),
                       storage->getSettingsValue(QStringLiteral("mainWindow.y"), 0).toInt());
    frame->setWidth(
        qMax(storage->getSettingsValue(QStringLiteral("mainWindow.width"), 320).toInt(), kMainFrameMinimumWidth));
    if (frame->height() < kMainFrameMinimumHeight) {
        trackEvent(QStringLiteral("MainApp"), QStringLiteral("MinimumHeightReset"),
                   QStringList{QStringLiteral("height:") + QString::number(frame->height()),
                               QStringLiteral("reset:") + QString::number(kMainFrameMinimumHeight)});
        frame->setHeight(kMainFrameMinimumHeight);
    }
}

void TavriApplication::connectMainFrame()
{
    if (!m_mainFrameConnections.isEmpty())
        return;
    QQuickView *frame = m_mainFrame;
    // The window manager's close hides the frame to the tray; with no tray
    // icon it minimises the frame, unless the program has stopped following
    // the frame (as when it closes down).
    if (!frame->findChild<CloseToMinimize *>(QString(), Qt::FindDirectChildrenOnly))
        new CloseToMinimize(frame, [this] { return isTrayIconShown() || m_mainFrameConnections.isEmpty(); });
    m_mainFrameConnections = {
        connect(frame, &QQuickWindow::closing, this, &TavriApplication::onMainScreenClosing),
        connect(frame, &QWindow::xChanged, this, &TavriApplication::onMainScreenPositionXChanged),
        connect(frame, &QWindow::yChanged, this, &TavriApplication::onMainScreenPositionYChanged),
        connect(frame, &QWindow::widthChanged, this, &TavriApplication::onMainScreenWidthChanged),
        connect(frame, &QWindow::heightChanged, this, &TavriApplication::onMainScreenWidthChanged),
        connect(frame, &QWindow::visibilityChanged, this, &TavriApplication::onMainScreenVisibilityChanged),
        connect(frame, &QWindow::visibleChanged, this, &TavriApplication::onMainScreenVisibleChanged),
    };
}

void TavriApplication::disconnectMainFrame()
{
    disconnectAll(m_mainFrameConnections);
}

void TavriApplication::restartGeometrySave()
{
    if (!m_mainFrame || !m_mainFrame->isVisible() || m_mainFrame->width() <= kSmallestSavedExtent
        || m_mainFrame->height() <= kSmallestSavedExtent)
        return;
    if (m_geometrySaveTimer)
        killTimer(m_geometrySaveTimer);
    m_geometrySaveTimer = startTimer(kGeometrySaveDelayMs, Qt::CoarseTimer);
}

namespace {

// Writes the setting only when its stored value differs.
void storeWhenChanged(StorageManager *storage, const QString &key, int value)
{
    if (storage->getSettingsValue(key, -1).toInt() != value)
        storage->setSettingsValue(key, value);
}

} // namespace

void TavriApplication::saveMainFrameGeometry()
{
    QQuickView *frame = m_mainFrame;
    if (!frame || !frame->isVisible() || frame->width() <= kSmallestSavedExtent
        || frame->height() <= kSmallestSavedExtent)
        return;
    qDebug().nospace() << "Saving main window position and width, x = " << frame->x() << ", y= " << frame->y()
                       << ", width= " << frame->width();
    StorageManager *storage = StorageManager::getInstance();
    storeWhenChanged(storage, QStringLiteral("mainWindow.x"), frame->x());
    storeWhenChanged(storage, QStringLiteral("mainWindow.y"), frame->y());
    storeWhenChanged(storage, QStringLiteral("mainWindow.width"), frame->width());
}

void TavriApplication::saveChatLogGeometry()
{
    QQuickView *frame = m_chatLogWindow;
    if (!frame || !frame->isVisible() || frame->width() <= kSmallestSavedExtent
        || frame->height() <= kSmallestSavedExtent)
        return;
    qDebug().nospace() << "Saving chat log window position and width, x = " << frame->x() << ", y= " << frame->y()
                       << ", width= " << frame->width();
    StorageManager *storage = StorageManager::getInstance();
    storeWhenChanged(storage, QStringLiteral("chatLogWindow.x"), frame->x());
    storeWhenChanged(storage, QStringLiteral("chatLogWindow.y"), frame->y());
    storeWhenChanged(storage, QStringLiteral("chatLogWindow.w"), frame->width());
    storeWhenChanged(storage, QStringLiteral("chatLogWindow.h"), frame->height());
}

void TavriApplication::showFindUsers(int mode, Conversation *channel, int inviteMethod, const QString &realmID,
                                     const QString &userUUID)
{
    if (!m_findUsers)
        return;
    switch (mode) {
    case CFindUsers::FindUsersForFriends:
        m_findUsers->showFindUsersForFriends();
        return;
    case CFindUsers::FindUsersForAccessList:
        m_findUsers->showFindUsersForAccessList(channel);
        return;
    case CFindUsers::FindUsersForBannedList:
        m_findUsers->showFindUsersForBannedList(channel);
        return;
    case CFindUsers::FindUsersForModeratorList:
        m_findUsers->showFindUsersForModeratorList(channel);
        return;
    case CFindUsers::FindUsersForInviteFriendsToChannel: {
        Tavri::RealmUserInterface *user = nullptr;
        if (!realmID.isEmpty() && !userUUID.isEmpty() && m_identityRealmManager) {
            if (Tavri::IdentityRealmInterface *realm = m_identityRealmManager->getIdentityRealm(realmID))
                user = realm->getRealmUser(userUUID);
        }
        m_findUsers->showFindUsersForInviteFriendsToChannel(channel, inviteMethod, user);
        return;
    }
    default:
        qDebug() << "TavriApplication::showFindUsers" << mode
                 << (channel ? channel->getDisplayName() : QStringLiteral("-")) << inviteMethod << realmID << userUUID;
        return;
    }
}

void TavriApplication::showGeneralSettings(int page_id)
{
    if (!m_qmlEngine)
        return;
    setPageId(page_id);
    const bool made = !m_settingsWindow;
    if (made)
        m_settingsWindow = WindowLoader::create<VirtualKeyCaptureWindow>();
    if (needsLoad(m_settingsWindow)) {
        QQmlContext *context = made ? WindowLoader::context(m_settingsWindow) : WindowLoader::prepare(m_settingsWindow);
        context->setContextProperty(QStringLiteral("self"), m_settingsWindow);
        context->setContextProperty(QStringLiteral("renderDevices"), getRenderDevices());
        context->setContextProperty(QStringLiteral("captureDevices"), getCaptureDevices());
        m_settingsWindow->setTitle(tr("Settings"));
        m_settingsWindow->setMinimumSize(QSize(800, 520));
        m_settingsWindow->resize(880, 540);
        WindowLoader::load(m_settingsWindow, QStringLiteral("settings/SettingsWindow.qml"));
        WindowLoader::connectClosing(m_settingsWindow, this, &TavriApplication::onAudioSettingsScreenClosing,
                                     WindowLoader::DeleteWindow);
        if (QQuickItem *root = m_settingsWindow->rootObject()) {
            connectNamed(root, SIGNAL(startCapture()), m_settingsWindow, SLOT(onStartCapture()), Qt::UniqueConnection);
            connectNamed(root, SIGNAL(stopCapture()), m_settingsWindow, SLOT(onStopCapture()), Qt::UniqueConnection);
        }
    }
    showFrame(*m_settingsWindow, tpNone, true, true);
}

void TavriApplication::showAbout()
{
    const bool load = needsLoad(m_aboutWindow);
    prepareView(m_aboutWindow);
    if (load) {
        WindowLoader::context(m_aboutWindow)->setContextProperty(QStringLiteral("self"), m_aboutWindow);
        m_aboutWindow->setTitle(tr("About Tavri"));
        m_aboutWindow->setMinimumSize(QSize(600, 410));
        m_aboutWindow->setMaximumSize(QSize(600, 410));
        m_aboutWindow->resize(600, 410);
        WindowLoader::load(m_aboutWindow, QStringLiteral("AboutDialog.qml"));
    }
    showDialogFrame(m_aboutWindow);
    if (QQuickItem *root = m_aboutWindow->rootObject())
        root->forceActiveFocus();
}

void TavriApplication::showEditPresenceMessages()
{
    const bool load = needsLoad(m_editPresenceMessagesWindow);
    prepareView(m_editPresenceMessagesWindow);
    if (load) {
        m_editPresenceMessagesWindow->setTitle(tr("Edit presence messages"));
        m_editPresenceMessagesWindow->resize(360, 200);
        WindowLoader::load(m_editPresenceMessagesWindow, QStringLiteral("EditPresenceMessages.qml"));
    }
    showDialogFrame(m_editPresenceMessagesWindow);
}

void TavriApplication::showCreateChannel(const QString &parentURI)
{
    if (!m_localUser) {
        qDebug() << "TavriApplication::showCreateChannel"
                 << "local user doesn't exist yet";
        return;
    }
    TavriIdentityRealm *realm = TavriIdentityRealm::getInstance();
    Tavri::RealmUserInterface *owner = m_localUser->getLocalUserIdentity(realm);
    if (!owner) {
        qDebug() << "TavriApplication::showCreateChannel"
                 << "local user not logged into identity realm...";
        return;
    }
    auto *ownerUser = qobject_cast<TavriIdentityRealmUser *>(owner->getQObject());
    Conversation *parent = parentURI.isEmpty() ? nullptr : realm->getConversation(parentURI);
    // The realm keeps the new channel, as it keeps every conversation. It is
    // a conversation of the built-in realm from the start (its address comes
    // once the web service has made it), so that the channel list shows it
    // and it can be joined.
    auto *channel = new Conversation(QString(), QString(), QString(), realm);
    channel->setOwnerIdentity(ownerUser);
    if (parent)
        channel->setParentConversation(parent);
    if (!QMetaObject::invokeMethod(channel, "showEditProperties")) {
        qDebug() << "TavriApplication::showCreateChannel"
                 << "no channel editor available";
        channel->deleteLater();
    }
}

void TavriApplication::showReportIssue(const QString &reason)
{
    const bool load = needsLoad(m_reportIssueWindow);
    prepareView(m_reportIssueWindow);
    WindowLoader::context(m_reportIssueWindow)->setContextProperty(QStringLiteral("reason"), reason);
    if (load) {
        m_reportIssueWindow->setTitle(tr("Report Issue"));
        m_reportIssueWindow->setMinimumSize(QSize(720, 460));
        m_reportIssueWindow->resize(720, 460);
        WindowLoader::load(m_reportIssueWindow, QStringLiteral("ReportIssue.qml"));
        WindowLoader::connectClosing(m_reportIssueWindow, this, &TavriApplication::onReportIssueClosing,
                                     WindowLoader::UnloadQml);
    }
    invokeRootFunction(m_reportIssueWindow, "updateData");
    showDialogFrame(m_reportIssueWindow);
}

void TavriApplication::showInviteFriendsViaEmail(Conversation *channel)
{
    const bool load = needsLoad(m_inviteFriendsViaEmailWindow);
    prepareView(m_inviteFriendsViaEmailWindow);
    WindowLoader::context(m_inviteFriendsViaEmailWindow)->setContextProperty(QStringLiteral("invitedChannel"), channel);
    m_inviteFriendsViaEmailWindow->setTitle(channel ? tr("Invite Friends via Email to ") + channel->getDisplayName()
                                                    : tr("Invite Friends via Email to Tavri"));
    if (load) {
        m_inviteFriendsViaEmailWindow->resize(400, 292);
        WindowLoader::load(m_inviteFriendsViaEmailWindow, QStringLiteral("InviteFriendsViaEmail.qml"));
        WindowLoader::connectClosing(m_inviteFriendsViaEmailWindow, this,
                                     &TavriApplication::onInviteFriendsViaEmailClosing, WindowLoader::UnloadQml);
    }
    showDialogFrame(m_inviteFriendsViaEmailWindow);
}

void TavriApplication::showHiddenWindow()
{
    const bool load = needsLoad(m_hiddenWindow);
    prepareView(m_hiddenWindow);
    if (load) {
        m_hiddenWindow->setTitle(tr("Internal Use Only"));
        m_hiddenWindow->resize(640, 480);
        WindowLoader::load(m_hiddenWindow, QStringLiteral("HiddenWindow.qml"));
    }
    showDialogFrame(m_hiddenWindow);
}

void TavriApplication::showPostCallSurvey()
{
    const bool load = needsLoad(m_postCallSurveyWindow);
    prepareView(m_postCallSurveyWindow);
    if (load) {
        m_postCallSurveyWindow->setTitle(tr("Quality Survey"));
        m_postCallSurveyWindow->resize(480, 300);
        WindowLoader::load(m_postCallSurveyWindow, QStringLiteral("PostCallSurvey.qml"));
    }
    trackEvent(QStringLiteral("Application"), QStringLiteral("ShowPostCallSurvey"), QMap<QString, QString>());
    invokeRootFunction(m_postCallSurveyWindow, "reset");
    showDialogFrame(m_postCallSurveyWindow);
}

void TavriApplication::showTutorial()
{
    const bool load = needsLoad(m_tutorialWindow);
    prepareView(m_tutorialWindow);
    if (load) {
        m_tutorialWindow->setTitle(tr("Tavri: Tutorial"));
        WindowLoader::load(m_tutorialWindow, QStringLiteral("Tutorial.qml"));
        WindowLoader::connectClosing(m_tutorialWindow, this, &TavriApplication::onTutorialScreenClosing,
                                     WindowLoader::UnloadQml);
    }
    showFrame(*m_tutorialWindow, tpNone, true, true);
    StorageManager::getInstance()->setShowHint(QStringLiteral("Tutorial"), false);
}

void TavriApplication::closeTutorial()
{
    if (m_tutorialWindow)
        m_tutorialWindow->hide();
}

QDateTime TavriApplication::chatLogTime(const QString &filename)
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

QString TavriApplication::chatLogTitle(const QString &filename, const QString &conversationName)
{
    QString title = tr("Chat log");
    if (!conversationName.isEmpty())
        title += QStringLiteral(": ") + conversationName;
    const QDateTime time = chatLogTime(filename);
    if (time.isValid())
        title += QLatin1Char(' ') + time.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    return title;
}

void TavriApplication::showChatLog(const QString &filename, const QString &title)
{
    const bool created = !m_chatLogWindow;
    const bool load = needsLoad(m_chatLogWindow);
    prepareView(m_chatLogWindow);
    if (created) {
        auto restart = [this] { restartGeometrySave(); };
        connect(m_chatLogWindow, &QWindow::xChanged, this, restart);
        connect(m_chatLogWindow, &QWindow::yChanged, this, restart);
        connect(m_chatLogWindow, &QWindow::widthChanged, this, restart);
        connect(m_chatLogWindow, &QWindow::heightChanged, this, restart);
    }
    WindowLoader::context(m_chatLogWindow)->setContextProperty(QStringLiteral("filename"), filename);
    m_chatLogWindow->setTitle(title.isEmpty() ? chatLogTitle(filename, chatLogConversationName(filename)) : title);
    if (load) {
        WindowLoader::load(m_chatLogWindow, QStringLiteral("ChatLog.qml"));
        StorageManager *storage = StorageManager::getInstance();
        qDebug() << "Loading saved preferences for position and dimensions for chat log window...";
        const int x = storage->getSettingsValue(QStringLiteral("chatLogWindow.x"), -1).toInt();
        const int y = storage->getSettingsValue(QStringLiteral("chatLogWindow.y"), -1).toInt();
        const int w = storage->getSettingsValue(QStringLiteral("chatLogWindow.w"), -1).toInt();
        const int h = storage->getSettingsValue(QStringLiteral("chatLogWindow.h"), -1).toInt();
        if (x >= 0 && y >= 0)
            m_chatLogWindow->setPosition(x, y);
        if (w > kSmallestSavedExtent && h > kSmallestSavedExtent)
            m_chatLogWindow->resize(w, h);
    }
    trackEvent(QStringLiteral("Application"), QStringLiteral("ShowChatLog"), QMap<QString, QString>());
    showDialogFrame(m_chatLogWindow);
}

QString TavriApplication::chatLogConversationName(const QString &filename) const
{
    RecentConversations *recent = m_localUser ? m_localUser->getRecentConversations() : nullptr;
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

void TavriApplication::onLoginScreenClosing(QQuickCloseEvent *close)
{
    Q_UNUSED(close)
    LocalUser *user = LocalUser::getLocalUser(this);
    const LocalUser::LoginState state = user->getLoginState();
    if (state == LocalUser::LoggedIn) {
        qDebug() << "LoginWindow closing, but local user is logged in!";
        ViewUnloader::unloadLater(m_loginPrompt);
        return;
    }
    if (m_loginPrompt)
        disconnect(m_loginPrompt, &QQuickWindow::closing, this, &TavriApplication::onLoginScreenClosing);
    qDebug() << "TavriApplication::onLoginScreenClosing"
             << "exiting application with user in login state" << state;
    onAppExit();
}

void TavriApplication::onMainScreenClosing(QQuickCloseEvent *close)
{
    Q_UNUSED(close)
    disconnectMainFrame();
    trackEvent(QStringLiteral("mainApp"), QStringLiteral("mainFrameClosed"), QMap<QString, QString>());
    if (m_audioCuesManager)
        m_audioCuesManager->setMainViewVisible(false);
}

void TavriApplication::onMainScreenVisibilityChanged(QWindow::Visibility visibility)
{
    qDebug() << "m_mainFrame visibility changed" << visibility;
    if (visibility == QWindow::Hidden) {
        onMainScreenClosing(nullptr);
        if (m_audioCuesManager)
            m_audioCuesManager->setMainViewVisible(false);
        return;
    }
    if (m_audioCuesManager)
        m_audioCuesManager->setMainViewVisible(visibility != QWindow::Minimized);
    if (visibility != QWindow::Minimized)
        invokeRootFunction(m_mainFrame, "recheckHeight");
}

void TavriApplication::onMainScreenVisibleChanged(bool visible)
{
    qDebug() << "m_mainFrame visible changed" << visible;
    if (!visible)
        onMainScreenClosing(nullptr);
    if (m_audioCuesManager)
        m_audioCuesManager->setMainViewVisible(visible);
}

void TavriApplication::onMainScreenPositionXChanged(int x)
{
    Q_UNUSED(x)
    restartGeometrySave();
}

void TavriApplication::onMainScreenPositionYChanged(int y)
{
    Q_UNUSED(y)
    restartGeometrySave();
}

void TavriApplication::onMainScreenWidthChanged(int width)
{
    Q_UNUSED(width)
    restartGeometrySave();
}

void TavriApplication::onAudioSettingsScreenClosing(QQuickCloseEvent *close)
{
    Q_UNUSED(close)
    qDebug() << "TavriApplication::onAudioSettingsScreenClosing";
    if (m_voiceManager && m_voiceManager->captureTestRunning())
        stopCaptureTest();
    if (m_voiceManager && m_voiceManager->renderTestRunning())
        stopRenderTest();
    // The window loader deletes the window once this returns; the next
    // showing makes a new one.
    m_settingsWindow = nullptr;
}

void TavriApplication::onReportIssueClosing(QQuickCloseEvent *close)
{
    Q_UNUSED(close)
    // The window loader unloads the QML once this returns; a window shown
    // again before that keeps it, and the next close unloads it.
    qDebug() << "Unsetting m_reportIssueWindow source...";
}

void TavriApplication::onInviteFriendsViaEmailClosing(QQuickCloseEvent *close)
{
    Q_UNUSED(close)
    // The window loader unloads the QML once this returns.
    qDebug() << "Clearing inviteFriendsViaEmail window source...";
}

void TavriApplication::onVoiceDataBlockedWarningWindowClosing(QQuickCloseEvent *close)
{
    Q_UNUSED(close)
    // The window loader unloads the QML once this returns.
    qDebug() << "TavriApplication::onVoiceDataBlockedWarningWindowClosing";
}

void TavriApplication::onTutorialScreenClosing(QQuickCloseEvent *close)
{
    Q_UNUSED(close)
    // The window loader unloads the QML once this returns.
    qDebug() << "TavriApplication::onTutorialScreenClosing";
}
