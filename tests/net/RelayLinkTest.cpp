// The relay's reliable channel over a link that loses, duplicates and
// reorders: every reliable datagram arrives once and in order, the
// unreliable ones pass through, and nonsense cannot break it.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "net/RelayLink.h"

using net::Channel;
using net::RelayLink;

namespace {

struct LinkCase {
  const char* name;
  double loss, dup, reorder;
};

// Carries a's datagrams to b (and b's to a) through a bad link, 1 ms steps.
struct BadLink {
  BadLink(const LinkCase& c, std::uint32_t seed) : c(c), rng(seed) {}
  void Carry(RelayLink& from, RelayLink& to, std::uint64_t now, std::vector<std::vector<std::uint8_t>>& held) {
    std::uniform_real_distribution<double> u(0, 1);
    for (auto& d : from.TakeOutgoing()) {
      if (u(rng) < c.loss) continue;
      if (u(rng) < c.reorder) {
        held.push_back(d);  // overtaken by what follows
        continue;
      }
      to.OnDatagram(d, now);
      if (u(rng) < c.dup) to.OnDatagram(d, now);
    }
    if (!held.empty() && u(rng) < 0.2) {
      for (auto& d : held) to.OnDatagram(d, now);
      held.clear();
    }
  }
  LinkCase c;
  std::mt19937 rng;
};

}  // namespace

TEST(RelayLink, ReliableArrivesOnceInOrderOverBadLinks) {
  const LinkCase cases[] = {
      {"clean", 0, 0, 0},
      {"lossy", 0.15, 0, 0},
      {"everything", 0.3, 0.1, 0.2},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    RelayLink a(50), b(50);
    BadLink link(c, 7);
    std::vector<std::vector<std::uint8_t>> heldAB, heldBA;
    std::vector<std::uint32_t> got;
    int unreliable = 0;
    constexpr std::uint32_t kCount = 300;
    std::uint32_t sent = 0;
    for (std::uint64_t now = 0; now < 60000 && got.size() < kCount; ++now) {
      if (sent < kCount && now % 3 == 0) {
        const std::uint8_t bytes[4] = {std::uint8_t(sent), std::uint8_t(sent >> 8), 0, 0};
        a.Send(Channel::Reliable, bytes, now);
        a.Send(Channel::Unreliable, std::vector<std::uint8_t>{0xee}, now);
        ++sent;
      }
      a.Update(now);
      b.Update(now);
      link.Carry(a, b, now, heldAB);
      link.Carry(b, a, now, heldBA);
      for (auto& d : b.TakeDelivered()) {
        if (d.channel == Channel::Unreliable) {
          ++unreliable;
          continue;
        }
        ASSERT_EQ(d.data.size(), 4u);
        got.push_back(d.data[0] | d.data[1] << 8);
      }
    }
    ASSERT_EQ(got.size(), kCount);
    for (std::uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(got[i], i);
    EXPECT_FALSE(a.Broken() || b.Broken());
    // Loss takes unreliable datagrams with it; nothing brings them back.
    if (c.loss == 0 && c.dup == 0) {
      EXPECT_EQ(unreliable, int(kCount));
    }
    // Everything acknowledged in the end.
    for (std::uint64_t now = 60000; now < 61000 && a.Unacked() > 0; ++now) {
      a.Update(now);
      link.Carry(a, b, now, heldAB);
      link.Carry(b, a, now, heldBA);
      b.TakeDelivered();
    }
    EXPECT_EQ(a.Unacked(), 0u);
  }
}

TEST(RelayLink, NonsenseAndByeAndTooMuchHeld) {
  RelayLink a;
  // Too short, unknown kinds, an ack for numbers never sent: ignored.
  for (const std::vector<std::uint8_t>& junk :
       {std::vector<std::uint8_t>{}, {1, 0}, {9, 9, 9}, {2, 50, 0, 0, 0}, {2, 0}, {3, 3}}) {
    a.OnDatagram(junk, 0);
  }
  a.Send(Channel::Reliable, std::vector<std::uint8_t>{1}, 0);
  a.OnDatagram(std::vector<std::uint8_t>{2, 50, 0, 0, 0}, 0);
  EXPECT_EQ(a.Unacked(), 1u);
  EXPECT_TRUE(a.TakeDelivered().empty());
  EXPECT_FALSE(a.ByeReceived());
  a.OnDatagram(std::vector<std::uint8_t>{3}, 0);
  EXPECT_TRUE(a.ByeReceived());

  // A side that never acknowledges: the link says so instead of growing.
  RelayLink deaf;
  for (std::size_t i = 0; i <= RelayLink::kMaxUnacked; ++i) deaf.Send(Channel::Reliable, std::vector<std::uint8_t>{1}, 0);
  EXPECT_TRUE(deaf.Broken());
  EXPECT_EQ(deaf.Unacked(), RelayLink::kMaxUnacked);
  // Far-future numbers from the other side are held up to a bound only.
  RelayLink flooded;
  for (std::uint32_t s = 1; s <= RelayLink::kMaxEarly + 1; ++s) {
    flooded.OnDatagram(std::vector<std::uint8_t>{1, std::uint8_t(s), std::uint8_t(s >> 8), 0, 0}, 0);
  }
  EXPECT_TRUE(flooded.Broken());
}
