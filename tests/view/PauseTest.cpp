#include <gtest/gtest.h>

#include "match/ScreenProbe.h"
#include "platform/CmdUI.h"

namespace {

// Stands in for a menu item and keeps the last state the view gave it. Both flags carry over from
// one update to the next, so a change shows only if the view makes the call.
class RecordingUI : public CCmdUI {
 public:
  void SetText(const CString&) override {}
  void SetCheck(int check) override { checked = check != 0; }
  void Enable(BOOL enable) override { enabled = enable != FALSE; }
  bool checked = false;
  bool enabled = true;
};

// Two players in a fight, player 1 walking right.
class PauseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
    game.window.KeyDown('D');
    game.window.Ticks(3);
  }
  probe::Game game;
  // Both references bind to members of game, so game has to stay declared above them.
  CVantrokView& view = game.view;
  HeadlessWindow& window = game.window;
};

TEST_F(PauseTest, TicksDoNotAdvanceAPausedFightAndTheSameKeyResumes) {
  for (UINT key : {UINT('P'), VK_PAUSE}) {
    SCOPED_TRACE(key);
    window.KeyDown('D', KF_REPEAT);  // the walk goes on as the key is held
    window.Tick();
    const int x = view.m_fight.MutableRole(1).GetX();
    window.KeyDown(key);
    window.KeyUp(key);
    ASSERT_TRUE(view.IsPaused());
    // Counted after the key press, because the press itself already puts up the dimmed picture.
    const int presents = window.Presents();
    window.Ticks(30);
    EXPECT_EQ(view.m_fight.MutableRole(1).GetX(), x);
    EXPECT_EQ(window.Presents(), presents) << "a paused fight is not drawn again";
    window.Paint();  // a paint the window system asks for shows it as it stands
    EXPECT_EQ(view.m_fight.MutableRole(1).GetX(), x);

    window.KeyDown(key);
    window.KeyUp(key);
    EXPECT_FALSE(view.IsPaused());
    window.Ticks(3);
    EXPECT_GT(view.m_fight.MutableRole(1).GetX(), x) << "the walk goes on after the pause";
  }
}

TEST_F(PauseTest, PausedFightShowsDimmedUnderThePauseText) {
  const std::uint32_t before = window.PixelAt(20, 20);
  window.KeyDown('P');
  // One shift halves all three channels, and the mask clears the bit that slides in from the
  // channel above: 0x0101FF shifts to 0x0080FF and is masked to 0x00007F.
  EXPECT_EQ(window.PixelAt(20, 20), (before >> 1) & 0x7F7F7F);
  const CRect words = probe::ColourBounds(window, CRect(0, 0, 750, 450), 0xFFFFFF);
  ASSERT_FALSE(words.IsRectEmpty()) << "no pause text";
  // The text has to lie in the middle third both ways: 250 to 500 of 750 across, 150 to 300 of 450
  // down.
  EXPECT_GT(words.left, 250);
  EXPECT_LT(words.right, 500);
  EXPECT_GT(words.top, 150);
  EXPECT_LT(words.bottom, 300);
}

TEST_F(PauseTest, KeysWhilePaused) {
  window.KeyDown('P');
  window.KeyUp('P');
  // A held pause key's repeats do not resume.
  window.KeyDown('P');
  window.KeyDown('P', KF_REPEAT);
  window.KeyDown('P', KF_REPEAT);
  window.KeyUp('P');
  window.KeyDown('P');
  window.KeyUp('P');
  ASSERT_TRUE(view.IsPaused()) << "press, repeats, press: paused again";

  // A press is dropped; a release waits for the next tick, so that the
  // fighter does not walk on after the pause.
  window.KeyDown('J');
  view.HandleActionDown(1, PlayerAction::Attack2);
  window.KeyUp('D');
  // Only the release of D may be queued; neither J nor player 2's attack, handed straight to the
  // view, leaves an entry.
  FightInput expected;
  expected.Release(1, PlayerAction::MoveRight);
  EXPECT_EQ(view.m_pending, expected);
  const FightState held = view.m_fight.Save();
  window.Tick();
  EXPECT_EQ(view.m_fight.Save(), held) << "a paused fight stands still";

  // Esc keeps its meaning: it ends the fight, at the next tick.
  window.KeyDown(VK_ESCAPE);
  EXPECT_FALSE(view.IsPaused());
  window.Tick();
  EXPECT_EQ(view.m_gameState, CVantrokView::kStateGameOver);
  EXPECT_FALSE(view.m_fight.Role(1).GetRightPressed());
}

