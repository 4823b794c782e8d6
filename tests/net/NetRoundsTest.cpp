// A match beyond one fight over the virtual network: the input delay chosen
// from the measured round trip, the link numbers the overlay shows,
// rematches, and spectators who join at any time, follow the same fight and
// never hold the players up.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "net/Hub.h"
#include "net/NetMatch.h"
#include "net/ToyGame.h"

using namespace net;
using nettest::Hub;
using nettest::InputScript;
using nettest::ToyGame;

namespace {

constexpr int kTickMs = 70;

MatchConfig Config(bool host, int inputDelay = kAutoInputDelay) {
  MatchConfig c;
  c.host = host;
  c.gameVersion = "Vantrok V1.0";
  c.seed = 0xC0FFEE;
  c.scene = 1;
  c.inputDelay = inputDelay;
  return c;
}

// A player: its match, its game and its hashes of every confirmed tick, by
// fight.
struct Player {
  Player(int index, MatchConfig config, ITransport* transport)
      : script(300 + index), match(std::move(config), transport, &game, [this](const FightStart& f) {
          game.m_state = {};
          game.m_state.rng = f.seed | 1;
          starts.push_back(f);
          hashes.emplace_back();
        }) {}
  void Record() {
    const RollbackSession* s = match.Session();
    if (!s || hashes.empty()) return;
    auto& h = hashes.back();
    for (auto t = static_cast<std::uint32_t>(h.size()); t < s->ConfirmedCount(); ++t) h.push_back(s->HashAfter(t));
  }
  ToyGame game;
  InputScript script;
  NetMatch match;
  std::vector<FightStart> starts;
  std::vector<std::vector<std::uint64_t>> hashes;
  std::int64_t nextTick = 0;
  bool ticking = true;
};

// A spectator: runs the inputs it is sent, fight by fight, as they come.
struct Spectator {
  explicit Spectator(ITransport* transport)
      : match(
            [] {
              MatchConfig c = Config(false);
              c.spectator = true;
              return c;
            }(),
            transport, nullptr,
            [this](const FightStart& f) {
              game.m_state = {};
              game.m_state.rng = f.seed | 1;
              starts.push_back(f);
              hashes.emplace_back();
            }) {}
  void Follow() {
    if (hashes.empty()) return;
    auto& h = hashes.back();
    while (h.size() < match.WatchAvailable()) {
      const auto& in = match.WatchInput(static_cast<std::uint32_t>(h.size()));
      game.Step(in[0], in[1]);
      h.push_back(game.Hash());
    }
    if (match.WatchNextReady()) match.WatchNextFight();
  }
  ToyGame game;
  NetMatch match;
  std::vector<FightStart> starts;
  std::vector<std::vector<std::uint64_t>> hashes;
  bool awake = true;  // a silent one takes nothing and says nothing
};

// The host and its joiner on one link of a hub, spectators on links of their
// own, all on one virtual clock, 1 ms at a time.
class Match {
 public:
  Match(LinkConditions link, int hostDelay = kAutoInputDelay, int joinDelay = kAutoInputDelay)
      : joinLink(hub.Add(7, link)),
        host(0, Config(true, hostDelay), &hub),
        join(1, Config(false, joinDelay), joinLink.End(1)) {
    host.match.SetLocalPick(0);
    join.match.SetLocalPick(1);
    join.nextTick = 23;
  }
  Spectator& AddSpectator(LinkConditions link) {
    NetEmulator& l = hub.Add(100 + spectators.size(), link);
    spectators.push_back(std::make_unique<Spectator>(l.End(1)));
    return *spectators.back();
  }
  void Step() {
    ++now;
    hub.AdvanceTo(now);
    for (Player* p : {&host, &join}) {
      p->match.Update(now);
      if (p->ticking && now >= p->nextTick) {
        p->nextTick += kTickMs;
        p->match.Tick(now, p->script.Next());
        p->Record();
      }
    }
    for (auto& s : spectators) {
      if (!s->awake) continue;
      s->match.Update(now);
      s->Follow();
    }
  }
  template <class F>
  bool RunUntil(F done, std::int64_t limitMs) {
    const std::int64_t end = now + limitMs;
    while (!done()) {
      if (now >= end) return false;
      Step();
    }
    return true;
  }
  std::size_t Confirmed(const Player& p) const { return p.hashes.empty() ? 0 : p.hashes.back().size(); }

