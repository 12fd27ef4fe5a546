// VoiceManager: the answers to SDK requests: the table that hands each answer
// to its handler, the handlers, and what a failed request means, a failed or
// unanswered sign-in among them.
//
// A group of VoiceManager's methods, declared in voicemanager.h; the file keeps
// no state of its own.

#include "voicemanager.h"

#include <QDebug>
#include <QThread>
#include <QVariant>

#include "callsessionstat.h"
#include "capturedevicemodel.h"
#include "renderdevicemodel.h"
#include "reportassertionfailure.h"
#include "voicemanagerinternal.h"

namespace {

// An SDK record read as the record type its type field names: the one place
// the response dispatch converts record pointers.
template <typename Record>
const Record *sdkRecord(const void *record)
{
    return static_cast<const Record *>(record);
}

// The request that a response answers, as its own record type; null when
// the response carries none.
template <typename Request>
const Request *requestOf(const ox_resp_base_t *response)
{
    return sdkRecord<Request>(response->request);
}

// The URIs of a list of participant records, lower-cased; null records are
// skipped and a negative count reads as none.
template <typename Record>
QStringList lowerCasedUris(Record *const *records, int count)
{
    QStringList uris;
    for (int i = 0; records && i < count; ++i) {
        if (records[i])
            uris.append(sdkText(records[i]->uri).toLower());
    }
    return uris;
}

const char kLoginFailedCaBundle[] = QT_TRANSLATE_NOOP(
    "VoiceManager",
    "Error logging in to Ostrel domain.  This error is frequently seen when there is a problem with the "
    "ca-bundle.crt file that should be alongside the tavri.exe executable.\n\nPlease ensure the file is there.  "
    "If you still have issues, consider using http instead of https by editing the RuntimeSettings.qml file.");
const char kLoginFailedConnection[] =
    QT_TRANSLATE_NOOP("VoiceManager", "Voice server connection failed.  Please try connecting again.");
const char kLoginTimedOut[] =
    QT_TRANSLATE_NOOP("VoiceManager", "Voice server connection timed out.  Please try connecting again.");

} // namespace

void VoiceManager::processResponse(ox_resp_base_t *response)
{
    if (response->return_code == 0)
        processSuccessfulResponse(response);
    else
        processFailedResponse(response);
}

template <typename Response>
void VoiceManager::handle(void (VoiceManager::*handler)(const Response *), const ox_resp_base_t *response)
{
    (this->*handler)(sdkRecord<Response>(response));
}

