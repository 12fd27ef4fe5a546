// TavriIdentityRealm: voice sessions. Joining and leaving conversations, the
// voice service's session, media and participant events, channel moderator,
// member and ban lists, the connection-statistics timer and the post-call
// survey.
//
// A group of TavriIdentityRealm's methods, declared in tavriidentityrealm.h;
// the file keeps no state of its own.

#include "tavriidentityrealm.h"

#include "conversation.h"
#include "conversationlist.h"
#include "conversationmessagelist.h"
#include "conversationparticipant.h"
#include "conversationparticipantlist.h"
#include "localuser.h"
#include "reportassertionfailure.h"
#include "shellrequests.h"
#include "storagemanager.h"
#include "tavriidentityrealminternal.h"
#include "tavriidentityrealmuser.h"
#include "voicemanager.h"

#include <QDebug>
#include <QTimerEvent>

#include <limits>
#include <utility>

namespace {

// The survey comes back every this many calls unless the server says otherwise.
const uint kDefaultPostCallSurveyRepeat = 5;

// The local user's row among a conversation's participants, or null.
ConversationParticipant *localParticipantOf(Conversation *conversation)
{
    const LocalUser *localUser = LocalUser::getLocalUser();
    for (ConversationParticipant *participant : conversation->getParticipants()->getParticipants())
        if (localUser->isLocalUserIdentity(participant->getIdentity()))
            return participant;
    return nullptr;
}

// The display name of a conversation's first participant that is not the
// local user, escaped for a system line (display names are chosen by their
// users and are never markup).
QString remoteNameOf(Conversation *conversation)
{
    const LocalUser *localUser = LocalUser::getLocalUser();
    for (ConversationParticipant *participant : conversation->getParticipants()->getParticipants()) {
        Tavri::RealmUserInterface *user = participant->getIdentity();
        if (user && !localUser->isLocalUserIdentity(user))
            return user->getDisplayName().toHtmlEscaped();
    }
    return QString();
}

// The SIP URI that names the local user in the realm's signals; empty
// without a built-in identity.
QString localSipURI()
{
    const TavriIdentityRealmUser *identity = LocalUser::getLocalUser()->tavriidentity();
    return identity ? identity->getSipURI() : QString();
}

// The statistics of the voice connection are asked for this often.
const int kStatisticsIntervalMs = 10000;
// A peer whose audio goes off is announced this much later, unless it left.
const int kAudioDisabledNoticeDelayMs = 100;

} // namespace

void TavriIdentityRealm::requestJoinConversation(const QString &conversationID, const QString &participantUUID,
                                                 const QString &password)
{
    getRealmUser(participantUUID);
    Conversation *conversation = getConversation(conversationID);
    if (!conversation) {
        qDebug() << "TavriIdentityRealm::requestJoinConversation"
                 << "conversation not found..." << conversationID;
        return;
    }
    // Already in; a conversation whose voice was just asked for goes on, so
    // that its voice session is set up.
    if (conversation->getJoinState() == Conversation::Joined
        && conversation->getVoiceState() != Conversation::VoiceRequested) {
        emit conversationJoined(conversationID, participantUUID);
        return;
    }

    VoiceManager *voice = VoiceManager::getInstance();
    const QString sipURI = conversation->getSipURI();
    if (sipURI.startsWith(kChannelPrefix)) {
        if (!voice) {
            qWarning() << "TavriIdentityRealm::requestJoinConversation"
                       << "no voice service to join" << sipURI;
        } else if (!m_readyToJoinChannels || voice->channelSessionGroupHandle().isEmpty()) {
            // Made once the voice service can join channels: once it has its
            // channel session group, which each sign-in makes anew (a join
            // asked for between a sign-out and the next sign-in's group would
            // go out with none, and be refused).
            m_pendingJoins.insert(sipURI, password);
        } else {
            voice->requestJoinChannel(sipURI, password, true);
        }
    } else if (sipURI.startsWith(kPrivatePrefix)) {
        const QString transitionURI = conversation->getTransitionSipURI();
        if (!transitionURI.isEmpty()) {
            // The private chat is turning into a group chat: join that one.
            if (voice)
                voice->requestJoinChannel(transitionURI, QString(), true);
            else
                qWarning() << "TavriIdentityRealm::requestJoinConversation"
                           << "no voice service to join" << transitionURI;
            return;
        }
        LocalUser::getLocalUser()->getConversations()->addConversation(conversation, false);
    } else {
        // Logged as a warning so that the refused id stands out in the log.
        qWarning() << "TavriIdentityRealm::requestJoinConversation"
                   << "unexpected URI:" << sipURI;
        reportAssertionFailure("false", __FILE__, __LINE__, Q_FUNC_INFO, true);
        return;
    }

    if (conversation->getJoinState() < Conversation::Joining)
        conversation->setJoinState(Conversation::Joining);
}

