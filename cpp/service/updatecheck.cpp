// UpdateCheck: one update check that the user asked for.

#include "updatecheck.h"

#include "logcategories.h"
#include "socialmanager.h"

UpdateCheck::UpdateCheck(QSocialManager *socialManager, QObject *parent)
    : JsonReplyHandler(parent)
    , m_socialManager(socialManager)
{
}

void UpdateCheck::start()
{
    if (!m_socialManager) {
        emit failed();
        deleteLater();
        return;
    }
    m_socialManager->requestCheckForUpdate(this);
}

bool UpdateCheck::handleReply(const QString &method, const QJsonDocument &reply)
{
    // The client's handling announces the result; it declines an error
    // answer, or any answer while nobody is signed in.
    bool offer = false;
    QMetaObject::Connection watch;
    if (m_socialManager)
        watch = connect(m_socialManager, &QSocialManager::updateAvailable, this, [&offer] { offer = true; });
    const bool answered = m_socialManager && m_socialManager->handleReply(method, reply);
    disconnect(watch);
    if (offer) {
        emit offered();
    } else if (!answered) {
        qCDebug(ssint) << "UpdateCheck: no answer to the update check";
        emit failed();
    }
    deleteLater();
    return answered;
}

void UpdateCheck::onError(const QNetworkReply::NetworkError &errorCode)
{
    qCDebug(ssint) << "UpdateCheck: the update check failed:" << errorCode;
    emit failed();
    deleteLater();
}
