// AudioCuesManager: announces program events with a short sound or a spoken text.

#include "audiocuesmanager.h"

#include "contact.h"
#include "contactlist.h"
#include "conversation.h"
#include "devicemodel.h"
#include "identityrealmmanager.h"
#include "linkify.h"
#include "localuser.h"
#include "namedconnection.h"
#include "notification.h"
#include "notificationlist.h"
#include "programmodule.h"
#include "qspeechmanager.h"
#include "qtspeech.h"
#include "renderdevicemodel.h"
#include "reportassertionfailure.h"
#include "storagemanager.h"
#include "tavriidentityrealm.h"
#include "voicecatalog.h"
#include "voicemanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLocale>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QTimerEvent>

#include <algorithm>
#include <future>
#include <memory>

using QtSpeech_v1::QtSpeech;
using QtSpeech_v1::VoiceCatalog;

namespace {

// One row of the event table. Events past 10 borrow everything but their
// spoken text and display name from their alias.
struct EventInfo {
    AudioCuesManager::AudioCueEventType alias;
    const char *stem;
    const char *defaultFile;
    const char *defaultText;
    bool translateText;
};

using Ev = AudioCuesManager;

// Texts are marked for translation here and translated where they are used.
const EventInfo kEvents[] = {
    {Ev::AudioCueEventMicMuted, "micMute", "sounds/sfx_user_mutes_mic.wav", nullptr, true},
    {Ev::AudioCueEventMicUnmuted, "micUnmute", "sounds/sfx_user_unmutes_mic.wav", nullptr, true},
    {Ev::AudioCueEventUserJoined, "userJoined", "sounds/sfx_another_user_enters_my_voice_conference.wav",
     QT_TRANSLATE_NOOP("AudioCuesManager", "%2 has joined %1"), true},
    {Ev::AudioCueEventUserLeft, "userLeft", "sounds/sfx_another_user_exits_my_voice_conference.wav",
     QT_TRANSLATE_NOOP("AudioCuesManager", "%2 has left %1"), true},
    {Ev::AudioCueEventMeJoined, "meJoined", "sounds/sfx_user_enters_voice_conference.wav",
     QT_TRANSLATE_NOOP("AudioCuesManager", "You have joined %1"), true},
    {Ev::AudioCueEventMeLeft, "meLeft", "sounds/sfx_user_exits_voice_conference.wav",
     QT_TRANSLATE_NOOP("AudioCuesManager", "You have left %1"), true},
    {Ev::AudioCueEventNewChatMessage, "newMessageChat", "sounds/sfx_private_text_chat_message_available.wav",
     QT_TRANSLATE_NOOP("AudioCuesManager", "%2 said %1"), true},
    {Ev::AudioCueEventNewChannelMessage, "newMessageChannel", "sounds/sfx_text_chat_message_available.wav",
     QT_TRANSLATE_NOOP("AudioCuesManager", "%3 said %1 in %2"), true},
    {Ev::AudioCueEventUserOnline, "userOnline", "sounds/sfx_friend_online.wav",
     QT_TRANSLATE_NOOP("AudioCuesManager", "%1 is online"), true},
    {Ev::AudioCueEventUserOffline, "userOffline", "sounds/sfx_friend_offline.wav",
     QT_TRANSLATE_NOOP("AudioCuesManager", "%1 is offline"), true},
    {Ev::AudioCueEventNewNotification, "newNotification", "sounds/sfx_notification_alert.wav", "%1", false},
    {Ev::AudioCueEventNewChannelMessage, "newMessageChannel", nullptr, "%1", false},
    {Ev::AudioCueEventUserLeft, "userLeft", nullptr, QT_TRANSLATE_NOOP("AudioCuesManager", "%2 has dropped from %1"),
     true},
    {Ev::AudioCueEventUserLeft, "userLeft", nullptr,
     QT_TRANSLATE_NOOP("AudioCuesManager", "%2 has been kicked from %1"), true},
    {Ev::AudioCueEventUserLeft, "userLeft", nullptr,
     QT_TRANSLATE_NOOP("AudioCuesManager", "%2 has been banned from %1"), true},
    {Ev::AudioCueEventMeLeft, "meLeft", nullptr, QT_TRANSLATE_NOOP("AudioCuesManager", "You have dropped from %1"),
     true},
    {Ev::AudioCueEventMeLeft, "meLeft", nullptr, QT_TRANSLATE_NOOP("AudioCuesManager", "You have been kicked from %1"),
     true},
    {Ev::AudioCueEventMeLeft, "meLeft", nullptr, QT_TRANSLATE_NOOP("AudioCuesManager", "You have been banned from %1"),
     true},
    {Ev::AudioCueEventMeLeft, "", nullptr,
     QT_TRANSLATE_NOOP("AudioCuesManager", "You do not have permission to join %1"), true},
};

constexpr int kEventCount = int(sizeof(kEvents) / sizeof(kEvents[0]));
// Events with cue states, sounds and settings of their own.
constexpr int kOwnSettingsEvents = Ev::AudioCueEventNewNotification + 1;
// Events that init() reads settings for (the last one has no stem).
constexpr int kInitEvents = Ev::AudioCueEventMeBanned + 1;
constexpr int kNotifyIntervalMs = 750;

const char *const kDisplayNames[] = {
    QT_TRANSLATE_NOOP("AudioCuesManager", "Microphone muted"),
    QT_TRANSLATE_NOOP("AudioCuesManager", "Microphone unmuted"),
    QT_TRANSLATE_NOOP("AudioCuesManager", "When others join a channel"),
    QT_TRANSLATE_NOOP("AudioCuesManager", "When others leave a channel"),
    QT_TRANSLATE_NOOP("AudioCuesManager", "When I join a channel"),
    QT_TRANSLATE_NOOP("AudioCuesManager", "When I leave a channel"),
    QT_TRANSLATE_NOOP("AudioCuesManager", "On incoming private message"),
    QT_TRANSLATE_NOOP("AudioCuesManager", "On incoming channel message"),
    QT_TRANSLATE_NOOP("AudioCuesManager", "When friend comes online"),
    QT_TRANSLATE_NOOP("AudioCuesManager", "When friend goes offline"),
    QT_TRANSLATE_NOOP("AudioCuesManager", "New notification"),
};

bool isKnownEvent(int event)
{
    return event >= 0 && event < kEventCount;
}

QString toneKey(const QString &stem)
{
    return QStringLiteral("tones.") + stem;
}

QString toneEnabledKey(const QString &stem)
{
    return QStringLiteral("tones.") + stem + QStringLiteral("Enabled");
}

QString styleDefaultProperty(const QString &stem)
{
    return QStringLiteral("default_") + stem;
}

bool isPrivateAddress(const QString &address)
{
    return address.startsWith(QLatin1String("sip:u-"));
}

// The local file of a URL that names one and does not exist; empty otherwise.
QString missingLocalFile(const QUrl &url)
{
    if (!url.isLocalFile())
        return QString();
    const QString path = url.toLocalFile();
    return QFileInfo::exists(path) ? QString() : path;
}

// Fills the placeholders of `text` with `args`, each argument taking the
// lowest-numbered placeholder left, as QString::arg does, but in one pass:
// a peer's name or message holding "%2" is spoken as it was written.
QString fillPlaceholders(const QString &text, const QStringList &args)
{
    static const QRegularExpression placeholder(QStringLiteral("%([1-9][0-9]?)"));
    QList<int> numbers;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const int number = it.next().captured(1).toInt();
        if (!numbers.contains(number))
            numbers.append(number);
    }
    std::sort(numbers.begin(), numbers.end());
    QString result;
    int from = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const int argIndex = numbers.indexOf(match.captured(1).toInt());
        result += text.midRef(from, match.capturedStart() - from);
        result += argIndex < args.size() ? args.at(argIndex) : match.captured();
        from = match.capturedEnd();
    }
    result += text.midRef(from);
    return result;
}