  Hub hub;
  NetEmulator& joinLink;
  Player host;
  Player join;
  std::vector<std::unique_ptr<Spectator>> spectators;
  std::int64_t now = 0;
};

void ExpectSamePrefix(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t t = 0; t < n; ++t) ASSERT_EQ(a[t], b[t]) << "tick " << t;
}

}  // namespace

TEST(NetRounds, TheInputDelayFollowsTheMeasuredRoundTripOnBothSides) {
  struct Case {
    int oneWayMs;
    int delay;  // ticks of 70 ms
  };
  // One-way time plus 10 ms, in ticks rounded up, less the one tick of
  // rollback allowed.
  const Case cases[] = {{1, 0}, {30, 0}, {90, 1}, {150, 2}, {230, 3}, {400, 4}};
  for (const Case c : cases) {
    SCOPED_TRACE(c.oneWayMs);
    Match m(LinkConditions{c.oneWayMs, c.oneWayMs / 10});
    ASSERT_TRUE(m.RunUntil([&] { return m.Confirmed(m.host) >= 600 && m.Confirmed(m.join) >= 600; }, 200000));
    const int rtt = m.host.match.Link().RoundTripMs();
    EXPECT_NEAR(rtt, 2 * c.oneWayMs, 2 * (c.oneWayMs / 10) + 2);
    EXPECT_EQ(m.host.match.InputDelay(), c.delay);
    EXPECT_EQ(m.join.match.InputDelay(), c.delay);  // the host's choice, told at the start
    ExpectSamePrefix(m.host.hashes.back(), m.join.hashes.back());
    const RollbackStats& s = m.host.match.Session()->Stats();
    // The delay keeps rollbacks short: two ticks deep on average at most.
    ASSERT_GT(s.rollbacks, 0u);
    EXPECT_LE(static_cast<double>(s.resimulated) / static_cast<double>(s.rollbacks), 2.0);
    EXPECT_LE(s.deepestRollback, 5);
    std::printf("one way %3d ms: round trip %3d ms, input delay %d ticks, rollbacks %llu, deepest %d, "
                "ticks re-run %llu in %llu\n",
                c.oneWayMs, rtt, m.host.match.InputDelay(), static_cast<unsigned long long>(s.rollbacks),
                s.deepestRollback, static_cast<unsigned long long>(s.resimulated),
                static_cast<unsigned long long>(s.ticks));
  }
}

TEST(NetRounds, ANumberInTheSettingsOverridesTheAutomaticDelayForThatSide) {
  Match m(LinkConditions{150, 10}, kAutoInputDelay, 0);
  ASSERT_TRUE(m.RunUntil([&] { return m.Confirmed(m.join) >= 300; }, 60000));
  EXPECT_EQ(m.host.match.InputDelay(), 2);
  EXPECT_EQ(m.join.match.InputDelay(), 0);
  ExpectSamePrefix(m.host.hashes.back(), m.join.hashes.back());

  Match fixed(LinkConditions{150, 10}, 4, kAutoInputDelay);
  ASSERT_TRUE(fixed.RunUntil([&] { return fixed.Confirmed(fixed.join) >= 100; }, 60000));
  EXPECT_EQ(fixed.host.match.InputDelay(), 4);
  EXPECT_EQ(fixed.join.match.InputDelay(), 4);  // the host said so
}

