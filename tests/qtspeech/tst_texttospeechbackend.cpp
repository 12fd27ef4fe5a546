// Tests: Speech through Qt's real engines.

#include "fakespeechd.h"
#include "logcapture.h"
#include "qtspeech.h"
#include "speechdleaks.h"
#include "speechenginethread.h"
#include "testenvironment.h"
#include "texttospeechbackend.h"
#include "voicelisting.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QTextToSpeech>
#include <QtTest>

#include <algorithm>
#include <memory>

using QtSpeech_v1::QtSpeech;
using QtSpeech_v1::SpeechEngineThread;
using QtSpeech_v1::TextToSpeechBackend;
using tavritest::FakeSpeechd;
using tavritest::Listing;
using tavritest::listVoices;
using tavritest::standIn;
using tavritest::warningsAbout;

// Runs the test program as the exit probe (see runExitProbe()).
static constexpr char kExitProbeArgument[] = "--engine-exit-probe";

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
        // Where no daemon listens, libspeechd starts one with SPEECHD_CMD.
        // Here that start fails, as where none is installed: a daemon that is
        // not there stays away, and no test depends on how long a real one
        // takes to start.
        qputenv("SPEECHD_CMD", m_noDaemonDir.filePath(QStringLiteral("no-speech-dispatcher")).toUtf8());
    }

    void init() { qputenv("SPEECHD_ADDRESS", m_noDaemon); }

    void cleanup()
    {
        QtSpeech::setBackendFactory({});
        QVERIFY(endSpeechd());
    }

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
        FakeSpeechd &daemon = standIn(FakeSpeechd::Silent);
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

    // A daemon on a busy machine answers each request late, so listing its
    // languages takes longer than the engine's time: it is waited for while
    // it keeps answering. On a loaded desktop its greeting alone has been
    // seen to take over a second; that daemon is used too, not Flite.
    void waitsForASlowDaemon_data()
    {
        QTest::addColumn<int>("greetingDelayMs");
        QTest::newRow("every reply late") << 0;
        QTest::newRow("greeting 2.5 s late") << 2500;
    }

    void waitsForASlowDaemon()
    {
        QFETCH(int, greetingDelayMs);
        constexpr int listMs = 1500;
        constexpr int replyDelayMs = 40;
        FakeSpeechd &daemon = standIn(FakeSpeechd::Slow, 60, 30, replyDelayMs);
        QVERIFY(daemon.isListening());
        daemon.delayGreeting(greetingDelayMs);
        qputenv("SPEECHD_ADDRESS", daemon.address());
        const int answerMs = TextToSpeechBackend::answerTimeoutMs();
        const int oldListMs = TextToSpeechBackend::listTimeoutMs();
        TextToSpeechBackend::setTimeouts(answerMs, listMs);
        auto restore = qScopeGuard([=] { TextToSpeechBackend::setTimeouts(answerMs, oldListMs); });
        // The engine opens first: opening asks several things, each answered
        // late, before any language is listed, and on a busy machine that
        // alone may take longer than the time this test gives the listing.
        SpeechEngineThread *engine = SpeechEngineThread::shared(QStringLiteral("speechd"));
        const auto opened = std::make_shared<QSemaphore>();
        engine->post([opened](QTextToSpeech *) { opened->release(); });
        QTRY_COMPARE_WITH_TIMEOUT(opened->available(), 1, 60000);
        const int openingReplies = daemon.replies();
        QtSpeech::setBackendFactory({});
        LogCapture log;
        const Listing listing = listVoices(60000);
        QVERIFY(listing.listed);
        QVERIFY(listing.answeredMeanwhile);
        QCOMPARE(listing.names.size(), 60);
        QVERIFY(listing.names.contains(QStringLiteral("fake voice 59")));
        QCOMPARE(warningsAbout(log, QStringLiteral("speechd")), 0);
        // The listing's replies alone took longer than the engine's time.
        const int listingReplies = daemon.replies() - openingReplies;
        QVERIFY2(listingReplies * replyDelayMs > listMs, qPrintable(QString::number(listingReplies)));
    }

    // Qt's engine lists every voice of the daemon as it opens, which tells
    // nothing of its progress; on a loaded machine a large voice set has
    // taken over 30 s. The engine of a daemon that answered has a time of
    // its own to open, beyond the listing's: here its greeting alone comes
    // later than the listing's time.
    void waitsForAnEngineSlowToOpen()
    {
        constexpr int listMs = 1500;
        FakeSpeechd &daemon = standIn(FakeSpeechd::HugeVoices, 20);
        QVERIFY(daemon.isListening());
        daemon.delayGreeting(2500);
        qputenv("SPEECHD_ADDRESS", daemon.address());
        const int answerMs = TextToSpeechBackend::answerTimeoutMs();
        const int oldListMs = TextToSpeechBackend::listTimeoutMs();
        TextToSpeechBackend::setTimeouts(answerMs, listMs);
        auto restore = qScopeGuard([=] { TextToSpeechBackend::setTimeouts(answerMs, oldListMs); });
        QtSpeech::setBackendFactory({});
        LogCapture log;
        const Listing listing = listVoices(60000);
        QVERIFY(listing.listed);
        QCOMPARE(listing.names.size(), 20);
        QCOMPARE(warningsAbout(log, QStringLiteral("speechd")), 0);
    }

    // libspeechd is not safe for two connections at once: a speechd engine
    // asked for while an abandoned one is still opening (its daemon holds
    // it) connects only after that one has ended, and its caller does not
    // wait meanwhile.
    void opensOneSpeechdEngineAtATime()
    {
        FakeSpeechd &daemon = standIn(FakeSpeechd::Held, 3);
        QVERIFY(daemon.isListening());
        qputenv("SPEECHD_ADDRESS", daemon.address());
        // For each connection: had the first engine's thread ended by then?
        QThread *firstThread = nullptr;
        QList<bool> firstEnded;
        daemon.onConnection([&] { firstEnded.append(firstThread->isFinished()); });
        auto unhook = qScopeGuard([&daemon] { daemon.onConnection({}); });
        LogCapture log;

        SpeechEngineThread *first = SpeechEngineThread::shared(QStringLiteral("speechd"));
        firstThread = first->thread();
        QTRY_COMPARE_WITH_TIMEOUT(firstEnded, QList<bool>{false}, 60000);
        // The first engine is inside libspeechd, waiting for its greeting's
        // reply. It is given up, and the engine asked for again.
        first->abandon();
        SpeechEngineThread *second = SpeechEngineThread::shared(QStringLiteral("speechd"));
        QVERIFY(second != first);
        const auto opened = std::make_shared<QSemaphore>();
        second->post([opened](QTextToSpeech *) { opened->release(); });
        // The second engine either connects at once or says that it waits;
        // only then is the first one let go.
        QTRY_VERIFY_WITH_TIMEOUT(daemon.connections() > 1
                                     || !log.find(QtDebugMsg, QStringLiteral("SpeechEngineThread: engine")).isEmpty(),
                                 60000);
        QSignalSpy ended(firstThread, &QThread::finished);
        daemon.answerHeld();
        QVERIFY(firstThread->isFinished() || ended.wait(60000));
        QTRY_COMPARE_WITH_TIMEOUT(opened->available(), 1, 60000);
        QCOMPARE(firstEnded, (QList<bool>{false, true}));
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

    // Flite runs in the process, with no daemon that could be dead: a Flite
    // slower to open than a daemon has to answer (as on a busy machine) is
    // waited for, not given up with no engine left to speak.
    void waitsForFlitePastTheAnswerTime()
    {
        const int answerMs = TextToSpeechBackend::answerTimeoutMs();
        const int listMs = TextToSpeechBackend::listTimeoutMs();
        TextToSpeechBackend::setTimeouts(0, listMs);
        auto restore = qScopeGuard([=] { TextToSpeechBackend::setTimeouts(answerMs, listMs); });
        // Flite opens anew, as it does in a process's first listing.
        SpeechEngineThread::shared(QStringLiteral("flite"))->abandon();
        QtSpeech::setBackendFactory(TextToSpeechBackend::factory({QStringLiteral("flite")}));
        LogCapture log;
        QList<QtSpeech::VoiceName> voices;
        QString error;
        try {
            voices = QtSpeech::voices();
        } catch (const QtSpeech::Error &failure) {
            error = failure.msg;
        }
        QCOMPARE(error, QString());
        QVERIFY(std::any_of(voices.cbegin(), voices.cend(),
                            [](const QtSpeech::VoiceName &voice) { return voice.name == QLatin1String("kal16"); }));
        QCOMPARE(warningsAbout(log, QStringLiteral("flite")), 0);
    }

    void reportsTextsDoneOnFailedEngine()
    {
        // An engine that fails as it opens: the text handed over before the
        // failure is known, and one after it, are both reported done.
        // The engine's thread runs on its own: the failure may be known
        // before the first text (a fast thread) or only after it.
        LogCapture log;
        TextToSpeechBackend backend(QStringLiteral("no-such-engine"), QtSpeech::nullVoice());
        QSignalSpy finished(&backend, &TextToSpeechBackend::finished);
        backend.say(QStringLiteral("hello"));
        QCOMPARE(finished.count(), 0);
        QVERIFY(finished.wait(10000));
        backend.say(QStringLiteral("again"));
        QCOMPARE(finished.count(), 1);
        QVERIFY(finished.wait(10000));
        QCOMPARE(
            log.find(QtWarningMsg, QStringLiteral("TextToSpeechBackend: the speech engine failed while speaking"))
                    .size()
                + log.find(QtWarningMsg, QStringLiteral("TextToSpeechBackend: the speech engine has failed")).size(),
            2);
        QCOMPARE(log.find(QtWarningMsg, QStringLiteral("TextToSpeechBackend: the speech engine has failed")).size()
                     >= 1,
                 true);
    }

    // A speaker made after its shared engine has failed (the failure
    // reported before the speaker existed, as a fast engine thread does
    // before the speaker has connected) still reports each text done.
    void reportsTextsDoneOnEngineThatFailedBefore()
    {
        const QString name = QStringLiteral("no-such-engine-failed-before");
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("not supported"));
        SpeechEngineThread *engine = SpeechEngineThread::shared(name);
        QTextToSpeech::State state = QTextToSpeech::Ready;
        QVERIFY(engine->run([&state](QTextToSpeech *tts) { state = tts->state(); }, 10000));
        QCOMPARE(state, QTextToSpeech::BackendError);
        // The engine's own report of the failure has been handled by now.
        QCoreApplication::processEvents();

        TextToSpeechBackend backend(name, QtSpeech::nullVoice());
        QSignalSpy finished(&backend, &TextToSpeechBackend::finished);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("engine has failed"));
        backend.say(QStringLiteral("hello"));
        QCOMPARE(finished.count(), 0);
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

    // An engine thread that has not ended when the application object goes
    // runs on while the process ends: the log names it, whether it was in use
    // or abandoned before. An engine that ends in time leaves no such line.
    void namesEnginesLeftRunningAtExit_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("named");
        QTest::newRow("in use, stuck") << QStringLiteral("stuck") << true;
        QTest::newRow("abandoned, stuck") << QStringLiteral("abandoned") << true;
        QTest::newRow("in use, idle") << QStringLiteral("idle") << false;
    }

    void namesEnginesLeftRunningAtExit()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, named);
        QProcess probe;
        probe.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kExitProbeArgument), scenario});
        QVERIFY2(probe.waitForFinished(60000), "the probe did not end within a minute");
        const QString errors = QString::fromLocal8Bit(probe.readAllStandardError());
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QVERIFY2(probe.exitCode() == 0, qPrintable(errors));
        QCOMPARE(errors.contains(QStringLiteral("engine \"flite\" did not end within")), named);
    }

