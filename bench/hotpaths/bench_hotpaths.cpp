// The hot paths of a busy session, fed in-process through the program's own
// classes: the participant list (sorted insertion, speaking updates and
// closing the conversation that holds it), the realm's participant-update
// path (voice event 28), received chat text (voice event 10) with its chat
// log, the conversation pane's chat lines (adding them, and closing the
// conversation that holds them), the SDK message pump (events 28 and 10
// drained from the stand-in's queue through ox_get_message, the dispatch and
// the signals, at the SDK log level of a normal run), the contact list and
// contact groups loaded through the voice buddy list (event 17) and the
// contact-group reply, and the log handler from one and from eight threads.
//
// The log handler is installed at the default level, so every line the paths
// write is part of their cost, as in a normal run. Console copies go to
// /dev/null; the results go to the original standard output as CSV lines
// "series,size,seconds,rate" (rate in items per second). The update series
// (speaking, realm toggle) time whole passes over every row in list order,
// repeated until at least 400,000 updates or two seconds, and give the time
// of one pass; their "_hot" twins cycle over the first 64 rows only, which
// stay in the caches, scaled to the time of a pass over every row. The
// realm's "_loads" twin reads one byte per row at random places in memory as
// large as the rows' own (measured as the heap they took), each load
// independent of the others as the updates' are, with no work around them:
// what the memory alone costs a pass at that size, beside the update's own
// figure. It is a comparison, not a bound: an update does more than one
// load, and the processor overlaps independent loads as it likes.
//
// Usage: bench_hotpaths [group...]; no argument runs them all;
// bench_hotpaths GROUP SIZE runs one group at one size (any size for the
// participants and realm groups). Groups: log,
// participants, realm, burst, burstexit, event28, event10, pump (pump.event28 and
// pump.event10), contacts, chat. The headline series are pump.event28 and
// pump.event10: the whole path of a voice event, from the SDK's queue through
// the pump, the realm, the models, the log handler and the chat log. The
// event28.drain and event10.drain series give the same events straight to
// the realm's slots, which leaves the pump out.

#include "contactgrouplist.h"
#include "contactlist.h"
#include "conversation.h"
#include "conversationmessagelist.h"
#include "conversationparticipant.h"
#include "conversationparticipantlist.h"
#include "identityrealmmanager.h"
#include "localtimezone.h"
#include "localuser.h"
#include "logging.h"
#include "recentconversations.h"
#include "storagemanager.h"
#include "tavriidentityrealm.h"
#include "tavriidentityrealmuser.h"
#include "testenvironment.h"
#include "voicemanager.h"
#include "websettle.h"
#include "writebehindbuffer.h"

#include "ostrelsdk_control.h"

#include "realmtestaccess.h"
#include "realmtestbase.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <numeric>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

FILE *g_results = nullptr;

// The repeated-update series run at least this many updates (or for this
// long, whichever ends first). A pass over 100 rows takes a few microseconds:
// over a window of a millisecond or two, one interrupt or clock change moved
// the small sizes' figures by up to three times between runs, and with them
// the growth exponents. The big sizes make at least one whole pass either
// way.
constexpr int kSampleUpdates = 400000;
constexpr qint64 kSampleMillis = 2000;

void report(const char *series, int size, double seconds, double items)
{
    // Seconds to the nanosecond: a pass over 100 rows takes a few
    // microseconds, and the growth exponents are worked out from these.
    std::fprintf(g_results, "%s,%d,%.9f,%.1f\n", series, size, seconds, seconds > 0 ? items / seconds : 0.0);
    std::fflush(g_results);
}

// Display names with repeats and mixed case, in a fixed shuffled order, so
// that sorted insertion meets ties and lands all over the list.
QString benchName(int i)
{
    static const char *const stems[] = {"anna", "Bert", "carla", "Dmitri", "eve", "Fritz", "gwen", "Hugo"};
    const int mixed = int((quint32(i) * 2654435761u) % 100000u);
    return QStringLiteral("%1 %2").arg(QLatin1String(stems[mixed % 8])).arg(mixed / 8 % 5000);
}

double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

