#pragma once

// PeerSource: who is at the other end of a TCP connection, as the dev
// gateway's fair shares count it (the sign-in queue and the voice world's
// connections per source).
//
// A peer on another host is its address group (GatewayHttpServer's: an IPv4
// address, an IPv6 /64 network). Every local program connects from the
// loopback range, whose addresses anyone may choose, so a loopback peer is
// the local user that owns its end of the connection ("user <uid>", found
// through the kernel's socket diagnostics), which a neighbour cannot pose
// as; where that cannot be told, every loopback peer is one source.

#include <QString>

namespace peersource {

// The source of the peer of a connected TCP socket; empty when the socket
// has no peer.
QString ofSocket(int socket);
// The owner's uid of the peer's end of a loopback connection, or -1 when it
// cannot be told (not loopback, or no socket diagnostics here).
long long loopbackPeerUid(int socket);

} // namespace peersource
