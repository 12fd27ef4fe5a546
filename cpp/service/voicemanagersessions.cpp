// VoiceManager: what the signed-in account asks of the voice service:
// presence, friends, channel administration, and the channel and private
// sessions it joins, speaks and chats in.
//
// A group of VoiceManager's methods, declared in voicemanager.h; the file keeps
// no state of its own.

#include "voicemanager.h"

#include <QDebug>

#include "reportassertionfailure.h"
#include "sdkrequestclient.h"
#include "storagemanager.h"
#include "voicemanagerinternal.h"

// ---- account, presence, buddies and channel administration ----

QString VoiceManager::accountOrOwn(const QString &accountHandle) const
{
    return accountHandle.isEmpty() ? m_accountHandle : accountHandle;
}

void VoiceManager::setPresence(int status, QString customMessage, QString accountHandle)
{
    const QString account = accountOrOwn(accountHandle);
    if (!m_requestClient || account.isEmpty())
        return;
    m_requestClient->accountSetPresence(sdkBytes(account), status, sdkBytes(customMessage));
}

void VoiceManager::requestBuddyList()
{
    if (m_requestClient)
        m_requestClient->accountListBuddiesAndGroups(sdkBytes(m_accountHandle));
}

void VoiceManager::requestAddBuddy(QString buddyUri, QString accountHandle)
{
    const QString account = accountOrOwn(accountHandle);
    if (!m_requestClient || account.isEmpty())
        return;
    m_requestClient->accountBuddySet(sdkBytes(account), sdkBytes(buddyUri), QByteArray());
}

void VoiceManager::requestRemoveBuddy(QString buddyUri, QString accountHandle)
{
    const QString account = accountOrOwn(accountHandle);
    if (!m_requestClient || account.isEmpty())
        return;
    m_requestClient->accountBuddyDelete(sdkBytes(account), sdkBytes(buddyUri));
}

void VoiceManager::sendUserAppData(QString toUri, QString content)
{
    if (m_requestClient)
        m_requestClient->accountSendUserAppData(sdkBytes(m_accountHandle), sdkBytes(toUri), sdkBytes(content));
}

void VoiceManager::requestAddChannelAclMember(QString channelUri, QString userUri)
{
    if (m_requestClient)
        m_requestClient->accountChannelAddAcl(sdkBytes(m_accountHandle), sdkBytes(channelUri), sdkBytes(userUri));
}

void VoiceManager::requestRemoveChannelAclMember(QString channelUri, QString userUri)
{
    if (m_requestClient)
        m_requestClient->accountChannelRemoveAcl(sdkBytes(m_accountHandle), sdkBytes(channelUri), sdkBytes(userUri));
}

void VoiceManager::requestChannelAclList(QString channelUri)
{
    if (m_requestClient)
        m_requestClient->accountChannelGetAcl(sdkBytes(m_accountHandle), sdkBytes(channelUri));
}

void VoiceManager::requestAddChannelModerator(QString channelUri, QString userUri)
{
    if (m_requestClient)
        m_requestClient->accountChannelAddModerator(sdkBytes(m_accountHandle), sdkBytes(channelUri), sdkBytes(userUri));
}

void VoiceManager::requestRemoveChannelModerator(QString channelUri, QString userUri)
{
    if (m_requestClient)
        m_requestClient->accountChannelRemoveModerator(sdkBytes(m_accountHandle), sdkBytes(channelUri),
                                                       sdkBytes(userUri));
}

void VoiceManager::requestChannelModeratorList(QString channelUri)
{
    if (m_requestClient)
        m_requestClient->accountChannelGetModerators(sdkBytes(m_accountHandle), sdkBytes(channelUri));
}

void VoiceManager::requestBanUser(QString channelUri, QString userUri)
{
    if (m_requestClient)
        m_requestClient->channelBanUser(sdkBytes(m_accountHandle), sdkBytes(channelUri), sdkBytes(userUri), true);
}

void VoiceManager::requestUnbanUser(QString channelUri, QString userUri)
{
    if (m_requestClient)
        m_requestClient->channelBanUser(sdkBytes(m_accountHandle), sdkBytes(channelUri), sdkBytes(userUri), false);
}

void VoiceManager::requestBannedUserList(QString channelUri)
{
    if (m_requestClient)
        m_requestClient->channelGetBannedUsers(sdkBytes(m_accountHandle), sdkBytes(channelUri));
}

void VoiceManager::requestKickUser(QString channelUri, QString userUri)
{
    if (m_requestClient)
        m_requestClient->channelKickUser(sdkBytes(m_accountHandle), sdkBytes(channelUri), sdkBytes(userUri));
}

