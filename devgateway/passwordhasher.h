#pragma once

// PasswordHasher: the dev gateway's worker threads for password hashing.
//
// A password check or a new password's hash takes a noticeable fraction of a
// second at full strength; run on the thread that answers requests, a burst
// of sign-ins would hold up every other call behind it. Work is handed here
// in one of two lanes, each with a bound on how much may wait: sign-ins (the
// checks of given passwords) and new passwords (accounts being created,
// channel passwords being set). Sign-ins go first; new passwords use at most
// half the threads, so that a burst of accounts being created leaves room for
// people signing in. Work past a lane's bound is refused at once rather than
// left to wait for ever longer. Results come back on the thread that owns
// this object.
//
// Each lane is shared fairly between the sources its work comes from (see
// peersource.h): a source's work waits beside others' rather than before it,
// the next work to start is that of the source with the least under way, and
// when a lane is full a newcomer from a source that holds fewer places than
// another takes the place of that other's newest waiting work, which is
// refused then. A source is a group (a local user, or a remote network) and
// within it a peer address, and the share is taken first between groups,
// then between the addresses of one group: a local user, however many
// loopback addresses it sends from, cannot keep another's sign-in out.

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class PasswordHasher : public QObject
{
    Q_OBJECT
public:
    enum class Lane { SignIn, NewPassword };
    // Runs on a worker thread: it must touch nothing but what it was given.
    using Work = std::function<QVariantMap()>;
    using Done = std::function<void(const QVariantMap &)>;
    // Runs on this object's thread when waiting work gives its place to
    // another source's; its done is never called then.
    using Refused = std::function<void()>;
    // Where work comes from: a group of peers and the peer's address in it.
    struct Source {
        QString group;
        QString address;
    };

    // threads 0: half the machine's cores, at least two.
    PasswordHasher(int threads, int signInsWaiting, int newPasswordsWaiting, QObject *parent = nullptr);
    // Ends the threads once their current work is done; work still waiting
    // is dropped, its done never called.
    ~PasswordHasher() override;

    // Queues work in a lane; done gets its result on this object's thread.
    // False, with nothing queued, when the lane's waiting work is at its
    // bound and the source holds as many places as any other; when another
    // holds more, its newest waiting work is refused to make room.
    bool submit(Lane lane, const Source &source, Work work, Done done, Refused refused = Refused());
    int threadCount() const { return int(m_threads.size()); }
    // While held, no work starts (work under way finishes); for tests, to
    // see what waits for the hashers.
    void setHeld(bool held);

private:
    struct Job {
        Work work;
        Done done;
        Refused refused;
        Source source;
        quint64 order = 0; // when it came: lower is older
    };
    void run();
    // The waiting job to start next: of the group with the least work under
    // way (then the oldest), and within it of the address with the least.
    size_t nextJob(const std::deque<Job> &queue) const;
    // The waiting job that gives its place to a newcomer from source, or
    // queue.size() when the source holds as many places as any other.
    size_t jobToRefuse(const std::deque<Job> &queue, const Source &source) const;

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Job> m_signIns;
    std::deque<Job> m_newPasswords;
    const size_t m_signInsBound;
    const size_t m_newPasswordsBound;
    size_t m_newPasswordsRunning = 0;
    size_t m_newPasswordThreads = 1;
    quint64 m_order = 0;
    // Work under way, by group and by group and address: a handful of
    // entries, each gone once its work is done.
    std::map<QString, int> m_runningGroups;
    std::map<std::pair<QString, QString>, int> m_runningAddresses;
    bool m_stopping = false;
    bool m_held = false;
    std::vector<std::thread> m_threads;
};
