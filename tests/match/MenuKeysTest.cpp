// The mode menu and the fighter picks without a mouse: keys and pads.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "input/PadRig.h"
#include "match/ScreenProbe.h"

namespace {

using input::PadButton;
using probe::CountColour;

constexpr std::array<CRect, 4> kModeEntries = {CRect(300, 100, 500, 150), CRect(300, 180, 500, 230),
                                               CRect(300, 260, 500, 310), CRect(300, 340, 500, 390)};
constexpr std::array<CRect, 2> kNames = {CRect(200, 256, 300, 284), CRect(455, 256, 545, 284)};

// Whether the view holds a press for the fight's next tick (releases of the
// key or button that started the fight do nothing there).
bool PressQueued(const CVantrokView& view) {
  for (const FightEvent& e : view.m_pending.events) {
    if (e.kind == FightEventKind::Press) return true;
  }
  return false;
}

// Which entry of the screen showing is green after a tick (-1 none), each
// entry in one colour.
int Green(probe::Game& game) {
  game.window.Tick();
  const bool menu = game.view.m_gameState == CVantrokView::kStateModeMenu;
  int green = -1;
  const int count = menu ? 4 : 2;
  for (int i = 0; i < count; ++i) {
    const CRect box = menu ? kModeEntries[i] : kNames[i];
    const bool g = CountColour(game.window, box, probe::kGreen) > 0;
    EXPECT_NE(g, CountColour(game.window, box, probe::kRed) > 0) << i;
    if (g) green = i;
  }
  return green;
}

struct Path {
  const char* name;
  std::vector<UINT> keys;  // pressed and released one after another
  int mode;
  const char* fighter1;
  const char* fighter2;
};

TEST(MenuKeys, KeysAloneGoFromTheModeMenuIntoEachModesFight) {
  const Path paths[] = {
      {"arrows and Enter",
       {VK_DOWN, VK_RETURN, VK_RIGHT, VK_RETURN, VK_LEFT, VK_RETURN},
       CVantrokView::kModeVsComputer,
       "Zantho",
       "Zantho"},
      {"WSAD, Space and J",
       {'S', 'S', VK_SPACE, 'D', 'D', VK_SPACE, 'A', 'J'},
       CVantrokView::kModeTwoPlayers,
       "Velmora",
       "Zantho"},
      {"up wraps round, J",
       {'W', 'W', 'J', 'J', 'A', VK_SPACE},
       CVantrokView::kModeDemo,
       "Velmora",
       "Zantho"},
      {"up from nothing: training",
       {'W', VK_RETURN, VK_RETURN, 'D', VK_RETURN},
       CVantrokView::kModeTraining,
       "Velmora",
       "Zantho"},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    probe::Game game;
    game.Start();
    game.window.MouseMove(CPoint(10, 10));  // over no entry
    for (UINT vk : path.keys) {
      game.window.KeyDown(vk);
      game.window.KeyUp(vk);
    }
    EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateFight);
    EXPECT_EQ(game.view.m_gameMode, path.mode);
    EXPECT_EQ(game.view.m_roleName1, path.fighter1);
    EXPECT_EQ(game.view.m_roleName2, path.fighter2);
    // Nobody attacked on the way in (J is player 1's first attack): no press
    // waits for the fight's first tick.
    EXPECT_FALSE(PressQueued(game.view));
    game.window.Tick();
    if (path.mode != CVantrokView::kModeDemo) {
      EXPECT_EQ(game.view.m_fight.Role(1).GetAction(), "站立L");
    }
  }
}

