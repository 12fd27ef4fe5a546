// Tests: speech heard through a desktop's sound server, below full scale.
//
// Runs in a recorded desktop session (PulseAudio with a null sink, the
// speech daemon with espeak-ng): what each engine says at the volume a
// person set is measured in the session's recording.

#include "qtspeech.h"
#include "recording.h"
#include "testenvironment.h"
#include "texttospeechbackend.h"

#include <QSignalSpy>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using QtSpeech_v1::QtSpeech;
using QtSpeech_v1::TextToSpeechBackend;
using tavritest::Recording;
using tavritest::SoundDb;

class TestSpeechVolume : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_recording.valid(),
                 "no recording: run in a recorded desktop session (tests/support/desktop-session)");
    }

    void cleanup() { QtSpeech::setBackendFactory({}); }

    void heardAtTheVolumeSet_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<double>("volume");
        QTest::newRow("flite, half") << QStringLiteral("flite") << 0.5;
        QTest::newRow("flite, full") << QStringLiteral("flite") << 1.0;
        QTest::newRow("speech daemon, half") << QStringLiteral("speechd") << 0.5;
        QTest::newRow("speech daemon, full") << QStringLiteral("speechd") << 1.0;
    }

    void heardAtTheVolumeSet()
    {
        QFETCH(QString, engine);
        QFETCH(double, volume);
        // The engine's own voice speaks, on a thread of its own, as in the
        // program.
        TextToSpeechBackend::setTimeouts(TextToSpeechBackend::answerTimeoutMs(), 120000);
        QtSpeech::setBackendFactory(TextToSpeechBackend::factory({engine}));
        QtSpeech speaker;
        speaker.setVolume(volume);
        QSignalSpy finished(&speaker, &QtSpeech::finished);
        QVERIFY(m_recording.awaitQuiet(30) >= 0);
        const double from = m_recording.seconds();
        speaker.tell(QStringLiteral("a line to read out"));
        QVERIFY(finished.wait(60000));
        const double start = m_recording.awaitSound(from, m_recording.seconds() - from + 10);
        QVERIFY2(start >= 0, "nothing heard");
        // The loudest stretch of the whole line, once it has been played
        // out: on a machine busy enough, the daemon's stream breaks up, and
        // the line's first moments may be mostly a gap.
        QVERIFY(m_recording.awaitQuiet(30) >= 0);
        const double level = m_recording.figure("RMS Pk dB", start, m_recording.seconds() - start);
        QVERIFY2(level > SoundDb, qPrintable(QStringLiteral("%1 dB").arg(level)));
        // Never at full scale, where the sound clips (the recording's
        // samples run to 0 dB).
        const double peak = m_recording.figure("Pk lev dB", start, m_recording.seconds() - start);
        QVERIFY2(peak < -1, qPrintable(QStringLiteral("speech peaks at %1 dB").arg(peak)));
    }

private:
    Recording m_recording;
};

int main(int argc, char *argv[])
{
    int status = 0;
    {
        tavritest::TestEnvironment testEnvironment;
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestSpeechVolume>();
        // The speech engines end as the application object goes.
        QCoreApplication app(argc, argv);
        TestSpeechVolume test;
        QTEST_SET_MAIN_SOURCE_PATH
        status = QTest::qExec(&test, argc, argv);
    }
    // Qt Multimedia's PulseAudio plugin (through which Flite speaks) closes
    // its connection to the sound server in an exit handler without holding
    // its main loop's lock, while that loop's thread still runs: now and then
    // the two threads free the connection's events at once and libpulse
    // aborts the process. Every check is made by now, so the process ends
    // without the exit handlers, after the leak check that a sanitised build
    // would make in them.
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::_Exit(status);
}
#include "desktop_speechvolume.moc"
