// QSocialManager: the client of the web service: the one instance, the
// credentials, and the transport every web call goes out through.

#include "socialmanager.h"

#include "analyticsqueue.h"
#include "boundednetworkaccessmanager.h"
#include "logcategories.h"
#include "osinfo.h"
#include "reportassertionfailure.h"
#include "socialquery.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace {

QSocialManager *s_instance = nullptr;

// How long a web call may go without any data moving before it fails.
constexpr int kTransferTimeoutMs = 20000;

} // namespace

QSocialManager::QSocialManager(QObject *parent, const QString &apiUrl, const QString &shortLinkHost)
    : JsonReplyHandler(parent)
    , m_apiUrl(apiUrl)
    , m_shortLinkHost(shortLinkHost)
    , m_transferTimeoutMs(kTransferTimeoutMs)
    , m_analytics(new AnalyticsQueue(
          [this](const QJsonObject &event, JsonReplyHandler *handler, bool quiet, int transferTimeoutMs) {
              postQuery(QUrl(m_apiUrl), event, handler, nullptr, {}, true, quiet, transferTimeoutMs);
          },
          [this] { return monotonicMs(); }, this))
    , m_osVersion(host::OsInfo::windowsVersionValue())
{
    TAVRI_CHECK(!s_instance);
    s_instance = this;
}

QSocialManager::~QSocialManager()
{
    qCDebug(ssint) << "~SocialManager() - begin";
    // Nothing is recorded while the services are torn down.
    m_analytics->setDoNotLog(true);
    if (s_instance == this)
        s_instance = nullptr;
    if (m_networkManager)
        m_networkManager->deleteLater();
    m_analytics->stop();
    qCDebug(ssint) << "~SocialManager() - end";
}

QSocialManager *QSocialManager::getInstance()
{
    return s_instance;
}

// --- Transport --------------------------------------------------------------

void QSocialManager::performQuery(const QUrl &url, const QJsonObject &params, JsonReplyHandler *handler,
                                  QObject *errorReceiver, NetworkErrorHandler onError)
{
    postQuery(url, params, handler, errorReceiver, std::move(onError), true);
}

QNetworkReply *QSocialManager::postQuery(const QUrl &url, const QJsonObject &params, JsonReplyHandler *handler,
                                         QObject *errorReceiver, NetworkErrorHandler onError, bool withCredentials,
                                         bool quiet, int transferTimeoutMs)
{
    QNetworkRequest request(url);
    if (transferTimeoutMs > 0)
        request.setTransferTimeout(transferTimeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));

    QJsonObject fields = params;
    if (withCredentials) {
        if (!m_sessionId.isEmpty()) {
            fields.insert(QStringLiteral("sid"), m_sessionId);
        } else {
            fields.insert(QStringLiteral("email"), m_email);
            fields.insert(QStringLiteral("password"), m_password);
        }
    }
    const QString version = QCoreApplication::applicationVersion();
    fields.insert(QStringLiteral("client_version"), version);
    fields.insert(QStringLiteral("os"), QStringLiteral("WIN"));
    fields.insert(QStringLiteral("osver"), m_osVersion);

    // A JSON object lists its keys in ascending order, which is the order of
    // the fields on the wire. Keys are sent as they are, except that the few
    // characters that would break the form are encoded.
    QString body;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        body += QLatin1Char('&');
        body += QString::fromLatin1(QUrl::toPercentEncoding(it.key(), "[]"));
        body += QLatin1Char('=');
        if (it.value().isDouble())
            body += QString::number(it.value().toDouble(), 'g', 6);
        else
            body += QString::fromLatin1(QUrl::toPercentEncoding(it.value().toString()));
    }

    const QString logged = QSocialQuery::maskForLog(body);
    if (!quiet)
        qCDebug(ssint).noquote() << "performQuery" << url.toString() << logged;

    request.setRawHeader("User-Agent", QStringLiteral("WIN/Tavri/%1").arg(version).toUtf8());
    QSocialQuery::prepareRequest(request);
    QNetworkReply *reply = networkManager()->post(request, body.toUtf8());

    auto *query = new QSocialQuery(params.value(QStringLiteral("method")).toString(), logged, handler ? handler : this,
                                   reply, errorReceiver, this);
    connect(reply, &QNetworkReply::finished, query, &QSocialQuery::networkRequestFinished);
    connect(reply, &QNetworkReply::sslErrors, query, &QSocialQuery::onSslErrors);
    connect(reply, &QNetworkReply::errorOccurred, query, &QSocialQuery::onError);
    query->setQuiet(quiet);
    connect(query, &QSocialQuery::sslErrors, this, &QSocialManager::onSslErrors);
    if (errorReceiver && onError)
        query->setErrorConnection(connect(reply, &QNetworkReply::errorOccurred, errorReceiver, std::move(onError)));
    return reply;
}

void QSocialManager::setTransferTimeout(int ms)
{
    m_transferTimeoutMs = ms;
    if (m_networkManager)
        m_networkManager->setTransferTimeout(ms);
}

QNetworkAccessManager *QSocialManager::networkManager()
{
    if (!m_networkManager) {
        m_networkManager = new BoundedNetworkAccessManager(this);
        // A service that accepts a call and never answers fails it in time: a
        // sign-in then ends well before the login watchdog and is tried again.
        m_networkManager->setTransferTimeout(m_transferTimeoutMs);
    }
    return m_networkManager;
}

void QSocialManager::clearCredentials()
{
    m_sessionId.clear();
    m_password.clear();
    m_email.clear();
}

QString QSocialManager::getServerBaseUrl() const
{
    return m_apiUrl.left(m_apiUrl.indexOf(QLatin1Char('/'), 10));
}

void QSocialManager::onSslErrors(const QStringList &errorMessages)
{
    logSslErrorEvent(errorMessages);
    emit sslErrors(errorMessages);
}

void QSocialManager::onError(const QNetworkReply::NetworkError &errorCode)
{
    Q_UNUSED(errorCode)
}