void TavriIdentityRealm::requestLeaveConversation(const QString &conversationID, const QString &participantUUID)
{
    getRealmUser(participantUUID);
    Conversation *conversation = getConversation(conversationID);
    if (!TAVRI_CHECK(conversation))
        return;
    const Conversation::JoinState joinState = conversation->getJoinState();
    if (joinState == Conversation::NotJoined || joinState == Conversation::Leaving)
        return;
    postCallSurveyCheck(conversation);
    qDebug() << "TavriIdentityRealm::requestLeaveConversation"
             << "terminating explicitly" << int(joinState) << conversation->getTransitionSipURI()
             << conversation->getTransitionOstrelSessionHandle();

    // A conversation still joining has no session to end yet.
    if (joinState == Conversation::Joined) {
        VoiceManager *voice = VoiceManager::getInstance();
        const QString handle = conversation->getOstrelSessionHandle(false);
        if (!handle.isEmpty()) {
            if (voice)
                voice->requestTerminateSession(handle);
            conversation->setOstrelSessionHandle(QString());
        }
        const QString transitionHandle = conversation->getTransitionOstrelSessionHandle();
        if (!transitionHandle.isEmpty()) {
            if (voice)
                voice->requestTerminateSession(transitionHandle);
            conversation->setTransitionOstrelSessionHandle(QString());
        }
    }
    // The session's removal completes the leave.
    conversation->setJoinState(Conversation::Leaving);
}

void TavriIdentityRealm::timerEvent(QTimerEvent *event)
{
    const int timerId = event->timerId();
    if (timerId == m_timerId) {
        if (VoiceManager *voice = VoiceManager::getInstance())
            voice->requestConnectionQualityStatsUpdate();
        return;
    }
    if (!m_audioDisabledTimers.contains(timerId))
        return;
    const QPair<QPointer<Conversation>, QString> notice = m_audioDisabledTimers.take(timerId);
    killTimer(timerId);
    Conversation *conversation = notice.first;
    if (!conversation || !conversation->getIsJoined())
        return;
    ConversationParticipant *participant = conversation->getParticipants()->getParticipantBySipURI(notice.second);
    if (!participant)
        return;
    Tavri::RealmUserInterface *user = participant->getIdentity();
    const QString name = user ? user->getDisplayName() : notice.second;
    // Display names are chosen by their users: never markup in a system line.
    conversation->getChatMessages()->addSystemMessage(tr("%1 has disabled audio.").arg(name.toHtmlEscaped()));
}

bool TavriIdentityRealm::postCallSurveyCheck(Conversation *conversation)
{
    if (!conversation || conversation->getVoiceState() != Conversation::VoiceEnabled || !m_surveyPending)
        return false;
    return countCallForSurvey();
}

void TavriIdentityRealm::setPostCallSurveyCountdown(uint calls)
{
    m_postCallSurveyCountdown = int(qMin(calls, uint(std::numeric_limits<int>::max())));
}

bool TavriIdentityRealm::countCallForSurvey()
{
    m_surveyPending = false;
    StorageManager *storage = StorageManager::getInstance();
    if (storage->getSettingsValue(StorageManager::SettingsKeyPostCallSurveyDisabled).toBool())
        return false;
    if (--m_postCallSurveyCountdown >= 1)
        return false;

    const QVariant repeatSetting = storage->getDefaultSettings(StorageManager::SettingsKeyPostCallSurveyRepeatNum);
    bool ok = false;
    uint repeat = repeatSetting.toUInt(&ok);
    if (!ok) {
        qWarning() << "TavriIdentityRealm::postCallSurveyCheck"
                   << "repeat count is not a number:" << repeatSetting << "- using" << kDefaultPostCallSurveyRepeat;
        repeat = kDefaultPostCallSurveyRepeat;
    }
    m_postCallSurveyCountdown = int(qMin(repeat, uint(std::numeric_limits<int>::max())));

    qDebug() << "TavriIdentityRealm::postCallSurveyCheck"
             << "showing the post-call survey; next after" << m_postCallSurveyCountdown << "calls";
    // The application opens the survey window.
    emit ShellRequests::instance()->postCallSurveyRequested();
    return true;
}

void TavriIdentityRealm::onConversationVoiceStateChanged(Conversation::VoiceState voiceState)
{
    auto *conversation = qobject_cast<Conversation *>(sender());
    if (!conversation)
        return;
    if (voiceState == Conversation::VoiceEnabled) {
        if (conversation->getParticipants()->rowCount() > 1)
            m_surveyPending = true;
    } else if (voiceState == Conversation::VoiceDisabled && m_surveyPending) {
        // The call's voice has ended: count it. A leave through the realm
        // has counted it already while voice was still on.
        countCallForSurvey();
    }
}

