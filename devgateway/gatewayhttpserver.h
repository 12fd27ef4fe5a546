#pragma once

// GatewayHttpServer: the dev gateway's HTTP layer.
//
// cpp-httplib reads, bounds and answers HTTP on its own worker threads; each
// complete request is handed to the handler on the thread that owns this
// object (through its event loop), which answers it then or later, so the
// store and dispatch stay single-threaded Qt code. Each connection has a
// thread of its own (up to MaxConnections, and MaxConnectionsPerAddress from
// one address: all of 127.0.0.0/8 counts as one), so that slow peers hold up
// no one else. Every answer closes the connection; a peer that sends nothing
// for 30 s while its request is incomplete is dropped (408 once its headers
// are in), and so is one whose header section has not come in full within
// the header time (10 s), or whose body has not within the body time (60 s,
// 408). When every thread is taken, or an address has all of its own, the
// peer that has waited longest without finishing its request (and has had a
// second at least) gives way to a newcomer: slow peers, however many, cannot
// keep a prompt one out. Header
// sections over 16 KiB and bodies over 8 MiB get 413, multipart bodies 415,
// malformed requests (two different Content-Length headers among them) 400.

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>

namespace httplib {
class Server;
}

struct GatewayHttpRequest {
    QByteArray verb; // "GET" or "POST"
    QString path;    // without the leading slash or query, e.g. "gateway.php"
    QString host;    // the Host header, used to build absolute URLs
    QString remoteAddress;
    QString source;               // who the peer is (see peersource.h); empty for requests made without a socket
    QMap<QString, QString> query; // the query's fields (the first of each name)
    QByteArray contentType;
    QByteArray body;
};

struct GatewayHttpResponse {
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
    QByteArray location; // for redirects
};

class GatewayHttpServer : public QObject
{
    Q_OBJECT
public:
    // Answers a request: reply is called once, on the owner's thread, now or later.
    using Reply = std::function<void(const GatewayHttpResponse &)>;
    using Handler = std::function<void(const GatewayHttpRequest &, const Reply &)>;

    static constexpr size_t MaxHeaderBytes = 16 * 1024;
    static constexpr size_t MaxBodyBytes = 8 * 1024 * 1024;
    static constexpr time_t ReadTimeoutSeconds = 30;
    static constexpr int HeaderTimeoutSeconds = 10;
    static constexpr int BodyTimeoutSeconds = 60;
    static constexpr size_t MaxConnections = 1024; // served at once, each on a thread of its own
    static constexpr size_t MaxConnectionsPerAddress = 256;

    explicit GatewayHttpServer(Handler handler, QObject *parent = nullptr);
    ~GatewayHttpServer() override;

    // How long a peer may send nothing while its request is incomplete; set
    // before listen.
    void setReadTimeout(int seconds);
    // How long the header section may take to arrive in full, counted from
    // the connection's accept; set before listen.
    void setHeaderTimeout(int seconds);
    // How many connections are served at once; set before listen.
    void setMaxConnections(int count);
    // How many connections one address (see addressGroup) is served at once;
    // set before listen.
    void setMaxConnectionsPerAddress(int count);
    // How long a whole body may take to arrive, however steadily it comes
    // (408 after that); set before listen.
    void setBodyTimeout(int seconds);
    // Binds address:port (port 0 picks a free one) and starts serving.
    bool listen(const QString &address, quint16 port, QString *error);
    quint16 port() const { return m_port; }
    void stop();

    // The address as the bounds per address count it: every loopback address
    // (127.0.0.0/8, ::1) is one, an IPv4 address mapped into IPv6 is that
    // IPv4 address, and an IPv6 address counts by its /64 network, which a
    // single host usually has to itself.
    static QString addressGroup(const QString &address);

private:
    GatewayHttpResponse dispatch(const GatewayHttpRequest &request);

    Handler m_handler;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    quint16 m_port = 0;
    int m_listeningSocket = -1;
    size_t m_maxConnections = MaxConnections;
};
