// TavriApplication: the application's ends of the tray (see TrayBalloons for
// the icon, its menu and the balloons) - what a click on the icon or on one
// of its balloons does - and the jump list. A group of methods of
// TavriApplication, kept apart from its other files.

#include "tavriapplication.h"

#include <QDesktopServices>
#include <QQuickView>
#include <QUrl>

#include "applicationwindows.h"
#include "conversation.h"
#include "conversationmessagelist.h"
#include "identityrealmmanager.h"
#include "jumplist.h"
#include "ostrelsdk.h"
#include "tavriidentityrealm.h"
#include "trayballoons.h"

void TavriApplication::setupJumpList()
{
    const host::JumpTask exitTask{
        tr("Exit Tavri"), tr("Tavri will exit."), QCoreApplication::applicationFilePath(), {QStringLiteral("-quit")}};
    const int result = host::JumpList::setTasks({exitTask});
    if (result != 0)
        qDebug() << "TavriApplication::setupJumpList"
                 << "tasks not set, error" << result;
}

void TavriApplication::setupTray()
{
    m_tray->setup();
}

bool TavriApplication::isTrayIconShown() const
{
    return m_tray->isShown();
}

void TavriApplication::onTrayLost()
{
    // A main frame hidden to the tray would have no way back: it goes to the
    // taskbar instead.
    if (isLoggedIn() && (!mainFrame() || !mainFrame()->isVisible()) && m_qmlEngine)
        m_windows->showMainFrameMinimized();
}

void TavriApplication::clearJumpList()
{
    const int result = host::JumpList::clear();
    if (result != 0)
        qDebug() << "TavriApplication::clearJumpList"
                 << "tasks not cleared, error" << result;
}

bool TavriApplication::systemTrayAvailable() const
{
    return m_tray->watchedTrayAvailable();
}

void TavriApplication::onSystrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    qDebug() << "TavriApplication::onSystrayActivated" << reason;
    // A plain click only: the context menu and double clicks have their own
    // handling by the platform.
    if (reason != QSystemTrayIcon::Trigger)
        return;
    // A second click puts the main frame back into the tray.
    if (isLoggedIn() && mainFrame() && mainFrame()->isVisible() && mainFrame()->visibility() != QWindow::Minimized) {
        mainFrame()->hide();
        return;
    }
    onShowForegroundWindow();
}

void TavriApplication::onSystemTrayInviteMessageClicked(const QString &uri)
{
    qDebug() << "onSystemTrayInviteMessageClicked:" << uri;
    if (!isLoggedIn()) {
        showLoginPrompt(true, true);
        return;
    }
    showMainFrame(true);
    if (Conversation *conversation = TavriIdentityRealm::getInstance()->getConversation(uri)) {
        conversation->requestJoinConversation(QString());
        trackEvent(QStringLiteral("Application"), QStringLiteral("JoinChannelFromSystray"), QStringList());
    } else {
        trackEvent(QStringLiteral("Application"), QStringLiteral("JoinChannelFromSystrayFailed_noConv"), QStringList());
    }
}

void TavriApplication::onSystemTrayMessageClicked()
{
    qDebug() << "onSystemTrayInviteMessageClicked";
    if (isLoggedIn())
        showMainFrame(true);
    else
        showLoginPrompt(true, true);
}

void TavriApplication::onSystemTrayPrivateMessageClicked(const QString &uri)
{
    joinConversationFromBalloon(uri);
}

void TavriApplication::onSystemTrayChannelMessageClicked(const QString &uri)
{
    joinConversationFromBalloon(uri);
}

void TavriApplication::joinConversationFromBalloon(const QString &uri)
{
    qDebug() << "TavriApplication::joinConversationFromBalloon" << uri;
    if (!isLoggedIn()) {
        showLoginPrompt(true, true);
        return;
    }
    if (Conversation *conversation = TavriIdentityRealm::getInstance()->getConversation(uri))
        conversation->requestJoinConversation(QString());
}

void TavriApplication::onSystemTrayConversationMessageClicked(const QString &realmID_conversationID)
{
    qDebug() << "TavriApplication::onSystemTrayConversationMessageClicked" << realmID_conversationID;
    if (!isLoggedIn()) {
        showLoginPrompt(true, true);
        return;
    }
    // Realm ids hold no colon; conversation ids may.
    const int separator = realmID_conversationID.indexOf(QLatin1Char(':'));
    const QString realmID = separator < 0 ? realmID_conversationID : realmID_conversationID.left(separator);
    const QString conversationID = separator < 0 ? QString() : realmID_conversationID.mid(separator + 1);
    Tavri::IdentityRealmInterface *realm =
        m_identityRealmManager ? m_identityRealmManager->getIdentityRealm(realmID) : nullptr;
    Tavri::RealmUserInterface *identity = realm ? LocalUser::getLocalUser(this)->getLocalUserIdentity(realm) : nullptr;
    if (!identity || conversationID.isEmpty()) {
        qDebug() << "TavriApplication::onSystemTrayConversationMessageClicked"
                 << "no conversation or not signed in to its realm" << realmID;
        return;
    }
    m_identityRealmManager->joinConversationWithStoredPassword(realm, conversationID, identity->getUid(), QString(),
                                                               false);
}

void TavriApplication::onSystemTrayUpdateAvailableMessageClicked(const QString &param)
{
    Q_UNUSED(param)
    const QUrl url(m_availableUpdateLink, QUrl::StrictMode);
    if (!isWebLink(url)) {
        qWarning() << "Invalid update URL:" << m_availableUpdateLink;
        return;
    }
    QDesktopServices::openUrl(url);
}