Conversation *TavriIdentityRealm::sessionConversation(const QString &sessionHandle, const char *function) const
{
    Conversation *conversation = m_conversationsBySessionHandle.value(sessionHandle);
    if (!conversation && m_openSessionHandles.contains(sessionHandle))
        qDebug() << function << "ignoring an event of session" << sessionHandle << "that the realm has let go of";
    else if (!conversation)
        reportAssertionFailure("m_conversationsBySessionHandle.contains(sessionHandle)", __FILE__, __LINE__, function,
                               true);
    return conversation;
}

bool TavriIdentityRealm::hasVoiceEnabledSession() const
{
    for (const Conversation *conversation : m_conversationsBySessionHandle)
        if (conversation->getVoiceState() == Conversation::VoiceEnabled)
            return true;
    return false;
}

void TavriIdentityRealm::startStatisticsTimer()
{
    if (m_timerId == 0)
        m_timerId = startTimer(kStatisticsIntervalMs, Qt::CoarseTimer);
}

void TavriIdentityRealm::stopStatisticsTimerWithoutVoice()
{
    if (m_timerId == 0 || hasVoiceEnabledSession())
        return;
    killTimer(m_timerId);
    m_timerId = 0;
}

void TavriIdentityRealm::onVoiceManagerSessionJoining(const QString &sessionURI, const QString &sessionHandle,
                                                      const QString &sessionDisplayName, bool incoming)
{
    qDebug() << "TavriIdentityRealm::onVoiceManagerSessionJoining" << sessionURI << sessionHandle << sessionDisplayName
             << incoming;
    m_openSessionHandles.insert(sessionHandle);
    Conversation *conversation = getConversation(sessionURI);
    if (!conversation)
        return;

    if (m_sessionHandlesByConversation.contains(conversation) && conversation->getTransitionSipURI().isEmpty()
        && !conversation->getTransitionOstrelSessionHandle().isEmpty()) {
        qDebug() << "TavriIdentityRealm::onVoiceManagerSessionJoining"
                 << "hanging conversation session handle, need to get rid of it"
                 << conversation->getOstrelSessionHandle() << conversation->getTransitionOstrelSessionHandle();
        removeKeyPointingTo(m_conversationsBySessionHandle, conversation->getOstrelSessionHandle(), conversation);
    }

    const QString transitionURI = conversation->getTransitionSipURI();
    if (sessionURI != transitionURI) {
        conversation->setOstrelSessionHandle(sessionHandle);
    } else if (sessionURI.startsWith(kPrivatePrefix)) {
        // Back to the private chat's own address: the group chat's session
        // becomes the one being left.
        conversation->setTransitionOstrelSessionHandle(conversation->getOstrelSessionHandle(true));
        conversation->setOstrelSessionHandle(sessionHandle);
        conversation->setTransitionSipURI(conversation->getSipURI());
        conversation->setSipURI(sessionURI);
    } else if (conversation->getOstrelSessionHandle() == conversation->getLegacyOstrelSessionHandle()) {
        qDebug() << "TavriIdentityRealm::onVoiceManagerSessionJoining"
                 << "migrating conversation to new sessionHandle" << sessionURI << sessionHandle;
        conversation->setOstrelSessionHandle(sessionHandle);
        conversation->setTransitionSipURI(conversation->getSipURI());
        conversation->setSipURI(sessionURI);
    } else {
        // The conversation's voice runs on the channel it is moving to.
        conversation->setTransitionOstrelSessionHandle(sessionHandle);
    }

    m_conversationsBySessionHandle.insert(sessionHandle, conversation);
    m_sessionHandlesByConversation.insert(conversation, sessionHandle);

    const QString sipURI = conversation->getSipURI();
    if (sipURI.startsWith(kPrivatePrefix) && conversation->getVoiceState() == Conversation::VoiceToBeRequested)
        conversation->requestVoice(true);
    if (!sipURI.startsWith(kChannelPrefix)) {
        // Private chats and calls are joined as their session starts.
        const QString localURI = localSipURI();
        if (!localURI.isEmpty())
            emit conversationJoined(sipURI, localURI);
        sendNextQueuedTextMessage(sessionHandle);
    }
}

void TavriIdentityRealm::onVoiceManagerSessionJoined(const QString &sessionHandle)
{
    Conversation *conversation = sessionConversation(sessionHandle, Q_FUNC_INFO);
    if (!conversation)
        return;
    qDebug() << "TavriIdentityRealm::onVoiceManagerSessionJoined" << sessionHandle << conversation->getSipURI();
    // A private chat's voice is its own business (it moves to a group chat).
    if (!conversation->getIsPrivate())
        conversation->setVoiceState(Conversation::VoiceEnabled);
    const QString localURI = localSipURI();
    if (!localURI.isEmpty())
        emit conversationJoined(conversation->getSipURI(), localURI);
    sendNextQueuedTextMessage(sessionHandle);
    emit joinedVoiceConversationCountChanged(getJoinedVoiceConversationCount());
}

