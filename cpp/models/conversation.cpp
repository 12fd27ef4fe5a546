// Conversation: construction, its attributes, the join and voice state, and what
// the user does in it (voice, muting, leaving, typing, sending a line).

#include "conversation.h"

#include "conversationconstants.h"
#include "conversationlist.h"
#include "localuser.h"
#include "namedconnection.h"
#include "permanentconversationjsonreplyhandler.h"
#include "recentconversations.h"
#include "reportassertionfailure.h"
#include "shellrequests.h"
#include "socialmanager.h"
#include "storagemanager.h"
#include "tavriidentityrealm.h"
#include "tavriidentityrealmuser.h"
#include "voicemanager.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QRegularExpression>
#include <QScopedValueRollback>

namespace {

// At most this many conferences with voice at once.
const int kMaxJoinedChannels = 6;

// Every conversation in being (GUI thread only), for a change of language.
QList<Conversation *> &liveConversations()
{
    static QList<Conversation *> conversations;
    return conversations;
}

} // namespace

Conversation::Conversation(Tavri::IdentityRealmInterface *realm, const QString &conversationID,
                           const QString &displayName, QObject *parent, VoiceState voiceState, JoinState joinState,
                           const QString &ostrelSessionHandle, const QString &sipURI)
    : QObject(parent)
    , m_conversationID(conversationID)
    , m_displayName(displayName)
    , m_voiceState(voiceState)
    , m_joinState(joinState)
    , m_participants(this)
    , m_chatMessages(this)
    , m_ostrelSessionHandle(ostrelSessionHandle)
    , m_sipURI(sipURI)
    , m_realm(realm)
    , m_moderators(this)
    , m_members(this)
    , m_banned(this)
{
    if (isBuiltInRealm())
        m_chatTransportType = OstrelSDK;
    else if (m_realm && m_realm->realmFlagA())
        m_chatTransportType = XMPP;
    else
        m_chatTransportType = Other;
    if (m_sipURI.isEmpty() && isBuiltInRealm())
        m_sipURI = m_conversationID;
    initialize();
}

Conversation::Conversation(const QString &displayName, const QString &sipURI, const QString &channelUID,
                           QObject *parent, const QString &ostrelSessionHandle)
    : QObject(parent)
    , m_conversationID(sipURI)
    , m_displayName(displayName)
    , m_participants(this)
    , m_chatMessages(this)
    , m_chatTransportType(OstrelSDK)
    , m_ostrelSessionHandle(ostrelSessionHandle)
    , m_sipURI(sipURI)
    , m_realm(TavriIdentityRealm::getInstance())
    , m_channelUID(channelUID)
    , m_moderators(this)
    , m_members(this)
    , m_banned(this)
{
    const bool hasSession = !ostrelSessionHandle.isEmpty();
    m_joinState = hasSession ? Joined : NotJoined;
    m_voiceState = hasSession && !sipURI.startsWith(kPrivatePrefix) ? VoiceEnabled : VoiceDisabled;
    initialize();
}

Conversation::Conversation()
    : m_participants(this)
    , m_chatMessages(this)
    , m_moderators(this)
    , m_members(this)
    , m_banned(this)
{
    qDebug() << "Conversation() should only be used for enum access by QML";
}

void Conversation::initialize()
{
    liveConversations().append(this);
    m_adHoc = m_sipURI.startsWith(kAdHocPrefix);
    m_familyTree = new ConversationList(this);

    if (m_sipURI.startsWith(kPrivatePrefix))
        connectRemoteUser();

    if (m_realm) {
        QObject *realm = m_realm->realmObject();
        connectNamed(realm, SIGNAL(conversationPasswordRequired(QString, QString)), this,
                     SLOT(onConversationPasswordRequired(QString, QString)));
        connectNamed(realm, SIGNAL(conversationParticipantAdded(QString, QString)), this,
                     SLOT(onConversationParticipantAdded(QString, QString)));
        connectNamed(realm, SIGNAL(conversationParticipantIsTypingChanged(QString, QString, bool)), this,
                     SLOT(onConversationParticipantIsTypingChanged(QString, QString, bool)));
        connectNamed(realm,
                     SIGNAL(conversationParticipantRemoved(
                         QString, QString, Tavri::IdentityRealmInterface::ConversationDisconnectReasonCode, QString)),
                     this,
                     SLOT(onConversationParticipantRemoved(
                         QString, QString, Tavri::IdentityRealmInterface::ConversationDisconnectReasonCode, QString)));
        connectNamed(realm,
                     SIGNAL(conversationDisconnected(
                         QString, QString, Tavri::IdentityRealmInterface::ConversationDisconnectReasonCode, QString)),
                     this,
                     SLOT(onConversationDisconnected(
                         QString, QString, Tavri::IdentityRealmInterface::ConversationDisconnectReasonCode, QString)));
        connectNamed(realm, SIGNAL(destroying()), this, SLOT(onIdentityRealmDestroying()));
        connectNamed(realm, SIGNAL(textMessageReceived(QString, QString, QString, QString, QDateTime)), &m_chatMessages,
                     SLOT(onConversationTextMessageReceived(QString, QString, QString, QString, QDateTime)));
    }
    connect(this, &Conversation::joinStateChanged, this, &Conversation::onJoinStateChanged);
    connect(&m_moderators, &RealmIdentityList::realmIdentityAdded, this, &Conversation::onModeratorsRealmIdentityAdded);
    connect(&m_moderators, &RealmIdentityList::realmIdentityRemoved, this,
            &Conversation::onModeratorsRealmIdentityRemoved);
    connect(&m_participants, &ConversationParticipantList::participantCountChanged, this,
            &Conversation::onConversationParticipantCountChanged);
    // A group chat's window is titled by the people in it, who come (and
    // go) after the window opens, and a private chat's by the peer, whose
    // name may come after it opens; other titles are set once.
    connect(this, &Conversation::displayNameChanged, this, [this] {
        if (m_adHoc || m_sipURI.startsWith(kPrivatePrefix))
            m_windows.updateConversationWindowTitle();
    });
    if (VoiceManager *voice = VoiceManager::getInstance())
        followUserLists(voice);
}

