// LocalUser: the signed-in user - the one instance, the sign-in state machine
// and the reconnect, the identity and its profile, and the joined conversations.

#include "localuser.h"

#include "conversation.h"
#include "identityrealmmanager.h"
#include "localuserconstants.h"
#include "notificationlist.h"
#include "socialmanager.h"
#include "storagemanager.h"
#include "tavriidentityrealm.h"
#include "tavriidentityrealmuser.h"
#include "tavrisharedidentityrealmmanager.h"
#include "voicemanager.h"

#include <QDebug>
#include <QTimerEvent>
#include <cmath>

namespace {

LocalUser *s_localUser = nullptr;

// Reconnect attempts in one series, and the first delay of a series.
constexpr int kMaxRetries = 3;
constexpr int kFirstRetryDelayMs = 5000;

const QString kAccessibilityHelpURL = QStringLiteral("https://www.w3.org/WAI/people-use-web/");

} // namespace

LocalUser *LocalUser::getLocalUser(QObject *parent)
{
    if (!s_localUser)
        new LocalUser(parent);
    return s_localUser;
}

LocalUser::LocalUser(QObject *parent)
    : QObject(parent)
    , m_accessibilityHelpURL(kAccessibilityHelpURL)
{
    // Code running inside the constructor already finds the instance.
    s_localUser = this;
    // For queued connections and signal recorders.
    qRegisterMetaType<LocalUser::LoginState>("LocalUser::LoginState");
    if (VoiceManager *voice = VoiceManager::getInstance()) {
        connect(voice, &VoiceManager::vadPropertiesReceived, this, &LocalUser::onVADPropertiesReceived);
        connect(voice, &VoiceManager::keyEvent, this, &LocalUser::onNamedKeyMouseEvent);
        connect(voice, &VoiceManager::micLevelChanged, this, &LocalUser::onVoiceVolumeAdjustChanged);
        connect(voice, &VoiceManager::speakerLevelChanged, this, &LocalUser::onVoiceSpeakerVolumeAdjustChanged);
        connect(voice, &VoiceManager::sessionReallyConnectedChanged, this, &LocalUser::onSessionReallyConnectedChanged);
        connect(voice, &VoiceManager::sessionConnectionLost, this, &LocalUser::onSessionConnectionLost);
    }
    connect(&m_notificationPollTimer, &QTimer::timeout, this, &LocalUser::onPollForNotifications);
    connect(&m_idleHandler, &IdleHandler::away, this, &LocalUser::onIdleTimeout);
    connect(&m_idleHandler, &IdleHandler::online, this, &LocalUser::onIdleReturned);
    connect(TavriSharedIdentityRealmManager::getInstance(), &TavriSharedIdentityRealmManager::loginStateChange, this,
            &LocalUser::onSharedIdentityRealmLoginStateChanged);
    // The conversations every realm lists for the user, and the permanent
    // channels among them for the channel tree.
    m_permanentConversations = new PermanentConversationList(&m_conversations);
    IdentityRealmManager *realms = IdentityRealmManager::getInstance();
    connect(realms, &IdentityRealmManager::conversationListEntryAdded, &m_conversations,
            &ConversationList::onConversationListEntryAdded);
    connect(realms, &IdentityRealmManager::conversationListEntryRemoved, &m_conversations,
            &ConversationList::onConversationListEntryRemoved);
    connect(realms, &IdentityRealmManager::conversationJoined, this, &LocalUser::onConversationJoined);
    connect(realms, &IdentityRealmManager::conversationDisconnected, this, &LocalUser::onConversationDisconnected);
    connect(realms, &IdentityRealmManager::conversationPasswordRequired, this,
            &LocalUser::onConversationPasswordRequired);
    TavriSharedIdentityRealmManager *sharedRealms = TavriSharedIdentityRealmManager::getInstance();
    connect(sharedRealms, &TavriSharedIdentityRealmManager::conversationListEntryAdded, &m_conversations,
            &ConversationList::onConversationListEntryAdded);
    connect(sharedRealms, &TavriSharedIdentityRealmManager::conversationListEntryRemoved, &m_conversations,
            &ConversationList::onConversationListEntryRemoved);
    // Stays in joined conversations and their chat logs, kept across sign-ins.
    m_recentConversations = new RecentConversations(this);
    // The groups follow the realms' rosters before the friends list does, so
    // that whoever hears of a new friend from the list finds it grouped.
    m_contactGroups = new ContactGroupList(this);
    m_contactList = new ContactList(this);
    m_contactList->followIdentityRealms();
    m_notificationList = new NotificationList(this);
    if (QSocialManager *socialManager = QSocialManager::getInstance()) {
        connect(socialManager, &QSocialManager::notificationReceived, m_notificationList,
                &NotificationList::onNotificationReceived);
        connect(socialManager, &QSocialManager::defaultChannelReceived, this, &LocalUser::onDefaultChannelReceived);
    }
    connect(m_notificationList, &NotificationList::notificationAdded, this, &LocalUser::onNotificationAdded);
}

