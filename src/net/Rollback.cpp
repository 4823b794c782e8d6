/*
 * Runs the game ahead of the other side's inputs and repairs it when a guess proves wrong.
 * AddRemoteInput stores real inputs and marks the earliest tick that ran on a wrong one; the next
 * Advance restores that tick and replays to the present before running the new tick. First runs
 * and replays share Run, so saved states, guesses and hashes are replaced together. TimeSync is
 * separate and only advises the caller when to hold a tick.
 */
#include "net/Rollback.h"

#include <algorithm>

namespace net {

// With a delay of 2, ticks 0 and 1 read the zeroed ring and the first Advance stores its input for
// tick 2.
RollbackSession::RollbackSession(IRollbackGame* game, int localPlayer, int inputDelay)
    : m_game(game),
      m_localPlayer(localPlayer == 2 ? 2 : 1),
      m_delay(std::clamp(inputDelay, 0, kMaxInputDelay)) {
  // The first ticks, before any key can take effect, run with no input.
  m_localCount = static_cast<std::uint32_t>(m_delay);
}

void RollbackSession::Hold(bool slowing) {
  if (slowing) ++m_stats.slowed;
  else ++m_stats.waited;
  ++m_heldSinceLastRun;
}

void RollbackSession::Advance(InputBits bits) {
  if (!CanAdvance()) return;
  m_local[m_localCount % kHistory] = bits & kInputMask;
  ++m_localCount;

  if (m_pending) {
    m_pending = false;
    const std::uint32_t from = m_pendingTick;
    // At most kMaxPrediction: after an Advance, m_tick is at most m_remoteCount + 8, and only
    // later inputs can prove wrong. The 16 slots therefore still hold the state.
    const int depth = static_cast<int>(m_tick - from);
    m_game->LoadState(static_cast<int>(from % IRollbackGame::kSlots));
    for (std::uint32_t t = from; t < m_tick; ++t) Run(t);
    ++m_stats.rollbacks;
    m_stats.resimulated += static_cast<std::uint64_t>(depth);
    m_stats.deepestRollback = std::max(m_stats.deepestRollback, depth);
  }
  Run(m_tick);
  ++m_tick;
  ++m_stats.ticks;
  m_stats.feltDelayTicks += static_cast<std::uint64_t>(m_delay) + m_heldSinceLastRun;
  m_heldSinceLastRun = 0;
}

InputBits RollbackSession::RemoteFor(std::uint32_t tick) const {
  if (tick < m_remoteCount) return m_remote[tick % kHistory];
  return m_remoteCount > 0 ? m_remote[(m_remoteCount - 1) % kHistory] : InputBits{0};
}

void RollbackSession::Run(std::uint32_t tick) {
  // Saved before the step, so the slot holds the state a replay of this tick must start from.
  m_game->SaveState(static_cast<int>(tick % IRollbackGame::kSlots));
  const InputBits local = m_local[tick % kHistory];
  const InputBits remote = RemoteFor(tick);
  m_guessed[tick % kHistory] = remote;
  if (m_localPlayer == 1) m_game->Step(local, remote);
  else m_game->Step(remote, local);
  m_hash[tick % kHistory] = m_game->Hash();
}

bool RollbackSession::AddRemoteInput(std::uint32_t tick, InputBits bits) {
  if (tick < m_remoteCount) return true;
  if (tick > m_remoteCount) return false;
  bits &= kInputMask;
  m_remote[tick % kHistory] = bits;
  ++m_remoteCount;
  // Only ticks already run can be wrong. The earliest wins, because replaying from it also
  // corrects the later ones.
  if (tick < m_tick && m_guessed[tick % kHistory] != bits && (!m_pending || tick < m_pendingTick)) {
    m_pending = true;
    m_pendingTick = tick;
  }
  return true;
}

std::uint32_t RollbackSession::ConfirmedCount() const {
  std::uint32_t confirmed = std::min(m_remoteCount, m_tick);
  // With 10 remote inputs, 12 ticks run and tick 7 pending, only ticks 0..6 are final.
  if (m_pending) confirmed = std::min(confirmed, m_pendingTick);
  return confirmed;
}

InputBits RollbackSession::PlayerInput(int player, std::uint32_t tick) const {
  const bool local = player == m_localPlayer;
  return local ? m_local[tick % kHistory] : m_remote[tick % kHistory];
}

void TimeSync::Sample(int localAdvantage, int remoteAdvantage) {
  m_local[m_next] = localAdvantage;
  m_remote[m_next] = remoteAdvantage;
  m_next = (m_next + 1) % kWindow;
  m_count = std::min(m_count + 1, kWindow);
}

double TimeSync::Lead() const {
  if (m_count == 0) return 0.0;
  double local = 0;
  double remote = 0;
  for (int i = 0; i < m_count; ++i) {
    local += m_local[i];
    remote += m_remote[i];
  }
  return (local - remote) / (2.0 * m_count);
}

bool TimeSync::ShouldSlow(std::uint32_t tick) {
  if (Lead() < 1.0) return false;
  // After a hold at tick 100 the next comes at 110 or later. Asking again about tick 100 gives 0,
  // so it then runs.
  if (m_slowedOnce && tick - m_lastSlowTick < kSlowEvery) return false;
  m_slowedOnce = true;
  m_lastSlowTick = tick;
  return true;
}

}  // namespace net
