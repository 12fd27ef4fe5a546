// BoundedNetworkAccessManager: HTTP and HTTPS calls read with bounds.

#include "boundednetworkaccessmanager.h"

#include "boundedhttpreply.h"

#include <QNetworkRequest>

QNetworkReply *BoundedNetworkAccessManager::createRequest(Operation operation, const QNetworkRequest &request,
                                                          QIODevice *outgoingData)
{
    const QString scheme = request.url().scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || operation == CustomOperation)
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    const QByteArray body = outgoingData ? outgoingData->readAll() : QByteArray();
    const int timeoutMs = request.transferTimeout() > 0 ? request.transferTimeout() : transferTimeout();
    return new BoundedHttpReply(operation, request, body, timeoutMs, this);
}
