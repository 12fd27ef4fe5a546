// DevGateway: the external-application realm: an application's sign-in, its
// users' sign-in, their contacts and blocks, and channel access for them.

#include "devgateway.h"

#include "devgatewayinternal.h"

#include <QDebug>

using namespace devgatewayinternal;

// ---- external-application realm ----

void DevGateway::keepNewest(const QString &table, const QString &where, const QVariantList &values, int bound,
                            const QString &what)
{
    if (bound <= 0)
        return;
    const int ended = m_store.exec(QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT rowid FROM %1 WHERE %2"
                                                  " ORDER BY rowid DESC LIMIT -1 OFFSET ?)")
                                       .arg(table, where),
                                   QVariantList(values) << bound);
    if (ended > 0)
        qWarning().noquote() << QStringLiteral("dev gateway: ended the oldest %1 of the %2 (at most %3 kept)")
                                    .arg(ended)
                                    .arg(what)
                                    .arg(bound);
}

QJsonObject DevGateway::realmFullRefusal(const QString &table, const QString &rid, int bound, const QString &what) const
{
    const qint64 kept =
        m_store.value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE rid = ?").arg(table), {rid}).toLongLong();
    if (kept < bound)
        return QJsonObject();
    qWarning().noquote() << QStringLiteral("dev gateway: realm %1 has %2 %3, as many as it may keep; a new one is"
                                           " refused")
                                .arg(rid)
                                .arg(kept)
                                .arg(what);
    return error(QStringLiteral("The realm has as many %1 as it may keep (%2).").arg(what).arg(bound),
                 QStringLiteral("realm_full"));
}

QVariantMap DevGateway::realmSession(const Call &call) const
{
    const QString rsid = call.field(QStringLiteral("rsid"));
    if (rsid.isEmpty())
        return QVariantMap();
    return m_store.row(QStringLiteral("SELECT * FROM realm_sessions WHERE rsid = ?"), {rsid});
}

QJsonObject DevGateway::realmVerify(Call &call)
{
    const QVariantMap realm =
        m_store.row(QStringLiteral("SELECT * FROM realms WHERE rid = ?"), {call.field(QStringLiteral("rid"))});
    if (realm.isEmpty() || text(realm.value("token")) != call.field(QStringLiteral("token")))
        return forbidden(QStringLiteral("Unknown realm or token."));
    const QString rsid = DevGatewayStore::randomHex(16);
    m_store.exec(QStringLiteral("INSERT INTO realm_sessions (rsid, rid) VALUES (?, ?)"), {rsid, realm.value("rid")});
    // An application that verifies again and again ends its own oldest
    // sessions that no user has signed in to yet, not those of its users.
    keepNewest(QStringLiteral("realm_sessions"), QStringLiteral("rid = ? AND realm_user_id IS NULL"),
               {realm.value("rid")}, m_options.realmSessionsUnclaimed,
               QStringLiteral("realm sessions of %1 not signed in to").arg(text(realm.value("rid"))));
    keepNewest(QStringLiteral("realm_sessions"), QStringLiteral("1"), {}, m_options.realmSessions,
               QStringLiteral("realm sessions"));
    return QJsonObject{{"rsid", rsid},
                       {"realm_display_name", text(realm.value("display_name"))},
                       {"realm_url", text(realm.value("url"))},
                       {"realm_icon_uri", text(realm.value("icon_uri"))},
                       {"realm_description", text(realm.value("description"))}};
}