Conversation::~Conversation()
{
    liveConversations().removeOne(this);
    qDebug() << "Conversation::~Conversation" << this;
    requestLeaveConversation(true);
    setJoinState(NotJoined);
    setVoiceState(VoiceDisabled);

    if (VoiceManager::getInstance()) {
        terminateSession(m_ostrelSessionHandle);
        terminateSession(m_legacyOstrelSessionHandle);
    }
    unfileForUserLists();

    // The windows have no parent: without this they would outlive us.
    m_windows.releaseAll();

    emit destroying();

    stopTimer(m_statsTimerId);
    stopTimer(m_participantRefreshTimerId);
    stopTimer(m_voiceRequestAckTimerId);
    stopTimer(m_multiPartyAckTimerId);
    for (auto it = m_inviteAckTimers.cbegin(); it != m_inviteAckTimers.cend(); ++it)
        killTimer(it.key());
    m_inviteAckTimers.clear();
    for (auto it = m_permanentTransitionAckTimers.cbegin(); it != m_permanentTransitionAckTimers.cend(); ++it)
        killTimer(it.key());
    m_permanentTransitionAckTimers.clear();
    m_participants.clear();
    m_chatMessages.clear();
    disconnectRealm();
    disconnectRemoteUser();
    if (m_owner)
        disconnect(m_owner, nullptr, this, nullptr);
    if (m_parent)
        disconnect(m_parent, nullptr, this, nullptr);

    if (m_familyTree) {
        m_familyTree->clear();
        delete m_familyTree;
        m_familyTree = nullptr;
    }
}

QString Conversation::echoChannelURI()
{
    static const QString uri =
        QStringLiteral("sip:confctl-2@")
        + (VoiceManager::getInstance() ? VoiceManager::getInstance()->domain() : VoiceManager::defaultDomain(false));
    return uri;
}

QString Conversation::createEphemeralURI()
{
    TavriIdentityRealmUser *identity = LocalUser::getLocalUser()->tavriidentity();
    const QString seed = (identity ? identity->getSipURI() : QString()) + QLatin1Char(':')
                         + QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char(':') + getDisplayName();
    QString id = QString::fromLatin1(QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Md5).toHex());
    id.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]")));
    if (id.isEmpty()) {
        qWarning() << "Conversation::createEphemeralURI"
                   << "problem generating ephemeral, creating fallback" << getDisplayName();
        id = QString::number(QDateTime::currentMSecsSinceEpoch());
    }
    VoiceManager *voice = VoiceManager::getInstance();
    const QString domain = voice ? voice->domain() : VoiceManager::defaultDomain(false);
    return (QString(kAdHocPrefix) + id + QLatin1Char('@') + domain).toLower();
}

QString Conversation::settingsKey() const
{
    // A "/" in an id makes the settings store file the key in nested groups;
    // reading with the same key finds it there again.
    if (isBuiltInRealm() || !m_realm)
        return m_conversationID;
    return m_realm->realmID() + QLatin1Char(':') + m_conversationID;
}

void Conversation::resetInternals()
{
    if (!m_sipURI.startsWith(kPermanentPrefix))
        setVoiceState(VoiceDisabled);
    if (m_sipURI.startsWith(kAdHocPrefix)) {
        if (m_transitionSipURI.startsWith(kPeerToPeerPrefix)) {
            setSipURI(m_transitionSipURI);
            setTransitionSipURI(QString());
        } else {
            setSipURI(QString());
        }
    }
    if (!m_windows.conversationWindow())
        return;
    if (m_keepWindowOnReset) {
        m_participants.clear();
        return;
    }
    if (m_sipURI.startsWith(kPrivatePrefix))
        disconnectRemoteUser();
    m_windows.detachConversationWindow();
    m_participants.clear();
    m_chatMessages.clear();
    setDraft(QString());
    // A new window is made for the next stay.
    m_windows.dropConversationWindow();
}

QString Conversation::getRealmID() const
{
    return m_realm ? m_realm->realmID() : QString();
}

QString Conversation::getRealmDisplayName() const
{
    return m_realm ? m_realm->realmDisplayName() : QString();
}

QString Conversation::getDisplayName() const
{
    if (!m_adHoc)
        return m_displayName;
    LocalUser *localUser = LocalUser::getLocalUser();
    // Three names settle the title, and present rows come first: the scan
    // stops there instead of visiting every row of a large chat.
    QStringList names;
    // Walked as a constant list: walking the returned copy itself would
    // copy every row first.
    const QList<ConversationParticipant *> participants = m_participants.getParticipants();
    for (ConversationParticipant *participant : participants) {
        Tavri::RealmUserInterface *identity = participant->getIdentity();
        // A name not known yet is left out until it comes.
        if (participant->getInvitedState() == ConversationParticipant::Present && identity
            && !localUser->isLocalUserIdentity(identity) && !identity->getDisplayName().isEmpty())
            names.append(identity->getDisplayName());
        if (names.size() > 2)
            break;
    }
    return groupChatTitle(names, m_participants.rowCount() - 1);
}

QString Conversation::groupChatTitle(const QStringList &names, int others)
{
    if (names.isEmpty())
        return tr("Open private chat");
    if (names.size() > 2)
        return tr("Open private chat w/ %1 others").arg(others);
    return tr("Open private chat w/ %1").arg(names.join(QLatin1Char(',')));
}

void Conversation::participantDisplayNameChanged()
{
    // A group chat is named after its participants, whose names may come in
    // after they do (an invitee learns them as it joins).
    if (m_adHoc)
        emit displayNameChanged(getDisplayName());
}

