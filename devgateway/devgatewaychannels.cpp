// DevGateway: channels: adding, editing and deleting them, their pictures,
// records, trees and searches, favourites, moderators and invitations.

#include "devgateway.h"

#include "devgatewayinternal.h"

#include <algorithm>

using namespace devgatewayinternal;

namespace {

const QString SameNameReason =
    QStringLiteral("Cannot add root channel with same name as another root channel of the same user");

// A channel's name and its message of the day are shown to everyone who is
// invited to it or finds it: longer ones than any real channel has are
// refused, so that none is stored.
constexpr int MaxChannelName = 256;
constexpr int MaxChannelMessage = 4096;

// Why the name or message of the day of an adding or editing call cannot be
// stored; empty when they can.
QString channelTextRefusal(const QString &name, const QString &message)
{
    if (name.size() > MaxChannelName)
        return QStringLiteral("The name is longer than %1 characters.").arg(MaxChannelName);
    if (message.size() > MaxChannelMessage)
        return QStringLiteral("The message of the day is longer than %1 characters.").arg(MaxChannelMessage);
    return QString();
}

// The bytes a call adding or editing a channel would have stored.
qint64 channelTextBytes(const QHash<QString, QString> &fields)
{
    qint64 bytes = 0;
    for (const char *key : {"ChannelDisplayName", "ChannelDescription", "ChannelMessageOfTheDay", "ChannelTags",
                            "ChannelLinkEmail", "ChannelLinkWeb", "ChannelTwitterTag"})
        bytes += fields.value(QString::fromLatin1(key)).toUtf8().size();
    return bytes;
}

} // namespace

// ---- channels ----

QJsonObject DevGateway::addChannel(Call &call)
{
    const QString name = call.field(QStringLiteral("ChannelDisplayName")).trimmed();
    if (name.isEmpty())
        return badRequest(QStringLiteral("A channel needs a name."));
    const QString description = call.field(QStringLiteral("ChannelDescription"));
    if (description.size() > MaxChannelDescription)
        return badRequest(QStringLiteral("The description is longer than %1 characters.").arg(MaxChannelDescription));
    const QString tooLong = channelTextRefusal(name, call.field(QStringLiteral("ChannelMessageOfTheDay")));
    if (!tooLong.isEmpty())
        return badRequest(tooLong);
    const int protection = call.field(QStringLiteral("ChannelProtectionType")).toInt();
    if (protection < 0 || protection > 2)
        return badRequest(QStringLiteral("Unknown protection type."));

    const QString parentText = call.field(QStringLiteral("ParentSocialUID")).trimmed();
    qint64 parentId = 0;
    if (!parentText.isEmpty()) {
        parentId = resolveChannel(parentText);
        if (!parentId)
            return notFound(QStringLiteral("The parent channel does not exist."));
        const QVariantMap parent = channel(parentId);
        if (parent.value("children_locked").toInt() && parent.value("owner_id").toLongLong() != call.me)
            return forbidden(QStringLiteral("Only the owner may add channels here."));
    } else if (rootNameTaken(call.me, name, 0)) {
        return error(SameNameReason, SameNameReason);
    }

    if (!mayStore(call.me, channelTextBytes(call.fields)))
        return storageRefusal();
    QByteArray salt, hash;
    if (protection == 1
        && !newPasswordHash(call, QStringLiteral("channelPassword"), call.rawField(QStringLiteral("ChannelPassword")),
                            &salt, &hash, busyAnswer()))
        return QJsonObject();
    qint64 id = 0;
    const int added = m_store.exec(
        QStringLiteral("INSERT INTO channels (owner_id, parent_id, name, description, motd, tags, link_email, link_web,"
                       " twitter_tag, protection, pw_salt, pw_hash, children_locked, last_on)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {call.me, parentId ? QVariant(parentId) : QVariant(QVariant::LongLong), name, description,
         call.field(QStringLiteral("ChannelMessageOfTheDay")), call.field(QStringLiteral("ChannelTags")),
         call.field(QStringLiteral("ChannelLinkEmail")), call.field(QStringLiteral("ChannelLinkWeb")),
         call.field(QStringLiteral("ChannelTwitterTag")), protection,
         salt.isNull() ? QVariant(QVariant::ByteArray) : QVariant(salt),
         hash.isNull() ? QVariant(QVariant::ByteArray) : QVariant(hash),
         call.field(QStringLiteral("ChannelChildrenLocked")).toInt() ? 1 : 0, now()},
        &id);
    if (added != 1)
        return badRequest(QStringLiteral("The channel could not be added."));
    if (call.field(QStringLiteral("ChannelSupportsCallIn")) == QLatin1String("True")) {
        m_store.exec(QStringLiteral("UPDATE channels SET call_in_code = ? WHERE id = ?"),
                     {QStringLiteral("4%1").arg(id, 6, 10, QLatin1Char('0')), id});
    }
    return channelRecord(channel(id));
}