void TavriIdentityRealm::onVoiceManagerChannelPasswordRequired(const QString &sessionHandle)
{
    Conversation *conversation = sessionConversation(sessionHandle, Q_FUNC_INFO);
    if (!conversation)
        return;
    const QString localURI = localSipURI();
    if (!localURI.isEmpty())
        emit conversationPasswordRequired(conversation->getSipURI(), localURI);
}

void TavriIdentityRealm::onVoiceManagerChannelAccessDenied(const QString &sHandle, const QString &sMessage)
{
    if (!m_conversationsBySessionHandle.contains(sHandle) && m_openSessionHandles.contains(sHandle))
        return; // let go of already
    if (!TAVRI_CHECK(m_conversationsBySessionHandle.contains(sHandle)))
        return;
    Conversation *conversation = m_conversationsBySessionHandle.take(sHandle);
    qDebug() << "TavriIdentityRealm::onVoiceManagerChannelAccessDenied" << sHandle << conversation->getSipURI()
             << sMessage;
    // The refused session is gone: texts must not be sent into it.
    if (m_sessionHandlesByConversation.value(conversation) == sHandle)
        m_sessionHandlesByConversation.remove(conversation);
    conversation->setOstrelSessionHandle(QString());
    // The refusal is the end of this session that the conversation and the
    // person hear of; the removal that follows adds nothing.
    m_sessionEndsReported.insert(sHandle);
    m_sessionEndReasons.remove(sHandle);
    dropQueuedTexts(conversation->getSipURI());
    const QString localURI = localSipURI();
    if (!localURI.isEmpty())
        emit conversationDisconnected(conversation->getConversationID(), localURI,
                                      Tavri::IdentityRealmInterface::DisconnectReasonAccessDenied, sMessage);
}

void TavriIdentityRealm::onVoiceManagerChannelNotFound(const QString &sessionHandle)
{
    if (!m_conversationsBySessionHandle.contains(sessionHandle))
        return;
    qDebug() << "TavriIdentityRealm::onVoiceManagerChannelNotFound" << sessionHandle;
    m_sessionEndReasons.insert(sessionHandle, qMakePair(Tavri::IdentityRealmInterface::DisconnectReasonFailed,
                                                        QString::fromLatin1(kChannelNotFoundReason)));
}

void TavriIdentityRealm::onVoiceManagerSessionJoinFailed(const QString &sessionURI, int statusCode,
                                                         const QString &statusString)
{
    qDebug() << "TavriIdentityRealm::onVoiceManagerSessionJoinFailed" << sessionURI << statusCode << statusString;
    dropQueuedTexts(sessionURI);
    const QString localURI = localSipURI();
    if (localURI.isEmpty())
        return;
    emit conversationDisconnected(sessionURI, localURI,
                                  statusCode == 403 ? Tavri::IdentityRealmInterface::DisconnectReasonAccessDenied
                                                    : Tavri::IdentityRealmInterface::DisconnectReasonFailed,
                                  statusString);
}

