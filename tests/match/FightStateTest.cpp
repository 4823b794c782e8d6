#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "match/Fight.h"
#include "match/FightRandom.h"
#include "match/ScreenProbe.h"

namespace {

TEST(FightRandom, GivesTheClassicRandSequenceForASeed) {
  // The first values of the C library's rand() after srand(1), on every
  // machine and build.
  FightRandom one(1);
  for (int want : {1804289383, 846930886, 1681692777, 1714636915, 1957747793, 424238335}) {
    EXPECT_EQ(one.Next(), want);
  }
  FightRandom zero(0);  // 0 seeds as 1
  EXPECT_EQ(zero.Next(), 1804289383);
#ifdef __GLIBC__
  // And the very sequence of this C library, seeds across the whole range.
  for (unsigned seed : {2u, 12345u, 1700000000u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(seed);
    FightRandom ours(seed);
    std::srand(seed);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(ours.Next(), std::rand()) << "value " << i;
  }
#endif
}

// Presses and releases of both players chosen at random, as one tick's input.
FightInput RandomInput(std::mt19937& rng) {
  FightInput input;
  std::uniform_int_distribution<int> roll(0, 9);
  for (int player : {1, 2}) {
    const int r = roll(rng);
    const auto action = static_cast<PlayerAction>(std::uniform_int_distribution<int>(0, 9)(rng));
    if (r < 3) input.Press(player, action);
    else if (r < 5) input.Release(player, action);
  }
  return input;
}

FightSetup Demo(std::uint32_t seed, int fighter1 = 0, int fighter2 = 1) {
  return FightSetup{seed, kModeDemo, fighter1, fighter2};
}

TEST(FightValue, SaveStepRestoreStepAgainGivesTheSameHashes) {
  Fight fight;
  fight.Begin(Demo(3));
  for (int i = 0; i < 40; ++i) fight.Step(FightInput{});
  // From several points of the fight, including the first ticks of both
  // attacks and falls: run on, come back, run on again.
  for (int round = 0; round < 6; ++round) {
    const FightState saved = fight.Save();
    std::vector<std::uint64_t> first;
    for (int i = 0; i < 50; ++i) {
      fight.Step(FightInput{});
      first.push_back(fight.Hash());
    }
    const FightState after = fight.Save();
    fight.Restore(saved);
    EXPECT_EQ(fight.Save(), saved);
    EXPECT_EQ(fight.Hash(), HashFightState(saved));
    for (int i = 0; i < 50; ++i) {
      fight.Step(FightInput{});
      ASSERT_EQ(fight.Hash(), first[static_cast<std::size_t>(i)]) << "round " << round << " tick " << i;
    }
    EXPECT_EQ(fight.Save(), after);
  }
  EXPECT_NE(fight.Role(1).GetHp() + fight.Role(2).GetHp(), 200);  // blows were struck
}

TEST(FightValue, BeginStartsFromTheSetUpAloneWhateverRanBefore) {
  // One fight begun fresh; the other after a long fight of its own (the
  // stage panned, bodies sized, a strip shown, the random source used), in
  // each mode. With the same inputs they stay equal, state and hash, for
  // 2,000 ticks.
  for (int mode : {kModeVsComputer, kModeTwoPlayers, kModeDemo}) {
    SCOPED_TRACE(mode);
    const FightSetup setup{21, mode, 1, 0};
    Fight fresh;
    fresh.Begin(setup);
    Fight used;
    used.Begin(FightSetup{4, kModeTwoPlayers, 0, 0});
    std::mt19937 earlier(5);
    for (int i = 0; i < 3000; ++i) {
      FightInput input = RandomInput(earlier);
      if (i % 400 == 0) input.Scene(i % 3);
      used.Step(input);
    }
    ASSERT_NE(used.Save(), fresh.Save());
    used.Begin(setup);
    ASSERT_EQ(used.Save(), fresh.Save());
    std::mt19937 a(9);
    std::mt19937 b(9);
    for (int i = 0; i < 2000; ++i) {
      fresh.Step(RandomInput(a));
      used.Step(RandomInput(b));
      ASSERT_EQ(used.Save(), fresh.Save()) << "tick " << i;
      ASSERT_EQ(used.Hash(), fresh.Hash()) << "tick " << i;
    }
  }
}

// The view steps the Fight it owns: a drawn tick and a tick without drawing
// move it alike, and as a windowless fight of the same set-up.
TEST(FightValue, DrawnTicksAndTicksWithoutDrawingGiveTheSameFight) {
  probe::Game drawn;
  probe::Game quiet;
  for (probe::Game* g : {&drawn, &quiet}) {
    g->Start();
    g->view.m_random.Seed(2);  // the source of each fight's seed
    g->view.m_roleName1 = "Zantho";
    g->view.m_roleName2 = "Velmora";
    g->NewFight(CVantrokView::kModeDemo);
  }
  Fight bare;
  bare.Begin(FightSetup{drawn.view.m_fight.Seed(), kModeDemo, 1, 0});
  ASSERT_EQ(drawn.view.m_fight.Save(), bare.Save());
  int ticks = 0;
  while (drawn.view.m_gameState == CVantrokView::kStateFight && ticks < 20000) {
    drawn.window.Tick();
    quiet.view.StepFight();
    bare.Step(FightInput{});
    ++ticks;
    ASSERT_EQ(drawn.view.m_fight.Save(), quiet.view.m_fight.Save()) << "tick " << ticks;
    ASSERT_EQ(drawn.view.m_fight.Save(), bare.Save()) << "tick " << ticks;
  }
  EXPECT_EQ(drawn.view.m_gameState, CVantrokView::kStateGameOver);
  EXPECT_EQ(quiet.view.m_gameState, CVantrokView::kStateGameOver);
  EXPECT_EQ(bare.Phase(), kPhaseOver);
  EXPECT_EQ(drawn.window.MessageBoxes().size(), 1u);
  EXPECT_TRUE(quiet.window.MessageBoxes().empty());  // no box without drawing
}

TEST(FightValue, AStateRestoredIntoAnotherFightGoesOnTheSame) {
  // The other fight has other picks: the restore binds the saved fighters'
  // strips and shows the strips they showed.
  Fight a;
  a.Begin(Demo(11, 0, 1));
  Fight b;
  b.Begin(Demo(99, 1, 1));
  for (int i = 0; i < 123; ++i) a.Step(FightInput{});
  b.Restore(a.Save());
  EXPECT_EQ(b.Role(1).GetName(), "Velmora");
  EXPECT_EQ(b.Pick(1), 0);
  for (int p : {1, 2}) {
    EXPECT_EQ(b.Role(p).GetStripSet(), a.Role(p).GetStripSet());
    EXPECT_EQ(b.Role(p).GetCurStripSet(), a.Role(p).GetCurStripSet());
    EXPECT_EQ(b.Role(p).GetCurStripIndex(), a.Role(p).GetCurStripIndex());
    EXPECT_EQ(b.Role(p).GetCurStrip().width, a.Role(p).GetCurStrip().width);
    EXPECT_EQ(b.Role(p).GetCurStrip().frames, a.Role(p).GetCurStrip().frames);
  }
  EXPECT_EQ(b.Shown(), a.Shown());
  EXPECT_EQ(b.Stage(), a.Stage());
  for (int i = 0; i < 300; ++i) {
    a.Step(FightInput{});
    b.Step(FightInput{});
    ASSERT_EQ(a.Hash(), b.Hash()) << "tick " << i;
  }
}

TEST(FightValue, AFightIsAFunctionOfItsSetUpAndInputs) {
  // Two windowless fights from one set-up with the same random inputs stay
  // the same; the view, fed the same presses and releases between its ticks
  // through its own handlers, runs the same fight.
  probe::Game game;
  game.Start();
  game.view.m_roleName1 = "Velmora";
  game.view.m_roleName2 = "Zantho";
  game.NewFight(CVantrokView::kModeTwoPlayers);
  const FightSetup setup{game.view.m_fight.Seed(), kModeTwoPlayers, 0, 1};
  Fight a;
  Fight b;
  a.Begin(setup);
  b.Begin(setup);
  std::mt19937 rngA(17);
  std::mt19937 rngB(17);
  std::mt19937 rngView(17);
  int blows = 0;
  for (int i = 0; i < 600 && a.On(); ++i) {
    const FightInput input = RandomInput(rngA);
    a.Step(input);
    b.Step(RandomInput(rngB));
    for (const FightEvent& e : RandomInput(rngView).events) {
      const auto action = static_cast<PlayerAction>(e.value);
      if (e.kind == FightEventKind::Press) game.view.HandleActionDown(e.player, action);
      else game.view.HandleActionUp(e.player, action);
    }
    EXPECT_EQ(game.view.m_pending, input) << "tick " << i;
    game.window.Tick();
    ASSERT_EQ(a.Hash(), b.Hash()) << "tick " << i;
    ASSERT_EQ(game.view.m_fight.Hash(), a.Hash()) << "tick " << i;
    blows = 200 - a.Role(1).GetHp() - a.Role(2).GetHp();
  }
  EXPECT_GT(blows, 0);
}

TEST(FightValue, TheHashSeesEveryPartOfTheStateButWhatTheLastTickShowed) {
  Fight fight;
  fight.Begin(Demo(7));
  const FightState base = fight.Save();
  // A fixed value: the hash of a fixed fight's start must not depend on the
  // machine, the build or the pictures.
  EXPECT_EQ(HashFightState(base), 0xc5458968bdfd6861ULL) << std::hex << HashFightState(base);
  struct Change {
    const char* what;
    void (*apply)(FightState&);
  };
  const Change changes[] = {
      {"screen", [](FightState& s) { s.screen = kPhaseOver; }},
      {"mode", [](FightState& s) { s.mode = kModeVsComputer; }},
      {"pick", [](FightState& s) { s.name2 = 0; }},
      {"tick", [](FightState& s) { s.tick += 1; }},
      {"fighter 2 hp", [](FightState& s) { s.fighter2.hp -= 5; }},
      {"fighter 1 action", [](FightState& s) { s.fighter1.action = 12; }},
      {"fighter 1 strip", [](FightState& s) { s.fighter1.curStripIndex = 3; }},
      {"fighter 2 shown frame", [](FightState& s) { s.fighter2.shownFrame = 4; }},
      {"stage scroll", [](FightState& s) { s.stage.scrollX = 7; }},
      {"stage scene", [](FightState& s) { s.stage.scene = (s.stage.scene + 1) % 3; }},
      {"random", [](FightState& s) { s.random.Next(); }},
  };
  for (const Change& c : changes) {
    FightState changed = base;
    c.apply(changed);
    EXPECT_NE(HashFightState(changed), HashFightState(base)) << c.what;
  }
  // What the last tick's picture showed is written afresh by the next tick:
  // it is kept by Save and Restore, but no part of the hash.
  FightState shown = base;
  shown.shown = ShownState{-35, 40, 0, 1};
  EXPECT_EQ(HashFightState(shown), HashFightState(base));
  fight.Restore(shown);
  EXPECT_EQ(fight.Shown(), shown.shown);
  EXPECT_EQ(fight.Hash(), HashFightState(base));
}

TEST(FightValue, OnlyStatesWithinReachPassTheCheck) {
  Fight fight;
  fight.Begin(Demo(3));
  std::string why;
  EXPECT_TRUE(CheckFightState(fight.Save(), &why)) << why;
  for (int i = 0; i < 400; ++i) {
    fight.Step(FightInput{});
    ASSERT_TRUE(CheckFightState(fight.Save(), &why)) << "tick " << i << ": " << why;
  }
  struct Bad {
    const char* field;  // the start of the message
    void (*apply)(FightState&);
  };
  const Bad bad[] = {
      {"screen", [](FightState& s) { s.screen = 6; }},
      {"pick 1", [](FightState& s) { s.name1 = 2; }},
      {"pick 2", [](FightState& s) { s.name2 = -2; }},
      {"tick", [](FightState& s) { s.tick = -1; }},
      {"fighter health", [](FightState& s) { s.fighter2.hp = 101; }},
      {"fighter action", [](FightState& s) { s.fighter1.action = 24; }},
      {"fighter strips", [](FightState& s) { s.fighter1.strips = 2; }},
      {"fighter strip index", [](FightState& s) { s.fighter2.curStripIndex = 24; }},
      {"fighter frame delay", [](FightState& s) { s.fighter1.frameDelay = 0; }},
      {"fighter x", [](FightState& s) { s.fighter1.x = 2'000'000; }},
      {"stage scene", [](FightState& s) { s.stage.scene = 3; }},
      {"shown health 2", [](FightState& s) { s.shown.hp2 = -1; }},
      {"random source", [](FightState& s) {
         // A state whose taps are not three words apart.
         FightRandom broken;
         std::memset(static_cast<void*>(&broken), 0, sizeof broken);
         s.random = broken;
       }},
  };
  for (const Bad& b : bad) {
    FightState s = fight.Save();
    b.apply(s);
    why.clear();
    EXPECT_FALSE(CheckFightState(s, &why)) << b.field;
    EXPECT_EQ(why.rfind(b.field, 0), 0u) << b.field << ": " << why;
  }
}

}  // namespace
