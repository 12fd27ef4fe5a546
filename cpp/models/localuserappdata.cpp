// LocalUser: what other clients send the user - the voice service's in-band texts
// (requests, invitations, moves, acknowledgements, notification pokes) - and
// its XMPP client, made on demand.
//
// A group of LocalUser's methods, declared in localuser.h; the file keeps no
// state of its own (what the XMPP client does is LocalUserXmpp's, in the XMPP
// module).

#include "localuser.h"

#include "conversation.h"
#include "conversationmessagelist.h"
#include "localuserconstants.h"
#include "programmodule.h"
#include "socialmanager.h"
#include "tavriidentityrealm.h"
#include "voicemanager.h"

#include <QDebug>

// --- XMPP client ------------------------------------------------------------

QXmppClient *LocalUser::xmppClient()
{
    if (m_xmppClient)
        return m_xmppClient;
    using MakeClient = QXmppClient *(*)(QObject * owner);
    QString error;
    const auto makeClient = reinterpret_cast<MakeClient>(ProgramModule::entryPoint(
        ProgramModule::path(QStringLiteral(TAVRI_XMPP_MODULE)), "tavriMakeXmppClient", &error));
    if (!makeClient) {
        qWarning() << "LocalUser: the XMPP module cannot be loaded, no XMPP client:" << error;
        return nullptr;
    }
    m_xmppClient = makeClient(this);
    return m_xmppClient;
}

// --- User-to-user app data ------------------------------------------------------

namespace {

const QString kRequestCurrentChannels = QStringLiteral("RequestCurrentChannels");
const QString kProfileUpdate = QStringLiteral("ProfileUpdate");
const QString kChannelsUpdate = QStringLiteral("Channels");
const QString kVoiceRequest = QStringLiteral("rv:");
const QString kVoiceRequestAck = QStringLiteral("rva:");
const QString kMultiPartyInvitation = QStringLiteral("rt:");
const QString kMultiPartyInvitationAck = QStringLiteral("rta:");
const QString kGroupInvitation = QStringLiteral("ri:");
const QString kGroupInvitationAck = QStringLiteral("ria:");
const QString kPermanentTransition = QStringLiteral("rp:");
const QString kPermanentTransitionAck = QStringLiteral("rpa:");
const QString kNotificationContentType = QStringLiteral("x-ostrel-notification");
// A server poke that is about an invitation, not a notification to fetch.
const QString kServerInvitationPoke = QStringLiteral("ri|");
// Peers choose the texts: a log line shows no more than this many
// characters of one.
constexpr int kLoggedAppDataChars = 200;

QString loggedText(const QString &text)
{
    if (text.size() <= kLoggedAppDataChars)
        return text;
    return text.left(kLoggedAppDataChars) + QStringLiteral("... (%1 characters)").arg(text.size());
}

// A URI that can stand inside the join link's href="..." without ending the
// attribute or the tag: no quotes, angle brackets or blanks.
bool isSafeLinkURI(const QString &uri)
{
    for (const QChar character : uri) {
        if (character == QLatin1Char('"') || character == QLatin1Char('\'') || character == QLatin1Char('<')
            || character == QLatin1Char('>') || character.isSpace())
            return false;
    }
    return true;
}

// The private chat with the sender of an in-band text. Only users have
// private chats: a text from any other kind of address (a channel, a call)
// must not make the user join it.
Conversation *privateChatWith(const QString &senderURI)
{
    if (!senderURI.startsWith(QLatin1String("sip:u-"))) {
        qWarning() << "LocalUser::onUserAppDataReceived"
                   << "no private chat with a sender that is not a user:" << loggedText(senderURI);
        return nullptr;
    }
    return TavriIdentityRealm::getInstance()->getConversation(senderURI);
}

} // namespace

void LocalUser::sendAppData(const QString &toURI, const QString &content)
{
    if (VoiceManager *voice = VoiceManager::getInstance())
        voice->sendUserAppData(toURI, content);
    else
        qWarning() << "LocalUser::sendAppData"
                   << "no voice service to answer" << toURI;
}

