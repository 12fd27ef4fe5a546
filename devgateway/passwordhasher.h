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

#include <QObject>
#include <QVariantMap>

#include <condition_variable>
#include <deque>
#include <functional>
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

    // threads 0: half the machine's cores, at least two.
    PasswordHasher(int threads, int signInsWaiting, int newPasswordsWaiting, QObject *parent = nullptr);
    // Ends the threads once their current work is done; work still waiting
    // is dropped, its done never called.
    ~PasswordHasher() override;

    // Queues work in a lane; done gets its result on this object's thread.
    // False, with nothing queued, when the lane's waiting work is at its bound.
    bool submit(Lane lane, Work work, Done done);
    int threadCount() const { return int(m_threads.size()); }
    // While held, no work starts (work under way finishes); for tests, to
    // see what waits for the hashers.
    void setHeld(bool held);

private:
    struct Job {
        Work work;
        Done done;
    };
    void run();

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Job> m_signIns;
    std::deque<Job> m_newPasswords;
    const size_t m_signInsBound;
    const size_t m_newPasswordsBound;
    size_t m_newPasswordsRunning = 0;
    size_t m_newPasswordThreads = 1;
    bool m_stopping = false;
    bool m_held = false;
    std::vector<std::thread> m_threads;
};
