// TavriApplication: alerts and notices - what the balloons for notifications,
// updates, links and chat lines say and when they are shown, and the
// application's ends of the participant notices (see ParticipantNotices). A
// group of methods of TavriApplication, kept apart from its other files.

#include "tavriapplication.h"

#include <QQuickView>
#include <QUrl>

#include "conversation.h"
#include "conversationmessagelist.h"
#include "notification.h"
#include "ostrelsdk.h"
#include "participantnotices.h"
#include "reportassertionfailure.h"
#include "storagemanager.h"
#include "tavriidentityrealm.h"
#include "trayballoons.h"

namespace {

// Whether a kind of popup is on (the setting's default: on).
bool popupsEnabled(StorageManager::NamedSettings setting)
{
    return StorageManager::getInstance()->getSettingsValue(setting).toBool();
}

const int kNotificationBalloonMs = 5000;
const int kInformationBalloonMs = 10000;

} // namespace

QDateTime TavriApplication::currentDateTime() const
{
    return QDateTime::currentDateTimeUtc();
}

void TavriApplication::onLocalUserNotificationReceived(const QString &message, const QString &argument)
{
    if (mainFrame() && mainFrame()->isVisible() && mainFrame()->isActive())
        return;
    LocalUser *user = LocalUser::getLocalUser(this);
    TavriIdentityRealmUser *identity = user->tavriidentity();
    Tavri::IdentityRealmInterface *realm = identity ? identity->identityRealm() : nullptr;
    if (!realm) {
        qDebug() << "TavriApplication::onLocalUserNotificationReceived"
                 << "not signed in, no balloon";
        return;
    }
    const QString title = tr("Notification for %1").arg(identity->getDisplayName());
    if (!m_tray->takeBalloonSlot())
        return;
    if (argument.isEmpty())
        m_tray->showMessage(title, message, QSystemTrayIcon::Information, kNotificationBalloonMs);
    else
        m_tray->showMessageWithCallback(title, message, this, "onSystemTrayInviteMessageClicked",
                                        QSystemTrayIcon::Information, kNotificationBalloonMs, argument);
}

