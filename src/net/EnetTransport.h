// The transport over UDP with ENet: channel 0 reliable, channel 1 unreliable
// and sequenced. A host takes a few connections at once while it waits, so
// that strangers cannot keep its opponent out; the match chooses which one
// is the opponent (Choose) and turns the others away. A connection request
// that does not finish its handshake within 2 s is dropped. A joiner first
// asks the host for a cookie and gives it back in its connection request, so
// that requests from forged addresses never get a slot (EnetTransport.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/Transport.h"

namespace net {

constexpr std::uint16_t kDefaultPort = 7770;

// Listens on `port` (all addresses) for joiners; port 0 takes any free
// one, told in `*boundPort`. On failure (a port in use) the transport's
// Error() says why.
std::unique_ptr<ITransport> HostTransport(std::uint16_t port, std::uint16_t* boundPort = nullptr);
// Connects to `address` (a name or a dotted address) at `port`.
std::unique_ptr<ITransport> JoinTransport(const std::string& address, std::uint16_t port);

// "HOST[:PORT]" into its parts; false for an empty host or a bad port.
bool ParseHostPort(const std::string& text, std::string* host, std::uint16_t* port);
// "PORT" (1..65535); false otherwise.
bool ParsePort(const std::string& text, std::uint16_t* port);

}  // namespace net
