// Conversation: what the realm and the voice service tell it - participants
// coming and going, typing, user lists of channels and its timers.
//
// A group of Conversation's methods, declared in conversation.h. Its one state
// is the table, shared by all conversations, of which conversation follows
// which channel's user list, so that each list the voice service sends reaches
// only those.

#include "conversation.h"

#include "contactgrouplist.h"
#include "conversationconstants.h"
#include "localuser.h"
#include "namedconnection.h"
#include "permanentconversationjsonreplyhandler.h"
#include "recentconversations.h"
#include "socialmanager.h"
#include "tavriidentityrealm.h"
#include "tavriidentityrealmuser.h"
#include "voicemanager.h"

#include <QPointer>
#include <QScopedValueRollback>
#include <QTimerEvent>

namespace {

// A joined permanent channel reports the user's stay this often.
const int kStatisticsIntervalMs = 900000;

// How long a join line waits for the newcomer's display name.
const int kJoinAnnouncementWaitMs = 2000;
// The most overdue join lines written in one turn of the event loop.
const int kJoinAnnouncementsPerTurn = 100;

// The participant list of a channel the user is not in is asked again after
// these intervals: sooner while contacts are in it, rarely while it is empty.
const int kRefreshWithContactsMs = 120000;
const int kRefreshWithoutContactsMs = 240000;
const int kRefreshEmptyMs = 600000;
const int kRefreshRepeatMs = 900000;

// The page of participants asked for a channel the user is not in.
const int kParticipantQueryFirst = 1;
const int kParticipantQuerySecond = 51;

} // namespace

bool Conversation::isForThisConversation(const QString &conversationID) const
{
    return !conversationID.isEmpty() && (conversationID == m_conversationID || conversationID == m_sipURI);
}

bool Conversation::isForThisOrTransition(const QString &conversationID) const
{
    return isForThisConversation(conversationID) || (!conversationID.isEmpty() && conversationID == m_transitionSipURI);
}

void Conversation::onConversationParticipantAdded(const QString &conversationID, const QString &participantUUID)
{
    if (!isForThisOrTransition(conversationID) || !m_realm)
        return;
    qDebug() << "Conversation::onConversationParticipantAdded" << conversationID << participantUUID;
    Tavri::RealmUserInterface *user = m_realm->getRealmUser(participantUUID);
    if (!user) {
        qWarning() << "Conversation::onConversationParticipantAdded"
                   << "IdentityRealm does not implement getUser properly... please verify implementation "
                      "returns a user reference in all cases"
                   << participantUUID;
        return;
    }
    ConversationParticipant *participant = m_participants.addParticipant(user);

    if (LocalUser::getLocalUser()->isLocalUserIdentity(user)) {
        // The realm reporting the local user inside confirms the join.
        setJoinState(Joined);
    } else if (!m_sipURI.startsWith(kPrivatePrefix)) {
        const QString text = tr("%1 has joined");
        const QString name = user->getDisplayName();
        if (name.isEmpty()) {
            QObject *userObject = user->getQObject();
            if (auto *tavriUser = qobject_cast<TavriIdentityRealmUser *>(userObject)) {
                // The built-in realm's users are followed without a slot that
                // asks for its sender, which would walk a connection per
                // waiting member of a crowd.
                if (!m_joinAnnouncementConnections.contains(userObject))
                    m_joinAnnouncementConnections.insert(
                        userObject, {connect(tavriUser, &TavriIdentityRealmUser::displayNameUpdated, this,
                                             [this, user] { joinAnnouncementNameChanged(user); }),
                                     connect(tavriUser, &TavriIdentityRealmUser::destroying, this,
                                             [this, userObject] { dropJoinAnnouncementsOf(userObject); })});
            } else {
                connectNamed(userObject, SIGNAL(displayNameUpdated(QString)), this,
                             SLOT(onConversationParticipantDisplayNameChanged(QString)), Qt::UniqueConnection);
                connectNamed(userObject, SIGNAL(destroying()), this, SLOT(onJoinAnnouncementUserDestroying()),
                             Qt::UniqueConnection);
            }
            const quint64 entry = ++m_nextJoinAnnouncement;
            m_joinAnnouncements.insert(
                entry, JoinAnnouncement{user, userObject, text, QDeadlineTimer(kJoinAnnouncementWaitMs)});
            m_joinAnnouncementTimers.insert(userObject, entry);
            if (m_joinAnnouncementTimerId == 0)
                m_joinAnnouncementTimerId = startTimer(kJoinAnnouncementWaitMs, Qt::CoarseTimer);
        } else {
            m_chatMessages.addSystemMessage(text.arg(name.toHtmlEscaped()));
        }
    }

    if (participant && m_muted)
        if (VoiceManager *voice = VoiceManager::getInstance())
            voice->muteUserAudio(m_sipURI, participant->getSipURI(), true, QString());
}

