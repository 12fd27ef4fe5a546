// VoiceWorld: the shared voice world of the dev gateway.

#include "voiceworld.h"

#include "devgatewaystore.h"
#include "peersource.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtGlobal>

namespace {

// Each operation's fields and their kinds: 's' text, 'i' integer (or boolean).
const QHash<QString, QByteArray> &schemas()
{
    static const QHash<QString, QByteArray> table = {
        {"hello", "id:i"},
        {"login", "id:i token:s"},
        {"logout", "uri:s"},
        {"presence", "uri:s presence:i message:s"},
        {"join", "id:i channel:s uri:s name:s password:s audio:i"},
        {"leave", "channel:s uri:s reason:i"},
        {"say", "to:s from:s text:s"},
        {"typing", "to:s from:s type:i"},
        {"call", "to:s from:s name:s"},
        {"appdata", "to:s from:s ctype:s content:s"},
        {"speak", "channel:s uri:s speaking:i"},
        {"audio", "to:s from:s audio:i"},
        {"admin", "id:i kind:s channel:s from:s who:s value:i"},
        {"buddy", "from:s to:s add:i"},
        {"lists", "id:i channel:s from:s"},
        {"hangup", "to:s from:s reason:i"},
    };
    return table;
}

// Who sends each operation: the field naming one of the client's accounts.
QString senderField(const QString &op)
{
    if (op == QLatin1String("logout") || op == QLatin1String("presence") || op == QLatin1String("join")
        || op == QLatin1String("leave") || op == QLatin1String("speak"))
        return QStringLiteral("uri");
    return op == QLatin1String("login") || op == QLatin1String("hello") ? QString() : QStringLiteral("from");
}

// Fields that name a channel or a user, and so are kept as keys.
bool isNameField(const QString &key)
{
    return key == QLatin1String("channel") || key == QLatin1String("uri") || key == QLatin1String("who")
           || key == QLatin1String("to") || key == QLatin1String("from") || key == QLatin1String("name");
}

bool isChannel(const QString &uri)
{
    return uri.startsWith(QLatin1String("sip:confctl-"));
}

void logLine(const QString &text)
{
    qWarning().noquote() << "voice world:" << text;
}

} // namespace

VoiceWorld::VoiceWorld(DevGatewayStore &store, const QString &domain, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_domain(domain.toLower())
    , m_server(new QTcpServer(this))
    , m_now([] { return QDateTime::currentMSecsSinceEpoch(); })
    , m_check(&DevGatewayStore::checkPassword)
{
    connect(m_server, &QTcpServer::newConnection, this, &VoiceWorld::onConnection);
    // Two checks at once at most, so that guesses never take every core.
    m_pool.setMaxThreadCount(2);
}

VoiceWorld::~VoiceWorld()
{
    // A check still running posts its answer to this object, which Qt
    // discards once the object is gone.
    m_pool.waitForDone();
    for (Client *c : qAsConst(m_clients)) {
        c->socket->disconnect(this);
        delete c;
    }
}

bool VoiceWorld::listen(quint16 port, QString *error)
{
    if (m_server->listen(QHostAddress::LocalHost, port))
        return true;
    *error = QStringLiteral("cannot open the voice world on port %1: %2").arg(port).arg(m_server->errorString());
    return false;
}

quint16 VoiceWorld::port() const
{
    return m_server->serverPort();
}

void VoiceWorld::setClock(std::function<qint64()> now)
{
    m_now = std::move(now);
}

void VoiceWorld::setPasswordCheck(PasswordCheck check)
{
    m_check = std::move(check);
}

QByteArray VoiceWorld::frame(const QJsonObject &message)
{
    const QByteArray json = QJsonDocument(message).toJson(QJsonDocument::Compact);
    const quint32 n = quint32(json.size());
    QByteArray out;
    out.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return out + json;
}

QString VoiceWorld::userUri(qint64 id) const
{
    return QStringLiteral("sip:u-%1@%2").arg(id).arg(m_domain);
}

QString VoiceWorld::channelUri(qint64 id) const
{
    return QStringLiteral("sip:confctl-%1@%2").arg(id).arg(m_domain);
}

QString VoiceWorld::canonical(const QString &uri) const
{
    // The number is read as the store's ids are (leading zeros, a sign and
    // spaces around it allowed), so every spelling that reaches an account
    // or a stored channel becomes the one the gateway writes.
    const QString key = uri.trimmed().toLower();
    if (const qint64 id = idIn(key, QStringLiteral("sip:u-")))
        return userUri(id);
    if (const qint64 id = idIn(key, QStringLiteral("sip:confctl-")))
        return channelUri(id);
    return key;
}

void VoiceWorld::setConnectionBounds(int perSource, int greetMs)
{
    m_perSource = perSource > 0 ? perSource : MaxConnectionsPerSource;
    m_greetMs = greetMs > 0 ? greetMs : GreetMs;
}

int VoiceWorld::offlineLineCount() const
{
    int lines = 0;
    for (const QList<OfflineLine> &waiting : m_offline)
        lines += waiting.size();
    return lines;
}

qint64 VoiceWorld::idIn(const QString &uri, const QString &prefix) const
{
    const QString key = uri.toLower();
    const int at = key.indexOf(QLatin1Char('@'));
    if (!key.startsWith(prefix) || at < 0 || key.mid(at + 1) != m_domain)
        return 0;
    bool ok = false;
    const qint64 id = key.mid(prefix.size(), at - prefix.size()).toLongLong(&ok);
    return ok && id > 0 ? id : 0;
}

void VoiceWorld::onConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        const QString source = peersource::ofSocket(int(socket->socketDescriptor()));
        if (!roomFor(source)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *client = new Client;
        client->socket = socket;
        client->serial = ++m_serial;
        client->source = source;
        // Qt stops reading from the connection while this much waits unread,
        // so that a client whose messages wait (a password check) or that
        // sends faster than the world reads is held back by TCP.
        socket->setReadBufferSize(2 * qint64(MaxFrame));
        m_clients.append(client);
        connect(socket, &QTcpSocket::readyRead, this, [this, client] { onReadable(client); });
        connect(
            socket, &QTcpSocket::disconnected, this, [this, client] { onGone(client); }, Qt::QueuedConnection);
        // Nothing of the world goes to a connection before it signs in.
        // One that has not even greeted in time is closed.
        QTimer::singleShot(m_greetMs, this, [this, serial = client->serial] {
            for (Client *c : qAsConst(m_clients)) {
                if (c->serial != serial)
                    continue;
                // A greeting that came while this thread was held up counts.
                if (!c->greeted && !c->dropped && c->socket->bytesAvailable() > 0)
                    onReadable(c);
                if (!c->greeted && !c->dropped) {
                    tellSource(c->source, QStringLiteral("greeting"),
                               QStringLiteral("closed connections from %1 that did not greet within %2 ms")
                                   .arg(c->source)
                                   .arg(m_greetMs));
                    drop(c, QString(), false);
                }
                return;
            }
        });
    }
}

