// What a network match knows of its link, for the players to see: the round
// trip, packets lost, ticks run again lately, and the input delay a round
// trip calls for. The match keeps the numbers; the view draws them.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <utility>

namespace net {

// The input delay the settings leave to the match.
constexpr int kAutoInputDelay = -1;

// The smallest input delay (ticks) that keeps rollbacks short on a link of
// this round trip: the other side's input of a tick may come at most one
// tick late, so rollbacks stay one tick deep. One-way time plus a 10 ms
// margin (the polling and the jitter), in ticks, less the one tick of
// rollback allowed; from 0 to 4. No round trip measured gives 1.
int AutoInputDelay(int roundTripMs, int tickMs);

// The link numbers drawn over the fight.
struct LinkFigures {
  int roundTripMs = -1;          // -1: not measured yet
  int inputDelay = 0;            // this side's, in ticks
  int rolledBackLastSecond = 0;  // ticks run again in the last second
  double lossPercent = 0;        // of the other side's packets, over the last 5 s
  bool waiting = false;          // the other side is silent
};

// A bad link: a round trip over 250 ms, over 10% of packets lost, more than
// a second's worth of ticks (14) run again within the last second, or the
// other side silent.
struct BadLink {
  static constexpr int kRoundTripMs = 250;
  static constexpr double kLossPercent = 10.0;
  static constexpr int kRolledBackTicks = 14;
};
bool IsBadLink(const LinkFigures& figures);

class LinkStats {
 public:
  static constexpr int kRoundTripWindow = 9;
  static constexpr int kLossSeconds = 5;

  // A round trip measured now.
  void AddRoundTrip(int ms);
  // The median of the last kRoundTripWindow, or -1 before any.
  int RoundTripMs() const;
  int RoundTripSamples() const { return m_rttCount; }

  // A packet of the other side's unreliable stream taken at `nowMs` with
  // sequence number `seq`, newer than any before (copies and stale ones
  // are filtered out before): the numbers skipped were lost.
  void Received(std::int64_t nowMs, std::uint32_t seq);
  // Lost of the other side's packets over the last kLossSeconds, in percent.
  double LossPercent(std::int64_t nowMs) const;
  // Over the whole match.
  double TotalLossPercent() const;

  // The session's count of ticks run again so far, at each tick.
  void NoteRolledBack(std::int64_t nowMs, std::uint64_t total);
  // Ticks run again within the last second before `nowMs`.
  int RolledBackLastSecond(std::int64_t nowMs) const;
  // A new fight: its session counts from 0 again.
  void NewFight();
  // Ticks run again over the whole match.
  std::uint64_t TotalRolledBack() const { return m_rolledBase + m_rolledLast; }

 private:
  struct Second {
    std::int64_t index = -1;
    std::uint64_t expected = 0;
    std::uint64_t received = 0;
  };
  std::array<int, kRoundTripWindow> m_rtt{};
  int m_rttCount = 0;
  int m_rttNext = 0;
  bool m_anySeq = false;
  std::uint32_t m_lastSeq = 0;
  std::array<Second, kLossSeconds> m_seconds{};
  std::uint64_t m_expected = 0;
  std::uint64_t m_received = 0;
  std::deque<std::pair<std::int64_t, std::uint64_t>> m_rolled;  // (time, total), the last second and one before
  std::uint64_t m_rolledBase = 0;  // totals of fights before this one
  std::uint64_t m_rolledLast = 0;
};

}  // namespace net
