// Speech through the machine's own text-to-speech engines, as the Sounds page
// uses it on a fresh account: the voices it lists and a line spoken by one.
// The test reaches no daemon but its own: Flite alone, with the daemon's
// address naming nothing, and a speech-dispatcher it starts in a folder of
// its own, which plays into a null sink of a PulseAudio server of the test's
// own; recording that sink's monitor proves the line was spoken.

#include "audiocuesmanager.h"
#include "qspeechmanager.h"
#include "qtspeech.h"
#include "speechdleaks.h"
#include "speechdprobe.h"
#include "testenvironment.h"
#include "texttospeechbackend.h"
#include "voicecatalog.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextToSpeech>
#include <QtTest>

#include <signal.h>

using QtSpeech_v1::QtSpeech;
using QtSpeech_v1::SpeechdProbe;

class TestEngineSpeech : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void speaksWithFliteWithoutADaemon();
    void speaksWithSpeechDispatcher();

private:
    // Lists the voices through the cue manager as the page does, chooses
    // `voice` (the last listed when empty) and speaks one line with it.
    void listChooseAndSpeak(const QString &voice, QStringList *listed);
    // Starts PulseAudio with one null sink, "speech", on a socket in
    // m_daemonDir, for every later client of this process and its children.
    bool startSoundServer();
    // Starts speech-dispatcher on a socket in m_daemonDir; true once it
    // answers there.
    bool startDaemon();
    void stopDaemons();
    // Waits until `path` exists (or, with `present` false, is gone), on the
    // folder's change signal.
    static bool waitForFile(const QString &path, bool present = true);

    QTemporaryDir m_daemonDir;
    qint64 m_daemonPid = 0;
    QProcess m_soundServer;
};

void TestEngineSpeech::initTestCase()
{
    // install-deps brings both engines; Flite speaks without any daemon.
    QVERIFY2(QTextToSpeech::availableEngines().contains(QStringLiteral("flite")),
             "the Flite text-to-speech plugin is missing: scripts/install-deps installs it");
    QVERIFY(m_daemonDir.isValid());
}

void TestEngineSpeech::init()
{
    // No test reaches the machine's own daemon: the address names a socket
    // in the test's folder. Where nothing answers there, libspeechd's start
    // of a daemon fails at once (the test environment's SPEECHD_CMD).
    qputenv("SPEECHD_ADDRESS", "unix_socket:" + m_daemonDir.filePath(QStringLiteral("speechd.sock")).toUtf8());
    QtSpeech::setBackendFactory({});
}

void TestEngineSpeech::cleanup()
{
    stopDaemons();
    tavritest::flushDeferredDeletes();
}

void TestEngineSpeech::listChooseAndSpeak(const QString &voice, QStringList *listed)
{
    AudioCuesManager cues;
    cues.init();
    QSignalSpy voicesListed(&cues, &AudioCuesManager::ttsVoicesChanged);
    QVERIFY(cues.getAvailableTTSVoices().isEmpty());
    QVERIFY(cues.ttsVoicesLoading());
    // Bounded by the engines' own times, which a test of the real daemon lengthens.
    QVERIFY(voicesListed.wait(180000));
    *listed = cues.getAvailableTTSVoices();
    QVERIFY2(!listed->isEmpty(), "no engine offers a voice");

    const QString chosen = voice.isEmpty() ? listed->last() : voice;
    QSignalSpy available(&cues, &AudioCuesManager::textToSpeechAvailableChanged);
    cues.setTTSVoice(chosen);
    QCOMPARE(available.size(), 1);
    QVERIFY(cues.getTextToSpeechAvailable());
    QCOMPARE(cues.getTTSVoice(), chosen);

    QSpeechManager *speech = cues.speechManager();
    QVERIFY(speech && speech->isReady());
    cues.speakText(QStringLiteral("Text to speech"), true);
    QVERIFY(speech->isSpeaking());
    QTRY_VERIFY_WITH_TIMEOUT(!speech->isSpeaking() && speech->queue().isEmpty(), 30000);
}

void TestEngineSpeech::speaksWithFliteWithoutADaemon()
{
    QStringList voices;
    listChooseAndSpeak(QString(), &voices);
    QVERIFY(voices.contains(QStringLiteral("kal16")));
}

bool TestEngineSpeech::waitForFile(const QString &path, bool present)
{
    QFileSystemWatcher watcher({QFileInfo(path).absolutePath()});
    QSignalSpy changed(&watcher, &QFileSystemWatcher::directoryChanged);
    while (QFile::exists(path) != present) {
        if (!changed.wait(10000))
            return QFile::exists(path) == present;
    }
    return true;
}