void VoiceManager::processSuccessfulResponse(ox_resp_base_t *response)
{
    // One line per response type: the table stays readable at a glance.
    // clang-format off
    switch (response->type) {
    case OX_RESP_CONNECTOR_CREATE: return handle(&VoiceManager::onConnectorCreateResponse, response);
    case OX_RESP_SESSIONGROUP_CREATE: return handle(&VoiceManager::onSessionGroupCreated, response);
    case OX_RESP_SESSIONGROUP_ADD_SESSION: return handle(&VoiceManager::onSessionAddedByRequest, response);
    case OX_RESP_SESSION_TERMINATE: return handle(&VoiceManager::onSessionTerminated, response);
    case OX_RESP_SESSION_MUTE_LOCAL_SPEAKER: return handle(&VoiceManager::onLocalSpeakerMuted, response);
    case OX_RESP_SESSION_SET_LOCAL_SPEAKER_VOLUME: return handle(&VoiceManager::onLocalSpeakerVolumeSet, response);
    case OX_RESP_SESSION_SET_PARTICIPANT_VOLUME_FOR_ME: return handle(&VoiceManager::onParticipantVolumeSet, response);
    case OX_RESP_ACCOUNT_CHANNEL_FAVORITES_LIST: return handle(&VoiceManager::onFavoritesListed, response);
    case OX_RESP_ACCOUNT_CHANNEL_FAVORITE_SET: return handle(&VoiceManager::onFavoriteSet, response);
    case OX_RESP_ACCOUNT_CHANNEL_GET_INFO: return handle(&VoiceManager::onChannelInfo, response);
    case OX_RESP_ACCOUNT_CHANNEL_ADD_MODERATOR: return handle(&VoiceManager::onModeratorAdded, response);
    case OX_RESP_ACCOUNT_CHANNEL_REMOVE_MODERATOR: return handle(&VoiceManager::onModeratorRemoved, response);
    case OX_RESP_ACCOUNT_CHANNEL_GET_MODERATORS: return handle(&VoiceManager::onModeratorsListed, response);
    case OX_RESP_ACCOUNT_CHANNEL_ADD_ACL: return handle(&VoiceManager::onAclMemberAdded, response);
    case OX_RESP_ACCOUNT_CHANNEL_REMOVE_ACL: return handle(&VoiceManager::onAclMemberRemoved, response);
    case OX_RESP_ACCOUNT_CHANNEL_GET_ACL: return handle(&VoiceManager::onAclListed, response);
    case OX_RESP_CHANNEL_BAN_USER: return handle(&VoiceManager::onUserBanned, response);
    case OX_RESP_CHANNEL_GET_BANNED_USERS: return handle(&VoiceManager::onBansListed, response);
    case OX_RESP_CONNECTOR_MUTE_LOCAL_MIC: return handle(&VoiceManager::onLocalMicMuted, response);
    case OX_RESP_ACCOUNT_BUDDY_SET: return handle(&VoiceManager::onBuddySet, response);
    case OX_RESP_ACCOUNT_LIST_BUDDIES_AND_GROUPS: return handle(&VoiceManager::onBuddiesListed, response);
    case OX_RESP_SESSION_SEND_MESSAGE: return handle(&VoiceManager::onMessageSentResponse, response);
    case OX_RESP_ACCOUNT_BLOCKED_USERS_LIST: return handle(&VoiceManager::onBlockedUsersListed, response);
    case OX_RESP_AUX_GET_RENDER_DEVICES: return handle(&VoiceManager::onRenderDevicesListed, response);
    case OX_RESP_AUX_GET_CAPTURE_DEVICES: return handle(&VoiceManager::onCaptureDevicesListed, response);
    case OX_RESP_AUX_SET_RENDER_DEVICE: return handle(&VoiceManager::onRenderDeviceSet, response);
    case OX_RESP_AUX_SET_CAPTURE_DEVICE: return handle(&VoiceManager::onCaptureDeviceSet, response);
    case OX_RESP_AUX_GET_MIC_LEVEL: return handle(&VoiceManager::onMicLevelResponse, response);
    case OX_RESP_AUX_GET_SPEAKER_LEVEL: return handle(&VoiceManager::onSpeakerLevelResponse, response);
    case OX_RESP_AUX_SET_MIC_LEVEL: return handle(&VoiceManager::onMicLevelSet, response);
    case OX_RESP_AUX_SET_SPEAKER_LEVEL: return handle(&VoiceManager::onSpeakerLevelSet, response);
    case OX_RESP_AUX_GET_VAD_PROPERTIES: return handle(&VoiceManager::onVadPropertiesResponse, response);
    case OX_RESP_ACCOUNT_CHANNEL_GET_PARTICIPANTS: return handle(&VoiceManager::onParticipantsListed, response);
    case OX_RESP_ACCOUNT_AUTHTOKEN_LOGIN: return handle(&VoiceManager::onLoginResponse, response);
    case OX_RESP_SESSIONGROUP_GET_STATS: return handle(&VoiceManager::onSessionGroupStats, response);
    default: return;
    }
    // clang-format on
}

void VoiceManager::onConnectorCreateResponse(const ox_resp_connector_create_t *response)
{
    m_connectorHandle = sdkText(response->connector_handle);
    emit connectorCreated();
}

void VoiceManager::onSessionGroupCreated(const ox_resp_sessiongroup_create_t *response)
{
    const QString group = sdkText(response->session_group_handle);
    qDebug().noquote() << "sessionGroup created:" << group;
    if (const auto *request = requestOf<ox_req_sessiongroup_create_t>(&response->base)) {
        m_p2pGroupCreates.remove(sdkText(request->base.cookie));
        const QString account = sdkText(request->account_handle);
        if (m_sharedAccounts.contains(account))
            emit sessionGroupReceived(m_sharedAccounts.value(account), group);
    }
}

void VoiceManager::onSessionAddedByRequest(const ox_resp_sessiongroup_add_session_t *response)
{
    if (const auto *request = requestOf<ox_req_sessiongroup_add_session_t>(&response->base)) {
        const QString group = sdkText(request->session_group_handle);
        const QString uri = sdkText(request->uri);
        const QString session = sdkText(response->session_handle);
        qDebug().noquote() << "Session added by request" << group << uri << session;
        emit sessionAdded(group, uri, session);
    }
}

