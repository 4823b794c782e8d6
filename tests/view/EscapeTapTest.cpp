// Esc ends a fight at the next tick; what the player does after it within
// that tick reaches the screens after the fight, in order, as it would had
// the tick come between.
#include <gtest/gtest.h>

#include <functional>

#include "match/ScreenProbe.h"

namespace {

TEST(EscapeTap, EventsAfterEscWithinOneTickReachTheScreensAfterTheFight) {
  struct Case {
    const char* what;
    std::function<void(probe::Game&)> withinTheTick;
    int state;           // after the tick
    int highlighted;     // the mode menu's entry, or -1
  };
  using V = CVantrokView;
  const Case cases[] = {
      {"a quick tap, as xdotool key Escape gives",
       [](probe::Game& g) {
         g.window.KeyDown(VK_ESCAPE);
         g.window.KeyUp(VK_ESCAPE);
       },
       V::kStateModeMenu, -1},
      {"Esc held past the tick stays on the game-over screen",
       [](probe::Game& g) { g.window.KeyDown(VK_ESCAPE); }, V::kStateGameOver, -1},
      {"a held walk's repeats are no fresh press",
       [](probe::Game& g) {
         g.window.KeyDown(VK_ESCAPE);
         g.window.KeyDown('D', KF_REPEAT);
         g.window.KeyDown('D', KF_REPEAT);
       },
       V::kStateGameOver, -1},
      {"the tap's release leaves, the next press moves the menu",
       [](probe::Game& g) {
         g.window.KeyDown(VK_ESCAPE);
         g.window.KeyUp(VK_ESCAPE);
         g.window.KeyDown(VK_DOWN);
       },
       V::kStateModeMenu, 0},
      {"P after Esc pauses no fight that is ending",
       [](probe::Game& g) {
         g.window.KeyDown(VK_ESCAPE);
         g.window.KeyDown('P');
       },
       V::kStateModeMenu, -1},
      {"a pad's choice after Esc leaves the game-over screen",
       [](probe::Game& g) {
         g.window.KeyDown(VK_ESCAPE);
         input::PadOutput choose;
         choose.kind = input::PadOutput::Menu;
         choose.menu = input::MenuInput::Choose;
         g.view.HandlePadOutputs({choose});
       },
       V::kStateModeMenu, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    probe::Game game;
    game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
    game.window.KeyDown('D');  // player 1 walks, and holds on
    game.window.Tick();
    c.withinTheTick(game);
    EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateFight) << "nothing leaves the fight before its tick";
    game.window.Tick();
    EXPECT_EQ(game.view.m_gameState, c.state);
    EXPECT_FALSE(game.view.IsPaused());
    EXPECT_EQ(game.view.HighlightedEntry(), c.highlighted);
  }
}

TEST(EscapeTap, ASlowTapAndTheFightsOwnKeysAreAsBefore) {
  probe::Game game;
  game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
  // Keys before Esc in the tick are the fight's.
  game.window.KeyDown('D');
  game.window.KeyDown(VK_ESCAPE);
  FightInput expected;
  expected.Press(1, PlayerAction::MoveRight);
  expected.Escape();
  EXPECT_EQ(game.view.m_pending, expected);
  game.window.Tick();
  EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateGameOver);
  EXPECT_TRUE(game.view.m_fight.Role(1).GetRightPressed());
  // The release a tick later leaves, as it always did.
  game.window.KeyUp(VK_ESCAPE);
  EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateModeMenu);

  // Keys held back by an Esc that a new fight overtook go nowhere.
  game.NewFight(CVantrokView::kModeTwoPlayers);
  game.window.KeyDown(VK_ESCAPE);
  game.window.KeyUp(VK_ESCAPE);
  game.NewFight(CVantrokView::kModeTwoPlayers);
  game.window.Tick();
  EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateFight);
}

}  // namespace
