#pragma once

// VoiceWorld: the shared voice world of the dev gateway. Voice SDK stand-ins
// of several processes connect here (loopback only) so that their users see
// each other: sign-in with the gateway's voice tokens, presence, channel
// membership with owners, passwords, access lists, moderators and bans,
// chat, typing, private-chat calls, app data, speaking flags and voice
// on or off. Access lists, moderators and bans of permanent channels are
// the store's, so that they outlive a restart. Private lines
// to a signed-out account wait for its next sign-in. A connection hears
// nothing until it signs in (who is signed in comes just before the answer);
// a channel's roster, lines and events go only to the clients with an
// account in it, and only those may post there.
//
// Messages are a four-byte big-endian length and a flat JSON object (string,
// integer and boolean values) naming its operation in "op"; requests carry an
// "id" that the reply repeats in "re". Malformed, unknown or unauthorised
// messages are refused with a log line; a frame longer than MaxFrame is
// skipped. Lives on the gateway's thread, beside the store it reads.
//
// Every address that names a user or a channel is made canonical as it
// arrives, before any queue, list or look-up: trimmed and in lower case,
// and an account's or a stored channel's as the gateway writes it
// ("sip:u-1023@domain", whatever zeros, signs or spaces stood around the
// number), so that one account or channel has one key however it is spelled.
//
// No signed-in account can make the world hold memory without limit: a
// connection whose unsent bytes pass MaxQueued is dropped; names are at most
// MaxNameLength long; the names kept in memory for an account (channels
// without a record it opened, and names it put on lists that the store does
// not keep) are at most MaxNamesPerAccount; offline lines are bounded per
// recipient and per sender. Channel passwords are checked on a worker
// thread, so that the gateway's web calls go on meanwhile, and wrong guesses
// are throttled per account and channel, at MaxGuessedChannelsPerAccount
// channels an account at most.
//
// Nor can a neighbour fill the world with connections: one source (the
// local user behind a loopback connection, see peersource.h) holds at most
// MaxConnectionsPerSource, a newcomer taking the place of the source's
// oldest connection with no account signed in when it has them all, and a
// connection that has not greeted (said hello or signed in) within GreetMs
// is closed. Each source's refusals are logged once while it has connections.

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <functional>

class DevGatewayStore;
class QTcpServer;
class QTcpSocket;

class VoiceWorld : public QObject
{
    Q_OBJECT
public:
    // Room for a 64 KiB chat line with its escapes and the message around it.
    static constexpr quint32 MaxFrame = 512 * 1024;
    // Unsent bytes a connection may have before it is dropped: far above the
    // largest burst a client is sent at once (a big channel's roster, or its
    // offline lines at sign-in), far below what a client that never reads
    // would otherwise make the world hold.
    static constexpr qint64 MaxQueued = 16 * 1024 * 1024;
    // Channel and user URIs, and display names, in characters.
    static constexpr int MaxNameLength = 256;
    static constexpr int MaxNamesPerAccount = 1000;
    // Offline lines kept for one recipient, and their text in characters.
    static constexpr int MaxOfflineLines = 100;
    static constexpr int MaxOfflineChars = 512 * 1024;
    // Offline lines kept from one sender, to all its recipients together,
    // and their text: past either the sender's oldest waiting line goes.
    static constexpr int MaxOfflineLinesPerSender = 1000;
    static constexpr int MaxOfflineCharsPerSender = 2 * 1024 * 1024;
    // Connections held at once from one source, and how long a connection
    // may stay without greeting. A person's program holds one.
    static constexpr int MaxConnectionsPerSource = 64;
    static constexpr int GreetMs = 10 * 1000;
    // Wrong passwords for one channel from one account before each further
    // guess must wait PasswordLockMs after the last wrong one.
    static constexpr int MaxPasswordFailures = 5;
    static constexpr qint64 PasswordLockMs = 60 * 1000;
    // Channels at which one account's wrong guesses are remembered at once
    // (each for a quarter of an hour after its last): past them a guess at
    // another channel is refused unchecked. A person never comes near it.
    static constexpr int MaxGuessedChannelsPerAccount = 100;

