#pragma once

// The dev gateway tests' shared fixture: a seeded in-memory gateway started
// afresh for each test function, and calls to it over HTTP as the client
// makes them.

#include "devgateway.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using Fields = QMap<QString, QString>;

// Waits for the object's signal however long it takes: the tests check that
// it comes, bench/gateway measures how soon; a hang ends at the test's time
// limit. Call it before returning to the event loop after the cause.
template <typename Object, typename Signal>
inline void waitForSignal(Object *object, Signal signal)
{
    QEventLoop loop;
    QObject::connect(object, signal, &loop, &QEventLoop::quit);
    loop.exec();
}

// Every value of a user, channel or notification record is text; the client
// reads any other JSON type as empty.
inline void verifyAllText(const QJsonObject &record, const QStringList &nullable = {})
{
    for (auto it = record.begin(); it != record.end(); ++it) {
        if (nullable.contains(it.key()) && it.value().isNull())
            continue;
        QVERIFY2(it.value().isString(), qPrintable(it.key() + QStringLiteral(" is not text")));
    }
}

class DevGatewayTestBase : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

protected:
    std::unique_ptr<DevGateway> startGateway(DevGatewayOptions options);
    // Replaces the gateway with a seeded in-memory one, its options changed by change.
    bool restartSeededInMemory(const std::function<void(DevGatewayOptions &)> &change);
    QByteArray post(const QByteArray &body, const QString &path = QStringLiteral("gateway.php"), int *status = nullptr);
    QJsonDocument call(const QString &method, Fields fields, const QString &sid = QString());
    QJsonObject callObject(const QString &method, const Fields &fields, const QString &sid = QString());
    QString signIn(const QString &email, const QString &password);
    QString createAndSignIn(const QString &name);

    QNetworkAccessManager *m_network = nullptr;
    std::unique_ptr<DevGateway> m_gateway;
    QTemporaryDir m_dir;
};

inline void DevGatewayTestBase::initTestCase()
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    QVERIFY(m_dir.isValid());
}

inline void DevGatewayTestBase::init()
{
    m_network = new QNetworkAccessManager;
    DevGatewayOptions options;
    options.databasePath = QStringLiteral(":memory:");
    options.seed = true;
    m_gateway = startGateway(options);
    QVERIFY(m_gateway);
}

inline void DevGatewayTestBase::cleanup()
{
    m_gateway.reset();
    delete m_network;
}

inline std::unique_ptr<DevGateway> DevGatewayTestBase::startGateway(DevGatewayOptions options)
{
    options.port = 0;
    options.logCalls = false;
    if (options.passwordRounds == DevGatewayStore::DefaultPasswordRounds)
        options.passwordRounds = 1000; // the full count is for real use; here it only slows the suite
    auto gateway = std::make_unique<DevGateway>(options);
    QString error;
    if (!gateway->start(&error)) {
        qWarning() << "cannot start the gateway:" << error;
        return nullptr;
    }
    return gateway;
}

inline bool DevGatewayTestBase::restartSeededInMemory(const std::function<void(DevGatewayOptions &)> &change)
{
    m_gateway.reset();
    DevGatewayOptions options;
    options.databasePath = QStringLiteral(":memory:");
    options.seed = true;
    change(options);
    m_gateway = startGateway(options);
    return bool(m_gateway);
}

inline QByteArray DevGatewayTestBase::post(const QByteArray &body, const QString &path, int *status)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(m_gateway->port()).arg(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    request.setRawHeader("User-Agent", "WIN/Tavri/0.6.18.8668");
    QNetworkReply *reply = m_network->post(request, body);
    if (!reply->isFinished())
        waitForSignal(reply, &QNetworkReply::finished);
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    return answer;
}

// Builds the body as the client does: every field in key order, each as
// "&key=value" with the value percent-encoded.
inline QJsonDocument DevGatewayTestBase::call(const QString &method, Fields fields, const QString &sid)
{
    fields.insert(QStringLiteral("method"), method);
    fields.insert(QStringLiteral("client_version"), QStringLiteral("0.6.18.8668"));
    fields.insert(QStringLiteral("os"), QStringLiteral("WIN"));
    fields.insert(QStringLiteral("osver"), QStringLiteral("0"));
    if (!sid.isEmpty())
        fields.insert(QStringLiteral("sid"), sid);
    QByteArray body;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        body += '&' + it.key().toUtf8() + '=' + QUrl::toPercentEncoding(it.value());
    int status = 0;
    const QByteArray answer = post(body, QStringLiteral("gateway.php"), &status);
    if (status != 200)
        qWarning() << method << "answered HTTP" << status;
    return QJsonDocument::fromJson(answer);
}

inline QJsonObject DevGatewayTestBase::callObject(const QString &method, const Fields &fields, const QString &sid)
{
    return call(method, fields, sid).object();
}

inline QString DevGatewayTestBase::signIn(const QString &email, const QString &password)
{
    return callObject("LoginUser",
                      {{"email", email}, {"password", password}, {"guid", "{00000000-0000-0000-0000-000000000001}"}})
        .value("sid")
        .toString();
}

inline QString DevGatewayTestBase::createAndSignIn(const QString &name)
{
    const QString email = name + QStringLiteral("@example.test");
    callObject("CreateAccount", {{"email", email},
                                 {"password", "secret1"},
                                 {"displayname", name},
                                 {"uuid", name},
                                 {"account_creation_id", "Ostrel"}});
    return signIn(email, QStringLiteral("secret1"));
}