TEST(MenuKeys, APadAloneGoesFromTheModeMenuIntoEachModesFight) {
  struct PadPath {
    std::vector<PadButton> taps;  // Up/Down/Left/Right taps as the stick, the rest as buttons
    int mode;
    const char* fighter1;
    const char* fighter2;
  };
  const PadPath paths[] = {
      {{PadButton::Down, PadButton::A, PadButton::A, PadButton::Right, PadButton::A},
       CVantrokView::kModeVsComputer,
       "Velmora",
       "Zantho"},
      {{PadButton::Up, PadButton::Up, PadButton::Up, PadButton::A, PadButton::Left, PadButton::Start,
        PadButton::A},
       CVantrokView::kModeTwoPlayers,
       "Zantho",
       "Velmora"},
      {{PadButton::Up, PadButton::Up, PadButton::Start, PadButton::Right, PadButton::Right, PadButton::A,
        PadButton::Right, PadButton::Start},
       CVantrokView::kModeDemo,
       "Velmora",
       "Zantho"},
      {{PadButton::Up, PadButton::A, PadButton::A, PadButton::Right, PadButton::A},
       CVantrokView::kModeTraining,
       "Velmora",
       "Zantho"},
  };
  for (bool stick : {false, true}) {
    for (const PadPath& path : paths) {
      SCOPED_TRACE(testing::Message() << "mode " << path.mode << (stick ? " stick" : " D-pad"));
      padrig::Rig rig;
      rig.game.Start();
      const int pad = rig.pads.Plug();
      rig.Poll();
      for (PadButton b : path.taps) {
        const bool direction = b == PadButton::Up || b == PadButton::Down || b == PadButton::Left ||
                               b == PadButton::Right;
        if (stick && direction) {
          const int x = b == PadButton::Left ? -30000 : b == PadButton::Right ? 30000 : 0;
          const int y = b == PadButton::Up ? -30000 : b == PadButton::Down ? 30000 : 0;
          rig.pads.SetStick(pad, x, y);
          rig.Poll();
          rig.pads.SetStick(pad, 0, 0);
          rig.Poll();
        } else {
          rig.Tap(pad, b);
        }
      }
      EXPECT_EQ(rig.game.view.m_gameState, CVantrokView::kStateFight);
      EXPECT_EQ(rig.game.view.m_gameMode, path.mode);
      EXPECT_EQ(rig.game.view.m_roleName1, path.fighter1);
      EXPECT_EQ(rig.game.view.m_roleName2, path.fighter2);
      // The A that chose the second fighter is no blow (A is attack 4).
      EXPECT_FALSE(PressQueued(rig.game.view));
      rig.game.window.Tick();
      if (path.mode != CVantrokView::kModeDemo) {
        EXPECT_EQ(rig.game.view.m_fight.Role(1).GetAction(), "站立L");
      }
    }
  }
}

TEST(MenuKeys, TheHighlightFollowsWhicheverMovedLastInTheHoverGreen) {
  probe::Game game;
  game.Start();
  EXPECT_EQ(Green(game), -1);
  struct Step {
    UINT key;  // 0: the mouse moves to `mouse`
    CPoint mouse;
    int green;
  };
  const Step menu[] = {
      {VK_DOWN, {}, 0},   {VK_DOWN, {}, 1},  {'S', {}, 2}, {VK_DOWN, {}, 3}, {VK_DOWN, {}, 0},
      {VK_UP, {}, 3},     {'W', {}, 2},
      {VK_LEFT, {}, 2},   {'D', {}, 2},                     // sideways keys do nothing here
      {0, {400, 280}, 2}, {0, {10, 10}, -1},                // the mouse takes over
      {VK_UP, {}, 3},                                       // from nothing: up gives the last entry
      {0, {400, 120}, 0}, {VK_DOWN, {}, 1},                 // keys go on from the hovered entry
  };
  for (const Step& s : menu) {
    if (s.key) {
      game.window.KeyDown(s.key);
      game.window.KeyUp(s.key);
    } else {
      game.window.MouseMove(s.mouse);
    }
    EXPECT_EQ(Green(game), s.green) << s.key << " " << s.mouse.x << "," << s.mouse.y;
  }
  // Enter chooses the highlighted entry: the two-player game, and the pick
  // screen starts on its first fighter.
  game.window.KeyDown(VK_RETURN);
  EXPECT_EQ(game.view.m_gameState, CVantrokView::kStatePick1);
  EXPECT_EQ(game.view.m_gameMode, CVantrokView::kModeTwoPlayers);
  EXPECT_EQ(Green(game), 0);
  // Held, it chooses no more.
  game.window.KeyDown(VK_RETURN, KF_REPEAT);
  EXPECT_EQ(game.view.m_gameState, CVantrokView::kStatePick1);
  game.window.KeyUp(VK_RETURN);
  for (auto [key, green] :
       {std::pair<UINT, int>(VK_RIGHT, 1), {VK_RIGHT, 0}, {'A', 1}, {VK_UP, 1}, {'S', 1}}) {
    game.window.KeyDown(key);
    EXPECT_EQ(Green(game), green) << key;
  }
  // With the mouse over no fighter, Enter chooses nothing.
  game.window.MouseMove(CPoint(10, 10));
  game.window.KeyDown(VK_SPACE);
  EXPECT_EQ(game.view.m_gameState, CVantrokView::kStatePick1);
  // Chosen with the mouse hovering: as a click on the hovered fighter.
  game.window.MouseMove(CPoint(470, 200));
  game.window.KeyDown('J');
  EXPECT_EQ(game.view.m_gameState, CVantrokView::kStatePick2);
  EXPECT_EQ(game.view.m_roleName1, "Zantho");
  EXPECT_EQ(Green(game), 1);  // still the mouse's highlight
}

