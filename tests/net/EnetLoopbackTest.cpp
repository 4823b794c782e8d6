// Two matches over real UDP on the loopback address (127.0.0.1 only): they
// connect, fight in step, and one leaving ends the other. Bounded by the wall
// clock so it always stops by itself.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <memory>
#include <vector>

#include <enet/enet.h>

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

  // A third program is told the host is busy, and the fight goes on.
  ToyGame thirdGame;
  NetMatch third(Config(false), nullptr, &thirdGame, nullptr, JoinTransport("127.0.0.1", port));
  const std::int64_t knocked = NowMs();
  while (third.Phase() != MatchPhase::Ended && NowMs() - knocked < 3000) {
    const std::int64_t now = NowMs();
    host.Update(now);
    join.Update(now);
    third.Update(now);
    host.Tick(now, hostInputs.Next());
    join.Tick(now, joinInputs.Next());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(third.Reason(), EndReason::HostBusy);
  EXPECT_EQ(host.Phase(), MatchPhase::Running);
  EXPECT_EQ(join.Phase(), MatchPhase::Running);

  // A spectator joins the fight under way, catches up from tick 0 and runs
  // the same fight; the players go on.
  ToyGame watchGame;
  MatchConfig watchConfig = Config(false);
  watchConfig.spectator = true;
  std::uint32_t watched = 0;
  NetMatch watch(watchConfig, nullptr, nullptr, reset(watchGame), JoinTransport("127.0.0.1", port));
  const std::int64_t came = NowMs();
  bool caughtUp = false;
  while (!caughtUp && NowMs() - came < 5000) {
    const std::int64_t now = NowMs();
    host.Update(now);
    join.Update(now);
    watch.Update(now);
    for (; watched < watch.WatchAvailable(); ++watched) {
      watchGame.Step(watch.WatchInput(watched)[0], watch.WatchInput(watched)[1]);
    }
    host.Tick(now, hostInputs.Next());
    join.Tick(now, joinInputs.Next());
    // Caught up: the last tick it ran is one the host still holds the hash of.
    caughtUp = watched > 0 && watched + 100 >= host.Session()->ConfirmedCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(caughtUp) << watched << " of " << host.Session()->ConfirmedCount();
  EXPECT_EQ(watch.Phase(), MatchPhase::Running);
  EXPECT_EQ(host.Spectators(), 1);
  EXPECT_EQ(watchGame.Hash(), host.Session()->HashAfter(watched - 1)) << "tick " << watched - 1;

  join.Quit();
  const std::int64_t left = NowMs();
  while (host.Phase() != MatchPhase::Ended && NowMs() - left < 3000) {
    host.Update(NowMs());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(host.Reason(), EndReason::OtherLeft);
  EXPECT_LT(NowMs() - left, 1000);
  // The spectator is told the match is over.
  while (watch.Phase() != MatchPhase::Ended && NowMs() - left < 3000) {
    watch.Update(NowMs());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(watch.Reason(), EndReason::OtherLeft);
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

namespace {

// A host and the program that joins it, run on the wall clock.
struct RealPair {
  RealPair() : hostTransport(HostTransport(0, &port)) {
    host = std::make_unique<NetMatch>(Config(true), hostTransport.get(), &hostGame, nullptr);
    host->SetLocalPick(0);
  }
  void Join(const char* version = "Vantrok V1.0") {
    MatchConfig c = Config(false);
    c.gameVersion = version;
    join = std::make_unique<NetMatch>(c, nullptr, &joinGame, nullptr, JoinTransport("127.0.0.1", port));
    join->SetLocalPick(1);
  }
  // Updates both (and `also`) until `done` or `limitMs`; false at the limit.
  template <class Done, class Also>
  bool RunUntil(Done done, std::int64_t limitMs, Also also) {
    const std::int64_t end = NowMs() + limitMs;
    while (!done()) {
      if (NowMs() >= end) return false;
      const std::int64_t now = NowMs();
      host->Update(now);
      if (join) join->Update(now);
      also();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  template <class Done>
  bool RunUntil(Done done, std::int64_t limitMs) {
    return RunUntil(done, limitMs, [] {});
  }

  std::uint16_t port = 0;
  std::unique_ptr<ITransport> hostTransport;
  ToyGame hostGame;
  ToyGame joinGame;
  std::unique_ptr<NetMatch> host;
  std::unique_ptr<NetMatch> join;
};

// An ENet connection request sent once and never followed up, as a forged
// datagram would be: its handshake never finishes.
struct ForgedConnect {
  explicit ForgedConnect(std::uint16_t port) {
    client = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetAddress to{};
    enet_address_set_host(&to, "127.0.0.1");
    to.port = port;
    if (client && enet_host_connect(client, &to, 2, 0)) enet_host_flush(client);
  }
  ~ForgedConnect() {
    if (client) enet_host_destroy(client);
  }
  ENetHost* client = nullptr;
};

}  // namespace

TEST(NetEnet, ForgedConnectionRequestsInEverySlotDoNotKeepTheJoinerOut) {
  RealPair pair;
  ASSERT_EQ(pair.hostTransport->Error(), "");
  std::vector<std::unique_ptr<ForgedConnect>> forged;
  for (int i = 0; i < 16; ++i) forged.push_back(std::make_unique<ForgedConnect>(pair.port));  // more than its slots
  pair.RunUntil([] { return false; }, 100);  // the host takes them in
  pair.Join();
  const std::int64_t start = NowMs();
  ASSERT_TRUE(pair.RunUntil([&] { return pair.join->Phase() == MatchPhase::Picking; }, 10000))
      << EndReasonName(pair.join->Reason());
  // In about the time ENet takes to try again once the stalled slots are
  // freed (2 s), not the half minute ENet would keep them.
  EXPECT_LT(NowMs() - start, 8000);
  ASSERT_TRUE(pair.RunUntil([&] { return pair.host->Phase() == MatchPhase::Running; }, 3000));
}

// A program that connects properly and then says nothing.
struct SilentPeer {
  explicit SilentPeer(std::uint16_t port) {
    client = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetAddress to{};
    enet_address_set_host(&to, "127.0.0.1");
    to.port = port;
    if (client) enet_host_connect(client, &to, 2, 0);
  }
  ~SilentPeer() {
    if (client) enet_host_destroy(client);
  }
  // Answers ENet's own traffic (acknowledgements) and nothing more.
  void Service() {
    ENetEvent e;
    while (client && enet_host_service(client, &e, 0) > 0) {
      if (e.type == ENET_EVENT_TYPE_CONNECT) {
        up = true;
        upAt = NowMs();
      }
      if (e.type == ENET_EVENT_TYPE_DISCONNECT) dropped = true;
      if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    }
  }
  ENetHost* client = nullptr;
  bool up = false;
  bool dropped = false;
  std::int64_t upAt = 0;
};

TEST(NetEnet, APeerThatNeverSaysHelloIsDroppedAndTheJoinerGetsIn) {
  RealPair pair;
  ASSERT_EQ(pair.hostTransport->Error(), "");
  {
    SilentPeer silent(pair.port);
    ASSERT_NE(silent.client, nullptr);
    ASSERT_TRUE(pair.RunUntil([&] { return silent.up; }, 3000, [&] { silent.Service(); }));
    ASSERT_TRUE(pair.RunUntil([&] { return silent.dropped; }, 4000, [&] { silent.Service(); }));
    EXPECT_GE(NowMs() - silent.upAt, 1900);
    EXPECT_LT(NowMs() - silent.upAt, 3000);
    EXPECT_EQ(pair.host->Phase(), MatchPhase::Connecting);
    EXPECT_EQ(pair.host->TurnedAway(), 1);
  }
  // One that holds its slot does not keep the real joiner waiting, and is
  // dropped when its 2 s for a hello are up, the match going on (until it
  // says hello it might be a spectator).
  SilentPeer silent(pair.port);
  ASSERT_TRUE(pair.RunUntil([&] { return silent.up; }, 3000, [&] { silent.Service(); }));
  pair.Join();
  const std::int64_t joined = NowMs();
  ASSERT_TRUE(pair.RunUntil([&] { return pair.host->Phase() == MatchPhase::Running; }, 1500,
                            [&] { silent.Service(); }));
  EXPECT_LT(NowMs() - joined, 1000);
  ASSERT_TRUE(pair.RunUntil([&] { return silent.dropped; }, 2500, [&] { silent.Service(); }));
  EXPECT_EQ(pair.host->Phase(), MatchPhase::Running);
}

TEST(NetEnet, AHelloOfAnotherVersionIsRefusedAndTheHostWaitsForARealJoiner) {
  RealPair pair;
  ASSERT_EQ(pair.hostTransport->Error(), "");
  pair.Join("Vantrok V9.9");
  ASSERT_TRUE(pair.RunUntil([&] { return pair.join->Phase() == MatchPhase::Ended; }, 3000));
  EXPECT_EQ(pair.join->Reason(), EndReason::VersionMismatch);
  EXPECT_EQ(pair.host->Phase(), MatchPhase::Connecting);
  pair.Join();
  ASSERT_TRUE(pair.RunUntil([&] { return pair.host->Phase() == MatchPhase::Running; }, 3000))
      << EndReasonName(pair.host->Reason());
  EXPECT_EQ(pair.host->TurnedAway(), 1);
}
namespace {

// ENet connection requests as enet_host_connect sends them, from plain UDP
// sockets on many loopback addresses (127.0.1.x), never followed up: what a
// stream of forged requests from many addresses looks like to the host.
// `cookie` is the request's data word (0: none, as an older joiner sends).
std::vector<std::uint8_t> ConnectRequest(std::uint32_t connectId, std::uint32_t cookie) {
  std::vector<std::uint8_t> out(sizeof(ENetProtocolHeader) + sizeof(ENetProtocolConnect));
  ENetProtocolHeader header{};
  header.peerID = htons(static_cast<std::uint16_t>(unsigned{ENET_PROTOCOL_MAXIMUM_PEER_ID} |
                                                   unsigned{ENET_PROTOCOL_HEADER_FLAG_SENT_TIME}));
  header.sentTime = htons(1);
  ENetProtocolConnect c{};
  c.header.command = static_cast<std::uint8_t>(unsigned{ENET_PROTOCOL_COMMAND_CONNECT} |
                                               unsigned{ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE});
  c.header.channelID = 0xFF;
  c.header.reliableSequenceNumber = htons(1);
  c.incomingSessionID = c.outgoingSessionID = 0xFF;
  c.mtu = htonl(1392);
  c.windowSize = htonl(32768);
  c.channelCount = htonl(2);
  c.packetThrottleInterval = htonl(5000);
  c.packetThrottleAcceleration = c.packetThrottleDeceleration = htonl(2);
  c.connectID = connectId;
  c.data = htonl(cookie);
  std::memcpy(out.data(), &header, sizeof header);
  std::memcpy(out.data() + sizeof header, &c, sizeof c);
  return out;
}

struct Forger {
  Forger(std::uint16_t port, int addresses) : port(port) {
    for (int i = 0; i < addresses; ++i) {
      const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_addr.s_addr = htonl(0x7F000100u + static_cast<std::uint32_t>(1 + i % 250) + (i / 250) * 256u);
      if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) fds.push_back(fd);
      else if (fd >= 0) close(fd);
    }
  }
  ~Forger() {
    for (int fd : fds) close(fd);
  }
  // One request from the next address: without a cookie or with a made-up one.
  void Send() {
    if (fds.empty()) return;
    const std::size_t i = sent % fds.size();
    const std::uint32_t cookie = i % 2 ? 0 : 0x5EED0000u + static_cast<std::uint32_t>(sent);
    const std::vector<std::uint8_t> request = ConnectRequest(static_cast<std::uint32_t>(sent * 7919 + 1), cookie);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    sendto(fds[i], request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ++sent;
  }
  // Datagrams the host sent to the addresses that gave made-up cookies.
  int AnsweredWithMadeUpCookies() {
    int answers = 0;
    std::uint8_t buffer[1500];
    for (std::size_t i = 0; i < fds.size(); i += 2) {
      while (recv(fds[i], buffer, sizeof buffer, MSG_DONTWAIT) > 0) ++answers;
    }
    return answers;
  }
  std::uint16_t port;
  std::vector<int> fds;
  std::size_t sent = 0;
};

}  // namespace

TEST(NetEnet, AJoinerGetsInWithinASecondUnderAThousandForgedRequestsASecondFromManyAddresses) {
  RealPair pair;
  ASSERT_EQ(pair.hostTransport->Error(), "");
  Forger forger(pair.port, 400);
  ASSERT_GE(forger.fds.size(), 300u);
  // A second of them first, at 1,000 a second, then on while the joiner comes.
  const std::int64_t begun = NowMs();
  auto forge = [&] {
    while (forger.sent < static_cast<std::size_t>(NowMs() - begun)) forger.Send();
  };
  pair.RunUntil([] { return false; }, 1000, forge);
  pair.Join();
  const std::int64_t joined = NowMs();
  ASSERT_TRUE(pair.RunUntil([&] { return pair.join->Phase() == MatchPhase::Picking; }, 3000, forge))
      << EndReasonName(pair.join->Reason());
  EXPECT_LT(NowMs() - joined, 1000);
  EXPECT_GE(forger.sent, 1000u);
  ASSERT_TRUE(pair.RunUntil([&] { return pair.host->Phase() == MatchPhase::Running; }, 2000, forge));
  // A request with a cookie the host never gave gets no answer at all.
  pair.RunUntil([] { return false; }, 100);
  EXPECT_EQ(forger.AnsweredWithMadeUpCookies(), 0);
}

TEST(NetEnet, AJoinerReachesAHostThatGivesNoCookies) {
  // A plain ENet host, as an older version of the game is: it never answers
  // the knock, and the joiner connects without a cookie.
  ENetAddress bind{};
  bind.host = ENET_HOST_ANY;
  bind.port = 0;
  ENetHost* old = enet_host_create(&bind, 4, 2, 0, 0);
  ASSERT_NE(old, nullptr);
  std::unique_ptr<ITransport> join = JoinTransport("127.0.0.1", old->address.port);
  ASSERT_EQ(join->Error(), "");
  bool hostSaw = false;
  bool joinSaw = false;
  const std::int64_t start = NowMs();
  while (!(hostSaw && joinSaw) && NowMs() - start < 4000) {
    ENetEvent e;
    while (enet_host_service(old, &e, 0) > 0) {
      if (e.type == ENET_EVENT_TYPE_CONNECT) hostSaw = true;
      if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    }
    TransportEvent event;
    while (join->Poll(&event)) {
      if (event.kind == TransportEvent::Kind::Connected) joinSaw = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(hostSaw);
  EXPECT_TRUE(joinSaw);
  EXPECT_LT(NowMs() - start, 2500);
  join.reset();
  enet_host_destroy(old);
}
