#pragma once

// AudioCuesManager: announces program events with a short sound or a spoken
// text.
//
// One instance, created by the application at start-up (its parent) and
// published to QML as "tones". Each event has a cue state chosen by the user
// (off, speech, sound, or either of the two only while the main window is not
// visible), a sound file (a default, which a skin may replace, or the user's
// own) and a spoken text with placeholders. Several events borrow the
// settings, sound and player of another (their alias): a drop, kick or ban
// is announced as a leave with a text of its own.
//
// It listens to the local user, the identity realms, the notification list
// and the voice service's playback device. init() (after sign-in and after a
// style change) makes it live; deinit() (at sign-out) stops it; before init
// every cue is ignored. For 2000 ms after init no presence or notification
// cue sounds, and for 2000 ms after the local user joins a channel the
// participants already there are not announced.
//
// Sounds play through one CuePlayer per event, made at the event's first
// sound; no cue plays past 3000 ms. The players play through Qt Multimedia
// and live in a module of their own (tavrimedia), which the first init()
// starts loading on a pool thread, so that the program maps Qt Multimedia
// and its sound libraries only once a cue can sound, and the first cue
// rarely waits for them; when the module cannot be loaded the manager says
// so once and plays no sounds (speech still works). Tests install a player
// factory instead (one that plays nothing), and the module is not loaded.
// A player holds its sound only while it plays: the sound is loaded when the
// cue comes and let go when it stopped, so an idle player holds no stream on
// the sound server. Without a sound server (nor a sound card) the manager
// says so once and plays no sounds.
// Speech goes through a QSpeechManager, made by setTTSVoice() once the voices
// are listed (off the GUI thread, once per process: VoiceCatalog), at the cue
// volume. Settings are read and written through StorageManager under
// "tones." + the event's stem. GUI thread only.

#include "cueplayer.h"
#include "identityrealminterface.h"
#include "realmuserinterface.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <functional>

class Contact;
class Conversation;
class QSpeechManager;

class AudioCuesManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString defaultText READ getDefaultText CONSTANT)
    Q_PROPERTY(bool textToSpeechAvailable READ getTextToSpeechAvailable NOTIFY textToSpeechAvailableChanged)
    Q_PROPERTY(quint16 volume READ getVolume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(
        bool playOnlyMinimized READ getPlayOnlyMinimized WRITE setPlayOnlyMinimized NOTIFY playOnlyMinimizedChanged)
    Q_PROPERTY(int maximumTTSPlaybackLength READ getMaximumTTSPlaybackLength WRITE setMaximumTTSPlaybackLength NOTIFY
                   maximumTTSPlaybackLengthChanged)
    Q_PROPERTY(QString ttsVoice READ getTTSVoice WRITE setTTSVoice NOTIFY ttsVoiceChanged)

public:
    enum AudioCueEventType {
        AudioCueEventMicMuted = 0,
        AudioCueEventMicUnmuted = 1,
        AudioCueEventUserJoined = 2,
        AudioCueEventUserLeft = 3,
        AudioCueEventMeJoined = 4,
        AudioCueEventMeLeft = 5,
        AudioCueEventNewChatMessage = 6,
        AudioCueEventNewChannelMessage = 7,
        AudioCueEventUserOnline = 8,
        AudioCueEventUserOffline = 9,
        AudioCueEventNewNotification = 10,
        AudioCueEventChannelWelcomeMessage = 11,
        AudioCueEventUserDropped = 12,
        AudioCueEventUserKicked = 13,
        AudioCueEventUserBanned = 14,
        AudioCueEventMeDropped = 15,
        AudioCueEventMeKicked = 16,
        AudioCueEventMeBanned = 17,
        AudioCueEventNoPermissionToJoin = 18,
        AudioCueEventTypeFirst = AudioCueEventMicMuted,
        AudioCueEventTypeLast = AudioCueEventNoPermissionToJoin
    };
    Q_ENUM(AudioCueEventType)

    enum EventCueState {
        EventCueDisabled = 0,
        EventCueTextToSpeech = 1,
        EventCueAudioTone = 2,
        EventCueTextToSpeechMinimizedOnly = 3,
        EventCueAudioToneMinimizedOnly = 4
    };
    Q_ENUM(EventCueState)

    // Makes the player of one event, with the manager as parent.
    using MediaPlayerFactory = std::function<CuePlayer *(QObject *parent)>;

    // A sound that plays longer than this is stopped.
    static constexpr qint64 maxPlaybackDurationMs = 3000;
    // The start-up period after init and the quiet period after a join.
    static constexpr int quietPeriodMs = 2000;

    explicit AudioCuesManager(QObject *parent = nullptr);
    ~AudioCuesManager() override;

    // Replaces the source of players for every player made later; an empty
    // factory restores the players of the media module.
    static void setMediaPlayerFactory(const MediaPlayerFactory &factory);
    // The file of the media module, read when the module is first loaded;
    // an empty path restores the one the program was built with. For tests,
    // which name one that cannot be loaded; a module already loaded stays.
    static void setMediaModulePath(const QString &path);

    // The event whose settings, stem, sound and player `event` uses.
    static AudioCueEventType aliasEvent(AudioCueEventType event);
    // The settings stem of an event ("micMute" ...); empty for 18 and for
    // values outside the table.
    static QString eventStem(AudioCueEventType event);
    // The URL a sound path stands for: "qrc:/", "http://", "https://" and
    // "file://" paths are URLs; anything else is a local file, absolute (or
    // with a drive letter) as it stands, else under the program's folder. An
    // empty path is the notification sound in the program's sounds folder.
    static QUrl soundFileUrl(const QString &path);
    // The program's folder of cue sounds: "sounds" in the application folder.
    static QString soundsDirPath();

    QString getDefaultText() const;
    bool getTextToSpeechAvailable() const { return m_textToSpeechAvailable; }
    quint16 getVolume() const { return m_volume; }
    void setVolume(quint16 volume);
    bool getPlayOnlyMinimized() const { return m_playOnlyMinimized; }
    void setPlayOnlyMinimized(bool playOnlyMinimized);
    int getMaximumTTSPlaybackLength() const;
    void setMaximumTTSPlaybackLength(int seconds);
    QString getTTSVoice() const;
    bool isInitialized() const { return m_initialized; }
    bool getMainViewVisible() const { return m_mainViewVisible; }
    // The speech queue, null until the first setTTSVoice.
    QSpeechManager *speechManager() const { return m_speech; }
    // True during the quiet period after init (no presence or notification
    // cues) and after the local user joined the conversation (no one is
    // announced joining it).
    bool inStartupPeriod() const { return m_startupTimerId != 0; }
    bool inJoinQuietPeriod(const QString &conversationID) const { return m_pendingKeys.contains(conversationID); }
    // The player of an event's alias, null while it has none.
    CuePlayer *player(AudioCueEventType event) const;

    Q_INVOKABLE QString eventTypeDisplayName(AudioCueEventType event) const;
    Q_INVOKABLE QString eventTypeStandardDisplayName(AudioCueEventType event) const;
    // The distinct aliases of events 0..17 in first-seen order.
    Q_INVOKABLE QVariantList availableEvents() const;
    // The names of the speech engine's voices. The first call starts listing
    // them on a worker thread and returns an empty list; ttsVoicesChanged()
    // follows when they are there.
    Q_INVOKABLE QStringList getAvailableTTSVoices() const;
    // True while the voices are being listed.
    bool ttsVoicesLoading() const;
    // Makes a new speech queue for the named voice (the engine's choice when
    // no listed voice has the name); an empty name takes a voice of the
    // program's language. Before the voices are listed the choice waits for
    // them, and the last one made is applied then.
    Q_INVOKABLE void setTTSVoice(const QString &voiceName);
    Q_INVOKABLE AudioCuesManager::EventCueState getCueState(AudioCueEventType event) const;
    Q_INVOKABLE void setCueState(AudioCueEventType event, AudioCuesManager::EventCueState state);
    Q_INVOKABLE QString getPlaybackFile(AudioCueEventType event) const;
    Q_INVOKABLE void setPlaybackFile(AudioCueEventType event, const QString &audioFilePath = QString());
    Q_INVOKABLE bool getIsDefault(AudioCueEventType event) const;
    Q_INVOKABLE void skipCurrentTTS();
    Q_INVOKABLE CuePlayer::State getPlaybackState(AudioCueEventType event) const;
    Q_INVOKABLE void stopPlayback(AudioCueEventType event);

    // Makes the manager live: reads the skin's default sounds from `style`
    // (may be null), the user's files and cue states, the volume and the
    // minimised-only switch. Called again after each style change.
    void init(QObject *style = nullptr);
    // Stops the manager and forgets the user's settings until the next init.
    void deinit();
    void setMainViewVisible(bool visible);

signals:
    void textToSpeechAvailableChanged(bool ttsAvailable);
    void volumeChanged(quint16 volume);
    // Declared for QML; nothing emits it.
    void canPlayChanged(bool canPlay);
    void playOnlyMinimizedChanged(bool playOnlyMinimized);
    void maximumTTSPlaybackLengthChanged(int seconds);
    void ttsVoiceChanged(QString voiceDisplayName);
    void ttsVoicesChanged();
    void ttsVoicesLoadingChanged(bool loading);
    void audioCueEventStatePlaybackFilepathChanged(AudioCuesManager::AudioCueEventType event, QString audioFilePath);
    void audioCueEventStateIsDefaultChanged(AudioCuesManager::AudioCueEventType event, bool isDefault);
    void audioCueEventStateChanged(AudioCuesManager::AudioCueEventType event, AudioCuesManager::EventCueState state);
    void audioCueEventPlaybackDurationExceeded(AudioCuesManager::AudioCueEventType event, bool exceeded);
    void audioCueEventDurationExceeded(AudioCuesManager::AudioCueEventType event, bool exceeded);
    void audioCueEventMediaStateChanged(AudioCuesManager::AudioCueEventType event, CuePlayer::State state);

public slots:
    void speakText(const QString &text, bool immediate = false);
    void stopSpeaking();
    // A participant's cue: waits for the participant's display name when it
    // and the last argument are both empty, then plays with the name last.
    void play(AudioCuesManager::AudioCueEventType event, const QStringList &args,
              Tavri::RealmUserInterface *participantIdentity);
    void play(AudioCuesManager::AudioCueEventType event, const QStringList &args = QStringList(),
              bool checkCanPlay = true);

protected slots:
    // `device` is the voice service's Device: (display name, id).
    void onRenderDeviceChanged(const QPair<QString, QString> &device);
    void killTimers();
    void onLocalUserAudioEnabled(bool unmuted);
    void onConversationParticipantAdded(Tavri::IdentityRealmInterface *identityRealm, const QString &conversationID,
                                        const QString &participantUUID);
    void onConversationParticipantRemoved(Tavri::IdentityRealmInterface *identityRealm, const QString &conversationID,
                                          const QString &participantUUID,
                                          Tavri::IdentityRealmInterface::ConversationDisconnectReasonCode reasonCode,
                                          const QString &reasonMsg);
    void onConversationDisconnected(Tavri::IdentityRealmInterface *identityRealm, const QString &conversationID,
                                    Tavri::IdentityRealmInterface::ConversationDisconnectReasonCode reasonCode,
                                    const QString &reason);
    void onConversationTextMessageReceived(Tavri::IdentityRealmInterface *identityRealm, const QString &conversationID,
                                           const QString &senderUUID, const QString &receiverUUID,
                                           const QString &messageText, const QDateTime &sentAt);
    void onNotificationReceived(const QString &notificationUID, const QString &fromUserUID, const QString &fromUserName,
                                const QString &channelUID, const QString &channelDisplayName,
                                const QString &notificationTypeStr, const QString &notificationStateStr,
                                const QDateTime &sentAt, const QString &customMessage, const QString &customAction,
                                const QString &userEmail);
    void onContactPresenceStateChanged(Tavri::RealmUserInterface::PresenceState state);
    void onLocalUserContactAdded(Contact *contact);
    void onLocalUserContactRemoved(Contact *contact);
    void onParticipantDisplayNameUpdated(const QString &displayName);
    void onMediaStatusChanged(CuePlayer::MediaStatus status);
    void onMediaPositionChanged(qint64 position);
    void onMediaStateChanged(CuePlayer::State state);
    void onMediaDurationChanged(qint64 duration);
    void onStyleAudioPropertyChanged();
    void onVoicesListed();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    struct PendingCue {
        AudioCueEventType event;
        QStringList args;
    };

    void connectServices();
    // The built-in realm's conversation for the id unless it is a private
    // chat; null for those and for an empty id.
    static Conversation *channelConversation(const QString &conversationID);
    // True when players can be made: a factory is installed, or the media
    // module is loaded (waiting for it when it is still loading). Says once
    // why when the module cannot be loaded.
    static bool canMakePlayers();
    // The player of `event`, made and wired when it has none. Only once
    // canMakePlayers() said yes.
    CuePlayer *ensurePlayer(AudioCueEventType event);
    // Where cue sounds can go, as last probed.
    enum class SoundOutput { Unknown, SoundServer, SoundCardOnly, None };

    // The event whose player sent the current signal; -1 when unknown.
    int senderEvent() const;
    int eventOf(QObject *player) const;
    // False when the event's player holds a sound it cannot read; then the
    // event's default sound plays instead, when it is another one.
    bool checkMediaState(AudioCueEventType event);
    // Loads the event's sound and plays it.
    void playSound(AudioCueEventType event);
    // Lets go of the player's sound once it stopped, so that it holds no
    // stream on the sound server while idle.
    void releaseWhenStopped(CuePlayer *player);
    void onMediaError(CuePlayer *player);
    // Probes where sounds can go and says so when that changed; false when
    // nowhere.
    bool checkSoundOutput();
    // The PulseAudio socket the sound libraries connect to; empty when the
    // server is not a local socket.
    static QString pulseAudioSocket();
    static SoundOutput probeSoundOutput();
    // Room the sound libraries' generated code takes in its folder.
    static constexpr int kGeneratedCodeBytes = 64 * 1024;
    // The folder where the sound libraries would map their generated code,
    // when it cannot take it; empty when it can.
    static QString generatedCodeFolder();
    // Before the first player: makes the sound libraries use their built-in
    // code when the folder for generated code is full, and says so once.
    static void guardGeneratedCode();
    void speakCue(AudioCueEventType event, const QStringList &args);
    // Makes the speech queue for the voice setTTSVoice() was last given.
    void applyPendingVoice();
    // Whether the speech queue exists and may speak at the current volume.
    bool canSpeak() const;
    void readStyleDefaults(QObject *style);
    void fillDefaultFiles();
    void forgetPendingParticipant(QObject *participant);
    void forgetContact(QObject *contact);
    static QString urlForLog(const QUrl &url);

    bool m_initialized = false;
    bool m_textToSpeechAvailable = false;
    quint16 m_volume = 35;
    bool m_mainViewVisible = false;
    bool m_playOnlyMinimized = false;
    QHash<int, EventCueState> m_cueStates;
    QHash<int, QString> m_customFiles;
    QHash<int, QString> m_defaultFiles;
    QHash<int, CuePlayer *> m_players;
    QHash<int, QString> m_defaultTexts;
    QMap<QString, int> m_pendingKeys;
    QMap<int, QString> m_keyTimers;
    QMap<QObject *, PendingCue> m_pendingParticipantCues;
    int m_startupTimerId = 0;
    QSpeechManager *m_speech = nullptr;
    // A voice chosen before the voices were listed.
    QString m_pendingVoice;
    bool m_voicePending = false;
    QPointer<QObject> m_style;
    SoundOutput m_soundOutput = SoundOutput::Unknown;
    // Player failures already logged, by their text.
    QSet<QString> m_reportedErrors;
    // Each contact's presence as last announced, so that a contact that
    // reports the same presence again is not announced again.
    QHash<QObject *, Tavri::RealmUserInterface::PresenceState> m_contactPresence;
};
