// A local fight pauses when the player looks away (the window loses the
// keyboard, a menu opens) and stays paused until P; a playback goes on.
#include <gtest/gtest.h>

#include "match/ScreenProbe.h"
#include "replay/Replay.h"
#include "view/ReplayDesk.h"

namespace {

TEST(LookAway, ALocalFightPausesUntilPAndTheMenusPauseItemKeepsItPaused) {
  probe::Game game;
  game.StartFight(CVantrokView::kModeVsComputer, "Velmora", "Zantho");
  CVantrokView& view = game.view;
  game.window.Ticks(3);
  for (bool viewMenu : {false, true}) {
    SCOPED_TRACE(viewMenu ? "the View menu's pause item" : "P");
    view.PauseWhileAway();
    ASSERT_TRUE(view.IsPaused());
    const int tick = view.m_fight.Tick();
    game.window.Ticks(20);
    view.PauseWhileAway();  // looking away again changes nothing
    EXPECT_TRUE(view.IsPaused());
    EXPECT_EQ(view.m_fight.Tick(), tick);
    // The View menu's pause item, chosen from the menu that paused the
    // fight, leaves it paused; P resumes.
    if (viewMenu) {
      view.OnPause();
      EXPECT_TRUE(view.IsPaused());
    }
    game.window.KeyDown('P');
    game.window.KeyUp('P');
    EXPECT_FALSE(view.IsPaused());
    game.window.Ticks(2);
    EXPECT_EQ(view.m_fight.Tick(), tick + 2);
  }
  // A menu opened over a fight paused by P: its pause item resumes it.
  game.window.KeyDown('P');
  game.window.KeyUp('P');
  view.PauseWhileAway();
  view.OnPause();
  EXPECT_FALSE(view.IsPaused());
  // Outside a fight nothing pauses.
  view.m_gameState = CVantrokView::kStateModeMenu;
  view.PauseWhileAway();
  EXPECT_FALSE(view.IsPaused());
}

TEST(LookAway, APlaybackGoesOn) {
  probe::Game record;
  std::vector<replay::Replay> kept;
  record.StartFight(CVantrokView::kModeDemo, "Velmora", "Zantho");
  record.view.SetReplayRecording(true);
  record.view.SetReplaySink([&](const replay::Replay& r) { kept.push_back(r); });
  record.NewFight(CVantrokView::kModeDemo);
  record.window.Ticks(40);
  record.view.OnStartGame();
  record.view.SetReplayRecording(false);
  ASSERT_EQ(kept.size(), 1u);

  probe::Game play;
  play.Start();
  play.view.StartPlayback(kept[0]);
  play.window.Ticks(5);
  const int tick = play.view.m_fight.Tick();
  play.view.PauseWhileAway();
  play.window.Ticks(5);
  EXPECT_FALSE(play.view.Replays().paused);
  EXPECT_EQ(play.view.m_fight.Tick(), tick + 5);
}

}  // namespace
