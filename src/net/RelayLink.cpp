/*
 * Carries a reliable and an unreliable channel over datagrams that may be lost, repeated or
 * reordered. Reliable payloads are numbered, kept until acknowledged and handed over in order.
 * Nothing is sent from here: outgoing datagrams and received payloads wait in queues until the
 * owner takes them. The owner must also call Update, since resends happen nowhere else.
 */
#include "net/RelayLink.h"

#include <utility>

namespace net {

namespace {

// The first byte of a datagram, so both ends must agree on these values. After kReliable and kAck
// comes a four-byte number, low byte first.
enum Kind : std::uint8_t { kUnreliable = 0, kReliable = 1, kAck = 2, kBye = 3 };

void PutU32(std::vector<std::uint8_t>* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Needs at least four bytes; callers check the datagram's size first.
std::uint32_t GetU32(std::span<const std::uint8_t> b) {
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}

// a comes before b, across the wrap of the numbers.
bool Before(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) < 0; }

}  // namespace

void RelayLink::Send(Channel channel, std::span<const std::uint8_t> payload, std::uint64_t nowMs) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(payload.size() + kHeaderBytes);
  if (channel == Channel::Unreliable) {
    bytes.push_back(kUnreliable);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    m_out.push_back(std::move(bytes));
    return;
  }
  // With this many waiting, the payload is not queued and the link is marked broken.
  if (m_unacked.size() >= kMaxUnacked) {
    m_broken = true;
    return;
  }
  bytes.push_back(kReliable);
  PutU32(&bytes, m_nextSend);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  // Copied, because the same bytes, number included, are kept below for resending.
  m_out.push_back(bytes);
  m_unacked[m_nextSend++] = Pending{std::move(bytes), nowMs};
}

// Has no number and is not kept, so Update does not repeat it.
void RelayLink::SendBye() { m_out.push_back({kBye}); }

// Names the next number wanted: 5 says that all before 5 arrived, so a later ack makes up for a
// lost one.
void RelayLink::Ack() {
  std::vector<std::uint8_t> ack{kAck};
  PutU32(&ack, m_nextWanted);
  m_out.push_back(std::move(ack));
}

void RelayLink::OnDatagram(std::span<const std::uint8_t> bytes, std::uint64_t) {
  if (bytes.empty()) return;
  switch (bytes[0]) {
    case kUnreliable:
      m_delivered.push_back({Channel::Unreliable, {bytes.begin() + 1, bytes.end()}});
      return;
    case kReliable: {
      if (bytes.size() < kHeaderBytes) return;
      const std::uint32_t seq = GetU32(bytes.subspan(1, 4));
      if (seq == m_nextWanted) {
        m_delivered.push_back({Channel::Reliable, {bytes.begin() + kHeaderBytes, bytes.end()}});
        // With 5 wanted and 6 and 7 held early, the arrival of 5 delivers 5, 6 and 7 and leaves 8
        // wanted.
        ++m_nextWanted;
        // What came early follows in order.
        for (auto it = m_early.find(m_nextWanted); it != m_early.end(); it = m_early.find(m_nextWanted)) {
          m_delivered.push_back({Channel::Reliable, std::move(it->second)});
          m_early.erase(it);
          ++m_nextWanted;
        }
      } else if (Before(m_nextWanted, seq)) {
        // A repeat of a number already held takes no room, so it does not break a full link.
        if (m_early.size() >= kMaxEarly && !m_early.count(seq)) {
          m_broken = true;
        } else {
          m_early.emplace(seq, std::vector<std::uint8_t>(bytes.begin() + kHeaderBytes, bytes.end()));
        }
      }
      // Old ones (a duplicate, or a resend whose ack was lost) are only acknowledged again.
      Ack();
      return;
    }
    case kAck: {
      if (bytes.size() != kHeaderBytes) return;
      // An ack of 8 releases 5, 6 and 7 but keeps 8.
      const std::uint32_t next = GetU32(bytes.subspan(1, 4));
      // An ack for numbers never sent is nonsense: ignored.
      if (Before(m_nextSend, next)) return;
      while (!m_unacked.empty() && Before(m_unacked.begin()->first, next)) m_unacked.erase(m_unacked.begin());
      return;
    }
    case kBye:
      if (bytes.size() == 1) m_bye = true;
      return;
    default: return;
  }
}

void RelayLink::Update(std::uint64_t nowMs) {
  for (auto& [seq, p] : m_unacked) {
    if (nowMs - p.sentMs < m_resendMs) continue;
    // Restarts the wait: with a resend time of 200, a datagram sent at 1000 goes again at 1200 and
    // then not before 1400.
    p.sentMs = nowMs;
    m_out.push_back(p.bytes);
    ++m_resent;
  }
}

// Leaves an empty queue behind, so nothing is handed out twice.
std::vector<RelayLink::Delivered> RelayLink::TakeDelivered() { return std::exchange(m_delivered, {}); }
std::vector<std::vector<std::uint8_t>> RelayLink::TakeOutgoing() { return std::exchange(m_out, {}); }

}  // namespace net
