// `vantrok --simulate`: the options, then the tables of the pairings asked
// for, or the ladder of levels and bots.
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "graphics/AssetCatalogue.h"
#include "sim/Balance.h"
#include "sim/Ladder.h"
#include "sim/Simulator.h"

namespace sim {

namespace {

// The carriage return redraws the bar in place. Integer division rounds down, so 50 fights of 200
// give 7 marks of 30 and 25%. A total of 0 shows a full bar instead of dividing by zero.
void DrawProgress(int done, int total) {
  constexpr int kWidth = 30;
  const int filled = total > 0 ? done * kWidth / total : kWidth;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(kWidth, ' ');
  std::fprintf(stderr, "\r[%s] %3d%% %d/%d fights", bar.c_str(), total > 0 ? done * 100 / total : 100,
               done, total);
  // Blanks the line once finished, so the tables start on a clean one. The text is at most 66
  // characters even with ten-digit counts, which the 70 blanks cover.
  if (done == total) std::fprintf(stderr, "\r%*s\r", kWidth + 40, "");
  std::fflush(stderr);
}

}  // namespace

// Exit codes: 2 for options not understood, 1 when the CSV file cannot be written, otherwise 0;
// the ladder and the balance report return their own.
int Main(const std::vector<std::string>& args) {
  Options options;
  std::string error;
  if (!ParseOptions(args, &options, &error)) {
    std::fprintf(stderr, "vantrok: %s\n", error.c_str());
    std::fprintf(stderr,
                 "usage: vantrok --simulate [--fights N] [--seed S] [--pair A:B] [--p1 WHO] [--p2 WHO]\n"
                 "                          [--csv FILE] [--rules classic|competitive]\n"
                 "                          | --ladder [--fights N] [--seed S]\n"
                 "                          | --balance [--rules classic|competitive] [--fights N] [--seed S] [--short]\n"
                 "       WHO: 1..5 (a computer level, 1 easiest, 5 the expert), classic, bot:mash,\n"
                 "            bot:space, bot:guard-punish, bot:jump-in, bot:newcomer, bot:intermediate,\n"
                 "            bot:good, or a simple pattern: pattern:attackN, pattern:loopN,\n"
                 "            pattern:slowloopN (N 1..6), pattern:guard, pattern:still, pattern:jump,\n"
                 "            pattern:away (bot:attackN, bot:loopN, bot:hold-guard, bot:stand-still,\n"
                 "            bot:hold-jump, bot:walk-away play the same patterns)\n");
    return 2;
  }
  if (options.ladder) return LadderMain(options);
  if (options.balance) return BalanceMain(options);
  // Both orders and the mirror fights are run, since the sides differ: two fighters give 0:0, 0:1,
  // 1:0 and 1:1.
  if (options.pairs.empty()) {
    for (int a = 0; a < assets::kFighterCount; ++a) {
      for (int b = 0; b < assets::kFighterCount; ++b) options.pairs.push_back({a, b});
    }
  }
  const bool showProgress = ::isatty(STDERR_FILENO) != 0;
  const int total = options.fights * static_cast<int>(options.pairs.size());
  int done = 0;
  std::vector<PairFigures> results;
  if (options.game == GameRules::Competitive) std::printf("Competitive rules\n");
  if (options.who == Sides{}) {
    std::printf("Computer against computer, %d fights per pairing, seed %u\n\n", options.fights,
                static_cast<unsigned>(options.seed));
  } else {
    std::printf("Player 1 %s against player 2 %s, %d fights per pairing, seed %u\n\n",
                WhoName(options.who[0]).c_str(), WhoName(options.who[1]).c_str(), options.fights,
                static_cast<unsigned>(options.seed));
  }
  for (const auto& pair : options.pairs) {
    // Each pairing gets the same seed, not one carried on from the pairing before, so a pair asked
    // for alone starts from the same seed as in a full run.
    results.push_back(RunPairing(
        pair[0], pair[1], options.fights, options.seed,
        [&] {
          ++done;
          // The total need not be a multiple of 16: with 100 fights the last multiple is 96, and
          // the second test makes the final call that erases the bar.
          if (showProgress && (done % 16 == 0 || done == total)) DrawProgress(done, total);
        },
        kTimeoutTicks, options.who, options.game));
  }
  for (const PairFigures& f : results) std::printf("%s\n", FormatTable(f).c_str());
  if (!options.csvFile.empty()) {
    std::ofstream csv(options.csvFile, std::ios::binary | std::ios::trunc);
    csv << FormatCsv(results);
    // Buffered data may fail only when written out, so the flush comes before the test, which also
    // catches a file that did not open.
    csv.flush();
    if (!csv) {
      std::fprintf(stderr, "vantrok: cannot write %s\n", options.csvFile.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace sim
