// TavriIdentityRealm: the friends roster and contact groups, befriending and
// unfriending, and the local user's conversation list of favourite and owned
// channels.
//
// A group of TavriIdentityRealm's methods, declared in tavriidentityrealm.h;
// the file keeps no state of its own.

#include "tavriidentityrealm.h"

#include "conversation.h"
#include "conversationlist.h"
#include "localuser.h"
#include "reportassertionfailure.h"
#include "socialmanager.h"
#include "tavriidentityrealmuser.h"
#include "voicemanager.h"

#include <QDebug>
#include <QSet>

void TavriIdentityRealm::requestAddContact(const QString &, const QString &contactUUID)
{
    changeContact(contactUUID, true);
}

void TavriIdentityRealm::requestRemoveContact(const QString &, const QString &contactUUID)
{
    changeContact(contactUUID, false);
}

void TavriIdentityRealm::changeContact(const QString &contactUUID, bool add)
{
    // The friendship at the web service, then the voice service's buddy.
    Tavri::RealmUserInterface *user = getRealmUser(contactUUID);
    auto *tavriidentity = user ? qobject_cast<TavriIdentityRealmUser *>(user->getQObject()) : nullptr;
    if (!TAVRI_CHECK(tavriidentity))
        return;
    if (QSocialManager *socialManager = QSocialManager::getInstance())
        socialManager->requestChangeFriend(contactUUID, add, QString());
    else
        qWarning() << "TavriIdentityRealm::changeContact"
                   << (add ? "no web service to befriend" : "no web service to unfriend") << contactUUID;
    const QString sipURI = tavriidentity->getSipURI();
    if (sipURI.isEmpty()) {
        // Not known to the voice service yet: there is no buddy to change.
        qWarning() << "TavriIdentityRealm::changeContact"
                   << "no SIP URI for" << contactUUID
                   << (add ? "- voice buddy not added" : "- voice buddy not deleted");
        return;
    }
    VoiceManager *voice = VoiceManager::getInstance();
    if (voice && add)
        voice->requestAddBuddy(sipURI, QString());
    else if (voice)
        voice->requestRemoveBuddy(sipURI, QString());
}

void TavriIdentityRealm::requestCreateContactGroup(const QString &name)
{
    if (!TAVRI_CHECK(!name.isEmpty()))
        return;
    if (QSocialManager *socialManager = QSocialManager::getInstance())
        socialManager->requestAddContactGroup(name);
    else
        qWarning() << "TavriIdentityRealm::requestCreateContactGroup"
                   << "no web service for group" << name;
}

// --- roster and contact groups ------------------------------------------------

bool TavriIdentityRealm::rosterSubscriber(const char *function, QString &subscriberUUID)
{
    TavriIdentityRealmUser *identity = LocalUser::getLocalUser()->tavriidentity();
    if (!identity) {
        reportAssertionFailure("LocalUser::getLocalUser()->tavriidentity()", __FILE__, __LINE__, function, true);
        return false;
    }
    subscriberUUID = identity->getUid();
    return true;
}

void TavriIdentityRealm::requestContactGroupRefresh()
{
    if (QSocialManager *socialManager = QSocialManager::getInstance())
        socialManager->requestContactGroups();
    else
        qWarning() << "TavriIdentityRealm: no web service to ask for the contact groups";
}

void TavriIdentityRealm::onTavriContactsReceived(const QStringList &contactSipURIs, const QStringList &)
{
    QString subscriber;
    if (!rosterSubscriber("TavriIdentityRealm::onTavriContactsReceived", subscriber))
        return;
    emit rosterListReceivedBegin(subscriber);
    for (const QString &sipURI : contactSipURIs)
        if (Tavri::RealmUserInterface *contact = requestUserInfoUpdateByURI(sipURI))
            emit rosterListEntry(subscriber, contact->getUid());
    emit rosterListReceivedEnd(subscriber);
    // Every full roster is followed by a contact-group refresh.
    requestContactGroupRefresh();
}

void TavriIdentityRealm::onSocialManagerFriendsListReceived(const QStringList &friendUIDs)
{
    qDebug() << "TavriIdentityRealm::onSocialManagerFriendsListReceived" << friendUIDs;
    QString subscriber;
    if (!rosterSubscriber("TavriIdentityRealm::onSocialManagerFriendsListReceived", subscriber))
        return;
    emit rosterListReceivedBegin(subscriber);
    for (const QString &friendUID : friendUIDs)
        emit rosterListEntry(subscriber, friendUID);
    emit rosterListReceivedEnd(subscriber);
    requestContactGroupRefresh();
}

