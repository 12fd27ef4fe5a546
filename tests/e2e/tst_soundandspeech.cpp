// What a person hears, proven by recording it: the program runs on a desktop
// session whose sound server plays into a null sink, the session records
// that sink as it plays, and sox measures the recording. A private line from
// a second user sounds the new-message cue; once the user has chosen speech
// for that event on the sounds page of the settings, the next line is
// spoken through the speech daemon. Each time the recording is silent
// before the line is sent and holds sound soon after it arrived.

#include "e2eclient.h"

#include <QFileSystemWatcher>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using e2e::Client;

namespace {

const QString MeEmail = QStringLiteral("alice@example.test");
const QString PeerEmail = QStringLiteral("bob@example.test");
const QString Password = QStringLiteral("tavri-dev");
const QString MeUri = QStringLiteral("sip:u-1001@dev.tavri.test");
const QString PeerUri = QStringLiteral("sip:u-1002@dev.tavri.test");

// Levels in dB of full scale. The session's sink plays digital silence when
// nothing sounds, far below the quiet level; a cue or a voice at the
// program's default volume is far above the sound level.
constexpr double QuietDb = -60;
constexpr double SoundDb = -45;
// How much silence is checked before an event, and how much sound after
// its start, in seconds of the recording.
constexpr double QuietSpan = 1.0;
constexpr double SoundSpan = 0.3;

// The desktop session's recording of everything played, read as it grows.
// The recording is the clock: its seconds are the session's.
class Recording
{
public:
    Recording()
        : m_path(qEnvironmentVariable("TAVRI_DESKTOP_RECORDING"))
        , m_format(qEnvironmentVariable("TAVRI_DESKTOP_RECORDING_FORMAT").split(QLatin1Char(' '), Qt::SkipEmptyParts))
    {
        // Bytes per second from the format's own rate, channels and sample size.
        const auto option = [this](const char *name) {
            const int at = m_format.indexOf(QLatin1String(name));
            return at >= 0 && at + 1 < m_format.size() ? m_format.at(at + 1).toInt() : 0;
        };
        m_bytesPerSecond = option("-r") * option("-c") * option("-b") / 8;
        if (!m_path.isEmpty())
            m_watcher.addPath(m_path);
    }
    bool valid() const { return m_bytesPerSecond > 0 && QFileInfo::exists(m_path); }
    double seconds() const { return double(QFileInfo(m_path).size()) / m_bytesPerSecond; }

    // Waits until the recording holds `until` seconds; false when it stops
    // growing for `stallMs`.
    bool awaitLength(double until, int stallMs = 10000)
    {
        QSignalSpy grown(&m_watcher, &QFileSystemWatcher::fileChanged);
        while (seconds() < until)
            if (!grown.wait(stallMs))
                return false;
        return true;
    }

    // sox's figure `name` ("Pk lev dB", "RMS lev dB") for `length` seconds
    // from `from` on; -inf for digital silence, NaN when sox failed.
    double figure(const QString &name, double from, double length) const
    {
        return statsFigure(stats({"trim", timeArg(from), timeArg(length)}), name);
    }

    // Where sound above `SoundDb` first starts after `from`, in seconds of
    // the recording, sought until `within` seconds after `from` are
    // recorded; -1 when none came by then.
    double awaitSound(double from, double within)
    {
        for (;;) {
            const double end = seconds();
            // sox drops the leading silence: what is left starts with the sound.
            const double left = statsFigure(stats({"trim", timeArg(from), timeArg(end - from), "silence", "1", "0.005",
                                                   QString::number(SoundDb) + "d"}),
                                            "Length s");
            if (left > 0)
                return end - left;
            // Nothing yet: sought again once more is recorded.
            if (end >= from + within || !awaitLength(end + 0.05))
                return -1;
        }
    }

