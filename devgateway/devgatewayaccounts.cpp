// DevGateway: signing up and in (with its throttling of guesses), sessions,
// the update offer, analytics events and issue reports; users' records,
// searches and profiles.

#include "devgateway.h"

#include "devgatewayinternal.h"

#include <QJsonDocument>

#include <iterator>

using namespace devgatewayinternal;

namespace {

QJsonObject withoutCredentials(const QHash<QString, QString> &fields)
{
    QJsonObject object;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (!isSecretKey(it.key()) && it.key() != QLatin1String("email"))
            object.insert(it.key(), it.value());
    }
    return object;
}

QString escapeLike(QString term)
{
    term.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    term.replace(QLatin1Char('%'), QLatin1String("\\%"));
    term.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + term + QLatin1Char('%');
}

} // namespace

// ---- account, session, analytics ----

qint64 DevGateway::checkSignIn(const Call &call, QString *refusal)
{
    const qint64 at = now();
    const qint64 lockMs = qint64(m_options.signInLockSeconds) * 1000;
    const QString email = call.field(QStringLiteral("email")).trimmed().toLower();
    const QList<QPair<QString, int>> keys = {
        {QStringLiteral("account:") + email, m_options.signInFailuresPerAccount},
        {QStringLiteral("address:") + call.address, m_options.signInFailuresPerAddress}};
    // Counts are forgotten a while after the last failure; the table stays small.
    const qint64 forgetMs = qMax<qint64>(lockMs * 15, 15 * 60 * 1000);
    if (m_signInFailures.size() > 10000)
        for (auto it = m_signInFailures.begin(); it != m_signInFailures.end();)
            it = at - it->lastMs > forgetMs ? m_signInFailures.erase(it) : std::next(it);
    for (const auto &key : keys) {
        auto it = m_signInFailures.find(key.first);
        if (it == m_signInFailures.end())
            continue;
        if (at - it->lastMs > forgetMs) {
            m_signInFailures.erase(it);
            continue;
        }
        const qint64 wait = it->lastMs + lockMs - at;
        if (key.second > 0 && it->count >= key.second && wait > 0) {
            *refusal =
                QStringLiteral("Too many failed sign-ins. Please try again in %1 seconds.").arg((wait + 999) / 1000);
            return 0;
        }
    }
    const QVariantMap found = m_store.row(QStringLiteral("SELECT id, pw_salt, pw_hash FROM accounts WHERE email = ?"),
                                          {call.field(QStringLiteral("email"))});
    QByteArray matched;
    // An unknown address takes as long as a wrong password: the check runs on nothing.
    if (!DevGatewayStore::checkAccountPassword(call.rawField(QStringLiteral("password")),
                                               found.value("pw_salt").toByteArray(),
                                               found.value("pw_hash").toByteArray(), &matched)
        || found.isEmpty()) {
        for (const auto &key : keys) {
            Failures &f = m_signInFailures[key.first];
            ++f.count;
            f.lastMs = at;
        }
        *refusal = QStringLiteral("Invalid e-mail address or password.");
        return 0;
    }
    m_signInFailures.remove(keys.first().first);
    const qint64 id = found.value("id").toLongLong();
    if (DevGatewayStore::needsRehash(found.value("pw_hash").toByteArray())) {
        const QByteArray salt = DevGatewayStore::newSalt();
        m_store.exec(QStringLiteral("UPDATE accounts SET pw_salt = ?, pw_hash = ? WHERE id = ?"),
                     {salt, DevGatewayStore::hashPassword(matched, salt), id});
    }
    return id;
}

QJsonObject DevGateway::loginUser(Call &call)
{
    QString refusal;
    const qint64 id = checkSignIn(call, &refusal);
    if (!id) {
        // No status, sid or token: the client reports this as a failed sign-in.
        return QJsonObject{{"msg", refusal}, {"reason", "bad_credentials"}};
    }
    call.me = id;
    const qint64 at = now();
    const QString sid = DevGatewayStore::randomHex(16);
    const QString displayName = text(account(id).value("display_name"));
    const QString token = QStringLiteral("dv1.") + base64Url(userUri(id)) + QLatin1Char('.') + base64Url(displayName)
                          + QLatin1Char('.') + DevGatewayStore::randomHex(8);
    purgeEndedSessions();
    m_store.exec(QStringLiteral("INSERT INTO sessions (sid, account_id, last_seen) VALUES (?, ?, ?)"),
                 {DevGatewayStore::keyOf(sid), id, at});
    m_store.exec(
        QStringLiteral("INSERT INTO tokens (token, kind, subject_uri, display_name, sid) VALUES (?, 'user', ?, ?, ?)"),
        {DevGatewayStore::keyOf(token), userUri(id), displayName, DevGatewayStore::keyOf(sid)});
    m_store.exec(QStringLiteral("UPDATE accounts SET last_guid = ?, last_on = ? WHERE id = ?"),
                 {call.field(QStringLiteral("guid")), at, id});

    QJsonObject answer = userRecord(account(id), true);
    answer.insert(QStringLiteral("sid"), sid);
    answer.insert(QStringLiteral("auth_token"), token);
    QJsonArray overrides;
    for (const auto &setting : qAsConst(m_options.settingsOverrides)) {
        QJsonValue value = setting.second;
        bool isInt = false;
        const int number = setting.second.toInt(&isInt);
        if (setting.second == QLatin1String("true") || setting.second == QLatin1String("false"))
            value = setting.second == QLatin1String("true");
        else if (isInt)
            value = number;
        overrides.append(QJsonObject{{"settings_key", setting.first}, {"value", value}, {"reset", false}});
    }
    answer.insert(QStringLiteral("settings_overrides"), overrides);
    addUpdateOffer(answer);
    return answer;
}

