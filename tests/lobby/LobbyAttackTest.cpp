// The lobby against an attacker on the internet, fed datagrams directly:
// forged sources, many source addresses (synthetic, no traffic), rooms held
// from one address, spectators flooding the relay, several lobby addresses.
#include <gtest/gtest.h>

#include "lobby/LobbyHarness.h"

using namespace lobbytest;

namespace {

struct Lobby {
  std::vector<std::string> log;
  LobbyServer s;
  explicit Lobby(const LobbyConfig& c = TestConfig())
      : s(c, [this](const std::string& l) { log.push_back(l); }) {}
  // What the lobby sends for one datagram from `from` (arriving on `local`).
  std::vector<Datagram> Send(const Endpoint& from, const Message& m, std::uint64_t now, std::uint32_t local = 0) {
    std::vector<Datagram> out;
    s.OnDatagram(from, Encode(m), now, out, local);
    return out;
  }
  // A hello and its Confirm, arriving on `local`.
  Entered Enter(const Endpoint& from, Want want, const RoomCode& code, std::uint64_t now, std::uint64_t nonce = 7,
                std::uint64_t resume = 0, std::uint32_t local = 0) {
    Hello h{want, want == Want::Create ? RoomCode{} : code, nonce, {}, resume};
    Entered e;
    const std::vector<Datagram> ch = Send(from, h, now, local);
    if (ch.size() != 1) return e;
    const auto c = std::get<Challenge>(*Parse(ch[0].bytes).message);
    const std::vector<Datagram> r = Send(from, Confirm{h, c.cookie}, now, local);
    if (r.empty()) return e;
    const Message m = *Parse(r.back().bytes).message;
    if (const auto* i = std::get_if<RoomInfo>(&m)) e.info = *i;
    if (const auto* f = std::get_if<Refused>(&m)) e.refused = *f;
    return e;
  }
  std::optional<RefuseReason> Refusal(const Entered& e) const {
    return e.refused ? std::optional(e.refused->reason) : std::nullopt;
  }
};

// 20,000+ distinct addresses, each in a /24 of its own: 11.0.0.0 up (never on a wire).
Endpoint Synthetic(std::uint32_t i) { return Endpoint{0x0b000000u + (i << 8) + 1, 40000}; }

}  // namespace

// A Poll, Relay or Leave naming a member's token from another source never
// moves the slot, whoever forged it; the member itself comes back from a new
// address only through a fresh hello (its cookie proves the address).
TEST(LobbyAttack, AForgedSourceNeverMovesASlotAndAMovedPlayerRejoinsThroughAHello) {
  Lobby l;
  const Endpoint host = Addr(5, 40000), joiner = Addr(7, 50000), watcher = Addr(9, 60000);
  const Endpoint victim{0xcb0071c8u, 9};  // 203.0.113.200: a third party
  const Entered h = l.Enter(host, Want::Create, {}, 1000);
  const Entered j = l.Enter(joiner, Want::Join, h.info->code, 1000);
  const Entered w = l.Enter(watcher, Want::Spectate, h.info->code, 1000);
  ASSERT_TRUE(h.info && j.info && w.info);
  // The spectator, who knows the code and its own token only, polls with the
  // host's address as source, then with the victim's; and leaves from there.
  for (const Endpoint& forged : {host, victim}) {
    const std::vector<Datagram> out = l.Send(forged, Poll{w.info->token, 1}, 1100);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::get<Refused>(*Parse(out[0].bytes).message).reason, RefuseReason::AddressChanged);
    EXPECT_TRUE(l.Send(forged, Leave{w.info->token}, 1100).empty());
    EXPECT_TRUE(l.Send(forged, Relay{w.info->token, 0, {1}}, 1100).empty());
  }
  // Everybody is where they were: the host polls, relays reach the real
  // addresses, nothing goes to the victim.
  EXPECT_TRUE(std::holds_alternative<RoomInfo>(*Parse(l.Send(host, Poll{h.info->token, 2}, 1200)[0].bytes).message));
  for (const auto& [to, where] : {std::pair{1, joiner}, std::pair{2, watcher}}) {
    const std::vector<Datagram> out = l.Send(host, Relay{h.info->token, static_cast<std::uint8_t>(to), {7}}, 1200);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].to, where);
  }
  EXPECT_EQ(l.s.memberCount(), 3u);
  EXPECT_EQ(l.s.stats().addressChanged, 6u);

  // The joiner's NAT gives it a new port: its poll is told so, and a hello
  // naming its token from there moves its slot, keeping token and room.
  const Endpoint moved = Addr(7, 50001);
  const std::vector<Datagram> told = l.Send(moved, Poll{j.info->token, 3}, 1300);
  EXPECT_EQ(std::get<Refused>(*Parse(told[0].bytes).message).reason, RefuseReason::AddressChanged);
  // The wrong kind of hello or another room's code does not resume it.
  EXPECT_EQ(l.Refusal(l.Enter(moved, Want::Spectate, h.info->code, 1300, 8, j.info->token)), RefuseReason::NotMember);
  EXPECT_EQ(l.Refusal(l.Enter(moved, Want::Create, {}, 1300, 8, j.info->token)), RefuseReason::NotMember);
  const Entered back = l.Enter(moved, Want::Join, h.info->code, 1300, 9, j.info->token);
  ASSERT_TRUE(back.info);
  EXPECT_EQ(back.info->token, j.info->token);
  EXPECT_EQ(back.info->slot, 1);
  EXPECT_EQ(back.info->you, moved);
  const std::vector<Datagram> out = l.Send(host, Relay{h.info->token, 1, {8}}, 1400);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].to, moved);
  EXPECT_TRUE(l.Send(joiner, Relay{j.info->token, 0, {1}}, 1400).empty());  // the old address is nobody now
}

