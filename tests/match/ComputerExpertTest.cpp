// Computer level 5, the expert: a fight it plays is a function of its seed
// and inputs (its memory is part of the fight's state), it decides without
// the other side's input of the tick, and what it learns of a player's
// pattern within a fight takes that pattern's success away.
#include <gtest/gtest.h>

#include <vector>

#include "match/Computer.h"
#include "match/ComputerExpert.h"
#include "match/Fight.h"
#include "match/ScreenProbe.h"
#include "replay/Replay.h"
#include "view/ReplayDesk.h"

namespace {

FightSetup Demo(std::uint32_t seed, int fighter1, int fighter2, int level1) {
  FightSetup setup;
  setup.seed = seed;
  setup.mode = kModeDemo;
  setup.fighter1 = fighter1;
  setup.fighter2 = fighter2;
  setup.level = {level1, kLevelExpert};
  return setup;
}

// A person's presses for player 1 at tick t: a changing mix of walking,
// jumping, guarding and attacks, the same for the same t.
FightInput PlayerInput(int t) {
  FightInput in;
  const unsigned h = static_cast<unsigned>(t) * 2654435761u >> 24;
  if (h % 7 == 0) in.Press(1, static_cast<PlayerAction>(static_cast<int>(PlayerAction::Attack1) + h % 6));
  if (h % 11 == 0) in.Press(1, PlayerAction::Jump);
  if (h % 13 == 0) in.Press(1, PlayerAction::Guard);
  if (h % 13 == 1) in.Release(1, PlayerAction::Guard);
  if (h % 5 == 0) in.Press(1, PlayerAction::MoveRight);
  return in;
}

std::vector<std::uint64_t> Hashes(Fight& fight, int from, int to, bool player1Human) {
  std::vector<std::uint64_t> hashes;
  for (int t = from; t <= to; ++t) {
    fight.Step(player1Human ? PlayerInput(t) : FightInput{});
    hashes.push_back(fight.Hash());
  }
  return hashes;
}

TEST(ComputerExpert, AFightIsAFunctionOfItsSeedAndInputsAcrossSaveAndRestore) {
  struct Case {
    FightSetup setup;
    bool player1Human;
  };
  FightSetup vsPlayer = Demo(17, 0, 1, kLevelClassic);
  vsPlayer.mode = kModeVsComputer;
  const Case cases[] = {
      {Demo(5, 0, 1, 4), false},                     // level 5 against level 4
      {Demo(9, 1, 1, kLevelExpert), false},          // level 5 against itself
      {vsPlayer, true},                               // against a person's inputs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "seed " << c.setup.seed);
    Fight whole;
    whole.Begin(c.setup);
    const std::vector<std::uint64_t> expected = Hashes(whole, 1, 500, c.player1Human);

    // The same fight, saved at tick 250, run on elsewhere and restored into
    // a fight of its own (as rollback and a late spectator do).
    Fight first;
    first.Begin(c.setup);
    std::vector<std::uint64_t> got = Hashes(first, 1, 250, c.player1Human);
    const FightState saved = first.Save();
    for (int t = 0; t < 40; ++t) first.Step(PlayerInput(t + 1000));
    Fight second;
    second.Restore(saved);
    const std::vector<std::uint64_t> rest = Hashes(second, 251, 500, c.player1Human);
    got.insert(got.end(), rest.begin(), rest.end());
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "tick " << i + 1;
    EXPECT_EQ(second.Save(), whole.Save());

    // Its memory is hashed: a fight that remembers otherwise is another fight.
    FightState other = whole.Save();
    ASSERT_NE(other.expert.side[1].started, 0);
    ++other.expert.side[1].interval[3];
    EXPECT_NE(HashFightState(other), whole.Hash());
  }
  // A fight that begins again forgets everything of the last one.
  Fight again;
  again.Begin(cases[0].setup);
  EXPECT_EQ(again.Expert(), ExpertState{});
}

// The computer's part of a tick, as Fight::Step runs it: the tick's events,
// the tick's animation, then the computer's requests.
FightInput ComputerAt(const FightState& before, const FightInput& input, int level, ExpertSide memory,
                      FightRandom* drawsOut) {
  FightState state = before;
  ++state.tick;
  Fight fight;
  fight.Restore(state);
  FightInput events = input;
  events.Paint();  // the tick's animation
  fight.Apply(events);
  FightRandom draws = fight.Random();
  FightInput out;
  ComputerMoves(fight, 2, level, &memory, draws, &out);
  *drawsOut = draws;
  return out;
}

TEST(ComputerExpert, ItsDecisionAtATickNeverDependsOnTheOtherSidesInputOfThatTick) {
  FightInput alternatives[5];
  alternatives[1].Press(1, PlayerAction::Attack5);
  alternatives[2].Press(1, PlayerAction::Jump);
  alternatives[3].Press(1, PlayerAction::Guard);
  alternatives[4].Press(1, PlayerAction::Attack2);
  alternatives[4].Press(1, PlayerAction::MoveRight);
  for (int pick2 : {0, 1}) {
    FightSetup setup = Demo(23, 0, pick2, kLevelClassic);
    setup.mode = kModeVsComputer;
    Fight fight;
    fight.Begin(setup);
    int classicDiffers = 0;
    int decisions = 0;
    for (int t = 1; t <= 400 && fight.On(); ++t) {
      const FightState before = fight.Save();
      const ExpertSide memory = before.expert.side[1];
      FightRandom firstDraws;
      const FightInput first = ComputerAt(before, alternatives[0], kLevelExpert, memory, &firstDraws);
      if (!first.Empty()) ++decisions;
      for (int a = 1; a < 5; ++a) {
        FightRandom draws;
        EXPECT_EQ(ComputerAt(before, alternatives[a], kLevelExpert, memory, &draws), first)
            << "tick " << t << ", alternative " << a;
        EXPECT_EQ(draws, firstDraws) << "tick " << t << ", alternative " << a;
        // The classic computer reads the tick's picture: the test tells them apart.
        FightRandom classicDraws;
        FightRandom classicFirst;
        if (ComputerAt(before, alternatives[a], kLevelClassic, memory, &classicDraws) !=
            ComputerAt(before, alternatives[0], kLevelClassic, memory, &classicFirst)) {
          ++classicDiffers;
        }
      }
      fight.Step(PlayerInput(t));
    }
    EXPECT_GT(decisions, 20) << pick2;
    EXPECT_GT(classicDiffers, 0) << pick2;
  }
}

// Velmora pressing attack 3 on every tick against Zantho at level 5, for
// 240 ticks of each of 30 fights: the damage the pattern deals in the first
// half and in the second. With `forget`, the expert loses what it learned
// of the player after every tick.
std::array<int, 2> PatternDamage(bool forget) {
  std::array<int, 2> damage{};
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    FightSetup setup = Demo(seed, 0, 1, kLevelClassic);
    setup.mode = kModeVsComputer;
    Fight fight;
    fight.Begin(setup);
    int hp = 100;
    for (int t = 1; t <= 240 && fight.Role(1).GetHp() > 0 && fight.Role(2).GetHp() > 0; ++t) {
      FightInput in;
      in.Press(1, PlayerAction::Attack3);
      fight.Step(in);
      if (forget) {
        FightState state = fight.Save();
        ExpertSide& m = state.expert.side[1];
        for (int& v : m.interval) v = 0;
        for (int& v : m.attackNear) v = 0;
        for (int& v : m.standNear) v = 0;
        m.starts = m.readyTicks = m.readyAttacks = 0;
        fight.Restore(state);
      }
      damage[t <= 120 ? 0 : 1] += hp - fight.Role(2).GetHp();
      hp = fight.Role(2).GetHp();
    }
  }
  return damage;
}