    // Waits until the last `QuietSpan` seconds recorded are silent, so that
    // an event's sound cannot be mistaken for an earlier one's end; the
    // moment found, -1 when none came within `withinSeconds`.
    double awaitQuiet(double withinSeconds)
    {
        const double start = seconds();
        for (double end = start; end < start + withinSeconds; end = seconds()) {
            if (end >= QuietSpan && figure("Pk lev dB", end - QuietSpan, QuietSpan) < QuietDb)
                return end;
            if (!awaitLength(end + 0.1))
                return -1;
        }
        return -1;
    }

private:
    static QString timeArg(double value) { return QString::number(value, 'f', 3); }
    // What sox's "stats" says of the recording after `effects`; empty when
    // sox failed.
    QByteArray stats(const QStringList &effects) const
    {
        QProcess sox;
        sox.start(QStringLiteral("sox"), m_format + QStringList{m_path, "-n"} + effects + QStringList{"stats"});
        if (!sox.waitForFinished(30000) || sox.exitCode() != 0)
            return QByteArray();
        return sox.readAllStandardError();
    }
    // One figure of those; -inf for digital silence, NaN when it is missing
    // (sox gives none for an empty stretch).
    static double statsFigure(const QByteArray &stats, const QString &name)
    {
        for (const QByteArray &line : stats.split('\n'))
            if (line.startsWith(name.toLatin1())) {
                const QByteArray value = line.mid(name.size()).trimmed();
                return value == "-inf" ? -INFINITY : value.toDouble();
            }
        return std::nan("");
    }

    QString m_path;
    QStringList m_format;
    int m_bytesPerSecond = 0;
    QFileSystemWatcher m_watcher;
};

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
    // seconds of the recording after the line was shown.
    void sendAndHear(const QString &line, double latency);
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

void SoundAndSpeechTest::sendAndHear(const QString &line, double latency)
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
    QVERIFY2(start >= 0, qPrintable(QStringLiteral("no sound within %1 s of the line arriving").arg(latency)));
    QVERIFY(m_recording->awaitLength(start + SoundSpan));
    const double level = m_recording->figure("RMS lev dB", start, SoundSpan);
    QVERIFY2(level > SoundDb, qPrintable(QStringLiteral("%1 dB after the line").arg(level)));
}

void SoundAndSpeechTest::messageCueSounds()
{
    // The new-message cue plays a sound unless the user chose otherwise.
    // How soon it starts is measured by the cue onset benchmark; here it
    // only has to come, before the next event.
    sendAndHear(QStringLiteral("a line that rings"), 120);
}

void SoundAndSpeechTest::messageIsSpoken()
{
    // The user chooses speech for new private messages on the settings'
    // sounds page, with the keys of the event's chooser.
    QVERIFY(click("mainFrame/settingsButton"));
    QVERIFY(click("settingsWindow/navigation3"));
    const QString combo = QStringLiteral("settingsWindow/eventRow6/stateCombo");
    QVERIFY(m_me->await({{"cmd", "ready"}, {"path", combo}}, true, 30000) == "true");
    const QJsonObject shownText{{"cmd", "property"}, {"path", combo}, {"name", "currentText"}};
    QCOMPARE(m_me->get(shownText).toString(), QStringLiteral("Play sound"));
    QVERIFY(m_me->act({{"cmd", "key"}, {"path", combo}, {"key", "Up"}}));
    QCOMPARE(m_me->await(shownText, "Text-to-speech", 30000), QStringLiteral("Text-to-speech"));
    // A fresh profile has no voice, and the page says that speech is off:
    // the person picks one from the voices, which are listed in the
    // background, and speech is on from then.
    const QJsonObject unavailable{{"cmd", "property"}, {"path", "settingsWindow/ttsUnavailable"}, {"name", "visible"}};
    QCOMPARE(m_me->get(unavailable).toBool(), true);
    const QString voices = QStringLiteral("settingsWindow/voiceCombo");
    QVERIFY(m_me->await({{"cmd", "ready"}, {"path", voices}}, true, 120000) == "true");
    QVERIFY(m_me->act({{"cmd", "key"}, {"path", voices}, {"key", "Down"}}));
    QCOMPARE(m_me->await(unavailable, false, 60000), QStringLiteral("false"));
    sendAndHear(QStringLiteral("a line to read out"), 120);
}

QTEST_MAIN(SoundAndSpeechTest)
#include "tst_soundandspeech.moc"