LocalUser::~LocalUser()
{
    qDebug() << "~LocalUser() - begin";
    if (VoiceManager *voice = VoiceManager::getInstance())
        disconnect(voice, nullptr, this, nullptr);
    disconnect(&m_idleHandler, nullptr, this, nullptr);
    disconnect(&m_notificationPollTimer, nullptr, this, nullptr);
    m_notificationPollTimer.stop();
    killRetryTimer();
    m_idleHandler.stop();
    if (QSocialManager *socialManager = QSocialManager::getInstance())
        disconnect(socialManager, nullptr, m_notificationList, nullptr);
    disconnect(m_notificationList, nullptr, this, nullptr);
    m_notificationList->clear();
    delete m_notificationList;
    m_notificationList = nullptr;
    if (s_localUser == this)
        s_localUser = nullptr;
    qDebug() << "~LocalUser() - end";
}

// --- Login state --------------------------------------------------------------

QList<TavriSharedIdentityRealm *> LocalUser::sharedRealms()
{
    QList<TavriSharedIdentityRealm *> realms;
    const QList<Tavri::IdentityRealmInterface *> interfaces =
        TavriSharedIdentityRealmManager::getInstance()->getRealms();
    for (Tavri::IdentityRealmInterface *realm : interfaces) {
        if (auto *shared = qobject_cast<TavriSharedIdentityRealm *>(realm ? realm->realmObject() : nullptr))
            realms.append(shared);
    }
    return realms;
}

LocalUser::LoginState LocalUser::getLoginState() const
{
    if (m_identity)
        return m_loginState;
    // Without a built-in identity an external realm's progress counts; the
    // own state is never lowered.
    int state = m_loginState;
    for (TavriSharedIdentityRealm *realm : sharedRealms()) {
        const int realmState = realm->getLoginState();
        if (realmState >= LoggingIn && realmState <= LoggedIn && state < realmState)
            state = realmState;
    }
    return static_cast<LoginState>(state);
}

void LocalUser::setLoginState(LoginState state, const QString &reason)
{
    qDebug() << "LocalUser login state" << m_loginState << "->" << state << reason;
    m_loginState = state;
    emit loginStateChanged(state, reason);
}

void LocalUser::requestLogin(const QString &username, const QString &password, bool savePassword)
{
    qDebug().noquote() << "Login requested for LocalUser as " << username;
    if (m_loginState == LoggingIn || m_loginState == LoggingInVoice || m_loginState == LoggedIn)
        return;

    m_username = username;
    m_password = password;
    StorageManager *storage = StorageManager::getInstance();
    storage->setUsername(username);
    if (savePassword)
        storage->setPassword(password);

    if (QSocialManager *social = QSocialManager::getInstance())
        social->requestLogin(username, password);
    else
        qWarning() << "LocalUser::requestLogin"
                   << "no web client to sign in with";
    setLoginState(LoggingIn, QString());
}