QJsonObject DevGateway::editChannel(Call &call)
{
    const qint64 id = resolveChannel(call.field(QStringLiteral("ChannelSocialUID")));
    if (!id)
        return notFound(QStringLiteral("No such channel."));
    const QVariantMap current = channel(id);
    if (current.value("owner_id").toLongLong() != call.me)
        return forbidden(QStringLiteral("Only the owner may edit this channel."));
    const QString name = call.has(QStringLiteral("ChannelDisplayName"))
                             ? call.field(QStringLiteral("ChannelDisplayName")).trimmed()
                             : text(current.value("name"));
    if (name.isEmpty())
        return badRequest(QStringLiteral("A channel needs a name."));
    if (call.field(QStringLiteral("ChannelDescription")).size() > MaxChannelDescription)
        return badRequest(QStringLiteral("The description is longer than %1 characters.").arg(MaxChannelDescription));
    const QString tooLong = channelTextRefusal(name, call.field(QStringLiteral("ChannelMessageOfTheDay")));
    if (!tooLong.isEmpty())
        return badRequest(tooLong);
    const int protection = call.has(QStringLiteral("ChannelProtectionType"))
                               ? call.field(QStringLiteral("ChannelProtectionType")).toInt()
                               : current.value("protection").toInt();
    if (protection < 0 || protection > 2)
        return badRequest(QStringLiteral("Unknown protection type."));
    if (current.value("parent_id").isNull() && rootNameTaken(call.me, name, id))
        return error(SameNameReason, SameNameReason);
    if (!mayStore(call.me, channelTextBytes(call.fields)))
        return storageRefusal();
    QByteArray salt, hash;
    if (protection == 1 && call.field(QStringLiteral("UpdatePassword")).toInt() == 1
        && !newPasswordHash(call, QStringLiteral("channelPassword"), call.rawField(QStringLiteral("ChannelPassword")),
                            &salt, &hash, busyAnswer()))
        return QJsonObject();

    if (!m_store.transaction())
        return badRequest(QStringLiteral("The channel could not be changed."));
    m_store.exec(QStringLiteral("UPDATE channels SET name = ?, protection = ? WHERE id = ?"), {name, protection, id});
    static const QPair<const char *, const char *> columns[] = {{"ChannelDescription", "description"},
                                                                {"ChannelMessageOfTheDay", "motd"},
                                                                {"ChannelTags", "tags"},
                                                                {"ChannelLinkEmail", "link_email"},
                                                                {"ChannelLinkWeb", "link_web"},
                                                                {"ChannelTwitterTag", "twitter_tag"}};
    for (const auto &column : columns) {
        const QString key = QString::fromLatin1(column.first);
        if (call.has(key))
            m_store.exec(QStringLiteral("UPDATE channels SET %1 = ? WHERE id = ?").arg(QLatin1String(column.second)),
                         {call.field(key), id});
    }
    if (call.has(QStringLiteral("ChannelChildrenLocked")))
        m_store.exec(QStringLiteral("UPDATE channels SET children_locked = ? WHERE id = ?"),
                     {call.field(QStringLiteral("ChannelChildrenLocked")).toInt() ? 1 : 0, id});
    if (call.has(QStringLiteral("ChannelSupportsCallIn"))) {
        const bool callIn = call.field(QStringLiteral("ChannelSupportsCallIn")) == QLatin1String("True");
        m_store.exec(QStringLiteral("UPDATE channels SET call_in_code = ? WHERE id = ?"),
                     {callIn ? QStringLiteral("4%1").arg(id, 6, 10, QLatin1Char('0')) : QString(), id});
    }
    if (protection != 1) {
        m_store.exec(QStringLiteral("UPDATE channels SET pw_salt = NULL, pw_hash = NULL WHERE id = ?"), {id});
    } else if (!hash.isEmpty()) {
        m_store.exec(QStringLiteral("UPDATE channels SET pw_salt = ?, pw_hash = ? WHERE id = ?"), {salt, hash, id});
    }
    if (!m_store.commit()) {
        m_store.rollback();
        return badRequest(QStringLiteral("The channel could not be changed."));
    }
    return channelRecord(channel(id));
}

