// TavriIdentityRealm: the one instance, its set-up and teardown, the realm
// interface and sign-out, and the realm's users: found or made by id or SIP
// URI, completed from the web service's records, and their presence.

#include "tavriidentityrealm.h"

#include "conversation.h"
#include "localuser.h"
#include "reportassertionfailure.h"
#include "socialmanager.h"
#include "tavriidentityrealminternal.h"
#include "tavriidentityrealmuser.h"
#include "voicemanager.h"

#include <QDateTime>
#include <QDebug>
#include <QSet>

namespace {

TavriIdentityRealm *s_instance = nullptr;
bool s_ending = false;

} // namespace

TavriIdentityRealm *TavriIdentityRealm::getInstance(QObject *parent)
{
    if (!s_instance)
        s_instance = new TavriIdentityRealm(parent);
    return s_instance;
}

bool TavriIdentityRealm::isEnding()
{
    return s_ending;
}

TavriIdentityRealm::TavriIdentityRealm(QObject *parent)
    : QObject(parent)
{
    if (QSocialManager *socialManager = QSocialManager::getInstance()) {
        connect(socialManager, &QSocialManager::userInfoReceived, this,
                &TavriIdentityRealm::onSocialManagerUserInfoReceived);
        connect(socialManager, &QSocialManager::userPictureUpdated, this,
                &TavriIdentityRealm::onSocialManagerUserPictureUpdated);
        connect(socialManager, &QSocialManager::channelFavoritesBegin, this,
                &TavriIdentityRealm::onSocialManagerFavoriteChannelsBeginReceived);
        connect(socialManager, &QSocialManager::channelFavoriteReceived, this,
                &TavriIdentityRealm::onSocialManagerFavoriteChannelReceived);
        connect(socialManager, &QSocialManager::channelFavoritesEnd, this,
                &TavriIdentityRealm::onSocialManagerFavoriteChannelsEndReceived);
        connect(socialManager, &QSocialManager::channelFavoriteChanged, this,
                &TavriIdentityRealm::onSocialManagerChannelFavoriteChanged);
        connect(socialManager, &QSocialManager::ownedChannelsReceived, this,
                &TavriIdentityRealm::onSocialManagerOwnedChannelsReceived);
        connect(socialManager, &QSocialManager::ownedChannelDeleted, this,
                &TavriIdentityRealm::onSocialManagerOwnedChannelDeleted);
        connect(socialManager, &QSocialManager::channelAdded, this,
                &TavriIdentityRealm::onSocialManagerOwnedChannelAdded);
        connect(socialManager, &QSocialManager::receivedChannelInfo, this,
                &TavriIdentityRealm::onSocialManagerReceivedChannelInfo);
        connect(socialManager, &QSocialManager::friendsListReceived, this,
                &TavriIdentityRealm::onSocialManagerFriendsListReceived);
        connect(socialManager, &QSocialManager::contactGroupsBegin, this,
                &TavriIdentityRealm::onSocialManagerContactGroupsReceivedBegin);
        connect(socialManager, &QSocialManager::contactGroupInfoReceived, this,
                &TavriIdentityRealm::onSocialManagerContactGroupInfoReceived);
        connect(socialManager, &QSocialManager::contactGroupMemberChanged, this,
                &TavriIdentityRealm::onSocialManagerContactGroupMemberChanged);
        connect(socialManager, &QSocialManager::contactGroupsEnd, this,
                &TavriIdentityRealm::onSocialManagerContactGroupsReceivedEnd);
        connect(socialManager, &QSocialManager::contactGroupRemoved, this,
                &TavriIdentityRealm::onSocialManagerContactGroupRemoved);
    }
    if (VoiceManager *voice = VoiceManager::getInstance()) {
        connect(voice, &VoiceManager::presenceReceived, this,
                &TavriIdentityRealm::onVoiceManagerPresenceUpdateReceived);
        connect(voice, &VoiceManager::friendsListReceived, this, &TavriIdentityRealm::onTavriContactsReceived);
        connect(voice, &VoiceManager::friendAdded, this, &TavriIdentityRealm::onVoiceManagerFriendAdded);
        connect(voice, &VoiceManager::friendRemoved, this, &TavriIdentityRealm::onVoiceManagerFriendRemoved);
        connect(voice, &VoiceManager::sessionJoining, this, &TavriIdentityRealm::onVoiceManagerSessionJoining);
        connect(voice, &VoiceManager::sessionJoined, this, &TavriIdentityRealm::onVoiceManagerSessionJoined);
        connect(voice, &VoiceManager::channelPasswordRequired, this,
                &TavriIdentityRealm::onVoiceManagerChannelPasswordRequired);
        connect(voice, &VoiceManager::channelAccessDenied, this,
                &TavriIdentityRealm::onVoiceManagerChannelAccessDenied);
        connect(voice, &VoiceManager::sessionJoinFailed, this, &TavriIdentityRealm::onVoiceManagerSessionJoinFailed);
        connect(voice, &VoiceManager::sessionRemoved, this, &TavriIdentityRealm::onVoiceManagerSessionRemoved);
        connect(voice, &VoiceManager::channelNotFound, this, &TavriIdentityRealm::onVoiceManagerChannelNotFound);
        connect(voice, &VoiceManager::mediaDisconnected, this, &TavriIdentityRealm::onVoiceManagerMediaDisconnected);
        connect(voice, &VoiceManager::mediaStreamUpdated, this, &TavriIdentityRealm::onVoiceManagerMediaStreamUpdated);
        connect(voice, &VoiceManager::participantAdded, this, &TavriIdentityRealm::onVoiceManagerParticipantAdded);
        connect(voice, &VoiceManager::participantRemoved, this, &TavriIdentityRealm::onVoiceManagerParticipantRemoved);
        connect(voice, &VoiceManager::participantUpdated, this, &TavriIdentityRealm::onVoiceManagerParticipantUpdated);
        connect(voice, &VoiceManager::participantVolumeUpdated, this,
                &TavriIdentityRealm::onVoiceManagerParticipantVolumeUpdated);
        connect(voice, &VoiceManager::sessionNotificationReceived, this,
                &TavriIdentityRealm::onVoiceManagerSessionNotificationReceived);
        connect(voice, &VoiceManager::messageReceived, this, &TavriIdentityRealm::onVoiceManagerTextMessageReceived);
        connect(voice, &VoiceManager::messageNotSent, this, &TavriIdentityRealm::onVoiceManagerMessageNotSent);
        connect(voice, &VoiceManager::userIsOffline, this, &TavriIdentityRealm::onVoiceManagerUserIsOffline);
        connect(voice, &VoiceManager::chatMessageSent, this, &TavriIdentityRealm::onVoiceManagerChatMessageSent);
        connect(voice, &VoiceManager::moderatorListReceived, this,
                &TavriIdentityRealm::onVoiceManagerModeratorListReceived);
        connect(voice, &VoiceManager::moderatorAdded, this, &TavriIdentityRealm::onVoiceManagerModeratorAdded);
        connect(voice, &VoiceManager::moderatorRemoved, this, &TavriIdentityRealm::onVoiceManagerModeratorRemoved);
        connect(voice, &VoiceManager::aclListReceived, this, &TavriIdentityRealm::onVoiceManagerAclListReceived);
        connect(voice, &VoiceManager::memberAddedToChannelACL, this,
                &TavriIdentityRealm::onVoiceManagerMemberAddedToChannelACL);
        connect(voice, &VoiceManager::memberRemovedFromChannelACL, this,
                &TavriIdentityRealm::onVoiceManagerMemberRemovedFromChannelACL);
        connect(voice, &VoiceManager::banListReceived, this, &TavriIdentityRealm::onVoiceManagerBanListReceived);
        connect(voice, &VoiceManager::userBanned, this, &TavriIdentityRealm::onVoiceManagerUserBanned);
        connect(voice, &VoiceManager::readyToJoinChannels, this,
                &TavriIdentityRealm::onVoiceManagerReadyToJoinChannels);
    }
}

