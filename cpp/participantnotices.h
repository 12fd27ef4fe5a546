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

    // A participant joined (`joined`) or left a conversation of the realm;
    // `removed` when a moderator put it out (kicked or banned). The signed-in
    // user put out hears of it with the conversation's end, which says why,
    // so that notice is not given here.
    void participantChanged(Tavri::IdentityRealmInterface *identityRealm, const QString &conversationID,
                            const QString &participantUUID, bool joined, bool removed = false);
    // The name of `user` (a realm user) arrived: every notice of it still
    // waiting is told with the name.
    void nameArrived(QObject *user, const QString &displayName);
    // The timer ids of the notices still waiting for a name.
    QList<int> pendingTimers() const { return m_pending.keys(); }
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

    OwnIdentityCheck m_isOwnIdentity;
    QHash<int, PendingNotice> m_pending;
    quint64 m_sequence = 0;
};
