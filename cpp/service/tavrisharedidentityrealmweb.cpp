// TavriSharedIdentityRealm: the web service. Requests for contact changes,
// contact lists, invitations and messages, and the service's replies:
// verification, login, contacts, names and channel access.
//
// A group of TavriSharedIdentityRealm's methods, declared in
// tavrisharedidentityrealm.h; the file keeps no state of its own.

#include "tavrisharedidentityrealm.h"

#include "socialmanager.h"
#include "storagemanager.h"
#include "tavrisharedidentityrealminternal.h"
#include "tavrisharedidentityrealmjsonreplyhandler.h"
#include "voicemanager.h"

#include <QDebug>

// ---------------------------------------------------------------------------
// Web requests

void TavriSharedIdentityRealm::requestAddContact(const QString &target)
{
    if (QSocialManager *social = socialManager())
        social->requestRealmChangeContact(m_clientLibVersion, m_rsid, target, true, false, m_replyHandler);
}

void TavriSharedIdentityRealm::requestRemoveContact(const QString &target)
{
    if (QSocialManager *social = socialManager())
        social->requestRealmChangeContact(m_clientLibVersion, m_rsid, target, false, false, m_replyHandler);
}

void TavriSharedIdentityRealm::requestBlockUser(const QString &target)
{
    if (QSocialManager *social = socialManager())
        social->requestRealmChangeContact(m_clientLibVersion, m_rsid, target, true, true, m_replyHandler);
}

void TavriSharedIdentityRealm::requestUnblockUser(const QString &target)
{
    if (QSocialManager *social = socialManager())
        social->requestRealmChangeContact(m_clientLibVersion, m_rsid, target, false, true, m_replyHandler);
}

void TavriSharedIdentityRealm::requestContactList()
{
    if (QSocialManager *social = socialManager())
        social->requestRealmContactList(m_clientLibVersion, m_rsid, m_replyHandler);
}

void TavriSharedIdentityRealm::sendInvite(const QString &channel, const QString &invitee)
{
    qDebug() << "TavriSharedIdentityRealm::sendInvite" << channel << invitee;
    QString uri;
    QString name;
    if (channel.startsWith(QLatin1String("sip:"))) {
        uri = channel;
        name = conversationName(channel);
    } else {
        name = channel;
        uri = conversationUriForName(channel);
    }
    if (QSocialManager *social = socialManager())
        social->requestRealmSendInvite(m_clientLibVersion, m_rsid, invitee, uri, name, m_replyHandler);
}

void TavriSharedIdentityRealm::sendMessage(const QString &recipient, const QString &text)
{
    qDebug() << "TavriSharedIdentityRealm::sendMessage" << recipient;
    if (QSocialManager *social = socialManager())
        social->requestRealmSendMessage(m_clientLibVersion, m_rsid, recipient, text, m_replyHandler);
}

// ---------------------------------------------------------------------------
// Web replies

void TavriSharedIdentityRealm::onSessionTokenReceived(const QString &sessionToken)
{
    qDebug() << "TavriSharedIdentityRealm::onSessionTokenReceived" << hidden(sessionToken);
    m_rsid = sessionToken;
}

void TavriSharedIdentityRealm::onRealmVerified(const QString &displayName)
{
    qDebug() << "TavriSharedIdentityRealm::onRealmVerified" << displayName;
    m_realmDisplayName = displayName;
}

void TavriSharedIdentityRealm::onRealmInfoReceived(const QString &realmDisplayName, const QString &realmURL,
                                                   const QString &realmIconURL, const QString &realmDescription)
{
    qDebug() << "TavriSharedIdentityRealm::onRealmInfoReceived" << realmDisplayName << realmURL << realmIconURL
             << realmDescription;
    m_realmURL = realmURL;
    m_realmIconURL = realmIconURL;
    m_realmDescription = realmDescription;
}

