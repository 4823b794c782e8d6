/*
 * Carries datagrams between two in-process ends on a virtual clock. A Send at one end becomes an
 * entry in the other side's queue, stamped with a due time and a running order number; Poll at
 * that end takes out the earliest one due. Delayed traffic becomes receivable only once AdvanceTo
 * has moved the clock. Both directions draw from one random state, so the same seed repeats a run
 * only if the sends come in the same order.
 */
#include "net/NetEmulator.h"

#include <algorithm>

namespace net {

class NetEmulator::EndPoint : public ITransport {
 public:
  EndPoint(NetEmulator* net, int side) : m_net(net), m_side(side) {}

  void Send(Channel channel, std::span<const std::uint8_t> data) override {
    if (m_closed) return;
    m_net->Post(m_side, channel, data);
  }

  bool Poll(TransportEvent* event) override {
    if (m_closed) return false;
    // The first Poll reports Connected whatever the clock says, ahead of anything already queued.
    if (!m_announced) {
      m_announced = true;
      *event = TransportEvent{TransportEvent::Kind::Connected, Channel::Reliable, {}};
      return true;
    }
    auto& queue = m_net->m_inFlight[m_side];
    auto best = queue.end();
    for (auto it = queue.begin(); it != queue.end(); ++it) {
      if (it->due > m_net->m_now) continue;
      // The queue is in sending order, not due order, because of jitter, hence the full scan.
      // Equal due times fall back to the order number, which reliable datagrams depend on.
      if (best == queue.end() || it->due < best->due ||
          (it->due == best->due && it->order < best->order)) {
        best = it;
      }
    }
    if (best == queue.end()) return false;
    *event = std::move(best->event);
    queue.erase(best);
    // Credited to the sender: what side 1 takes out counts as delivered for side 0.
    if (event->kind == TransportEvent::Kind::Received) ++m_net->m_counts[1 - m_side].delivered;
    return true;
  }

  void Flush() override {}

  void Close() override {
    if (m_closed) return;
    m_net->PostClose(m_side);
    m_closed = true;
  }

 private:
  NetEmulator* m_net;
  int m_side;
  bool m_announced = false;
  bool m_closed = false;
};

NetEmulator::NetEmulator(std::uint64_t seed, LinkConditions conditions)
    : m_state(seed ^ 0x9E3779B97F4A7C15ull) {
  m_conditions[0] = m_conditions[1] = conditions;
  m_ends[0] = std::make_unique<EndPoint>(this, 0);
  m_ends[1] = std::make_unique<EndPoint>(this, 1);
}

NetEmulator::~NetEmulator() = default;

ITransport* NetEmulator::End(int side) { return m_ends[side == 1 ? 1 : 0].get(); }

void NetEmulator::SetConditions(int side, LinkConditions conditions) {
  m_conditions[side == 1 ? 1 : 0] = conditions;
}

const LinkCounts& NetEmulator::Counts(int side) const { return m_counts[side == 1 ? 1 : 0]; }

void NetEmulator::AdvanceTo(std::int64_t nowMs) { m_now = std::max(m_now, nowMs); }

// splitmix64: small, fast and the same everywhere.
std::uint64_t NetEmulator::Next() {
  std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double NetEmulator::Uniform() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }

void NetEmulator::Post(int from, Channel channel, std::span<const std::uint8_t> data) {
  // A cut stops new datagrams only; those already in flight still arrive.
  if (m_cut) return;
  const LinkConditions& c = m_conditions[from];
  LinkCounts& counts = m_counts[from];
  ++counts.sent;
  const int to = 1 - from;
  auto oneWay = [&] {
    // With jitterMs 5, the remainder of 11 is 0 to 10, so the shift is -5 to +5.
    const int jitter = c.jitterMs > 0 ? static_cast<int>(Next() % (2 * c.jitterMs + 1)) - c.jitterMs : 0;
    return std::max(0, c.delayMs + jitter);
  };
  TransportEvent event{TransportEvent::Kind::Received, channel, {data.begin(), data.end()}};

  if (channel == Channel::Reliable) {
    // A lost copy is sent again a round trip later; order is kept.
    std::int64_t due = m_now + oneWay();
    while (Uniform() < c.loss) {
      ++counts.lost;
      due += 2 * c.delayMs + c.jitterMs;
    }
    // If the previous reliable datagram is due at 120 and this one drew 105, it waits until 120
    // and its higher order number keeps it second.
    due = std::max(due, m_lastReliableDue[from]);
    m_lastReliableDue[from] = due;
    m_inFlight[to].push_back({due, m_order++, std::move(event)});
    return;
  }
  if (Uniform() < c.loss) {
    ++counts.lost;
    return;
  }
  std::int64_t due = m_now + oneWay();
  if (Uniform() < c.reorder) {
    ++counts.reordered;
    due += 1 + static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(std::max(1, c.reorderExtraMs)));
  }
  if (Uniform() < c.duplicate) {
    ++counts.duplicated;
    // The copy draws its own delay and skips any hold-back, so it may arrive before the original.
    m_inFlight[to].push_back({m_now + oneWay(), m_order++, event});
  }
  m_inFlight[to].push_back({due, m_order++, std::move(event)});
}

void NetEmulator::Inject(int side, Channel channel, std::vector<std::uint8_t> data) {
  m_inFlight[side == 1 ? 1 : 0].push_back(
      {m_now, m_order++, TransportEvent{TransportEvent::Kind::Received, channel, std::move(data)}});
}

void NetEmulator::PostClose(int from) {
  if (m_cut) return;
  const int to = 1 - from;
  // The close never overtakes reliable data sent before it.
  const std::int64_t due = std::max(m_now + m_conditions[from].delayMs, m_lastReliableDue[from]);
  m_inFlight[to].push_back({due, m_order++, TransportEvent{TransportEvent::Kind::Disconnected, Channel::Reliable, {}}});
}

}  // namespace net
