// Replays of the competitive rules: the file names the rule set (format 3),
// a recorded fight plays back to its recorded hashes tick by tick, and the
// same inputs under the other rule set are found out. A classic fight is
// still written as format 2.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "match/ScreenProbe.h"
#include "replay/Playback.h"
#include "replay/Replay.h"
#include "view/ReplayDesk.h"

namespace {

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

std::string Edited(const std::string& text, const std::string& from, const std::string& to) {
  std::string body = text.substr(0, text.rfind("crc "));
  const std::size_t at = body.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) body.replace(at, from.size(), to);
  return WithChecksum(body);
}

struct Recorded {
  replay::Replay replay;
  std::vector<std::uint64_t> hashes;  // after every tick
};

// A demo fight recorded by the window to its end, under `game` and `rules`.
Recorded DemoFight(std::uint32_t seed, GameRules game, MatchRules rules) {
  Recorded out;
  probe::Game g;
  std::vector<replay::Replay> kept;
  g.view.m_gameRules = game;
  g.view.m_matchRules = rules;
  g.view.m_random.Seed(seed);
  g.StartFight(CVantrokView::kModeDemo, "Velmora", "Zantho");
  g.view.SetReplayRecording(true);
  g.view.SetReplaySink([&](const replay::Replay& r) { kept.push_back(r); });
  g.NewFight(CVantrokView::kModeDemo);
  out.hashes.push_back(g.view.m_fight.Hash());
  for (int i = 0; i < 20000 && g.view.m_gameState == CVantrokView::kStateFight; ++i) {
    g.view.StepFight();
    g.view.NoteFightTick();
    out.hashes.push_back(g.view.m_fight.Hash());
  }
  g.view.SetReplayRecording(false);
  EXPECT_EQ(kept.size(), 1u);
  if (!kept.empty()) out.replay = kept.back();
  return out;
}

TEST(GameRulesReplay, ACompetitiveFightNamesItsRulesAndPlaysBackToItsHashes) {
  for (const MatchRules rules : {MatchRules::Single, MatchRules::BestOfThree}) {
    SCOPED_TRACE(rules == MatchRules::Single ? "single" : "best of three");
    const Recorded rec = DemoFight(5, GameRules::Competitive, rules);
    const replay::Replay& r = rec.replay;
    EXPECT_EQ(r.start.rules.set, 1);
    EXPECT_TRUE(r.endReason == replay::EndReason::Knockout || r.endReason == replay::EndReason::TimeUp);
    const std::string text = replay::Format(r);
    EXPECT_EQ(text.rfind("vantrok-replay 3\n", 0), 0u);
    EXPECT_NE(text.find("\nlevels 0 0\ngame competitive\nstart "), std::string::npos);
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
    EXPECT_TRUE(play.view.m_fight.Competitive());

    // Without its rule set line the file is a classic fight: another fight,
    // found out (a timer's end is refused outright for a single fight).
    const std::string classic = Edited(text, "game competitive\n", "");
    if (replay::Parse(classic, &back, &error)) {
      int stopped = 0;
      Fight f;
      EXPECT_FALSE(replay::PlayWhole(back, &f, &stopped));
    } else {
      EXPECT_EQ(rules, MatchRules::Single);
      EXPECT_NE(error.find("bad end record"), std::string::npos) << error;
    }
  }
}

TEST(GameRulesReplay, TheRuleSetLineIsCheckedAndAClassicFightStaysFormatTwo) {
  const Recorded classic = DemoFight(9, GameRules::Classic, MatchRules::Single);
  const std::string two = replay::Format(classic.replay);
  EXPECT_EQ(two.rfind("vantrok-replay 2\n", 0), 0u);
  EXPECT_EQ(two.find("\ngame "), std::string::npos);

  const Recorded rec = DemoFight(9, GameRules::Competitive, MatchRules::Single);
  const std::string text = replay::Format(rec.replay);
  struct Case {
    const char* what;
    std::string from, to;
    const char* reason;  // empty: the file reads
  } const cases[] = {
      {"an unknown rule set", "game competitive", "game arcade", "line 8: bad game rules"},
      {"the line twice", "game competitive\n", "game competitive\ngame competitive\n", "line 9: bad game rules"},
      {"the line in a format 2 file", "vantrok-replay 3", "vantrok-replay 2", "line 8: the header is incomplete"},
      {"the line before the levels", "levels 0 0\ngame competitive\n", "game competitive\nlevels 0 0\n",
       "line 7: bad game rules"},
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
  // A training fight's competitive rules have no timer: its own line, and
  // a timer's end is refused for it.
  replay::Replay untimed;
  std::string error;
  const std::string training = Edited(text, "game competitive\n", "game competitive-untimed\n");
  if (rec.replay.endReason == replay::EndReason::Knockout) {
    ASSERT_TRUE(replay::Parse(training, &untimed, &error)) << error;
    EXPECT_EQ(untimed.start.rules.set, 2);
    EXPECT_EQ(replay::Format(untimed).find("\ngame competitive-untimed\n") != std::string::npos, true);
  } else {
    EXPECT_FALSE(replay::Parse(training, &untimed, &error));
    EXPECT_NE(error.find("bad end record"), std::string::npos) << error;
  }
}

}  // namespace