void VoiceManager::onSessionTerminated(const ox_resp_session_terminate_t *response)
{
    if (const auto *request = requestOf<ox_req_session_terminate_t>(&response->base)) {
        const QString session = sdkText(request->session_handle);
        if (m_uriBySessionHandle.contains(session)) {
            emit sessionRemoved(m_uriBySessionHandle.value(session), session);
            m_uriBySessionHandle.remove(session);
        }
    }
}

void VoiceManager::onLocalSpeakerMuted(const ox_resp_session_mute_local_speaker_t *response)
{
    if (const auto *request = requestOf<ox_req_session_mute_local_speaker_t>(&response->base)) {
        if (request->scope == 1)
            emit localUserMutedLocally(sdkText(request->session_handle), request->mute != 0);
    }
}

void VoiceManager::onLocalSpeakerVolumeSet(const ox_resp_session_set_local_speaker_volume_t *)
{
    qDebug() << "resp_SessionSetLocalSpeakerVolume";
}

void VoiceManager::onParticipantVolumeSet(const ox_resp_session_set_participant_volume_for_me_t *response)
{
    qDebug() << "resp_LocalUserVolume";
    if (const auto *request = requestOf<ox_req_session_set_participant_volume_for_me_t>(&response->base))
        emit participantVolumeUpdated(sdkText(request->session_handle), sdkText(request->participant_uri),
                                      request->volume);
}

void VoiceManager::onFavoritesListed(const ox_resp_account_channel_favorites_list_t *list)
{
    for (int i = 0; list->favorites && i < list->favorite_count; ++i) {
        const ox_favorite_record_t *favorite = list->favorites[i];
        if (!favorite)
            continue;
        const QString uri = sdkText(favorite->uri);
        if (uri.isEmpty())
            qDebug().noquote() << "channel favorite id " << favorite->favorite_id << ", named "
                               << sdkText(favorite->display_name) << " has no uri associated...skipping";
        else
            emit channelFavoriteAdded(uri.toLower(), favorite->favorite_id);
    }
}

void VoiceManager::onFavoriteSet(const ox_resp_account_channel_favorite_set_t *response)
{
    if (const auto *request = requestOf<ox_req_account_channel_favorite_set_t>(&response->base))
        emit channelFavoriteAdded(sdkText(request->channel_uri).toLower(), response->favorite_id);
}

void VoiceManager::onChannelInfo(const ox_resp_account_channel_get_info_t *response)
{
    if (const ox_channel_record_t *channel = response->channel)
        emit channelInfoReceived(sdkText(channel->uri).toLower(), channel->current_participants,
                                 channel->max_participants);
}

void VoiceManager::onModeratorAdded(const ox_resp_account_channel_add_moderator_t *response)
{
    if (const auto *request = requestOf<ox_req_account_channel_add_moderator_t>(&response->base))
        emit moderatorAdded(sdkText(request->channel_uri), sdkText(request->moderator_uri));
}

void VoiceManager::onModeratorRemoved(const ox_resp_account_channel_remove_moderator_t *response)
{
    if (const auto *request = requestOf<ox_req_account_channel_remove_moderator_t>(&response->base))
        emit moderatorRemoved(sdkText(request->channel_uri), sdkText(request->moderator_uri));
}

void VoiceManager::onModeratorsListed(const ox_resp_account_channel_get_moderators_t *list)
{
    const auto *request = requestOf<ox_req_account_channel_get_moderators_t>(&list->base);
    QStringList moderators;
    QVariantList levels;
    for (int i = 0; list->participants && i < list->participant_count; ++i) {
        const ox_participant_record_t *record = list->participants[i];
        if (!record)
            continue;
        moderators.append(sdkText(record->uri).toLower());
        levels.append(QVariant(record->is_owner ? 2 : (record->is_moderator ? 1 : 0)));
    }
    emit moderatorListReceived(request ? sdkText(request->channel_uri).toLower() : QString(), moderators, levels);
}

void VoiceManager::onAclMemberAdded(const ox_resp_account_channel_add_acl_t *response)
{
    if (const auto *request = requestOf<ox_req_account_channel_add_acl_t>(&response->base))
        emit memberAddedToChannelACL(sdkText(request->channel_uri), sdkText(request->user_uri));
}

