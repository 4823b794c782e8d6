/*
 * Checks the view from its splash to its fight frames on a headless window. A view gets
 * OnInitialUpdate and then a first Paint, which starts the timer and the splash; by default the
 * splash runs inside that Paint, so a sleep hook set beforehand is the way to look in or interfere
 * between passes. Sleeps are added up instead of timed, which lets the tests compare exact
 * durations. One case uses a real thread and real sleeps to check that destroying the view stops
 * the splash. The later cases set the game state directly to reach a screen without playing up to
 * it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/HeadlessWindow.h"
#include "support/BmpWriter.h"
#include "support/TempDir.h"
#include "view/VantrokView.h"

namespace {

// One flat colour for the whole picture, so a window column counts as shown whichever part of the
// picture it came from.
constexpr std::uint32_t kSplashColour = 0xC04080;

// A scratch directory with only a splash picture in its images folder.
class SplashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testbmp::Write(dir.Prepare("images/背景/vesk.bmp"),
                   testbmp::Make(75, 45, [](int, int) { return kSplashColour; }));
  }
  testdir::ScratchDir dir;
};

// Looks only at the top and bottom pixel of each column, which is enough to leave out a column
// drawn from one end but not finished.
std::vector<int> ColumnsShowing(const HeadlessWindow& window, std::uint32_t colour) {
  std::vector<int> columns;
  for (int x = 0; x < 750; ++x) {
    if (window.PixelAt(x, 0) == colour && window.PixelAt(x, 449) == colour) columns.push_back(x);
  }
  return columns;
}

TEST_F(SplashTest, ColumnWipeThenModeMenu) {
  HeadlessWindow window;
  CVantrokView view(&window);
  view.OnInitialUpdate();

  std::vector<std::vector<int>> afterPass;
  std::vector<int> pauses;
  // Has to be set before Paint, which returns only when the splash is over. The length of the
  // sleep tells the passes (40 ms) from the final pause (1500 ms), and the state must still be the
  // splash in both.
  window.SetOnSleep([&](int ms) {
    pauses.push_back(ms);
    if (ms == 40) afterPass.push_back(ColumnsShowing(window, kSplashColour));
    EXPECT_EQ(view.m_gameState, CVantrokView::kStateSplash);
  });
  window.Paint();  // first paint: timer, generator, splash (run inline here)

  // Pass k, counted from 0, leaves the columns with x % 75 <= k showing. Pass 0 gives 0, 75, ...
  // 675, ten columns; pass 9 gives 10 * 10 = 100; pass 74 gives all 750.
  ASSERT_EQ(afterPass.size(), 75u);
  std::vector<int> firstPass;
  for (int x = 0; x < 750; x += 75) firstPass.push_back(x);
  EXPECT_EQ(afterPass.front(), firstPass);
  EXPECT_EQ(afterPass.back().size(), 750u);
  EXPECT_EQ(afterPass[9].size(), 100u);  // columns with x % 75 <= 9
  EXPECT_EQ(pauses.back(), 1500);
  EXPECT_EQ(window.SleptMs(), 75 * 40 + 1500);
  EXPECT_EQ(view.m_gameState, CVantrokView::kStateModeMenu);
  EXPECT_TRUE(window.TimerRunning(1));
  EXPECT_EQ(window.TimerPeriod(1), 70u);
}

TEST_F(SplashTest, RepaintsDoNotRestartIt) {
  HeadlessWindow window;
  CVantrokView view(&window);
  view.OnInitialUpdate();
  window.Paint();
  const long long slept = window.SleptMs();
  // With the state put back, only the view's own memory of having started the splash can keep the
  // next paints from running it again. Another run would add to the slept time.
  view.m_gameState = CVantrokView::kStateSplash;  // as if still running
  window.Paint();
  window.Paint();
  EXPECT_EQ(window.SleptMs(), slept);
}

TEST_F(SplashTest, AStartCommandDuringTheSplashIsNotUndone) {
  HeadlessWindow window;
  CVantrokView view(&window);
  view.OnInitialUpdate();
  int passes = 0;
  window.SetOnSleep([&](int ms) {
    // Changing the state during the tenth sleep is all that stops the wipe: there is no eleventh
    // pass and no 1500 ms pause, so 10 * 40 = 400 ms in total.
    if (ms == 40 && ++passes == 10) view.m_gameState = CVantrokView::kStateModeMenu;
  });
  window.Paint();
  EXPECT_EQ(passes, 10);  // the wipe stopped; no final pause
  EXPECT_EQ(view.m_gameState, CVantrokView::kStateModeMenu);
  EXPECT_EQ(window.SleptMs(), 10 * 40);
}

TEST_F(SplashTest, InputAndTicksDuringTheSplashChangeNothingButTheMousePoint) {
  HeadlessWindow window;
  CVantrokView view(&window);
  view.OnInitialUpdate();
  int presentsDuringTicks = 0;
  window.SetOnSleep([&](int ms) {
    if (ms != 40) return;
    // Presents are counted around the tick alone, since the splash presents its own passes in
    // between.
    const int before = window.Presents();
    window.Tick();
    presentsDuringTicks += window.Presents() - before;
    window.Click(CPoint(310, 110));
    window.KeyDown(VK_ESCAPE);
    window.KeyUp(VK_ESCAPE);
    EXPECT_EQ(view.m_gameState, CVantrokView::kStateSplash);
  });
  window.Paint();
  EXPECT_EQ(presentsDuringTicks, 0);
  EXPECT_EQ(view.m_mousePoint, CPoint(310, 110));
  EXPECT_EQ(view.m_gameState, CVantrokView::kStateModeMenu);
}

TEST_F(SplashTest, ClosingTheWindowStopsTheSplashPromptly) {
  // Real sleeps keep the wipe going for about three seconds, so the view is destroyed in the
  // middle of it.
  HeadlessWindow window(HeadlessWindow::Threads::Real, /*instantSleep=*/false);
  auto view = std::make_unique<CVantrokView>(&window);
  view->OnInitialUpdate();
  window.Paint();
  while (window.Presents() < 3) std::this_thread::yield();
  // The view goes first and the window stays alive, so its counters can still be read.
  view.reset();  // joins the splash thread
  // It stopped in the middle of the wipe rather than running to its end.
  EXPECT_LT(window.SleptMs(), 75 * 40);
  const int presents = window.Presents();
  // Longer than two 40 ms passes, so a thread still running would have presented again.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(window.Presents(), presents);
}

