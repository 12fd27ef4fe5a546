// LocalUser: the notifications and their alerts, and the user's other requests to the
// web service - profile, invitations by mail, friends, favourites and issue reports.
//
// A group of LocalUser's methods, declared in localuser.h; the file keeps no
// state of its own.

#include "localuser.h"

#include "conversation.h"
#include "localuserconstants.h"
#include "notification.h"
#include "notificationlist.h"
#include "oneshotreply.h"
#include "reportassertionfailure.h"
#include "socialmanager.h"
#include "storagemanager.h"
#include "tavriidentityrealm.h"
#include "voicemanager.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>

#include <memory>

namespace {

bool isNotificationState(int state)
{
    return state >= Notification::NotificationStateInvalid && state <= Notification::NotificationStateLAST;
}

} // namespace

// --- Notifications and web requests ---------------------------------------------

NotificationList *LocalUser::getNotificationList(bool refresh)
{
    if (!refresh)
        return m_notificationList;
    if (m_notificationList->rowCount() == 0)
        loadStoredNotifications();
    QString since = m_notificationList->getLastNotificationUID();
    if (since.isEmpty())
        since = QStringLiteral("0");
    if (QSocialManager *social = QSocialManager::getInstance())
        social->requestNotificationsSince(since);
    return m_notificationList;
}

void LocalUser::loadStoredNotifications()
{
    m_notificationList->clear();
    QStringList uids, senderUIDs, senderNames, customMessages, customActions, channelUIDs, channelNames, emails;
    QList<QDateTime> sentAts;
    QList<int> types, states;
    StorageManager::getInstance()->getNotificationRecords(uids, senderUIDs, senderNames, sentAts, types, customMessages,
                                                          customActions, channelUIDs, channelNames, states, emails);
    for (int i = 0; i < uids.size(); ++i) {
        m_notificationList->addNotification(uids.at(i), senderUIDs.value(i), senderNames.value(i), channelUIDs.value(i),
                                            channelNames.value(i), types.value(i), states.value(i), sentAts.value(i),
                                            customMessages.value(i), customActions.value(i), emails.value(i));
    }
    // The stored state may be old: the service's answer replaces it.
    if (uids.isEmpty())
        return;
    if (QSocialManager *social = QSocialManager::getInstance())
        social->requestNotifications(uids);
}

void LocalUser::onPollForNotifications()
{
    getNotificationList(true);
}

QString LocalUser::notificationSenderName(const Notification *notification) const
{
    if (notification->getSenderUID().isEmpty())
        return QString();
    Tavri::RealmUserInterface *user = TavriIdentityRealm::getInstance()->getRealmUser(notification->getSenderUID());
    return user ? user->getDisplayName() : QString();
}

QString LocalUser::notificationRecordSenderName(const Notification *notification)
{
    // Records stored by older versions carry the sender's id in place of a
    // name, which names nobody to a person.
    const QString recordName = notification->getSenderName();
    if (!recordName.isEmpty() && recordName != notification->getSenderUID())
        return recordName;
    return notification->getRecipientEmail();
}