void VoiceManager::onAclMemberRemoved(const ox_resp_account_channel_remove_acl_t *response)
{
    if (const auto *request = requestOf<ox_req_account_channel_remove_acl_t>(&response->base))
        emit memberRemovedFromChannelACL(sdkText(request->channel_uri), sdkText(request->user_uri));
}

void VoiceManager::onAclListed(const ox_resp_account_channel_get_acl_t *list)
{
    const auto *request = requestOf<ox_req_account_channel_get_acl_t>(&list->base);
    emit aclListReceived(request ? sdkText(request->channel_uri).toLower() : QString(),
                         lowerCasedUris(list->participants, list->participant_count));
}

void VoiceManager::onUserBanned(const ox_resp_channel_ban_user_t *response)
{
    if (const auto *request = requestOf<ox_req_channel_ban_user_t>(&response->base))
        emit userBanned(sdkText(request->channel_uri), sdkText(request->participant_uri), request->ban == 1);
}

void VoiceManager::onBansListed(const ox_resp_channel_get_banned_users_t *list)
{
    const auto *request = requestOf<ox_req_channel_get_banned_users_t>(&list->base);
    emit banListReceived(request ? sdkText(request->channel_uri).toLower() : QString(),
                         lowerCasedUris(list->participants, list->participant_count));
}

void VoiceManager::onLocalMicMuted(const ox_resp_connector_mute_local_mic_t *response)
{
    if (const auto *request = requestOf<ox_req_connector_mute_local_mic_t>(&response->base))
        emit localMicMuteChanged(request->mute != 0);
}

void VoiceManager::onBuddySet(const ox_resp_account_buddy_set_t *response)
{
    qDebug() << "resp_account_buddy_set - " << response->buddy_id;
}

void VoiceManager::onBuddiesListed(const ox_resp_account_list_buddies_and_groups_t *list)
{
    QStringList uris;
    QStringList data;
    for (int i = 0; list->buddies && i < list->buddy_count; ++i) {
        if (!list->buddies[i])
            continue;
        uris.append(sdkText(list->buddies[i]->uri));
        data.append(QString());
    }
    emit friendsListReceived(uris, data);
}

void VoiceManager::onBlockedUsersListed(const ox_resp_account_blocked_users_list_t *list)
{
    emit blockedUserListReceived(lowerCasedUris(list->participants, list->participant_count));
}

void VoiceManager::onRenderDevicesListed(const ox_resp_aux_get_render_devices_t *list)
{
    qDebug() << "Received render device list...";
    m_renderDevices->updateDevices(list);
    emit renderDeviceChanged(m_renderDevices->currentDeviceId());
}

void VoiceManager::onCaptureDevicesListed(const ox_resp_aux_get_capture_devices_t *list)
{
    qDebug() << "Received capture device list...";
    m_captureDevices->updateDevices(list);
    emit captureDeviceChanged(m_captureDevices->currentDeviceId());
}

void VoiceManager::onRenderDeviceSet(const ox_resp_aux_set_render_device_t *)
{
    m_renderDevices->requestDevices();
}

void VoiceManager::onCaptureDeviceSet(const ox_resp_aux_set_capture_device_t *)
{
    m_captureDevices->requestDevices();
}

void VoiceManager::onMicLevelSet(const ox_resp_aux_set_mic_level_t *response)
{
    if (const auto *request = requestOf<ox_req_aux_set_mic_level_t>(&response->base))
        emit micLevelChanged(request->level);
}

void VoiceManager::onSpeakerLevelSet(const ox_resp_aux_set_speaker_level_t *response)
{
    if (const auto *request = requestOf<ox_req_aux_set_speaker_level_t>(&response->base)) {
        m_speakerLevel = request->level;
        emit speakerLevelChanged(m_speakerLevel);
    }
}

void VoiceManager::onParticipantsListed(const ox_resp_account_channel_get_participants_t *list)
{
    const auto *request = requestOf<ox_req_account_channel_get_participants_t>(&list->base);
    const QStringList uris = lowerCasedUris(list->participants, list->participant_count);
    emit userListReceived(request ? sdkText(request->channel_uri).toLower() : QString(), uris,
                          qMax(list->total_participant_count, uris.size()));
}

