// BoundedNetworkAccessManager: plain-HTTP calls read with bounds.

#include "boundednetworkaccessmanager.h"

#include "boundedhttpreply.h"

#include <QNetworkRequest>

QNetworkReply *BoundedNetworkAccessManager::createRequest(Operation operation, const QNetworkRequest &request,
                                                          QIODevice *outgoingData)
{
    if (request.url().scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 || operation == CustomOperation)
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    const QByteArray body = outgoingData ? outgoingData->readAll() : QByteArray();
    const int timeoutMs = request.transferTimeout() > 0 ? request.transferTimeout() : transferTimeout();
    return new BoundedHttpReply(operation, request, body, timeoutMs, this);
}