// The client told that its address changed comes back through a hello with
// its token, and the relayed match goes on.
TEST(LobbyAttack, AClientWhoseAddressChangesRejoinsAndTheRelayedMatchGoesOn) {
  LobbyServer server{TestConfig(), nullptr};
  SimNet net;
  const Endpoint hostAddr = Addr(5, 40000), joinAddr = Addr(7, 50000), newAddr = Addr(8, 50500);
  LobbyClient host{ClientAt(1)}, joiner{ClientAt(2)};
  net.servers[kLobbyAddr] = &server;
  net.clients[hostAddr] = &host;
  net.clients[joinAddr] = &joiner;
  net.blocked = [](const Endpoint&, const Endpoint&) { return true; };
  host.Create(net.now);
  ASSERT_TRUE(net.RunUntil([&] { return host.code().has_value(); }, 2000));
  joiner.Join(*host.code(), net.now);
  auto bothOnRelay = [&] {
    return host.state() == ClientState::Connected && joiner.state() == ClientState::Connected &&
           host.path() == Path::Relay && joiner.path() == Path::Relay;
  };
  ASSERT_TRUE(net.RunUntil(bothOnRelay, 8000));
  net.clients.erase(joinAddr);
  net.clients[newAddr] = &joiner;
  // The joiner's next keep-alive poll meets the refusal; within a hello, the
  // punch window and a poll it is back on the relay at its new address.
  net.RunUntil([] { return false; }, 3000);
  ASSERT_TRUE(net.RunUntil(bothOnRelay, 8000));
  EXPECT_EQ(joiner.publicAddress(), newAddr);
  host.TakeReceived();
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(host.Send(std::vector<std::uint8_t>{static_cast<std::uint8_t>(i)}, net.now));
    ASSERT_TRUE(joiner.Send(std::vector<std::uint8_t>{static_cast<std::uint8_t>(i)}, net.now));
    net.Step(70);
  }
  EXPECT_EQ(joiner.TakeReceived().size(), 20u);
  EXPECT_EQ(host.TakeReceived().size(), 20u);
  EXPECT_EQ(server.memberCount(), 2u);
}

