// Two whole matches over the network emulator: the handshake, the picks and
// the start, then the fight under delay, jitter, loss, copies and
// reordering, with both sides' hashes compared at every confirmed tick; and
// what each side sees when the other is another version, goes silent, leaves,
// disagrees about the state, or sends garbage.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <variant>
#include <vector>

#include "net/NetEmulator.h"
#include "net/NetMatch.h"
#include "net/ToyGame.h"

using namespace net;
using nettest::InputScript;
using nettest::ToyGame;

namespace {

constexpr int kTickMs = 70;

struct Side {
  Side(int index, MatchConfig config, ITransport* transport)
      : script(100 + index),
        match(std::move(config), transport, &game, [this](const FightStart& f) {
          game.m_state = {};
          game.m_state.rng = f.seed | 1;
          started = f;
        }) {}

  // Hashes of every confirmed tick, in order.
  void Record() {
    const RollbackSession* s = match.Session();
    if (!s) return;
    for (std::uint32_t t = static_cast<std::uint32_t>(hashes.size()); t < s->ConfirmedCount(); ++t) {
      hashes.push_back(s->HashAfter(t));
    }
  }

  ToyGame game;
  InputScript script;
  NetMatch match;
  std::optional<FightStart> started;
  std::vector<std::uint64_t> hashes;
  std::int64_t nextTick = 0;
  int tickMs = kTickMs;
};

MatchConfig Config(bool host, const char* version = "Vantrok V1.0") {
  MatchConfig c;
  c.host = host;
  c.gameVersion = version;
  c.seed = 0xC0FFEE;
  c.scene = 2;
  return c;
}

// Both programs on one virtual clock, 1 ms at a time; each ticks on its own
// period and both pick at once.
class Pair {
 public:
  explicit Pair(std::uint64_t seed, LinkConditions link, const char* joinVersion = "Vantrok V1.0")
      : net(seed, link),
        host(0, Config(true), net.End(0)),
        join(1, Config(false, joinVersion), net.End(1)) {
    host.match.SetLocalPick(0);
    join.nextTick = 23;  // the two clocks are not in step
  }

  void Step() {
    ++now;
    net.AdvanceTo(now);
    for (Side* side : {&host, &join}) {
      side->match.Update(now);
      if (side->match.Phase() == MatchPhase::Picking && !side->match.LocalPick()) side->match.SetLocalPick(1);
      if (now >= side->nextTick) {
        side->nextTick += side->tickMs;
        side->match.Tick(now, side->script.Next());
        side->Record();
      }
    }
  }
  // Runs until `done` or the virtual time limit; false at the limit.
  template <class F>
  bool RunUntil(F done, std::int64_t limitMs) {
    const std::int64_t end = now + limitMs;
    while (!done()) {
      if (now >= end) return false;
      Step();
    }
    return true;
  }
  std::uint32_t Confirmed(const Side& s) const { return static_cast<std::uint32_t>(s.hashes.size()); }

  NetEmulator net;
  Side host;
  Side join;
  std::int64_t now = 0;
};

void ExpectSameHashes(const Side& a, const Side& b) {
  const std::size_t n = std::min(a.hashes.size(), b.hashes.size());
  for (std::size_t t = 0; t < n; ++t) ASSERT_EQ(a.hashes[t], b.hashes[t]) << "tick " << t;
}

void PrintFigures(const char* title, const Side& side) {
  const RollbackStats& s = side.match.Session()->Stats();
  const double felt = s.ticks ? static_cast<double>(s.feltDelayTicks) / static_cast<double>(s.ticks) : 0;
  std::printf(
      "%s: ticks %llu, rollbacks %llu, deepest rollback %d, ticks re-run %llu, ticks waited %llu, "
      "ticks slowed %llu, input delay felt %.2f ticks (%.0f ms), packets dropped %llu\n",
      title, static_cast<unsigned long long>(s.ticks), static_cast<unsigned long long>(s.rollbacks),
      s.deepestRollback, static_cast<unsigned long long>(s.resimulated),
      static_cast<unsigned long long>(s.waited), static_cast<unsigned long long>(s.slowed), felt,
      felt * kTickMs, static_cast<unsigned long long>(side.match.Drops().Total()));
}

}  // namespace

