// Frame data of the fighters' attacks, measured by running a `Fight`: never
// typed in. A fight is begun with the attacker on the left and a dummy on
// the right, the attack is pressed on tick 1, and the fight is stepped on
// with nothing else pressed, reading each tick what the fight's rules read.
//
// Ticks are the fight's (70 ms). Tick 1 is the tick whose input holds the
// press.
//   startup   ticks before the first tick the attack can strike: after
//             which the combat rule, run with a dummy standing anywhere in
//             front of the attacker (its body clear of the attacker's),
//             finds a blow;
//   active    ticks from the first to the last such tick;
//   recovery  ticks after that until the fighter takes a new action again.
// startup + active + recovery is the whole attack. A fighter "takes a new
// action" on the first tick it starts standing (a press then is taken).
//
// Advantage, on hit and on guard: the tick the dummy can act again minus the
// tick the attacker can. Positive: the attacker moves first. The dummy can
// act again on the first tick after the attack's last blow on which a press
// of its own (letting go of its guard first) is taken and survives the tick.
// The dummy stands as close as its body allows to the attacker's, moved
// back a pixel at a time until the attack lands.
#pragma once

#include <array>
#include <vector>

#include "match/GameRules.h"

struct AttackFrames {
  int attacker = 0;  // fighter index (0 Velmora, 1 Zantho)
  int defender = 0;
  int attack = 1;    // 1..6
  int startup = 0;
  int active = 0;
  int recovery = 0;
  // Whether the attack lands on a standing dummy at any distance; when not,
  // the rest but startup, active and recovery mean nothing (and an attack
  // that never can strike has no active ticks: its startup is the whole).
  bool connects = false;
  int gap = 0;       // free space between the bodies where it was measured
  int hits = 0;      // blows landed on the standing dummy
  int damage = 0;    // health it took from the standing dummy
  bool knocksDown = false;
  int onHit = 0;
  int onGuard = 0;

  int Total() const { return startup + active + recovery; }
};

namespace training {

// How a measure is made: under which rule set, and from which side (the
// attacker as player 1 on the left, or as player 2 on the right).
struct MeasureOptions {
  GameRules game = GameRules::Classic;
  bool fromRight = false;
};

// Measures attack `attack` (1..6) of fighter `attacker` against a dummy of
// fighter `defender`.
AttackFrames MeasureAttack(int attacker, int defender, int attack);
AttackFrames MeasureAttack(int attacker, int defender, int attack, const MeasureOptions& options);

// All six attacks of `attacker` against `defender`, attack 1 first.
std::array<AttackFrames, 6> MeasureAttacks(int attacker, int defender, const MeasureOptions& options = {});

}  // namespace training