void VoiceManager::muteUserAudio(QString channelUri, QString userUri, bool mute, QString accountHandle)
{
    if (m_requestClient)
        m_requestClient->channelMuteUser(sdkBytes(accountOrOwn(accountHandle)), sdkBytes(channelUri), sdkBytes(userUri),
                                         mute, 1);
}

void VoiceManager::muteUserText(QString channelUri, QString userUri, bool mute, QString accountHandle)
{
    if (m_requestClient)
        m_requestClient->channelMuteUser(sdkBytes(accountOrOwn(accountHandle)), sdkBytes(channelUri), sdkBytes(userUri),
                                         mute, 2);
}

void VoiceManager::requestGetParticipants(QString channelUri, int first, int second, QString accountHandle)
{
    qDebug().noquote() << "VoiceManager::requestGetParticipants" << channelUri << first << second;
    const QString account = accountOrOwn(accountHandle);
    if (account.isEmpty()) {
        emit userListReceived(channelUri, QStringList(), 0);
        return;
    }
    if (m_requestClient)
        m_requestClient->accountChannelGetParticipants(sdkBytes(account), sdkBytes(channelUri), first, second);
}

// ---- sessions ----

void VoiceManager::requestJoinChannel(QString uri, QString password, bool audio)
{
    const int voiceFont =
        StorageManager::getInstance()->getSettingsValue(StorageManager::SettingsKeyVoiceFontIndex).toInt();
    stopCaptureTest();
    stopRenderTest();
    // The voice font is never applied on join; the setting is only logged.
    if (m_requestClient)
        m_requestClient->sessionGroupAddSession(sdkBytes(m_channelSessionGroupHandle), sdkBytes(uri),
                                                sdkBytes(password), audio, true, 0);
    qDebug().noquote() << "Session " + uri + " - join requested" + " voice font " + QString::number(voiceFont);
}

void VoiceManager::requestAddSession(QString sessionGroupHandle, QString uri)
{
    stopCaptureTest();
    stopRenderTest();
    if (m_requestClient)
        m_requestClient->sessionGroupAddSession(sdkBytes(sessionGroupHandle), sdkBytes(uri), QByteArray(), true, true,
                                                0);
}

void VoiceManager::requestP2PSession(QString uri, bool audio)
{
    if (audio) {
        qDebug() << "P2P audio calls disallowed, Tavri legacy apps do not support proper behavior for inbound P2P "
                    "calls with audio";
        return;
    }
    // Once the own account is leaving (sign-out or exit), the voice SDK
    // refuses a new session group for it; the chat waits for the next login.
    if (m_loggingOut || m_exiting) {
        qDebug().noquote() << "No P2P session for" << uri << "while signing out";
        return;
    }
    // One session group per waiting peer: a further request for a peer that
    // still waits would open a second session with it.
    if (m_pendingP2PUris.contains(uri)) {
        qDebug().noquote() << "P2P session already requested for" << uri;
        return;
    }
    qDebug().noquote() << "Requesting new session group for P2P session" << uri;
    m_pendingP2PUris.append(uri);
    if (m_requestClient) {
        const QByteArray cookie = m_requestClient->sessionGroupCreate(sdkBytes(m_accountHandle), false);
        if (!cookie.isEmpty())
            m_p2pGroupCreates.insert(QString::fromLatin1(cookie), uri);
    }
}

void VoiceManager::onSessionGroupAdded(QString sessionGroupHandle)
{
    qDebug().noquote() << "VoiceManager::onSessionGroupAdded"
                       << "sHandle" << sessionGroupHandle;
    if (m_channelSessionGroupHandle.isEmpty()) {
        m_channelSessionGroupHandle = sessionGroupHandle;
        emit readyToJoinChannels();
        return;
    }
    if (m_pendingP2PUris.isEmpty()) {
        qDebug() << "No pending P2P session requests";
        return;
    }
    const QString uri = m_pendingP2PUris.takeFirst();
    if (m_requestClient && !m_loggingOut && !m_exiting)
        m_requestClient->sessionGroupAddSession(sdkBytes(sessionGroupHandle), sdkBytes(uri), QByteArray(), false, true,
                                                0);
}

void VoiceManager::requestCreateSessionGroup(QString sharedRealmId)
{
    QString account;
    for (auto it = m_sharedAccounts.constBegin(); it != m_sharedAccounts.constEnd(); ++it) {
        if (it.value() == sharedRealmId)
            account = it.key();
    }
    if (!account.isEmpty() && m_requestClient)
        m_requestClient->sessionGroupCreate(sdkBytes(account), false);
}

void VoiceManager::closeSessionGroupHandle(QString sessionGroupHandle)
{
    if (sessionGroupHandle.isEmpty())
        return;
    if (sessionGroupHandle == m_channelSessionGroupHandle) {
        qDebug() << "VoiceManager::closeSessionGroupHandle"
                 << "can't remove base session group";
        return;
    }
    if (m_requestClient)
        m_requestClient->sessionGroupTerminate(sdkBytes(sessionGroupHandle));
}

