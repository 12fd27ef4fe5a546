// QSocialManager: the web methods, one request builder each, the short links,
// and the pictures sent for users and channels.
//
// A group of QSocialManager's methods, declared in socialmanager.h; the file
// keeps no state of its own.

#include "socialmanager.h"

#include "imagebudgetreply.h"
#include "logcategories.h"
#include "reportassertionfailure.h"
#include "socialquery.h"
#include "storagemanager.h"
#include "webmethods.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace {

// Side of the square pictures sent for users and channels, in pixels.
constexpr int kPictureSize = 128;
// Picture files larger than this are not read (no picture is that large
// before it is squared).
constexpr qint64 kMaxPictureFileBytes = 16 * 1024 * 1024;
// Only the start of a picture's Base64 text goes to the log.
constexpr int kLoggedPictureCharacters = 200;
// Channel descriptions are cut to this many characters.
constexpr int kMaxChannelDescription = 2000;

QString flagText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

int flagNumber(bool value)
{
    return value ? 1 : 0;
}

// The first `length` characters of text, one fewer where the cut would split
// a surrogate pair (which would reach the wire as a replacement character).
QString leftCharacters(const QString &text, int length)
{
    if (text.size() > length && length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

} // namespace

// --- Web methods --------------------------------------------------------------

void QSocialManager::post(const QJsonObject &fields, JsonReplyHandler *handler)
{
    performQuery(QUrl(m_apiUrl), fields, handler);
}

void QSocialManager::requestLogin(const QString &email, const QString &password, JsonReplyHandler *handler)
{
    m_email = email;
    m_password = password;
    m_sessionId.clear();
    QJsonObject fields{{QStringLiteral("email"), email},
                       {QStringLiteral("password"), password},
                       {QStringLiteral("method"), WebMethod::LoginUser},
                       {QStringLiteral("guid"), StorageManager::getInstallGuid()}};
    QNetworkReply *reply = postQuery(QUrl(m_apiUrl), fields, handler, nullptr, {}, true);
    if (!handler) {
        const int attempt = ++m_loginAttempt;
        connect(reply, &QNetworkReply::errorOccurred, this, [this, attempt, reply](QNetworkReply::NetworkError code) {
            if (attempt != m_loginAttempt)
                return;
            qCWarning(ssint) << "The web login could not be completed:" << code;
            emit socialLoginUnreachable(loginNetworkFailureText(reply, code));
        });
    }
    logEvent(QStringLiteral("login"), QStringLiteral("requested"), {QStringLiteral("email:") + email});
}

QString QSocialManager::loginNetworkFailureText(const QNetworkReply *reply, QNetworkReply::NetworkError code)
{
    const int status = reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    if (status >= 400)
        return tr("The server answered the login with HTTP error %1 - try again later").arg(status);
    switch (code) {
    case QNetworkReply::SslHandshakeFailedError:
        return tr("Could not make a secure connection to the server: %1").arg(reply ? reply->errorString() : QString());
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return tr("Login timed out - check your network settings and try again later");
    default:
        return tr("Could not connect to server.  Check your network connection and try again.");
    }
}

void QSocialManager::requestRelogin(const QString &reason, JsonReplyHandler *handler)
{
    post({{QStringLiteral("email"), m_email},
          {QStringLiteral("password"), m_password},
          {QStringLiteral("method"), WebMethod::LoginUser},
          {QStringLiteral("client_version"), QCoreApplication::applicationVersion()}},
         handler);
    logEvent(QStringLiteral("relogin"), QStringLiteral("requested"),
             {QStringLiteral("email:") + m_email, QStringLiteral("reason:") + reason});
}

void QSocialManager::requestCreateAccount(const QString &userName, const QString &email, const QString &password,
                                          JsonReplyHandler *handler, QObject *errorReceiver,
                                          NetworkErrorHandler onError)
{
    m_email = email;
    m_password = password;
    performQuery(QUrl(m_apiUrl),
                 {{QStringLiteral("password"), password},
                  {QStringLiteral("email"), email},
                  {QStringLiteral("displayname"), userName},
                  {QStringLiteral("uuid"), userName},
                  {QStringLiteral("account_creation_id"), QStringLiteral("Ostrel")},
                  {QStringLiteral("method"), WebMethod::CreateAccount}},
                 handler, errorReceiver, std::move(onError));
    // The new account signs in on its own later; its password is not kept.
    m_password.clear();
}

void QSocialManager::requestUserUuidExists(const QString &uuid, JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::userUuidExists}, {QStringLiteral("uuid"), uuid}}, handler);
}

