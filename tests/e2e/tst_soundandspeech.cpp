// What a person hears, proven by recording it: the program runs on a desktop
// session whose sound server plays into a null sink, the session records
// that sink as it plays, and sox measures the recording. A private line from
// a second user sounds the new-message cue; once the user has chosen speech
// for that event on the sounds page of the settings, the next line is
// spoken through the speech daemon, in the voice of the program's language,
// which nobody had to choose. Each time the recording is silent before the
// line is sent and holds sound soon after it arrived; with the volume near
// full, speech is about as loud as the cue and never at full scale.

#include "e2eclient.h"
#include "recording.h"

#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using e2e::Client;
using tavritest::QuietDb;
using tavritest::QuietSpan;
using tavritest::Recording;
using tavritest::SoundDb;
using tavritest::SoundSpan;

namespace {

const QString MeEmail = QStringLiteral("alice@example.test");
const QString PeerEmail = QStringLiteral("bob@example.test");
const QString Password = QStringLiteral("tavri-dev");
const QString MeUri = QStringLiteral("sip:u-1001@dev.tavri.test");
const QString PeerUri = QStringLiteral("sip:u-1002@dev.tavri.test");

} // namespace

class SoundAndSpeechTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void desktopHasTray();
    void messageCueSounds();
    void messageIsSpoken();

private:
    // Sends a private line from the peer and checks what the recording
    // holds around it: silence before, sound starting within `latency`
    // seconds of the recording after the line was shown. `peak` is the
    // loudest sample of that sound, in dB of full scale.
    void sendAndHear(const QString &line, double latency, double *peak);
    // The settings' sounds page, shown.
    void openSoundsPage();
    // What the user's program said of speech on its error output, to tell
    // why a line was not heard.
    QString speechLines() const
    {
        QFile file(m_me->path(QStringLiteral("stderr.log")));
        QStringList lines;
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QSet<QString> seen;
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine()).trimmed();
                if (line.contains(QLatin1String("speech"), Qt::CaseInsensitive) && !seen.contains(line)) {
                    seen.insert(line);
                    lines << line;
                }
            }
        }
        return lines.isEmpty() ? QStringLiteral("none") : lines.join(QLatin1String(" | "));
    }
    bool click(const QString &path)
    {
        return m_me->await({{"cmd", "ready"}, {"path", path}}, true, 30000) == "true"
               && m_me->act({{"cmd", "click"}, {"path", path}});
    }

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<e2e::Gateway> m_gateway;
    std::unique_ptr<Client> m_me;
    std::unique_ptr<Client> m_peer;
    std::unique_ptr<Recording> m_recording;
};

void SoundAndSpeechTest::initTestCase()
{
    m_recording = std::make_unique<Recording>();
    QVERIFY2(m_recording->valid(), "no recording: run in a recorded desktop session (tests/support/desktop-session)");
    m_root = std::make_unique<QTemporaryDir>();
    m_root->setAutoRemove(qEnvironmentVariableIsEmpty("TAVRI_KEEP_E2E"));
    m_gateway = std::make_unique<e2e::Gateway>(m_root->filePath("gateway.sqlite"));
    QVERIFY(m_gateway->start(0, 0, {"--seed"}));
    m_me = std::make_unique<Client>(QStringLiteral("me"), m_root->path(), *m_gateway);
    // Only the user's program is heard: the peer's sound server is one
    // where nothing listens, so its own cues (signing in, the chat it
    // opens) cannot sound in the recording at any time.
    QProcessEnvironment silent;
    silent.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + m_root->filePath("no-sound-server"));
    m_peer = std::make_unique<Client>(QStringLiteral("peer"), m_root->path(), *m_gateway, silent);
    QVERIFY(m_me->ready());
    QVERIFY(m_peer->ready());
    QVERIFY(m_me->act({{"cmd", "login"}, {"email", MeEmail}, {"password", Password}}));
    QVERIFY(m_peer->act({{"cmd", "login"}, {"email", PeerEmail}, {"password", Password}}));
    for (Client *client : {m_me.get(), m_peer.get()})
        QCOMPARE(client->await({{"cmd", "state"}}, "LoggedIn", 120000), QStringLiteral("LoggedIn"));
    QCOMPARE(m_me->await({{"cmd", "shown"}, {"path", "mainFrame"}}, true, 60000), QStringLiteral("true"));
    // The user's sign-in sounds its cue (the microphone on): heard before
    // any line, so that a late start of it is not taken for a line's cue.
    QVERIFY2(m_recording->awaitSound(0, 60) >= 0, "no cue at signing in");
    QVERIFY(m_peer->act({{"cmd", "chat"}, {"uri", MeUri}}));
}

void SoundAndSpeechTest::desktopHasTray()
{
    // The session's tray takes icons as a person's desktop does.
    QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
}

void SoundAndSpeechTest::sendAndHear(const QString &line, double latency, double *peak)
{
    // Silence first, however long the cues of signing in or of the last
    // event take to end.
    const double quiet = m_recording->awaitQuiet(30);
    QVERIFY2(quiet >= 0, "the recording never fell silent");
    const double sent = m_recording->seconds();
    QVERIFY(m_peer->act({{"cmd", "send"}, {"uri", MeUri}, {"text", line}}));
    QCOMPARE(m_me->await({{"cmd", "lines"}, {"uri", PeerUri}, {"contains", line}}, line, 60000), line);
    const double shown = m_recording->seconds();
    // Nothing sounded between the quiet stretch and the line.
    const double before = m_recording->figure("Pk lev dB", quiet - QuietSpan, sent - quiet + QuietSpan);
    QVERIFY2(before < QuietDb, qPrintable(QStringLiteral("%1 dB before the line").arg(before)));
    const double start = m_recording->awaitSound(sent, shown - sent + latency);
    QVERIFY2(start >= 0, qPrintable(QStringLiteral("no sound within %1 s of the line arriving; the program's speech "
                                                   "lines: %2")
                                        .arg(latency)
                                        .arg(speechLines())));
    QVERIFY(m_recording->awaitLength(start + SoundSpan));
    const double level = m_recording->figure("RMS lev dB", start, SoundSpan);
    QVERIFY2(level > SoundDb, qPrintable(QStringLiteral("%1 dB after the line").arg(level)));
    // The whole sound, once it has played out.
    const double end = m_recording->awaitQuiet(60);
    QVERIFY2(end > start, "the sound never ended");
    *peak = m_recording->figure("Pk lev dB", start, end - start);
}

