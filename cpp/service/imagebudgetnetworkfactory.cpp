// ImageBudgetNetworkFactory: web downloads of the QML engine pass through
// ImageBudgetReply.

#include "imagebudgetnetworkfactory.h"

#include <QNetworkAccessManager>

#include "imagebudgetreply.h"

namespace {

class ImageBudgetNetworkAccessManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *outgoingData) override
    {
        QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, request, outgoingData);
        const QString scheme = request.url().scheme().toLower();
        if (operation != GetOperation || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            return reply;
        return new ImageBudgetReply(reply, this);
    }
};

} // namespace

QNetworkAccessManager *ImageBudgetNetworkFactory::create(QObject *parent)
{
    return new ImageBudgetNetworkAccessManager(parent);
}