QJsonObject DevGateway::deleteChannel(Call &call)
{
    const qint64 id = resolveChannel(call.field(QStringLiteral("ChannelSocialUID")));
    if (!id)
        return notFound(QStringLiteral("No such channel."));
    const QVariantMap current = channel(id);
    if (current.value("owner_id").toLongLong() != call.me)
        return forbidden(QStringLiteral("Only the owner may delete this channel."));
    if (current.value("has_children").toInt())
        return error(QStringLiteral("Delete the channels inside this one first."), QStringLiteral("has_children"));
    if (m_store.exec(QStringLiteral("DELETE FROM channels WHERE id = ?"), {id}) != 1)
        return badRequest(QStringLiteral("The channel could not be deleted."));
    return QJsonObject{{"ostrel", "Deleted"}, {"removed", QString::number(id)}};
}

QJsonObject DevGateway::setChannelImage(Call &call)
{
    const qint64 id = resolveChannel(call.field(QStringLiteral("ChannelSocialUID")));
    if (!id)
        return notFound(QStringLiteral("No such channel."));
    if (channel(id).value("owner_id").toLongLong() != call.me)
        return forbidden(QStringLiteral("Only the owner may change the picture."));
    QString refusal;
    const QString url =
        storeImage(call, QStringLiteral("c"), QStringLiteral("ChannelPictureFileName"),
                   QStringLiteral("ChannelPictureRawDataBase64"), text(channel(id).value("picture_url")), &refusal);
    if (url.isEmpty())
        return badRequest(refusal);
    m_store.exec(QStringLiteral("UPDATE channels SET picture_url = ? WHERE id = ?"), {url, id});
    return QJsonObject{{"result", url}};
}

QJsonObject DevGateway::getChannelInfo(Call &call)
{
    const qint64 id = resolveChannel(call.field(QStringLiteral("ChannelSocialUID")));
    if (!id)
        return QJsonObject{{"ChannelLiveURI", QJsonValue::Null}};
    return channelRecord(channel(id));
}

QJsonObject DevGateway::getChannelInfoFromLiveUid(Call &call)
{
    const qint64 id = resolveChannel(call.field(QStringLiteral("ChannelLiveUID")));
    if (!id)
        return QJsonObject{{"ChannelLiveURI", QJsonValue::Null}};
    return channelRecordFor(call.me, channel(id));
}