bool Conversation::getIsJoined() const
{
    // The join state first: every voice update of a joined channel asks.
    return m_joinState == Joined || (m_sipURI.startsWith(kPrivatePrefix) && m_windows.conversationWindow());
}

QString Conversation::getOstrelSessionHandle(bool orTransition) const
{
    if (orTransition && m_ostrelSessionHandle.isEmpty())
        return m_transitionOstrelSessionHandle;
    return m_ostrelSessionHandle;
}

bool Conversation::getLocalAudioEnabled() const
{
    LocalUser *localUser = LocalUser::getLocalUser();
    for (ConversationParticipant *participant : m_participants.getParticipants())
        if (participant->getIdentity() && localUser->isLocalUserIdentity(participant->getIdentity()))
            return participant->getVoiceEnabled();
    return false;
}

bool Conversation::getIsPrivate() const
{
    return !m_sipURI.isEmpty() && m_sipURI.startsWith(kPrivatePrefix);
}

bool Conversation::getIsOwned() const
{
    return m_owner && LocalUser::getLocalUser()->isLocalUserIdentity(m_owner);
}

QString Conversation::getParentURI() const
{
    return m_parent ? m_parent->getSipURI() : QString();
}

QString Conversation::getOwnerURI() const
{
    return m_owner ? m_owner->getSipURI() : QString();
}

QString Conversation::getOwnerUID() const
{
    return m_owner ? m_owner->getUid() : QString();
}

QString Conversation::getMessage() const
{
    return m_message.isNull() ? QString("") : m_message;
}

int Conversation::getDepth() const
{
    // setParentConversation keeps the chain free of cycles.
    return m_parent ? m_parent->getDepth() + 1 : 0;
}

bool Conversation::getLocalUserIsModerator()
{
    TavriIdentityRealmUser *localUserIdentity = LocalUser::getLocalUser()->tavriidentity();
    if (!TAVRI_CHECK(localUserIdentity))
        return false;
    if (getIsOwned())
        return true;
    const QString uid = localUserIdentity->getUid();
    for (Tavri::RealmUserInterface *moderator : m_moderators.getIdentityList()) {
        if (moderator->identityRealm() && qobject_cast<TavriIdentityRealm *>(moderator->identityRealm()->realmObject())
            && moderator->getUid() == uid)
            return true;
    }
    if (m_moderators.getIdentityList().isEmpty() && m_accessType == InvitationOnly)
        getModerators(true);
    return false;
}

bool Conversation::hasPermanentChannelURI() const
{
    return m_sipURI.startsWith(kPermanentPrefix) && !m_sipURI.startsWith(kAdHocPrefix);
}

RealmIdentityList *Conversation::getMembers(bool refresh)
{
    if (!refresh && m_membersFetched)
        return &m_members;
    if (hasPermanentChannelURI())
        if (VoiceManager *voice = VoiceManager::getInstance())
            voice->requestChannelAclList(m_sipURI);
    m_membersFetched = true;
    return &m_members;
}

RealmIdentityList *Conversation::getModerators(bool refresh)
{
    if (!refresh && m_moderatorsFetched)
        return &m_moderators;
    if (hasPermanentChannelURI())
        if (VoiceManager *voice = VoiceManager::getInstance())
            voice->requestChannelModeratorList(m_sipURI);
    m_moderatorsFetched = true;
    return &m_moderators;
}

RealmIdentityList *Conversation::getBanned(bool refresh)
{
    if (!refresh && m_bannedFetched)
        return &m_banned;
    if (hasPermanentChannelURI())
        if (VoiceManager *voice = VoiceManager::getInstance())
            voice->requestBannedUserList(m_sipURI);
    m_bannedFetched = true;
    return &m_banned;
}

ConversationList *Conversation::getFamilyTree(bool refresh)
{
    qDebug() << "Conversation::getFamilyTree" << m_displayName;
    if (refresh && m_sipURI.startsWith(kPermanentPrefix)) {
        qDebug() << "Conversation::getFamilyTree" << m_displayName << "retrieving hierarchy";
        if (QSocialManager *social = QSocialManager::getInstance())
            social->requestChannelsInHierarchy(m_hierarchyRoot, replyHandler());
    }
    qDebug() << "Conversation::getFamilyTree" << m_displayName << m_familyTree->rowCount();
    return m_familyTree;
}

bool Conversation::acceptLocalEdit(bool fromServer, const char *function)
{
    if (fromServer || m_editing)
        return true;
    reportAssertionFailure("false", __FILE__, __LINE__, function, true);
    return false;
}

void Conversation::setDisplayName(const QString &displayName, bool fromServer)
{
    if (!fromServer && !m_editing && !m_channelUID.isEmpty()) {
        reportAssertionFailure("false", __FILE__, __LINE__, "Conversation::setDisplayName", true);
        return;
    }
    if (displayName == m_displayName)
        return;
    m_displayName = displayName;
    emit displayNameChanged(getDisplayName());
}

void Conversation::setAccessType(AccessType accessType, bool fromServer)
{
    if (!acceptLocalEdit(fromServer, "Conversation::setAccessType"))
        return;
    m_accessType = accessType;
    emit accessTypeChanged(accessType);
}

void Conversation::setProfileImageURI(const QString &profileImageURI, bool fromServer)
{
    if (fromServer) {
        m_profileImageURI = profileImageURI;
        emit profileImageURIChanged(profileImageURI);
        return;
    }
    if (!isSavedChannel()) {
        // Uploaded once the channel exists.
        m_profileImageURI = profileImageURI;
        return;
    }
    // The stored picture changes when the web service has taken the file.
    if (profileImageURI == m_profileImageURI)
        return;
    if (QSocialManager *social = QSocialManager::getInstance())
        social->setChannelPicture(m_channelUID, profileImageURI, replyHandler());
}

