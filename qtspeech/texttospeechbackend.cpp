// Speaks through Qt's text-to-speech engines, each on a thread of its own.

#include "texttospeechbackend.h"

#include "speechdprobe.h"
#include "speechenginethread.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QLocale>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QVoice>

#include <atomic>
#include <memory>

namespace QtSpeech_v1 {

namespace {

std::atomic<int> s_answerTimeoutMs{10000};
std::atomic<int> s_listTimeoutMs{30000};
std::atomic<int> s_openTimeoutMs{120000};

// "language/name". The engine lists the voices of languages that Qt does not
// know under the C locale, whose BCP 47 name would read English: those are
// named by "C", which selects that locale again.
QString voiceId(const QLocale &locale, const QVoice &voice)
{
    const QString language = locale.language() == QLocale::C ? QStringLiteral("C") : locale.bcp47Name();
    return language + QLatin1Char('/') + voice.name();
}

// What an engine told about itself: its default voice and every voice of
// every language, each name once.
struct EngineReport {
    QTextToSpeech::State state = QTextToSpeech::BackendError;
    QtSpeech::VoiceName defaultVoice;
    QList<QtSpeech::VoiceName> voices;
    // Raised for each language listed: the engine is still answering.
    std::atomic<int> progress{0};
};

void readEngine(QTextToSpeech &engine, EngineReport &report)
{
    report.state = engine.state();
    if (report.state == QTextToSpeech::BackendError)
        return;
    if (!engine.voice().name().isEmpty())
        report.defaultVoice = {voiceId(engine.locale(), engine.voice()), engine.voice().name()};
    QSet<QString> names;
    for (const QLocale &locale : engine.availableLocales()) {
        engine.setLocale(locale);
        for (const QVoice &voice : engine.availableVoices()) {
            if (!names.contains(voice.name())) {
                names.insert(voice.name());
                report.voices.append({voiceId(locale, voice), voice.name()});
            }
        }
        ++report.progress;
    }
}

// The engine a factory speaks with, once chosen.
struct EngineChoice {
    bool chosen = false;
    QString engine; // empty when no engine works
    QtSpeech::VoiceName defaultVoice;
    QList<QtSpeech::VoiceName> voices;
};

// Opens the engines in order, each on a thread of its own, until one answers
// in time and has a voice. Blocks for at most the backend's times per engine.
EngineChoice chooseEngine(const QStringList &engines)
{
    const QStringList available = QTextToSpeech::availableEngines();
    for (const QString &name : engines) {
        if (!available.contains(name))
            continue;
        // An engine in the process (Flite) has no daemon that could be dead:
        // it can only be slow, as on a busy machine, and is given the long
        // time. Giving it up would leave nothing to speak with.
        int timeoutMs = TextToSpeechBackend::listTimeoutMs();
        // The first stretch of the listing; none: as long as the others.
        int openTimeoutMs = -1;
        if (name == QLatin1String("speechd")) {
            switch (SpeechdProbe::probe(TextToSpeechBackend::answerTimeoutMs())) {
            case SpeechdProbe::Silent:
                qWarning() << "TextToSpeechBackend: speech engine" << name << "does not answer within"
                           << TextToSpeechBackend::answerTimeoutMs() << "ms; trying the next";
                continue;
            case SpeechdProbe::Answers:
                // Its daemon is alive; listing a large voice set takes longer,
                // as long as the daemon keeps answering. Qt's engine lists
                // every voice of every module as it opens or is first asked
                // for its languages, which tells nothing of its progress: on
                // a loaded machine that alone has taken over 30 s (13,362
                // voices), so that first stretch has a time of its own.
                openTimeoutMs = TextToSpeechBackend::openTimeoutMs();
                break;
            case SpeechdProbe::NotRunning:
            case SpeechdProbe::Unknown:
                // libspeechd may start a daemon; it gets the short time.
                timeoutMs = TextToSpeechBackend::answerTimeoutMs();
                break;
            }
        }
        // Shared with the engine's thread, which may finish after a time-out.
        const auto report = std::make_shared<EngineReport>();
        SpeechEngineThread *host = SpeechEngineThread::shared(name);
        QElapsedTimer waited;
        waited.start();
        const bool answered = host->run([report](QTextToSpeech *engine) { readEngine(*engine, *report); }, timeoutMs,
                                        &report->progress, openTimeoutMs);
        if (!answered || report->state == QTextToSpeech::BackendError)
            host->abandon();
        if (!answered) {
            // How long it was waited for: the first stretch and each later
            // one without progress have times of their own.
            qWarning().noquote() << QStringLiteral(
                                        "TextToSpeechBackend: speech engine \"%1\" stopped answering after"
                                        " %2 ms of listing its voices (%3 languages listed); trying the next")
                                        .arg(name)
                                        .arg(waited.elapsed())
                                        .arg(report->progress.load());
        } else if (report->state == QTextToSpeech::BackendError) {
            qWarning() << "TextToSpeechBackend: speech engine" << name << "does not work";
        } else if (report->voices.isEmpty()) {
            qWarning() << "TextToSpeechBackend: speech engine" << name << "has no voice";
        } else {
            return EngineChoice{true, name, report->defaultVoice, report->voices};
        }
    }
    return EngineChoice{true, QString(), {}, {}};
}

// Selects the voice `id` names ("language/name") unless it is selected
// already: one language is asked for its voices, nothing is listed. The
// engine is shared, so each speaker makes its voice current before it speaks.
void selectVoice(QTextToSpeech &engine, const QString &id)
{
    static const char *const selectedProperty = "tavriVoiceId";
    if (id.isEmpty() || engine.property(selectedProperty).toString() == id)
        return;
    engine.setProperty(selectedProperty, id);
    const int slash = id.indexOf(QLatin1Char('/'));
    engine.setLocale(QLocale(id.left(slash)));
    const QString name = id.mid(slash + 1);
    for (const QVoice &voice : engine.availableVoices()) {
        if (voice.name() == name) {
            engine.setVoice(voice);
            return;
        }
    }
    qWarning() << "TextToSpeechBackend: the engine no longer has the voice" << id;
}

} // namespace

int TextToSpeechBackend::answerTimeoutMs()
{
    return s_answerTimeoutMs.load();
}

int TextToSpeechBackend::listTimeoutMs()
{
    return s_listTimeoutMs.load();
}

int TextToSpeechBackend::openTimeoutMs()
{
    return s_openTimeoutMs.load();
}

void TextToSpeechBackend::setOpenTimeout(int openMs)
{
    s_openTimeoutMs.store(openMs);
}

void TextToSpeechBackend::setTimeouts(int answerMs, int listMs)
{
    s_answerTimeoutMs.store(answerMs);
    s_listTimeoutMs.store(listMs);
}

QStringList TextToSpeechBackend::defaultEngines()
{
    return {QStringLiteral("speechd"), QStringLiteral("flite")};
}

QtSpeech::BackendFactory TextToSpeechBackend::factory(const QStringList &engines)
{
    struct Shared {
        QMutex mutex;
        EngineChoice choice;
    };
    const auto shared = std::make_shared<Shared>();
    const QString noEngine = QStringLiteral("no speech engine available");

    QtSpeech::BackendFactory factory;
    factory.voices = [engines, shared, noEngine] {
        const EngineChoice choice = chooseEngine(engines);
        {
            QMutexLocker lock(&shared->mutex);
            shared->choice = choice;
        }
        if (choice.engine.isEmpty())
            throw QtSpeech::Error{noEngine};
        return choice.voices;
    };
    factory.create = [engines, shared, noEngine](const QtSpeech::VoiceName &voice) -> std::unique_ptr<SpeechBackend> {
        EngineChoice choice;
        {
            QMutexLocker lock(&shared->mutex);
            choice = shared->choice;
        }
        if (!choice.chosen) {
            choice = chooseEngine(engines);
            QMutexLocker lock(&shared->mutex);
            shared->choice = choice;
        }
        if (choice.engine.isEmpty())
            throw QtSpeech::Error{noEngine};
        // The voice is looked up among those listed: by its id, else by name.
        QtSpeech::VoiceName spoken = choice.defaultVoice;
        if (!voice.id.isEmpty() || !voice.name.isEmpty()) {
            bool found = false;
            for (const QtSpeech::VoiceName &known : qAsConst(choice.voices)) {
                if (voice.id.isEmpty() ? known.name == voice.name : known.id == voice.id) {
                    spoken = known;
                    found = true;
                    break;
                }
            }
            if (!found)
                qWarning() << "TextToSpeechBackend: voice" << voice.name << voice.id
                           << "not found; the engine's default voice speaks";
        }
        return std::make_unique<TextToSpeechBackend>(choice.engine, spoken);
    };
    return factory;
}

TextToSpeechBackend::TextToSpeechBackend(const QString &engineName, const QtSpeech::VoiceName &voice)
    : m_engine(SpeechEngineThread::shared(engineName))
    , m_voice(voice)
    // Qt's Flite engine plays through Qt Multimedia, whose PulseAudio output
    // refuses every write once its volume is other than full (and the
    // process aborts as it ends): Flite speaks at full volume.
    , m_volumeFixed(engineName == QLatin1String("flite"))
    // The speech daemon's volume scales its synthesiser's loudness linearly
    // from silence to twice its normal level, at the top of the scale, where
    // the sound is driven to full scale and clips. Its normal level, at half
    // the scale, peaks about 6 dB above the program's cue sounds (which peak
    // at -8 dB of full scale); a quarter of the scale peaks where they do.
    // So a person's full volume is that quarter, and at any volume speech is
    // about as loud as a cue.
    , m_volumeScale(engineName == QLatin1String("speechd") ? 0.25 : 1.0)
{
    connect(m_engine, &SpeechEngineThread::stateChanged, this, &TextToSpeechBackend::onEngineStateChanged);
    // The engine is shared and its thread runs on its own: it may have
    // reported its state (a failure as it opened, say) before this speaker
    // connected, and would not report it again.
    m_state = m_engine->state();
}

TextToSpeechBackend::~TextToSpeechBackend() = default;

QtSpeech::VoiceName TextToSpeechBackend::voice() const
{
    return m_voice;
}

void TextToSpeechBackend::say(const QString &text)
{
    if (m_state == QTextToSpeech::BackendError) {
        // A failed engine (its daemon gone, say) reports no further states;
        // report the text done, later, so that nobody waits for it.
        qWarning() << "TextToSpeechBackend: the speech engine has failed; not speaking" << text;
        QMetaObject::invokeMethod(this, &SpeechBackend::finished, Qt::QueuedConnection);
        return;
    }
    m_pending = true;
    const QString id = m_voice.id;
    const double volume = m_volume * m_volumeScale;
    const bool volumeFixed = m_volumeFixed;
    m_engine->post([id, volume, volumeFixed, text](QTextToSpeech *engine) {
        selectVoice(*engine, id);
        if (!volumeFixed)
            engine->setVolume(volume);
        engine->say(text);
    });
}

void TextToSpeechBackend::stop()
{
    m_engine->post([](QTextToSpeech *engine) { engine->stop(); });
}

bool TextToSpeechBackend::setOutputDevice(const QString &name)
{
    return name.isEmpty();
}

void TextToSpeechBackend::setVolume(double volume)
{
    // Applied with each text, as the engine is shared.
    if (m_volumeFixed && volume != m_volume && !qFuzzyCompare(volume, 1.0))
        qWarning() << "TextToSpeechBackend: this speech engine speaks at full volume only, not at" << volume;
    m_volume = volume;
}

void TextToSpeechBackend::onEngineStateChanged(int state)
{
    m_state = QTextToSpeech::State(state);
    if (!m_pending)
        return;
    if (m_state == QTextToSpeech::BackendError) {
        // Report the text as done all the same, so that nobody waits for it.
        qWarning() << "TextToSpeechBackend: the speech engine failed while speaking";
    } else if (m_state != QTextToSpeech::Ready) {
        return;
    }
    m_pending = false;
    emit finished();
}

} // namespace QtSpeech_v1
