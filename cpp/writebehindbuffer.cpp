// WriteBehindBuffer: bytes for one file descriptor held in memory and written in large pieces.

#include "writebehindbuffer.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

// Live buffers. More at once than there are slots is possible (a chat log per
// open conversation); those that find no slot write every append at once.
constexpr int kSlots = 4096;
std::atomic<WriteBehindBuffer *> g_slots[kSlots];

// Registration and the background writes take it, so a buffer never goes
// while the background thread writes it. Made once and never destroyed:
// buffers live in static objects too.
std::mutex &registryMutex()
{
    static auto *const mutex = new std::mutex;
    return *mutex;
}

// The background thread: woken when a buffer receives its first bytes, it
// waits kFlushDelayMs for more and writes every buffer.
struct Flusher {
    std::mutex mutex;
    std::condition_variable wake;
    bool pending = false;

    Flusher()
    {
        std::thread([this] { run(); }).detach();
        // Whatever is held at a normal exit is written then.
        std::atexit(&WriteBehindBuffer::flushAll);
    }

    void request()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (pending)
                return;
            pending = true;
        }
        wake.notify_one();
    }

    [[noreturn]] void run()
    {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return pending; });
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(WriteBehindBuffer::kFlushDelayMs));
            {
                std::lock_guard<std::mutex> lock(mutex);
                pending = false;
            }
            WriteBehindBuffer::flushAll();
        }
    }
};

Flusher &flusher()
{
    static auto *const instance = new Flusher;
    return *instance;
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

WriteBehindBuffer::WriteBehindBuffer(int capacity)
    : m_capacity(capacity)
{
    flusher();
    std::lock_guard<std::mutex> lock(registryMutex());
    for (int i = 0; i < kSlots; ++i) {
        if (!g_slots[i].load(std::memory_order_relaxed)) {
            g_slots[i].store(this, std::memory_order_release);
            m_slot = i;
            break;
        }
    }
}

WriteBehindBuffer::~WriteBehindBuffer()
{
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        if (m_slot >= 0)
            g_slots[m_slot].store(nullptr, std::memory_order_release);
    }
    flush();
    delete[] m_data;
}

void WriteBehindBuffer::setDescriptor(int fd)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    flushLocked();
    m_fd.store(fd, std::memory_order_release);
    m_error = 0;
}

int WriteBehindBuffer::descriptor() const
{
    return m_fd.load(std::memory_order_acquire);
}

bool WriteBehindBuffer::append(const char *data, qint64 size)
{
    if (size <= 0)
        return m_error == 0;
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_fd.load(std::memory_order_relaxed) < 0)
            return false;
        const int used = m_used.load(std::memory_order_relaxed);
        if (m_slot < 0 || size > m_capacity - used) {
            flushLocked();
            if (m_slot < 0 || size >= m_capacity)
                return writeLocked(data, size) && m_error == 0;
        }
        if (!m_data)
            m_data = new char[size_t(m_capacity)];
        const int at = m_used.load(std::memory_order_relaxed);
        std::memcpy(m_data + at, data, size_t(size));
        m_used.store(at + int(size), std::memory_order_release);
        first = at == 0;
        if (m_error != 0)
            return false;
    }
    if (first)
        flusher().request();
    return true;
}

bool WriteBehindBuffer::flush()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return flushLocked();
}

int WriteBehindBuffer::lastError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

bool WriteBehindBuffer::flushLocked()
{
    const int used = m_used.load(std::memory_order_relaxed);
    if (used == 0)
        return m_error == 0;
    const bool written = writeLocked(m_data, used);
    m_used.store(0, std::memory_order_release);
    return written && m_error == 0;
}

bool WriteBehindBuffer::writeLocked(const char *data, qint64 size)
{
    const int fd = m_fd.load(std::memory_order_relaxed);
    if (fd < 0)
        return false;
    if (writeAll(fd, data, size))
        return true;
    if (m_error == 0)
        m_error = errno != 0 ? errno : EIO;
    return false;
}

void WriteBehindBuffer::flushAll()
{
    std::lock_guard<std::mutex> lock(registryMutex());
    for (std::atomic<WriteBehindBuffer *> &slot : g_slots)
        if (WriteBehindBuffer *buffer = slot.load(std::memory_order_acquire))
            buffer->flush();
}

void WriteBehindBuffer::flushAllAfterCrash()
{
    for (std::atomic<WriteBehindBuffer *> &slot : g_slots) {
        WriteBehindBuffer *buffer = slot.load(std::memory_order_acquire);
        if (!buffer)
            continue;
        const int fd = buffer->m_fd.load(std::memory_order_acquire);
        const int used = buffer->m_used.load(std::memory_order_acquire);
        if (fd >= 0 && used > 0 && buffer->m_data) {
            writeAll(fd, buffer->m_data, used);
            buffer->m_used.store(0, std::memory_order_release);
        }
    }
}
