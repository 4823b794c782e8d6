#include <gtest/gtest.h>

#include <string>

#include "match/Computer.h"
#include "match/Fight.h"
#include "match/FightRandom.h"

namespace {

// Both fighters standing `distance` apart as the computer measures it,
// player 2 the computer's on the right; the opponent then asks for `oppAction`
// (an action index) and has run it `oppTicks` ticks.
Fight Arranged(int pick2, int distance, int oppAction, int oppTicks) {
  Fight fight;
  fight.Begin(FightSetup{3, kModeVsComputer, 0, pick2});
  CMyRole& opp = fight.MutableRole(1);
  CMyRole& me = fight.MutableRole(2);
  opp.SetX(150);
  me.SetX(250 + distance);
  me.SetActionIndex(assets::ActionOf(assets::kKindStand, false));
  opp.SetActionIndex(assets::ActionOf(assets::kKindStand, true));
  opp.SetActionIndex(oppAction);
  for (int i = 0; i < oppTicks; ++i) opp.Advance();
  opp.SetX(150);
  return fight;
}

int Attack(int n) { return assets::ActionOf(assets::kKindAttack1 + n - 1, true); }

TEST(ComputerLevel, ClassicAndUnknownLevelsAreTheClassicComputerExactly) {
  const int standing = assets::ActionOf(assets::kKindStand, true);
  for (int level : {kLevelClassic, -1, 6, 99}) {
    for (int pick : {0, 1}) {
      for (int distance : {10, 50, 70, 120, 175, 400}) {
        for (int oppAction : {standing, Attack(2)}) {
          for (unsigned seed = 1; seed <= 5; ++seed) {
            const Fight fight = Arranged(pick, distance, oppAction, 0);
            FightRandom classicDraws(seed);
            FightRandom levelDraws(seed);
            FightInput classic;
            FightInput leveled;
            ComputerMoves(fight, 2, classicDraws, &classic);
            ComputerMoves(fight, 2, level, levelDraws, &leveled);
            EXPECT_EQ(leveled, classic) << level << " " << pick << " " << distance << " " << seed;
            EXPECT_EQ(levelDraws, classicDraws);
          }
        }
      }
    }
  }
}

TEST(ComputerLevel, AnAttackIsGuardedOnlyOnceItHasRunTheLevelsReactionTime) {
  for (int level = kLevelEasiest; level <= kLevelHardest; ++level) {
    const ComputerStyle style = ComputerStyleOf(level);
    for (int ticks : {0, style.reactTicks - 1, style.reactTicks, style.reactTicks + 5}) {
      int guards = 0;
      constexpr int kTries = 400;
      for (unsigned seed = 1; seed <= kTries; ++seed) {
        const Fight fight = Arranged(0, 60, Attack(1), ticks);  // 32 ticks long
        ASSERT_EQ(fight.Role(1).GetTickCount(), ticks);
        FightRandom draws(seed);
        FightInput requests;
        ComputerMoves(fight, 2, level, draws, &requests);
        for (const FightEvent& e : requests.events) {
          ASSERT_EQ(e.kind, FightEventKind::Ask);
          ASSERT_EQ(e.player, 2);
          ASSERT_EQ(e.value, assets::ActionOf(assets::kKindGuard, false));
          ++guards;
        }
      }
      SCOPED_TRACE(testing::Message() << "level " << level << ", attack run " << ticks << " ticks");
      if (ticks < style.reactTicks) {
        EXPECT_EQ(guards, 0);
      } else {
        // About the level's share of the tries.
        EXPECT_NEAR(guards, kTries * style.guardPercent / 100, kTries / 10);
      }
    }
  }
}

TEST(ComputerLevel, LevelsGuardLessWaitMoreAndReactLaterTheEasierTheyAre) {
  for (int level = kLevelEasiest; level < kLevelHardest; ++level) {
    const ComputerStyle easier = ComputerStyleOf(level);
    const ComputerStyle harder = ComputerStyleOf(level + 1);
    EXPECT_GT(easier.reactTicks, harder.reactTicks) << level;
    EXPECT_LT(easier.guardPercent, harder.guardPercent) << level;
    EXPECT_GT(easier.waitPercent, harder.waitPercent) << level;
    EXPECT_GE(easier.whiffPercent, harder.whiffPercent) << level;
  }
}

TEST(ComputerLevel, ABusyFighterIsAskedNothingAndDrawsNothing) {
  for (int level = kLevelEasiest; level <= kLevelHardest; ++level) {
    Fight fight = Arranged(1, 50, assets::ActionOf(assets::kKindStand, true), 0);
    fight.MutableRole(2).SetActionIndex(assets::ActionOf(assets::kKindAttack1, false));
    FightRandom draws(8);
    const FightRandom before = draws;
    FightInput requests;
    ComputerMoves(fight, 2, level, draws, &requests);
    EXPECT_TRUE(requests.Empty()) << level;
    EXPECT_EQ(draws, before) << level;
  }
}

// Whole fights: the level comes from the set-up, is kept within its range,
// and a fight at a level is a function of its set-up, across Save and Restore.
TEST(ComputerLevelInTheFight, TheSetUpsLevelPlaysTheComputersSides) {
  auto hashAfter = [](const FightSetup& setup, int ticks) {
    Fight fight;
    fight.Begin(setup);
    for (int i = 0; i < ticks; ++i) fight.Step(FightInput{});
    return fight.Hash();
  };
  FightSetup classic{21, kModeDemo, 0, 1};
  FightSetup out = classic;
  out.level = {9, -3};
  EXPECT_EQ(hashAfter(out, 600), hashAfter(classic, 600));

  FightSetup leveled = classic;
  leveled.level = {2, 4};
  Fight fight;
  fight.Begin(leveled);
  EXPECT_EQ(fight.Level(1), 2);
  EXPECT_EQ(fight.Level(2), 4);
  EXPECT_NE(hashAfter(leveled, 600), hashAfter(classic, 600));
  EXPECT_EQ(hashAfter(leveled, 600), hashAfter(leveled, 600));

  // Saved half-way and restored into a fight begun at the same level, it
  // goes on as the one never stopped.
  for (int i = 0; i < 300; ++i) fight.Step(FightInput{});
  const FightState saved = fight.Save();
  Fight again;
  again.Begin(leveled);
  again.Restore(saved);
  for (int i = 0; i < 300; ++i) {
    fight.Step(FightInput{});
    again.Step(FightInput{});
  }
  EXPECT_EQ(again.Hash(), fight.Hash());
  EXPECT_EQ(fight.Hash(), hashAfter(leveled, 600));
}

TEST(ComputerLevelInTheFight, ThePersonOnTheRightAgainstTheComputerOnTheLeft) {
  // The simulator's mode for a player bot as player 2: player 1's keys do
  // nothing, player 2's work, and the computer plays player 1.
  Fight fight;
  fight.Begin(FightSetup{4, kModeComputerVsPlayer, 0, 0});
  EXPECT_TRUE(Fight::ComputerPlays(1, kModeComputerVsPlayer));
  EXPECT_FALSE(Fight::ComputerPlays(2, kModeComputerVsPlayer));
  fight.MutableRole(1).SetX(150);
  fight.MutableRole(2).SetX(400);
  FightInput keys;
  keys.Press(1, PlayerAction::Attack1);
  keys.Press(2, PlayerAction::Attack2);
  fight.Step(keys);
  EXPECT_EQ(fight.Role(2).GetAction(), "攻击2R");
  // The computer's player 1 sees the attack and guards.
  EXPECT_EQ(fight.Role(1).GetAction(), "防御L");
}

}  // namespace
