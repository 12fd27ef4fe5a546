// TavriSharedIdentityRealm: the voice service's signals. The account and
// session group of the login, channel sessions and their participants and
// texts, the transmitting channel, devices, push-to-talk keys, contact
// presence and invitations and messages from the voice network.
//
// A group of TavriSharedIdentityRealm's methods, declared in
// tavrisharedidentityrealm.h; the file keeps no state of its own.

#include "tavrisharedidentityrealm.h"

#include "capturedevicemodel.h"
#include "renderdevicemodel.h"
#include "tavrisharedidentityrealminternal.h"
#include "voicemanager.h"

#include <QDebug>
#include <QRegularExpression>

// ---------------------------------------------------------------------------
// Voice service

void TavriSharedIdentityRealm::onAccountHandleReceived(const QString &sharedRealmID, const QString &accountHandle)
{
    if (sharedRealmID != m_requesterId)
        return;
    qDebug() << "TavriSharedIdentityRealm::onAccountHandleReceived" << sharedRealmID << accountHandle;
    disconnect(m_accountHandleConnection);
    m_accountHandleConnection = QMetaObject::Connection();
    m_accountHandle = accountHandle;
    VoiceManager *voice = VoiceManager::getInstance();
    if (voice) {
        if (!m_sessionGroupConnection)
            m_sessionGroupConnection = connect(voice, &VoiceManager::sessionGroupReceived, this,
                                               &TavriSharedIdentityRealm::onSessionGroupHandleReceived);
        voice->requestCreateSessionGroup(m_requesterId);
    }
    setPresence(VoiceManager::PresenceOnline, QString());
}

void TavriSharedIdentityRealm::onSessionGroupHandleReceived(const QString &sharedRealmID,
                                                            const QString &sessionGroupHandle)
{
    if (sharedRealmID != m_requesterId)
        return;
    qDebug() << "TavriSharedIdentityRealm::onSessionGroupHandleReceived" << sharedRealmID << sessionGroupHandle;
    disconnect(m_sessionGroupConnection);
    m_sessionGroupConnection = QMetaObject::Connection();
    m_sessionGroupHandle = sessionGroupHandle;
    emit ready();
    Output output =
        Output::response(Output::LoginResponse, Output::StatusOk, QString(), takeRequest(Request::LoginRequest));
    output.string(output.requestString(0)).string(output.requestString(1));
    sendOutputMessage(output);
    emit loginStateChange(SessionGroupReady);
    // Joins asked for before the login go out now and leave the list, so no
    // later login replays them (a name, or a channel whose session never
    // came, would otherwise be joined again each time). The session-added
    // relay stays connected for the sessions they bring.
    const QStringList waiting = m_joinsInProgress;
    for (const QString &channel : waiting) {
        requestJoin(channel, QString());
        m_joinsInProgress.removeAll(channel);
    }
}

void TavriSharedIdentityRealm::onSessionHandleReceived(const QString &sessionGroupHandle, const QString &sipURI,
                                                       const QString &sessionHandle)
{
    VoiceManager *voice = VoiceManager::getInstance();
    if (sessionGroupHandle.isEmpty() || sessionGroupHandle != m_sessionGroupHandle || !voice)
        return;
    if (m_joinsInProgress.contains(sipURI))
        dropJoinInProgress(sipURI);

    const QString previous = m_sessionHandlesByChannel.value(sipURI);
    if (!previous.isEmpty() && previous != sessionHandle) {
        qDebug() << "TavriSharedIdentityRealm::onSessionHandleReceived"
                 << "channel already has a session handle... leave previous instance";
        voice->requestTerminateSession(previous);
    }
    m_sessionHandlesByChannel.insert(sipURI, sessionHandle);
    voice->setTransmittingChannel(sipURI, m_sessionGroupHandle);
    m_transmittingSessionHandle = sessionHandle;

    // The request for this channel, else the oldest join by name.
    const QString name = conversationName(sipURI);
    TavriSharedIdentityRealmRequestPtr request =
        takeRequestIf(Request::JoinRequest, [&](const Request &join) { return join.text(0) == sipURI; });
    if (!request) {
        request = takeRequestIf(Request::JoinRequest, [&](const Request &join) {
            return join.strings[0].isEmpty() && !join.strings[2].isEmpty() && join.text(2) == name;
        });
    }
    if (!request)
        request = takeRequestIf(Request::JoinRequest, [](const Request &join) { return join.strings[0].isEmpty(); });
    if (request) {
        if (request->strings[0].isEmpty())
            request->strings[0] = sipURI.toUtf8();
        if (request->strings[2].isEmpty())
            request->strings[2] = name.toUtf8();
    }
    Output output = Output::response(Output::JoinResponse, Output::StatusOk, QString(), std::move(request));
    output.string(output.requestString(0)).string(output.requestString(1)).string(output.requestString(2));
    sendOutputMessage(output);
    emit conversationJoined(sipURI, m_userSipURI);
}

