#pragma once

// ParticipantNotices: the join and leave notices of the people in the
// channels the user is in ("Bob has joined Lobby").
//
// A notice is told at once when the participant's name is known. Otherwise
// it waits for the name a little (2 s for a join, 1 s for a leave) and then
// says "Someone"; a participant that goes away meanwhile takes its notice
// along. Notices of one participant that wait together are told in the order
// they came. Private chats announce nobody. The notice's text is handed on
// through noticeReady, for the balloon that shows it.
//
// The user's own leave for no given reason waits for the end of the user's
// session in that conversation, which the voice service tells next: a
// session that went with the connection is joined again after the
// reconnect, and its leave is not told. Without that end it is told after
// the same 1 s.

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace Tavri {
class IdentityRealmInterface;
}

class ParticipantNotices : public QObject
{
    Q_OBJECT

public:
    // True when `uuid` is the signed-in user's own identity in the realm.
    using OwnIdentityCheck = std::function<bool(Tavri::IdentityRealmInterface *realm, const QString &uuid)>;

    explicit ParticipantNotices(OwnIdentityCheck isOwnIdentity, QObject *parent = nullptr);
    ~ParticipantNotices() override;

    // How a participant left: with no reason given (the signed-in user's own
    // leave waits for the session's end, which says whether the connection
    // took it), with one (a time-out: told at once), or put out by a
    // moderator (kicked or banned: the signed-in user hears of that with the
    // conversation's end, which says why, so it is not told here).
    enum class Leave { NoReason, WithReason, Removed };
    // A participant joined (`joined`) or left a conversation of the realm,
    // as `leave` says.
    void participantChanged(Tavri::IdentityRealmInterface *identityRealm, const QString &conversationID,
                            const QString &participantUUID, bool joined, Leave leave = Leave::NoReason);
    // The user's session in the conversation ended; `rejoining` when it went
    // with the connection and is joined again after the reconnect. The own
    // leave waiting for it is told, or dropped when rejoining.
    void sessionEnded(const QString &conversationID, bool rejoining);
    // The name of `user` (a realm user) arrived: every notice of it still
    // waiting is told with the name.
    void nameArrived(QObject *user, const QString &displayName);
    // The timer ids of the notices still waiting for a name or a session's
    // end.
    QList<int> pendingTimers() const { return m_pending.keys() + m_ownLeaves.keys(); }
    // Drops every notice still waiting.
    void clear();

signals:
    void noticeReady(const QString &message);

protected:
    void timerEvent(QTimerEvent *event) override;

private slots:
    void onDisplayNameUpdated(const QString &displayName);

private:
    // A notice waiting for the participant's display name, filed under its
    // timer id. The user is guarded: a realm may delete its users (an
    // external application went away) while a notice waits.
    struct PendingNotice {
        QPointer<QObject> user;
        // "%2 has joined %1" or "%2 has left %1", and the conversation's
        // name for %1; both arguments are filled in one pass, so a name
        // holding "%2" stays as written.
        QString text;
        QString conversationName;
        QMetaObject::Connection nameConnection;
        QMetaObject::Connection endConnection;
        // Notices are told in the order they were queued.
        quint64 sequence = 0;
    };

    // The text with the conversation's and the participant's names filled in.
    void tell(const QString &text, const QString &conversationName, const QString &userName);
    // Ends a pending notice: its connections and its timer; the entry is
    // removed. Returns the entry.
    PendingNotice take(int timerId);

    // The user's own leave waiting for the session's end, filed under its
    // timer id.
    struct OwnLeave {
        QString conversationID;
        QString text;
    };

    OwnIdentityCheck m_isOwnIdentity;
    QHash<int, PendingNotice> m_pending;
    QHash<int, OwnLeave> m_ownLeaves;
    quint64 m_sequence = 0;
};
