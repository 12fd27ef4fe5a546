// TavriIdentityRealm: chat texts. Sending them framed with their send time
// (queued for a private chat until its session is up), the voice service's
// results of a send, incoming texts and typing notices.
//
// A group of TavriIdentityRealm's methods, declared in tavriidentityrealm.h;
// the file keeps no state of its own.

#include "tavriidentityrealm.h"

#include "conversation.h"
#include "debugline.h"
#include "localtimezone.h"
#include "localuser.h"
#include "reportassertionfailure.h"
#include "tavriidentityrealminternal.h"
#include "tavriidentityrealmuser.h"
#include "voicemanager.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

QString TavriIdentityRealm::buildChatTimestampPrefix(const QString &text)
{
    return QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1String(":0:") + text;
}

void TavriIdentityRealm::sendTextMessage(const QString &senderUUID, const QString &receiverUUID,
                                         const QString &messageText)
{
    const QString conversationID = m_privateConversationMap.value(qMakePair(senderUUID, receiverUUID));
    if (!conversationID.isEmpty()) {
        sendTextMessage(conversationID, messageText);
        return;
    }
    if (!receiverUUID.startsWith(QLatin1String("sip:")))
        qWarning() << "TavriIdentityRealm::sendTextMessage"
                   << "receiver is not a SIP URI:" << receiverUUID;
    if (VoiceManager *voice = VoiceManager::getInstance())
        voice->requestP2PSession(receiverUUID, false);
    else
        qWarning() << "TavriIdentityRealm::sendTextMessage"
                   << "no voice service; text queued for" << receiverUUID;
    m_pendingMessages[receiverUUID].append(messageText);
}

void TavriIdentityRealm::sendTextMessage(const QString &conversationID, const QString &messageText)
{
    // The voice service takes texts as C strings, which would end at a NUL:
    // the rest of the text is kept, the NUL shown as a replacement mark.
    QString text = messageText;
    text.replace(QChar(QChar::Null), QChar(QChar::ReplacementCharacter));
    const QString framed = buildChatTimestampPrefix(text);
    Conversation *conversation = getConversation(conversationID);
    if (!conversation)
        return;

    if (m_sessionHandlesByConversation.contains(conversation)) {
        QString handle = conversation->getOstrelSessionHandle(true);
        if (handle.isEmpty())
            handle = m_sessionHandlesByConversation.value(conversation);
        // A session that has ended for this conversation (one left behind by
        // a move between sessions) takes no text: the entry is dropped and
        // the text goes as for a conversation without a session.
        if (m_conversationsBySessionHandle.value(handle) != conversation) {
            qDebug() << "TavriIdentityRealm::sendTextMessage"
                     << "session" << handle << "has ended for" << conversationID;
            m_sessionHandlesByConversation.remove(conversation);
            sendTextMessage(conversationID, messageText);
            return;
        }
        if (!fitsInOneChatMessage(framed)) {
            // The voice world drops a message past its size limit without a
            // word: the text is refused here and shown as not sent.
            qWarning() << "TavriIdentityRealm::sendTextMessage"
                       << "text too long to send:" << text.size() << "characters";
            emitNotSentLine(conversation->getSipURI(), text, true);
            sendNextQueuedTextMessage(handle);
            return;
        }
        VoiceManager *voice = VoiceManager::getInstance();
        const QString cookie = voice ? voice->requestSendMessage(handle, framed) : QString();
        if (cookie.isEmpty()) {
            // No request went out, so no answer will come for it.
            qWarning() << "TavriIdentityRealm::sendTextMessage"
                       << "text not sent, no voice request for" << conversationID;
            return;
        }
        m_inFlightChatMessages.insert(cookie, text);
        return;
    }

    const QString sipURI = conversation->getSipURI();
    if (sipURI.startsWith(kPrivatePrefix)) {
        // Sent one at a time once the private session is up.
        m_pendingMessages[sipURI].append(text);
        if (VoiceManager *voice = VoiceManager::getInstance())
            voice->requestP2PSession(sipURI, false);
        else
            qWarning() << "TavriIdentityRealm::sendTextMessage"
                       << "no voice service; text queued for" << sipURI;
        return;
    }

    // A channel without a session (still joining, or left): the channel is
    // joined and the text waits for its session, which sends the waiting
    // texts in order once joined. Without an identity to join as, or when
    // the join fails, the text is shown as not sent: what the person typed
    // is never lost without a word.
    Tavri::RealmUserInterface *identity = LocalUser::getLocalUser()->getLocalUserIdentity(this);
    if (!identity) {
        qDebug() << "TavriIdentityRealm::sendTextMessage"
                 << "no session and no identity to join as; text not sent for" << conversationID;
        emitNotSentLine(sipURI, text, false);
        return;
    }
    qDebug() << "TavriIdentityRealm::sendTextMessage"
             << "no session, text queued; joining" << conversationID;
    m_pendingMessages[sipURI].append(text);
    requestJoinConversation(conversation->getConversationID(), identity->getUid(), QString());
}