TEST(ComputerExpert, APatternRepeatedWithinAFightLosesItsSuccess) {
  const std::array<int, 2> learning = PatternDamage(false);
  const std::array<int, 2> forgetting = PatternDamage(true);
  // It reads the pattern: the second half costs it far less than the first.
  EXPECT_GT(learning[0], 200);
  EXPECT_LT(learning[1] * 3, learning[0]) << learning[0] << " then " << learning[1];
  // What it learned does that: forgetting it, the pattern goes on striking.
  EXPECT_GT(forgetting[1] * 2, forgetting[0]) << forgetting[0] << " then " << forgetting[1];
  EXPECT_LT(learning[1] * 4, forgetting[1]) << learning[1] << " against " << forgetting[1];
}

// A demo match of the best of three at level 5, recorded by the window,
// written, read back and played: its memory, which the file does not keep,
// is rebuilt tick by tick to the recorded hashes through every round.
TEST(ComputerExpert, ARecordedMatchPlaysBackToItsRecordedHashes) {
  probe::Game g;
  std::vector<replay::Replay> kept;
  g.view.m_matchRules = MatchRules::BestOfThree;
  g.view.m_computerLevel = kLevelExpert;
  g.view.m_random.Seed(12);
  g.StartFight(CVantrokView::kModeDemo, "Velmora", "Zantho");
  g.view.SetReplayRecording(true);
  g.view.SetReplaySink([&](const replay::Replay& r) { kept.push_back(r); });
  g.NewFight(CVantrokView::kModeDemo);
  std::vector<std::uint64_t> hashes{g.view.m_fight.Hash()};
  for (int i = 0; i < 20000 && g.view.m_gameState == CVantrokView::kStateFight; ++i) {
    g.view.StepFight();
    g.view.NoteFightTick();
    hashes.push_back(g.view.m_fight.Hash());
  }
  g.view.SetReplayRecording(false);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].start.match.level1, kLevelExpert);
  const std::string text = replay::Format(kept[0]);
  EXPECT_NE(text.find("\nlevels 5 5\n"), std::string::npos);
  replay::Replay back;
  std::string error;
  ASSERT_TRUE(replay::Parse(text, &back, &error)) << error;

  probe::Game play;
  play.Start();
  play.view.StartPlayback(back);
  ASSERT_EQ(play.view.m_fight.Hash(), hashes[0]);
  std::size_t tick = 0;
  while (play.view.PlaybackStep(/*draw=*/false)) {
    ++tick;
    ASSERT_LT(tick, hashes.size());
    ASSERT_EQ(play.view.m_fight.Hash(), hashes[tick]) << "tick " << tick;
  }
  EXPECT_GT(tick, 100u);
  EXPECT_EQ(play.view.Replays().outcome, ReplayDesk::Outcome::Matched) << play.view.Replays().mismatchTick;
}

}  // namespace
