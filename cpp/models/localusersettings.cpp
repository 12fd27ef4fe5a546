// LocalUser: what the user sets - the settings read at sign-in, the presence and
// its messages, going away when idle, push-to-talk, voice detection, levels and mute.
//
// A group of LocalUser's methods, declared in localuser.h; the file keeps no
// state of its own.

#include "localuser.h"

#include "conversation.h"
#include "localuserconstants.h"
#include "reportassertionfailure.h"
#include "storagemanager.h"
#include "tavriidentityrealm.h"
#include "tavriidentityrealmuser.h"
#include "virtualkeyinfo.h"
#include "voicemanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QtGlobal>

namespace {

// The VAD sensitivity that the first run of a new version leaves alone.
constexpr int kDefaultVadSensitivity = 18;
// The push-to-talk key when none is stored: left Control.
constexpr int kDefaultPttKey = 162;
const QString kDefaultPttKeyName = QStringLiteral("LCtrl");
const QString kPttBinding = QStringLiteral("PTT");
// A level outside 0..100 is replaced by this.
constexpr int kDefaultLevel = 50;

} // namespace

int LocalUser::storedVadSensitivity(const QVariant &stored)
{
    // The text settings store gives numbers back as text, and a fraction
    // ("37.5") reads as 0 through toInt. Round it, keep it in the slider's
    // range, and fall back to the default for text that is no number.
    bool ok = false;
    const double value = stored.toDouble(&ok);
    if (!ok || !qIsFinite(value)) {
        qWarning() << "LocalUser: stored vad_sensitivity" << stored.toString() << "is no number; using"
                   << kDefaultVadSensitivity;
        return kDefaultVadSensitivity;
    }
    return qBound(0, qRound(value), 100);
}

void LocalUser::loadUserSettings()
{
    StorageManager *storage = StorageManager::getInstance();
    if (VoiceManager *voice = VoiceManager::getInstance()) {
        voice->setMicLevel(StorageManager::getMicVolumePercent());
        voice->setSpeakerLevel(StorageManager::getSpeakerVolumePercent());
    }

    m_notificationPollTimer.start(
        storage->getSettingsValue(StorageManager::SettingsKeyPollingIntervalNotifications).toInt());

    m_vadHangoverSecs = storage->getSettingsValue(StorageManager::SettingsKeyVadHangoverSecs).toInt();
    m_vadNoiseFloor = storage->getSettingsValue(StorageManager::SettingsKeyVadNoiseFloor).toInt();
    m_vadSensitivity = storedVadSensitivity(storage->getSettingsValue(StorageManager::SettingsKeyVadSensitivity));

    // The first sign-in of a new installation makes a custom sensitivity more
    // sensitive, for this run only.
    const QString lastVersionKey = QStringLiteral("lastVersion");
    if (storage->getSettingsValue(lastVersionKey, QString()).toString().isEmpty()) {
        storage->setSettingsValue(lastVersionKey, QCoreApplication::applicationVersion());
        if (m_vadSensitivity != kDefaultVadSensitivity)
            m_vadSensitivity += 10;
    }

    applyVadProperties(m_vadHangoverSecs, m_vadNoiseFloor, m_vadSensitivity);
    refreshPttSettings();
    loadPresenceMessages();
}

// --- Presence and idle --------------------------------------------------------

QString LocalUser::presenceMessageKey(int presence)
{
    return QString::number(presence)
           + StorageManager::getSettingsKeyName(StorageManager::SettingsKeyPresenceStatusMessageSuffix);
}

void LocalUser::setPresenceState(int presence, bool preserve)
{
    if (!TAVRI_CHECK(presence >= Tavri::RealmUserInterface::PresenceUnknown
                     && presence <= Tavri::RealmUserInterface::InGame))
        return;
    if (!m_identity)
        return;
    m_identity->setPresenceState(static_cast<Tavri::RealmUserInterface::PresenceState>(presence), false);
    m_identity->setPresenceMessage(m_presenceMessages.value(presence), false);
    if (preserve)
        StorageManager::getInstance()->setSettingsValue(StorageManager::SettingsKeyPresenceStatusLastSelected,
                                                        presence);
}

