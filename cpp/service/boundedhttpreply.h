#pragma once

// BoundedHttpReply: one HTTP or HTTPS call of the web client, carried over a
// socket of its own and read with bounds.
//
// The network layer of Qt reads a reply's header fields without any limit
// and files them one by one at a cost that grows with the square of their
// number: a server that sends 100,000 header lines holds the main thread for
// minutes. This reply reads the status line and the header fields itself and
// refuses a reply with more than kMaxHeaderFields fields or kMaxHeaderBytes
// bytes of head (ProtocolFailure, with a text that says so) before anything
// reaches the program. The body is passed on as it comes, still coded: the
// caller decodes it (QSocialQuery inflates and bounds it).
//
// What it does besides: HTTP/1.1 with "Connection: close" (one connection per
// call), bodies by length, in chunks or up to the end of the connection; a
// call whose connection closes before any answer is sent once more, as the
// network layer does; no data moving for transferTimeoutMs fails the call
// with OperationCanceledError; HTTPS goes over a QSslSocket that checks the
// server's certificate with the request's SSL configuration (the default one
// unless the caller set another) and fails the call with
// SslHandshakeFailedError when the check fails; an HTTP status of 400 or more
// fails it with the network error Qt gives that status, the body staying
// readable. Main thread.

#include <QByteArray>
#include <QNetworkReply>
#include <QTimer>

class QTcpSocket;

class BoundedHttpReply : public QNetworkReply
{
    Q_OBJECT
public:
    static constexpr int kMaxHeaderFields = 128;
    static constexpr int kMaxHeaderBytes = 64 * 1024;

    BoundedHttpReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, const QByteArray &body,
                     int transferTimeoutMs, QObject *parent = nullptr);
    ~BoundedHttpReply() override;

    void abort() override;
    void ignoreSslErrors() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

protected:
    void sslConfigurationImplementation(QSslConfiguration &configuration) const override;
    qint64 readData(char *data, qint64 maxSize) override;

private:
    enum class Stage { Status, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done };

    int defaultPort() const { return m_secure ? 443 : 80; }
    void connectSocket();
    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void onSocketError();
    void onTransferTimeout();
    // Works through what has arrived; false once the reply has ended.
    bool parse();
    // Takes one line (without its end) from m_in; false when none is whole.
    bool takeLine(QByteArray &line);
    bool headersDone();
    void deliver(const QByteArray &bytes);
    void fail(NetworkError code, const QString &text);
    // Ends the connection and the timer; false when the reply had ended.
    bool endTransfer();
    void finishReply();
    void restartTransferTimer();

    QByteArray m_requestBytes;
    QTcpSocket *m_socket = nullptr;
    QTimer m_transferTimer;
    QByteArray m_in;
    QByteArray m_data;
    Stage m_stage = Stage::Status;
    int m_headBytes = 0;
    int m_headerFields = 0;
    qint64 m_bodyLeft = -1; // -1: up to the end of the connection
    qint64 m_chunkLeft = 0;
    int m_status = 0;
    bool m_answered = false; // a byte of the answer has come
    bool m_sentAgain = false;
    bool m_ended = false;
    bool m_secure = false;
    QList<QPair<QByteArray, QByteArray>> m_fields;
};