bool TavriApplication::isWebLink(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void TavriApplication::onUpdateAvailable(const QString &updateVersion, const QString &updateLink,
                                         const QString &updateMessage)
{
    qDebug() << "Update available!" << updateVersion << updateLink;
    // Only a web page is kept as the update link: every place that opens it
    // (the balloon, the notifications row, the about window) hands it to the
    // desktop, which would just as well run a file or another program's link.
    QString link = updateLink;
    if (!isWebLink(QUrl(updateLink, QUrl::StrictMode))) {
        qWarning() << "Invalid update URL:" << updateLink;
        link.clear();
    }
    if (updateVersion != m_availableUpdateVersion) {
        m_availableUpdateVersion = updateVersion;
        emit availableUpdateVersionChanged(updateVersion);
    }
    if (link != m_availableUpdateLink) {
        m_availableUpdateLink = link;
        emit availableUpdateLinkChanged(link);
    }
    if (updateMessage != m_availableUpdateMessage) {
        m_availableUpdateMessage = updateMessage;
        emit availableUpdateMessageChanged(updateMessage);
    }
    m_tray->showMessageWithCallback(tr("Update available"), tr("Click here to open Tavri and view the update"), this,
                                    "onSystemTrayUpdateAvailableMessageClicked", QSystemTrayIcon::NoIcon,
                                    kNotificationBalloonMs, QString());
}

void TavriApplication::onNoUpdateAvailable()
{
    emit noUpdateAvailable();
}

void TavriApplication::onInviteUsersResponses(const QMap<QString, QStringList> &responsesByStatus)
{
    QStringList texts;
    for (auto it = responsesByStatus.cbegin(); it != responsesByStatus.cend(); ++it)
        texts.append(it.key() + QStringLiteral(":\n") + it.value().join(QLatin1Char('\n')));
    emit inviteUsersResponses(texts);
}

bool TavriApplication::isLocalIdentity(Tavri::IdentityRealmInterface *realm, const QString &uuid) const
{
    if (!m_localUser || uuid.isEmpty())
        return false;
    Tavri::RealmUserInterface *own = m_localUser->getLocalUserIdentity(realm);
    return own && own->getUid() == uuid;
}

QList<int> TavriApplication::pendingNoticeTimers() const
{
    return m_notices->pendingTimers();
}

void TavriApplication::onConversationParticipantAdded(Tavri::IdentityRealmInterface *identityRealm,
                                                      const QString &conversationID, const QString &participantUUID)
{
    qDebug() << "TavriApplication::onConversationParticipantAdded" << conversationID << participantUUID;
    m_notices->participantChanged(identityRealm, conversationID, participantUUID, true);
}

void TavriApplication::onConversationParticipantRemoved(
    Tavri::IdentityRealmInterface *identityRealm, const QString &conversationID, const QString &participantUUID,
    Tavri::IdentityRealmInterface::ConversationDisconnectReasonCode reasonCode, const QString &reason)
{
    qDebug() << "TavriApplication::onConversationParticipantRemoved" << conversationID << participantUUID
             << int(reasonCode) << reason;
    using Leave = ParticipantNotices::Leave;
    const Leave leave = reasonCode == Tavri::IdentityRealmInterface::DisconnectReasonKicked
                                || reasonCode == Tavri::IdentityRealmInterface::DisconnectReasonBanned
                            ? Leave::Removed
                        : reasonCode != Tavri::IdentityRealmInterface::DisconnectReasonNone ? Leave::WithReason
                                                                                            : Leave::NoReason;
    m_notices->participantChanged(identityRealm, conversationID, participantUUID, false, leave);
}

void TavriApplication::onConversationParticipantDisplayNameUpdated(const QString &displayName)
{
    m_notices->nameArrived(sender(), displayName);
}

void TavriApplication::onConversationDisconnected(
    Tavri::IdentityRealmInterface *identityRealm, const QString &conversationID,
    Tavri::IdentityRealmInterface::ConversationDisconnectReasonCode reasonCode, const QString &reason)
{
    qDebug() << "TavriApplication::onConversationDisconnected" << conversationID << int(reasonCode) << reason;
    // A channel that went with the connection is joined again after the
    // reconnect, or named with the others that could not be: it gets no
    // notice of its own, nor does the user's own leave that came before.
    const bool rejoining =
        identityRealm == static_cast<Tavri::IdentityRealmInterface *>(TavriIdentityRealm::getInstance())
        && localUser()->isRejoinPending(conversationID);
    m_notices->sessionEnded(conversationID, rejoining);
    if (rejoining) {
        qDebug() << "TavriApplication::onConversationDisconnected"
                 << "to be joined again after the reconnect, no notice";
        return;
    }
    if (!popupsEnabled(StorageManager::SettingsKeyPopupsOthers))
        return;
    if (!TAVRI_CHECK(identityRealm))
        return;
    Conversation *conversation = TavriIdentityRealm::getInstance()->getConversation(conversationID);
    if (!conversation || conversation->getIsPrivate())
        return;
    // A join that never got in: the conversation tells why itself.
    if (conversation->getJoinState() == Conversation::Joining)
        return;
    QString text;
    switch (reasonCode) {
    case Tavri::IdentityRealmInterface::DisconnectReasonKicked:
        text = tr("You were removed from %1");
        break;
    case Tavri::IdentityRealmInterface::DisconnectReasonBanned:
        text = tr("You were banned from %1");
        break;
    case Tavri::IdentityRealmInterface::DisconnectReasonPasswordRequired:
        text = tr("Problem joining %1: password required.");
        break;
    case Tavri::IdentityRealmInterface::DisconnectReasonAccessDenied:
        text = tr("Problem joining %1: access denied.\nPlease contact channel owner for permission.");
        break;
    default:
        text = tr("You have left %1");
        break;
    }
    onLocalUserNotificationReceived(text.arg(conversation->getDisplayName()), QString());
}

void TavriApplication::onConversationTextMessageReceived(Tavri::IdentityRealmInterface *identityRealm,
                                                         const QString &conversationID, const QString &senderUUID,
                                                         const QString &receiverUUID, const QString &messageText,
                                                         const QDateTime &sentAt)
{
    Q_UNUSED(receiverUUID)
    Q_UNUSED(sentAt)
    if (!popupsEnabled(StorageManager::SettingsKeyPopupsChatMessage) || !identityRealm)
        return;
    if (isLocalIdentity(identityRealm, senderUUID))
        return;
    Tavri::RealmUserInterface *sender = identityRealm->getRealmUser(senderUUID);
    const QString name = sender ? sender->getDisplayName() : QString();
    const QString title = tr("Chat message from: %1").arg(name.isEmpty() ? tr("Someone") : name);
    if (!m_tray->takeBalloonSlot())
        return;
    m_tray->showMessageWithCallback(title, messageText, this, "onSystemTrayConversationMessageClicked",
                                    QSystemTrayIcon::NoIcon, kNotificationBalloonMs,
                                    identityRealm->realmID() + QLatin1Char(':') + conversationID);
}

void TavriApplication::showAlert(const QString &alertMessage)
{
    qDebug() << "TavriApplication::showAlert" << alertMessage;
    m_tray->showMessage(tr("Error"), alertMessage, QSystemTrayIcon::Critical, 10000);
}

void TavriApplication::onChannelsLeftOnReconnect(const QStringList &names)
{
    showAlert(
        tr("The connection to Tavri was lost and you are no longer in: %1").arg(names.join(QStringLiteral(", "))));
}

void TavriApplication::onStorageDatabaseSetAside(const QString &asidePath)
{
    showAlert(tr("Your saved history could not be read. It was kept as %1 and a new one was started.").arg(asidePath));
}

void TavriApplication::onStorageSettingsSetAside(const QString &asidePath, bool settingsKept, bool signInKept)
{
    QString text =
        settingsKept ? tr("Some of your settings could not be read and are back to their defaults; the rest were kept.")
                     : tr("Your settings could not be read and are back to their defaults.");
    text += QLatin1Char(' ') + tr("The file as it was is kept as %1.").arg(asidePath) + QLatin1Char(' ');
    text +=
        signInKept ? tr("Your saved sign-in was kept.") : tr("If you had saved your sign-in, please sign in again.");
    showAlert(text);
}

void TavriApplication::onStorageDatabaseLocked(const QString &fileName)
{
    showAlert(tr("Your saved history is locked by another program (%1). New entries are kept and saved once it is "
                 "free.")
                  .arg(fileName));
}

void TavriApplication::onLinkShortened(const QUrl &url)
{
    if (url.isEmpty())
        return;
    copyTextToClipboard(url.toString());
    m_tray->showMessage(tr("Tavri Channel Hyperlink Copied to Clipboard"),
                        tr("Paste this into an e-mail or game chat to invite your friends."),
                        QSystemTrayIcon::Information, kInformationBalloonMs);
}