    VoiceWorld(DevGatewayStore &store, const QString &domain, QObject *parent = nullptr);
    ~VoiceWorld() override;

    bool listen(quint16 port, QString *error);
    quint16 port() const;
    // A notification stored for an account is announced to its client, which
    // then fetches it from the web service.
    void notificationPosted(qint64 recipientId, qint64 notificationId);
    // A friend edge written through the web service reaches its owner's client.
    void friendChanged(qint64 ownerId, qint64 friendId, bool added);
    // Frames a message as it goes on the wire.
    static QByteArray frame(const QJsonObject &message);

    // Channels kept in memory, recipients with offline lines waiting and
    // those lines, and open connections: for tests and benchmarks of the bounds.
    int channelCount() const { return m_channels.size(); }
    int offlineQueueCount() const { return m_offline.size(); }
    int offlineLineCount() const;
    int connectionCount() const { return m_clients.size(); }
    // The canonical form of a user's or channel's address (see above).
    QString canonical(const QString &uri) const;
    // For tests: the bound of connections per source and the greeting time.
    void setConnectionBounds(int perSource, int greetMs);
    // Stand-ins for tests: the clock of the guess throttle (milliseconds),
    // and the password check (run on a worker thread).
    using PasswordCheck =
        std::function<bool(const QByteArray &password, const QByteArray &salt, const QByteArray &hash)>;
    void setClock(std::function<qint64()> now);
    void setPasswordCheck(PasswordCheck check);

signals:
    // A moderator was stored or removed through the world (the person who
    // changed it is byId), so that the web service tells the member once,
    // whichever of its two paths stored the change first.
    void moderatorStored(qint64 channelId, qint64 memberId, qint64 byId, bool added);

private:
    struct Client {
        QTcpSocket *socket = nullptr;
        quint64 serial = 0; // finds the client again when a password check ends
        QByteArray buffer;
        qint64 skip = 0;
        QSet<QString> accounts;
        bool dropped = false;  // closed by the world: nothing more is read or sent
        bool checking = false; // a password check is running: its next messages wait
        bool greeted = false;  // has said hello or signed in
        QString source;        // who is at the other end (see peersource.h)
    };
    struct User {
        QString name, message;
        int presence = 2;
        Client *client = nullptr;
    };
    struct Member {
        QString uri, name;
        bool audio = false;
    };
    struct Channel {
        QString owner;
        QString opener; // the account charged for a channel without a record
        QList<Member> present;
        QSet<QString> moderators, acl, bans, mutedAudio, mutedText;
        // The account charged for each name kept only in memory, by list.
        QHash<QString, QString> keptBy;
    };
    struct OfflineLine {
        QString from;
        QJsonObject message;
        qint64 chars = 0;
    };
    // What one sender has waiting: its recipients, once for each line in
    // the order sent (the oldest first), and the lines' characters.
    struct SenderLines {
        QList<QString> recipients;
        qint64 chars = 0;
        bool told = false; // that its oldest lines go, while any wait
    };
    struct Failures {
        int count = 0;
        qint64 lastMs = 0;
    };

    void onConnection();
    void onReadable(Client *client);
    void onGone(Client *client);
    // Closes a connection the world gives up on; onGone then signs it out.
    // Without log, the caller has logged what it had to.
    void drop(Client *client, const QString &why, bool log = true);
    // Makes room for a new connection from source: false when every one it
    // holds has an account signed in.
    bool roomFor(const QString &source);
    // Logs text once for source and this kind of event, until the source
    // holds no connection again.
    void tellSource(const QString &source, const QString &kind, const QString &text);
    void handle(Client *client, const QJsonObject &message);
    void refuse(Client *client, const QJsonObject &message, const QString &reason);
    void reply(Client *client, const QJsonObject &request, QJsonObject answer);
    void send(Client *client, const QJsonObject &message);
    // To every signed-in client but except.
    void broadcast(const QJsonObject &message, Client *except);
    // To the clients with an account present in the channel, but except.
    void toChannel(const QString &key, const QJsonObject &message, Client *except);
    QList<Client *> membersOf(const QString &key) const;
    bool isPresent(const QString &key, const QString &uri) const;
    Client *holder(const QString &uri) const;