void TavriIdentityRealm::onVoiceManagerSessionRemoved(const QString &sessionUri, const QString &sessionHandle)
{
    qDebug() << "TavriIdentityRealm::onVoiceManagerSessionRemoved" << sessionUri << sessionHandle;
    // The service's last word about this session.
    m_openSessionHandles.remove(sessionHandle);
    const auto endReason = m_sessionEndReasons.take(sessionHandle);
    const bool endReported = m_sessionEndsReported.remove(sessionHandle);
    Conversation *conversation =
        !sessionUri.isEmpty() ? getConversation(sessionUri) : m_conversationsBySessionHandle.value(sessionHandle);
    if (!TAVRI_CHECK(conversation))
        return;
    if (endReported) {
        // A refused join: told when it was refused, and the conversation let
        // go of the session then.
        qDebug() << "TavriIdentityRealm::onVoiceManagerSessionRemoved" << sessionHandle << "end reported already";
        emit joinedVoiceConversationCountChanged(getJoinedVoiceConversationCount());
        return;
    }

    auto reasonCode = Tavri::IdentityRealmInterface::DisconnectReasonFailed;
    QString reason = QStringLiteral("<unknown>");
    if (!endReason.second.isEmpty()) {
        reasonCode = endReason.first;
        reason = endReason.second;
    } else if (conversation->getJoinState() == Conversation::PasswordRequested) {
        reasonCode = Tavri::IdentityRealmInterface::DisconnectReasonPasswordRequired;
        reason = QStringLiteral("needs new password");
    }

    // Only this session's entries go: the conversation may live on in
    // another session.
    if (m_sessionHandlesByConversation.value(conversation) == sessionHandle)
        m_sessionHandlesByConversation.remove(conversation);
    m_conversationsBySessionHandle.remove(sessionHandle);
    if (sessionUri.startsWith(kAdHocPrefix))
        m_conversationsByURI.remove(sessionUri); // an ended group chat is forgotten

    const QString ownHandle = conversation->getOstrelSessionHandle();
    const QString transitionHandle = conversation->getTransitionOstrelSessionHandle();
    if ((!ownHandle.isEmpty() || !transitionHandle.isEmpty()) && sessionHandle != ownHandle
        && sessionHandle != transitionHandle) {
        // An old session left behind by a completed move: the conversation
        // goes on in its current one.
        qDebug() << "TavriIdentityRealm::onVoiceManagerSessionRemoved" << conversation->getSipURI()
                 << "completing transition, left old sessionHandle" << sessionHandle;
        emit joinedVoiceConversationCountChanged(getJoinedVoiceConversationCount());
        return;
    }

    const QString localURI = localSipURI();
    if (!localURI.isEmpty())
        emit conversationDisconnected(conversation->getSipURI(), localURI, reasonCode, reason);
    if (conversation->getOstrelSessionHandle() == sessionHandle)
        conversation->setOstrelSessionHandle(QString());
    if (conversation->getTransitionOstrelSessionHandle() == sessionHandle)
        conversation->setTransitionOstrelSessionHandle(QString());

    const QString remainingHandle = conversation->getOstrelSessionHandle(true);
    if (remainingHandle.isEmpty()) {
        const QString transitionURI = conversation->getTransitionSipURI();
        if (transitionURI.startsWith(kPrivatePrefix))
            conversation->setSipURI(transitionURI); // back to the private chat
        conversation->setTransitionSipURI(QString());
        conversation->setVoiceState(Conversation::VoiceDisabled);
        stopStatisticsTimerWithoutVoice();
        // A channel's texts that waited for this session will not go through
        // it. A private chat's wait for the next session it asks for.
        if (!conversation->getSipURI().startsWith(kPrivatePrefix))
            dropQueuedTexts(conversation->getSipURI());
    } else {
        qDebug() << "TavriIdentityRealm::onVoiceManagerSessionRemoved" << conversation->getSipURI()
                 << "leaving transition handle in place - remote hasn't joined the voice channel";
        if (!m_sessionHandlesByConversation.contains(conversation)
            && m_conversationsBySessionHandle.value(remainingHandle) == conversation)
            m_sessionHandlesByConversation.insert(conversation, remainingHandle);
    }
    emit joinedVoiceConversationCountChanged(getJoinedVoiceConversationCount());

    const QString sipURI = conversation->getSipURI();
    if (sipURI.startsWith(kChannelPrefix) && !sipURI.startsWith(kAdHocPrefix)) {
        qDebug() << "TavriIdentityRealm::onVoiceManagerSessionRemoved"
                 << "requesting participant count update" << sipURI;
        conversation->stopPendingTimer();
        conversation->startPendingTimer();
    }
}

void TavriIdentityRealm::onVoiceManagerMediaDisconnected(const QString &sessionHandle, const QString &reason)
{
    Conversation *conversation = sessionConversation(sessionHandle, Q_FUNC_INFO);
    if (!conversation)
        return;
    qDebug() << "TavriIdentityRealm::onVoiceManagerMediaDisconnected" << sessionHandle << reason;
    emit conversationAudioDisabled(conversation->getSipURI());
    // The media is off already, and the session may be ending (a kick or a
    // ban): nothing is asked of the service.
    if (conversation->getOstrelSessionHandle() == sessionHandle)
        conversation->voiceEndedByService();
    stopStatisticsTimerWithoutVoice();
}

void TavriIdentityRealm::onVoiceManagerMediaStreamUpdated(const QString &sessionHandle, bool isIncoming, int state,
                                                          const QString &message)
{
    Conversation *conversation = sessionConversation(sessionHandle, Q_FUNC_INFO);
    if (!conversation)
        return;
    qDebug() << "TavriIdentityRealm::onVoiceManagerMediaStreamUpdated" << sessionHandle << isIncoming << state
             << message;
    if (!conversation->getIsJoined()) {
        qDebug() << "TavriIdentityRealm::onVoiceManagerMediaStreamUpdated"
                 << " - conversation no longer joined, ignoring...";
        return;
    }
    switch (state) {
    case 1:
    case 2: {
        const bool enabled = state == 2;
        if (ConversationParticipant *local = localParticipantOf(conversation))
            local->setVoiceEnabled(enabled);
        conversation->getChatMessages()->addSystemMessage(enabled ? tr("You have enabled audio.")
                                                                  : tr("You have disabled audio."));
        emit conversation->localAudioEnabledChanged(enabled);
        if (enabled)
            startStatisticsTimer();
        break;
    }
    case 3:
        if (!conversation->getIsPrivate()) {
            reportAssertionFailure("false", __FILE__, __LINE__, Q_FUNC_INFO, true);
        } else if (!LocalUser::getLocalUser()->tavriidentity()) {
            reportAssertionFailure("LocalUser::getLocalUser()->tavriidentity()", __FILE__, __LINE__, Q_FUNC_INFO, true);
        } else {
            conversation->getChatMessages()->addSystemMessage(
                tr("%1 is trying to enable audio, click on the icon to enable audio.").arg(remoteNameOf(conversation)));
        }
        break;
    default:
        break;
    }
}

