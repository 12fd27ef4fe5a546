// A cue played while the runtime folder is full. GStreamer's ORC maps the
// code it generates in a file there; on a full folder the first write into
// that mapping kills the process with SIGBUS. The cue is heard all the same,
// and the log says once why cue sounds use slower code.

#include "audiocuesmanager.h"
#include "fakemediaservice.h"
#include "logcapture.h"
#include "pulseserver.h"
#include "testenvironment.h"
#include "testlocation.h"

#include <QDir>
#include <QFile>
#include <QMediaPlayer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const auto kEvent = AudioCuesManager::AudioCueEventMicMuted;

bool run(const QString &program, const QStringList &arguments, QString *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool done = process.waitForFinished(60000);
    *output = QString::fromLocal8Bit(process.readAll());
    return done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

class TestCueFullRuntime : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cueOnFullRuntimeFolder();

private:
    QTemporaryDir m_base;
    QString m_mount;
    bool m_mounted = false;
    std::unique_ptr<PulseSoundServer> m_server;
};

void TestCueFullRuntime::initTestCase()
{
    qRegisterMetaType<AudioCuesManager::AudioCueEventType>();
    QVERIFY(m_base.isValid());
    // A runtime folder of 64 KB, filled to the last byte.
    m_mount = m_base.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(m_mount));
    QString output;
    m_mounted = run(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k,mode=700", "tmpfs", m_mount}, &output);
    QVERIFY2(m_mounted, qPrintable("a small tmpfs cannot be mounted (the test runs as root): " + output));
    QFile fill(m_mount + QStringLiteral("/fill"));
    QVERIFY(fill.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (fill.write(block) == block.size() && fill.flush()) {
    }
    fill.close();
    QFile probe(m_mount + QStringLiteral("/probe"));
    QVERIFY(!probe.open(QIODevice::WriteOnly) || probe.write(block) != block.size() || !probe.flush());
    probe.remove();

    // The sound server keeps its own runtime folder; the program's is full.
    m_server = std::make_unique<PulseSoundServer>();
    QVERIFY2(m_server->start(&output), qPrintable(output));
    qputenv("XDG_RUNTIME_DIR", m_mount.toLocal8Bit());
}

void TestCueFullRuntime::cleanupTestCase()
{
    m_server.reset();
    if (m_mounted) {
        QString output;
        QVERIFY2(run(QStringLiteral("umount"), {m_mount}, &output), qPrintable(output));
    }
}

void TestCueFullRuntime::cueOnFullRuntimeFolder()
{
    LogCapture log;
    auto cues = std::make_unique<AudioCuesManager>();
    cues->init();
    cues->setCueState(kEvent, AudioCuesManager::EventCueAudioTone);
    cues->setPlaybackFile(kEvent, tavritest::location(TAVRI_SOUNDS_DIR "/sfx_notification_alert.wav"));

    PulseSoundServer::Recorder recorder;
    QVERIFY(recorder.start());
    QVERIFY(QTest::qWaitFor([&] { return recorder.sampleCount() > 0; }, 20000));
    for (int round = 0; round < 2; ++round) {
        const int from = recorder.sampleCount();
        cues->play(kEvent);
        QMediaPlayer *player = FakeMediaService::mediaPlayer(cues->player(kEvent));
        QVERIFY(player);
        QVERIFY(QTest::qWaitFor([&] { return recorder.firstLoud(from) >= 0; }, 60000));
        QVERIFY(QTest::qWaitFor([&] { return player->state() == QMediaPlayer::StoppedState; }, 60000));
        QCOMPARE(player->error(), QMediaPlayer::NoError);
    }
    QCOMPARE(log.matching(QStringLiteral("runtime folder")).size(), 1);
}

TAVRI_TEST_MAIN(TestCueFullRuntime)
#include "tst_cuefullruntime.moc"