QString LocalUser::appDataSenderName(const QString &senderURI)
{
    Tavri::RealmUserInterface *user = TavriIdentityRealm::getInstance()->requestUserInfoUpdateByURI(senderURI);
    // The peer chose the name; the chat notice is rich text.
    return user ? user->getDisplayName().toHtmlEscaped() : QString();
}

void LocalUser::onUserAppDataReceived(const QString &senderURI, const QString &content)
{
    if (content == kRequestCurrentChannels) {
        qDebug() << "LocalUser::onUserAppDataReceived"
                 << "deprecated request, not responding to request to see participating channels";
    } else if (content == kProfileUpdate) {
        QSocialManager *social = QSocialManager::getInstance();
        if (!senderURI.startsWith(QLatin1String("sip:")))
            qWarning() << "LocalUser::onUserAppDataReceived"
                       << "profile update from a sender without a SIP URI:" << loggedText(senderURI);
        else if (social)
            social->getUserInfoByUri(senderURI);
    } else if (content.startsWith(kChannelsUpdate)) {
        qDebug() << "LocalUser::onUserAppDataReceived"
                 << "Ignoring channelsParticipatingIn update from" << loggedText(senderURI);
    } else if (content.startsWith(kVoiceRequest)) {
        handleVoiceRequest(senderURI, content.mid(kVoiceRequest.size()));
    } else if (content.startsWith(kVoiceRequestAck)) {
        handleAcknowledgement(senderURI, kVoiceRequestAck, content.mid(kVoiceRequestAck.size()));
    } else if (content.startsWith(kMultiPartyInvitation)) {
        handleGroupInvitation(senderURI, content.mid(kMultiPartyInvitation.size()), false);
    } else if (content.startsWith(kMultiPartyInvitationAck)) {
        handleAcknowledgement(senderURI, kMultiPartyInvitationAck, content.mid(kMultiPartyInvitationAck.size()));
    } else if (content.startsWith(kGroupInvitation)) {
        handleGroupInvitation(senderURI, content.mid(kGroupInvitation.size()), true);
    } else if (content.startsWith(kGroupInvitationAck)) {
        handleAcknowledgement(senderURI, kGroupInvitationAck, content.mid(kGroupInvitationAck.size()));
    } else if (content.startsWith(kPermanentTransition)) {
        handlePermanentTransition(senderURI, content.mid(kPermanentTransition.size()));
    } else if (content.startsWith(kPermanentTransitionAck)) {
        handleAcknowledgement(senderURI, kPermanentTransitionAck, content.mid(kPermanentTransitionAck.size()));
    } else {
        qDebug() << "LocalUser::onUserAppDataReceived - unknown message type:" << loggedText(senderURI)
                 << loggedText(content);
    }
}

void LocalUser::handleVoiceRequest(const QString &senderURI, const QString &uri)
{
    Conversation *privateChat = privateChatWith(senderURI);
    if (!privateChat)
        return;
    const QString name = appDataSenderName(senderURI);
    if (!privateChat->getIsJoined()) {
        privateChat->requestJoinConversation(QString(), false);
        privateChat->getChatMessages()->addSystemMessage(
            tr("%1 is requesting a voice conversation, click on the icon to enable audio.").arg(name));
    } else {
        privateChat->getChatMessages()->addSystemMessage(
            tr("%1 has enabled audio, click on the icon to enable audio.").arg(name));
    }
    privateChat->setTransitionSipURI(uri);
    sendAppData(senderURI, kVoiceRequestAck + uri);
}

void LocalUser::handleGroupInvitation(const QString &senderURI, const QString &uri, bool joinPrivateChat)
{
    // The URI ends up inside the notice's link: one that could close the
    // attribute would let the peer write markup of its own.
    if (!isSafeLinkURI(uri)) {
        qWarning() << "LocalUser::onUserAppDataReceived"
                   << "refusing an invitation whose URI cannot be linked, from" << loggedText(senderURI) << "length"
                   << uri.size();
        return;
    }
    Conversation *privateChat = privateChatWith(senderURI);
    if (!privateChat)
        return;
    if (joinPrivateChat) {
        sendAppData(senderURI, kGroupInvitationAck + uri);
        if (!privateChat->getIsJoined())
            privateChat->requestJoinConversation(QString(), false);
    }
    const QString link = (QStringLiteral("tavri:JT-") + uri).toHtmlEscaped();
    privateChat->getChatMessages()->addSystemMessage(
        tr("%1 has invited you to join a private conversation with others.  <a href=\"%2\">Click here to join "
           "now</a>.")
            .arg(appDataSenderName(senderURI), link));
    if (!joinPrivateChat)
        sendAppData(senderURI, kMultiPartyInvitationAck + uri);
}