void DevGateway::purgeEndedSessions()
{
    if (m_options.sessionTtlSeconds > 0)
        m_store.exec(QStringLiteral("DELETE FROM sessions WHERE last_seen < ?"),
                     {now() - qint64(m_options.sessionTtlSeconds) * 1000});
    m_store.exec(QStringLiteral("DELETE FROM tokens WHERE kind = 'user'"
                                " AND (sid IS NULL OR sid NOT IN (SELECT sid FROM sessions))"));
}

QJsonObject DevGateway::createAccount(Call &call)
{
    const QString email = call.field(QStringLiteral("email")).trimmed();
    const QString password = call.field(QStringLiteral("password"));
    QString name = call.field(QStringLiteral("uuid")).trimmed();
    if (name.isEmpty())
        name = call.field(QStringLiteral("displayname")).trimmed();
    auto fail = [](const QString &message) { return QJsonObject{{"status", "FAIL"}, {"msg", message}}; };
    if (!isEmailAddress(email))
        return fail(QStringLiteral("Please enter a valid e-mail address."));
    if (password.size() < 6)
        return fail(QStringLiteral("The password must have at least 6 characters."));
    if (name.isEmpty())
        return fail(QStringLiteral("Please choose a screen name."));
    if (m_store.value(QStringLiteral("SELECT 1 FROM accounts WHERE email = ?"), {email}).isValid())
        // The client knows these two answers by their text (it offers the
        // forgotten-password link, or asks for another name).
        return fail(QStringLiteral("An account already exists for this email address"));
    if (m_store.value(QStringLiteral("SELECT 1 FROM accounts WHERE uname = ?"), {name}).isValid())
        return fail(QStringLiteral("That screen name is already taken, please choose another"));
    const QByteArray salt = DevGatewayStore::newSalt();
    if (m_store.exec(QStringLiteral("INSERT INTO accounts (email, uname, display_name, pw_salt, pw_hash, last_on)"
                                    " VALUES (?, ?, ?, ?, ?, ?)"),
                     {email, name, name, salt,
                      DevGatewayStore::hashAccountPassword(call.rawField(QStringLiteral("password")), salt), now()})
        != 1)
        return fail(QStringLiteral("The account could not be created."));
    return QJsonObject{{"status", "OK"}};
}

QJsonObject DevGateway::userUuidExists(Call &call)
{
    const QString name = call.field(QStringLiteral("uuid")).trimmed();
    return QJsonObject{
        {"result", m_store.value(QStringLiteral("SELECT 1 FROM accounts WHERE uname = ?"), {name}).isValid()}};
}

QJsonObject DevGateway::checkForUpdate(Call &)
{
    if (m_options.offerVersion.isEmpty())
        return QJsonObject();
    return QJsonObject{{"version_string", m_options.offerVersion},
                       {"0", QJsonObject{{"Win", QJsonObject{{"download_url", m_options.offerLink}}}}}};
}

QJsonObject DevGateway::logEvent(Call &call)
{
    if (!m_options.analytics)
        return QJsonObject();
    // Anyone may send events: each is cut to a bounded size, and only the
    // newest maxStoredEvents are kept.
    QJsonObject stored;
    for (auto it = call.fields.cbegin(); it != call.fields.cend() && stored.size() < MaxEventFields; ++it)
        if (!isSecretKey(it.key()) && it.key() != QLatin1String("email"))
            stored.insert(it.key().left(MaxEventKeyChars), it.value().left(MaxEventValueChars));
    qint64 id = 0;
    m_store.exec(QStringLiteral("INSERT INTO events (received_ms, fields) VALUES (?, ?)"),
                 {now(), QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact))}, &id);
    if (m_options.maxStoredEvents > 0)
        m_store.exec(QStringLiteral("DELETE FROM events WHERE id <= ?"), {id - m_options.maxStoredEvents});
    return QJsonObject();
}

