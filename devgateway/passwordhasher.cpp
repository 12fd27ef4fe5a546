// PasswordHasher: the dev gateway's worker threads for password hashing.

#include "passwordhasher.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>

PasswordHasher::PasswordHasher(int threads, int signInsWaiting, int newPasswordsWaiting, QObject *parent)
    : QObject(parent)
    , m_signInsBound(size_t(std::max(1, signInsWaiting)))
    , m_newPasswordsBound(size_t(std::max(1, newPasswordsWaiting)))
{
    const int count = threads > 0 ? threads : std::max(2, QThread::idealThreadCount() / 2);
    m_newPasswordThreads = size_t(std::max(1, count / 2));
    for (int i = 0; i < count; ++i)
        m_threads.emplace_back([this] { run(); });
}

PasswordHasher::~PasswordHasher()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_signIns.clear();
        m_newPasswords.clear();
    }
    m_ready.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

bool PasswordHasher::submit(Lane lane, Work work, Done done)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::deque<Job> &queue = lane == Lane::SignIn ? m_signIns : m_newPasswords;
        if (queue.size() >= (lane == Lane::SignIn ? m_signInsBound : m_newPasswordsBound))
            return false;
        queue.push_back(Job{std::move(work), std::move(done)});
    }
    m_ready.notify_one();
    return true;
}

void PasswordHasher::setHeld(bool held)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = held;
    }
    m_ready.notify_all();
}

void PasswordHasher::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_ready.wait(lock, [this] {
            return m_stopping
                   || (!m_held
                       && (!m_signIns.empty()
                           || (!m_newPasswords.empty() && m_newPasswordsRunning < m_newPasswordThreads)));
        });
        if (m_stopping)
            return;
        const bool newPassword = m_signIns.empty();
        std::deque<Job> &queue = newPassword ? m_newPasswords : m_signIns;
        Job job = std::move(queue.front());
        queue.pop_front();
        if (newPassword)
            ++m_newPasswordsRunning;
        lock.unlock();
        const QVariantMap result = job.work();
        // Queued to this object: dropped with it if it goes first.
        QMetaObject::invokeMethod(
            this, [done = std::move(job.done), result] { done(result); }, Qt::QueuedConnection);
        lock.lock();
        if (newPassword) {
            --m_newPasswordsRunning;
            // A thread that waited for a new-password slot may take one now.
            m_ready.notify_all();
        }
    }
}
