// The splash on its own thread while the UI thread goes on with ticks, input,
// repaints and menu commands: what `make tsan` runs under ThreadSanitizer,
// with the close-during-the-splash test of SplashTest.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/HeadlessWindow.h"
#include "support/BmpWriter.h"
#include "support/TempDir.h"
#include "view/VantrokView.h"

namespace {

class SplashThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    testbmp::Write(dir.Prepare("images/背景/vesk.bmp"),
                   testbmp::Make(75, 45, [](int x, int y) { return 0x102030u * ((x + y) % 5); }));
  }
  // What the UI thread does while the splash plays: a bit of everything the
  // window system delivers, and a look at the picture.
  static void UiTraffic(HeadlessWindow& window, int round) {
    window.Tick();
    window.MouseMove(CPoint(300 + round % 200, 120));
    window.Click(CPoint(400, 205));
    window.KeyDown('J');
    window.KeyUp('J');
    if (round % 7 == 0) window.Paint();
    window.PixelAt(round % 750, 200);
  }
  testdir::ScratchDir dir;
};

TEST_F(SplashThreads, UiThreadBusyThroughTheWholeSplash) {
  HeadlessWindow window(HeadlessWindow::Threads::Real, /*instantSleep=*/true);
  CVantrokView view(&window);
  view.OnInitialUpdate();
  window.Paint();  // starts the splash thread
  int rounds = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (view.m_gameState == CVantrokView::kStateSplash &&
         std::chrono::steady_clock::now() < deadline) {
    UiTraffic(window, rounds++);
  }
  // It played whole and handed over to the mode menu (where the round that
  // saw it may already have clicked an entry).
  const int state = view.m_gameState;
  ASSERT_TRUE(state == CVantrokView::kStateModeMenu || state == CVantrokView::kStatePick1)
      << "the splash never handed over: state " << state;
  EXPECT_EQ(window.SleptMs(), 75 * 40 + 1500);
}

TEST_F(SplashThreads, StartCommandDuringTheSplashTakesOver) {
  HeadlessWindow window(HeadlessWindow::Threads::Real, /*instantSleep=*/false);
  CVantrokView view(&window);
  view.OnInitialUpdate();
  window.Paint();
  int rounds = 0;
  while (window.Presents() < 3) UiTraffic(window, rounds++);
  view.OnStartGame();  // the Game menu's command, on the UI thread
  EXPECT_EQ(view.m_gameState, CVantrokView::kStateModeMenu);
  // The splash stops at its next pass; until then and after, ticks and input
  // go on, and the menu's choice stays.
  for (int i = 0; i < 20; ++i) {
    UiTraffic(window, rounds++);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_NE(view.m_gameState, CVantrokView::kStateSplash);
  EXPECT_LT(window.SleptMs(), 75 * 40);  // the wipe did not run to its end
}

}  // namespace