void Conversation::setMessage(const QString &message, bool fromServer)
{
    if (!acceptLocalEdit(fromServer, "Conversation::setMessage"))
        return;
    m_message = message;
    emit messageChanged(getMessage());
    // Details that come in after the join (read again once the join made
    // the local user a member) bring the welcome text the join lacked.
    if (fromServer && m_joinState == Joined && !m_welcomeShown && !m_message.isEmpty()) {
        m_chatMessages.addWelcomeMessage(m_message);
        m_welcomeShown = true;
    }
}

void Conversation::setDescription(const QString &description, bool fromServer)
{
    if (!acceptLocalEdit(fromServer, "Conversation::setDescription"))
        return;
    m_description = description;
    emit descriptionChanged(description);
}

void Conversation::setDialinAccessCode(const QString &dialinAccessCode, bool fromServer)
{
    if (!acceptLocalEdit(fromServer, "Conversation::setDialinAccessCode"))
        return;
    m_dialinAccessCode = dialinAccessCode;
    emit dialinAccessCodeChanged(dialinAccessCode);
}

void Conversation::setLastInhabited(const QDateTime &lastInhabited, bool fromServer)
{
    if (!fromServer) {
        qWarning() << "Conversation::setLastInhabited"
                   << "not supported";
        return;
    }
    m_lastInhabited = lastInhabited;
    emit lastInhabitedChanged(lastInhabited);
}

void Conversation::setDraft(const QString &draft)
{
    if (m_draft == draft)
        return;
    m_draft = draft;
    emit draftChanged(m_draft);
}

void Conversation::setIsFavorite(bool isFavorite, bool fromServer)
{
    if (fromServer) {
        if (isFavorite != m_isFavorite) {
            m_isFavorite = isFavorite;
            emit isFavoriteChanged(isFavorite);
        }
        ConversationList *favorites = LocalUser::getLocalUser()->getConversations();
        if (m_isFavorite)
            favorites->addConversation(this);
        else if (m_joinState != Joined && !favorites->holdsRow(this))
            favorites->removeConversation(this);
        return;
    }
    // Compared with the value still on its way, so that a second click
    // before the answer asks for what the user sees.
    const bool current = m_favoriteRequestsPending > 0 ? m_requestedFavorite : m_isFavorite;
    if (isFavorite == current)
        return;
    // Only a channel known by its id is a favourite: without one the
    // server could only refuse the request.
    if (m_channelUID.isEmpty()) {
        qWarning() << "Conversation::setIsFavorite no channel id for" << getSipURI() << "- not asked";
        return;
    }
    qDebug() << "Conversation::setIsFavorite" << m_channelUID << isFavorite;
    QSocialManager *social = QSocialManager::getInstance();
    if (!social)
        return;
    m_requestedFavorite = isFavorite;
    ++m_favoriteRequestsPending;
    social->requestChangeChannelFavorite(m_channelUID, isFavorite, QString(), replyHandler());
}

void Conversation::onWebRequestFailed()
{
    m_favoriteRequestsPending = 0;
}

void Conversation::onFavoriteReply(bool ok, const QString &refusal)
{
    if (m_favoriteRequestsPending > 0)
        --m_favoriteRequestsPending;
    // Every accepted answer applies the last value asked for: the service
    // handles the changes in order, so that is where it ends.
    if (ok) {
        setIsFavorite(m_requestedFavorite, true);
        return;
    }
    // The person asked for it and sees nothing change: the window that
    // asked tells why.
    qWarning() << "Conversation::onFavoriteReply" << m_channelUID << "favourite" << m_requestedFavorite
               << "refused:" << refusal;
    emit favoriteChangeRefused(m_requestedFavorite, refusal);
}

void Conversation::setChannelUID(const QString &channelUID)
{
    if (channelUID == m_channelUID)
        return;
    m_channelUID = channelUID;
    emit channelUIDChanged(m_channelUID);
    emit isPermanentChanged(!m_channelUID.isEmpty());
    setTransitionSipURI(QString(""));
}

void Conversation::setHierarchyRoot(const QString &hierarchyRoot)
{
    if (hierarchyRoot == m_hierarchyRoot)
        return;
    m_hierarchyRoot = hierarchyRoot;
    if (m_familyTree && m_familyTree->rowCount() > 0)
        getFamilyTree(true);
}

void Conversation::setHasChildren(bool hasChildren)
{
    if (hasChildren == m_hasChildren)
        return;
    m_hasChildren = hasChildren;
    emit hasChildrenChanged(hasChildren);
}

void Conversation::setOwnerIdentity(TavriIdentityRealmUser *owner)
{
    if (m_owner) {
        disconnect(m_owner, &TavriIdentityRealmUser::destroying, this, &Conversation::onOwnerIdentityDestroying);
        disconnect(m_owner, &TavriIdentityRealmUser::sipURIChanged, this, &Conversation::onOwnerIdentityURIChanged);
        disconnect(m_owner, &TavriIdentityRealmUser::uidChanged, this, &Conversation::onOwnerIdentityUIDChanged);
        disconnect(m_owner, &TavriIdentityRealmUser::displayNameUpdated, this, &Conversation::ownerDisplayNameChanged);
    }
    m_owner = owner;
    if (m_owner) {
        connect(m_owner, &TavriIdentityRealmUser::destroying, this, &Conversation::onOwnerIdentityDestroying);
        connect(m_owner, &TavriIdentityRealmUser::sipURIChanged, this, &Conversation::onOwnerIdentityURIChanged);
        connect(m_owner, &TavriIdentityRealmUser::uidChanged, this, &Conversation::onOwnerIdentityUIDChanged);
        connect(m_owner, &TavriIdentityRealmUser::displayNameUpdated, this, &Conversation::ownerDisplayNameChanged);
    }
    emit ownerURIChanged(getOwnerURI());
    emit ownerUIDChanged(getOwnerUID());
    emit isOwnedChanged(getIsOwned());
}