private:
    // Gives up the process's speechd engine and waits until its thread has
    // ended. An engine opens only once every engine of its name abandoned
    // before it has ended, so by then no speechd engine runs. Made here when
    // there is none, the engine fails, as no daemon listens.
    bool endSpeechd()
    {
        qputenv("SPEECHD_ADDRESS", m_noDaemon);
        SpeechEngineThread *engine = SpeechEngineThread::shared(QStringLiteral("speechd"));
        QThread *thread = engine->thread();
        QSignalSpy ended(thread, &QThread::finished);
        engine->abandon();
        return thread->isFinished() || ended.wait(120000);
    }

    QTemporaryDir m_noDaemonDir;
    QByteArray m_noDaemon;
};

// The exit probe: an application whose one engine is idle, or stuck in its
// work (in use, or abandoned), as the application object goes.
static int runExitProbe(int argc, char *argv[])
{
    const QString scenario = QString::fromLatin1(argv[2]);
    QCoreApplication app(argc, argv);
    SpeechEngineThread *engine = SpeechEngineThread::shared(QStringLiteral("flite"));
    if (scenario == QLatin1String("idle")) {
        engine->run([](QTextToSpeech *) {}, 60000);
        return 0;
    }
    // Never released: the work holds the engine's thread to the end.
    static auto *const never = new QSemaphore;
    const auto started = std::make_shared<QSemaphore>();
    engine->post([started](QTextToSpeech *) {
        started->release();
        never->acquire();
    });
    started->acquire();
    if (scenario == QLatin1String("abandoned"))
        engine->abandon();
    return 0;
}

int main(int argc, char *argv[])
{
    if (argc > 2 && qstrcmp(argv[1], kExitProbeArgument) == 0)
        return runExitProbe(argc, argv);
    tavritest::TestEnvironment testEnvironment;
    QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestTextToSpeechBackend>();
    QCoreApplication app(argc, argv);
    TestTextToSpeechBackend test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_texttospeechbackend.moc"