TEST(NetMatch, TenThousandTicksOverABadLinkStayInStep) {
  LinkConditions link;
  link.delayMs = 50;
  link.jitterMs = 10;
  link.loss = 0.05;
  link.reorder = 0.01;
  Pair pair(2024, link);
  ASSERT_TRUE(pair.RunUntil(
      [&] { return pair.Confirmed(pair.host) >= 10000 && pair.Confirmed(pair.join) >= 10000; },
      10000LL * kTickMs * 2));
  ASSERT_EQ(pair.host.match.Phase(), MatchPhase::Running);
  ASSERT_EQ(pair.join.match.Phase(), MatchPhase::Running);
  // Both fought the host's seed and scene with both picks.
  ASSERT_TRUE(pair.host.started && pair.join.started);
  EXPECT_EQ(pair.join.started->seed, 0xC0FFEEu);
  EXPECT_EQ(pair.join.started->scene, 2);
  EXPECT_EQ(pair.host.started->fighters, (std::array<int, 2>{0, 1}));
  EXPECT_EQ(pair.join.started->fighters, (std::array<int, 2>{0, 1}));
  ExpectSameHashes(pair.host, pair.join);
  // The sides compared their hashes too, nearly to the end.
  EXPECT_GT(pair.host.match.HashesCompared(), 9900u);
  EXPECT_GT(pair.join.match.HashesCompared(), 9900u);
  const RollbackStats& h = pair.host.match.Session()->Stats();
  EXPECT_GT(h.rollbacks, 0u);
  EXPECT_LE(h.deepestRollback, RollbackSession::kMaxPrediction);
  // A 50 ms link fits the prediction window: waiting is rare.
  EXPECT_LT(h.waited, 200u);
  EXPECT_LT(pair.join.match.Session()->Stats().waited, 200u);
  const LinkCounts& c = pair.net.Counts(0);
  std::printf("link host->joiner: sent %llu, lost %llu, reordered %llu\n",
              static_cast<unsigned long long>(c.sent), static_cast<unsigned long long>(c.lost),
              static_cast<unsigned long long>(c.reordered));
  PrintFigures("host", pair.host);
  PrintFigures("joiner", pair.join);
}

TEST(NetMatch, CopiesReorderingAndAFasterClockStayInStep) {
  LinkConditions link;
  link.delayMs = 120;
  link.jitterMs = 40;
  link.loss = 0.15;
  link.duplicate = 0.05;
  link.reorder = 0.05;
  Pair pair(7, link);
  pair.host.tickMs = 64;  // the host's clock runs about 9% fast
  ASSERT_TRUE(pair.RunUntil([&] { return pair.Confirmed(pair.join) >= 2000; }, 2000LL * kTickMs * 3));
  ASSERT_EQ(pair.host.match.Phase(), MatchPhase::Running);
  ExpectSameHashes(pair.host, pair.join);
  const RollbackStats& h = pair.host.match.Session()->Stats();
  // The fast side holds ticks to stay with the slow one; it never runs away.
  EXPECT_GT(h.slowed + h.waited, 100u);
  EXPECT_LE(h.deepestRollback, RollbackSession::kMaxPrediction);
  EXPECT_LE(pair.host.match.Session()->CurrentTick(),
            pair.join.match.Session()->CurrentTick() + RollbackSession::kMaxPrediction + 6);
  EXPECT_GT(pair.host.match.Drops()[DropReason::Replayed] + pair.join.match.Drops()[DropReason::Replayed], 0u);
  PrintFigures("fast host", pair.host);
  PrintFigures("slow joiner", pair.join);
}

TEST(NetMatch, AnotherVersionIsRefusedAndTheHostGoesOnWaiting) {
  Pair pair(1, LinkConditions{20, 0}, "Vantrok V2.0");
  ASSERT_TRUE(pair.RunUntil([&] { return pair.join.match.Phase() == MatchPhase::Ended; }, 2000));
  EXPECT_EQ(pair.join.match.Reason(), EndReason::VersionMismatch);
  EXPECT_EQ(pair.join.match.OtherVersion(), "Vantrok V1.0");
  // One packet from a stranger does not end the host's hosting.
  pair.RunUntil([] { return false; }, 3000);
  EXPECT_EQ(pair.host.match.Phase(), MatchPhase::Connecting);
  EXPECT_EQ(pair.host.match.TurnedAway(), 1);
  EXPECT_EQ(pair.host.match.OtherVersion(), "Vantrok V2.0");
  EXPECT_FALSE(pair.host.started || pair.join.started);
}

// One program's match against the other end driven by hand, packet by packet.
struct Scripted {
  explicit Scripted(bool hostIsScripted)
      : net(11, LinkConditions{20, 0}),
        side(hostIsScripted ? 1 : 0, Config(!hostIsScripted), net.End(hostIsScripted ? 1 : 0)),
        raw(net.End(hostIsScripted ? 0 : 1)) {}

