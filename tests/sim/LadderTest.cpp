/*
 * Checks the fight simulator from the outside: the ladder's figures against its goals, the parsing
 * and printing of who plays each side, and the reaction delay of the bots. The ladder and pairing
 * tests run batches of seeded fights and look at the totals or the printed table, so a change to
 * the fight rules can move their results. The bot test steps its fights by hand, feeding each
 * tick's presses back into the fight they answered.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match/Fight.h"
#include "sim/Bots.h"
#include "sim/Ladder.h"
#include "sim/Simulator.h"

namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

TEST(Ladder, ASmallSampleMeetsTheGoalsWithRoomToSpare) {
  // 160 fights a match-up; the goals a little tighter than the full run's.
  const sim::Ladder ladder = sim::RunLadder(40, 1);
  sim::LadderGoals tighter;
  tighter.levelOverBelow = 0.72;
  tighter.mashOverLevel1 = 0.84;
  tighter.botOverClassic = 0.18;
  tighter.level1MedianSeconds = 80;
  EXPECT_EQ(Joined(sim::MissedGoals(ladder, tighter)), "") << sim::FormatLadder(ladder);
  ASSERT_EQ(ladder.matchUps.size(), sim::LadderMatchUps().size());
  for (const sim::MatchUp& m : ladder.matchUps) {
    EXPECT_EQ(m.fights, 160);
    // Each fight falls into exactly one outcome, so one counted twice or dropped breaks the sum.
    EXPECT_EQ(m.winsA + m.winsB + m.draws + m.timeouts, m.fights);
    EXPECT_EQ(m.lengths.size(), static_cast<std::size_t>(m.fights));
  }
}

TEST(Ladder, TheSameSeedGivesTheSameTable) {
  const std::string table = sim::FormatLadder(sim::RunLadder(4, 7));
  EXPECT_EQ(sim::FormatLadder(sim::RunLadder(4, 7)), table);
  // Without this, a ladder that ignored its seed would pass the check above.
  EXPECT_NE(sim::FormatLadder(sim::RunLadder(4, 8)), table);
  // The first column is padded to 18 characters: "level 2" is 7 plus 11 spaces, "bot:jump-in" is
  // 11 plus 7.
  for (const char* row : {"level 2           level 1", "bot:jump-in       classic", "bot wins"}) {
    EXPECT_NE(table.find(row), std::string::npos) << row << "\n" << table;
  }
}

TEST(Ladder, AMissedGoalIsNamed) {
  sim::Ladder ladder = sim::RunLadder(2, 1);
  sim::LadderGoals impossible;
  // No share of wins can reach 1.01 or fall to -0.01, so both goals are missed whatever the fights
  // gave.
  impossible.levelOverBelow = 1.01;
  impossible.botOverClassic = -0.01;
  const std::vector<std::string> missed = sim::MissedGoals(ladder, impossible);
  // The count is exact: one miss for each bot kind and three more. A further miss, of a goal left
  // at its default, would fail it too.
  EXPECT_EQ(missed.size(), 3u + sim::kBotKindCount) << Joined(missed);
  EXPECT_NE(sim::FormatLadder(ladder, impossible).find("goal missed: level 2 wins"), std::string::npos);
}

TEST(SimulatorSides, WhoPlaysEachSideIsCheckedBeforeAnyFight) {
  struct Case {
    const char* text;
    bool ok;
    sim::Who who;
  };
  const Case cases[] = {
      {"classic", true, {}},
      {"1", true, {false, 1}},
      {"4", true, {false, 4}},
      {"bot:mash", true, {true, 0, sim::BotKind::Mash}},
      {"bot:guard-punish", true, {true, 0, sim::BotKind::GuardPunish}},
      {"bot:jump-in", true, {true, 0, sim::BotKind::JumpIn}},
      {"0", false, {}},
      {"5", true, {false, 5}},
      {"6", false, {}},
      {"pattern:loop5", true, {true, 0, sim::BotKind::Mash, 10}},
      {"pattern:nothing", false, {}},
      {"12", false, {}},
      {"Classic", false, {}},
      {"bot:", false, {}},
      {"bot:nobody", false, {}},
      {"mash", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    sim::Who who;
    // A level set beforehand shows whether parsing overwrites the whole value: "classic" must
    // still come out equal to a default Who.
    who.level = 3;
    EXPECT_EQ(sim::ParseWho(c.text, &who), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(who, c.who) << c.text;
    // The table's name of a side names it on the command line too ("level 3": "3").
    const std::string name = sim::WhoName(who);
    sim::Who again;
    // In "level 3" the space is at 5, so the text from 6 on is "3". A bot's name has no space:
    // npos + 1 wraps to 0 and the whole name is parsed.
    EXPECT_TRUE(sim::ParseWho(name.substr(name.find(' ') + 1), &again)) << name;
    EXPECT_EQ(again, who) << name;
  }
  sim::Options options;
  std::string error;
  // The flags come in reverse order, yet each must land in its own slot: --p1 in who[0], --p2 in
  // who[1].
  ASSERT_TRUE(sim::ParseOptions({"--p2", "bot:space", "--p1", "3"}, &options, &error)) << error;
  EXPECT_EQ(sim::WhoName(options.who[0]), "level 3");
  EXPECT_EQ(sim::WhoName(options.who[1]), "bot:space");
  // An unknown value, a flag without its value, and --ladder beside options it refuses; each must
  // also give a reason.
  const std::vector<std::vector<std::string>> bads = {
      {"--p1", "hard"}, {"--p2"}, {"--ladder", "--p1", "2"}, {"--ladder", "--pair", "1:1"}, {"--ladder", "--csv", "x"}};
  for (const std::vector<std::string>& bad : bads) {
    sim::Options o;
    std::string why;
    EXPECT_FALSE(sim::ParseOptions(bad, &o, &why)) << testing::PrintToString(bad);
    EXPECT_FALSE(why.empty());
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(sim::Main({"--p1", "bot:nobody"}), 2);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("--p1 wants 1, 2, 3, 4, 5, classic, a pattern (pattern:NAME) or one of the bots"), std::string::npos) << said;
  EXPECT_NE(said.find("'bot:nobody'"), std::string::npos) << said;
}

TEST(SimulatorSides, TheTableNamesWhoPlayedOnlyWhenItIsNotTheClassicComputer) {
  const sim::PairFigures classic = sim::RunPairing(0, 1, 2, 1);
  EXPECT_EQ(sim::FormatTable(classic).substr(0, 50), "Velmora (player 1) against Zantho (player 2): 2 fi");
  const sim::PairFigures bots =
      sim::RunPairing(0, 1, 2, 1, {}, sim::kTimeoutTicks, {sim::Who{true, 0, sim::BotKind::JumpIn}, sim::Who{false, 2}});
  EXPECT_EQ(sim::FormatTable(bots).substr(0, 70),
            "Velmora (player 1, bot:jump-in) against Zantho (player 2, level 2): 2 ");
  EXPECT_NE(sim::FormatTable(bots).find("  wins: player 1 "), std::string::npos);
}

// A bot's presses on a tick answer what the fight showed at least 12 ticks
// before: a bot that sees another fight from tick T on presses as before
// until tick T + 12.
TEST(Bots, AnswerWhatTheySawTwelveTicksAgoThroughTheirOwnKeysOnly) {
  constexpr int kSwap = 300;
  constexpr int kAfter = 300;
  for (int kind = 0; kind < sim::kBotKindCount; ++kind) {
    for (int player : {1, 2}) {
      SCOPED_TRACE(testing::Message() << sim::kBotNames[kind] << " as player " << player);
      // The bot takes the side a person would play, which leaves the other one to the computer.
      const int mode = player == 1 ? kModeVsComputer : kModeComputerVsPlayer;
      const FightSetup setup{11, mode, 0, 1};
      const FightSetup other{12, mode, 0, 1};  // the same fighters, elsewhere
      Fight fight;
      fight.Begin(setup);
      sim::Bot bot(static_cast<sim::BotKind>(kind), player, 11);
      std::vector<FightInput> pressed;
      int presses = 0;
      for (int tick = 0; tick < kSwap + kAfter; ++tick) {
        FightInput input;
        bot.Play(fight, &input);
        for (const FightEvent& e : input.events) {
          ASSERT_TRUE(e.kind == FightEventKind::Press || e.kind == FightEventKind::Release);
          ASSERT_EQ(e.player, player);
          ASSERT_LT(e.value, kPlayerActionCount);
          presses += e.kind == FightEventKind::Press;
        }
        pressed.push_back(input);
        fight.Step(input);
      }
      // A bot that hardly pressed would make the comparison below mean little.
      EXPECT_GT(presses, 20);

      // The same bot, shown another fight from tick kSwap on.
      Fight first;
      first.Begin(setup);
      Fight second;
      second.Begin(other);
      // 200 ticks without input carry this fight well away from its opening before the twin sees
      // it.
      for (int i = 0; i < 200; ++i) second.Step(FightInput{});
      sim::Bot twin(static_cast<sim::BotKind>(kind), player, 11);
      int firstDifference = -1;
      for (int tick = 0; tick < kSwap + kAfter; ++tick) {
        // Until the swap the twin's own presses step the first fight, so it repeats the recorded
        // run for as long as they are equal.
        Fight& shown = tick < kSwap ? first : second;
        FightInput input;
        twin.Play(shown, &input);
        if (firstDifference < 0 && !(input == pressed[static_cast<std::size_t>(tick)])) firstDifference = tick;
        shown.Step(input);
      }
      // -1 would fail the next check as well; this one tells a bot that never noticed the swap
      // from one that answered too early, before tick 312.
      EXPECT_NE(firstDifference, -1) << "the other fight changed nothing";
      EXPECT_GE(firstDifference, kSwap + sim::kBotReactionTicks);
    }
  }
}

}  // namespace
