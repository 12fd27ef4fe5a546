// Cue onset: how long after its event a cue's sound is heard, when the
// program sat signed in and idle for IDLE seconds before it.
//
//   bench_cues [IDLE [ROUNDS]]
//
// Runs a private PulseAudio server with a null sink (tests/support/
// pulseserver.h), records the sink's monitor, and after IDLE seconds plays
// the notification sound as the mic-muted cue, ROUNDS times (default 3), each
// after IDLE seconds of quiet. The onset is the time from the play request
// to the first loud sample in the recording: the sample's time is its piece's
// arrival less the samples that followed it in that piece. One CSV row per
// round on standard output: cue.onset,IDLE,seconds,rate.

#include "audiocuesmanager.h"
#include "pulseserver.h"
#include "testenvironment.h"
#include "testlocation.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

FILE *g_results = nullptr;

void idle(int seconds)
{
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    tavritest::TestEnvironment environment;
    g_results = fdopen(dup(fileno(stdout)), "w");
    if (!g_results || !freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
        return 2;
    QGuiApplication app(argc, argv);
    const int idleSeconds = argc > 1 ? atoi(argv[1]) : 0;
    const int rounds = argc > 2 ? atoi(argv[2]) : 3;

    PulseSoundServer server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(g_results, "error: %s,%d,0,0\n", qPrintable(error), idleSeconds);
        return 1;
    }
    const auto event = AudioCuesManager::AudioCueEventMicMuted;
    AudioCuesManager cues;
    cues.init();
    cues.setCueState(event, AudioCuesManager::EventCueAudioTone);
    cues.setPlaybackFile(event, tavritest::location(TAVRI_SOUNDS_DIR "/sfx_notification_alert.wav"));

    PulseSoundServer::Recorder recorder;
    if (!recorder.start() || !QTest::qWaitFor([&] { return recorder.sampleCount() > 0; }, 20000)) {
        std::fprintf(g_results, "error: no recording,%d,0,0\n", idleSeconds);
        return 1;
    }
    for (int round = 0; round < rounds; ++round) {
        idle(idleSeconds);
        recorder.read();
        const int from = recorder.sampleCount();
        const qint64 requested = recorder.clock().nsecsElapsed();
        cues.play(event);
        if (!QTest::qWaitFor([&] { return recorder.firstLoud(from) >= 0; }, 60000 + 2000 * idleSeconds)) {
            std::fprintf(g_results, "error: cue not heard,%d,0,0\n", idleSeconds);
            return 1;
        }
        const int onset = recorder.firstLoud(from);
        // The piece that brought the onset sample, and where that piece ended.
        const qint64 arrived = recorder.arrivalOf(onset);
        int piecesEnd = recorder.sampleCount();
        for (int i = onset; i < recorder.sampleCount(); ++i) {
            if (recorder.arrivalOf(i) != arrived) {
                piecesEnd = i;
                break;
            }
        }
        const double seconds =
            double(arrived - requested) / 1e9 - double(piecesEnd - onset) / PulseSoundServer::sampleRate;
        std::fprintf(g_results, "cue.onset,%d,%.9f,%.1f\n", idleSeconds, seconds, seconds > 0 ? 1 / seconds : 0.0);
        std::fflush(g_results);
        // The sound ends before the next round's quiet starts.
        if (!QTest::qWaitFor([&] { return cues.getPlaybackState(event) == QMediaPlayer::StoppedState; }, 60000)) {
            std::fprintf(g_results, "error: cue did not end,%d,0,0\n", idleSeconds);
            return 1;
        }
    }
    return 0;
}
