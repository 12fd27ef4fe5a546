// Tests: Speech through Qt's real engines.

#include "fakespeechd.h"
#include "logcapture.h"
#include "qtspeech.h"
#include "speechdleaks.h"
#include "speechenginethread.h"
#include "testenvironment.h"
#include "texttospeechbackend.h"
#include "voicecatalog.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QTextToSpeech>
#include <QtTest>

#include <memory>

using QtSpeech_v1::QtSpeech;
using QtSpeech_v1::SpeechEngineThread;
using QtSpeech_v1::TextToSpeechBackend;
using QtSpeech_v1::VoiceCatalog;
using tavritest::FakeSpeechd;

namespace {

// What the catalogue listed, and whether the GUI thread answered while it
// listed: a marker posted when listing starts must run before the list is
// there.
struct Listing {
    bool listed = false;
    bool answeredMeanwhile = false;
    QStringList names;
};

Listing listVoices(int timeoutMs)
{
    Listing result;
    VoiceCatalog *catalog = VoiceCatalog::instance();
    QSignalSpy ready(catalog, &VoiceCatalog::ready);
    catalog->request();
    QMetaObject::invokeMethod(
        catalog, [&result, &ready] { result.answeredMeanwhile = ready.isEmpty(); }, Qt::QueuedConnection);
    result.listed = ready.wait(timeoutMs);
    result.names = catalog->names();
    return result;
}

int warningsAbout(const LogCapture &log, const QString &engine)
{
    int count = 0;
    for (const CapturedLine &line : log.find(QtWarningMsg, QStringLiteral("TextToSpeechBackend:")))
        count += line.message.contains(engine) ? 1 : 0;
    return count;
}

} // namespace