void TavriIdentityRealm::dropQueuedTexts(const QString &conversationURI)
{
    const QStringList texts = m_pendingMessages.take(conversationURI);
    for (const QString &text : texts)
        emitNotSentLine(conversationURI, text, false);
}

void TavriIdentityRealm::sendIsTypingChanged(const QString &conversationID, bool isTyping)
{
    Conversation *conversation = getConversation(conversationID);
    if (!conversation || !m_sessionHandlesByConversation.contains(conversation))
        return;
    QString handle = conversation->getOstrelSessionHandle(true);
    if (handle.isEmpty())
        handle = m_sessionHandlesByConversation.value(conversation);
    if (VoiceManager *voice = VoiceManager::getInstance())
        voice->sendTypingNotification(handle, isTyping);
}

void TavriIdentityRealm::sendNextQueuedTextMessage(const QString &sessionHandle)
{
    Conversation *conversation = m_conversationsBySessionHandle.value(sessionHandle);
    if (!conversation)
        return;
    const QString sipURI = conversation->getSipURI();
    auto queue = m_pendingMessages.find(sipURI);
    if (queue == m_pendingMessages.end() || queue->isEmpty())
        return;
    const QString text = queue->takeFirst();
    sendTextMessage(sipURI, text);
}

QString TavriIdentityRealm::parseChatTimestampPrefix(const QString &text)
{
    const int first = text.indexOf(QLatin1Char(':'));
    if (first < 0)
        return text;
    const int second = text.indexOf(QLatin1Char(':'), first + 1);
    if (second < 0)
        return text;
    bool isNumber = false;
    int offset = text.mid(first + 1, second - first - 1).toInt(&isNumber);
    if (!isNumber)
        offset = 0;
    // Time-zone offsets run from UTC-12:00 to UTC+14:00 in quarter hours.
    if (offset < -720 || offset > 840 || offset % 15 != 0)
        return text;
    return text.mid(second + 1);
}

bool TavriIdentityRealm::isKnownSendResult(const QString &reqId, const QString &sessionHandle,
                                           const char *function) const
{
    if (!m_inFlightChatMessages.contains(reqId)) {
        reportAssertionFailure("m_inFlightChatMessages.contains(reqId)", __FILE__, __LINE__, function, true);
        return false;
    }
    return sessionConversation(sessionHandle, function) != nullptr;
}

bool TavriIdentityRealm::fitsInOneChatMessage(const QString &framed)
{
    // The voice world refuses messages over 512 KiB as they travel, JSON
    // escapes and the other fields included; a margin covers the latter.
    constexpr int kMaxEscapedTextBytes = 496 * 1024;
    if (framed.size() * 6 <= kMaxEscapedTextBytes)
        return true;
    return QJsonDocument(QJsonObject{{QStringLiteral("t"), framed}}).toJson(QJsonDocument::Compact).size()
           <= kMaxEscapedTextBytes;
}

void TavriIdentityRealm::emitNotSentLine(const QString &conversationURI, const QString &text, bool tooLong)
{
    constexpr int kShownCharacters = 60;
    QString excerpt = text.left(kShownCharacters);
    if (text.size() > kShownCharacters)
        excerpt += QChar(0x2026);
    // A line of the conversation itself, as the offline notice is.
    const QString line =
        tooLong ? tr("Message not sent, it is too long: %1").arg(excerpt) : tr("Message not sent: %1").arg(excerpt);
    emit textMessageReceived(conversationURI, conversationURI, conversationURI, line, LocalTimeZone::now());
}

