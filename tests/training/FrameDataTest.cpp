// Frame data against a direct simulation: for every attack of both
// fighters, what MeasureAttack reports is checked by stepping fights in a
// different way: a dummy dropped in front of the attack at each tick shows
// when it can strike; presses that are taken or refused show when each
// fighter can act again.
#include <gtest/gtest.h>

#include <cstdio>

#include "graphics/AssetCatalogue.h"
#include "match/Fight.h"
#include "training/FrameData.h"

namespace {

PlayerAction AttackKey(int attack) {
  return static_cast<PlayerAction>(static_cast<int>(PlayerAction::Attack1) + attack - 1);
}
int Kind(const CMyRole& role) { return assets::KindOf(role.GetActionIndex()); }

// Attacker on the left, the dummy far right, one tick in.
Fight Arranged(int attacker, int defender, bool guard) {
  Fight fight;
  FightSetup setup;
  setup.mode = kModeTwoPlayers;
  setup.fighter1 = attacker;
  setup.fighter2 = defender;
  setup.scene = 0;
  fight.Begin(setup);
  FightInput first;
  if (guard) first.Press(2, PlayerAction::Guard);
  fight.Step(first);
  fight.MutableRole(2).SetX(CMyRole::kRightLimit);
  return fight;
}

// The ticks (1 = the press) on which the attack strikes a fresh dummy put
// anywhere in front of it just before the tick.
std::vector<int> StrikingTicks(int attacker, int defender, int attack) {
  std::vector<int> ticks;
  Fight fight = Arranged(attacker, defender, false);
  FightInput press;
  press.Press(1, AttackKey(attack));
  for (int tick = 1; tick <= 60; ++tick) {
    const FightState before = fight.Save();
    bool strikes = false;
    const CMyRole& me = fight.Role(1);
    const int from = me.GetX() + me.GetBodyWidth() + fight.Role(2).GetBodyWidth();
    for (int x = from; x <= CMyRole::kRightLimit && !strikes; ++x) {
      fight.Restore(before);
      fight.MutableRole(2).SetX(x);
      const int hp = fight.Role(2).GetHp();
      fight.Step(tick == 1 ? press : FightInput{});
      strikes = fight.Role(2).GetHp() < hp;
    }
    fight.Restore(before);
    fight.Step(tick == 1 ? press : FightInput{});
    if (strikes) ticks.push_back(tick);
    if (tick > 1 && Kind(fight.Role(1)) == assets::kKindStand) break;
  }
  return ticks;
}

struct Sides {
  int attackerActs = 0;  // the first tick a press of the attacker is taken
  int lastBlow = 0;
  int blows = 0;
  int defenderActs = 0;  // the first tick after the last blow a press of the dummy is taken
};

// The attack at `gap`; the attacker presses attack 1 on every tick after
// the first until it is taken; the dummy, in a second fight, presses it on
// every tick after the last blow (letting go of its guard first).
Sides PressUntilTaken(int attacker, int defender, int attack, int gap, bool guard) {
  auto arrange = [&] {
    Fight fight = Arranged(attacker, defender, guard);
    const CMyRole& me = fight.Role(1);
    fight.MutableRole(2).SetX(me.GetX() + me.GetBodyWidth() + gap + fight.Role(2).GetBodyWidth());
    return fight;
  };
  Sides s;
  FightInput press;
  press.Press(1, AttackKey(attack));
  {
    Fight fight = arrange();
    for (int tick = 1; tick <= 150; ++tick) {
      FightInput in = tick == 1 ? press : FightInput{};
      if (tick > 1) in.Press(1, PlayerAction::Attack1);
      const int hp = fight.Role(2).GetHp();
      const int before = fight.Role(1).GetActionIndex();
      fight.Step(in);
      // Blows of the attack measured, not of the attacks after it.
      if (fight.Role(2).GetHp() < hp && s.attackerActs == 0 &&
          !(tick > 1 && Kind(fight.Role(1)) == assets::kKindAttack1 && fight.Role(1).GetActionIndex() != before)) {
        s.lastBlow = tick;
        ++s.blows;
      }
      if (tick > 1 && s.attackerActs == 0 && Kind(fight.Role(1)) == assets::kKindAttack1 &&
          fight.Role(1).GetActionIndex() != before) {
        s.attackerActs = tick;
      }
    }
  }
  {
    Fight fight = arrange();
    for (int tick = 1; tick <= 150 && s.defenderActs == 0; ++tick) {
      FightInput in = tick == 1 ? press : FightInput{};
      if (tick > s.lastBlow) {
        // (Letting go of the guard asks for a stand, which even a fallen
        // fighter takes: only a guarding dummy lets go.)
        if (guard) in.Release(2, PlayerAction::Guard);
        in.Press(2, PlayerAction::Attack1);
      }
      fight.Step(in);
      if (tick > s.lastBlow && Kind(fight.Role(2)) == assets::kKindAttack1) s.defenderActs = tick;
    }
  }
  return s;
}

TEST(FrameData, EveryAttackOfBothFightersMatchesSteppingTheFight) {
  std::printf("attacker  vs       atk startup active recovery total  hits dmg down  on-hit on-guard\n");
  for (int attacker = 0; attacker < 2; ++attacker) {
    for (int defender = 0; defender < 2; ++defender) {
      for (int attack = 1; attack <= 6; ++attack) {
        SCOPED_TRACE(testing::Message() << "fighter " << attacker << " attack " << attack << " on fighter " << defender);
        const AttackFrames f = training::MeasureAttack(attacker, defender, attack);
        std::printf("%-9s %-8s %d   %4d %6d %8d %5d   %3d %3d %4s  %6d %8d\n", assets::kFighterNames[attacker],
                    assets::kFighterNames[defender], attack, f.startup, f.active, f.recovery, f.Total(), f.hits,
                    f.damage, f.knocksDown ? "yes" : "no", f.onHit, f.onGuard);
        const std::vector<int> striking = StrikingTicks(attacker, defender, attack);
        const Sides hit = PressUntilTaken(attacker, defender, attack, f.gap, false);
        EXPECT_EQ(f.Total() + 1, hit.attackerActs);
        if (striking.empty()) {
          // It never reaches a dummy in front of it.
          EXPECT_EQ(0, f.active);
          EXPECT_FALSE(f.connects);
          continue;
        }
        EXPECT_EQ(f.startup, striking.front() - 1);
        EXPECT_EQ(f.active, striking.back() - striking.front() + 1);
        EXPECT_EQ(f.recovery, hit.attackerActs - 1 - striking.back());
        ASSERT_TRUE(f.connects);
        EXPECT_EQ(f.hits, hit.blows);
        EXPECT_EQ(f.onHit, hit.defenderActs - hit.attackerActs);
        const Sides guarded = PressUntilTaken(attacker, defender, attack, f.gap, true);
        EXPECT_EQ(f.onGuard, guarded.defenderActs - guarded.attackerActs);
      }
    }
  }
}

}  // namespace