void LocalUser::onSocialLoginSuccess(const QString &sipURI, const QString &, const QString &, const QString &,
                                     const QString &, const QString &, const QString &, const QString &,
                                     const QString &)
{
    qDebug() << "LocalUser::onSocialLoginSuccess" << sipURI;
    Tavri::RealmUserInterface *user = TavriIdentityRealm::getInstance()->requestUserInfoUpdateByURI(sipURI);
    setIdentity(qobject_cast<TavriIdentityRealmUser *>(user ? user->getQObject() : nullptr));

    setLoginState(LoggingInVoice, QString());

    if (m_identity)
        StorageManager::getInstance()->openDatabase(m_identity->getSipURI());
    if (QSocialManager *social = QSocialManager::getInstance()) {
        social->requestChannelsOwned();
        social->requestChannelFavoritesList();
    }
    // Stored records are read as the user's; without an identity there is
    // no user to read them for.
    if (m_identity)
        getNotificationList(true);
    loadUserSettings();
    // The choice is the signed-in user's own: the user's settings are open
    // only from here on.
    m_contactList->setShowOfflineContacts(
        StorageManager::getInstance()->getSettingsValue(StorageManager::SettingsKeyShowOfflineFriends).toBool());
    m_recentConversations->refresh();
}

void LocalUser::onVoiceLoggedIn()
{
    setLoginState(LoggedIn, QString());
    StorageManager *storage = StorageManager::getInstance();
    int presence = storage->getSettingsValue(StorageManager::SettingsKeyPresenceStatusLastSelected).toInt();
    if (presence < Tavri::RealmUserInterface::PresenceUnknown || presence > Tavri::RealmUserInterface::InGame) {
        qWarning() << "Stored presence" << presence << "is not a presence state, signing in as Online";
        presence = kDefaultPresence;
    }
    setPresenceState(presence, false);
    m_idleHandler.setInterval(storage->getSettingsValue(StorageManager::SettingsKeyIdleTimeout).toInt());
    m_idleHandler.start();
    m_isIdle = false;
    emit isIdleChanged(false);
    if (m_retryTimerId) {
        killTimer(m_retryTimerId);
        m_retryTimerId = 0;
        m_retryCount = 0;
    }
    rejoinChannels();
}

bool LocalUser::isRejoinPending(const QString &sipURI) const
{
    const QString uri = sipURI.toLower();
    if (uri.isEmpty())
        return false;
    for (const auto &channel : m_channelsToRejoin)
        if (channel.first.toLower() == uri)
            return true;
    return m_rejoinsUnderway.contains(uri) || m_rejoinFailedURIs.contains(uri);
}

void LocalUser::noteChannelToRejoin(Conversation *conversation)
{
    const QString sipURI = conversation->getSipURI();
    if (!sipURI.startsWith(QLatin1String("sip:confctl-")))
        return;
    // A channel noted already (a join still underway from an earlier loss)
    // may have had its text typed since.
    if (!conversation->getDraft().isEmpty())
        m_rejoinDrafts.insert(sipURI.toLower(), conversation->getDraft());
    if (isRejoinPending(sipURI))
        return;
    // The channels are the signed-in user's: another user signing in next
    // does not get them.
    if (m_channelsToRejoin.isEmpty())
        m_channelsToRejoinFor = m_identity ? m_identity->getSipURI() : QString();
    qDebug() << "LocalUser - channel to be joined again after the reconnect:" << sipURI;
    m_channelsToRejoin.append({sipURI, conversation->getDisplayName()});
}

void LocalUser::rememberChannelsToRejoin()
{
    // Joins still underway from an earlier loss are made again too; a second
    // loss during the series finds no conversation left, and keeps what the
    // first noted.
    for (auto it = m_rejoinsUnderway.cbegin(); it != m_rejoinsUnderway.cend(); ++it)
        m_channelsToRejoin.append({it.key(), it.value()});
    m_rejoinsUnderway.clear();
    for (int row = 0; row < m_conversations.rowCount(); ++row) {
        Conversation *conversation = m_conversations.at(row);
        if (!conversation)
            continue;
        // A join on its way when the connection went is made again as well:
        // the user asked to be in that channel.
        const Conversation::JoinState state = conversation->getJoinState();
        if (state == Conversation::Joined || state == Conversation::Joining)
            noteChannelToRejoin(conversation);
    }
    // Joins on their way are not listed yet.
    if (TavriIdentityRealm *realm = TavriIdentityRealm::getInstance())
        for (Conversation *conversation : realm->joiningChannels())
            noteChannelToRejoin(conversation);
}