void Conversation::onConversationParticipantDisplayNameChanged(const QString &)
{
    joinAnnouncementNameChanged(qobject_cast<Tavri::RealmUserInterface *>(sender()));
}

void Conversation::joinAnnouncementNameChanged(Tavri::RealmUserInterface *user)
{
    if (!user)
        return;
    const QString name = user->getDisplayName();
    if (name.isEmpty())
        return;
    const QList<quint64> entries = m_joinAnnouncementTimers.values(user->getQObject());
    for (quint64 entry : entries)
        if (m_joinAnnouncements.value(entry).user == user)
            settleJoinAnnouncement(entry, name);
}

void Conversation::onJoinAnnouncementUserDestroying()
{
    dropJoinAnnouncementsOf(sender());
}

void Conversation::dropJoinAnnouncementsOf(QObject *userObject)
{
    const QList<quint64> entries = m_joinAnnouncementTimers.values(userObject);
    for (quint64 entry : entries)
        dropJoinAnnouncement(entry);
}

void Conversation::settleJoinAnnouncement(quint64 entry, const QString &name)
{
    const QString text = m_joinAnnouncements.value(entry).text;
    dropJoinAnnouncement(entry);
    m_chatMessages.addSystemMessage(text.arg(name.toHtmlEscaped()));
}

void Conversation::settleOverdueJoinAnnouncements()
{
    killTimer(m_joinAnnouncementTimerId);
    m_joinAnnouncementTimerId = 0;
    int written = 0;
    while (!m_joinAnnouncements.isEmpty() && m_joinAnnouncements.first().due.hasExpired()) {
        if (written == kJoinAnnouncementsPerTurn)
            break;
        settleJoinAnnouncement(m_joinAnnouncements.firstKey(), tr("Someone"));
        ++written;
    }
    if (m_joinAnnouncements.isEmpty() || m_joinAnnouncementTimerId != 0)
        return;
    // More overdue lines follow in the next turn; otherwise the timer waits
    // for the next entry's end.
    const qint64 next = written == kJoinAnnouncementsPerTurn ? 0 : m_joinAnnouncements.first().due.remainingTime();
    m_joinAnnouncementTimerId = startTimer(int(qMax<qint64>(0, next)), Qt::CoarseTimer);
}

void Conversation::dropJoinAnnouncement(quint64 entry)
{
    auto it = m_joinAnnouncements.find(entry);
    if (it == m_joinAnnouncements.end())
        return;
    QObject *userObject = it->userObject;
    m_joinAnnouncements.erase(it);
    m_joinAnnouncementTimers.remove(userObject, entry);
    if (m_joinAnnouncements.isEmpty() && m_joinAnnouncementTimerId != 0) {
        killTimer(m_joinAnnouncementTimerId);
        m_joinAnnouncementTimerId = 0;
    }
    if (m_joinAnnouncementTimers.contains(userObject))
        return;
    if (m_joinAnnouncementConnections.contains(userObject)) {
        const auto connections = m_joinAnnouncementConnections.take(userObject);
        disconnect(connections.first);
        disconnect(connections.second);
        return;
    }
    disconnect(userObject, SIGNAL(displayNameUpdated(QString)), this,
               SLOT(onConversationParticipantDisplayNameChanged(QString)));
    disconnect(userObject, SIGNAL(destroying()), this, SLOT(onJoinAnnouncementUserDestroying()));
}

void Conversation::onConversationParticipantIsTypingChanged(const QString &conversationID,
                                                            const QString &participantUUID, bool isTyping)
{
    if (!isForThisConversation(conversationID))
        return;
    qDebug() << "Conversation::onConversationParticipantIsTypingChanged" << participantUUID << isTyping;
    ConversationParticipant *participant = m_participants.getParticipantByUUID(participantUUID);
    if (!participant || !participant->getIdentity())
        return;
    const QString name = participant->getIdentity()->getDisplayName();
    const bool listed = m_participantsTyping.contains(name);
    if (isTyping && !listed)
        m_participantsTyping.append(name);
    else if (!isTyping && listed)
        m_participantsTyping.removeAll(name);
    else
        return;
    emit participantsTypingChanged(m_participantsTyping);
}

