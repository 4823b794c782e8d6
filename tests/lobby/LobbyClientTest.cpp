// The client's ladder against a real lobby core on a simulated network: the
// room, the timed punch, the direct path or the relay, spectators, another
// lobby's room, and what a player sees when it goes wrong.
#include <gtest/gtest.h>

#include "lobby/LobbyHarness.h"

using namespace lobbytest;

namespace {

struct Pair {
  LobbyServer server{TestConfig(), nullptr};
  SimNet net;
  Endpoint hostAddr = Addr(5, 40000), joinAddr = Addr(7, 50000);
  LobbyClient host{ClientAt(1)}, joiner{ClientAt(2)};
  Pair() {
    net.servers[kLobbyAddr] = &server;
    net.clients[hostAddr] = &host;
    net.clients[joinAddr] = &joiner;
  }
  bool Connect(std::uint64_t joinAfterMs = 300) {
    host.Create(net.now);
    if (!net.RunUntil([&] { return host.code().has_value(); }, 2000)) return false;
    net.RunUntil([] { return false; }, joinAfterMs);
    joiner.Join(*host.code(), net.now);
    return net.RunUntil(
        [&] { return host.state() == ClientState::Connected && joiner.state() == ClientState::Connected; }, 8000);
  }
};

}  // namespace

TEST(LobbyClient, TwoPlayersPunchAtTheLobbysMomentAndConnectDirectly) {
  Pair p;
  ASSERT_TRUE(p.Connect());
  EXPECT_EQ(p.host.path(), Path::Direct);
  EXPECT_EQ(p.joiner.path(), Path::Direct);
  EXPECT_EQ(p.host.peerAddress(), p.joinAddr);
  EXPECT_EQ(p.joiner.peerAddress(), p.hostAddr);
  // The game's transport knows the other side's connection by its address,
  // and nobody else's.
  EXPECT_EQ(p.host.IsPeerAddress(p.joinAddr), std::optional<bool>(false));
  EXPECT_EQ(p.joiner.IsPeerAddress(p.hostAddr), std::optional<bool>(false));
  EXPECT_EQ(p.host.IsPeerAddress(Endpoint{p.joinAddr.ip, static_cast<std::uint16_t>(p.joinAddr.port + 1)}),
            std::nullopt);
  EXPECT_EQ(p.host.IsPeerAddress(kLobbyAddr), std::nullopt);
  EXPECT_EQ(p.joiner.StatusText(), "connected directly");
  // The joiner connects within the punch lead and a few poll periods.
  EXPECT_LE(*p.joiner.msToConnect(), 700u + 100u);
  // Direct payloads go straight to the other side, not through the lobby.
  const std::uint64_t relayed = p.server.stats().relayedBytes;
  ASSERT_TRUE(p.host.Send(std::vector<std::uint8_t>{1, 2, 3}, p.net.now));
  const std::vector<Datagram> out = p.host.TakeOutgoing();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].to, p.joinAddr);
  EXPECT_EQ(p.server.stats().relayedBytes, relayed);
}

TEST(LobbyClient, WithNoDirectPathBothSidesMeetOnTheRelayAfterThreeSeconds) {
  Pair p;
  p.net.blocked = [](const Endpoint&, const Endpoint&) { return true; };
  ASSERT_TRUE(p.Connect());
  EXPECT_EQ(p.host.path(), Path::Relay);
  EXPECT_EQ(p.joiner.path(), Path::Relay);
  EXPECT_GE(*p.joiner.msToConnect(), 3000u);
  EXPECT_LE(*p.joiner.msToConnect(), 700u + 3000u + 100u);
  // Both ways through the relay, for a while, with keep-alives going.
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(p.host.Send(std::vector<std::uint8_t>{static_cast<std::uint8_t>(i)}, p.net.now));
    ASSERT_TRUE(p.joiner.Send(std::vector<std::uint8_t>{static_cast<std::uint8_t>(100 + i)}, p.net.now));
    p.net.Step(70);
  }
  const std::vector<Received> atJoiner = p.joiner.TakeReceived();
  const std::vector<Received> atHost = p.host.TakeReceived();
  ASSERT_EQ(atJoiner.size(), 100u);
  ASSERT_EQ(atHost.size(), 100u);
  EXPECT_EQ(atJoiner[42].payload, std::vector<std::uint8_t>{42});
  EXPECT_EQ(atJoiner[42].from, 0);
  EXPECT_EQ(atHost[42].payload, std::vector<std::uint8_t>{142});
  EXPECT_EQ(p.host.state(), ClientState::Connected);
  EXPECT_EQ(p.server.memberCount(), 2u);
}

