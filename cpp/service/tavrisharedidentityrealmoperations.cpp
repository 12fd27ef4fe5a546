// TavriSharedIdentityRealm: what the application's requests and text commands
// do. The lists it asks for; login, joins and leaves, messages, muting,
// presence, devices, push-to-talk, invitations and text commands.
//
// A group of TavriSharedIdentityRealm's methods, declared in
// tavrisharedidentityrealm.h; the file keeps no state of its own.

#include "tavrisharedidentityrealm.h"

#include "capturedevicemodel.h"
#include "conversation.h"
#include "conversationparticipant.h"
#include "conversationparticipantlist.h"
#include "renderdevicemodel.h"
#include "socialmanager.h"
#include "storagemanager.h"
#include "tavriidentityrealm.h"
#include "tavrisharedidentityrealmcommands.h"
#include "tavrisharedidentityrealminternal.h"
#include "tavrisharedidentityrealmjsonreplyhandler.h"
#include "virtualkeyinfo.h"
#include "voicemanager.h"

#include <QDebug>

// ---------------------------------------------------------------------------
// Lists

void TavriSharedIdentityRealm::participantsOf(const QString &channel, QStringList &uris, QStringList &names)
{
    Conversation *conversation =
        channel.isEmpty() ? nullptr : TavriIdentityRealm::getInstance()->getConversation(channel);
    if (!conversation)
        return;
    for (ConversationParticipant *participant : conversation->getParticipants()->getParticipants()) {
        uris.append(participant->getParticipantURI());
        names.append(participantName(participant));
    }
}

void TavriSharedIdentityRealm::onConversationListReturned(const QStringList &channelURIs, const QString &selectedURI)
{
    qDebug() << "TavriSharedIdentityRealm::onConversationListReturned" << channelURIs << selectedURI;
    const QStringList uris = channelURIs.mid(0, Output::kMaxInt16Count);
    QStringList names;
    for (const QString &uri : uris)
        names.append(conversationName(uri));
    Output output = Output::response(Output::ConversationListResponse, Output::StatusOk, QString(),
                                     takeRequest(Request::ConversationListRequest));
    output.int16(qint16(uris.size())).int16(qint16(uris.indexOf(selectedURI))).strings(uris).strings(names);
    sendOutputMessage(output);
}

void TavriSharedIdentityRealm::onParticipantListReturned(const QStringList &participantURIs,
                                                         const QStringList &participantNames, const QString &channelURI)
{
    qDebug() << "TavriSharedIdentityRealm::onParticipantListReturned" << participantURIs << channelURI;
    const QString current = currentConversation();
    TavriSharedIdentityRealmRequestPtr request =
        takeRequestIf(Request::ParticipantListRequest, [&](const Request &candidate) {
            const QString channel = candidate.text(0);
            return channel == channelURI || (channel.isEmpty() && channelURI == current);
        });
    const int count = qMin(qMin(participantURIs.size(), participantNames.size()), int(Output::kMaxInt16Count));
    Output output = Output::response(Output::ParticipantListResponse, Output::StatusOk, QString(), std::move(request));
    output.string(output.requestString(0))
        .int16(qint16(count))
        .strings(participantURIs.mid(0, count))
        .strings(participantNames.mid(0, count));
    sendOutputMessage(output);
}

void TavriSharedIdentityRealm::sendDeviceList()
{
    VoiceManager *voice = VoiceManager::getInstance();
    if (!voice)
        return;
    CaptureDeviceModel *capture = voice->captureDevices();
    RenderDeviceModel *render = voice->renderDevices();
    const int captureCount = capture ? capture->count() : 0;
    const int renderCount = render ? render->count() : 0;
    // Both positions index the one list of blocks; cut it to what an int16
    // count can say.
    const int keptCapture = qMin(captureCount, int(Output::kMaxInt16Count));
    const int keptRender = qMin(renderCount, int(Output::kMaxInt16Count) - keptCapture);

    Output output = Output::response(Output::DeviceListResponse, Output::StatusOk, QString(),
                                     takeRequest(Request::DeviceListRequest));
    output.int16(qint16(keptCapture + keptRender));
    for (int row = 0; row < keptCapture; ++row)
        output.deviceBlock(0, capture->getDeviceIdByRow(row), capture->getDeviceNameByRow(row));
    for (int row = 0; row < keptRender; ++row)
        output.deviceBlock(1, render->getDeviceIdByRow(row), render->getDeviceNameByRow(row));
    output.int16(qint16(capture ? capture->getCurrentIndex() : -1));
    output.int16(qint16(render ? render->getCurrentIndex() + keptCapture : -1));
    sendOutputMessage(output);
}

