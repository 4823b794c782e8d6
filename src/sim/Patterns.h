// Simple patterns a player may repeat, for the simulator: each plays a side
// the fight treats as a person, through the presses and releases a person's
// keys make, and never looks at the fight but to know which way is away.
//   attackN     presses attack N (1..6) every tick: it comes out whenever it can
//   loopN       "attack, tap guard, attack": attack N, and on the next tick a
//               tap of guard (press and release), which cuts its recovery short
//   slowloopN   the same with a tick between the attack and the tap
//   guard       holds guard
//   still       stands still
//   jump        holds jump (jumps whenever it can)
//   away        holds the walk key away from the opponent
#pragma once

#include <string>

#include "match/FightInput.h"

class Fight;

namespace sim {

constexpr int kPatternCount = 22;

// The pattern called `name` ("attack5", "loop5", "guard", ...); false for none.
bool PatternFromName(const std::string& name, int* pattern);
std::string PatternName(int pattern);

class PatternBot {
 public:
  PatternBot(int pattern, int player) : m_pattern(pattern), m_player(player) {}
  // This tick's presses and releases, as Bot::Play.
  void Play(const Fight& fight, FightInput* out);

 private:
  int m_pattern;
  int m_player;
  int m_ticks = 0;
  bool m_guard = false;
  int m_walkKey = -1;  // the walk key held, as a PlayerAction, or -1
};

}  // namespace sim