void QSocialManager::requestCheckForUpdate(JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::CheckForUpdate}}, handler);
}

void QSocialManager::requestAddUserStats(const QString &channelSocialUID, JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::AddUserStats}, {QStringLiteral("ChannelSocialUID"), channelSocialUID}},
         handler);
}

void QSocialManager::requestUserInfoPublicByName(const QString &name, bool showInactive, int offset, int limit,
                                                 JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::GetUserInfoPublicByName},
          {QStringLiteral("offset"), QString::number(offset)},
          {QStringLiteral("limit"), QString::number(limit)},
          {QStringLiteral("name"), name},
          {QStringLiteral("showInactive"), flagNumber(showInactive)},
          {QStringLiteral("v"), 2}},
         handler);
}

void QSocialManager::requestAcceptInvitation(const QString &notificationUID, JsonReplyHandler *handler)
{
    post(
        {{QStringLiteral("method"), WebMethod::AcceptInvitation}, {QStringLiteral("NotificationUID"), notificationUID}},
        handler);
}

void QSocialManager::requestAddChannel(const QString &displayName, const QString &description,
                                       const QString &messageOfTheDay, const QStringList &tags,
                                       const QString &linkEmail, const QString &linkWeb, const QString &twitterTag,
                                       bool supportsCallIn, int protectionType, const QString &password,
                                       const QString &parentSocialUID, bool childrenLocked, JsonReplyHandler *handler)
{
    QJsonObject fields{{QStringLiteral("method"), WebMethod::AddChannel},
                       {QStringLiteral("ChannelDisplayName"), displayName},
                       {QStringLiteral("ChannelMessageOfTheDay"), messageOfTheDay},
                       {QStringLiteral("ChannelDescription"), leftCharacters(description, kMaxChannelDescription)},
                       {QStringLiteral("ChannelLinkEmail"), linkEmail},
                       {QStringLiteral("ChannelLinkWeb"), linkWeb},
                       {QStringLiteral("ChannelTwitterTag"), twitterTag}};
    if (supportsCallIn)
        fields.insert(QStringLiteral("ChannelSupportsCallIn"), QStringLiteral("True"));
    fields.insert(QStringLiteral("ChannelProtectionType"), protectionType);
    fields.insert(QStringLiteral("ChannelChildrenLocked"), flagNumber(childrenLocked));
    fields.insert(QStringLiteral("ChannelPassword"), protectionType == 1 ? password : QString());
    fields.insert(QStringLiteral("ChannelTags"), tags.join(QLatin1Char(',')));
    fields.insert(QStringLiteral("ParentSocialUID"), parentSocialUID);
    post(fields, handler);
}

void QSocialManager::requestEditChannel(const QString &channelSocialUID, const QString &displayName,
                                        const QString &description, const QString &messageOfTheDay,
                                        const QStringList &tags, const QString &linkEmail, const QString &linkWeb,
                                        const QString &twitterTag, bool supportsCallIn, int protectionType,
                                        bool childrenLocked, bool updatePassword, const QString &password,
                                        bool renameImage, JsonReplyHandler *handler)
{
    QJsonObject fields{{QStringLiteral("method"), WebMethod::EditChannel},
                       {QStringLiteral("ChannelSocialUID"), channelSocialUID},
                       {QStringLiteral("ChannelDisplayName"), displayName},
                       {QStringLiteral("ChannelMessageOfTheDay"), messageOfTheDay},
                       {QStringLiteral("ChannelDescription"), leftCharacters(description, kMaxChannelDescription)},
                       {QStringLiteral("ChannelLinkEmail"), linkEmail},
                       {QStringLiteral("ChannelLinkWeb"), linkWeb},
                       {QStringLiteral("ChannelTwitterTag"), twitterTag}};
    fields.insert(QStringLiteral("ChannelSupportsCallIn"), supportsCallIn ? QStringLiteral("True") : QString());
    fields.insert(QStringLiteral("ChannelProtectionType"), protectionType);
    fields.insert(QStringLiteral("ChannelChildrenLocked"), flagNumber(childrenLocked));
    fields.insert(QStringLiteral("UpdatePassword"), flagNumber(updatePassword));
    fields.insert(QStringLiteral("ChannelPassword"), protectionType == 1 ? password : QString());
    fields.insert(QStringLiteral("RenameImage"), flagNumber(renameImage));
    fields.insert(QStringLiteral("ChannelTags"), tags.join(QLatin1Char(',')));
    post(fields, handler);
}