TEST(NetRounds, TheOverlayNumbersShowTheLinkAndABadOneIsFlagged) {
  struct Case {
    const char* what;
    LinkConditions link;
    bool bad;
  };
  LinkConditions lossy{20, 2};
  lossy.loss = 0.15;
  const Case cases[] = {
      {"clean 40 ms", LinkConditions{20, 2}, false},
      {"400 ms round trip", LinkConditions{200, 5}, true},
      {"15% loss", lossy, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Match m(c.link);
    ASSERT_TRUE(m.RunUntil([&] { return m.Confirmed(m.host) >= 400; }, 100000));
    const LinkFigures f = m.host.match.Figures(m.now);
    EXPECT_NEAR(f.roundTripMs, 2 * c.link.delayMs, 2 * c.link.jitterMs + 2);
    EXPECT_EQ(f.inputDelay, m.host.match.InputDelay());
    EXPECT_NEAR(f.lossPercent, 100 * c.link.loss, 5.0);
    EXPECT_NEAR(m.host.match.Link().TotalLossPercent(), 100 * c.link.loss, 3.0);
    EXPECT_EQ(IsBadLink(f), c.bad);
    EXPECT_GE(f.rolledBackLastSecond, 0);
    EXPECT_LE(static_cast<std::uint64_t>(f.rolledBackLastSecond), m.host.match.Session()->Stats().resimulated);
  }
  // Ticks run again in the last second: those of the last second only.
  LinkStats stats;
  for (int t = 0; t < 40; ++t) stats.NoteRolledBack(t * 70, t < 20 ? 0 : static_cast<std::uint64_t>(t - 19));
  EXPECT_EQ(stats.RolledBackLastSecond(39 * 70), 15);  // ticks 25..39
  EXPECT_EQ(stats.TotalRolledBack(), 20u);
  LinkFigures silent;
  silent.waiting = true;
  EXPECT_TRUE(IsBadLink(silent));
}

TEST(NetRounds, ARematchStartsTheSameFightersWithANewSeedOnBothSidesInStep) {
  LinkConditions link{50, 10};
  link.loss = 0.05;
  Match m(link);
  Spectator& watcher = m.AddSpectator(LinkConditions{40, 5});
  ASSERT_TRUE(m.RunUntil([&] { return m.Confirmed(m.host) >= 500 && m.Confirmed(m.join) >= 500; }, 100000));
  // The joiner asks first: the host sees it, and nothing starts yet.
  m.join.match.WantRematch();
  ASSERT_TRUE(m.RunUntil([&] { return m.host.match.RemoteWantsRematch(); }, 1000));
  EXPECT_EQ(m.host.match.Round(), 0);
  m.RunUntil([] { return false; }, 500);
  EXPECT_EQ(m.host.starts.size(), 1u);
  m.host.match.WantRematch();
  ASSERT_TRUE(m.RunUntil([&] { return m.join.starts.size() == 2 && m.Confirmed(m.join) >= 300; }, 100000));
  for (Player* p : {&m.host, &m.join}) {
    ASSERT_EQ(p->starts.size(), 2u);
    EXPECT_EQ(p->starts[1].round, 1);
    EXPECT_EQ(p->starts[1].fighters, p->starts[0].fighters);
    EXPECT_NE(p->starts[1].seed, p->starts[0].seed);
    EXPECT_FALSE(p->match.LocalWantsRematch() || p->match.RemoteWantsRematch());
  }
  EXPECT_EQ(m.host.starts[1].seed, m.join.starts[1].seed);
  EXPECT_EQ(m.host.starts[1].scene, m.join.starts[1].scene);
  ExpectSamePrefix(m.host.hashes[1], m.join.hashes[1]);
  EXPECT_GT(m.host.match.HashesCompared(), 200u);  // the new fight's own hashes, compared
  // A third fight the other way round: the host asks first.
  m.host.match.WantRematch();
  ASSERT_TRUE(m.RunUntil([&] { return m.join.match.RemoteWantsRematch(); }, 1000));
  m.join.match.WantRematch();
  ASSERT_TRUE(m.RunUntil([&] { return m.join.starts.size() == 3 && m.Confirmed(m.join) >= 100; }, 100000));
  ExpectSamePrefix(m.host.hashes[2], m.join.hashes[2]);
  // The spectator followed every fight, each to the end the host confirmed
  // before the next began.
  ASSERT_TRUE(m.RunUntil([&] { return watcher.starts.size() == 3 && watcher.hashes[2].size() >= 50; }, 20000));
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(watcher.starts[round].seed, m.host.starts[round].seed);
    ExpectSamePrefix(watcher.hashes[round], m.host.hashes[round]);
  }
  EXPECT_GE(watcher.hashes[0].size(), 500u);
  EXPECT_GE(watcher.hashes[1].size(), 300u);
}