QJsonObject DevGateway::getChannelsInHierarchy(Call &call)
{
    QJsonArray list;
    const qint64 root = resolveChannel(call.field(QStringLiteral("root")));
    if (root) {
        QList<qint64> stack{root};
        while (!stack.isEmpty()) {
            const qint64 id = stack.takeLast();
            const QVariantMap ch = channel(id);
            if (!canSeeChannel(call.me, ch))
                continue; // nor what lies below it
            list.append(channelRecord(ch));
            const QList<QVariantMap> children = m_store.rows(
                QStringLiteral(
                    "SELECT id FROM channels WHERE parent_id = ? ORDER BY name COLLATE NOCASE DESC, id DESC"),
                {id});
            for (const QVariantMap &child : children)
                stack.append(child.value("id").toLongLong());
        }
    }
    return arrayAnswer(list);
}

QJsonObject DevGateway::getChannelsMatching(Call &call)
{
    const QString term = call.field(QStringLiteral("name")).trimmed();
    if (listItemCount(call.field(QStringLiteral("tags"))) > MaxSearchTags)
        return badRequest(QStringLiteral("A search may name at most %1 tags.").arg(MaxSearchTags));
    const QStringList tags = splitList(call.field(QStringLiteral("tags")));
    const bool showInactive = call.field(QStringLiteral("showInactive")).toInt() != 0;
    int offset = 0, limit = 0;
    pageBounds(call.field(QStringLiteral("offset")), call.field(QStringLiteral("limit")), &offset, &limit);
    const QList<QVariantMap> all =
        m_store.rows(ChannelSelect + QStringLiteral("WHERE (? OR c.last_on >= ?) ORDER BY c.name COLLATE NOCASE, c.id"),
                     {showInactive ? 1 : 0, now() - InactiveAfterMs});
    QJsonArray results;
    int matched = 0;
    bool more = false;
    for (const QVariantMap &ch : all) {
        if (!mayUseChannel(call.me, ch, ChannelNeed::Find))
            continue;
        // A channel the caller may find matches by what its record shows
        // anyone who finds it, a password-protected one's too.
        if (!term.isEmpty() && !text(ch.value("name")).contains(term, Qt::CaseInsensitive)
            && !text(ch.value("motd")).contains(term, Qt::CaseInsensitive)
            && !text(ch.value("description")).contains(term, Qt::CaseInsensitive))
            continue;
        const QStringList channelTags = splitList(text(ch.value("tags")));
        const bool hasTags = std::all_of(tags.cbegin(), tags.cend(), [&channelTags](const QString &tag) {
            return channelTags.contains(tag, Qt::CaseInsensitive);
        });
        if (!hasTags)
            continue;
        if (matched >= offset + limit) {
            more = true;
            break;
        }
        if (matched >= offset)
            results.append(channelRecordFor(call.me, ch));
        ++matched;
    }
    return QJsonObject{{"results", results}, {"more", more}};
}

QJsonObject DevGateway::getChannelsOwned(Call &call)
{
    QJsonArray list;
    for (const QVariantMap &ch : m_store.rows(
             ChannelSelect + QStringLiteral("WHERE c.owner_id = ? ORDER BY c.name COLLATE NOCASE, c.id"), {call.me}))
        list.append(channelRecord(ch));
    return arrayAnswer(list);
}

QJsonObject DevGateway::getChannelFavoritesList(Call &call)
{
    QJsonArray list;
    for (const QVariantMap &ch :
         m_store.rows(ChannelSelect
                          + QStringLiteral("JOIN favorites f ON f.channel_id = c.id"
                                           " WHERE f.account_id = ? ORDER BY c.name COLLATE NOCASE, c.id"),
                      {call.me}))
        // A favourite is listed while its owner still lets the caller find
        // it: a password-protected one marked from a search stays listed.
        if (mayUseChannel(call.me, ch, ChannelNeed::Find))
            list.append(channelRecordFor(call.me, ch));
    return QJsonObject{{"data", list}};
}

