/*
 * Checks that the chosen computer level gets from the menu to the settings file and into the
 * fight, and that a replay still matches when another level is chosen by the time it is played.
 * The first test works on settings held in memory. The others drive a whole view, begin fights
 * from it and read back the level of each side or the outcome of the playback.
 */
#include <gtest/gtest.h>

#include <string>

#include "match/ScreenProbe.h"
#include "platform/HeadlessWindow.h"
#include "replay/Replay.h"
#include "settings/Settings.h"
#include "support/TempDir.h"
#include "view/ComputerLevel.h"
#include "view/ReplayDesk.h"
#include "view/VantrokView.h"

namespace {

TEST(ComputerLevelSetting, ReadFromTheFileWithClassicForAnythingElse) {
  struct Case {
    const char* value;  // nullptr: no line
    int level;
    bool complains;
  };
  const Case cases[] = {
      {nullptr, kLevelClassic, false}, {"classic", kLevelClassic, false}, {"1", 1, false},
      {"4", 4, false},                 {"0", kLevelClassic, true},        {"5", kLevelExpert, false},
      {"6", kLevelClassic, true},
      {"hard", kLevelClassic, true},   {"", kLevelClassic, true},         {"02", kLevelClassic, true},
  };
  for (const Case& c : cases) {
    settings::Settings file;
    // A missing key falls back to classic in silence, while a key with an empty value does so with
    // a complaint.
    if (c.value) file.Set(kComputerLevelKey, c.value);
    std::string problem;
    EXPECT_EQ(LoadComputerLevel(file, &problem), c.level) << (c.value ? c.value : "(none)");
    EXPECT_EQ(!problem.empty(), c.complains) << problem;
    if (c.complains) {
      EXPECT_NE(problem.find("computer.level = "), std::string::npos) << problem;
    }
  }
  for (int level : {1, 2, 3, 4, kLevelExpert, kLevelClassic}) {
    settings::Settings file;
    SaveComputerLevel(file, level);
    EXPECT_EQ(LoadComputerLevel(file, nullptr), level);
  }
  settings::Settings file;
  SaveComputerLevel(file, kLevelClassic);
  // Classic has to be stored as the word: the table above has "0" read as classic only with a
  // complaint.
  EXPECT_EQ(file.GetString(kComputerLevelKey, ""), "classic");
}

struct RecordingUI : CCmdUI {
  // -1 is neither state, so a handler that never calls SetCheck fails for every level.
  int check = -1;
  void SetText(const CString&) override {}
  void SetCheck(int c) override { check = c; }
  void Enable(BOOL) override {}
};

TEST(ComputerLevelMenu, TheChosenLevelIsCheckedKeptAndPlaysTheComputersSides) {
  testdir::ScratchDir dir;
  HeadlessWindow window;
  CVantrokView view(&window);
  view.OnInitialUpdate();
  EXPECT_EQ(view.m_computerLevel, kLevelClassic);
  view.OnComputerLevel(3);
  for (int level : {1, 2, 3, 4, kLevelClassic}) {
    RecordingUI ui;
    view.OnUpdateComputerLevel(&ui, level);
    EXPECT_EQ(ui.check, level == 3 ? 1 : 0) << level;
  }
  // A second Settings on the same file reads what reached the disk, not the copy the view holds in
  // memory.
  settings::Settings saved(settings::AppSettings().File());
  ASSERT_TRUE(saved.Load());
  EXPECT_EQ(saved.GetString(kComputerLevelKey, ""), "3");

  view.m_roleName1 = "Velmora";
  view.m_roleName2 = "Zantho";
  struct Case {
    int mode;
    int level1, level2;
  };
  // The level goes only to the sides the computer plays: player 2, both in the demo, or neither.
  for (const Case c : {Case{kModeVsComputer, kLevelClassic, 3}, Case{kModeDemo, 3, 3},
                       Case{kModeTwoPlayers, kLevelClassic, kLevelClassic}}) {
    view.m_gameMode = c.mode;
    view.BeginFight(5u);
    EXPECT_EQ(view.m_fight.Level(1), c.level1) << c.mode;
    EXPECT_EQ(view.m_fight.Level(2), c.level2) << c.mode;
  }
  view.OnComputerLevel(kLevelClassic);
  // Loading again must replace the "3" read earlier.
  ASSERT_TRUE(saved.Load());
  EXPECT_EQ(saved.GetString(kComputerLevelKey, ""), "classic");
  view.m_gameMode = kModeVsComputer;
  view.BeginFight(5u);
  EXPECT_EQ(view.m_fight.Level(2), kLevelClassic);
}

TEST(ComputerLevelMenu, APlaybackAfterAFightAtALevelIsPlayedByTheComputerItWasRecordedWith) {
  std::vector<replay::Replay> recorded;
  {
    probe::Game rec;
    rec.Start();
    rec.view.SetReplayRecording(true);
    rec.view.SetReplaySink([&](const replay::Replay& r) { recorded.push_back(r); });
    rec.view.m_roleName1 = "Velmora";
    rec.view.m_roleName2 = "Zantho";
    rec.NewFight(kModeDemo);
    for (int i = 0; i < 400; ++i) rec.view.StepFight();
    // Esc takes effect at the tick after it; the fight's end hands the replay to the sink, and the
    // size check below relies on that.
    rec.window.KeyDown(VK_ESCAPE);
    rec.window.Tick();
    rec.view.SetReplayRecording(false);
  }
  ASSERT_EQ(recorded.size(), 1u);
  probe::Game play;
  play.Start();
  play.view.m_roleName1 = "Velmora";
  play.view.m_roleName2 = "Zantho";
  play.view.m_computerLevel = 3;
  play.NewFight(kModeDemo);
  // The playback has to start from a view and a fight at level 3, or a level left over from them
  // would go unnoticed.
  ASSERT_EQ(play.view.m_fight.Level(1), 3);
  play.view.StartPlayback(recorded[0]);
  while (play.view.PlaybackStep(/*draw=*/false)) {
  }
  EXPECT_EQ(play.view.Replays().outcome, ReplayDesk::Outcome::Matched) << "at " << play.view.Replays().mismatchTick;
}

}  // namespace
