// The rule set in settings.ini (`game.rules`): read at start with the classic
// game for anything but "competitive", kept when chosen, and played by every
// fight the window begins, training too.
#include <gtest/gtest.h>

#include "platform/HeadlessWindow.h"
#include "settings/Settings.h"
#include "support/TempDir.h"
#include "view/VantrokView.h"

namespace {

// Runs one view through reading, choosing and playing the rules. Each stage builds on what the
// previous one left in the settings and the view, so the order matters.
TEST(GameRulesSetting, ReadKeptAndPlayedByTheFightsTheWindowBegins) {
  testdir::ScratchDir dir;
  HeadlessWindow window;
  CVantrokView view(&window);
  view.OnInitialUpdate();
  struct Case {
    const char* value;  // nullptr: no line
    GameRules rules;
  } const cases[] = {{nullptr, GameRules::Classic},
                     {"competitive", GameRules::Competitive},
                     {"classic", GameRules::Classic},
                     {"arcade", GameRules::Classic},
                     {"Competitive", GameRules::Classic}};
  // The value must match exactly: "Competitive" with a capital gives Classic. One view serves all
  // cases, so "classic" after "competitive" also shows that loading replaces the earlier rules.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(none)");
    if (c.value) settings::AppSettings().Set("game.rules", c.value);
    else settings::AppSettings().Remove("game.rules");
    view.LoadMatchRules();
    EXPECT_EQ(view.m_gameRules, c.rules);
  }

  view.SetGameRules(GameRules::Competitive);
  // A second Settings object loads the same file, so the check sees what SetGameRules wrote to
  // disk, not a value held in memory.
  settings::Settings saved(settings::AppSettings().File());
  ASSERT_TRUE(saved.Load());
  EXPECT_EQ(saved.GetString("game.rules", ""), "competitive");
  view.m_roleName1 = "Velmora";
  view.m_roleName2 = "Zantho";
  for (const int mode : {CVantrokView::kModeVsComputer, CVantrokView::kModeTwoPlayers, CVantrokView::kModeDemo,
                         CVantrokView::kModeTraining}) {
    // BeginFight is passed only the seed 5; the mode is set on the view beforehand.
    view.m_gameMode = mode;
    view.BeginFight(5u);
    EXPECT_TRUE(view.m_fight.Competitive()) << mode;
    EXPECT_EQ(view.m_fight.Timed(), mode != CVantrokView::kModeTraining) << "training has no timer";
  }
  view.SetGameRules(GameRules::Classic);
  // Loaded again because this object still holds "competitive" from its first load.
  ASSERT_TRUE(saved.Load());
  EXPECT_EQ(saved.GetString("game.rules", ""), "classic");
  view.m_gameMode = CVantrokView::kModeVsComputer;
  view.BeginFight(5u);
  EXPECT_FALSE(view.m_fight.Competitive());
}

}  // namespace