void LocalUser::announceWhenSenderNamed(Notification *notification)
{
    const QString senderUID = notification->getSenderUID();
    Tavri::RealmUserInterface *realmUser = TavriIdentityRealm::getInstance()->getRealmUser(senderUID);
    auto *user = realmUser ? qobject_cast<TavriIdentityRealmUser *>(realmUser->getQObject()) : nullptr;
    QSocialManager *social = QSocialManager::getInstance();
    if (!user || !social) {
        announceNotification(notification, notificationRecordSenderName(notification));
        return;
    }
    // The alert names the sender as the notifications pane does, by the
    // realm's record of the user. It is asked for here too: the realm asks
    // only once for a user it meets, and its answer tells nothing of a sender
    // that no longer exists. The first name to arrive, or the answer that
    // there is none, makes the one announcement.
    auto *wait = new QObject(this);
    QPointer<Notification> pending(notification);
    auto done = std::make_shared<bool>(false);
    auto finish = [this, wait, pending, done](const QString &name) {
        if (*done)
            return;
        *done = true;
        wait->deleteLater();
        // A notification removed meanwhile (or gone with a sign-out) is not
        // announced any more.
        if (!pending || pending->getState() == Notification::NotificationStateDeleteRequested)
            return;
        announceNotification(pending, name.isEmpty() ? notificationRecordSenderName(pending) : name);
    };
    connect(user, &TavriIdentityRealmUser::displayNameUpdated, wait, [finish](const QString &name) {
        if (!name.isEmpty())
            finish(name);
    });
    // The realm's users end with the realm or the sign-in: nothing is left
    // to announce to.
    connect(user, &TavriIdentityRealmUser::destroying, wait, [wait, done] {
        *done = true;
        wait->deleteLater();
    });
    QPointer<TavriIdentityRealmUser> sender(user);
    auto *reply = new OneShotReply(
        wait,
        [finish, sender, senderUID](const QJsonDocument &answer) {
            const QJsonObject record = answer.object();
            const QJsonValue uri = record.value(QStringLiteral("UserLiveURI"));
            // The record goes to the realm as any user record does; the
            // user's new name then ends the wait.
            if (uri.isString() && !uri.toString().isEmpty())
                if (QSocialManager *social = QSocialManager::getInstance())
                    social->handleUserInfoEntry(record);
            const QString name = sender ? sender->getDisplayName() : QString();
            if (name.isEmpty())
                qInfo() << "LocalUser: no user" << senderUID << "for the sender of a notification";
            finish(name);
        },
        [finish, senderUID](QNetworkReply::NetworkError code) {
            qInfo() << "LocalUser: the sender" << senderUID << "of a notification could not be looked up:" << code;
            finish(QString());
        });
    social->getUserInfoByUID(senderUID, reply);
}

void LocalUser::announceNotification(const Notification *notification, const QString &senderName)
{
    const QString sender = senderName.isEmpty() ? tr("Someone") : senderName;
    switch (notification->getNotificationType()) {
    case Notification::NotificationTypeFriended:
        emit notificationReceived(tr("%1 has added you as a friend").arg(sender), QString());
        break;
    case Notification::NotificationTypeUnfriended:
        emit notificationReceived(tr("%1 has removed you as a friend").arg(sender), QString());
        break;
    case Notification::NotificationTypeChannelInvite: {
        const QString channelUID = notification->getChannelUID();
        Conversation *channel =
            channelUID.isEmpty() ? nullptr : TavriIdentityRealm::getInstance()->getConversationByUID(channelUID);
        QString channelName = channel ? channel->getDisplayName() : notification->getChannelDisplayName();
        if (channelName.isEmpty())
            channelName = tr("a conversation");
        const QString text = tr("%1 has invited you to %2.  Click to join the channel now.").arg(sender, channelName);
        // Only a channel can be joined from the alert.
        const QString channelURI =
            channel && channel->getSipURI().startsWith(kChannelURIPrefix) ? channel->getSipURI() : QString();
        emit notificationReceived(text, channelURI);
        break;
    }
    default:
        break;
    }
}

void LocalUser::onDefaultChannelReceived(const QString &channelURI, const QString &channelUID,
                                         const QString &channelDisplayName)
{
    qDebug() << "LocalUser::onDefaultChannelReceived"
             << "Default channel received for user, need to add to Favorites..." << channelURI << channelUID
             << channelDisplayName;
    // A default channel without an address names nothing to keep.
    Conversation *channel =
        channelURI.isEmpty() ? nullptr : TavriIdentityRealm::getInstance()->getConversation(channelURI);
    if (!channel) {
        qWarning() << "LocalUser::onDefaultChannelReceived"
                   << "no channel for" << channelURI;
        return;
    }
    // The favourite is asked for by the channel's id, which the service
    // gives with the default channel.
    if (channel->getChannelUID().isEmpty() && !channelUID.isEmpty())
        channel->setChannelUID(channelUID);
    channel->setIsFavorite(true, false);
}