// Speech through Qt's real engines. Flite runs in process and needs no audio
// device (it reports the text done after failing to open one), so these run
// wherever its plugin is installed. No test reaches the machine's own
// speech-dispatcher: the daemon's address always names a stand-in or nothing.
class TestTextToSpeechBackend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QTextToSpeech::availableEngines().contains(QStringLiteral("flite")),
                 "the Flite text-to-speech plugin is missing: scripts/install-deps installs it");
        QVERIFY(m_noDaemonDir.isValid());
        m_noDaemon = "unix_socket:" + m_noDaemonDir.filePath(QStringLiteral("none.sock")).toUtf8();
    }

    void init() { qputenv("SPEECHD_ADDRESS", m_noDaemon); }

    void cleanup() { QtSpeech::setBackendFactory({}); }

    void speaksWithFlite()
    {
        QtSpeech::setBackendFactory(TextToSpeechBackend::factory({QStringLiteral("flite")}));
        const QList<QtSpeech::VoiceName> voices = QtSpeech::voices();
        QSet<QString> names;
        QtSpeech::VoiceName kal;
        for (const QtSpeech::VoiceName &voice : voices) {
            QVERIFY2(!names.contains(voice.name), qPrintable(voice.name));
            names.insert(voice.name);
            if (voice.name == QLatin1String("kal16"))
                kal = voice;
        }
        QVERIFY(names.contains(QStringLiteral("kal16")));

        QtSpeech speaker(kal);
        QCOMPARE(speaker.name().name, QStringLiteral("kal16"));
        QSignalSpy finished(&speaker, &QtSpeech::finished);
        speaker.setVolume(0.35);
        speaker.tell(QStringLiteral("x"));
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.count(), 1);

        // Empty texts and stops are reported too; and only for what was said.
        speaker.tell(QString());
        QVERIFY(finished.wait(10000));
        speaker.stop();
        // The engine works through its calls in order: once a text told
        // after the stop is reported, the stop has reported all it would.
        speaker.tell(QStringLiteral("y"));
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.count(), 3);
        QVERIFY(!speaker.setOutputDevice(QStringLiteral("Headset")));
        QVERIFY(speaker.setOutputDevice(QString()));
    }

    void namesTheEngineVoiceForTheNullVoice()
    {
        QtSpeech::setBackendFactory(TextToSpeechBackend::factory({QStringLiteral("flite")}));
        QtSpeech engineChoice;
        QCOMPARE(engineChoice.name().name, QStringLiteral("kal16"));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("voice .*nobody.* not found"));
        QtSpeech unknown(QtSpeech::VoiceName{QString(), QStringLiteral("nobody")});
        QCOMPARE(unknown.name().name, QStringLiteral("kal16"));
    }

    // A speech-dispatcher that is not there, or that takes the connection and
    // never answers, costs the GUI thread nothing: the voices are listed on a
    // worker thread, Flite's after speech-dispatcher's time is up, and the
    // log says once what failed.
    void fallsBackToFliteFromABadDaemon_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("not running") << false;
        QTest::newRow("never answers") << true;
    }

    void fallsBackToFliteFromABadDaemon()
    {
        QFETCH(bool, running);
        FakeSpeechd daemon(FakeSpeechd::Silent);
        QVERIFY(daemon.isListening());
        if (running)
            qputenv("SPEECHD_ADDRESS", daemon.address());
        QtSpeech::setBackendFactory({});
        LogCapture log;
        const Listing listing = listVoices(30000);
        QVERIFY(listing.listed);
        QVERIFY(listing.answeredMeanwhile);
        QVERIFY(listing.names.contains(QStringLiteral("kal16")));
        QCOMPARE(warningsAbout(log, QStringLiteral("speechd")), 1);
        // Asked by the probe, and on a busy machine (a greeting that took
        // longer than the probe's time) by the engine too.
        const int asked = daemon.connections();
        QVERIFY2(running ? asked >= 1 : asked == 0, qPrintable(QString::number(asked)));

        // The speaker opens the engine chosen, without asking the daemon.
        QtSpeech speaker;
        QCOMPARE(speaker.name().name, QStringLiteral("kal16"));
        QSignalSpy finished(&speaker, &QtSpeech::finished);
        speaker.tell(QStringLiteral("x"));
        QVERIFY(finished.wait(10000));
        QCOMPARE(daemon.connections(), asked);
    }

    // A daemon that answers with a voice list of some ten megabytes: the GUI
    // thread goes on answering, the list is read once, and either its voices
    // or, past the engine's time, Flite's are offered.
    void survivesAHugeVoiceList()
    {
        FakeSpeechd daemon(FakeSpeechd::HugeVoices, 350000);
        QVERIFY(daemon.isListening());
        qputenv("SPEECHD_ADDRESS", daemon.address());
        QtSpeech::setBackendFactory({});
        LogCapture log;
        const Listing listing = listVoices(60000);
        QVERIFY(listing.listed);
        QVERIFY(listing.answeredMeanwhile);
        QVERIFY(daemon.voiceListBytes() >= 10 * 1000 * 1000);
        QVERIFY2(listing.names.contains(QStringLiteral("fake voice 349999"))
                     || (listing.names.contains(QStringLiteral("kal16")) && warningsAbout(log, "speechd") == 1),
                 qPrintable(listing.names.mid(0, 3).join(QLatin1Char(','))));
        // Asking again lists nothing.
        const qint64 sent = daemon.voiceListBytes();
        QCOMPARE(listVoices(0).names, listing.names);
        QCOMPARE(daemon.voiceListBytes(), sent);
    }

    // A daemon on a busy machine answers each request late, so listing its
    // languages takes longer than the engine's time: it is waited for while
    // it keeps answering.
    void waitsForASlowDaemon()
    {
        constexpr int listMs = 1500;
        constexpr int replyDelayMs = 40;
        FakeSpeechd daemon(FakeSpeechd::Slow, 60, 30, replyDelayMs);
        QVERIFY(daemon.isListening());
        qputenv("SPEECHD_ADDRESS", daemon.address());
        const int answerMs = TextToSpeechBackend::answerTimeoutMs();
        const int oldListMs = TextToSpeechBackend::listTimeoutMs();
        TextToSpeechBackend::setTimeouts(answerMs, listMs);
        auto restore = qScopeGuard([=] { TextToSpeechBackend::setTimeouts(answerMs, oldListMs); });
        QtSpeech::setBackendFactory({});
        LogCapture log;
        const Listing listing = listVoices(60000);
        QVERIFY(listing.listed);
        QVERIFY(listing.answeredMeanwhile);
        QCOMPARE(listing.names.size(), 60);
        QVERIFY(listing.names.contains(QStringLiteral("fake voice 59")));
        QCOMPARE(warningsAbout(log, QStringLiteral("speechd")), 0);
        // Its replies alone took longer than the engine's time.
        QVERIFY2(daemon.replies() * replyDelayMs > listMs, qPrintable(QString::number(daemon.replies())));
    }

    // Waiting on an engine's work goes on while the work reports progress,
    // and ends when it reports none for the whole time.
    void engineWaitFollowsProgress()
    {
        constexpr int timeoutMs = 2000;
        // The engine's thread starts opening it at once, and says so from
        // there: the line is expected before the engine is asked for.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("not supported"));
        SpeechEngineThread *engine = SpeechEngineThread::shared(QStringLiteral("no-such-engine-to-wait-on"));
        std::atomic<int> progress{0};
        const auto elapsed = std::make_shared<std::atomic<qint64>>(0);
        const bool moved = engine->run(
            [&progress, elapsed](QTextToSpeech *) {
                QElapsedTimer timer;
                timer.start();
                while (timer.elapsed() <= timeoutMs + 500) {
                    QThread::msleep(50);
                    ++progress;
                }
                *elapsed = timer.elapsed();
            },
            timeoutMs, &progress);
        QVERIFY(moved);
        QVERIFY(*elapsed > timeoutMs);

        // Work that stops moving: the wait ends, and the work finishes later.
        QSemaphore go;
        QSemaphore finished;
        const bool stuck = engine->run(
            [&go, &finished](QTextToSpeech *) {
                go.acquire();
                finished.release();
            },
            timeoutMs, &progress);
        QVERIFY(!stuck);
        go.release();
        QVERIFY(finished.tryAcquire(1, 60000));
    }

    void reportsTextsDoneOnFailedEngine()
    {
        // An engine that fails as it opens: the text handed over before the
        // failure is known, and one after it, are both reported done.
        TextToSpeechBackend backend(QStringLiteral("no-such-engine"), QtSpeech::nullVoice());
        QSignalSpy finished(&backend, &TextToSpeechBackend::finished);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("engine failed while speaking"));
        backend.say(QStringLiteral("hello"));
        QCOMPARE(finished.count(), 0);
        QVERIFY(finished.wait(10000));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("engine has failed"));
        backend.say(QStringLiteral("again"));
        QCOMPARE(finished.count(), 1);
        QVERIFY(finished.wait(10000));
    }

    void throwsWithoutWorkingEngine()
    {
        QtSpeech::setBackendFactory(TextToSpeechBackend::factory({QStringLiteral("no-such-engine")}));
        QString voicesError;
        QString speakerError;
        try {
            QtSpeech::voices();
        } catch (const QtSpeech::Error &error) {
            voicesError = error.msg;
        }
        try {
            QtSpeech speaker;
        } catch (const QtSpeech::Error &error) {
            speakerError = error.msg;
        }
        QCOMPARE(voicesError, QStringLiteral("no speech engine available"));
        QCOMPARE(speakerError, QStringLiteral("no speech engine available"));
    }

private:
    QTemporaryDir m_noDaemonDir;
    QByteArray m_noDaemon;
};

TAVRI_TEST_GUILESS_MAIN(TestTextToSpeechBackend)
#include "tst_texttospeechbackend.moc"
