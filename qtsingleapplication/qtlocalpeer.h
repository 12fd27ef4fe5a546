#pragma once

// One program instance per user and application id.
//
// The first peer created for an id owns it: it holds a lock file and listens on
// a local socket, both named after the id and the user's uid, in the first
// private folder of these where both can be made: the user's runtime folder,
// the home's own folder for the id (under the data folder:
// "Ostrel/single-instance/<name>", mode 0700), the user's private temporary
// folder. Every later peer for the id (in another process, or in the same
// one) is a client and can hand the owner one text message, which the owner
// announces with messageReceived() on the thread that created it.
//
// The owner also holds a lock on the home's folder itself (flock, which needs
// no new file): so a peer that finds no place for the socket at all still
// tells whether another peer of the id runs on this home. The first such
// peer owns the id without a socket and says so; a later one is a client
// that cannot hand anything over. Only where that folder cannot be had
// either does a peer run without any single-instance check.
//
// The lock is taken once, in the constructor, with no stale time: only a lock
// whose recorded process has died counts as stale, so a crashed owner is
// replaced while a live one never is, however long it has been running.
//
// Wire form: the client writes the message as UTF-8 in one length-prefixed
// frame (QDataStream::writeBytes); the owner answers "ack" once it has the
// whole frame, then emits. One frame per connection.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

class QtLocalPeer : public QObject
{
    Q_OBJECT

public:
    // An empty appId stands for the program's file path.
    explicit QtLocalPeer(QObject *parent = nullptr, const QString &appId = QString());
    ~QtLocalPeer() override;

    // True when another peer owns the id.
    bool isClient();
    // Delivers `message` (the empty text included) to the owner and returns
    // whether the owner acknowledged it within `timeout` ms (a negative value
    // waits without limit). Blocks the calling thread, so it must not run on
    // the thread of an owner in the same process. False for the owner itself.
    bool sendMessage(const QString &message, int timeout);
    QString applicationId() const;

    // For tests: the folders in which no lock or socket file can be made, as
    // in a full folder.
    static void setFoldersTakenAsFull(const QStringList &folders);

signals:
    void messageReceived(const QString &message);

private slots:
    void onServerNewConnection();
    void onConnectionReadyRead();
    void onConnectionDisconnected();

private:
    enum class Claim { Owner, Client, Unusable };
    enum class HomeLock { Taken, HeldByAnother, Unavailable };

    Claim claimPlace(const QString &folder, const QString &socketPath, QString *why);
    // Locks the home's folder for as long as this peer lives. `why` holds
    // the folder's problem, if any, and on return why it cannot be locked.
    HomeLock lockHomeFolder(const QString &folder, QString *why);
    void findOwnerIn(const QStringList &socketPaths);
    void dropConnection(QLocalSocket *connection);

    QString m_id;
    // Empty for an owner without a socket, and for a client that cannot
    // reach its owner.
    QString m_socketPath;
    std::unique_ptr<QLockFile> m_lockFile;
    // The home's folder, locked, while this peer owns the id; else -1.
    int m_homeLock = -1;
    QLocalServer *m_server = nullptr;
    bool m_isClient = false;
    // Bytes received so far on each open connection.
    QHash<QLocalSocket *, QByteArray> m_connections;
};
