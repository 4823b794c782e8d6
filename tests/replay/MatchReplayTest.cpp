// Replays of the best of three: the file carries the match's rules and
// computer levels, and a recorded match plays back to its recorded hashes
// through every round.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "match/ScreenProbe.h"
#include "replay/Playback.h"
#include "replay/Replay.h"
#include "view/ReplayDesk.h"

namespace {

// CRC-32 as the file's last line has it, to build files that are whole but
// say something else.
std::string WithChecksum(std::string body) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : body) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  char line[16];
  std::snprintf(line, sizeof line, "crc %08x\n", crc ^ 0xFFFFFFFFu);
  return body + line;
}

// The file's text with `from` replaced by `to` and a checksum that fits.
std::string Edited(const std::string& text, const std::string& from, const std::string& to) {
  std::string body = text.substr(0, text.rfind("crc "));
  const std::size_t at = body.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) body.replace(at, from.size(), to);
  return WithChecksum(body);
}

struct Recorded {
  replay::Replay replay;
  std::vector<std::uint64_t> hashes;  // after every tick (index: the tick)
  int lastRound = 0;
};

// A demo match (the computer against itself) under the best of three,
// recorded by the window to its end.
Recorded DemoMatch(std::uint32_t seed) {
  Recorded out;
  probe::Game g;
  std::vector<replay::Replay> kept;
  g.view.m_matchRules = MatchRules::BestOfThree;
  g.view.m_random.Seed(seed);
  g.StartFight(CVantrokView::kModeDemo, "Velmora", "Zantho");
  g.view.SetReplayRecording(true);
  g.view.SetReplaySink([&](const replay::Replay& r) { kept.push_back(r); });
  g.NewFight(CVantrokView::kModeDemo);
  out.hashes.push_back(g.view.m_fight.Hash());
  for (int i = 0; i < 10000 && g.view.m_gameState == CVantrokView::kStateFight; ++i) {
    g.view.StepFight();
    g.view.NoteFightTick();
    out.hashes.push_back(g.view.m_fight.Hash());
    out.lastRound = std::max(out.lastRound, g.view.m_fight.Match().round);
  }
  g.view.SetReplayRecording(false);
  EXPECT_EQ(kept.size(), 1u);
  if (!kept.empty()) out.replay = kept.back();
  return out;
}

TEST(MatchReplay, ABestOfThreePlaysBackThroughItsRoundsToItsRecordedHashes) {
  const Recorded rec = DemoMatch(31);
  const replay::Replay& r = rec.replay;
  EXPECT_GE(rec.lastRound, 2) << "the demo went past its first round";
  EXPECT_EQ(r.start.match.rules, 1);
  EXPECT_TRUE(r.endReason == replay::EndReason::Knockout || r.endReason == replay::EndReason::TimeUp);
  const std::string text = replay::Format(r);
  EXPECT_EQ(text.rfind("vantrok-replay 2\n", 0), 0u);
  EXPECT_NE(text.find("\nrules best-of-three\nlevels 0 0\nstart "), std::string::npos);
  replay::Replay back;
  std::string error;
  ASSERT_TRUE(replay::Parse(text, &back, &error)) << error;
  ASSERT_EQ(back, r);

  probe::Game play;
  play.Start();
  play.view.StartPlayback(back);
  ASSERT_EQ(play.view.m_fight.Hash(), rec.hashes[0]);
  std::size_t tick = 0;
  while (play.view.PlaybackStep(/*draw=*/false)) {
    ++tick;
    ASSERT_LT(tick, rec.hashes.size());
    ASSERT_EQ(play.view.m_fight.Hash(), rec.hashes[tick]) << "tick " << tick;
  }
  EXPECT_EQ(play.view.Replays().outcome, ReplayDesk::Outcome::Matched) << play.view.Replays().mismatchTick;
  EXPECT_EQ(play.view.m_fight.Rules(), MatchRules::BestOfThree);

  // The same match read as a single fight is another fight: it is found out.
  const std::string single = Edited(text, "\nrules best-of-three\n", "\nrules single\n");
  if (r.endReason == replay::EndReason::Knockout) {
    ASSERT_TRUE(replay::Parse(single, &back, &error)) << error;
    int stopped = 0;
    Fight f;
    EXPECT_FALSE(replay::PlayWhole(back, &f, &stopped));
  }
}