void QSocialManager::requestDeleteChannel(const QString &channelSocialUID, JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::DeleteChannel}, {QStringLiteral("ChannelSocialUID"), channelSocialUID}},
         handler);
}

void QSocialManager::requestChannelInfoWithOwnerInfo(const QString &channelSocialUID, JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::GetChannelInfoWithOwnerInfo},
          {QStringLiteral("ChannelSocialUID"), channelSocialUID}},
         handler);
}

void QSocialManager::requestChannelInfoWithOwnerInfoFromLiveUID(const QString &channelLiveUID,
                                                                JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::GetChannelInfoWithOwnerInfoFromLiveUID},
          {QStringLiteral("ChannelLiveUID"), channelLiveUID}},
         handler);
}

void QSocialManager::requestChannelInfo(const QString &channelSocialUID, JsonReplyHandler *handler)
{
    post(
        {{QStringLiteral("method"), WebMethod::GetChannelInfo}, {QStringLiteral("ChannelSocialUID"), channelSocialUID}},
        handler);
}

void QSocialManager::requestChannelsInHierarchy(const QString &root, JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::GetChannelsInHierarchy}, {QStringLiteral("root"), root}}, handler);
}

void QSocialManager::requestChannelsMatching(const QString &name, bool showInactive, int offset, int limit,
                                             const QStringList &tags, JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::GetChannelsMatching},
          {QStringLiteral("showInactive"), flagNumber(showInactive)},
          {QStringLiteral("name"), name},
          {QStringLiteral("offset"), QString::number(offset)},
          {QStringLiteral("limit"), QString::number(limit)},
          {QStringLiteral("tags"), tags.join(QLatin1Char(','))},
          {QStringLiteral("v"), QStringLiteral("2")}},
         handler);
}

void QSocialManager::requestChannelsOwned(JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::GetChannelsOwned}}, handler);
}

void QSocialManager::requestNotifications(const QStringList &notificationUIDs, JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::GetNotifications},
          {QStringLiteral("NotificationUIDs"), notificationUIDs.join(QLatin1Char(','))}},
         handler);
}

void QSocialManager::requestNotificationsSince(const QString &sinceNotificationUID, JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::GetNotificationsSince},
          {QStringLiteral("SinceNotificationUID"), sinceNotificationUID}},
         handler);
}

void QSocialManager::requestThirdPartyChannelForUser(const QString &app, const QString &channel, const QString &user,
                                                     JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::GetThirdPartyChannelForUser},
          {QStringLiteral("app"), app},
          {QStringLiteral("channel"), channel},
          {QStringLiteral("user"), user}},
         handler);
}

void QSocialManager::getUserInfoByUID(const QString &userUID, JsonReplyHandler *handler)
{
    if (userUID.isEmpty() || userUID.startsWith(QLatin1String("sip:"))) {
        // Not a web UID: look the user up by address, and let the manager's
        // own dispatch file the answer whoever asked.
        qCDebug(ssint).noquote() << "QSocialManager::getUserInfoByUID" << userUID;
        getUserInfoByUri(userUID);
        return;
    }
    post({{QStringLiteral("method"), WebMethod::getUserBySocialUID}, {QStringLiteral("uid"), userUID}}, handler);
}

void QSocialManager::getUserInfoByUri(const QString &uri, JsonReplyHandler *handler)
{
    if (!uri.startsWith(QLatin1String("sip:"))) {
        reportAssertionFailure("uri.startsWith(\"sip:\")", __FILE__, __LINE__, "QSocialManager::getUserInfoByUri",
                               true);
        return;
    }
    if (handler) {
        post({{QStringLiteral("method"), WebMethod::getUserByUserLiveURI}, {QStringLiteral("UserLiveURI"), uri}},
             handler);
        return;
    }
    if (m_userLookupsWaiting.contains(uri))
        return;
    m_userLookupsWaiting.insert(uri);
    m_userLookupQueue.enqueue(uri);
    sendUserLookups();
}

void QSocialManager::sendUserLookups()
{
    while (m_userLookupsInFlight < kUserLookupsInFlight && !m_userLookupQueue.isEmpty()) {
        const QString uri = m_userLookupQueue.dequeue();
        m_userLookupsWaiting.remove(uri);
        QNetworkReply *reply = postQuery(
            QUrl(m_apiUrl),
            {{QStringLiteral("method"), WebMethod::getUserByUserLiveURI}, {QStringLiteral("UserLiveURI"), uri}}, this,
            nullptr, {}, true);
        ++m_userLookupsInFlight;
        // The next one goes out while this answer is handled, so that a call
        // is on the wire for as long as look-ups wait.
        connect(reply, &QNetworkReply::finished, this, [this] {
            --m_userLookupsInFlight;
            sendUserLookups();
        });
    }
}

