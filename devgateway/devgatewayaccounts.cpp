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

QString DevGateway::signInWait(const QString &accountKey, const QString &addressKey) const
{
    const qint64 at = now();
    const qint64 lockMs = qint64(m_options.signInLockSeconds) * 1000;
    const Failures account = m_signInFailures.value(accountKey);
    const Failures address = m_signInFailures.value(addressKey);
    qint64 wait = 0;
    // Guesses being checked count as failures, so that a burst of them in
    // parallel gets no more than the count allows; until they are, the
    // account is only busy.
    if (m_options.signInFailuresPerAccount > 0) {
        if (account.count >= m_options.signInFailuresPerAccount)
            wait = account.lastMs + lockMs - at;
        else if (account.count + account.checking >= m_options.signInFailuresPerAccount)
            return QStringLiteral("Other sign-ins to this account are being checked. Please try again in a moment.");
    }
    // An address past its count may still sign in to accounts that no one
    // has failed at: a neighbour guessing some passwords does not lock
    // the others out.
    const bool accountClean = account.count == 0 && account.checking == 0;
    if (wait <= 0 && !accountClean && m_options.signInFailuresPerAddress > 0
        && address.count + address.checking >= m_options.signInFailuresPerAddress)
        wait = address.checking ? lockMs : address.lastMs + lockMs - at;
    if (wait <= 0)
        return QString();
    return QStringLiteral("Too many failed sign-ins. Please try again in %1 seconds.").arg((wait + 999) / 1000);
}

qint64 DevGateway::checkSignIn(Call &call, QString *refusal)
{
    const qint64 at = now();
    const qint64 lockMs = qint64(m_options.signInLockSeconds) * 1000;
    const QString email = call.field(QStringLiteral("email")).trimmed().toLower();
    const QString accountKey = QStringLiteral("account:") + email;
    const QString addressKey = QStringLiteral("address:") + call.address;
    const QStringList keys{accountKey, addressKey};
    const QString checkKey = QStringLiteral("signIn");
    const bool checked = call.done.contains(checkKey);
    // A call dispatched again for later slow work was signed in already.
    if (checked && call.done.value(checkKey).contains(QStringLiteral("id")))
        return call.done.value(checkKey).value(QStringLiteral("id")).toLongLong();
    // Counts are forgotten a while after the last failure; the table stays small.
    const qint64 forgetMs = qMax<qint64>(lockMs * 15, 15 * 60 * 1000);
    if (m_signInFailures.size() > 10000)
        for (auto it = m_signInFailures.begin(); it != m_signInFailures.end();)
            it = at - it->lastMs > forgetMs && !it->checking ? m_signInFailures.erase(it) : std::next(it);
    for (const QString &key : keys) {
        auto it = m_signInFailures.find(key);
        if (it != m_signInFailures.end() && at - it->lastMs > forgetMs && !it->checking)
            m_signInFailures.erase(it);
    }
    if (checked) {
        // This guess is no longer being checked: it counts by its outcome below.
        for (const QString &key : keys) {
            auto it = m_signInFailures.find(key);
            if (it != m_signInFailures.end() && it->checking > 0)
                --it->checking;
        }
    } else {
        const QString wait = signInWait(accountKey, addressKey);
        if (!wait.isEmpty()) {
            *refusal = wait;
            return 0;
        }
    }
    const QVariantMap found = m_store.row(QStringLiteral("SELECT id, pw_salt, pw_hash FROM accounts WHERE email = ?"),
                                          {call.field(QStringLiteral("email"))});
    const QByteArray storedHash = found.value("pw_hash").toByteArray();
    if (!checked) {
        // A right password is hashed again at the current strength when its
        // hash is older, on the same thread.
        const QByteArray sent = call.rawField(QStringLiteral("password"));
        const QByteArray salt = found.value("pw_salt").toByteArray();
        call.pending = std::make_shared<Call::SlowWork>(Call::SlowWork{
            checkKey, PasswordHasher::Lane::SignIn,
            [sent, salt, storedHash] {
                QByteArray matched;
                QVariantMap result;
                result.insert(QStringLiteral("matched"),
                              DevGatewayStore::checkAccountPassword(sent, salt, storedHash, &matched));
                result.insert(QStringLiteral("checkedHash"), storedHash);
                result.insert(QStringLiteral("hashed"), true);
                if (result.value(QStringLiteral("matched")).toBool() && DevGatewayStore::needsRehash(storedHash)) {
                    const QByteArray newSalt = DevGatewayStore::newSalt();
                    result.insert(QStringLiteral("salt"), newSalt);
                    result.insert(QStringLiteral("hash"), DevGatewayStore::hashPassword(matched, newSalt));
                }
                return result;
            },
            QJsonObject{{"msg", QStringLiteral("The server is busy. Please try again in a moment.")},
                        {"reason", "busy"}},
            [this, keys] {
                // Not checked after all: it counts for nothing.
                for (const QString &key : keys) {
                    auto it = m_signInFailures.find(key);
                    if (it != m_signInFailures.end() && it->checking > 0)
                        --it->checking;
                }
            }});
        if (found.isEmpty()) {
            // No account has this address: there is nothing to check, so it
            // takes no hasher's time nor place, which a stranger's made-up
            // addresses would otherwise fill. It is answered as late as a
            // wrong password is lately, so that the time does not tell
            // whether the account exists, and counts as a failure as one.
            call.pending->work = [] {
                return QVariantMap{{QStringLiteral("matched"), false}, {QStringLiteral("checkedHash"), QByteArray()}};
            };
            call.pending->delayMs = qBound<qint64>(0, qRound64(m_failedCheckMs), MaxFailedCheckMs);
        }
        for (const QString &key : keys) {
            Failures &f = m_signInFailures[key];
            ++f.checking;
            f.lastMs = at;
        }
        return 0;
    }
    const QVariantMap result = call.done.value(checkKey);
    if (!found.isEmpty() && result.value(QStringLiteral("hashed")).toBool()
        && !result.value(QStringLiteral("matched")).toBool())
        m_failedCheckMs += (double(call.tookMs.value(checkKey)) - m_failedCheckMs) / 8;
    // A password changed while the guess was checked counts as a wrong guess.
    if (!result.value(QStringLiteral("matched")).toBool() || found.isEmpty()
        || result.value(QStringLiteral("checkedHash")).toByteArray() != storedHash) {
        for (const QString &key : keys) {
            Failures &f = m_signInFailures[key];
            ++f.count;
            f.lastMs = at;
        }
        *refusal = QStringLiteral("Invalid e-mail address or password.");
        return 0;
    }
    auto own = m_signInFailures.find(accountKey);
    if (own != m_signInFailures.end()) {
        own->count = 0;
        if (!own->checking)
            m_signInFailures.erase(own);
    }
    const qint64 id = found.value("id").toLongLong();
    if (result.contains(QStringLiteral("hash")))
        m_store.exec(QStringLiteral("UPDATE accounts SET pw_salt = ?, pw_hash = ? WHERE id = ?"),
                     {result.value(QStringLiteral("salt")), result.value(QStringLiteral("hash")), id});
    call.done[checkKey].insert(QStringLiteral("id"), id);
    return id;
}

