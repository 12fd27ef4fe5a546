// GatewayHttpServer: the dev gateway's HTTP layer.

#include "gatewayhttpserver.h"

#include "peersource.h"

#include <QDebug>
#include <QHostAddress>
#include <QMetaObject>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <map>
#include <mutex>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The connections being served, each with the time it was accepted, its
// peer's address (as counted for the bound per address) and how far its
// request has come. A peer must send its headers in full within the header
// time and its body within the body time; and when every thread is taken,
// or its address has all of its own, the peer that has waited longest without
// finishing its request gives way to a newcomer, so that slow peers, however
// many, cannot keep a prompt one out. Requests being answered never give
// way, nor do peers given less than a second so far: a burst of prompt ones
// does not push itself out before it has had time to send.
class OpenConnections
{
public:
    static constexpr std::chrono::milliseconds Grace{1000};

    struct Entry {
        socket_t socket;
        std::string group;
        Clock::time_point accepted;
        bool headersIn = false;
        bool answering = false;
        bool evicted = false;
    };

    explicit OpenConnections(size_t perAddress)
        : m_perAddress(perAddress)
    {
    }
    void setPerAddress(size_t bound)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_perAddress = bound;
    }

    // Takes a new connection from the peer group. When the group holds more
    // than its bound, its oldest unfinished requests are ended to make room.
    quint64 add(socket_t socket, const std::string &group)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const quint64 id = ++m_lastId;
        m_entries.emplace(id, Entry{socket, group, Clock::now()});
        if (m_closing) {
            ::shutdown(socket, SHUT_RDWR);
            return id;
        }
        size_t held = 0;
        for (const auto &entry : m_entries)
            held += entry.second.group == group && !entry.second.evicted ? 1 : 0;
        while (held > m_perAddress && evictOldest(&group))
            --held;
        return id;
    }
    void remove(quint64 id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.erase(id);
    }
    void markHeadersIn(quint64 id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_entries.find(id);
        if (it != m_entries.end())
            it->second.headersIn = true;
    }
    void markAnswering(quint64 id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_entries.find(id);
        if (it != m_entries.end())
            it->second.answering = true;
    }
    // Ends the oldest unfinished request of the address that holds the most
    // connections, unless one so ended has not finished yet: one at a
    // time, each freeing a thread.
    void evictForNewcomer()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::map<std::string, size_t> held;
        for (const auto &entry : m_entries) {
            if (entry.second.evicted)
                return;
            if (!entry.second.answering)
                ++held[entry.second.group];
        }
        if (held.empty())
            return;
        const auto most = std::max_element(held.cbegin(), held.cend(),
                                           [](const auto &a, const auto &b) { return a.second < b.second; });
        evictOldest(&most->first);
    }
    // Ends every connection, now and as they come: the server stops.
    void closeAll()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
        for (const auto &entry : m_entries)
            ::shutdown(entry.second.socket, SHUT_RDWR);
    }

private:
    static void evict(Entry &entry)
    {
        entry.evicted = true;
        ::shutdown(entry.socket, SHUT_RDWR);
    }
    // The oldest request of the group still coming in, ended; false when there is none.
    bool evictOldest(const std::string *group)
    {
        // Ids grow with time: the first found is the oldest. A peer still
        // sending its headers goes before one sending its body.
        const Clock::time_point graceEnded = Clock::now() - Grace;
        for (const bool headersIn : {false, true}) {
            for (auto &entry : m_entries) {
                Entry &e = entry.second;
                if (!e.evicted && !e.answering && e.headersIn == headersIn && e.group == *group
                    && e.accepted <= graceEnded) {
                    evict(e);
                    return true;
                }
            }
        }
        return false;
    }

    std::mutex m_mutex;
    std::map<quint64, Entry> m_entries;
    quint64 m_lastId = 0;
    size_t m_perAddress;
    bool m_closing = false;
};

