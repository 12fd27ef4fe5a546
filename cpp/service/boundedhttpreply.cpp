// BoundedHttpReply: a web call read with bounds on its head.

#include "boundedhttpreply.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>

#include <cstring>

namespace {

// A chunk-size line longer than this is not one.
constexpr int kMaxChunkLineBytes = 1024;

// The network error Qt gives a reply with this HTTP status.
QNetworkReply::NetworkError errorForStatus(int status)
{
    static const struct {
        int status;
        QNetworkReply::NetworkError error;
    } kErrors[] = {
        {401, QNetworkReply::AuthenticationRequiredError},
        {403, QNetworkReply::ContentAccessDenied},
        {404, QNetworkReply::ContentNotFoundError},
        {405, QNetworkReply::ContentOperationNotPermittedError},
        {407, QNetworkReply::ProxyAuthenticationRequiredError},
        {409, QNetworkReply::ContentConflictError},
        {410, QNetworkReply::ContentGoneError},
        {418, QNetworkReply::ProtocolInvalidOperationError},
        {500, QNetworkReply::InternalServerError},
        {501, QNetworkReply::OperationNotImplementedError},
        {503, QNetworkReply::ServiceUnavailableError},
    };
    for (const auto &entry : kErrors)
        if (entry.status == status)
            return entry.error;
    return status >= 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
}

QByteArray verbOf(QNetworkAccessManager::Operation operation)
{
    switch (operation) {
    case QNetworkAccessManager::HeadOperation:
        return "HEAD";
    case QNetworkAccessManager::PostOperation:
        return "POST";
    case QNetworkAccessManager::PutOperation:
        return "PUT";
    case QNetworkAccessManager::DeleteOperation:
        return "DELETE";
    default:
        return "GET";
    }
}

} // namespace

BoundedHttpReply::BoundedHttpReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                                   const QByteArray &body, int transferTimeoutMs, QObject *parent)
    : QNetworkReply(parent)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);

    const QUrl url = request.url();
    m_secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (url.port(defaultPort()) != defaultPort())
        host += ':' + QByteArray::number(url.port());
    m_requestBytes = verbOf(operation) + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const QByteArray &name : request.rawHeaderList()) {
        const QByteArray lower = name.toLower();
        if (lower == "host" || lower == "connection" || lower == "content-length")
            continue;
        m_requestBytes += name + ": " + request.rawHeader(name) + "\r\n";
    }
    if (!body.isEmpty() || operation == QNetworkAccessManager::PostOperation
        || operation == QNetworkAccessManager::PutOperation)
        m_requestBytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    m_requestBytes += "Connection: close\r\n\r\n" + body;

    m_transferTimer.setSingleShot(true);
    if (transferTimeoutMs > 0) {
        m_transferTimer.setInterval(transferTimeoutMs);
        connect(&m_transferTimer, &QTimer::timeout, this, &BoundedHttpReply::onTransferTimeout);
    }
    connectSocket();
}

BoundedHttpReply::~BoundedHttpReply() = default;

void BoundedHttpReply::connectSocket()
{
    if (m_socket) {
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_in.clear();
    m_stage = Stage::Status;
    m_headBytes = 0;
    m_headerFields = 0;
    m_fields.clear();
    QSslSocket *secure = m_secure ? new QSslSocket(this) : nullptr;
    m_socket = secure ? secure : new QTcpSocket(this);
    if (secure) {
        // The request is sent once the handshake, with the request's own
        // certificate checks, has passed.
        secure->setSslConfiguration(request().sslConfiguration());
        connect(secure, &QSslSocket::encrypted, this, &BoundedHttpReply::onConnected);
        connect(secure, &QSslSocket::encrypted, this, &QNetworkReply::encrypted);
        connect(secure, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), this,
                &QNetworkReply::sslErrors);
    } else {
        connect(m_socket, &QTcpSocket::connected, this, &BoundedHttpReply::onConnected);
    }
    connect(m_socket, &QTcpSocket::readyRead, this, &BoundedHttpReply::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &BoundedHttpReply::restartTransferTimer);
    connect(m_socket, &QTcpSocket::disconnected, this, &BoundedHttpReply::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &BoundedHttpReply::onSocketError);
    if (secure)
        secure->connectToHostEncrypted(url().host(), quint16(url().port(defaultPort())));
    else
        m_socket->connectToHost(url().host(), quint16(url().port(defaultPort())));
    restartTransferTimer();
}

void BoundedHttpReply::restartTransferTimer()
{
    if (m_transferTimer.interval() > 0 && !m_ended)
        m_transferTimer.start();
}

void BoundedHttpReply::onConnected()
{
    restartTransferTimer();
    m_socket->write(m_requestBytes);
}