TEST(NetRounds, ASpectatorJoiningMidMatchCatchesUpAndEndsOnTheSameHash) {
  LinkConditions link{50, 10};
  link.loss = 0.05;
  link.reorder = 0.02;
  Match m(link);
  ASSERT_TRUE(m.RunUntil([&] { return m.Confirmed(m.host) >= 3000; }, 1000000));
  LinkConditions watchLink{80, 20};
  watchLink.loss = 0.1;
  watchLink.duplicate = 0.05;
  Spectator& late = m.AddSpectator(watchLink);
  const std::int64_t joined = m.now;
  ASSERT_TRUE(m.RunUntil([&] { return !late.hashes.empty() && late.hashes[0].size() + 20 >= m.Confirmed(m.host); },
                         60000));
  const std::int64_t caughtUp = m.now - joined;
  std::printf("a spectator joining at tick %zu caught up in %lld ms\n", m.Confirmed(m.host) - 20,
              static_cast<long long>(caughtUp));
  EXPECT_LT(caughtUp, 10000);
  ASSERT_TRUE(m.RunUntil([&] { return m.Confirmed(m.host) >= 4000; }, 1000000));
  // The players leave; the spectator has every confirmed tick by then.
  ASSERT_TRUE(m.RunUntil([&] { return late.hashes[0].size() >= m.Confirmed(m.host); }, 5000));
  ExpectSamePrefix(late.hashes[0], m.host.hashes[0]);
  ExpectSamePrefix(late.hashes[0], m.join.hashes[0]);
  EXPECT_EQ(late.hashes[0][3999], m.host.hashes[0][3999]);
  m.join.match.Quit();
  ASSERT_TRUE(m.RunUntil([&] { return late.match.Phase() == MatchPhase::Ended; }, 2000));
  EXPECT_EQ(late.match.Reason(), EndReason::OtherLeft);
  EXPECT_EQ(m.host.match.Reason(), EndReason::OtherLeft);
}

TEST(NetRounds, ASilentSpectatorIsDroppedAndNeverSlowsThePlayers) {
  LinkConditions link{50, 10};
  link.loss = 0.05;
  Match alone(link);
  Match watched(link);
  Spectator& silent = watched.AddSpectator(LinkConditions{30, 0});
  for (Match* m : {&alone, &watched}) {
    ASSERT_TRUE(m->RunUntil([&] { return m->Confirmed(m->host) >= 100; }, 100000));
  }
  ASSERT_EQ(watched.host.match.Spectators(), 1);
  silent.awake = false;  // hears nothing more, says nothing more
  for (Match* m : {&alone, &watched}) ASSERT_TRUE(m->RunUntil([&] { return m->now >= 120000; }, 200000));
  EXPECT_EQ(watched.host.match.Spectators(), 0);
  EXPECT_EQ(watched.host.match.SpectatorsDropped(), 1);
  // The players fought exactly as without it: the same ticks, held the same.
  for (auto pick : {&Match::host, &Match::join}) {
    const Player& a = alone.*pick;
    const Player& b = watched.*pick;
    EXPECT_EQ(a.hashes.back(), b.hashes.back());
    EXPECT_EQ(a.match.Session()->Stats().waited, b.match.Session()->Stats().waited);
    EXPECT_EQ(a.match.Session()->Stats().slowed, b.match.Session()->Stats().slowed);
  }
}

TEST(NetRounds, EightSpectatorsAtMostAndNoThirdPlayer) {
  Match m(LinkConditions{20, 2});
  for (int i = 0; i < kMaxSpectators + 1; ++i) m.AddSpectator(LinkConditions{10, 0});
  ASSERT_TRUE(m.RunUntil([&] { return m.Confirmed(m.host) >= 50; }, 20000));
  int watching = 0;
  for (auto& s : m.spectators) {
    if (s->match.Phase() == MatchPhase::Running) ++watching;
  }
  EXPECT_EQ(watching, kMaxSpectators);
  EXPECT_EQ(m.host.match.Spectators(), kMaxSpectators);
  EXPECT_EQ(m.spectators.back()->match.Phase(), MatchPhase::Ended);
  EXPECT_EQ(m.spectators.back()->match.Reason(), EndReason::SpectatorsFull);
  // A player's hello during the match: the host is busy.
  NetEmulator& third = m.hub.Add(999, LinkConditions{10, 0});
  ToyGame game;
  NetMatch joiner(Config(false), third.End(1), &game, nullptr);
  ASSERT_TRUE(m.RunUntil(
      [&] {
        joiner.Update(m.now);
        return joiner.Phase() == MatchPhase::Ended;
      },
      3000));
  EXPECT_EQ(joiner.Reason(), EndReason::HostBusy);
  EXPECT_EQ(m.host.match.Phase(), MatchPhase::Running);
}