void TavriSharedIdentityRealm::sendInviteList()
{
    const QList<Invitation> invitations = m_invitations.mid(0, Output::kMaxInt16Count);
    QStringList inviters;
    QStringList names;
    QStringList uris;
    for (const Invitation &invitation : invitations) {
        inviters.append(invitation.inviter);
        names.append(invitation.conversationName);
        uris.append(invitation.conversationURI);
    }
    Output output = Output::response(Output::InviteListResponse, Output::StatusOk, QString(),
                                     takeRequest(Request::InviteListRequest));
    output.int16(qint16(invitations.size())).strings(inviters).strings(names).strings(uris);
    sendOutputMessage(output);
}

// ---------------------------------------------------------------------------
// Login, joins, messages, muting, presence, devices and push-to-talk

int TavriSharedIdentityRealm::plusKeyCode()
{
    // The key table names the plus key "OEM Plus", not "+".
    if (const int code = VoiceManager::getVirtualKeyCodeByName(QStringLiteral("+")))
        return code;
    for (const VirtualKeyInfo &key : VirtualKeyInfo::records()) {
        if (key.vkName == QLatin1String("VK_OEM_PLUS"))
            return key.code;
    }
    return 0;
}

QString TavriSharedIdentityRealm::settingsGroup() const
{
    // A slash would nest groups and a backslash is the settings format's
    // escape: both are written out, as is the percent sign, so that every
    // URI keeps a group of its own.
    QString group = m_userSipURI;
    group.replace(QLatin1Char('%'), QLatin1String("%25"));
    group.replace(QLatin1Char('/'), QLatin1String("%2F"));
    group.replace(QLatin1Char('\\'), QLatin1String("%5C"));
    return group;
}

void TavriSharedIdentityRealm::dropJoinInProgress(const QString &channel)
{
    m_joinsInProgress.removeAll(channel);
    if (m_joinsInProgress.isEmpty() && m_sessionAddedConnection) {
        qDebug() << "TavriSharedIdentityRealm::onSessionHandleReceived"
                 << "disconnecting from sessionAdded()";
        disconnect(m_sessionAddedConnection);
        m_sessionAddedConnection = QMetaObject::Connection();
    }
}

void TavriSharedIdentityRealm::requestLogin(const QString &userName, const QString &userToken)
{
    VoiceManager *voice = VoiceManager::getInstance();
    if (!m_accountHandle.isEmpty()) {
        if (voice) {
            if (!m_sessionGroupHandle.isEmpty())
                voice->closeSessionGroupHandle(m_sessionGroupHandle);
            voice->requestLogout(m_accountHandle);
        }
        m_accountHandle.clear();
        m_sessionGroupHandle.clear();
        m_userDisplayName.clear();
        m_userSipURI.clear();
    }
    QSocialManager *social = socialManager();
    if (!social) {
        qWarning() << "TavriSharedIdentityRealm::requestLogin"
                   << "Tavri not yet fully initialized, or being torn down... message to requester to try again "
                      "later...";
        return;
    }
    emit loginStateChange(LoginRequested);
    social->requestRealmLogin(m_clientLibVersion, m_rsid, userName, userToken, m_replyHandler);
}

void TavriSharedIdentityRealm::requestJoin(const QString &channel, const QString &password)
{
    VoiceManager *voice = VoiceManager::getInstance();
    if (voice && m_joinsInProgress.isEmpty()) {
        qDebug() << "TavriSharedIdentityRealm::requestJoin"
                 << "connecting to sessionAdded()";
        // Connected once: a second connection would run the slot twice for
        // one session.
        if (!m_sessionAddedConnection)
            m_sessionAddedConnection =
                connect(voice, &VoiceManager::sessionAdded, this, &TavriSharedIdentityRealm::onSessionHandleReceived);
        if (!m_joinSignalsConnected) {
            m_joinSignalsConnected = true;
            using Realm = TavriSharedIdentityRealm;
            m_voiceConnections << connect(voice, &VoiceManager::sessionRemoved, this, &Realm::onSessionTerminated)
                               << connect(voice, &VoiceManager::participantAdded, this, &Realm::onParticipantAdded)
                               << connect(voice, &VoiceManager::participantRemoved, this, &Realm::onParticipantRemoved)
                               << connect(voice, &VoiceManager::participantUpdated, this, &Realm::onParticipantUpdated)
                               << connect(voice, &VoiceManager::sessionNotificationReceived, this,
                                          &Realm::onSessionNotificationReceived)
                               << connect(voice, &VoiceManager::messageReceived, this, &Realm::onSessionMessageReceived)
                               << connect(voice, &VoiceManager::sessionGroupTransmittingChannelChanged, this,
                                          &Realm::onTransmittingChannelChanged);
        }
    }
    if (!m_joinsInProgress.contains(channel))
        m_joinsInProgress.append(channel);
    if (m_userSipURI.isEmpty()) {
        qDebug() << "TavriSharedIdentityRealm::requestJoin"
                 << "Tavri shared instance not yet fully initialized, need to log in before joining...";
        return;
    }
    if (channel.startsWith(QLatin1String("sip:"))) {
        requestJoinConversation(channel, m_userSipURI, password);
        return;
    }
    if (QSocialManager *social = socialManager())
        social->requestRealmGetChannelAuth(m_clientLibVersion, m_rsid, channel, m_replyHandler);
}