AudioCuesManager::MediaPlayerFactory &installedPlayerFactory()
{
    static AudioCuesManager::MediaPlayerFactory factory;
    return factory;
}

// The media module's entry point: a new player, a child of `parent`.
using MakeCuePlayer = CuePlayer *(*)(QObject *parent);

// The media module, loaded once a process: the library stays loaded, as the
// players' code lives in it.
struct MediaModule {
    struct Loaded {
        MakeCuePlayer make = nullptr;
        // Why it cannot be loaded, when it cannot.
        QString error;
    };
    QString path = ProgramModule::path(QStringLiteral(TAVRI_MEDIA_MODULE));
    // Valid once loading started.
    std::shared_future<Loaded> loaded;
    // The failure to load it was said.
    bool failureSaid = false;
};

MediaModule &mediaModule()
{
    static MediaModule module;
    return module;
}

// Starts loading the media module on a pool thread (the dynamic loader is
// thread-safe), unless it is loaded or loading. GUI thread only.
void startLoadingMediaModule()
{
    MediaModule &module = mediaModule();
    if (module.loaded.valid())
        return;
    auto done = std::make_shared<std::promise<MediaModule::Loaded>>();
    module.loaded = done->get_future().share();
    const QString path = module.path;
    QThreadPool::globalInstance()->start([done, path] {
        MediaModule::Loaded loaded;
        loaded.make =
            reinterpret_cast<MakeCuePlayer>(ProgramModule::entryPoint(path, "tavriMakeCuePlayer", &loaded.error));
        done->set_value(loaded);
    });
}

// The voice that speaks `language`: a voice of its language and country
// before one of its language only, a base voice before its variants
// ("English (Great Britain)+Annie"), and otherwise the first in the list's
// order. The C locale is read as English, the language of the program's own
// texts. The null voice (the engine's own choice) when none speaks it.
QtSpeech::VoiceName voiceForLanguage(const QList<QtSpeech::VoiceName> &voices, QLocale language)
{
    if (language.language() == QLocale::C || language.language() == QLocale::AnyLanguage)
        language = QLocale(QLocale::English);
    QtSpeech::VoiceName best = QtSpeech::nullVoice();
    int bestRank = 0;
    for (const QtSpeech::VoiceName &voice : voices) {
        // Listed voices are named "language/name".
        const int slash = voice.id.indexOf(QLatin1Char('/'));
        if (slash <= 0)
            continue;
        const QLocale spoken(voice.id.left(slash));
        if (spoken.language() != language.language())
            continue;
        const int rank =
            1 + (spoken.country() == language.country() ? 2 : 0) + (voice.name.contains(QLatin1Char('+')) ? 0 : 1);
        if (rank > bestRank) {
            best = voice;
            bestRank = rank;
        }
    }
    return best;
}

} // namespace

AudioCuesManager::AudioCuesManager(QObject *parent)
    : QObject(parent)
{
    for (int event = 0; event < kEventCount; ++event) {
        const EventInfo &info = kEvents[event];
        if (info.defaultText)
            m_defaultTexts.insert(event, QString::fromUtf8(info.defaultText));
    }
    fillDefaultFiles();
    connectServices();
    connect(VoiceCatalog::instance(), &VoiceCatalog::ready, this, &AudioCuesManager::onVoicesListed);
    connect(VoiceCatalog::instance(), &VoiceCatalog::loadingChanged, this, &AudioCuesManager::ttsVoicesLoadingChanged);
    // QML and queued connections pass the players' states by these names.
    qRegisterMetaType<CuePlayer::State>();
    qRegisterMetaType<CuePlayer::MediaStatus>();
    qDebug() << "AudioCuesManager::AudioCuesManager"
             << "complete";
}

AudioCuesManager::~AudioCuesManager()
{
    killTimers();
    for (auto it = m_players.cbegin(); it != m_players.cend(); ++it) {
        CuePlayer *player = it.value();
        qDebug() << "AudioCuesManager::~AudioCuesManager" << it.key() << player->errorString()
                 << "... state:" << player->state() << "... media status:" << player->mediaStatus()
                 << "... position:" << player->position() << "... duration:" << player->duration();
        player->disconnect(this);
    }
    qDeleteAll(m_players);
    m_players.clear();
    for (auto it = m_pendingParticipantCues.cbegin(); it != m_pendingParticipantCues.cend(); ++it)
        disconnect(it.key(), nullptr, this, nullptr);
    m_pendingParticipantCues.clear();
    delete m_speech;
    m_speech = nullptr;
}

void AudioCuesManager::setMediaPlayerFactory(const MediaPlayerFactory &factory)
{
    installedPlayerFactory() = factory;
}

void AudioCuesManager::setMediaModulePath(const QString &path)
{
    MediaModule &module = mediaModule();
    module = MediaModule();
    if (!path.isEmpty())
        module.path = path;
}

AudioCuesManager::AudioCueEventType AudioCuesManager::aliasEvent(AudioCueEventType event)
{
    return isKnownEvent(event) ? kEvents[event].alias : event;
}

QString AudioCuesManager::eventStem(AudioCueEventType event)
{
    return isKnownEvent(event) ? QString::fromLatin1(kEvents[event].stem) : QString();
}

QString AudioCuesManager::soundsDirPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/sounds");
}

