#pragma once

// LocalUserXmpp: the local user's XMPP client and what it does with what
// arrives - it answers chat messages, logs the roster and presence, and pages
// through the archived chats of the last weeks, logging each message.
//
// Built into a module of its own (tavrixmpp), which LocalUser loads when its
// client is first asked for, through the module's one entry point
// tavriMakeXmppClient(owner); the program itself never connects the client,
// so all of this runs only once something connects it. The client belongs to the local user (the owner given here);
// this object wires its signals and keeps the archive's paging state.

#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QXmppClient.h>

class QXmppArchiveChat;
class QXmppArchiveManager;
class QXmppMessage;
class QXmppResultSetReply;

class LocalUserXmpp : public QObject
{
    Q_OBJECT
public:
    // Builds the client, a child of owner, with its archive extension, and
    // wires its signals.
    explicit LocalUserXmpp(QObject *owner);

    QXmppClient *client() const { return m_client; }

private:
    void onConnected();
    void onError(QXmppClient::Error error);
    // Logged only; the errors are not ignored, so the connection fails.
    void onSslErrors(const QList<QSslError> &errors);
    // Answers a chat message with "Your message: " and its body, except
    // answers themselves and error messages, so that two clients cannot echo
    // each other for ever.
    void onMessageReceived(const QXmppMessage &message);
    void onPresenceChanged(const QString &bareJid, const QString &resource);
    void onRosterReceived();
    // Pages backwards through the archived chats of the last 21 days, 15
    // collections at a time, and asks for every collection listed.
    void onArchiveListReceived(const QList<QXmppArchiveChat> &chats, const QXmppResultSetReply &reply);
    void onArchiveChatReceived(const QXmppArchiveChat &chat, const QXmppResultSetReply &reply);

    QXmppClient *m_client;
    // Owned by the client, as its extension.
    QXmppArchiveManager *m_archiveManager;
    // -1 until the first archive list arrives, then its total count.
    int m_archiveTotal = -1;
};
