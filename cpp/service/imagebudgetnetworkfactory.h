// ImageBudgetNetworkFactory: the QML engine's network access, through which
// every picture fetched from a web address is held to the pixel budget of
// ImageBudgetReply before it is decoded.

#pragma once

#include <QQmlNetworkAccessManagerFactory>

class ImageBudgetNetworkFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override;
};