void LocalUser::onSessionConnectionLost(const QString &, const QString &sipURI)
{
    // The voice service ends each session before it reports the logout, and
    // the session's end marks its conversation left: the channel is noted
    // now, while it still shows as joined.
    if (!m_identity || !sipURI.startsWith(QLatin1String("sip:confctl-")))
        return;
    Conversation *conversation = TavriIdentityRealm::getInstance()->findConversation(sipURI);
    if (!conversation)
        return;
    const Conversation::JoinState state = conversation->getJoinState();
    if (state == Conversation::Joined || state == Conversation::Joining)
        noteChannelToRejoin(conversation);
}

void LocalUser::rejoinChannels()
{
    const QList<QPair<QString, QString>> channels = m_channelsToRejoin;
    m_channelsToRejoin.clear();
    TavriIdentityRealm *realm = TavriIdentityRealm::getInstance();
    if (channels.isEmpty() || !realm)
        return;
    if (!m_identity || m_identity->getSipURI().compare(m_channelsToRejoinFor, Qt::CaseInsensitive) != 0) {
        qDebug() << "LocalUser::rejoinChannels - another user signed in, the channels are not joined again";
        m_rejoinDrafts.clear();
        return;
    }
    qDebug() << "LocalUser::rejoinChannels - joining again after the reconnect:" << channels.size();
    // All are underway before the first look-up starts: one that settles at
    // once must not find the others missing and tell too early.
    for (const auto &channel : channels)
        m_rejoinsUnderway.insert(channel.first.toLower(), channel.second.isEmpty() ? channel.first : channel.second);
    for (const auto &channel : channels) {
        const QString uri = channel.first;
        realm->withChannelDetails(
            uri,
            [this, uri](Conversation *conversation) {
                if (!m_rejoinsUnderway.contains(uri.toLower()))
                    return;
                // The details may name the channel afresh.
                if (!conversation->getDisplayName().isEmpty())
                    m_rejoinsUnderway.insert(uri.toLower(), conversation->getDisplayName());
                // The window that the join opens shows the text again.
                const QString draft = m_rejoinDrafts.take(uri.toLower());
                if (!draft.isEmpty() && conversation->getDraft().isEmpty())
                    conversation->setDraft(draft);
                conversation->requestJoinConversation(QString(), false);
            },
            [this, uri](bool unreachable) {
                settleRejoin(uri,
                             unreachable ? tr("its details could not be fetched") : tr("the channel no longer exists"));
            },
            true);
    }
}

void LocalUser::settleRejoin(const QString &sipURI, const QString &why)
{
    const QString uri = sipURI.toLower();
    if (!m_rejoinsUnderway.contains(uri))
        return;
    const QString name = m_rejoinsUnderway.take(uri);
    m_rejoinDrafts.remove(uri);
    if (!why.isEmpty()) {
        qWarning() << "LocalUser - channel not joined again after the reconnect:" << sipURI << why;
        m_rejoinFailures.append(QStringLiteral("%1 (%2)").arg(name, why));
        m_rejoinFailedURIs.insert(uri);
    }
    // Told after the present signal has reached everyone else: until then
    // the channel's own notices see its failure as pending and stay quiet.
    if (m_rejoinsUnderway.isEmpty() && !m_rejoinFailures.isEmpty())
        QTimer::singleShot(0, this, &LocalUser::reportSettledRejoins);
}

void LocalUser::reportSettledRejoins()
{
    if (!m_rejoinsUnderway.isEmpty() || m_rejoinFailures.isEmpty())
        return;
    const QStringList failures = m_rejoinFailures;
    m_rejoinFailures.clear();
    m_rejoinFailedURIs.clear();
    reportChannelsLeft(failures);
}

