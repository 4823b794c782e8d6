// Two matches over real UDP on the loopback address (127.0.0.1 only): they
// connect, fight in step, and one leaving ends the other. Bounded by the wall
// clock so it always stops by itself.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/EnetTransport.h"
#include "net/NetMatch.h"
#include "net/ToyGame.h"

using namespace net;
using nettest::InputScript;
using nettest::ToyGame;

namespace {

std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

MatchConfig Config(bool host) {
  MatchConfig c;
  c.host = host;
  c.gameVersion = "Vantrok V1.0";
  c.seed = 77;
  return c;
}

}  // namespace

TEST(NetEnet, TwoProgramsOnLoopbackFightInStepAndLeavingEndsTheOther) {
  std::uint16_t port = 0;
  std::unique_ptr<ITransport> hostTransport = HostTransport(0, &port);
  ASSERT_EQ(hostTransport->Error(), "");
  ASSERT_NE(port, 0);
  std::unique_ptr<ITransport> joinTransport = JoinTransport("127.0.0.1", port);
  ASSERT_EQ(joinTransport->Error(), "");

  ToyGame hostGame;
  ToyGame joinGame;
  auto reset = [](ToyGame& g) {
    return [&g](const FightStart& f) {
      g.m_state = {};
      g.m_state.rng = f.seed | 1;
    };
  };
  NetMatch host(Config(true), hostTransport.get(), &hostGame, reset(hostGame));
  NetMatch join(Config(false), joinTransport.get(), &joinGame, reset(joinGame));
  host.SetLocalPick(1);
  join.SetLocalPick(0);
  InputScript hostInputs(1);
  InputScript joinInputs(2);

  // Fast ticks (10 ms) so the test is short; the network does not care.
  const std::int64_t start = NowMs();
  std::int64_t nextTick = start;
  while (NowMs() - start < 15000) {
    const std::int64_t now = NowMs();
    host.Update(now);
    join.Update(now);
    if (now >= nextTick) {
      nextTick += 10;
      host.Tick(now, hostInputs.Next());
      join.Tick(now, joinInputs.Next());
    }
    if (join.Session() && join.Session()->ConfirmedCount() >= 300 && host.Session()->ConfirmedCount() >= 300) break;
    ASSERT_NE(host.Phase(), MatchPhase::Ended) << EndReasonName(host.Reason());
    ASSERT_NE(join.Phase(), MatchPhase::Ended) << EndReasonName(join.Reason());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(join.Phase(), MatchPhase::Running);
  ASSERT_GE(join.Session()->ConfirmedCount(), 300u);
  EXPECT_EQ(join.Fight()->fighters, (std::array<int, 2>{1, 0}));
  for (std::uint32_t t = 200; t < 300; ++t) {
    ASSERT_EQ(host.Session()->HashAfter(t), join.Session()->HashAfter(t)) << "tick " << t;
  }
  EXPECT_GT(host.HashesCompared(), 250u);
  EXPECT_EQ(host.Drops().Total() + join.Drops().Total(), 0u);

  // A third program is turned away while the host has its opponent.
  std::unique_ptr<ITransport> third = JoinTransport("127.0.0.1", port);
  TransportEvent event;
  bool thirdConnected = false;

  join.Quit();
  const std::int64_t left = NowMs();
  while (host.Phase() != MatchPhase::Ended && NowMs() - left < 3000) {
    host.Update(NowMs());
    while (third->Poll(&event)) thirdConnected |= event.kind == TransportEvent::Kind::Connected;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(host.Reason(), EndReason::OtherLeft);
  EXPECT_LT(NowMs() - left, 1000);
  EXPECT_FALSE(thirdConnected);
}

TEST(NetEnet, APortInUseIsReportedNotFatal) {
  std::uint16_t port = 0;
  std::unique_ptr<ITransport> first = HostTransport(0, &port);
  ASSERT_EQ(first->Error(), "");
  std::unique_ptr<ITransport> second = HostTransport(port);
  EXPECT_NE(second->Error(), "");
  ToyGame game;
  NetMatch match(Config(true), second.get(), &game, nullptr);
  EXPECT_EQ(match.Phase(), MatchPhase::Ended);
  EXPECT_EQ(match.Reason(), EndReason::ConnectFailed);
}
