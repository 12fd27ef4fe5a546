// OneShotReply: the receiver of one web call.

#include "oneshotreply.h"

#include <QJsonObject>

OneShotReply::OneShotReply(QObject *parent, ReplyFunction onReply, ErrorFunction onFailure)
    : JsonReplyHandler(parent)
    , m_onReply(std::move(onReply))
    , m_onFailure(std::move(onFailure))
{
}

bool OneShotReply::handleReply(const QString &method, const QJsonDocument &reply)
{
    Q_UNUSED(method)
    if (m_done)
        return true;
    m_done = true;
    deleteLater();
    if (m_onReply)
        m_onReply(reply);
    return true;
}

void OneShotReply::onError(const QNetworkReply::NetworkError &errorCode)
{
    if (m_done)
        return;
    m_done = true;
    deleteLater();
    if (m_onFailure)
        m_onFailure(errorCode);
}

QString OneShotReply::refusal(const QJsonDocument &reply)
{
    const QJsonObject answer = reply.object();
    if (answer.value(QStringLiteral("status")).toString() != QLatin1String("ERR"))
        return QString();
    const QString message = answer.value(QStringLiteral("msg")).toString();
    return message.isEmpty() ? QStringLiteral("ERR") : message;
}
