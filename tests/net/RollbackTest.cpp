// The rollback session on its own, over a hand-made link: wrong guesses are
// corrected to exactly the game that knew every input, the guessing stops
// after eight ticks, and local inputs take effect after the input delay.
#include <gtest/gtest.h>

#include <deque>
#include <utility>
#include <vector>

#include "net/ToyGame.h"
#include "net/Rollback.h"

using namespace net;
using nettest::InputScript;
using nettest::ToyGame;

TEST(NetRollback, CorrectedGuessesGiveTheGameThatKnewEveryInput) {
  // Inputs take `lag` ticks to cross; each side plays its own at once.
  for (int lag : {1, 3, 7}) {
    for (int delay : {0, 1, 4}) {
      ToyGame gameA;
      ToyGame gameB;
      RollbackSession a(&gameA, 1, delay);
      RollbackSession b(&gameB, 2, delay);
      InputScript scriptA(11);
      InputScript scriptB(22);
      std::deque<std::pair<int, std::uint32_t>> toA;  // (arrival step, tick)
      std::deque<std::pair<int, std::uint32_t>> toB;
      std::uint32_t sentA = 0;
      std::uint32_t sentB = 0;
      // Per confirmed tick: both inputs as A has them, and each side's hash.
      struct Confirmed {
        InputBits p1, p2;
        std::uint64_t hashA;
      };
      std::vector<Confirmed> confirmedA;
      std::vector<std::uint64_t> hashesB;
      for (int step = 0; step < 600; ++step) {
        while (!toA.empty() && toA.front().first <= step) {
          const std::uint32_t t = toA.front().second;
          ASSERT_TRUE(a.AddRemoteInput(t, b.LocalInput(t)));
          toA.pop_front();
        }
        while (!toB.empty() && toB.front().first <= step) {
          const std::uint32_t t = toB.front().second;
          ASSERT_TRUE(b.AddRemoteInput(t, a.LocalInput(t)));
          toB.pop_front();
        }
        if (a.CanAdvance()) a.Advance(scriptA.Next()); else a.Hold(false);
        if (b.CanAdvance()) b.Advance(scriptB.Next()); else b.Hold(false);
        for (; sentA < a.LocalCount(); ++sentA) toB.emplace_back(step + lag, sentA);
        for (; sentB < b.LocalCount(); ++sentB) toA.emplace_back(step + lag, sentB);
        for (auto t = static_cast<std::uint32_t>(confirmedA.size()); t < a.ConfirmedCount(); ++t) {
          confirmedA.push_back({a.PlayerInput(1, t), a.PlayerInput(2, t), a.HashAfter(t)});
        }
        for (auto t = static_cast<std::uint32_t>(hashesB.size()); t < b.ConfirmedCount(); ++t) {
          hashesB.push_back(b.HashAfter(t));
        }
      }
      // Every confirmed tick: both sides and a plain run of the confirmed
      // inputs agree.
      const std::size_t confirmed = std::min(confirmedA.size(), hashesB.size());
      ASSERT_GT(confirmed, 400u) << "lag " << lag << " delay " << delay;
      ToyGame reference;
      for (std::size_t t = 0; t < confirmed; ++t) {
        reference.Step(confirmedA[t].p1, confirmedA[t].p2);
        ASSERT_EQ(confirmedA[t].hashA, reference.Hash()) << "tick " << t;
        ASSERT_EQ(hashesB[t], reference.Hash()) << "tick " << t;
      }
      if (lag > delay) {
        EXPECT_GT(a.Stats().rollbacks, 0u) << "lag " << lag << " delay " << delay;
      }
      EXPECT_LE(a.Stats().deepestRollback, RollbackSession::kMaxPrediction);
      EXPECT_LE(b.Stats().deepestRollback, RollbackSession::kMaxPrediction);
    }
  }
}

TEST(NetRollback, GuessesAtMostEightTicksThenWaits) {
  ToyGame game;
  RollbackSession s(&game, 1, 1);
  for (int i = 0; i < RollbackSession::kMaxPrediction; ++i) {
    ASSERT_TRUE(s.CanAdvance());
    s.Advance(0);
  }
  EXPECT_FALSE(s.CanAdvance());
  s.Advance(0);  // refused
  EXPECT_EQ(s.CurrentTick(), 8u);
  EXPECT_EQ(s.ConfirmedCount(), 0u);
  // Tick 0's input arrives, different from the guess: one more tick may run,
  // and it first runs all eight again.
  ASSERT_TRUE(s.AddRemoteInput(0, 0x10));
  EXPECT_TRUE(s.CanAdvance());
  s.Advance(0);
  EXPECT_EQ(s.Stats().rollbacks, 1u);
  EXPECT_EQ(s.Stats().deepestRollback, 8);
  EXPECT_EQ(s.ConfirmedCount(), 1u);
}

TEST(NetRollback, RemoteInputsOnlyInOrderAndLocalOnesAfterTheDelay) {
  ToyGame game;
  RollbackSession s(&game, 2, 2);
  EXPECT_FALSE(s.AddRemoteInput(1, 1));  // past a gap
  EXPECT_TRUE(s.AddRemoteInput(0, 1));
  EXPECT_TRUE(s.AddRemoteInput(0, 7));   // known already: ignored
  EXPECT_EQ(s.RemoteCount(), 1u);
  EXPECT_EQ(s.PlayerInput(1, 0), 1);
  // A press read at tick 0 is player 2's input of tick 2; ticks 0 and 1 run
  // with nothing.
  s.Advance(0x3ff);
  EXPECT_EQ(s.LocalCount(), 3u);
  EXPECT_EQ(s.PlayerInput(2, 0), 0);
  EXPECT_EQ(s.PlayerInput(2, 1), 0);
  EXPECT_EQ(s.PlayerInput(2, 2), 0x3ff);
  // Input delay is kept within 0..4.
  EXPECT_EQ(RollbackSession(&game, 1, 9).InputDelay(), 4);
  EXPECT_EQ(RollbackSession(&game, 1, -1).InputDelay(), 0);
}

TEST(NetRollback, TimeSyncSlowsOnlyTheSideAheadAndOnlyNowAndThen) {
  TimeSync ahead;
  TimeSync behind;
  for (int i = 0; i < TimeSync::kWindow; ++i) {
    // Each sees the other's tick one-way-delay late (2 ticks); the first is
    // really 3 ticks ahead.
    ahead.Sample(3 + 2, -3 + 2);
    behind.Sample(-3 + 2, 3 + 2);
  }
  EXPECT_DOUBLE_EQ(ahead.Lead(), 3.0);
  EXPECT_DOUBLE_EQ(behind.Lead(), -3.0);
  int slowed = 0;
  for (std::uint32_t tick = 100; tick < 200; ++tick) {
    EXPECT_FALSE(behind.ShouldSlow(tick));
    if (ahead.ShouldSlow(tick)) ++slowed;
  }
  EXPECT_EQ(slowed, 100 / TimeSync::kSlowEvery);
}
