// PasswordHasher: the dev gateway's worker threads for password hashing.

#include "passwordhasher.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <tuple>
#include <utility>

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

bool PasswordHasher::submit(Lane lane, const Source &source, Work work, Done done, Refused refused)
{
    Refused givesWay;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::deque<Job> &queue = lane == Lane::SignIn ? m_signIns : m_newPasswords;
        if (queue.size() >= (lane == Lane::SignIn ? m_signInsBound : m_newPasswordsBound)) {
            const size_t place = jobToRefuse(queue, source);
            if (place >= queue.size())
                return false;
            givesWay = std::move(queue[place].refused);
            queue.erase(queue.begin() + std::ptrdiff_t(place));
        }
        queue.push_back(Job{std::move(work), std::move(done), std::move(refused), source, ++m_order});
    }
    m_ready.notify_one();
    // Told after the newcomer's caller has gone on: its answer goes first.
    if (givesWay)
        QMetaObject::invokeMethod(this, std::move(givesWay), Qt::QueuedConnection);
    return true;
}

size_t PasswordHasher::jobToRefuse(const std::deque<Job> &queue, const Source &source) const
{
    // The most places held: by count, then by the newest work among them,
    // so that of two equal holders the one that came last gives way.
    const auto largest = [&queue](const std::function<bool(const Job &)> &among,
                                  const std::function<QString(const Job &)> &keyOf, QString *key, int *count) {
        std::map<QString, int> held;
        for (const Job &job : queue)
            if (among(job))
                ++held[keyOf(job)];
        quint64 newest = 0;
        *count = -1;
        for (const Job &job : queue) {
            if (!among(job))
                continue;
            const int n = held[keyOf(job)];
            if (n > *count || (n == *count && job.order > newest)) {
                *count = n;
                *key = keyOf(job);
                newest = job.order;
            }
        }
        return held;
    };
    const auto all = [](const Job &) { return true; };
    QString group;
    int most = 0;
    const std::map<QString, int> groups = largest(
        all, [](const Job &job) { return job.source.group; }, &group, &most);
    const auto mine = groups.find(source.group);
    const int held = mine == groups.end() ? 0 : mine->second;
    if (group != source.group && held >= most)
        return queue.size();
    // Within the group that gives way (which may be the newcomer's own),
    // the address holding the most.
    const auto inGroup = [&group](const Job &job) { return job.source.group == group; };
    QString address;
    int mostOfAddress = 0;
    const std::map<QString, int> addresses = largest(
        inGroup, [](const Job &job) { return job.source.address; }, &address, &mostOfAddress);
    if (group == source.group) {
        const auto own = addresses.find(source.address);
        if (address == source.address || (own == addresses.end() ? 0 : own->second) >= mostOfAddress)
            return queue.size();
    }
    for (size_t i = queue.size(); i-- > 0;)
        if (queue[i].source.group == group && queue[i].source.address == address)
            return i;
    return queue.size();
}

size_t PasswordHasher::nextJob(const std::deque<Job> &queue) const
{
    const auto running = [](const auto &counts, const auto &key) {
        const auto it = counts.find(key);
        return it == counts.end() ? 0 : it->second;
    };
    size_t best = 0;
    std::tuple<int, int, quint64> bestKey{0, 0, 0};
    for (size_t i = 0; i < queue.size(); ++i) {
        const Source &source = queue[i].source;
        const std::tuple<int, int, quint64> key{
            running(m_runningGroups, source.group),
            running(m_runningAddresses, std::make_pair(source.group, source.address)), queue[i].order};
        if (i == 0 || key < bestKey) {
            best = i;
            bestKey = key;
        }
    }
    return best;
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
        const size_t next = nextJob(queue);
        Job job = std::move(queue[next]);
        queue.erase(queue.begin() + std::ptrdiff_t(next));
        if (newPassword)
            ++m_newPasswordsRunning;
        const auto address = std::make_pair(job.source.group, job.source.address);
        ++m_runningGroups[job.source.group];
        ++m_runningAddresses[address];
        lock.unlock();
        const QVariantMap result = job.work();
        // Queued to this object: dropped with it if it goes first.
        QMetaObject::invokeMethod(
            this, [done = std::move(job.done), result] { done(result); }, Qt::QueuedConnection);
        lock.lock();
        if (--m_runningGroups[job.source.group] <= 0)
            m_runningGroups.erase(job.source.group);
        if (--m_runningAddresses[address] <= 0)
            m_runningAddresses.erase(address);
        if (newPassword) {
            --m_newPasswordsRunning;
            // A thread that waited for a new-password slot may take one now.
            m_ready.notify_all();
        }
    }
}
