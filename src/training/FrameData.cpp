#include "training/FrameData.h"

#include "graphics/AssetCatalogue.h"
#include "match/Fight.h"

namespace training {

namespace {

// Long enough for any attack and any fall.
constexpr int kMaxTicks = 150;
// Dummies are moved back at most this far before an attack counts as one
// that never lands.
constexpr int kMaxGap = CMyRole::kRightLimit - CMyRole::kLeftLimit;

int Kind(const CMyRole& role) { return assets::KindOf(role.GetActionIndex()); }
bool Standing(const CMyRole& role) { return Kind(role) == assets::kKindStand; }

// Whether the attacker's frame, as the fight stands after a tick, strikes a
// dummy standing anywhere in front of it (its body clear of the attacker's):
// the combat rule run on the fight with the dummy put at each place in turn.
bool CanStrike(const Fight& fight) {
  Fight probe = fight;
  const FightState after = fight.Save();
  const CMyRole& me = fight.Role(1);
  const int nearest = me.GetX() + me.GetBodyWidth() + fight.Role(2).GetBodyWidth();
  for (int x = nearest; x <= CMyRole::kRightLimit; ++x) {
    probe.Restore(after);
    CMyRole& dummy = probe.MutableRole(2);
    dummy.SetX(x);
    const int hp = dummy.GetHp();
    probe.ResolveCombat();
    if (probe.Role(2).GetHp() < hp) return true;
  }
  return false;
}

PlayerAction AttackAction(int attack) {
  return static_cast<PlayerAction>(static_cast<int>(PlayerAction::Attack1) + attack - 1);
}

// A fight of `attacker` (player 1, on the left) against a dummy of
// `defender`, one tick in so that both bodies have their sizes; the dummy
// guards from the start if asked, and stands `gap` pixels from the
// attacker's body (at the right edge for a negative gap).
Fight Arrange(int attacker, int defender, int gap, bool guard) {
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
  CMyRole& dummy = fight.MutableRole(2);
  const CMyRole& me = fight.Role(1);
  dummy.SetX(gap < 0 ? CMyRole::kRightLimit : me.GetX() + me.GetBodyWidth() + gap + dummy.GetBodyWidth());
  return fight;
}

struct Trace {
  int firstActive = 0;  // 0: never
  int lastActive = 0;
  int end = 0;          // the attack's last tick
  int blows = 0;        // landed while the attack lasted
  int damage = 0;
  int lastBlow = 0;
  bool down = false;
};

// Presses the attack on tick 1 and steps until the attack is over; with
// `measureActive`, finds the ticks it can strike on.
Trace Run(Fight fight, int attack, bool measureActive = false) {
  Trace t;
  FightInput press;
  press.Press(1, AttackAction(attack));
  const FightInput none;
  for (int tick = 1; tick <= kMaxTicks && t.end == 0; ++tick) {
    const int hpBefore = fight.Role(2).GetHp();
    fight.Step(tick == 1 ? press : none);
    if (measureActive && CanStrike(fight)) {
      if (t.firstActive == 0) t.firstActive = tick;
      t.lastActive = tick;
    }
    if (fight.Role(2).GetHp() < hpBefore) {
      ++t.blows;
      t.damage += hpBefore - fight.Role(2).GetHp();
      t.lastBlow = tick;
    }
    if (Kind(fight.Role(2)) == assets::kKindDown) t.down = true;
    if (Standing(fight.Role(1))) t.end = tick;
  }
  return t;
}

// The first tick after the attack's last blow on which the dummy takes a
// press of its attack 1 (letting go of its guard first, when it guards): the
// attack is pressed on tick 1 as in Run, and the dummy presses on every tick
// after `lastBlow` until its attack starts and survives the tick.
int DummyActs(Fight fight, int attack, int lastBlow, bool guard) {
  FightInput press;
  press.Press(1, AttackAction(attack));
  for (int tick = 1; tick <= kMaxTicks; ++tick) {
    FightInput input = tick == 1 ? press : FightInput{};
    if (tick > lastBlow) {
      if (guard) input.Release(2, PlayerAction::Guard);
      input.Press(2, PlayerAction::Attack1);
    }
    fight.Step(input);
    if (tick > lastBlow && Kind(fight.Role(2)) == assets::kKindAttack1) return tick;
  }
  return kMaxTicks + 1;
}

}  // namespace

AttackFrames MeasureAttack(int attacker, int defender, int attack) {
  AttackFrames f;
  f.attacker = attacker;
  f.defender = defender;
  f.attack = attack;
  const Trace whiff = Run(Arrange(attacker, defender, -1, false), attack, /*measureActive=*/true);
  f.startup = whiff.firstActive > 0 ? whiff.firstActive - 1 : whiff.end;
  f.active = whiff.firstActive > 0 ? whiff.lastActive - whiff.firstActive + 1 : 0;
  f.recovery = whiff.end - (whiff.firstActive > 0 ? whiff.lastActive : whiff.end);
  // The attacker takes a new action on the tick after the attack's end.
  const int attackerActs = whiff.end + 1;
  if (whiff.firstActive == 0) return f;

  for (int gap = 0; gap <= kMaxGap; ++gap) {
    const Fight arranged = Arrange(attacker, defender, gap, false);
    if (arranged.Role(2).GetX() >= CMyRole::kRightLimit) break;
    const Trace hit = Run(arranged, attack);
    if (hit.blows == 0) continue;
    f.connects = true;
    f.gap = gap;
    f.hits = hit.blows;
    f.damage = hit.damage;
    f.knocksDown = hit.down;
    f.onHit = DummyActs(arranged, attack, hit.lastBlow, false) - attackerActs;
    const Fight guarding = Arrange(attacker, defender, gap, true);
    const Trace guarded = Run(guarding, attack);
    f.onGuard = guarded.blows > 0 ? DummyActs(guarding, attack, guarded.lastBlow, true) - attackerActs : 0;
    break;
  }
  return f;
}

std::array<AttackFrames, 6> MeasureAttacks(int attacker, int defender) {
  std::array<AttackFrames, 6> all;
  for (int attack = 1; attack <= 6; ++attack) all[static_cast<size_t>(attack - 1)] = MeasureAttack(attacker, defender, attack);
  return all;
}

}  // namespace training
