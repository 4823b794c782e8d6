/*
 * Checks the help text as raw bytes and the view's menu handlers by direct calls, without sending
 * window messages. The text is cut at each CR LF and its lines compared by position. For the menu,
 * a recording CCmdUI is handed to the update handlers, which write the item's text or check mark
 * into it. The command handlers change the view first, and the update handlers are then asked what
 * the menu would show.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/HeadlessWindow.h"
#include "support/TempDir.h"
#include "view/HelpText.h"
#include "view/VantrokView.h"

namespace {

struct RecordingUI : CCmdUI {
  std::string text;
  // Neither checked nor unchecked, so a handler that never sets the mark fails the comparison.
  int check = -1;
  void SetText(const CString& t) override { text = t.str(); }
  void SetCheck(int c) override { check = c; }
  void Enable(BOOL) override {}
};

TEST(HelpText, FortyEightLinesEachEndingInCrLf) {
  const std::string text = BuildHelpText().str();
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Anything after the last CR LF would not be collected. The check above that the text ends in CR
  // LF rules that out.
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 48u);
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);  // no bare line feeds
  // These numbers count lines from 1, hence the minus one.
  for (int empty : {9, 14, 45, 47}) EXPECT_EQ(lines[empty - 1], "") << empty;
  EXPECT_EQ(lines[0], std::string(53, '*'));
  EXPECT_EQ(lines[2], std::string(11, ' ') + "Vantrok 单机版V1.0");
  EXPECT_EQ(lines[5][0], ' ');
  EXPECT_NE(lines[6][0], ' ');
  EXPECT_EQ(lines[10], "    1. 单人模式：即人机对战；Player1是人，Player2是电脑");
  EXPECT_EQ(lines[31], "    组合键：W+A/D");
  EXPECT_EQ(lines[43], "    组合键：方向键上+方向键左/方向键右");
  EXPECT_EQ(lines[47].substr(0, 46), std::string(45, ' ') + "V");
  EXPECT_EQ(BuildHelpText(), BuildHelpText());  // built afresh, the same every time
}

TEST(MenuCommands, StartItemTextAndSceneChecksFollowTheGame) {
  testdir::ScratchDir dir;
  HeadlessWindow window;
  // The view keeps using the window, so the window is declared first and destroyed after it.
  CVantrokView view(&window);
  view.OnInitialUpdate();
  // Indexed by game state: 0 and 1 offer to start, 2 to 5 to start again.
  const char* texts[] = {"开始游戏", "开始游戏", "重新开始", "重新开始", "重新开始", "重新开始"};
  for (int state = 0; state <= 5; ++state) {
    view.m_gameState = state;
    RecordingUI ui;
    view.OnUpdateStartGame(&ui);
    EXPECT_EQ(ui.text, texts[state]) << state;
  }
  view.OnStartGame();
  EXPECT_EQ(view.m_gameState, CVantrokView::kStateModeMenu);

  // Both tables are in scene order, so one index picks a scene's command and its update handler.
  void (CVantrokView::*scenes[])() = {&CVantrokView::OnScene1, &CVantrokView::OnScene2,
                                      &CVantrokView::OnScene3};
  void (CVantrokView::*updates[])(CCmdUI*) = {&CVantrokView::OnUpdateScene1,
                                              &CVantrokView::OnUpdateScene2,
                                              &CVantrokView::OnUpdateScene3};
  for (int chosen = 0; chosen < 3; ++chosen) {
    (view.*scenes[chosen])();
    EXPECT_EQ(view.SceneShown(), chosen);
    for (int item = 0; item < 3; ++item) {
      RecordingUI ui;
      (view.*updates[item])(&ui);
      EXPECT_EQ(ui.check, item == chosen ? 1 : 0);
    }
  }
  view.OnGameHelp();
  // Compares the whole list, so a second dialog opened anywhere in this test would fail it too.
  EXPECT_EQ(window.Dialogs(), std::vector<int>{IDD_GAME_INTRODUCE});
}

}  // namespace