QUrl AudioCuesManager::soundFileUrl(const QString &path)
{
    static const QRegularExpression driveLetter(QStringLiteral("^[A-Za-z]:"));
    const QString filePrefix = QStringLiteral("file://");
    if (path.isEmpty()) {
        return QUrl::fromLocalFile(QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QDir::separator()
                                                            + QStringLiteral("sounds/sfx_notification_alert.wav")));
    }
    // "file://C:/..." names the same file as "C:/...": a drive letter read as
    // a URL host would name another.
    const bool fileUrlWithDrive = path.startsWith(filePrefix) && path.mid(filePrefix.size()).contains(driveLetter);
    if (!fileUrlWithDrive
        && (path.startsWith(QLatin1String("qrc:/")) || path.startsWith(QLatin1String("http://"))
            || path.startsWith(QLatin1String("https://")) || path.startsWith(filePrefix))) {
        return QUrl(path, QUrl::TolerantMode);
    }
    QString local;
    if (path.contains(QLatin1Char(':')) || QDir::isAbsolutePath(path)) {
        local = path.startsWith(filePrefix) ? path.mid(filePrefix.size()) : path;
    } else {
        local = QCoreApplication::applicationDirPath() + QDir::separator() + path;
    }
    return QUrl::fromLocalFile(QDir::toNativeSeparators(local));
}

QString AudioCuesManager::getDefaultText() const
{
    return tr("<default>");
}

void AudioCuesManager::setVolume(quint16 volume)
{
    volume = qMin<quint16>(volume, 100);
    if (volume == m_volume)
        return;
    m_volume = volume;
    for (CuePlayer *player : qAsConst(m_players))
        player->setVolume(m_volume);
    if (m_speech)
        m_speech->setVolume(m_volume / 100.0);
    emit volumeChanged(m_volume);
}

void AudioCuesManager::setPlayOnlyMinimized(bool playOnlyMinimized)
{
    if (playOnlyMinimized == m_playOnlyMinimized)
        return;
    m_playOnlyMinimized = playOnlyMinimized;
    StorageManager::getInstance()->setSettingsValue(StorageManager::SettingsKeyTtsMinimizedOnly, playOnlyMinimized);
    emit playOnlyMinimizedChanged(m_playOnlyMinimized);
}

int AudioCuesManager::getMaximumTTSPlaybackLength() const
{
    if (!m_textToSpeechAvailable || !m_speech)
        return 0;
    return m_speech->maxLengthSeconds();
}

void AudioCuesManager::setMaximumTTSPlaybackLength(int seconds)
{
    if (!m_textToSpeechAvailable || !m_speech)
        return;
    m_speech->setMaxLengthSeconds(seconds);
    emit maximumTTSPlaybackLengthChanged(seconds);
}

QString AudioCuesManager::getTTSVoice() const
{
    return m_speech && m_textToSpeechAvailable ? m_speech->voiceName() : QString();
}

CuePlayer *AudioCuesManager::player(AudioCueEventType event) const
{
    return m_players.value(aliasEvent(event), nullptr);
}

QString AudioCuesManager::eventTypeDisplayName(AudioCueEventType event) const
{
    const int alias = aliasEvent(event);
    if (event == AudioCueEventNoPermissionToJoin || alias < 0 || alias >= kOwnSettingsEvents)
        return QString();
    return tr(kDisplayNames[alias]);
}

QString AudioCuesManager::eventTypeStandardDisplayName(AudioCueEventType event) const
{
    const int alias = aliasEvent(event);
    if (event == AudioCueEventNoPermissionToJoin || alias < 0 || alias >= kOwnSettingsEvents)
        return QString();
    return QString::fromLatin1(kDisplayNames[alias]);
}

QVariantList AudioCuesManager::availableEvents() const
{
    QVariantList events;
    for (int event = 0; event < kInitEvents; ++event) {
        const QVariant alias = QVariant::fromValue(int(kEvents[event].alias));
        if (!events.contains(alias))
            events.append(alias);
    }
    return events;
}

QStringList AudioCuesManager::getAvailableTTSVoices() const
{
    // Listing runs once per process, on a worker thread; until it is done the
    // list is empty and ttsVoicesChanged() follows.
    VoiceCatalog *catalog = VoiceCatalog::instance();
    catalog->request();
    return catalog->names();
}

bool AudioCuesManager::ttsVoicesLoading() const
{
    return VoiceCatalog::instance()->isLoading();
}

void AudioCuesManager::setTTSVoice(const QString &voiceName)
{
    if (m_speech) {
        m_speech->deleteLater();
        m_speech = nullptr;
    }
    // The voice is looked up in the listed voices; until they are listed the
    // choice waits, and the last one made is applied when they are.
    m_pendingVoice = voiceName;
    m_voicePending = true;
    VoiceCatalog *catalog = VoiceCatalog::instance();
    if (catalog->isReady())
        applyPendingVoice();
    else
        catalog->request();
}

void AudioCuesManager::onVoicesListed()
{
    emit ttsVoicesChanged();
    applyPendingVoice();
}

void AudioCuesManager::applyPendingVoice()
{
    if (!m_voicePending)
        return;
    m_voicePending = false;
    const QString voiceName = m_pendingVoice;
    m_pendingVoice.clear();
    // No voice chosen: the one of the program's language, so that a person
    // hears speech without choosing one first. A name that matches no voice
    // (no voices listed included) leaves the choice to the speech library.
    QtSpeech::VoiceName chosen = QtSpeech::nullVoice();
    const QList<QtSpeech::VoiceName> voices = VoiceCatalog::instance()->voices();
    if (voiceName.isEmpty()) {
        chosen = voiceForLanguage(voices, QLocale());
    } else {
        const auto named = std::find_if(voices.cbegin(), voices.cend(),
                                        [&](const QtSpeech::VoiceName &voice) { return voice.name == voiceName; });
        if (named != voices.cend())
            chosen = *named;
    }
    m_speech = new QSpeechManager(chosen, this);
    m_speech->setVolume(m_volume / 100.0);
    const bool available = m_speech->isReady();
    if (available != m_textToSpeechAvailable) {
        m_textToSpeechAvailable = available;
        emit textToSpeechAvailableChanged(m_textToSpeechAvailable);
    }
    if (available)
        emit ttsVoiceChanged(m_speech->voiceName());
}

AudioCuesManager::EventCueState AudioCuesManager::getCueState(AudioCueEventType event) const
{
    const auto stored = m_cueStates.constFind(event);
    if (stored != m_cueStates.cend())
        return stored.value();
    switch (event) {
    case AudioCueEventMicUnmuted:
    case AudioCueEventUserJoined:
    case AudioCueEventUserLeft:
    case AudioCueEventMeLeft:
    case AudioCueEventMeKicked:
    case AudioCueEventMeBanned:
        return EventCueAudioToneMinimizedOnly;
    case AudioCueEventNewChatMessage:
    case AudioCueEventNewNotification:
        return EventCueAudioTone;
    default:
        return EventCueDisabled;
    }
}