void LocalUser::setPresenceMessage(int presence, const QString &message)
{
    if (!TAVRI_CHECK(presence >= Tavri::RealmUserInterface::PresenceUnknown
                     && presence <= Tavri::RealmUserInterface::InGame))
        return;
    storePresenceMessage(presence, message);
}

void LocalUser::setCurrentPresenceMessage(const QString &message)
{
    if (m_identity)
        setPresenceMessage(int(m_identity->getPresenceState()), message);
}

void LocalUser::storePresenceMessage(int presence, const QString &text)
{
    if (!m_identity)
        return;
    QString message = text;
    if (message.isEmpty() && presence == Tavri::RealmUserInterface::Online)
        message = QStringLiteral("online");
    else if (message.isEmpty() && presence == Tavri::RealmUserInterface::Away)
        message = QStringLiteral("away");

    m_presenceMessages.insert(presence, message);
    StorageManager::getInstance()->setSettingsValue(presenceMessageKey(presence), message);
    if (int(m_identity->getPresenceState()) == presence)
        m_identity->setPresenceMessage(message, false);

    if (presence == Tavri::RealmUserInterface::Online)
        emit onlineStatusChanged(message);
    else if (presence == Tavri::RealmUserInterface::Away)
        emit awayStatusChanged(message);
}

void LocalUser::loadPresenceMessages()
{
    // The messages belong to the signed-in user: another user's must not
    // linger from an earlier sign-in.
    m_presenceMessages.clear();
    StorageManager *storage = StorageManager::getInstance();
    for (int presence = Tavri::RealmUserInterface::PresenceUnknown; presence <= Tavri::RealmUserInterface::InGame;
         ++presence) {
        const QVariant stored = storage->getSettingsValue(presenceMessageKey(presence));
        if (stored.isValid())
            m_presenceMessages.insert(presence, stored.toString());
    }
    if (!m_presenceMessages.contains(Tavri::RealmUserInterface::Online))
        m_presenceMessages.insert(Tavri::RealmUserInterface::Online, QStringLiteral("online"));
    if (!m_presenceMessages.contains(Tavri::RealmUserInterface::Away))
        m_presenceMessages.insert(Tavri::RealmUserInterface::Away, QStringLiteral("away"));
    emit onlineStatusChanged(getOnlineStatus());
    emit awayStatusChanged(getAwayStatus());
}

QString LocalUser::getPresenceMessage(int presence) const
{
    const auto found = m_presenceMessages.constFind(presence);
    if (found != m_presenceMessages.constEnd())
        return found.value();
    if (presence == Tavri::RealmUserInterface::Away)
        return tr("away");
    if (presence == Tavri::RealmUserInterface::Online)
        return tr("online");
    return tr("offline");
}

QString LocalUser::getPresenceMessage() const
{
    if (!m_identity)
        return QString();
    const QString message = m_identity->getPresenceMessage();
    // Appearing offline without a message of its own: peers see the user
    // offline, so the user's own status reads so too instead of blank.
    if (message.isEmpty() && m_identity->getPresenceState() == Tavri::RealmUserInterface::Offline)
        return getPresenceMessage(Tavri::RealmUserInterface::Offline);
    return message;
}

QString LocalUser::getOnlineStatus() const
{
    return getPresenceMessage(Tavri::RealmUserInterface::Online);
}

QString LocalUser::getAwayStatus() const
{
    return getPresenceMessage(Tavri::RealmUserInterface::Away);
}

void LocalUser::onIdleTimeout()
{
    if (m_identity && m_identity->getPresenceState() != Tavri::RealmUserInterface::Offline)
        setPresenceState(Tavri::RealmUserInterface::Away, false);
    m_isIdle = true;
    emit isIdleChanged(true);
}

void LocalUser::onIdleReturned()
{
    if (!m_identity || m_identity->getPresenceState() == Tavri::RealmUserInterface::Offline)
        return;
    const int chosen =
        StorageManager::getInstance()->getSettingsValue(StorageManager::SettingsKeyPresenceStatusLastSelected).toInt();
    if (chosen != Tavri::RealmUserInterface::Away)
        setPresenceState(Tavri::RealmUserInterface::Online, false);
    m_isIdle = false;
    emit isIdleChanged(false);
}