void TavriIdentityRealm::onVoiceManagerParticipantAdded(const QString &participantURI, const QString &sessionHandle,
                                                        const QString &displayName, const QString &participantTag)
{
    Conversation *conversation = sessionConversation(sessionHandle, Q_FUNC_INFO);
    if (!conversation)
        return;
    qDebug() << "TavriIdentityRealm::onVoiceManagerParticipantAdded" << participantURI << sessionHandle << displayName;
    // The first page of members is looked up at once; the records of a
    // crowd's other members are asked for as their rows are shown.
    Tavri::RealmUserInterface *user =
        userForURI(participantURI, conversation->getParticipants()->rowCount() < kMembersLookedUpAtOnce);
    if (!user)
        return;
    const QString uid = user->getUid();
    emit conversationParticipantAdded(conversation->getSipURI(), uid);

    const bool isLocal = LocalUser::getLocalUser()->isLocalUserIdentity(user);
    if (ConversationParticipant *participant = conversation->getParticipants()->getParticipantByUUID(uid)) {
        participant->setVoiceParticipantURI(participantTag);
        if (conversation->getSipURI().startsWith(kChannelPrefix))
            participant->setVoiceEnabled(true);
        if (isLocal && conversation->getVoiceState() == Conversation::VoiceEnabled) {
            startStatisticsTimer();
            emit conversation->localAudioEnabledChanged(true);
        }
    }
    // A group chat is joined for text only by the person who starts it from
    // a private chat: no media connects, so its session never reports itself
    // joined, and the local user's arrival in it is the join. A later media
    // connection reports the same join again, which its listeners ignore.
    if (isLocal && conversation->getSipURI().startsWith(kAdHocPrefix)) {
        const QString localURI = localSipURI();
        if (!localURI.isEmpty())
            emit conversationJoined(conversation->getSipURI(), localURI);
    }

    if (!isLocal && !sessionHandle.isEmpty() && sessionHandle == conversation->getTransitionOstrelSessionHandle()) {
        // The peer has joined the channel the conversation is moving to: that
        // session becomes the conversation's own.
        const QString oldHandle = conversation->getOstrelSessionHandle();
        qDebug() << "TavriIdentityRealm::onVoiceManagerParticipantAdded"
                 << "transition complete, leaving" << oldHandle << "for" << sessionHandle;
        if (!oldHandle.isEmpty())
            removeKeyPointingTo(m_conversationsBySessionHandle, oldHandle, conversation);
        m_sessionHandlesByConversation.insert(conversation, sessionHandle);
        conversation->setOstrelSessionHandle(sessionHandle);
        conversation->setTransitionOstrelSessionHandle(QString());
        const QString sipURI = conversation->getSipURI();
        conversation->setSipURI(conversation->getTransitionSipURI());
        conversation->setTransitionSipURI(sipURI);
    }

    if (conversation->getParticipants()->rowCount() > 2) {
        // A group chat no longer answers to a private chat's address.
        for (auto it = m_conversationsByURI.begin(); it != m_conversationsByURI.end();) {
            if (it.value() == conversation && it.key().startsWith(kPrivatePrefix))
                it = m_conversationsByURI.erase(it);
            else
                ++it;
        }
    }

    if (VoiceManager *voice = VoiceManager::getInstance()) {
        const double volume = StorageManager::getInstance()->getVolumeAdjustForUserUri(participantURI);
        voice->setParticipantVolume(sessionHandle, participantURI, qRound(volume));
    }
}

