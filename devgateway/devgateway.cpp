// DevGateway: a local stand-in for the web service, for development and tests.
// This file: construction and start, the HTTP entry (dispatch of the form
// methods, authentication, channel access checks, the call log), the records
// and ids the methods answer with, and the link shortener, the channel link
// page and the stored pictures.

#include "devgateway.h"

#include "devgatewayinternal.h"
#include "voiceworld.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTextCodec>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>

using namespace devgatewayinternal;

namespace {

QByteArray answerText(const QJsonObject &answer)
{
    if (answer.size() == 1 && answer.contains(ArrayAnswerKey))
        return QJsonDocument(answer.value(ArrayAnswerKey).toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

QString lastOnText(const QVariant &ms)
{
    if (ms.toLongLong() <= 0)
        return QString();
    return QDateTime::fromMSecsSinceEpoch(ms.toLongLong()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Password fields are taken as raw bytes, whatever their encoding.
bool isPasswordKey(const QString &key)
{
    return key.contains(QLatin1String("password"), Qt::CaseInsensitive);
}

// The whole text: QString::fromUtf8(QByteArray) would stop at a NUL byte.
QString utf8Text(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

bool isUtf8(const QByteArray &bytes)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

} // namespace

DevGateway::DevGateway(const DevGatewayOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_http(new GatewayHttpServer([this](const GatewayHttpRequest &request,
                                          const GatewayHttpServer::Reply &reply) { handleHttp(request, reply); },
                                   this))
    , m_hasher(
          std::make_unique<PasswordHasher>(options.hashThreads, options.signInsWaiting, options.newPasswordsWaiting))
{
    m_methods = {
        {WebMethod::LoginUser, &DevGateway::loginUser},
        {WebMethod::CreateAccount, &DevGateway::createAccount},
        {WebMethod::userUuidExists, &DevGateway::userUuidExists},
        {WebMethod::CheckForUpdate, &DevGateway::checkForUpdate},
        {WebMethod::LogEvent, &DevGateway::logEvent},
        {WebMethod::RequestIssue, &DevGateway::requestIssue},
        {WebMethod::getUserByUserLiveURI, &DevGateway::getUserByUserLiveUri},
        {WebMethod::getUserBySocialUID, &DevGateway::getUserBySocialUid},
        {WebMethod::GetUserInfoPublicByName, &DevGateway::getUserInfoPublicByName},
        {WebMethod::SetUserCustomInfo, &DevGateway::setUserCustomInfo},
        {WebMethod::SetUserImage, &DevGateway::setUserImage},
        {WebMethod::SetUserPrivacy, &DevGateway::setUserPrivacy},
        {WebMethod::AddChannel, &DevGateway::addChannel},
        {WebMethod::EditChannel, &DevGateway::editChannel},
        {WebMethod::DeleteChannel, &DevGateway::deleteChannel},
        {WebMethod::SetChannelImage, &DevGateway::setChannelImage},
        {WebMethod::GetChannelInfo, &DevGateway::getChannelInfo},
        {WebMethod::GetChannelInfoWithOwnerInfo, &DevGateway::getChannelInfo},
        {WebMethod::GetChannelInfoWithOwnerInfoFromLiveUID, &DevGateway::getChannelInfoFromLiveUid},
        {WebMethod::GetChannelsInHierarchy, &DevGateway::getChannelsInHierarchy},
        {WebMethod::GetChannelsMatching, &DevGateway::getChannelsMatching},
        {WebMethod::GetChannelsOwned, &DevGateway::getChannelsOwned},
        {WebMethod::getChannelFavoritesList, &DevGateway::getChannelFavoritesList},
        {WebMethod::changeChannelFavorite, &DevGateway::changeChannelFavorite},
        {WebMethod::changeChannelModerator, &DevGateway::changeChannelModerator},
        {WebMethod::AddUserStats, &DevGateway::addUserStats},
        {WebMethod::inviteUserToChannel, &DevGateway::inviteUserToChannel},
        {WebMethod::GetThirdPartyChannelForUser, &DevGateway::getThirdPartyChannelForUser},
        {WebMethod::changeFriend, &DevGateway::changeFriend},
        {WebMethod::getContactGroups, &DevGateway::getContactGroups},
        {WebMethod::addContactGroup, &DevGateway::addContactGroup},
        {WebMethod::deleteContactGroup, &DevGateway::deleteContactGroup},
        {WebMethod::addContactGroupMember, &DevGateway::changeContactGroupMember},
        {WebMethod::removeContactGroupMember, &DevGateway::changeContactGroupMember},
        {WebMethod::InviteUsersViaEmail, &DevGateway::inviteUsersViaEmail},
        {WebMethod::GetNotificationsSince, &DevGateway::getNotificationsSince},
        {WebMethod::GetNotifications, &DevGateway::getNotifications},
        {WebMethod::UpdateNotifications, &DevGateway::updateNotifications},
        {WebMethod::AcceptInvitation, &DevGateway::acceptInvitation},
        {WebMethod::RealmVerify, &DevGateway::realmVerify},
        {WebMethod::RealmLogin, &DevGateway::realmLogin},
        {WebMethod::RealmContactList, &DevGateway::realmContactList},
        {WebMethod::RealmChangeContact, &DevGateway::realmChangeContact},
        {WebMethod::RealmGetChannelAuth, &DevGateway::realmGetChannelAuth},
        {WebMethod::RealmSendInvite, &DevGateway::realmAcknowledge},
        {WebMethod::RealmSendMessage, &DevGateway::realmAcknowledge},
    };
    // Who may do what to a channel a call names (checked in dispatch):
    // finding it by its link or favouriting it needs it not to be
    // invitation-only, or the caller to belong to it (a password-protected
    // channel can be marked before its password is known); reading its
    // whole record, its tree or bumping its last visit needs it to be open,
    // or the caller to belong to it, and so does adding a channel below it;
    // making others members of an invitation-only one takes its owner or a
    // moderator; the rest is its owner's.
    const QStringList uid{QStringLiteral("ChannelSocialUID")};
    const QStringList channelUid{QStringLiteral("channelUID")};
    m_channelRules = {
        {WebMethod::GetChannelInfo, {uid, ChannelNeed::Read}},
        {WebMethod::GetChannelInfoWithOwnerInfo, {uid, ChannelNeed::Read}},
        {WebMethod::GetChannelInfoWithOwnerInfoFromLiveUID, {{QStringLiteral("ChannelLiveUID")}, ChannelNeed::Find}},
        {WebMethod::GetChannelsInHierarchy, {{QStringLiteral("root")}, ChannelNeed::Read}},
        {WebMethod::AddChannel, {{QStringLiteral("ParentSocialUID")}, ChannelNeed::Change}},
        {WebMethod::EditChannel, {uid, ChannelNeed::Own}},
        {WebMethod::DeleteChannel, {uid, ChannelNeed::Own}},
        {WebMethod::SetChannelImage, {uid, ChannelNeed::Own}},
        {WebMethod::changeChannelFavorite, {channelUid, ChannelNeed::Find}},
        {WebMethod::changeChannelModerator, {channelUid, ChannelNeed::Own}},
        {WebMethod::AddUserStats, {uid, ChannelNeed::Read}},
        {WebMethod::inviteUserToChannel, {channelUid, ChannelNeed::Invite}},
        {WebMethod::InviteUsersViaEmail,
         {{QStringLiteral("channelUID"), QStringLiteral("channelURI")}, ChannelNeed::Invite}},
    };
    m_openMethods =
        QStringList{WebMethod::LoginUser,           WebMethod::CreateAccount,    WebMethod::userUuidExists,
                    WebMethod::CheckForUpdate,      WebMethod::LogEvent,         WebMethod::RealmVerify,
                    WebMethod::RealmLogin,          WebMethod::RealmContactList, WebMethod::RealmChangeContact,
                    WebMethod::RealmGetChannelAuth, WebMethod::RealmSendInvite,  WebMethod::RealmSendMessage};
}

DevGateway::~DevGateway()
{
    m_http->stop();
}

bool DevGateway::start(QString *errorText)
{
    DevGatewayStore::setPasswordRounds(m_options.passwordRounds);
    // Until wrong passwords have been checked here, what checking one costs.
    m_failedCheckMs = DevGatewayStore::failedCheckMs();
    if (!m_store.open(m_options.databasePath, errorText))
        return false;
    if (m_options.seed && !m_store.seed()) {
        *errorText = QStringLiteral("cannot seed the database");
        return false;
    }
    purgeEndedSessions();
    m_http->setReadTimeout(m_options.readTimeoutSeconds);
    m_http->setBodyTimeout(m_options.bodyTimeoutSeconds);
    m_http->setHeaderTimeout(m_options.headerTimeoutSeconds);
    m_http->setMaxConnections(m_options.maxConnections);
    m_http->setMaxConnectionsPerAddress(m_options.maxConnectionsPerAddress);
    if (!m_http->listen(m_options.listenAddress, m_options.port, errorText))
        return false;
    if (m_options.voiceWorldPort >= 0) {
        m_world = new VoiceWorld(m_store, m_options.domain, this);
        connect(m_world, &VoiceWorld::moderatorStored, this,
                [this](qint64 channelId, qint64 memberId, qint64 byId, bool added) {
                    notify(memberId, added ? 8 : 9, byId, QString(), channelId, 0);
                });
        if (!m_world->listen(quint16(m_options.voiceWorldPort), errorText))
            return false;
    }
    return true;
}

void DevGateway::closeStore()
{
    m_store.close();
}

quint16 DevGateway::port() const
{
    return m_http->port();
}

quint16 DevGateway::voiceWorldPort() const
{
    return m_world ? m_world->port() : 0;
}

QString DevGateway::runtimeSettings(const DevGatewayOptions &options, quint16 port)
{
    QString host = options.listenAddress;
    if (host == QLatin1String("0.0.0.0") || host.isEmpty())
        host = QStringLiteral("127.0.0.1");
    const QString hostPort = QStringLiteral("%1:%2").arg(host).arg(port);
    return QStringLiteral("import QtQml 2.2\n"
                          "QtObject {\n"
                          "    property string domain: \"%1\"\n"
                          "    property string applicationServer: \"http://%2\"\n"
                          "    property string downloadServer: \"http://%2\"\n"
                          "}\n")
        .arg(options.domain, hostPort);
}

QList<QPair<QByteArray, QByteArray>> DevGateway::parseFormBytes(const QByteArray &body)
{
    const auto decode = [](QByteArray text) { return QByteArray::fromPercentEncoding(text.replace('+', ' ')); };
    QList<QPair<QByteArray, QByteArray>> fields;
    for (const QByteArray &pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const int eq = pair.indexOf('=');
        fields.append({decode(eq < 0 ? pair : pair.left(eq)), decode(eq < 0 ? QByteArray() : pair.mid(eq + 1))});
    }
    return fields;
}

QList<QPair<QString, QString>> DevGateway::parseForm(const QByteArray &body)
{
    QList<QPair<QString, QString>> fields;
    for (const auto &field : parseFormBytes(body))
        fields.append({utf8Text(field.first), utf8Text(field.second)});
    return fields;
}

GatewayHttpResponse DevGateway::handleHttp(const GatewayHttpRequest &request)
{
    GatewayHttpResponse answer;
    serve(
        request, [&answer](const GatewayHttpResponse &response) { answer = response; }, true);
    return answer;
}

void DevGateway::handleHttp(const GatewayHttpRequest &request, const GatewayHttpServer::Reply &reply)
{
    serve(request, reply, false);
}

void DevGateway::serve(const GatewayHttpRequest &request, const GatewayHttpServer::Reply &reply, bool inlineWork)
{
    if (request.path == QLatin1String("gateway.php")) {
        GatewayHttpResponse response;
        if (request.verb != "POST") {
            response.status = 405;
            response.body = QJsonDocument(badRequest(QStringLiteral("Use POST"))).toJson(QJsonDocument::Compact);
            return reply(response);
        }
        // Counted before anything is decoded, so that a body of many fields is turned away at once.
        if (request.body.count('&') >= MaxFormFields) {
            response.status = 400;
            response.body =
                answerText(badRequest(QStringLiteral("A form may have at most %1 fields.").arg(MaxFormFields)));
            return reply(response);
        }
        auto call = std::make_shared<Call>();
        call->host = request.host.isEmpty() ? QStringLiteral("127.0.0.1:%1").arg(port()) : request.host;
        // Failed sign-ins count against the peer's source: on this machine
        // the local user, so that a neighbour's failures hold up no one else.
        call->address =
            request.source.isEmpty() ? GatewayHttpServer::addressGroup(request.remoteAddress) : request.source;
        call->source = PasswordHasher::Source{call->address, request.remoteAddress};
        for (const auto &field : parseFormBytes(request.body)) {
            const QString key = utf8Text(field.first);
            // Passwords are hashed over their bytes; every other field is text.
            if (!isUtf8(field.first) || (!isPasswordKey(key) && !isUtf8(field.second))) {
                response.status = 400;
                response.body = answerText(badRequest(QStringLiteral("Form fields must be UTF-8 text.")));
                return reply(response);
            }
            call->fields.insert(key, utf8Text(field.second));
            call->raw.insert(key, field.second);
        }
        call->method = call->field(QStringLiteral("method"));
        return serveCall(call, reply, inlineWork);
    }
    if (request.path == QLatin1String("shorturl_ajax.php") && request.verb == "POST")
        return reply(shortenLink(request));
    if (request.path.startsWith(QLatin1String("s/")) && request.verb == "GET")
        return reply(followShortLink(request.path.mid(2)));
    if (request.path.startsWith(QLatin1String("img/")) && request.verb == "GET")
        return reply(servePicture(request.path));
    if ((request.path == QLatin1String("clink") || request.path == QLatin1String("clink/")) && request.verb == "GET")
        return reply(channelLinkPage(request.query.value(QStringLiteral("p"))));
    if ((request.path == QLatin1String("forgot-password") || request.path == QLatin1String("forgot-password/"))
        && request.verb == "GET")
        return reply(page(QStringLiteral("Forgotten password"),
                          QStringLiteral("<p>The development gateway sends no e-mail. The seeded accounts sign in with"
                                         " the password <code>tavri-dev</code>; any other account can be signed up"
                                         " again with another e-mail address.</p>")));
    GatewayHttpResponse missing;
    missing.status = 404;
    missing.contentType = "text/plain";
    missing.body = "Not found\n";
    reply(missing);
}

void DevGateway::serveCall(const std::shared_ptr<Call> &call, const GatewayHttpServer::Reply &reply, bool inlineWork)
{
    const auto answerWith = [this, call, reply](QJsonObject answer) {
        if (!answer.contains(ArrayAnswerKey))
            addAnalyticsFlag(answer);
        logCall(*call, answer);
        GatewayHttpResponse response;
        response.body = answerText(answer);
        reply(response);
    };
    for (;;) {
        call->pending.reset();
        QJsonObject answer = dispatch(*call);
        if (call->pending) {
            const std::shared_ptr<Call::SlowWork> work = call->pending;
            call->pending.reset();
            if (inlineWork) {
                call->done.insert(work->key, work->work());
                continue;
            }
            // The method runs again from the start with the result: what it
            // checked before may have changed meanwhile.
            QElapsedTimer clock;
            clock.start();
            const auto finished = [this, call, reply, key = work->key, clock](const QVariantMap &result) {
                call->done.insert(key, result);
                call->tookMs.insert(key, clock.elapsed());
                serveCall(call, reply, false);
            };
            if (work->delayMs >= 0) {
                QTimer::singleShot(work->delayMs, this, [finished, cheap = work->work] { finished(cheap()); });
                return;
            }
            // Work that gives its place to another source's later is answered as busy then.
            const bool queued = m_hasher->submit(work->lane, call->source, work->work, finished, [work, answerWith] {
                if (work->refused)
                    work->refused();
                answerWith(work->busy);
            });
            if (queued)
                return;
            if (work->refused)
                work->refused();
            answer = work->busy;
        }
        return answerWith(answer);
    }
}

QJsonObject DevGateway::dispatch(Call &call)
{
    const Method method = m_methods.value(call.method, nullptr);
    if (!method)
        return error(QStringLiteral("Unknown method"), QStringLiteral("unknown_method"));
    if (!m_openMethods.contains(call.method)) {
        const QJsonObject refusal = authenticate(call);
        if (!refusal.isEmpty())
            return refusal;
    }
    const QJsonObject refused = checkChannelAccess(call);
    if (!refused.isEmpty())
        return refused;
    return (this->*method)(call);
}

QHash<QString, QStringList> DevGateway::channelMethods() const
{
    QHash<QString, QStringList> methods;
    for (auto it = m_channelRules.cbegin(); it != m_channelRules.cend(); ++it)
        methods.insert(it.key(), it->fields);
    return methods;
}

QJsonObject DevGateway::checkChannelAccess(const Call &call) const
{
    auto rule = m_channelRules.constFind(call.method);
    if (rule == m_channelRules.cend())
        return QJsonObject();
    QString named;
    for (const QString &field : rule->fields)
        if (named.trimmed().isEmpty())
            named = call.field(field);
    // Taking a channel off one's favourites is always one's own business.
    if (named.trimmed().isEmpty()
        || (call.method == WebMethod::changeChannelFavorite && call.field(QStringLiteral("isFav")) != "1"))
        return QJsonObject();
    const qint64 id = resolveChannel(named);
    if (!id)
        return QJsonObject(); // each method answers an unknown channel its own way
    if (mayUseChannel(call.me, channel(id), rule->need))
        return QJsonObject();
    // A record the caller may not read is answered as one that does not exist.
    if (rule->need == ChannelNeed::Read || rule->need == ChannelNeed::Find) {
        if (call.method == WebMethod::GetChannelsInHierarchy)
            return arrayAnswer(QJsonArray());
        if (call.method.startsWith(QLatin1String("GetChannelInfo")))
            return QJsonObject{{"ChannelLiveURI", QJsonValue::Null}};
    }
    return forbidden(QStringLiteral("You may not do this in that channel."));
}

QJsonObject DevGateway::authenticate(Call &call)
{
    const qint64 at = now();
    const QString sid = call.field(QStringLiteral("sid"));
    if (!sid.isEmpty()) {
        const QVariantMap session = m_store.row(
            QStringLiteral("SELECT account_id, last_seen FROM sessions WHERE sid = ?"), {DevGatewayStore::keyOf(sid)});
        const bool expired =
            !session.isEmpty() && m_options.sessionTtlSeconds > 0
            && at - session.value("last_seen").toLongLong() > qint64(m_options.sessionTtlSeconds) * 1000;
        if (session.isEmpty() || expired) {
            if (expired)
                m_store.exec(QStringLiteral("DELETE FROM sessions WHERE sid = ?"), {DevGatewayStore::keyOf(sid)});
            // An empty sid tells the client that its session is over, so that it signs in again.
            return QJsonObject{{"sid", ""}, {"msg", "Session expired"}};
        }
        m_store.exec(QStringLiteral("UPDATE sessions SET last_seen = ? WHERE sid = ?"),
                     {at, DevGatewayStore::keyOf(sid)});
        call.me = session.value("account_id").toLongLong();
    } else if (call.has(QStringLiteral("email"))) {
        QString refusal;
        call.me = checkSignIn(call, &refusal);
        if (!call.me)
            return error(refusal, QStringLiteral("not_signed_in"));
    } else {
        return error(QStringLiteral("Not signed in."), QStringLiteral("not_signed_in"));
    }
    m_store.exec(QStringLiteral("UPDATE accounts SET last_on = ? WHERE id = ?"), {at, call.me});
    return QJsonObject();
}

void DevGateway::logCall(const Call &call, const QJsonObject &answer) const
{
    if (!m_options.logCalls)
        return;
    QStringList parts;
    QStringList keys = call.fields.keys();
    keys.sort();
    for (const QString &key : qAsConst(keys)) {
        if (key == QLatin1String("method") || key == QLatin1String("client_version") || key == QLatin1String("os")
            || key == QLatin1String("osver"))
            continue;
        QString value = isSecretKey(key) ? QStringLiteral("***") : call.fields.value(key);
        if (value.size() > 80)
            value = value.left(77) + QStringLiteral("...");
        parts << key.left(40) + QLatin1Char('=') + value;
        if (parts.size() >= 24) {
            parts << QStringLiteral("...");
            break;
        }
    }
    QString outcome = QStringLiteral("ok");
    if (answer.value("status").toString() == QLatin1String("ERR"))
        outcome = QStringLiteral("ERR ") + answer.value("reason").toString();
    else if (answer.contains("sid") && answer.value("sid").toString().isEmpty())
        outcome = QStringLiteral("session expired");
    const QString line =
        QStringLiteral("%1 %2 me=%3 %4 -> %5\n")
            .arg(QDateTime::currentDateTime().toString(Qt::ISODate), call.method,
                 call.me ? QString::number(call.me) : QStringLiteral("-"), parts.join(QLatin1Char(' ')), outcome);
    std::fputs(line.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void DevGateway::addAnalyticsFlag(QJsonObject &answer) const
{
    if (!m_options.analytics)
        answer.insert(QStringLiteral("logging"), false);
}

void DevGateway::addUpdateOffer(QJsonObject &answer) const
{
    if (m_options.offerVersion.isEmpty())
        return;
    answer.insert(QStringLiteral("update_msg"), QStringLiteral("Version %1 is available.").arg(m_options.offerVersion));
    answer.insert(QStringLiteral("updateVersion"), m_options.offerVersion);
    answer.insert(QStringLiteral("updateLink"), m_options.offerLink);
}

// ---- records and ids ----

QString DevGateway::userUri(qint64 id) const
{
    return QStringLiteral("sip:u-%1@%2").arg(id).arg(m_options.domain.toLower());
}

QString DevGateway::channelUri(qint64 id) const
{
    return QStringLiteral("sip:confctl-%1@%2").arg(id).arg(m_options.domain.toLower());
}

QVariantMap DevGateway::account(qint64 id) const
{
    return m_store.row(QStringLiteral("SELECT * FROM accounts WHERE id = ?"), {id});
}

QVariantMap DevGateway::channel(qint64 id) const
{
    return m_store.row(ChannelSelect + QStringLiteral("WHERE c.id = ?"), {id});
}

QJsonObject DevGateway::userRecord(const QVariantMap &account, bool withEmail) const
{
    const qint64 id = account.value("id").toLongLong();
    return QJsonObject{
        {"UserLiveURI", userUri(id)},
        {"UserEmail", withEmail ? text(account.value("email")) : QString()},
        {"UserSocialUID", QString::number(id)},
        {"UserDisplayName", text(account.value("display_name"))},
        {"user_uname", text(account.value("uname"))},
        {"UserPictureUrl", text(account.value("picture_url"))},
        {"UserLocation", text(account.value("location"))},
        {"UserStatusText", text(account.value("status_text"))},
        {"UserDescription", text(account.value("description"))},
        {"LastOn", lastOnText(account.value("last_on"))},
        {"home_channel_uri", QString()},
    };
}

QJsonObject DevGateway::channelRecord(const QVariantMap &channel) const
{
    const qint64 id = channel.value("id").toLongLong();
    QStringList hierarchy{QString::number(id)};
    QVariant parent = channel.value("parent_id");
    // Parents always exist before their children, so the walk ends at a root;
    // the bound only guards against a hand-edited database.
    for (int depth = 0; !parent.isNull() && depth < 64; ++depth) {
        hierarchy.prepend(QString::number(parent.toLongLong()));
        parent = m_store.value(QStringLiteral("SELECT parent_id FROM channels WHERE id = ?"), {parent});
    }
    return QJsonObject{
        {"ChannelLiveURI", channelUri(id)},
        {"ChannelSocialUID", QString::number(id)},
        {"ChannelDisplayName", text(channel.value("name"))},
        {"ChannelPictureUrl", text(channel.value("picture_url"))},
        {"ChannelMessageOfTheDay", text(channel.value("motd"))},
        {"ChannelDescription", text(channel.value("description"))},
        {"ChannelIsPasswordProtected", QString::number(channel.value("protection").toInt())},
        {"ChannelCallInNumber", text(channel.value("call_in_code"))},
        {"ChannelOwnerSocialUID", idText(channel.value("owner_id"))},
        {"ChannelHierarchy", hierarchy.join(QLatin1Char('.'))},
        {"ChannelHasHierarchy", channel.value("has_children").toInt() ? QStringLiteral("1") : QStringLiteral("0")},
        {"LastOn", lastOnText(channel.value("last_on"))},
    };
}

QJsonObject DevGateway::channelRecordFor(qint64 who, const QVariantMap &channel) const
{
    if (mayUseChannel(who, channel, ChannelNeed::Read))
        return channelRecord(channel);
    // What tells a person whether to ask for the password (its name,
    // picture, welcome, description and owner) is for anyone who finds it;
    // its call-in code (a way in past the password), where it hangs and when
    // it was last used are for those who belong to it.
    QJsonObject record = channelRecord(channel);
    record.insert(QStringLiteral("ChannelCallInNumber"), QString());
    record.insert(QStringLiteral("ChannelHierarchy"), QString::number(channel.value("id").toLongLong()));
    record.insert(QStringLiteral("ChannelHasHierarchy"), QStringLiteral("0"));
    record.insert(QStringLiteral("LastOn"), QString());
    return record;
}

QJsonObject DevGateway::notificationRecord(const QVariantMap &n) const
{
    return QJsonObject{
        {"NotificationUID", QString::number(n.value("id").toLongLong())},
        {"FromUserSocialUID", idText(n.value("other_id"))},
        {"UserDisplayName", text(n.value("other_name"))},
        {"UserEmail", text(n.value("other_email"))},
        {"ChannelSocialUID", idText(n.value("channel_id"))},
        {"ChannelDisplayName", text(n.value("channel_name"))},
        {"Type", QString::number(n.value("type").toInt())},
        {"State", QString::number(n.value("state").toInt())},
        {"SentAtMSecsFromEpoch", QString::number(n.value("sent_at_ms").toLongLong())},
        {"CustomMessage", text(n.value("message_text"))},
        {"CustomAction", text(n.value("custom_action"))},
    };
}

qint64 DevGateway::resolveUser(const QString &idOrUri) const
{
    QString key = idOrUri.trimmed().toLower();
    if (key.startsWith(QLatin1String("sip:u-"))) {
        const int at = key.indexOf(QLatin1Char('@'));
        if (at < 0 || key.mid(at + 1) != m_options.domain.toLower())
            return 0;
        key = key.mid(6, at - 6);
    }
    bool ok = false;
    const qint64 id = key.toLongLong(&ok);
    if (!ok || id <= 0)
        return 0;
    return m_store.value(QStringLiteral("SELECT id FROM accounts WHERE id = ?"), {id}).toLongLong();
}

qint64 DevGateway::resolveChannel(const QString &idOrUri) const
{
    QString key = idOrUri.trimmed().toLower();
    if (key.startsWith(QLatin1String("sip:confctl-"))) {
        const int at = key.indexOf(QLatin1Char('@'));
        if (at < 0 || key.mid(at + 1) != m_options.domain.toLower())
            return 0;
        key = key.mid(12, at - 12);
    }
    bool ok = false;
    const qint64 id = key.toLongLong(&ok);
    if (!ok || id <= 0)
        return 0;
    return m_store.value(QStringLiteral("SELECT id FROM channels WHERE id = ?"), {id}).toLongLong();
}

qint64 DevGateway::notify(qint64 recipient, int type, qint64 otherId, const QString &otherEmail, qint64 channelId,
                          qint64 messageId)
{
    const QVariantMap other = otherId ? account(otherId) : QVariantMap();
    const QVariantMap ch = channelId ? channel(channelId) : QVariantMap();
    const auto orNull = [](qint64 value) { return value ? QVariant(value) : QVariant(QVariant::LongLong); };
    qint64 id = 0;
    m_store.exec(
        QStringLiteral("INSERT INTO notifications (recipient_id, type, state, other_id, other_name, other_email,"
                       " channel_id, channel_name, message_id, sent_at_ms) VALUES (?, ?, 1, ?, ?, ?, ?, ?, ?, ?)"),
        {recipient, type, orNull(otherId), text(other.value("display_name")), otherEmail, orNull(channelId),
         text(ch.value("name")), orNull(messageId), now()},
        &id);
    if (id && m_world)
        m_world->notificationPosted(recipient, id);
    return id;
}

DevGateway::ChannelRole DevGateway::channelRole(qint64 who, const QVariantMap &ch) const
{
    if (ch.value("owner_id").toLongLong() == who)
        return ChannelRole::Owner;
    const qint64 id = ch.value("id").toLongLong();
    if (m_store
            .value(QStringLiteral("SELECT 1 FROM channel_moderators WHERE account_id = ? AND channel_id = ?"),
                   {who, id})
            .isValid())
        return ChannelRole::Moderator;
    if (m_store
            .value(QStringLiteral("SELECT 1 FROM channel_members WHERE account_id = ? AND channel_id = ?"), {who, id})
            .isValid())
        return ChannelRole::Member;
    return ChannelRole::Outsider;
}

bool DevGateway::mayUseChannel(qint64 who, const QVariantMap &ch, ChannelNeed need) const
{
    const int protection = ch.value("protection").toInt();
    switch (need) {
    case ChannelNeed::Find:
        // A password-protected channel can be found by its link or its name,
        // so that a person who has the password is asked for it.
        return protection != 2 || channelRole(who, ch) != ChannelRole::Outsider;
    case ChannelNeed::Read:
    case ChannelNeed::Change:
        return protection == 0 || channelRole(who, ch) != ChannelRole::Outsider;
    case ChannelNeed::Invite:
        // Into a password-protected channel only those who belong to it (and
        // so had the password or were asked in); into an invitation-only
        // one only its owner and moderators.
        if (protection == 1)
            return channelRole(who, ch) != ChannelRole::Outsider;
        return protection == 0 || channelRole(who, ch) >= ChannelRole::Moderator;
    case ChannelNeed::Own:
        return channelRole(who, ch) == ChannelRole::Owner;
    }
    return false;
}

bool DevGateway::canSeeChannel(qint64 who, const QVariantMap &ch) const
{
    return mayUseChannel(who, ch, ChannelNeed::Read);
}

bool DevGateway::rootNameTaken(qint64 owner, const QString &name, qint64 exceptId) const
{
    return m_store
        .value(QStringLiteral("SELECT 1 FROM channels WHERE owner_id = ? AND parent_id IS NULL"
                              " AND name = ? COLLATE NOCASE AND id != ?"),
               {owner, name, exceptId})
        .isValid();
}

QString DevGateway::storeImage(const Call &call, const QString &kind, const QString &fileNameKey,
                               const QString &dataKey, const QString &replacing, QString *refusal)
{
    const QByteArray data = QByteArray::fromBase64(call.field(dataKey).toLatin1());
    if (data.size() > MaxPictureBytes) {
        *refusal = QStringLiteral("The picture is larger than %1 MB.").arg(MaxPictureBytes / (1024 * 1024));
        return QString();
    }
    // The picture it replaces goes once the new one is stored, so that
    // changing a picture stores nothing more.
    static const QRegularExpression own(QStringLiteral("/img/[uc]/(\\d+)\\.\\w+$"));
    const QRegularExpressionMatch match = own.match(replacing);
    const qint64 replaced = match.hasMatch() ? match.captured(1).toLongLong() : 0;
    if (m_store.value(QStringLiteral("SELECT COUNT(*) FROM images WHERE owner_id = ? AND id != ?"), {call.me, replaced})
            .toInt()
        >= MaxPicturesPerAccount) {
        *refusal = QStringLiteral("You have stored too many pictures.");
        return QString();
    }
    // A picture replacing another adds only what it is larger by.
    const qint64 replacedBytes =
        m_store
            .value(QStringLiteral("SELECT length(data) FROM images WHERE id = ? AND owner_id = ?"), {replaced, call.me})
            .toLongLong();
    if (!mayStore(call.me, data.size() - replacedBytes)) {
        *refusal = storageRefusal().value(QStringLiteral("msg")).toString();
        return QString();
    }
    *refusal = QStringLiteral("The picture is not a PNG, JPEG, GIF or BMP image.");
    struct Format {
        QByteArray magic;
        const char *mime;
        const char *extension;
    };
    static const Format formats[] = {
        {QByteArray("\x89PNG\r\n\x1a\n", 8), "image/png", "png"},
        {QByteArray("\xff\xd8\xff", 3), "image/jpeg", "jpg"},
        {QByteArray("GIF87a"), "image/gif", "gif"},
        {QByteArray("GIF89a"), "image/gif", "gif"},
        {QByteArray("BM"), "image/bmp", "bmp"},
    };
    for (const Format &format : formats) {
        if (!data.startsWith(format.magic))
            continue;
        qint64 id = 0;
        if (m_store.exec(
                QStringLiteral("INSERT INTO images (kind, file_name, mime, data, owner_id) VALUES (?, ?, ?, ?, ?)"),
                {kind, call.field(fileNameKey).left(255), QString::fromLatin1(format.mime), data, call.me}, &id)
            < 0)
            return QString();
        m_store.exec(QStringLiteral("DELETE FROM images WHERE id = ? AND owner_id = ?"), {replaced, call.me});
        return QStringLiteral("http://%1/img/%2/%3.%4")
            .arg(call.host, kind)
            .arg(id)
            .arg(QLatin1String(format.extension));
    }
    return QString();
}

bool DevGateway::newPasswordHash(Call &call, const QString &key, const QByteArray &password, QByteArray *salt,
                                 QByteArray *hash, const QJsonObject &busy)
{
    const auto made = call.done.constFind(key);
    if (made != call.done.cend()) {
        *salt = made->value(QStringLiteral("salt")).toByteArray();
        *hash = made->value(QStringLiteral("hash")).toByteArray();
        return true;
    }
    call.pending = std::make_shared<Call::SlowWork>(
        Call::SlowWork{key,
                       PasswordHasher::Lane::NewPassword,
                       [password] {
                           const QByteArray salt = DevGatewayStore::newSalt();
                           return QVariantMap{{"salt", salt}, {"hash", DevGatewayStore::hashPassword(password, salt)}};
                       },
                       busy,
                       {}});
    return false;
}

bool DevGateway::mayStore(qint64 who, qint64 adding) const
{
    // What the account has stored, in bytes: each kind it can add to.
    const qint64 stored =
        m_store
            .value(QStringLiteral(
                       "SELECT (SELECT IFNULL(SUM(length(data)), 0) FROM images WHERE owner_id = ?)"
                       " + (SELECT IFNULL(SUM(length(CAST(body AS BLOB))), 0) FROM messages WHERE sender_id = ?)"
                       " + (SELECT IFNULL(SUM(length(CAST(fields AS BLOB))), 0) FROM issues WHERE account_id = ?)"
                       " + (SELECT IFNULL(SUM(length(CAST(name || description || motd || tags || link_email"
                       " || link_web || twitter_tag AS BLOB))), 0) FROM channels WHERE owner_id = ?)"
                       " + (SELECT IFNULL(SUM(length(CAST(email AS BLOB))), 0) FROM email_invites WHERE sender_id = ?)"
                       " + (SELECT IFNULL(SUM(length(CAST(display_name || status_text || description || location"
                       " || link_web || twitter || phone || public_fields AS BLOB))), 0) FROM accounts WHERE id = ?)"),
                   {who, who, who, who, who, who})
            .toLongLong();
    return stored + adding <= m_options.maxStoredBytesPerAccount;
}

QJsonObject DevGateway::storageRefusal() const
{
    return error(QStringLiteral("This would take what you have stored past its limit of %1 MB.")
                     .arg(m_options.maxStoredBytesPerAccount / (1024 * 1024)),
                 QStringLiteral("storage_full"));
}

bool DevGateway::takeNotifications(qint64 sender, int count)
{
    const qint64 at = now();
    auto it = m_notificationAllowance.find(sender);
    if (it == m_notificationAllowance.end())
        it = m_notificationAllowance.insert(sender, Allowance{double(m_options.notificationBurst), at});
    it->left = qMin<double>(m_options.notificationBurst,
                            it->left + (at - it->atMs) * m_options.notificationsPerMinute / 60000.0);
    it->atMs = at;
    if (count > it->left)
        return false;
    it->left -= count;
    return true;
}

QJsonObject DevGateway::notificationRefusal() const
{
    return error(QStringLiteral("You have sent too many invitations and requests. Please wait a minute."),
                 QStringLiteral("rate_limited"));
}

qint64 DevGateway::storeMessage(qint64 sender, const QString &message)
{
    if (message.isEmpty())
        return 0;
    qint64 id = 0;
    m_store.exec(QStringLiteral("INSERT INTO messages (sender_id, body) VALUES (?, ?)"), {sender, message}, &id);
    return id;
}

// ---- links and pictures ----

GatewayHttpResponse DevGateway::shortenLink(const GatewayHttpRequest &request)
{
    QString url;
    for (const auto &field : parseForm(request.body)) {
        if (field.first == QLatin1String("u"))
            url = field.second;
    }
    const QUrl parsed(url, QUrl::StrictMode);
    // A control character would end or split the Location header it goes into.
    const bool plain = url.size() <= MaxShortLinkTargetChars && std::none_of(url.cbegin(), url.cend(), [](QChar c) {
                           return c.unicode() < 0x20 || c.unicode() == 0x7f;
                       });
    // Counted per address as the connection bounds count it: one for all of loopback.
    const QString creator = GatewayHttpServer::addressGroup(request.remoteAddress);
    QJsonObject answer;
    if (plain && parsed.isValid()
        && (parsed.scheme() == QLatin1String("http") || parsed.scheme() == QLatin1String("https"))) {
        // The same address shortened again gets its code back; each address
        // keeps at most MaxShortLinksPerAddress links.
        QString code =
            m_store.value(QStringLiteral("SELECT code FROM short_links WHERE creator = ? AND url = ?"), {creator, url})
                .toString();
        if (code.isEmpty()
            && m_store.value(QStringLiteral("SELECT COUNT(*) FROM short_links WHERE creator = ?"), {creator}).toInt()
                   < MaxShortLinksPerAddress) {
            code = DevGatewayStore::randomHex(4);
            if (m_store.exec(QStringLiteral("INSERT INTO short_links (code, url, creator) VALUES (?, ?, ?)"),
                             {code, url, creator})
                != 1)
                code.clear();
        }
        if (!code.isEmpty())
            answer.insert(QStringLiteral("output_url"), QStringLiteral("http://%1/s/%2").arg(request.host, code));
    }
    GatewayHttpResponse response;
    response.body = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    return response;
}

GatewayHttpResponse DevGateway::page(const QString &title, const QString &body)
{
    GatewayHttpResponse response;
    response.contentType = "text/html; charset=utf-8";
    response.body = (QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>")
                     + title.toHtmlEscaped() + QStringLiteral("</title></head><body><h1>") + title.toHtmlEscaped()
                     + QStringLiteral("</h1>") + body + QStringLiteral("</body></html>\n"))
                        .toUtf8();
    return response;
}

GatewayHttpResponse DevGateway::channelLinkPage(const QString &channelUri)
{
    // Only a channel of this gateway gets a link; anything else is named
    // as text only.
    const qint64 id = resolveChannel(channelUri);
    if (!id)
        return page(QStringLiteral("Channel link"), QStringLiteral("<p>No such channel.</p>"));
    const QString uri = channelUri.trimmed().toLower();
    const QString link = QStringLiteral("tavri:1_") + uri;
    return page(QStringLiteral("Channel link"),
                QStringLiteral("<p><a href=\"%1\">Join %2 in Tavri</a></p>")
                    .arg(link.toHtmlEscaped(), text(channel(id).value("name")).toHtmlEscaped()));
}

GatewayHttpResponse DevGateway::followShortLink(const QString &code)
{
    GatewayHttpResponse response;
    const QVariant url = m_store.value(QStringLiteral("SELECT url FROM short_links WHERE code = ?"), {code});
    if (!url.isValid()) {
        response.status = 404;
        response.contentType = "text/plain";
        response.body = "Not found\n";
        return response;
    }
    response.status = 302;
    response.contentType = "text/plain";
    response.location = url.toString().toUtf8();
    return response;
}

GatewayHttpResponse DevGateway::servePicture(const QString &path)
{
    static const QRegularExpression pattern(QStringLiteral("^img/([uc])/(\\d+)\\.\\w+$"));
    const QRegularExpressionMatch match = pattern.match(path);
    GatewayHttpResponse response;
    const QVariantMap image =
        match.hasMatch() ? m_store.row(QStringLiteral("SELECT mime, data FROM images WHERE id = ? AND kind = ?"),
                                       {match.captured(2).toLongLong(), match.captured(1)})
                         : QVariantMap();
    if (image.isEmpty()) {
        response.status = 404;
        response.contentType = "text/plain";
        response.body = "Not found\n";
        return response;
    }
    response.contentType = image.value("mime").toByteArray();
    response.body = image.value("data").toByteArray();
    return response;
}