void VoiceManager::onSessionGroupStats(const ox_resp_sessiongroup_get_stats_t *response)
{
    qDebug() << "VoiceManager::sessionStatReceived - Thread" << QThread::currentThreadId();
    emit sessionStatReceived(
        new CallSessionStat(response, m_hooks.localAudio ? m_hooks.localAudio() : CallSessionStat::LocalAudio()));
}

void VoiceManager::onMessageSentResponse(const ox_resp_session_send_message_t *response)
{
    const auto *request = requestOf<ox_req_session_send_message_t>(&response->base);
    if (!request)
        return;
    const QString session = sdkText(request->session_handle);
    const QString cookie = sdkText(request->base.cookie);
    switch (response->base.status_code) {
    case 200:
        emit chatMessageSent(cookie, session);
        break;
    case 202:
        // Queued by the server for a user who is offline.
        emit userIsOffline(session, cookie, true);
        break;
    default:
        break;
    }
}

void VoiceManager::processFailedResponse(ox_resp_base_t *response)
{
    const int requestType = response->request ? int(response->request->type) : int(response->type);
    const QString statusText = sdkText(response->status_string);
    QString message = QStringLiteral("Unknown SDK error on type: ") + sdkText(ox_get_request_type_string(requestType));
    if (requestType == OX_REQ_AUX_SET_RENDER_DEVICE || requestType == OX_REQ_AUX_SET_CAPTURE_DEVICE) {
        // Both requests have the device id as their only field.
        const auto *request = requestOf<ox_req_aux_set_capture_device_t>(response);
        message += QStringLiteral(" [") + (request ? sdkText(request->device_id) : QString()) + QLatin1Char(']');
    }
    if (shouldReportResponseError(response))
        emit sdkError(response->status_code, message, statusText);
    qCritical().noquote() << "Error:" << sdkText(ox_get_request_type_string(requestType)) << response->status_code
                          << sdkText(ox_get_error_string(response->status_code)) << statusText;

    switch (response->type) {
    case OX_RESP_CONNECTOR_CREATE:
        qWarning().noquote() << "Connector create failed... status code" << response->status_code << statusText;
        emit connectorCreateFailed(response->status_code == 10006 ? tr("Could not resolve host")
                                                                  : tr("Could not connect to voice server"));
        break;
    case OX_RESP_ACCOUNT_LOGIN:
    case OX_RESP_ACCOUNT_AUTHTOKEN_LOGIN:
        onLoginFailed(response);
        break;
    case OX_RESP_SESSIONGROUP_CREATE:
        // A private chat's group that will never come: its peer stops
        // waiting, so the next group goes to the right peer.
        if (response->request) {
            const QString cookie = sdkText(response->request->cookie);
            if (m_p2pGroupCreates.contains(cookie))
                m_pendingP2PUris.removeOne(m_p2pGroupCreates.take(cookie));
        }
        break;
    case OX_RESP_SESSIONGROUP_ADD_SESSION:
        onJoinFailed(response);
        break;
    case OX_RESP_SESSION_TERMINATE:
        if (const auto *request = requestOf<ox_req_session_terminate_t>(response)) {
            const QString session = sdkText(request->session_handle);
            if (m_uriBySessionHandle.contains(session)) {
                m_uriBySessionHandle.remove(session);
                requestTerminateSession(session);
                emit sessionTerminateFailed(session);
            } else {
                emit sessionRemoved(m_uriBySessionHandle.value(session), session);
            }
        }
        break;
    case OX_RESP_SESSION_SEND_MESSAGE:
        if (const auto *request = requestOf<ox_req_session_send_message_t>(response)) {
            qWarning() << "Message not successfully sent to remote user / channel...";
            const QString session = sdkText(request->session_handle);
            const QString cookie = sdkText(request->base.cookie);
            if (response->status_code == 480)
                emit userIsOffline(session, cookie, false);
            else
                emit messageNotSent(session, cookie, response->status_code, QString());
            qDebug().noquote() << "Chat message not sent to session handle:" << session
                               << sdkText(request->message_header) << sdkText(request->message_body);
        }
        break;
    case OX_RESP_AUX_RENDER_AUDIO_START:
        if (const auto *request = requestOf<ox_req_aux_render_audio_start_t>(response))
            emit fileNotFoundForPlayback(sdkText(request->sound_file_path));
        break;
    default:
        if (response->status_code == 7006) {
            qWarning() << "Capture device is in use... notify user that there is a conflicting program using their "
                          "mic";
            emit selectedCaptureDeviceInUse();
        } else if (response->status_code == 7009) {
            qWarning() << "Capture device could not be opened... notify user that there is a conflicting program "
                          "using their mic";
            emit selectedCaptureDeviceCouldNotOpen();
        }
        break;
    }
}