void TavriSharedIdentityRealm::onSessionTerminated(const QString &sessionURI, const QString &sessionHandle)
{
    const QString ownChannel = channelOfSession(sessionHandle);
    if (ownChannel.isEmpty())
        return;
    qDebug() << "TavriSharedIdentityRealm::onSessionTerminated" << sessionURI << sessionHandle;
    const QString channel = sessionURI.isEmpty() ? ownChannel : sessionURI;
    m_sessionHandlesByChannel.remove(channel);
    m_sessionHandlesByChannel.remove(ownChannel);
    if (!m_sessionHandlesByChannel.isEmpty()) {
        const QString next = m_sessionHandlesByChannel.firstKey();
        if (VoiceManager *voice = VoiceManager::getInstance())
            voice->setTransmittingChannel(next, m_sessionGroupHandle);
        m_transmittingSessionHandle = m_sessionHandlesByChannel.first();
    }
    TavriSharedIdentityRealmRequestPtr request =
        takeRequestIf(Request::LeaveRequest, [&](const Request &leave) { return leave.text(0) == channel; });
    if (request) {
        qDebug() << "TavriSharedIdentityRealm::onSessionTerminated"
                 << "building response to request...";
        Output output = Output::response(Output::LeaveResponse, Output::StatusOk, QString(), std::move(request));
        output.string(output.requestString(0));
        sendOutputMessage(output);
    } else {
        qDebug() << "TavriSharedIdentityRealm::onSessionTerminated"
                 << "building event for unrequested terminate...";
        Output output = Output::event(Output::ConversationEndedEvent);
        output.int32(0).string(channel);
        sendOutputMessage(output);
    }
    emit conversationDisconnected(channel, m_userSipURI, DisconnectReasonNone, QString());
}

QString TavriSharedIdentityRealm::channelOfSession(const QString &sessionHandle) const
{
    if (sessionHandle.isEmpty())
        return QString();
    for (auto it = m_sessionHandlesByChannel.constBegin(); it != m_sessionHandlesByChannel.constEnd(); ++it) {
        if (it.value() == sessionHandle)
            return it.key();
    }
    return QString();
}

void TavriSharedIdentityRealm::onParticipantAdded(const QString &participantURI, const QString &sessionHandle,
                                                  const QString &displayName, const QString &participantTag)
{
    const QString channel = channelOfSession(sessionHandle);
    if (channel.isEmpty())
        return;
    qDebug() << "TavriSharedIdentityRealm::onParticipantAdded" << participantURI << sessionHandle << displayName
             << participantTag;
    if (!displayName.isEmpty() && displayName != participantURI)
        m_userNames.insert(participantURI, displayName);
    Output output = Output::event(Output::ParticipantAddedEvent);
    output.string(channel).string(participantURI).string(displayName);
    sendOutputMessage(output);
    emit conversationParticipantAdded(channel, participantURI);
}

