// The client's ladder against a real lobby core on a simulated network: the
// room, the timed punch, the direct path or the relay, spectators, another
// lobby's room, and what a player sees when it goes wrong.
#include <gtest/gtest.h>

#include <set>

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
  const std::vector<Outgoing> out = p.host.TakeOutgoing();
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

// ---- what a client takes from the lobby and from the other side ----------

namespace {

constexpr std::uint32_t Ip(int a, int b, int c, int d) {
  return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(b) << 16 |
         static_cast<std::uint32_t>(c) << 8 | static_cast<std::uint32_t>(d);
}

const RoomCode kCode = *NormalizeCode("KX7M4Q");

// A lobby of the test's script: it answers the client as the real one does
// (a Challenge for a Hello, the room for a Confirm or a Poll with its token),
// with the room the test says, and it keeps everything the client sent.
struct ScriptedLobby {
  Endpoint addr = kLobbyAddr;
  RoomInfo room;
  std::vector<Outgoing> sent;
  std::uint64_t now = 1000;

  explicit ScriptedLobby(std::uint8_t slot = 0) {
    room.token = 0x70c3;
    room.code = kCode;
    room.slot = slot;
    room.you = {Ip(203, 0, 113, 50), 40000};
    room.punchKey = 0xbeef;
  }
  // The other player is there and the punch starts in `inMs`.
  void PeerArrives(const Endpoint& peer, LanList lan, std::uint16_t inMs = 100) {
    room.flags = kPeerPresent;
    room.peer = peer;
    room.peerLan = lan;
    room.punchInMs = inMs;
  }
  void Answer(LobbyClient& c) {
    for (int round = 0; round < 4; ++round) {
      std::vector<Outgoing> out = c.TakeOutgoing();
      for (const Outgoing& d : out) {
        sent.push_back(d);
        if (d.to != addr) continue;
        const std::optional<Message> m = Parse(d.bytes).message;
        if (!m) continue;
        if (const auto* h = std::get_if<Hello>(&*m)) {
          c.OnDatagram(addr, Encode(Challenge{h->nonce, Cookie{1, 2}}), now);
        } else if (std::holds_alternative<Confirm>(*m)) {
          RoomInfo r = room;
          r.seq = 0;
          c.OnDatagram(addr, Encode(r), now);
        } else if (const auto* p = std::get_if<Poll>(&*m)) {
          if (p->token != room.token) {
            c.OnDatagram(addr, Encode(Refused{RefuseReason::NotMember, p->token, {}}), now);
            continue;
          }
          RoomInfo r = room;
          r.seq = p->seq;
          c.OnDatagram(addr, Encode(r), now);
        }
      }
    }
  }
  void Run(LobbyClient& c, std::uint64_t ms) {
    for (const std::uint64_t end = now + ms; now < end; now += 10) {
      c.Update(now);
      Answer(c);
    }
  }
  std::set<Endpoint> SentTo() const {
    std::set<Endpoint> to;
    for (const Outgoing& d : sent) to.insert(d.to);
    return to;
  }
};

LanList Lans(std::initializer_list<Endpoint> list) {
  LanList l;
  for (const Endpoint& e : list) l.addr[l.count++] = e;
  return l;
}

// A client on 192.0.2.10/26, the lobby at 203.0.113.1.
ClientConfig OnLan(std::uint64_t seed = 1, Endpoint lobbyAddr = kLobbyAddr) {
  ClientConfig c = ClientAt(seed, lobbyAddr);
  c.networks = {{Ip(192, 0, 2, 10), 26}};
  c.lan = Lans({{Ip(192, 0, 2, 10), 40000}});
  return c;
}

}  // namespace