void LocalUser::reportChannelsLeft(const QStringList &names)
{
    if (names.isEmpty())
        return;
    qWarning() << "LocalUser - channels left when the connection was lost:" << names;
    emit channelsLeftOnReconnect(names);
}

void LocalUser::onVoiceLoggedOut(const QString &reason)
{
    // A logout the user asked for keeps the credentials for the login window
    // but must not sign the user in again.
    const bool requested = m_loginState == LoggingOut;
    // With the credentials remembered the program never stops trying by
    // itself: a failure after the last step of a series waits the longest
    // back-off, and the retry after it starts a new series. Only a refused
    // password (which clears it) or the user's own logout ends the attempts.
    const bool reconnecting = !requested && !m_password.isEmpty() && !m_username.isEmpty();
    // The channels the user is in are joined again once the reconnect signs
    // in; when no reconnect follows, the user learns which were left. Rejoins
    // that failed already are told now, with the rest.
    if (reconnecting)
        rememberChannelsToRejoin();
    QStringList left = m_rejoinFailures;
    m_rejoinFailures.clear();
    m_rejoinFailedURIs.clear();
    if (!reconnecting) {
        for (auto it = m_rejoinsUnderway.cbegin(); it != m_rejoinsUnderway.cend(); ++it)
            m_channelsToRejoin.append({it.key(), it.value()});
        m_rejoinsUnderway.clear();
        for (const auto &channel : qAsConst(m_channelsToRejoin))
            left.append(channel.second.isEmpty() ? channel.first : channel.second);
        m_channelsToRejoin.clear();
        m_rejoinDrafts.clear();
    }
    if (!requested)
        reportChannelsLeft(left);
    if (reconnecting) {
        if (m_loginState != DisconnectedReconnecting)
            setLoginState(DisconnectedReconnecting, tr("Reconnecting... ") + QString::number(m_retryCount));
        if (m_retryCount >= kMaxRetries) {
            // The last attempt of the series failed: wait the longest step
            // again rather than give up, whether or not its timer still runs.
            killRetryTimer();
            m_retryTimerId = startTimer(backOffMs(kMaxRetries - 1), Qt::CoarseTimer);
        } else if (!m_retryTimerId) {
            m_retryTimerId = startTimer(kFirstRetryDelayMs, Qt::CoarseTimer);
            ++m_retryCount;
        } else {
            qDebug() << "Killing retry timer to restart timer...";
            killTimer(m_retryTimerId);
            m_retryTimerId = startTimer(retryDelayMs(), Qt::CoarseTimer);
            ++m_retryCount;
        }
    } else {
        if (m_retryTimerId) {
            qDebug() << "Killing retry timer... no more need for it";
            killTimer(m_retryTimerId);
        }
        m_retryTimerId = 0;
        m_retryCount = 0;
    }

    setPresenceState(Tavri::RealmUserInterface::Offline, false);
    m_notificationList->clear();
    // The next sign-in may be another user's, whose notifications must not
    // be asked for only above this user's highest uid.
    m_notificationList->resetLastNotificationUID();
    setLoginState(LoggedOut, reason);
    m_notificationPollTimer.stop();
    StorageManager *storage = StorageManager::getInstance();
    storage->closeDatabase();
    storage->openDatabase(QStringLiteral("DEFAULT"));
    if (QSocialManager *social = QSocialManager::getInstance())
        social->clearCredentials();
    m_conversations.leaveAll();
    for (int row = 0; row < m_conversations.rowCount(); ++row) {
        if (Conversation *conversation = m_conversations.at(row))
            conversation->stopPendingTimer();
    }
    m_conversations.clear();
    // A join on its way when the voice login went has no session to end, and
    // none comes for it now: it is over, so that it can be made again.
    if (TavriIdentityRealm *realm = TavriIdentityRealm::getInstance())
        for (Conversation *conversation : realm->joiningChannels())
            conversation->setJoinState(Conversation::NotJoined);
    if (m_identity) {
        TavriIdentityRealmUser *identity = m_identity;
        setIdentity(nullptr);
        identity->deleteLater();
    }
    m_recentConversations->clear();
    m_contactList->clear();
    if (!m_lastParticipatingURI.isEmpty()) {
        m_lastParticipatingURI.clear();
        emit lastParticipatingURIChanged(m_lastParticipatingURI);
    }
    setLastCallId(QString());
    m_idleHandler.stop();
}

