// Writes to an SQLite file that another process may hold locked.

#include "databasewritequeue.h"

#include <QDebug>

#include <algorithm>

namespace {

constexpr int kFirstRetryDelayMs = 100;
constexpr int kMaxRetryDelayMs = 2000;
const QString kSideConnection = QStringLiteral("tavri-pending-writes");

// SQLITE_BUSY and SQLITE_LOCKED, also in their extended forms.
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;

} // namespace

DatabaseWriteQueue::DatabaseWriteQueue(QObject *parent)
    : QObject(parent)
{
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &DatabaseWriteQueue::onRetryTimerTimeout);
}

DatabaseWriteQueue::~DatabaseWriteQueue()
{
    m_retryTimer.stop();
    while (!m_pending.empty()) {
        Pending &front = m_pending.front();
        if (run(front, connectionFor(front.fileName)) == Outcome::Locked)
            qWarning().noquote() << "The database" << front.fileName << "is still locked at exit;" << front.what
                                 << "is lost";
        m_pending.pop_front();
    }
    closeSideConnection();
}

bool DatabaseWriteQueue::isLockError(const QSqlError &error)
{
    if (!error.isValid())
        return false;
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    return numeric && (code == kSqliteBusy || code == kSqliteLocked);
}

QString DatabaseWriteQueue::busyTimeoutOption()
{
    return QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs);
}

int DatabaseWriteQueue::pendingCount() const
{
    return int(m_pending.size());
}

bool DatabaseWriteQueue::submit(QSqlDatabase &database, const QString &what, Write write)
{
    m_main = database;
    Pending pending{database.databaseName(), what, std::move(write)};
    if (!m_pending.empty()) {
        // Kept behind the writes still waiting, so that they land in order.
        m_pending.push_back(std::move(pending));
        return true;
    }
    switch (run(pending, database)) {
    case Outcome::Done:
        return true;
    case Outcome::Failed:
        return false;
    case Outcome::Locked:
        break;
    }
    qWarning().noquote() << "The database" << pending.fileName << "is locked by another process;" << what
                         << "is kept and tried again";
    m_pending.push_back(std::move(pending));
    m_lockedSince.start();
    m_retryDelayMs = kFirstRetryDelayMs;
    m_retryTimer.start(m_retryDelayMs);
    return true;
}

DatabaseWriteQueue::Outcome DatabaseWriteQueue::run(Pending &pending, QSqlDatabase database)
{
    if (!database.isOpen()) {
        qWarning().noquote() << "No database is open;" << pending.what << "failed" << database.lastError().text();
        return Outcome::Failed;
    }
    const QSqlError error = pending.write(database);
    if (!error.isValid())
        return Outcome::Done;
    if (isLockError(error))
        return Outcome::Locked;
    qWarning().noquote() << "The database" << pending.fileName << "refused" << pending.what << "-" << error.text();
    return Outcome::Failed;
}

void DatabaseWriteQueue::onRetryTimerTimeout()
{
    drain();
    if (m_pending.empty()) {
        qDebug().noquote() << "The database is free again after" << m_lockedSince.elapsed()
                           << "ms; every kept write is stored";
        m_retryDelayMs = 0;
        closeSideConnection();
        return;
    }
    if (!m_lockTold && m_lockedSince.elapsed() >= kLockedNoticeMs) {
        m_lockTold = true;
        qWarning().noquote() << "The database" << m_pending.front().fileName << "has been locked for"
                             << m_lockedSince.elapsed() << "ms;" << m_pending.size() << "writes are waiting";
        emit stillLocked(m_pending.front().fileName);
    }
    m_retryDelayMs = std::min(m_retryDelayMs * 2, kMaxRetryDelayMs);
    m_retryTimer.start(m_retryDelayMs);
}

void DatabaseWriteQueue::drain()
{
    while (!m_pending.empty()) {
        if (run(m_pending.front(), connectionFor(m_pending.front().fileName)) == Outcome::Locked)
            return;
        m_pending.pop_front();
    }
}

QSqlDatabase DatabaseWriteQueue::connectionFor(const QString &fileName)
{
    if (m_main.isValid() && m_main.isOpen() && m_main.databaseName() == fileName)
        return m_main;
    // The main connection has moved on to another file (or was closed).
    QSqlDatabase side = QSqlDatabase::contains(kSideConnection)
                            ? QSqlDatabase::database(kSideConnection, false)
                            : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kSideConnection);
    if (side.isOpen() && side.databaseName() == fileName)
        return side;
    side.close();
    side.setDatabaseName(fileName);
    side.setConnectOptions(busyTimeoutOption());
    side.open();
    return side;
}

void DatabaseWriteQueue::closeSideConnection()
{
    if (!QSqlDatabase::contains(kSideConnection))
        return;
    {
        QSqlDatabase side = QSqlDatabase::database(kSideConnection, false);
        side.close();
    }
    QSqlDatabase::removeDatabase(kSideConnection);
}
