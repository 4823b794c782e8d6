#include <gtest/gtest.h>

#include "match/ScreenProbe.h"

namespace {

constexpr UINT kF2 = VK_F1 + 1;
const CRect kStageBelowHud(0, 100, 750, 450);

TEST(HitBoxView, F2ShowsBodyBoxesInBlueAndAttackBoxesInRedOfTheShownFrames) {
  probe::Game game;
  game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
  HeadlessWindow& w = game.window;
  CVantrokView& v = game.view;
  w.Tick();
  EXPECT_EQ(probe::CountColour(w, kStageBelowHud, probe::kBlue), 0);

  w.KeyDown(kF2);
  w.KeyUp(kF2);
  EXPECT_TRUE(v.m_showHitBoxes);
  w.Tick();
  // Standing, both fighters show their body boxes, inside the frames they show.
  for (const CMyRole* role : {&v.m_fight.MutableRole(1), &v.m_fight.MutableRole(2)}) {
    const CPoint at = role->GetShownCorner();
    const assets::StripGeometry strip = role->GetCurStrip();
    const CRect frame(at.x, at.y, at.x + strip.width, at.y + strip.height);
    EXPECT_GT(probe::CountColour(w, frame, probe::kBlue), 40);
  }
  EXPECT_EQ(probe::CountColour(w, kStageBelowHud, probe::kRed), 0);  // nobody attacks

  // Velmora's kick: its attack box shows on the frames that strike.
  v.m_fight.MutableRole(1).SetX(400);
  v.HandleActionDown(1, PlayerAction::Attack1);
  int redFrames = 0;
  for (int i = 0; i < 40; ++i) {
    w.Tick();
    redFrames += probe::CountColour(w, kStageBelowHud, probe::kRed) > 0;
  }
  EXPECT_GT(redFrames, 0);
  EXPECT_LT(redFrames, 40);

  // The menu item and F2 toggle the same view; off again, nothing is drawn.
  v.OnToggleHitBoxes();
  w.Tick();
  EXPECT_EQ(probe::CountColour(w, kStageBelowHud, probe::kBlue), 0);
}

TEST(HitBoxView, F2StillCountsAsAnyKeyOnTheGameOverScreen) {
  probe::Game game;
  game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
  game.view.m_gameState = CVantrokView::kStateGameOver;
  game.window.KeyDown(kF2);
  EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateModeMenu);
  EXPECT_TRUE(game.view.m_showHitBoxes);
}

}  // namespace
