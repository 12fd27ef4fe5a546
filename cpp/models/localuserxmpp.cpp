// LocalUserXmpp: the local user's XMPP client and what it does with what
// arrives.

#include "localuserxmpp.h"

#include <QDateTime>
#include <QDebug>
#include <QXmppArchiveIq.h>
#include <QXmppArchiveManager.h>
#include <QXmppLogger.h>
#include <QXmppMessage.h>
#include <QXmppPresence.h>
#include <QXmppResultSet.h>
#include <QXmppRosterManager.h>

namespace {

// How far back the archive is read, and how many collections one page holds.
constexpr int kArchiveWindowDays = 21;
constexpr int kArchivePageSize = 15;
const QString kXmppAnswerPrefix = QStringLiteral("Your message: ");

} // namespace

LocalUserXmpp::LocalUserXmpp(QObject *owner)
    : QObject(owner)
    , m_client(new QXmppClient(owner))
    , m_archiveManager(new QXmppArchiveManager)
{
    // Log lines of the XMPP stream go out as the logger's signal only.
    m_client->logger()->setLoggingType(QXmppLogger::SignalLogging);
    m_client->addExtension(m_archiveManager);

    connect(m_client, &QXmppClient::messageReceived, this, &LocalUserXmpp::onMessageReceived);
    connect(m_client, &QXmppClient::error, this, &LocalUserXmpp::onError);
    connect(m_client, &QXmppClient::sslErrors, this, &LocalUserXmpp::onSslErrors);
    connect(m_client, &QXmppClient::connected, this, &LocalUserXmpp::onConnected);
    if (QXmppRosterManager *roster = m_client->findExtension<QXmppRosterManager>()) {
        connect(roster, &QXmppRosterManager::rosterReceived, this, &LocalUserXmpp::onRosterReceived);
        connect(roster, &QXmppRosterManager::presenceChanged, this, &LocalUserXmpp::onPresenceChanged);
    }
    connect(m_archiveManager, &QXmppArchiveManager::archiveListReceived, this, &LocalUserXmpp::onArchiveListReceived);
    connect(m_archiveManager, &QXmppArchiveManager::archiveChatReceived, this, &LocalUserXmpp::onArchiveChatReceived);
}

void LocalUserXmpp::onConnected()
{
    qDebug() << "XMPP Client connected";
}

void LocalUserXmpp::onError(QXmppClient::Error error)
{
    qDebug() << "Received XMPP error" << int(error);
}

void LocalUserXmpp::onSslErrors(const QList<QSslError> &errors)
{
    qDebug() << "Received XMPP ssl errors" << errors.size();
}

void LocalUserXmpp::onMessageReceived(const QXmppMessage &message)
{
    qDebug() << "Received XMPP message"
             << "from" << message.from() << message.body();
    // An answer to an answer, or to an error, would start an endless echo
    // between two clients that both answer.
    if (message.type() == QXmppMessage::Error || message.body().startsWith(kXmppAnswerPrefix))
        return;
    const QXmppMessage answer(QString(), message.from(), kXmppAnswerPrefix + message.body(), QString());
    m_client->sendPacket(answer);
}

void LocalUserXmpp::onPresenceChanged(const QString &bareJid, const QString &resource)
{
    qDebug() << "XMPP presence updated" << bareJid << resource;
    QXmppRosterManager *roster = m_client->findExtension<QXmppRosterManager>();
    if (!roster)
        return;
    const QXmppPresence presence = roster->getPresence(bareJid, resource);
    qDebug() << presence.statusText() << int(presence.type()) << int(presence.availableStatusType()) << presence.to()
             << presence.from();
}

void LocalUserXmpp::onRosterReceived()
{
    qDebug() << "XMPP roster received";
    QXmppRosterManager *roster = m_client->findExtension<QXmppRosterManager>();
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

void LocalUserXmpp::onArchiveListReceived(const QList<QXmppArchiveChat> &chats, const QXmppResultSetReply &reply)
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
        m_archiveManager->listCollections(QString(), windowStart, now, query);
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
            m_archiveManager->retrieveCollection(chat.with(), chat.start());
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
        m_archiveManager->listCollections(QString(), windowStart, now, query);
    }
}

void LocalUserXmpp::onArchiveChatReceived(const QXmppArchiveChat &chat, const QXmppResultSetReply &)
{
    const QList<QXmppArchiveMessage> messages = chat.messages();
    for (const QXmppArchiveMessage &message : messages)
        qDebug() << "XMPP archived chat message:" << message.body() << message.date();
}

// The module's entry point, looked up by name when the local user first asks
// for its client: builds the handlers, a child of owner, and returns their
// client.
extern "C" Q_DECL_EXPORT QXmppClient *tavriMakeXmppClient(QObject *owner)
{
    return (new LocalUserXmpp(owner))->client();
}