void AudioCuesManager::setCueState(AudioCueEventType event, EventCueState state)
{
    const auto stored = m_cueStates.constFind(event);
    if (stored != m_cueStates.cend() && stored.value() == state)
        return;
    m_cueStates.insert(event, state);
    const QString stem = eventStem(event);
    if (!stem.isEmpty())
        StorageManager::getInstance()->setSettingsValue(toneEnabledKey(stem), int(state));
    emit audioCueEventStateChanged(event, state);
}

QString AudioCuesManager::getPlaybackFile(AudioCueEventType event) const
{
    const QString custom = m_customFiles.value(event);
    return custom.isEmpty() ? m_defaultFiles.value(event) : custom;
}

void AudioCuesManager::setPlaybackFile(AudioCueEventType event, const QString &audioFilePath)
{
    qDebug() << "AudioCuesManager::setPlaybackFile" << event << audioFilePath;
    const QString stem = eventStem(event);
    if (audioFilePath.isEmpty()) {
        m_customFiles.remove(event);
        if (!stem.isEmpty())
            StorageManager::getInstance()->setSettingsValue(toneKey(stem), QString());
    } else {
        const QString missing = missingLocalFile(soundFileUrl(audioFilePath));
        if (!missing.isEmpty()) {
            qWarning() << "AudioCuesManager::setPlaybackFile" << missing << "... doesn't exist";
            return;
        }
        m_customFiles.insert(event, audioFilePath);
        if (!stem.isEmpty())
            StorageManager::getInstance()->setSettingsValue(toneKey(stem), audioFilePath);
    }
    emit audioCueEventStatePlaybackFilepathChanged(event, getPlaybackFile(event));
    emit audioCueEventStateIsDefaultChanged(event, getIsDefault(event));
}

bool AudioCuesManager::getIsDefault(AudioCueEventType event) const
{
    const QString custom = m_customFiles.value(event);
    return custom.isEmpty() || custom == m_defaultFiles.value(event);
}

void AudioCuesManager::skipCurrentTTS()
{
    if (m_speech && m_textToSpeechAvailable)
        m_speech->skip();
}

CuePlayer::State AudioCuesManager::getPlaybackState(AudioCueEventType event) const
{
    CuePlayer *eventPlayer = m_players.value(event, nullptr);
    return eventPlayer ? eventPlayer->state() : CuePlayer::StoppedState;
}

void AudioCuesManager::stopPlayback(AudioCueEventType event)
{
    if (CuePlayer *eventPlayer = m_players.value(event, nullptr))
        eventPlayer->stop();
}

void AudioCuesManager::init(QObject *style)
{
    StorageManager *storage = StorageManager::getInstance();
    if (style) {
        m_style = style;
        readStyleDefaults(style);
    }
    for (int index = 0; index < kInitEvents; ++index) {
        const auto event = AudioCueEventType(index);
        const QString stem = eventStem(event);
        const QString custom = storage->getSettingsValue(toneKey(stem)).toString();
        if (!custom.isEmpty())
            m_customFiles.insert(event, custom);
        const QVariant state = storage->getSettingsValue(toneEnabledKey(stem));
        bool isNumber = false;
        const int stateValue = state.toInt(&isNumber);
        if (state.isValid() && isNumber && stateValue >= EventCueDisabled
            && stateValue <= EventCueAudioToneMinimizedOnly)
            m_cueStates.insert(event, EventCueState(stateValue));
        else if (state.isValid())
            qWarning() << "AudioCuesManager::init: ignoring cue state" << state << "of" << stem;
    }
    const uint volume = storage->getSettingsValue(StorageManager::SettingsKeyTtsVolume).toUInt();
    setVolume(quint16(qMin(volume, 100u)));
    m_playOnlyMinimized = storage->getSettingsValue(StorageManager::SettingsKeyTtsMinimizedOnly).toBool();
    if (m_startupTimerId)
        killTimer(m_startupTimerId);
    m_startupTimerId = startTimer(quietPeriodMs, Qt::CoarseTimer);
    m_initialized = true;
    // Cues can sound from now on: the players' module loads meanwhile, so
    // that the first sound need not wait for it.
    if (!installedPlayerFactory())
        startLoadingMediaModule();
}

void AudioCuesManager::deinit()
{
    if (m_startupTimerId) {
        killTimer(m_startupTimerId);
        m_startupTimerId = 0;
    }
    m_initialized = false;
    setVolume(0);
    m_cueStates.clear();
    m_customFiles.clear();
    m_playOnlyMinimized = false;
    for (auto it = m_pendingParticipantCues.cbegin(); it != m_pendingParticipantCues.cend(); ++it)
        disconnect(it.key(), nullptr, this, nullptr);
    m_pendingParticipantCues.clear();
    for (auto it = m_pendingKeys.cbegin(); it != m_pendingKeys.cend(); ++it)
        killTimer(it.value());
    m_pendingKeys.clear();
    m_keyTimers.clear();
    fillDefaultFiles();
}

void AudioCuesManager::setMainViewVisible(bool visible)
{
    m_mainViewVisible = visible;
}

void AudioCuesManager::speakText(const QString &text, bool immediate)
{
    if (!canSpeak())
        return;
    if (immediate)
        m_speech->clearQueue();
    m_speech->say(text);
}

void AudioCuesManager::stopSpeaking()
{
    if (m_speech && m_textToSpeechAvailable)
        m_speech->stop();
}

void AudioCuesManager::play(AudioCueEventType event, const QStringList &args,
                            Tavri::RealmUserInterface *participantIdentity)
{
    if (participantIdentity && participantIdentity->getDisplayName().isEmpty() && !args.isEmpty()
        && args.last().isEmpty()) {
        QObject *participant = participantIdentity->getQObject();
        if (participant) {
            QStringList waiting = args;
            waiting.removeLast();
            // A second cue for the same participant replaces the first: only
            // the latest event is worth announcing once the name is known.
            forgetPendingParticipant(participant);
            m_pendingParticipantCues.insert(participant, PendingCue{event, waiting});
            connectNamed(participant, SIGNAL(displayNameUpdated(QString)), this,
                         SLOT(onParticipantDisplayNameUpdated(QString)));
            connect(participant, &QObject::destroyed, this,
                    [this, participant] { m_pendingParticipantCues.remove(participant); });
            return;
        }
    }
    play(event, args, true);
}