void TavriSharedIdentityRealm::onLoginVerified(const QString &userDisplayName, const QString &userSipURI,
                                               const QString &ostrelLoginToken)
{
    qDebug() << "TavriSharedIdentityRealm::onLoginVerified" << userDisplayName << userSipURI
             << hidden(ostrelLoginToken);
    m_userDisplayName = userDisplayName;
    m_userSipURI = userSipURI;
    if (!userSipURI.isEmpty())
        m_userNames.insert(userSipURI, userDisplayName);
    VoiceManager *voice = VoiceManager::getInstance();
    if (voice && !m_accountHandleConnection)
        m_accountHandleConnection = connect(voice, &VoiceManager::accountHandleReceived, this,
                                            &TavriSharedIdentityRealm::onAccountHandleReceived);
    emit loginStateChange(LoginVerified);
    if (voice)
        voice->requestLogin(ostrelLoginToken, m_requesterId);
    requestContactList();
    StorageManager *storage = StorageManager::getInstance();
    const int mode = storage ? storage->getSettingsValue(QStringLiteral("talkMode"), 1, settingsGroup()).toInt() : 1;
    const QString keys =
        storage ? storage->getSettingsValue(QStringLiteral("talkKeyCombo"), QString(), settingsGroup()).toString()
                : QString();
    setTalkMode(mode, keys);
}

void TavriSharedIdentityRealm::onContactAdded(const QString &userSipURI, bool success, bool wasBlocked)
{
    qDebug() << "TavriSharedIdentityRealm::onContactAdded" << userSipURI << success << wasBlocked;
    answerContactChange(0, userSipURI, success, wasBlocked ? Output::StatusRefused : Output::StatusFailed,
                        wasBlocked ? QStringLiteral("User blocked request") : QStringLiteral("User not found"));
    const QString uri = userSipURI.startsWith(QLatin1String("sip:")) ? userSipURI : uriForName(userSipURI);
    VoiceManager *voice = VoiceManager::getInstance();
    if (success && voice && !m_accountHandle.isEmpty() && uri.startsWith(QLatin1String("sip:"))) {
        if (!m_contacts.contains(uri))
            m_contacts.append(uri);
        voice->requestAddBuddy(uri, m_accountHandle);
    }
}

void TavriSharedIdentityRealm::onContactRemoved(const QString &userSipURI, bool success)
{
    qDebug() << "TavriSharedIdentityRealm::onContactRemoved" << userSipURI << success;
    answerContactChange(1, userSipURI, success, Output::StatusFailed, QStringLiteral("User not found"));
    const QString uri = userSipURI.startsWith(QLatin1String("sip:")) ? userSipURI : uriForName(userSipURI);
    VoiceManager *voice = VoiceManager::getInstance();
    if (success && voice && !m_accountHandle.isEmpty() && uri.startsWith(QLatin1String("sip:"))) {
        m_contacts.removeAll(uri);
        voice->requestRemoveBuddy(uri, m_accountHandle);
    }
}

void TavriSharedIdentityRealm::onUserBlocked(const QString &userSipURI, bool success)
{
    qDebug() << "TavriSharedIdentityRealm::onUserBlocked" << userSipURI << success;
    answerContactChange(2, userSipURI, success, Output::StatusFailed, QStringLiteral("User not found"));
}

void TavriSharedIdentityRealm::onUserUnblocked(const QString &userSipURI, bool success)
{
    qDebug() << "TavriSharedIdentityRealm::onUserUnblocked" << userSipURI << success;
    answerContactChange(3, userSipURI, success, Output::StatusFailed, QStringLiteral("User not found"));
}

void TavriSharedIdentityRealm::answerContactChange(int action, const QString &target, bool success, int failureStatus,
                                                   const QString &failureText)
{
    TavriSharedIdentityRealmRequestPtr request =
        takeRequestIf(Request::ChangeContactRequest, [&](const Request &change) {
            // Every action but 1 to 3 is an add.
            const int asked = change.number >= 1 && change.number <= 3 ? change.number : 0;
            return asked == action && change.text(0) == target;
        });
    Output output = Output::response(Output::ChangeContactResponse, success ? int(Output::StatusOk) : failureStatus,
                                     success ? QString() : failureText, std::move(request));
    output.int32(output.requestNumber()).string(output.requestString(0));
    sendOutputMessage(output);
}

