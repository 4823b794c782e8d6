// One connection's two channels over a path that may lose, duplicate and
// reorder datagrams and keeps no connection of its own (the lobby's relay).
// The reliable channel numbers its datagrams, the other side acknowledges
// the next number it waits for, and whatever is not acknowledged goes again
// every resendMs; it arrives in order, once. The unreliable channel passes
// through. No sockets: bytes in, bytes out.
//
// Each datagram starts with a kind byte:
//   0 Unreliable {payload}
//   1 Reliable   {u32 seq, payload}
//   2 Ack        {u32 next seq wanted}
//   3 Bye        {}  the other side closed
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "net/Transport.h"

namespace net {

class RelayLink {
 public:
  static constexpr std::size_t kHeaderBytes = 5;
  // Datagrams held for the other side (unacknowledged) or for ourselves
  // (arrived early); past these the link is broken.
  static constexpr std::size_t kMaxUnacked = 512;
  static constexpr std::size_t kMaxEarly = 512;

  explicit RelayLink(std::uint32_t resendMs = 200) : m_resendMs(resendMs) {}

  void Send(Channel channel, std::span<const std::uint8_t> payload, std::uint64_t nowMs);
  void SendBye();
  // A datagram from the other side; what it delivers goes to TakeDelivered.
  void OnDatagram(std::span<const std::uint8_t> bytes, std::uint64_t nowMs);
  // Resends what is due.
  void Update(std::uint64_t nowMs);

  struct Delivered {
    Channel channel = Channel::Reliable;
    std::vector<std::uint8_t> data;
  };
  std::vector<Delivered> TakeDelivered();
  std::vector<std::vector<std::uint8_t>> TakeOutgoing();

  bool ByeReceived() const { return m_bye; }
  // Too much held: the other side is gone or something is wrong.
  bool Broken() const { return m_broken; }
  std::size_t Unacked() const { return m_unacked.size(); }
  std::uint64_t Resent() const { return m_resent; }

 private:
  struct Pending {
    std::vector<std::uint8_t> bytes;  // the whole datagram
    std::uint64_t sentMs = 0;
  };
  void Ack();

  std::uint32_t m_resendMs;
  std::uint32_t m_nextSend = 0;      // our next reliable seq
  std::uint32_t m_nextWanted = 0;    // theirs
  std::map<std::uint32_t, Pending> m_unacked;
  std::map<std::uint32_t, std::vector<std::uint8_t>> m_early;
  std::vector<Delivered> m_delivered;
  std::vector<std::vector<std::uint8_t>> m_out;
  bool m_bye = false;
  bool m_broken = false;
  std::uint64_t m_resent = 0;
};

}  // namespace net
