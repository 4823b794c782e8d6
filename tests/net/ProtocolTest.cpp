// The network messages: every one survives its trip through the wire format,
// and nothing that is not exactly such a message gets through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/EnetTransport.h"
#include "net/Protocol.h"

using namespace net;

namespace {

// The round trip test walks this list, so a message or optional field missing here goes untested
// there. Trailing fields left out take their defaults, which is why some types appear more than
// once, with and without them.
std::vector<Packet> OneOfEach() {
  // The values are picked to show damage: 0x0123456789abcdef has eight different bytes, so one
  // lost or misplaced changes the number, and 0x3ff sets all ten input bits that are allowed. The
  // Watch with kMaxWatchInputsPerPacket entries is there to test the size limit on a full packet.
  return {
      {1, Hello{kProtocolVersion, "Vantrok V1.0"}},
      {1, Hello{kProtocolVersion, "Vantrok V1.0", Role::Spectator}},
      {2, Welcome{kProtocolVersion, "Vantrok V1.0", 0x0123456789abcdefull, 2}},
      {3, Refuse{RefuseReason::VersionMismatch, 7, "Vantrok V9.9"}},
      {3, Refuse{RefuseReason::Full, kProtocolVersion, "Vantrok V1.0"}},
      {4, Pick{1}},
      {5, Start{1, 0, 0xfedcba9876543210ull, 2, 4, 255}},
      {5, Start{0, 1, 7, 0, 1, 0, 1, 4, 2}},  // the best of three, computer levels
      {5, Start{0, 1, 7, 0, 1, 0, 0, 0, 3, 1}},  // the competitive rules
      {12, Watch{1, 5, 2, 1, 0, 9, {{1, 2}}, 1, 3, 0, 1}},
      {12, Watch{1, 5, 2, 1, 0, 9, {{1, 2}}, 1, 3, 0}},
      {6, Inputs{3, 1234, -3, 1230, 1228, {0x3ff, 0, 0x155, 1}}},
      {7, Inputs{0, 0, 0, 0, 0, {}}},
      {8, Hashes{1, 99, {1, 0xffffffffffffffffull, 42}}},
      {9, Bye{ByeReason::Desync, 500}},
      {9, Bye{ByeReason::TooSlow, 0}},
      {0xffffffffu, Ping{}},
      {10, Ping{0xffffffffu, 12345, 65535}},
      {11, Rematch{7}},
      {12, Watch{2, 0x0123456789abcdefull, 1, 0, 1, 4000, {{0x3ff, 0}, {1, 2}}}},
      {13, Watch{0, 1, 0, 1, 1, 0, std::vector<std::array<InputBits, 2>>(kMaxWatchInputsPerPacket, {0x3ff, 0x3ff})}},
      {14, WatchAck{9, 123456}},
  };
}

// The refusal table relies on Encode writing bad values as they are, such as fighter 2 or an empty
// version, so that Parse is the one to turn them down.
std::vector<std::uint8_t> Bytes(const Packet& p) { return Encode(p); }

}  // namespace

TEST(NetProtocol, EveryMessageRoundTripsAndEveryCutIsRefused) {
  for (const Packet& packet : OneOfEach()) {
    const std::vector<std::uint8_t> bytes = Bytes(packet);
    // A sample over the limit would be refused for its size and tell nothing about its fields.
    ASSERT_LE(bytes.size(), kMaxPacketBytes);
    const ParseResult whole = Parse(bytes);
    // Must be an ASSERT, since the next line dereferences the packet.
    ASSERT_TRUE(whole.packet) << DropReasonName(whole.reason);
    EXPECT_EQ(*whole.packet, packet);
    // Cut at every byte: refused, never read past the end.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      // Each cut gets a vector of its own, so a read past n leaves its elements instead of quietly
      // finding the rest of the message. The loop runs from the empty packet to one byte short of
      // the whole.
      const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
      const ParseResult r = Parse(cut);
      EXPECT_FALSE(r.packet) << "cut at " << n;
      // The reason counts too: even a single missing byte must be told apart from a wrong one.
      EXPECT_EQ(r.reason, DropReason::Truncated) << "cut at " << n;
    }
    // One byte too many.
    std::vector<std::uint8_t> longer = bytes;
    // Parse has to use up the packet exactly. Samples must stay at least a byte under
    // kMaxPacketBytes, or this one would come back as Oversized.
    longer.push_back(0);
    EXPECT_EQ(Parse(longer).reason, DropReason::Malformed);
  }
}