QJsonObject DevGateway::requestIssue(Call &call)
{
    const QByteArray report = QJsonDocument(withoutCredentials(call.fields)).toJson(QJsonDocument::Compact);
    if (report.size() > MaxIssueReportBytes)
        return badRequest(QStringLiteral("The report is longer than %1 KB.").arg(MaxIssueReportBytes / 1024));
    if (m_store.value(QStringLiteral("SELECT COUNT(*) FROM issues WHERE account_id = ?"), {call.me}).toInt()
        >= MaxIssueReports)
        return badRequest(QStringLiteral("You have sent too many reports."));
    m_store.exec(QStringLiteral("INSERT INTO issues (account_id, received_ms, fields) VALUES (?, ?, ?)"),
                 {call.me, now(), QString::fromUtf8(report)});
    return QJsonObject{{"result", "1"}};
}

// ---- users ----

QJsonObject DevGateway::getUserByUserLiveUri(Call &call)
{
    const qint64 id = resolveUser(call.field(QStringLiteral("UserLiveURI")));
    if (!id)
        return QJsonObject{{"UserLiveURI", QJsonValue::Null}};
    return userRecord(account(id), id == call.me);
}

QJsonObject DevGateway::getUserBySocialUid(Call &call)
{
    const qint64 id = resolveUser(call.field(QStringLiteral("uid")));
    if (!id)
        return QJsonObject{{"UserLiveURI", QJsonValue::Null}};
    return userRecord(account(id), id == call.me);
}

QJsonObject DevGateway::getUserInfoPublicByName(Call &call)
{
    const QString term = call.field(QStringLiteral("name")).trimmed();
    const bool showInactive = call.field(QStringLiteral("showInactive")).toInt() != 0;
    int offset = 0, limit = 0;
    pageBounds(call.field(QStringLiteral("offset")), call.field(QStringLiteral("limit")), &offset, &limit);
    const QList<QVariantMap> found = m_store.rows(
        QStringLiteral(
            "SELECT * FROM accounts WHERE id != ? AND (display_name LIKE ? ESCAPE '\\' OR uname LIKE ? ESCAPE '\\'"
            " OR email = ?) AND (? OR last_on >= ?) ORDER BY display_name COLLATE NOCASE, id LIMIT ? OFFSET ?"),
        {call.me, escapeLike(term), escapeLike(term), term, showInactive ? 1 : 0, now() - InactiveAfterMs, limit + 1,
         offset});
    QJsonArray results;
    for (int i = 0; i < found.size() && i < limit; ++i)
        results.append(userRecord(found.at(i), false));
    return QJsonObject{{"results", results}, {"more", found.size() > limit}};
}

QJsonObject DevGateway::setUserCustomInfo(Call &call)
{
    static const QPair<const char *, const char *> columns[] = {
        {"UserDisplayName", "display_name"}, {"UserStatusText", "status_text"}, {"UserDescription", "description"},
        {"UserLocation", "location"},        {"UserLinkWeb", "link_web"},       {"UserTwitterName", "twitter"},
        {"UserPhoneNumber", "phone"}};
    if (call.has(QStringLiteral("UserDisplayName"))
        && call.field(QStringLiteral("UserDisplayName")).trimmed().isEmpty())
        return QJsonObject{{"ostrel_update_status", "FAIL"}, {"msg", "The display name cannot be empty."}};
    for (const auto &column : columns) {
        const QString key = QString::fromLatin1(column.first);
        if (call.has(key)) {
            m_store.exec(
                QStringLiteral("UPDATE accounts SET %1 = ? WHERE id = ?").arg(QLatin1String(column.second)),
                {key == QLatin1String("UserDisplayName") ? call.field(key).trimmed() : call.field(key), call.me});
        }
    }
    return QJsonObject{{"ostrel_update_status", "OK"}};
}

QJsonObject DevGateway::setUserImage(Call &call)
{
    QString refusal;
    const QString url =
        storeImage(call, QStringLiteral("u"), QStringLiteral("UserPictureFileName"),
                   QStringLiteral("UserPictureRawDataBase64"), text(account(call.me).value("picture_url")), &refusal);
    if (url.isEmpty())
        return badRequest(refusal);
    m_store.exec(QStringLiteral("UPDATE accounts SET picture_url = ? WHERE id = ?"), {url, call.me});
    return QJsonObject{{"result", url}};
}

QJsonObject DevGateway::setUserPrivacy(Call &call)
{
    m_store.exec(QStringLiteral("UPDATE accounts SET public_fields = ? WHERE id = ?"),
                 {call.field(QStringLiteral("UserPublicFields")), call.me});
    return QJsonObject{{"result", "1"}};
}