void LocalUser::onSetPresenceOnline()
{
    setPresenceState(Tavri::RealmUserInterface::Online, true);
}

void LocalUser::onSetPresenceAway()
{
    setPresenceState(Tavri::RealmUserInterface::Away, true);
}

void LocalUser::stopIdleHandler()
{
    m_idleHandler.stop();
}

// --- Push-to-talk, VAD and levels ---------------------------------------------

void LocalUser::applyVadProperties(double hangoverSecs, int noiseFloor, int sensitivity)
{
    if (VoiceManager *voice = VoiceManager::getInstance())
        voice->setVadProperties(hangoverSecs, noiseFloor, sensitivity);
}

void LocalUser::refreshPttSettings()
{
    StorageManager *storage = StorageManager::getInstance();
    VoiceManager *voice = VoiceManager::getInstance();
    const int mode = storage->getSettingsValue(StorageManager::SettingsKeyPttMode).toInt();
    m_pttToggleMode = false;
    QList<int> keys;

    if (mode == PushToTalkModeTalk || mode == PushToTalkModeToggle) {
        m_pttToggleMode = mode == PushToTalkModeToggle;
        const QVariant stored = storage->getSettingsValue(StorageManager::SettingsKeyPttKeyCombo);
        // A single text (as a settings file may give back) is a list of one.
        const QVariantList codes =
            stored.type() == QVariant::String && !stored.toString().isEmpty() ? QVariantList{stored} : stored.toList();
        for (const QVariant &code : codes) {
            bool ok = false;
            const int value = code.toInt(&ok);
            if (!ok) {
                qWarning() << "Push-to-talk key" << code.toString() << "is not a key code - skipped";
                continue;
            }
            keys.append(value);
        }
        if (keys.isEmpty()) {
            // No usable key would leave the microphone muted for good.
            keys.append(kDefaultPttKey);
            storage->setSettingsValue(StorageManager::SettingsKeyPttKeyComboString, kDefaultPttKeyName);
        }
        if (voice)
            voice->setLocalMicMuted(true);
        // Push-to-talk transmits while the key is held, so voice detection
        // runs at its standard sensitivity.
        applyVadProperties(m_vadHangoverSecs, m_vadNoiseFloor, kDefaultVadSensitivity);
    } else {
        if (voice)
            voice->setLocalMicMuted(false);
        applyVadProperties(m_vadHangoverSecs, m_vadNoiseFloor, m_vadSensitivity);
    }
    // An empty list removes the binding.
    if (voice)
        voice->requestKeyBinding(kPttBinding, keys);
}

void LocalUser::setPttKeyCombo(LocalUser::PushToTalkMode mode, const QVariantList &keyCodes)
{
    StorageManager *storage = StorageManager::getInstance();
    storage->setSettingsValue(StorageManager::SettingsKeyPttMode, int(mode));
    storage->setSettingsValue(StorageManager::SettingsKeyPttKeyCombo, keyCodes);
    refreshPttSettings();
}

bool LocalUser::isPttKeyComboValid(const QVariantList &keyCodes) const
{
    // Only a single key can be refused: any combination, and a key the table
    // does not know, leaves the mouse to the user.
    if (keyCodes.size() != 1)
        return true;
    const int code = keyCodes.first().toInt();
    // A lone left or right button would take the mouse away from the user.
    return !((code == 1 || code == 2) && VirtualKeyInfo::findByCode(code));
}

void LocalUser::onNamedKeyMouseEvent(const QString &eventName, bool pressed)
{
    qDebug() << "Received named keymouse event" << eventName << pressed;
    if (eventName != kPttBinding) {
        qDebug() << "Unhandled named keyboard/mouse event..." << eventName;
        return;
    }
    if (!m_pttToggleMode) {
        // The microphone is open while the keys are held.
        requestMuteSelf(QString(), !pressed);
    } else if (!pressed) {
        requestMuteSelf(QString(), !m_globalMuted);
    }
}