TEST(NetProtocol, RefusesForeignOversizedAndOutOfRangePackets) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    DropReason reason;
  };
  // Starts from a valid Ping, so the type is the only thing wrong with the packet.
  auto withType = [](std::uint8_t type) {
    std::vector<std::uint8_t> b = Bytes({1, Ping{}});
    // Ties the test to the wire layout: the type is the third byte, after the magic.
    b[2] = type;
    return b;
  };
  auto withMagic = [] {
    std::vector<std::uint8_t> b = Bytes({1, Ping{}});
    b[0] = 'X';
    return b;
  };
  // A count byte and as many inputs as fit in a packet.
  auto inputsWithCount = [](std::uint8_t count) {
    std::vector<std::uint8_t> b = Bytes({1, Inputs{0, 0, 0, 0, 0, {}}});
    // With no inputs the count is the last byte of the message, so back() is the count.
    b.back() = count;
    // Each input takes two bytes, so a count of 65 adds 130 and 255 adds 510. The cap keeps the
    // packet from being refused as Oversized first, and the zeros are valid inputs, which leaves
    // the count as the only fault.
    b.resize(std::min(b.size() + 2 * count, kMaxPacketBytes), 0);
    return b;
  };
  const std::string longVersion(kMaxVersionChars + 1, 'v');
  // Each row breaks one rule, often by just one step past the limit. Fields are given by position,
  // so a field added in the middle of a message shifts the values here. An empty list is fine for
  // Inputs, as the round trip shows, but not for Hashes.
  const Case cases[] = {
      {"oversized", std::vector<std::uint8_t>(kMaxPacketBytes + 1, 'V'), DropReason::Oversized},
      {"empty", {}, DropReason::Truncated},
      {"someone else's", {0x47, 0x45, 0x54, 0x20}, DropReason::Malformed},
      {"bad magic", withMagic(), DropReason::Malformed},
      {"type 0", withType(0), DropReason::Malformed},
      {"unknown type", withType(13), DropReason::Malformed},
      {"scene 3", Bytes({1, Welcome{1, "v", 5, 3}}), DropReason::OutOfRange},
      {"fighter 2", Bytes({1, Pick{2}}), DropReason::OutOfRange},
      {"start fighter 2", Bytes({1, Start{0, 2}}), DropReason::OutOfRange},
      {"start scene 3", Bytes({1, Start{0, 1, 5, 3}}), DropReason::OutOfRange},
      {"start delay 5", Bytes({1, Start{0, 1, 5, 0, kMaxDelayTicks + 1}}), DropReason::OutOfRange},
      {"hello role 2", Bytes({1, Hello{1, "v", static_cast<Role>(2)}}), DropReason::OutOfRange},
      {"watch fighter 2", Bytes({1, Watch{0, 1, 0, 2, 0, 0, {}}}), DropReason::OutOfRange},
      {"watch scene 3", Bytes({1, Watch{0, 1, 3, 0, 0, 0, {}}}), DropReason::OutOfRange},
      {"watch eleventh action bit", Bytes({1, Watch{0, 1, 0, 0, 0, 0, {{0, 0x400}}}}), DropReason::OutOfRange},
      {"65 watched ticks",
       Bytes({1, Watch{0, 1, 0, 0, 0, 0, std::vector<std::array<InputBits, 2>>(65, {0, 0})}}),
       DropReason::OutOfRange},
      {"watch ack past any fight", Bytes({1, WatchAck{0, kMaxTick + 1}}), DropReason::OutOfRange},
      {"eleventh action bit", Bytes({1, Inputs{0, 0, 0, 0, 0, {0x400}}}), DropReason::OutOfRange},
      {"start rules 2", Bytes({1, Start{0, 1, 0, 0, 0, 0, 2}}), DropReason::OutOfRange},
      {"start level 5", Bytes({1, Start{0, 1, 0, 0, 0, 0, 1, 0, 5}}), DropReason::OutOfRange},
      {"watch rules 2", Bytes({1, Watch{0, 1, 0, 0, 0, 0, {}, 2}}), DropReason::OutOfRange},
      {"start rule set 2", Bytes({1, Start{0, 1, 0, 0, 0, 0, 0, 0, 0, 2}}), DropReason::OutOfRange},
      {"watch rule set 2", Bytes({1, Watch{0, 1, 0, 0, 0, 0, {}, 0, 0, 0, 2}}), DropReason::OutOfRange},
      {"65 inputs", inputsWithCount(65), DropReason::OutOfRange},
      {"255 inputs", inputsWithCount(255), DropReason::OutOfRange},
      {"tick past any fight", Bytes({1, Inputs{0, kMaxTick + 1, 0, 0, 0, {1}}}), DropReason::OutOfRange},
      {"first past any fight", Bytes({1, Inputs{0, 0, 0, 0, 0xfffffff0u, {1}}}), DropReason::OutOfRange},
      {"no hashes", Bytes({1, Hashes{0, 0, {}}}), DropReason::OutOfRange},
      {"33 hashes", Bytes({1, Hashes{0, 0, std::vector<std::uint64_t>(33, 1)}}), DropReason::OutOfRange},
      {"bye reason 0", Bytes({1, Bye{static_cast<ByeReason>(0), 0}}), DropReason::OutOfRange},
      {"bye reason 5", Bytes({1, Bye{static_cast<ByeReason>(5), 0}}), DropReason::OutOfRange},
      {"refuse reason 9", Bytes({1, Refuse{static_cast<RefuseReason>(9), 1, "v"}}), DropReason::OutOfRange},
      {"empty version", Bytes({1, Hello{1, ""}}), DropReason::Malformed},
      {"long version", Bytes({1, Hello{1, longVersion}}), DropReason::Malformed},
      {"control character in version", Bytes({1, Hello{1, "V\n1"}}), DropReason::Malformed},
  };
  for (const Case& c : cases) {
    const ParseResult r = Parse(c.bytes);
    EXPECT_FALSE(r.packet) << c.what;
    // EXPECT rather than ASSERT, so one failing row does not hide the others.
    EXPECT_EQ(r.reason, c.reason) << c.what << ": " << DropReasonName(r.reason);
  }
}

