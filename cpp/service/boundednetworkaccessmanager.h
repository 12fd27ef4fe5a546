#pragma once

// BoundedNetworkAccessManager: the web client's network manager. HTTP and
// HTTPS calls go out as BoundedHttpReply, which refuses a reply whose head is
// too large before the program spends any time on it; everything else takes
// the network layer's own way.

#include <QNetworkAccessManager>

class BoundedNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *outgoingData) override;
};
