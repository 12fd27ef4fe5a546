// TavriApplication: its window methods, a group of the class's methods. They
// forward to the windows object (ApplicationWindows), adding what is the
// application's own: the QML engine's presence, the sign-in window's
// closing, the find windows and the channel editor.

#include "tavriapplication.h"

#include <QDebug>
#include <QQuickView>

#include "applicationwindows.h"
#include "cfindusers.h"
#include "conversation.h"
#include "identityrealmmanager.h"
#include "ostrelsdk.h"
#include "tavriidentityrealm.h"
#include "viewunloader.h"
#include "windowloader.h"

QQuickView *TavriApplication::loginPrompt() const
{
    return m_windows->loginPrompt();
}

QQuickView *TavriApplication::mainFrame() const
{
    return m_windows->mainFrame();
}

QQuickView *TavriApplication::networkBlockingVoiceWarningWindow() const
{
    return m_windows->voiceDataBlockedWindow();
}

QQuickView *TavriApplication::aboutWindow() const
{
    return m_windows->aboutWindow();
}

QQuickView *TavriApplication::reportIssueWindow() const
{
    return m_windows->reportIssueWindow();
}

QQuickView *TavriApplication::inviteFriendsViaEmailWindow() const
{
    return m_windows->inviteFriendsViaEmailWindow();
}

QQuickView *TavriApplication::editPresenceMessagesWindow() const
{
    return m_windows->editPresenceMessagesWindow();
}

QQuickView *TavriApplication::hiddenWindow() const
{
    return m_windows->hiddenWindow();
}

QQuickView *TavriApplication::postCallSurveyWindow() const
{
    return m_windows->postCallSurveyWindow();
}

QQuickView *TavriApplication::tutorialWindow() const
{
    return m_windows->tutorialWindow();
}

QQuickView *TavriApplication::chatLogWindow() const
{
    return m_windows->chatLogWindow();
}

VirtualKeyCaptureWindow *TavriApplication::settingsWindow() const
{
    return m_windows->settingsWindow();
}

int TavriApplication::geometrySaveTimer() const
{
    return m_windows->geometrySaveTimer();
}

void TavriApplication::hideAllFrames()
{
    m_windows->hideAllFrames();
}

void TavriApplication::minimizeAllFrames()
{
    m_windows->minimizeAllFrames();
}

void TavriApplication::showFrame(QQuickView &frame, TransientParent eTransientParent, bool centered, bool raiseWindow)
{
    m_windows->showFrame(frame, WindowTable::Parent(eTransientParent), centered, raiseWindow);
}

void TavriApplication::cascadeWindow(QWindow *window)
{
    m_windows->cascadeWindow(window);
}

void TavriApplication::showLoginPrompt(bool hideMainFrame, bool forceActivate)
{
    if (!m_qmlEngine) {
        qWarning() << "TavriApplication::showLoginPrompt"
                   << "no QML engine before start-up";
        return;
    }
    ox_set_application_crash_data("app_at_login");
    bool loaded = false;
    QQuickView *login = m_windows->openLoginPrompt(hideMainFrame, &loaded);
    if (loaded)
        WindowLoader::connectClosing(login, this, &TavriApplication::onLoginScreenClosing, WindowTable::KeepWindow);
    WindowLoader::show(login, WindowTable::Login, forceActivate);
    setActivationWindow(login);
    trackEvent(QStringLiteral("Application"), QStringLiteral("ShowLoginPane"), QMap<QString, QString>());
}

void TavriApplication::showMainFrame(bool bringToFront)
{
    if (!m_qmlEngine) {
        qWarning() << "TavriApplication::showMainFrame"
                   << "no QML engine before start-up";
        return;
    }
    m_windows->showMainFrame(bringToFront);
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
    m_windows->showGeneralSettings(getRenderDevices(), getCaptureDevices());
}

void TavriApplication::showAbout()
{
    m_windows->showAbout();
}

void TavriApplication::showEditPresenceMessages()
{
    m_windows->showEditPresenceMessages();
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
    channel->showEditProperties();
}

void TavriApplication::showReportIssue(const QString &reason)
{
    m_windows->showReportIssue(reason);
}

void TavriApplication::showInviteFriendsViaEmail(Conversation *channel)
{
    m_windows->showInviteFriendsViaEmail(channel, channel ? channel->getDisplayName() : QString());
}

void TavriApplication::showHiddenWindow()
{
    m_windows->showHiddenWindow();
}

void TavriApplication::showPostCallSurvey()
{
    m_windows->showPostCallSurvey();
}

void TavriApplication::onPostCallSurveyRequested()
{
    if (!isLoggedIn()) {
        qDebug() << "TavriApplication::onPostCallSurveyRequested"
                 << "not signed in, the survey is not shown";
        return;
    }
    showPostCallSurvey();
}

void TavriApplication::showTutorial()
{
    m_windows->showTutorial();
}

void TavriApplication::closeTutorial()
{
    m_windows->closeTutorial();
}

void TavriApplication::showChatLog(const QString &filename, const QString &title)
{
    m_windows->showChatLog(filename, title);
}

void TavriApplication::onLoginScreenClosing(QQuickCloseEvent *close)
{
    Q_UNUSED(close)
    LocalUser *user = LocalUser::getLocalUser(this);
    const LocalUser::LoginState state = user->getLoginState();
    if (state == LocalUser::LoggedIn) {
        qDebug() << "LoginWindow closing, but local user is logged in!";
        ViewUnloader::unloadLater(m_windows->loginPromptSlot());
        return;
    }
    if (loginPrompt())
        disconnect(loginPrompt(), &QQuickWindow::closing, this, &TavriApplication::onLoginScreenClosing);
    qDebug() << "TavriApplication::onLoginScreenClosing"
             << "exiting application with user in login state" << state;
    onAppExit();
}

void TavriApplication::onVoiceDataBlockedWarningWindowClosing(QQuickCloseEvent *close)
{
    Q_UNUSED(close)
    qDebug() << "TavriApplication::onVoiceDataBlockedWarningWindowClosing"
             << "started";
    // The window loader empties the window of its QML once this returns, so
    // that the next warning loads afresh: a close from the dialog's own
    // button runs inside that QML, which cannot go while it runs.
    qDebug() << "TavriApplication::onVoiceDataBlockedWarningWindowClosing"
             << "finished";
}