bool VoiceManager::requestTerminateSession(QString sessionHandle)
{
    // A session stays terminable until the SDK reports it removed, also once
    // the local user's audio in it has gone: otherwise a rejoin of that
    // channel would keep failing because the old session still exists.
    if (sessionHandle.isEmpty()
        || (!m_knownSessions.contains(sessionHandle) && !m_uriBySessionHandle.contains(sessionHandle)))
        return false;
    if (m_requestClient)
        m_requestClient->sessionTerminate(sdkBytes(sessionHandle));
    // Announced like every other change of the set: the later removal event
    // finds the handle gone and says nothing.
    setKnownSession(sessionHandle, false);
    return true;
}

void VoiceManager::setTransmittingChannel(QString uri, QString sessionGroupHandle)
{
    const QString group = sessionGroupHandle.isEmpty() ? m_channelSessionGroupHandle : sessionGroupHandle;
    if (uri.isEmpty()) {
        if (!m_transmittingChannel.isEmpty()) {
            m_transmittingChannel.clear();
            emit transmittingChannelChanged(QString());
        }
        return;
    }
    if (!TAVRI_CHECK(!m_channelSessionGroupHandle.isEmpty()))
        return;
    if (uri == m_transmittingChannel)
        return;
    m_transmittingChannel = uri;
    const QString sessionHandle = m_sessionHandleByUri.value(uri);
    if (!sessionHandle.isEmpty() && m_knownSessions.contains(sessionHandle)) {
        if (m_requestClient)
            m_requestClient->sessionGroupSetTxSession(sdkBytes(sessionHandle), sdkBytes(group));
        qDebug() << "VoiceManager::setTransmittingChannel"
                 << "notifying sessionGroupHandle of change...";
        emit sessionGroupTransmittingChannelChanged(group, uri);
    }
    emit transmittingChannelChanged(uri);
}

QString VoiceManager::requestSendMessage(QString sessionHandle, QString text)
{
    if (!m_requestClient)
        return QString();
    return QString::fromLatin1(m_requestClient->sessionSendMessage(sdkBytes(sessionHandle), sdkBytes(text)));
}

void VoiceManager::sendTypingNotification(QString sessionHandle, bool typing)
{
    if (m_requestClient)
        m_requestClient->sessionSendNotification(sdkBytes(sessionHandle), typing ? 1 : 0);
}

void VoiceManager::setParticipantAudioMutedForMe(QString sessionHandle, QString participantUri, bool mute)
{
    if (m_requestClient)
        m_requestClient->sessionSetParticipantMuteForMe(sdkBytes(sessionHandle), sdkBytes(participantUri), mute, 1);
}

void VoiceManager::setParticipantTextMutedForMe(QString sessionHandle, QString participantUri, bool mute)
{
    if (m_requestClient)
        m_requestClient->sessionSetParticipantMuteForMe(sdkBytes(sessionHandle), sdkBytes(participantUri), mute, 2);
}

void VoiceManager::setParticipantVolume(QString sessionHandle, QString participantUri, int volume)
{
    if (participantUri == m_localUserUri) {
        qDebug() << "VoiceManager::setParticipantVolume"
                 << "not setting participant volume for self... mic volume adjustment should be made instead";
        return;
    }
    if (m_requestClient)
        m_requestClient->sessionSetParticipantVolumeForMe(sdkBytes(sessionHandle), sdkBytes(participantUri), volume);
}

void VoiceManager::setLocalSpeakerMuted(QString sessionHandle, bool mute)
{
    if (m_requestClient)
        m_requestClient->sessionMuteLocalSpeaker(sdkBytes(sessionHandle), mute);
}

void VoiceManager::setSessionMediaConnected(QString sessionHandle, bool connected)
{
    if (!m_requestClient)
        return;
    if (connected)
        m_requestClient->sessionMediaConnect(sdkBytes(sessionHandle), 0);
    else
        m_requestClient->sessionMediaDisconnect(sdkBytes(sessionHandle));
}

void VoiceManager::requestConnectionQualityStatsUpdate()
{
    if (m_requestClient)
        m_requestClient->sessionGroupGetStats(sdkBytes(m_channelSessionGroupHandle));
}

QString VoiceManager::getSessionHandleByUri(QString uri) const
{
    if (!TAVRI_CHECK(!uri.isEmpty()))
        return QString();
    return m_sessionHandleByUri.value(uri);
}

QString VoiceManager::getUriBySessionHandle(QString sessionHandle) const
{
    if (!TAVRI_CHECK(!sessionHandle.isEmpty()))
        return QString();
    return m_uriBySessionHandle.value(sessionHandle);
}
