#pragma once

// CuePlayer: what the audio cue manager asks of the player of one event's
// sound - load a sound by URL, play it, stop it, start it over, its volume -
// and what the player reports back: its state, how far the sound loaded, its
// position and length, and a failure with its reason.
//
// The players themselves play through Qt Multimedia and live in a module of
// their own (MediaCuePlayer, in tavrimedia), which the manager loads when it
// goes live: the program maps Qt Multimedia and the sound libraries it needs
// only once a cue can sound. The module reaches this class's meta-object and
// signals in the program, which exports them for that (cpp/CMakeLists.txt).
//
// The enumerations have the values of QMediaPlayer's: QML compares the
// playback state with numbers (0 is stopped).

#include <QObject>
#include <QUrl>

class CuePlayer : public QObject
{
    Q_OBJECT

public:
    enum State { StoppedState = 0, PlayingState = 1, PausedState = 2 };
    Q_ENUM(State)

    enum MediaStatus {
        UnknownMediaStatus = 0,
        NoMedia = 1,
        LoadingMedia = 2,
        LoadedMedia = 3,
        StalledMedia = 4,
        BufferingMedia = 5,
        BufferedMedia = 6,
        EndOfMedia = 7,
        InvalidMedia = 8
    };
    Q_ENUM(MediaStatus)

    enum Error {
        NoError = 0,
        ResourceError = 1,
        FormatError = 2,
        NetworkError = 3,
        AccessDeniedError = 4,
        ServiceMissingError = 5,
        MediaIsPlaylist = 6
    };
    Q_ENUM(Error)

    // Inline, so that the module has them without the program's core.
    explicit CuePlayer(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
    ~CuePlayer() override = default;

    // The sound last loaded; empty when it holds none.
    virtual QUrl source() const = 0;
    // Loads a sound, stopping the one playing; an empty URL lets go of the
    // sound held, and with it of its stream on the sound server.
    virtual void setSource(const QUrl &url) = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual State state() const = 0;
    virtual MediaStatus mediaStatus() const = 0;
    virtual Error error() const = 0;
    virtual QString errorString() const = 0;
    // In milliseconds.
    virtual qint64 position() const = 0;
    virtual void setPosition(qint64 position) = 0;
    virtual qint64 duration() const = 0;
    // 0 to 100.
    virtual void setVolume(int volume) = 0;
    // How often positionChanged() comes while a sound plays.
    virtual void setNotifyInterval(int milliseconds) = 0;
    // Logs the sound outputs the player can play to and the one it uses.
    virtual void logOutputDevices() const = 0;

signals:
    void stateChanged(CuePlayer::State state);
    void mediaStatusChanged(CuePlayer::MediaStatus status);
    void positionChanged(qint64 position);
    void durationChanged(qint64 duration);
    void errorOccurred(CuePlayer::Error error);
};
