#pragma once

// DevGateway's helpers shared by the files that hold its methods: the limits
// of what a call may store, the error answers, and the text forms of stored
// values.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariant>

// The method names the program sends and the limits of what a call may
// carry, shared with it.
#include "weblimits.h"
#include "webmethods.h"

namespace devgatewayinternal {

constexpr qint64 InactiveAfterMs = 30LL * 24 * 60 * 60 * 1000;
constexpr int DefaultPageSize = 20;
constexpr int MaxPageSize = 200;
constexpr int MaxNotificationsPerAnswer = 200;
constexpr int MaxChannelDescription = 2000;
using WebLimits::MaxEventFields;
using WebLimits::MaxEventKeyChars;
using WebLimits::MaxEventValueChars;
using WebLimits::MaxFormFields;
using WebLimits::MaxIssueReportBytes;
// What one account (or, for the link shortener, one address) may store.
constexpr int MaxContactGroups = 100;
constexpr int MaxContactGroupName = 100;
constexpr int MaxIssueReports = 100;
constexpr int MaxPictureBytes = 2 * 1024 * 1024;
constexpr int MaxPicturesPerAccount = 100;
constexpr int MaxShortLinksPerAddress = 1000;
// Longest address the link shortener keeps.
constexpr int MaxShortLinkTargetChars = 8192;
constexpr int MaxScreenNameChars = 100;
// Longest user or channel name of an external-application realm: as long as
// a channel's name.
constexpr int MaxRealmName = 256;
// Most items one call may name: far more than a person gathers in one go,
// few enough that a call answers at once.
constexpr int MaxInvitationAddresses = 100;
constexpr int MaxNotificationIds = 20000;
constexpr int MaxSearchTags = 50;
// The longest a sign-in to an address no account has is held before its
// refusal (as long as a wrong password takes lately, up to this).
constexpr qint64 MaxFailedCheckMs = 10000;

// The answer when the password hashers have more waiting than they take.
inline QJsonObject busyAnswer()
{
    return QJsonObject{{"status", "ERR"},
                       {"msg", QStringLiteral("The server is busy. Please try again in a moment.")},
                       {"reason", "busy"}};
}

// Notifications with their message, stored once however many name it (or,
// in rows from before, with the notification).
inline const QString NotificationSelect =
    QStringLiteral("SELECT n.*, COALESCE(m.body, n.custom_message) AS message_text FROM notifications n"
                   " LEFT JOIN messages m ON m.id = n.message_id ");

// How many items a comma-separated list has, counted before it is split.
inline int listItemCount(const QString &joined)
{
    return joined.trimmed().isEmpty() ? 0 : int(joined.count(QLatin1Char(','))) + 1;
}

// Columns of a channel row as the records need them.
inline const QString ChannelSelect = QStringLiteral(
    "SELECT c.*, EXISTS (SELECT 1 FROM channels k WHERE k.parent_id = c.id) AS has_children FROM channels c ");

// The two channel lists are read as bare JSON arrays; the dispatcher's methods
// return objects, so they wrap the array under this key and the answer is
// written unwrapped.
inline const QString ArrayAnswerKey = QStringLiteral("\x01array");

inline QJsonObject arrayAnswer(const QJsonArray &list)
{
    return QJsonObject{{ArrayAnswerKey, list}};
}

inline QJsonObject error(const QString &message, const QString &reason)
{
    return QJsonObject{{"status", "ERR"}, {"msg", message}, {"reason", reason}};
}

inline QJsonObject badRequest(const QString &message)
{
    return error(message, QStringLiteral("bad_request"));
}
inline QJsonObject notFound(const QString &message)
{
    return error(message, QStringLiteral("not_found"));
}
inline QJsonObject forbidden(const QString &message)
{
    return error(message, QStringLiteral("forbidden"));
}

inline QString text(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

inline QString idText(const QVariant &value)
{
    return value.isNull() || value.toLongLong() == 0 ? QString() : QString::number(value.toLongLong());
}

inline qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

inline QString base64Url(const QString &value)
{
    return QString::fromLatin1(value.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

inline bool isEmailAddress(const QString &address)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s,;]+@[^@\\s,;]+\\.[^@\\s,;]+$"));
    return pattern.match(address).hasMatch();
}

// Keys whose values never reach the log: passwords, session ids, tokens and picture data.
inline bool isSecretKey(const QString &key)
{
    const QString lower = key.toLower();
    return lower.contains(QLatin1String("password")) || lower.contains(QLatin1String("token"))
           || lower == QLatin1String("utok") || lower == QLatin1String("sid") || lower == QLatin1String("rsid")
           || lower.contains(QLatin1String("rawdata"));
}

inline void pageBounds(const QString &offsetText, const QString &limitText, int *offset, int *limit)
{
    *offset = qMax(0, offsetText.toInt());
    const int requested = limitText.toInt();
    *limit = requested <= 0 ? DefaultPageSize : qMin(requested, MaxPageSize);
}

inline QStringList splitList(const QString &joined)
{
    QStringList items;
    for (const QString &item : joined.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            items.append(trimmed);
    }
    return items;
}

} // namespace devgatewayinternal
