// Training in the window: the way in, the dummy that player 2's keys do not
// move, the F keys, the panels drawn over the fight, and replays kept only
// when chosen (and then playing back).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "match/GameRules.h"
#include "match/ScreenProbe.h"
#include "replay/Playback.h"
#include "replay/Replay.h"
#include "support/TempDir.h"
#include "training/Training.h"

namespace {

constexpr UINT kF3 = VK_F1 + 2;
constexpr UINT kF4 = VK_F1 + 3;
constexpr UINT kF5 = VK_F1 + 4;
constexpr UINT kF6 = VK_F1 + 5;
constexpr UINT kF7 = VK_F1 + 6;
constexpr UINT kF8 = VK_F1 + 7;

struct TrainingGame : probe::Game {
  explicit TrainingGame(bool keepReplays = false, GameRules rules = GameRules::Classic) {
    Start();
    view.SetReplayRecording(true);
    view.SetReplaySink([this](const replay::Replay& r) { recorded.push_back(r); });
    view.m_recordTraining = keepReplays;
    view.m_gameRules = rules;
    view.OnTraining();
    for (UINT vk : {VK_RETURN, VK_RETURN, static_cast<UINT>('D'), VK_RETURN}) Key(vk);
  }
  ~TrainingGame() { view.SetReplayRecording(false); }
  void Key(UINT vk) {
    window.KeyDown(vk);
    window.KeyUp(vk);
  }
  UINT KeyOf(int player, PlayerAction a) const { return view.m_keyBindings.KeyFor(player, a); }
  std::vector<replay::Replay> recorded;
};

TEST(TrainingView, TheMenuLeadsToADummyThatOnlyTheSessionMoves) {
  TrainingGame game;
  ASSERT_EQ(CVantrokView::kStateFight, game.view.m_gameState);
  ASSERT_TRUE(game.view.InTraining());
  EXPECT_EQ(kModeTwoPlayers, game.view.m_fight.Mode());
  EXPECT_EQ(0, game.view.m_fight.Pick(1));
  EXPECT_EQ(1, game.view.m_fight.Pick(2));
  // Player 2's keys move nobody.
  const UINT left2 = game.KeyOf(2, PlayerAction::MoveLeft);
  game.window.KeyDown(left2);
  game.window.Ticks(5);
  game.window.KeyUp(left2);
  game.window.Tick();
  EXPECT_EQ(600, game.view.m_fight.Role(2).GetX());
  // F6 records them; F7 plays the take back: the dummy walks as they did.
  game.Key(kF6);
  ASSERT_TRUE(game.view.m_training->Recording());
  game.window.KeyDown(left2);
  game.window.Ticks(5);
  game.window.KeyUp(left2);
  game.window.Tick();
  game.Key(kF6);
  EXPECT_FALSE(game.view.m_training->Recording());
  const int walked = 600 - game.view.m_fight.Role(2).GetX();
  EXPECT_GT(walked, 0);
  game.Key(kF4);  // back to the start
  EXPECT_EQ(600, game.view.m_fight.Role(2).GetX());
  EXPECT_EQ(150, game.view.m_fight.Role(1).GetX());
  game.Key(kF7);
  ASSERT_EQ(training::DummyMode::Playback, game.view.m_training->Dummy());
  game.window.Ticks(6);
  EXPECT_EQ(walked, 600 - game.view.m_fight.Role(2).GetX());
  // F3: the next take comes from player 1's keys.
  game.Key(kF3);
  EXPECT_EQ(1, game.view.m_training->RecordingPlayer());
  // F5 cycles the dummy.
  game.Key(kF5);
  EXPECT_EQ(training::DummyMode::Stand, game.view.m_training->Dummy());
  // Another mode's fight is no training.
  game.NewFight(CVantrokView::kModeTwoPlayers);
  EXPECT_FALSE(game.view.InTraining());
}

// Pixels of text-white (every channel 200 or more: anti-aliased text) in
// `area` of the window's picture.
int Bright(const HeadlessWindow& window, const CRect& area) {
  int n = 0;
  window.WithPicture([&](const Surface& s) {
    const CRect r = area.Intersect(s.Bounds());
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        const std::uint32_t c = s.At(x, y);
        n += ((c >> 16) & 0xFF) >= 200 && ((c >> 8) & 0xFF) >= 200 && (c & 0xFF) >= 200 ? 1 : 0;
      }
    }
  });
  return n;
}

TEST(TrainingView, DrawsThePanelsOverTheFight) {
  const CRect top(0, 0, 750, 40);
  const CRect inputs(2, 100, 96, 360);
  const CRect frames(150, 372, 600, 446);
  TrainingGame game;
  game.window.KeyDown(game.KeyOf(1, PlayerAction::Attack1));
  game.window.Tick();
  game.window.KeyUp(game.KeyOf(1, PlayerAction::Attack1));
  game.window.Ticks(3);
  ASSERT_TRUE(game.view.m_training->Attack().has_value());
  EXPECT_GT(Bright(game.window, top), 300);
  EXPECT_GT(Bright(game.window, inputs), 40);
  EXPECT_GT(Bright(game.window, frames), 200);
  // Not in another mode's fight.
  game.NewFight(CVantrokView::kModeTwoPlayers);
  game.window.Ticks(2);
  EXPECT_EQ(0, Bright(game.window, top));
  EXPECT_EQ(0, Bright(game.window, inputs));
  EXPECT_EQ(0, Bright(game.window, frames));
}

