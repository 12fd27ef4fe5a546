// TavriSharedIdentityRealm: its construction and teardown, the names of
// channels and users it keeps, and the realm interface. The requests waiting
// for their response are kept by TavriSharedIdentityRealmPendingRequests.

#include "tavrisharedidentityrealm.h"

#include "conversationparticipant.h"
#include "socialmanager.h"
#include "tavrisharedidentityrealminternal.h"
#include "tavrisharedidentityrealmjsonreplyhandler.h"
#include "tavrisharedidentityrealmuser.h"
#include "voicemanager.h"

#include <QDebug>
#include <QLocalServer>

TavriSharedIdentityRealm::TavriSharedIdentityRealm(const QString &requesterId, QObject *parent)
    : QObject(parent)
    , m_requesterId(requesterId)
{
}

TavriSharedIdentityRealm::TavriSharedIdentityRealm(const QString &inputPipeName, const QString &outputPipeName,
                                                   const QString &requesterId, const QString &requesterToken,
                                                   const QString &clientLibVersion, QObject *parent)
    : QObject(parent)
    , m_replyHandler(new TavriSharedIdentityRealmJsonReplyHandler(this))
    , m_inputServer(new QLocalServer(this))
    , m_outputSocket(new QLocalSocket(this))
    , m_requesterId(requesterId)
    , m_requesterToken(requesterToken)
    , m_clientLibVersion(clientLibVersion)
    , m_live(true)
{
    qRegisterMetaType<TavriSharedIdentityRealm::LoginState>();
    // The realm comes to life once the application's output pipe is there.
    connectOutputPipe(outputPipeName, 1, [this, inputPipeName] { setUpConnected(inputPipeName); });
}

void TavriSharedIdentityRealm::setUpConnected(const QString &inputPipeName)
{
    connect(m_outputSocket, &QLocalSocket::disconnected, this, &TavriSharedIdentityRealm::onPipeReadUnlock);
    connect(m_outputSocket, &QLocalSocket::errorOccurred, this, &TavriSharedIdentityRealm::onPipeWriteError);

    using Handler = TavriSharedIdentityRealmJsonReplyHandler;
    using Realm = TavriSharedIdentityRealm;
    connect(m_replyHandler, &Handler::sessionTokenReceived, this, &Realm::onSessionTokenReceived);
    connect(m_replyHandler, &Handler::realmVerified, this, &Realm::onRealmVerified);
    connect(m_replyHandler, &Handler::realmInfoReceived, this, &Realm::onRealmInfoReceived);
    connect(m_replyHandler, &Handler::loginVerified, this, &Realm::onLoginVerified);
    connect(m_replyHandler, &Handler::contactAdded, this, &Realm::onContactAdded);
    connect(m_replyHandler, &Handler::contactRemoved, this, &Realm::onContactRemoved);
    connect(m_replyHandler, &Handler::userBlocked, this, &Realm::onUserBlocked);
    connect(m_replyHandler, &Handler::userUnblocked, this, &Realm::onUserUnblocked);
    connect(m_replyHandler, &Handler::contactListReceived, this, &Realm::onContactListReceived);
    connect(m_replyHandler, &Handler::blockListReceived, this, &Realm::onBlockListReceived);
    connect(m_replyHandler, &Handler::userInfoReceived, this, &Realm::onUserInfoReceived);
    connect(m_replyHandler, &Handler::userNotFound, this, &Realm::onUserNotFound);
    connect(m_replyHandler, &Handler::channelAccessInfoReceived, this, &Realm::onChannelAccessInfoReceived);
    connect(m_replyHandler, &Handler::channelAccessDenied, this, &Realm::onChannelAccessDenied);
    connect(m_replyHandler, &Handler::nameUriMapped, this, &Realm::onNameUriMapped);
    connect(m_replyHandler, &Handler::userIconReceived, this, [this](const QString &icon) { m_userIconURL = icon; });

    listenOnInputPipe(inputPipeName);

    if (QSocialManager *social = socialManager())
        social->requestRealmVerify(m_clientLibVersion, m_requesterId, m_requesterToken, m_replyHandler);

    connectVoiceSignals();
}

void TavriSharedIdentityRealm::connectVoiceSignals()
{
    VoiceManager *voice = VoiceManager::getInstance();
    if (!voice)
        return;
    using Realm = TavriSharedIdentityRealm;
    m_voiceConnections << connect(voice, &VoiceManager::captureDeviceChanged, this, &Realm::onCaptureDeviceChanged)
                       << connect(voice, &VoiceManager::renderDeviceChanged, this, &Realm::onRenderDeviceChanged)
                       << connect(voice, &VoiceManager::keyEvent, this, &Realm::onNamedKeyEvent)
                       << connect(voice, &VoiceManager::localMicMuteChanged, this, &Realm::onLocalMuteMuteChanged)
                       << connect(voice, &VoiceManager::contactPresenceReceived, this,
                                  &Realm::onContactPresenceReceived)
                       << connect(voice, &VoiceManager::serverAppDataReceived, this,
                                  &Realm::onVoiceNetworkAppDataReceived);
}

