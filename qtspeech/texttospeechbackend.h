#pragma once

// Speaks through Qt's text-to-speech engines. The engine is the first of the
// given names that answers and has a voice (by default "speechd", the user's
// speech-dispatcher voices, then "flite", built in); it is always named, since
// the order in which Qt lists engines varies. Qt cannot choose an audio
// output, so speech stays on the default one.
//
// Every engine runs on a thread of its own (SpeechEngineThread), opened once
// and shared by every speaker: the calling thread never waits for an engine,
// except in the factory's voices(), which waits for each engine a bounded
// time. A speech-dispatcher that does not answer within answerTimeoutMs is
// left behind and the next engine is tried. The factory
// remembers the engine that its voices() chose and the voices it listed, so a
// speaker made afterwards opens that engine and selects its voice without
// listing anything.

#include "speechbackend.h"

#include <QStringList>
#include <QTextToSpeech>

namespace QtSpeech_v1 {

class SpeechEngineThread;

class TextToSpeechBackend : public SpeechBackend
{
    Q_OBJECT

public:
    // How long speech-dispatcher (its daemon, or the engine where the daemon
    // is not running yet) has to answer before the next engine is tried
    // (10000 ms). A daemon on a loaded machine, as at a desktop's start, can
    // take seconds to answer a greeting; one given up is not tried again in
    // this process, so its time is generous rather than tight.
    static int answerTimeoutMs();
    // How long an engine whose daemon answered, or one in the process
    // (Flite), has to open, and then to list each language's voices: a large
    // voice set takes a while, longer still on a busy machine, so listing
    // goes on as long as languages keep coming; a broken daemon, which
    // answers nothing more, is left after this long (30000 ms).
    static int listTimeoutMs();
    // How long the engine of a speech-dispatcher that answered has to open:
    // it lists every voice of every module as it opens, and on a loaded
    // machine a large voice set takes a while (120000 ms).
    static int openTimeoutMs();
    static void setOpenTimeout(int openMs);
    // Replaces both times for the rest of the process: a test that needs the
    // real daemon's voices on a busy machine gives it longer.
    static void setTimeouts(int answerMs, int listMs);

    static QStringList defaultEngines();
    // A factory over the first working engine of `engines`. voices() blocks
    // for the times above for each engine (call it off the GUI thread)
    // and throws QtSpeech::Error when none works; create() uses the engine
    // voices() chose (choosing it first, the same way, when none was) and
    // throws when there is none.
    static QtSpeech::BackendFactory factory(const QStringList &engines = defaultEngines());

    // Speaks with the process's engine `engineName` (opening it on a thread
    // of its own when it is not open yet) in `voice`, which must be one the
    // engine listed; the null voice leaves the engine's current one. Returns
    // at once. Flite speaks at full volume only (see setVolume()).
    TextToSpeechBackend(const QString &engineName, const QtSpeech::VoiceName &voice);
    ~TextToSpeechBackend() override;

    QtSpeech::VoiceName voice() const override;
    void say(const QString &text) override;
    void stop() override;
    // True only for the empty name, the default output.
    bool setOutputDevice(const QString &name) override;
    // The loudness of the texts said from now on; Flite's stays full, as its
    // sound output fails at any other.
    void setVolume(double volume) override;

private slots:
    void onEngineStateChanged(int state);

private:
    SpeechEngineThread *m_engine;
    QtSpeech::VoiceName m_voice;
    double m_volume = 1.0;
    // The engine plays at full volume whatever is asked.
    bool m_volumeFixed;
    // The engine's volume for a person's full volume.
    double m_volumeScale;
    QTextToSpeech::State m_state = QTextToSpeech::Ready;
    // A text was handed over and its end not yet reported.
    bool m_pending = false;
};

} // namespace QtSpeech_v1