QJsonObject DevGateway::realmLogin(Call &call)
{
    const QVariantMap session = realmSession(call);
    if (session.isEmpty())
        return error(QStringLiteral("Unknown realm session."), QStringLiteral("not_signed_in"));
    const QString uname = call.field(QStringLiteral("uname")).trimmed();
    // Development only: any non-empty user token is accepted.
    if (uname.isEmpty() || call.field(QStringLiteral("utok")).isEmpty())
        return badRequest(QStringLiteral("A realm login needs a user name and token."));
    if (uname.size() > MaxRealmName)
        return badRequest(QStringLiteral("The user name is longer than %1 characters.").arg(MaxRealmName));
    const QString rid = text(session.value("rid"));
    QVariantMap user =
        m_store.row(QStringLiteral("SELECT * FROM realm_users WHERE rid = ? AND uname = ?"), {rid, uname});
    if (user.isEmpty()) {
        const QJsonObject refusal =
            realmFullRefusal(QStringLiteral("realm_users"), rid, m_options.realmUsers, QStringLiteral("users"));
        if (!refusal.isEmpty())
            return refusal;
        qint64 id = 0;
        m_store.exec(QStringLiteral("INSERT INTO realm_users (rid, uname) VALUES (?, ?)"), {rid, uname}, &id);
        m_store.exec(QStringLiteral("UPDATE realm_users SET sip_uri = ? WHERE id = ?"), {userUri(id), id});
        user = m_store.row(QStringLiteral("SELECT * FROM realm_users WHERE id = ?"), {id});
    }
    const QString uri = text(user.value("sip_uri"));
    const QString token = QStringLiteral("dv1.") + base64Url(uri) + QLatin1Char('.') + base64Url(uname)
                          + QLatin1Char('.') + DevGatewayStore::randomHex(8);
    m_store.exec(
        QStringLiteral("INSERT INTO tokens (token, kind, subject_uri, display_name) VALUES (?, 'realm', ?, ?)"),
        {DevGatewayStore::keyOf(token), uri, uname});
    m_store.exec(QStringLiteral("UPDATE realm_sessions SET realm_user_id = ? WHERE rsid = ?"),
                 {user.value("id"), session.value("rsid")});
    // A user signed in again and again keeps its newest sessions and voice tokens.
    keepNewest(QStringLiteral("realm_sessions"), QStringLiteral("realm_user_id = ?"), {user.value("id")},
               m_options.realmSessionsPerUser, QStringLiteral("realm sessions of %1").arg(uri));
    keepNewest(QStringLiteral("tokens"), QStringLiteral("kind = 'realm' AND subject_uri = ?"), {uri},
               m_options.realmSessionsPerUser, QStringLiteral("realm voice tokens of %1").arg(uri));
    return QJsonObject{{"rsid", text(session.value("rsid"))},
                       {"realm_user_uname", uname},
                       {"realm_user_icon_uri", ""},
                       {"realm_user_uri", uri},
                       {"auth_token", token}};
}

QJsonObject DevGateway::realmContactList(Call &call)
{
    const QVariantMap session = realmSession(call);
    if (session.isEmpty() || session.value("realm_user_id").isNull())
        return error(QStringLiteral("Not signed in to the realm."), QStringLiteral("not_signed_in"));
    auto list = [this, &session](const char *name) {
        QJsonArray entries;
        for (const QVariantMap &row : m_store.rows(
                 QStringLiteral("SELECT u.uname, u.sip_uri FROM realm_contacts c JOIN realm_users u ON u.id = c.target"
                                " WHERE c.owner = ? AND c.list = ? ORDER BY u.uname COLLATE NOCASE"),
                 {session.value("realm_user_id"), QString::fromLatin1(name)}))
            entries.append(
                QJsonObject{{"username", text(row.value("uname"))}, {"sip_uri", text(row.value("sip_uri"))}});
        return entries;
    };
    return QJsonObject{
        {"rsid", text(session.value("rsid"))}, {"contacts", list("contact")}, {"blocked", list("block")}};
}