bool VoiceWorld::roomFor(const QString &source)
{
    // In the order they came: the first found is the oldest.
    QList<Client *> held;
    for (Client *c : qAsConst(m_clients))
        if (!c->dropped && c->source == source)
            held.append(c);
    if (held.size() < m_perSource)
        return true;
    tellSource(source, QStringLiteral("bound"),
               QStringLiteral("connections from %1 are at their bound of %2: the oldest without an account"
                              " signed in give way to newer ones, which are refused while every one has one")
                   .arg(source)
                   .arg(m_perSource));
    Client *givesWay = nullptr;
    for (Client *c : qAsConst(held))
        if (!givesWay && !c->greeted && c->accounts.isEmpty())
            givesWay = c;
    for (Client *c : qAsConst(held))
        if (!givesWay && c->accounts.isEmpty() && !c->checking)
            givesWay = c;
    if (!givesWay)
        return false;
    drop(givesWay, QString(), false);
    return true;
}

void VoiceWorld::tellSource(const QString &source, const QString &kind, const QString &text)
{
    const QString key = kind + QLatin1Char(' ') + source;
    if (m_toldSources.contains(key))
        return;
    m_toldSources.insert(key);
    logLine(text);
}

void VoiceWorld::onGone(Client *client)
{
    if (!m_clients.removeOne(client))
        return;
    for (const QString &uri : qAsConst(client->accounts))
        logout(uri);
    if (!m_toldSources.isEmpty()) {
        bool holds = false;
        for (Client *c : qAsConst(m_clients))
            holds = holds || c->source == client->source;
        if (!holds)
            for (const char *kind : {"bound", "greeting"})
                m_toldSources.remove(QLatin1String(kind) + QLatin1Char(' ') + client->source);
    }
    client->socket->deleteLater();
    delete client;
}

void VoiceWorld::drop(Client *client, const QString &why, bool log)
{
    if (client->dropped)
        return;
    client->dropped = true;
    if (log)
        logLine(QStringLiteral("dropped a connection (%1)").arg(why));
    // Emits disconnected, whose queued onGone signs the accounts out once
    // whatever loop sent this has ended.
    client->socket->abort();
}