void BoundedHttpReply::onReadyRead()
{
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    m_answered = true;
    restartTransferTimer();
    m_in += bytes;
    parse();
}

void BoundedHttpReply::onDisconnected()
{
    if (m_ended)
        return;
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
    if (m_ended)
        return;
    if (!m_answered && !m_sentAgain) {
        // Closed before any answer: sent once more on a new connection.
        m_sentAgain = true;
        connectSocket();
        return;
    }
    if (m_stage == Stage::Body && m_bodyLeft < 0)
        finishReply();
    else
        fail(RemoteHostClosedError, tr("Connection closed"));
}

void BoundedHttpReply::onSocketError()
{
    if (m_ended)
        return;
    const QAbstractSocket::SocketError error = m_socket->error();
    // A closed connection is judged once it is closed (onDisconnected).
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    NetworkError code = UnknownNetworkError;
    if (error == QAbstractSocket::ConnectionRefusedError)
        code = ConnectionRefusedError;
    else if (error == QAbstractSocket::HostNotFoundError)
        code = HostNotFoundError;
    else if (error == QAbstractSocket::SocketTimeoutError)
        code = TimeoutError;
    else if (error == QAbstractSocket::SslHandshakeFailedError)
        code = SslHandshakeFailedError;
    fail(code, m_socket->errorString());
}

void BoundedHttpReply::onTransferTimeout()
{
    fail(OperationCanceledError, tr("The server sent nothing for %1 ms").arg(m_transferTimer.interval()));
}

bool BoundedHttpReply::takeLine(QByteArray &line)
{
    const int end = m_in.indexOf('\n');
    if (end < 0)
        return false;
    line = m_in.left(end);
    if (line.endsWith('\r'))
        line.chop(1);
    m_in.remove(0, end + 1);
    if (m_stage != Stage::ChunkSize && m_stage != Stage::ChunkEnd)
        m_headBytes += end + 1;
    return true;
}

bool BoundedHttpReply::parse()
{
    while (!m_ended) {
        const bool inHead = m_stage == Stage::Status || m_stage == Stage::Headers || m_stage == Stage::Trailers;
        QByteArray line;
        switch (m_stage) {
        case Stage::Status:
        case Stage::Headers:
        case Stage::Trailers:
        case Stage::ChunkSize:
        case Stage::ChunkEnd: {
            const bool whole = takeLine(line);
            if (inHead && m_headBytes + (whole ? 0 : m_in.size()) > kMaxHeaderBytes) {
                fail(ProtocolFailure,
                     tr("The server's reply was refused: its header is larger than %1 bytes").arg(kMaxHeaderBytes));
                return false;
            }
            if (!inHead && (whole ? line.size() : m_in.size()) > kMaxChunkLineBytes) {
                fail(ProtocolFailure, tr("The server's reply was refused: a chunk of it is not well formed"));
                return false;
            }
            if (!whole)
                return true;
            break;
        }
        default:
            break;
        }

        switch (m_stage) {
        case Stage::Status: {
            if (line.isEmpty())
                break;
            bool ok = false;
            const int status = line.mid(9, 3).toInt(&ok);
            if (!line.startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
                fail(ProtocolFailure, tr("The server's reply is not an HTTP answer"));
                return false;
            }
            m_status = status;
            setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(line.mid(13)));
            m_stage = Stage::Headers;
            break;
        }
        case Stage::Headers: {
            if (line.isEmpty()) {
                if (!headersDone())
                    return false;
                break;
            }
            if (++m_headerFields > kMaxHeaderFields) {
                fail(ProtocolFailure,
                     tr("The server's reply was refused: it has more than %1 header fields").arg(kMaxHeaderFields));
                return false;
            }
            const int colon = line.indexOf(':');
            if (colon <= 0) {
                fail(ProtocolFailure, tr("The server's reply has a header line that is not a field"));
                return false;
            }
            m_fields.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            break;
        }
        case Stage::Body: {
            if (m_in.isEmpty())
                return true;
            const qint64 take = m_bodyLeft < 0 ? m_in.size() : qMin<qint64>(m_bodyLeft, m_in.size());
            const QByteArray bytes = m_in.left(int(take));
            m_in.remove(0, int(take));
            if (m_bodyLeft > 0)
                m_bodyLeft -= take;
            deliver(bytes);
            if (m_bodyLeft == 0)
                finishReply();
            break;
        }
        case Stage::ChunkSize: {
            bool ok = false;
            const qint64 size =
                line.left(line.indexOf(';') < 0 ? line.size() : line.indexOf(';')).trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                fail(ProtocolFailure, tr("The server's reply was refused: a chunk of it is not well formed"));
                return false;
            }
            m_chunkLeft = size;
            m_stage = size == 0 ? Stage::Trailers : Stage::ChunkData;
            break;
        }
        case Stage::ChunkData: {
            if (m_in.isEmpty())
                return true;
            const int take = int(qMin<qint64>(m_chunkLeft, m_in.size()));
            const QByteArray bytes = m_in.left(take);
            m_in.remove(0, take);
            m_chunkLeft -= take;
            if (m_chunkLeft == 0)
                m_stage = Stage::ChunkEnd;
            deliver(bytes);
            break;
        }
        case Stage::ChunkEnd:
            if (!line.isEmpty()) {
                fail(ProtocolFailure, tr("The server's reply was refused: a chunk of it is not well formed"));
                return false;
            }
            m_stage = Stage::ChunkSize;
            break;
        case Stage::Trailers:
            if (line.isEmpty())
                finishReply();
            else if (++m_headerFields > kMaxHeaderFields)
                fail(ProtocolFailure,
                     tr("The server's reply was refused: it has more than %1 header fields").arg(kMaxHeaderFields));
            break;
        case Stage::Done:
            return false;
        }
    }
    return false;
}

