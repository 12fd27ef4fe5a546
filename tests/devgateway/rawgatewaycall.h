#pragma once

// RawGatewayCall: one form posted to the dev gateway over a socket of its
// own, so that hundreds can be under way at once (the network manager sends
// a handful at a time to one host); from another loopback address when
// given one. Shared by the gateway's tests and its benchmark.

#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QTcpSocket>
#include <QUrl>

class RawGatewayCall : public QObject
{
public:
    RawGatewayCall(quint16 port, const QByteArray &body, const QHostAddress &from = QHostAddress())
    {
        if (!from.isNull())
            m_socket.bind(from, 0);
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] { m_reply += m_socket.readAll(); });
        connect(&m_socket, &QTcpSocket::disconnected, this, [this] { m_done = true; });
        connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError)
                m_done = true;
        });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_socket.write("POST /gateway.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                       "Content-Length: "
                       + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }
    // The gateway has answered, or the connection has ended without an answer.
    bool done() const { return m_done; }
    QJsonObject answer() const
    {
        return QJsonDocument::fromJson(m_reply.mid(m_reply.indexOf("\r\n\r\n") + 4)).object();
    }

    // A form body as the client writes it: every field in key order, each
    // as "&key=value" with the value percent-encoded.
    static QByteArray form(const QString &method, QMap<QString, QString> fields, const QString &sid = QString())
    {
        fields.insert(QStringLiteral("method"), method);
        if (!sid.isEmpty())
            fields.insert(QStringLiteral("sid"), sid);
        QByteArray body;
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            body += '&' + it.key().toUtf8() + '=' + QUrl::toPercentEncoding(it.value());
        return body;
    }

private:
    QTcpSocket m_socket;
    QByteArray m_reply;
    bool m_done = false;
};
