#pragma once

// The address forms of the voice service's conversations and the time a peer
// has to answer an in-band request, shared by Conversation's source files.

#include <QLatin1String>

const QLatin1String kPermanentPrefix("sip:confctl-");
const QLatin1String kAdHocPrefix("sip:confctl-g-");
const QLatin1String kPrivatePrefix("sip:u-");
const QLatin1String kPeerToPeerPrefix("sip:P2P-");

// How long the peer has to acknowledge an in-band request.
const int kInBandAckTimeoutMs = 10000;