TEST_F(PauseTest, OnlyInAFight) {
  RecordingUI ui;
  view.OnUpdatePause(&ui);
  EXPECT_TRUE(ui.enabled);
  view.OnPause();
  view.OnUpdatePause(&ui);
  EXPECT_TRUE(ui.checked);
  view.OnPause();
  EXPECT_FALSE(view.IsPaused());

  // The game-over screen: P is any key, as before.
  view.m_gameState = CVantrokView::kStateGameOver;
  view.OnUpdatePause(&ui);
  EXPECT_FALSE(ui.enabled);
  window.KeyDown('P');
  EXPECT_EQ(view.m_gameState, CVantrokView::kStateModeMenu);
  // The mode menu: nothing happens.
  view.OnPause();
  window.KeyDown(VK_PAUSE);
  EXPECT_FALSE(view.IsPaused());
  EXPECT_EQ(view.m_gameState, CVantrokView::kStateModeMenu);
  view.OnUpdatePause(&ui);
  EXPECT_FALSE(ui.enabled);
  // The flag was true after the first pause, so false here needs a SetCheck(0) from the view since
  // then.
  EXPECT_FALSE(ui.checked);
}

TEST_F(PauseTest, AFightWonWhilePausedEndsWhenResumed) {
  window.KeyDown('P');
  // With the health already at 0, ten paused ticks must not end the fight; the first tick after
  // resuming does.
  view.m_fight.MutableRole(2).SetHp(0);
  window.Ticks(10);
  EXPECT_TRUE(window.MessageBoxes().empty());
  EXPECT_EQ(view.m_gameState, CVantrokView::kStateFight);
  window.KeyDown('P');
  window.Tick();
  ASSERT_EQ(window.MessageBoxes().size(), 1u);
  EXPECT_EQ(window.MessageBoxes()[0], "Game Over!!!");
  EXPECT_EQ(view.m_gameState, CVantrokView::kStateGameOver);
}

TEST_F(PauseTest, ANewFightStartsUnpaused) {
  window.KeyDown('P');
  // No tick follows, so the command itself has to clear the pause.
  view.OnStartGame();
  EXPECT_FALSE(view.IsPaused());
  game.NewFight(CVantrokView::kModeTwoPlayers);
  EXPECT_FALSE(view.IsPaused());
  window.KeyDown('P');
  EXPECT_TRUE(view.IsPaused());
}

TEST(FullScreenRule, EscBelongsToTheFightOnScreen) {
  probe::Game game;
  game.Start();
  EXPECT_FALSE(game.view.FightOnScreen());
  game.view.m_gameState = CVantrokView::kStatePick1;
  EXPECT_FALSE(game.view.FightOnScreen());
  game.view.m_gameState = CVantrokView::kStateFight;
  EXPECT_TRUE(game.view.FightOnScreen());
  game.view.m_gameState = CVantrokView::kStateGameOver;
  EXPECT_TRUE(game.view.FightOnScreen());
}

}  // namespace

#include "input/PadRig.h"

namespace {

TEST(PadPause, APadsStartPausesAndResumesAFightAndStillChoosesOnTheMenus) {
  padrig::Rig rig;
  rig.game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
  const int pad = rig.pads.Plug();
  rig.Poll();
  rig.Tap(pad, input::PadButton::Start);
  EXPECT_TRUE(rig.game.view.IsPaused());
  rig.Tap(pad, input::PadButton::A);  // a choice, and an attack: neither resumes
  EXPECT_TRUE(rig.game.view.IsPaused());
  rig.Tap(pad, input::PadButton::Start);
  EXPECT_FALSE(rig.game.view.IsPaused());

  // Start bound to a fighter's action is that action, not the pause.
  rig.game.view.m_padBindings.Bind(1, PlayerAction::Attack1, input::PadButton::Start);
  rig.Tap(pad, input::PadButton::Start);
  EXPECT_FALSE(rig.game.view.IsPaused());

  // On the mode menu Start chooses, as before.
  rig.game.view.m_padBindings = PadBindings::Defaults();
  rig.game.view.OnStartGame();
  ASSERT_EQ(rig.game.view.m_gameState, CVantrokView::kStateModeMenu);
  rig.Tap(pad, input::PadButton::Start);  // highlights the first entry
  rig.Tap(pad, input::PadButton::Start);  // chooses it
  EXPECT_EQ(rig.game.view.m_gameState, CVantrokView::kStatePick1);
}

}  // namespace