void TavriIdentityRealm::onVoiceManagerParticipantRemoved(const QString &participantURI, const QString &sessionHandle,
                                                          int reason, const QString &participantTag)
{
    Conversation *conversation = sessionConversation(sessionHandle, Q_FUNC_INFO);
    if (!conversation)
        return;
    qDebug() << "TavriIdentityRealm::onVoiceManagerParticipantRemoved" << participantURI << sessionHandle << reason
             << participantTag;
    if (conversation->getJoinState() != Conversation::Joined
        || participantURI == conversation->getLegacyOstrelSessionHandle())
        return;

    Tavri::RealmUserInterface *user = requestUserInfoUpdateByURI(participantURI);
    if (!user)
        return;
    const bool isLocal = LocalUser::getLocalUser()->isLocalUserIdentity(user);
    if (conversation->getIsPrivate() && isLocal && sessionHandle == conversation->getTransitionOstrelSessionHandle()) {
        // The local user leaves the channel the private chat was moving to:
        // the move is abandoned.
        qDebug() << "TavriIdentityRealm::onVoiceManagerParticipantRemoved"
                 << "local user dropping from p2p while in transition...";
        conversation->getChatMessages()->addSystemMessage(
            tr("%1 has declined to enable audio").arg(remoteNameOf(conversation)));
        if (VoiceManager *voice = VoiceManager::getInstance())
            voice->requestTerminateSession(sessionHandle);
        conversation->setTransitionOstrelSessionHandle(QString());
        conversation->setVoiceState(Conversation::VoiceDisabled);
        return;
    }

    auto code = Tavri::IdentityRealmInterface::DisconnectReasonNone;
    QString text;
    switch (reason) {
    case 1:
        code = Tavri::IdentityRealmInterface::DisconnectReasonTimedOut;
        text = QStringLiteral("timed out");
        break;
    case 2:
        code = Tavri::IdentityRealmInterface::DisconnectReasonKicked;
        text = QStringLiteral("kicked");
        break;
    case 3:
        code = Tavri::IdentityRealmInterface::DisconnectReasonBanned;
        text = QStringLiteral("banned");
        break;
    default:
        break;
    }
    // The local user removed by the service: the session's end, which
    // follows, is reported with this reason.
    if (isLocal && code != Tavri::IdentityRealmInterface::DisconnectReasonNone)
        m_sessionEndReasons.insert(sessionHandle, qMakePair(code, text));
    emit conversationParticipantRemoved(conversation->getSipURI(), user->getUid(), code, text);

    // A chat down to two people answers to the other one's private address.
    if (conversation->getIsJoined() && conversation->getChannelUID().isEmpty()
        && conversation->getParticipants()->rowCount() == 2) {
        const LocalUser *localUser = LocalUser::getLocalUser();
        for (ConversationParticipant *participant : conversation->getParticipants()->getParticipants()) {
            if (localUser->isLocalUserIdentity(participant->getIdentity()))
                continue;
            const QString peerURI = participant->getSipURI();
            if (!peerURI.isEmpty())
                m_conversationsByURI.insert(peerURI, conversation);
            break;
        }
    }
}

void TavriIdentityRealm::onVoiceManagerParticipantUpdated(const QString &userUri, const QString &sessionHandle,
                                                          bool isMutedGlobally, bool isSpeaking, int volumeAdjustment,
                                                          double, int activeMediaFlags, bool isMutedLocally, bool,
                                                          int participantType, const QString &)
{
    Conversation *conversation = sessionConversation(sessionHandle, Q_FUNC_INFO);
    if (!conversation || !conversation->getIsJoined())
        return;
    ConversationParticipant *participant = conversation->getParticipants()->getParticipantBySipURI(userUri);
    if (!participant) {
        qDebug() << "TavriIdentityRealm::onVoiceManagerParticipantUpdated"
                 << "no participant" << userUri << "in" << conversation->getOstrelSessionHandle()
                 << conversation->getTransitionOstrelSessionHandle() << conversation->getSipURI()
                 << conversation->getTransitionSipURI();
        return;
    }

    const bool voice = (activeMediaFlags & 1) != 0;
    const bool isLocal = LocalUser::getLocalUser()->isLocalUserIdentity(participant->getIdentity());
    if (voice != participant->getVoiceEnabled() && !isLocal) {
        if (voice) {
            Tavri::RealmUserInterface *user = participant->getIdentity();
            const QString name = user ? user->getDisplayName() : userUri;
            conversation->getChatMessages()->addSystemMessage(tr("%1 has enabled audio.").arg(name.toHtmlEscaped()));
        } else {
            // Announced only if the participant is still there shortly: one
            // who leaves has its own line.
            const int timerId = startTimer(kAudioDisabledNoticeDelayMs);
            m_audioDisabledTimers.insert(timerId, qMakePair(QPointer<Conversation>(conversation), userUri));
        }
    }
    if (!m_surveyPending && voice && !isLocal && conversation->getVoiceState() == Conversation::VoiceEnabled)
        m_surveyPending = true;

    participant->setIsSpeaking(isSpeaking);
    participant->setLocalVolumeAdjustment(volumeAdjustment, true);
    participant->setIsMuted(isMutedGlobally);
    participant->setIsMutedLocally(isMutedLocally);
    if (participantType == 1 || participantType == 2)
        participant->setIsModerator(true);
    participant->setVoiceEnabled(voice);
}

