// The Settings → SOUNDS page with the machine's own speech engines, as a
// user opens it: the time from opening the page to its first frame, to its
// voice list filled, and the longest the GUI thread was held meanwhile; and
// at sign-in, the longest the GUI thread is held while the stored voice is
// applied. Each figure is one row "series,size,seconds,rate" on the standard
// output, the size being the number of voices listed.
//
//   bench_soundspage page      open the page (voices not listed before)
//   bench_soundspage signin    apply a stored voice, as sign-in does
//   bench_soundspage idle      the same meter for 1.5 s with no speech at all:
//                              how long a busy machine holds the thread anyway
//
// The engines are the machine's: SPEECHD_ADDRESS picks the speech-dispatcher
// (scripts/bench starts one of its own), Flite otherwise. Every run must be a
// process of its own, since the voices are listed once per process.

#include "audiocuesmanager.h"
#include "cuesettingsfakes.h"
#include "fakemediaservice.h"
#include "qmltestview.h"
#include "speechdleaks.h"
#include "storagemanager.h"
#include "stylemanager.h"
#include "tavriapplication.h"
#include "testenvironment.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

namespace {

FILE *g_results = nullptr;

void row(const char *series, int size, double seconds)
{
    std::fprintf(g_results, "%s,%d,%.9f,%.1f\n", series, size, seconds, seconds > 0 ? 1.0 / seconds : 0.0);
    std::fflush(g_results);
}

// The longest time the GUI thread went without running a 1 ms timer, between
// start() and the last stop().
class BlockMeter : public QObject
{
public:
    void start()
    {
        m_longestNs = 0;
        m_since.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
    }
    void stop()
    {
        tick();
        m_timer.stop();
    }
    double longestSeconds() const { return m_longestNs / 1e9; }

private:
    void tick()
    {
        m_longestNs = qMax(m_longestNs, m_since.nsecsElapsed());
        m_since.restart();
    }

    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longestNs = 0;
};

} // namespace

// What the page reads of the application: the voices and the current voice,
// relayed from the cue manager as the application relays them.
class BenchApp : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString languageUpdatedString READ empty CONSTANT)
    Q_PROPERTY(QString soundsDirPath READ empty CONSTANT)
    Q_PROPERTY(QStringList ttsVoices READ ttsVoices NOTIFY ttsVoicesChanged)
    Q_PROPERTY(bool ttsVoicesLoading READ ttsVoicesLoading NOTIFY ttsVoicesLoadingChanged)
    Q_PROPERTY(QString currentTTSVoice READ currentTTSVoice NOTIFY currentTTSVoiceChanged)

public:
    explicit BenchApp(AudioCuesManager *cues)
        : m_cues(cues)
    {
        connect(cues, &AudioCuesManager::ttsVoicesChanged, this, &BenchApp::ttsVoicesChanged);
        connect(cues, &AudioCuesManager::ttsVoicesLoadingChanged, this, &BenchApp::ttsVoicesLoadingChanged);
        connect(cues, &AudioCuesManager::ttsVoiceChanged, this, &BenchApp::currentTTSVoiceChanged);
    }
    QString empty() const { return QString(); }
    QStringList ttsVoices() const { return m_cues->getAvailableTTSVoices(); }
    bool ttsVoicesLoading() const { return m_cues->ttsVoicesLoading(); }
    QString currentTTSVoice() const { return m_cues->getTTSVoice(); }
    Q_INVOKABLE void trackEvent(const QString &, const QString &, const QStringList &) {}
    Q_INVOKABLE void setTTSVoice(const QString &voice) { m_cues->setTTSVoice(voice); }
    Q_INVOKABLE QStringList getAvailableTTSVoices() const { return ttsVoices(); }

signals:
    void ttsVoicesChanged();
    void ttsVoicesLoadingChanged(bool loading);
    void currentTTSVoiceChanged(QString voiceName);

private:
    AudioCuesManager *m_cues;
};