TEST(LobbyClient, PunchesOnlyUnicastAddressesAndLanOnesInsideItsOwnNetworks) {
  const Endpoint pub{Ip(198, 51, 100, 7), 40000};
  const Endpoint lanMate{Ip(192, 0, 2, 11), 40000};
  struct Case {
    const char* name;
    Endpoint peer;
    LanList lan;
    std::set<Endpoint> punched;  // besides the lobby
    Endpoint lobbyAddr = kLobbyAddr;
  };
  const Case cases[] = {
      {"broadcast and multicast", {0xffffffffu, 7780}, Lans({{Ip(224, 0, 0, 251), 5353}, lanMate}), {lanMate}},
      {"loopback and unspecified", {Ip(127, 0, 0, 1), 9}, Lans({{Ip(0, 1, 2, 3), 9}, {Ip(127, 0, 0, 53), 53}}), {}},
      {"reserved, and a private address of another network", {Ip(240, 0, 0, 1), 9},
       Lans({{Ip(10, 1, 2, 3), 9}, {Ip(172, 16, 0, 1), 9}}), {}},
      {"our network's broadcast and own address", {Ip(192, 0, 2, 63), 40000},
       Lans({{Ip(192, 0, 2, 0), 40000}, {Ip(192, 0, 2, 62), 40000}}), {{Ip(192, 0, 2, 62), 40000}}},
      {"a private address as the public one", {Ip(10, 0, 0, 1), 22}, Lans({}), {}},
      {"LAN addresses outside our networks", pub,
       Lans({{Ip(192, 0, 2, 64), 40000}, {Ip(198, 51, 100, 20), 40000}, {Ip(8, 8, 8, 8), 53}, lanMate}),
       {pub, lanMate}},
      {"all on this machine, the lobby too", {Ip(127, 0, 0, 1), 40001}, Lans({lanMate}),
       {{Ip(127, 0, 0, 1), 40001}, lanMate}, {Ip(127, 0, 0, 1), 7780}},
      // A lobby on a private network (a LAN party's) sees the players there
      // by their private addresses; still no LAN address outside our own.
      {"a lobby on a private network", {Ip(10, 9, 0, 7), 40000}, Lans({{Ip(10, 9, 0, 8), 40000}, lanMate}),
       {{Ip(10, 9, 0, 7), 40000}, lanMate}, {Ip(10, 0, 0, 5), 7780}},
      {"a lobby on a private network, another private range", {Ip(192, 168, 1, 7), 40000}, Lans({}), {},
       {Ip(10, 0, 0, 5), 7780}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedLobby lobby;
    lobby.addr = c.lobbyAddr;
    LobbyClient host(OnLan(1, c.lobbyAddr));
    host.Create(lobby.now);
    lobby.Run(host, 100);
    ASSERT_EQ(host.state(), ClientState::Waiting);
    lobby.PeerArrives(c.peer, c.lan);
    lobby.Run(host, 4000);  // the whole punch window, then the relay
    std::set<Endpoint> punched = lobby.SentTo();
    punched.erase(c.lobbyAddr);
    EXPECT_EQ(punched, c.punched);
    EXPECT_EQ(host.state(), ClientState::Connected);
    EXPECT_EQ(host.path(), Path::Relay);
  }
}

TEST(LobbyClient, TakesARoomOnlyAsTheAnswerToItsOwnRequest) {
  const Endpoint stranger{Ip(198, 51, 100, 99), 4444};
  RoomInfo forged;
  forged.token = 0xbad;
  forged.code = kCode;
  forged.slot = 1;
  forged.flags = kPeerPresent;
  forged.punchInMs = 0;
  forged.peer = stranger;
  {
    // Nobody asked yet: a RoomInfo from the lobby's address while the client
    // still says hello is nobody's answer.
    ScriptedLobby lobby(1);
    LobbyClient joiner(OnLan(2));
    joiner.Join(kCode, lobby.now);
    joiner.TakeOutgoing();  // the hello, lost
    joiner.OnDatagram(kLobbyAddr, Encode(forged), lobby.now);
    EXPECT_EQ(joiner.state(), ClientState::Hello);
    EXPECT_FALSE(joiner.code());
    // One that comes right after the Confirm, before the lobby's answer, is
    // checked with a Poll of its token: the lobby never gave that token, so
    // the client asks again with the same Confirm (no second hello, which
    // would make a second room) and takes the real room.
    lobby.now = 1300;
    joiner.Update(lobby.now);
    const std::vector<Outgoing> again = joiner.TakeOutgoing();
    ASSERT_EQ(again.size(), 1u);
    const std::uint64_t nonce = std::get<Hello>(*Parse(again[0].bytes).message).nonce;
    joiner.OnDatagram(kLobbyAddr, Encode(Challenge{nonce, Cookie{1, 2}}), lobby.now);
    joiner.OnDatagram(kLobbyAddr, Encode(forged), lobby.now);
    lobby.Answer(joiner);
    EXPECT_EQ(joiner.state(), ClientState::Waiting);
    for (const Outgoing& d : lobby.sent) {
      EXPECT_FALSE(std::holds_alternative<Hello>(*Parse(d.bytes).message));
    }
    lobby.Run(joiner, 500);
    ASSERT_EQ(joiner.state(), ClientState::Waiting);
    EXPECT_EQ(joiner.slot(), 1);
    // In the room, a RoomInfo that answers none of our Polls is not taken
    // either, even with our token.
    RoomInfo unasked = lobby.room;
    unasked.flags = kPeerPresent;
    unasked.punchInMs = 0;
    unasked.peer = stranger;
    unasked.seq = 0x1234567;
    joiner.OnDatagram(kLobbyAddr, Encode(unasked), lobby.now);
    lobby.Run(joiner, 1000);
    EXPECT_EQ(lobby.SentTo().count(stranger), 0u);
    EXPECT_EQ(joiner.state(), ClientState::Waiting);
  }
  {
    // Against the real lobby core the check costs no more than a round trip.
    Pair p;
    ASSERT_TRUE(p.Connect());
    EXPECT_EQ(p.joiner.path(), Path::Direct);
  }
}

TEST(LobbyClient, FollowsARedirectOnlyToAPublicLobbyAndNotRoundInCircles) {
  struct Case {
    const char* name;
    Endpoint to;
    bool follows;
  };
  const Case cases[] = {
      {"another public lobby", {Ip(203, 0, 113, 2), 7780}, true},
      {"loopback", {Ip(127, 0, 0, 1), 7}, false},
      {"a private address", {Ip(10, 0, 0, 1), 7780}, false},
      {"our own LAN", {Ip(192, 0, 2, 20), 7780}, true},  // documentation ranges count as public
      {"broadcast", {0xffffffffu, 7780}, false},
      {"multicast", {Ip(224, 0, 0, 251), 5353}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LobbyClient joiner(OnLan(3));
    joiner.Join(kCode, 1000);
    const std::vector<Outgoing> hello = joiner.TakeOutgoing();
    ASSERT_EQ(hello.size(), 1u);
    const std::uint64_t nonce = std::get<Hello>(*Parse(hello[0].bytes).message).nonce;
    joiner.OnDatagram(kLobbyAddr, Encode(Refused{RefuseReason::Redirect, nonce, c.to}), 1010);
    joiner.Update(2000);
    bool sentThere = false;
    for (const Outgoing& d : joiner.TakeOutgoing()) sentThere |= d.to == c.to;
    EXPECT_EQ(sentThere, c.follows);
    EXPECT_EQ(joiner.state(), c.follows ? ClientState::Hello : ClientState::Failed);
    if (!c.follows) {
      EXPECT_EQ(joiner.failure(), "the lobby sent us to an address that is no lobby");
    }
  }
  // Two lobbies that send the client to each other: a few hops, then it stops.
  const Endpoint a = kLobbyAddr, b{Ip(203, 0, 113, 2), 7780};
  LobbyClient joiner(OnLan(4));
  joiner.Join(kCode, 1000);
  int hellos = 0;
  for (int i = 0; i < 20 && joiner.state() == ClientState::Hello; ++i) {
    for (const Outgoing& d : joiner.TakeOutgoing()) {
      const std::optional<Message> m = Parse(d.bytes).message;
      const auto* h = m ? std::get_if<Hello>(&*m) : nullptr;
      if (!h) continue;
      ++hellos;
      joiner.OnDatagram(d.to, Encode(Refused{RefuseReason::Redirect, h->nonce, d.to == a ? b : a}), 1010);
    }
  }
  EXPECT_EQ(joiner.state(), ClientState::Failed);
  EXPECT_EQ(joiner.failure(), "the lobbies sent us round in circles");
  EXPECT_LE(hellos, 4);
}

TEST(LobbyClient, PunchesFirstWithSmallTtlsThenLearnsOnlyTheOtherSidesNewPorts) {
  const Endpoint pub{Ip(198, 51, 100, 7), 40000}, lanMate{Ip(192, 0, 2, 11), 40000};
  ScriptedLobby lobby;
  LobbyClient host(OnLan(5));
  host.Create(lobby.now);
  lobby.Run(host, 100);
  lobby.PeerArrives(pub, Lans({lanMate}), 50);
  lobby.sent.clear();
  lobby.Run(host, 600);
  ASSERT_EQ(host.state(), ClientState::Punching);
  // Punch rounds in order: TTL 2, 3, 4 to the public address (they open our
  // own router and die before the other's), then the system's; LAN ones
  // always with the system's.
  std::vector<int> toPublic, toLan;
  for (const Outgoing& d : lobby.sent) {
    if (d.to == pub) toPublic.push_back(d.ttl);
    if (d.to == lanMate) toLan.push_back(d.ttl);
  }
  ASSERT_GE(toPublic.size(), 5u);
  EXPECT_EQ(std::vector<int>(toPublic.begin(), toPublic.begin() + 5), (std::vector<int>{2, 3, 4, 0, 0}));
  EXPECT_EQ(std::set<int>(toLan.begin(), toLan.end()), std::set<int>{0});

  const auto punch = Encode(Punch{0xbeef, 1, 1});
  const auto ack = Encode(PunchAck{0xbeef, 1, 1});
  // The other side's NAT gave its punches a new port: answered, and punched.
  const Endpoint newPort{pub.ip, 41234};
  // A punch "from" anyone else (a forged source) gets nothing.
  const Endpoint elsewhere{Ip(198, 51, 100, 8), 40000};
  host.OnDatagram(newPort, punch, lobby.now);
  host.OnDatagram(elsewhere, punch, lobby.now);
  host.OnDatagram(elsewhere, ack, lobby.now);
  EXPECT_EQ(host.state(), ClientState::Punching);
  lobby.sent.clear();
  lobby.Run(host, 100);
  const std::set<Endpoint> to = lobby.SentTo();
  EXPECT_EQ(to.count(newPort), 1u);
  EXPECT_EQ(to.count(elsewhere), 0u);
  EXPECT_EQ(host.IsPeerAddress(newPort), std::optional<bool>(false));
  EXPECT_EQ(host.IsPeerAddress(elsewhere), std::nullopt);
  // Its answer from the new port is a direct path, once no LAN answer came.
  host.OnDatagram(newPort, ack, lobby.now);
  lobby.Run(host, 200);
  EXPECT_EQ(host.state(), ClientState::Connected);
  EXPECT_EQ(host.path(), Path::Direct);
  EXPECT_EQ(host.peerAddress(), newPort);
}

TEST(LobbyClient, PrefersTheLanToADirectPathThatAnsweredFirst) {
  const Endpoint pub{Ip(203, 0, 113, 50), 40001}, lanMate{Ip(192, 0, 2, 11), 40000};
  ScriptedLobby lobby;
  LobbyClient host(OnLan(6));
  host.Create(lobby.now);
  lobby.Run(host, 100);
  lobby.PeerArrives(pub, Lans({lanMate}), 0);
  lobby.Run(host, 300);
  ASSERT_EQ(host.state(), ClientState::Punching);
  // The router loops the public address back (its answer comes first); the
  // LAN's comes a little later.
  host.OnDatagram(pub, Encode(PunchAck{0xbeef, 1, 1}), lobby.now);
  lobby.Run(host, 50);
  EXPECT_EQ(host.state(), ClientState::Punching);
  host.OnDatagram(lanMate, Encode(PunchAck{0xbeef, 1, 2}), lobby.now);
  EXPECT_EQ(host.state(), ClientState::Connected);
  EXPECT_EQ(host.path(), Path::Lan);
  EXPECT_EQ(host.peerAddress(), lanMate);
}