void TavriSharedIdentityRealm::onParticipantRemoved(const QString &participantURI, const QString &sessionHandle,
                                                    int reason, const QString &participantTag)
{
    const QString channel = channelOfSession(sessionHandle);
    if (channel.isEmpty())
        return;
    qDebug() << "TavriSharedIdentityRealm::onParticipantRemoved" << participantURI << sessionHandle << reason
             << participantTag;
    const bool forced = reason == DisconnectReasonKicked || reason == DisconnectReasonBanned;
    Output output = Output::event(Output::ParticipantRemovedEvent);
    output.string(channel).string(participantURI).string(nameForUri(participantURI)).int32(forced ? 1 : 0);
    sendOutputMessage(output);
    emit conversationParticipantRemoved(channel, participantURI, DisconnectReasonNone, QString());
}

void TavriSharedIdentityRealm::onParticipantUpdated(const QString &userUri, const QString &sessionHandle,
                                                    bool isMutedGlobally, bool isSpeaking, int, double, int,
                                                    bool isMutedLocally, bool, int, const QString &)
{
    const QString channel = channelOfSession(sessionHandle);
    if (channel.isEmpty())
        return;
    const bool muted = isMutedGlobally || isMutedLocally;
    qDebug() << "TavriSharedIdentityRealm::onParticipantUpdated" << sessionHandle << userUri << isSpeaking << false
             << muted;
    Output output = Output::event(Output::ParticipantUpdatedEvent);
    output.string(channel).string(userUri).string(nameForUri(userUri)).byte(isSpeaking).byte(false).byte(muted);
    sendOutputMessage(output);
}

void TavriSharedIdentityRealm::onSessionMessageReceived(const QString &senderURI, const QString &sessionHandle,
                                                        const QString &message)
{
    const QString channel = channelOfSession(sessionHandle);
    if (channel.isEmpty())
        return;
    qDebug() << "TavriSharedIdentityRealm::onSessionMessageReceived" << senderURI << sessionHandle;
    static const QRegularExpression timePrefix(QStringLiteral("^[0-9]+:[0-9]*:"));
    QString text = message;
    text.remove(timePrefix);
    qDebug() << "TavriSharedIdentityRealm::onSessionMessageReceived"
             << "(actual)" << text;
    Output output = Output::event(Output::TextMessageEvent);
    output.string(channel).string(senderURI).string(nameForUri(senderURI)).string(text);
    sendOutputMessage(output);
}

void TavriSharedIdentityRealm::onSessionNotificationReceived(const QString &sessionHandle,
                                                             const QString &participantURI, int notificationType)
{
    qDebug() << "TavriSharedIdentityRealm::onSessionNotificationReceived" << sessionHandle << participantURI
             << notificationType;
}

void TavriSharedIdentityRealm::onTransmittingChannelChanged(const QString &sessionGroupHandle, const QString &sipURI)
{
    if (sessionGroupHandle.isEmpty() || sessionGroupHandle != m_sessionGroupHandle
        || !m_sessionHandlesByChannel.contains(sipURI))
        return;
    m_transmittingSessionHandle = m_sessionHandlesByChannel.value(sipURI);
    Output output = Output::event(Output::TransmitChannelChangedEvent);
    output.string(sipURI).string(conversationName(sipURI));
    sendOutputMessage(output);
}

void TavriSharedIdentityRealm::onCaptureDeviceChanged(const QString &)
{
    qDebug() << "TavriSharedIdentityRealm::onCaptureDeviceChanged";
    VoiceManager *voice = VoiceManager::getInstance();
    if (CaptureDeviceModel *model = voice ? voice->captureDevices() : nullptr)
        answerDeviceChange("TavriSharedIdentityRealm::onCaptureDeviceChanged", 0, model->currentDeviceId(),
                           model->getCurrentText());
}

void TavriSharedIdentityRealm::onRenderDeviceChanged(const QString &)
{
    qDebug() << "TavriSharedIdentityRealm::onRenderDeviceChanged";
    VoiceManager *voice = VoiceManager::getInstance();
    if (RenderDeviceModel *model = voice ? voice->renderDevices() : nullptr)
        answerDeviceChange("TavriSharedIdentityRealm::onRenderDeviceChanged", 1, model->currentDeviceId(),
                           model->getCurrentText());
}

