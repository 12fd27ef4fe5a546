// TavriApplication: the application's ends of the voice and web services'
// events - sessions, devices, errors and channel requests that failed. A group
// of methods of TavriApplication, kept apart from its other files: what they
// keep is what mainApp publishes to QML (the audio levels), and one flag.

#include "tavriapplication.h"

#include <QQmlEngine>
#include <QQuickView>
#include <QUuid>

#include "applicationwindows.h"
#include "audiocuesmanager.h"
#include "callsessionstat.h"
#include "callsessionstats.h"
#include "conversation.h"
#include "ostrelsdk.h"
#include "socialmanager.h"
#include "tavriidentityrealm.h"
#include "trayballoons.h"
#include "updatecheck.h"
#include "voicemanager.h"
#include "windowloader.h"

void TavriApplication::onLocalUserPresenceStateChanged(TavriIdentityRealmUser::PresenceState presenceState)
{
    m_tray->setShowAsOnlineVisible(presenceState != TavriIdentityRealmUser::Online);
    m_tray->setShowAsAwayVisible(presenceState != TavriIdentityRealmUser::Away);
}

void TavriApplication::onChannelFavoriteChanged(const QString &channelURI, bool wasAdded)
{
    Q_UNUSED(channelURI)
    LocalUser::getLocalUser(this)->requestRefreshFavorites();
    if (wasAdded)
        onLocalUserNotificationReceived(tr("You have added a favorite channel"), QString());
}

void TavriApplication::onAddChannelFailed()
{
    showAlert(tr("Failed to add channel."));
}

void TavriApplication::onEditChannelFailed()
{
    showAlert(tr("Failed to change channel information."));
}

QString TavriApplication::sessionDisplayName(const QString &sessionHandle) const
{
    Conversation *conversation = TavriIdentityRealm::getInstance()->getConversationBySessionHandle(sessionHandle);
    return conversation ? conversation->getDisplayName() : sessionHandle;
}

void TavriApplication::onChannelConnectionTimeout(const QString &channelURI)
{
    showAlert(
        tr("Problem joining %1: connection timed out.  Please try again later.").arg(sessionDisplayName(channelURI)));
}

void TavriApplication::onMaximumCallsExceeded(const QString &channelURI)
{
    Q_UNUSED(channelURI)
    if (captureTestRunning() || renderTestRunning())
        showAlert(tr("Cannot join channel while testing audio."));
    else
        showAlert(tr("Cannot access microphone, please check for conflicting software."));
}

void TavriApplication::onCannotAddEchoToSession()
{
    showAlert(tr("Cannot be in echo channel while in another channel."));
}

void TavriApplication::onFileNotFoundForPlayback(const QString &filename)
{
    const QString text = tr("Could not find file for playback");
    showAlert(text);
    // The SDK's code for a missing file, so the report reads like the others.
    onSdkError(1043, text + QStringLiteral(": ") + filename, QString());
}

void TavriApplication::onVoiceDataBlocked()
{
    qDebug() << "RTP voice data stream blocked from send/receive, please check router settings";
    if (!m_noRtpTracked) {
        m_noRtpTracked = true;
        trackEvent(QStringLiteral("Application"), QStringLiteral("NoRTPDetected"), QStringList());
    }
    if (!m_qmlEngine)
        return;
    QQuickView *&warning = m_windows->voiceDataBlockedSlot();
    if (!warning || warning->source().isEmpty())
        qDebug() << "Setting m_networkBlockingVoiceWarningWindow source to NetworkTrafficBlockedWarningDialog.qml";
    WindowLoader::open(warning, WindowTable::VoiceDataBlocked, this,
                       &TavriApplication::onVoiceDataBlockedWarningWindowClosing);
    WindowLoader::show(warning, WindowTable::VoiceDataBlocked);
}

void TavriApplication::onVoiceManagerTransmittingChannelChanged(const QString &transmittingChannel)
{
    emit transmittingChannelChanged(transmittingChannel);
}