void TavriSharedIdentityRealm::requestJoinConversation(const QString &conversationID, const QString &participantUUID,
                                                       const QString &password)
{
    Q_UNUSED(password)
    if (!participantUUID.isEmpty() && participantUUID != m_userSipURI)
        return;
    VoiceManager *voice = VoiceManager::getInstance();
    if (voice && !m_sessionGroupHandle.isEmpty())
        voice->requestAddSession(m_sessionGroupHandle, conversationID);
}

void TavriSharedIdentityRealm::requestLeaveConversation(const QString &conversationID, const QString &participantUUID)
{
    if (!participantUUID.isEmpty() && participantUUID != m_userSipURI)
        return;
    QString channel = conversationID;
    if (!channel.startsWith(QLatin1String("sip:")))
        channel = conversationUriForName(channel);
    const QString handle = m_sessionHandlesByChannel.value(channel);
    VoiceManager *voice = VoiceManager::getInstance();
    if (voice && !handle.isEmpty())
        voice->requestTerminateSession(handle);
}

void TavriSharedIdentityRealm::sendTextMessage(const QString &conversationID, const QString &messageText)
{
    if (!conversationID.isEmpty()) {
        const QString handle = m_sessionHandlesByChannel.value(conversationID);
        if (handle.isEmpty())
            return;
        m_transmittingSessionHandle = handle;
    }
    sendMessageToTransmitting(messageText);
}

void TavriSharedIdentityRealm::sendTextMessage(const QString &, const QString &, const QString &) {}

void TavriSharedIdentityRealm::sendIsTypingChanged(const QString &conversationID, bool isTyping)
{
    if (!conversationID.isEmpty()) {
        const QString handle = m_sessionHandlesByChannel.value(conversationID);
        if (handle.isEmpty())
            return;
        m_transmittingSessionHandle = handle;
    }
    if (VoiceManager *voice = VoiceManager::getInstance())
        voice->sendTypingNotification(m_transmittingSessionHandle, isTyping);
}

void TavriSharedIdentityRealm::sendMessageToTransmitting(const QString &text)
{
    if (VoiceManager *voice = VoiceManager::getInstance())
        voice->requestSendMessage(m_transmittingSessionHandle, text);
}

void TavriSharedIdentityRealm::requestLogout(Tavri::RealmUserInterface *)
{
    qDebug() << "TavriSharedIdentityRealm::requestLogout"
             << "not implemented";
}

void TavriSharedIdentityRealm::setMute(const QString &participantURI, bool mute)
{
    VoiceManager *voice = VoiceManager::getInstance();
    if (!voice)
        return;
    if (participantURI == m_userSipURI)
        voice->setLocalSpeakerMuted(m_transmittingSessionHandle, mute);
    else
        voice->setParticipantAudioMutedForMe(m_transmittingSessionHandle, participantURI, mute);
}

void TavriSharedIdentityRealm::setPresence(int presence, const QString &message)
{
    if (presence == m_presence && message == m_presenceMessage)
        return;
    m_presence = presence;
    m_presenceMessage = message;
    // Without an account of its own the voice service would set the local
    // user's presence instead.
    VoiceManager *voice = VoiceManager::getInstance();
    if (voice && !m_accountHandle.isEmpty()) {
        voice->setPresence(presence == VoiceManager::PresenceAway ? VoiceManager::PresenceAway
                                                                  : VoiceManager::PresenceOnline,
                           message, m_accountHandle);
    }
}