  void Say(Message message) {
    const bool reliable = IsReliable(message);
    raw->Send(reliable ? Channel::Reliable : Channel::Unreliable, Encode({seq++, std::move(message)}));
  }
  // What the hand-driven end received, in order.
  std::vector<Message> Heard() {
    std::vector<Message> heard;
    TransportEvent event;
    while (raw->Poll(&event)) {
      if (event.kind != TransportEvent::Kind::Received) continue;
      if (auto parsed = Parse(event.data); parsed.packet) heard.push_back(parsed.packet->message);
    }
    return heard;
  }
  // Runs the match for `ms` of virtual time, `each` after every millisecond.
  template <class F>
  void Run(std::int64_t ms, F each) {
    for (const std::int64_t end = now + ms; now < end;) {
      net.AdvanceTo(++now);
      side.match.Update(now);
      each();
    }
  }
  void Run(std::int64_t ms) { Run(ms, [] {}); }

  NetEmulator net;
  Side side;
  ITransport* raw;
  std::uint32_t seq = 0;
  std::int64_t now = 0;
};

TEST(NetMatch, StrangersWhoSayNothingOrOnlyHelloAreDroppedAndTheHostWaitsOn) {
  struct Case {
    const char* what;
    bool hello;
  };
  for (const Case c : {Case{"connects and says nothing", false}, Case{"says hello, then nothing", true}}) {
    SCOPED_TRACE(c.what);
    Scripted s(false);
    s.side.match.SetLocalPick(0);
    if (c.hello) s.Say(Hello{kProtocolVersion, "Vantrok V1.0"});
    s.Run(1900);
    EXPECT_EQ(s.side.match.TurnedAway(), 0);
    if (c.hello) {
      // Welcomed, but not the opponent until it says more.
      const std::vector<Message> heard = s.Heard();
      ASSERT_EQ(heard.size(), 1u);
      EXPECT_TRUE(std::holds_alternative<Welcome>(heard[0]));
    }
    s.Run(200);
    EXPECT_EQ(s.side.match.TurnedAway(), 1);
    EXPECT_EQ(s.side.match.Phase(), MatchPhase::Connecting);
    s.Run(20000);
    EXPECT_EQ(s.side.match.Phase(), MatchPhase::Connecting);
  }
}

TEST(NetMatch, AnOpponentSilentBeforeTheFightIsDroppedAndTheHostWaitsOn) {
  Scripted s(false);
  s.Say(Hello{kProtocolVersion, "Vantrok V1.0"});
  s.Run(100);
  s.Say(Ping{});
  s.Run(100);
  ASSERT_EQ(s.side.match.Phase(), MatchPhase::Picking);
  s.Run(9000);
  EXPECT_TRUE(s.side.match.Waiting());
  s.Run(1100);
  EXPECT_EQ(s.side.match.Phase(), MatchPhase::Connecting);
  EXPECT_EQ(s.side.match.TurnedAway(), 1);
}

TEST(NetMatch, AHostSendingOnlyKeepAlivesInTheFightIsWaitedForThenLeft) {
  Scripted s(true);
  s.side.match.SetLocalPick(1);
  std::int64_t running = -1;
  s.Run(200, [&] {
    for (const Message& m : s.Heard()) {
      if (std::holds_alternative<Hello>(m)) {
        s.Say(Welcome{kProtocolVersion, "Vantrok V1.0", 5, 0});
        s.Say(Pick{0});
        s.Say(Start{0, 1});
      }
    }
    if (running < 0 && s.side.match.Phase() == MatchPhase::Running) running = s.now;
  });
  ASSERT_GE(running, 0);
  // Keep-alives every 200 ms, and the joiner's ticks, but no inputs.
  std::int64_t nextTick = s.now;
  s.Run(running + 10100 - s.now, [&] {
    if (s.now % 200 == 0) s.Say(Ping{});
    if (s.now >= nextTick && s.side.match.Phase() == MatchPhase::Running) {
      nextTick += kTickMs;
      s.side.match.Tick(s.now, 0);
    }
    if (s.now == running + 2900) {
      EXPECT_FALSE(s.side.match.Waiting());
    }
    if (s.now == running + 3100) {
      EXPECT_TRUE(s.side.match.Waiting());
    }
  });
  EXPECT_EQ(s.side.match.Phase(), MatchPhase::Ended);
  EXPECT_EQ(s.side.match.Reason(), EndReason::Timeout);
}