void LocalUser::onSocialLoginFailed(const QString &reason)
{
    m_password.clear();
    onVoiceLoggedOut(reason);
}

void LocalUser::onSocialLoginUnreachable(const QString &reason)
{
    if (m_loginState != LoggingIn)
        return;
    onVoiceLoggedOut(reason.isEmpty() ? tr("Login timed out - check your network settings and try again later")
                                      : reason);
}

void LocalUser::onConnectorCreateFailed(const QString &message)
{
    if (m_loginState == DisconnectedReconnecting || m_loginState == Error)
        return;
    qWarning() << "Connector create failed, setting login state to error...";
    setLoginState(Error, message);
}

void LocalUser::onLogoutRequested()
{
    if (m_loginState != LoggedIn) {
        qWarning() << "m_loginState=" << int(m_loginState);
        return;
    }
    setLoginState(LoggingOut, QString());

    if (m_identity) {
        // The realm checks that it is handed the own identity, so it is asked
        // before the identity is let go. The realm keeps the object.
        TavriIdentityRealmUser *identity = m_identity;
        if (Tavri::IdentityRealmInterface *realm = identity->identityRealm())
            realm->requestLogout(identity);
        setIdentity(nullptr);
    }
    const QList<Tavri::IdentityRealmInterface *> realms = m_realmIdentities.uniqueKeys();
    for (Tavri::IdentityRealmInterface *realm : realms) {
        const QList<Tavri::RealmUserInterface *> identities = m_realmIdentities.values(realm);
        for (Tavri::RealmUserInterface *identity : identities)
            realm->requestLogout(identity);
        m_realmIdentities.remove(realm);
    }

    if (!m_lastParticipatingURI.isEmpty()) {
        m_lastParticipatingURI.clear();
        emit lastParticipatingURIChanged(m_lastParticipatingURI);
    }
    setLastCallId(QString());
    if (VoiceManager *voice = VoiceManager::getInstance())
        voice->requestLogout(QString());
}

void LocalUser::onSharedIdentityRealmLoginStateChanged(TavriSharedIdentityRealm *realm,
                                                       TavriSharedIdentityRealm::LoginState state)
{
    qDebug() << "LocalUser::onSharedIdentityRealmLoginStateChanged" << (realm ? realm->realmDisplayName() : QString())
             << int(state);
    if (!m_identity && state >= TavriSharedIdentityRealm::LoggedOut
        && state <= TavriSharedIdentityRealm::SessionGroupReady) {
        emit loginStateChanged(static_cast<LoginState>(state), QString());
    }
}

// --- Reconnect ----------------------------------------------------------------

int LocalUser::retryDelayMs() const
{
    return backOffMs(m_retryCount);
}

int LocalUser::backOffMs(int step)
{
    return static_cast<int>(std::pow(3.0f, float(step)) * 5.0f * 1000.0f);
}

void LocalUser::killRetryTimer()
{
    if (m_retryTimerId)
        killTimer(m_retryTimerId);
    m_retryTimerId = 0;
}

void LocalUser::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_retryTimerId || !m_retryTimerId) {
        QObject::timerEvent(event);
        return;
    }
    qDebug() << "Retry timer fired off... killing and proceeding...";
    killRetryTimer();
    if (m_password.isEmpty() || m_username.isEmpty())
        return;

    setLoginState(DisconnectedReconnecting, tr("Reconnecting... ") + QString::number(m_retryCount));
    requestLogin(m_username, m_password, false);
    if (m_retryCount < kMaxRetries) {
        m_retryTimerId = startTimer(retryDelayMs(), Qt::CoarseTimer);
        ++m_retryCount;
    } else {
        m_retryCount = 0;
    }
}

// --- Identity -----------------------------------------------------------------

