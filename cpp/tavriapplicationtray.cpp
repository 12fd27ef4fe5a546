// TavriApplication: the tray icon, its menu and the jump list, and what a
// click on the icon or on one of its balloons does.

#include "tavriapplication.h"

#include <QAction>
#include <QDesktopServices>
#include <QFont>
#include <QMenu>
#include <QQuickView>
#include <QUrl>

#include "conversation.h"
#include "conversationmessagelist.h"
#include "identityrealmmanager.h"
#include "jumplist.h"
#include "ostrelsdk.h"
#include "systemtrayicon.h"
#include "tavriidentityrealm.h"
#include "traypresence.h"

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
    if (!systemTrayAvailable()) {
        // Nothing to show the icon in, but the balloons still reach the
        // desktop's notification service through it: it is made hidden.
        if (!m_trayIcon)
            createTrayIcon();
        return;
    }
    qDebug() << "Initializing system tray menu...";
    if (m_menu)
        m_menu->deleteLater();
    m_menu = new QMenu();
    m_menu->addAction(tr("Show Tavri"), this, &TavriApplication::onShowForegroundWindow);
    m_showAsOnlineAction = m_menu->addAction(tr("Show as Online"));
    link(m_localUserConnections, m_showAsOnlineAction, &QAction::triggered, m_localUser,
         &LocalUser::onSetPresenceOnline);
    m_showAsAwayAction = m_menu->addAction(tr("Show as Away"));
    link(m_localUserConnections, m_showAsAwayAction, &QAction::triggered, m_localUser, &LocalUser::onSetPresenceAway);
    m_showAsOnlineAction->setVisible(false);
    m_showAsAwayAction->setVisible(false);
    m_menu->addSeparator();
    m_menu->addAction(tr("Exit"), this, &TavriApplication::onAppExit);
    QFont menuFont = m_menu->font();
    menuFont.setPointSize(10);
    m_menu->setFont(menuFont);

    qDebug() << "Initializing system tray icon...";
    // An icon shown before is replaced. One made hidden while there was no
    // tray is kept, with the callbacks of the notifications it still shows.
    if (m_trayIcon && m_trayIcon->isVisible()) {
        m_trayIcon->hideTrayIcon();
        m_trayIcon->deleteLater();
        m_trayIcon = nullptr;
    }
    if (!m_trayIcon)
        createTrayIcon();
    m_trayIcon->setContextMenu(m_menu);
    m_trayIcon->showTrayIcon();
    emit trayIconShownChanged();
}

void TavriApplication::createTrayIcon()
{
    m_trayIcon = new SystemTrayIcon(QIcon(QStringLiteral(":/textures/Logo.png")), this);
    m_trayIcon->setToolTip(tr("Tavri Application"));
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &TavriApplication::onSystrayActivated);
    connect(m_trayIcon, &QSystemTrayIcon::messageClicked, this, &TavriApplication::onSystemTrayMessageClicked);
}

bool TavriApplication::isTrayIconShown() const
{
    // The icon stays "visible" to Qt while no tray shows it.
    return m_trayIcon && m_trayIcon->isVisible() && systemTrayAvailable();
}

void TavriApplication::watchTray()
{
    if (m_trayPresence)
        return;
    m_trayPresence = new host::TrayPresence(this);
    connect(m_trayPresence, &host::TrayPresence::availableChanged, this, &TavriApplication::onTrayPresenceChanged);
}

void TavriApplication::onTrayPresenceChanged(bool available)
{
    if (available) {
        qDebug() << "TavriApplication: a system tray appeared";
        // Qt puts an icon shown before into the new tray by itself; one
        // that has never been shown gets its menu and is shown now.
        if (!m_trayIcon || !m_trayIcon->isVisible())
            setupTray();
        emit trayIconShownChanged();
        return;
    }
    qWarning() << "TavriApplication: the system tray went away; closing the main window minimises it until a tray"
                  " returns";
    emit trayIconShownChanged();
    // A main frame hidden to the tray would have no way back: it goes to the
    // taskbar instead.
    if (isLoggedIn() && (!m_mainFrame || !m_mainFrame->isVisible())) {
        showMainFrame(false);
        m_mainFrame->showMinimized();
    }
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
    // The watcher learns of a tray's end before Qt does.
    if (m_trayPresence && m_trayPresence->watching())
        return m_trayPresence->available();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TavriApplication::onSystrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    qDebug() << "TavriApplication::onSystrayActivated" << reason;
    // A plain click only: the context menu and double clicks have their own
    // handling by the platform.
    if (reason != QSystemTrayIcon::Trigger)
        return;
    // A second click puts the main frame back into the tray.
    if (isLoggedIn() && m_mainFrame && m_mainFrame->isVisible() && m_mainFrame->visibility() != QWindow::Minimized) {
        m_mainFrame->hide();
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
