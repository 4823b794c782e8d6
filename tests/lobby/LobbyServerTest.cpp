// The lobby's rules, fed datagrams directly: rooms by code, the cookie
// handshake, expiry, rate limits, the relay's bounds, and that no answer is
// ever larger than what caused it, whatever comes in.
#include <gtest/gtest.h>

#include <random>

#include "lobby/LobbyHarness.h"

using namespace lobbytest;

namespace {

struct Fixture {
  std::vector<std::string> log;
  LobbyConfig config = TestConfig();
  std::unique_ptr<LobbyServer> server;
  explicit Fixture(const LobbyConfig& c = TestConfig()) : config(c) {
    server = std::make_unique<LobbyServer>(config, [this](const std::string& l) { log.push_back(l); });
  }
  bool Logged(const std::string& part) const {
    for (const std::string& l : log) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

RoomCode MustCreate(LobbyServer& s, const Endpoint& from, std::uint64_t now) {
  const Entered e = Enter(s, from, Want::Create, {}, now);
  EXPECT_TRUE(e.info);
  return e.info ? e.info->code : RoomCode{};
}

}  // namespace

TEST(LobbyServer, RoomByCodeTellsEachSideTheOtherAndOneMomentToPunch) {
  Fixture f;
  LobbyServer& s = *f.server;
  const Endpoint host = Addr(5, 40000), joiner = Addr(7, 50000);
  Hello hostHello{Want::Create, {}, 1, {}};
  hostHello.lan.count = 1;
  hostHello.lan.addr[0] = {0xc0000205u, 7770};
  auto ch = std::get<Challenge>(*One(s, host, hostHello, 1000));
  const RoomInfo created = std::get<RoomInfo>(*One(s, host, Confirm{hostHello, ch.cookie}, 1000));
  EXPECT_EQ(created.slot, 0);
  EXPECT_EQ(created.you, host);
  EXPECT_EQ(created.flags & kPeerPresent, 0);
  EXPECT_EQ(created.punchInMs, kNoPunchYet);
  EXPECT_TRUE(f.Logged("room " + CodeText(created.code) + ": created by 198.51.100.5:40000"));

  const Entered joined = Enter(s, joiner, Want::Join, created.code, 1200);
  ASSERT_TRUE(joined.info);
  EXPECT_EQ(joined.info->slot, 1);
  EXPECT_EQ(joined.info->peer, host);
  EXPECT_EQ(joined.info->peerLan, hostHello.lan);
  EXPECT_EQ(joined.info->punchInMs, f.config.punchLeadMs);
  EXPECT_EQ(joined.info->punchKey, created.punchKey);

  // The host hears of the joiner at its next poll, with the same moment.
  const RoomInfo polled = std::get<RoomInfo>(*One(s, host, Poll{created.token, 3}, 1500));
  EXPECT_EQ(polled.peer, joiner);
  EXPECT_EQ(polled.seq, 3u);
  EXPECT_EQ(polled.punchInMs, 1200 + f.config.punchLeadMs - 1500);

  // A third player finds the room full; a wrong code finds nothing.
  EXPECT_EQ(Enter(s, Addr(9, 1), Want::Join, created.code, 1600).refused->reason, RefuseReason::RoomFull);
  EXPECT_EQ(Enter(s, Addr(9, 1), Want::Join, *NormalizeCode("AAAAAA"), 1600).refused->reason,
            RefuseReason::NoSuchRoom);
  // A Confirm sent twice (the answer was lost) gets the same slot again; a
  // joiner starting over from the same address gets the slot with a new token.
  EXPECT_EQ(Enter(s, joiner, Want::Join, created.code, 1700).info->token, joined.info->token);
  const Entered again = Enter(s, joiner, Want::Join, created.code, 1800, 8);
  ASSERT_TRUE(again.info);
  EXPECT_EQ(again.info->slot, 1);
  EXPECT_NE(again.info->token, joined.info->token);
  EXPECT_EQ(s.memberCount(), 2u);
}

TEST(LobbyServer, AHelloNotFinishedInTwoSecondsOrFromAnotherAddressGetsNothing) {
  Fixture f;
  LobbyServer& s = *f.server;
  const Endpoint me = Addr(5, 40000);
  const Hello h{Want::Create, {}, 1, {}};
  const Cookie cookie = std::get<Challenge>(*One(s, me, h, 10000)).cookie;
  // A forged source (it never saw the cookie) and a late confirm are refused.
  EXPECT_EQ(std::get<Refused>(*One(s, Addr(6, 40000), Confirm{h, cookie}, 10100)).reason, RefuseReason::BadCookie);
  EXPECT_EQ(std::get<Refused>(*One(s, me, Confirm{Hello{Want::Create, {}, 2, {}}, cookie}, 10100)).reason,
            RefuseReason::BadCookie);
  EXPECT_EQ(std::get<Refused>(*One(s, me, Confirm{h, cookie}, 12001)).reason, RefuseReason::HelloExpired);
  EXPECT_EQ(s.roomCount(), 0u);
  EXPECT_EQ(s.memberCount(), 0u);
  // In time, it works.
  EXPECT_TRUE(std::holds_alternative<RoomInfo>(*One(s, me, Confirm{h, cookie}, 12000)));
}

TEST(LobbyServer, RoomsExpireWithoutAMatchAndWhenBothPlayersAreGone) {
  Fixture f;
  LobbyServer& s = *f.server;
  std::uint64_t t = 1000;
  // Nobody joins: the host keeps polling, the room still closes at 10 minutes.
  const Entered lonely = Enter(s, Addr(1, 1), Want::Create, {}, t);
  for (; t < 1000 + 10 * 60 * 1000 - 1000; t += 1000) {
    One(s, Addr(1, 1), Poll{lonely.info->token, 1}, t);
    s.Tick(t);
  }
  EXPECT_TRUE(s.HasRoom(lonely.info->code));
  s.Tick(1000 + 10 * 60 * 1000);
  EXPECT_FALSE(s.HasRoom(lonely.info->code));
  EXPECT_TRUE(f.Logged("closed (no match in 10 minutes)"));
  EXPECT_EQ(std::get<Refused>(*One(s, Addr(1, 1), Poll{lonely.info->token, 2}, t)).reason, RefuseReason::NotMember);

  // A matched room lives while its players poll, then 30 s after both left:
  // one leaves, the other goes silent.
  t = 2'000'000;
  const Entered host = Enter(s, Addr(2, 1), Want::Create, {}, t);
  const Entered joiner = Enter(s, Addr(3, 1), Want::Join, host.info->code, t);
  ASSERT_TRUE(joiner.info);
  for (int i = 0; i < 20 * 60; ++i, t += 1000) {
    One(s, Addr(2, 1), Poll{host.info->token, 1}, t);
    One(s, Addr(3, 1), Poll{joiner.info->token, 1}, t);
    s.Tick(t);
  }
  EXPECT_TRUE(s.HasRoom(host.info->code));
  const std::uint64_t lastPoll = t - 1000;
  One(s, Addr(2, 1), Leave{host.info->token}, t);
  EXPECT_TRUE(f.Logged("host 198.51.100.2:1 left"));
  // The joiner polled last a second ago; 5 s of silence drop it, and the
  // room closes 30 s after that.
  while (!f.Logged("joiner 198.51.100.3:1 went silent")) {
    t += 100;
    s.Tick(t);
    ASSERT_LT(t, lastPoll + f.config.memberSilenceMs + 1000);
  }
  const std::uint64_t dropped = t;
  s.Tick(dropped + 29'900);
  EXPECT_TRUE(s.HasRoom(host.info->code));
  s.Tick(dropped + 30'000);
  EXPECT_FALSE(s.HasRoom(host.info->code));
  EXPECT_TRUE(f.Logged("closed (both players gone for 30 s)"));
  EXPECT_EQ(s.memberCount(), 0u);
}

TEST(LobbyServer, RateLimitsCostTheAddressThatTriesNotTheOthers) {
  Fixture f;
  LobbyServer& s = *f.server;
  const Endpoint spammer = Addr(66, 1);
  std::uint64_t t = 1000;
  for (int i = 0; i < f.config.createBurst; ++i) {
    EXPECT_TRUE(Enter(s, spammer, Want::Create, {}, t, 100 + i).info) << i;
  }
  EXPECT_EQ(Enter(s, spammer, Want::Create, {}, t, 200).refused->reason, RefuseReason::RateLimited);
  // Another address is not touched; the spammer may create again later.
  EXPECT_TRUE(Enter(s, Addr(67, 1), Want::Create, {}, t).info);
  EXPECT_TRUE(Enter(s, spammer, Want::Create, {}, t + f.config.createEveryMs, 300).info);

  // Guessing codes: two wrong guesses spend the whole join burst, so even
  // the right code waits; a real joiner elsewhere is not slowed.
  const RoomCode real = MustCreate(s, Addr(70, 1), t);
  const Endpoint guesser = Addr(99, 1);
  int guesses = 0;
  for (std::uint64_t bits = 1; guesses < 100; ++bits, ++guesses) {
    const Entered e = Enter(s, guesser, Want::Join, CodeFromRandom(bits * 0x9e3779b97f4a7c15ull), t, 1000 + bits);
    if (e.refused && e.refused->reason == RefuseReason::RateLimited) break;
  }
  EXPECT_LE(guesses, 2);
  EXPECT_EQ(Enter(s, guesser, Want::Join, real, t, 5000).refused->reason, RefuseReason::RateLimited);
  EXPECT_TRUE(Enter(s, Addr(71, 1), Want::Join, real, t).info);
  // Over one hour a guesser at full speed tries ~450 codes of 887 million.
  const std::uint64_t perHour = 3600'000 / f.config.joinEveryMs / (1 + f.config.wrongCodeCost);
  EXPECT_LT(perHour, 500u);
}

TEST(LobbyServer, RelayGoesOnlyBetweenMembersAndStaysUnderTheRoomsRate) {
  LobbyConfig c = TestConfig();
  c.relayBytesPerSecond = 8000;
  Fixture f(c);
  LobbyServer& s = *f.server;
  const Endpoint host = Addr(5, 1), joiner = Addr(7, 1);
  const Entered h = Enter(s, host, Want::Create, {}, 1000);
  const Entered j = Enter(s, joiner, Want::Join, h.info->code, 1000);
  std::vector<Datagram> out;
  s.OnDatagram(host, Encode(Relay{h.info->token, 1, {1, 2, 3}}), 1000, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].to, joiner);
  EXPECT_EQ(std::get<Relayed>(*Parse(out[0].bytes).message), (Relayed{0, {1, 2, 3}}));
  EXPECT_TRUE(f.Logged("relay in use"));
  // Not to itself, not from another address with the token, not to an empty
  // slot, not with a made-up token.
  for (const auto& [from, relay] : std::vector<std::pair<Endpoint, Relay>>{
           {host, Relay{h.info->token, 0, {1}}},
           {Addr(8, 1), Relay{h.info->token, 1, {1}}},
           {host, Relay{h.info->token, 5, {1}}},
           {host, Relay{12345, 1, {1}}}}) {
    out.clear();
    s.OnDatagram(from, Encode(relay), 1000, out);
    EXPECT_TRUE(out.empty());
  }
  // A flood both ways for 5 s: what gets through stays within the rate.
  std::uint64_t forwarded = 0;
  for (std::uint64_t t = 2000; t < 7000; t += 5) {
    for (const auto& [from, token, to] : {std::tuple{host, h.info->token, 1}, std::tuple{joiner, j.info->token, 0}}) {
      out.clear();
      s.OnDatagram(from, Encode(Relay{token, static_cast<std::uint8_t>(to), std::vector<std::uint8_t>(500)}), t, out);
      for (const Datagram& d : out) forwarded += d.bytes.size();
    }
  }
  EXPECT_LE(forwarded, 8000u * 6);  // 5 s at the rate, plus the first second's budget
  EXPECT_GE(forwarded, 8000u * 4);
  EXPECT_GT(s.stats().relayOverBudget, 0u);
}

TEST(LobbyServer, UpToEightSpectatorsWhoHearOnlyFromThePlayers) {
  Fixture f;
  LobbyServer& s = *f.server;
  const Entered h = Enter(s, Addr(5, 1), Want::Create, {}, 1000);
  std::vector<Entered> watchers;
  for (int i = 0; i < kMaxSpectators; ++i) {
    watchers.push_back(Enter(s, Addr(static_cast<std::uint32_t>(20 + i), 1), Want::Spectate, h.info->code, 1000));
    ASSERT_TRUE(watchers.back().info) << i;
    EXPECT_EQ(watchers.back().info->slot, 2 + i);
    EXPECT_EQ(watchers.back().info->punchKey, 0u);  // spectators do not punch
  }
  EXPECT_EQ(Enter(s, Addr(40, 1), Want::Spectate, h.info->code, 1000).refused->reason, RefuseReason::RoomFull);
  EXPECT_EQ(std::get<RoomInfo>(*One(s, Addr(5, 1), Poll{h.info->token, 1}, 1000)).spectators, 0x3fc);
  std::vector<Datagram> out;
  s.OnDatagram(Addr(5, 1), Encode(Relay{h.info->token, 9, {7}}), 1000, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].to, Addr(27, 1));
  out.clear();
  s.OnDatagram(Addr(20, 1), Encode(Relay{watchers[0].info->token, 3, {7}}), 1000, out);
  EXPECT_TRUE(out.empty());  // a spectator talks to the players only
  s.OnDatagram(Addr(20, 1), Encode(Relay{watchers[0].info->token, 0, {7}}), 1000, out);
  EXPECT_EQ(out.size(), 1u);
}

// Whatever arrives, from however many addresses: each answer is at most the
// size of the datagram that caused it, and the tables stay within their bound.
TEST(LobbyServer, ABoundedFloodGetsNoAmplificationAndMemoryStaysBounded) {
  LobbyConfig c = TestConfig();
  c.maxRooms = 64;
  c.maxAddresses = 256;
  Fixture f(c);
  LobbyServer& s = *f.server;
  std::mt19937_64 rng(20);
  const RoomCode real = MustCreate(s, Addr(1, 1), 1000);
  std::vector<std::vector<std::uint8_t>> shapes = {
      Encode(Hello{Want::Create, {}, 1, {}}), Encode(Hello{Want::Join, real, 1, {}}), Encode(Poll{1, 1}),
      Encode(Relay{1, 1, {1, 2}}), Encode(Confirm{Hello{Want::Join, real, 1, {}}, Cookie{1000, 1}})};
  std::uint64_t in = 0, out = 0;
  std::uint64_t t = 1000;
  for (int i = 0; i < 60000; ++i, t += (i % 100 == 0)) {
    const Endpoint from{0xcb007100u + static_cast<std::uint32_t>(rng() % 4096), static_cast<std::uint16_t>(1 + rng() % 60000)};
    std::vector<std::uint8_t> bytes;
    switch (i % 4) {
      case 0: {  // garbage of any length
        bytes.resize(rng() % 1400);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
        break;
      }
      case 1: {  // a real shape with a byte changed
        bytes = shapes[rng() % shapes.size()];
        bytes[rng() % bytes.size()] = static_cast<std::uint8_t>(rng());
        break;
      }
      case 2: {  // a full handshake: creations and wrong codes from everywhere
        const Want want = rng() % 2 ? Want::Create : Want::Join;
        const Entered e = Enter(s, from, want, CodeFromRandom(rng()), t, rng());
        (void)e;
        continue;
      }
      default:
        bytes = shapes[rng() % shapes.size()];
    }
    std::vector<Datagram> answers;
    s.OnDatagram(from, bytes, t, answers);
    std::size_t answered = 0;
    for (const Datagram& d : answers) answered += d.bytes.size();
    ASSERT_LE(answered, bytes.size()) << "datagram " << i;
    in += bytes.size();
    out += answered;
    if (i % 1000 == 0) s.Tick(t);
  }
  EXPECT_LE(s.stats().bytesOut, s.stats().bytesIn);
  EXPECT_LE(s.stats().worstRatioPermille, 1000u);
  EXPECT_LE(s.roomCount(), c.maxRooms);
  EXPECT_EQ(s.stats().peakRooms, c.maxRooms);  // the flood did fill the lobby
  EXPECT_LE(s.addressCount(), c.maxAddresses);
  EXPECT_LE(s.ApproxMemoryBytes(), LobbyServer::MemoryBound(c));
  EXPECT_GT(s.stats().rateLimited, 0u);
  // And a real pair still gets its room.
  s.Tick(t + 30 * 60 * 1000);
  const Entered h2 = Enter(s, Addr(200, 1), Want::Create, {}, t + 30 * 60 * 1000, 99);
  ASSERT_TRUE(h2.info);
  EXPECT_TRUE(Enter(s, Addr(201, 1), Want::Join, h2.info->code, t + 30 * 60 * 1000).info);
  std::printf("flood: %llu bytes in, %llu out; peak %zu rooms, %zu addresses, tables %zu bytes (bound %zu)\n",
              static_cast<unsigned long long>(in), static_cast<unsigned long long>(out), s.stats().peakRooms,
              s.addressCount(), s.ApproxMemoryBytes(), LobbyServer::MemoryBound(c));
}