void TavriIdentityRealm::onVoiceManagerFriendAdded(const QString &contactSipURI)
{
    QString subscriber;
    if (!rosterSubscriber("TavriIdentityRealm::onVoiceManagerFriendAdded", subscriber))
        return;
    if (Tavri::RealmUserInterface *contact = requestUserInfoUpdateByURI(contactSipURI))
        emit rosterListEntry(subscriber, contact->getUid());
}

void TavriIdentityRealm::onVoiceManagerFriendRemoved(const QString &contactSipURI)
{
    QString subscriber;
    if (!rosterSubscriber("TavriIdentityRealm::onVoiceManagerFriendRemoved", subscriber))
        return;
    if (Tavri::RealmUserInterface *contact = requestUserInfoUpdateByURI(contactSipURI))
        emit rosterListEntryRemoved(subscriber, contact->getUid());
}

void TavriIdentityRealm::onSocialManagerContactGroupsReceivedBegin()
{
    qDebug() << "TavriIdentityRealm::onSocialManagerContactGroupsReceivedBegin" << m_contactGroupIDs.keys();
    for (auto it = m_contactGroupIDs.begin(); it != m_contactGroupIDs.end(); ++it)
        it.value() = true;
}

void TavriIdentityRealm::onSocialManagerContactGroupInfoReceived(const QString &groupID, const QString &groupName)
{
    qDebug() << "TavriIdentityRealm::onSocialManagerContactGroupInfoReceived" << groupID << groupName;
    QString subscriber;
    if (!rosterSubscriber("TavriIdentityRealm::onSocialManagerContactGroupInfoReceived", subscriber))
        return;
    m_contactGroupIDs.insert(groupID, false);
    emit rosterListGroup(subscriber, groupID, groupName);
}

void TavriIdentityRealm::onSocialManagerContactGroupMemberChanged(const QString &groupID, const QString &userUID,
                                                                  const QString &userURI, bool isInGroup)
{
    qDebug() << "TavriIdentityRealm::onSocialManagerContactGroupMemberChanged" << groupID << userUID << userURI
             << isInGroup;
    QString subscriber;
    if (!rosterSubscriber("TavriIdentityRealm::onSocialManagerContactGroupMemberChanged", subscriber))
        return;
    if (isInGroup)
        emit rosterListGroupEntry(subscriber, groupID, userUID);
    else
        emit rosterListGroupEntryRemoved(subscriber, groupID, userUID);
}

void TavriIdentityRealm::onSocialManagerContactGroupsReceivedEnd()
{
    qDebug() << "TavriIdentityRealm::onSocialManagerContactGroupsReceivedEnd";
    QString subscriber;
    if (!rosterSubscriber("TavriIdentityRealm::onSocialManagerContactGroupsReceivedEnd", subscriber))
        return;
    // Groups of the last refresh that this one did not list are gone. The
    // ids are gathered first: a receiver may start the next refresh.
    QStringList withdrawn;
    for (auto it = m_contactGroupIDs.cbegin(); it != m_contactGroupIDs.cend(); ++it) {
        if (it.value())
            withdrawn.append(it.key());
    }
    for (const QString &groupID : qAsConst(withdrawn)) {
        m_contactGroupIDs.remove(groupID);
        emit rosterListGroupRemoved(subscriber, groupID);
    }
}

void TavriIdentityRealm::onSocialManagerContactGroupRemoved(const QString &groupID)
{
    qDebug() << "TavriIdentityRealm::onSocialManagerContactGroupRemoved" << groupID;
    QString subscriber;
    if (!rosterSubscriber("TavriIdentityRealm::onSocialManagerContactGroupRemoved", subscriber))
        return;
    emit rosterListGroupRemoved(subscriber, groupID);
}

// --- the local user's conversation list: favourite and owned channels --------

void TavriIdentityRealm::startParticipantPoll(Conversation *conversation)
{
    if (conversation)
        conversation->startPendingTimer();
}

void TavriIdentityRealm::stopParticipantPoll(Conversation *conversation)
{
    if (conversation)
        conversation->stopPendingTimer();
}

