// The network fight's messages and their wire format.
//
// Every packet is: 'V' 'K', a type byte, the sender's sequence number on that
// channel (u32), then the type's fields; all integers little-endian, no
// padding, no trailing bytes. Control messages go on the reliable channel,
// inputs and keep-alives on the unreliable sequenced one.
//
// The parser trusts nothing: a packet that is too big, cut short, of an
// unknown type, with bytes left over, or with any field out of its range is
// refused with the reason, and the caller counts it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "net/InputBits.h"

namespace net {

// 2: the start carries the host's match rules and computer levels.
constexpr std::uint16_t kProtocolVersion = 2;
constexpr std::size_t kMaxPacketBytes = 512;
constexpr std::size_t kHeaderBytes = 7;
constexpr std::size_t kMaxVersionChars = 32;
// Inputs and hashes one packet may carry.
constexpr int kMaxInputsPerPacket = 64;
constexpr int kMaxHashesPerPacket = 32;
// No fight lasts this many ticks (over 200 days at 70 ms); larger tick
// numbers are garbage.
constexpr std::uint32_t kMaxTick = 1u << 28;
constexpr int kSceneCount = 3;
constexpr int kFighterCount = 2;
constexpr int kRulesCount = 2;     // single fight, best of three
constexpr int kMaxLevel = 4;       // computer levels 0 (classic) .. 4

enum class MsgType : std::uint8_t {
  Hello = 1,    // joiner -> host: who I am
  Welcome = 2,  // host -> joiner: accepted; the fight's seed and scene
  Refuse = 3,   // host -> joiner: not accepted, and why
  Pick = 4,     // both ways: the fighter the sender plays
  Start = 5,    // host -> joiner: both picked, and the match rules; tick 0 starts now
  Inputs = 6,   // both ways, unreliable: the sender's inputs not yet acknowledged
  Hashes = 7,   // both ways: state hashes of ticks the sender has confirmed
  Bye = 8,      // both ways: the match ends
  Ping = 9,     // both ways, unreliable: keep-alive outside the fight
};

enum class RefuseReason : std::uint8_t { VersionMismatch = 1, Busy = 2 };
enum class ByeReason : std::uint8_t { Quit = 1, Desync = 2, Timeout = 3 };

struct Hello {
  std::uint16_t protocol = kProtocolVersion;
  std::string gameVersion;
  friend bool operator==(const Hello&, const Hello&) = default;
};
struct Welcome {
  std::uint16_t protocol = kProtocolVersion;
  std::string gameVersion;
  std::uint64_t seed = 0;
  std::uint8_t scene = 0;  // 0..2
  friend bool operator==(const Welcome&, const Welcome&) = default;
};
struct Refuse {
  RefuseReason reason = RefuseReason::VersionMismatch;
  std::uint16_t protocol = kProtocolVersion;  // the refusing side's
  std::string gameVersion;                    // the refusing side's
  friend bool operator==(const Refuse&, const Refuse&) = default;
};
struct Pick {
  std::uint8_t fighter = 0;  // 0..1
  friend bool operator==(const Pick&, const Pick&) = default;
};
struct Start {
  std::uint8_t fighter1 = 0;
  std::uint8_t fighter2 = 0;
  std::uint8_t rules = 0;    // 0..kRulesCount-1
  std::uint8_t level1 = 0;   // 0..kMaxLevel
  std::uint8_t level2 = 0;
  friend bool operator==(const Start&, const Start&) = default;
};
struct Inputs {
  std::uint32_t tick = 0;        // the sender's current tick
  std::int8_t advantage = 0;     // the sender's ticks ahead of us, as it sees it
  std::uint32_t received = 0;    // how many of our inputs the sender holds (ticks 0..received-1)
  std::uint32_t first = 0;       // tick of bits[0]
  std::vector<InputBits> bits;   // 0..kMaxInputsPerPacket
  friend bool operator==(const Inputs&, const Inputs&) = default;
};
struct Hashes {
  std::uint32_t first = 0;
  std::vector<std::uint64_t> hashes;  // 1..kMaxHashesPerPacket, of ticks first, first+1...
  friend bool operator==(const Hashes&, const Hashes&) = default;
};
struct Bye {
  ByeReason reason = ByeReason::Quit;
  std::uint32_t tick = 0;  // the tick that did not match, for a desync
  friend bool operator==(const Bye&, const Bye&) = default;
};
struct Ping {
  friend bool operator==(const Ping&, const Ping&) = default;
};

using Message = std::variant<Hello, Welcome, Refuse, Pick, Start, Inputs, Hashes, Bye, Ping>;

struct Packet {
  std::uint32_t seq = 0;
  Message message;
  friend bool operator==(const Packet&, const Packet&) = default;
};

MsgType TypeOf(const Message& message);
// Control messages travel reliably; inputs and pings do not.
bool IsReliable(const Message& message);

// Why a packet was refused.
enum class DropReason : int {
  Oversized = 0,  // larger than kMaxPacketBytes
  Truncated,      // ends inside its header or a field
  Malformed,      // bad magic, unknown type, bytes left over, bad text
  OutOfRange,     // a field outside its range
  Replayed,       // a sequence number already seen (or older)
  Unexpected,     // a valid message that makes no sense now
  kCount
};
const char* DropReasonName(DropReason reason);

struct DropCounts {
  std::array<std::uint64_t, static_cast<int>(DropReason::kCount)> counts{};
  void Add(DropReason reason) { ++counts[static_cast<int>(reason)]; }
  std::uint64_t operator[](DropReason reason) const { return counts[static_cast<int>(reason)]; }
  std::uint64_t Total() const;
};

// The bytes of a packet. Fields out of range are the caller's fault: they
// are encoded as given (a parser will refuse them), so tests can build bad
// packets this way.
std::vector<std::uint8_t> Encode(const Packet& packet);

struct ParseResult {
  std::optional<Packet> packet;
  DropReason reason = DropReason::Malformed;  // when !packet
};
ParseResult Parse(std::span<const std::uint8_t> bytes);

// Drops packets whose sequence number is not newer than the newest one seen
// on their channel: copies, replays and stale reorderings. (The unreliable
// channel then behaves as a sequenced one on any transport.)
class SequenceFilter {
 public:
  // True when the packet is new; records it.
  bool Accept(bool reliable, std::uint32_t seq);
  // The two halves: whether it is new, and (once the packet proved sound)
  // recording it, so a packet that is refused later moves nothing on.
  bool IsNew(bool reliable, std::uint32_t seq) const;
  void Record(bool reliable, std::uint32_t seq);

 private:
  std::optional<std::uint32_t> m_newest[2];
};

}  // namespace net
