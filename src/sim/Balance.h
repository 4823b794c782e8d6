// The balance report (`vantrok --simulate --balance [--rules R]`): how even
// the game is when people play it, measured with the human-paced bots
// (sim/HumanBots.h), the computer levels and the simple patterns, each
// figure with its 95 % interval, against the goals the competitive rules are
// tuned to:
//   - each fighter pairing between 45 % and 55 % for each bot skill playing
//     both sides (Velmora's score against Zantho, from either side);
//   - player 1 against player 2 between 47 % and 53 % for every bot skill
//     and every computer level playing both sides, over the four pairings;
//   - no simple pattern wins more than 55 % against the good bot, nor more
//     than 65 % against level 4;
//   - every fight ends by a knock-out or its timer: none reaches the
//     simulator's limit;
// and, under either rule set, level 5's (the expert's):
//   - each simple pattern wins at most 10 % against it; the good bot, having
//     practised 100 fights against it, at most 40 %; a newcomer at least
//     15 %; level 5 beats level 4 at least 70 %.
// A score counts a draw as half a win; a pattern's share counts wins alone.
// `--short` runs a few fights of each line (for the test suite) and misses a
// goal only when the 95 % interval lies wholly outside it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/Simulator.h"

namespace sim {

struct BalanceGoals {
  double pairingLo = 0.45, pairingHi = 0.55;
  double sideLo = 0.47, sideHi = 0.53;
  double patternOverGood = 0.55;
  double patternOverLevel4 = 0.65;
  // Level 5's, under either rule set.
  double patternOverExpert = 0.10;  // each simple pattern's wins against it, at most
  double goodOverExpert = 0.40;     // the good bot's, having practised against it
  double newcomerOverExpert = 0.15;  // a newcomer's, at least: it stays beatable
  double expertOverLevel4 = 0.70;   // its own against level 4, at least
};

// Wins and how the fights ended, of one side of a line of the report.
struct Tally {
  int fights = 0;
  int wins = 0;
  int losses = 0;
  int draws = 0;
  int knockouts = 0;
  int timeUps = 0;   // the fight's own timer
  int limits = 0;    // the simulator's limit (20 minutes)
  double Score() const { return fights ? (wins + 0.5 * draws) / fights : 0.0; }
  double Share() const { return fights ? static_cast<double>(wins) / fights : 0.0; }
  void Add(const Tally& t);
};

// The 95 % interval (Wilson's) of a share `p` of `n`.
void Interval95(double p, int n, double* lo, double* hi);

struct BalanceLine {
  std::string section;  // "pairing", "sides", "pattern", "expert"
  std::string what;     // as printed
  Tally tally;
  double value = 0;     // the share the goal reads
  double lo = 0, hi = 1;  // the goal
  bool Held() const { return value >= lo && value <= hi; }
};

struct BalanceReport {
  GameRules game = GameRules::Classic;
  int fights = 0;
  std::uint32_t seed = 1;
  std::vector<BalanceLine> lines;
  Tally all;  // every fight of the report
  // A short run judges each goal by its 95 % interval: a goal is missed
  // when the whole interval lies outside it.
  bool judgedByInterval = false;
  std::vector<std::string> Missed() const;
};

// `fights` fights for each pairing of fighters of each line (split over both
// sides where a line has two).
BalanceReport RunBalance(GameRules game, int fights, std::uint32_t seed,
                         const std::function<void()>& progress = {});
std::string FormatBalance(const BalanceReport& report);

// `vantrok --simulate --balance`: prints the report; 1 when a goal is missed.
int BalanceMain(const Options& options);

}  // namespace sim
