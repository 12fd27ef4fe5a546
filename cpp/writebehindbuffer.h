#pragma once

// Bytes bound for one file descriptor, held in memory and written in large
// pieces: by the writer once the buffer is full, by a shared background
// thread a short moment after the first held byte, by flush(), and before the
// descriptor changes or the buffer goes. Every live buffer is known to
// flushAllAfterCrash(), which the fatal-signal handler calls, so a crash
// loses none of the held bytes.
//
// The owner keeps the descriptor open while the buffer holds it: setting
// another descriptor (or -1) writes what is held for the old one first.

#include <QtGlobal>

#include <atomic>
#include <mutex>

class WriteBehindBuffer
{
public:
    // How long held bytes wait at most for the background thread, in
    // milliseconds.
    static constexpr int kFlushDelayMs = 50;

    explicit WriteBehindBuffer(int capacity = 64 * 1024);
    ~WriteBehindBuffer();
    WriteBehindBuffer(const WriteBehindBuffer &) = delete;
    WriteBehindBuffer &operator=(const WriteBehindBuffer &) = delete;

    // Writes what is held for the previous descriptor, then takes `fd`
    // (-1 for none: appends are then dropped). Clears a failure.
    void setDescriptor(int fd);
    int descriptor() const;

    // Holds the bytes (writing them at once when they do not fit). False
    // when this or an earlier write failed since the descriptor was set;
    // lastError() then gives the errno.
    bool append(const char *data, qint64 size);
    // Writes what is held now; false when a write failed.
    bool flush();
    int lastError() const;

    // Every live buffer written out now.
    static void flushAll();
    // For a fatal-signal handler: writes what every live buffer holds,
    // taking no lock and allocating nothing.
    static void flushAllAfterCrash();

private:
    bool flushLocked();
    bool writeLocked(const char *data, qint64 size);

    mutable std::mutex m_mutex;
    char *m_data = nullptr;
    const int m_capacity;
    // Published after the bytes are copied, for the crash path.
    std::atomic<int> m_used{0};
    std::atomic<int> m_fd{-1};
    int m_error = 0;
    int m_slot = -1;
};