void QSocialManager::dropUserLookups()
{
    if (!m_userLookupQueue.isEmpty())
        qCDebug(ssint) << "QSocialManager::dropUserLookups" << m_userLookupQueue.size() << "look-ups dropped";
    m_userLookupQueue.clear();
    m_userLookupsWaiting.clear();
}

void QSocialManager::requestAddContactGroup(const QString &name, JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::addContactGroup}, {QStringLiteral("name"), name}}, handler);
}

void QSocialManager::requestAddContactGroupMember(const QString &gid, const QString &mid, JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::addContactGroupMember},
          {QStringLiteral("gid"), gid},
          {QStringLiteral("mid"), mid}},
         handler);
}

void QSocialManager::requestRemoveContactGroupMember(const QString &gid, const QString &mid, JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::removeContactGroupMember},
          {QStringLiteral("gid"), gid},
          {QStringLiteral("mid"), mid}},
         handler);
}

void QSocialManager::requestDeleteContactGroup(const QString &gid, JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::deleteContactGroup}, {QStringLiteral("gid"), gid}}, handler);
}

void QSocialManager::requestContactGroups(JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::getContactGroups}}, handler);
}

void QSocialManager::requestChannelFavoritesList(JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::getChannelFavoritesList}}, handler);
}

void QSocialManager::requestChangeChannelFavorite(const QString &channelUID, bool isFav, const QString &inviteUID,
                                                  JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::changeChannelFavorite},
          {QStringLiteral("channelUID"), channelUID},
          {QStringLiteral("isFav"), flagText(isFav)},
          {QStringLiteral("inviteUID"), inviteUID}},
         handler);
}

void QSocialManager::requestChangeChannelModerator(const QString &channelUID, const QString &memberUID,
                                                   bool isModerator, JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::changeChannelModerator},
          {QStringLiteral("memberUID"), memberUID},
          {QStringLiteral("channelUID"), channelUID},
          {QStringLiteral("isModerator"), flagText(isModerator)}},
         handler);
}

void QSocialManager::requestInviteUserToChannel(const QString &userUID, const QString &channelUID,
                                                const QString &customMessage, JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::inviteUserToChannel},
          {QStringLiteral("userUID"), userUID},
          {QStringLiteral("channelUID"), channelUID},
          {QStringLiteral("customMessage"), customMessage}},
         handler);
}

void QSocialManager::requestChangeFriend(const QString &friendUID, bool setIsFriend, const QString &inviteUID,
                                         JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::changeFriend},
          {QStringLiteral("friendUID"), friendUID},
          {QStringLiteral("setIsFriend"), flagText(setIsFriend)},
          {QStringLiteral("inviteUID"), inviteUID}},
         handler);
}

void QSocialManager::requestInviteUsersViaEmail(const QStringList &to, const QString &customMessage,
                                                const QString &channelURI, const QString &channelUID,
                                                JsonReplyHandler *handler)
{
    QJsonObject fields{{QStringLiteral("method"), WebMethod::InviteUsersViaEmail},
                       {QStringLiteral("to"), to.join(QLatin1Char(','))},
                       {QStringLiteral("customMessage"), customMessage}};
    if (!channelURI.isEmpty())
        fields.insert(QStringLiteral("channelURI"), channelURI);
    if (!channelUID.isEmpty())
        fields.insert(QStringLiteral("channelUID"), channelUID);
    post(fields, handler);
}

void QSocialManager::requestIssue(const QString &comments, const QString &so, const QString &rc, const QString &c,
                                  const QString &cs, JsonReplyHandler *handler)
{
    requestIssueWithDetails(comments, so, rc, c, cs, QStringList(), handler);
}

void QSocialManager::requestIssueWithDetails(const QString &comments, const QString &so, const QString &rc,
                                             const QString &c, const QString &cs, const QStringList &details,
                                             JsonReplyHandler *handler)
{
    QJsonObject fields{{QStringLiteral("method"), WebMethod::RequestIssue},
                       {QStringLiteral("comments"), comments},
                       {QStringLiteral("so"), so},
                       {QStringLiteral("rc"), rc},
                       {QStringLiteral("c"), c},
                       {QStringLiteral("cs"), cs}};
    addDetailFields(fields, details);
    post(fields, handler);
}