void LocalUser::setIdentity(TavriIdentityRealmUser *identity)
{
    if (m_identity == identity)
        return;
    if (m_identity)
        disconnectIdentityRelays();
    m_identity = identity;
    if (m_identity)
        connectIdentityRelays();
    emit sipURIChanged();
    emit uuidChanged();
    emit emailChanged();
    emit displayNameChanged();
    emit profileImageURIChanged();
    emit descriptionChanged();
    emit taglineChanged();
    emit locationChanged();
}

void LocalUser::connectIdentityRelays()
{
    connect(m_identity, &TavriIdentityRealmUser::profileIconUpdated, this, &LocalUser::profileImageURIChanged);
    connect(m_identity, &TavriIdentityRealmUser::displayNameUpdated, this, &LocalUser::displayNameChanged);
    connect(m_identity, &TavriIdentityRealmUser::descriptionChanged, this, &LocalUser::descriptionChanged);
    connect(m_identity, &TavriIdentityRealmUser::taglineChanged, this, &LocalUser::taglineChanged);
    connect(m_identity, &TavriIdentityRealmUser::locationChanged, this, &LocalUser::locationChanged);
    connect(m_identity, &TavriIdentityRealmUser::presenceUpdated, this, &LocalUser::onIdentityPresenceUpdated);
    // The realm owns the identity; forget it when it goes.
    connect(m_identity, &TavriIdentityRealmUser::destroying, this, &LocalUser::onIdentityDestroying);
}

void LocalUser::disconnectIdentityRelays()
{
    disconnect(m_identity, nullptr, this, nullptr);
}

void LocalUser::onIdentityDestroying()
{
    m_identity = nullptr;
}

void LocalUser::onIdentityPresenceUpdated()
{
    emit presenceStateChanged(TavriIdentityRealmUser::PresenceState(getPresenceStateValue()));
    emit presenceMessageChanged();
}

Tavri::RealmUserInterface *LocalUser::getLocalUserIdentity(Tavri::IdentityRealmInterface *realm) const
{
    if (!realm)
        return nullptr;
    if (realm == static_cast<Tavri::IdentityRealmInterface *>(TavriIdentityRealm::getInstance()))
        return m_identity;
    if (auto *shared = qobject_cast<TavriSharedIdentityRealm *>(realm->realmObject())) {
        if (!shared->getUserDisplayName().isEmpty() && !shared->getSessionGroupHandle().isEmpty())
            return shared->getRealmUser(shared->getUserDisplayName());
    }
    return m_realmIdentities.value(realm, nullptr);
}

bool LocalUser::isLocalUserIdentity(Tavri::RealmUserInterface *identity) const
{
    return identity == static_cast<Tavri::RealmUserInterface *>(m_identity);
}

QString LocalUser::getSipURI() const
{
    return m_identity ? m_identity->getSipURI() : QString();
}

QString LocalUser::getDisplayName() const
{
    if (m_identity)
        return m_identity->getDisplayName();
    for (TavriSharedIdentityRealm *realm : sharedRealms()) {
        if (realm->getLoginState() != TavriSharedIdentityRealm::SessionGroupReady)
            continue;
        const QString name = realm->realmDisplayName() + QStringLiteral("//") + realm->getUserDisplayName();
        if (!name.isEmpty())
            return name;
    }
    return QString();
}

QUrl LocalUser::getProfileImageURI() const
{
    if (m_identity)
        return m_identity->getProfileImageURI();
    for (TavriSharedIdentityRealm *realm : sharedRealms()) {
        if (realm->getLoginState() != TavriSharedIdentityRealm::SessionGroupReady)
            continue;
        const QUrl icon = realm->getUserIconURL();
        if (icon.isValid() && !icon.isEmpty())
            return icon;
    }
    return QUrl();
}

Tavri::RealmUserInterface::PresenceState LocalUser::getPresenceState() const
{
    return m_identity ? m_identity->getPresenceState() : Tavri::RealmUserInterface::Offline;
}

QString LocalUser::getUserName() const
{
    return m_identity ? m_identity->getUname() : QString();
}