void LocalUser::onNotificationAdded(Notification *notification)
{
    // The list tells of each notification once, as it first arrives for this
    // user: one read back from the database was announced at its arrival.
    if (!notification || notification->getState() != Notification::NotificationStateUnread)
        return;
    StorageManager *storage = StorageManager::getInstance();
    switch (notification->getNotificationType()) {
    case Notification::NotificationTypeFriended:
    case Notification::NotificationTypeUnfriended:
        if (!storage->getSettingsValue(StorageManager::SettingsKeyPopupsFriendRequest).toBool())
            return;
        break;
    case Notification::NotificationTypeChannelInvite:
        if (!storage->getSettingsValue(StorageManager::SettingsKeyPopupsChannelInvite).toBool())
            return;
        break;
    default:
        return;
    }
    const QString senderName = notificationSenderName(notification);
    if (!senderName.isEmpty())
        announceNotification(notification, senderName);
    // A sender the realm has only just met is named once the service answers
    // for them.
    else if (!notification->getSenderUID().isEmpty())
        announceWhenSenderNamed(notification);
    else
        announceNotification(notification, notificationRecordSenderName(notification));
}

void LocalUser::requestMarkNotification(const QString &notificationUID, int state, bool clicked)
{
    if (!isNotificationState(state)) {
        qWarning() << "LocalUser::requestMarkNotification"
                   << "no such notification state" << state << "for" << notificationUID;
        return;
    }
    QSocialManager *socialManager = QSocialManager::getInstance();
    if (socialManager)
        socialManager->requestUpdateNotifications({notificationUID}, state);
    else
        qWarning() << "LocalUser::requestMarkNotification"
                   << "no web service for notification" << notificationUID;
    if (state == Notification::NotificationStateDeleteRequested)
        m_notificationList->removeNotifications({notificationUID}, false);
    if (clicked && socialManager)
        socialManager->requestAcceptInvitation(notificationUID);
}

void LocalUser::requestMarkNotifications(const QStringList &notificationUIDs, int state)
{
    if (!isNotificationState(state)) {
        qWarning() << "LocalUser::requestMarkNotifications"
                   << "no such notification state" << state;
        return;
    }
    if (QSocialManager *social = QSocialManager::getInstance())
        social->requestUpdateNotifications(notificationUIDs, state);
    if (state == Notification::NotificationStateDeleteRequested)
        m_notificationList->removeNotifications(notificationUIDs, false);
}

void LocalUser::requestMarkAllNotifications(int state)
{
    if (!isNotificationState(state)) {
        qWarning() << "LocalUser::requestMarkAllNotifications"
                   << "no such notification state" << state;
        return;
    }
    if (QSocialManager *social = QSocialManager::getInstance())
        social->requestUpdateNotifications(m_notificationList->getNotificationUIDs(), state);
    if (state == Notification::NotificationStateDeleteRequested)
        m_notificationList->clear();
    else if (state == Notification::NotificationStateRead)
        m_notificationList->markAllAsRead();
    else
        m_notificationList->setAllNotificationsState(static_cast<Notification::NotificationState>(state));
}

void LocalUser::requestProfilePictureUpdate(const QString &profilePictureUrl)
{
    if (QSocialManager *social = QSocialManager::getInstance())
        social->requestSetUserImage(profilePictureUrl);
}

void LocalUser::requestProfileUpdate(const QString &displayName, const QString &description, const QString &tagline,
                                     const QString &location)
{
    if (m_identity)
        m_identity->requestProfileUpdate(displayName, description, tagline, location);
}

void LocalUser::requestInviteUsersViaEmail(const QStringList &emailAddresses, const QString &customMessage,
                                           const QString &channelUri)
{
    // The whole text must match: "$" alone would let a trailing line break
    // through.
    static const QRegularExpression address(
        QRegularExpression::anchoredPattern(QStringLiteral("\\w+([-+.']\\w+)*@\\w+([-.]\\w+)*\\.\\w+([-.]\\w+)*")));
    QStringList kept;
    for (const QString &emailAddress : emailAddresses) {
        if (address.match(emailAddress).hasMatch())
            kept.append(emailAddress);
        else
            qDebug() << "LocalUser::requestInviteUsersViaEmail"
                     << "not an e-mail address, dropped:" << emailAddress;
    }
    QString channelUID;
    if (!channelUri.isEmpty()) {
        if (Conversation *channel = TavriIdentityRealm::getInstance()->getConversation(channelUri))
            channelUID = channel->getChannelUID();
    }
    if (QSocialManager *social = QSocialManager::getInstance())
        social->requestInviteUsersViaEmail(kept, customMessage, QString(), channelUID);
}

