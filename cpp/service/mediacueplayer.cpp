// MediaCuePlayer: a cue player over a QMediaPlayer.

#include "mediacueplayer.h"

#include <QAudioOutputSelectorControl>
#include <QDebug>
#include <QMediaPlayer>
#include <QMediaService>

// The values pass between the two as they are.
static_assert(int(CuePlayer::StoppedState) == int(QMediaPlayer::StoppedState)
                  && int(CuePlayer::PlayingState) == int(QMediaPlayer::PlayingState)
                  && int(CuePlayer::PausedState) == int(QMediaPlayer::PausedState),
              "CuePlayer::State follows QMediaPlayer::State");
static_assert(int(CuePlayer::UnknownMediaStatus) == int(QMediaPlayer::UnknownMediaStatus)
                  && int(CuePlayer::NoMedia) == int(QMediaPlayer::NoMedia)
                  && int(CuePlayer::LoadingMedia) == int(QMediaPlayer::LoadingMedia)
                  && int(CuePlayer::LoadedMedia) == int(QMediaPlayer::LoadedMedia)
                  && int(CuePlayer::StalledMedia) == int(QMediaPlayer::StalledMedia)
                  && int(CuePlayer::BufferingMedia) == int(QMediaPlayer::BufferingMedia)
                  && int(CuePlayer::BufferedMedia) == int(QMediaPlayer::BufferedMedia)
                  && int(CuePlayer::EndOfMedia) == int(QMediaPlayer::EndOfMedia)
                  && int(CuePlayer::InvalidMedia) == int(QMediaPlayer::InvalidMedia),
              "CuePlayer::MediaStatus follows QMediaPlayer::MediaStatus");
static_assert(int(CuePlayer::NoError) == int(QMediaPlayer::NoError)
                  && int(CuePlayer::ResourceError) == int(QMediaPlayer::ResourceError)
                  && int(CuePlayer::FormatError) == int(QMediaPlayer::FormatError)
                  && int(CuePlayer::NetworkError) == int(QMediaPlayer::NetworkError)
                  && int(CuePlayer::AccessDeniedError) == int(QMediaPlayer::AccessDeniedError)
                  && int(CuePlayer::ServiceMissingError) == int(QMediaPlayer::ServiceMissingError)
                  && int(CuePlayer::MediaIsPlaylist) == int(QMediaPlayer::MediaIsPlaylist),
              "CuePlayer::Error follows QMediaPlayer::Error");

MediaCuePlayer::MediaCuePlayer(QMediaPlayer *player, QObject *parent)
    : CuePlayer(parent)
    , m_player(player ? player : new QMediaPlayer)
{
    m_player->setParent(this);
    connect(m_player, &QMediaPlayer::stateChanged, this,
            [this](QMediaPlayer::State state) { emit stateChanged(State(state)); });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) { emit mediaStatusChanged(MediaStatus(status)); });
    connect(m_player, &QMediaPlayer::positionChanged, this, &CuePlayer::positionChanged);
    connect(m_player, &QMediaPlayer::durationChanged, this, &CuePlayer::durationChanged);
    connect(m_player, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), this,
            [this](QMediaPlayer::Error error) { emit errorOccurred(Error(error)); });
}

MediaCuePlayer::~MediaCuePlayer()
{
    // Its signals would reach this player half destroyed.
    m_player->disconnect(this);
}

QUrl MediaCuePlayer::source() const
{
    return m_player->media().request().url();
}

void MediaCuePlayer::setSource(const QUrl &url)
{
    m_player->setMedia(url.isEmpty() ? QMediaContent() : QMediaContent(url));
}

void MediaCuePlayer::play()
{
    m_player->play();
}

void MediaCuePlayer::stop()
{
    m_player->stop();
}

CuePlayer::State MediaCuePlayer::state() const
{
    return State(m_player->state());
}

CuePlayer::MediaStatus MediaCuePlayer::mediaStatus() const
{
    return MediaStatus(m_player->mediaStatus());
}

CuePlayer::Error MediaCuePlayer::error() const
{
    return Error(m_player->error());
}

QString MediaCuePlayer::errorString() const
{
    return m_player->errorString();
}

qint64 MediaCuePlayer::position() const
{
    return m_player->position();
}

void MediaCuePlayer::setPosition(qint64 position)
{
    m_player->setPosition(position);
}

qint64 MediaCuePlayer::duration() const
{
    return m_player->duration();
}

void MediaCuePlayer::setVolume(int volume)
{
    m_player->setVolume(volume);
}

void MediaCuePlayer::setNotifyInterval(int milliseconds)
{
    m_player->setNotifyInterval(milliseconds);
}

void MediaCuePlayer::logOutputDevices() const
{
    QMediaService *service = m_player->service();
    if (!service)
        return;
    QMediaControl *control = service->requestControl(QAudioOutputSelectorControl_iid);
    auto *selector = qobject_cast<QAudioOutputSelectorControl *>(control);
    if (!selector) {
        if (control)
            service->releaseControl(control);
        return;
    }
    const QList<QString> outputs = selector->availableOutputs();
    qDebug() << "AudioCuesManager::play"
             << "... current device:" << selector->activeOutput();
    qDebug() << "AudioCuesManager::play"
             << "... default device:" << selector->defaultOutput();
    qDebug() << "AudioCuesManager::play"
             << "... available devices:" << outputs;
    for (const QString &output : outputs)
        qDebug() << "AudioCuesManager::play"
                 << "..." << output << selector->outputDescription(output);
    service->releaseControl(control);
}
