// The fight simulator: computer-against-computer fights, as in the demo mode,
// run without drawing as fast as the machine allows, with the figures of each
// pairing of fighters. Needs no display.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "match/GameRules.h"
#include "sim/Bots.h"

namespace sim {

// Who plays one side: the computer at a level (0 classic, 1 easiest .. 4),
// or a player bot.
struct Who {
  bool bot = false;
  int level = 0;
  BotKind botKind = BotKind::Mash;
  int pattern = -1;  // with `bot`: a simple pattern (sim/Patterns.h) instead of the bot

  friend bool operator==(const Who&, const Who&) = default;
};
using Sides = std::array<Who, 2>;  // player 1, player 2

// "1".."5", "classic", "bot:NAME" or "pattern:NAME"; false for anything else.
bool ParseWho(const std::string& text, Who* who);
// As the tables name it: "classic", "level 2", "bot:mash".
std::string WhoName(const Who& who);

// 20 minutes of game time at 70 ms a tick: a fight still going is a timeout.
constexpr int kTimeoutTicks = (20 * 60 * 1000 + 69) / 70;
constexpr int kTickMs = 70;

// One side's blows of one attack kind.
struct AttackFigures {
  std::int64_t uses = 0;     // attacks begun
  std::int64_t landed = 0;   // of those, the ones that struck at least once
  std::int64_t hits = 0;     // blows that struck (one attack can strike on several ticks)
  std::int64_t guarded = 0;  // of the hits, the ones that met a guard
  std::int64_t damage = 0;   // health taken from the opponent
};

struct PairFigures {
  int fighter1 = 0;  // fighter indices (0 Velmora, 1 Zantho); player 1 starts on the left
  int fighter2 = 0;
  Sides who{};  // who played each side
  int fights = 0;
  int wins1 = 0;
  int wins2 = 0;
  int draws = 0;     // both at 0 on the same tick
  int timeouts = 0;  // not over after kTimeoutTicks
  int timeUps = 0;   // ended by the fight's own timer (competitive rules); wins and draws count them
  GameRules game = GameRules::Classic;
  std::vector<int> lengths;  // ticks of each fight that ended, sorted
  // [side 0 or 1][attack 1..6]
  std::array<std::array<AttackFigures, 7>, 2> attacks{};
};

struct Options {
  int fights = 100;
  std::uint32_t seed = 1;
  std::vector<std::array<int, 2>> pairs;  // empty: every pairing
  std::string csvFile;
  Sides who{};  // --p1, --p2
  bool ladder = false;  // --ladder: the table of levels and bots instead
  bool balance = false;  // --balance: the balance report instead
  bool shortRun = false;  // --short: the balance report's short run
  bool fightsGiven = false;
  GameRules game = GameRules::Classic;  // --rules
};

// Parses the options after "--simulate". Returns false with a one-line
// reason in `*error` for anything it does not understand.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error);

// Runs `fights` fights of one pairing; fight i has the seed that the i-th
// value of a FightRandom seeded with `seed` gives. `progress` (if any) is
// called after every fight. A fight not over after `timeoutTicks` is a timeout.
// `who` says who plays each side (the computer, classic, by default).
PairFigures RunPairing(int fighter1, int fighter2, int fights, std::uint32_t seed,
                       const std::function<void()>& progress = {},
                       int timeoutTicks = kTimeoutTicks, const Sides& who = {},
                       GameRules game = GameRules::Classic);

// The table of one pairing, as printed.
std::string FormatTable(const PairFigures& figures);
// The CSV file: a header line and one line per pairing.
std::string FormatCsv(const std::vector<PairFigures>& pairings);

// `vantrok --simulate ...`: args are the ones after "--simulate". Prints the
// tables on stdout (a progress bar on stderr when that is a terminal) and
// returns the process exit code.
int Main(const std::vector<std::string>& args);

}  // namespace sim
