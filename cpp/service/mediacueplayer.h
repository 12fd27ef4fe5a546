#pragma once

// MediaCuePlayer: a cue player over a QMediaPlayer, which it keeps as its
// child and whose calls and signals it passes on as they are.
//
// Built into the module tavrimedia, with the module's one entry point
// tavriMakeCuePlayer(parent) (tavrimedia.cpp): the audio cue manager loads
// the module when it goes live, so that Qt Multimedia is mapped only then.
// The tests build it into their support library too, over a QMediaPlayer of
// their fake media service.

#include "cueplayer.h"

class QMediaPlayer;

class MediaCuePlayer : public CuePlayer
{
    Q_OBJECT

public:
    // Plays through `player`, which becomes its child; a new QMediaPlayer
    // when null.
    explicit MediaCuePlayer(QMediaPlayer *player = nullptr, QObject *parent = nullptr);
    ~MediaCuePlayer() override;

    QUrl source() const override;
    void setSource(const QUrl &url) override;
    void play() override;
    void stop() override;
    State state() const override;
    MediaStatus mediaStatus() const override;
    Error error() const override;
    QString errorString() const override;
    qint64 position() const override;
    void setPosition(qint64 position) override;
    qint64 duration() const override;
    void setVolume(int volume) override;
    void setNotifyInterval(int milliseconds) override;
    void logOutputDevices() const override;

private:
    QMediaPlayer *m_player;
};