void Conversation::setParentConversation(Conversation *parent)
{
    // Channel records can name a channel as its own parent, or as a child of
    // one of its descendants; taking such a parent would make the depth
    // endless.
    for (Conversation *ancestor = parent; ancestor; ancestor = ancestor->m_parent) {
        if (ancestor == this) {
            qWarning() << "Conversation::setParentConversation"
                       << "refusing parent" << parent->getSipURI() << "of" << m_sipURI
                       << ": it is this channel or one of its descendants";
            return;
        }
    }

    if (m_parent) {
        if (m_parent->m_childChannelURISet.remove(m_sipURI))
            m_parent->m_childChannelURIs.removeAll(m_sipURI);
        emit m_parent->childChannelURIsChanged(m_parent->m_childChannelURIs);
        disconnect(m_parent, &Conversation::sipURIChanged, this, &Conversation::onParentConversationSipURIChanged);
        disconnect(m_parent, &Conversation::destroying, this, &Conversation::onParentConversationDestroying);
    }
    m_parent = parent;
    emit parentURIChanged(getParentURI());
    if (m_parent) {
        if (!m_parent->m_childChannelURISet.contains(m_sipURI)) {
            m_parent->m_childChannelURISet.insert(m_sipURI);
            m_parent->m_childChannelURIs.append(m_sipURI);
        }
        emit m_parent->childChannelURIsChanged(m_parent->m_childChannelURIs);
        connect(m_parent, &Conversation::sipURIChanged, this, &Conversation::onParentConversationSipURIChanged);
        connect(m_parent, &Conversation::destroying, this, &Conversation::onParentConversationDestroying);
    }
}

void Conversation::setJoinState(JoinState state)
{
    if (state == m_joinState)
        return;
    const bool wasLeaving = m_joinState == Leaving;
    m_joinState = state;
    emit joinStateChanged(state);
    emit isJoinedChanged(getIsJoined());

    if (state == Joined)
        getFamilyTree(true);

    if (state > NotJoined) {
        qDebug() << "Conversation::setJoinState"
                 << "confirmed joining / joined, ensure window is open" << state;
        // Only a join that the person started (the move to Joining) brings
        // the window forward with the keyboard; a chat that someone else
        // starts must not take the keys from whatever the person types in.
        if (state != Leaving) {
            const QScopedValueRollback<bool> quietly(m_windows.showsQuietly(), state != Joining);
            showConversationWindow();
        }
        m_windows.closePasswordWindow();
    }

    if (state == NotJoined) {
        const bool privateChat = m_sipURI.startsWith(kPrivatePrefix) || m_transitionSipURI.startsWith(kPrivatePrefix);
        if (privateChat && !wasLeaving) {
            qDebug() << "Conversation::setJoinState"
                     << "no longer joined" << m_sipURI << m_ostrelSessionHandle;
            if (m_transitionSipURI.startsWith(kPrivatePrefix))
                setSipURI(m_transitionSipURI, false);
            setTransitionSipURI(QString());
            m_legacyOstrelSessionHandle.clear();
            // Only the private session dropped: a channel the chat was moving
            // to keeps its session, so the state is recorded, not acted on.
            recordVoiceState(VoiceDisabled);
            if (m_transitionOstrelSessionHandle.isEmpty())
                m_participants.clear();
        } else {
            qDebug() << "Conversation::setJoinState"
                     << "confirmed left channel, close window, reset internals";
            if (VoiceManager::getInstance()) {
                terminateSession(m_legacyOstrelSessionHandle);
                QString transition = m_transitionOstrelSessionHandle;
                terminateSession(transition);
                QString session = getOstrelSessionHandle(true);
                terminateSession(session);
            }
            setTransitionOstrelSessionHandle(QString());
            setOstrelSessionHandle(QString());
            if (privateChat)
                setVoiceState(VoiceDisabled);
            setTransitionSipURI(QString());
            resetInternals();
        }
    }

    if (m_sipURI.startsWith(kPermanentPrefix) && !m_realmEnding) {
        ConversationList *joined = LocalUser::getLocalUser()->getConversations();
        // A favourite, owned or opened-under-its-parent channel keeps its
        // row (and the rows under it) when it is left.
        if ((state == NotJoined || state == Leaving) && !joined->holdsRow(this))
            joined->removeConversation(this);
        else if (state == Joined)
            joined->addConversation(this);
    }

    if (state == NotJoined) {
        const QList<quint64> entries = m_joinAnnouncements.keys();
        for (quint64 entry : entries)
            dropJoinAnnouncement(entry);
    }
}

void Conversation::setVoiceState(VoiceState state)
{
    qDebug() << "Conversation::setVoiceState" << m_sipURI << state;
    if (state == m_voiceState)
        return;
    // Voice is turned off while the old state still stands: requestVoice(false)
    // does nothing once the state reads VoiceDisabled.
    if (state == VoiceDisabled && getIsJoined())
        requestVoice(false);
    if (state != VoiceDisabled)
        m_mediaOffRequested = false;
    m_voiceState = state;
    if (state == VoiceRequested && getIsJoined())
        requestVoice(true);
    emit voiceStateChanged(state);
}

void Conversation::recordVoiceState(VoiceState state)
{
    if (state == m_voiceState)
        return;
    if (state != VoiceDisabled)
        m_mediaOffRequested = false;
    m_voiceState = state;
    emit voiceStateChanged(state);
}

