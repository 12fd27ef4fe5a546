// VoiceManager: the SDK's events: the dispatcher that hands each event to its
// handler or turns it straight into a signal, and the handlers.
//
// A group of VoiceManager's methods, declared in voicemanager.h; the file keeps
// no state of its own.

#include "voicemanager.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "capturedevicemodel.h"
#include "receivedtext.h"
#include "renderdevicemodel.h"
#include "sdkrequestclient.h"
#include "voicemanagerinternal.h"

void VoiceManager::processEvent(ox_evt_base_t *event)
{
    switch (event->type) {
    case OX_EVT_ACCOUNT_LOGIN_STATE_CHANGE:
        onLoginStateChangeEvent(reinterpret_cast<const ox_evt_account_login_state_change_t *>(event));
        break;
    case OX_EVT_BUDDY_PRESENCE:
        onBuddyPresenceEvent(reinterpret_cast<const ox_evt_buddy_presence_t *>(event));
        break;
    case OX_EVT_SUBSCRIPTION: {
        const auto *e = reinterpret_cast<const ox_evt_subscription_t *>(event);
        const QString displayName = ReceivedText::name(sdkText(e->display_name));
        qDebug().noquote() << "evt_subscription: " << sdkText(e->buddy_uri) << displayName
                           << sdkText(e->subscription_handle);
        emit subscriptionReceived(sdkText(e->buddy_uri).toLower(), displayName, sdkText(e->subscription_handle));
        break;
    }
    case OX_EVT_SESSION_NOTIFICATION: {
        const auto *e = reinterpret_cast<const ox_evt_session_notification_t *>(event);
        emit sessionNotificationReceived(sdkText(e->session_handle), sdkText(e->participant_uri), e->notification_type);
        break;
    }
    case OX_EVT_MESSAGE: {
        const auto *e = reinterpret_cast<const ox_evt_message_t *>(event);
        emit messageReceived(sdkText(e->sender_uri).toLower(), sdkText(e->session_handle),
                             ReceivedText::chatLine(sdkText(e->message_body)));
        break;
    }
    case OX_EVT_AUX_AUDIO_PROPERTIES:
        onAudioPropertiesEvent(reinterpret_cast<const ox_evt_aux_audio_properties_t *>(event));
        break;
    case OX_EVT_BUDDY_CHANGED: {
        const auto *e = reinterpret_cast<const ox_evt_buddy_changed_t *>(event);
        if (sdkText(e->account_handle) != m_accountHandle)
            break;
        if (e->change == 1)
            emit friendAdded(sdkText(e->buddy_uri));
        else if (e->change == 2)
            emit friendRemoved(sdkText(e->buddy_uri));
        break;
    }
    case OX_EVT_BUDDY_AND_GROUP_LIST_CHANGED: {
        const auto *e = reinterpret_cast<const ox_evt_buddy_and_group_list_changed_t *>(event);
        if (sdkText(e->account_handle) != m_accountHandle)
            break;
        QStringList uris;
        QStringList data;
        for (int i = 0; e->buddies && i < e->buddy_count; ++i) {
            if (!e->buddies[i])
                continue;
            uris.append(sdkText(e->buddies[i]->uri).toLower());
            data.append(sdkText(e->buddies[i]->buddy_data));
        }
        emit friendsListReceived(uris, data);
        break;
    }
    case OX_EVT_KEYBOARD_MOUSE: {
        const auto *e = reinterpret_cast<const ox_evt_keyboard_mouse_t *>(event);
        qDebug() << "received keyEvent";
        emit keyEvent(sdkText(e->binding_name), e->is_down == 1);
        break;
    }
    case OX_EVT_MEDIA_STREAM_UPDATED:
        onMediaStreamEvent(reinterpret_cast<const ox_evt_media_stream_updated_t *>(event));
        break;
    case OX_EVT_TEXT_STREAM_UPDATED: {
        const auto *e = reinterpret_cast<const ox_evt_text_stream_updated_t *>(event);
        if (e->state == 1 && e->status_code == kConnectionLostStatus)
            emit sessionConnectionLost(sdkText(e->session_handle),
                                       m_uriBySessionHandle.value(sdkText(e->session_handle)));
        emit textStreamUpdated(sdkText(e->session_handle), e->incoming == 1, e->state, sdkText(e->status_string));
        break;
    }
    case OX_EVT_SESSIONGROUP_ADDED:
        emit sessionGroupAdded(
            sdkText(reinterpret_cast<const ox_evt_sessiongroup_added_t *>(event)->session_group_handle));
        break;
    case OX_EVT_SESSION_ADDED:
        onSessionAddedEvent(reinterpret_cast<const ox_evt_session_added_t *>(event));
        break;
    case OX_EVT_SESSION_REMOVED:
        onSessionRemovedEvent(reinterpret_cast<const ox_evt_session_removed_t *>(event));
        break;
    case OX_EVT_PARTICIPANT_ADDED:
        onParticipantAddedEvent(reinterpret_cast<const ox_evt_participant_added_t *>(event));
        break;
    case OX_EVT_PARTICIPANT_REMOVED:
        onParticipantRemovedEvent(reinterpret_cast<const ox_evt_participant_removed_t *>(event));
        break;
    case OX_EVT_PARTICIPANT_UPDATED: {
        const auto *e = reinterpret_cast<const ox_evt_participant_updated_t *>(event);
        emit participantUpdated(sdkText(e->participant_uri).toLower(), sdkText(e->session_handle),
                                e->is_muted_globally != 0, e->is_speaking != 0, e->volume_adjustment, e->energy,
                                e->active_media, e->is_muted_locally != 0, e->is_text_muted_globally != 0,
                                e->participant_type, sdkText(e->participant_tag));
        break;
    }
    case OX_EVT_SERVER_APP_DATA:
        onServerAppDataEvent(reinterpret_cast<const ox_evt_server_app_data_t *>(event));
        break;
    case OX_EVT_USER_APP_DATA: {
        const auto *e = reinterpret_cast<const ox_evt_user_app_data_t *>(event);
        qDebug().noquote() << "evt_user_app_data" << sdkText(e->from_uri) << sdkText(e->content);
        emit userAppDataReceived(sdkText(e->from_uri), sdkText(e->content));
        break;
    }
    case OX_EVT_NETWORK_MESSAGE: {
        const auto *e = reinterpret_cast<const ox_evt_network_message_t *>(event);
        if (e->message_type == 1) {
            qDebug() << "Network message received, offline_message type...";
            emit messageReceived(sdkText(e->sender_uri), QString(), ReceivedText::chatLine(sdkText(e->content)));
        } else if (e->message_type == 0) {
            qDebug().noquote() << "Ignoring network message event from uri " + sdkText(e->sender_uri) + " content-type:"
                                      + sdkText(e->content_type) + " content \"" + sdkText(e->content);
        }
        break;
    }
    case OX_EVT_AUDIO_DEVICE_HOT_SWAP:
        qDebug() << "evt_audio_device_hot_swap, beginning refreshes...";
        m_captureDevices->requestDevices();
        m_renderDevices->requestDevices();
        break;
    default:
        // Events without a handler of their own are passed on; the record is
        // valid only during the emission.
        emit oxEventReceived(event->type, event);
        break;
    }
}