bool VoiceManager::shouldReportResponseError(const ox_resp_base_t *response)
{
    const int status = response->status_code;
    if (status == 10007) {
        emit couldNotConnectToServer();
        return false;
    }
    switch (response->type) {
    case OX_RESP_CONNECTOR_CREATE:
        if (status == 10006)
            return false;
        break;
    case OX_RESP_ACCOUNT_LOGIN:
    case OX_RESP_ACCOUNT_AUTHTOKEN_LOGIN:
        if (status == 408 || status == 10006)
            return false;
        break;
    case OX_RESP_ACCOUNT_BUDDY_DELETE:
        if (status == 20414)
            return false;
        break;
    case OX_RESP_SESSION_SEND_NOTIFICATION:
        if (status == 1001 || status == 1007 || status == 1008)
            return false;
        break;
    case OX_RESP_ACCOUNT_SEND_USER_APP_DATA:
        if (status == 480)
            return false;
        break;
    case OX_RESP_SESSIONGROUP_GET_STATS:
        if (status == 1001 || status == 1004)
            return false;
        break;
    case OX_RESP_SESSION_SEND_MESSAGE:
        if (status == 480) {
            // Worth telling the user only for a private call with someone who
            // is not known to be offline.
            const auto *request = requestOf<ox_req_session_send_message_t>(response);
            const QString session = request ? sdkText(request->session_handle) : QString();
            const QString uri = session.isEmpty() ? QString() : getUriBySessionHandle(session);
            if (!uri.startsWith(QLatin1String("sip:P2P-")))
                return false;
            return m_hooks.userNotOffline && m_hooks.userNotOffline(uri);
        }
        break;
    case OX_RESP_ACCOUNT_CHANNEL_GET_PARTICIPANTS:
        if (status == 20440) {
            if (const auto *request = requestOf<ox_req_account_channel_get_participants_t>(response)) {
                // The channel's participants cannot be listed: polling them is
                // pointless.
                const QString channelUri = sdkText(request->channel_uri);
                qDebug().noquote() << "Participant list of" << channelUri << "is not available; polling stopped";
                if (m_hooks.stopParticipantPolling)
                    m_hooks.stopParticipantPolling(channelUri);
            }
            return false;
        }
        break;
    default:
        break;
    }
    if (response->return_code == 0)
        return false;
    if (response->return_code == 10006 || response->return_code == 10007) {
        emit couldNotConnectToServer();
        return false;
    }
    return true;
}

void VoiceManager::onLoginFailed(const ox_resp_base_t *response)
{
    const int status = response->status_code;
    if (response->type == OX_RESP_ACCOUNT_LOGIN && status == 1008)
        notifyVoiceLoggedOut(tr("Logged out"));
    if (status == 1074) {
        qDebug() << "Error logging in to Ostrel server: logging into the same SDK multiple times";
        return;
    }
    const auto *request = response->type == OX_RESP_ACCOUNT_AUTHTOKEN_LOGIN
                              ? requestOf<ox_req_account_authtoken_login_t>(response)
                              : nullptr;
    const QString token = request ? sdkText(request->auth_token) : QString();
    if (request && m_loginRequests.contains(token)) {
        const QString realmId = m_loginRequests.take(token);
        qDebug().noquote() << "Failed to login voice account for shared realm..." << realmId << status;
        return;
    }
    // An own login with an account already in place is a stray answer. Any
    // other failure ends the login attempt, also after a reconnect attempt,
    // so that a later login can be issued.
    if (!m_accountHandle.isEmpty())
        return;
    if (m_loginTimer != 0)
        emit stopLoginTimer(&m_loginTimer, true);

    QString reason;
    switch (status) {
    case 10077:
        reason = tr(kLoginFailedCaBundle);
        break;
    case 10007:
        reason = tr(kLoginFailedConnection);
        break;
    case 408:
        reason = tr(kLoginTimedOut);
        break;
    default:
        qDebug().noquote() << "Error logging in to Ostrel server. Reason: " << sdkText(response->status_string);
        reason = tr("Error logging in to Ostrel server. Code %1").arg(status);
        break;
    }
    notifyVoiceLoggedOut(reason);
}