void Conversation::setSipURI(const QString &uri, bool fetchChannelInfo)
{
    if (uri == m_sipURI)
        return;
    const bool wasAdHoc = m_sipURI.startsWith(kAdHocPrefix);
    if (m_sipURI.startsWith(kPrivatePrefix))
        disconnectRemoteUser();
    m_sipURI = uri;
    m_adHoc = m_sipURI.startsWith(kAdHocPrefix);
    if (m_userListSerial) {
        unfileForUserLists();
        fileForUserLists();
    }
    emit sipURIChanged(uri);
    emit isPrivateChanged(getIsPrivate());
    emit displayNameChanged(getDisplayName());
    if (isBuiltInRealm()) {
        m_conversationID = uri;
        emit conversationIdChanged(m_conversationID);
    }
    if (uri.startsWith(kPrivatePrefix)) {
        connectRemoteUser();
        emit displayNameChanged(getDisplayName());
        return;
    }
    if (wasAdHoc && m_joinState == Joined) {
        if (fetchChannelInfo && isBuiltInRealm()) {
            qDebug() << "Conversation::setSipURI"
                     << "retrieving updated channel info..." << uri;
            QString liveID = uri;
            liveID.remove(kPermanentPrefix);
            liveID = liveID.section(QLatin1Char('@'), 0, 0);
            if (QSocialManager *social = QSocialManager::getInstance())
                social->requestChannelInfoWithOwnerInfoFromLiveUID(liveID, nullptr);
        }
        qDebug() << "Conversation::setSipURI"
                 << "transitioning to new channel... requesting join" << uri;
        m_legacyOstrelSessionHandle = m_ostrelSessionHandle;
        if (VoiceManager *voice = VoiceManager::getInstance())
            voice->requestJoinChannel(uri, QString(), true);
    }
}

void Conversation::setTransitionSipURI(const QString &uri)
{
    qDebug() << "Conversation::setTransitionSipURI" << m_sipURI << m_transitionSipURI << uri;
    if (uri == m_transitionSipURI)
        return;
    bool rejoin = false;
    if (!m_transitionSipURI.isEmpty() && !m_transitionOstrelSessionHandle.isEmpty() && !uri.isEmpty()
        && !m_transitionSipURI.startsWith(kPrivatePrefix)) {
        qDebug() << "Conversation::setTransitionSipURI"
                 << "terminating original session in favor of new session";
        QString handle = m_transitionOstrelSessionHandle;
        setTransitionOstrelSessionHandle(QString());
        terminateSession(handle);
        rejoin = true;
    }
    m_transitionSipURI = uri;
    emit transitionSipURIChanged(uri);
    if (rejoin) {
        qDebug() << "Conversation::setTransitionSipURI"
                 << "rejoining new transition ephemeral" << uri;
        if (VoiceManager *voice = VoiceManager::getInstance())
            voice->requestJoinChannel(uri, QString(), true);
    }
}

void Conversation::setOstrelSessionHandle(const QString &handle)
{
    qDebug() << "Conversation::setOstrelSessionHandle" << m_sipURI << m_ostrelSessionHandle << handle;
    // The converting client keeps the old session while participants still
    // have to acknowledge the move: laggards are told through it.
    if (!m_legacyOstrelSessionHandle.isEmpty() && m_permanentTransitionAckTimers.isEmpty() && !m_channelUID.isEmpty()) {
        qDebug() << "Conversation::setOstrelSessionHandle"
                 << "terminating legacy session handle from ephemeral sipURI";
        terminateSession(m_legacyOstrelSessionHandle);
    }
    m_ostrelSessionHandle = handle;
    emit ostrelSessionHandleChanged(handle);
}

void Conversation::setTransitionOstrelSessionHandle(const QString &handle)
{
    qDebug() << "Conversation::setTransitionOstrelSessionHandle" << getDisplayName() << m_transitionOstrelSessionHandle
             << handle;
    const QString old = m_transitionOstrelSessionHandle;
    m_transitionOstrelSessionHandle = handle;
    if (!handle.isEmpty() && (old.isEmpty() || m_voiceState == VoiceDisabled)) {
        LocalUser *localUser = LocalUser::getLocalUser();
        bool othersPresent = false;
        for (ConversationParticipant *participant : m_participants.getParticipants()) {
            if (localUser->isLocalUserIdentity(participant->getIdentity()))
                continue;
            othersPresent = true;
            if (participant->getVoiceEnabled()) {
                m_chatMessages.addSystemMessage(tr("You have enabled audio."));
                break;
            }
        }
        if (!othersPresent)
            m_chatMessages.addSystemMessage(tr("You have enabled audio, waiting for other participants to join..."));
    }
    if (!handle.isEmpty() && m_voiceState > VoiceDisabled)
        setVoiceState(VoiceEnabled);
}

void Conversation::requestJoinConversation(const QString &password, bool savePassword)
{
    qDebug() << "Conversation::requestJoinConversation" << m_sipURI << m_joinState;
    // A conversation left and reset has no address any more (a window that
    // still shows it, such as its details, may ask): nothing can be joined.
    if (m_sipURI.isEmpty()) {
        qDebug() << "Conversation::requestJoinConversation: no address to join";
        return;
    }
    // A conversation on its way in or already in only brings its window
    // forward. The channel limits are not asked then: they count this
    // conversation itself, so with six channels joined they would refuse a
    // request that changes nothing.
    const bool alreadyIn = m_joinState == Joining || m_joinState == Joined;
    if (!alreadyIn && m_sipURI.startsWith(kPermanentPrefix) && !channelLimitsAllowJoin())
        return;
    m_windows.closePasswordWindow();
    if (alreadyIn) {
        showConversationWindow();
        return;
    }
    if (!m_realm) {
        qWarning() << "Conversation::requestJoinConversation"
                   << "no realm for" << m_conversationID;
        return;
    }
    Tavri::RealmUserInterface *identity = LocalUser::getLocalUser()->getLocalUserIdentity(m_realm);
    if (!identity) {
        qDebug() << "Conversation::requestJoinConversation"
                 << ": not logged in";
        return;
    }

    m_participants.clear();
    StorageManager *storage = StorageManager::getInstance();
    const QString key = settingsKey() + QLatin1String("_password");
    QString joinPassword = password;
    if (!password.isEmpty()) {
        if (savePassword)
            storage->setSettingsValue(key, password, QString());
    } else {
        joinPassword = storage->getSettingsValue(key, QString()).toString();
    }
    m_typedPassword = password;
    m_passwordSent = !joinPassword.isEmpty();
    m_realm->requestJoinConversation(m_conversationID, identity->getUid(), joinPassword);
    setJoinState(Joining);
}

