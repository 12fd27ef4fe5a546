#pragma once

// Writes to an SQLite file that another process may hold locked.
//
// A write runs at once when nothing waits before it. One that finds the file
// busy or locked is kept, with every write submitted after it, in the order
// they came, and the first of them is run again by a timer whose delay grows
// (100 ms doubling up to 2 s) until the file is free; the event loop never
// waits for the lock. A write that fails for any other reason is logged and
// dropped, as retrying it cannot help. When the file stays locked for
// kLockedNoticeMs, stillLocked is emitted, once per queue.
//
// A write keeps the file it was meant for: if the database has been opened
// on another file meanwhile, it is run through a connection of its own to
// its file.

#include <QElapsedTimer>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>

class DatabaseWriteQueue : public QObject
{
    Q_OBJECT

public:
    // Runs its statements on the connection given; returns the error of the
    // statement that failed, an invalid error when all of them succeeded.
    using Write = std::function<QSqlError(QSqlDatabase &)>;

    // How long the file must stay locked before it is told.
    static constexpr int kLockedNoticeMs = 5000;
    static constexpr int kBusyTimeoutMs = 50;

    explicit DatabaseWriteQueue(QObject *parent = nullptr);
    // Writes still waiting are tried once more; those still refused are
    // logged as lost.
    ~DatabaseWriteQueue() override;

    // Runs `write` (described by `what` in log lines) on `database`, now or
    // after the writes waiting before it. False only when it ran now and
    // failed for a reason other than a lock.
    bool submit(QSqlDatabase &database, const QString &what, Write write);
    // Writes kept for a retry.
    int pendingCount() const;

    // The connection option that makes a statement wait kBusyTimeoutMs for
    // a lock before it is reported busy: short, since it waits on the
    // thread of the windows.
    static QString busyTimeoutOption();
    // True for SQLite's "database is busy" and "table is locked" results.
    static bool isLockError(const QSqlError &error);

signals:
    // The file has refused writes for kLockedNoticeMs; `fileName` is it.
    void stillLocked(const QString &fileName);

private:
    struct Pending {
        QString fileName;
        QString what;
        Write write;
    };
    enum class Outcome { Done, Locked, Failed };

    Outcome run(Pending &pending, QSqlDatabase database);
    void onRetryTimerTimeout();
    // Runs waiting writes from the front until one meets the lock again.
    void drain();
    QSqlDatabase connectionFor(const QString &fileName);
    void closeSideConnection();

    std::deque<Pending> m_pending;
    QSqlDatabase m_main;
    QTimer m_retryTimer;
    int m_retryDelayMs = 0;
    QElapsedTimer m_lockedSince;
    bool m_lockTold = false;
};