// Wrong codes are bounded per /24 in a table that forgets nothing, so 9,000
// addresses in 36 /24s get no more guesses than 36 /24s; and per room: after
// 32 wrong codes naming its three-letter prefix a room takes no joiner, so
// even 29,791 guesses from as many /24s (all the codes of that prefix) find
// it only if it is among the first 32: 32 / 29,791 = 0.11 % for a room,
// whatever the number of addresses.
TEST(LobbyAttack, GuessesAreBoundedPerSubnetAndPerRoomWhateverTheNumberOfAddresses) {
  {
    // The per-address table holds fewer than the guessers: it evicts all the
    // time, and the /24s' table still holds.
    LobbyConfig config = TestConfig();
    config.maxAddresses = 8192;
    Lobby l(config);
    const LobbyConfig& c = l.s.config();
    int answered = 0;
    std::uint64_t t = 1000;
    const int addresses = 9000, subnets = 36, seconds = 60;
    for (; t < 1000 + seconds * 1000; t += 100) {
      for (int i = 0; i < addresses / 10; ++i) {  // each address every second
        const std::uint32_t n = static_cast<std::uint32_t>((t / 100) % 10 * (addresses / 10) + i);
        const Endpoint from{0x0c000000u + ((n % subnets) << 8) + 1 + n / subnets, 1000};
        const Entered e = l.Enter(from, Want::Join, CodeFromRandom(t * 7919 + n), t, n);
        answered += e.refused && e.refused->reason == RefuseReason::NoSuchRoom;
      }
    }
    const int bound = subnets * (c.subnetGuessBurst + seconds * 1000 / static_cast<int>(c.subnetGuessEveryMs) + 1);
    std::printf("9,000 guessers in 36 /24s for 60 s: %d wrong codes answered (bound %d)\n", answered, bound);
    EXPECT_LE(answered, bound);
  }
  {
    LobbyConfig c = TestConfig();
    c.maxAddresses = 64;  // the per-address table evicts all the time
    Lobby l(c);
    const RoomCode target = l.Enter(Addr(5, 1), Want::Create, {}, 1000).info->code;
    // Every code of the target's prefix, from 29,791 addresses in as many
    // /24s, starting past the target's own suffix (the attacker's luck is
    // the 32 first).
    const std::size_t alphabet = kCodeAlphabet.size();
    std::size_t suffix = 0;
    for (std::size_t k = 3; k < kCodeLength; ++k) suffix = suffix * alphabet + kCodeAlphabet.find(target[k]);
    int found = 0, locked = 0;
    for (std::uint32_t i = 0; i < 29791; ++i) {
      std::size_t s = (suffix + 1 + i) % 29791;
      RoomCode code = target;
      for (int k = 5; k >= 3; --k, s /= alphabet) code[static_cast<std::size_t>(k)] = kCodeAlphabet[s % alphabet];
      const Entered e = l.Enter(Synthetic(i), Want::Spectate, code, 2000 + i / 10, i);
      found += e.info.has_value();
      locked += e.refused && e.refused->reason == RefuseReason::RoomLocked;
    }
    EXPECT_EQ(found, 0);
    EXPECT_EQ(locked, 1);
    // The host's friend is told why and makes a new room; other rooms are not touched.
    EXPECT_EQ(l.Refusal(l.Enter(Addr(7, 1), Want::Join, target, 5000)), RefuseReason::RoomLocked);
    const RoomCode fresh = l.Enter(Addr(8, 1), Want::Create, {}, 5000).info->code;
    EXPECT_TRUE(l.Enter(Addr(9, 1), Want::Join, fresh, 5000).info);
  }
  {
    // 30,000 /24s spend all their wrong codes; 1,000 other /24s, each with
    // one real joiner, are held up only where both their cells are taken.
    Lobby l;
    const RoomCode room = l.Enter(Addr(5, 1), Want::Create, {}, 1000).info->code;
    const RoomCode nowhere = *NormalizeCode("ZZZZZZ");
    for (std::uint32_t i = 0; i < 30000; ++i) {
      for (int k = 0; k < l.s.config().subnetGuessBurst + 2; ++k) {
        l.Enter(Endpoint{Synthetic(i).ip + static_cast<std::uint32_t>(k), 1000}, Want::Spectate, nowhere, 1000, k);
      }
    }
    int joined = 0;
    for (std::uint32_t i = 0; i < 1000; ++i) {
      const Entered e = l.Enter(Synthetic(100000 + i), Want::Spectate, room, 1000, i);
      if (e.info) l.Send(Synthetic(100000 + i), Leave{e.info->token}, 1000);  // room for the next one
      joined += e.info.has_value();
    }
    std::printf("real /24s that could join beside 30,000 spent ones: %d of 1000\n", joined);
    EXPECT_GE(joined, 990);
  }
}