void LocalUser::requestAddFriend(const QString &remoteUserUri)
{
    requestFriendChange("LocalUser::requestAddFriend", remoteUserUri, &TavriIdentityRealm::requestAddContact);
}

void LocalUser::requestRemoveFriend(const QString &remoteUserUri)
{
    requestFriendChange("LocalUser::requestRemoveFriend", remoteUserUri, &TavriIdentityRealm::requestRemoveContact);
}

void LocalUser::requestFriendChange(const char *function, const QString &remoteUserUri,
                                    void (TavriIdentityRealm::*change)(const QString &, const QString &))
{
    if (remoteUserUri.isEmpty()) {
        qWarning() << function << "no user URI";
        return;
    }
    TavriIdentityRealm *realm = TavriIdentityRealm::getInstance();
    // A friend request can be answered before the sender's record has
    // arrived: then the caller has only the sender's user id.
    Tavri::RealmUserInterface *user = remoteUserUri.startsWith(QLatin1String("sip:"))
                                          ? realm->requestUserInfoUpdateByURI(remoteUserUri)
                                          : realm->getRealmUser(remoteUserUri);
    Tavri::RealmUserInterface *localUserIdentity = getLocalUserIdentity(realm);
    if (!TAVRI_CHECK(localUserIdentity) || !user)
        return;
    (realm->*change)(localUserIdentity->getUid(), user->getUid());
}

void LocalUser::requestRefreshFavorites()
{
    if (QSocialManager *social = QSocialManager::getInstance())
        social->requestChannelFavoritesList();
}

void LocalUser::onRefreshFavoriteChannel()
{
    requestRefreshFavorites();
}

void LocalUser::requestRefreshOwnedChannels()
{
    if (QSocialManager *social = QSocialManager::getInstance())
        social->requestChannelsOwned();
}

void LocalUser::onRefreshOwnedChannels()
{
    requestRefreshOwnedChannels();
}

void LocalUser::requestRefreshFriends()
{
    if (VoiceManager *voice = VoiceManager::getInstance())
        voice->requestBuddyList();
    if (QSocialManager *social = QSocialManager::getInstance())
        social->requestContactGroups();
}

void LocalUser::onFriendListRequiresUpdate()
{
    requestRefreshFriends();
}

void LocalUser::requestReportIssue(const QString &comments, const QString &so, const QString &rc, const QString &c,
                                   const QString &cs)
{
    requestReportIssue(comments, so, rc, c, cs, QStringList());
}

void LocalUser::requestReportIssue(const QString &comments, const QString &so, const QString &rc, const QString &c,
                                   const QString &cs, const QStringList &params)
{
    QSocialManager *social = QSocialManager::getInstance();
    if (!social) {
        emit reportIssueFailed(tr("Not connected to the Tavri service."));
        return;
    }
    social->requestIssueWithDetails(comments, so, rc, c, cs, params, newReportReply());
}

void LocalUser::submitIssueReport(const QStringList &details)
{
    QSocialManager *social = QSocialManager::getInstance();
    if (!social) {
        emit reportIssueFailed(tr("Not connected to the Tavri service."));
        return;
    }
    social->sendEventNow(QStringLiteral("SubmitIssueReport"), QString(), details, newReportReply());
}

JsonReplyHandler *LocalUser::newReportReply()
{
    // The person learns how the report ended: a refused or lost report must
    // not pass for a sent one.
    return new OneShotReply(
        this,
        [this](const QJsonDocument &answer) {
            const QString refusal = OneShotReply::refusal(answer);
            if (answer.isNull())
                emit reportIssueFailed(tr("The Tavri service gave no valid answer."));
            else if (!refusal.isEmpty())
                emit reportIssueFailed(refusal);
            // An empty session id is the service saying the session is over:
            // nothing was stored.
            else if (answer.object().value(QStringLiteral("sid")) == QJsonValue(QString()))
                emit reportIssueFailed(tr("Your session with the Tavri service has ended. Please sign in again."));
            else
                emit reportIssueSent();
        },
        [this](QNetworkReply::NetworkError code) {
            qWarning() << "LocalUser: the issue report was not sent:" << code;
            emit reportIssueFailed(tr("The Tavri service could not be reached."));
        });
}