void TavriIdentityRealm::onVoiceManagerParticipantVolumeUpdated(const QString &sessionHandle,
                                                                const QString &participantUri, int volume)
{
    Conversation *conversation = m_conversationsBySessionHandle.value(sessionHandle);
    if (!conversation)
        return;
    const QString userURI = participantUri.section(QLatin1Char(';'), 0, 0);
    if (ConversationParticipant *participant = conversation->getParticipants()->getParticipantBySipURI(userURI))
        participant->setLocalVolumeAdjustment(volume, true);
}

RealmIdentityList *TavriIdentityRealm::channelList(const QString &channelURI,
                                                   RealmIdentityList *(Conversation::*list)(bool), const char *function)
{
    Conversation *conversation = getConversation(channelURI);
    if (!conversation) {
        reportAssertionFailure("conversation", __FILE__, __LINE__, function, true);
        return nullptr;
    }
    return (conversation->*list)(false);
}

void TavriIdentityRealm::replaceChannelList(const QString &channelURI, RealmIdentityList *(Conversation::*list)(bool),
                                            const QStringList &userURIs, const char *function)
{
    RealmIdentityList *identities = channelList(channelURI, list, function);
    if (!identities)
        return;
    identities->clear();
    for (const QString &userURI : userURIs)
        if (Tavri::RealmUserInterface *user = requestUserInfoUpdateByURI(userURI))
            identities->addIdentity(user);
}

void TavriIdentityRealm::onVoiceManagerModeratorListReceived(const QString &channelURI, const QStringList &moderators,
                                                             const QVariantList &)
{
    replaceChannelList(channelURI, &Conversation::getModerators, moderators, Q_FUNC_INFO);
}

void TavriIdentityRealm::onVoiceManagerModeratorAdded(const QString &channelUri, const QString &userUri)
{
    if (RealmIdentityList *list = channelList(channelUri, &Conversation::getModerators, Q_FUNC_INFO))
        if (Tavri::RealmUserInterface *user = requestUserInfoUpdateByURI(userUri))
            list->addIdentity(user);
}

void TavriIdentityRealm::onVoiceManagerModeratorRemoved(const QString &channelUri, const QString &userUri)
{
    if (RealmIdentityList *list = channelList(channelUri, &Conversation::getModerators, Q_FUNC_INFO))
        if (Tavri::RealmUserInterface *user = requestUserInfoUpdateByURI(userUri))
            list->removeIdentity(user);
}

void TavriIdentityRealm::onVoiceManagerAclListReceived(const QString &channelURI, const QStringList &userURIs)
{
    replaceChannelList(channelURI, &Conversation::getMembers, userURIs, Q_FUNC_INFO);
}

void TavriIdentityRealm::onVoiceManagerMemberAddedToChannelACL(const QString &channelUri, const QString &userUri)
{
    if (RealmIdentityList *list = channelList(channelUri, &Conversation::getMembers, Q_FUNC_INFO))
        if (Tavri::RealmUserInterface *user = requestUserInfoUpdateByURI(userUri))
            list->addIdentity(user);
}

void TavriIdentityRealm::onVoiceManagerMemberRemovedFromChannelACL(const QString &channelUri, const QString &userUri)
{
    if (RealmIdentityList *list = channelList(channelUri, &Conversation::getMembers, Q_FUNC_INFO))
        if (Tavri::RealmUserInterface *user = requestUserInfoUpdateByURI(userUri))
            list->removeIdentity(user);
}

void TavriIdentityRealm::onVoiceManagerBanListReceived(const QString &channelURI, const QStringList &bannedUserURIs)
{
    replaceChannelList(channelURI, &Conversation::getBanned, bannedUserURIs, Q_FUNC_INFO);
}

void TavriIdentityRealm::onVoiceManagerUserBanned(const QString &channelURI, const QString &userURI, bool banned)
{
    RealmIdentityList *list = channelList(channelURI, &Conversation::getBanned, Q_FUNC_INFO);
    if (!list)
        return;
    Tavri::RealmUserInterface *user = requestUserInfoUpdateByURI(userURI);
    if (!user)
        return;
    if (banned)
        list->addIdentity(user);
    else
        list->removeIdentity(user);
}

void TavriIdentityRealm::onVoiceManagerReadyToJoinChannels()
{
    qDebug() << "TavriIdentityRealm::onVoiceManagerReadyToJoinChannels" << m_pendingJoins.size() << "joins waiting";
    m_readyToJoinChannels = true;
    // Taken out first: each join is made once, not again at the next
    // reconnection.
    const QHash<QString, QString> joins = std::exchange(m_pendingJoins, {});
    VoiceManager *voice = VoiceManager::getInstance();
    for (auto it = joins.cbegin(); it != joins.cend(); ++it) {
        if (voice)
            voice->requestJoinChannel(it.key(), it.value(), true);
    }
}