QJsonObject DevGateway::changeChannelFavorite(Call &call)
{
    const qint64 id = resolveChannel(call.field(QStringLiteral("channelUID")));
    if (!id)
        return notFound(QStringLiteral("No such channel."));
    if (call.field(QStringLiteral("isFav")) == QLatin1String("1"))
        m_store.exec(QStringLiteral("INSERT OR IGNORE INTO favorites (account_id, channel_id) VALUES (?, ?)"),
                     {call.me, id});
    else
        m_store.exec(QStringLiteral("DELETE FROM favorites WHERE account_id = ? AND channel_id = ?"), {call.me, id});
    return QJsonObject{{"result", "1"}};
}

QJsonObject DevGateway::changeChannelModerator(Call &call)
{
    const qint64 id = resolveChannel(call.field(QStringLiteral("channelUID")));
    const qint64 member = resolveUser(call.field(QStringLiteral("memberUID")));
    if (!id || !member)
        return notFound(QStringLiteral("No such channel or user."));
    if (channel(id).value("owner_id").toLongLong() != call.me)
        return forbidden(QStringLiteral("Only the owner may change moderators."));
    if (!takeNotifications(call.me, 1))
        return notificationRefusal();
    if (call.field(QStringLiteral("isModerator")) == QLatin1String("1")) {
        if (m_store.exec(
                QStringLiteral("INSERT OR IGNORE INTO channel_moderators (account_id, channel_id) VALUES (?, ?)"),
                {member, id})
            == 1)
            notify(member, 8, call.me, QString(), id, 0);
    } else if (m_store.exec(QStringLiteral("DELETE FROM channel_moderators WHERE account_id = ? AND channel_id = ?"),
                            {member, id})
               == 1) {
        notify(member, 9, call.me, QString(), id, 0);
    }
    return QJsonObject{{"result", "1"}};
}

QJsonObject DevGateway::addUserStats(Call &call)
{
    const qint64 id = resolveChannel(call.field(QStringLiteral("ChannelSocialUID")));
    if (!id)
        return notFound(QStringLiteral("No such channel."));
    m_store.exec(QStringLiteral("UPDATE channels SET last_on = ? WHERE id = ?"), {now(), id});
    return QJsonObject{{"result", "1"}};
}

QJsonObject DevGateway::inviteToChannel(Call &call, qint64 invitee, qint64 channelId, qint64 messageId)
{
    m_store.exec(QStringLiteral("INSERT OR IGNORE INTO channel_members (account_id, channel_id) VALUES (?, ?)"),
                 {invitee, channelId});
    const qint64 invitation = notify(invitee, 5, call.me, QString(), channelId, messageId);
    notify(call.me, 4, invitee, QString(), channelId, messageId);
    return QJsonObject{{"result", "1"}, {"NotificationUID", QString::number(invitation)}};
}

QJsonObject DevGateway::inviteUserToChannel(Call &call)
{
    const qint64 invitee = resolveUser(call.field(QStringLiteral("userUID")));
    const qint64 id = resolveChannel(call.field(QStringLiteral("channelUID")));
    if (!invitee || !id)
        return notFound(QStringLiteral("No such channel or user."));
    if (invitee == call.me)
        return badRequest(QStringLiteral("You cannot invite yourself."));
    if (!canSeeChannel(call.me, channel(id)))
        return forbidden(QStringLiteral("You cannot invite others to this channel."));
    const QString message = call.field(QStringLiteral("customMessage"));
    if (!mayStore(call.me, message.toUtf8().size()))
        return storageRefusal();
    if (!takeNotifications(call.me, 2))
        return notificationRefusal();
    return inviteToChannel(call, invitee, id, storeMessage(call.me, message));
}

QJsonObject DevGateway::getThirdPartyChannelForUser(Call &)
{
    return QJsonObject{{"result", 0}, {"msg", "not supported by the dev gateway"}, {"ChannelLiveURI", ""}};
}