void VoiceManager::setKnownSession(const QString &sessionHandle, bool known)
{
    const bool changed = known ? !m_knownSessions.contains(sessionHandle) : m_knownSessions.contains(sessionHandle);
    if (known)
        m_knownSessions.insert(sessionHandle);
    else
        m_knownSessions.remove(sessionHandle);
    if (changed)
        emit sessionReallyConnectedChanged();
}

void VoiceManager::onBuddyPresenceEvent(const ox_evt_buddy_presence_t *event)
{
    const QString uri = sdkText(event->buddy_uri).toLower();
    QString message = sdkText(event->custom_message);
    message.remove(QStringLiteral("<properties><notes />"));
    message.remove(QStringLiteral("</properties>"));
    // The status line the buddy wrote.
    message = ReceivedText::name(message);
    const QString account = sdkText(event->account_handle);
    qDebug().noquote() << "evt_buddy_presence: " << uri << event->presence << message << account;
    emit presenceReceived(uri, event->presence, message);
    emit contactPresenceReceived(account, uri, event->presence, message);
}

void VoiceManager::onSessionAddedEvent(const ox_evt_session_added_t *event)
{
    const QString session = sdkText(event->session_handle);
    const QString uri = sdkText(event->uri);
    m_uriBySessionHandle.insert(session, uri);
    if (!m_sessionHandleByUri.contains(uri))
        m_sessionHandleByUri.insert(uri, session);
    const bool incoming = event->is_incoming == 1;
    // The name is the caller's or the channel's, of their own choosing.
    const QString displayName = ReceivedText::name(sdkText(event->display_name));
    emit sessionJoining(uri.toLower(), session, displayName, incoming);
    if (incoming)
        emit sessionRequested(uri.toLower(), session, displayName, sdkText(event->session_group_handle));
}