// Rooms are capped by what an address and its /24 hold at once (rooms with
// a player in them), not by a refilling bucket; joining one's own room from
// the same address is no match, so such a room still closes at 10 minutes.
TEST(LobbyAttack, AFewAddressesCannotFillOrHoldTheLobby) {
  {
    // One address, a new port every 20 s for 11 minutes, each room joined
    // from another of its ports and everybody polling.
    Lobby l;
    std::vector<std::pair<Endpoint, std::uint64_t>> members;
    std::uint16_t port = 1000;
    std::size_t most = 0;
    for (std::uint64_t t = 1000; t < 1000 + 11 * 60 * 1000; t += 1000) {
      if (t % 20000 == 1000) {
        const Endpoint h = Addr(66, port++), j = Addr(66, port++);
        const Entered e = l.Enter(h, Want::Create, {}, t, t);
        if (e.info) {
          members.push_back({h, e.info->token});
          const Entered k = l.Enter(j, Want::Join, e.info->code, t, t + 1);
          if (k.info) members.push_back({j, k.info->token});
        }
      }
      if (t % 2000 == 1000) {
        for (const auto& [from, token] : members) l.Send(from, Poll{token, 1}, t);
      }
      l.s.Tick(t);
      most = std::max(most, l.s.roomCount());
    }
    std::printf("one address, 11 minutes: at most %zu rooms at once, %zu at the end\n", most, l.s.roomCount());
    EXPECT_LE(most, static_cast<std::size_t>(l.s.config().maxRoomsPerAddress));
    EXPECT_GT(l.s.stats().heldCapRefusals, 0u);
    EXPECT_GT(l.s.stats().roomsClosed, 0u);  // the self-joined rooms did close
  }
  {
    // 1,366 addresses in six /24s fill what their /24s may hold, not the lobby;
    // a carrier's /24 with many real players still gets a room each.
    LobbyConfig c = TestConfig();
    c.maxRooms = 4096;
    Lobby l(c);
    int got = 0;
    for (std::uint32_t n = 0; n < 1366; ++n) {
      const Endpoint from{0x0d000000u + ((n % 6) << 8) + 1 + n / 6, 2000};
      for (int k = 0; k < 3; ++k) {
        got += l.Enter(Endpoint{from.ip, static_cast<std::uint16_t>(2000 + k)}, Want::Create, {}, 1000, n * 3 + k)
                   .info.has_value();
      }
    }
    EXPECT_EQ(got, 6 * static_cast<int>(c.maxRoomsPerSubnet));
    int carrier = 0;
    for (std::uint32_t h = 1; h <= 200; ++h) {
      carrier += l.Enter(Endpoint{0xcb007100u + h, 7770}, Want::Create, {}, 1000).info.has_value();
    }
    EXPECT_EQ(carrier, static_cast<int>(c.maxRoomsPerSubnet));  // the cap is per /24
    EXPECT_TRUE(l.Enter(Addr(200, 1), Want::Create, {}, 1000).info);  // another /24: room left
  }
}

