// Who won a fight, and the best of three: rounds ended by a knock-out, by
// the timer, drawn, the deciding third round, and the rounds' state carried
// through Save, Restore and Hash as every other part of a fight.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "i18n/Catalogue.h"
#include "i18n/Tr.h"
#include "match/Fight.h"
#include "view/MatchText.h"

namespace {

// The seed is fixed, so two fights begun from the same setup and given the same input can be
// compared tick by tick. Each test varies the rules and, where it matters, the mode.
FightSetup MatchSetup(MatchRules rules, int mode = kModeTwoPlayers) {
  FightSetup s;
  s.seed = 9;
  s.mode = mode;
  s.fighter1 = 0;  // Velmora
  s.fighter2 = 1;  // Zantho
  s.scene = 0;
  s.rules = rules;
  return s;
}

// Ticks without input; the outcome of the last tick that ended anything.
FightOutcome Ticks(Fight& f, int ticks) {
  // Stays false unless a step reports an end, so callers can test the result as a bool. In a best
  // of three, a round that ends without ending the match leaves it false too.
  FightOutcome last;
  for (int i = 0; i < ticks; ++i) {
    if (const FightOutcome o = f.Step(FightInput{})) last = o;
  }
  return last;
}

// Sets both fighters' health, as blows would have.
void Health(Fight& f, int hp1, int hp2) {
  // Only the numbers change here. The end of a round or fight is judged by the next Step, so a
  // caller must tick at least once before reading a result.
  f.MutableRole(1).SetHp(hp1);
  f.MutableRole(2).SetHp(hp2);
}

// Ends the round under way with the given health (0 a knock-out; both above
// 0: at the timer) and runs through the break and the next round's
// announcement, if the match goes on.
FightOutcome EndRound(Fight& f, int hp1, int hp2) {
  // Call this only while a round is being fought. During a break or an announcement the tick count
  // below would not land on the round's end.
  Health(f, hp1, hp2);
  FightOutcome o;
  if (hp1 == 0 || hp2 == 0) {
    o = f.Step(FightInput{});
  } else {
    // The clock is read instead of taken as 0, so ticks already fought count: at clock 50 only
    // kRoundTicks - 50 more are run, and the last of them ends the round.
    o = Ticks(f, kRoundTicks - f.Match().clock);
  }
  // A false outcome means the match goes on. Running out both the break and the announcement
  // leaves the next round ready for another EndRound. After a true outcome nothing more is ticked,
  // so the fight stays as the last blow or the timer left it.
  if (!o) Ticks(f, kRoundBreakTicks + kRoundIntroTicks);
  return o;
}

// Winner() gives 1 or 2 for a player, 0 for a draw and -1 for no result, which covers both a fight
// still on and one left by Esc.
TEST(Winner, ASingleFightGoesToWhoStandsAndToNobodyWhenLeft) {
  struct Case {
    const char* name;
    int hp1, hp2;
    bool escape;
    int winner;
  } const cases[] = {
      {"player 2 knocked out", 40, 0, false, 1},
      {"player 1 knocked out", 0, 70, false, 2},
      {"both fall on one tick", 0, 0, false, 0},
      {"left by Esc", 40, 70, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fight f;
    f.Begin(MatchSetup(MatchRules::Single));
    EXPECT_EQ(f.Winner(), -1);
    Ticks(f, 5);
    Health(f, c.hp1, c.hp2);
    FightInput in;
    if (c.escape) in.Escape();
    const FightOutcome o = f.Step(in);
    EXPECT_EQ(o.end, c.escape ? FightEnd::Escape : FightEnd::Knockout);
    EXPECT_EQ(f.Phase(), kPhaseOver);
    EXPECT_EQ(f.Winner(), c.winner);
    // Blows still landing under the game-over screen change nothing.
    Health(f, 0, 0);
    // Both fighters are now at 0, which would read as a draw if the winner were worked out again.
    // The result must stay as it was fixed on the tick that ended the fight.
    Ticks(f, 3);
    EXPECT_EQ(f.Winner(), c.winner);
  }
}

TEST(Winner, ASingleFightBetweenClassicComputersHashesAsBeforeTheMatchExisted) {
  Fight f;
  f.Begin(MatchSetup(MatchRules::Single, kModeDemo));
  Ticks(f, 40);
  FightState s = f.Save();
  const std::uint64_t hash = HashFightState(s);
  // Under the single-fight rules the winner and the ending stay out of the hash, so writing them
  // into the saved copy must not change it. The same copy with rules 1 must hash differently.
  s.match.winner = 2;
  s.match.ending = 1;
  EXPECT_EQ(HashFightState(s), hash) << "only the fight's own words count";
  s.match.rules = 1;
  EXPECT_NE(HashFightState(s), hash);
  // With the rules back at 0, the winner and ending still set in the copy do not count, as shown
  // above, so the difference checked next comes from level2 alone.
  s.match.rules = 0;
  s.match.level2 = 3;
  EXPECT_NE(HashFightState(s), hash) << "another computer is another fight";
}

TEST(Winner, TheGameOverTextsSayHowItEndedAndWhoWonInBothLanguages) {
  struct Case {
    const char* name;
    MatchRules rules;
    int mode;
    int hp1, hp2;  // the last blow's health: 0 a knock-out
    const char* headline;
    const char* side;
    const char* zh;
    const char* en;
  } const cases[] = {
      {"a person beats the computer", MatchRules::Single, kModeVsComputer, 30, 0, "K.O.", "Player 1",
       "Velmora 胜", "Velmora wins"},
      {"the computer beats a person", MatchRules::Single, kModeVsComputer, 0, 30, "K.O.", "电脑", "Zantho 胜",
       "Zantho wins"},
      {"player 2 of two players", MatchRules::Single, kModeTwoPlayers, 0, 1, "K.O.", "Player 2", "Zantho 胜",
       "Zantho wins"},
      {"player 1 of two players", MatchRules::Single, kModeTwoPlayers, 1, 0, "K.O.", "Player 1", "Velmora 胜",
       "Velmora wins"},
      {"a demo", MatchRules::Single, kModeDemo, 5, 0, "K.O.", "电脑", "Velmora 胜", "Velmora wins"},
      {"a double knock-out", MatchRules::Single, kModeTwoPlayers, 0, 0, "K.O.", "", "平局", "Draw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fight f;
    f.Begin(MatchSetup(c.rules, c.mode));
    Ticks(f, 3);
    // GameOver may be asked at any time. Before the end its result is an empty string, not a draw.
    EXPECT_EQ(match_text::GameOver(f).result, "") << "nothing while the fight is on";
    Health(f, c.hp1, c.hp2);
    ASSERT_TRUE(f.Step(FightInput{}));
    match_text::GameOverTexts zh = match_text::GameOver(f);
    EXPECT_EQ(zh.headline, c.headline);
    EXPECT_EQ(zh.side, c.side);
    EXPECT_EQ(zh.result, c.zh);
    std::string message;
    // The Chinese texts were taken before this switch. The same finished fight is then read again
    // in English, so the two results differ by language only.
    ASSERT_TRUE(i18n::UseLanguage(i18n::Language::English,
                                  {"/nonexistent", std::string(VANTROK_BUILD_DIR) + "/locale"}, &message))
        << message;
    const match_text::GameOverTexts en = match_text::GameOver(f);
    // The catalogue is global, so it is dropped before the next case, whose first texts are
    // expected in Chinese again.
    i18n::SetCatalogue(nullptr);
    EXPECT_EQ(en.result, c.en);
    // Of the side labels only the computer's is translated. "Player 1", "Player 2" and the empty
    // label of a draw read the same in both languages.
    EXPECT_EQ(en.side, std::string(c.side) == "电脑" ? "Computer" : c.side);
  }
}

TEST(BestOfThree, ARoundWonByAKnockOutPausesThenStartsTheNextFromTheStart) {
  Fight f;
  f.Begin(MatchSetup(MatchRules::BestOfThree));
  Ticks(f, 50);
  EXPECT_EQ(f.Match().clock, 50);
  // The division is on whole numbers, so the display drops by one only when a full second has been
  // fought.
  EXPECT_EQ(match_text::SecondsLeft(f), 99 - 50 * kFightTickMs / 1000);
  Health(f, 60, 0);
  EXPECT_FALSE(f.Step(FightInput{})) << "a round is not the match";
  EXPECT_TRUE(f.On());
  EXPECT_EQ(f.Match().wins1, 1);
  EXPECT_EQ(f.Match().wins2, 0);
  EXPECT_EQ(f.Match().roundWinner, 1);
  EXPECT_EQ(match_text::Announcement(f), "K.O.");
  EXPECT_EQ(f.Winner(), -1);

  // Between rounds nobody acts and no blow lands.
  const int x1 = f.Role(1).GetX();
  // The press uses up one tick of the break and the loop below kRoundBreakTicks - 2 more. That
  // makes kRoundBreakTicks - 1, so round 1 still stands, and the single tick after it starts round
  // 2.
  FightInput press;
  press.Press(1, PlayerAction::MoveRight);
  f.Step(press);
  Health(f, 60, 0);
  Ticks(f, kRoundBreakTicks - 2);
  EXPECT_EQ(f.Role(1).GetX(), x1);
  EXPECT_EQ(f.Match().round, 1);

  Ticks(f, 1);
  EXPECT_EQ(f.Match().round, 2);
  EXPECT_EQ(f.Role(1).GetX(), 150);
  EXPECT_EQ(f.Role(2).GetX(), 600);
  EXPECT_EQ(f.Role(1).GetHp(), 100);
  EXPECT_EQ(f.Role(2).GetHp(), 100);
  EXPECT_EQ(f.Match().clock, 0);
  EXPECT_EQ(match_text::Announcement(f), "Round 2");
  EXPECT_EQ(match_text::SecondsLeft(f), 99);
  // The same press that moves the fighter later must be swallowed here. With this tick and the
  // kRoundIntroTicks that follow, the announcement is surely over before the press is tried again.
  f.Step(press);
  EXPECT_EQ(f.Role(1).GetX(), 150) << "the announcement holds the fighters";
  Ticks(f, kRoundIntroTicks);
  EXPECT_EQ(match_text::Announcement(f), "");
  f.Step(press);
  EXPECT_GT(f.Role(1).GetX(), 150) << "the round is on";
}

// One point of health is enough to win on time: 40 to 39 goes to player 1, while 55 to 55 gives
// roundWinner 0 and adds a win to neither side.
TEST(BestOfThree, TheTimerGivesTheRoundToTheHealthierAndEqualHealthDrawsIt) {
  struct Case {
    int hp1, hp2;
    int roundWinner;
  } const cases[] = {{40, 39, 1}, {10, 90, 2}, {55, 55, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hp1 << " : " << c.hp2);
    Fight f;
    f.Begin(MatchSetup(MatchRules::BestOfThree));
    Health(f, c.hp1, c.hp2);
    // Stops one tick short, where the display still shows 1 and no break has begun. The single
    // Step after it must bring the display to 0 and settle the round.
    Ticks(f, kRoundTicks - 1);
    EXPECT_EQ(match_text::SecondsLeft(f), 1);
    EXPECT_EQ(f.Match().breakTicks, 0);
    EXPECT_FALSE(f.Step(FightInput{}));
    EXPECT_EQ(match_text::SecondsLeft(f), 0);
    EXPECT_EQ(f.Match().roundWinner, c.roundWinner);
    EXPECT_EQ(f.Match().wins1, c.roundWinner == 1 ? 1 : 0);
    EXPECT_EQ(f.Match().wins2, c.roundWinner == 2 ? 1 : 0);
    EXPECT_EQ(match_text::Announcement(f), "Time");
  }
}

// A drawn round still uses up one of the three: the score stays 0 to 0, yet round 2 begins.
TEST(BestOfThree, ADoubleKnockOutDrawsTheRoundForNeither) {
  Fight f;
  f.Begin(MatchSetup(MatchRules::BestOfThree));
  EXPECT_FALSE(EndRound(f, 0, 0));
  EXPECT_EQ(f.Match().wins1 + f.Match().wins2, 0);
  EXPECT_EQ(f.Match().round, 2);
}

// The reported end is that of the last round, whoever won the match. In the fourth case 30:30 is a
// draw on time, 0:9 goes to player 2 and 9:0 to player 1, so the match is a draw at one win each
// and ends by knock-out. In the last case player 2's single win decides it, although the third
// round is drawn on time.
TEST(BestOfThree, TheMatchEndsAtTwoWinsOrAfterTheThirdRound) {
  struct Case {
    const char* name;
    // Each round's last health, player 1's and player 2's.
    std::vector<std::pair<int, int>> rounds;
    FightEnd end;
    int winner;
    const char* headline;
  } const cases[] = {
      {"two straight knock-outs", {{50, 0}, {1, 0}}, FightEnd::Knockout, 1, "K.O."},
      {"a deciding third round by knock-out", {{50, 0}, {0, 20}, {0, 3}}, FightEnd::Knockout, 2, "K.O."},
      {"a deciding third round by time", {{0, 5}, {50, 0}, {60, 59}}, FightEnd::TimeUp, 1, "Time"},
      {"a drawn round, then one win each", {{30, 30}, {0, 9}, {9, 0}}, FightEnd::Knockout, 0, "K.O."},
      {"a drawn round, then one win", {{0, 0}, {0, 9}, {70, 70}}, FightEnd::TimeUp, 2, "Time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fight f;
    f.Begin(MatchSetup(MatchRules::BestOfThree));
    FightOutcome o;
    for (std::size_t r = 0; r < c.rounds.size(); ++r) {
      ASSERT_FALSE(o) << "over before round " << r + 1;
      EXPECT_EQ(f.Match().round, static_cast<int>(r) + 1);
      o = EndRound(f, c.rounds[r].first, c.rounds[r].second);
    }
    ASSERT_TRUE(o);
    EXPECT_EQ(o.end, c.end);
    EXPECT_EQ(f.Phase(), kPhaseOver);
    EXPECT_EQ(f.Winner(), c.winner);
    EXPECT_EQ(match_text::GameOver(f).headline, c.headline);
    // EndRound stopped on the deciding tick, so the hash carried in the outcome must match the
    // fight as it stands now.
    EXPECT_EQ(o.hash, f.Hash());
  }
}

TEST(BestOfThree, TheThirdRoundIsAnnouncedAsTheFinalRound) {
  Fight f;
  f.Begin(MatchSetup(MatchRules::BestOfThree));
  EndRound(f, 50, 0);
  // Player 2 takes this round to make it one win each. It is ended by hand because EndRound would
  // also run through the announcement that is to be read here.
  Health(f, 0, 50);
  f.Step(FightInput{});
  Ticks(f, kRoundBreakTicks);
  EXPECT_EQ(f.Match().round, 3);
  EXPECT_EQ(match_text::Announcement(f), "Final Round");
}

TEST(BestOfThree, RoundsSurviveSaveAndRestoreAndCountInTheHash) {
  Fight f;
  f.Begin(MatchSetup(MatchRules::BestOfThree, kModeDemo));
  Ticks(f, 30);
  Health(f, 0, 40);
  f.Step(FightInput{});
  Ticks(f, 5);  // inside the break
  // Saved inside the break, with player 2 one win up, so the copy holds a score and a running
  // pause besides the fighters.
  const FightState saved = f.Save();
  std::string why;
  EXPECT_TRUE(CheckFightState(saved, &why)) << why;
  std::vector<std::uint64_t> first;
  for (int i = 0; i < 200; ++i) {
    f.Step(FightInput{});
    first.push_back(f.Hash());
  }
  f.Restore(saved);
  for (int i = 0; i < 200; ++i) {
    f.Step(FightInput{});
    // Comparing tick by tick names the first tick at which the restored fight departs from the
    // first run. In the demo this covers the computers' own moves as well, since no input is
    // given.
    ASSERT_EQ(f.Hash(), first[static_cast<std::size_t>(i)]) << "tick " << i;
  }
  FightState other = saved;
  // Player 2 won the round before the save, so clearing the win is a real change, and under these
  // rules the score counts in the hash.
  other.match.wins2 = 0;
  EXPECT_NE(HashFightState(other), HashFightState(saved));
  other = saved;
  other.match.round = 4;
  EXPECT_FALSE(CheckFightState(other, &why));
  EXPECT_EQ(why, "round out of range (4)");
}

}  // namespace