void AudioCuesManager::play(AudioCueEventType event, const QStringList &args, bool checkCanPlay)
{
    qDebug() << "AudioCuesManager::play" << event << checkCanPlay;
    if (!m_initialized) {
        qDebug() << "AudioCuesManager::play"
                 << "... not yet initialized, ignoring...";
        return;
    }
    if (!isKnownEvent(event)) {
        qWarning() << "AudioCuesManager::play: unknown event" << int(event);
        return;
    }
    if (checkCanPlay && (m_volume == 0 || (m_playOnlyMinimized && m_mainViewVisible)))
        return;

    const AudioCueEventType alias = aliasEvent(event);
    const EventCueState state = m_cueStates.value(alias, EventCueAudioTone);
    qDebug() << "AudioCuesManager::play"
             << "switching to event type" << alias << "event:" << event << "cue state:" << state
             << "mainView visible:" << m_mainViewVisible;

    switch (state) {
    case EventCueAudioTone:
        playSound(alias);
        break;
    case EventCueAudioToneMinimizedOnly:
        if (!m_mainViewVisible)
            playSound(alias);
        break;
    case EventCueTextToSpeech:
        speakCue(event, args);
        break;
    case EventCueTextToSpeechMinimizedOnly:
        if (!m_mainViewVisible)
            speakCue(event, args);
        break;
    case EventCueDisabled:
        break;
    }
}

void AudioCuesManager::onRenderDeviceChanged(const QPair<QString, QString> &device)
{
    bool result = false;
    if (m_speech && m_textToSpeechAvailable)
        result = m_speech->setOutputDevice(device.first);
    qDebug() << "AudioCuesManager::onRenderDeviceChanged" << device.first << result;
}

void AudioCuesManager::killTimers()
{
    if (m_startupTimerId) {
        killTimer(m_startupTimerId);
        m_startupTimerId = 0;
    }
    for (auto it = m_keyTimers.cbegin(); it != m_keyTimers.cend(); ++it)
        killTimer(it.key());
    m_keyTimers.clear();
    m_pendingKeys.clear();
}

void AudioCuesManager::onLocalUserAudioEnabled(bool unmuted)
{
    play(unmuted ? AudioCueEventMicUnmuted : AudioCueEventMicMuted, QStringList(), true);
}

void AudioCuesManager::onConversationParticipantAdded(Tavri::IdentityRealmInterface *identityRealm,
                                                      const QString &conversationID, const QString &participantUUID)
{
    if (!identityRealm)
        return;
    Conversation *conversation = channelConversation(conversationID);
    if (!conversation)
        return;
    Tavri::RealmUserInterface *participant = identityRealm->getRealmUser(participantUUID);
    if (!participant)
        return;
    const QStringList args{conversation->getDisplayName(), participant->getDisplayName()};
    if (LocalUser::getLocalUser()->isLocalUserIdentity(participant)) {
        play(AudioCueEventMeJoined, args, true);

        // The channel's welcome message, spoken as it stands when channel
        // messages are set to speech.
        const EventCueState welcomeState = m_cueStates.value(AudioCueEventChannelWelcomeMessage, EventCueDisabled);
        const QString welcome = conversation->getMessage();
        if ((welcomeState == EventCueTextToSpeech || welcomeState == EventCueTextToSpeechMinimizedOnly)
            && !welcome.isEmpty() && canSpeak()) {
            m_speech->say(welcome);
        }

        // The people already present are reported one by one right after
        // the join; they are not announced until the quiet period ends.
        if (m_pendingKeys.contains(conversationID)) {
            const int previous = m_pendingKeys.take(conversationID);
            m_keyTimers.remove(previous);
            killTimer(previous);
        }
        const int timerId = startTimer(quietPeriodMs, Qt::CoarseTimer);
        if (timerId) {
            m_pendingKeys.insert(conversationID, timerId);
            m_keyTimers.insert(timerId, conversationID);
        }
        return;
    }
    if (m_pendingKeys.contains(conversationID))
        return;
    play(AudioCueEventUserJoined, args, participant);
}

void AudioCuesManager::onConversationParticipantRemoved(
    Tavri::IdentityRealmInterface *identityRealm, const QString &conversationID, const QString &participantUUID,
    Tavri::IdentityRealmInterface::ConversationDisconnectReasonCode reasonCode, const QString &reasonMsg)
{
    Q_UNUSED(reasonMsg)
    if (!identityRealm)
        return;
    Conversation *conversation = channelConversation(conversationID);
    if (!conversation)
        return;
    Tavri::RealmUserInterface *participant = identityRealm->getRealmUser(participantUUID);
    if (!participant)
        return;
    const int reason = int(reasonCode);
    if (reason < Tavri::IdentityRealmInterface::DisconnectReasonNone
        || reason > Tavri::IdentityRealmInterface::DisconnectReasonBanned) {
        qDebug() << "Unexpected reason code, not playing exit tone / TTS message:" << reason;
        return;
    }
    const QStringList args{conversation->getDisplayName(), participant->getDisplayName()};
    if (LocalUser::getLocalUser()->isLocalUserIdentity(participant)) {
        static const AudioCueEventType mine[] = {AudioCueEventMeLeft, AudioCueEventMeDropped, AudioCueEventMeKicked,
                                                 AudioCueEventMeBanned};
        play(mine[reason], args, true);
    } else {
        static const AudioCueEventType others[] = {AudioCueEventUserLeft, AudioCueEventUserDropped,
                                                   AudioCueEventUserKicked, AudioCueEventUserBanned};
        play(others[reason], args, participant);
    }
}

void AudioCuesManager::onConversationDisconnected(
    Tavri::IdentityRealmInterface *identityRealm, const QString &conversationID,
    Tavri::IdentityRealmInterface::ConversationDisconnectReasonCode reasonCode, const QString &reason)
{
    Q_UNUSED(identityRealm)
    Q_UNUSED(reasonCode)
    Q_UNUSED(reason)
    Conversation *conversation = channelConversation(conversationID);
    if (!conversation)
        return;
    play(AudioCueEventNoPermissionToJoin, QStringList{conversation->getDisplayName()}, true);
}

void AudioCuesManager::onConversationTextMessageReceived(Tavri::IdentityRealmInterface *identityRealm,
                                                         const QString &conversationID, const QString &senderUUID,
                                                         const QString &receiverUUID, const QString &messageText,
                                                         const QDateTime &sentAt)
{
    Q_UNUSED(receiverUUID)
    Q_UNUSED(sentAt)
    if (!identityRealm)
        return;
    Conversation *conversation = TavriIdentityRealm::getInstance()->getConversation(conversationID);
    if (!conversation)
        return;
    Tavri::RealmUserInterface *sender = identityRealm->getRealmUser(senderUUID);
    if (!sender || LocalUser::getLocalUser()->isLocalUserIdentity(sender))
        return;

    // Addresses are not read out letter by letter: each becomes " a link ".
    QString text = messageText;
    const QString linked = linkify(messageText);
    if (linked != messageText) {
        static const QRegularExpression anchor(QStringLiteral("<a href=\"[^\"]*\">.*</a>"),
                                               QRegularExpression::InvertedGreedinessOption);
        text = linked;
        text.replace(anchor, tr(" a link "));
    }
    const AudioCueEventType event =
        conversation->getIsPrivate() ? AudioCueEventNewChatMessage : AudioCueEventNewChannelMessage;
    play(event, QStringList{text, conversation->getDisplayName(), sender->getDisplayName()}, sender);
}

