// QSocialManager: the web service's answers: the dispatch that checks errors,
// the session and the login, the records the answers carry, and one branch
// per web method.
//
// A group of QSocialManager's methods, declared in socialmanager.h; the file
// keeps no state of its own.

#include "socialmanager.h"

#include "analyticsqueue.h"
#include "logcategories.h"
#include "receivedtext.h"
#include "storagemanager.h"
#include "voicemanager.h"
#include "webmethods.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

// --- Reply dispatch -----------------------------------------------------------

namespace {

// The maximum number of automatic re-logins after session expiries between
// two accepted logins.
constexpr int kMaxRelogins = 15;

const QString kServerImagePrefix = QStringLiteral("/var/www/html/img/");

// A text field: the value's string, empty for any other JSON type.
QString textField(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// A text field that another person or the server wrote and the program
// shows: a name, bounded and made safe to show once, here, where it enters.
QString nameField(const QJsonObject &object, const QString &key)
{
    return ReceivedText::name(textField(object, key));
}

// The same for a longer text (a topic, a description, a notice).
QString longTextField(const QJsonObject &object, const QString &key)
{
    return ReceivedText::text(textField(object, key));
}

// Present and not JSON null.
bool hasValue(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return !value.isUndefined() && !value.isNull();
}

bool isNonEmptyObject(const QJsonDocument &reply)
{
    return reply.isObject() && !reply.object().isEmpty();
}

} // namespace

QSocialManager::LoginStage QSocialManager::loginStage() const
{
    return m_hooks.loginStage ? m_hooks.loginStage() : LoginStage::Other;
}

QString QSocialManager::ownUri() const
{
    return m_hooks.ownUri ? m_hooks.ownUri() : QString();
}

bool QSocialManager::handleReply(const QString &method, const QJsonDocument &reply)
{
    qCDebug(ssint).noquote() << "QSocialManager::handleReply(" << method << ")";

    if (loginStage() == LoginStage::LoggingOut) {
        qCDebug(ssint) << "handleReply executed when exit requested";
        return false;
    }

    QString errorText;
    QString reasonText;
    if (handleErrorAnswer(method, reply, errorText, reasonText))
        return false;
    handleSessionId(reply);
    handleLoggingAndUpdateOffer(reply);

    if (method == WebMethod::LoginUser)
        return handleLoginReply(reply, errorText, reasonText);
    if (method == WebMethod::SetUserCustomInfo) {
        if (handleSetUserCustomInfoReply(reply))
            return true;
        // An unconfirmed profile update ends at the login gate below, where no
        // branch takes it.
    } else if (method == WebMethod::GetDialinNumbers) {
        return handleDialinNumbersReply(reply);
    } else if (method == WebMethod::CreateAccount) {
        if (errorText.isEmpty())
            emit createAccountSucceeded();
        else
            emit createAccountFailed(errorText);
        return true;
    } else if (method == WebMethod::userUuidExists) {
        return handleUserUuidExistsReply(reply);
    }

    if (loginStage() != LoginStage::LoggedIn) {
        qCDebug(ssint) << "handleReply executed when not logged in";
        return false;
    }

    if (method == WebMethod::LogEvent)
        return true;
    if (method == WebMethod::CheckForUpdate)
        return handleCheckForUpdateReply(reply);
    if (const ReplyBranch branch = gatedBranch(method))
        return (this->*branch)(method, reply);

    qCDebug(ssint).noquote().nospace() << "No action taken in SocialManager::handleReply for " << method;
    return false;
}

bool QSocialManager::handleErrorAnswer(const QString &method, const QJsonDocument &reply, QString &errorText,
                                       QString &reasonText)
{
    if (!isNonEmptyObject(reply))
        return false;
    const QJsonObject object = reply.object();
    errorText = longTextField(object, QStringLiteral("msg"));
    reasonText = longTextField(object, QStringLiteral("reason"));
    if (textField(object, QStringLiteral("status")) != QLatin1String("ERR"))
        return false;

    emit errorResponse(errorText);
    const QStringList details{QStringLiteral("m:") + errorText, QStringLiteral("r:") + reasonText};
    qCCritical(ssint) << "Error: SocialResponse" << details;
    logEvent(QStringLiteral("Error"), QStringLiteral("SocialResponse"), details);

    if (reasonText
        == QLatin1String("Cannot add root channel with same name as another root channel of the same user")) {
        if (method == WebMethod::EditChannel)
            emit editChannelFailed();
        else if (method == WebMethod::AddChannel)
            emit addChannelFailed();
    } else if (reasonText == QLatin1String("Channel is already part of the favorites")) {
        emit channelFavoriteChanged(QString(), true);
    }
    return true;
}

void QSocialManager::handleSessionId(const QJsonDocument &reply)
{
    const bool hadSession = !m_sessionId.isEmpty();
    if (isNonEmptyObject(reply)) {
        const QJsonValue sid = reply.object().value(QStringLiteral("sid"));
        if (sid.isString())
            m_sessionId = sid.toString();
    }
    if (!hadSession || !m_sessionId.isEmpty())
        return;

    emit sessionExpired();
    const bool autoLogin = StorageManager::getLogMeIn();
    logEvent(QStringLiteral("SocialResponse"), QStringLiteral("SessionExpired"), QStringList());
    if (autoLogin && m_reloginCount < kMaxRelogins) {
        ++m_reloginCount;
        qCDebug(ssint) << "Login response failed or timed out, attempting to log back in...";
        requestRelogin(QStringLiteral("sessionExpired"), this);
    } else {
        emit errorResponse(tr("Your session has expired, please log back in to continue."));
    }
}

void QSocialManager::handleLoggingAndUpdateOffer(const QJsonDocument &reply)
{
    if (!reply.isObject())
        return;
    const QJsonObject object = reply.object();

    const QJsonValue logging = object.value(QStringLiteral("logging"));
    m_analytics->setDoNotLog(!(logging.isUndefined() || logging.isNull() || (logging.isBool() && logging.toBool())));

    const QString updateMessage = longTextField(object, QStringLiteral("update_msg"));
    if (!updateMessage.isEmpty()) {
        const QString version = nameField(object, QStringLiteral("updateVersion"));
        emit updateAvailable(version, textField(object, QStringLiteral("updateLink")), updateMessage);
        logEvent(QStringLiteral("SocialResponse"), QStringLiteral("UpdateAvailable"), {QStringLiteral("v:") + version});
    }
}

bool QSocialManager::handleLoginReply(const QJsonDocument &reply, const QString &errorText, const QString &reasonText)
{
    if (loginStage() != LoginStage::LoggingIn) {
        qCDebug(ssint) << "Response received after aborting logging in";
        logEvent(QStringLiteral("login"), QStringLiteral("RecvPostAbort"), QStringList());
        return false;
    }
    if (!isNonEmptyObject(reply)) {
        emit socialLoginFailed(tr("Could not connect to server.  Check your network connection and try again."));
        logEvent(QStringLiteral("login"), QStringLiteral("RecvEmpty"), QStringList());
        return false;
    }

    QJsonObject object = reply.object();
    const QString token = textField(object, QStringLiteral("auth_token"));
    if (token.isEmpty()) {
        QString reason = !errorText.isEmpty() ? errorText : reasonText;
        if (reason.isEmpty())
            reason = tr("No voice authentication token found in response.");
        emit socialLoginFailed(reason);
        logEvent(QStringLiteral("login"), QStringLiteral("NoAuthToken"), QStringList());
        return false;
    }

    const QString displayName = nameField(object, QStringLiteral("UserDisplayName"));
    const QString userUname =
        hasValue(object, QStringLiteral("user_uname")) ? textField(object, QStringLiteral("user_uname")) : displayName;
    const QString profileImageURI = serverImageUrl(textField(object, QStringLiteral("UserPictureUrl")));

    m_reloginCount = 0;
    if (VoiceManager *voice = VoiceManager::getInstance())
        voice->requestLogin(token, QString());
    else
        qCWarning(ssint) << "LoginUser: no voice service to sign in to";

    applySettingsOverrides(object.value(QStringLiteral("settings_overrides")));

    // The login's own record: a missing user name stands for the display
    // name here as well, as it does in the login signal.
    for (const QString &key :
         {QStringLiteral("UserDisplayName"), QStringLiteral("user_uname"), QStringLiteral("UserPictureUrl")}) {
        if (!object.contains(key))
            object.insert(key, QJsonValue::Null);
    }
    processUserInfo(object);

    emit loginSuccess(textField(object, QStringLiteral("UserLiveURI")), textField(object, QStringLiteral("UserEmail")),
                      textField(object, QStringLiteral("UserSocialUID")), userUname, displayName, profileImageURI,
                      nameField(object, QStringLiteral("UserLocation")),
                      nameField(object, QStringLiteral("UserStatusText")),
                      longTextField(object, QStringLiteral("UserDescription")));

    // An update offer in the login answer was announced by the generic step
    // already; announcing it again would show the user the same notice twice.
    logEvent(QStringLiteral("login"), QStringLiteral("OK"), QStringList());
    return true;
}

void QSocialManager::applySettingsOverrides(const QJsonValue &overrides)
{
    if (!overrides.isArray())
        return;
    StorageManager *storage = StorageManager::getInstance();
    const QJsonArray elements = overrides.toArray();
    for (const QJsonValue &element : elements) {
        const QJsonObject entry = element.toObject();
        if (!hasValue(entry, QStringLiteral("settings_key")) || !hasValue(entry, QStringLiteral("value"))) {
            qCDebug(ssint) << "settings_overrides: entry without key or value skipped";
            continue;
        }
        const QString key = textField(entry, QStringLiteral("settings_key"));
        const QJsonValue jsonValue = entry.value(QStringLiteral("value"));
        QVariant value;
        if (jsonValue.isBool())
            value = jsonValue.toBool();
        else if (jsonValue.isString())
            value = jsonValue.toString();
        else if (jsonValue.isDouble())
            value = jsonValue.toInt(); // a number with a fraction gives 0
        const bool reset =
            hasValue(entry, QStringLiteral("reset")) && entry.value(QStringLiteral("reset")).toBool(false);
        storage->setDefaultSettings(key, value, reset);
    }
}

bool QSocialManager::handleSetUserCustomInfoReply(const QJsonDocument &reply)
{
    if (textField(reply.object(), QStringLiteral("ostrel_update_status")) != QLatin1String("OK"))
        return false;
    // The stored profile comes back as the own user record.
    getUserInfoByUri(ownUri());
    return true;
}

bool QSocialManager::handleDialinNumbersReply(const QJsonDocument &reply)
{
    if (!reply.isArray()) {
        qCDebug(ssint).noquote().nospace()
            << "GetDialinNumbers errors: " << QString::fromUtf8(reply.toJson(QJsonDocument::Compact));
        return false;
    }
    QStringList numbers;
    const QJsonArray elements = reply.array();
    for (const QJsonValue &element : elements) {
        const QJsonObject entry = element.toObject();
        numbers.append(nameField(entry, QStringLiteral("location")) + QStringLiteral(": ")
                       + nameField(entry, QStringLiteral("pstn")));
    }
    emit availableDialinNumbersChanged(numbers);
    return true;
}

bool QSocialManager::handleUserUuidExistsReply(const QJsonDocument &reply)
{
    // The service answers with a bare truth value or number, which arrives
    // wrapped as "result".
    const QJsonValue result = reply.object().value(QStringLiteral("result"));
    const bool exists = (result.isBool() && result.toBool()) || (result.isDouble() && result.toDouble() != 0);
    emit checkUsernameResponse(exists ? QStringLiteral("t") : QStringLiteral("f"));
    return true;
}

bool QSocialManager::handleCheckForUpdateReply(const QJsonDocument &reply)
{
    if (!reply.isObject()) {
        emit noUpdateAvailable();
        return true;
    }
    const QJsonObject object = reply.object();
    const QString message = tr("Update available!");
    const QString version = nameField(object, QStringLiteral("version_string"));
    const QString link = textField(object.value(QStringLiteral("0")).toObject().value(QStringLiteral("Win")).toObject(),
                                   QStringLiteral("download_url"));
    if (link.isEmpty())
        emit noUpdateAvailable();
    else
        emit updateAvailable(version, link, message);
    return true;
}

// --- Reply records --------------------------------------------------------------

QString QSocialManager::serverImageUrl(const QString &picture) const
{
    if (!picture.startsWith(kServerImagePrefix))
        return picture;
    QString path = picture;
    path.replace(kServerImagePrefix, QStringLiteral("/img/"));
    return getServerBaseUrl() + path;
}

namespace {

// The fields of a channel record.
struct ChannelRecord {
    QString uri, uid, displayName, imageURI, message, description, dialinCode, ownerUID, parentUID, lastOn, rootUID;
    bool isPublic = false;
    bool hasPassword = false;
    bool hasChildren = false;
};

ChannelRecord readChannelRecord(const QJsonObject &record, const QSocialManager *manager,
                                QString (QSocialManager::*imageUrl)(const QString &) const)
{
    ChannelRecord channel;
    channel.uri = textField(record, QStringLiteral("ChannelLiveURI"));
    channel.uid = textField(record, QStringLiteral("ChannelSocialUID"));
    channel.displayName = nameField(record, QStringLiteral("ChannelDisplayName"));
    channel.imageURI = (manager->*imageUrl)(textField(record, QStringLiteral("ChannelPictureUrl")));
    channel.message = longTextField(record, QStringLiteral("ChannelMessageOfTheDay"));
    channel.description = longTextField(record, QStringLiteral("ChannelDescription"));
    const QString passwordFlag = textField(record, QStringLiteral("ChannelIsPasswordProtected"));
    channel.isPublic = passwordFlag == QLatin1String("0");
    channel.hasPassword = passwordFlag == QLatin1String("1");
    channel.dialinCode = nameField(record, QStringLiteral("ChannelCallInNumber"));
    channel.ownerUID = textField(record, QStringLiteral("ChannelOwnerSocialUID"));
    // Channel UIDs from the root down, joined by dots.
    const QStringList hierarchy =
        textField(record, QStringLiteral("ChannelHierarchy")).split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (hierarchy.size() >= 2)
        channel.parentUID = hierarchy.at(hierarchy.size() - 2);
    if (!hierarchy.isEmpty())
        channel.rootUID = hierarchy.first();
    channel.hasChildren = textField(record, QStringLiteral("ChannelHasHierarchy")) == QLatin1String("1");
    channel.lastOn = textField(record, QStringLiteral("LastOn"));
    return channel;
}

} // namespace

QString QSocialManager::processChannelInfo(const QJsonObject &record)
{
    if (record.value(QStringLiteral("ChannelLiveURI")).isNull())
        return QString();
    const ChannelRecord c = readChannelRecord(record, this, &QSocialManager::serverImageUrl);
    emit receivedChannelInfo(c.uri, c.uid, c.displayName, c.imageURI, c.message, c.description, c.isPublic,
                             c.hasPassword, c.dialinCode, c.ownerUID, c.parentUID, c.hasChildren, c.lastOn, c.rootUID);
    return c.uri;
}

void QSocialManager::processChannelSearchResult(const QJsonObject &record)
{
    if (!record.value(QStringLiteral("ChannelLiveURI")).isNull()) {
        const ChannelRecord c = readChannelRecord(record, this, &QSocialManager::serverImageUrl);
        emit receivedChannelSearchResult(c.uri, c.uid, c.displayName, c.imageURI, c.message, c.description, c.isPublic,
                                         c.hasPassword, c.dialinCode, c.ownerUID, c.parentUID, c.hasChildren, c.lastOn);
    }
    processChannelInfo(record);
}

void QSocialManager::processNotification(const QJsonObject &record)
{
    // Milliseconds since 1970 as decimal text; anything else gives the epoch.
    const QDateTime sentAt =
        QDateTime::fromMSecsSinceEpoch(textField(record, QStringLiteral("SentAtMSecsFromEpoch")).toLongLong());
    emit notificationReceived(
        textField(record, QStringLiteral("NotificationUID")), textField(record, QStringLiteral("FromUserSocialUID")),
        nameField(record, QStringLiteral("UserDisplayName")), textField(record, QStringLiteral("ChannelSocialUID")),
        nameField(record, QStringLiteral("ChannelDisplayName")), textField(record, QStringLiteral("Type")),
        textField(record, QStringLiteral("State")), sentAt, longTextField(record, QStringLiteral("CustomMessage")),
        textField(record, QStringLiteral("CustomAction")), nameField(record, QStringLiteral("UserEmail")));
}

void QSocialManager::extractNotifications(const QJsonObject &reply)
{
    const QJsonValue list = reply.value(QStringLiteral("v"));
    if (!list.isArray())
        return;
    const QJsonArray elements = list.toArray();
    for (int i = 0; i < elements.size(); ++i) {
        qCDebug(ssint) << "Extracting notification" << i + 1 << "of" << elements.size();
        processNotification(elements.at(i).toObject());
    }
}

void QSocialManager::processUserInfo(const QJsonObject &record)
{
    if (record.value(QStringLiteral("UserLiveURI")).isNull())
        return;
    const QString displayName = nameField(record, QStringLiteral("UserDisplayName"));
    const QString userUUID = record.value(QStringLiteral("user_uname")).isNull()
                                 ? displayName
                                 : textField(record, QStringLiteral("user_uname"));
    QString picture = textField(record, QStringLiteral("UserPictureUrl"));
    if (picture.startsWith(kServerImagePrefix))
        picture.replace(kServerImagePrefix, getServerBaseUrl() + QStringLiteral("/img/"));
    const QString lastOn = textField(record, QStringLiteral("LastOn"));
    qCDebug(ssint) << "received last on as" << lastOn;
    const QDateTime lastOnline = QDateTime::fromString(lastOn.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    qCDebug(ssint) << "translated to" << lastOnline.toString(Qt::TextDate);
    emit userInfoReceived(
        textField(record, QStringLiteral("UserLiveURI")).toLower(), nameField(record, QStringLiteral("UserEmail")),
        textField(record, QStringLiteral("UserSocialUID")), displayName, userUUID, picture,
        nameField(record, QStringLiteral("UserLocation")), nameField(record, QStringLiteral("UserStatusText")),
        longTextField(record, QStringLiteral("UserDescription")), lastOnline,
        textField(record, QStringLiteral("home_channel_uri")));
}

QString QSocialManager::handleUserInfoEntry(const QJsonObject &record)
{
    if (record.value(QStringLiteral("UserLiveURI")).isNull()) {
        qCCritical(ssint) << "data[UserLiveURI] returns null";
        return QString();
    }
    const QString uri = textField(record, QStringLiteral("UserLiveURI"));
    if (uri == ownUri())
        return QString();
    processUserInfo(record);
    return uri;
}

// --- Channel, contact, user and notification replies ------------------------

namespace {

// A list held under key: its elements, or none when the key is missing or is
// not an array.
QJsonArray listField(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isArray() ? value.toArray() : QJsonArray();
}

// "result" of a friendship or invitation answer: the text "1" or the number 1.
bool resultIsSuccess(const QJsonObject &object)
{
    const QJsonValue result = object.value(QStringLiteral("result"));
    return (result.isString() && result.toString() == QLatin1String("1"))
           || (result.isDouble() && result.toDouble() == 1.0);
}

} // namespace

QSocialManager::ReplyBranch QSocialManager::gatedBranch(const QString &method)
{
    static const QHash<QString, ReplyBranch> branches{
        {WebMethod::GetChannelsMatching, &QSocialManager::handleChannelsMatchingReply},
        {WebMethod::GetDefaultChannelsForUser, &QSocialManager::handleDefaultChannelsReply},
        {WebMethod::GetChannelsInHierarchy, &QSocialManager::handleChannelsInHierarchyReply},
        {WebMethod::GetChannelsOwned, &QSocialManager::handleChannelsOwnedReply},
        {WebMethod::getFriendsList, &QSocialManager::handleFriendsListReply},
        {WebMethod::GetChannelsOwnedBy, &QSocialManager::handleChannelsOwnedByReply},
        {WebMethod::AddChannel, &QSocialManager::handleAddChannelReply},
        {WebMethod::GetThirdPartyChannelForUser, &QSocialManager::handleThirdPartyChannelReply},
        {WebMethod::requestShareLink, &QSocialManager::handleUnclaimedReply},
        {WebMethod::requestParticipantCount, &QSocialManager::handleParticipantCountReply},
        {WebMethod::SendEmail, &QSocialManager::handleSendEmailReply},
        {WebMethod::SetUserImage, &QSocialManager::handleSetUserImageReply},
        {WebMethod::EditChannel, &QSocialManager::handleEditChannelReply},
        {WebMethod::getUserByUserLiveURI, &QSocialManager::handleUserRecordReply},
        {WebMethod::GetChannelInfoWithOwnerInfoFromLiveUID, &QSocialManager::handleChannelInfoReply},
        {WebMethod::SetChannelImage, &QSocialManager::handleUnclaimedReply},
        {WebMethod::GetChannelInfo, &QSocialManager::handleChannelInfoReply},
        {WebMethod::getUserBySocialUID, &QSocialManager::handleUserRecordReply},
        {WebMethod::DeleteChannel, &QSocialManager::handleDeleteChannelReply},
        {WebMethod::GetNotifications, &QSocialManager::handleNotificationsReply},
        {WebMethod::GetNotificationsSince, &QSocialManager::handleNotificationsReply},
        {WebMethod::UpdateNotifications, &QSocialManager::handleUpdateNotificationsReply},
        {WebMethod::changeFriend, &QSocialManager::handleChangeFriendReply},
        {WebMethod::inviteUserToChannel, &QSocialManager::handleInviteUserToChannelReply},
        {WebMethod::getChannelFavoritesList, &QSocialManager::handleChannelFavoritesReply},
        {WebMethod::getContactGroups, &QSocialManager::handleContactGroupsReply},
        {WebMethod::addContactGroup, &QSocialManager::handleContactGroupInfoReply},
        {WebMethod::renameContactGroup, &QSocialManager::handleContactGroupInfoReply},
        {WebMethod::deleteContactGroup, &QSocialManager::handleContactGroupDeletedReply},
        {WebMethod::addContactGroupMember, &QSocialManager::handleContactGroupMemberReply},
        {WebMethod::removeContactGroupMember, &QSocialManager::handleContactGroupMemberReply},
        {WebMethod::InviteUsersViaEmail, &QSocialManager::handleInviteUsersViaEmailReply},
        {WebMethod::changeChannelFavorite, &QSocialManager::handleChangeChannelFavoriteReply},
    };
    return branches.value(method, nullptr);
}

QString QSocialManager::permanentChannelAddress(const QString &channelNumber) const
{
    // The voice service passes its domain on to the settings service as it
    // starts, so either gives the same text.
    const VoiceManager *voice = VoiceManager::getInstance();
    const QString domain = voice ? voice->domain() : StorageManager::getInstance()->voiceDomain();
    return QStringLiteral("sip:confctl-") + channelNumber + QLatin1Char('@') + domain;
}

bool QSocialManager::handleChannelsMatchingReply(const QString &, const QJsonDocument &reply)
{
    emit beginChannelSearchResponse();
    bool hasMoreResults = false;
    if (reply.isObject()) {
        const QJsonObject object = reply.object();
        for (const QJsonValue &element : listField(object, QStringLiteral("results")))
            processChannelSearchResult(element.toObject());
        const QJsonValue more = object.value(QStringLiteral("more"));
        hasMoreResults =
            (more.isBool() && more.toBool())
            || (more.isString() && (more.toString() == QLatin1String("true") || more.toString() == QLatin1String("t")));
    } else if (reply.isArray()) {
        const QJsonArray elements = reply.array();
        for (const QJsonValue &element : elements)
            processChannelSearchResult(element.toObject());
    }
    emit endChannelSearchResponse(hasMoreResults);
    return true;
}

bool QSocialManager::handleDefaultChannelsReply(const QString &, const QJsonDocument &reply)
{
    if (!reply.isArray()) {
        qCWarning(ssint) << "GetDefaultChannelsForUser response not an array";
        return true;
    }
    const QJsonArray elements = reply.array();
    for (const QJsonValue &element : elements) {
        const QJsonObject channel = element.toObject();
        if (!hasValue(channel, QStringLiteral("ChannelLiveURI"))
            || !hasValue(channel, QStringLiteral("ChannelDisplayName"))
            || !hasValue(channel, QStringLiteral("ChannelSocialUID"))) {
            qCWarning(ssint) << "GetDefaultChannelsForUser: channel without URI, name or UID skipped";
            continue;
        }
        emit defaultChannelReceived(textField(channel, QStringLiteral("ChannelLiveURI")),
                                    textField(channel, QStringLiteral("ChannelSocialUID")),
                                    nameField(channel, QStringLiteral("ChannelDisplayName")));
    }
    return true;
}

bool QSocialManager::handleChannelsInHierarchyReply(const QString &, const QJsonDocument &reply)
{
    if (!reply.isArray()) {
        qCWarning(ssint) << "GetChannelsInHierarchy response not an array";
        return true;
    }
    const QJsonArray elements = reply.array();
    for (const QJsonValue &element : elements)
        processChannelInfo(element.toObject());
    return true;
}

bool QSocialManager::handleChannelsOwnedReply(const QString &, const QJsonDocument &reply)
{
    if (!reply.isArray()) {
        qCWarning(ssint) << "GetChannelsOwned response not an array";
        return true;
    }
    QStringList channelURIs;
    QStringList channelDisplayNames;
    const QJsonArray elements = reply.array();
    for (const QJsonValue &element : elements) {
        const QJsonObject channel = element.toObject();
        processChannelInfo(channel);
        channelURIs.append(textField(channel, QStringLiteral("ChannelLiveURI")));
        channelDisplayNames.append(nameField(channel, QStringLiteral("ChannelDisplayName")));
    }
    emit ownedChannelsReceived(channelURIs, channelDisplayNames);
    return true;
}

bool QSocialManager::handleChannelsOwnedByReply(const QString &, const QJsonDocument &reply)
{
    for (const QJsonValue &element : listField(reply.object(), QStringLiteral("channels")))
        processChannelInfo(element.toObject());
    return true;
}

bool QSocialManager::handleAddChannelReply(const QString &, const QJsonDocument &reply)
{
    const QJsonObject object = reply.object();
    if (!hasValue(object, QStringLiteral("ChannelLiveURI"))) {
        qCWarning(ssint) << "AddChannel response without ChannelLiveURI";
        emit addChannelFailed();
        return true;
    }
    const ChannelRecord c = readChannelRecord(object, this, &QSocialManager::serverImageUrl);
    emit channelAdded(c.uri.toLower(), c.uid, c.ownerUID, c.parentUID, c.displayName, c.isPublic, c.hasPassword,
                      c.imageURI, c.dialinCode, c.message, c.description, c.lastOn);
    return true;
}

bool QSocialManager::handleEditChannelReply(const QString &, const QJsonDocument &reply)
{
    const ChannelRecord c = readChannelRecord(reply.object(), this, &QSocialManager::serverImageUrl);
    emit channelUpdated(c.uri.toLower(), c.uid, c.ownerUID, c.parentUID, c.displayName, c.isPublic, c.hasPassword,
                        c.imageURI, c.dialinCode, c.message, c.description, c.hasChildren, c.lastOn);
    return true;
}

bool QSocialManager::handleDeleteChannelReply(const QString &, const QJsonDocument &reply)
{
    const QJsonObject object = reply.object();
    if (textField(object, QStringLiteral("ostrel")) != QLatin1String("Deleted")) {
        qCWarning(ssint) << "Channel delete failed...";
        return true;
    }
    const QString removed = textField(object, QStringLiteral("removed"));
    const QStringList parts = removed.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // The id becomes part of an address: an at sign in it would move the
    // address to another domain.
    if (parts.size() != 1 || parts.first().contains(QLatin1Char('@'))) {
        qCWarning(ssint).noquote() << "Channel delete failed... bad UID response!" << removed;
        return true;
    }
    emit ownedChannelDeleted(permanentChannelAddress(parts.first()));
    return true;
}

bool QSocialManager::handleChannelInfoReply(const QString &, const QJsonDocument &reply)
{
    processChannelInfo(reply.object());
    return true;
}

bool QSocialManager::handleChannelFavoritesReply(const QString &, const QJsonDocument &reply)
{
    emit channelFavoritesBegin();
    for (const QJsonValue &element : listField(reply.object(), QStringLiteral("data"))) {
        const QString channelURI = processChannelInfo(element.toObject());
        if (!channelURI.isEmpty())
            emit channelFavoriteReceived(channelURI);
    }
    emit channelFavoritesEnd();
    return true;
}

bool QSocialManager::handleChangeChannelFavoriteReply(const QString &, const QJsonDocument &)
{
    // The answer names no channel: receivers re-read the favourites.
    emit channelFavoriteChanged(QString(), true);
    return true;
}

bool QSocialManager::handleParticipantCountReply(const QString &, const QJsonDocument &reply)
{
    if (!reply.isArray()) {
        qCWarning(ssint) << "requestParticipantCount response not an array";
        return true;
    }
    const QJsonArray elements = reply.array();
    qCDebug(ssint).nospace() << elements.size() << " participant counts retrieved";
    for (const QJsonValue &element : elements) {
        const QJsonObject entry = element.toObject();
        if (!hasValue(entry, QStringLiteral("id")))
            continue;
        // The id is decimal text; anything else stands for channel 0.
        const qlonglong channelNumber = textField(entry, QStringLiteral("id")).toLongLong();
        const int count = entry.value(QStringLiteral("c")).toInt(0);
        emit participantCountReceived(permanentChannelAddress(QString::number(channelNumber)), count);
    }
    return true;
}

bool QSocialManager::handleThirdPartyChannelReply(const QString &, const QJsonDocument &reply)
{
    qCDebug(ssint) << "SocialManager::handleReply() GetThirdPartyChannelForUser - not yet (re)implemented";
    const QJsonObject object = reply.object();
    const QString channelURI = textField(object, QStringLiteral("ChannelLiveURI")).toLower();
    const QJsonValue result = object.value(QStringLiteral("result"));
    if (!object.isEmpty() && result.isDouble() && result.toDouble() == 0.0) {
        qCWarning(ssint).noquote() << "SocialManager::handleReply() GetThirdPartyChannelForUser - error from response"
                                   << textField(object, QStringLiteral("msg"));
    }
    if (channelURI.isEmpty())
        qCWarning(ssint).noquote().nospace() << "Error in GetThirdPartyChannelForUser. URI: " << channelURI;
    return true;
}

bool QSocialManager::handleUnclaimedReply(const QString &method, const QJsonDocument &)
{
    // These answers belong to the handler of the request that asked for them.
    if (method == WebMethod::requestShareLink)
        qCDebug(ssint) << "requestShareLink response default handler - requester should implement its own "
                          "handleReply to catch this response for output_url...";
    else
        qCDebug(ssint) << "QSocialManager::handleReply"
                       << "SetChannelImage response not handled in SMgr - request requires instance specific "
                          "replyHandler";
    return true;
}

bool QSocialManager::handleFriendsListReply(const QString &, const QJsonDocument &reply)
{
    QJsonArray elements;
    if (reply.isArray()) {
        elements = reply.array();
    } else if (reply.isObject()) {
        elements = listField(reply.object(), QStringLiteral("data"));
    } else {
        qCWarning(ssint) << "getFriendsList response is neither a list nor an object";
        return true;
    }
    QStringList friendUIDs;
    for (const QJsonValue &element : qAsConst(elements))
        friendUIDs.append(textField(element.toObject(), QStringLiteral("friend_uid")));
    emit friendsListReceived(friendUIDs);
    return true;
}

bool QSocialManager::handleChangeFriendReply(const QString &, const QJsonDocument &reply)
{
    const QJsonObject object = reply.object();
    if (resultIsSuccess(object))
        qCDebug(ssint).noquote() << "Friend status changed, notification generated"
                                 << textField(object, QStringLiteral("NotificationUID"));
    else
        qCWarning(ssint) << "Friend status change failed!";
    emit friendListRequiresUpdate();
    return true;
}

bool QSocialManager::handleInviteUserToChannelReply(const QString &, const QJsonDocument &reply)
{
    const QJsonObject object = reply.object();
    if (resultIsSuccess(object))
        qCDebug(ssint).noquote() << "Invite succeeded, notification generated"
                                 << textField(object, QStringLiteral("NotificationUID"));
    else
        qCWarning(ssint) << "Invite failed!";
    return true;
}

bool QSocialManager::handleInviteUsersViaEmailReply(const QString &, const QJsonDocument &reply)
{
    QMap<QString, QStringList> responsesByStatus;
    for (const QJsonValue &element : listField(reply.object(), QStringLiteral("results"))) {
        const QJsonObject result = element.toObject();
        responsesByStatus[textField(result, QStringLiteral("s"))].append(nameField(result, QStringLiteral("t")));
    }
    emit inviteUsersResponses(responsesByStatus);
    return true;
}

bool QSocialManager::handleSendEmailReply(const QString &, const QJsonDocument &reply)
{
    emit sendEmailResponse(longTextField(reply.object(), QStringLiteral("msg")));
    return true;
}

bool QSocialManager::handleContactGroupsReply(const QString &, const QJsonDocument &reply)
{
    emit contactGroupsBegin();
    for (const QJsonValue &element : listField(reply.object(), QStringLiteral("data"))) {
        const QJsonObject group = element.toObject();
        const QString groupID = textField(group, QStringLiteral("id"));
        emit contactGroupInfoReceived(groupID, nameField(group, QStringLiteral("name")));
        for (const QJsonValue &memberValue : listField(group, QStringLiteral("members"))) {
            const QJsonObject member = memberValue.toObject();
            emit contactGroupMemberChanged(groupID, textField(member, QStringLiteral("user_uid")),
                                           textField(member, QStringLiteral("user_uri")), true);
        }
    }
    emit contactGroupsEnd();
    return true;
}

bool QSocialManager::handleContactGroupInfoReply(const QString &, const QJsonDocument &reply)
{
    const QJsonObject object = reply.object();
    emit contactGroupInfoReceived(textField(object, QStringLiteral("groupID")),
                                  nameField(object, QStringLiteral("groupName")));
    return true;
}

bool QSocialManager::handleContactGroupDeletedReply(const QString &, const QJsonDocument &reply)
{
    const QString groupID = textField(reply.object(), QStringLiteral("groupID"));
    if (groupID.isEmpty()) {
        qCWarning(ssint) << "deleteContactGroup response without groupID";
        return true;
    }
    emit contactGroupRemoved(groupID);
    return true;
}

bool QSocialManager::handleContactGroupMemberReply(const QString &method, const QJsonDocument &reply)
{
    const QJsonObject object = reply.object();
    emit contactGroupMemberChanged(textField(object, QStringLiteral("groupID")),
                                   textField(object, QStringLiteral("memberID")), QString(),
                                   method == WebMethod::addContactGroupMember);
    return true;
}

bool QSocialManager::handleUserRecordReply(const QString &, const QJsonDocument &reply)
{
    processUserInfo(reply.object());
    return true;
}

bool QSocialManager::handleSetUserImageReply(const QString &, const QJsonDocument &reply)
{
    QString picture = textField(reply.object(), QStringLiteral("result"));
    if (picture.startsWith(kServerImagePrefix)) {
        picture = serverImageUrl(picture);
    } else if (!picture.startsWith(QLatin1String("http://")) && !picture.startsWith(QLatin1String("https://"))) {
        if (!picture.isEmpty())
            qCWarning(ssint).noquote() << "SetUserImage: picture location in an unknown scheme dropped:" << picture;
        picture.clear();
    }
    emit userPictureUpdated(ownUri(), picture);
    return true;
}

bool QSocialManager::handleNotificationsReply(const QString &, const QJsonDocument &reply)
{
    qCDebug(ssint) << "Extracting new notifications...";
    extractNotifications(reply.object());
    return true;
}

bool QSocialManager::handleUpdateNotificationsReply(const QString &, const QJsonDocument &reply)
{
    qCDebug(ssint).noquote() << textField(reply.object(), QStringLiteral("count"))
                                    + QStringLiteral(" notifications updated");
    return true;
}