void LocalUser::handlePermanentTransition(const QString &senderURI, const QString &payload)
{
    const QStringList parts = payload.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    if (parts.size() != 2) {
        qDebug() << "LocalUser::onUserAppDataReceived - improper ConvertedToPermanent message..."
                 << loggedText(senderURI) << loggedText(payload);
        return;
    }
    const QString oldURI = parts.at(0);
    const QString newURI = parts.at(1);
    // Only a permanent channel can be the new home of a chat; anything else
    // would move a joined conversation somewhere it does not belong.
    if (!newURI.startsWith(kChannelURIPrefix)) {
        qWarning() << "LocalUser::onUserAppDataReceived"
                   << "refusing a move onto a URI that is not a channel, from" << loggedText(senderURI)
                   << loggedText(newURI);
        return;
    }
    qDebug() << "LocalUser::onUserAppDataReceived - processing transition to permanent..." << loggedText(oldURI)
             << loggedText(newURI);
    Conversation *conversation = TavriIdentityRealm::getInstance()->getConversation(oldURI);
    if (!conversation || !conversation->getIsJoined())
        return;
    conversation->setSipURI(newURI, true);
    qDebug() << "LocalUser::onUserAppDataReceived - processing transition to permanent... sending ack";
    sendAppData(senderURI, kPermanentTransitionAck + newURI);
    // The favourite is asked for by the channel's id: the number in its
    // address ("sip:confctl-4242@...").
    if (conversation->getChannelUID().isEmpty()) {
        const QString id = TavriIdentityRealm::channelUIDOf(newURI);
        bool number = false;
        id.toULongLong(&number);
        if (number)
            conversation->setChannelUID(id);
    }
    conversation->setIsFavorite(true, false);
}

void LocalUser::handleAcknowledgement(const QString &senderURI, const QString &prefix, const QString &uri)
{
    Conversation *conversation = TavriIdentityRealm::getInstance()->getConversation(uri);
    if (!conversation)
        return;
    // A voice or multi-party request went out in the private chat with the
    // peer, so only that peer can acknowledge it; anyone else's text is not
    // an answer.
    if ((prefix == kVoiceRequestAck || prefix == kMultiPartyInvitationAck) && conversation->getSipURI() != senderURI) {
        qWarning() << "LocalUser::onUserAppDataReceived"
                   << "acknowledgement" << prefix << "from" << loggedText(senderURI)
                   << "for a conversation it is not the peer of";
        return;
    }
    if (prefix == kVoiceRequestAck)
        conversation->remoteAcknowledgedVoiceEnabled(senderURI);
    else if (prefix == kMultiPartyInvitationAck)
        conversation->remoteAcknowledgedMultiPartyEnabled(senderURI);
    else if (prefix == kGroupInvitationAck)
        conversation->remoteAcknowledgedInvite(senderURI);
    else if (prefix == kPermanentTransitionAck)
        conversation->remoteAcknowledgedPermanentTransition(senderURI);
}

void LocalUser::onVoiceNetworkAppDataReceived(const QString & /*accountHandle*/, const QString &contentType,
                                              const QString &content)
{
    if (contentType != kNotificationContentType)
        return;
    qDebug() << "LocalUser::onVoiceNetworkAppDataReceived" << contentType << " received, need to retrieve info..."
             << loggedText(content);
    if (content.startsWith(kServerInvitationPoke))
        return;
    const QStringList uids = content.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (QSocialManager *social = QSocialManager::getInstance())
        social->requestNotifications(uids);
}