void QSocialManager::addPictureFields(QJsonObject &fields, const QString &fileUrl, const QString &fileNameKey,
                                      const QString &dataKey)
{
    const QString path = QUrl(fileUrl).toLocalFile();
    const QFileInfo info(path);
    fields.insert(fileNameKey, info.fileName());
    qCDebug(ssint).noquote() << "pictureFileName: " << path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(ssint).noquote() << "Failed to open " << path;
        return;
    }
    if (file.size() > kMaxPictureFileBytes) {
        qCWarning(ssint).noquote() << "Picture file too large:" << path << file.size() << "bytes, at most"
                                   << kMaxPictureFileBytes;
        return;
    }
    QByteArray data = file.readAll();
    scaleImageData(data, kPictureSize, info.suffix().toUpper());
    const QString base64 = QString::fromLatin1(data.toBase64());
    qCDebug(ssint).noquote() << dataKey + QStringLiteral(": ") << base64.left(kLoggedPictureCharacters)
                             << QStringLiteral("(%1 characters)").arg(base64.size());
    fields.insert(dataKey, base64);
}

void QSocialManager::setChannelPicture(const QString &channelSocialUID, const QString &fileUrl,
                                       JsonReplyHandler *handler)
{
    if (!handler) {
        qCDebug(ssint).noquote() << "QSocialManager::setChannelPicture"
                                 << "deprecated mode, an instance specific replyHandler should be submitted"
                                 << channelSocialUID << fileUrl;
    }
    QJsonObject fields{{QStringLiteral("method"), WebMethod::SetChannelImage},
                       {QStringLiteral("ChannelSocialUID"), channelSocialUID}};
    addPictureFields(fields, fileUrl, QStringLiteral("ChannelPictureFileName"),
                     QStringLiteral("ChannelPictureRawDataBase64"));
    post(fields, handler);
}

void QSocialManager::requestSetUserCustomInfo(const QString &displayName, const QString &description,
                                              const QString &statusText, const QString &location,
                                              const QString &linkWeb, const QString &twitterName,
                                              const QString &phoneNumber, bool renameImage, JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::SetUserCustomInfo},
          {QStringLiteral("UserDisplayName"), displayName},
          {QStringLiteral("UserStatusText"), statusText},
          {QStringLiteral("UserDescription"), description},
          {QStringLiteral("UserLocation"), location},
          {QStringLiteral("UserLinkWeb"), linkWeb},
          {QStringLiteral("UserTwitterName"), twitterName},
          {QStringLiteral("UserPhoneNumber"), phoneNumber},
          {QStringLiteral("RenameImage"), flagNumber(renameImage)}},
         handler);
}

void QSocialManager::requestSetUserImage(const QString &fileUrl, JsonReplyHandler *handler)
{
    QJsonObject fields{{QStringLiteral("method"), WebMethod::SetUserImage}};
    addPictureFields(fields, fileUrl, QStringLiteral("UserPictureFileName"),
                     QStringLiteral("UserPictureRawDataBase64"));
    post(fields, handler);
    // The picture is public: the same fields go out again as a privacy update.
    fields.insert(QStringLiteral("method"), WebMethod::SetUserPrivacy);
    fields.insert(QStringLiteral("UserPublicFields"),
                  QStringLiteral("UserDisplayName,UserPictureUrl,UserDescription,UserStatusText,UserLocation,"
                                 "UserLevelName"));
    post(fields, handler);
}

void QSocialManager::requestUpdateNotifications(const QStringList &notificationUIDs, int state,
                                                JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::UpdateNotifications},
          {QStringLiteral("NotificationUIDs"), notificationUIDs.join(QLatin1Char(','))},
          {QStringLiteral("State"), state}},
         handler);
}

void QSocialManager::requestRealmVerify(const QString &clientlibVersion, const QString &rid, const QString &token,
                                        JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::RealmVerify},
          {QStringLiteral("rid"), rid},
          {QStringLiteral("token"), token},
          {QStringLiteral("clientlib_version"), clientlibVersion}},
         handler);
}

void QSocialManager::requestRealmLogin(const QString &clientlibVersion, const QString &rsid, const QString &uname,
                                       const QString &utok, JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::RealmLogin},
          {QStringLiteral("rsid"), rsid},
          {QStringLiteral("uname"), uname},
          {QStringLiteral("utok"), utok},
          {QStringLiteral("clientlib_version"), clientlibVersion}},
         handler);
}

