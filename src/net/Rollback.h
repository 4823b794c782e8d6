// Rollback: each side runs its own player's input at once (after a short
// input delay), guesses the other's by repeating the last one it has, and
// when the real input turns out different, restores the state of that tick
// and runs the ticks since again, without drawing. The game behind it is any
// deterministic game that can save, restore, step and hash its state.
#pragma once

#include <array>
#include <cstdint>

#include "net/InputBits.h"

namespace net {

// A deterministic game as the session drives it.
class IRollbackGame {
 public:
  // Saved states the session keeps at once; slots are 0..kSlots-1.
  static constexpr int kSlots = 16;

  virtual ~IRollbackGame() = default;
  virtual void SaveState(int slot) = 0;
  virtual void LoadState(int slot) = 0;
  // One tick with both players' inputs, without drawing.
  virtual void Step(InputBits player1, InputBits player2) = 0;
  // A stable hash of the whole logical state.
  virtual std::uint64_t Hash() = 0;
};

struct RollbackStats {
  std::uint64_t ticks = 0;          // ticks run forward
  std::uint64_t rollbacks = 0;      // restores after a wrong guess
  int deepestRollback = 0;          // most ticks run again at once
  std::uint64_t resimulated = 0;    // ticks run again in all
  std::uint64_t waited = 0;         // ticks held: too far ahead of the other side's inputs
  std::uint64_t slowed = 0;         // ticks held to let the other side catch up
  std::uint64_t feltDelayTicks = 0; // sum over ticks run of input delay plus ticks held before
};

class RollbackSession {
 public:
  static constexpr int kMaxInputDelay = 4;
  static constexpr int kDefaultInputDelay = 1;
  static constexpr int kMaxPrediction = 8;
  // Inputs and hashes kept per tick, in rings of this many ticks.
  static constexpr int kHistory = 128;

  // `localPlayer` 1 or 2; `inputDelay` is clamped to 0..kMaxInputDelay.
  RollbackSession(IRollbackGame* game, int localPlayer, int inputDelay = kDefaultInputDelay);

  int LocalPlayer() const { return m_localPlayer; }
  int InputDelay() const { return m_delay; }
  // The next tick to run: ticks 0..CurrentTick()-1 have run.
  std::uint32_t CurrentTick() const { return m_tick; }
  // False while the next tick would guess more than kMaxPrediction of the
  // other side's inputs.
  bool CanAdvance() const { return m_tick < m_remoteCount + kMaxPrediction; }
  // Counts a tick held by the caller (waiting, or slowing down).
  void Hold(bool slowing);

  // Runs the next tick (first correcting any wrong guess). The local input
  // `bits`, read now, takes effect InputDelay() ticks from now. Only when
  // CanAdvance().
  void Advance(InputBits bits);

  // The other side's input of `tick`. Inputs must come in tick order: one
  // already known is ignored (true), one past a gap is refused (false).
  bool AddRemoteInput(std::uint32_t tick, InputBits bits);
  // The other side's inputs known: ticks 0..RemoteCount()-1.
  std::uint32_t RemoteCount() const { return m_remoteCount; }
  // Our own inputs known: ticks 0..LocalCount()-1.
  std::uint32_t LocalCount() const { return m_localCount; }
  // Our input of a tick in [LocalCount() - kHistory, LocalCount()).
  InputBits LocalInput(std::uint32_t tick) const { return m_local[tick % kHistory]; }

  // Ticks run with both real inputs and no correction pending:
  // 0..ConfirmedCount()-1. Their hashes and inputs are final.
  std::uint32_t ConfirmedCount() const;
  // For a confirmed tick within the last kHistory: the hash after it, and
  // both players' inputs.
  std::uint64_t HashAfter(std::uint32_t tick) const { return m_hash[tick % kHistory]; }
  InputBits PlayerInput(int player, std::uint32_t tick) const;

  const RollbackStats& Stats() const { return m_stats; }

 private:
  void Run(std::uint32_t tick);
  InputBits RemoteFor(std::uint32_t tick) const;

  IRollbackGame* m_game;
  int m_localPlayer;
  int m_delay;
  std::uint32_t m_tick = 0;
  std::uint32_t m_localCount = 0;
  std::uint32_t m_remoteCount = 0;
  // The earliest tick that ran on a wrong guess, while not yet corrected.
  bool m_pending = false;
  std::uint32_t m_pendingTick = 0;
  std::uint64_t m_heldSinceLastRun = 0;
  std::array<InputBits, kHistory> m_local{};
  std::array<InputBits, kHistory> m_remote{};
  std::array<InputBits, kHistory> m_guessed{};  // the remote input each tick ran with
  std::array<std::uint64_t, kHistory> m_hash{};
  RollbackStats m_stats;
};

// Keeps both sides in time. Each side reports how many ticks it is ahead of
// the other as it sees it (its tick minus the last tick the other reported);
// the one-way delay is in both figures and cancels out of their difference.
// The side ahead holds one tick now and then until the lead is gone.
class TimeSync {
 public:
  static constexpr int kWindow = 16;
  // At most one held tick in this many: the side ahead runs about 10% slower.
  static constexpr int kSlowEvery = 10;

  void Sample(int localAdvantage, int remoteAdvantage);
  // Ticks we are ahead of the other side (half the difference of the
  // averaged advantages).
  double Lead() const;
  // Whether to hold the tick about to run, `tick`.
  bool ShouldSlow(std::uint32_t tick);

 private:
  std::array<int, kWindow> m_local{};
  std::array<int, kWindow> m_remote{};
  int m_count = 0;
  int m_next = 0;
  bool m_slowedOnce = false;
  std::uint32_t m_lastSlowTick = 0;
};

}  // namespace net