// One accepted connection as the library reads and writes it. Reads wait at
// most the read time for the next byte and, until the header section is in,
// no later than the header deadline; after it, no later than the body
// deadline.
class ConnectionStream : public httplib::Stream
{
public:
    ConnectionStream(socket_t socket, time_t readSeconds, time_t writeSeconds, Clock::time_point headerDeadline)
        : m_socket(socket)
        , m_readTime(std::chrono::seconds(readSeconds))
        , m_writeTime(std::chrono::seconds(writeSeconds))
        , m_readDeadline(headerDeadline)
    {
    }

    void headersArrived(int bodySeconds) { m_readDeadline = Clock::now() + std::chrono::seconds(bodySeconds); }

    bool is_readable() const override { return m_begin < m_end || waitFor(POLLIN, m_readTime, true); }
    bool is_writable() const override { return waitFor(POLLOUT, m_writeTime, false); }

    ssize_t read(char *ptr, size_t size) override
    {
        if (m_begin == m_end) {
            if (!waitFor(POLLIN, m_readTime, true))
                return -1;
            ssize_t got;
            do {
                got = ::recv(m_socket, m_buffer, sizeof m_buffer, 0);
            } while (got < 0 && errno == EINTR);
            if (got <= 0)
                return got;
            m_begin = 0;
            m_end = size_t(got);
        }
        const size_t taken = std::min(size, m_end - m_begin);
        std::memcpy(ptr, m_buffer + m_begin, taken);
        m_begin += taken;
        return ssize_t(taken);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        ssize_t sent;
        do {
            sent = ::send(m_socket, ptr, size, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        return sent;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { address(::getpeername, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { address(::getsockname, ip, port); }
    socket_t socket() const override { return m_socket; }

private:
    bool waitFor(short events, Clock::duration wait, bool byReadDeadline) const
    {
        Clock::time_point until = Clock::now() + wait;
        if (byReadDeadline)
            until = std::min(until, m_readDeadline);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd entry{m_socket, events, 0};
            const int ready = ::poll(&entry, 1, int(std::min<long long>(left, 60000)));
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return false;
        }
    }

    void address(int (*query)(int, sockaddr *, socklen_t *), std::string &ip, int &port) const
    {
        sockaddr_storage storage{};
        socklen_t length = sizeof storage;
        char host[NI_MAXHOST] = {};
        char service[NI_MAXSERV] = {};
        if (query(m_socket, reinterpret_cast<sockaddr *>(&storage), &length) == 0
            && ::getnameinfo(reinterpret_cast<sockaddr *>(&storage), length, host, sizeof host, service, sizeof service,
                             NI_NUMERICHOST | NI_NUMERICSERV)
                   == 0) {
            ip = host;
            port = std::atoi(service);
        }
    }

    const socket_t m_socket;
    const Clock::duration m_readTime;
    const Clock::duration m_writeTime;
    Clock::time_point m_readDeadline; // the header deadline, then the body's
    char m_buffer[4096];
    size_t m_begin = 0;
    size_t m_end = 0;
};

// The connection this thread serves, for the handler that learns its headers are in.
thread_local ConnectionStream *t_stream = nullptr;
thread_local quint64 t_connection = 0;

// The library's server, serving each accepted socket through a
// ConnectionStream: the library itself bounds only the pause between bytes.
class BoundedServer : public httplib::Server
{
public:
    OpenConnections &connections() { return m_connections; }
    std::atomic<int> headerSeconds{GatewayHttpServer::HeaderTimeoutSeconds};
    std::atomic<int> bodySeconds{GatewayHttpServer::BodyTimeoutSeconds};

    // Called from the pre-routing handler, on the connection's own thread.
    void headersArrived()
    {
        if (t_stream) {
            t_stream->headersArrived(bodySeconds);
            m_connections.markHeadersIn(t_connection);
        }
    }
    // The request is in: it is being answered, and gives way to no one.
    void answering() { m_connections.markAnswering(t_connection); }

private:
    static std::string peerGroup(socket_t socket)
    {
        sockaddr_storage storage{};
        socklen_t length = sizeof storage;
        char host[NI_MAXHOST] = {};
        if (::getpeername(socket, reinterpret_cast<sockaddr *>(&storage), &length) != 0
            || ::getnameinfo(reinterpret_cast<sockaddr *>(&storage), length, host, sizeof host, nullptr, 0,
                             NI_NUMERICHOST)
                   != 0)
            return std::string();
        return GatewayHttpServer::addressGroup(QString::fromLatin1(host)).toStdString();
    }

    bool process_and_close_socket(socket_t socket) override
    {
        const quint64 id = m_connections.add(socket, peerGroup(socket));
        ConnectionStream stream(socket, read_timeout_sec_, write_timeout_sec_,
                                Clock::now() + std::chrono::seconds(headerSeconds.load()));
        t_stream = &stream;
        t_connection = id;
        bool closed = false;
        // Every answer closes the connection.
        const bool served = process_request(stream, true, closed, [](httplib::Request &) {});
        t_stream = nullptr;
        t_connection = 0;
        m_connections.remove(id);
        ::shutdown(socket, SHUT_RDWR);
        ::close(socket);
        return served;
    }

    OpenConnections m_connections{GatewayHttpServer::MaxConnectionsPerAddress};
};

// Each connection on a thread of its own, up to a bound: a peer that sends
// slowly holds only its own thread, so that slow peers by the hundred do
// not keep others waiting as they would in a fixed pool. At the bound the
// oldest peer still sending its request gives way; the accept loop waits
// for its thread to end.
class ConnectionThreads : public httplib::TaskQueue
{
public:
    ConnectionThreads(size_t bound, OpenConnections &connections)
        : m_bound(bound)
        , m_connections(connections)
    {
    }
    void enqueue(std::function<void()> fn) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_running >= m_bound && !m_shutdown) {
            lock.unlock();
            m_connections.evictForNewcomer();
            lock.lock();
            m_changed.wait_for(lock, std::chrono::milliseconds(100));
        }
        if (m_shutdown)
            return;
        ++m_running;
        std::thread([this, fn = std::move(fn)] {
            fn();
            std::lock_guard<std::mutex> done(m_mutex);
            --m_running;
            m_changed.notify_all();
        }).detach();
    }
    void shutdown() override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_shutdown = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_running == 0; });
    }