bool Conversation::channelLimitsAllowJoin()
{
    const int joined = joinedVoiceConversationCount();
    Conversation *echo = TavriIdentityRealm::getInstance()->getConversation(echoChannelURI());
    if (echo && echo != this && echo->getIsJoined()) {
        showAlert(tr("Cannot be in another channel while in echo channel."));
        return false;
    }
    if (echo == this && joined > 0) {
        showAlert(tr("Cannot be in echo channel while in another channel."));
        return false;
    }
    if (joined >= kMaxJoinedChannels) {
        showAlert(tr("Cannot join more than 6 channels at a time, please exit one before joining another."));
        return false;
    }
    return true;
}

int Conversation::joinedVoiceConversationCount() const
{
    return TavriIdentityRealm::getInstance()->getJoinedVoiceConversationCount();
}

void Conversation::showAlert(const QString &text)
{
    qDebug() << "Conversation::showAlert" << text;
    emit ShellRequests::instance()->alertRequested(text);
}

void Conversation::requestVoice(bool enable)
{
    qDebug() << "Conversation::requestVoice" << m_sipURI << enable;
    VoiceManager *voice = VoiceManager::getInstance();
    const QString session = getOstrelSessionHandle(true);
    if (!enable) {
        if (m_voiceState == VoiceDisabled)
            return;
        if (m_transitionOstrelSessionHandle.isEmpty()) {
            // Without a session there is no media to disconnect; a private
            // chat's own session never carries media (its voice runs on the
            // channel it moves to).
            // Asked once: the service's answer (media disconnected) turns
            // the state off without asking again.
            if (voice && !session.isEmpty() && !m_sipURI.startsWith(kPrivatePrefix) && !m_mediaOffRequested) {
                m_mediaOffRequested = true;
                voice->setSessionMediaConnected(session, false);
            }
            return;
        }
        qDebug() << "Conversation::requestVoice"
                 << "terminating previous transition session handle" << m_transitionOstrelSessionHandle;
        QString transition = m_transitionOstrelSessionHandle;
        terminateSession(transition);
        setTransitionOstrelSessionHandle(QString());
        return;
    }

    if (session.isEmpty()) {
        // No session yet: an empty text makes the realm open one.
        sendMessage(QString());
        setVoiceState(VoiceToBeRequested);
        return;
    }
    if (m_sipURI.startsWith(kPrivatePrefix)) {
        if (m_transitionSipURI.isEmpty()) {
            const QString uri = createEphemeralURI();
            setTransitionSipURI(uri);
            if (voice)
                voice->sendUserAppData(m_sipURI, QStringLiteral("rv:") + uri);
            stopTimer(m_voiceRequestAckTimerId);
            m_voiceRequestAckTimerId = startTimer(kInBandAckTimeoutMs, Qt::CoarseTimer);
        }
        if (m_transitionOstrelSessionHandle.isEmpty()) {
            // Directly: setVoiceState would ask for voice again.
            if (m_voiceState == VoiceDisabled)
                recordVoiceState(VoiceRequested);
            qDebug() << "Conversation::requestVoice"
                     << "joining transition channel" << m_transitionSipURI;
            TavriIdentityRealm *realm = TavriIdentityRealm::getInstance();
            TavriIdentityRealmUser *identity = LocalUser::getLocalUser()->tavriidentity();
            realm->requestJoinConversation(m_transitionSipURI, identity ? identity->getUid() : QString(), QString());
        }
        return;
    }
    if (m_voiceState == VoiceEnabled)
        return;
    if (voice)
        voice->setSessionMediaConnected(session, true);
}

void Conversation::muteUser(TavriIdentityRealmUser *userIdentity, bool applyGlobally)
{
    setParticipantMuted(userIdentity, true, applyGlobally);
}

void Conversation::unmuteUser(TavriIdentityRealmUser *userIdentity, bool applyGlobally)
{
    setParticipantMuted(userIdentity, false, applyGlobally);
}

void Conversation::setParticipantMuted(TavriIdentityRealmUser *userIdentity, bool mute, bool applyGlobally)
{
    if (!userIdentity) {
        reportAssertionFailure("userIdentity", __FILE__, __LINE__,
                               mute ? "Conversation::muteUser" : "Conversation::unmuteUser", true);
        return;
    }
    if (!applyGlobally) {
        setParticipantMutedForMe(userIdentity, mute);
        return;
    }
    if (!getLocalUserIsModerator()) {
        qDebug() << (mute ? "Conversation::muteUser" : "Conversation::unmuteUser")
                 << (mute ? "can't mute user for everyone, local is not at least a moderator"
                          : "can't unmute user for everyone, local is not at least a moderator");
        return;
    }
    if (VoiceManager *voice = VoiceManager::getInstance()) {
        voice->muteUserAudio(m_sipURI, userIdentity->getSipURI(), mute, QString());
        voice->muteUserText(m_sipURI, userIdentity->getSipURI(), mute, QString());
    }
    // Lifting the mute for everyone lifts the local one as well.
    if (!mute)
        setParticipantMutedForMe(userIdentity, false);
}

void Conversation::setParticipantMutedForMe(TavriIdentityRealmUser *userIdentity, bool mute)
{
    ConversationParticipant *participant = m_participants.getParticipantByUUID(userIdentity->getUid());
    if (!participant)
        return;
    const QString participantURI = participant->getParticipantURI();
    if (VoiceManager *voice = VoiceManager::getInstance()) {
        voice->setParticipantAudioMutedForMe(getOstrelSessionHandle(true), participantURI, mute);
        voice->setParticipantTextMutedForMe(getOstrelSessionHandle(true), participantURI, mute);
    }
}