void TavriSharedIdentityRealm::answerDeviceChange(const char *slotName, int kind, const QString &deviceId,
                                                  const QString &deviceName)
{
    if (pendingRequestCount(Request::SetDeviceRequest) == 0) {
        qDebug() << slotName << " no pending request to change device...";
        return;
    }
    // Every waiting request that names the new device gets its own answer;
    // the others wait for their device.
    auto names = [&](const Request &set) {
        for (int i = 0; i < 2; ++i) {
            const QString asked = set.text(i);
            if (!asked.isEmpty() && (asked == deviceId || asked == deviceName))
                return true;
        }
        return false;
    };
    while (TavriSharedIdentityRealmRequestPtr request = takeRequestIf(Request::SetDeviceRequest, names)) {
        Output output = Output::response(Output::SetDeviceResponse, Output::StatusOk, QString(), std::move(request));
        output.string(output.requestString(0)).string(output.requestString(1)).deviceBlock(kind, deviceId, deviceName);
        sendOutputMessage(output);
    }
}

void TavriSharedIdentityRealm::onNamedKeyEvent(const QString &keyEventName, bool isDown)
{
    if (keyEventName != pushToTalkBindingName())
        return;
    qDebug() << "TavriSharedIdentityRealm::onNamedKeyEvent" << isDown;
    VoiceManager *voice = VoiceManager::getInstance();
    if (!voice)
        return;
    if (m_talkMode == 2)
        voice->setLocalMicMuted(!isDown);
    else if (m_talkMode == 3 && !isDown)
        voice->setLocalMicMuted(!m_localMicMuted);
}

void TavriSharedIdentityRealm::onLocalMuteMuteChanged(bool muted)
{
    qDebug() << "TavriSharedIdentityRealm::onLocalMuteMuteChanged" << muted;
    m_localMicMuted = muted;
}

void TavriSharedIdentityRealm::onContactPresenceReceived(const QString &accountHandle, const QString &remoteUserURI,
                                                         int presenceState, const QString &customMessage)
{
    if (accountHandle.isEmpty() || accountHandle != m_accountHandle)
        return;
    qDebug() << "TavriSharedIdentityRealm::onContactPresenceReceived" << remoteUserURI << presenceState
             << customMessage;
    const int value = presenceState == VoiceManager::PresenceOnline || presenceState == VoiceManager::PresenceAway
                          ? presenceState
                          : 0;
    const auto cached = m_contactPresence.constFind(remoteUserURI);
    if ((cached == m_contactPresence.constEnd() && value == 0)
        || (cached != m_contactPresence.constEnd() && *cached == value)) {
        m_contactPresence.insert(remoteUserURI, value);
        return;
    }
    m_contactPresence.insert(remoteUserURI, value);
    Output output = Output::event(Output::ContactPresenceEvent);
    output.string(remoteUserURI).int32(value).string(customMessage);
    sendOutputMessage(output);
}

void TavriSharedIdentityRealm::onVoiceNetworkAppDataReceived(const QString &accountHandle, const QString &contentType,
                                                             const QString &content)
{
    if (accountHandle.isEmpty() || accountHandle != m_accountHandle
        || contentType != QLatin1String("x-ostrel-notification"))
        return;
    qDebug() << "TavriSharedIdentityRealm::onVoiceNetworkAppDataReceived" << contentType
             << " received, need to retrieve info..." << content;
    const QStringList fields = content.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    // A prefix and three fields at least; shorter data is ignored.
    if (fields.size() < 4)
        return;
    if (fields.first() == QLatin1String("ri")) {
        Output output = Output::event(Output::InviteReceivedEvent);
        output.string(fields.at(1)).string(fields.at(2)).string(fields.at(3));
        sendOutputMessage(output);
        m_invitations.append({fields.at(1), fields.at(3), fields.at(2)});
        // Remote users can send any number of invitations: keep the newest.
        while (m_invitations.size() > kMaxInvitations)
            m_invitations.removeFirst();
    } else if (fields.first() == QLatin1String("im")) {
        Output output = Output::event(Output::TextMessageEvent);
        output.string(QString()).string(fields.at(2)).string(fields.at(1)).string(fields.mid(3).join(QLatin1Char('|')));
        sendOutputMessage(output);
    }
}