void TavriApplication::onVoiceManagerCaptureTestRunningChanged(bool running)
{
    qDebug() << "captureTestRunning=" << running;
    emit captureTestRunningChanged(running);
}

void TavriApplication::onVoiceManagerRenderTestRunningChanged(bool running)
{
    qDebug() << "renderTestRunning=" << running;
    emit renderTestRunningChanged(running);
}

namespace {

// Stores the value and emits the change signal only when it differs.
template <typename Value, typename Signal>
void updateAudioProperty(TavriApplication *app, Value &member, Value value, Signal changed)
{
    if (member == value)
        return;
    member = value;
    emit(app->*changed)(value);
}

} // namespace

void TavriApplication::onAuxAudioPropertiesReceived(bool micIsActive, int micVolume, qreal micEnergy,
                                                    bool speakerIsActive, int speakerVolume, qreal speakerEnergy)
{
    updateAudioProperty(this, m_micIsActive, micIsActive, &TavriApplication::micIsActiveChanged);
    updateAudioProperty(this, m_micVolume, micVolume, &TavriApplication::micVolumeChanged);
    updateAudioProperty(this, m_micEnergy, double(micEnergy), &TavriApplication::micEnergyChanged);
    updateAudioProperty(this, m_speakerIsActive, speakerIsActive, &TavriApplication::speakerIsActiveChanged);
    updateAudioProperty(this, m_speakerVolume, speakerVolume, &TavriApplication::speakerVolumeChanged);
    updateAudioProperty(this, m_speakerEnergy, double(speakerEnergy), &TavriApplication::speakerEnergyChanged);
}

void TavriApplication::onSdkError(int statusCode, const QString &message, const QString &statusString)
{
    qDebug() << "TavriApplication::onSdkError" << statusCode << message << statusString;
    QStringList params{QStringLiteral("m:") + message, QStringLiteral("s:") + statusString};
    const QString label = QStringLiteral("SDK(") + QString::number(statusCode) + QStringLiteral(") ")
                          + QString::fromUtf8(ox_get_error_string(statusCode)) + QStringLiteral(": ");
    if (LocalUser::getLocalUser(this)->isIdle())
        params.append(QStringLiteral("isIdle:1"));
    // Network-level codes describe the machine's state, not a fault.
    const bool system = statusCode == 1087 || statusCode == 1088 || statusCode == 1089;
    trackEvent(system ? QStringLiteral("System") : QStringLiteral("Error"), label, params);
}

void TavriApplication::onChannelNotFound(const QString &channelURI)
{
    // The argument is the session's handle. A conversation that is joining
    // the channel tells the person itself when its join ends.
    Conversation *joining = TavriIdentityRealm::getInstance()->getConversationBySessionHandle(channelURI);
    if (joining && joining->getJoinState() == Conversation::Joining) {
        qDebug() << "TavriApplication::onChannelNotFound" << joining->getSipURI() << "told by its conversation";
        return;
    }
    showAlert(tr("Channel %1 does not exist").arg(sessionDisplayName(channelURI)));
}

void TavriApplication::onMediaStreamUpdated(const QString &sessionHandle, bool incoming, int state, const QString &uri)
{
    // `uri` carries the stream's status text.
    Conversation *conversation = TavriIdentityRealm::getInstance()->getConversationBySessionHandle(sessionHandle);
    QString address = QStringLiteral("unknown");
    if (conversation) {
        address = conversation->getSipURI();
        const QString transition = conversation->getTransitionSipURI();
        if (!transition.isEmpty())
            address += QLatin1Char('|') + transition;
    }
    trackEvent(QStringLiteral("MediaStreamUpdated"), uri,
               QStringList{QStringLiteral("u:") + address, QStringLiteral("s:") + QString::number(state),
                           QStringLiteral("i:") + (incoming ? QStringLiteral("incoming") : QStringLiteral("outgoing")),
                           QStringLiteral("m:") + uri});
}