bool TestEngineSpeech::startSoundServer()
{
    const QString socket = m_daemonDir.filePath(QStringLiteral("pulse.sock"));
    m_soundServer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_soundServer.start(QStringLiteral("pulseaudio"),
                        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                         QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                         QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket,
                         QStringLiteral("--load=module-null-sink sink_name=speech")});
    if (!m_soundServer.waitForStarted() || !waitForFile(socket))
        return false;
    qputenv("PULSE_SERVER", "unix:" + socket.toUtf8());
    return true;
}

bool TestEngineSpeech::startDaemon()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("speech-dispatcher"));
    if (program.isEmpty())
        return false;
    const QString socket = m_daemonDir.filePath(QStringLiteral("speechd.sock"));
    const QString pidFile = m_daemonDir.filePath(QStringLiteral("speechd.pid"));
    QDir(m_daemonDir.path()).mkpath(QStringLiteral("logs"));
    // It runs as a daemon of its own and ends after 10 minutes without a
    // client, should the test end without stopping it: longer than any wait
    // of the test, as the engine may first wait for one abandoned before it.
    const int started =
        QProcess::execute(program, {QStringLiteral("-t"), QStringLiteral("600"), QStringLiteral("-c"),
                                    QStringLiteral("unix_socket"), QStringLiteral("-S"), socket, QStringLiteral("-P"),
                                    pidFile, QStringLiteral("-L"), m_daemonDir.filePath(QStringLiteral("logs"))});
    if (started != 0 || !waitForFile(socket))
        return false;
    QFile pid(pidFile);
    if (pid.open(QIODevice::ReadOnly))
        m_daemonPid = pid.readAll().trimmed().toLongLong();
    return SpeechdProbe::probe(5000) == SpeechdProbe::Answers;
}

void TestEngineSpeech::stopDaemons()
{
    // The daemon removes its pid file as it ends.
    if (m_daemonPid > 0 && ::kill(pid_t(m_daemonPid), SIGTERM) == 0)
        QVERIFY(waitForFile(m_daemonDir.filePath(QStringLiteral("speechd.pid")), false));
    m_daemonPid = 0;
    if (m_soundServer.state() != QProcess::NotRunning) {
        m_soundServer.terminate();
        m_soundServer.waitForFinished();
    }
    qunsetenv("PULSE_SERVER");
}

void TestEngineSpeech::speaksWithSpeechDispatcher()
{
    QVERIFY2(startSoundServer(), "PulseAudio did not start: scripts/install-deps installs it");
    QVERIFY2(startDaemon(), "speech-dispatcher did not start: scripts/install-deps installs it");
    // This daemon works: on a busy machine it may still take longer than a
    // person's desktop gives it before falling back to Flite, which is not
    // what this test is about.
    const int answerMs = QtSpeech_v1::TextToSpeechBackend::answerTimeoutMs();
    const int listMs = QtSpeech_v1::TextToSpeechBackend::listTimeoutMs();
    QtSpeech_v1::TextToSpeechBackend::setTimeouts(120000, 120000);
    auto restore = qScopeGuard([=] { QtSpeech_v1::TextToSpeechBackend::setTimeouts(answerMs, listMs); });
    // Everything played into the null sink, as 16-bit samples.
    QProcess recorder;
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("-d"), QStringLiteral("speech.monitor"), QStringLiteral("--raw"),
                    QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"), QStringLiteral("--rate=16000")});
    QVERIFY(recorder.waitForStarted());

    QStringList voices;
    // espeak-ng's voices come through the daemon: its English, and not
    // Flite's voices.
    listChooseAndSpeak(QStringLiteral("English (Great Britain)"), &voices);
    QVERIFY(voices.contains(QStringLiteral("English (Great Britain)")));
    QVERIFY(!voices.contains(QStringLiteral("kal16")));

    recorder.terminate();
    QVERIFY(recorder.waitForFinished());
    const QByteArray recorded = recorder.readAllStandardOutput();
    int loudest = 0;
    const auto *samples = reinterpret_cast<const qint16 *>(recorded.constData());
    for (int i = 0; i < recorded.size() / 2; ++i)
        loudest = qMax(loudest, qAbs(int(samples[i])));
    // Spoken at the cue volume, 35 %: heard, and well below full scale,
    // which this line reaches (and clips at) when spoken at full volume.
    QVERIFY2(loudest > 1000, qPrintable(QString::number(loudest)));
    QVERIFY2(loudest < 32767 * 3 / 4, qPrintable(QString::number(loudest)));
}

TAVRI_TEST_GUILESS_MAIN(TestEngineSpeech)
#include "tst_enginespeech.moc"
