// LocalUser: what other clients send the user - the voice service's in-band texts
// (requests, invitations, moves, acknowledgements, notification pokes) and XMPP.

#include "localuser.h"

#include "conversation.h"
#include "conversationmessagelist.h"
#include "localuserconstants.h"
#include "socialmanager.h"
#include "tavriidentityrealm.h"
#include "voicemanager.h"

#include <QDebug>
#include <QXmppArchiveIq.h>
#include <QXmppArchiveManager.h>
#include <QXmppLogger.h>
#include <QXmppMessage.h>
#include <QXmppPresence.h>
#include <QXmppResultSet.h>
#include <QXmppRosterManager.h>

// --- XMPP client ------------------------------------------------------------

namespace {

// How far back the archive is read, and how many collections one page holds.
constexpr int kArchiveWindowDays = 21;
constexpr int kArchivePageSize = 15;
const QString kXmppAnswerPrefix = QStringLiteral("Your message: ");

} // namespace

QXmppClient *LocalUser::xmppClient()
{
    if (!m_xmppClient)
        setUpXmppClient();
    return m_xmppClient;
}

void LocalUser::setUpXmppClient()
{
    m_xmppClient = new QXmppClient(this);
    // Log lines of the XMPP stream go out as the logger's signal only.
    m_xmppClient->logger()->setLoggingType(QXmppLogger::SignalLogging);
    m_xmppArchiveManager = new QXmppArchiveManager;
    m_xmppClient->addExtension(m_xmppArchiveManager);

    connect(m_xmppClient, &QXmppClient::messageReceived, this, &LocalUser::xmppMessageReceived);
    connect(m_xmppClient, &QXmppClient::error, this, &LocalUser::xmppError);
    connect(m_xmppClient, &QXmppClient::sslErrors, this, &LocalUser::xmppSslErrors);
    connect(m_xmppClient, &QXmppClient::connected, this, &LocalUser::xmppClientConnected);
    if (QXmppRosterManager *roster = m_xmppClient->findExtension<QXmppRosterManager>()) {
        connect(roster, &QXmppRosterManager::rosterReceived, this, &LocalUser::xmppRosterReceived);
        connect(roster, &QXmppRosterManager::presenceChanged, this, &LocalUser::xmppPresenceChanged);
    }
    connect(m_xmppArchiveManager, &QXmppArchiveManager::archiveListReceived, this, &LocalUser::xmppArchiveListReceived);
    connect(m_xmppArchiveManager, &QXmppArchiveManager::archiveChatReceived, this, &LocalUser::xmppArchiveChatReceived);
}

void LocalUser::xmppClientConnected()
{
    qDebug() << "XMPP Client connected";
}

void LocalUser::xmppError(QXmppClient::Error error)
{
    qDebug() << "Received XMPP error" << int(error);
}

void LocalUser::xmppSslErrors(const QList<QSslError> &errors)
{
    qDebug() << "Received XMPP ssl errors" << errors.size();
}

void LocalUser::xmppMessageReceived(const QXmppMessage &message)
{
    qDebug() << "Received XMPP message"
             << "from" << message.from() << message.body();
    // An answer to an answer, or to an error, would start an endless echo
    // between two clients that both answer.
    if (message.type() == QXmppMessage::Error || message.body().startsWith(kXmppAnswerPrefix))
        return;
    const QXmppMessage answer(QString(), message.from(), kXmppAnswerPrefix + message.body(), QString());
    m_xmppClient->sendPacket(answer);
}

void LocalUser::xmppPresenceChanged(const QString &bareJid, const QString &resource)
{
    qDebug() << "XMPP presence updated" << bareJid << resource;
    QXmppRosterManager *roster = m_xmppClient->findExtension<QXmppRosterManager>();
    if (!roster)
        return;
    const QXmppPresence presence = roster->getPresence(bareJid, resource);
    qDebug() << presence.statusText() << int(presence.type()) << int(presence.availableStatusType()) << presence.to()
             << presence.from();
}

void LocalUser::xmppRosterReceived()
{
    qDebug() << "XMPP roster received";
    QXmppRosterManager *roster = m_xmppClient->findExtension<QXmppRosterManager>();
    if (!roster)
        return;
    const QStringList jids = roster->getRosterBareJids();
    for (const QString &jid : jids) {
        QString name = roster->getRosterEntry(jid).name();
        if (name.isEmpty())
            name = QStringLiteral("-");
        qDebug("Roster element received: %s [%s]", qUtf8Printable(jid), qUtf8Printable(name));
    }
}

void LocalUser::xmppArchiveListReceived(const QList<QXmppArchiveChat> &chats, const QXmppResultSetReply &reply)
{
    qDebug() << "XMPP got archived chats:" << reply.count();
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime windowStart = now.addDays(-kArchiveWindowDays);

    if (m_archiveTotal < 0) {
        m_archiveTotal = reply.count();
        qDebug() << "XMPP fetching collection first page";
        // An empty "before" marker asks for the last page.
        QXmppResultSetQuery query;
        query.setMax(kArchivePageSize);
        query.setBefore(QString(QLatin1String("")));
        m_xmppArchiveManager->listCollections(QString(), windowStart, now, query);
        return;
    }

    if (chats.isEmpty()) {
        qDebug() << "XMPP archive chat: no items";
    } else {
        qDebug().noquote() << QStringLiteral("XMPP archive chat items %1 to %2 of %3")
                                  .arg(reply.index())
                                  .arg(reply.index() + chats.size())
                                  .arg(reply.count());
        for (const QXmppArchiveChat &chat : chats) {
            qDebug("XMPP chat start %s", qUtf8Printable(chat.start().toString()));
            m_xmppArchiveManager->retrieveCollection(chat.with(), chat.start());
        }
    }
    // An empty page, or one without a first marker, has nothing before it:
    // asking "before" an empty marker would fetch the last page again, for
    // ever.
    if (!reply.isNull() && !chats.isEmpty() && !reply.first().isEmpty()) {
        qDebug() << "XMPP - fetching collection previous page";
        QXmppResultSetQuery query;
        query.setMax(kArchivePageSize);
        query.setBefore(reply.first());
        m_xmppArchiveManager->listCollections(QString(), windowStart, now, query);
    }
}

void LocalUser::xmppArchiveChatReceived(const QXmppArchiveChat &chat, const QXmppResultSetReply &)
{
    const QList<QXmppArchiveMessage> messages = chat.messages();
    for (const QXmppArchiveMessage &message : messages)
        qDebug() << "XMPP archived chat message:" << message.body() << message.date();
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