QJsonObject DevGateway::loginUser(Call &call)
{
    QString refusal;
    const qint64 id = checkSignIn(call, &refusal);
    if (!id) {
        if (call.pending)
            return QJsonObject();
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
    if (name.size() > MaxScreenNameChars)
        return fail(QStringLiteral("A screen name may have at most %1 characters.").arg(MaxScreenNameChars));
    QByteArray salt, hash;
    if (!newPasswordHash(call, QStringLiteral("account"),
                         DevGatewayStore::clientDigest(call.rawField(QStringLiteral("password"))), &salt, &hash,
                         fail(QStringLiteral("The server is busy. Please try again in a moment."))))
        return QJsonObject();
    if (m_store.exec(QStringLiteral("INSERT INTO accounts (email, uname, display_name, pw_salt, pw_hash, last_on)"
                                    " VALUES (?, ?, ?, ?, ?, ?)"),
                     {email, name, name, salt, hash, now()})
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
    // A report sent without a follow-up travels as this event and is kept
    // whole with the reports, whether analytics are on or not. One with a
    // follow-up comes whole through RequestIssue as well, so its event is
    // analytics like any other.
    QJsonObject reportAnswer;
    if (call.field(QStringLiteral("cat")) == QLatin1String("SubmitIssueReport")
        && call.field(QStringLiteral("ext[reqResp]")) != QLatin1String("1")) {
        const QJsonObject refusal = authenticate(call);
        if (!refusal.isEmpty()) {
            // Anyone may send events, but only a signed-in person reports.
            QJsonObject answer = refusal;
            answer.insert(QStringLiteral("status"), QStringLiteral("ERR"));
            if (answer.value(QStringLiteral("msg")).toString().isEmpty())
                answer.insert(QStringLiteral("msg"), QStringLiteral("Not signed in."));
            return answer;
        }
        reportAnswer = storeIssueReport(call);
        if (reportAnswer.value(QStringLiteral("status")).toString() == QLatin1String("ERR"))
            return reportAnswer;
    }
    if (!m_options.analytics)
        return reportAnswer;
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
    return reportAnswer;
}

QJsonObject DevGateway::requestIssue(Call &call)
{
    return storeIssueReport(call);
}

QJsonObject DevGateway::storeIssueReport(Call &call)
{
    // Kept whole or refused: a cut report would lose what the person wrote
    // while they are thanked for it.
    const QByteArray report = QJsonDocument(withoutCredentials(call.fields)).toJson(QJsonDocument::Compact);
    if (report.size() > MaxIssueReportBytes)
        return badRequest(QStringLiteral("The report is longer than %1 KB.").arg(MaxIssueReportBytes / 1024));
    if (m_store.value(QStringLiteral("SELECT COUNT(*) FROM issues WHERE account_id = ?"), {call.me}).toInt()
        >= MaxIssueReports)
        return badRequest(QStringLiteral("You have sent too many reports."));
    if (!mayStore(call.me, report.size()))
        return storageRefusal();
    if (m_store.exec(QStringLiteral("INSERT INTO issues (account_id, received_ms, fields) VALUES (?, ?, ?)"),
                     {call.me, now(), QString::fromUtf8(report)})
        != 1)
        return error(QStringLiteral("The report could not be stored."), QStringLiteral("store_failed"));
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
    qint64 adding = 0;
    for (const auto &column : columns)
        adding += call.field(QString::fromLatin1(column.first)).toUtf8().size();
    if (!mayStore(call.me, adding))
        return QJsonObject{{"ostrel_update_status", "FAIL"}, {"msg", storageRefusal().value("msg")}};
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
    if (!mayStore(call.me, call.field(QStringLiteral("UserPublicFields")).toUtf8().size()))
        return storageRefusal();
    m_store.exec(QStringLiteral("UPDATE accounts SET public_fields = ? WHERE id = ?"),
                 {call.field(QStringLiteral("UserPublicFields")), call.me});
    return QJsonObject{{"result", "1"}};
}
