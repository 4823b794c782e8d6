// A connection to the other program: datagrams on two channels, and news of
// the connection coming up or going down. Nothing here blocks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace net {

enum class Channel : std::uint8_t {
  Reliable = 0,    // in order, never lost (control messages)
  Unreliable = 1,  // may be lost or late; late ones are dropped (inputs)
};

// Which connection an event is about, on a transport that takes several
// (a host, while it waits for its opponent); 0 on one that has only one.
using PeerId = std::uint32_t;

struct TransportEvent {
  enum class Kind { Connected, Disconnected, Received };
  Kind kind = Kind::Received;
  Channel channel = Channel::Reliable;
  std::vector<std::uint8_t> data;  // for Received
  PeerId peer = 0;
};

class ITransport {
 public:
  virtual ~ITransport() = default;
  // Queues a datagram for the other side; dropped when not connected.
  virtual void Send(Channel channel, std::span<const std::uint8_t> data) = 0;
  // Does the transport's work and takes the next event, if any.
  virtual bool Poll(TransportEvent* event) = 0;
  // Sends what is queued now.
  virtual void Flush() = 0;
  // Ends the connection, telling the other side at once when it can.
  virtual void Close() = 0;
  // One line about a failure to start (a port in use, a bad address).
  virtual std::string Error() const { return {}; }

  // A host's several connections, before one of them is its opponent. A
  // transport with one connection only has these act on it.
  //
  // Queues a datagram for one connection.
  virtual void SendTo(PeerId /*peer*/, Channel channel, std::span<const std::uint8_t> data) {
    Send(channel, data);
  }
  // Ends one connection: at once (`afterQueued` false), or once what is
  // queued for it has gone out (a refusal it should read).
  virtual void Drop(PeerId /*peer*/, bool /*afterQueued*/) { Close(); }
  // Makes `peer` the connection Send goes to.
  virtual void Choose(PeerId /*peer*/) {}
};

}  // namespace net
