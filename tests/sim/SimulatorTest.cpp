/*
 * Runs a few seeded fights through RunPairing and checks the figures, the printed table and the
 * CSV text, then tests the command line through ParseOptions alone. The exact lengths and wins for
 * seed 1 hold only while the fight rules and the computer's play stay as they are, so a wanted
 * change there means new numbers here.
 */
#include <gtest/gtest.h>

#include "sim/Simulator.h"

namespace {

TEST(Simulator, FiguresOfASmallRunAreFixedByTheSeed) {
  const sim::PairFigures a = sim::RunPairing(0, 1, 4, 1);
  const sim::PairFigures b = sim::RunPairing(0, 1, 4, 1);
  EXPECT_EQ(sim::FormatTable(a), sim::FormatTable(b));
  EXPECT_EQ(sim::FormatCsv({a}), sim::FormatCsv({b}));
  // The figures themselves, for seed 1: any change in how a fight goes shows here.
  EXPECT_EQ(a.fights, 4);
  EXPECT_EQ(a.wins1 + a.wins2 + a.draws + a.timeouts, 4);
  // One entry a fight, in ticks: 1009 ticks of 70 ms are about 71 seconds.
  EXPECT_EQ(a.lengths, (std::vector<int>{1009, 1594, 1768, 1783}));
  EXPECT_EQ(a.wins1, 4);
  std::int64_t damageTo2 = 0;
  for (const sim::AttackFigures& f : a.attacks[0]) damageTo2 += f.damage;
  EXPECT_GE(damageTo2, 100 * a.wins1);  // every win took the loser's 100 points
  // Another seed, other fights.
  EXPECT_NE(sim::FormatTable(sim::RunPairing(0, 1, 4, 2)), sim::FormatTable(a));
}

TEST(Simulator, FightsNotOverInTimeAreTimeoutsWithoutALength) {
  // The last argument cuts each fight off after 300 ticks, 21 seconds, too early for any of these
  // to end.
  const sim::PairFigures f = sim::RunPairing(1, 1, 3, 9, {}, 300);
  EXPECT_EQ(f.fights, 3);
  EXPECT_EQ(f.timeouts, 3);
  EXPECT_EQ(f.wins1 + f.wins2 + f.draws, 0);
  EXPECT_TRUE(f.lengths.empty());
  EXPECT_NE(sim::FormatTable(f).find("timeouts 3"), std::string::npos);
  EXPECT_NE(sim::FormatTable(f).find("no fight ended"), std::string::npos);
  // 1,200,000 ms / 70 ms is 17142.86, rounded up.
  EXPECT_EQ(sim::kTimeoutTicks, 17143);  // 20 minutes of 70 ms ticks
}

TEST(Simulator, OptionsAreCheckedBeforeAnyFight) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
  };
  // 4294967295 is the largest 32-bit unsigned value; one more must be refused, not wrapped to 0.
  const Case cases[] = {
      {{}, true},
      {{"--fights", "3", "--seed", "4294967295", "--pair", "velmora:Zantho", "--csv", "x.csv"}, true},
      {{"--pair", "1:2", "--pair", "Zantho:Zantho"}, true},
      {{"--fights"}, false},
      {{"--fights", "0"}, false},
      {{"--fights", "12x"}, false},
      {{"--seed", "-1"}, false},
      {{"--seed", "4294967296"}, false},
      {{"--pair", "Velmora"}, false},
      {{"--pair", "Velmora:Nobody"}, false},
      {{"--draw"}, false},
  };
  for (const Case& c : cases) {
    sim::Options options;
    std::string error;
    EXPECT_EQ(sim::ParseOptions(c.args, &options, &error), c.ok)
        << testing::PrintToString(c.args) << ": " << error;
    // An error text has to come with each refusal and with no accepted line.
    EXPECT_EQ(error.empty(), c.ok);
  }
  sim::Options options;
  std::string error;
  ASSERT_TRUE(sim::ParseOptions({"--pair", "zantho:1", "--fights", "7"}, &options, &error));
  ASSERT_EQ(options.pairs.size(), 1u);
  // Numbers on the command line count from 1 and the stored indexes from 0: "zantho" becomes 1 and
  // "1" becomes 0. Case does not matter in names.
  EXPECT_EQ(options.pairs[0], (std::array<int, 2>{1, 0}));
  EXPECT_EQ(options.fights, 7);
}

}  // namespace