void VoiceManager::onSessionRemovedEvent(const ox_evt_session_removed_t *event)
{
    const QString session = sdkText(event->session_handle);
    const QString uri = sdkText(event->uri);
    setKnownSession(session, false);
    m_uriBySessionHandle.remove(session);
    // Another live session of the same address keeps its entry.
    if (m_sessionHandleByUri.value(uri) == session)
        m_sessionHandleByUri.remove(uri);

    if (!uri.isEmpty() && uri == m_transmittingChannel) {
        setTransmittingChannel(QString());
        if (!m_knownSessions.isEmpty()) {
            qDebug() << "VoiceManager::processMessage"
                     << "switching to previous transmitting session";
            for (const QString &known : qAsConst(m_knownSessions)) {
                const QString knownUri = m_uriBySessionHandle.value(known);
                if (!knownUri.isEmpty() && m_hooks.hasVoice && m_hooks.hasVoice(knownUri)) {
                    setTransmittingChannel(knownUri);
                    break;
                }
            }
        }
    }
    emit sessionRemoved(uri.toLower(), session);
}

void VoiceManager::onParticipantAddedEvent(const ox_evt_participant_added_t *event)
{
    const QString session = sdkText(event->session_handle);
    const QString sessionUri = m_uriBySessionHandle.value(session);
    if (event->is_current_user != 0) {
        setKnownSession(session, true);
        // A conference the local user has just entered transmits.
        if (sessionUri.startsWith(QLatin1String("sip:confctl-")))
            setTransmittingChannel(sessionUri);
    }
    emit participantAdded(sdkText(event->participant_uri).toLower(), session,
                          ReceivedText::name(sdkText(event->display_name)), sdkText(event->participant_tag));
}

void VoiceManager::onParticipantRemovedEvent(const ox_evt_participant_removed_t *event)
{
    const QString session = sdkText(event->session_handle);
    const QString sessionUri = m_uriBySessionHandle.value(session);
    if (event->is_current_user != 0) {
        setKnownSession(session, false);
        if (!sessionUri.isEmpty() && sessionUri == m_transmittingChannel) {
            setTransmittingChannel(QString());
            if (!m_knownSessions.isEmpty()) {
                qDebug() << "switching to previous transmitting session";
                setTransmittingChannel(m_uriBySessionHandle.value(*m_knownSessions.constBegin()));
            }
        }
    }
    emit participantRemoved(sdkText(event->participant_uri).toLower(), session, event->reason,
                            sdkText(event->participant_tag).toLower());
}

bool VoiceManager::shouldReportMediaStreamError(const ox_evt_media_stream_updated_t *event)
{
    if (event->state != 1)
        return false;
    const int status = event->status_code;
    if (status == 401 || status == 404 || status == 1058 || status == 1095 || status == 1096 || status == 20212)
        return false;
    const QString text = sdkText(event->status_string);
    if (status == 403 && (text.contains(QLatin1String("(491)")) || text.contains(QLatin1String("(494)"))))
        return false;
    return status >= 300;
}