TEST(LobbyClient, WhenOnlyOneSideGivesUpTheOtherFollowsItToTheRelay) {
  Pair p;
  // Only the host's packets reach the joiner: the joiner answers, but its
  // answers never arrive, so the host falls back and the joiner must follow.
  p.net.blocked = [&](const Endpoint& from, const Endpoint&) { return from == p.joinAddr; };
  ASSERT_TRUE(p.Connect());
  EXPECT_EQ(p.host.path(), Path::Relay);
  EXPECT_EQ(p.joiner.path(), Path::Relay);
}

TEST(LobbyClient, SpectatorsWatchThroughTheRelayAndPlayersSeeThem) {
  Pair p;
  ASSERT_TRUE(p.Connect());
  LobbyClient watcher(ClientAt(3));
  p.net.clients[Addr(9, 1)] = &watcher;
  watcher.Spectate(*p.host.code(), p.net.now);
  ASSERT_TRUE(p.net.RunUntil([&] { return watcher.state() == ClientState::Connected; }, 2000));
  EXPECT_EQ(watcher.path(), Path::Relay);
  EXPECT_EQ(watcher.slot(), 2);
  ASSERT_TRUE(p.net.RunUntil([&] { return p.host.spectators() != 0; }, 2000));
  ASSERT_TRUE(p.host.Send(std::vector<std::uint8_t>{5}, p.net.now, 2));
  p.net.Step();
  const auto got = watcher.TakeReceived();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].payload, std::vector<std::uint8_t>{5});
  // The players stay on their direct path.
  EXPECT_EQ(p.host.path(), Path::Direct);
}

TEST(LobbyClient, AJoinerAtAnotherLobbyIsSentToTheRoomsLobby) {
  struct MapDirectory : RoomDirectory {
    std::map<std::uint64_t, Endpoint> rooms;
    void Claim(const RoomCode& c, const Endpoint& home, ClaimDone done) override {
      done(rooms.emplace(CodeKey(c), home).second ? DirectoryAnswer::Yes : DirectoryAnswer::No);
    }
    void Find(const RoomCode& c, FindDone done) override {
      auto it = rooms.find(CodeKey(c));
      it == rooms.end() ? done(DirectoryAnswer::No, {}) : done(DirectoryAnswer::Yes, it->second);
    }
    void Refresh(const RoomCode&, const Endpoint&) override {}
    void Release(const RoomCode& c) override { rooms.erase(CodeKey(c)); }
  } directory;
  const Endpoint lobbyB{0xcb007102u, 7780};
  LobbyConfig a = TestConfig(), b = TestConfig();
  b.self = lobbyB;
  b.key.k0 ^= 1;
  LobbyServer serverA(a, nullptr, &directory), serverB(b, nullptr, &directory);
  SimNet net;
  net.servers[kLobbyAddr] = &serverA;
  net.servers[lobbyB] = &serverB;
  LobbyClient host(ClientAt(1)), joiner(ClientAt(2, lobbyB));
  net.clients[Addr(5, 1)] = &host;
  net.clients[Addr(7, 1)] = &joiner;
  host.Create(net.now);
  ASSERT_TRUE(net.RunUntil([&] { return host.code().has_value(); }, 2000));
  joiner.Join(*host.code(), net.now);
  ASSERT_TRUE(net.RunUntil([&] { return joiner.state() == ClientState::Connected; }, 5000));
  EXPECT_EQ(joiner.lobby(), kLobbyAddr);
  EXPECT_EQ(joiner.path(), Path::Direct);
  EXPECT_EQ(serverB.roomCount(), 0u);
}

TEST(LobbyClient, FailuresSayWhatWentWrong) {
  {
    Pair p;
    p.joiner.Join(*NormalizeCode("AAAAAA"), p.net.now);
    ASSERT_TRUE(p.net.RunUntil([&] { return p.joiner.state() == ClientState::Failed; }, 2000));
    EXPECT_EQ(p.joiner.StatusText(), "failed: no such room");
  }
  {
    SimNet net;  // no lobby at all
    LobbyClient c(ClientAt(1));
    net.clients[Addr(5, 1)] = &c;
    c.Create(net.now);
    EXPECT_EQ(c.StatusText(), "asking the lobby");
    ASSERT_TRUE(net.RunUntil([&] { return c.state() == ClientState::Failed; }, 11000));
    EXPECT_EQ(c.StatusText(), "failed: the lobby does not answer");
  }
  {
    // The lobby went away while the host waited for a joiner.
    Pair p;
    p.host.Create(p.net.now);
    ASSERT_TRUE(p.net.RunUntil([&] { return p.host.state() == ClientState::Waiting; }, 2000));
    EXPECT_EQ(p.host.StatusText(), "room " + CodeText(*p.host.code()) + ": waiting for the other player");
    p.net.servers.clear();
    ASSERT_TRUE(p.net.RunUntil([&] { return p.host.state() == ClientState::Failed; }, 11000));
    EXPECT_EQ(p.host.failure(), "lost the lobby");
  }
}
