// One program instance per user and application id.

#include "qtlocalpeer.h"

#include "ostreltempfolder.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const int kConnectAttempts = 2;
const int kRetryDelayMs = 250;
// A peer that connects and then stalls is dropped after this long, so that it
// cannot keep a connection of the owner open for ever.
const int kStalledConnectionMs = 10000;
// Messages are command lines; this is well above the longest one Linux allows
// (ARG_MAX, 2 MiB by default). A larger announced length is refused unread.
const quint32 kMaxMessageBytes = 8u * 1024u * 1024u;
const QByteArray kAck = QByteArrayLiteral("ack");

// Socket and lock file name: the id reduced to [A-Za-z0-9_-], then '-' and the
// uid, so that users of one machine never meet.
QString peerName(const QString &id)
{
    QString name = id;
    for (QChar &c : name) {
        const ushort u = c.unicode();
        const bool keep =
            (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (!keep)
            c = QLatin1Char('_');
    }
    return name + QLatin1Char('-') + QString::number(::getuid());
}

// Why `folder` may not hold the socket, or empty when it may: it must be a
// real folder (not a link), owned by this user and closed to everyone else,
// so that no other user can put a socket or lock file of their own there. A
// folder of this user's that others may enter is closed first.
QString folderProblem(const QString &folder)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return QStringLiteral("no folder");
    const QByteArray path = QFile::encodeName(folder);
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("it is a link");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("it is not a folder");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("it belongs to another user");
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), st.st_mode & 0700) != 0)
        return QStringLiteral("others may write there");
    return QString();
}

// The socket's path must fit in sockaddr_un's sun_path with its NUL.
constexpr int kMaxSocketPathBytes = int(sizeof(sockaddr_un::sun_path)) - 1;

QStringList &foldersTakenAsFull()
{
    static QStringList folders;
    return folders;
}

// The home's own folder for the id: the same wherever and however the program
// is started on this home, unlike the runtime and temporary folders.
QString homeFolder(const QString &name)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return QString();
    return QDir(data).filePath(QStringLiteral("Ostrel/single-instance/") + name);
}

// Makes `folder` (mode 0700, its missing parents with the process's umask)
// and returns why it may not hold the socket, or empty when it may.
QString makePrivateFolder(const QString &folder)
{
    if (folder.isEmpty())
        return QStringLiteral("no folder");
    QDir().mkpath(QFileInfo(folder).path());
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return QString::fromLocal8Bit(std::strerror(errno));
    return folderProblem(folder);
}

// Whether an owner answers on `socketPath`.
bool answers(const QString &socketPath)
{
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    const bool connected = probe.waitForConnected(kRetryDelayMs);
    probe.abort();
    return connected;
}

int remainingMs(const QElapsedTimer &clock, int timeout)
{
    if (timeout < 0)
        return -1;
    return qMax(0, timeout - int(clock.elapsed()));
}

} // namespace