void TavriIdentityRealm::onSocialManagerFavoriteChannelsBeginReceived()
{
    qDebug() << "TavriIdentityRealm::onSocialManagerFavoriteChannelsBeginReceived" << m_favoriteChannelURIs.size();
    // The favourites of the last reply lose their flag; this reply gives it
    // back to those that still are. The owned channels that the last list
    // appended never had the flag: clearing it would take them out of the
    // local user's list, and nothing would bring them back there.
    const QStringList previous = m_favoriteChannelURIs;
    for (const QString &uri : previous) {
        Conversation *conversation = getConversation(uri);
        if (conversation && conversation->getIsFavorite())
            conversation->setIsFavorite(false, true);
    }
    m_favoriteChannelURIs.clear();

    if (m_conversationListProgress != 0) {
        // The owned channels have opened the list already.
        return;
    }
    QString subscriber;
    if (!rosterSubscriber("TavriIdentityRealm::onSocialManagerFavoriteChannelsBeginReceived", subscriber))
        return;
    m_conversationListProgress = FavoritesStartedList;
    emit conversationListReceivedBegin(subscriber);
}

void TavriIdentityRealm::onSocialManagerFavoriteChannelReceived(const QString &channelUri)
{
    qDebug() << "TavriIdentityRealm::onSocialManagerFavoriteChannelReceived" << channelUri;
    if (channelUri.isEmpty())
        return;
    m_favoriteChannelURIs.append(channelUri);
    QPointer<Conversation> conversation = getConversation(channelUri);
    if (!conversation)
        return;
    conversation->setIsFavorite(true, true);
    const QString displayName = conversation ? conversation->getDisplayName() : QString();
    QString subscriber;
    if (!rosterSubscriber("TavriIdentityRealm::onSocialManagerFavoriteChannelReceived", subscriber))
        return;
    emit conversationListEntry(subscriber, channelUri, displayName);
    startParticipantPoll(conversation);
}

void TavriIdentityRealm::onSocialManagerFavoriteChannelsEndReceived()
{
    qDebug() << "TavriIdentityRealm::onSocialManagerFavoriteChannelsEndReceived" << m_conversationListProgress;
    if (m_conversationListProgress == 0)
        return;
    QString subscriber;
    if (!rosterSubscriber("TavriIdentityRealm::onSocialManagerFavoriteChannelsEndReceived", subscriber))
        return;
    // The owned channels of the last owned reply complete the list.
    const QStringList owned = m_ownedChannelURIs;
    QSet<QString> listed(m_favoriteChannelURIs.cbegin(), m_favoriteChannelURIs.cend());
    for (const QString &uri : owned) {
        if (uri.isEmpty() || listed.contains(uri))
            continue;
        listed.insert(uri);
        m_favoriteChannelURIs.append(uri);
        if (Conversation *conversation = getConversation(uri))
            emit conversationListEntry(subscriber, uri, conversation->getDisplayName());
    }
    if (m_conversationListProgress & FavoritesStartedList)
        m_conversationListProgress |= FavoritesFinished;
    if (m_conversationListProgress & OwnedFinished) {
        // Closed before it is announced, so that a receiver may open the next.
        m_conversationListProgress = 0;
        emit conversationListReceivedEnd(subscriber);
    } else {
        qDebug() << "TavriIdentityRealm::onSocialManagerFavoriteChannelsEndReceived"
                 << "awaiting owned to return before closing conversation list";
    }
}

void TavriIdentityRealm::onSocialManagerChannelFavoriteChanged(const QString &channelUri, bool favorited)
{
    qDebug() << "TavriIdentityRealm::onSocialManagerChannelFavoriteChanged" << channelUri << favorited;
    if (channelUri.isEmpty())
        return;
    QString subscriber;
    if (favorited) {
        m_favoriteChannelURIs.append(channelUri);
        QPointer<Conversation> conversation = getConversation(channelUri);
        if (conversation)
            conversation->setIsFavorite(true, true);
        const QString displayName = conversation ? conversation->getDisplayName() : QString();
        if (!rosterSubscriber("TavriIdentityRealm::onSocialManagerChannelFavoriteChanged", subscriber))
            return;
        emit conversationListEntry(subscriber, channelUri, displayName);
        return;
    }
    // The service has dropped the favourite already: the flag follows as the
    // service's own change, so that no request to drop it goes back.
    QPointer<Conversation> conversation = getConversation(channelUri);
    if (conversation)
        conversation->setIsFavorite(false, true);
    m_favoriteChannelURIs.removeAll(channelUri);
    if (!rosterSubscriber("TavriIdentityRealm::onSocialManagerChannelFavoriteChanged", subscriber))
        return;
    stopParticipantPoll(conversation);
    emit conversationListEntryRemoved(subscriber, channelUri);
}