void TavriSharedIdentityRealm::onContactListReceived(const QStringList &contactURIs, const QStringList &contactNames)
{
    qDebug() << "TavriSharedIdentityRealm::onContactListReceived" << contactURIs << contactNames;
    recordNames(contactURIs, contactNames);
    m_contacts = contactURIs;
    TavriSharedIdentityRealmRequestPtr request = takeRequest(Request::ContactListRequest);
    Output output = request
                        ? Output::response(Output::ContactListResponse, Output::StatusOk, QString(), std::move(request))
                        : Output::event(Output::ContactListEvent);
    appendUserList(output, contactURIs, contactNames);
    sendOutputMessage(output);
}

void TavriSharedIdentityRealm::onBlockListReceived(const QStringList &contactURIs, const QStringList &contactNames)
{
    qDebug() << "TavriSharedIdentityRealm::onBlockListReceived" << contactURIs << contactNames;
    recordNames(contactURIs, contactNames);
    Output output = Output::event(Output::BlockListEvent);
    appendUserList(output, contactURIs, contactNames);
    sendOutputMessage(output);
}

void TavriSharedIdentityRealm::recordNames(const QStringList &uris, const QStringList &names)
{
    for (int i = 0; i < uris.size() && i < names.size(); ++i) {
        if (!uris.at(i).isEmpty())
            m_userNames.insert(uris.at(i), names.at(i));
    }
}

void TavriSharedIdentityRealm::appendUserList(TavriSharedIdentityRealmOutput &output, const QStringList &uris,
                                              const QStringList &names)
{
    // Both lists have as many elements as the count says.
    const int count = uris.size();
    QStringList paired = names.mid(0, count);
    while (paired.size() < count)
        paired.append(QString());
    output.int32(count).strings(uris).strings(paired);
}

void TavriSharedIdentityRealm::onUserInfoReceived(const QString &userSipURI, const QString &username)
{
    qDebug() << "TavriSharedIdentityRealm::onUserInfoReceived" << userSipURI << username;
    m_userNames.insert(userSipURI, username);
}

void TavriSharedIdentityRealm::onUserNotFound(const QString &target)
{
    qDebug() << "TavriSharedIdentityRealm::onUserNotFound" << target;
}

void TavriSharedIdentityRealm::onChannelAccessInfoReceived(const QString &channelName, const QString &channelUri,
                                                           const QString &channelToken)
{
    qDebug() << "TavriSharedIdentityRealm::onChannelAccessInfoReceived" << channelName << channelUri
             << hidden(channelToken);
    m_channelNames.insert(channelUri, channelName);
    // The join goes on under the channel's URI.
    m_joinsInProgress.removeAll(channelName);
    requestJoin(channelUri, channelToken);
}

void TavriSharedIdentityRealm::onChannelAccessDenied(const QString &channelName)
{
    qDebug() << "TavriSharedIdentityRealm::onChannelAccessDenied" << channelName;
    // The join by name that asked for access is answered now: nothing else
    // would ever answer it.
    TavriSharedIdentityRealmRequestPtr request;
    if (!channelName.isEmpty()) {
        request = takeRequestIf(Request::JoinRequest, [&](const Request &join) {
            return join.strings[0].isEmpty() && join.text(2) == channelName;
        });
    } else {
        request = takeRequestIf(Request::JoinRequest, [](const Request &join) { return join.strings[0].isEmpty(); });
    }
    const QString name = channelName.isEmpty() && request ? request->text(2) : channelName;
    Output output = Output::response(Output::JoinResponse, Output::StatusRefused,
                                     QStringLiteral("Channel access denied"), std::move(request));
    output.string(output.requestString(0)).string(output.requestString(1)).string(output.requestString(2));
    sendOutputMessage(output);
    dropJoinInProgress(name);
}

void TavriSharedIdentityRealm::onNameUriMapped(const QString &name, const QString &uri)
{
    qDebug() << "TavriSharedIdentityRealm::onNameUriMapped" << name << uri;
    if (!name.isEmpty() && !uri.isEmpty())
        m_userNames.insert(uri, name);
}