void VoiceManager::onMediaStreamEvent(const ox_evt_media_stream_updated_t *event)
{
    static const char *const stateNames[] = {"None", "Disconnected", "Connected",  "Ringing",
                                             "Hold", "Refer",        "Connecting", "Disconnecting"};
    const QString session = sdkText(event->session_handle);
    const QString statusText = sdkText(event->status_string);
    const int status = event->status_code;
    QString message;
    if (statusText.isEmpty())
        message = (event->state >= 0 && event->state <= 7) ? QString::fromLatin1(stateNames[event->state])
                                                           : QString::number(event->state);
    else
        message = QStringLiteral("(") + QString::number(status) + QStringLiteral(") ") + statusText;

    // Told first: whoever follows the session's end below learns from it
    // that the connection took the session, not the channel or the user.
    if (event->state == 1 && status == kConnectionLostStatus)
        emit sessionConnectionLost(session, m_uriBySessionHandle.value(session));
    if (shouldReportMediaStreamError(event))
        emit sdkError(status, QStringLiteral("ox_evt_media_stream_updated_disconnected"), statusText);

    switch (status) {
    case 404:
        emit channelNotFound(session);
        break;
    case 401:
        emit channelPasswordRequired(session);
        break;
    case 408:
        emit channelConnectTimeout(session);
        break;
    case 1058:
        emit rtpTimeout(session);
        break;
    case 1060:
        emit maximumCallsExceeded(session);
        break;
    case 1095:
        emit rtpRecvTimeout(session);
        break;
    case 7006:
    case 7009:
        emit cannotOpenCaptureDevice(session);
        break;
    case 20900:
        emit cannotAddEchoToSession();
        break;
    case 40964:
        emit audioDeviceProblem(status);
        break;
    default:
        qDebug().noquote() << "Other media_stream_updated status code" << status << statusText;
        if (event->state == 1) {
            if (statusText.contains(QLatin1String("(491)")))
                emit channelPasswordRequired(session);
            else if (statusText.contains(QLatin1String("(494)")) || status == 403 || status == 20212)
                emit channelAccessDenied(session, statusText);
            else
                emit mediaDisconnected(session, statusText);
        } else if (event->state == 2) {
            emit sessionJoined(session);
        }
        break;
    }
    if (event->state == 1)
        setKnownSession(session, false);
    emit mediaStreamUpdated(session, event->incoming == 1, event->state, message);
}

void VoiceManager::onServerAppDataEvent(const ox_evt_server_app_data_t *event)
{
    const QByteArray content(event->content ? event->content : "");
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    if (!document.isNull() && !document.isEmpty() && document.isObject()) {
        const QJsonObject object = document.object();
        emit serverAppDataReceived(sdkText(event->account_handle), object.value(QStringLiteral("ctype")).toString(),
                                   object.value(QStringLiteral("content")).toString());
        return;
    }
    qDebug().noquote() << "Problem parsing app_data:" << error.errorString();
    qDebug().noquote() << "Ignoring evt_server_app_data: " << QString::fromUtf8(content);
}