bool BoundedHttpReply::headersDone()
{
    if (m_status >= 100 && m_status < 200) {
        // An interim answer: the real one follows.
        m_fields.clear();
        m_stage = Stage::Status;
        return true;
    }
    // Fields of one name are joined, as the network layer joins them.
    QList<QByteArray> names;
    QList<QByteArray> values;
    for (const auto &field : qAsConst(m_fields)) {
        int index = -1;
        for (int i = 0; i < names.size(); ++i) {
            if (qstricmp(names.at(i).constData(), field.first.constData()) == 0) {
                index = i;
                break;
            }
        }
        if (index < 0) {
            names.append(field.first);
            values.append(field.second);
        } else {
            values[index] += ", " + field.second;
        }
    }
    for (int i = 0; i < names.size(); ++i)
        setRawHeader(names.at(i), values.at(i));
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_status);
    emit metaDataChanged();
    if (m_ended)
        return false;

    const QByteArray coding = rawHeader("Transfer-Encoding").toLower();
    bool lengthKnown = false;
    const qint64 length = rawHeader("Content-Length").trimmed().toLongLong(&lengthKnown);
    if (operation() == QNetworkAccessManager::HeadOperation || m_status == 204 || m_status == 304
        || (!coding.contains("chunked") && lengthKnown && length == 0)) {
        finishReply();
        return false;
    }
    if (coding.contains("chunked")) {
        m_stage = Stage::ChunkSize;
    } else {
        m_stage = Stage::Body;
        m_bodyLeft = lengthKnown && length > 0 ? length : -1;
    }
    return true;
}

void BoundedHttpReply::deliver(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    m_data += bytes;
    emit readyRead();
}

bool BoundedHttpReply::endTransfer()
{
    if (m_ended)
        return false;
    m_ended = true;
    m_stage = Stage::Done;
    m_transferTimer.stop();
    if (m_socket) {
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
    }
    return true;
}

void BoundedHttpReply::finishReply()
{
    if (!endTransfer())
        return;
    if (m_status >= 400) {
        const NetworkError code = errorForStatus(m_status);
        setError(code, tr("Error transferring %1 - server replied: %2")
                           .arg(url().toString(), attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
        emit errorOccurred(code);
    }
    setFinished(true);
    emit readChannelFinished();
    emit finished();
}

void BoundedHttpReply::fail(NetworkError code, const QString &text)
{
    if (!endTransfer())
        return;
    m_in.clear();
    setError(code, text);
    setFinished(true);
    emit errorOccurred(code);
    emit finished();
}

void BoundedHttpReply::ignoreSslErrors()
{
    // Only a caller that asks for it, from its sslErrors slot, lets the
    // handshake go on past the errors it was shown.
    if (auto *secure = qobject_cast<QSslSocket *>(m_socket))
        secure->ignoreSslErrors();
}

void BoundedHttpReply::sslConfigurationImplementation(QSslConfiguration &configuration) const
{
    if (auto *secure = qobject_cast<QSslSocket *>(m_socket))
        configuration = secure->sslConfiguration();
}

void BoundedHttpReply::abort()
{
    fail(OperationCanceledError, tr("Operation canceled"));
}

qint64 BoundedHttpReply::bytesAvailable() const
{
    return m_data.size() + QNetworkReply::bytesAvailable();
}

qint64 BoundedHttpReply::readData(char *data, qint64 maxSize)
{
    if (m_data.isEmpty())
        return m_ended ? -1 : 0;
    const int count = int(qMin<qint64>(maxSize, m_data.size()));
    std::memcpy(data, m_data.constData(), size_t(count));
    m_data.remove(0, count);
    return count;
}