void AudioCuesManager::onNotificationReceived(const QString &notificationUID, const QString &fromUserUID,
                                              const QString &fromUserName, const QString &channelUID,
                                              const QString &channelDisplayName, const QString &notificationTypeStr,
                                              const QString &notificationStateStr, const QDateTime &sentAt,
                                              const QString &customMessage, const QString &customAction,
                                              const QString &userEmail)
{
    Q_UNUSED(fromUserUID)
    Q_UNUSED(fromUserName)
    Q_UNUSED(channelUID)
    Q_UNUSED(channelDisplayName)
    Q_UNUSED(notificationTypeStr)
    Q_UNUSED(sentAt)
    Q_UNUSED(customMessage)
    Q_UNUSED(customAction)
    Q_UNUSED(userEmail)
    if (Notification::stateFromString(notificationStateStr) != Notification::NotificationStateUnread
        || m_startupTimerId != 0)
        return;
    QString text;
    if (NotificationList *list = LocalUser::getLocalUser()->getNotificationList()) {
        for (int row = 0; row < list->rowCount(); ++row) {
            Notification *notification = list->at(row);
            if (notification && notification->getUid() == notificationUID) {
                text = list->data(list->index(row), NotificationList::DefaultMessageRole).toString();
                break;
            }
        }
    }
    play(AudioCueEventNewNotification, QStringList{text}, true);
}

void AudioCuesManager::onContactPresenceStateChanged(Tavri::RealmUserInterface::PresenceState state)
{
    auto *contact = qobject_cast<Contact *>(sender());
    if (!TAVRI_CHECK(contact))
        return;
    // A contact reports its presence again whenever one of its identities
    // changes anything (a message, a new identity, a reloaded record): only
    // a presence other than the last one is a change. The presences that
    // arrive during the start-up period are taken in silently.
    const auto last = m_contactPresence.constFind(contact);
    if (last != m_contactPresence.cend() && last.value() == state)
        return;
    m_contactPresence.insert(contact, state);
    if (m_startupTimerId != 0)
        return;
    if (state == Tavri::RealmUserInterface::Online)
        play(AudioCueEventUserOnline, QStringList{contact->getDisplayName()}, true);
    else if (state == Tavri::RealmUserInterface::Offline)
        play(AudioCueEventUserOffline, QStringList{contact->getDisplayName()}, true);
}

void AudioCuesManager::onLocalUserContactAdded(Contact *contact)
{
    if (!contact)
        return;
    // A new contact's presence is where its changes start from.
    m_contactPresence.insert(contact, contact->getPresenceState());
    connect(contact, &Contact::presenceStateChanged, this, &AudioCuesManager::onContactPresenceStateChanged,
            Qt::UniqueConnection);
    connect(contact, &QObject::destroyed, this, &AudioCuesManager::forgetContact, Qt::UniqueConnection);
}

void AudioCuesManager::onLocalUserContactRemoved(Contact *contact)
{
    if (!contact)
        return;
    disconnect(contact, &Contact::presenceStateChanged, this, &AudioCuesManager::onContactPresenceStateChanged);
    disconnect(contact, &QObject::destroyed, this, &AudioCuesManager::forgetContact);
    m_contactPresence.remove(contact);
}

void AudioCuesManager::forgetContact(QObject *contact)
{
    m_contactPresence.remove(contact);
}

void AudioCuesManager::onParticipantDisplayNameUpdated(const QString &displayName)
{
    QObject *participant = sender();
    const auto pending = m_pendingParticipantCues.constFind(participant);
    if (pending == m_pendingParticipantCues.cend())
        return;
    PendingCue cue = pending.value();
    forgetPendingParticipant(participant);
    cue.args.append(displayName);
    play(cue.event, cue.args, true);
}

void AudioCuesManager::onMediaStatusChanged(CuePlayer::MediaStatus status)
{
    const int event = senderEvent();
    qDebug() << "AudioCuesManager::onMediaStatusChanged" << event << status;
    if (status != CuePlayer::InvalidMedia || event < 0)
        return;
    // Queued: a player that failed reports the failure after this status.
    const QPointer<CuePlayer> guarded(m_players.value(event));
    QMetaObject::invokeMethod(
        this,
        [this, guarded, event] {
            if (guarded && m_players.value(event) == guarded)
                checkMediaState(AudioCueEventType(event));
        },
        Qt::QueuedConnection);
}

void AudioCuesManager::onMediaPositionChanged(qint64 position)
{
    if (position <= maxPlaybackDurationMs)
        return;
    const int event = senderEvent();
    CuePlayer *eventPlayer = m_players.value(event, nullptr);
    if (!eventPlayer || event < 0)
        return;
    qDebug() << "AudioCuesManager::onMediaPositionChanged" << urlForLog(eventPlayer->source())
             << "... exceeded max duration:" << maxPlaybackDurationMs << "... stopping";
    eventPlayer->stop();
    emit audioCueEventPlaybackDurationExceeded(AudioCueEventType(event), true);
}

void AudioCuesManager::onMediaStateChanged(CuePlayer::State state)
{
    const int event = senderEvent();
    qDebug() << "AudioCuesManager::onMediaStateChanged" << event << state;
    if (event >= 0)
        emit audioCueEventMediaStateChanged(AudioCueEventType(event), state);
    if (state == CuePlayer::StoppedState && event >= 0)
        releaseWhenStopped(m_players.value(event));
}

void AudioCuesManager::onMediaDurationChanged(qint64 duration)
{
    const int event = senderEvent();
    if (event >= 0)
        emit audioCueEventDurationExceeded(AudioCueEventType(event), duration > maxPlaybackDurationMs);
}

void AudioCuesManager::onStyleAudioPropertyChanged()
{
    QObject *style = sender();
    if (!style)
        return;
    // The next cue of each event reads its file again.
    readStyleDefaults(style);
}

void AudioCuesManager::timerEvent(QTimerEvent *event)
{
    const int id = event->timerId();
    killTimer(id);
    if (id == m_startupTimerId) {
        m_startupTimerId = 0;
        return;
    }
    if (m_keyTimers.contains(id))
        m_pendingKeys.remove(m_keyTimers.take(id));
}

Conversation *AudioCuesManager::channelConversation(const QString &conversationID)
{
    // Private chats (a user's address) announce no joins and leaves.
    Conversation *conversation = TavriIdentityRealm::getInstance()->getConversation(conversationID);
    if (!conversation || isPrivateAddress(conversation->getSipURI()))
        return nullptr;
    return conversation;
}

