// The balance report's short run against its goals: under the competitive
// rules every goal holds (judged by its 95 % interval, as a short run is);
// the classic game misses them (fights run into the simulator's limit, the
// guard-release loops win), which is what the competitive rules mend. The
// same seed gives the same report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match/Fight.h"
#include "sim/Balance.h"
#include "sim/HumanBots.h"

namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

TEST(Balance, TheShortReportHoldsEveryGoalUnderTheCompetitiveRulesAndTheClassicGameMissesThem) {
  sim::BalanceReport competitive = sim::RunBalance(GameRules::Competitive, 2, 7);
  competitive.judgedByInterval = true;
  EXPECT_TRUE(competitive.Missed().empty()) << Joined(competitive.Missed()) << sim::FormatBalance(competitive);
  EXPECT_EQ(competitive.all.limits, 0);
  EXPECT_GT(competitive.all.timeUps, 0) << "the timer ends the fights nobody wins";
  // Every line the report promises is there: 3 pairings, 9 players on both
  // sides, 16 patterns against the good bot and the six computers, and
  // level 5 against the three bots, level 4 and classic.
  EXPECT_EQ(competitive.lines.size(), 3u + 9u + 16u * 7u + 5u);

  sim::BalanceReport classic = sim::RunBalance(GameRules::Classic, 2, 7);
  classic.judgedByInterval = true;
  EXPECT_FALSE(classic.Missed().empty());
  EXPECT_GT(classic.all.limits, 0) << "holding guard never ends a classic fight";

  // Deterministic from the seed.
  sim::BalanceReport again = sim::RunBalance(GameRules::Competitive, 2, 7);
  again.judgedByInterval = true;
  EXPECT_EQ(sim::FormatBalance(again), sim::FormatBalance(competitive));
}

TEST(Balance, TheIntervalIsWilsons) {
  struct Case {
    double p;
    int n;
    double lo, hi;
  } const cases[] = {
      {0.5, 100, 0.404, 0.596},
      {0.0, 20, 0.0, 0.161},
      {1.0, 8, 0.676, 1.0},
  };
  for (const Case& c : cases) {
    double lo = 0, hi = 0;
    sim::Interval95(c.p, c.n, &lo, &hi);
    EXPECT_NEAR(lo, c.lo, 0.002) << c.p << " of " << c.n;
    EXPECT_NEAR(hi, c.hi, 0.002) << c.p << " of " << c.n;
  }
}

// A human-paced bot answers what the screen showed a reaction time ago: an
// attack the opponent starts on tick T changes nothing the bot presses
// before tick T + 4 (180 ms at the least, three 70 ms ticks after the tick
// it shows); and the same seed gives the same presses.
TEST(HumanBots, AnswerNoSoonerThanAReactionTimeAndAreDeterministic) {
  for (const sim::BotKind kind : {sim::BotKind::Newcomer, sim::BotKind::Intermediate, sim::BotKind::Good}) {
    SCOPED_TRACE(sim::kAllBotNames[static_cast<int>(kind)]);
    constexpr int kT = 40;
    sim::Knowledge knowA, knowB;
    std::vector<FightInput> pressed[2];
    for (int run = 0; run < 2; ++run) {
      Fight fight;
      FightSetup setup{3, kModeTwoPlayers, 0, 1};
      setup.game = GameRules::Competitive;
      fight.Begin(setup);
      auto bot = sim::MakeBot(kind, 1, 99, run == 0 ? &knowA : &knowB);
      for (int tick = 1; tick <= kT + 40; ++tick) {
        FightInput in;
        bot->Play(fight, &in);
        pressed[run].push_back(in);
        if (run == 1 && tick == kT) in.Press(2, PlayerAction::Attack4);
        fight.Step(in);
      }
    }
    int first = -1;
    for (std::size_t t = 0; t < pressed[0].size(); ++t) {
      if (!(pressed[0][t] == pressed[1][t])) {
        first = static_cast<int>(t) + 1;
        break;
      }
    }
    ASSERT_NE(first, -1) << "the bot answers the attack at some point";
    EXPECT_GE(first, kT + 4) << "the bot answered on tick " << first;
    // Run A again: the same presses.
    Fight fight;
    FightSetup setup{3, kModeTwoPlayers, 0, 1};
    setup.game = GameRules::Competitive;
    fight.Begin(setup);
    sim::Knowledge know;
    auto bot = sim::MakeBot(kind, 1, 99, &know);
    for (int tick = 1; tick <= kT + 40; ++tick) {
      FightInput in;
      bot->Play(fight, &in);
      ASSERT_EQ(in, pressed[0][static_cast<std::size_t>(tick - 1)]) << "tick " << tick;
      fight.Step(in);
    }
  }
}

}  // namespace