class HotPaths : public RealmTestBase
{
public:
    bool start()
    {
        if (!startRealm(QStringLiteral("me"), {QStringLiteral("getContactGroups")}))
            return false;
        // The SDK's own log lines at the level of a normal run.
        ox_register_logging_initialization(2, nullptr, nullptr, nullptr, 2, &VoiceManager::onSdkLogMessage);
        return true;
    }
    void stop() { stopRealm(); }

    // Realm users "sip:u-b<tag>-<i>@..." with bench names, made before any
    // timing (their look-ups are answered by the web fake). Made 2,000 at a
    // time, each batch's look-ups answered before the next: every request
    // in flight keeps a transfer timer, and Qt's timer list is walked for
    // each timer started or stopped, so 100,000 look-ups at once would take
    // minutes of setup.
    QList<TavriIdentityRealmUser *> makeUsers(const QString &tag, int count)
    {
        QList<TavriIdentityRealmUser *> users;
        users.reserve(count);
        for (int i = 0; i < count; ++i) {
            TavriIdentityRealmUser *made = user(uri("u-", QStringLiteral("b%1-%2").arg(tag).arg(i)));
            made->setUname(benchName(i));
            users.append(made);
            if ((i + 1) % 2000 == 0)
                settleWeb(count);
        }
        settleEvents();
        settleWeb(count);
        return users;
    }

    // Every web call made so far (the users' look-ups among them) is
    // answered, so that the client's network thread and the web fake are
    // idle while a timing runs.
    void settleWeb(int size)
    {
        if (!webtest::settle(*m_web, *m_social, 120000))
            std::fprintf(g_results, "error: the web calls of the setup were not answered,%d,0,0\n", size);
    }