void AudioCuesManager::connectServices()
{
    LocalUser *user = LocalUser::getLocalUser(parent());
    connect(user, &LocalUser::audioEnabledChanged, this, &AudioCuesManager::onLocalUserAudioEnabled);
    if (ContactList *contacts = user->getContactList()) {
        connect(contacts, &ContactList::contactAdded, this, &AudioCuesManager::onLocalUserContactAdded);
        connect(contacts, &ContactList::contactRemoved, this, &AudioCuesManager::onLocalUserContactRemoved);
    }
    IdentityRealmManager *realms = IdentityRealmManager::getInstance(parent());
    connect(realms, &IdentityRealmManager::conversationParticipantAdded, this,
            &AudioCuesManager::onConversationParticipantAdded);
    connect(realms, &IdentityRealmManager::conversationParticipantRemoved, this,
            &AudioCuesManager::onConversationParticipantRemoved);
    connect(realms, &IdentityRealmManager::conversationDisconnected, this,
            &AudioCuesManager::onConversationDisconnected);
    connect(realms, &IdentityRealmManager::conversationTextMessageReceived, this,
            &AudioCuesManager::onConversationTextMessageReceived);
    if (NotificationList *notifications = user->getNotificationList())
        connect(notifications, &NotificationList::notificationReceived, this,
                &AudioCuesManager::onNotificationReceived);
    if (VoiceManager *voice = VoiceManager::getInstance()) {
        if (RenderDeviceModel *renderDevices = voice->renderDevices())
            connect(renderDevices, &DeviceModel::effectiveDeviceChanged, this,
                    &AudioCuesManager::onRenderDeviceChanged);
    }
}

bool AudioCuesManager::canMakePlayers()
{
    if (installedPlayerFactory())
        return true;
    MediaModule &module = mediaModule();
    // Loading started at init(); this waits only for what is left of it.
    startLoadingMediaModule();
    const MediaModule::Loaded &loaded = module.loaded.get();
    if (loaded.make)
        return true;
    if (!module.failureSaid) {
        module.failureSaid = true;
        qWarning().noquote() << "AudioCuesManager: the media module cannot be loaded - cue sounds are not played:"
                             << loaded.error;
    }
    return false;
}

CuePlayer *AudioCuesManager::ensurePlayer(AudioCueEventType event)
{
    if (CuePlayer *existing = m_players.value(event, nullptr))
        return existing;
    qDebug() << "AudioCuesManager"
             << "... creating new media player for" << event;
    const MediaPlayerFactory &factory = installedPlayerFactory();
    CuePlayer *created = factory ? factory(this) : mediaModule().loaded.get().make(this);
    created->setNotifyInterval(kNotifyIntervalMs);
    created->setVolume(m_volume);
    connect(created, &CuePlayer::positionChanged, this, &AudioCuesManager::onMediaPositionChanged);
    connect(created, &CuePlayer::mediaStatusChanged, this, &AudioCuesManager::onMediaStatusChanged);
    connect(created, &CuePlayer::stateChanged, this, &AudioCuesManager::onMediaStateChanged);
    connect(created, &CuePlayer::durationChanged, this, &AudioCuesManager::onMediaDurationChanged);
    connect(created, &CuePlayer::errorOccurred, this, [this, created] { onMediaError(created); });
    m_players.insert(event, created);
    return created;
}

int AudioCuesManager::senderEvent() const
{
    return eventOf(sender());
}

int AudioCuesManager::eventOf(QObject *eventPlayer) const
{
    if (!eventPlayer)
        return -1;
    for (auto it = m_players.cbegin(); it != m_players.cend(); ++it) {
        if (it.value() == eventPlayer)
            return it.key();
    }
    return -1;
}

bool AudioCuesManager::checkMediaState(AudioCueEventType event)
{
    CuePlayer *eventPlayer = m_players.value(event, nullptr);
    // A player that failed has said why already (onMediaError).
    if (!eventPlayer || eventPlayer->mediaStatus() != CuePlayer::InvalidMedia
        || eventPlayer->error() != CuePlayer::NoError)
        return true;
    // A sound the player cannot read: the event's default sound plays in its
    // place, unless that was the one.
    const QUrl url = eventPlayer->source();
    const QUrl defaultUrl = soundFileUrl(m_defaultFiles.value(event));
    if (url == defaultUrl || m_defaultFiles.value(event).isEmpty() || !missingLocalFile(defaultUrl).isEmpty()) {
        qWarning() << "AudioCuesManager::checkMediaState" << urlForLog(url) << "... cannot be played";
        releaseWhenStopped(eventPlayer);
        return false;
    }
    qWarning() << "AudioCuesManager::checkMediaState" << urlForLog(url) << "... reloading default file";
    eventPlayer->setSource(defaultUrl);
    eventPlayer->play();
    return false;
}

void AudioCuesManager::playSound(AudioCueEventType event)
{
    const QUrl url = soundFileUrl(getPlaybackFile(event));
    const QString missing = missingLocalFile(url);
    if (!missing.isEmpty()) {
        qWarning() << "AudioCuesManager::play"
                   << "file doesn't exist" << missing;
        return;
    }
    // Without the players' module there is nowhere to play: the sound output
    // is not probed.
    if (!canMakePlayers())
        return;
    if (!checkSoundOutput())
        return;
    if (!installedPlayerFactory())
        guardGeneratedCode();
    CuePlayer *eventPlayer = ensurePlayer(event);
    qDebug() << "AudioCuesManager::play"
             << "... playback:" << m_volume << urlForLog(url) << eventPlayer->state() << eventPlayer->mediaStatus()
             << eventPlayer->position() << eventPlayer->duration();
    eventPlayer->logOutputDevices();
    // A cue that comes again while its sound plays starts it over.
    if (eventPlayer->state() == CuePlayer::PlayingState && eventPlayer->source() == url) {
        eventPlayer->setPosition(0);
        return;
    }
    // The sound is loaded for this cue only and let go once it stopped: a
    // player left loaded holds a paused stream on the sound server, and one
    // resumed after a long pause starts late by about as long.
    eventPlayer->setSource(url);
    eventPlayer->play();
}

void AudioCuesManager::releaseWhenStopped(CuePlayer *eventPlayer)
{
    const QPointer<CuePlayer> guarded(eventPlayer);
    // Queued: the player is still inside its own signal here.
    QMetaObject::invokeMethod(
        this,
        [guarded] {
            if (guarded && guarded->state() == CuePlayer::StoppedState && !guarded->source().isEmpty())
                guarded->setSource(QUrl());
        },
        Qt::QueuedConnection);
}

