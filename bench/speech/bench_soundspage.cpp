// The Settings → SOUNDS page with the machine's own speech engines, as a
// user opens it: the time from opening the page to its first frame, to its
// voice list filled, and how long the GUI thread was held from the first
// frame to the filled list drawn; and at sign-in, how long the GUI thread is
// held while the stored voice is applied. Each figure is one row
// "series,size,seconds,rate" on the standard output, the size being the
// number of voices listed.
//
//   bench_soundspage page      open the page (voices not listed before):
//                              sounds.drawn, sounds.voices, sounds.block,
//                              sounds.gap
//   bench_soundspage signin    apply a stored voice, as sign-in does:
//                              signin.voice, signin.block, signin.gap
//   bench_soundspage idle      the same meters for 1.5 s with no speech at
//                              all: idle.block, idle.gap
//
// *.block is the longest stretch the GUI thread spent on work without going
// back to wait for events, less the time it waited for a CPU: the block the
// program itself causes. *.gap is the longest wall-clock gap between two runs
// of a 1 ms timer, which holds the machine's load as well (idle.gap shows how
// much). See BlockMeter.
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

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

namespace {

FILE *g_results = nullptr;

void row(const char *series, int size, double seconds)
{
    std::fprintf(g_results, "%s,%d,%.9f,%.1f\n", series, size, seconds, seconds > 0 ? 1.0 / seconds : 0.0);
    std::fflush(g_results);
}

// How long the GUI thread is held, two ways, between start() and stop().
//
// held: the thread is free while it waits in the event loop's poll for
// something to do; from the moment a poll returns to the next poll that may
// wait, it runs the program's work and nothing else (input, timers, drawing)
// gets through. The meter wraps the poll of the thread's GLib main context to
// see both moments. On a loaded machine such a stretch also holds the time
// the thread was ready but waiting for a CPU while other processes ran; the
// kernel counts that per thread (the run delay in
// /proc/thread-self/schedstat), and it is taken off. What is left is the
// work's own time: running, or waiting on something the work called (a lock,
// a socket). Its longest stretch is the block the program causes.
//
// gap: the longest time between two runs of a 1 ms timer, wall clock: the
// block as a person would feel it on this machine at this moment, the other
// processes' load included.
class BlockMeter : public QObject
{
public:
    ~BlockMeter() override
    {
        stop();
        if (m_schedstat >= 0)
            ::close(m_schedstat);
    }
    // Measures the GUI thread, which runs Qt's GLib event loop on the
    // default main context. False when it runs another loop, or the kernel
    // does not tell the thread's run delay.
    bool start()
    {
        const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        m_schedstat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib") || m_schedstat < 0 || runDelayNs() < 0
            || s_running)
            return false;
        m_context = g_main_context_default();
        m_previousPoll = g_main_context_get_poll_func(m_context);
        s_running = this;
        g_main_context_set_poll_func(m_context, &BlockMeter::poll);
        m_clock.start();
        m_lastTickNs = 0;
        m_wokeNs = 0;
        m_wokeDelayNs = runDelayNs();
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
        return true;
    }
    // False when the thread never waited in the wrapped poll: the meter saw
    // nothing.
    bool stop()
    {
        if (s_running != this)
            return false;
        tick();
        released();
        m_timer.stop();
        g_main_context_set_poll_func(m_context, m_previousPoll);
        s_running = nullptr;
        return m_waits > 0;
    }
    double longestHeldSeconds() const { return m_longestHeldNs / 1e9; }
    double longestGapSeconds() const { return m_longestGapNs / 1e9; }

private:
    static gint poll(GPollFD *fds, guint count, gint timeout)
    {
        BlockMeter *meter = s_running;
        // A poll that does not wait leaves the thread at its work.
        if (timeout != 0)
            meter->released();
        const gint result = meter->m_previousPoll(fds, count, timeout);
        if (timeout != 0)
            meter->woke();
        return result;
    }
    qint64 runDelayNs() const
    {
        char text[128];
        const ssize_t size = ::pread(m_schedstat, text, sizeof text - 1, 0);
        if (size <= 0)
            return -1;
        text[size] = 0;
        long long running = 0;
        long long delay = 0;
        return std::sscanf(text, "%lld %lld", &running, &delay) == 2 ? delay : -1;
    }
    void woke()
    {
        ++m_waits;
        m_wokeNs = m_clock.nsecsElapsed();
        m_wokeDelayNs = runDelayNs();
    }
    void released()
    {
        const qint64 held = m_clock.nsecsElapsed() - m_wokeNs - (runDelayNs() - m_wokeDelayNs);
        m_longestHeldNs = qMax(m_longestHeldNs, held);
    }
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longestGapNs = qMax(m_longestGapNs, now - m_lastTickNs);
        m_lastTickNs = now;
    }

    static BlockMeter *s_running;
    GMainContext *m_context = nullptr;
    GPollFunc m_previousPoll = nullptr;
    int m_schedstat = -1;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTickNs = 0;
    // When the thread last left a poll, and its run delay then.
    qint64 m_wokeNs = 0;
    qint64 m_wokeDelayNs = 0;
    qint64 m_longestHeldNs = 0;
    qint64 m_longestGapNs = 0;
    int m_waits = 0;
};

BlockMeter *BlockMeter::s_running = nullptr;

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
    if (!meter.start())
        return 1;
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
    if (!meter.stop())
        return 1;
    const int voices = cues.getAvailableTTSVoices().size();
    row("sounds.drawn", voices, drawnNs / 1e9);
    row("sounds.voices", voices, filledNs / 1e9);
    row("sounds.block", voices, meter.longestHeldSeconds());
    row("sounds.gap", voices, meter.longestGapSeconds());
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
    if (!meter.start())
        return 1;
    QElapsedTimer clock;
    clock.start();
    cues.setTTSVoice(voice);
    if (applied.isEmpty() && !applied.wait(120000))
        return 1;
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (!meter.stop())
        return 1;
    const int voices = cues.getAvailableTTSVoices().size();
    row("signin.voice", voices, seconds);
    row("signin.block", voices, meter.longestHeldSeconds());
    row("signin.gap", voices, meter.longestGapSeconds());
    return 0;
}

static int idle()
{
    BlockMeter meter;
    if (!meter.start())
        return 1;
    QTimer end;
    end.setSingleShot(true);
    QSignalSpy ended(&end, &QTimer::timeout);
    end.start(1500);
    if (!ended.wait(10000))
        return 1;
    if (!meter.stop())
        return 1;
    row("idle.block", 0, meter.longestHeldSeconds());
    row("idle.gap", 0, meter.longestGapSeconds());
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