void TavriSharedIdentityRealm::setTransmittingChannel(const QString &channelURI)
{
    VoiceManager *voice = VoiceManager::getInstance();
    if (!voice)
        return;
    if (m_sessionHandlesByChannel.value(channelURI).isEmpty()) {
        qDebug() << "TavriSharedIdentityRealm::setTransmittingChannel"
                 << "not connected to specified channel:" << channelURI;
        return;
    }
    voice->setTransmittingChannel(channelURI, m_sessionGroupHandle);
}

void TavriSharedIdentityRealm::setDevice(const QString &captureDevice, const QString &renderDevice)
{
    VoiceManager *voice = VoiceManager::getInstance();
    if (!voice)
        return;
    if (CaptureDeviceModel *capture = voice->captureDevices()) {
        for (int row = 0; row < capture->count(); ++row) {
            const QString id = capture->getDeviceIdByRow(row);
            if (id == captureDevice || capture->getDeviceNameByRow(row) == captureDevice) {
                qDebug() << "TavriSharedIdentityRealm::setDevice"
                         << "setting capture device:" << captureDevice;
                voice->setCaptureDevice(id);
                break;
            }
        }
    }
    if (RenderDeviceModel *render = voice->renderDevices()) {
        for (int row = 0; row < render->count(); ++row) {
            const QString id = render->getDeviceIdByRow(row);
            if (id == renderDevice || render->getDeviceNameByRow(row) == renderDevice) {
                qDebug() << "TavriSharedIdentityRealm::setDevice"
                         << "setting render device:" << renderDevice;
                voice->setRenderDevice(id);
                break;
            }
        }
    }
}

void TavriSharedIdentityRealm::setTalkMode(int mode, const QString &keyCombination)
{
    VoiceManager *voice = VoiceManager::getInstance();
    if (!voice)
        return;
    qDebug() << "TavriSharedIdentityRealm::setTalkMode" << mode << keyCombination;
    // Without a signed-in user the values would land in the local user's
    // own group.
    StorageManager *storage = m_userSipURI.isEmpty() ? nullptr : StorageManager::getInstance();
    if (mode == 1) {
        // Push-to-talk off: only the binding goes and the microphone opens;
        // the voice account and its session group stay.
        voice->requestKeyBinding(pushToTalkBindingName(), QList<int>());
        voice->setLocalMicMuted(false);
    } else if (mode == 2 || mode == 3) {
        if (storage)
            storage->setSettingsValue(QStringLiteral("talkKeyCombo"), keyCombination, settingsGroup());
        QString rest = keyCombination;
        QList<int> codes;
        if (rest.contains(QLatin1String("++"))) {
            rest.remove(QStringLiteral("++"));
            if (const int plus = plusKeyCode())
                codes.append(plus);
        }
        for (const QString &part : rest.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
            if (const int code = VoiceManager::getVirtualKeyCodeByName(part))
                codes.append(code);
        }
        if (!codes.isEmpty()) {
            voice->setLocalMicMuted(true);
            voice->requestKeyBinding(pushToTalkBindingName(), codes);
        }
    }
    m_talkMode = mode;
    if (storage)
        storage->setSettingsValue(QStringLiteral("talkMode"), mode, settingsGroup());
}

void TavriSharedIdentityRealm::respondToInvite(int index, bool decline)
{
    if (index == -1)
        index = m_invitations.size() - 1;
    if (index < 0 || index >= m_invitations.size())
        return;
    qDebug() << "TavriSharedIdentityRealm::respondToInvite" << index << decline;
    const Invitation invitation = m_invitations.takeAt(index);
    if (decline)
        return;
    auto request = std::make_unique<Request>();
    request->type = Request::JoinRequest;
    request->strings[0] = invitation.conversationURI.toUtf8();
    request->strings[2] = invitation.conversationName.toUtf8();
    queueRequest(std::move(request));
    requestJoin(invitation.conversationURI, QString());
}

void TavriSharedIdentityRealm::executeCommand(const QString &commandLine)
{
    qDebug() << "TavriSharedIdentityRealm::executeCommand" << commandLine;
    TavriSharedIdentityRealmCommands command(*this, commandLine);
    command.run();
    if (command.reply().isEmpty()) {
        qDebug() << "TavriSharedIdentityRealm::executeCommand"
                 << "Delayed handling of output from request:" << commandLine;
        return;
    }
    Output output = Output::response(Output::TextCommandResponse, command.status(), QString(),
                                     takeRequest(Request::TextCommandRequest));
    output.string(output.requestString(0)).string(command.reply());
    sendOutputMessage(output);
}
