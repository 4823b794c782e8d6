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

// 2: the start carries the fight's whole set-up (seed, scene, input delay, the
// host's match rules and computer levels); rematches; spectators.
// 3: the start and the watch carry the rule set (classic or competitive).
constexpr std::uint16_t kProtocolVersion = 3;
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
constexpr int kGameRulesCount = 2;  // the rule sets: classic, competitive
// Tick pairs one packet to a spectator may carry.
constexpr int kMaxWatchInputsPerPacket = 64;
// Programs that may watch one match.
constexpr int kMaxSpectators = 8;
// The input delay a side may ask for, in ticks.
constexpr int kMaxDelayTicks = 4;

enum class MsgType : std::uint8_t {
  Hello = 1,    // joiner -> host: who I am
  Welcome = 2,  // host -> joiner: accepted; the fight's seed and scene
  Refuse = 3,   // host -> joiner: not accepted, and why
  Pick = 4,     // both ways: the fighter the sender plays
  Start = 5,    // host -> joiner: both picked, and the match rules; tick 0 starts now
  Inputs = 6,   // both ways, unreliable: the sender's inputs not yet acknowledged
  Hashes = 7,   // both ways: state hashes of ticks the sender has confirmed
  Bye = 8,      // both ways: the match ends
  Ping = 9,     // both ways, unreliable: keep-alive and round-trip clock
  Rematch = 10,   // both ways: the sender wants another fight after fight `round`
  Watch = 11,     // host -> spectator, unreliable: a fight's set-up and confirmed inputs
  WatchAck = 12,  // spectator -> host, unreliable: the inputs the spectator holds
};

enum class RefuseReason : std::uint8_t { VersionMismatch = 1, Busy = 2, Full = 3 };
enum class Role : std::uint8_t { Player = 0, Spectator = 1 };
// TooSlow: the host drops a spectator that stopped taking the fight (an
// older spectator, which knows no such reason, sees the connection close).
enum class ByeReason : std::uint8_t { Quit = 1, Desync = 2, Timeout = 3, TooSlow = 4 };

struct Hello {
  std::uint16_t protocol = kProtocolVersion;
  std::string gameVersion;
  Role role = Role::Player;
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
// Both picked (or both asked for a rematch): fight `round` starts now with
// this set-up. The host's input delay comes with it.
struct Start {
  std::uint8_t fighter1 = 0;
  std::uint8_t fighter2 = 0;
  std::uint64_t seed = 0;
  std::uint8_t scene = 0;       // 0..kSceneCount-1
  std::uint8_t inputDelay = 0;  // 0..kMaxDelayTicks
  std::uint8_t round = 0;       // the match's fights, from 0
  std::uint8_t rules = 0;       // 0..kRulesCount-1
  std::uint8_t level1 = 0;      // 0..kMaxLevel
  std::uint8_t level2 = 0;
  std::uint8_t game = 0;        // the rule set: 0 classic, 1 competitive
  friend bool operator==(const Start&, const Start&) = default;
};
struct Inputs {
  std::uint8_t round = 0;        // the fight these belong to
  std::uint32_t tick = 0;        // the sender's current tick
  std::int8_t advantage = 0;     // the sender's ticks ahead of us, as it sees it
  std::uint32_t received = 0;    // how many of our inputs the sender holds (ticks 0..received-1)
  std::uint32_t first = 0;       // tick of bits[0]
  std::vector<InputBits> bits;   // 0..kMaxInputsPerPacket
  friend bool operator==(const Inputs&, const Inputs&) = default;
};
struct Hashes {
  std::uint8_t round = 0;
  std::uint32_t first = 0;
  std::vector<std::uint64_t> hashes;  // 1..kMaxHashesPerPacket, of ticks first, first+1...
  friend bool operator==(const Hashes&, const Hashes&) = default;
};
struct Bye {
  ByeReason reason = ByeReason::Quit;
  std::uint32_t tick = 0;  // the tick that did not match, for a desync
  friend bool operator==(const Bye&, const Bye&) = default;
};
// The round trip: `time` is the sender's clock (ms, wrapping); `echo` the
// other side's last `time` the sender heard, `held` how long ago (ms) it
// heard it. Both zero when it heard none.
struct Ping {
  std::uint32_t time = 0;
  std::uint32_t echo = 0;
  std::uint16_t held = 0;
  friend bool operator==(const Ping&, const Ping&) = default;
};
struct Rematch {
  std::uint8_t round = 0;  // the fight just over
  friend bool operator==(const Rematch&, const Rematch&) = default;
};
// A fight's set-up with its confirmed inputs of ticks first, first+1...
// (player 1's, player 2's); the set-up rides along in every packet, so a
// spectator can start from whichever packet comes first.
struct Watch {
  std::uint8_t round = 0;
  std::uint64_t seed = 0;
  std::uint8_t scene = 0;
  std::uint8_t fighter1 = 0;
  std::uint8_t fighter2 = 0;
  std::uint32_t first = 0;
  std::vector<std::array<InputBits, 2>> inputs;  // 0..kMaxWatchInputsPerPacket
  std::uint8_t rules = 0;   // as in Start
  std::uint8_t level1 = 0;
  std::uint8_t level2 = 0;
  std::uint8_t game = 0;    // as in Start
  friend bool operator==(const Watch&, const Watch&) = default;
};
struct WatchAck {
  std::uint8_t round = 0;
  std::uint32_t received = 0;  // ticks 0..received-1 of fight `round`
  friend bool operator==(const WatchAck&, const WatchAck&) = default;
};

using Message =
    std::variant<Hello, Welcome, Refuse, Pick, Start, Inputs, Hashes, Bye, Ping, Rematch, Watch, WatchAck>;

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