TEST(NetMatch, ADesyncGoodbyeBeforeAnyFightIsAProtocolError) {
  for (const bool welcomed : {false, true}) {
    SCOPED_TRACE(welcomed ? "after the welcome" : "before the welcome");
    Scripted s(true);
    s.Run(50);
    if (welcomed) s.Say(Welcome{kProtocolVersion, "Vantrok V1.0", 5, 0});
    s.Say(Bye{ByeReason::Desync, 1154});
    s.Run(50);
    EXPECT_EQ(s.side.match.Phase(), MatchPhase::Ended);
    EXPECT_EQ(s.side.match.Reason(), EndReason::ProtocolError);
    EXPECT_EQ(s.side.match.DesyncTick(), 0u);
  }
}

TEST(NetMatch, SilenceShowsWaitingAfterThreeSecondsAndEndsAfterTen) {
  Pair pair(3, LinkConditions{30, 5});
  ASSERT_TRUE(pair.RunUntil([&] { return pair.Confirmed(pair.join) >= 100; }, 100000));
  pair.net.Cut();
  const std::int64_t cut = pair.now;
  std::uint32_t tickAtCut = pair.host.match.Session()->CurrentTick();
  ASSERT_TRUE(pair.RunUntil([&] { return pair.now >= cut + 2900; }, 5000));
  EXPECT_FALSE(pair.host.match.Waiting());
  ASSERT_TRUE(pair.RunUntil([&] { return pair.now >= cut + 3100; }, 5000));
  EXPECT_TRUE(pair.host.match.Waiting());
  EXPECT_TRUE(pair.join.match.Waiting());
  EXPECT_EQ(pair.host.match.Phase(), MatchPhase::Running);
  // The fight held at the end of the prediction window meanwhile.
  EXPECT_LE(pair.host.match.Session()->CurrentTick(), tickAtCut + RollbackSession::kMaxPrediction + 2);
  ASSERT_TRUE(pair.RunUntil([&] { return pair.now >= cut + 10100; }, 11000));
  EXPECT_EQ(pair.host.match.Phase(), MatchPhase::Ended);
  EXPECT_EQ(pair.host.match.Reason(), EndReason::Timeout);
  EXPECT_EQ(pair.join.match.Reason(), EndReason::Timeout);
  EXPECT_FALSE(pair.host.match.Waiting());
}

TEST(NetMatch, OneSideLeavingEndsTheOtherAtOnce) {
  Pair pair(4, LinkConditions{40, 0});
  ASSERT_TRUE(pair.RunUntil([&] { return pair.Confirmed(pair.join) >= 50; }, 100000));
  pair.join.match.Quit();
  EXPECT_EQ(pair.join.match.Reason(), EndReason::Quit);
  const std::int64_t left = pair.now;
  ASSERT_TRUE(pair.RunUntil([&] { return pair.host.match.Phase() == MatchPhase::Ended; }, 1000));
  EXPECT_LE(pair.now - left, 41);  // one one-way delay
  EXPECT_EQ(pair.host.match.Reason(), EndReason::OtherLeft);
}

TEST(NetMatch, ADifferentStateStopsBothSidesNamingTheTick) {
  Pair pair(5, LinkConditions{30, 10, 0.05});
  ASSERT_TRUE(pair.RunUntil([&] { return pair.join.match.Session() && pair.join.match.Session()->CurrentTick() >= 200; }, 100000));
  // The joiner's game goes its own way from the tick about to run.
  const std::uint32_t from = pair.join.match.Session()->CurrentTick();
  pair.join.game.m_state.x1 += 1000;
  ASSERT_TRUE(pair.RunUntil(
      [&] {
        return pair.host.match.Phase() == MatchPhase::Ended && pair.join.match.Phase() == MatchPhase::Ended;
      },
      5000));
  EXPECT_EQ(pair.host.match.Reason(), EndReason::Desync);
  EXPECT_EQ(pair.join.match.Reason(), EndReason::Desync);
  EXPECT_EQ(pair.host.match.DesyncTick(), pair.join.match.DesyncTick());
  // A rollback may restore a state saved before the change and undo it; the
  // first tick that differs is never before it.
  EXPECT_GE(pair.host.match.DesyncTick() + 1, from);
  EXPECT_LE(pair.host.match.DesyncTick(), from + RollbackSession::kMaxPrediction + 10);
}

