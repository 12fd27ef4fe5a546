// PeerSource: who is at the other end of a TCP connection.

#include "peersource.h"

#include "gatewayhttpserver.h"

#include <QHostAddress>

#include <cstring>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// The address and port of an IPv4 or IPv6 socket address, an IPv4 address
// mapped into IPv6 taken as IPv4; false for any other family.
struct Endpoint {
    int family = AF_UNSPEC;
    unsigned char address[16] = {};
    quint16 port = 0; // in network order
};

bool endpointOf(const sockaddr_storage &storage, Endpoint *out)
{
    if (storage.ss_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(&storage);
        out->family = AF_INET;
        std::memcpy(out->address, &in->sin_addr, 4);
        out->port = in->sin_port;
        return true;
    }
    if (storage.ss_family == AF_INET6) {
        const auto *in = reinterpret_cast<const sockaddr_in6 *>(&storage);
        out->port = in->sin6_port;
        if (IN6_IS_ADDR_V4MAPPED(&in->sin6_addr)) {
            out->family = AF_INET;
            std::memcpy(out->address, in->sin6_addr.s6_addr + 12, 4);
        } else {
            out->family = AF_INET6;
            std::memcpy(out->address, in->sin6_addr.s6_addr, 16);
        }
        return true;
    }
    return false;
}

bool isLoopback(const Endpoint &e)
{
    if (e.family == AF_INET)
        return e.address[0] == 127;
    static const unsigned char one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return e.family == AF_INET6 && std::memcmp(e.address, one, 16) == 0;
}

// Asks the kernel for the socket whose own end is `from` and whose far end
// is `to`, of the given family: its owner's uid, or -1.
long long ownerOf(int family, const Endpoint &from, const Endpoint &to)
{
    const int diag = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diag < 0)
        return -1;
    // The answer is the kernel's, at once; a bound all the same.
    const timeval wait{0, 200000};
    ::setsockopt(diag, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST; // one socket, not a dump
    message.request.sdiag_family = quint8(family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    message.request.id.idiag_sport = from.port;
    message.request.id.idiag_dport = to.port;
    const size_t bytes = family == AF_INET ? 4 : 16;
    if (family == AF_INET6 && from.family == AF_INET) {
        // The peer's socket is an IPv6 one speaking IPv4: mapped addresses.
        auto map = [](const Endpoint &e, __be32 *out) {
            unsigned char mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
            std::memcpy(mapped + 12, e.address, 4);
            std::memcpy(out, mapped, 16);
        };
        map(from, message.request.id.idiag_src);
        map(to, message.request.id.idiag_dst);
    } else {
        std::memcpy(message.request.id.idiag_src, from.address, bytes);
        std::memcpy(message.request.id.idiag_dst, to.address, bytes);
    }
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    long long uid = -1;
    if (::sendto(diag, &message, sizeof message, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel)
        == ssize_t(sizeof message)) {
        alignas(nlmsghdr) char buffer[8192];
        ssize_t length = ::recv(diag, buffer, sizeof buffer, 0);
        for (auto *h = reinterpret_cast<nlmsghdr *>(buffer); length > 0 && NLMSG_OK(h, size_t(length));
             h = NLMSG_NEXT(h, length)) {
            if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                uid = reinterpret_cast<const inet_diag_msg *>(NLMSG_DATA(h))->idiag_uid;
                break;
            }
            if (h->nlmsg_type == NLMSG_ERROR || h->nlmsg_type == NLMSG_DONE)
                break;
        }
    }
    ::close(diag);
    return uid;
}

bool endpoints(int socket, Endpoint *local, Endpoint *peer)
{
    sockaddr_storage localStorage{}, peerStorage{};
    socklen_t localLength = sizeof localStorage, peerLength = sizeof peerStorage;
    return ::getsockname(socket, reinterpret_cast<sockaddr *>(&localStorage), &localLength) == 0
           && ::getpeername(socket, reinterpret_cast<sockaddr *>(&peerStorage), &peerLength) == 0
           && endpointOf(localStorage, local) && endpointOf(peerStorage, peer);
}

} // namespace

namespace peersource {

long long loopbackPeerUid(int socket)
{
    Endpoint local, peer;
    if (!endpoints(socket, &local, &peer) || !isLoopback(peer))
        return -1;
    // The peer's own socket: its end is the peer's address, its far end ours.
    long long uid = ownerOf(peer.family, peer, local);
    if (uid < 0 && peer.family == AF_INET)
        uid = ownerOf(AF_INET6, peer, local);
    return uid;
}

QString ofSocket(int socket)
{
    Endpoint local, peer;
    if (!endpoints(socket, &local, &peer))
        return QString();
    if (isLoopback(peer)) {
        const long long uid = loopbackPeerUid(socket);
        return uid >= 0 ? QStringLiteral("user %1").arg(uid) : QStringLiteral("loopback");
    }
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(peer.family, peer.address, text, sizeof text);
    return GatewayHttpServer::addressGroup(QString::fromLatin1(text));
}

} // namespace peersource
