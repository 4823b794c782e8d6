// The ladder: every computer level against the one below it, classic
// against level 4, level 5 (the expert) against level 4, every player bot
// against every level and classic, and every simple pattern against level 5, each match-up on every pairing of fighters with each side on
// either player's place, with the goals the levels are tuned to.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/Simulator.h"

namespace sim {

struct MatchUp {
  Who a;
  Who b;
  int fights = 0;
  int winsA = 0;
  int winsB = 0;
  int draws = 0;
  int timeouts = 0;
  // Ticks of every fight, sorted; a fight still going at the time-out
  // counts with the time-out's length.
  std::vector<int> lengths;

  double ShareA() const { return fights ? static_cast<double>(winsA) / fights : 0.0; }
  double ShareB() const { return fights ? static_cast<double>(winsB) / fights : 0.0; }
  double MedianSeconds() const;
};

struct Ladder {
  int fights = 0;  // per pairing of fighters (half with each side as player 1)
  std::uint32_t seed = 1;
  std::vector<MatchUp> matchUps;

  // The match-up of a against b, or nullptr.
  const MatchUp* Find(const Who& a, const Who& b) const;
};

// The thresholds the levels are tuned to.
struct LadderGoals {
  double levelOverBelow = 0.65;  // each level's share of wins against the one below, at least
  double mashOverLevel1 = 0.80;  // bot:mash's share against level 1, at least
  double botOverClassic = 0.25;  // the best bot's share against classic, at most
  double level1MedianSeconds = 90;  // each bot's median fight against level 1, under
  double expertOverHardest = 0.70;  // level 5's share against level 4, at least
  double mashOverExpert = 0.15;     // bot:mash's share against level 5, at least: it stays beatable
  double patternOverExpert = 0.10;  // each simple pattern's share against level 5, at most
  int expertGoalFights = 100;       // level 5's goals are judged on match-ups of this many fights or more
};

// Who meets whom, in the order of the table.
std::vector<std::array<Who, 2>> LadderMatchUps();

// `fights` fights of a against b on each of the four pairings of fighters,
// half with a as player 1 and half with a as player 2 (at least one each).
MatchUp RunMatchUp(const Who& a, const Who& b, int fights, std::uint32_t seed,
                   const std::function<void()>& progress = {}, int timeoutTicks = kTimeoutTicks,
                   GameRules game = GameRules::Classic);
Ladder RunLadder(int fights, std::uint32_t seed, const std::function<void()>& progress = {},
                 int timeoutTicks = kTimeoutTicks, GameRules game = GameRules::Classic);

std::string FormatLadder(const Ladder& ladder, const LadderGoals& goals = {});
// The goals the ladder misses, one line each; empty when all hold.
std::vector<std::string> MissedGoals(const Ladder& ladder, const LadderGoals& goals = {});

// `vantrok --simulate --ladder`: prints the table; exit code 0, or 1 when a
// goal is missed.
int LadderMain(const Options& options);

}  // namespace sim