TEST(TrainingView, ReplaysAreKeptOnlyWhenChosenAndPlayBackPieceByPiece) {
  {
    TrainingGame game;
    game.window.Ticks(20);
    game.Key(VK_ESCAPE);
    game.window.Ticks(2);
    EXPECT_TRUE(game.recorded.empty());
  }
  TrainingGame game(/*keepReplays=*/true);
  const UINT attack = game.KeyOf(1, PlayerAction::Attack3);
  const UINT right = game.KeyOf(1, PlayerAction::MoveRight);
  auto gap = [&] {
    const CMyRole& me = game.view.m_fight.Role(1);
    const CMyRole& dummy = game.view.m_fight.Role(2);
    return dummy.GetX() - dummy.GetBodyWidth() - me.GetX() - me.GetBodyWidth();
  };
  game.window.KeyDown(right);
  for (int i = 0; i < 80 && gap() > 10; ++i) {
    game.window.Tick();
    game.window.KeyDown(right, KF_REPEAT);  // the held key repeats
  }
  game.window.KeyUp(right);
  int lowest = 100;
  for (int i = 0; i < 48; ++i) {
    if (i % 8 == 0) game.Key(attack);
    game.window.Tick();
    lowest = std::min(lowest, game.view.m_fight.Role(2).GetHp());
  }
  ASSERT_LT(lowest, 100);
  game.window.Ticks(training::kRefillTicks + 5);  // the health refills: a new piece
  game.Key(kF4);                                  // and again
  game.window.Ticks(10);
  game.Key(VK_ESCAPE);
  game.window.Ticks(2);
  ASSERT_GE(game.recorded.size(), 3u);
  for (const replay::Replay& r : game.recorded) {
    Fight fight;
    int tick = 0;
    EXPECT_TRUE(replay::PlayWhole(r, &fight, &tick)) << "stopped at " << tick;
  }
  EXPECT_EQ(replay::EndReason::Escape, game.recorded.back().endReason);
}

TEST(TrainingView, PiecesCutMidFightReadBackFromTheirFilesAndPlay) {
  // Under the competitive rules a piece also goes on from the rules' own
  // state (guard gauges, kept presses, blows counted) where it began.
  for (GameRules rules : {GameRules::Classic, GameRules::Competitive}) {
    SCOPED_TRACE(GameRulesName(rules));
    TrainingGame game(/*keepReplays=*/true, rules);
    const UINT right = game.KeyOf(1, PlayerAction::MoveRight);
    const UINT attack = game.KeyOf(1, PlayerAction::Attack1);
    // Each of F4, F5 and F7 ends a piece; the next starts where the fight then
    // stands (after F5 and F7 mid-fight, after F4 back at the start or at the
    // place F8 saved).
    for (UINT cut : {kF4, kF5, kF7, kF8, kF4}) {
      game.window.KeyDown(right);
      game.window.Ticks(7);
      game.window.KeyUp(right);
      game.Key(attack);
      game.window.Ticks(13);
      game.Key(cut);
    }
    game.window.Ticks(9);
    game.Key(VK_ESCAPE);
    game.window.Ticks(2);
    ASSERT_GE(game.recorded.size(), 5u);
    int midFight = 0;
    for (const replay::Replay& r : game.recorded) {
      SCOPED_TRACE("piece from tick " + std::to_string(r.start.tick));
      midFight += r.start.tick > 0 ? 1 : 0;
      const std::string text = replay::Format(r);
      replay::Replay back;
      std::string error;
      ASSERT_TRUE(replay::Parse(text, &back, &error)) << error;
      EXPECT_EQ(back, r);
      Fight fight;
      int tick = 0;
      EXPECT_TRUE(replay::PlayWhole(back, &fight, &tick)) << "stopped at " << tick;
      // A piece from mid-fight whose piece line is gone is refused, not played.
      if (r.start.tick > 0) {
        const std::size_t piece = text.find("\npiece ");
        ASSERT_NE(piece, std::string::npos);
        std::string cut = text.substr(0, piece + 1) + text.substr(text.find('\n', piece + 1) + 1);
        cut = cut.substr(0, cut.rfind("crc "));
        EXPECT_FALSE(replay::Parse(cut + "crc 00000000\n", &back, &error));
      }
    }
    EXPECT_GE(midFight, 3);
    // The last piece began at the saved place, mid-fight, after a reset.
    EXPECT_GT(game.recorded.back().start.tick, 0);
  }
}

TEST(TrainingView, FiftyTrainingPiecesKeptOnDiskDoNotRemoveAFight) {
  testdir::ScratchDir dir;
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
  std::string error;
  const auto fight = replay::Store(replay::Replay{}, replay::Folder(), &error);
  ASSERT_TRUE(fight) << error;
  {
    TrainingGame game(/*keepReplays=*/true);
    game.view.SetReplaySink(nullptr);  // to the folder, as the program does
    for (int i = 0; i < replay::kKeepFiles + 3; ++i) {
      game.window.Tick();
      game.Key(kF4);
    }
    game.Key(VK_ESCAPE);
    game.window.Ticks(2);
  }
  const auto fights = replay::List(replay::Folder());
  const auto pieces = replay::List(replay::Folder(), replay::Kind::Training);
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(fights, std::vector{*fight});
  EXPECT_EQ(pieces.size(), static_cast<std::size_t>(replay::kKeepFiles));
}

}  // namespace