QtLocalPeer::QtLocalPeer(QObject *parent, const QString &appId)
    : QObject(parent)
    , m_id(appId)
{
    if (m_id.isEmpty())
        m_id = QCoreApplication::applicationFilePath();
    const QString name = peerName(m_id);
    const QString home = homeFolder(name);
    const QString homeProblem = makePrivateFolder(home);

    // The places in order of preference; where the lock or the socket cannot
    // be made (a full folder, a path too long for a socket), the next one.
    // Anywhere not private to this user another user could listen in and
    // receive what the next start hands over, so such folders are passed.
    QStringList reasons;
    QStringList usable;
    bool owner = false;
    const QString folders[] = {QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), home,
                               QString::fromStdString(ostrel::temporaryFolder())};
    for (const QString &folder : folders) {
        QString problem = folder == home ? homeProblem : folderProblem(folder);
        const QString socketPath = QDir(folder).filePath(name);
        if (problem.isEmpty() && QFile::encodeName(socketPath).size() > kMaxSocketPathBytes)
            problem = QStringLiteral("the socket's path is longer than %1 bytes").arg(kMaxSocketPathBytes);
        if (problem.isEmpty()) {
            usable << socketPath;
            if (!owner) {
                const Claim claim = claimPlace(folder, socketPath, &problem);
                if (claim == Claim::Client)
                    return;
                owner = claim == Claim::Owner;
            }
        }
        // Why each place before the one taken was passed.
        if (!problem.isEmpty() && !owner)
            reasons << QStringLiteral("'%1': %2").arg(folder, problem);
    }
    const QString passed = reasons.join(QStringLiteral("; "));

    // An owner may have found a place that an earlier owner, or one without
    // a place, could not have when it started: the home's lock tells.
    QString lockProblem = homeProblem;
    switch (lockHomeFolder(home, &lockProblem)) {
    case HomeLock::Taken:
        if (!owner)
            qWarning().noquote() << "QtLocalPeer: no place for the single-instance socket (" + passed
                                        + "); no other instance runs on this home: running without single-instance "
                                          "check, nothing can be handed over";
        else if (!passed.isEmpty())
            qWarning().noquote() << "QtLocalPeer: single-instance socket at" << m_socketPath << "(" + passed + ")";
        return;
    case HomeLock::HeldByAnother:
        if (m_server) {
            m_server->close();
            delete m_server;
            m_server = nullptr;
        }
        m_lockFile.reset();
        m_socketPath.clear();
        findOwnerIn(usable);
        if (m_socketPath.isEmpty())
            qWarning().noquote() << "QtLocalPeer: another instance runs on this home, with no single-instance socket "
                                    "that can be reached ("
                                        + (passed.isEmpty() ? QStringLiteral("none answers") : passed) + ")";
        return;
    case HomeLock::Unavailable:
        if (!owner)
            qWarning().noquote() << "QtLocalPeer: no place for the single-instance socket (" + passed
                                        + "), and the home's folder cannot be locked (" + lockProblem
                                        + "): running without single-instance check, nothing can be handed over";
        return;
    }
}

QtLocalPeer::~QtLocalPeer()
{
    // Stop accepting before the locks go, so that a successor that takes the
    // lock never finds this peer's socket still answering.
    if (m_server)
        m_server->close();
    m_lockFile.reset();
    if (m_homeLock >= 0)
        ::close(m_homeLock);
}

void QtLocalPeer::setFoldersTakenAsFull(const QStringList &folders)
{
    foldersTakenAsFull() = folders;
}

QtLocalPeer::Claim QtLocalPeer::claimPlace(const QString &folder, const QString &socketPath, QString *why)
{
    auto lockFile = std::make_unique<QLockFile>(socketPath + QStringLiteral(".lock"));
    lockFile->setStaleLockTime(0);
    const bool full = foldersTakenAsFull().contains(folder);
    if (!full && lockFile->tryLock(0)) {
        // Holding the lock means any socket file left here belongs to a dead owner.
        QLocalServer::removeServer(socketPath);
        auto *server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!server->listen(socketPath)) {
            *why = QStringLiteral("cannot listen: ") + server->errorString();
            delete server;
            return Claim::Unusable;
        }
        connect(server, &QLocalServer::newConnection, this, &QtLocalPeer::onServerNewConnection);
        m_server = server;
        m_lockFile = std::move(lockFile);
        m_socketPath = socketPath;
        return Claim::Owner;
    }
    // A live owner holds the lock, or the lock file cannot be made at all (a
    // full folder, say): then a live owner still answers on its socket, made
    // before the folder filled up. Without the lock the socket file is left
    // untouched, since it might belong to a live owner.
    const QLockFile::LockError error = full ? QLockFile::UnknownError : lockFile->error();
    if (error == QLockFile::LockFailedError || answers(socketPath)) {
        m_socketPath = socketPath;
        m_isClient = true;
        return Claim::Client;
    }
    *why = full ? QStringLiteral("no file can be made there")
                : QStringLiteral("cannot make the lock file (QLockFile error %1)").arg(int(error));
    return Claim::Unusable;
}

QtLocalPeer::HomeLock QtLocalPeer::lockHomeFolder(const QString &folder, QString *why)
{
    if (!why->isEmpty())
        return HomeLock::Unavailable;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_homeLock = fd;
        return HomeLock::Taken;
    }
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (error == EWOULDBLOCK)
        return HomeLock::HeldByAnother;
    *why = QString::fromLocal8Bit(std::strerror(error));
    return HomeLock::Unavailable;
}

