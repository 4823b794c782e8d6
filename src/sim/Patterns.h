// The simple patterns a player may repeat, by the names the ladder gives
// them. They are played by the balance report's pattern bots (sim/HumanBots.h,
// BotKind::Attack1 and on), which press keys without looking but to know
// which way is away and whether the attack reaches yet:
//   attackN     attack N (1..6) whenever it comes out          (bot:attackN)
//   loopN       "attack, tap guard, attack" drummed blind: attack N, and on
//               the next tick a tap of guard (press and release), over and
//               over (bot:loopN is the same loop played as a player who has
//               learned it: it walks in and taps once the last blow is past)
//   slowloopN   the same with a tick between the attack and the tap
//   guard       holds guard                                     (bot:hold-guard)
//   still       stands still                                    (bot:stand-still)
//   jump        holds jump (jumps whenever it can)              (bot:hold-jump)
//   away        holds the walk key away from the opponent       (bot:walk-away)
#pragma once

#include <string>

#include "sim/Bots.h"

namespace sim {

constexpr int kPatternCount = 22;

// The pattern called `name` ("attack5", "loop5", "guard", ...); false for none.
bool PatternFromName(const std::string& name, int* pattern);
std::string PatternName(int pattern);

// How the pattern bots play a pattern: the bot's kind, and for a loop drummed
// blind the ticks from the attack to the tap.
struct PatternPlay {
  BotKind kind;
  int blindTap;
};
PatternPlay PatternPlays(int pattern);

}  // namespace sim