QString LocalUser::getCustomDisplayName() const
{
    return m_identity ? m_identity->getCustomDisplayName() : QString();
}

QString LocalUser::getUuid() const
{
    return m_identity ? m_identity->getUid() : QString();
}

QString LocalUser::getEmail() const
{
    return m_identity ? m_identity->getEmail() : QString();
}

QString LocalUser::getDescription() const
{
    return m_identity ? m_identity->getDescription() : QString();
}

void LocalUser::setDescription(const QString &description)
{
    if (m_identity)
        m_identity->setDescription(description);
}

QString LocalUser::getTagline() const
{
    return m_identity ? m_identity->getTagline() : QString();
}

void LocalUser::setTagline(const QString &tagline)
{
    if (m_identity)
        m_identity->setTagline(tagline);
}

QString LocalUser::getLocation() const
{
    return m_identity ? m_identity->getLocation() : QString();
}

void LocalUser::setLocation(const QString &location)
{
    if (m_identity)
        m_identity->setLocation(location);
}

// --- Conversation tracking ----------------------------------------------------

void LocalUser::setLastCallId(const QString &callId)
{
    if (m_lastCallId == callId)
        return;
    m_lastCallId = callId;
    emit lastCallIdChanged();
}

QStringList LocalUser::getParticipatingURIs() const
{
    QStringList uris;
    for (int row = 0; row < m_conversations.count(); ++row) {
        Conversation *conversation = m_conversations.at(row);
        if (!conversation || !conversation->getIsJoined())
            continue;
        const QString transition = conversation->getTransitionSipURI();
        uris.append(transition.isEmpty() ? conversation->getSipURI() : transition);
    }
    return uris;
}

void LocalUser::onConversationJoined(Tavri::IdentityRealmInterface *realm, const QString &conversationID)
{
    if (realm != static_cast<Tavri::IdentityRealmInterface *>(TavriIdentityRealm::getInstance()))
        return;
    settleRejoin(conversationID, QString());
    emit participatingURIsChanged(getParticipatingURIs());
}

void LocalUser::onConversationPasswordRequired(Tavri::IdentityRealmInterface *realm, const QString &conversationID)
{
    // The password window asks the user: the rejoin is the user's from here.
    if (realm == static_cast<Tavri::IdentityRealmInterface *>(TavriIdentityRealm::getInstance()))
        settleRejoin(conversationID, QString());
}

void LocalUser::onConversationDisconnected(Tavri::IdentityRealmInterface *realm, const QString &conversationID,
                                           Tavri::IdentityRealmInterface::ConversationDisconnectReasonCode reasonCode,
                                           const QString &reason)
{
    TavriIdentityRealm *builtIn = TavriIdentityRealm::getInstance();
    if (realm != static_cast<Tavri::IdentityRealmInterface *>(builtIn))
        return;
    if (m_rejoinsUnderway.contains(conversationID.toLower())) {
        QString why;
        if (reasonCode == Tavri::IdentityRealmInterface::DisconnectReasonAccessDenied)
            why = tr("access denied");
        else if (!reason.isEmpty() && reason != QLatin1String("<unknown>"))
            why = reason;
        else
            why = tr("the join failed");
        settleRejoin(conversationID, why);
    }
    emit participatingURIsChanged(getParticipatingURIs());
    Conversation *conversation = conversationID.isEmpty() ? nullptr : builtIn->getConversation(conversationID);
    if (!conversation || conversation->getSipURI() == m_lastParticipatingURI)
        return;
    m_lastParticipatingURI = conversation->getSipURI();
    emit lastParticipatingURIChanged(m_lastParticipatingURI);
}

void LocalUser::onSessionReallyConnectedChanged()
{
    VoiceManager *voice = VoiceManager::getInstance();
    int count = 0;
    if (voice) {
        const QSet<QString> sessions = voice->knownSessions();
        for (const QString &handle : sessions)
            if (voice->getUriBySessionHandle(handle).startsWith(QLatin1String("sip:confctl-")))
                ++count;
    }
    m_channelSessionCount = count;
    emit isInChannelChanged(count != 0);
}