TavriSharedIdentityRealm::~TavriSharedIdentityRealm()
{
    if (!m_live)
        return;
    qDebug() << "TavriSharedIdentityRealm::~TavriSharedIdentityRealm" << m_requesterId;
    // The output socket goes last; its end is not the application's.
    if (m_outputSocket)
        disconnect(m_outputSocket, nullptr, this, nullptr);

    const QList<TavriSharedIdentityRealmUser *> users = m_users.values();
    m_users.clear();
    qDeleteAll(users);

    for (const QString &channel : m_sessionHandlesByChannel.keys())
        emit conversationDisconnected(channel, m_userSipURI, DisconnectReasonNone, QString());
    emit destroying();

    if (VoiceManager *voice = VoiceManager::getInstance()) {
        voice->requestKeyBinding(pushToTalkBindingName(), QList<int>());
        // A realm that ends takes its user off the voice network; otherwise
        // the user would stay online until the program exits.
        if (!m_accountHandle.isEmpty()) {
            voice->closeSessionGroupHandle(m_sessionGroupHandle);
            voice->requestLogout(m_accountHandle);
        }
        for (const QMetaObject::Connection &connection : qAsConst(m_voiceConnections))
            disconnect(connection);
        disconnect(m_sessionAddedConnection);
        disconnect(m_accountHandleConnection);
        disconnect(m_sessionGroupConnection);
        disconnect(voice, nullptr, this, nullptr);
    }
    m_voiceConnections.clear();
    discardPendingRequests();
    m_inputServer->close();
    m_outputSocket->abort();
}

TavriSharedIdentityRealm::LoginState TavriSharedIdentityRealm::getLoginState() const
{
    if (m_controllerGone || m_userDisplayName.isEmpty())
        return LoggedOut;
    return m_sessionGroupHandle.isEmpty() ? LoginVerified : SessionGroupReady;
}

QString TavriSharedIdentityRealm::pushToTalkBindingName() const
{
    return QStringLiteral("%1_PTT").arg(m_requesterId);
}

QSocialManager *TavriSharedIdentityRealm::socialManager() const
{
    return QSocialManager::getInstance();
}

// ---------------------------------------------------------------------------
// Names, channels and users

QString TavriSharedIdentityRealm::conversationName(const QString &uri) const
{
    return m_channelNames.value(uri, uri);
}

QString TavriSharedIdentityRealm::conversationUriForName(const QString &name) const
{
    for (auto it = m_channelNames.constBegin(); it != m_channelNames.constEnd(); ++it) {
        if (it.value() == name)
            return it.key();
    }
    return QString();
}

QString TavriSharedIdentityRealm::currentConversation() const
{
    if (m_transmittingSessionHandle.isEmpty())
        return QString();
    for (auto it = m_sessionHandlesByChannel.constBegin(); it != m_sessionHandlesByChannel.constEnd(); ++it) {
        if (it.value() == m_transmittingSessionHandle)
            return it.key();
    }
    return QString();
}

QString TavriSharedIdentityRealm::nameForUri(const QString &uri) const
{
    return m_userNames.value(uri, uri);
}

QString TavriSharedIdentityRealm::participantName(ConversationParticipant *participant) const
{
    QString name;
    if (Tavri::RealmUserInterface *identity = participant->getIdentity())
        name = identity->getDisplayName();
    return name.isEmpty() ? nameForUri(participant->getParticipantURI()) : name;
}

QString TavriSharedIdentityRealm::uriForName(const QString &name) const
{
    for (auto it = m_userNames.constBegin(); it != m_userNames.constEnd(); ++it) {
        if (it.value() == name)
            return it.key();
    }
    return name;
}

TavriSharedIdentityRealmUser *TavriSharedIdentityRealm::getUser(const QString &key)
{
    if (TavriSharedIdentityRealmUser *user = m_users.value(key))
        return user;
    QString name;
    QString uri;
    if (key.startsWith(QLatin1String("sip:"))) {
        uri = key;
        name = nameForUri(key);
    } else {
        name = key;
        uri = uriForName(key);
    }
    auto *user = new TavriSharedIdentityRealmUser(key, name, uri, this);
    qDebug() << "TavriSharedIdentityRealm::getUser"
             << "creating new user" << key << name << uri;
    m_users.insert(key, user);
    return user;
}

// ---------------------------------------------------------------------------
// Tavri::IdentityRealmInterface

QString TavriSharedIdentityRealm::realmDisplayName()
{
    return m_realmDisplayName;
}

QString TavriSharedIdentityRealm::realmID()
{
    return m_requesterId;
}

QString TavriSharedIdentityRealm::realmTag()
{
    return QString();
}

bool TavriSharedIdentityRealm::realmFlagA()
{
    return false;
}

void TavriSharedIdentityRealm::realmHookA(void *) {}

void *TavriSharedIdentityRealm::realmObjectA()
{
    return nullptr;
}

void TavriSharedIdentityRealm::realmHookB(void *) {}

bool TavriSharedIdentityRealm::realmFlagB()
{
    return false;
}

Tavri::RealmUserInterface *TavriSharedIdentityRealm::getRealmUser(const QString &userUUID)
{
    return getUser(userUUID);
}

bool TavriSharedIdentityRealm::requestLogin()
{
    // The application logs in over its pipe, not through this call.
    return false;
}

QObject *TavriSharedIdentityRealm::realmObject()
{
    return this;
}

void TavriSharedIdentityRealm::onNetworkDisconnect() {}

void TavriSharedIdentityRealm::onNetworkReconnect() {}
