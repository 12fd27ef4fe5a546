// DevGateway: friends, contact groups and e-mail invitations, and the
// notifications they leave: listing them, changing their state, accepting.

#include "devgateway.h"

#include "devgatewayinternal.h"
#include "voiceworld.h"

#include <QSet>

using namespace devgatewayinternal;

// ---- friends, groups, e-mail invitations ----

QJsonObject DevGateway::changeFriend(Call &call)
{
    const qint64 other = resolveUser(call.field(QStringLiteral("friendUID")));
    if (!other)
        return notFound(QStringLiteral("No such user."));
    if (other == call.me)
        return badRequest(QStringLiteral("You cannot befriend yourself."));
    // Each change tells the other, once.
    if (!takeNotifications(call.me, 1))
        return notificationRefusal();
    qint64 notification = 0;
    if (call.field(QStringLiteral("setIsFriend")) == QLatin1String("1")) {
        if (m_store.exec(QStringLiteral("INSERT OR IGNORE INTO friends (owner_id, friend_id) VALUES (?, ?)"),
                         {call.me, other})
            == 1) {
            notification = notify(other, 2, call.me, QString(), 0, 0);
            if (m_world)
                m_world->friendChanged(call.me, other, true);
        }
    } else if (m_store.exec(QStringLiteral("DELETE FROM friends WHERE owner_id = ? AND friend_id = ?"),
                            {call.me, other})
               == 1) {
        notification = notify(other, 3, call.me, QString(), 0, 0);
        if (m_world)
            m_world->friendChanged(call.me, other, false);
    }
    return QJsonObject{{"result", "1"}, {"NotificationUID", notification ? QString::number(notification) : QString()}};
}

QJsonObject DevGateway::getContactGroups(Call &call)
{
    // One pass over the groups and their members, in order.
    QJsonArray groups;
    QJsonObject group;
    QJsonArray members;
    const auto finish = [&] {
        if (group.isEmpty())
            return;
        group.insert(QStringLiteral("members"), members);
        groups.append(group);
        members = QJsonArray();
    };
    for (const QVariantMap &row : m_store.rows(QStringLiteral("SELECT g.id, g.name, m.member_id FROM contact_groups g"
                                                              " LEFT JOIN contact_group_members m ON m.group_id = g.id"
                                                              " WHERE g.owner_id = ? ORDER BY g.id, m.member_id"),
                                               {call.me})) {
        if (group.value(QLatin1String("id")).toString() != idText(row.value("id"))) {
            finish();
            group = QJsonObject{{"id", idText(row.value("id"))}, {"name", text(row.value("name"))}};
        }
        if (!row.value("member_id").isNull()) {
            const qint64 id = row.value("member_id").toLongLong();
            members.append(QJsonObject{{"user_uid", QString::number(id)}, {"user_uri", userUri(id)}});
        }
    }
    finish();
    return QJsonObject{{"data", groups}};
}

QJsonObject DevGateway::addContactGroup(Call &call)
{
    const QString name = call.field(QStringLiteral("name")).trimmed();
    if (name.isEmpty())
        return badRequest(QStringLiteral("A group needs a name."));
    if (name.size() > MaxContactGroupName)
        return badRequest(QStringLiteral("A group name may have at most %1 characters.").arg(MaxContactGroupName));
    if (m_store.value(QStringLiteral("SELECT COUNT(*) FROM contact_groups WHERE owner_id = ?"), {call.me}).toInt()
        >= MaxContactGroups)
        return badRequest(QStringLiteral("You may have at most %1 contact groups.").arg(MaxContactGroups));
    qint64 id = 0;
    if (m_store.exec(QStringLiteral("INSERT INTO contact_groups (owner_id, name) VALUES (?, ?)"), {call.me, name}, &id)
        != 1)
        return badRequest(QStringLiteral("The group could not be added."));
    return QJsonObject{{"groupID", QString::number(id)}, {"groupName", name}};
}

QJsonObject DevGateway::deleteContactGroup(Call &call)
{
    const QString gid = call.field(QStringLiteral("gid")).trimmed();
    if (m_store.exec(QStringLiteral("DELETE FROM contact_groups WHERE id = ? AND owner_id = ?"),
                     {gid.toLongLong(), call.me})
        != 1)
        return notFound(QStringLiteral("No such group."));
    return QJsonObject{{"groupID", QString::number(gid.toLongLong())}};
}