TEST(NetMatch, GarbageFromTheNetworkIsCountedAndChangesNothing) {
  Pair pair(6, LinkConditions{30, 10, 0.02});
  Pair clean(6, LinkConditions{30, 10, 0.02});
  std::mt19937 random(99);
  ASSERT_TRUE(pair.RunUntil([&] { return pair.Confirmed(pair.join) >= 20; }, 100000));
  std::uint64_t injected = 0;
  ASSERT_TRUE(pair.RunUntil(
      [&] {
        if (pair.now % 7 == 0) {
          // Random bytes, valid packets bent out of shape, and replays of
          // inputs that would change the fight if they were believed.
          std::vector<std::uint8_t> bytes;
          switch (random() % 4) {
            case 0:
              bytes.resize(random() % 700);
              for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
              break;
            case 1:
              bytes = Encode({0, Inputs{0, 0, 0, 0, 0, {0x3ff, 0x3ff, 0x3ff}}});  // an old sequence number
              break;
            case 2:
              bytes = Encode({1000000, Inputs{0, 5, 0, 0, 1, {0x155}}});
              bytes[bytes.size() - 1] |= 0x80;  // an action that does not exist
              break;
            default:
              bytes = Encode({1000001, Hashes{0, 3, {1, 2}}});
              bytes.resize(bytes.size() - 3);
              break;
          }
          pair.net.Inject(random() % 2, random() % 2 ? Channel::Reliable : Channel::Unreliable, bytes);
          ++injected;
        }
        return pair.Confirmed(pair.join) >= 600;
      },
      600000));
  ASSERT_TRUE(clean.RunUntil([&] { return clean.Confirmed(clean.join) >= 600; }, 600000));
  ASSERT_EQ(pair.host.match.Phase(), MatchPhase::Running);
  ASSERT_EQ(pair.join.match.Phase(), MatchPhase::Running);
  ExpectSameHashes(pair.host, pair.join);
  // The same fight as without the garbage.
  ExpectSameHashes(pair.host, clean.host);
  const std::uint64_t dropped = pair.host.match.Drops().Total() + pair.join.match.Drops().Total();
  EXPECT_GE(dropped, injected);
  std::printf("garbage packets injected %llu, dropped %llu\n", static_cast<unsigned long long>(injected),
              static_cast<unsigned long long>(dropped));
}

TEST(NetMatch, WellFormedButImpossiblePacketsAreCountedAndChangeNothing) {
  Pair pair(8, LinkConditions{30, 5});
  ASSERT_TRUE(pair.RunUntil([&] { return pair.Confirmed(pair.host) >= 50; }, 100000));
  const RollbackSession& session = *pair.host.match.Session();
  struct Case {
    const char* what;
    Message message;
    Channel channel;
    DropReason reason;
  };
  const std::uint32_t ahead = session.LocalCount() + 1000;
  const Case cases[] = {
      {"inputs far in the future", Inputs{0, ahead, 0, 0, ahead, {0x3ff}}, Channel::Unreliable, DropReason::OutOfRange},
      {"acknowledges inputs never sent", Inputs{0, session.CurrentTick(), 0, ahead, 0, {}}, Channel::Unreliable,
       DropReason::OutOfRange},
      {"hashes of ticks far ahead", Hashes{0, ahead, {1}}, Channel::Reliable, DropReason::OutOfRange},
      {"inputs on the reliable channel", Inputs{0, 0, 0, 0, 0, {}}, Channel::Reliable, DropReason::Unexpected},
      {"a second hello", Hello{kProtocolVersion, "Vantrok V1.0"}, Channel::Reliable, DropReason::Unexpected},
      {"a start in the fight", Start{0, 1}, Channel::Reliable, DropReason::Unexpected},
  };
  std::uint32_t seq = 1u << 30;  // newer than anything the other side sent
  for (const Case& c : cases) {
    const std::uint32_t remoteBefore = session.RemoteCount();
    const std::uint64_t before = pair.host.match.Drops()[c.reason];
    pair.net.Inject(0, c.channel, Encode({seq++, c.message}));
    pair.host.match.Update(pair.now);
    EXPECT_EQ(pair.host.match.Drops()[c.reason], before + 1) << c.what;
    EXPECT_EQ(session.RemoteCount(), remoteBefore) << c.what;
    EXPECT_EQ(pair.host.match.Phase(), MatchPhase::Running) << c.what;
  }
  // Their sequence numbers, newer than any real one, shut nothing out: the
  // fight goes on in step.
  const std::uint32_t confirmed = pair.Confirmed(pair.host);
  ASSERT_TRUE(pair.RunUntil([&] { return pair.Confirmed(pair.host) >= confirmed + 100; }, 20000));
  ExpectSameHashes(pair.host, pair.join);
  EXPECT_FALSE(pair.host.match.Waiting());
}