void QtLocalPeer::findOwnerIn(const QStringList &socketPaths)
{
    m_isClient = true;
    for (const QString &socketPath : socketPaths) {
        if (answers(socketPath)) {
            m_socketPath = socketPath;
            return;
        }
    }
}

bool QtLocalPeer::isClient()
{
    return m_isClient;
}

QString QtLocalPeer::applicationId() const
{
    return m_id;
}

bool QtLocalPeer::sendMessage(const QString &message, int timeout)
{
    if (!m_isClient)
        return false;
    if (m_socketPath.isEmpty()) {
        qWarning() << "QtLocalPeer: the instance running on this home has no single-instance socket; nothing is "
                      "handed over";
        return false;
    }

    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    bool connected = false;
    for (int attempt = 0; attempt < kConnectAttempts && !connected; ++attempt) {
        if (attempt > 0) {
            // The owner may be starting up; wait once, if time allows.
            const int left = remainingMs(clock, timeout);
            if (left >= 0 && left <= kRetryDelayMs)
                break;
            QThread::msleep(kRetryDelayMs);
        }
        socket.connectToServer(m_socketPath);
        connected = socket.waitForConnected(remainingMs(clock, timeout));
    }
    if (!connected) {
        qWarning() << "QtLocalPeer: cannot reach" << m_socketPath << ":" << socket.errorString();
        return false;
    }

    const QByteArray text = message.toUtf8();
    QByteArray frame;
    {
        QDataStream out(&frame, QIODevice::WriteOnly);
        out.writeBytes(text.constData(), uint(text.size()));
    }
    socket.write(frame);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remainingMs(clock, timeout))) {
            qWarning() << "QtLocalPeer: sending failed:" << socket.errorString();
            return false;
        }
    }
    while (socket.bytesAvailable() < kAck.size()) {
        if (!socket.waitForReadyRead(remainingMs(clock, timeout))) {
            qWarning() << "QtLocalPeer: no acknowledgement within" << timeout << "ms:" << socket.errorString();
            return false;
        }
    }
    const bool acknowledged = socket.read(kAck.size()) == kAck;
    socket.disconnectFromServer();
    return acknowledged;
}

void QtLocalPeer::onServerNewConnection()
{
    while (QLocalSocket *connection = m_server->nextPendingConnection()) {
        m_connections.insert(connection, QByteArray());
        connect(connection, &QLocalSocket::readyRead, this, &QtLocalPeer::onConnectionReadyRead);
        connect(connection, &QLocalSocket::disconnected, this, &QtLocalPeer::onConnectionDisconnected);
        QTimer::singleShot(kStalledConnectionMs, connection, [this, connection] {
            if (m_connections.contains(connection)) {
                qWarning() << "QtLocalPeer: dropping a connection that sent no complete message";
                dropConnection(connection);
            }
        });
    }
}

void QtLocalPeer::onConnectionReadyRead()
{
    auto *connection = qobject_cast<QLocalSocket *>(sender());
    auto it = m_connections.find(connection);
    if (it == m_connections.end())
        return;
    QByteArray &buffer = it.value();
    buffer += connection->readAll();
    if (buffer.size() < int(sizeof(quint32)))
        return;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > kMaxMessageBytes) {
        qWarning() << "QtLocalPeer: refusing a message of" << length << "bytes; the limit is" << kMaxMessageBytes
                   << "bytes";
        dropConnection(connection);
        return;
    }
    if (quint32(buffer.size()) - sizeof(quint32) < length)
        return;

    const QString message = QString::fromUtf8(buffer.constData() + sizeof(quint32), int(length));
    m_connections.erase(it);
    // Acknowledge before announcing: a receiver may end the program at once
    // (a "-quit" message), and the sender must still learn of the delivery.
    connection->write(kAck);
    connection->flush();
    connection->disconnectFromServer();
    emit messageReceived(message);
}

void QtLocalPeer::onConnectionDisconnected()
{
    auto *connection = qobject_cast<QLocalSocket *>(sender());
    m_connections.remove(connection);
    connection->deleteLater();
}

void QtLocalPeer::dropConnection(QLocalSocket *connection)
{
    m_connections.remove(connection);
    connection->abort();
    connection->deleteLater();
}