QJsonObject DevGateway::changeContactGroupMember(Call &call)
{
    const qint64 gid = call.field(QStringLiteral("gid")).trimmed().toLongLong();
    if (!m_store.value(QStringLiteral("SELECT 1 FROM contact_groups WHERE id = ? AND owner_id = ?"), {gid, call.me})
             .isValid())
        return notFound(QStringLiteral("No such group."));
    const QString sent = call.field(QStringLiteral("mid"));
    const qint64 member = resolveUser(sent);
    if (!member)
        return notFound(QStringLiteral("No such user."));
    if (call.method == WebMethod::addContactGroupMember)
        m_store.exec(QStringLiteral("INSERT OR IGNORE INTO contact_group_members (group_id, member_id) VALUES (?, ?)"),
                     {gid, member});
    else
        m_store.exec(QStringLiteral("DELETE FROM contact_group_members WHERE group_id = ? AND member_id = ?"),
                     {gid, member});
    // The client keys the member by what it sent, a web id or a SIP URI.
    return QJsonObject{{"groupID", QString::number(gid)}, {"memberID", sent}};
}

QJsonObject DevGateway::inviteUsersViaEmail(Call &call)
{
    qint64 channelId = 0;
    QString channelText = call.field(QStringLiteral("channelUID")).trimmed();
    if (channelText.isEmpty())
        channelText = call.field(QStringLiteral("channelURI"));
    if (!channelText.trimmed().isEmpty()) {
        channelId = resolveChannel(channelText);
        if (!channelId)
            return notFound(QStringLiteral("No such channel."));
    }
    const QString message = call.field(QStringLiteral("customMessage"));
    const QString to = call.field(QStringLiteral("to"));
    if (listItemCount(to) > MaxInvitationAddresses)
        return badRequest(
            QStringLiteral("An invitation may go to at most %1 addresses at once.").arg(MaxInvitationAddresses));
    // What each address comes to, worked out before anything is stored, so
    // that a call refused for its size or its notifications stores nothing.
    struct Invitation {
        QString to;
        QString status;
        qint64 invitee = 0;
    };
    QList<Invitation> invitations;
    int notifications = 0;
    qint64 adding = message.toUtf8().size();
    for (const QString &address : to.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        Invitation invitation{address.trimmed(), QString()};
        if (!isEmailAddress(invitation.to)) {
            invitation.status = QStringLiteral("invalid");
        } else if ((invitation.invitee =
                        m_store.value(QStringLiteral("SELECT id FROM accounts WHERE email = ?"), {invitation.to})
                            .toLongLong())) {
            const bool invited = channelId && invitation.invitee != call.me;
            invitation.status = invited ? QStringLiteral("invited") : QStringLiteral("registered");
            notifications += invited ? 2 : 0;
        } else {
            invitation.status = QStringLiteral("sent");
            notifications += 1;
            adding += invitation.to.toUtf8().size();
        }
        invitations.append(invitation);
    }
    if (notifications && !mayStore(call.me, adding))
        return storageRefusal();
    if (!takeNotifications(call.me, notifications))
        return notificationRefusal();
    const qint64 messageId = notifications ? storeMessage(call.me, message) : 0;
    QJsonArray results;
    for (const Invitation &invitation : qAsConst(invitations)) {
        if (invitation.status == QLatin1String("invited")) {
            inviteToChannel(call, invitation.invitee, channelId, messageId);
        } else if (invitation.status == QLatin1String("sent")) {
            // No mail leaves the machine: the invitation is only recorded.
            m_store.exec(
                QStringLiteral("INSERT INTO email_invites (sender_id, email, channel_id, message_id, sent_at_ms)"
                               " VALUES (?, ?, ?, ?, ?)"),
                {call.me, invitation.to, channelId ? QVariant(channelId) : QVariant(QVariant::LongLong),
                 messageId ? QVariant(messageId) : QVariant(QVariant::LongLong), now()});
            notify(call.me, 13, 0, invitation.to, channelId, messageId);
        }
        results.append(QJsonObject{{"t", invitation.to}, {"s", invitation.status}});
    }
    return QJsonObject{{"results", results}};
}