namespace {

bool SameFrames(const AttackFrames& a, const AttackFrames& b) {
  return a.startup == b.startup && a.active == b.active && a.recovery == b.recovery && a.connects == b.connects &&
         a.gap == b.gap && a.hits == b.hits && a.damage == b.damage && a.knocksDown == b.knocksDown &&
         a.onHit == b.onHit && a.onGuard == b.onGuard;
}

// Measured from both sides: under the competitive rules an attack is the same
// whichever side it comes from; the classic game's boxes are not mirrored,
// and the table from the right differs (the measure sees that).
TEST(FrameData, MeasuredFromBothSidesTheCompetitiveRulesAreMirrored) {
  int classicDiffers = 0;
  for (int attacker = 0; attacker < 2; ++attacker) {
    for (int defender = 0; defender < 2; ++defender) {
      for (int attack = 1; attack <= 6; ++attack) {
        SCOPED_TRACE(testing::Message() << "fighter " << attacker << " attack " << attack << " on fighter " << defender);
        const AttackFrames left = training::MeasureAttack(attacker, defender, attack, {GameRules::Competitive, false});
        const AttackFrames right = training::MeasureAttack(attacker, defender, attack, {GameRules::Competitive, true});
        EXPECT_TRUE(SameFrames(left, right)) << "from the right: startup " << right.startup << " active "
                                             << right.active << " hits " << right.hits << " on guard "
                                             << right.onGuard << "; from the left " << left.startup << " "
                                             << left.active << " " << left.hits << " " << left.onGuard;
        EXPECT_TRUE(left.connects);
        const AttackFrames classicLeft = training::MeasureAttack(attacker, defender, attack);
        const AttackFrames classicRight = training::MeasureAttack(attacker, defender, attack, {GameRules::Classic, true});
        if (!SameFrames(classicLeft, classicRight)) ++classicDiffers;
      }
    }
  }
  EXPECT_GT(classicDiffers, 0) << "the measure from the right sees the classic boxes' difference";
}

}  // namespace