void LocalUser::requestMuteSelf(const QString &channelUri, bool mute)
{
    if (!channelUri.isEmpty()) {
        Conversation *conversation = TavriIdentityRealm::getInstance()->getConversation(channelUri);
        const QString sessionHandle = conversation ? conversation->getOstrelSessionHandle(true) : QString();
        if (sessionHandle.isEmpty()) {
            // Without a voice session there is no speaker to mute.
            qWarning() << "LocalUser::requestMuteSelf: no voice session for" << channelUri;
            return;
        }
        if (VoiceManager *voice = VoiceManager::getInstance())
            voice->setLocalSpeakerMuted(sessionHandle, mute);
        return;
    }
    if (mute == m_globalMuted)
        return;
    if (VoiceManager *voice = VoiceManager::getInstance())
        voice->setLocalMicMuted(mute);
}

void LocalUser::onLocalMicMuteChanged(bool muted)
{
    qDebug() << "Received confirm of" << (muted ? "mute" : "unmute") << "local";
    m_audioEnabled = !muted;
    emit audioEnabledChanged(m_audioEnabled);
    m_globalMuted = muted;
    emit globalMutedChanged(m_globalMuted);
}

void LocalUser::setAudioEnabled(bool enabled)
{
    qDebug() << "Requesting" << (enabled ? "unmute" : "mute") << "local";
    if (VoiceManager *voice = VoiceManager::getInstance())
        voice->setLocalMicMuted(!enabled);
}

void LocalUser::setVolumeAdjust(int value)
{
    if (value < 0 || value > 100) {
        qWarning().nospace() << "microphone volume (" << value << ") is invalid - must be between 0 and 100";
        value = kDefaultLevel;
    }
    StorageManager::getInstance()->setSettingsValue(StorageManager::SettingsKeyMicVolumePercent, value);
    if (VoiceManager *voice = VoiceManager::getInstance())
        voice->setMicLevel(value);
}

void LocalUser::setSpeakerVolumeAdjust(int value)
{
    if (value < 0 || value > 100) {
        qWarning().nospace() << "speaker volume (" << value << ") is invalid - must be between 0 and 100";
        value = kDefaultLevel;
    }
    StorageManager::getInstance()->setSettingsValue(StorageManager::SettingsKeySpeakerVolumePercent, value);
    if (VoiceManager *voice = VoiceManager::getInstance())
        voice->setSpeakerLevel(value);
}

void LocalUser::onVoiceVolumeAdjustChanged(int volume)
{
    m_volumeAdjust = volume;
    emit volumeAdjustChanged(volume);
}

void LocalUser::onVoiceSpeakerVolumeAdjustChanged(int volume)
{
    m_speakerVolumeAdjust = volume;
    emit speakerVolumeAdjustChanged(volume);
}

void LocalUser::setVadHangoverSecs(int seconds)
{
    m_vadHangoverSecs = seconds;
    requestUpdateVADSettings();
}

void LocalUser::setVadSensitivity(int value)
{
    m_vadSensitivity = value;
    requestUpdateVADSettings();
}

void LocalUser::setVadNoiseFloor(int value)
{
    m_vadNoiseFloor = value;
}

void LocalUser::requestUpdateVADSettings()
{
    applyVadProperties(m_vadHangoverSecs, m_vadNoiseFloor, m_vadSensitivity);
}

void LocalUser::onVADPropertiesReceived(double vadHangoverSecs, int vadNoiseFloor, int vadSensitivity)
{
    m_vadHangoverSecs = vadHangoverSecs;
    m_vadNoiseFloor = vadNoiseFloor;
    m_vadSensitivity = vadSensitivity;
    emit vadHangoverSecsChanged();
    emit vadNoiseFloorChanged();
    emit vadSensitivityChanged();
}

void LocalUser::requestSpeakSingleChannel(const QString &channelUri)
{
    if (!TAVRI_CHECK(!channelUri.isEmpty()))
        return;
    if (VoiceManager *voice = VoiceManager::getInstance())
        voice->setTransmittingChannel(channelUri, QString());
}