void TavriIdentityRealm::onVoiceManagerChatMessageSent(const QString &reqId, const QString &sessionHandle)
{
    if (!isKnownSendResult(reqId, sessionHandle, Q_FUNC_INFO))
        return;
    const QString text = m_inFlightChatMessages.take(reqId);
    Conversation *conversation = m_conversationsBySessionHandle.value(sessionHandle);

    // A group chat that a private chat is moving to echoes into the chat the
    // user sees.
    QString conversationID = conversation->getSipURI();
    if (conversationID.startsWith(kAdHocPrefix) && !conversation->getTransitionSipURI().isEmpty())
        conversationID = conversation->getTransitionSipURI();
    TavriIdentityRealmUser *identity = LocalUser::getLocalUser()->tavriidentity();
    QString receiverUUID = conversationID;
    if (conversationID.startsWith(kPrivatePrefix))
        receiverUUID = uidForURI(conversationID);
    if (!text.isEmpty() && identity)
        emit textMessageReceived(conversationID, identity->getUid(), receiverUUID, text, LocalTimeZone::now());
    sendNextQueuedTextMessage(sessionHandle);
}

void TavriIdentityRealm::onVoiceManagerMessageNotSent(const QString &sessionHandle, const QString &reqId, int errorCode,
                                                      const QString &errorMessage)
{
    qDebug() << "TavriIdentityRealm::onVoiceManagerMessageNotSent" << sessionHandle << errorCode << errorMessage;
    if (!isKnownSendResult(reqId, sessionHandle, Q_FUNC_INFO))
        return;
    // Shown as not sent; the queue goes on.
    const QString text = m_inFlightChatMessages.take(reqId);
    emitNotSentLine(m_conversationsBySessionHandle.value(sessionHandle)->getSipURI(), text, false);
    sendNextQueuedTextMessage(sessionHandle);
}

void TavriIdentityRealm::onVoiceManagerUserIsOffline(const QString &sessionHandle, const QString &reqId, bool)
{
    qDebug() << "TavriIdentityRealm::onVoiceManagerUserIsOffline" << sessionHandle;
    if (!isKnownSendResult(reqId, sessionHandle, Q_FUNC_INFO))
        return;
    m_inFlightChatMessages.remove(reqId);
    const QString sipURI = m_conversationsBySessionHandle.value(sessionHandle)->getSipURI();
    Tavri::RealmUserInterface *peer = requestUserInfoUpdateByURI(sipURI);
    const QString name = peer ? peer->getDisplayName() : sipURI;
    // A line of the conversation itself (sender and receiver are its URI):
    // the message list shows it as plain text, so the name is not escaped
    // here.
    emit textMessageReceived(sipURI, sipURI, sipURI, tr("%1 is offline").arg(name), LocalTimeZone::now());
    auto queue = m_pendingMessages.find(sipURI);
    if (queue != m_pendingMessages.end() && !queue->isEmpty())
        m_pendingMessages.erase(queue);
}

void TavriIdentityRealm::onVoiceManagerTextMessageReceived(const QString &senderURI, const QString &sessionHandle,
                                                           const QString &message)
{
    // Written for every line of chat: without QDebug's text stream.
    tavriDebugLine() << "TavriIdentityRealm::onVoiceManagerTextMessageReceived" << sessionHandle << senderURI;
    const QString body = parseChatTimestampPrefix(message);
    Conversation *conversation = sessionConversation(sessionHandle, Q_FUNC_INFO);
    if (!conversation)
        return;
    const QString conversationID = conversation->getSipURI();
    const QString senderUUID = uidForURI(senderURI);
    TavriIdentityRealmUser *identity = LocalUser::getLocalUser()->tavriidentity();
    if (!identity || body.isEmpty())
        return;
    emit textMessageReceived(conversationID, senderUUID, identity->getUid(), body, LocalTimeZone::now());
}

void TavriIdentityRealm::onVoiceManagerSessionNotificationReceived(const QString &sessionHandle,
                                                                   const QString &participantURI, int notificationType)
{
    Conversation *conversation = sessionConversation(sessionHandle, Q_FUNC_INFO);
    if (!conversation)
        return;
    emit conversationParticipantIsTypingChanged(conversation->getSipURI(), uidForURI(participantURI),
                                                notificationType != 0);
}
