#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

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

// Two-player fights with presses and releases chosen at random each tick.
void RandomInputs(CVantrokView& view, std::mt19937& rng) {
  std::uniform_int_distribution<int> roll(0, 9);
  for (int player : {1, 2}) {
    const int r = roll(rng);
    const auto action = static_cast<PlayerAction>(std::uniform_int_distribution<int>(0, 9)(rng));
    if (r < 3) view.HandleActionDown(player, action);
    else if (r < 5) view.HandleActionUp(player, action);
  }
}

class FightValue : public ::testing::Test {
 protected:
  void StartDemo(probe::Game& g, unsigned seed, const char* a = "Velmora", const char* b = "Zantho") {
    g.Start();
    g.view.m_random.Seed(seed);
    g.view.m_roleName1 = a;
    g.view.m_roleName2 = b;
    g.view.m_gameMode = CVantrokView::kModeDemo;
    g.view.SetupFight();
    g.view.m_gameState = CVantrokView::kStateFight;
  }
};

TEST_F(FightValue, SaveStepRestoreStepAgainGivesTheSameHashes) {
  probe::Game game;
  StartDemo(game, 3);
  CVantrokView& view = game.view;
  for (int i = 0; i < 40; ++i) view.StepFight();
  // From several points of the fight, including the first ticks of both
  // attacks and falls: run on, come back, run on again.
  for (int round = 0; round < 6; ++round) {
    const FightState saved = view.SaveFight();
    std::vector<std::uint64_t> first;
    for (int i = 0; i < 50; ++i) {
      view.StepFight();
      first.push_back(view.FightHash());
    }
    const FightState after = view.SaveFight();
    view.RestoreFight(saved);
    EXPECT_EQ(view.SaveFight(), saved);
    EXPECT_EQ(view.FightHash(), HashFightState(saved));
    for (int i = 0; i < 50; ++i) {
      view.StepFight();
      ASSERT_EQ(view.FightHash(), first[static_cast<std::size_t>(i)]) << "round " << round << " tick " << i;
    }
    EXPECT_EQ(view.SaveFight(), after);
  }
  EXPECT_NE(view.m_role1.GetHp() + view.m_role2.GetHp(), 200);  // blows were struck
}

TEST_F(FightValue, DrawnTicksAndTicksWithoutDrawingGiveTheSameFight) {
  for (unsigned seed : {2u}) {
    SCOPED_TRACE(seed);
    probe::Game drawn;
    StartDemo(drawn, seed, "Zantho", "Velmora");
    probe::Game quiet;
    StartDemo(quiet, seed, "Zantho", "Velmora");
    int ticks = 0;
    while (drawn.view.m_gameState == CVantrokView::kStateFight && ticks < 20000) {
      drawn.window.Tick();
      quiet.view.StepFight();
      ++ticks;
      ASSERT_EQ(drawn.view.SaveFight(), quiet.view.SaveFight()) << "tick " << ticks;
    }
    EXPECT_EQ(drawn.view.m_gameState, CVantrokView::kStateGameOver);
    EXPECT_EQ(drawn.window.MessageBoxes().size(), 1u);
    EXPECT_TRUE(quiet.window.MessageBoxes().empty());  // no box without drawing
  }
}

TEST_F(FightValue, AStateRestoredIntoAnotherViewGoesOnTheSame) {
  // The other view fights with the other picks: the restore binds the saved
  // fighters' strips and shows the strips they showed.
  probe::Game a;
  StartDemo(a, 11, "Velmora", "Zantho");
  probe::Game b;
  StartDemo(b, 99, "Zantho", "Zantho");
  for (int i = 0; i < 123; ++i) a.view.StepFight();
  b.view.RestoreFight(a.view.SaveFight());
  EXPECT_EQ(b.view.m_role1.GetName(), "Velmora");
  EXPECT_EQ(b.view.m_role1.GetCurStrip().GetName(), a.view.m_role1.GetCurStrip().GetName());
  EXPECT_EQ(b.view.m_role1.GetCurStrip().GetWidth(), a.view.m_role1.GetCurStrip().GetWidth());
  EXPECT_EQ(b.view.m_role2.GetCurStrip().GetFrameCount(), a.view.m_role2.GetCurStrip().GetFrameCount());
  for (int i = 0; i < 300; ++i) {
    a.window.Tick();
    b.window.Tick();
    ASSERT_EQ(a.view.FightHash(), b.view.FightHash()) << "tick " << i;
  }
}

TEST_F(FightValue, TwoPlayerInputsBetweenTicksKeepTheFightAFunctionOfThem) {
  probe::Game a;
  probe::Game b;
  for (probe::Game* g : {&a, &b}) {
    StartDemo(*g, 5);
    g->view.m_gameMode = CVantrokView::kModeTwoPlayers;
  }
  std::mt19937 rngA(17);
  std::mt19937 rngB(17);
  for (int i = 0; i < 600 && a.view.m_gameState == CVantrokView::kStateFight; ++i) {
    RandomInputs(a.view, rngA);
    RandomInputs(b.view, rngB);
    a.window.Tick();
    b.view.StepFight();
    ASSERT_EQ(a.view.FightHash(), b.view.FightHash()) << "tick " << i;
  }
}

TEST_F(FightValue, TheHashSeesEveryPartOfTheStateAndIsTheSameEverywhere) {
  probe::Game game;
  StartDemo(game, 7);
  const FightState base = game.view.SaveFight();
  // A fixed value: the hash of a fixed fight's start must not depend on the
  // machine, the build or the pictures.
  EXPECT_EQ(HashFightState(base), 0x4cb3bebd4418611cULL) << std::hex << HashFightState(base);
  struct Change {
    const char* what;
    void (*apply)(FightState&);
  };
  const Change changes[] = {
      {"screen", [](FightState& s) { s.screen = CVantrokView::kStateGameOver; }},
      {"mode", [](FightState& s) { s.mode = CVantrokView::kModeVsComputer; }},
      {"tick", [](FightState& s) { s.tick += 1; }},
      {"fighter 2 hp", [](FightState& s) { s.fighter2.hp -= 5; }},
      {"fighter 1 action", [](FightState& s) { s.fighter1.action = 12; }},
      {"fighter 1 strip", [](FightState& s) { s.fighter1.curStripIndex = 3; }},
      {"stage scroll", [](FightState& s) { s.stage.scrollX = 7; }},
      {"random", [](FightState& s) { s.random.Next(); }},
  };
  for (const Change& c : changes) {
    FightState changed = base;
    c.apply(changed);
    EXPECT_NE(HashFightState(changed), HashFightState(base)) << c.what;
  }
}

}  // namespace