void AudioCuesManager::onMediaError(CuePlayer *eventPlayer)
{
    // Said once for each kind of failure: a sound server that is gone fails
    // every cue the same way.
    const QString what = eventPlayer->errorString();
    const QString url = urlForLog(eventPlayer->source());
    if (!m_reportedErrors.contains(what)) {
        m_reportedErrors.insert(what);
        qWarning().noquote() << "AudioCuesManager: a cue sound failed:" << what << "(" + url + ")";
    } else {
        qDebug().noquote() << "AudioCuesManager: a cue sound failed again:" << what << "(" + url + ")";
    }
    eventPlayer->stop();
    releaseWhenStopped(eventPlayer);
}

bool AudioCuesManager::checkSoundOutput()
{
    const SoundOutput output = probeSoundOutput();
    if (output != m_soundOutput) {
        switch (output) {
        case SoundOutput::SoundServer:
            if (m_soundOutput != SoundOutput::Unknown)
                qInfo() << "AudioCuesManager: the sound server answers again; cue sounds play";
            break;
        case SoundOutput::SoundCardOnly:
            qWarning().noquote() << "AudioCuesManager: no sound server answers at" << pulseAudioSocket()
                                 << "- cue sounds go straight to the sound card";
            break;
        case SoundOutput::None:
            qWarning().noquote() << "AudioCuesManager: no sound server answers at" << pulseAudioSocket()
                                 << "and there is no sound card - cue sounds are not played";
            break;
        case SoundOutput::Unknown:
            break;
        }
        m_soundOutput = output;
    }
    return output != SoundOutput::None;
}

QString AudioCuesManager::generatedCodeFolder()
{
    // GStreamer's ORC writes the code it generates into a file it maps, in
    // the first of these folders where it can make one.
    for (const QString &folder :
         {qEnvironmentVariable("XDG_RUNTIME_DIR"), qEnvironmentVariable("HOME"), QStringLiteral("/tmp")}) {
        if (folder.isEmpty())
            continue;
        QTemporaryFile file(folder + QStringLiteral("/tavri-code-XXXXXX"));
        if (!file.open())
            continue;
        const QByteArray page(kGeneratedCodeBytes, '\0');
        const bool fits = file.write(page) == page.size() && file.flush();
        return fits ? QString() : folder;
    }
    return QString();
}

void AudioCuesManager::guardGeneratedCode()
{
    // Once a process: the sound libraries read the setting when they load.
    static bool guarded = false;
    if (guarded)
        return;
    guarded = true;
    if (qEnvironmentVariableIsSet("ORC_CODE"))
        return;
    const QString full = generatedCodeFolder();
    if (full.isEmpty())
        return;
    // Written into a mapped file that has no room, that code would kill the
    // program (SIGBUS) at the first cue; the built-in code needs no file.
    qputenv("ORC_CODE", "backup");
    qWarning().noquote() << "AudioCuesManager: the runtime folder" << full
                         << "has no room for the sound libraries' generated code - cue sounds use their slower"
                            " built-in code";
}

QString AudioCuesManager::pulseAudioSocket()
{
    QString server = qEnvironmentVariable("PULSE_SERVER");
    if (!server.isEmpty()) {
        // "unix:/path" or a bare path name a local socket; anything else
        // (a network address, several servers) is not checked here.
        if (server.startsWith(QLatin1String("unix:")))
            server.remove(0, 5);
        return server.startsWith(QLatin1Char('/')) ? server : QString();
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/pulse/native");
}

AudioCuesManager::SoundOutput AudioCuesManager::probeSoundOutput()
{
    // Test players decide nothing about the machine's sound.
    if (installedPlayerFactory())
        return SoundOutput::SoundServer;
    const QString socketPath = pulseAudioSocket();
    if (socketPath.isEmpty() && !qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return SoundOutput::SoundServer;
    if (!socketPath.isEmpty()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(1000)) {
            socket.abort();
            return SoundOutput::SoundServer;
        }
    }
    QFile cards(QStringLiteral("/proc/asound/cards"));
    if (!cards.open(QIODevice::ReadOnly))
        return SoundOutput::None;
    const QByteArray list = cards.readAll().trimmed();
    return list.isEmpty() || list.contains("no soundcards") ? SoundOutput::None : SoundOutput::SoundCardOnly;
}

void AudioCuesManager::speakCue(AudioCueEventType event, const QStringList &args)
{
    qDebug() << "AudioCuesManager::play"
             << "... text-to-speech";
    const EventInfo &info = kEvents[event];
    QString text = m_defaultTexts.value(event);
    if (info.translateText && info.defaultText)
        text = tr(info.defaultText);
    text = fillPlaceholders(text, args);
    if (!canSpeak())
        return;
    m_speech->clearQueue();
    m_speech->say(text);
}

bool AudioCuesManager::canSpeak() const
{
    return m_volume != 0 && m_speech && m_textToSpeechAvailable;
}

void AudioCuesManager::readStyleDefaults(QObject *style)
{
    const QMetaObject *meta = style->metaObject();
    const int slotIndex = metaObject()->indexOfSlot("onStyleAudioPropertyChanged()");
    for (int index = 0; index < kInitEvents; ++index) {
        const QString property = styleDefaultProperty(eventStem(AudioCueEventType(index)));
        const QVariant value = style->property(property.toLatin1().constData());
        const QString path = value.canConvert<QUrl>() && value.userType() == QMetaType::QUrl ? value.toUrl().toString()
                                                                                             : value.toString();
        if (!path.isEmpty())
            m_defaultFiles.insert(index, path);
        // Follow later changes of the property, once per style object.
        const int propertyIndex = meta->indexOfProperty(property.toLatin1().constData());
        if (propertyIndex >= 0 && slotIndex >= 0) {
            const QMetaProperty metaProperty = meta->property(propertyIndex);
            if (metaProperty.hasNotifySignal())
                connect(style, metaProperty.notifySignal(), this, metaObject()->method(slotIndex),
                        Qt::UniqueConnection);
        }
    }
}

void AudioCuesManager::fillDefaultFiles()
{
    m_defaultFiles.clear();
    for (int event = 0; event < kEventCount; ++event) {
        if (kEvents[event].defaultFile)
            m_defaultFiles.insert(event, QString::fromLatin1(kEvents[event].defaultFile));
    }
}

void AudioCuesManager::forgetPendingParticipant(QObject *participant)
{
    if (!m_pendingParticipantCues.remove(participant))
        return;
    disconnect(participant, SIGNAL(displayNameUpdated(QString)), this, SLOT(onParticipantDisplayNameUpdated(QString)));
    disconnect(participant, &QObject::destroyed, this, nullptr);
}

QString AudioCuesManager::urlForLog(const QUrl &url)
{
    QString text = url.toString();
    if (text.startsWith(QLatin1String("resource:/")))
        text.replace(0, int(qstrlen("resource:/")), QStringLiteral("qrc:/"));
    return text;
}