// ---- notifications ----

QJsonObject DevGateway::getNotificationsSince(Call &call)
{
    QJsonArray list;
    for (const QVariantMap &n : m_store.rows(
             NotificationSelect
                 + QStringLiteral("WHERE n.recipient_id = ? AND n.id > ? AND n.state != 3 ORDER BY n.id LIMIT ?"),
             {call.me, call.field(QStringLiteral("SinceNotificationUID")).toLongLong(), MaxNotificationsPerAnswer}))
        list.append(notificationRecord(n));
    return QJsonObject{{"v", list}};
}

QJsonObject DevGateway::getNotifications(Call &call)
{
    const QString ids = call.field(QStringLiteral("NotificationUIDs"));
    if (listItemCount(ids) > MaxNotificationIds)
        return badRequest(QStringLiteral("A call may name at most %1 notifications.").arg(MaxNotificationIds));
    QJsonArray list;
    QSet<qint64> seen;
    for (const QString &idText : splitList(ids)) {
        const qint64 id = idText.toLongLong();
        if (id <= 0 || seen.contains(id) || seen.size() >= MaxNotificationsPerAnswer)
            continue;
        seen.insert(id);
        const QVariantMap n =
            m_store.row(NotificationSelect + QStringLiteral("WHERE n.id = ? AND n.recipient_id = ?"), {id, call.me});
        if (!n.isEmpty())
            list.append(notificationRecord(n));
    }
    return QJsonObject{{"v", list}};
}

QJsonObject DevGateway::updateNotifications(Call &call)
{
    const int state = call.field(QStringLiteral("State")).toInt();
    if (state < 1 || state > 3)
        return badRequest(QStringLiteral("Unknown notification state."));
    const QString ids = call.field(QStringLiteral("NotificationUIDs"));
    if (listItemCount(ids) > MaxNotificationIds)
        return badRequest(QStringLiteral("A call may name at most %1 notifications.").arg(MaxNotificationIds));
    // One transaction for them all: a write each would wait on the disk each time.
    int count = 0;
    const bool together = m_store.transaction();
    for (const QString &idText : splitList(ids))
        count +=
            qMax(0, m_store.exec(QStringLiteral("UPDATE notifications SET state = ? WHERE id = ? AND recipient_id = ?"),
                                 {state, idText.toLongLong(), call.me}));
    if (together && !m_store.commit()) {
        m_store.rollback();
        return badRequest(QStringLiteral("The notifications could not be changed."));
    }
    return QJsonObject{{"count", QString::number(count)}};
}

QJsonObject DevGateway::acceptInvitation(Call &call)
{
    const QVariantMap n = m_store.row(QStringLiteral("SELECT * FROM notifications WHERE id = ? AND recipient_id = ?"),
                                      {call.field(QStringLiteral("NotificationUID")).toLongLong(), call.me});
    if (n.isEmpty())
        return notFound(QStringLiteral("No such notification."));
    const int type = n.value("type").toInt();
    const qint64 other = n.value("other_id").toLongLong();
    const qint64 channelId = n.value("channel_id").toLongLong();
    if ((type == 5 || type == 12) && channelId && !channel(channelId).isEmpty()) {
        // Only the first acceptance tells the inviter.
        const int added =
            m_store.exec(QStringLiteral("INSERT OR IGNORE INTO favorites (account_id, channel_id) VALUES (?, ?)"),
                         {call.me, channelId});
        if (added == 1 && other && !account(other).isEmpty())
            notify(other, 6, call.me, QString(), channelId, 0);
    }
    // A friend request writes no friend row here: the client sends this for
    // a request its user deletes as well as for one accepted, and an
    // accepting client befriends the requester itself (changeFriend). For a
    // deletion it comes after the deletion itself, which it leaves as it is:
    // the notification is read unless it is deleted.
    m_store.exec(QStringLiteral("UPDATE notifications SET state = 2 WHERE id = ? AND state != 3"), {n.value("id")});
    return QJsonObject{{"result", "1"}};
}
