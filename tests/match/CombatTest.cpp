#include <gtest/gtest.h>

#include "platform/HeadlessWindow.h"
#include "support/TempDir.h"
#include "view/VantrokView.h"

namespace {

// A view in a fight, without art (geometry comes from the catalogue), in
// two-player mode so no computer moves interfere.
class FightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view.OnInitialUpdate();
    window.Paint();  // splash, inline
    view.m_gameMode = CVantrokView::kModeTwoPlayers;
    view.m_roleName1 = "Velmora";
    view.m_roleName2 = "Zantho";
    view.SetupFight();
    view.m_gameState = CVantrokView::kStateFight;
  }
  // Sets a fighter's action outright, from standing.
  static void Act(CMyRole& role, const char* action) {
    role.SetAction(role.IsLeft() ? "站立L" : "站立R");
    role.SetAction(action);
  }

  testdir::ScratchDir dir;
  HeadlessWindow window;
  CVantrokView view{&window};
};

TEST_F(FightTest, SetupPlacesBothFightersWithTheirPickedStrips) {
  EXPECT_EQ(view.m_role1.GetX(), 150);
  EXPECT_EQ(view.m_role2.GetX(), 600);
  EXPECT_TRUE(view.m_role1.IsLeft());
  EXPECT_FALSE(view.m_role2.IsLeft());
  EXPECT_EQ(view.m_role2.GetAction(), "站立R");
  EXPECT_GE(view.m_backgrounds[0].GetScene(), 0);
  EXPECT_LE(view.m_backgrounds[0].GetScene(), 2);
  Act(view.m_role1, "攻击2L");
  Act(view.m_role2, "攻击2R");
  window.Tick();
  EXPECT_EQ(view.m_role1.GetCurStrip().GetWidth(), 126);
  EXPECT_EQ(view.m_role1.GetCurStrip().GetFrameCount(), 34);
  EXPECT_EQ(view.m_role2.GetCurStrip().GetWidth(), 92);
  EXPECT_EQ(view.m_role2.GetCurStrip().GetFrameCount(), 8);

  // The same fighter twice: same strips, opposite sides.
  view.m_roleName1 = "Zantho";
  view.SetupFight();
  EXPECT_EQ(view.m_role1.GetName(), "Zantho");
  EXPECT_EQ(view.m_role1.GetX(), 150);
  EXPECT_EQ(view.m_role1.GetHp(), 100);
  EXPECT_EQ(view.m_role1.GetStripForAction().GetBitmap(), view.m_images[34].GetBitmap());
  EXPECT_EQ(view.m_role2.GetStripForAction().GetBitmap(), view.m_images[35].GetBitmap());
}

TEST_F(FightTest, FightersTurnWhenTheyCross) {
  window.Tick();  // both drew their stand: body widths known (78 and 64)
  CMyRole& a = view.m_role1;
  CMyRole& b = view.m_role2;
  // Fighter 1 on the right with its left edge at 300, fighter 2 on the left at 320.
  a.SetLeft(FALSE);
  a.SetX(300 + a.GetBodyWidth());
  b.SetLeft(TRUE);
  b.SetX(320);
  view.UpdateFacing();
  EXPECT_TRUE(a.IsLeft());
  EXPECT_EQ(a.GetX(), 300);
  EXPECT_FALSE(b.IsLeft());
  EXPECT_EQ(b.GetX(), 320 + b.GetBodyWidth());

  // Equal left edges never swap.
  a.SetLeft(FALSE);
  a.SetX(400 + a.GetBodyWidth());
  b.SetLeft(TRUE);
  b.SetX(400);
  view.UpdateFacing();
  EXPECT_FALSE(a.IsLeft());
  EXPECT_TRUE(b.IsLeft());
}

TEST_F(FightTest, ScrollingAtTheEdges) {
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
    view.m_role1.SetX(c.x1);
    view.m_role2.SetX(c.x2);
    Act(view.m_role1, c.action1);
    Act(view.m_role2, c.action2);
    view.m_backgrounds[0].SetScrollX(c.scrollBefore);
    view.ScrollAtEdges();
    EXPECT_EQ(view.m_backgrounds[0].GetScrollX(), c.scrollAfter) << c.what;
    EXPECT_EQ(view.m_role1.GetX(), c.x1After) << c.what;
    EXPECT_EQ(view.m_role2.GetX(), c.x2After) << c.what;
  }
}

TEST_F(FightTest, OneGameOverBoxPerFightAndTheFightGoesOn) {
  int nestedTicks = 0;
  window.SetWhileMessageBoxOpen([&] {
    EXPECT_EQ(view.m_gameState, CVantrokView::kStateGameOver);
    window.Ticks(5);  // ticks run while the box is open
    nestedTicks += 5;
  });
  view.m_role1.SetHp(0);
  view.m_role2.SetHp(0);  // both at once: still one box
  window.Tick();
  window.Ticks(10);
  EXPECT_EQ(window.MessageBoxes(), std::vector<std::string>{"Game Over!!!"});
  EXPECT_EQ(nestedTicks, 5);
  EXPECT_EQ(view.m_gameState, CVantrokView::kStateGameOver);
  // Behind the overlay the fighters still move.
  Act(view.m_role1, "前进L");
  const int x = view.m_role1.GetX();
  window.Tick();
  EXPECT_EQ(view.m_role1.GetX(), x + 7);

  // Escape-style game over (state already 5) shows no box.
  view.SetupFight();
  view.m_gameState = CVantrokView::kStateGameOver;
  view.m_role2.SetHp(0);
  window.Ticks(3);
  EXPECT_EQ(window.MessageBoxes().size(), 1u);
}

}  // namespace