TavriIdentityRealm::~TavriIdentityRealm()
{
    // The instance is let go of before the announcement: a listener that
    // reaches for the realm must not be handed the one being destroyed.
    const bool wasInstance = s_instance == this;
    if (wasInstance) {
        s_instance = nullptr;
        s_ending = true;
    }
    emit destroying();
    if (wasInstance)
        s_ending = false;
    qDebug() << "TavriIdentityRealm::~TavriIdentityRealm"
             << "clearing private conversations" << m_privateConversationMap.size();
    m_privateConversationMap.clear();
    qDebug() << "TavriIdentityRealm::~TavriIdentityRealm"
             << "clearing pending messages" << m_pendingMessages.size();
    m_pendingMessages.clear();
    qDebug() << "TavriIdentityRealm::~TavriIdentityRealm"
             << "clearing users by UID" << m_usersByUID.size();
    m_usersByUID.clear();
    qDebug() << "TavriIdentityRealm::~TavriIdentityRealm"
             << "clearing users by UName" << m_usersByUName.size();
    m_usersByUName.clear();
    qDebug() << "TavriIdentityRealm::~TavriIdentityRealm"
             << "clearing users by URI" << m_usersByURI.size();
    m_usersByURI.clear();

    // Every conversation still filed anywhere stops reporting to the realm.
    QSet<Conversation *> followed;
    for (Conversation *conversation : qAsConst(m_conversationsBySessionHandle))
        followed.insert(conversation);
    for (Conversation *conversation : qAsConst(m_conversationsByUID))
        followed.insert(conversation);
    qDebug() << "TavriIdentityRealm::~TavriIdentityRealm"
             << "clearing conversations by session handle" << m_conversationsBySessionHandle.size();
    m_conversationsBySessionHandle.clear();
    qDebug() << "TavriIdentityRealm::~TavriIdentityRealm"
             << "clearing session handles by conversation" << m_sessionHandlesByConversation.size();
    m_sessionHandlesByConversation.clear();
    qDebug() << "TavriIdentityRealm::~TavriIdentityRealm"
             << "clearing conversations by UID" << m_conversationsByUID.size();
    m_conversationsByUID.clear();
    for (auto it = m_conversationsByURI.cbegin(); it != m_conversationsByURI.cend(); ++it) {
        qDebug() << "TavriIdentityRealm::~TavriIdentityRealm"
                 << "Disconnecting from" << it.key();
        followed.insert(it.value());
    }
    for (Conversation *conversation : qAsConst(followed))
        disconnectConversation(conversation);
    m_conversationsByURI.clear();

    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

QString TavriIdentityRealm::realmDisplayName()
{
    return QStringLiteral("Tavri");
}

QString TavriIdentityRealm::realmID()
{
    return QStringLiteral("__Tavri");
}

QString TavriIdentityRealm::realmTag()
{
    return QStringLiteral("0");
}

bool TavriIdentityRealm::realmFlagA()
{
    return false;
}

void TavriIdentityRealm::realmHookA(void *) {}

void *TavriIdentityRealm::realmObjectA()
{
    return nullptr;
}

void TavriIdentityRealm::realmHookB(void *) {}

bool TavriIdentityRealm::realmFlagB()
{
    return true;
}

Tavri::RealmUserInterface *TavriIdentityRealm::getRealmUser(const QString &userUUID)
{
    // No user has an empty id: filing one would make a phantom user of
    // every line or record that names nobody.
    if (userUUID.isEmpty()) {
        qDebug() << "TavriIdentityRealm::getRealmUser"
                 << "no user id, no user";
        return nullptr;
    }
    if (TavriIdentityRealmUser *user = m_usersByUID.value(userUUID))
        return user;
    // The voice service names participants by their address: a user known
    // by it is that user, whose record has since filed it under its web
    // id. A new user made here would never get a name.
    if (userUUID.startsWith(QLatin1String("sip:"))) {
        if (TavriIdentityRealmUser *user = m_usersByURI.value(userUUID))
            return user;
    }
    auto *user = new TavriIdentityRealmUser(this);
    user->setUid(userUUID);
    m_usersByUID.insert(userUUID, user);
    if (userUUID.startsWith(QLatin1String("sip:phone."))) {
        // Telephone callers have no web-service record.
        user->setSipURI(userUUID);
        m_usersByURI.insert(userUUID, user);
    } else if (QSocialManager *socialManager = QSocialManager::getInstance()) {
        if (userUUID.startsWith(QLatin1String("sip:")))
            socialManager->getUserInfoByUri(userUUID);
        else
            socialManager->getUserInfoByUID(userUUID);
    }
    return user;
}

bool TavriIdentityRealm::requestLogin()
{
    // The built-in realm is logged in through the local user.
    reportAssertionFailure("false", __FILE__, __LINE__, Q_FUNC_INFO, true);
    return false;
}

void TavriIdentityRealm::requestLogout(Tavri::RealmUserInterface *identity)
{
    if (!TAVRI_CHECK(identity == LocalUser::getLocalUser()->tavriidentity()))
        return;
    qDebug() << "TavriIdentityRealm::requestLogout" << (identity ? identity->getUid() : QString());
    if (QSocialManager *socialManager = QSocialManager::getInstance()) {
        socialManager->clearCredentials();
        // The records still waiting to be asked for were the session's.
        socialManager->dropUserLookups();
    }
    if (identity)
        identity->getQObject()->deleteLater();

    // Leaving can end or replace conversations: hold them guarded, and leave
    // one filed under its own and its transition session only once.
    QList<QPointer<Conversation>> withSession;
    for (Conversation *conversation : qAsConst(m_conversationsBySessionHandle)) {
        if (!withSession.contains(conversation))
            withSession.append(conversation);
    }
    for (const QPointer<Conversation> &conversation : qAsConst(withSession)) {
        if (conversation)
            conversation->requestLeaveConversation(true);
    }

    m_conversationsBySessionHandle.clear();
    m_sessionHandlesByConversation.clear();
    // What still waited for a session is shown as not sent where it was typed.
    const QStringList waiting = m_pendingMessages.keys();
    for (const QString &uri : waiting)
        dropQueuedTexts(uri);
    m_inFlightChatMessages.clear();
    m_conversationListProgress = 0;
    m_privateConversationMap.clear();
    m_ownedChannelURIs.clear();
    m_ownedChannelDisplayNames.clear();
    m_favoriteChannelURIs.clear();
    m_contactGroupIDs.clear();
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

QObject *TavriIdentityRealm::realmObject()
{
    return this;
}

void TavriIdentityRealm::onNetworkDisconnect() {}

void TavriIdentityRealm::onNetworkReconnect() {}

Tavri::RealmUserInterface *TavriIdentityRealm::requestUserInfoUpdateByURI(const QString &sipURI)
{
    return userForURI(sipURI, true);
}

TavriIdentityRealmUser *TavriIdentityRealm::userForURI(const QString &sipURI, bool lookUp)
{
    if (TavriIdentityRealmUser *user = m_usersByURI.value(sipURI)) {
        // A member of a crowd made without its record: whoever asks for the
        // user now needs it.
        if (lookUp)
            user->lookUpIfDeferred();
        return user;
    }
    // No user is filed under the empty key: a line or event without a sender
    // must not make up a phantom user.
    if (sipURI.isEmpty()) {
        qWarning() << "TavriIdentityRealm::requestUserInfoUpdateByURI"
                   << "no URI, no user";
        return nullptr;
    }
    auto *user = new TavriIdentityRealmUser(this);
    user->setSipURI(sipURI);
    user->setUid(sipURI);
    m_usersByURI.insert(sipURI, user);
    m_usersByUID.insert(sipURI, user);
    user->setLookUpDeferred(!lookUp);
    QSocialManager *socialManager = QSocialManager::getInstance();
    if (lookUp && TAVRI_CHECK(QSocialManager::getInstance()) && sipURI.startsWith(QLatin1String("sip:")))
        socialManager->getUserInfoByUri(sipURI);
    return user;
}

void TavriIdentityRealm::onUserDestroying()
{
    const QObject *user = sender();
    if (!user)
        return;
    removeEntriesPointingTo(m_usersByURI, user);
    removeEntriesPointingTo(m_usersByUID, user);
    removeEntriesPointingTo(m_usersByUName, user);
}

QString TavriIdentityRealm::uidForURI(const QString &sipURI)
{
    Tavri::RealmUserInterface *user = requestUserInfoUpdateByURI(sipURI);
    return user ? user->getUid() : QString();
}

void TavriIdentityRealm::onSocialManagerUserInfoReceived(const QString &userURI, const QString &userEmail,
                                                         const QString &userUID, const QString &userDisplayName,
                                                         const QString &userUUID, const QString &userImageURI,
                                                         const QString &userLocation, const QString &userTagline,
                                                         const QString &userDescription,
                                                         const QDateTime &userLastOnline, const QString &)
{
    if (userURI.isEmpty() && userUID.isEmpty() && userUUID.isEmpty()) {
        qWarning() << "TavriIdentityRealm::onSocialManagerUserInfoReceived"
                   << "user record without URI, id and user name ignored";
        return;
    }
    // An empty key names nobody: looking it up would merge unrelated users.
    auto lookUp = [](const QMap<QString, TavriIdentityRealmUser *> &map, const QString &key) {
        return key.isEmpty() ? nullptr : map.value(key);
    };
    TavriIdentityRealmUser *user = lookUp(m_usersByURI, userURI);
    if (!user)
        user = lookUp(m_usersByUID, userURI);
    if (!user)
        user = lookUp(m_usersByUID, userUID);
    if (!user)
        user = lookUp(m_usersByUName, userUUID);
    if (!user) {
        user = new TavriIdentityRealmUser(this);
        if (!userURI.isEmpty())
            m_usersByURI.insert(userURI, user);
        if (!userUID.isEmpty())
            m_usersByUID.insert(userUID, user);
        if (!userUUID.isEmpty())
            m_usersByUName.insert(userUUID, user);
    }

    user->setSipURI(userURI);
    user->setEmail(userEmail);
    user->setUid(userUID);
    user->setDisplayName(userDisplayName);
    user->setUname(userUUID);
    user->setProfileImageURI(userImageURI);
    user->setLocation(userLocation);
    user->setTagline(userTagline);
    user->setDescription(userDescription);
    user->setLastOnline(userLastOnline);

    // Every other object found under this person's keys stands for the same
    // person: it hands its holders over to user and goes.
    QList<TavriIdentityRealmUser *> replaced;
    auto displace = [&](TavriIdentityRealmUser *other) {
        if (!other || other == user || replaced.contains(other))
            return;
        emit other->swapping(user);
        qDebug() << "TavriIdentityRealm::onSocialManagerUserInfoReceived"
                 << "replacing" << other << "by" << user;
        replaced.append(other);
    };

    // The provisional entry of a user first met by its SIP URI.
    if (!userURI.isEmpty() && userURI != user->getUid())
        displace(m_usersByUID.take(userURI));
    const QList<QPair<QMap<QString, TavriIdentityRealmUser *> *, QString>> keys{
        {&m_usersByUName, user->getUname()}, {&m_usersByUID, user->getUid()}, {&m_usersByURI, user->getSipURI()}};
    for (const auto &entry : keys) {
        if (entry.second.isEmpty())
            continue;
        displace(entry.first->value(entry.second));
        entry.first->insert(entry.second, user);
    }

    qDebug() << "TavriIdentityRealm::onSocialManagerUserInfoReceived" << user << user->getUid()
             << user->getDisplayName() << user->getSipURI();

    for (TavriIdentityRealmUser *other : qAsConst(replaced)) {
        // Whatever other keys still lead to it go with it.
        removeEntriesPointingTo(m_usersByURI, other);
        removeEntriesPointingTo(m_usersByUID, other);
        removeEntriesPointingTo(m_usersByUName, other);
        delete other;
    }
}

void TavriIdentityRealm::onSocialManagerUserPictureUpdated(const QString &userURI, const QString &userPictureURI)
{
    if (TavriIdentityRealmUser *user = m_usersByURI.value(userURI))
        user->setProfileImageURI(userPictureURI);
    else
        qDebug() << "TavriIdentityRealm::onSocialManagerUserPictureUpdated"
                 << "no user" << userURI;
}

void TavriIdentityRealm::onVoiceManagerPresenceUpdateReceived(const QString &userURI, int presenceState,
                                                              const QString &presenceMessage)
{
    Tavri::RealmUserInterface *realmUser = requestUserInfoUpdateByURI(userURI);
    auto *user = realmUser ? qobject_cast<TavriIdentityRealmUser *>(realmUser->getQObject()) : nullptr;
    if (!user)
        return;
    // The voice network's buddy presence: 2 available, 1 and 5 away, 0 (and
    // anything unknown) offline.
    Tavri::RealmUserInterface::PresenceState state = Tavri::RealmUserInterface::Offline;
    if (presenceState == 2)
        state = Tavri::RealmUserInterface::Online;
    else if (presenceState == 1 || presenceState == 5)
        state = Tavri::RealmUserInterface::Away;
    user->setPresenceState(state, true);
    if (state == Tavri::RealmUserInterface::Offline)
        user->setPresenceMessage(QString(), true);
    else if (!presenceMessage.isEmpty())
        user->setPresenceMessage(presenceMessage, true);
}
