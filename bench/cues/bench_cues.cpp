// Cue onset: how long after its event a cue's sound is heard, when the
// program sat signed in and idle for IDLE seconds before it.
//
//   bench_cues [IDLE [ROUNDS]]
//
// Runs a private PulseAudio server with a null sink (tests/support/
// pulseserver.h) and records the sink's monitor. The local user is signed in
// to the voice service and sits in a channel with one other person, whose
// chat line arrives at the voice service ROUNDS times (default 3), each after
// IDLE seconds of quiet; the channel's message cue is the notification sound.
// The onset is the time from the line's arrival at the voice service (its
// event queued where the service's own thread takes it) to the first loud
// sample in the recording: the whole way of a line through the service's
// pump, the realm and the cue manager to the sound server. The sample's time
// is its piece's arrival less the samples that followed it in that piece.
// One CSV row per round on standard output: cue.onset,IDLE,seconds,rate.

#include "audiocuesmanager.h"
#include "identityrealmmanager.h"
#include "pulseserver.h"
#include "testenvironment.h"
#include "testlocation.h"
#include "websettle.h"

#include "ostrelsdk_control.h"

#include "realmtestaccess.h"
#include "realmtestbase.h"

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

// The signed-in local user in a channel with one other person.
class Channel : public RealmTestBase
{
public:
    bool join()
    {
        if (!startRealm(QStringLiteral("me")))
            return false;
        TavriIdentityRealmUser *peer = user(uri("u-", QStringLiteral("peer")));
        if (!webtest::settle(*m_web, *m_social, 60000))
            return false;
        // Named, as the service names a person: a cue for someone without a
        // name waits for it.
        peer->setUname(QStringLiteral("Peer"));
        m_peerURI = peer->getSipURI().toUtf8();
        Conversation *chat = conversation(uri("confctl-g-", QStringLiteral("cues")));
        chat->setOstrelSessionHandle(QString::fromLatin1(kHandle));
        TavriIdentityRealmTest::fileSession(chat, QString::fromLatin1(kHandle));
        emit m_voice->participantAdded(m_myURI, QString::fromLatin1(kHandle), QStringLiteral("Me"), QString());
        emit m_voice->participantAdded(peer->getSipURI(), QString::fromLatin1(kHandle), QStringLiteral("Peer"),
                                       QString());
        emit IdentityRealmManager::getInstance()->conversationJoined(m_realm, chat->getConversationID());
        return oxc_wait_idle(5000) == 0;
    }

    // The other person's line, queued at the voice service.
    void lineArrives(int round) const
    {
        auto *event = reinterpret_cast<ox_evt_message_t *>(oxc_alloc_event(OX_EVT_MESSAGE));
        event->session_handle = ox_strdup(kHandle);
        event->sender_uri = ox_strdup(m_peerURI.constData());
        event->message_body = ox_strdup(QByteArray("line ").append(QByteArray::number(round)).constData());
        oxc_inject(reinterpret_cast<ox_message_base_t *>(event));
    }

    void leave() { stopRealm(); }

private:
    static constexpr const char *kHandle = "h-cues";
    QByteArray m_peerURI;
};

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
    Channel channel;
    if (!channel.join()) {
        std::fprintf(g_results, "error: the channel was not joined,%d,0,0\n", idleSeconds);
        return 1;
    }
    const auto event = AudioCuesManager::AudioCueEventNewChannelMessage;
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
        const qint64 queued = recorder.clock().nsecsElapsed();
        channel.lineArrives(round);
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
            double(arrived - queued) / 1e9 - double(piecesEnd - onset) / PulseSoundServer::sampleRate;
        std::fprintf(g_results, "cue.onset,%d,%.9f,%.1f\n", idleSeconds, seconds, seconds > 0 ? 1 / seconds : 0.0);
        std::fflush(g_results);
        // The sound ends before the next round's quiet starts.
        if (!QTest::qWaitFor([&] { return cues.getPlaybackState(event) == CuePlayer::StoppedState; }, 60000)) {
            std::fprintf(g_results, "error: cue did not end,%d,0,0\n", idleSeconds);
            return 1;
        }
    }
    channel.leave();
    return 0;
}
