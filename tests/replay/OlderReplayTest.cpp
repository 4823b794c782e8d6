// Replays written by earlier programs of the game play to their recorded
// ends: fights whose start carried the last fight's stage pan and body sizes,
// and paints between ticks that moved the animation on.
#include <gtest/gtest.h>

#include <filesystem>

#include "match/ScreenProbe.h"
#include "replay/Playback.h"
#include "replay/Replay.h"
#include "view/ReplayDesk.h"

namespace {

std::vector<std::filesystem::path> OlderReplays() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(VANTROK_TEST_DATA) / "replays")) {
    if (entry.path().extension() == ".vtreplay") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(OlderReplays, PlayToTheirRecordedEndOnAFightAndInTheWindow) {
  const auto files = OlderReplays();
  ASSERT_GE(files.size(), 2u);
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    replay::Replay r;
    std::string error;
    ASSERT_TRUE(replay::Load(file, &r, &error)) << error;
    ASSERT_EQ(r.endReason, replay::EndReason::Knockout);
    ASSERT_TRUE(std::any_of(r.events.begin(), r.events.end(),
                            [](const replay::Event& e) { return e.kind == replay::EventKind::Paint; }));

    Fight fight;
    int tick = 0;
    EXPECT_TRUE(replay::PlayWhole(r, &fight, &tick)) << "differs at tick " << tick;
    EXPECT_EQ(tick, r.endTick);

    probe::Game play;
    play.Start();
    play.view.StartPlayback(r);
    while (play.view.IsPlayingBack()) play.window.Tick();
    EXPECT_EQ(play.view.Replays().outcome, ReplayDesk::Outcome::Matched) << play.view.Replays().mismatchTick;
    EXPECT_EQ(play.view.m_gameState, CVantrokView::kStateGameOver);
  }
}

TEST(OlderReplays, AChangedEventIsFoundAtTheNextHashRecord) {
  replay::Replay r;
  std::string error;
  ASSERT_TRUE(replay::Load(OlderReplays().front(), &r, &error)) << error;
  // One paint fewer: the animation falls a frame behind.
  const auto paint = std::find_if(r.events.begin(), r.events.end(),
                                  [](const replay::Event& e) { return e.kind == replay::EventKind::Paint; });
  const int at = paint->tick;
  r.events.erase(paint);
  Fight fight;
  int tick = 0;
  EXPECT_FALSE(replay::PlayWhole(r, &fight, &tick));
  EXPECT_EQ(tick, (at / replay::kHashEvery + 1) * replay::kHashEvery);
}

}  // namespace
