#include "training/FrameData.h"

#include "fighters/MyBone.h"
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
// A guarding fighter lets go of its guard and acts in one tick.
bool CanAct(const CMyRole& role) { return Standing(role) || Kind(role) == assets::kKindGuard; }

// Whether the frame the combat rule reads after a tick (the fighter's action
// and frame index then) has an attack box.
bool CanStrike(const CMyRole& role, int pick) {
  const int action = role.GetActionIndex();
  if (action < 0 || action >= assets::kActionCount) return false;
  const CMyBone& bone = Fight::Bones();
  const CString name = assets::kActionNames[action];
  const BoxSet boxes = pick == 0 ? bone.GetAttackBoxes1(name, role.GetFrameIndex(), 0, 0)
                                 : bone.GetAttackBoxes2(name, role.GetFrameIndex(), 0, 0);
  return boxes.count > 0;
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
  int blows = 0;
  int damage = 0;
  int lastBlow = 0;
  bool down = false;
  int defenderFree = 0;  // the tick the dummy can act again (after the last blow)
};

// Presses the attack on tick 1 and steps until the attack is over and, if
// it landed, the dummy can act again. With `untilEnd` alone, stops at the
// attack's end.
Trace Run(Fight fight, int attack, bool untilEnd) {
  Trace t;
  FightInput press;
  press.Press(1, AttackAction(attack));
  const FightInput none;
  const int pick = fight.Pick(1);
  for (int tick = 1; tick <= kMaxTicks; ++tick) {
    const int hpBefore = fight.Role(2).GetHp();
    // The first tick after the last blow so far that the dummy can act on.
    if (t.blows > 0 && t.defenderFree == 0 && CanAct(fight.Role(2))) t.defenderFree = tick;
    if (t.end > 0 && t.defenderFree > 0) break;
    fight.Step(tick == 1 ? press : none);
    if (t.end == 0 && CanStrike(fight.Role(1), pick)) {
      if (t.firstActive == 0) t.firstActive = tick;
      t.lastActive = tick;
    }
    if (fight.Role(2).GetHp() < hpBefore) {
      ++t.blows;
      t.damage += hpBefore - fight.Role(2).GetHp();
      t.lastBlow = tick;
      t.defenderFree = 0;
    }
    if (Kind(fight.Role(2)) == assets::kKindDown) t.down = true;
    if (t.end == 0 && Standing(fight.Role(1))) {
      t.end = tick;
      if (untilEnd || t.blows == 0) break;
    }
  }
  return t;
}

}  // namespace

AttackFrames MeasureAttack(int attacker, int defender, int attack) {
  AttackFrames f;
  f.attacker = attacker;
  f.defender = defender;
  f.attack = attack;
  const Trace whiff = Run(Arrange(attacker, defender, -1, false), attack, /*untilEnd=*/true);
  f.startup = whiff.firstActive > 0 ? whiff.firstActive - 1 : whiff.end;
  f.active = whiff.firstActive > 0 ? whiff.lastActive - whiff.firstActive + 1 : 0;
  f.recovery = whiff.end - (whiff.firstActive > 0 ? whiff.lastActive : whiff.end);
  // The attacker takes a new action on the tick after the attack's end.
  const int attackerFree = whiff.end + 1;
  if (whiff.firstActive == 0) return f;

  for (int gap = 0; gap <= kMaxGap; ++gap) {
    const Fight arranged = Arrange(attacker, defender, gap, false);
    if (arranged.Role(2).GetX() >= CMyRole::kRightLimit) break;
    if (Run(arranged, attack, /*untilEnd=*/true).blows == 0) continue;
    const Trace hit = Run(arranged, attack, /*untilEnd=*/false);
    f.connects = true;
    f.gap = gap;
    f.hits = hit.blows;
    f.damage = hit.damage;
    f.knocksDown = hit.down;
    f.onHit = hit.defenderFree - attackerFree;
    const Trace guarded = Run(Arrange(attacker, defender, gap, true), attack, /*untilEnd=*/false);
    f.onGuard = guarded.blows > 0 ? guarded.defenderFree - attackerFree : 0;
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