void Conversation::onConversationParticipantRemoved(
    const QString &conversationID, const QString &participantUUID,
    Tavri::IdentityRealmInterface::ConversationDisconnectReasonCode reasonCode, const QString &reasonMsg)
{
    if (!isForThisConversation(conversationID))
        return;
    qDebug() << "Conversation::onConversationParticipantRemoved" << participantUUID << reasonCode << reasonMsg;
    ConversationParticipant *participant = m_participants.getParticipantByUUID(participantUUID);
    if (!participant || !participant->getIdentity())
        return;
    Tavri::RealmUserInterface *user = participant->getIdentity();
    const QString name = user->getDisplayName();
    m_participantsTyping.removeAll(name);
    emit participantsTypingChanged(m_participantsTyping);
    m_participants.removeParticipantForIdentity(user);
    // The local user put out of the channel: the end of the conversation
    // says so (onConversationDisconnected), not "has left".
    const bool removedByModerator = reasonCode == Tavri::IdentityRealmInterface::DisconnectReasonKicked
                                    || reasonCode == Tavri::IdentityRealmInterface::DisconnectReasonBanned;
    if (removedByModerator && LocalUser::getLocalUser()->isLocalUserIdentity(user))
        return;
    if (!m_sipURI.startsWith(kPrivatePrefix))
        m_chatMessages.addSystemMessage(tr("%1 has left").arg(name.toHtmlEscaped()));
}

void Conversation::onConversationDisconnected(
    const QString &conversationID, const QString &participantUUID,
    Tavri::IdentityRealmInterface::ConversationDisconnectReasonCode reasonCode, const QString &reasonMsg)
{
    if (!isForThisOrTransition(conversationID))
        return;
    qDebug() << "Conversation::onConversationDisconnected" << participantUUID << reasonCode << reasonMsg;
    // A join that ends before it is in (the service went away, or turned
    // it down) is told here, once, with the reason; a leave or a stay that
    // ends is not. A join that the reconnect makes again after a lost
    // connection is told by the local user, together with the others, if it
    // fails.
    if (m_joinState == Joining && !LocalUser::getLocalUser()->isRejoinPending(m_sipURI)) {
        const QString name = getDisplayName().isEmpty() ? tr("the channel") : getDisplayName();
        if (reasonCode == Tavri::IdentityRealmInterface::DisconnectReasonAccessDenied)
            showAlert(tr("Problem joining %1: access denied.\nPlease contact channel owner for permission.").arg(name));
        else if (reasonMsg == QLatin1String(TavriIdentityRealm::kChannelNotFoundReason))
            showAlert(tr("Channel %1 does not exist").arg(name));
        else if (reasonMsg.isEmpty() || reasonMsg == QLatin1String("<unknown>"))
            showAlert(tr("Could not join %1.").arg(name));
        else
            showAlert(tr("Could not join %1: %2").arg(name, reasonMsg));
        setJoinState(NotJoined);
        return;
    }
    // Put out of a channel by a moderator: the window stays, with what the
    // person was typing, and says what happened.
    const bool kicked = reasonCode == Tavri::IdentityRealmInterface::DisconnectReasonKicked;
    const bool banned = reasonCode == Tavri::IdentityRealmInterface::DisconnectReasonBanned;
    if ((kicked || banned) && m_joinState == Joined && m_windows.conversationWindow()
        && m_sipURI.startsWith(kPermanentPrefix) && !m_sipURI.startsWith(kAdHocPrefix)) {
        m_chatMessages.addSystemMessage(banned ? tr("You were banned from this channel.")
                                               : tr("You were removed from this channel."));
        const QScopedValueRollback<bool> keepWindow(m_keepWindowOnReset, true);
        setJoinState(NotJoined);
        return;
    }
    setJoinState(NotJoined);
}

void Conversation::onConversationParticipantCountChanged(int)
{
    if (m_sipURI.startsWith(kAdHocPrefix))
        emit displayNameChanged(getDisplayName());
}

