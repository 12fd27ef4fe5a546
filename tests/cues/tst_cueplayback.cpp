// Cues played through Qt Multimedia's real media player and the program's own
// sound files on a real PulseAudio server (a private one with a null sink,
// whose monitor is recorded): the cue is heard, no idle player holds a stream
// on the server, and a server that goes away mid-cue is reported once.

#include "audiocuesmanager.h"
#include "fakemediaservice.h"
#include "logcapture.h"
#include "pulseserver.h"
#include "testenvironment.h"
#include "testlocation.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const auto kEvent = AudioCuesManager::AudioCueEventMicMuted;

} // namespace

class TestCuePlayback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<AudioCuesManager::AudioCueEventType>(); }
    void init();
    void cleanup();

    void cueIsHeardAndLeavesNoStream();
    void serverGoneMidCueIsSaidOnce();

private:
    // A live manager whose `kEvent` plays `file` (under the program's
    // sounds).
    std::unique_ptr<AudioCuesManager> liveManager(const char *file);
    // Waits until the event's player stopped and let go of its sound.
    bool awaitReleased(AudioCuesManager &cues);
    // Lets every event already queued run: the barrier after which a test
    // may say that nothing more came.
    static bool drainEvents();

    std::unique_ptr<PulseSoundServer> m_server;
};

void TestCuePlayback::init()
{
    m_server = std::make_unique<PulseSoundServer>();
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
}

void TestCuePlayback::cleanup()
{
    m_server.reset();
}

std::unique_ptr<AudioCuesManager> TestCuePlayback::liveManager(const char *file)
{
    auto cues = std::make_unique<AudioCuesManager>();
    cues->init();
    cues->setCueState(kEvent, AudioCuesManager::EventCueAudioTone);
    cues->setPlaybackFile(kEvent, tavritest::location(TAVRI_SOUNDS_DIR) + QLatin1Char('/') + QLatin1String(file));
    return cues;
}

bool TestCuePlayback::awaitReleased(AudioCuesManager &cues)
{
    return QTest::qWaitFor(
        [&] {
            QMediaPlayer *player = FakeMediaService::mediaPlayer(cues.player(kEvent));
            return player && player->state() == QMediaPlayer::StoppedState && player->media().isNull();
        },
        60000);
}

bool TestCuePlayback::drainEvents()
{
    bool reached = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&reached] { return reached; }, 60000);
}

void TestCuePlayback::cueIsHeardAndLeavesNoStream()
{
    auto cues = liveManager("sfx_notification_alert.wav");
    // Signed in, nothing played: the server holds no stream of ours.
    bool ok = false;
    QCOMPARE(m_server->sinkInputs(&ok), QStringList());
    QVERIFY(ok);

    PulseSoundServer::Recorder recorder;
    QVERIFY(recorder.start());
    QVERIFY(QTest::qWaitFor([&] { return recorder.sampleCount() > 0; }, 20000));
    QCOMPARE(recorder.firstLoud(), -1);

    for (int round = 0; round < 2; ++round) {
        QSignalSpy states(cues.get(), &AudioCuesManager::audioCueEventMediaStateChanged);
        const int from = recorder.sampleCount();
        cues->play(kEvent);
        QMediaPlayer *player = FakeMediaService::mediaPlayer(cues->player(kEvent));
        QVERIFY(player);
        if (player->availability() == QMultimedia::ServiceMissing)
            QFAIL("Qt Multimedia has no media player service: scripts/install-deps installs it");
        QVERIFY(QTest::qWaitFor([&] { return recorder.firstLoud(from) >= 0; }, 60000));
        QVERIFY(awaitReleased(*cues));
        QCOMPARE(player->error(), QMediaPlayer::NoError);
        QVERIFY(states.size() >= 2);
        QCOMPARE(states.first().at(0).value<AudioCuesManager::AudioCueEventType>(), kEvent);
        QCOMPARE(states.first().at(1).value<CuePlayer::State>(), CuePlayer::PlayingState);
        QCOMPARE(states.last().at(1).value<CuePlayer::State>(), CuePlayer::StoppedState);
        QCOMPARE(cues->getPlaybackState(kEvent), CuePlayer::StoppedState);
        // The stream went with the sound.
        QVERIFY(QTest::qWaitFor([&] { return m_server->sinkInputs(&ok).isEmpty() && ok; }, 20000));
    }
}

void TestCuePlayback::serverGoneMidCueIsSaidOnce()
{
    // A long sound, so that the server goes while it plays.
    auto cues = liveManager("output_test.wav");
    LogCapture log;
    cues->play(kEvent);
    QVERIFY(QTest::qWaitFor([&] { return !m_server->sinkInputs().isEmpty(); }, 60000));
    m_server->kill();

    QMediaPlayer *player = FakeMediaService::mediaPlayer(cues->player(kEvent));
    QVERIFY(player);
    QVERIFY(QTest::qWaitFor([&] { return player->state() == QMediaPlayer::StoppedState; }, 60000));
    QVERIFY(awaitReleased(*cues));
    // The next cues find no server: said once, however many cues come.
    for (int i = 0; i < 3; ++i)
        cues->play(kEvent);
    QVERIFY(drainEvents());
    QCOMPARE(log.matching(QStringLiteral("no sound server answers")).size(), 1);
    QVERIFY(log.matching(QStringLiteral("a cue sound failed:")).size() <= 1);
    QStringList warnings;
    for (const auto &line : log.find(QtWarningMsg, QStringLiteral("AudioCuesManager")))
        warnings.append(line.message);
    QVERIFY2(warnings.size() == log.matching(QStringLiteral("a cue sound failed:")).size() + 1,
             qPrintable(warnings.join(QLatin1Char('\n'))));
}

TAVRI_TEST_MAIN(TestCuePlayback)
#include "tst_cueplayback.moc"