TEST(MatchReplay, TheRulesAndLevelsLinesAreCheckedAndFormatOneStillReads) {
  const Recorded rec = DemoMatch(8);
  const std::string text = replay::Format(rec.replay);
  struct Case {
    const char* what;
    std::string from, to;
    const char* reason;  // empty: the file reads
  } const cases[] = {
      {"unknown rules", "rules best-of-three", "rules best-of-five", "line 6: bad rules"},
      {"level 6", "levels 0 0", "levels 0 6", "line 7: bad levels"},
      {"the expert, level 5", "levels 0 0", "levels 0 5", ""},
      {"a negative level", "levels 0 0", "levels -1 0", "line 7: bad levels"},
      {"no levels line", "levels 0 0\n", "", "line 7: bad start state"},
      {"a level", "levels 0 0", "levels 3 1", ""},
      {"rules in a format 1 file", "vantrok-replay 2", "vantrok-replay 1", "line 6: the header is incomplete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    replay::Replay out;
    std::string error;
    const bool read = replay::Parse(Edited(text, c.from, c.to), &out, &error);
    EXPECT_EQ(read, std::string(c.reason).empty()) << error;
    if (!read) {
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
  }
  replay::Replay out;
  std::string error;
  ASSERT_TRUE(replay::Parse(Edited(text, "levels 0 0", "levels 3 1"), &out, &error)) << error;
  EXPECT_EQ(out.start.match.level1, 3);
  EXPECT_EQ(out.start.match.level2, 1);

  // A format 1 file is a single fight between classic computers, and cannot
  // end at a timer.
  std::string v1 = Edited(text, "vantrok-replay 2\n", "vantrok-replay 1\n");
  v1 = Edited(v1, "rules best-of-three\nlevels 0 0\n", "");
  const std::string end = " " + std::string(replay::EndName(rec.replay.endReason)) + " ";
  v1 = Edited(v1, "\nend " + std::to_string(rec.replay.endTick) + end,
              "\nend " + std::to_string(rec.replay.endTick) + " ko ");
  ASSERT_TRUE(replay::Parse(v1, &out, &error)) << error;
  EXPECT_EQ(out.start.match, MatchAtStart(FightSetup{}));
  const std::string timed = Edited(v1, "\nend " + std::to_string(rec.replay.endTick) + " ko ",
                                   "\nend " + std::to_string(rec.replay.endTick) + " time ");
  EXPECT_FALSE(replay::Parse(timed, &out, &error));
  EXPECT_NE(error.find("bad end record"), std::string::npos) << error;
}

}  // namespace

// A piece that starts mid-fight where a side plays level 5: the piece line
// carries what the expert has seen and learned so far, so the piece plays
// back to its hashes (its memory cannot be rebuilt from the piece's ticks).
TEST(MatchReplay, APieceAgainstLevelFiveCarriesItsMemory) {
  for (GameRules game : {GameRules::Classic, GameRules::Competitive}) {
    SCOPED_TRACE(GameRulesName(game));
    FightSetup setup;
    setup.seed = 77;
    setup.mode = kModeVsComputer;
    setup.fighter1 = 0;
    setup.fighter2 = 1;
    setup.level = {kLevelClassic, kLevelExpert};
    setup.game = game;
    Fight fight;
    fight.Begin(setup);
    // Player 1 walks in and strikes now and then; the expert learns it.
    auto press = [](int t) {
      FightInput in;
      if (t % 23 == 0) in.Press(1, PlayerAction::MoveRight);
      if (t % 23 == 9) in.Release(1, PlayerAction::MoveRight);
      if (t % 17 == 3) in.Press(1, t % 34 < 17 ? PlayerAction::Attack3 : PlayerAction::Attack1);
      return in;
    };
    int t = 1;
    for (; t <= 150 && fight.On(); ++t) fight.Step(press(t));
    ASSERT_TRUE(fight.On());
    replay::Replay r;
    r.seed = setup.seed;
    r.mode = setup.mode;
    r.fighter1 = setup.fighter1;
    r.fighter2 = setup.fighter2;
    r.start = fight.Save();
    r.scene = r.start.stage.scene;
    ASSERT_GT(r.start.tick, 0);
    ASSERT_NE(r.start.expert, ExpertState{}) << "the expert has a memory to carry";
    for (; t <= 400 && fight.On(); ++t) {
      const FightInput in = press(t);
      for (const FightEvent& e : in.events) {
        r.events.push_back({fight.Tick(), e.kind == FightEventKind::Press ? replay::EventKind::ActionDown
                                                                          : replay::EventKind::ActionUp,
                            e.player, e.value});
      }
      fight.Step(in);
      if (fight.Tick() % replay::kHashEvery == 0) r.hashes.push_back({fight.Tick(), fight.Hash()});
    }
    r.endTick = fight.Tick();
    r.endHash = fight.Hash();
    const std::string text = replay::Format(r);
    replay::Replay back;
    std::string error;
    ASSERT_TRUE(replay::Parse(text, &back, &error)) << error;
    EXPECT_EQ(back.start.expert, r.start.expert);
    Fight played;
    int stopped = 0;
    EXPECT_TRUE(replay::PlayWhole(back, &played, &stopped)) << "stopped at " << stopped;
  }
}
