/*
 * Turns raw link measurements into the figures shown to players. Round trips go into a small ring
 * that is read as a median, sequence numbers into per-second buckets and match totals for loss,
 * and rerun tick counts into a short timed history. Times come from the caller and must not run
 * backwards, and NewFight must be called before the first NoteRolledBack of a session that counts
 * from 0 again.
 */
#include "net/LinkStats.h"

#include <algorithm>

namespace net {

int AutoInputDelay(int roundTripMs, int tickMs) {
  constexpr int kMarginMs = 10;
  constexpr int kMaxDelay = 4;
  if (roundTripMs < 0 || tickMs <= 0) return 1;
  // For a round trip of 200 ms and ticks of 70 ms: 110 ms one way, 2 ticks rounded up, less 1,
  // gives a delay of 1.
  const int oneWay = roundTripMs / 2 + kMarginMs;
  const int ticks = (oneWay + tickMs - 1) / tickMs;  // rounded up
  return std::clamp(ticks - 1, 0, kMaxDelay);
}

// The limits themselves still pass: 250 ms is fine, 251 is not. An unmeasured round trip of -1
// never counts as bad.
bool IsBadLink(const LinkFigures& f) {
  return f.waiting || f.roundTripMs > BadLink::kRoundTripMs || f.lossPercent > BadLink::kLossPercent ||
         f.rolledBackLastSecond > BadLink::kRolledBackTicks;
}

void LinkStats::AddRoundTrip(int ms) {
  m_rtt[static_cast<std::size_t>(m_rttNext)] = std::max(ms, 0);
  m_rttNext = (m_rttNext + 1) % kRoundTripWindow;
  m_rttCount = std::min(m_rttCount + 1, kRoundTripWindow);
}

int LinkStats::RoundTripMs() const {
  if (m_rttCount == 0) return -1;
  std::array<int, kRoundTripWindow> sorted = m_rtt;
  // Until the ring is full its samples fill the front, so sorting that part is enough. With an
  // even count the upper middle is taken: 10, 20, 30, 90 gives 30.
  std::sort(sorted.begin(), sorted.begin() + m_rttCount);
  return sorted[static_cast<std::size_t>(m_rttCount / 2)];
}

void LinkStats::Received(std::int64_t nowMs, std::uint32_t seq) {
  std::uint64_t expected = 1;
  if (m_anySeq) {
    if (seq <= m_lastSeq) return;
    // A jump from 5 to 8 expects 3 packets and receives 1, so 2 count as lost. The first packet
    // expects only itself, whatever its number.
    expected = seq - m_lastSeq;
  }
  m_anySeq = true;
  m_lastSeq = seq;
  const std::int64_t index = nowMs / 1000;
  Second& s = m_seconds[static_cast<std::size_t>(index % kLossSeconds)];
  // The slot is shared by seconds five apart: second 12 clears what second 7 left in slot 2.
  if (s.index != index) s = Second{index, 0, 0};
  s.expected += expected;
  s.received += 1;
  m_expected += expected;
  m_received += 1;
}

double LinkStats::LossPercent(std::int64_t nowMs) const {
  const std::int64_t index = nowMs / 1000;
  std::uint64_t expected = 0;
  std::uint64_t received = 0;
  for (const Second& s : m_seconds) {
    // Skips unused slots and old seconds that no packet has overwritten, as happens when the other
    // side falls silent. At second 12, seconds 8 to 12 count.
    if (s.index < 0 || s.index > index || index - s.index >= kLossSeconds) continue;
    expected += s.expected;
    received += s.received;
  }
  return expected ? 100.0 * static_cast<double>(expected - received) / static_cast<double>(expected) : 0.0;
}

double LinkStats::TotalLossPercent() const {
  return m_expected ? 100.0 * static_cast<double>(m_expected - m_received) / static_cast<double>(m_expected)
                    : 0.0;
}

void LinkStats::NoteRolledBack(std::int64_t nowMs, std::uint64_t total) {
  m_rolledLast = total;
  // Stored as a match-wide total, so the history keeps rising across fights: with 40 from earlier
  // fights, a session count of 3 is noted as 43.
  m_rolled.emplace_back(nowMs, m_rolledBase + total);
  // Keep the newest entry at least a second old, and the ones after it.
  while (m_rolled.size() > 2 && m_rolled[1].first <= nowMs - 1000) m_rolled.pop_front();
}

int LinkStats::RolledBackLastSecond(std::int64_t nowMs) const {
  if (m_rolled.empty()) return 0;
  const std::uint64_t now = m_rolled.back().second;
  std::uint64_t then = 0;
  bool found = false;
  for (const auto& [time, total] : m_rolled) {
    if (time > nowMs - 1000) break;
    then = total;
    found = true;
  }
  // With no entry a full second old yet, counting starts from the oldest one.
  if (!found) then = m_rolled.front().second;
  return static_cast<int>(now - then);
}

// m_rolledLast is zeroed after it is added, so a second call in a row adds nothing.
void LinkStats::NewFight() {
  m_rolledBase += m_rolledLast;
  m_rolledLast = 0;
}

}  // namespace net