TEST_F(SplashTest, AMissingSplashPictureKeepsTimingAndHandOver) {
  // The relative path means that the scratch directory has to be the current one here.
  std::filesystem::remove("images/背景/vesk.bmp");
  HeadlessWindow window;
  CVantrokView view(&window);
  view.OnInitialUpdate();
  window.Paint();
  EXPECT_EQ(window.SleptMs(), 75 * 40 + 1500);
  EXPECT_EQ(view.m_gameState, CVantrokView::kStateModeMenu);
}

TEST(View, StartsOnTheSplashAndCentresTheMainWindow) {
  HeadlessWindow window;
  window.SetScreenSize(1281, 801);
  CVantrokView view(&window);
  EXPECT_EQ(view.m_gameState, 0);
  EXPECT_EQ(view.m_gameMode, 1);
  EXPECT_FALSE(view.m_started);
  EXPECT_EQ(view.m_mousePoint, CPoint(0, 0));
  view.PlaceMainWindow();
  // Half of what the 770 by 510 window leaves free, rounded down: (1281 - 770) / 2 = 255 and (801
  // - 510) / 2 = 145. On the smaller screen the same sum goes negative and is not clamped: (700 -
  // 770) / 2 = -35.
  EXPECT_EQ(window.MainWindowRect(), CRect(255, 145, 255 + 770, 145 + 510));
  window.SetScreenSize(700, 400);  // smaller than the window
  view.PlaceMainWindow();
  EXPECT_EQ(window.MainWindowRect().left, -35);
  EXPECT_EQ(window.MainWindowRect().top, -55);
}

TEST(View, WithoutAnImagesFolderTheGameRunsWithoutArt) {
  testdir::ScratchDir dir;
  HeadlessWindow window;
  CVantrokView view(&window);
  view.OnInitialUpdate();
  ASSERT_NE(view.m_memDC.GetSurface(), nullptr);
  EXPECT_EQ(view.m_memDC.GetSurface()->Width(), 750);
  EXPECT_EQ(view.m_memDC.GetSurface()->Height(), 450);
  // Every slot has its name and geometry, and no picture.
  EXPECT_EQ(view.m_images[14].GetName(), "攻击2L");
  EXPECT_EQ(view.m_images[14].GetWidth(), 126);
  EXPECT_EQ(view.m_images[14].GetHeight(), 68);
  EXPECT_EQ(view.m_images[14].GetFrameCount(), 34);
  EXPECT_EQ(view.m_images[47].GetName(), "攻击6R");
  EXPECT_EQ(view.m_images[47].GetWidth(), 191);
  EXPECT_EQ(view.m_images[47].GetHeight(), 160);
  EXPECT_EQ(view.m_images[47].GetFrameCount(), 17);
  // Slot 10 and the second background are expected to agree in name and frame count.
  EXPECT_EQ(view.m_images[10].GetName(), view.m_backgrounds[1].GetName());
  EXPECT_EQ(view.m_images[10].GetFrameCount(), view.m_backgrounds[1].GetFrameCount());
  EXPECT_EQ(view.m_backgrounds[3].GetName(), "GameOver");
  EXPECT_FALSE(view.m_images[0].GetBitmap()->HasPicture());

  window.Paint();
  EXPECT_EQ(view.m_gameState, CVantrokView::kStateModeMenu);
  // A fight frame without art: the stage is black, nothing breaks.
  view.m_gameState = CVantrokView::kStateFight;
  window.Ticks(20);
  EXPECT_EQ(window.PixelAt(300, 200), 0u);
  view.m_gameState = CVantrokView::kStateGameOver;
  window.Ticks(5);
}

TEST(View, FightTicksDrawBeforeTheyUpdateAndOnlyInFightScreens) {
  testdir::ScratchDir dir;
  HeadlessWindow window;
  CVantrokView view(&window);
  view.OnInitialUpdate();
  window.Paint();
  view.m_gameState = CVantrokView::kStatePick1;
  window.Ticks(3);
  // Taken after the menu ticks, so the differences below count fight frames only.
  const int menuPresents = window.Presents();
  view.m_gameState = CVantrokView::kStateFight;
  window.Ticks(3);
  EXPECT_EQ(window.Presents() - menuPresents, 3);  // one copy per fight tick
  // Without the timer Tick reports false and draws nothing, so the fourth present can come only
  // from the Paint below.
  window.KillTimer(1);
  EXPECT_FALSE(window.Tick());
  window.Paint();  // a repaint shows the fight frame at once
  EXPECT_EQ(window.Presents() - menuPresents, 4);
}

}  // namespace
