// TavriIdentityRealm: the conversation tables. Conversations found or made by
// SIP URI, session and channel UID; following their end, replacement and
// changes of identity; completing channels from the web service's channel
// information; and whether a channel name is free under its parent.
//
// A group of TavriIdentityRealm's methods, declared in tavriidentityrealm.h;
// the file keeps no state of its own.

#include "tavriidentityrealm.h"

#include "conversation.h"
#include "conversationlist.h"
#include "conversationparticipantlist.h"
#include "localuser.h"
#include "oneshotreply.h"
#include "socialmanager.h"
#include "storagemanager.h"
#include "tavriidentityrealminternal.h"
#include "tavriidentityrealmuser.h"
#include "voicemanager.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonObject>
#include <QSet>

namespace {

bool isNumber(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

Conversation *TavriIdentityRealm::getConversation(const QString &sipURI)
{
    if (sipURI.isEmpty()) {
        qDebug() << "TavriIdentityRealm::getConversation"
                 << "no sip URI, returning...";
        return nullptr;
    }
    if (Conversation *conversation = m_conversationsByURI.value(sipURI))
        return conversation;

    // The web service and the voice service give channel URIs in lower case;
    // one written otherwise (a typed link, say) names the same channel.
    const QString lowerURI = sipURI.toLower();
    if (lowerURI != sipURI && lowerURI.startsWith(kChannelPrefix)) {
        qDebug() << "TavriIdentityRealm::getConversation"
                 << "channel URI taken in lower case:" << sipURI;
        return getConversation(lowerURI);
    }

    if (sipURI.startsWith(kChannelPrefix)) {
        auto *conversation = new Conversation(QString(), sipURI, QString(), this);
        connectConversation(conversation);
        m_conversationsByURI.insert(sipURI, conversation);
        // Neither an ad-hoc chat nor the echo channel is a channel of the
        // web service.
        if (!sipURI.startsWith(kAdHocPrefix) && sipURI != Conversation::echoChannelURI().toLower()) {
            // A permanent channel: its live id is the part before the at sign.
            const QString liveUID = channelUIDOf(sipURI);
            if (!isNumber(liveUID)) {
                qWarning() << "TavriIdentityRealm::getConversation"
                           << "no channel id in" << sipURI << "- channel details not requested";
            } else if (QSocialManager *socialManager = QSocialManager::getInstance()) {
                socialManager->requestChannelInfoWithOwnerInfoFromLiveUID(liveUID);
            }
        }
        return conversation;
    }

    // Channels and private chats are all there is: any other id would make a
    // conversation, a user and a web lookup for nothing.
    if (!sipURI.startsWith(kPrivatePrefix)) {
        qWarning() << "TavriIdentityRealm::getConversation"
                   << "not a channel or user URI:" << sipURI;
        return nullptr;
    }

    // A private chat: the local user and the peer.
    auto *conversation =
        new Conversation(this, sipURI, sipURI, this, Conversation::VoiceDisabled, Conversation::NotJoined);
    if (TavriIdentityRealmUser *localIdentity = LocalUser::getLocalUser()->tavriidentity())
        conversation->getParticipants()->addParticipant(localIdentity);
    conversation->getParticipants()->addParticipant(requestUserInfoUpdateByURI(sipURI));
    connectConversation(conversation);
    m_conversationsByURI.insert(sipURI, conversation);
    return conversation;
}

Conversation *TavriIdentityRealm::findConversation(const QString &sipURI) const
{
    if (Conversation *conversation = m_conversationsByURI.value(sipURI))
        return conversation;
    return sipURI.startsWith(kChannelPrefix, Qt::CaseInsensitive) ? m_conversationsByURI.value(sipURI.toLower())
                                                                  : nullptr;
}

void TavriIdentityRealm::withChannelDetails(const QString &sipURI, std::function<void(Conversation *)> found,
                                            std::function<void(bool unreachable)> missing, bool askAgain)
{
    const QString uri = sipURI.toLower();
    const QString liveUID = channelUIDOf(uri);
    Conversation *known = findConversation(uri);
    QSocialManager *socialManager = QSocialManager::getInstance();
    // A join made before the details come would be lost with the stand-in
    // that the complete channel replaces.
    if (!uri.startsWith(kChannelPrefix) || uri.startsWith(kAdHocPrefix) || !isNumber(liveUID)
        || (!askAgain && known && !known->getChannelUID().isEmpty()) || !socialManager) {
        if (Conversation *conversation = getConversation(uri))
            found(conversation);
        else
            missing(false);
        return;
    }
    auto *reply = new OneShotReply(
        this,
        [this, uri, found, missing](const QJsonDocument &answer) {
            const QJsonObject record = answer.object();
            const QString refusal = OneShotReply::refusal(answer);
            if (answer.isNull() || !refusal.isEmpty()) {
                qWarning().noquote() << "TavriIdentityRealm::withChannelDetails - no details for" << uri << refusal;
                missing(true);
                return;
            }
            QSocialManager *social = QSocialManager::getInstance();
            const QString channelURI = social ? social->processChannelInfo(record) : QString();
            if (channelURI.isEmpty()) {
                qDebug() << "TavriIdentityRealm::withChannelDetails - no such channel" << uri;
                missing(false);
                return;
            }
            Conversation *conversation = getConversation(channelURI);
            if (!conversation) {
                // Every look-up ends in one of the two answers.
                missing(false);
                return;
            }
            found(conversation);
        },
        [uri, missing](QNetworkReply::NetworkError code) {
            qWarning() << "TavriIdentityRealm::withChannelDetails - details of" << uri << "not fetched:" << code;
            missing(true);
        });
    socialManager->requestChannelInfoWithOwnerInfoFromLiveUID(liveUID, reply);
}

QList<Conversation *> TavriIdentityRealm::joiningChannels() const
{
    QList<Conversation *> joining;
    for (Conversation *conversation : m_conversationsByURI)
        if (conversation && conversation->getJoinState() == Conversation::Joining
            && conversation->getSipURI().startsWith(kChannelPrefix))
            joining.append(conversation);
    return joining;
}

Conversation *TavriIdentityRealm::getConversationBySessionHandle(const QString &sessionHandle) const
{
    return m_conversationsBySessionHandle.value(sessionHandle);
}

Conversation *TavriIdentityRealm::getConversationByUID(const QString &channelUID)
{
    if (Conversation *conversation = m_conversationsByUID.value(channelUID))
        return conversation;
    // The placeholder is filed under the UID among the URIs too, so anything
    // but a channel id could stand for, or shadow, a real URI.
    if (!isNumber(channelUID)) {
        qWarning() << "TavriIdentityRealm::getConversationByUID"
                   << "not a channel UID:" << channelUID;
        return nullptr;
    }
    auto *conversation = new Conversation(channelUID, channelUID, channelUID, this);
    connectConversation(conversation);
    m_conversationsByUID.insert(channelUID, conversation);
    m_conversationsByURI.insert(channelUID, conversation);
    if (QSocialManager *socialManager = QSocialManager::getInstance())
        socialManager->requestChannelInfo(channelUID);
    else
        qWarning() << "TavriIdentityRealm::getConversationByUID"
                   << "no web service for channel" << channelUID;
    return conversation;
}

void TavriIdentityRealm::registerConversation(Conversation *conversation)
{
    if (!conversation)
        return;
    connectConversation(conversation);
    const QString sipURI = conversation->getSipURI();
    if (!sipURI.isEmpty() && !m_conversationsByURI.contains(sipURI))
        m_conversationsByURI.insert(sipURI, conversation);
    const QString channelUID = conversation->getChannelUID();
    if (channelUID.isEmpty())
        return;
    if (!m_conversationsByUID.contains(channelUID))
        m_conversationsByUID.insert(channelUID, conversation);
    // A private chat turned permanent channel forgets its old address.
    for (auto it = m_conversationsByURI.begin(); it != m_conversationsByURI.end();) {
        if (it.value() == conversation && it.key().startsWith(kPrivatePrefix))
            it = m_conversationsByURI.erase(it);
        else
            ++it;
    }
}

void TavriIdentityRealm::connectConversation(Conversation *conversation)
{
    if (!conversation)
        return;
    connect(conversation, &Conversation::swapping, this, &TavriIdentityRealm::onConversationSwappingReference,
            Qt::UniqueConnection);
    connect(conversation, &Conversation::destroying, this, &TavriIdentityRealm::onConversationDestroying,
            Qt::UniqueConnection);
    connect(conversation, &Conversation::transitionSipURIChanged, this,
            &TavriIdentityRealm::onConversationTransitionSipURIChanged, Qt::UniqueConnection);
    connect(conversation, &Conversation::sipURIChanged, this, &TavriIdentityRealm::onConversationSipURIChanged,
            Qt::UniqueConnection);
    connect(conversation, &Conversation::channelUIDChanged, this, &TavriIdentityRealm::onConversationUIDChanged,
            Qt::UniqueConnection);
    connect(conversation, &Conversation::voiceStateChanged, this, &TavriIdentityRealm::onConversationVoiceStateChanged,
            Qt::UniqueConnection);
}

void TavriIdentityRealm::disconnectConversation(Conversation *conversation)
{
    disconnect(conversation, &Conversation::swapping, this, &TavriIdentityRealm::onConversationSwappingReference);
    disconnect(conversation, &Conversation::destroying, this, &TavriIdentityRealm::onConversationDestroying);
    disconnect(conversation, &Conversation::transitionSipURIChanged, this,
               &TavriIdentityRealm::onConversationTransitionSipURIChanged);
    disconnect(conversation, &Conversation::sipURIChanged, this, &TavriIdentityRealm::onConversationSipURIChanged);
    disconnect(conversation, &Conversation::channelUIDChanged, this, &TavriIdentityRealm::onConversationUIDChanged);
    disconnect(conversation, &Conversation::voiceStateChanged, this,
               &TavriIdentityRealm::onConversationVoiceStateChanged);
}

int TavriIdentityRealm::getJoinedVoiceConversationCount() const
{
    // A conversation can stand under its own and its transition session:
    // it counts once.
    QSet<const Conversation *> counted;
    for (const Conversation *conversation : m_conversationsBySessionHandle) {
        if (!conversation->getSipURI().startsWith(kChannelPrefix))
            continue;
        if (conversation->getIsJoined() || conversation->getJoinState() == Conversation::Joining)
            counted.insert(conversation);
    }
    return counted.size();
}

bool TavriIdentityRealm::channelNameAllowed(const QString &channelName, const QString &channelURI,
                                            const QString &parentChannelURI)
{
    Conversation *channel = nullptr;
    QString parentURI = parentChannelURI;
    if (!channelURI.isEmpty()) {
        channel = getConversation(channelURI);
        if (channel)
            parentURI = channel->getParentURI();
    }
    if (!parentURI.isEmpty()) {
        Conversation *parent = getConversation(parentURI);
        if (parent && parent->getDisplayName().compare(channelName, Qt::CaseInsensitive) == 0)
            return false;
    }
    const ConversationList *conversations = LocalUser::getLocalUser()->getConversations();
    for (int row = 0; row < conversations->count(); ++row) {
        const Conversation *sibling = conversations->at(row);
        if (!sibling || sibling == channel)
            continue;
        if (sibling->getIsOwned() && sibling->getParentURI() == parentURI
            && sibling->getDisplayName().compare(channelName, Qt::CaseInsensitive) == 0)
            return false;
    }
    return true;
}

// --- conversation references ------------------------------------------------

void TavriIdentityRealm::onConversationSwappingReference(Conversation *newRef)
{
    auto *old = qobject_cast<Conversation *>(sender());
    if (!old)
        return;
    disconnectConversation(old);

    const QString handle = old->getOstrelSessionHandle();
    old->setOstrelSessionHandle(QString());
    if (m_sessionHandlesByConversation.contains(old)) {
        m_sessionHandlesByConversation.remove(old);
        if (newRef)
            m_sessionHandlesByConversation.insert(newRef, handle);
        if (m_conversationsBySessionHandle.contains(handle)) {
            if (newRef)
                m_conversationsBySessionHandle.insert(handle, newRef);
            else
                m_conversationsBySessionHandle.remove(handle);
        }
    }

    const QString channelUID = old->getChannelUID();
    m_conversationsByUID.remove(channelUID);
    m_conversationsByURI.remove(channelUID);
    m_conversationsByURI.remove(old->getSipURI());

    // The old object's end no longer reaches this realm: nothing may keep
    // pointing to it.
    removeEntriesPointingTo(m_conversationsByURI, old);
    removeEntriesPointingTo(m_conversationsBySessionHandle, old);
    removeEntriesPointingTo(m_conversationsByUID, old);
}

void TavriIdentityRealm::onConversationDestroying()
{
    // Called from the conversation's destructor, where it is still whole.
    auto *conversation = static_cast<Conversation *>(sender());
    if (!conversation)
        return;
    qDebug() << "TavriIdentityRealm::onConversationDestroying"
             << "handling Conversation destruction" << conversation;
    disconnect(conversation, &Conversation::destroying, this, &TavriIdentityRealm::onConversationDestroying);

    removeKeyPointingTo(m_conversationsByURI, conversation->getSipURI(), conversation);
    removeKeyPointingTo(m_conversationsByURI, conversation->getTransitionSipURI(), conversation);
    const QString handle = conversation->getOstrelSessionHandle();
    if (!handle.isEmpty())
        removeKeyPointingTo(m_conversationsBySessionHandle, handle, conversation);
    const QString transitionHandle = conversation->getTransitionOstrelSessionHandle();
    if (!transitionHandle.isEmpty())
        removeKeyPointingTo(m_conversationsBySessionHandle, transitionHandle, conversation);
    m_sessionHandlesByConversation.remove(conversation);
    removeKeyPointingTo(m_conversationsByUID, conversation->getChannelUID(), conversation);

    // Older ad-hoc or private-chat URIs, a provisional UID key, a session
    // handle given up earlier.
    removeEntriesPointingTo(m_conversationsByURI, conversation);
    removeEntriesPointingTo(m_conversationsBySessionHandle, conversation);
    removeEntriesPointingTo(m_conversationsByUID, conversation);
}

void TavriIdentityRealm::onConversationSipURIChanged(const QString &sipURI)
{
    auto *conversation = qobject_cast<Conversation *>(sender());
    if (!conversation)
        return;
    qDebug() << "TavriIdentityRealm::onConversationSipURIChanged" << conversation << sipURI
             << conversation->getSipURI();
    const QString transitionURI = conversation->getTransitionSipURI();
    const QStringList keys = m_conversationsByURI.keys();
    for (const QString &key : keys) {
        if (key.startsWith(kAdHocPrefix) && key != sipURI && key != transitionURI
            && m_conversationsByURI.value(key) == conversation) {
            qDebug() << "TavriIdentityRealm::onConversationSipURIChanged"
                     << "removing old transition URI reference..." << key;
            m_conversationsByURI.remove(key);
        }
    }
    const QString currentURI = conversation->getSipURI();
    if (currentURI.isEmpty()) {
        // A conversation that gave up its URI is found by its other keys.
        qDebug() << "TavriIdentityRealm::onConversationSipURIChanged"
                 << "no URI to file" << conversation;
        return;
    }
    m_conversationsByURI.insert(currentURI, conversation);
}

void TavriIdentityRealm::onConversationTransitionSipURIChanged(const QString &transitionURI)
{
    auto *conversation = qobject_cast<Conversation *>(sender());
    if (!conversation)
        return;
    qDebug() << "TavriIdentityRealm::onConversationTransitionSipURIChanged" << conversation << transitionURI
             << conversation->getTransitionSipURI();
    const QString sipURI = conversation->getSipURI();
    const QStringList keys = m_conversationsByURI.keys();
    for (const QString &key : keys) {
        if (key.startsWith(kAdHocPrefix) && key != sipURI && m_conversationsByURI.value(key) == conversation) {
            qDebug() << "TavriIdentityRealm::onConversationTransitionSipURIChanged"
                     << "removing old transition URI reference..." << key;
            m_conversationsByURI.remove(key);
        }
    }
    const QString currentTransitionURI = conversation->getTransitionSipURI();
    if (!currentTransitionURI.isEmpty())
        m_conversationsByURI.insert(currentTransitionURI, conversation);
}

void TavriIdentityRealm::onConversationUIDChanged(const QString &)
{
    auto *conversation = qobject_cast<Conversation *>(sender());
    if (!conversation)
        return;
    removeEntriesPointingTo(m_conversationsByUID, conversation);
    const QString channelUID = conversation->getChannelUID();
    if (channelUID.isEmpty()) {
        // No longer a permanent channel: nothing to file by UID.
        return;
    }
    // Now a permanent channel: only its channel keys remain.
    for (auto it = m_conversationsByURI.begin(); it != m_conversationsByURI.end();) {
        if (it.value() == conversation && (it.key().startsWith(kPrivatePrefix) || it.key().startsWith(kAdHocPrefix)))
            it = m_conversationsByURI.erase(it);
        else
            ++it;
    }
    m_conversationsByUID.insert(channelUID, conversation);
}

// --- channel information from the web service --------------------------------

QString TavriIdentityRealm::channelAddress(const QString &channelUID)
{
    // The voice service hands its domain to the settings service as it
    // starts, so either gives the same text.
    const VoiceManager *voice = VoiceManager::getInstance();
    const QString domain = voice ? voice->domain() : StorageManager::getInstance()->voiceDomain();
    return kChannelPrefix + channelUID + QLatin1Char('@') + domain;
}

QString TavriIdentityRealm::channelUIDOf(const QString &address)
{
    return address.mid(kChannelPrefix.size()).section(QLatin1Char('@'), 0, 0);
}

Conversation *TavriIdentityRealm::createChannelConversation(const QString &displayName, const QString &sipURI,
                                                            const QString &channelUID)
{
    auto *conversation = new Conversation(displayName, sipURI, channelUID, this);
    connectConversation(conversation);
    return conversation;
}

void TavriIdentityRealm::retireConversation(Conversation *old, Conversation *replacement)
{
    // What the local user's channel list gave the placeholder goes to its
    // replacement: the favourite flag, as the service's own state (nothing
    // is asked of the service again), and a running participant poll.
    const bool favorite = old->getIsFavorite();
    const bool polled = old->hasPendingTimer();
    old->stopPendingTimer();
    emit old->swapping(replacement);
    if (favorite && !replacement->getIsFavorite())
        replacement->setIsFavorite(true, true);
    if (polled)
        replacement->startPendingTimer();
    qDebug() << "TavriIdentityRealm::onSocialManagerReceivedChannelInfo"
             << "delaying deleting conversation" << old << "replaced by" << replacement;
    old->deleteLater();
}

void TavriIdentityRealm::handOverChildChannels(Conversation *from, Conversation *to)
{
    if (from->getChannelUID().isEmpty())
        return;
    // A copy: re-parenting changes the list.
    const QStringList childURIs = from->getChildChannelURIs();
    for (const QString &childURI : childURIs) {
        Conversation *child = m_conversationsByURI.value(childURI);
        if (child && !child->getChannelUID().isEmpty())
            child->setParentConversation(to);
    }
}

void TavriIdentityRealm::onSocialManagerReceivedChannelInfo(
    const QString &channelURI, const QString &channelUID, const QString &channelDisplayName,
    const QString &channelImageURI, const QString &channelMessage, const QString &channelDescription, bool isPublic,
    bool hasPassword, const QString &channelDialinCode, const QString &channelOwnerUID, const QString &channelParentUID,
    bool hasChildren, const QString &lastOn, const QString &ancestralRootLiveUID)
{
    if (channelURI.isEmpty() && channelUID.isEmpty()) {
        qWarning() << "TavriIdentityRealm::onSocialManagerReceivedChannelInfo"
                   << "channel without URI and UID ignored";
        return;
    }

    // Choose the conversation that carries the information, retiring the
    // placeholders that stood for the channel so far.
    Conversation *carrier = nullptr;
    if (Conversation *byURI = !channelURI.isEmpty() ? m_conversationsByURI.value(channelURI) : nullptr) {
        if (byURI->getChannelUID().isEmpty() && byURI->getJoinState() == Conversation::NotJoined
            && !byURI->getIsJoined() && byURI->getOstrelSessionHandle(true).isEmpty()
            && !byURI->windows()->passwordWindow() && !byURI->conversationWindow()) {
            // Made from the bare URI and never used: a complete conversation
            // takes its place. One being joined (its session not yet there,
            // or waiting for a password) stays: retired, it would leave the
            // channel as it goes, under the join. So does one whose password
            // question is still open: the voice service ends the refused
            // session at once, but the join goes on with the person's answer
            // to this conversation, and the question's window ends with it.
            // And so does one whose window is open: a person put out of the
            // channel before its details came keeps the window, its chat,
            // the line saying why and what they were typing.
            m_conversationsByURI.remove(channelURI);
            carrier = createChannelConversation(channelDisplayName, channelURI, channelUID);
            retireConversation(byURI, carrier);
        } else {
            carrier = byURI;
        }
        Conversation *uidPlaceholder = nullptr;
        if (!channelUID.isEmpty()) {
            // Made by a lookup by channel UID, filed under the UID as its URI.
            uidPlaceholder = m_conversationsByURI.value(channelUID);
            if (uidPlaceholder && uidPlaceholder != carrier && uidPlaceholder != byURI) {
                handOverChildChannels(uidPlaceholder, carrier);
                m_conversationsByURI.remove(channelUID);
                retireConversation(uidPlaceholder, carrier);
            } else {
                uidPlaceholder = nullptr;
            }
            Conversation *byUID = m_conversationsByUID.value(channelUID);
            if (byUID && byUID != carrier && byUID != uidPlaceholder && byUID != byURI) {
                handOverChildChannels(byUID, carrier);
                m_conversationsByUID.remove(channelUID);
                retireConversation(byUID, carrier);
            }
        }
    } else if (Conversation *uidPlaceholder =
                   !channelUID.isEmpty() ? m_conversationsByURI.value(channelUID) : nullptr) {
        m_conversationsByURI.remove(channelUID);
        m_conversationsByUID.remove(channelUID);
        carrier = uidPlaceholder;
        if (uidPlaceholder->getChannelUID().isEmpty()) {
            carrier = createChannelConversation(channelDisplayName, channelURI, channelUID);
            retireConversation(uidPlaceholder, carrier);
        }
        m_conversationsByUID.insert(channelUID, carrier);
    } else if (Conversation *byUID = !channelUID.isEmpty() ? m_conversationsByUID.value(channelUID) : nullptr) {
        carrier = byUID;
    } else {
        carrier = createChannelConversation(channelDisplayName, channelURI, channelUID);
    }

    carrier->setChannelUID(channelUID);
    carrier->setDisplayName(channelDisplayName, true);
    carrier->setSipURI(channelURI, false);
    carrier->setProfileImageURI(channelImageURI, true);
    carrier->setMessage(channelMessage, true);
    carrier->setDescription(channelDescription, true);
    carrier->setAccessType(isPublic ? Conversation::Public
                                    : (hasPassword ? Conversation::PasswordProtected : Conversation::InvitationOnly),
                           true);
    carrier->setDialinAccessCode(channelDialinCode, true);
    Tavri::RealmUserInterface *owner = getRealmUser(channelOwnerUID);
    carrier->setOwnerIdentity(qobject_cast<TavriIdentityRealmUser *>(owner ? owner->getQObject() : nullptr));
    if (!channelParentUID.isEmpty())
        carrier->setParentConversation(getConversation(channelAddress(channelParentUID)));
    carrier->setHasChildren(hasChildren);
    carrier->setLastInhabited(QDateTime::fromString(lastOn.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss")), true);
    carrier->setHierarchyRoot(ancestralRootLiveUID);

    const QString sipURI = carrier->getSipURI();
    if (!sipURI.isEmpty())
        m_conversationsByURI.insert(sipURI, carrier);
    const QString uid = carrier->getChannelUID();
    if (!uid.isEmpty()) {
        m_conversationsByURI.remove(uid);
        m_conversationsByUID.insert(uid, carrier);
    }
    emit permanentConversationInfoReceived(carrier);
}
