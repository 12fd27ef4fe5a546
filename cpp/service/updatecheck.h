#pragma once

// UpdateCheck: one update check that the user asked for.
//
// The answer goes through the web service client's own handling, which
// announces an offer (updateAvailable) or that there is none
// (noUpdateAvailable); an offer is also reported as offered(), since the
// same offer announced again changes nothing the windows could see. A check
// that ends without either, because the call failed at network level or the
// service answered with an error, reports failed(), so that the user is told
// rather than left waiting. The object
// deletes itself once the check has ended. Main thread only.

#include "jsonreplyhandler.h"

#include <QPointer>

class QSocialManager;

class UpdateCheck : public JsonReplyHandler
{
    Q_OBJECT
public:
    explicit UpdateCheck(QSocialManager *socialManager, QObject *parent = nullptr);

    // Posts the check with this object as its handler.
    void start();

    bool handleReply(const QString &method, const QJsonDocument &reply) override;

public slots:
    void onError(const QNetworkReply::NetworkError &errorCode) override;

signals:
    void offered();
    void failed();

private:
    QPointer<QSocialManager> m_socialManager;
};