static int openPage(AudioCuesManager &cues)
{
    Q_INIT_RESOURCE(tavri);
    TavriApplication::registerQmlTypes();
    if (!StyleManager::getInstance(QmlTestView::sharedEngine())->style())
        return 1;
    BenchApp app(&cues);
    cuesettingstest::FakeStorageManager storage;
    cuesettingstest::FakeFilePicker picker;
    QmlTestView view;
    view.setContextObject(QStringLiteral("tones"), &cues);
    view.setContextObject(QStringLiteral("mainApp"), &app);
    view.setContextObject(QStringLiteral("storageManager"), &storage);
    view.setContextObject(QStringLiteral("filePicker"), &picker);

    QElapsedTimer clock;
    qint64 drawnNs = -1;
    qint64 filledNs = -1;
    BlockMeter meter;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        if (drawnNs < 0)
            drawnNs = clock.nsecsElapsed();
    });
    QObject::connect(&app, &BenchApp::ttsVoicesChanged, &view, [&] {
        if (view.find(QStringLiteral("voiceCombo")) && filledNs < 0)
            filledNs = clock.nsecsElapsed();
    });
    clock.start();
    if (!view.load(QUrl(QStringLiteral("qrc:/QML/qml/tavri/settings/SettingsTTSWindow.qml"))))
        return 1;
    if (drawnNs < 0) {
        QSignalSpy drawn(&view, &QQuickWindow::frameSwapped);
        if (!drawn.wait(10000))
            return 1;
    }
    // The page is up; from here on, what holds the GUI thread is the voice
    // list arriving and being shown.
    meter.start();
    if (filledNs < 0 && !view.find(QStringLiteral("voiceCombo"))) {
        QSignalSpy filled(&app, &BenchApp::ttsVoicesChanged);
        if (!filled.wait(120000))
            return 1;
    }
    if (filledNs < 0)
        filledNs = clock.nsecsElapsed();
    // The filled list drawn.
    view.update();
    QSignalSpy redrawn(&view, &QQuickWindow::frameSwapped);
    if (!redrawn.wait(10000))
        return 1;
    meter.stop();
    const int voices = cues.getAvailableTTSVoices().size();
    row("sounds.drawn", voices, drawnNs / 1e9);
    row("sounds.voices", voices, filledNs / 1e9);
    row("sounds.block", voices, meter.longestSeconds());
    return 0;
}

static int signIn(AudioCuesManager &cues)
{
    // The stored voice: the one named, else English, as speech-dispatcher's
    // espeak-ng names it.
    QString voice = qEnvironmentVariable("TAVRI_BENCH_VOICE");
    if (voice.isEmpty())
        voice = QStringLiteral("English (Great Britain)");
    QSignalSpy applied(&cues, &AudioCuesManager::ttsVoiceChanged);
    BlockMeter meter;
    meter.start();
    QElapsedTimer clock;
    clock.start();
    cues.setTTSVoice(voice);
    if (applied.isEmpty() && !applied.wait(120000))
        return 1;
    const double seconds = clock.nsecsElapsed() / 1e9;
    meter.stop();
    const int voices = cues.getAvailableTTSVoices().size();
    row("signin.voice", voices, seconds);
    row("signin.block", voices, meter.longestSeconds());
    return 0;
}

static int idle()
{
    BlockMeter meter;
    meter.start();
    QTimer end;
    end.setSingleShot(true);
    QSignalSpy ended(&end, &QTimer::timeout);
    end.start(1500);
    if (!ended.wait(10000))
        return 1;
    meter.stop();
    row("idle.block", 0, meter.longestSeconds());
    return 0;
}

int main(int argc, char *argv[])
{
    tavritest::TestEnvironment environment;
    g_results = fdopen(dup(fileno(stdout)), "w");
    if (!g_results || !freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
        return 2;
    QGuiApplication application(argc, argv);
    AudioCuesManager::setMediaPlayerFactory(&FakeMediaService::newPlayer);
    AudioCuesManager cues;
    cues.init();
    const QString mode = application.arguments().value(1);
    int result = 2;
    if (mode == QLatin1String("page"))
        result = openPage(cues);
    else if (mode == QLatin1String("signin"))
        result = signIn(cues);
    else if (mode == QLatin1String("idle"))
        result = idle();
    if (result != 0)
        std::fprintf(g_results, "error: %s,0,0,0\n", qPrintable(mode));
    return result;
}

#include "bench_soundspage.moc"
#include "moc_cuesettingsfakes.cpp"