void Conversation::onConversationPasswordRequired(const QString &conversationID, const QString &)
{
    if (!isForThisConversation(conversationID))
        return;
    // Asked again after a join that sent a password: that one was wrong.
    const bool refused = m_joinState == Joining && m_passwordSent;
    if (refused != m_passwordRefused) {
        m_passwordRefused = refused;
        emit passwordRefusedChanged();
    }
    setJoinState(PasswordRequested);
    qDebug() << "Conversation::onConversationPasswordRequired"
             << "popping password request window";
    showPasswordWindow();
}

void Conversation::onIdentityRealmDestroying()
{
    // At exit the local user may already be gone: asking for it here would
    // build a new one, and a new realm manager with it, during the teardown.
    m_realmEnding = true;
    setJoinState(NotJoined);
    disconnectRealm();
    m_realm = nullptr;
    deleteLater();
}

void Conversation::onRemoteUserDisplayNameChanged(const QString &displayName)
{
    qDebug() << "Conversation::onRemoteUserDisplayNameChanged" << m_sipURI << displayName;
    if (!m_sipURI.startsWith(kPrivatePrefix))
        return;
    setRemoteUserName(displayName);
    emit displayNameChanged(m_displayName);
}

void Conversation::onConversationParticipantVoiceEnabledChanged(bool) {}

void Conversation::onOwnerIdentityURIChanged(const QString &sipURI)
{
    emit ownerURIChanged(sipURI);
}

void Conversation::onOwnerIdentityUIDChanged(const QString &userUID)
{
    emit ownerUIDChanged(userUID);
}

void Conversation::onOwnerIdentityDestroying()
{
    if (m_owner)
        disconnect(m_owner, nullptr, this, nullptr);
    m_owner = nullptr;
}

void Conversation::onParentConversationSipURIChanged(const QString &)
{
    emit parentURIChanged(getParentURI());
}

void Conversation::onParentConversationDestroying()
{
    if (auto *parentConversation = qobject_cast<Conversation *>(sender()))
        disconnect(parentConversation, &Conversation::destroying, this, &Conversation::onParentConversationDestroying);
    m_parent = nullptr;
}

void Conversation::onJoinStateChanged(Conversation::JoinState joinState)
{
    // A join that got in or was given up forgets what was typed for it.
    if ((joinState == Joined || joinState == NotJoined)
        && (m_passwordRefused || m_passwordSent || !m_typedPassword.isEmpty())) {
        m_typedPassword.clear();
        m_passwordSent = false;
        if (m_passwordRefused) {
            m_passwordRefused = false;
            emit passwordRefusedChanged();
        }
    }
    if (joinState != Joined)
        m_welcomeShown = false;
    if (joinState == Joined && !m_message.isEmpty()) {
        m_chatMessages.addWelcomeMessage(m_message);
        m_welcomeShown = true;
    } else if (joinState == Joined && m_accessType != Public && !m_channelUID.isEmpty()) {
        // The web service shows a protected channel's welcome text only to
        // those who belong to it, which a join by password or invitation
        // has just made the local user: the details are read again, and the
        // text is shown when it arrives (setMessage).
        if (QSocialManager *social = QSocialManager::getInstance())
            social->requestChannelInfoWithOwnerInfo(m_channelUID, nullptr);
    }
    // The local user's rights come with the join: the moderators are asked
    // for at once, so that the menus offer what the user may do.
    if (joinState == Joined && hasPermanentChannelURI())
        getModerators(true);
    stopTimer(m_statsTimerId);
    if (joinState == Joined && !m_channelUID.isEmpty())
        m_statsTimerId = startTimer(kStatisticsIntervalMs, Qt::CoarseTimer);
}

void Conversation::onModeratorsRealmIdentityAdded(Tavri::RealmUserInterface *identity)
{
    if (LocalUser::getLocalUser()->isLocalUserIdentity(identity) && identity)
        emit localUserIsModeratorChanged(true);
}

void Conversation::onModeratorsRealmIdentityRemoved(Tavri::RealmUserInterface *identity)
{
    if (LocalUser::getLocalUser()->isLocalUserIdentity(identity) && identity)
        emit localUserIsModeratorChanged(false);
}

namespace {

// The conversations that hear the voice service's user lists, filed by their
// address with the serial of their filing, so that a list reaches only the
// conversations of its channel, in the order they started listening.
struct UserListRoutes {
    QPointer<VoiceManager> voice;
    quint64 nextSerial = 0;
    QHash<QString, QMap<quint64, Conversation *>> byURI;
};

UserListRoutes &userListRoutes()
{
    static UserListRoutes routes;
    return routes;
}

} // namespace

