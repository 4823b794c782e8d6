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

// Who is who in a measure: the attacker's player and the dummy's, and the
// rule set.
struct Sides {
  int a = 1;  // the attacker
  int d = 2;  // the dummy
  GameRules game = GameRules::Classic;
  bool Right() const { return a == 2; }
};

// The dummy `gap` pixels clear of the attacker's body, in front of it.
int DummyX(const Sides& s, const Fight& fight, int gap) {
  const CMyRole& me = fight.Role(s.a);
  const CMyRole& dummy = fight.Role(s.d);
  if (s.Right()) return me.GetX() - me.GetBodyWidth() - gap - dummy.GetBodyWidth();
  return me.GetX() + me.GetBodyWidth() + gap + dummy.GetBodyWidth();
}

// Whether the attacker's frame, as the fight stands after a tick, strikes a
// dummy standing anywhere in front of it (its body clear of the attacker's):
// the combat rule run on the fight with the dummy put at each place in turn.
bool CanStrike(const Sides& s, const Fight& fight) {
  Fight probe = fight;
  const FightState after = fight.Save();
  const int nearest = DummyX(s, fight, 0);
  const int far = s.Right() ? CMyRole::kLeftLimit : CMyRole::kRightLimit;
  const int step = s.Right() ? -1 : 1;
  for (int x = nearest; s.Right() ? x >= far : x <= far; x += step) {
    probe.Restore(after);
    CMyRole& dummy = probe.MutableRole(s.d);
    dummy.SetX(x);
    const int hp = dummy.GetHp();
    if (s.game == GameRules::Competitive) {
      // The competitive rules' combat, with no blow of this attack counted
      // yet.
      FightState fresh = probe.Save();
      fresh.rules.strikes[s.a - 1] = 0;
      fresh.rules.strikeFrom[s.a - 1] = -1;
      probe.Restore(fresh);
      probe.MutableRole(s.d).SetX(x);
      probe.ResolveCompetitiveCombat();
    } else {
      probe.ResolveCombat();
    }
    if (probe.Role(s.d).GetHp() < hp) return true;
  }
  return false;
}

PlayerAction AttackAction(int attack) {
  return static_cast<PlayerAction>(static_cast<int>(PlayerAction::Attack1) + attack - 1);
}

// A fight of `attacker` against a dummy of `defender`, one tick in so that
// both bodies have their sizes; the dummy guards from the start if asked,
// and stands `gap` pixels from the attacker's body (at the far edge for a
// negative gap).
Fight Arrange(const Sides& s, int attacker, int defender, int gap, bool guard) {
  Fight fight;
  FightSetup setup;
  setup.mode = kModeTwoPlayers;
  setup.fighter1 = s.a == 1 ? attacker : defender;
  setup.fighter2 = s.a == 1 ? defender : attacker;
  setup.scene = 0;
  setup.game = s.game;
  fight.Begin(setup);
  FightInput first;
  if (guard) first.Press(s.d, PlayerAction::Guard);
  fight.Step(first);
  CMyRole& dummy = fight.MutableRole(s.d);
  const int far = s.Right() ? CMyRole::kLeftLimit : CMyRole::kRightLimit;
  dummy.SetX(gap < 0 ? far : DummyX(s, fight, gap));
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
Trace Run(const Sides& s, Fight fight, int attack, bool measureActive = false) {
  Trace t;
  FightInput press;
  press.Press(s.a, AttackAction(attack));
  const FightInput none;
  for (int tick = 1; tick <= kMaxTicks && t.end == 0; ++tick) {
    const int hpBefore = fight.Role(s.d).GetHp();
    fight.Step(tick == 1 ? press : none);
    if (measureActive && CanStrike(s, fight)) {
      if (t.firstActive == 0) t.firstActive = tick;
      t.lastActive = tick;
    }
    if (fight.Role(s.d).GetHp() < hpBefore) {
      ++t.blows;
      t.damage += hpBefore - fight.Role(s.d).GetHp();
      t.lastBlow = tick;
    }
    if (Kind(fight.Role(s.d)) == assets::kKindDown) t.down = true;
    if (Standing(fight.Role(s.a))) t.end = tick;
  }
  return t;
}

// The first tick after the attack's last blow on which the dummy takes a
// press of its attack 1 (letting go of its guard first, when it guards): the
// attack is pressed on tick 1 as in Run, and the dummy presses on every tick
// after `lastBlow` until its attack starts and survives the tick.
int DummyActs(const Sides& s, Fight fight, int attack, int lastBlow, bool guard) {
  FightInput press;
  press.Press(s.a, AttackAction(attack));
  for (int tick = 1; tick <= kMaxTicks; ++tick) {
    FightInput input = tick == 1 ? press : FightInput{};
    if (tick > lastBlow) {
      if (guard) input.Release(s.d, PlayerAction::Guard);
      input.Press(s.d, PlayerAction::Attack1);
    }
    fight.Step(input);
    if (tick > lastBlow && Kind(fight.Role(s.d)) == assets::kKindAttack1) return tick;
  }
  return kMaxTicks + 1;
}

bool BeyondFarEdge(const Sides& s, const Fight& arranged) {
  const int x = arranged.Role(s.d).GetX();
  return s.Right() ? x <= CMyRole::kLeftLimit : x >= CMyRole::kRightLimit;
}

}  // namespace

AttackFrames MeasureAttack(int attacker, int defender, int attack) {
  return MeasureAttack(attacker, defender, attack, MeasureOptions{});
}

AttackFrames MeasureAttack(int attacker, int defender, int attack, const MeasureOptions& options) {
  Sides s;
  s.a = options.fromRight ? 2 : 1;
  s.d = 3 - s.a;
  s.game = options.game;
  AttackFrames f;
  f.attacker = attacker;
  f.defender = defender;
  f.attack = attack;
  const Trace whiff = Run(s, Arrange(s, attacker, defender, -1, false), attack, /*measureActive=*/true);
  f.startup = whiff.firstActive > 0 ? whiff.firstActive - 1 : whiff.end;
  f.active = whiff.firstActive > 0 ? whiff.lastActive - whiff.firstActive + 1 : 0;
  f.recovery = whiff.end - (whiff.firstActive > 0 ? whiff.lastActive : whiff.end);
  // The attacker takes a new action on the tick after the attack's end.
  const int attackerActs = whiff.end + 1;
  if (whiff.firstActive == 0) return f;

  for (int gap = 0; gap <= kMaxGap; ++gap) {
    const Fight arranged = Arrange(s, attacker, defender, gap, false);
    if (BeyondFarEdge(s, arranged)) break;
    const Trace hit = Run(s, arranged, attack);
    if (hit.blows == 0) continue;
    f.connects = true;
    f.gap = gap;
    f.hits = hit.blows;
    f.damage = hit.damage;
    f.knocksDown = hit.down;
    f.onHit = DummyActs(s, arranged, attack, hit.lastBlow, false) - attackerActs;
    const Fight guarding = Arrange(s, attacker, defender, gap, true);
    const Trace guarded = Run(s, guarding, attack);
    f.onGuard = guarded.blows > 0 ? DummyActs(s, guarding, attack, guarded.lastBlow, true) - attackerActs : 0;
    break;
  }
  return f;
}

std::array<AttackFrames, 6> MeasureAttacks(int attacker, int defender, const MeasureOptions& options) {
  std::array<AttackFrames, 6> all;
  for (int attack = 1; attack <= 6; ++attack) {
    all[static_cast<size_t>(attack - 1)] = MeasureAttack(attacker, defender, attack, options);
  }
  return all;
}

}  // namespace training