QJsonObject DevGateway::realmChangeContact(Call &call)
{
    const QVariantMap session = realmSession(call);
    if (session.isEmpty() || session.value("realm_user_id").isNull())
        return error(QStringLiteral("Not signed in to the realm."), QStringLiteral("not_signed_in"));
    const QString target = call.field(QStringLiteral("t")).trimmed();
    const QString listName = call.field(QStringLiteral("l"));
    const QString action = call.field(QStringLiteral("a"));
    const QString rsid = text(session.value("rsid"));
    if ((listName != QLatin1String("contact") && listName != QLatin1String("block"))
        || (action != QLatin1String("add") && action != QLatin1String("del")))
        return badRequest(QStringLiteral("Unknown list or action."));
    QJsonObject answer{{"rsid", rsid}, {"action", action}, {"target", target}, {"list", listName}};
    const QVariantMap user = m_store.row(
        QStringLiteral("SELECT * FROM realm_users WHERE rid = ? AND (uname = ? OR lower(sip_uri) = lower(?))"),
        {session.value("rid"), target, target});
    if (user.isEmpty()) {
        answer.insert(QStringLiteral("status"), 404);
        return answer;
    }
    const QVariant me = session.value("realm_user_id");
    const QVariant other = user.value("id");
    if (action == QLatin1String("add") && listName == QLatin1String("contact")
        && m_store
               .value(QStringLiteral("SELECT 1 FROM realm_contacts WHERE owner = ? AND target = ? AND list = 'block'"),
                      {me, other})
               .isValid()) {
        answer.insert(QStringLiteral("status"), 403);
        return answer;
    }
    if (action == QLatin1String("add"))
        m_store.exec(QStringLiteral("INSERT OR IGNORE INTO realm_contacts (owner, target, list) VALUES (?, ?, ?)"),
                     {me, other, listName});
    else
        m_store.exec(QStringLiteral("DELETE FROM realm_contacts WHERE owner = ? AND target = ? AND list = ?"),
                     {me, other, listName});
    answer.insert(QStringLiteral("status"), 200);
    answer.insert(QStringLiteral("name"), text(user.value("uname")));
    answer.insert(QStringLiteral("uri"), text(user.value("sip_uri")));
    return answer;
}

QJsonObject DevGateway::realmGetChannelAuth(Call &call)
{
    const QVariantMap session = realmSession(call);
    if (session.isEmpty() || session.value("realm_user_id").isNull())
        return error(QStringLiteral("Not signed in to the realm."), QStringLiteral("not_signed_in"));
    const QString name = call.field(QStringLiteral("n")).trimmed();
    if (name.isEmpty())
        return badRequest(QStringLiteral("A channel needs a name."));
    if (name.size() > MaxRealmName)
        return badRequest(QStringLiteral("The channel name is longer than %1 characters.").arg(MaxRealmName));
    QVariantMap ch = m_store.row(QStringLiteral("SELECT * FROM realm_channels WHERE rid = ? AND name = ?"),
                                 {session.value("rid"), name});
    if (ch.isEmpty()) {
        const QJsonObject refusal = realmFullRefusal(QStringLiteral("realm_channels"), text(session.value("rid")),
                                                     m_options.realmChannels, QStringLiteral("channels"));
        if (!refusal.isEmpty())
            return refusal;
        qint64 id = 0;
        m_store.exec(QStringLiteral("INSERT INTO realm_channels (rid, name, vat) VALUES (?, ?, ?)"),
                     {session.value("rid"), name, DevGatewayStore::randomHex(16)}, &id);
        m_store.exec(QStringLiteral("UPDATE realm_channels SET sip_uri = ? WHERE id = ?"),
                     {QStringLiteral("sip:confctl-x%1@%2").arg(id).arg(m_options.domain.toLower()), id});
        ch = m_store.row(QStringLiteral("SELECT * FROM realm_channels WHERE id = ?"), {id});
    }
    return QJsonObject{{"rsid", text(session.value("rsid"))},
                       {"status", 200},
                       {"sip_uri", text(ch.value("sip_uri"))},
                       {"vat", text(ch.value("vat"))},
                       {"name", name}};
}

QJsonObject DevGateway::realmAcknowledge(Call &call)
{
    const QVariantMap session = realmSession(call);
    if (session.isEmpty() || session.value("realm_user_id").isNull())
        return error(QStringLiteral("Not signed in to the realm."), QStringLiteral("not_signed_in"));
    // Delivery is the voice service's job; the gateway only confirms.
    return QJsonObject{{"rsid", text(session.value("rsid"))}, {"status", 200}};
}