void QSocialManager::requestRealmContactList(const QString &clientlibVersion, const QString &rsid,
                                             JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::RealmContactList},
          {QStringLiteral("rsid"), rsid},
          {QStringLiteral("clientlib_version"), clientlibVersion}},
         handler);
}

void QSocialManager::requestRealmChangeContact(const QString &clientlibVersion, const QString &rsid, const QString &t,
                                               bool isAdd, bool isBlock, JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::RealmChangeContact},
          {QStringLiteral("rsid"), rsid},
          {QStringLiteral("t"), t},
          {QStringLiteral("l"), isBlock ? QStringLiteral("block") : QStringLiteral("contact")},
          {QStringLiteral("a"), isAdd ? QStringLiteral("add") : QStringLiteral("del")},
          {QStringLiteral("clientlib_version"), clientlibVersion}},
         handler);
}

void QSocialManager::requestRealmGetChannelAuth(const QString &clientlibVersion, const QString &rsid, const QString &n,
                                                JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::RealmGetChannelAuth},
          {QStringLiteral("rsid"), rsid},
          {QStringLiteral("n"), n},
          {QStringLiteral("clientlib_version"), clientlibVersion}},
         handler);
}

void QSocialManager::requestRealmSendInvite(const QString &clientlibVersion, const QString &rsid, const QString &t,
                                            const QString &c, const QString &cn, JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::RealmSendInvite},
          {QStringLiteral("rsid"), rsid},
          {QStringLiteral("t"), t},
          {QStringLiteral("c"), c},
          {QStringLiteral("cn"), cn},
          {QStringLiteral("clientlib_version"), clientlibVersion}},
         handler);
}

void QSocialManager::requestRealmSendMessage(const QString &clientlibVersion, const QString &rsid, const QString &t,
                                             const QString &m, JsonReplyHandler *handler)
{
    post({{QStringLiteral("method"), WebMethod::RealmSendMessage},
          {QStringLiteral("rsid"), rsid},
          {QStringLiteral("t"), t},
          {QStringLiteral("m"), m},
          {QStringLiteral("clientlib_version"), clientlibVersion}},
         handler);
}

void QSocialManager::requestShortLink(const QUrl &longUrl, JsonReplyHandler *handler, const QString &method,
                                      const QString &host)
{
    const QUrl url(QStringLiteral("http://%1/shorturl_ajax.php").arg(host.isEmpty() ? m_shortLinkHost : host));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));

    const QString longUrlText = longUrl.toString();
    const QString body = QStringLiteral("u=") + QString::fromLatin1(QUrl::toPercentEncoding(longUrlText));
    qCDebug(ssint).noquote() << "QSocialManager::requestShortLink" << body;
    QSocialQuery::prepareRequest(request);
    QNetworkReply *reply = networkManager()->post(request, body.toUtf8());

    auto *query = new QSocialQuery(method, longUrlText, handler, reply, nullptr, this);
    connect(reply, &QNetworkReply::finished, query, &QSocialQuery::networkRequestFinished);
    connect(reply, &QNetworkReply::sslErrors, query, &QSocialQuery::onSslErrors);
    connect(reply, &QNetworkReply::errorOccurred, query, &QSocialQuery::onError);
    connect(query, &QSocialQuery::sslErrors, this, &QSocialManager::onSslErrors);
}

// --- Pictures -----------------------------------------------------------------

void QSocialManager::scaleImageData(QByteArray &data, int size, const QString &format)
{
    QImage image;
    {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize imageSize = reader.size();
        if (ImageBudgetReply::exceedsBudget(imageSize)) {
            qCWarning(ssint) << "Image too large to scale:" << imageSize;
            return;
        }
        image = reader.read();
    }
    if (image.isNull()) {
        qCDebug(ssint) << "Failed to load image from data";
        return;
    }
    data.clear();
    QImage scaled = image.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    if (scaled.width() > scaled.height())
        scaled = scaled.copy((scaled.width() - size) / 2, 0, size, size);
    else if (scaled.height() > scaled.width())
        scaled = scaled.copy(0, (scaled.height() - size) / 2, size, size);
    QBuffer out(&data);
    out.open(QIODevice::WriteOnly);
    const bool saved = scaled.save(&out, format.toLatin1().constData());
    qCDebug(ssint) << "Image data saved: " << saved;
}