    static void settleEvents()
    {
        oxc_wait_idle(5000);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Sorted insertion of n present participants straight into a
    // conversation's list, then turning speaking on for every one of them.
    void participants(int n, bool reported = true)
    {
        const QString tag = QStringLiteral("p%1").arg(n);
        const QList<TavriIdentityRealmUser *> users = makeUsers(tag, n);
        Conversation *chat = conversation(uri("confctl-g-", tag));
        ConversationParticipantList *list = chat->getParticipants();

        QElapsedTimer timer;
        timer.start();
        for (TavriIdentityRealmUser *made : users)
            list->addParticipant(made);
        if (!reported) {
            settleEvents();
            forgetTestState();
            settleEvents();
            return;
        }
        report("participants.insert", n, seconds(timer), n);

        const QList<ConversationParticipant *> rows = list->getParticipants();
        const auto update = [&rows](int i, bool on) { rows.at(i)->setIsSpeaking(on); };
        report("participants.speaking", n, fullPasses(update, n), n);
        report("participants.speaking_hot", n, hotPasses(update, n), n);
        settleEvents();
        // Closing the conversation: its rows are let go and it is deleted.
        timer.restart();
        forgetTestState();
        report("participants.close", n, seconds(timer), n);
        settleEvents();
    }

    // Passes of update(row, on) over all n rows, each row once per pass and
    // `on` flipped between passes, until enough updates or time went by:
    // the seconds of one pass. Every row is updated, so the figure holds
    // whatever the rows cost in the memory they sit in.
    template <typename Update>
    static double fullPasses(Update update, int n)
    {
        int passes = 0;
        qint64 done = 0;
        bool on = true;
        QElapsedTimer timer;
        timer.start();
        do {
            for (int i = 0; i < n; ++i)
                update(i, on);
            done += n;
            ++passes;
            on = !on;
        } while (done < kSampleUpdates && timer.elapsed() < kSampleMillis);
        return seconds(timer) / passes;
    }

    // The same updates over the first 64 rows only, which stay in the
    // processor's caches whatever the list's size, given as the time of a
    // pass over all n rows at that cost: an exponent near 1 here beside a
    // larger one for the whole passes means the extra cost is memory, not
    // work that grows with the list.
    template <typename Update>
    static double hotPasses(Update update, int n)
    {
        const int rows = qMin(n, 64);
        int done = 0;
        bool on = true;
        QElapsedTimer timer;
        timer.start();
        do {
            for (int i = 0; i < rows; ++i, ++done)
                update(i, on);
            on = !on;
        } while (done < kSampleUpdates && timer.elapsed() < kSampleMillis);
        return seconds(timer) * n / done;
    }

    // A channel joined in the session "h-<tag>" with n peers whose voice is
    // on (that first round writes its notices); the peers' addresses.
    QStringList joinedChannel(const QString &tag, int n)
    {
        const QString handle = QStringLiteral("h-") + tag;
        const QList<TavriIdentityRealmUser *> users = makeUsers(tag, n);
        Conversation *chat = conversation(uri("confctl-g-", tag));
        chat->setOstrelSessionHandle(handle);
        TavriIdentityRealmTest::fileSession(chat, handle);
        emit m_voice->participantAdded(m_myURI, handle, QStringLiteral("Me"), QString());
        QStringList uris;
        for (TavriIdentityRealmUser *made : users) {
            uris.append(made->getSipURI());
            emit m_voice->participantAdded(uris.last(), handle, made->getDisplayName(), QString());
        }
        for (const QString &peer : qAsConst(uris))
            emit m_voice->participantUpdated(peer, handle, false, false, 50, 0.0, 1, false, false, 0, QString());
        settleEvents();
        settleWeb(n);
        return uris;
    }

    // One participant update per peer through the voice service's signal
    // (the realm finds the participant by its address and updates it),
    // speaking turned on and off in turn.
    void realmUpdates(int n, const char *series)
    {
        const QString tag = QStringLiteral("r%1").arg(n);
        const QString handle = QStringLiteral("h-") + tag;
        // Each update's address is fresh text, as the voice service makes it
        // from the event: copies made one after another now, which lie in
        // order in memory, not the users' own scattered strings.
        QStringList uris;
        uris.reserve(n);
        const size_t heapBefore = mallinfo2().uordblks;
        for (const QString &peer : joinedChannel(tag, n))
            uris.append(QString(peer.constData(), peer.size()));
        const size_t heapAfter = mallinfo2().uordblks;
        const size_t heapPerRow = (heapAfter - qMin(heapBefore, heapAfter)) / size_t(n);
        const auto update = [&](int i, bool on) {
            emit m_voice->participantUpdated(uris.at(i), handle, false, on, 50, 0.5, 1, false, false, 0, QString());
        };
        report(series, n, fullPasses(update, n), n);
        const std::string hot = std::string(series) + "_hot";
        report(hot.c_str(), n, hotPasses(update, n), n);
        const std::string loads = std::string(series) + "_loads";
        report(loads.c_str(), n, randomLoadPasses(n, heapPerRow), n);
        settleEvents();
        forgetTestState();
        settleEvents();
    }

    // The seconds of one pass of n independent loads, one from each of n
    // places rowBytes apart (at least a cache line), visited in a random
    // order: what reading each row once costs on this machine at that size.
    static double randomLoadPasses(int n, size_t rowBytes)
    {
        const size_t stride = std::max<size_t>(64, (rowBytes + 63) / 64 * 64);
        std::vector<char> memory(size_t(n) * stride, 1);
        std::vector<size_t> order(size_t(n), 0);
        std::iota(order.begin(), order.end(), size_t(0));
        std::shuffle(order.begin(), order.end(), std::mt19937(uint(n)));
        for (size_t &place : order)
            place *= stride;
        const char *base = memory.data();
        quint64 sum = 0;
        const double seconds = fullPasses(
            [&](int i, bool) {
                sum += static_cast<unsigned char>(*(static_cast<const volatile char *>(base) + order[size_t(i)]));
            },
            n);
        // Every byte is 1, so the sum tells whether every load was made.
        if (sum == 0 || sum % quint64(n) != 0)
            std::fprintf(g_results, "error: the random loads were not all made,0,0,0\n");
        return seconds;
    }

    // A joined channel announcing n members at once, each new to the
    // program, through the voice service's queue and the pump, as a busy
    // world does when the local user enters; the web fake answers each user
    // look-up with a record, as the service does. Measured: the longest
    // stretch the event loop spent away between two turns of a zero timer
    // ("burst.stretch", the GUI thread's longest busy stretch, until the
    // look-ups are answered and for 2.5 s after, so that what waits on a
    // timer is counted), the time until every member is a row
    // ("burst.total") and until every look-up made is answered
    // ("burst.settled"), the user look-ups made or still queued then
    // ("burst.lookups", a count in the seconds column) and closing the
    // conversation with all its rows ("burst.close"). With `exit`, the
    // orderly end comes a few turns into the burst instead: the local user's
    // identity signs out of the realm as at the program's end, and
    // "burst.exit" is the time
    // until that and closing the conversation are done and nothing of the
    // burst is left to handle.
    void burst(int n, bool exit)
    {
        const QString tag = QStringLiteral("burst%1").arg(n);
        const QString handle = QStringLiteral("h-") + tag;
        const QString lookup = QStringLiteral("getUserByUserLiveURI");
        m_web->setAnswerer(lookup, [](const FakeWebService::Request &request) -> QJsonValue {
            const QString address = request.value(QStringLiteral("UserLiveURI"));
            const int i = address.section(QLatin1Char('-'), -1).section(QLatin1Char('@'), 0, 0).toInt();
            return QJsonObject{
                {"UserLiveURI", address},
                {"UserSocialUID", QStringLiteral("uid-") + address.mid(4).section(QLatin1Char('@'), 0, 0)},
                {"UserDisplayName", benchName(i)},
                {"user_uname", address.mid(4).section(QLatin1Char('@'), 0, 0)}};
        });
        Conversation *chat = conversation(uri("confctl-", tag));
        chat->setOstrelSessionHandle(handle);
        TavriIdentityRealmTest::fileSession(chat, handle);
        emit m_voice->participantAdded(m_myURI, handle, QStringLiteral("Me"), QString());
        settleEvents();
        settleWeb(n);
        const int lookupsBefore = m_web->requestsFor(lookup).size();

        const QByteArray handleBytes = handle.toUtf8();
        for (int i = 0; i < n; ++i) {
            auto *added = reinterpret_cast<ox_evt_participant_added_t *>(oxc_alloc_event(OX_EVT_PARTICIPANT_ADDED));
            added->session_handle = ox_strdup(handleBytes.constData());
            added->participant_uri = ox_strdup(uri("u-", QStringLiteral("%1-%2").arg(tag).arg(i)).toUtf8().constData());
            added->display_name = ox_strdup(benchName(i).toUtf8().constData());
            oxc_inject(&added->base.message);
        }
        oxc_wait_idle(60000);

        ConversationParticipantList *list = chat->getParticipants();
        QElapsedTimer total;
        QElapsedTimer sinceTurn;
        qint64 longest = 0;
        int turns = 0;
        QTimer turn;
        QObject::connect(&turn, &QTimer::timeout, [&] {
            longest = qMax(longest, sinceTurn.nsecsElapsed());
            sinceTurn.restart();
            ++turns;
        });
        turn.start(0);
        total.start();
        sinceTurn.start();
        if (exit) {
            while (turns < 5)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            turn.stop();
            QElapsedTimer ending;
            ending.start();
            // The sign-out the end makes through the local user.
            m_realm->requestLogout(LocalUser::getLocalUser()->tavriidentity());
            forgetTestState();
            const auto burstLeft = [&] {
                return oxc_pending_messages() + oxc_live_messages() + m_social->userLookupsWaiting()
                       + webtest::callsInFlight(*m_social);
            };
            while (burstLeft() != 0 && ending.elapsed() < 600000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            report("burst.exit", n, seconds(ending), n);
            return;
        }
        while (list->rowCount() < n + 1 && total.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double totalSeconds = seconds(total);
        if (list->rowCount() != n + 1)
            std::fprintf(g_results, "error: %d of %d rows,%d,0,0\n", list->rowCount(), n + 1, n);
        const int lookups = m_web->requestsFor(lookup).size() - lookupsBefore + m_social->userLookupsWaiting()
                            + webtest::callsInFlight(*m_social);
        while ((m_social->userLookupsWaiting() != 0 || webtest::callsInFlight(*m_social) != 0)
               && total.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double settledSeconds = seconds(total);
        // What the burst left waiting on a timer (the lines announcing
        // members whose names did not come) is part of its stretch.
        QElapsedTimer tail;
        tail.start();
        while (tail.elapsed() < 2500)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        turn.stop();
        longest = qMax(longest, sinceTurn.nsecsElapsed());
        report("burst.stretch", n, double(longest) / 1e9, n);
        report("burst.total", n, totalSeconds, n);
        report("burst.settled", n, settledSeconds, n);
        std::fprintf(g_results, "burst.lookups,%d,%d,0\n", n, lookups);
        std::fflush(g_results);

        QElapsedTimer timer;
        timer.start();
        forgetTestState();
        report("burst.close", n, seconds(timer), n);
        settleEvents();
    }

    // Event 28 in an n-person channel: updates per second, speaking
    // switched on and off for every participant in turn.
    void event28(int n, int updates)
    {
        const QString tag = QStringLiteral("e%1").arg(n);
        const QString handle = QStringLiteral("h-") + tag;
        const QStringList uris = joinedChannel(tag, n);

        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < updates; ++i)
            emit m_voice->participantUpdated(uris.at(i % n), handle, false, (i / n) % 2 == 0, 50, 0.5, 1, false, false,
                                             0, QString());
        report("event28.drain", n, seconds(timer), updates);
        forgetTestState();
        settleEvents();
    }

    // A joined 10-person channel in session `handle` whose stay is followed
    // by the local user's recent conversations (given their chat-log folder,
    // as the program gives it), so every line received goes into the chat
    // log as well. A second list of recent conversations would follow the
    // stay too, and the program's own, without a folder, would log that its
    // file is not open for every line. The peers.
    QList<TavriIdentityRealmUser *> loggedTextChannel(const QString &tag, const QString &handle)
    {
        const QList<TavriIdentityRealmUser *> users = makeUsers(tag, 10);
        RecentConversations &recent = *LocalUser::getLocalUser()->getRecentConversations();
        recent.setChatLogDirectory(setupChatLogFolder());
        Conversation *chat = conversation(uri("confctl-g-", tag));
        chat->setOstrelSessionHandle(handle);
        TavriIdentityRealmTest::fileSession(chat, handle);
        emit m_voice->participantAdded(m_myURI, handle, QStringLiteral("Me"), QString());
        for (TavriIdentityRealmUser *made : users)
            emit m_voice->participantAdded(made->getSipURI(), handle, made->getDisplayName(), QString());
        emit IdentityRealmManager::getInstance()->conversationJoined(m_realm, chat->getConversationID());
        settleEvents();
        return users;
    }

    // Whether the chat log holds the last line of a series.
    void checkChatLog(const char *series, const QString &last)
    {
        RecentConversations &recent = *LocalUser::getLocalUser()->getRecentConversations();
        bool found = false;
        // One file per conversation and stay, in folders per realm and user.
        QDirIterator files(recent.getChatLogDirectory(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile log(files.next());
            if (log.open(QIODevice::ReadOnly) && log.readAll().contains(last.toUtf8()))
                found = true;
        }
        if (recent.getChatLogDirectory().isEmpty() || !found)
            std::fprintf(g_results, "error: %s wrote no chat log,0,0,0\n", series);
    }

    // Event 10 given straight to the realm's slot (the pump left out), in a
    // channel with its chat log.
    void event10(int lines)
    {
        const QString handle = QStringLiteral("h-text");
        const QList<TavriIdentityRealmUser *> users = loggedTextChannel(QStringLiteral("text"), handle);
        const QString text = QStringLiteral("a chat line of an ordinary length, with a few words in it");
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < lines; ++i)
            emit m_voice->messageReceived(users.at(i % 10)->getSipURI(), handle,
                                          i + 1 == lines ? text + QStringLiteral(" (last)") : text);
        WriteBehindBuffer::flushAll();
        report("event10.drain", 10, seconds(timer), lines);
        checkChatLog("event10.drain", text + QStringLiteral(" (last)"));
        forgetTestState();
        settleEvents();
    }

    // Chat lines appended and formatted in one conversation.
    void chatLines(int lines)
    {
        const QList<TavriIdentityRealmUser *> users = makeUsers(QStringLiteral("c%1").arg(lines), 10);
        Conversation *chat = conversation(uri("confctl-g-", QStringLiteral("lines%1").arg(lines)));
        ConversationMessageList *messages = chat->getChatMessages();
        const QString id = chat->getConversationID();
        const QString text = QStringLiteral("a chat line of an ordinary length, with a link www.example.com");
        const QDateTime now = QDateTime::currentDateTime();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < lines; ++i)
            messages->onConversationTextMessageReceived(id, users.at(i % 10)->getUid(), m_me, text, now);
        report("chat.lines", lines, seconds(timer), lines);
        // Closing the conversation: its lines are let go and it is deleted.
        timer.restart();
        forgetTestState();
        report("chat.close", lines, seconds(timer), lines);
        settleEvents();
    }

    // Lets the voice stand-in hand every queued message over and the pump
    // dispatch it.
    static bool drainPump(int timeoutMs = 60000)
    {
        QElapsedTimer waited;
        waited.start();
        if (oxc_wait_idle(timeoutMs) != 0)
            return false;
        while (oxc_pending_messages() != 0 || oxc_live_messages() != 0) {
            if (waited.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents();
        }
        return true;
    }

    // `events` messages queued in the stand-in, handed over by its worker,
    // then drained through the pump: events per second.
    void pump(const char *series, int size, const QVector<ox_message_base_t *> &events)
    {
        // Queued, not yet handed to the program: the worker's notices wait
        // on the event loop, which the drain below runs.
        for (ox_message_base_t *event : events)
            oxc_inject(event);
        oxc_wait_idle(60000);
        QElapsedTimer timer;
        timer.start();
        if (!drainPump())
            std::fprintf(g_results, "error: %s not drained,%d,0,0\n", series, size);
        // Timed too: the log and chat-log lines still held reach their files.
        WriteBehindBuffer::flushAll();
        report(series, size, seconds(timer), events.size());
    }

    // Event 28 through the pump in an n-person channel, speaking switched
    // on and off for every participant in turn.
    void pumpEvent28(int n, int updates)
    {
        const QString tag = QStringLiteral("q%1").arg(n);
        const QString handle = QStringLiteral("h-") + tag;
        const QStringList uris = joinedChannel(tag, n);
        const QByteArray handleBytes = handle.toUtf8();
        QVector<QByteArray> uriBytes;
        for (const QString &peer : uris)
            uriBytes.append(peer.toUtf8());
        QVector<ox_message_base_t *> events;
        events.reserve(updates);
        for (int i = 0; i < updates; ++i) {
            auto *event = reinterpret_cast<ox_evt_participant_updated_t *>(oxc_alloc_event(OX_EVT_PARTICIPANT_UPDATED));
            event->session_handle = ox_strdup(handleBytes.constData());
            event->participant_uri = ox_strdup(uriBytes.at(i % n).constData());
            event->is_speaking = (i / n) % 2 == 0 ? 1 : 0;
            event->volume_adjustment = 50;
            event->energy = 0.5;
            event->active_media = 1;
            events.append(reinterpret_cast<ox_message_base_t *>(event));
        }
        pump("pump.event28", n, events);
        forgetTestState();
        settleEvents();
    }

    // Event 10 through the pump: received chat text in a joined 10-person
    // channel with its chat log, as in a normal session.
    void pumpEvent10(int lines)
    {
        const QString handle = QStringLiteral("h-q10");
        const QList<TavriIdentityRealmUser *> users = loggedTextChannel(QStringLiteral("q10"), handle);
        const QByteArray handleBytes = handle.toUtf8();
        const QByteArray text("a chat line of an ordinary length, with a few words in it");
        QVector<ox_message_base_t *> events;
        events.reserve(lines);
        for (int i = 0; i < lines; ++i) {
            auto *event = reinterpret_cast<ox_evt_message_t *>(oxc_alloc_event(OX_EVT_MESSAGE));
            event->session_handle = ox_strdup(handleBytes.constData());
            event->sender_uri = ox_strdup(users.at(i % 10)->getSipURI().toUtf8().constData());
            event->message_body = ox_strdup((i + 1 == lines ? text + " (last)" : text).constData());
            events.append(reinterpret_cast<ox_message_base_t *>(event));
        }
        pump("pump.event10", 10, events);
        checkChatLog("pump.event10", QString::fromLatin1(text + " (last)"));
        forgetTestState();
        settleEvents();
    }

    // n friends: the voice buddy list (event 17) through the pump until the
    // local user's contact list holds them all, then the contact-group
    // reply that puts them into ten groups.
    void contacts(int n)
    {
        QVector<QByteArray> uris;
        for (int i = 0; i < n; ++i)
            uris.append(uri("u-", QStringLiteral("f%1-%2").arg(n).arg(i)).toUtf8());
        auto *event = reinterpret_cast<ox_evt_buddy_and_group_list_changed_t *>(
            oxc_alloc_event(OX_EVT_BUDDY_AND_GROUP_LIST_CHANGED));
        event->account_handle = ox_strdup(m_voice->accountHandle().toUtf8().constData());
        event->buddy_count = n;
        event->buddies = static_cast<ox_buddy_record_t **>(calloc(size_t(n), sizeof(ox_buddy_record_t *)));
        for (int i = 0; i < n; ++i) {
            event->buddies[i] = static_cast<ox_buddy_record_t *>(calloc(1, sizeof(ox_buddy_record_t)));
            event->buddies[i]->uri = ox_strdup(uris.at(i).constData());
            event->buddies[i]->buddy_data = ox_strdup("");
        }
        ContactList *list = LocalUser::getLocalUser()->getContactList();
        oxc_inject(reinterpret_cast<ox_message_base_t *>(event));
        oxc_wait_idle(60000);
        QElapsedTimer timer;
        timer.start();
        while (list->getTotalCount() != n && timer.elapsed() < 120000)
            QCoreApplication::processEvents();
        report("contacts.load", n, seconds(timer), n);
        if (list->getTotalCount() != n)
            std::fprintf(g_results, "error: %d of %d contacts,%d,0,0\n", list->getTotalCount(), n, n);

        QJsonArray groups;
        for (int g = 0; g < 10; ++g) {
            QJsonArray members;
            for (int i = g; i < n; i += 10) {
                const QString friendURI = QString::fromUtf8(uris.at(i));
                const QString uid = m_realm->requestUserInfoUpdateByURI(friendURI)->getUid();
                members.append(QJsonObject{{"user_uid", uid}, {"user_uri", friendURI}});
            }
            groups.append(QJsonObject{{"id", QStringLiteral("g%1").arg(g)},
                                      {"name", QStringLiteral("Group %1").arg(g)},
                                      {"members", members}});
        }
        const QJsonDocument reply(QJsonObject{{"data", groups}});
        // The look-ups the list and the loop above started are answered
        // first: their replies are not part of the groups' cost.
        settleWeb(n);
        settleEvents();
        timer.restart();
        m_social->handleReply(QStringLiteral("getContactGroups"), reply);
        QCoreApplication::processEvents();
        report("contacts.groups", n, seconds(timer), n);
        // The look-ups and group requests the roster started are answered
        // before the next size.
        webtest::settle(*m_web, *m_social);
        settleEvents();
    }
};

// One line of the log series, the same wherever it is written from.
void logBenchLine(int i)
{
    qDebug() << "LogBench::line" << i << "a typical line of about sixty characters";
}

// Lines per second of the log handler from `threads` threads together.
void logThreads(int threads, int linesEach)
{
    QList<QThread *> workers;
    for (int t = 0; t < threads; ++t)
        workers.append(QThread::create([linesEach] {
            for (int i = 0; i < linesEach; ++i)
                logBenchLine(i);
        }));
    QElapsedTimer timer;
    timer.start();
    for (QThread *worker : qAsConst(workers))
        worker->start();
    for (QThread *worker : qAsConst(workers))
        worker->wait();
    report("log.lines", threads, seconds(timer), double(threads) * linesEach);
    qDeleteAll(workers);
}

// The bytes the log handler writes for the log series' lines: each line of
// the file, and each line's console copy.
QByteArray g_floorFile;
QByteArray g_floorConsole;

void collectFloorLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_floorFile += formatLogLine(type, context, message, QDateTime::currentDateTime()).toUtf8() + '\n';
    g_floorConsole += message.toUtf8() + '\n';
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// The floor under the buffered handler on this machine: the very bytes it
// writes for `lines` lines of the log series (their file lines and console
// copies, made beforehand), each given to the system in one raw write(2).
void logFloor(int lines)
{
    const QtMessageHandler handler = qInstallMessageHandler(collectFloorLine);
    for (int i = 0; i < lines; ++i)
        logBenchLine(i);
    qInstallMessageHandler(handler);
    const QByteArray path = QFile::encodeName(QDir::tempPath() + QStringLiteral("/log-floor.txt"));
    const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int console = ::open("/dev/null", O_WRONLY);
    QElapsedTimer timer;
    timer.start();
    const bool written = file >= 0 && console >= 0 && writeAll(file, g_floorFile) && writeAll(console, g_floorConsole);
    report("log.floor", 1, seconds(timer), lines);
    if (!written)
        std::fprintf(g_results, "error: log floor not written,0,0,0\n");
    ::close(file);
    ::close(console);
    QFile::remove(QFile::decodeName(path));
    g_floorFile.clear();
    g_floorConsole.clear();
}

} // namespace

int main(int argc, char *argv[])
{
    tavritest::TestEnvironment environment;
    // As the program does before its threads start.
    LocalTimeZone::pin();
    // Results on the real standard output, the console copies of the log
    // lines to /dev/null.
    g_results = fdopen(dup(fileno(stdout)), "w");
    if (!g_results || !freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
        return 2;
    QGuiApplication app(argc, argv);
    installLogMessageHandler(3);

    QStringList wanted = app.arguments().mid(1);
    // "GROUP SIZE": that group at that size alone.
    int only = 0;
    if (wanted.size() == 2 && wanted.at(1).toInt() > 0)
        only = wanted.takeLast().toInt();
    const auto runs = [&](const QString &series) { return wanted.isEmpty() || wanted.contains(series); };
    const auto sized = [only](int n) { return only == 0 || only == n; };
    // The list series take any size given, for profiling between the usual
    // ones.
    const auto listSizes = [only]() { return only > 0 ? QVector<int>{only} : QVector<int>{100, 1000, 10000, 100000}; };

    if (runs(QStringLiteral("log"))) {
        logThreads(1, 200000);
        logThreads(8, 25000);
        logFloor(200000);
    }

    HotPaths paths;
    if (!paths.start()) {
        std::fprintf(g_results, "error,0,0,0\n");
        return 1;
    }
    if (runs(QStringLiteral("participants"))) {
        // The first rows pay for loading the style's chat colours.
        paths.participants(20, false);
        for (int n : listSizes())
            paths.participants(n);
    }
    if (runs(QStringLiteral("realm")))
        for (int n : listSizes())
            paths.realmUpdates(n, "realm.toggle");
    if (runs(QStringLiteral("burst")))
        for (int n : {2000, 20000})
            if (sized(n))
                paths.burst(n, false);
    if (runs(QStringLiteral("event28"))) {
        if (sized(10))
            paths.event28(10, 200000);
        if (sized(1000))
            paths.event28(1000, 20000);
    }
    if (runs(QStringLiteral("event10")))
        paths.event10(20000);
    if (runs(QStringLiteral("pump")) || runs(QStringLiteral("pump.event28"))) {
        if (sized(10))
            paths.pumpEvent28(10, 200000);
        if (sized(100))
            paths.pumpEvent28(100, 100000);
        if (sized(1000))
            paths.pumpEvent28(1000, 50000);
    }
    if (runs(QStringLiteral("pump")) || runs(QStringLiteral("pump.event10")))
        paths.pumpEvent10(20000);
    if (runs(QStringLiteral("contacts")))
        for (int n : {100, 1000, 10000})
            if (sized(n))
                paths.contacts(n);
    if (runs(QStringLiteral("chat")))
        for (int n : {1000, 10000, 100000})
            if (sized(n))
                paths.chatLines(n);
    // The end of the program signs the local user out: last.
    if (runs(QStringLiteral("burstexit")))
        for (int n : {2000, 20000})
            if (sized(n))
                paths.burst(n, true);
    // Taking down a realm that holds thousands of friends is not measured
    // and takes long: the results are out, the process ends here.
    std::fflush(g_results);
    std::_Exit(0);
}
