// An in-process network between two transports, on a virtual clock: each
// datagram arrives after a one-way delay with jitter, and may be lost,
// duplicated or held back past later ones. Reliable datagrams are never lost
// and arrive in order (a loss costs them a resend's delay instead). The same
// seed gives the same network, so tests on it are exact.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "net/Transport.h"

namespace net {

struct LinkConditions {
  int delayMs = 0;           // one way
  int jitterMs = 0;          // +- this, uniform
  double loss = 0.0;         // of unreliable datagrams; reliable ones are resent
  double duplicate = 0.0;    // chance a datagram arrives twice
  double reorder = 0.0;      // chance a datagram is held back past later ones
  int reorderExtraMs = 120;  // how long such a datagram is held back, at most
};

struct LinkCounts {
  std::uint64_t sent = 0;
  std::uint64_t lost = 0;
  std::uint64_t duplicated = 0;
  std::uint64_t reordered = 0;
  std::uint64_t delivered = 0;
};

class NetEmulator {
 public:
  explicit NetEmulator(std::uint64_t seed, LinkConditions conditions = {});
  ~NetEmulator();

  // The two ends, 0 and 1. Both start connected (each sees one Connected).
  ITransport* End(int side);
  // Conditions of the datagrams sent by `side`.
  void SetConditions(int side, LinkConditions conditions);

  std::int64_t Now() const { return m_now; }
  // Moves the virtual clock on; datagrams due by then become receivable.
  void AdvanceTo(std::int64_t nowMs);

  // Delivers `data` to `side` now, as if the other side had sent it
  // (garbage from the network, in tests).
  void Inject(int side, Channel channel, std::vector<std::uint8_t> data);
  // Cuts the link without telling either side (a pulled cable).
  void Cut() { m_cut = true; }
  const LinkCounts& Counts(int side) const;

 private:
  class EndPoint;
  struct InFlight {
    std::int64_t due;
    std::uint64_t order;
    TransportEvent event;
  };
  void Post(int from, Channel channel, std::span<const std::uint8_t> data);
  void PostClose(int from);
  std::uint64_t Next();
  double Uniform();

  friend class EndPoint;
  std::uint64_t m_state;
  std::int64_t m_now = 0;
  std::uint64_t m_order = 0;
  bool m_cut = false;
  LinkConditions m_conditions[2];
  LinkCounts m_counts[2];
  std::int64_t m_lastReliableDue[2] = {0, 0};
  std::vector<InFlight> m_inFlight[2];  // towards side i
  std::unique_ptr<EndPoint> m_ends[2];
};

}  // namespace net