void VoiceManager::onLoginTimedOut()
{
    stopTimer(m_loginTimer, true);
    qWarning() << "The voice login was not answered within" << m_loginTimeoutMs << "ms";
    // A login that still completes later is logged out rather than announced.
    if (!m_abortedLoginHandle.isEmpty()) {
        m_lateLogoutHandle = m_abortedLoginHandle;
        m_abortedLoginHandle.clear();
    }
    notifyVoiceLoggedOut(tr(kLoginTimedOut));
}

void VoiceManager::onJoinFailed(const ox_resp_base_t *response)
{
    const auto *request = requestOf<ox_req_sessiongroup_add_session_t>(response);
    const QString uri = request ? sdkText(request->uri) : QString();
    const int status = response->status_code;
    const QString statusText = sdkText(response->status_string);
    qDebug().noquote() << "add session failed " << uri << " code: " << status;
    if (status == 1004 && statusText.startsWith(QLatin1String("Object already exists."))) {
        // The session is still there from before: end it, so that the next
        // join can succeed.
        if (m_sessionHandleByUri.contains(uri)) {
            const QString session = m_sessionHandleByUri.value(uri);
            requestTerminateSession(session);
            m_sessionHandleByUri.remove(uri);
            m_uriBySessionHandle.remove(session);
        }
    } else if (status != 1008 && status != 1080) {
        qDebug().noquote() << "A NEW STATUS CODE FOR ADD SESSION FAIL" << status << statusText;
    }
    emit sessionJoinFailed(uri.toLower(), status, statusText);
}

void VoiceManager::onLoginResponse(const ox_resp_account_authtoken_login_t *response)
{
    const auto *request = requestOf<ox_req_account_authtoken_login_t>(&response->base);
    const QString token = request ? sdkText(request->auth_token) : QString();
    const QString accountHandle = sdkText(response->account_handle);
    if (m_loginRequests.contains(token)) {
        // An external-application realm's login: that realm now owns this
        // account, and only this one.
        const QString realmId = m_loginRequests.take(token);
        for (auto it = m_sharedAccounts.begin(); it != m_sharedAccounts.end();) {
            if (it.value() == realmId)
                it = m_sharedAccounts.erase(it);
            else
                ++it;
        }
        m_sharedAccounts.insert(accountHandle, realmId);
        emit accountHandleReceived(realmId, accountHandle);
        return;
    }
    // The own account handle arrives with the logged-in event.
    m_localUserUri = sdkText(response->account_uri);
}

void VoiceManager::onMicLevelResponse(const ox_resp_aux_get_mic_level_t *response)
{
    const int level = response->level;
    // Only the first answer sets the default; the SDK is asked once at start.
    if (!TAVRI_CHECK(m_defaultMicLevel == 0))
        return;
    m_defaultMicLevel = level;
    m_micLevel = level;
    qDebug() << "Set default mic level to " << level;
    emit defaultMicLevelChanged(m_defaultMicLevel);
    emit micLevelChanged(m_micLevel);
}

void VoiceManager::onSpeakerLevelResponse(const ox_resp_aux_get_speaker_level_t *response)
{
    const int level = response->level;
    if (m_defaultSpeakerLevel != 0)
        return;
    m_defaultSpeakerLevel = level;
    qDebug() << "Set default speaker level to " << level;
    emit defaultSpeakerLevelChanged(level);
    m_speakerLevel = level;
    emit speakerLevelChanged(level);
}

void VoiceManager::onVadPropertiesResponse(const ox_resp_aux_get_vad_properties_t *response)
{
    if (m_defaultVadNoiseFloor == 0) {
        m_defaultVadNoiseFloor = response->noise_floor;
        m_defaultVadSensitivity = response->sensitivity;
        qDebug() << "set default VAD noise floor to " << m_defaultVadNoiseFloor;
        qDebug() << "set default VAD sensitivity to " << m_defaultVadSensitivity;
        emit defaultVadNoiseFloorChanged(m_defaultVadNoiseFloor);
        emit defaultVadSensitivityChanged(m_defaultVadSensitivity);
        return;
    }
    emit vadPropertiesReceived(response->hangover_ms / 1000.0, response->noise_floor, response->sensitivity);
}