void TavriIdentityRealm::onSocialManagerOwnedChannelsReceived(const QStringList &ownedChannelURIs,
                                                              const QStringList &ownedChannelDisplayNames)
{
    qDebug() << "TavriIdentityRealm::onSocialManagerOwnedChannelsReceived" << ownedChannelURIs;
    m_ownedChannelURIs = ownedChannelURIs;
    m_ownedChannelDisplayNames = ownedChannelDisplayNames;
    QString subscriber;
    if (!rosterSubscriber("TavriIdentityRealm::onSocialManagerOwnedChannelsReceived", subscriber))
        return;
    if (m_conversationListProgress == 0) {
        m_conversationListProgress = OwnedStartedList;
        emit conversationListReceivedBegin(subscriber);
    } else {
        qDebug() << "TavriIdentityRealm::onSocialManagerOwnedChannelsReceived"
                 << "favorites already returning, not sending conversation list start";
    }

    // Copies: receivers may change the realm's lists.
    const QStringList owned = m_ownedChannelURIs;
    const QStringList names = m_ownedChannelDisplayNames;
    // A channel listed twice goes by the name of its first place.
    QHash<QString, int> firstPlace;
    for (int i = owned.size() - 1; i >= 0; --i)
        firstPlace.insert(owned.at(i), i);
    for (const QString &uri : owned) {
        if (uri.isEmpty())
            continue;
        emit conversationListEntry(subscriber, uri, names.value(firstPlace.value(uri)));
        // The entry is announced once; a row that went from the local
        // user's tree meanwhile comes back with each owned list (Refresh).
        if (Conversation *conversation = getConversation(uri))
            LocalUser::getLocalUser()->getConversations()->addConversation(conversation, false);
        startParticipantPoll(getConversation(uri));
    }
    const QStringList favorites = m_favoriteChannelURIs;
    for (const QString &uri : favorites) {
        if (Conversation *conversation = getConversation(uri))
            emit conversationListEntry(subscriber, uri, conversation->getDisplayName());
    }

    m_conversationListProgress |= OwnedFinished;
    if (m_conversationListProgress & FavoritesFinished) {
        m_conversationListProgress = 0;
        emit conversationListReceivedEnd(subscriber);
    } else {
        qDebug() << "TavriIdentityRealm::onSocialManagerOwnedChannelsReceived"
                 << "awaiting favorites to return before closing conversation list";
    }
}

void TavriIdentityRealm::onSocialManagerOwnedChannelAdded(const QString &channelURI, const QString &, const QString &,
                                                          const QString &, const QString &channelDisplayName, bool,
                                                          bool, const QString &, const QString &, const QString &,
                                                          const QString &, const QString &)
{
    qDebug() << "TavriIdentityRealm::onSocialManagerOwnedChannelAdded" << channelURI << channelDisplayName;
    if (channelURI.isEmpty())
        return;
    // The new channel's conversation is completed by its own add flow.
    m_ownedChannelURIs.append(channelURI);
    QString subscriber;
    if (!rosterSubscriber("TavriIdentityRealm::onSocialManagerOwnedChannelAdded", subscriber))
        return;
    emit conversationListEntry(subscriber, channelURI, channelDisplayName);
}

void TavriIdentityRealm::onSocialManagerOwnedChannelDeleted(const QString &channelUri)
{
    qDebug() << "TavriIdentityRealm::onSocialManagerOwnedChannelDeleted" << channelUri;
    if (channelUri.isEmpty() || !m_ownedChannelURIs.contains(channelUri))
        return;
    m_ownedChannelURIs.removeAll(channelUri);
    QString subscriber;
    if (!rosterSubscriber("TavriIdentityRealm::onSocialManagerOwnedChannelDeleted", subscriber))
        return;
    stopParticipantPoll(getConversation(channelUri));
    emit conversationListEntryRemoved(subscriber, channelUri);
}