TEST(MenuKeys, AKeyLeavingTheGameOverScreenChoosesNothingOnTheMenu) {
  probe::Game game;
  game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
  game.view.m_menuKeysOwnHighlight = true;
  game.view.m_menuChoice = 0;
  game.window.KeyDown(VK_ESCAPE);
  game.window.Tick();
  ASSERT_EQ(game.view.m_gameState, CVantrokView::kStateGameOver);
  game.window.KeyDown(VK_RETURN);
  EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateModeMenu);
  game.window.KeyUp(VK_RETURN);
  EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateModeMenu);
  // In the fight the menu keys are the fighters' keys, nothing more.
  game.NewFight(CVantrokView::kModeTwoPlayers);
  for (UINT vk : {VK_RETURN, VK_SPACE, VK_DOWN}) game.window.KeyDown(vk);
  EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateFight);
  game.window.Tick();
  EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateFight);
  EXPECT_EQ(game.view.m_fight.Role(2).GetAction(), "防御R");
}

TEST(MenuKeys, APadsChoiceClosesTheGameOverBoxThenLeavesTheScreen) {
  padrig::Rig rig;
  rig.game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
  const int pad = rig.pads.Plug();
  rig.Poll();
  rig.game.view.m_menuKeysOwnHighlight = true;
  rig.game.view.m_menuChoice = 0;
  int whileOpen = -1;
  rig.game.window.SetWhileMessageBoxOpen([&] {
    rig.Tap(pad, PadButton::A);
    whileOpen = rig.game.view.m_gameState;
  });
  rig.game.Role(2).SetHp(0);
  rig.game.window.Tick();
  ASSERT_EQ(rig.game.window.MessageBoxes().size(), 1u);
  EXPECT_EQ(whileOpen, CVantrokView::kStateGameOver);
  EXPECT_EQ(rig.game.window.BoxesClosed(), 1) << "A closes the box, as its OK button does";
  EXPECT_EQ(rig.game.view.m_gameState, CVantrokView::kStateGameOver);
  rig.Tap(pad, PadButton::B);  // not a choice
  EXPECT_EQ(rig.game.view.m_gameState, CVantrokView::kStateGameOver);
  rig.Tap(pad, PadButton::Start);
  EXPECT_EQ(rig.game.view.m_gameState, CVantrokView::kStateModeMenu);  // and chose nothing there
}

}  // namespace

namespace {

TEST(MenuKeys, AChoiceWithNothingHighlightedHighlightsTheFirstEntry) {
  for (UINT vk : {UINT(VK_RETURN), UINT(VK_SPACE), UINT('J')}) {
    SCOPED_TRACE(vk);
    probe::Game game;
    game.Start();
    game.window.MouseMove(CPoint(10, 10));  // the mouse over no entry
    ASSERT_EQ(Green(game), -1);
    game.window.KeyDown(vk);
    game.window.KeyUp(vk);
    EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateModeMenu) << "nothing chosen yet";
    EXPECT_EQ(Green(game), 0);
    game.window.KeyDown(vk);
    game.window.KeyUp(vk);
    EXPECT_EQ(game.view.m_gameState, CVantrokView::kStatePick1) << "the second press chooses it";
  }
}

}  // namespace