void Conversation::muteAll()
{
    for (ConversationParticipant *participant : m_participants.getParticipants()) {
        if (participant->getInvitedState() != ConversationParticipant::Present)
            continue;
        if (auto *user = qobject_cast<TavriIdentityRealmUser *>(
                participant->getIdentity() ? participant->getIdentity()->getQObject() : nullptr))
            muteUser(user, true);
    }
}

void Conversation::unmuteAll()
{
    for (ConversationParticipant *participant : m_participants.getParticipants()) {
        if (participant->getInvitedState() != ConversationParticipant::Present)
            continue;
        if (auto *user = qobject_cast<TavriIdentityRealmUser *>(
                participant->getIdentity() ? participant->getIdentity()->getQObject() : nullptr))
            unmuteUser(user, true);
    }
}

void Conversation::requestLeaveConversation(bool forceClose)
{
    qDebug() << "Conversation::requestLeaveConversation" << m_sipURI;
    if (m_joinState == NotJoined || m_joinState == Leaving) {
        qDebug() << "Conversation::requestLeaveConversation"
                 << ": closing due to NotJoined";
        resetInternals();
        return;
    }
    if (!m_realm)
        return;
    Tavri::RealmUserInterface *identity = LocalUser::getLocalUser()->getLocalUserIdentity(m_realm);
    if (!identity) {
        qDebug() << "Conversation::requestLeaveConversation"
                 << ": not logged in";
        if (forceClose)
            resetInternals();
        return;
    }
    m_realm->requestLeaveConversation(m_conversationID, identity->getUid());
    qDebug() << "Conversation::requestLeaveConversation"
             << ": leaving" << forceClose;
    setJoinState(Leaving);
    if (forceClose)
        resetInternals();
}

void Conversation::setIsTyping(bool isTyping)
{
    qDebug() << "Conversation::setIsTyping" << m_sipURI << m_transitionSipURI << m_conversationID;
    if (m_realm)
        m_realm->sendIsTypingChanged(m_conversationID, isTyping);
}

QVariantList Conversation::getChatLogFileList()
{
    // The local user's list of recent stays knows the logs; without one
    // there are no logs to list.
    RecentConversations *recentConversations = LocalUser::getLocalUser()->getRecentConversations();
    return recentConversations ? recentConversations->getChatLogFileList(this) : QVariantList();
}

void Conversation::deleteSavedPassword()
{
    StorageManager::getInstance()->removeSettingsValue(settingsKey() + QLatin1String("_password"));
}

void Conversation::emitSwapping(Conversation *newReference)
{
    emit swapping(newReference);
}

void Conversation::sendMessage(const QString &message)
{
    if (!m_realm)
        return;
    if (m_realm->realmFlagA()) {
        // No realm of this program sends chat over XMPP.
        // Nothing gives a conversation an XMPP client: the text cannot go.
        qWarning() << "Conversation::sendMessage"
                   << "no XMPP client; dropped text of length" << message.size() << "for" << m_conversationID;
        return;
    }
    m_realm->sendTextMessage(m_conversationID, message);
}

bool Conversation::isBuiltInRealm() const
{
    // There is one built-in realm, so its class identifies it; this does not
    // create the realm as its accessor would.
    return m_realm && qobject_cast<TavriIdentityRealm *>(m_realm->realmObject());
}

void Conversation::connectRemoteUser()
{
    disconnectRemoteUser();
    Tavri::RealmUserInterface *user = TavriIdentityRealm::getInstance()->requestUserInfoUpdateByURI(m_sipURI);
    if (!user)
        return;
    setRemoteUserName(user->getDisplayName());
    m_remoteUser = user->getQObject();
    connectNamed(m_remoteUser, SIGNAL(displayNameUpdated(QString)), this,
                 SLOT(onRemoteUserDisplayNameChanged(QString)));
    connect(m_remoteUser, &QObject::destroyed, this, [this] { m_remoteUser = nullptr; });
}

void Conversation::setRemoteUserName(const QString &name)
{
    m_remoteUserName = name;
    m_displayName = tr("Private Chat w/ %1").arg(name);
}

void Conversation::retranslateAll()
{
    // A copy: a slot run by a changed name may end a conversation.
    const QList<QPointer<Conversation>> conversations(liveConversations().cbegin(), liveConversations().cend());
    for (const QPointer<Conversation> &conversation : conversations) {
        if (conversation)
            conversation->retranslate();
    }
}

void Conversation::retranslate()
{
    if (m_sipURI.startsWith(kPrivatePrefix) && m_remoteUser) {
        const QString before = m_displayName;
        setRemoteUserName(m_remoteUserName);
        if (m_displayName != before)
            emit displayNameChanged(m_displayName);
    }
    m_windows.updateConversationWindowTitle();
}

void Conversation::disconnectRemoteUser()
{
    if (m_remoteUser)
        disconnect(m_remoteUser, nullptr, this, nullptr);
    m_remoteUser = nullptr;
}

void Conversation::disconnectRealm()
{
    if (!m_realm)
        return;
    QObject *realm = m_realm->realmObject();
    disconnect(realm, nullptr, this, nullptr);
    disconnect(realm, nullptr, &m_chatMessages, nullptr);
}

void Conversation::terminateSession(QString &sessionHandle)
{
    if (sessionHandle.isEmpty())
        return;
    if (VoiceManager *voice = VoiceManager::getInstance())
        voice->requestTerminateSession(sessionHandle);
    sessionHandle.clear();
}

void Conversation::stopTimer(int &timerId)
{
    if (timerId != 0) {
        killTimer(timerId);
        timerId = 0;
    }
}