// Spectators spend budgets of their own, relays cost their whole datagram,
// and budgets start empty (one largest datagram), so no burst comes first.
TEST(LobbyAttack, ASpectatorFloodingTheRelayNeverTakesThePlayersShare) {
  Lobby l;
  const LobbyConfig& c = l.s.config();
  const Endpoint host = Addr(5, 1), joiner = Addr(7, 1), watcher = Addr(9, 1);
  const Entered h = l.Enter(host, Want::Create, {}, 1000);
  const Entered j = l.Enter(joiner, Want::Join, h.info->code, 1000);
  const Entered w = l.Enter(watcher, Want::Spectate, h.info->code, 1000);
  // At once, 100 relays of 1,000 bytes get one through.
  int first = 0;
  for (int i = 0; i < 100; ++i) first += !l.Send(host, Relay{h.info->token, 1, std::vector<std::uint8_t>(1000)}, 1000).empty();
  EXPECT_EQ(first, 1);
  // For 3 s: the spectator sends 10,000 empty relays a second to the host,
  // the players 200-byte datagrams at 20 a second each way.
  int played = 0, playedThrough = 0, watched = 0;
  for (std::uint64_t t = 2000; t < 5000; ++t) {
    for (int k = 0; k < 10; ++k) watched += !l.Send(watcher, Relay{w.info->token, 0, {}}, t).empty();
    if (t % 50 == 0) {
      for (const auto& [from, token, to] : {std::tuple{host, h.info->token, 1}, std::tuple{joiner, j.info->token, 0}}) {
        ++played;
        playedThrough +=
            !l.Send(from, Relay{token, static_cast<std::uint8_t>(to), std::vector<std::uint8_t>(200)}, t).empty();
      }
    }
  }
  EXPECT_EQ(playedThrough, played);
  // An empty relay costs 13 bytes and 28 of headers: 2 KiB/s is ~50 a second.
  const double perSecond = watched / 3.0;
  std::printf("spectator's empty relays through: %.0f a second (budget %u B/s)\n", perSecond,
              c.spectatorRelayBytesPerSecond);
  EXPECT_LE(perSecond, c.spectatorRelayBytesPerSecond / 41.0 + 40);
}

// With several lobby addresses, each member hears from the one it talks to.
TEST(LobbyAttack, EachMemberHearsFromTheLobbyAddressItTalksTo) {
  Lobby l;
  constexpr std::uint32_t kFirst = 0xcb007101u, kSecond = 0xcb007105u;  // 203.0.113.1 and .5
  const Endpoint host = Addr(5, 1), joiner = Addr(7, 1), watcher = Addr(9, 1);
  const Entered h = l.Enter(host, Want::Create, {}, 1000, 7, 0, kFirst);
  const Entered j = l.Enter(joiner, Want::Join, h.info->code, 1000, 7, 0, kSecond);
  const Entered w = l.Enter(watcher, Want::Spectate, h.info->code, 1000, 7, 0, kFirst);
  struct Case {
    Endpoint from;
    std::uint64_t token;
    int to;
    std::uint32_t arrivesOn, leavesFrom;
  };
  for (const Case& k : {Case{host, h.info->token, 1, kFirst, kSecond}, Case{joiner, j.info->token, 0, kSecond, kFirst},
                        Case{joiner, j.info->token, 2, kSecond, kFirst}, Case{watcher, w.info->token, 1, kFirst, kSecond}}) {
    const std::vector<Datagram> out =
        l.Send(k.from, Relay{k.token, static_cast<std::uint8_t>(k.to), {1}}, 1100, k.arrivesOn);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].fromIp, k.leavesFrom) << EndpointText(k.from) << " to slot " << k.to;
  }
  // An answer leaves from the address its request came to.
  EXPECT_EQ(l.Send(joiner, Poll{j.info->token, 1}, 1200, kSecond)[0].fromIp, kSecond);
}

// Rooms made and given up at once, from 100,000 addresses: the timers of the
// rooms that closed do not pile up for their 10 minutes, so the lobby's
// memory follows what it holds.
TEST(LobbyAttack, TimersOfClosedRoomsDoNotPileUp) {
  LobbyConfig c = TestConfig();
  c.maxRooms = 1000;
  Lobby l(c);
  std::size_t most = 0;
  std::uint64_t t = 1000;
  for (std::uint32_t i = 0; i < 100000; ++i, t += 1) {
    const Endpoint from = Synthetic(i);
    const Entered e = l.Enter(from, Want::Create, {}, t, i);
    ASSERT_TRUE(e.info) << i;
    l.Send(from, Leave{e.info->token}, t);
    if (i % 100 == 0) l.s.Tick(t);
    most = std::max(most, l.s.timerCount());
    ASSERT_LE(l.s.ApproxMemoryBytes(), LobbyServer::MemoryBound(c)) << i;
  }
  EXPECT_LE(most, 2 * (1 + 3 * 100) + 64u);
  EXPECT_LE(l.s.roomCount(), 100u);
}