    void login(Client *client, const QJsonObject &m);
    void logout(const QString &uri);
    // passwordChecked: the channel's password was found right on a worker.
    void join(Client *client, const QJsonObject &m, bool passwordChecked = false);
    // Checks a join's password on a worker, unless the account has guessed
    // wrong too often for this channel lately; passwordChecked goes on.
    void checkPassword(Client *client, const QJsonObject &m, const QVariantMap &record);
    void passwordChecked(quint64 serial, const QJsonObject &m, const QString &guesser, bool right);
    // Whether uri passes a join's check without a password: not banned, and
    // for a closed channel one of its owner, moderators or members.
    bool mayEnter(const Channel &c, const QString &uri, bool closed) const;
    void lists(Client *client, const QJsonObject &m);
    void leave(const QString &channel, const QString &uri, int reason, Client *except);
    void admin(Client *client, const QJsonObject &m);
    void forward(Client *client, const QJsonObject &m);
    void trimOffline(const QString &recipient, QList<OfflineLine> &waiting);
    // Queues a line for a signed-out recipient within both bounds.
    void keepOffline(const QString &recipient, OfflineLine line);
    // Takes the line at index from recipient's queue, off its sender's count.
    void takeOffline(const QString &recipient, QList<OfflineLine> &waiting, int index);
    // A line handed over or dropped: off its sender's count.
    void forgetOffline(const QString &recipient, const OfflineLine &line);
    QString channelUri(qint64 id) const;
    // The channel with its owner and lists read again from the store; it
    // is made when not yet kept, so callers check that a channel with an id
    // has its record first.
    Channel &channelNow(const QString &uri);
    // Forgets a channel without a record once nobody is in it and its lists
    // are empty, giving its opener the name back.
    void forgetIfIdle(const QString &key);
    // Puts a name on (or takes it off) one of a channel's lists kept in
    // memory, charging (or crediting) by; false when by has no room left.
    bool keep(Channel &c, const QString &key, const QString &list, QSet<QString> &set, const QString &who, bool on,
              const QString &by);
    // Whether a name on a channel's list is kept by the store, not charged.
    bool stored(const QString &key, const QString &who) const;
    bool charge(const QString &account);
    void credit(const QString &account);
    // Stores (on) or drops a user's row in a permanent channel's list table;
    // true when a row changed.
    bool storeListed(const QString &key, const QString &table, const QString &who, bool on);
    QJsonObject userMessage(const QString &uri) const;
    qint64 idIn(const QString &uri, const QString &prefix) const;
    QString userUri(qint64 id) const;

    DevGatewayStore &m_store;
    QString m_domain;
    QTcpServer *m_server;
    QList<Client *> m_clients;
    QHash<QString, User> m_users;       // signed-in accounts by lower-case URI
    QHash<QString, Channel> m_channels; // by lower-case URI
    QHash<QString, int> m_kept;         // names kept in memory, by charged account
    // Private lines to accounts that are signed out, handed over as offline
    // messages at their next sign-in.
    QHash<QString, QList<OfflineLine>> m_offline;
    QHash<QString, SenderLines> m_offlineBySender;
    // Sources told of a bound once, by kind and source, while they hold connections.
    QSet<QString> m_toldSources;
    int m_perSource = MaxConnectionsPerSource;
    int m_greetMs = GreetMs;
    QHash<QString, Failures> m_guesses; // wrong channel passwords, by account and channel
    quint64 m_serial = 0;
    std::function<qint64()> m_now;
    PasswordCheck m_check;
    QThreadPool m_pool; // password checks
};
