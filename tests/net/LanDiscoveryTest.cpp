// Finding a host on the LAN: the beacon's strict parser, the listener's list
// on the fake LAN (hosts come and go, strangers' datagrams, a flood), the
// announcer's rate, and real UDP on the loopback address.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "net/LanDiscovery.h"

using namespace net;

namespace {

constexpr std::uint16_t kProtocol = 7;

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// A beacon's bytes with `name` as it is (no cleaning).
std::vector<std::uint8_t> WithName(const std::string& name, std::uint16_t port = 7770) {
  std::vector<std::uint8_t> out = Bytes({'V', 'T', 'L', 'B', 1, 0, kProtocol, port >> 8, port & 0xFF});
  out.push_back(static_cast<std::uint8_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  return out;
}

}  // namespace

TEST(LanBeacon, WhatTheHostSendsIsReadBackAndNothingElseIs) {
  const Beacon games[] = {{kProtocol, 7770, "den-pc"}, {65535, 1, "客厅的电脑"}, {1, 65535, std::string(32, 'x')}};
  for (const Beacon& b : games) {
    const std::optional<Beacon> back = ParseBeacon(EncodeBeacon(b));
    ASSERT_TRUE(back) << b.name;
    EXPECT_EQ(*back, b);
  }
  std::vector<std::uint8_t> longer = WithName("den");
  longer.push_back(0);
  std::vector<std::uint8_t> shorter = WithName("den");
  shorter.pop_back();
  std::vector<std::uint8_t> badMagic = WithName("den");
  badMagic[3] = 'X';
  std::vector<std::uint8_t> otherFormat = WithName("den");
  otherFormat[4] = 2;
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } refused[] = {
      {"empty", {}},
      {"header only", Bytes({'V', 'T', 'L', 'B', 1, 0, 7, 0x1E, 0x5A, 0})},
      {"a byte after the name", longer},
      {"cut short", shorter},
      {"bad magic", badMagic},
      {"another format", otherFormat},
      {"port 0", WithName("den", 0)},
      {"33-byte name", WithName(std::string(33, 'x'))},
      {"control character", WithName("den\npc")},
      {"DEL", WithName("den\x7F")},
      {"C1 control", WithName("den\xC2\x85")},
      {"lone continuation byte", WithName("den\x80")},
      {"overlong slash", WithName("\xC0\xAF")},
      {"surrogate", WithName("\xED\xA0\x80")},
      {"past U+10FFFF", WithName("\xF4\x90\x80\x80")},
      {"character cut at the end", WithName("den\xE5\xAE")},
  };
  for (const auto& c : refused) EXPECT_FALSE(ParseBeacon(c.bytes)) << c.what;
}

TEST(LanBeacon, AMachineNameIsCutToABeaconAtACharactersEnd) {
  EXPECT_EQ(BeaconName("den-pc"), "den-pc");
  EXPECT_EQ(BeaconName(""), "Vantrok");
  EXPECT_EQ(BeaconName("a\tb\x80"), "ab");
  // 11 three-byte characters are 33 bytes: the 11th does not fit.
  std::string wide;
  for (int i = 0; i < 11; ++i) wide += "电";
  EXPECT_EQ(BeaconName(wide).size(), 30u);
  EXPECT_TRUE(ParseBeacon(EncodeBeacon({kProtocol, 7770, BeaconName(wide)})));
}

TEST(LanDiscovery, TheJoinListShowsTheHostsHeardAndForgetsTheSilentOnes) {
  FakeLan lan;
  ILanLink* joiner = lan.Join(0xC0000202);  // 192.0.2.2
  LanAnnouncer den(lan.Join(0xC000020A), {kProtocol, 7770, "den"});
  LanAnnouncer attic(lan.Join(0xC000020B), {kProtocol, 7800, "attic"});
  LanAnnouncer older(lan.Join(0xC000020C), {kProtocol + 1, 7770, "older"});  // another version
  LanListener listener(joiner, kProtocol);
  std::int64_t now = 0;
  for (; now <= 2000; now += 100) {
    den.Update(now);
    attic.Update(now);
    older.Update(now);
    // A stranger's garbage and a forged beacon with a broken name change nothing.
    lan.Inject(0xC0000263, Bytes({1, 2, 3}));
    lan.Inject(0xC0000264, WithName("x\x01"));
    listener.Update(now);
  }
  const std::vector<LanGame> both = {{"192.0.2.11", 7800, "attic"}, {"192.0.2.10", 7770, "den"}};
  EXPECT_EQ(listener.Games(), both);
  // The attic's host stops waiting (its match began): gone after a few
  // missed beacons; the den stays.
  for (; now <= 6000; now += 100) {
    den.Update(now);
    listener.Update(now);
  }
  const std::vector<LanGame> one = {{"192.0.2.10", 7770, "den"}};
  EXPECT_EQ(listener.Games(), one);
}

TEST(LanDiscovery, AFloodOfBeaconsFromManyAddressesIsBounded) {
  FakeLan lan;
  LanListener listener(lan.Join(0xC0000202), kProtocol);
  for (std::uint32_t i = 0; i < 1000; ++i) lan.Inject(0xCB007100 + i % 250, WithName("f", 1000 + i));
  // The list holds the first ones heard, and no more, however many come.
  for (int i = 0; i < 1000 / LanListener::kMaxReadsPerUpdate + 2; ++i) listener.Update(0);
  EXPECT_EQ(listener.Games().size(), LanListener::kMaxGames);
  // Once the flood stops, its entries go and a real host gets in.
  LanAnnouncer host(lan.Join(0xC000020A), {kProtocol, 7770, "den"});
  for (std::int64_t now = 0; now <= 8000; now += 100) {
    host.Update(now);
    listener.Update(now);
  }
  const std::vector<LanGame> real = {{"192.0.2.10", 7770, "den"}};
  EXPECT_EQ(listener.Games(), real);
}

TEST(LanDiscovery, TheHostAnnouncesOnceASecondHoweverOftenItIsUpdated) {
  FakeLan lan;
  LanAnnouncer host(lan.Join(1), {kProtocol, 7770, "den"});
  for (std::int64_t now = 0; now < 5000; ++now) host.Update(now);
  EXPECT_EQ(host.Sent(), 5);
}

TEST(LanDiscovery, ABeaconOverRealUdpOnLoopbackIsHeard) {
  // A port of this run's own, so that runs side by side do not meet.
  const auto port = static_cast<std::uint16_t>(30000 + ::getpid() % 20000);
  LanListener listener(UdpLanLink(true, port), kProtocol);
  ASSERT_EQ(listener.Error(), "");
  LanAnnouncer host(UdpLanLink(false, port, {0x7F000001}), {kProtocol, 7770, "den"});
  using namespace std::chrono;
  const auto start = steady_clock::now();
  while (listener.Games().empty() && steady_clock::now() - start < seconds(3)) {
    const std::int64_t now = duration_cast<milliseconds>(steady_clock::now() - start).count();
    host.Update(now);
    listener.Update(now);
    std::this_thread::sleep_for(milliseconds(5));
  }
  const std::vector<LanGame> heard = {{"127.0.0.1", 7770, "den"}};
  EXPECT_EQ(listener.Games(), heard);
}
