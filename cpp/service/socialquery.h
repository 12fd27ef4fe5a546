#pragma once

// QSocialQuery: one web call in flight.
//
// QSocialManager::performQuery creates it for every post and owns it as a Qt
// child. It follows the network reply, logs the call with its duration (with
// secrets masked), parses the answer and hands it to the call's handler, or
// tells the handler and the optional error receiver about a network error.
// When the handler or the error receiver is deleted first, the call runs on
// and its answer is dropped. The query deletes itself once the reply has
// finished. Main thread only.

#include <QElapsedTimer>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QString>
#include <QStringList>

#include <memory>

class JsonReplyHandler;
class QNetworkRequest;
class ReplyInflater;

class QSocialQuery : public QObject
{
    Q_OBJECT
public:
    QSocialQuery(const QString &method, const QString &requestData, JsonReplyHandler *handler, QNetworkReply *reply,
                 QObject *errorReceiver, QObject *parent = nullptr);
    ~QSocialQuery() override;

    QString method() const { return m_method; }
    // A quiet query writes no log line of its own: for repeated sends whose
    // sender sums up their outcome itself.
    void setQuiet(bool quiet) { m_quiet = quiet; }
    bool isAborted() const { return m_aborted; }
    // The connection of the reply's errors to errorReceiver, ended with the
    // query's answer or with the receiver.
    void setErrorConnection(const QMetaObject::Connection &connection) { m_errorConnection = connection; }

    // Replies larger than this (after decompression), and compressed replies
    // that cannot be inflated, are refused: the request fails with
    // OperationCanceledError. A compressed reply is
    // counted while it is inflated, so no more than this is ever held.
    static constexpr qint64 kMaxReplyBytes = 16 * 1024 * 1024;
    // Asks for a compressed answer that the query inflates itself, under the
    // limit above (the network layer would inflate it whole first).
    static void prepareRequest(QNetworkRequest &request);
    // Replies slower than this are logged as warnings.
    static constexpr qint64 kLongReplyMs = 500;
    // Log level of a reply that took `elapsedMs`.
    static QtMsgType replyLogLevel(qint64 elapsedMs);
    // The copy of a request body or a reply that goes to the log: every form
    // field or JSON member whose key contains "password" or "token" (in any
    // case), the realm user token "utok" and the session keys "sid", "rsid"
    // and "vat", get the value <hidden>; JSON "UserEmail" entries are removed;
    // of a very long text only the start is masked and kept.
    static QString maskForLog(const QString &text);
    // Parses a reply body as the handlers receive it (see JsonReplyHandler).
    static QJsonDocument parseReply(const QString &method, const QString &body);

signals:
    void sslErrors(const QStringList &errorMessages);
    void error(QNetworkReply::NetworkError errorCode);

public slots:
    void networkRequestFinished();
    void onSslErrors(const QList<QSslError> &errors);
    void onError(QNetworkReply::NetworkError errorCode);

protected slots:
    void onReceiverDestroyed();

private slots:
    void onReplyReadyRead();

private:
    void disconnectErrorReceiver();
    // Moves what the reply holds into m_body; false when the reply is refused
    // (too large, or not decodable).
    bool takeReplyData();

    QPointer<QObject> m_errorReceiver;
    QMetaObject::Connection m_errorConnection;
    QString m_method;
    QPointer<JsonReplyHandler> m_handler;
    QPointer<QNetworkReply> m_reply;
    QString m_requestData;
    QElapsedTimer m_elapsed;
    bool m_aborted = false;
    bool m_quiet = false;
    bool m_refused = false;
    std::unique_ptr<ReplyInflater> m_inflater;
    QByteArray m_body;
};