void TavriApplication::onSessionRemoved(const QString &sessionURI, const QString &sessionHandle)
{
    qDebug() << "TavriApplication::onSessionRemoved"
             << "- begin" << sessionURI << sessionHandle;
    qDebug() << "Building call stats...";
    QStringList params{QStringLiteral("u:") + sessionURI};
    QString callId;
    // Without a sample the newest row would be a row of empty values.
    if (m_callStats && m_callStats->count() > 0) {
        const QVariantMap last = m_callStats->getLast(false);
        for (auto it = last.cbegin(); it != last.cend(); ++it)
            params.append(it.key() + QLatin1Char(':') + it.value().toString());
        callId = last.value(QStringLiteral("cid")).toString();
    }
    // The call that ended keeps the voice service's own id when it reported
    // one; otherwise the program gives it one, so that a survey about this
    // call can still be told apart from the others.
    if (callId.isEmpty())
        callId = QStringLiteral("tavri-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (m_localUser)
        m_localUser->setLastCallId(callId);
    const bool channel = sessionURI.startsWith(QLatin1String("sip:confctl-"));
    trackEvent(QStringLiteral("SDKEvent"),
               channel ? QStringLiteral("SessionRemoved") : QStringLiteral("PrivateSessionRemoved"), params);
    qDebug() << "TavriApplication::onSessionRemoved"
             << "- end";
}

void TavriApplication::onAudioDeviceProblem(int problem)
{
    Q_UNUSED(problem)
    showAlert(tr("There is a problem with your audio device. Please ensure you have an active input and output "
                 "audio device."));
}

void TavriApplication::onRtpTimeout(const QString &sessionURI)
{
    Q_UNUSED(sessionURI)
    trackEvent(QStringLiteral("Application"), QStringLiteral("RTPTimeout"), QStringList());
}

void TavriApplication::onTonesManagerVoiceChanged(const QString &voiceName)
{
    qDebug() << "TavriApplication::onTonesManagerVoiceChanged" << voiceName;
    // The voice is applied once the voices are listed, after the choice was
    // made; the settings page follows it through this signal.
    emit currentTTSVoiceChanged(voiceName);
}

void TavriApplication::onChatColorsChanged(QList<QColor> chatColors)
{
    qDebug() << "TavriApplication::onChatColorsChanged" << chatColors.size();
}

void TavriApplication::checkForUpdates()
{
    auto *check = new UpdateCheck(m_socialManager, this);
    connect(check, &UpdateCheck::offered, this, &TavriApplication::updateCheckFoundUpdate);
    connect(check, &UpdateCheck::failed, this, &TavriApplication::updateCheckFailed);
    check->start();
}

void TavriApplication::onRequestSpeakText(const QString &text, bool immediate)
{
    if (m_audioCuesManager)
        m_audioCuesManager->speakText(text, immediate);
}

void TavriApplication::onVoiceManagerEffectiveRenderDeviceNameChanged(const QString &deviceName)
{
    emit effectiveRenderDeviceNameChanged(deviceName);
}

void TavriApplication::onVoiceManagerEffectiveCaptureDeviceNameChanged(const QString &deviceName)
{
    emit effectiveCaptureDeviceNameChanged(deviceName);
}

void TavriApplication::onVoiceManagerRenderDeviceNameChanged(const QString &deviceName)
{
    emit renderDeviceNameChanged(deviceName);
}

void TavriApplication::onVoiceManagerCaptureDeviceNameChanged(const QString &deviceName)
{
    emit captureDeviceNameChanged(deviceName);
}

void TavriApplication::onVoiceManagerRenderDeviceIndexChanged(int index)
{
    emit renderDeviceIndexChanged(index);
}

void TavriApplication::onVoiceManagerCaptureDeviceIndexChanged(int index)
{
    emit captureDeviceIndexChanged(index);
}

void TavriApplication::onVoiceManagerNetworkStateChanged(bool networkIsAvailable)
{
    qDebug() << "Network state changed signaled by VoiceManager... networkIsAvailable =" << networkIsAvailable;
    emit networkStateChanged(networkIsAvailable);
}