void Conversation::followUserLists(VoiceManager *voice)
{
    UserListRoutes &routes = userListRoutes();
    if (routes.voice != voice) {
        routes.voice = voice;
        connect(voice, &VoiceManager::userListReceived, voice, &Conversation::routeUserList);
    }
    m_userListSerial = ++routes.nextSerial;
    fileForUserLists();
}

void Conversation::fileForUserLists()
{
    m_userListURI = m_sipURI;
    userListRoutes().byURI[m_userListURI].insert(m_userListSerial, this);
}

void Conversation::unfileForUserLists()
{
    if (!m_userListSerial)
        return;
    auto &byURI = userListRoutes().byURI;
    const auto it = byURI.find(m_userListURI);
    if (it == byURI.end())
        return;
    it->remove(m_userListSerial);
    if (it->isEmpty())
        byURI.erase(it);
}

void Conversation::routeUserList(const QString &channelURI, const QStringList &userURIs, int numParticipants)
{
    const auto &byURI = userListRoutes().byURI;
    const auto it = byURI.constFind(channelURI);
    if (it == byURI.constEnd())
        return;
    // A conversation may go, or change its address, while an earlier one
    // handles the list: only those still filed under it hear it.
    const QMap<quint64, Conversation *> conversations = *it;
    for (auto conversation = conversations.constBegin(); conversation != conversations.constEnd(); ++conversation) {
        const auto now = byURI.constFind(channelURI);
        if (now == byURI.constEnd() || now->value(conversation.key()) != conversation.value())
            continue;
        conversation.value()->onUserListReceived(channelURI, userURIs, numParticipants);
    }
}

void Conversation::onUserListReceived(const QString &channelURI, const QStringList &userURIs, int numParticipants)
{
    if (channelURI.isEmpty() || channelURI != m_sipURI || m_joinState != NotJoined)
        return;
    qDebug() << "Conversation::onUserListReceived" << channelURI << userURIs.size() << numParticipants;
    m_participants.clear();
    TavriIdentityRealm *realm = TavriIdentityRealm::getInstance();
    const ContactGroupList *contactGroups = LocalUser::getLocalUser()->getContactGroups();
    bool contactPresent = false;
    for (const QString &uri : userURIs) {
        if (uri.isEmpty())
            continue;
        Tavri::RealmUserInterface *user = realm->requestUserInfoUpdateByURI(uri);
        if (!user)
            continue;
        if (!contactPresent && contactGroups && contactGroups->containsIdentity(user))
            contactPresent = true;
        m_participants.addParticipant(user);
    }
    stopTimer(m_participantRefreshTimerId);
    int interval = kRefreshEmptyMs;
    if (numParticipants > 0)
        interval = contactPresent ? kRefreshWithContactsMs : kRefreshWithoutContactsMs;
    m_participantRefreshTimerId = startTimer(interval, Qt::CoarseTimer);
}

void Conversation::timerEvent(QTimerEvent *event)
{
    const int timerId = event->timerId();
    if (timerId == m_statsTimerId) {
        if (QSocialManager *social = QSocialManager::getInstance())
            social->requestAddUserStats(m_channelUID, nullptr);
        return;
    }
    if (timerId == m_voiceRequestAckTimerId) {
        onVoiceRequestTimeout();
        return;
    }
    if (timerId == m_multiPartyAckTimerId) {
        onMultiPartyTimeout();
        return;
    }
    if (m_inviteAckTimers.contains(timerId)) {
        onInviteTimeout(timerId);
        return;
    }
    if (m_permanentTransitionAckTimers.contains(timerId)) {
        onPermanentTransitionTimeout(timerId);
        return;
    }
    if (timerId == m_joinAnnouncementTimerId) {
        settleOverdueJoinAnnouncements();
        return;
    }
    if (timerId == m_participantRefreshTimerId) {
        if (m_joinState == NotJoined)
            if (VoiceManager *voice = VoiceManager::getInstance())
                voice->requestGetParticipants(m_sipURI, kParticipantQueryFirst, kParticipantQuerySecond, QString());
        stopTimer(m_participantRefreshTimerId);
        m_participantRefreshTimerId = startTimer(kRefreshRepeatMs, Qt::CoarseTimer);
        return;
    }
    QObject::timerEvent(event);
}