void SoundAndSpeechTest::openSoundsPage()
{
    QVERIFY(click("mainFrame/settingsButton"));
    QVERIFY(click("settingsWindow/navigation3"));
}

void SoundAndSpeechTest::messageCueSounds()
{
    // The new-message cue plays a sound unless the user chose otherwise.
    // How soon it starts is measured by the cue onset benchmark; here it
    // only has to come, before the next event.
    double peak = 0;
    sendAndHear(QStringLiteral("a line that rings"), 120, &peak);
}

void SoundAndSpeechTest::messageIsSpoken()
{
    // A fresh profile speaks in a voice of the program's language (English
    // here), and the page says nothing of speech being off.
    openSoundsPage();
    if (QTest::currentTestFailed())
        return;
    const QString voices = QStringLiteral("settingsWindow/voiceCombo");
    QVERIFY(m_me->await({{"cmd", "ready"}, {"path", voices}}, true, 120000) == "true");
    const QJsonObject voice{{"cmd", "property"}, {"path", voices}, {"name", "currentText"}};
    const QString shownVoice = m_me->await(voice, "English", 60000, true);
    QVERIFY2(shownVoice.startsWith(QLatin1String("English")),
             qPrintable(QStringLiteral("the voice shown is \"%1\"; the program's speech lines: %2")
                            .arg(shownVoice, speechLines())));
    const QJsonObject unavailable{{"cmd", "property"}, {"path", "settingsWindow/ttsUnavailable"}, {"name", "visible"}};
    QCOMPARE(m_me->get(unavailable).toBool(), false);

    // The person turns the volume up to the top of its bar and hears the
    // cue of a line at it.
    const QString bar = QStringLiteral("settingsWindow/volumeBar");
    QVERIFY(m_me->await({{"cmd", "ready"}, {"path", bar}}, true, 30000) == "true");
    const double moved = m_recording->seconds();
    QVERIFY(m_me->act({{"cmd", "click"}, {"path", bar}, {"x", 0.99}}));
    const int volume = m_me->get({{"cmd", "property"}, {"path", bar}, {"name", "value"}}).toInt();
    QVERIFY2(volume >= 90, qPrintable(QStringLiteral("the volume bar stands at %1").arg(volume)));
    // The bar hands its value on once the person stops moving it.
    QCOMPARE(m_me->await({{"cmd", "property"}, {"path", bar}, {"name", "dampedValue"}}, volume, 30000),
             QString::number(volume));
    // The new volume is tried out aloud ("Text to speech"). That is heard
    // first, whenever the speech daemon gets to it: taken with the line's
    // cue, it would be measured as the cue.
    QVERIFY2(m_recording->awaitSound(moved, 120) >= 0,
             qPrintable(QStringLiteral("the new volume was not tried out aloud; the program's speech lines: %1")
                            .arg(speechLines())));
    double cuePeak = 0;
    sendAndHear(QStringLiteral("a line that rings loud"), 120, &cuePeak);
    if (QTest::currentTestFailed())
        return;
    // The cue's sound peaks at -8 dB of full scale; it plays at the volume
    // chosen.
    const double cueExpected = -8 + 20 * std::log10(volume / 100.0);
    QVERIFY2(qAbs(cuePeak - cueExpected) <= 1,
             qPrintable(QStringLiteral("the cue peaks at %1 dB at volume %2, not at %3 dB")
                            .arg(cuePeak)
                            .arg(volume)
                            .arg(cueExpected)));

    // Then they choose speech for new private messages, with the keys of
    // the event's chooser.
    const QString combo = QStringLiteral("settingsWindow/eventRow6/stateCombo");
    QVERIFY(m_me->await({{"cmd", "ready"}, {"path", combo}}, true, 30000) == "true");
    const QJsonObject shownText{{"cmd", "property"}, {"path", combo}, {"name", "currentText"}};
    QCOMPARE(m_me->get(shownText).toString(), QStringLiteral("Play sound"));
    QVERIFY(m_me->act({{"cmd", "key"}, {"path", combo}, {"key", "Up"}}));
    QCOMPARE(m_me->await(shownText, "Text-to-speech", 30000), QStringLiteral("Text-to-speech"));
    double speechPeak = 0;
    sendAndHear(QStringLiteral("a line to read out"), 120, &speechPeak);
    if (QTest::currentTestFailed())
        return;
    // At the same volume speech is about as loud as the cue (whose sound
    // peaks at -8 dB of full scale at full volume), and never at full scale,
    // where it would clip.
    const QString levels = QStringLiteral("speech peaks at %1 dB, the cue at %2 dB").arg(speechPeak).arg(cuePeak);
    qDebug().noquote() << levels;
    QVERIFY2(speechPeak < -1, qPrintable(levels));
    QVERIFY2(qAbs(speechPeak - cuePeak) <= 3, qPrintable(levels));
}

QTEST_MAIN(SoundAndSpeechTest)
#include "tst_soundandspeech.moc"