TEST(NetProtocol, SequenceFilterDropsCopiesAndStaleOnesPerChannel) {
  SequenceFilter filter;
  EXPECT_TRUE(filter.Accept(false, 0));
  EXPECT_FALSE(filter.Accept(false, 0));  // a copy
  EXPECT_TRUE(filter.Accept(false, 5));
  // Number 3 was never seen before, yet it is refused because 5 has already been accepted: the
  // filter goes by the newest number and does not wait for gaps.
  EXPECT_FALSE(filter.Accept(false, 3));  // late, overtaken
  EXPECT_TRUE(filter.Accept(true, 0));    // the other channel counts its own
  EXPECT_TRUE(filter.Accept(true, 1));
  EXPECT_FALSE(filter.Accept(true, 1));
  EXPECT_TRUE(filter.Accept(false, 6));
}

TEST(NetProtocol, AddressesAndPortsFromTheCommandLine) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    std::uint16_t port;
  };
  const Case cases[] = {
      {"127.0.0.1", true, "127.0.0.1", kDefaultPort},
      {"127.0.0.1:9000", true, "127.0.0.1", 9000},
      {"localhost:1", true, "localhost", 1},
      {"localhost:65535", true, "localhost", 65535},
      {"localhost:65536", false, "", 0},
      {"localhost:0", false, "", 0},
      {"localhost:", false, "", 0},
      {"localhost:12x", false, "", 0},
      {":7770", false, "", 0},
      {"", false, "", 0},
      {"a:b:7770", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string host;
    std::uint16_t port = 0;
    // Host and port are compared only on success, so the empty values in the failing rows are just
    // fillers.
    EXPECT_EQ(ParseHostPort(c.text, &host, &port), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    }
  }
  std::uint16_t port = 0;
  EXPECT_TRUE(ParsePort("7770", &port));
  EXPECT_EQ(port, 7770);
  // A lenient conversion would let these three through: -1 would become 65535 in 16 bits, 70000
  // would wrap to 4464, and a leading blank would be skipped.
  EXPECT_FALSE(ParsePort("-1", &port));
  EXPECT_FALSE(ParsePort("70000", &port));
  EXPECT_FALSE(ParsePort(" 7770", &port));
}
