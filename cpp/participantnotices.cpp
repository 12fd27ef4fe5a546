// ParticipantNotices: the join and leave notices of participants. The texts
// keep the application's translation context, under which they are
// translated, and the log lines the words people search the logs for.

#include "participantnotices.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimerEvent>

#include <algorithm>

#include "conversation.h"
#include "identityrealminterface.h"
#include "localuser.h"
#include "namedconnection.h"
#include "storagemanager.h"
#include "tavriidentityrealm.h"

namespace {

// A notice waits this long for the participant's name.
const int kJoinNoticeWaitMs = 2000;
const int kLeaveNoticeWaitMs = 1000;

QString someone()
{
    return QCoreApplication::translate("TavriApplication", "Someone");
}

} // namespace

ParticipantNotices::ParticipantNotices(OwnIdentityCheck isOwnIdentity, QObject *parent)
    : QObject(parent)
    , m_isOwnIdentity(std::move(isOwnIdentity))
{
}

ParticipantNotices::~ParticipantNotices()
{
    clear();
}

void ParticipantNotices::tell(const QString &text, const QString &conversationName, const QString &userName)
{
    emit noticeReady(text.arg(conversationName, userName));
}

void ParticipantNotices::participantChanged(Tavri::IdentityRealmInterface *identityRealm, const QString &conversationID,
                                            const QString &participantUUID, bool joined, Leave leave)
{
    Conversation *conversation = TavriIdentityRealm::getInstance()->getConversation(conversationID);
    // Private chats announce nobody coming and going.
    if (!conversation || conversation->getIsPrivate())
        return;
    StorageManager *storage = StorageManager::getInstance();
    const QString conversationName = conversation->getDisplayName();
    if (m_isOwnIdentity(identityRealm, participantUUID)) {
        if (leave == Leave::Removed)
            return;
        if (!storage->getSettingsValue(StorageManager::SettingsKeyPopupsChatMessage).toBool())
            return;
        const QString text = joined ? QCoreApplication::translate("TavriApplication", "You have joined %1")
                                    : QCoreApplication::translate("TavriApplication", "You have left %1");
        if (joined || leave == Leave::WithReason) {
            emit noticeReady(text.arg(conversationName));
            return;
        }
        // Whether the connection took the session is known once it ends.
        const int timerId = startTimer(kLeaveNoticeWaitMs, Qt::CoarseTimer);
        if (!timerId) {
            emit noticeReady(text.arg(conversationName));
            return;
        }
        m_ownLeaves.insert(timerId, OwnLeave{conversationID, text.arg(conversationName)});
        return;
    }
    if (!storage->getSettingsValue(StorageManager::SettingsKeyPopupsOthers).toBool())
        return;
    const QString text = joined ? QCoreApplication::translate("TavriApplication", "%2 has joined %1")
                                : QCoreApplication::translate("TavriApplication", "%2 has left %1");
    Tavri::RealmUserInterface *user = identityRealm ? identityRealm->getRealmUser(participantUUID) : nullptr;
    const QString name = user ? user->getDisplayName() : QString();
    QObject *userObject = user ? user->getQObject() : nullptr;
    if (!name.isEmpty() || !userObject) {
        tell(text, conversationName, name.isEmpty() ? someone() : name);
        return;
    }

    // The name is still on its way: wait for it a little, then say
    // "Someone".
    const int timerId = startTimer(joined ? kJoinNoticeWaitMs : kLeaveNoticeWaitMs, Qt::CoarseTimer);
    if (!timerId) {
        tell(text, conversationName, someone());
        return;
    }
    PendingNotice notice;
    notice.user = userObject;
    notice.text = text;
    notice.conversationName = conversationName;
    notice.sequence = ++m_sequence;
    notice.nameConnection =
        connectNamed(userObject, SIGNAL(displayNameUpdated(QString)), this, SLOT(onDisplayNameUpdated(QString)));
    // A user that goes away takes its notice along.
    notice.endConnection = connect(userObject, &QObject::destroyed, this, [this, timerId] {
        qDebug() << "TavriApplication: participant gone before its name arrived, notice dropped";
        take(timerId);
    });
    m_pending.insert(timerId, notice);
}

ParticipantNotices::PendingNotice ParticipantNotices::take(int timerId)
{
    if (!m_pending.contains(timerId))
        return PendingNotice();
    PendingNotice notice = m_pending.take(timerId);
    QObject::disconnect(notice.nameConnection);
    QObject::disconnect(notice.endConnection);
    killTimer(timerId);
    return notice;
}

void ParticipantNotices::clear()
{
    const QList<int> ids = m_pending.keys();
    for (int id : ids)
        take(id);
    for (auto it = m_ownLeaves.cbegin(); it != m_ownLeaves.cend(); ++it)
        killTimer(it.key());
    m_ownLeaves.clear();
}

void ParticipantNotices::sessionEnded(const QString &conversationID, bool rejoining)
{
    const QList<int> ids = m_ownLeaves.keys();
    for (int id : ids) {
        if (m_ownLeaves.value(id).conversationID.compare(conversationID, Qt::CaseInsensitive) != 0)
            continue;
        killTimer(id);
        const OwnLeave leave = m_ownLeaves.take(id);
        if (rejoining)
            qDebug() << "TavriApplication: own leave of" << conversationID << "went with the connection, not told";
        else
            emit noticeReady(leave.text);
    }
}

void ParticipantNotices::onDisplayNameUpdated(const QString &displayName)
{
    nameArrived(sender(), displayName);
}

void ParticipantNotices::nameArrived(QObject *user, const QString &displayName)
{
    if (!user || !qobject_cast<Tavri::RealmUserInterface *>(user) || displayName.isEmpty())
        return;
    // Every notice of this participant still waiting (a join and a leave
    // may both be).
    QList<int> ids;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (it.value().user == user)
            ids.append(it.key());
    }
    std::sort(ids.begin(), ids.end(),
              [this](int a, int b) { return m_pending.value(a).sequence < m_pending.value(b).sequence; });
    for (int id : qAsConst(ids)) {
        const PendingNotice notice = take(id);
        tell(notice.text, notice.conversationName, displayName);
    }
}

void ParticipantNotices::timerEvent(QTimerEvent *event)
{
    const int id = event->timerId();
    if (m_ownLeaves.contains(id)) {
        // The session's end did not come: told unless the connection is
        // known to have taken it meanwhile.
        killTimer(id);
        const OwnLeave leave = m_ownLeaves.take(id);
        if (!LocalUser::getLocalUser()->isRejoinPending(leave.conversationID))
            emit noticeReady(leave.text);
        return;
    }
    if (!m_pending.contains(id)) {
        QObject::timerEvent(event);
        return;
    }
    // The participant's name did not come in time.
    const PendingNotice notice = take(id);
    tell(notice.text, notice.conversationName, someone());
}