void VoiceWorld::onReadable(Client *client)
{
    if (client->dropped || client->checking)
        return;
    client->buffer.append(client->socket->readAll());
    for (;;) {
        if (client->skip > 0) {
            const qint64 drop = qMin<qint64>(client->skip, client->buffer.size());
            client->buffer.remove(0, int(drop));
            client->skip -= drop;
            if (client->skip > 0)
                return;
        }
        if (client->buffer.size() < 4)
            return;
        const auto *b = reinterpret_cast<const uchar *>(client->buffer.constData());
        const quint32 n = (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
        if (n > MaxFrame) {
            logLine(QStringLiteral("refused a message of %1 bytes (more than %2)").arg(n).arg(MaxFrame));
            client->buffer.remove(0, 4);
            client->skip = n;
            continue;
        }
        if (quint32(client->buffer.size()) < 4 + n)
            return;
        const QByteArray payload = client->buffer.mid(4, int(n));
        client->buffer.remove(0, int(4 + n));
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(payload, &parseError);
        if (!doc.isObject()) {
            refuse(client, {},
                   parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                : QStringLiteral("not an object"));
            continue;
        }
        handle(client, doc.object());
        if (!m_clients.contains(client) || client->dropped || client->checking)
            return;
    }
}

void VoiceWorld::refuse(Client *client, const QJsonObject &message, const QString &reason)
{
    logLine(QStringLiteral("refused a message (%1)").arg(reason));
    if (message.value(QLatin1String("id")).isDouble())
        reply(client, message, QJsonObject{{"status", 400}, {"text", "Bad Request"}});
}

void VoiceWorld::send(Client *client, const QJsonObject &message)
{
    if (client->dropped)
        return;
    client->socket->write(frame(message));
    if (client->socket->bytesToWrite() > MaxQueued)
        drop(client, QStringLiteral("more than %1 bytes unread").arg(MaxQueued));
}

void VoiceWorld::reply(Client *client, const QJsonObject &request, QJsonObject answer)
{
    answer.insert(QStringLiteral("op"), QStringLiteral("reply"));
    answer.insert(QStringLiteral("re"), request.value(QLatin1String("id")));
    if (!answer.contains(QLatin1String("status")))
        answer.insert(QStringLiteral("status"), 0);
    send(client, answer);
}

void VoiceWorld::broadcast(const QJsonObject &message, Client *except)
{
    for (Client *c : qAsConst(m_clients))
        if (c != except && !c->accounts.isEmpty())
            send(c, message);
}

bool VoiceWorld::isPresent(const QString &key, const QString &uri) const
{
    auto it = m_channels.constFind(key);
    if (it == m_channels.cend())
        return false;
    for (const Member &m : it->present)
        if (m.uri == uri)
            return true;
    return false;
}

QList<VoiceWorld::Client *> VoiceWorld::membersOf(const QString &key) const
{
    QList<Client *> clients;
    auto it = m_channels.constFind(key);
    if (it == m_channels.cend())
        return clients;
    for (const Member &m : it->present)
        if (Client *c = holder(m.uri))
            if (!clients.contains(c))
                clients.append(c);
    return clients;
}

void VoiceWorld::toChannel(const QString &key, const QJsonObject &message, Client *except)
{
    for (Client *c : membersOf(key))
        if (c != except)
            send(c, message);
}

VoiceWorld::Client *VoiceWorld::holder(const QString &uri) const
{
    auto it = m_users.constFind(uri.toLower());
    return it == m_users.cend() ? nullptr : it->client;
}

VoiceWorld::Channel &VoiceWorld::channelNow(const QString &uri)
{
    Channel &c = m_channels[uri];
    // A permanent channel's owner and its lists are the store's, which the
    // web service changes too: read afresh each time they decide something.
    // Users who are not accounts here are kept only in memory.
    const qint64 id = idIn(uri, QStringLiteral("sip:confctl-"));
    if (!id)
        return c;
    const QVariant owner = m_store.value(QStringLiteral("SELECT owner_id FROM channels WHERE id = ?"), {id});
    if (owner.isValid())
        c.owner = userUri(owner.toLongLong());
    const auto load = [&](QSet<QString> &set, const QString &table) {
        for (auto it = set.begin(); it != set.end();)
            it = idIn(*it, QStringLiteral("sip:u-")) ? set.erase(it) : std::next(it);
        for (const QVariantMap &row :
             m_store.rows(QStringLiteral("SELECT account_id FROM %1 WHERE channel_id = ?").arg(table), {id}))
            set.insert(userUri(row.value("account_id").toLongLong()));
    };
    load(c.moderators, QStringLiteral("channel_moderators"));
    load(c.acl, QStringLiteral("channel_members"));
    load(c.bans, QStringLiteral("channel_bans"));
    return c;
}

bool VoiceWorld::storeListed(const QString &key, const QString &table, const QString &who, bool on)
{
    const qint64 id = idIn(key, QStringLiteral("sip:confctl-"));
    const qint64 account = idIn(who, QStringLiteral("sip:u-"));
    if (!id || !account)
        return false;
    const QString sql = on ? QStringLiteral("INSERT OR IGNORE INTO %1 (account_id, channel_id) VALUES (?, ?)")
                           : QStringLiteral("DELETE FROM %1 WHERE account_id = ? AND channel_id = ?");
    return m_store.exec(sql.arg(table), {account, id}) == 1;
}

QJsonObject VoiceWorld::userMessage(const QString &uri) const
{
    const User u = m_users.value(uri);
    return QJsonObject{
        {"op", "user"}, {"uri", uri}, {"name", u.name}, {"presence", u.presence}, {"message", u.message}};
}

void VoiceWorld::handle(Client *client, const QJsonObject &message)
{
    QJsonObject m = message;
    const QString op = m.value(QLatin1String("op")).toString();
    auto schema = schemas().constFind(op);
    if (schema == schemas().cend())
        return refuse(client, m,
                      op.isEmpty() ? QStringLiteral("no operation")
                                   : QStringLiteral("unknown operation \"%1\"").arg(op));
    for (const QByteArray &field : schema->split(' ')) {
        const QString key = QString::fromLatin1(field.left(field.indexOf(':')));
        const QJsonValue v = m.value(key);
        const bool ok = field.endsWith('s')
                            ? v.isString()
                            : (v.isBool() || (v.isDouble() && v.toDouble() == double(qint64(v.toDouble()))));
        if (!ok)
            return refuse(client, m, QStringLiteral("%1: bad or missing \"%2\"").arg(op, key));
        if (isNameField(key) && v.toString().size() > MaxNameLength)
            return refuse(client, m, QStringLiteral("%1: \"%2\" longer than %3").arg(op, key).arg(MaxNameLength));
        // One key per user or channel, however its address is spelled
        // (a display name is text, not an address).
        if (isNameField(key) && key != QLatin1String("name"))
            m.insert(key, canonical(v.toString()));
    }
    if (op == QLatin1String("hello") || op == QLatin1String("login"))
        client->greeted = true;
    const QString sender = senderField(op);
    if (!sender.isEmpty() && !client->accounts.contains(m.value(sender).toString().toLower()))
        return refuse(client, m, QStringLiteral("%1: %2 is not signed in here").arg(op, m.value(sender).toString()));

    if (op == QLatin1String("hello"))
        return reply(client, m, {});
    if (op == QLatin1String("login"))
        return login(client, m);
    if (op == QLatin1String("logout")) {
        const QString uri = m.value(QLatin1String("uri")).toString().toLower();
        client->accounts.remove(uri);
        return logout(uri);
    }
    if (op == QLatin1String("presence")) {
        User &u = m_users[m.value(QLatin1String("uri")).toString().toLower()];
        u.presence = m.value(QLatin1String("presence")).toInt();
        u.message = m.value(QLatin1String("message")).toString();
        return broadcast(userMessage(m.value(QLatin1String("uri")).toString().toLower()), client);
    }
    if (op == QLatin1String("join"))
        return join(client, m);
    if (op == QLatin1String("leave"))
        return leave(m.value(QLatin1String("channel")).toString().toLower(),
                     m.value(QLatin1String("uri")).toString().toLower(), m.value(QLatin1String("reason")).toInt(),
                     client);
    if (op == QLatin1String("admin"))
        return admin(client, m);
    if (op == QLatin1String("lists"))
        return lists(client, m);
    if (op == QLatin1String("buddy")) {
        const qint64 owner = idIn(m.value(QLatin1String("from")).toString(), QStringLiteral("sip:u-"));
        const qint64 other = idIn(m.value(QLatin1String("to")).toString(), QStringLiteral("sip:u-"));
        if (!owner || !other || owner == other)
            return refuse(client, m, QStringLiteral("buddy: not two accounts of this gateway"));
        // The friend rows are the web service's: its changeFriend, which the
        // client sends beside this, writes the row, notifies the other person
        // and tells the owner's client here (friendChanged). Writing the row
        // here first would leave that request with nothing to change.
        return;
    }
    forward(client, m);
}

void VoiceWorld::login(Client *client, const QJsonObject &m)
{
    const QVariantMap token =
        m_store.row(QStringLiteral("SELECT subject_uri, display_name FROM tokens WHERE token = ?"),
                    {DevGatewayStore::keyOf(m.value(QLatin1String("token")).toString())});
    if (token.isEmpty()) {
        logLine(QStringLiteral("refused an unknown voice token"));
        return reply(client, m, QJsonObject{{"status", 20200}});
    }
    const QString uri = canonical(token.value("subject_uri").toString());
    if (m_users.contains(uri))
        return reply(client, m, QJsonObject{{"status", 1074}});
    QStringList buddies;
    if (const qint64 id = idIn(uri, QStringLiteral("sip:u-")))
        for (const QVariantMap &row :
             m_store.rows(QStringLiteral("SELECT friend_id FROM friends WHERE owner_id = ? ORDER BY rowid"), {id}))
            buddies << userUri(row.value("friend_id").toLongLong());
    // Who else is signed in, just before the answer.
    for (auto other = m_users.cbegin(); other != m_users.cend(); ++other)
        send(client, userMessage(other.key()));
    User &u = m_users[uri];
    u.name = token.value("display_name").toString();
    u.client = client;
    client->accounts.insert(uri);
    reply(client, m, QJsonObject{{"uri", uri}, {"name", u.name}, {"buddies", buddies.join(QLatin1Char(','))}});
    for (const OfflineLine &line : m_offline.take(uri)) {
        forgetOffline(uri, line);
        send(client, line.message);
    }
    broadcast(userMessage(uri), client);
}

void VoiceWorld::logout(const QString &uri)
{
    if (!m_users.contains(uri))
        return;
    // Leaving may forget a channel, so not while walking the table.
    for (const QString &key : m_channels.keys())
        leave(key, uri, 0, holder(uri));
    QJsonObject gone = userMessage(uri);
    gone.insert(QStringLiteral("presence"), 0);
    gone.insert(QStringLiteral("message"), QString());
    Client *from = holder(uri);
    m_users.remove(uri);
    broadcast(gone, from);
}

void VoiceWorld::join(Client *client, const QJsonObject &m, bool passwordChecked)
{
    const QString key = m.value(QLatin1String("channel")).toString().toLower();
    const QString uri = m.value(QLatin1String("uri")).toString().toLower();
    if (!isChannel(key))
        return refuse(client, m, QStringLiteral("join: %1 is not a channel").arg(key));
    const qint64 id = idIn(key, QStringLiteral("sip:confctl-"));
    const QVariantMap record =
        id ? m_store.row(QStringLiteral("SELECT protection, pw_salt, pw_hash FROM channels WHERE id = ?"), {id})
           : QVariantMap();
    if (id && record.isEmpty())
        return reply(client, m, QJsonObject{{"status", 404}, {"text", "Not Found"}});
    if (!id && !m_channels.contains(key)) {
        // A channel without a record is kept while anyone is in it, charged
        // to the account that opens it.
        if (!charge(uri))
            return reply(client, m, QJsonObject{{"status", 403}, {"text", "Too many channels"}});
        m_channels[key].opener = uri;
    }
    Channel &c = channelNow(key);
    const int protection = record.value("protection").toInt();
    const bool privileged = c.owner == uri || c.moderators.contains(uri);
    if (!mayEnter(c, uri, protection == 2)) {
        forgetIfIdle(key);
        return reply(client, m, QJsonObject{{"status", 403}, {"text", "Forbidden (494)"}});
    }
    if (protection == 1 && !privileged && !passwordChecked)
        return checkPassword(client, m, record);
    if (protection == 1 && !privileged && !c.acl.contains(uri)) {
        // The right password makes the account one of the channel's members,
        // who may read its record from then on.
        if (const qint64 account = idIn(uri, QStringLiteral("sip:u-")))
            m_store.exec(QStringLiteral("INSERT OR IGNORE INTO channel_members (account_id, channel_id) VALUES (?, ?)"),
                         {account, id});
        c.acl.insert(uri);
    }
    if (c.owner.isEmpty())
        c.owner = uri; // a channel without a record belongs to its first joiner
    const bool audio = m.value(QLatin1String("audio")).toInt() != 0;
    const QString name = m.value(QLatin1String("name")).toString();
    bool present = false;
    for (const Member &p : qAsConst(c.present))
        present = present || p.uri == uri;
    // Who is already there, before the answer: the roster goes to members only.
    for (const Member &p : qAsConst(c.present))
        if (p.uri != uri)
            send(client, QJsonObject{{"op", "joined"},
                                     {"channel", key},
                                     {"uri", p.uri},
                                     {"name", p.name},
                                     {"audio", p.audio ? 1 : 0},
                                     {"owner", c.owner}});
    if (!present)
        c.present.append(Member{uri, name, audio});
    reply(client, m, QJsonObject{{"owner", c.owner}});
    if (!present)
        toChannel(key,
                  QJsonObject{{"op", "joined"},
                              {"channel", key},
                              {"uri", uri},
                              {"name", name},
                              {"audio", audio ? 1 : 0},
                              {"owner", c.owner}},
                  client);
}

void VoiceWorld::leave(const QString &key, const QString &uri, int reason, Client *except)
{
    auto it = m_channels.find(key);
    if (it == m_channels.end())
        return;
    for (int i = 0; i < it->present.size(); ++i)
        if (it->present.at(i).uri == uri) {
            // The members as they were, so that one who is removed hears of it too.
            const QList<Client *> members = membersOf(key);
            it->present.removeAt(i);
            const QJsonObject left{{"op", "left"}, {"channel", key}, {"uri", uri}, {"reason", reason}};
            for (Client *c : members)
                if (c != except)
                    send(c, left);
            forgetIfIdle(key);
            return;
        }
}

bool VoiceWorld::mayEnter(const Channel &c, const QString &uri, bool closed) const
{
    if (c.bans.contains(uri))
        return false;
    return !closed || c.owner == uri || c.moderators.contains(uri) || c.acl.contains(uri);
}

void VoiceWorld::lists(Client *client, const QJsonObject &m)
{
    // A channel's access, moderator and ban lists as they stand now, for
    // those who could join it without its password (a channel that is not
    // open shows them only to its owner, moderators and members).
    const QString key = m.value(QLatin1String("channel")).toString().toLower();
    const QString from = m.value(QLatin1String("from")).toString().toLower();
    if (!isChannel(key))
        return refuse(client, m, QStringLiteral("lists: %1 is not a channel").arg(key));
    int protection = 0;
    if (const qint64 id = idIn(key, QStringLiteral("sip:confctl-"))) {
        const QVariant found = m_store.value(QStringLiteral("SELECT protection FROM channels WHERE id = ?"), {id});
        if (!found.isValid())
            return reply(client, m, QJsonObject{{"status", 404}, {"text", "Not Found"}});
        protection = found.toInt();
    } else if (!m_channels.contains(key)) {
        // A channel nobody opened has empty lists; asking keeps nothing.
        return reply(client, m, QJsonObject{{"acl", ""}, {"moderators", ""}, {"bans", ""}, {"owner", ""}});
    }
    const Channel &c = channelNow(key);
    if (protection != 0 && !mayEnter(c, from, true)) {
        logLine(QStringLiteral("%1 may not read the lists of %2").arg(from, key));
        return reply(client, m, QJsonObject{{"status", 403}, {"text", "Forbidden"}});
    }
    const auto joined = [](const QSet<QString> &set) {
        QStringList items = set.values();
        items.sort();
        return items.join(QLatin1Char(','));
    };
    reply(client, m,
          QJsonObject{{"acl", joined(c.acl)},
                      {"moderators", joined(c.moderators)},
                      {"bans", joined(c.bans)},
                      {"owner", c.owner}});
}

void VoiceWorld::checkPassword(Client *client, const QJsonObject &m, const QVariantMap &record)
{
    const QString guesser = m.value(QLatin1String("uri")).toString().toLower() + QLatin1Char(' ')
                            + m.value(QLatin1String("channel")).toString().toLower();
    const qint64 now = m_now();
    // Counts are forgotten a while after the last wrong guess; the table stays small.
    const qint64 forgetMs = 15 * PasswordLockMs;
    if (m_guesses.size() > 10000)
        for (auto it = m_guesses.begin(); it != m_guesses.end();)
            it = now - it->lastMs > forgetMs ? m_guesses.erase(it) : std::next(it);
    auto failures = m_guesses.find(guesser);
    if (failures != m_guesses.end() && now - failures->lastMs > forgetMs)
        failures = m_guesses.erase(failures);
    if (failures == m_guesses.end()) {
        // The channels this account has guessed wrong at lately.
        const QString account = m.value(QLatin1String("uri")).toString().toLower() + QLatin1Char(' ');
        int channels = 0;
        for (auto it = m_guesses.cbegin(); it != m_guesses.cend(); ++it)
            channels += it.key().startsWith(account) && now - it->lastMs <= forgetMs ? 1 : 0;
        if (channels >= MaxGuessedChannelsPerAccount) {
            logLine(QStringLiteral("refused a password guess for %1: wrong guesses at %2 channels already")
                        .arg(guesser)
                        .arg(channels));
            return reply(client, m,
                         QJsonObject{{"status", 429},
                                     {"text", QStringLiteral("Too many wrong passwords. Please try again later.")}});
        }
    }
    if (failures != m_guesses.end() && failures->count >= MaxPasswordFailures) {
        const qint64 wait = failures->lastMs + PasswordLockMs - now;
        if (wait > 0) {
            logLine(QStringLiteral("refused a password guess for %1 while it must wait").arg(guesser));
            return reply(
                client, m,
                QJsonObject{{"status", 429},
                            {"text", QStringLiteral("Too many wrong passwords. Please try again in %1 seconds.")
                                         .arg((wait + 999) / 1000)}});
        }
    }
    // The client's next messages wait for the answer, so that they keep
    // their order; the gateway and other clients go on meanwhile.
    client->checking = true;
    const quint64 serial = client->serial;
    const PasswordCheck check = m_check;
    const QByteArray password = m.value(QLatin1String("password")).toString().toUtf8();
    const QByteArray salt = record.value("pw_salt").toByteArray();
    const QByteArray hash = record.value("pw_hash").toByteArray();
    m_pool.start([this, check, password, salt, hash, serial, m, guesser] {
        const bool right = check(password, salt, hash);
        QMetaObject::invokeMethod(
            this, [this, serial, m, guesser, right] { passwordChecked(serial, m, guesser, right); },
            Qt::QueuedConnection);
    });
}

void VoiceWorld::passwordChecked(quint64 serial, const QJsonObject &m, const QString &guesser, bool right)
{
    if (right) {
        m_guesses.remove(guesser);
    } else {
        Failures &f = m_guesses[guesser];
        ++f.count;
        f.lastMs = m_now();
    }
    Client *client = nullptr;
    for (Client *c : qAsConst(m_clients))
        if (c->serial == serial)
            client = c;
    if (!client || client->dropped)
        return;
    client->checking = false;
    if (client->accounts.contains(m.value(QLatin1String("uri")).toString().toLower())) {
        if (right)
            join(client, m, true);
        else
            reply(client, m, QJsonObject{{"status", 401}, {"text", "Password required"}});
    }
    if (!client->dropped && !client->checking)
        onReadable(client);
}

bool VoiceWorld::stored(const QString &key, const QString &who) const
{
    return idIn(key, QStringLiteral("sip:confctl-")) && idIn(who, QStringLiteral("sip:u-"));
}

bool VoiceWorld::charge(const QString &account)
{
    int &kept = m_kept[account];
    if (kept >= MaxNamesPerAccount) {
        logLine(QStringLiteral("%1 may keep no more than %2 names").arg(account).arg(MaxNamesPerAccount));
        return false;
    }
    ++kept;
    return true;
}

void VoiceWorld::credit(const QString &account)
{
    auto it = m_kept.find(account);
    if (it != m_kept.end() && --*it <= 0)
        m_kept.erase(it);
}

bool VoiceWorld::keep(Channel &c, const QString &key, const QString &list, QSet<QString> &set, const QString &who,
                      bool on, const QString &by)
{
    const QString entry = list + QLatin1Char(' ') + who;
    if (!on) {
        set.remove(who);
        const QString keeper = c.keptBy.take(entry);
        if (!keeper.isEmpty())
            credit(keeper);
        return true;
    }
    if (set.contains(who))
        return true;
    if (!stored(key, who)) {
        if (!charge(by))
            return false;
        c.keptBy.insert(entry, by);
    }
    set.insert(who);
    return true;
}

void VoiceWorld::forgetIfIdle(const QString &key)
{
    auto it = m_channels.find(key);
    if (it == m_channels.end() || idIn(key, QStringLiteral("sip:confctl-")) || !it->present.isEmpty()
        || !it->keptBy.isEmpty())
        return;
    credit(it->opener);
    m_channels.erase(it);
}

void VoiceWorld::admin(Client *client, const QJsonObject &m)
{
    const QString kind = m.value(QLatin1String("kind")).toString();
    const QString key = m.value(QLatin1String("channel")).toString().toLower();
    const QString from = m.value(QLatin1String("from")).toString().toLower();
    const QString who = m.value(QLatin1String("who")).toString().toLower();
    const bool on = m.value(QLatin1String("value")).toInt() != 0;
    static const QStringList kinds = {"kick", "ban", "acl", "moderator", "mute", "mutetext"};
    if (!kinds.contains(kind) || !isChannel(key) || who.isEmpty())
        return refuse(client, m, QStringLiteral("admin: bad kind, channel or user"));
    const qint64 channelId = idIn(key, QStringLiteral("sip:confctl-"));
    // Only a channel with a record, or one somebody opened, has an owner.
    const bool known = channelId
                           ? m_store.value(QStringLiteral("SELECT 1 FROM channels WHERE id = ?"), {channelId}).isValid()
                           : m_channels.contains(key);
    if (!known || (channelNow(key).owner != from && !m_channels[key].moderators.contains(from))) {
        logLine(QStringLiteral("%1 may not %2 in %3").arg(from, kind, key));
        return reply(client, m, QJsonObject{{"status", 403}, {"text", "Forbidden"}});
    }
    Channel &c = m_channels[key];
    const auto full = [&] { reply(client, m, QJsonObject{{"status", 403}, {"text", "Too many names kept"}}); };
    if (kind == QLatin1String("acl") || kind == QLatin1String("moderator")) {
        // Stored before the answer, so that the change outlives the gateway.
        const bool moderator = kind == QLatin1String("moderator");
        if (!keep(c, key, kind, moderator ? c.moderators : c.acl, who, on, from))
            return full();
        const bool changed = storeListed(
            key, moderator ? QStringLiteral("channel_moderators") : QStringLiteral("channel_members"), who, on);
        reply(client, m, {});
        if (moderator && changed)
            emit moderatorStored(channelId, idIn(who, QStringLiteral("sip:u-")), idIn(from, QStringLiteral("sip:u-")),
                                 on);
    } else if (kind.startsWith(QLatin1String("mute"))) {
        if (!keep(c, key, kind, kind == QLatin1String("mute") ? c.mutedAudio : c.mutedText, who, on, from))
            return full();
        reply(client, m, {});
        toChannel(key,
                  QJsonObject{{"op", "muted"},
                              {"channel", key},
                              {"uri", who},
                              {"mute", on ? 1 : 0},
                              {"scope", kind == QLatin1String("mute") ? "audio" : "text"}},
                  client);
    } else {
        const bool ban = kind == QLatin1String("ban");
        if (ban) {
            if (!keep(c, key, kind, c.bans, who, on, from))
                return full();
            storeListed(key, QStringLiteral("channel_bans"), who, on);
        }
        reply(client, m, {});
        if (!ban || on)
            leave(key, who, ban ? 3 : 2, client);
    }
    forgetIfIdle(key);
}

void VoiceWorld::forward(Client *client, const QJsonObject &m)
{
    const QString op = m.value(QLatin1String("op")).toString();
    if (op == QLatin1String("speak")) {
        const QString key = m.value(QLatin1String("channel")).toString().toLower();
        if (!isPresent(key, m.value(QLatin1String("uri")).toString().toLower()))
            return refuse(client, m, QStringLiteral("speak: not in %1").arg(key));
        return toChannel(key, m, client);
    }
    const QString to = m.value(QLatin1String("to")).toString().toLower();
    if (to.isEmpty() || isChannel(to)) {
        if (op == QLatin1String("call") || op == QLatin1String("appdata") || to.isEmpty())
            return refuse(client, m, QStringLiteral("%1: %2 is not a user").arg(op, to));
        // Only a member may speak in a channel, and only members hear it.
        const QString from = m.value(QLatin1String("from")).toString().toLower();
        if (!isPresent(to, from))
            return refuse(client, m, QStringLiteral("%1: not in %2").arg(op, to));
        if (op == QLatin1String("audio")) {
            // Kept for the roster that later joiners are given.
            for (Member &p : m_channels[to].present)
                if (p.uri == from)
                    p.audio = m.value(QLatin1String("audio")).toInt() != 0;
        }
        return toChannel(to, m, client);
    }
    if (Client *target = holder(to)) {
        send(target, m);
    } else if (op == QLatin1String("say")) {
        const qint64 id = idIn(to, QStringLiteral("sip:u-"));
        if (!id || !m_store.value(QStringLiteral("SELECT 1 FROM accounts WHERE id = ?"), {id}).isValid())
            return;
        const QString text = m.value(QLatin1String("text")).toString();
        keepOffline(to, OfflineLine{m.value(QLatin1String("from")).toString().toLower(),
                                    QJsonObject{{"op", "notice"},
                                                {"to", to},
                                                {"from", m.value(QLatin1String("from"))},
                                                {"type", 1},
                                                {"ctype", "text/plain"},
                                                {"content", text}},
                                    text.size()});
    }
}

void VoiceWorld::keepOffline(const QString &recipient, OfflineLine line)
{
    const QString from = line.from;
    SenderLines &sender = m_offlineBySender[from];
    sender.recipients.append(recipient);
    sender.chars += line.chars;
    QList<OfflineLine> &waiting = m_offline[recipient];
    waiting.append(std::move(line));
    trimOffline(recipient, waiting);
    // Past the sender's own bounds its oldest waiting line goes, to
    // whomever it was: one account writing to many signed-out ones keeps no
    // more waiting than to a few.
    for (;;) {
        const auto it = m_offlineBySender.constFind(from);
        if (it == m_offlineBySender.cend()
            || (it->recipients.size() <= MaxOfflineLinesPerSender && it->chars <= MaxOfflineCharsPerSender))
            return;
        const QString oldest = it->recipients.first();
        auto queue = m_offline.find(oldest);
        int index = 0;
        while (queue != m_offline.end() && index < queue->size() && queue->at(index).from != from)
            ++index;
        if (queue == m_offline.end() || index == queue->size()) {
            // Cannot be: every line counted is waiting. Forget the count
            // rather than loop.
            m_offlineBySender.remove(from);
            return;
        }
        if (!it->told) {
            // Once while the sender has lines waiting: a flood is not a line each.
            logLine(QStringLiteral("%1 has more than %2 offline lines or %3 characters waiting: its oldest go")
                        .arg(from)
                        .arg(MaxOfflineLinesPerSender)
                        .arg(MaxOfflineCharsPerSender));
            m_offlineBySender[from].told = true;
        }
        takeOffline(oldest, *queue, index);
        if (queue->isEmpty())
            m_offline.erase(queue);
    }
}

void VoiceWorld::takeOffline(const QString &recipient, QList<OfflineLine> &waiting, int index)
{
    forgetOffline(recipient, waiting.at(index));
    waiting.removeAt(index);
}

void VoiceWorld::forgetOffline(const QString &recipient, const OfflineLine &line)
{
    auto it = m_offlineBySender.find(line.from);
    if (it == m_offlineBySender.end())
        return;
    // The sender's lines to one recipient wait in the order sent, and each
    // line that goes is the oldest of them or goes with all of them.
    it->recipients.removeOne(recipient);
    it->chars -= line.chars;
    if (it->recipients.isEmpty())
        m_offlineBySender.erase(it);
}

void VoiceWorld::trimOffline(const QString &recipient, QList<OfflineLine> &waiting)
{
    // Past either bound the oldest line of the sender with the most text
    // waiting goes. Dropping old lines rather than refusing new ones keeps
    // what the recipient reads most up to date; taking them from the
    // largest sender means that one account flooding a recipient loses its
    // own lines, not the few that others left.
    qint64 total = 0;
    for (const OfflineLine &line : qAsConst(waiting))
        total += line.chars;
    while (waiting.size() > MaxOfflineLines || total > MaxOfflineChars) {
        QHash<QString, qint64> bySender;
        for (const OfflineLine &line : qAsConst(waiting))
            bySender[line.from] += line.chars;
        int oldest = 0;
        for (int i = 1; i < waiting.size(); ++i)
            if (bySender.value(waiting.at(i).from) > bySender.value(waiting.at(oldest).from))
                oldest = i;
        logLine(QStringLiteral("dropped an offline line from %1 to %2").arg(waiting.at(oldest).from, recipient));
        total -= waiting.at(oldest).chars;
        takeOffline(recipient, waiting, oldest);
    }
}

void VoiceWorld::notificationPosted(qint64 recipientId, qint64 notificationId)
{
    const QString recipient = userUri(recipientId);
    if (Client *c = holder(recipient))
        send(c, QJsonObject{{"op", "serverdata"},
                            {"to", recipient},
                            {"ctype", "x-ostrel-notification"},
                            {"content", QString::number(notificationId)}});
}

void VoiceWorld::friendChanged(qint64 ownerId, qint64 friendId, bool added)
{
    const QString owner = userUri(ownerId);
    if (Client *c = holder(owner))
        send(c, QJsonObject{{"op", "buddy"}, {"owner", owner}, {"buddy", userUri(friendId)}, {"add", added ? 1 : 0}});
}