void VoiceManager::onAudioPropertiesEvent(const ox_evt_aux_audio_properties_t *event)
{
    emit auxAudioPropertiesReceived(event->mic_is_active != 0, event->mic_volume, event->mic_energy,
                                    event->speaker_is_active != 0, event->speaker_volume, event->speaker_energy);
    // "!=" is true for a NaN on either side, so a NaN always counts as a change.
    if (event->mic_energy != m_microphoneEnergy) {
        m_microphoneEnergy = event->mic_energy;
        emit microphoneEnergyChanged(m_microphoneEnergy);
    }
    if (event->speaker_energy != m_speakerEnergy) {
        m_speakerEnergy = event->speaker_energy;
        emit speakerEnergyChanged(m_speakerEnergy);
    }
    if (event->mic_volume != m_microphoneVolume) {
        m_microphoneVolume = event->mic_volume;
        emit microphoneVolumeChanged(m_microphoneVolume);
    }
    if (event->speaker_volume != m_speakerVolume) {
        m_speakerVolume = event->speaker_volume;
        emit speakerVolumeChanged(m_speakerVolume);
    }
    if ((event->mic_is_active != 0) != m_microphoneActive) {
        m_microphoneActive = event->mic_is_active != 0;
        emit microphoneActiveChanged(m_microphoneActive);
    }
    if ((event->speaker_is_active != 0) != m_speakerActive) {
        m_speakerActive = event->speaker_is_active != 0;
        emit speakerActiveChanged(m_speakerActive);
    }
    if (event->noise_floor != m_noiseFloor) {
        m_noiseFloor = event->noise_floor;
        emit noiseFloorChanged(m_noiseFloor);
    }
    if (event->speech_threshold != m_speechThreshold) {
        m_speechThreshold = event->speech_threshold;
        emit speechThresholdChanged(m_speechThreshold);
    }
    if (m_maxNoiseFloor != 1.0) {
        m_maxNoiseFloor = 1.0;
        emit maxNoiseFloorChanged(m_maxNoiseFloor);
    }
}

void VoiceManager::onLoginStateChangeEvent(const ox_evt_account_login_state_change_t *event)
{
    const QString handle = sdkText(event->account_handle);
    qDebug().noquote().nospace() << "login state change " << event->state << " for handle " << handle;
    switch (event->state) {
    case 2:
        if (m_sharedAccounts.contains(handle)) {
            m_lateLogoutHandle = handle;
            qDebug().noquote().nospace() << "Login state changed after aborting logging in, handle " << handle;
        } else if (m_abortedLoginHandle.isEmpty() && m_accountHandle.isEmpty() && m_loginTimer != 0) {
            m_abortedLoginHandle = handle;
        }
        break;
    case 1:
        if (handle.isEmpty()) {
            // No account is without a handle; taken as the own login it
            // would match the empty handle of a login that never started.
            qWarning().noquote() << "VoiceManager: ignoring a logged-in event without an account handle";
        } else if (m_accountHandle.isEmpty() && handle == m_abortedLoginHandle) {
            m_abortedLoginHandle.clear();
            m_accountHandle = handle;
            m_reconnectAttempted = false;
            if (m_exiting) {
                onAppExit();
                return;
            }
            m_pendingLoginToken.clear();
            emit stopLoginTimer(&m_loginTimer, true);
            if (m_requestClient)
                m_requestClient->sessionGroupCreate(sdkBytes(m_accountHandle), false);
            emit voiceLoggedIn();
            m_loginRequested = false;
        } else if (!m_lateLogoutHandle.isEmpty() && handle == m_lateLogoutHandle) {
            if (m_requestClient)
                m_requestClient->accountLogout(sdkBytes(handle));
        }
        break;
    case 0:
        if (!m_accountHandle.isEmpty() && handle == m_accountHandle) {
            m_uriBySessionHandle.clear();
            m_sessionHandleByUri.clear();
            if (!m_transmittingChannel.isEmpty()) {
                m_transmittingChannel.clear();
                emit transmittingChannelChanged(m_transmittingChannel);
            }
            m_channelSessionGroupHandle.clear();
            const QString statusText = sdkText(event->status_string);
            const QString reason = statusText == QLatin1String("OK") ? QString() : statusText;
            if (event->status_code >= 300)
                emit sdkError(event->status_code, QStringLiteral("ox_evt_account_login_state_change_logged_out"),
                              statusText);
            notifyVoiceLoggedOut(reason);
        } else if (!m_lateLogoutHandle.isEmpty() && handle == m_lateLogoutHandle) {
            m_lateLogoutHandle.clear();
        } else if (m_sharedAccounts.contains(handle)) {
            // An external realm's account; its realm follows it itself.
        } else {
            if (m_accountHandle.isEmpty() && !m_pendingLoginToken.isEmpty()) {
                emit stopLoginTimer(&m_loginTimer, true);
                m_pendingLoginToken.clear();
            }
            m_abortedLoginHandle.clear();
        }
        break;
    default:
        break;
    }
}
