#include <gtest/gtest.h>

#include "match/Fight.h"
#include "match/ScreenProbe.h"

namespace {

// Sets a fighter's action outright, from standing.
void Act(CMyRole& role, const char* action) {
  role.SetAction(role.IsLeft() ? "站立L" : "站立R");
  role.SetAction(action);
}

// A fight without a window, in two-player mode so no computer moves
// interfere.
class FightRules : public ::testing::Test {
 protected:
  void SetUp() override { fight.Begin(FightSetup{5, kModeTwoPlayers, 0, 1}); }
  CMyRole& Role(int player) { return fight.MutableRole(player); }

  Fight fight;
  const FightInput none;
};

TEST_F(FightRules, BeginPlacesBothFightersWithTheirPickedStrips) {
  EXPECT_EQ(fight.Role(1).GetX(), 150);
  EXPECT_EQ(fight.Role(2).GetX(), 600);
  EXPECT_TRUE(fight.Role(1).IsLeft());
  EXPECT_FALSE(fight.Role(2).IsLeft());
  EXPECT_EQ(fight.Role(1).GetName(), "Velmora");
  EXPECT_EQ(fight.Role(2).GetName(), "Zantho");
  EXPECT_EQ(fight.Role(2).GetAction(), "站立R");
  EXPECT_EQ(fight.Phase(), kPhaseFight);
  EXPECT_GE(fight.Stage().scene, 0);
  EXPECT_LE(fight.Stage().scene, 2);
  Act(Role(1), "攻击2L");
  Act(Role(2), "攻击2R");
  fight.Step(none);
  EXPECT_EQ(fight.Role(1).GetCurStrip().width, 126);
  EXPECT_EQ(fight.Role(1).GetCurStrip().frames, 34);
  EXPECT_EQ(fight.Role(2).GetCurStrip().width, 92);
  EXPECT_EQ(fight.Role(2).GetCurStrip().frames, 8);

  // The same fighter twice: same strips, opposite sides, and nothing of the
  // last fight carried over.
  Role(1).SetHp(40);
  fight.Begin(FightSetup{5, kModeTwoPlayers, 1, 1});
  EXPECT_EQ(fight.Role(1).GetName(), "Zantho");
  EXPECT_EQ(fight.Role(1).GetX(), 150);
  EXPECT_EQ(fight.Role(1).GetHp(), 100);
  EXPECT_EQ(fight.Role(1).GetStripSet(), 1);
  EXPECT_EQ(fight.Role(2).GetStripSet(), 1);
  EXPECT_EQ(fight.Role(1).GetCurStripIndex(), -1);  // nothing shown before the first tick
  EXPECT_EQ(fight.Tick(), 0);
  fight.Step(none);
  EXPECT_EQ(fight.Role(1).GetCurStripSet(), 1);
  EXPECT_EQ(fight.Role(1).GetCurStripIndex(), 10);  // 站立L
  EXPECT_EQ(fight.Role(2).GetCurStripIndex(), 11);  // 站立R
  EXPECT_EQ(fight.Role(1).GetBodyWidth(), 64);

  // A scene given by the set-up is the scene; the seed's draw is made anyway.
  Fight drawn;
  drawn.Begin(FightSetup{5, kModeTwoPlayers, 0, 1});
  Fight given;
  given.Begin(FightSetup{5, kModeTwoPlayers, 0, 1, (drawn.Stage().scene + 1) % 3});
  EXPECT_EQ(given.Stage().scene, (drawn.Stage().scene + 1) % 3);
  EXPECT_EQ(given.Random(), drawn.Random());
}

TEST_F(FightRules, FightersTurnWhenTheyCross) {
  fight.Step(none);  // both drew their stand: body widths known (78 and 64)
  CMyRole& a = Role(1);
  CMyRole& b = Role(2);
  // Fighter 1 on the right with its left edge at 300, fighter 2 on the left at 320.
  a.SetLeft(FALSE);
  a.SetX(300 + a.GetBodyWidth());
  b.SetLeft(TRUE);
  b.SetX(320);
  fight.UpdateFacing();
  EXPECT_TRUE(a.IsLeft());
  EXPECT_EQ(a.GetX(), 300);
  EXPECT_FALSE(b.IsLeft());
  EXPECT_EQ(b.GetX(), 320 + b.GetBodyWidth());

  // Equal left edges never swap.
  a.SetLeft(FALSE);
  a.SetX(400 + a.GetBodyWidth());
  b.SetLeft(TRUE);
  b.SetX(400);
  fight.UpdateFacing();
  EXPECT_FALSE(a.IsLeft());
  EXPECT_TRUE(b.IsLeft());
}

TEST_F(FightRules, ScrollingAtTheEdges) {
  struct Case {
    const char* what;
    int x1, x2;
    const char* action1;
    const char* action2;
    int scrollBefore, scrollAfter, x1After, x2After;
  } cases[] = {
      {"walking back at the left edge", 100, 400, "后退L", "站立R", -50, -57, 100, 407},
      {"pan reaches its end", 100, 400, "后退L", "站立R", -93, -100, 100, 400},
      {"standing never pans", 100, 400, "站立L", "站立R", 0, 0, 100, 400},
      {"right edge pans the other way", 300, 650, "站立L", "后退R", 10, 17, 293, 650},
      {"both at opposite edges", 100, 650, "后退L", "后退R", 0, 0, 100, 650},
  };
  for (const Case& c : cases) {
    FightState s = fight.Save();
    s.stage.scrollX = c.scrollBefore;
    fight.Restore(s);
    Role(1).SetX(c.x1);
    Role(2).SetX(c.x2);
    Act(Role(1), c.action1);
    Act(Role(2), c.action2);
    fight.ScrollAtEdges();
    EXPECT_EQ(fight.Stage().scrollX, c.scrollAfter) << c.what;
    EXPECT_EQ(fight.Role(1).GetX(), c.x1After) << c.what;
    EXPECT_EQ(fight.Role(2).GetX(), c.x2After) << c.what;
  }
}

TEST_F(FightRules, AKnockOutEndsTheFightOnceAndTheStageMovesOn) {
  Role(1).SetHp(0);
  Role(2).SetHp(0);  // both at once: still one end
  const FightOutcome first = fight.Step(none);
  EXPECT_EQ(first.end, FightEnd::Knockout);
  EXPECT_EQ(first.tick, 1);
  EXPECT_EQ(fight.Shown().over, 0);  // the tick's picture still shows the fight on
  EXPECT_EQ(fight.Phase(), kPhaseOver);
  EXPECT_TRUE(fight.Running());
  EXPECT_FALSE(fight.On());
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(fight.Step(none)) << i;
  EXPECT_EQ(fight.Shown().over, 1);
  // Behind the overlay the fighters still move, but take no presses.
  Act(Role(1), "前进L");
  const int x = fight.Role(1).GetX();
  FightInput press;
  press.Press(1, PlayerAction::Jump);
  fight.Step(press);
  EXPECT_EQ(fight.Role(1).GetX(), x + CMyRole::kWalkStep);
  EXPECT_EQ(fight.Role(1).GetAction(), "前进L");
  EXPECT_EQ(fight.Tick(), 12);

  // Esc ends a fight that is on, once; after it a knock-out ends nothing.
  FightInput esc;
  esc.Escape();
  Fight escaped;
  escaped.Begin(FightSetup{5, kModeTwoPlayers, 0, 1});
  const FightOutcome byEsc = escaped.Step(esc);
  EXPECT_EQ(byEsc.end, FightEnd::Escape);
  EXPECT_EQ(byEsc.tick, 0);  // before the tick
  escaped.MutableRole(2).SetHp(0);
  EXPECT_FALSE(escaped.Step(esc));
  EXPECT_EQ(escaped.Phase(), kPhaseOver);
}

TEST(FightEnds, TheStartCommandLeavesAndNothingMovesAfter) {
  Fight fight;
  fight.Begin(FightSetup{3, kModeDemo, 0, 1});
  FightInput restart;
  restart.Restart();
  const FightOutcome left = fight.Apply(restart);
  EXPECT_EQ(left.end, FightEnd::Restart);
  EXPECT_EQ(fight.Phase(), kPhaseLeft);
  EXPECT_FALSE(fight.Running());
  const FightState after = fight.Save();
  EXPECT_FALSE(fight.Step(FightInput{}));
  EXPECT_EQ(fight.Save(), after);
}

// The window's side: one "Game Over!!!" box per fight, opened by the tick
// that ends it, while later ticks (nested in the box) go on.
TEST(FightView, OneGameOverBoxPerFightAndTheFightGoesOn) {
  probe::Game game;
  game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
  HeadlessWindow& window = game.window;
  CVantrokView& view = game.view;
  int nestedTicks = 0;
  window.SetWhileMessageBoxOpen([&] {
    EXPECT_EQ(view.m_gameState, CVantrokView::kStateGameOver);
    window.Ticks(5);  // ticks run while the box is open
    nestedTicks += 5;
  });
  game.Role(1).SetHp(0);
  game.Role(2).SetHp(0);  // both at once: still one box
  window.Tick();
  window.Ticks(10);
  EXPECT_EQ(window.MessageBoxes(), std::vector<std::string>{"Game Over!!!"});
  EXPECT_EQ(nestedTicks, 5);
  EXPECT_EQ(view.m_gameState, CVantrokView::kStateGameOver);
  // Behind the overlay the fighters still move.
  Act(game.Role(1), "前进L");
  const int x = view.m_fight.Role(1).GetX();
  window.Tick();
  EXPECT_EQ(view.m_fight.Role(1).GetX(), x + 7);

  // A fight ended with Esc shows no box, whatever happens after.
  game.NewFight(CVantrokView::kModeTwoPlayers);
  window.KeyDown(VK_ESCAPE);
  window.Tick();
  EXPECT_EQ(view.m_gameState, CVantrokView::kStateGameOver);
  game.Role(2).SetHp(0);
  window.Ticks(3);
  EXPECT_EQ(window.MessageBoxes().size(), 1u);
}

}  // namespace