private:
    const size_t m_bound;
    OpenConnections &m_connections;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_running = 0;
    bool m_shutdown = false;
};

GatewayHttpRequest toRequest(const httplib::Request &in, QByteArray body)
{
    GatewayHttpRequest request;
    request.verb = QByteArray::fromStdString(in.method);
    request.path = QString::fromStdString(in.path);
    while (request.path.startsWith(QLatin1Char('/')))
        request.path.remove(0, 1);
    request.host = QString::fromStdString(in.get_header_value("Host"));
    request.remoteAddress = QString::fromStdString(in.remote_addr);
    // On the connection's own thread, while the peer waits for the answer.
    if (t_stream)
        request.source = peersource::ofSocket(t_stream->socket());
    for (const auto &field : in.params) {
        const QString name = QString::fromStdString(field.first);
        if (!request.query.contains(name))
            request.query.insert(name, QString::fromStdString(field.second));
    }
    request.contentType = QByteArray::fromStdString(in.get_header_value("Content-Type"));
    request.body = std::move(body);
    return request;
}

void fill(httplib::Response &out, const GatewayHttpResponse &response)
{
    out.status = response.status;
    if (!response.location.isEmpty())
        out.set_header("Location", response.location.toStdString());
    out.set_content(response.body.toStdString(), response.contentType.toStdString().c_str());
}

} // namespace

GatewayHttpServer::GatewayHttpServer(Handler handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_server(std::make_unique<BoundedServer>())
{
    auto *server = static_cast<BoundedServer *>(m_server.get());
    m_server->set_keep_alive_max_count(1); // "Connection: close" after each answer
    // A peer that stalls while sending its headers or body is dropped after
    // this long without a byte.
    m_server->set_read_timeout(ReadTimeoutSeconds, 0);
    m_server->set_write_timeout(30, 0);
    m_server->new_task_queue = [this, server] {
        return new ConnectionThreads(m_maxConnections, server->connections());
    };
    m_server->set_payload_max_length(MaxBodyBytes);
    m_server->set_idle_interval(0, 200000); // wakes the accept loop, so that stop() is prompt
    // The library's own options, and the listening socket kept to widen its
    // queue of connections not yet accepted once it listens (see listen()).
    m_server->set_socket_options([this](socket_t socket) {
        httplib::default_socket_options(socket);
        m_listeningSocket = socket;
    });

    m_server->set_pre_routing_handler([server](const httplib::Request &req, httplib::Response &res) {
        server->headersArrived();
        size_t headerBytes = 0;
        for (const auto &header : req.headers)
            headerBytes += header.first.size() + header.second.size() + 4;
        if (headerBytes > MaxHeaderBytes) {
            res.status = 413;
            return httplib::Server::HandlerResponse::Handled;
        }
        // Two different lengths leave the end of the body in doubt.
        const auto lengths = req.headers.equal_range("Content-Length");
        for (auto it = lengths.first; it != lengths.second; ++it) {
            if (it->second != lengths.first->second) {
                res.status = 400;
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        // Only urlencoded forms are served; multipart bodies are not parsed.
        if (req.get_header_value("Content-Type").rfind("multipart/", 0) == 0) {
            res.status = 415;
            return httplib::Server::HandlerResponse::Handled;
        }
        // This runs before the body is read. Refuse what cannot be served at
        // once: a body over the limit (the library would first read and drop
        // it), and a POST body without a length (the library would read it up
        // to the end of the connection).
        if (req.method == "POST") {
            const std::string length = req.get_header_value("Content-Length");
            if (length.empty() || length.find_first_not_of("0123456789") != std::string::npos || length.size() > 18
                || req.has_header("Transfer-Encoding")) {
                res.status = 400;
                return httplib::Server::HandlerResponse::Handled;
            }
            if (std::stoull(length) > MaxBodyBytes) {
                res.status = 413;
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // Reading the body through a content reader keeps the library from parsing
    // (and capping at 8 KiB) urlencoded forms: pictures arrive as Base64 fields.
    // The whole body must come within the body time, however it trickles:
    // the connection's reads end at that deadline.
    m_server->Post(".*", [this, server](const httplib::Request &req, httplib::Response &res,
                                        const httplib::ContentReader &reader) {
        std::string body;
        const bool complete = reader([&](const char *data, size_t length) {
            if (body.size() + length > MaxBodyBytes)
                return false;
            body.append(data, length);
            return true;
        });
        if (!complete) {
            // A body that stopped short of its length timed out, between two
            // bytes or at the body time: 408, not a fault of its form.
            const bool cut = body.size() < std::stoull(req.get_header_value("Content-Length"));
            const bool tooLarge = body.size() >= MaxBodyBytes || res.status == 413;
            res.status = tooLarge ? 413 : cut ? 408 : 400;
            return;
        }
        server->answering();
        fill(res, dispatch(toRequest(req, QByteArray::fromStdString(body))));
    });
    m_server->Get(".*", [this, server](const httplib::Request &req, httplib::Response &res) {
        server->answering();
        fill(res, dispatch(toRequest(req, QByteArray())));
    });
}

void GatewayHttpServer::setReadTimeout(int seconds)
{
    m_server->set_read_timeout(seconds, 0);
}

void GatewayHttpServer::setHeaderTimeout(int seconds)
{
    static_cast<BoundedServer *>(m_server.get())->headerSeconds = seconds > 0 ? seconds : HeaderTimeoutSeconds;
}

void GatewayHttpServer::setMaxConnections(int count)
{
    m_maxConnections = count > 0 ? size_t(count) : MaxConnections;
}

void GatewayHttpServer::setMaxConnectionsPerAddress(int count)
{
    static_cast<BoundedServer *>(m_server.get())
        ->connections()
        .setPerAddress(count > 0 ? size_t(count) : MaxConnectionsPerAddress);
}

void GatewayHttpServer::setBodyTimeout(int seconds)
{
    static_cast<BoundedServer *>(m_server.get())->bodySeconds = seconds > 0 ? seconds : BodyTimeoutSeconds;
}

GatewayHttpServer::~GatewayHttpServer()
{
    stop();
}

bool GatewayHttpServer::listen(const QString &address, quint16 port, QString *error)
{
    const std::string host = address.toStdString();
    int bound = -1;
    if (port == 0)
        bound = m_server->bind_to_any_port(host);
    else if (m_server->bind_to_port(host, port))
        bound = port;
    if (bound <= 0) {
        *error = QStringLiteral("cannot listen on %1:%2").arg(address).arg(port);
        return false;
    }
    // The library listens with a queue of five connections not yet
    // accepted: peers connecting by the hundred at once would have theirs
    // dropped and tried again only seconds later. As long a queue as the
    // system allows.
    if (m_listeningSocket >= 0)
        ::listen(m_listeningSocket, SOMAXCONN);
    m_port = static_cast<quint16>(bound);
    m_stopping = false;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // The library ignores stop() until its loop runs, so wait for the loop:
    // a stop right after listen would otherwise leave the thread in accept().
    for (int waited = 0; !m_server->is_running() && waited < 5000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!m_server->is_running()) {
        stop();
        *error = QStringLiteral("cannot serve on %1:%2").arg(address).arg(m_port);
        return false;
    }
    return true;
}

void GatewayHttpServer::stop()
{
    m_stopping = true;
    if (m_server) {
        static_cast<BoundedServer *>(m_server.get())->connections().closeAll();
        m_server->stop();
    }
    if (m_thread.joinable())
        m_thread.join();
}

GatewayHttpResponse GatewayHttpServer::dispatch(const GatewayHttpRequest &request)
{
    // Runs on a library worker thread: hand the request to the owning thread and
    // wait for its answer, giving up when the server stops.
    auto promise = std::make_shared<std::promise<GatewayHttpResponse>>();
    std::future<GatewayHttpResponse> answer = promise->get_future();
    // The handler may answer later (once a password is hashed): the reply
    // keeps the promise alive until then.
    QMetaObject::invokeMethod(
        this,
        [this, promise, request] {
            m_handler(request, [promise](const GatewayHttpResponse &response) { promise->set_value(response); });
        },
        Qt::QueuedConnection);
    while (answer.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        if (m_stopping) {
            GatewayHttpResponse unavailable;
            unavailable.status = 503;
            return unavailable;
        }
    }
    try {
        return answer.get();
    } catch (const std::future_error &) {
        // The owner went away before it answered.
        GatewayHttpResponse unavailable;
        unavailable.status = 503;
        return unavailable;
    }
}

QString GatewayHttpServer::addressGroup(const QString &address)
{
    QHostAddress host(address);
    if (host.isNull())
        return address;
    bool mapped = false;
    const quint32 v4 = host.toIPv4Address(&mapped);
    if (mapped)
        host = QHostAddress(v4);
    if (host.isLoopback())
        return QStringLiteral("loopback");
    if (host.protocol() == QAbstractSocket::IPv6Protocol) {
        Q_IPV6ADDR bytes = host.toIPv6Address();
        std::fill(bytes.c + 8, bytes.c + 16, quint8(0));
        return QHostAddress(bytes).toString() + QStringLiteral("/64");
    }
    return host.toString();
}
