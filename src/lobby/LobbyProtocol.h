// The lobby's datagram protocol.
//
// One UDP port; every datagram starts with 'V' 'L', the protocol version (3)
// and a type byte; integers are little-endian, addresses are IPv4 (4 bytes,
// then the port, 2 bytes). The parser is strict: a datagram of an unknown
// version or type, of the wrong length, with non-zero padding, a bad room
// code or a field out of range is refused with the reason and never answered.
//
// Client -> lobby (all but Relay are exactly kRequestBytes long, zero padded,
// so that no answer is ever larger than the request that caused it):
//   Hello    {want, code, nonce, LAN addresses, resume token} -> Challenge
//   Confirm  {the same, and the Challenge's cookie} -> RoomInfo or Refused
//   Poll     {token, seq}                           -> RoomInfo or Refused
//   Leave    {token}                                -> nothing
//   Relay    {token, to slot, payload}              -> Relayed to that slot
// Lobby -> client:
//   Challenge {nonce, issued, mac}  the cookie: a keyed hash of the sender's
//             address, the nonce and the time. The lobby keeps no state for a
//             hello; a Confirm whose cookie is older than 2 s is refused, so a
//             forged source address never gets a slot.
//   RoomInfo  {token, code, slot, state, punch-in ms, your public address,
//             the other side's public and LAN addresses, punch key,
//             spectators, poll seq}
//   Refused   {reason, nonce or token, lobby address (Redirect only)}
//             A Poll, Relay or Leave from an address other than the slot's
//             never moves the slot: the Poll is refused (AddressChanged) and
//             the member comes back through a fresh hello that names its
//             token (resume), which proves the new address.
//   Relayed   {from slot, payload}  a member's Relay, forwarded opaque
// Client <-> client (hole punching, on the game's own socket):
//   Punch    {punch key, from slot, seq}  -> PunchAck {punch key, from slot, seq}
//
// Slots: 0 is the room's creator (the host), 1 the joiner, 2..9 spectators.
// The lobby times the hole punch: when the second player arrives it picks a
// moment and each RoomInfo says how many ms are left until it, so both sides
// start sending to each other together.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lobby {

constexpr std::uint8_t kMagic0 = 'V';
constexpr std::uint8_t kMagic1 = 'L';
// 3: the hello's resume token, the reasons AddressChanged and RoomLocked (2
// was never used, so that a datagram of version 2 stays another version).
constexpr std::uint8_t kVersion = 3;
constexpr std::size_t kHeaderBytes = 4;
// Hello, Confirm, Poll and Leave are exactly this long.
constexpr std::size_t kRequestBytes = 96;
// Opaque bytes a Relay may carry (below a safe UDP payload on any link).
constexpr std::size_t kMaxRelayPayload = 1200;
constexpr std::size_t kMaxDatagramBytes = kHeaderBytes + 8 + 1 + kMaxRelayPayload;
constexpr int kMaxLanAddresses = 4;
constexpr int kSlotCount = 10;  // 2 players and 8 spectators
constexpr int kMaxSpectators = kSlotCount - 2;
constexpr std::uint16_t kNoPunchYet = 0xffff;

// ---- room codes -----------------------------------------------------------

// Six characters from an alphabet without look-alikes (no 0/O, no 1/I/L).
constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
constexpr std::size_t kCodeLength = 6;
using RoomCode = std::array<char, kCodeLength>;

bool IsValidCode(const RoomCode& code);
// What a player typed: case, spaces and dashes do not matter. Empty when it
// is not a code (wrong length, or a character outside the alphabet).
std::optional<RoomCode> NormalizeCode(std::string_view typed);
std::string CodeText(const RoomCode& code);
// A code from 64 random bits (uniform enough: 31^6 is far below 2^64).
RoomCode CodeFromRandom(std::uint64_t bits);

// ---- addresses ------------------------------------------------------------

struct Endpoint {
  std::uint32_t ip = 0;  // host order: 192.0.2.1 is 0xc0000201
  std::uint16_t port = 0;
  friend bool operator==(const Endpoint&, const Endpoint&) = default;
  friend auto operator<=>(const Endpoint&, const Endpoint&) = default;
  bool IsSet() const { return ip != 0 && port != 0; }
};
std::string EndpointText(const Endpoint& e);
// "A.B.C.D:PORT" (or "A.B.C.D" with defaultPort); empty when it is not one.
std::optional<Endpoint> ParseEndpoint(std::string_view text, std::uint16_t defaultPort);

// ---- messages ---------------------------------------------------------------

enum class MsgType : std::uint8_t {
  Hello = 1,
  Challenge = 2,
  Confirm = 3,
  Poll = 4,
  Leave = 5,
  Relay = 6,
  RoomInfo = 7,
  Refused = 8,
  Relayed = 9,
  Punch = 10,
  PunchAck = 11,
};

enum class Want : std::uint8_t { Create = 1, Join = 2, Spectate = 3 };

enum class RefuseReason : std::uint8_t {
  NoSuchRoom = 1,    // the code names no room here (or anywhere, with a directory)
  RoomFull = 2,      // both players are there, or 8 spectators
  RateLimited = 3,   // this address tried too often
  HelloExpired = 4,  // the cookie is older than 2 s
  BadCookie = 5,     // the cookie was not made for this address
  LobbyFull = 6,     // no room left for another room
  NotMember = 7,     // the token names no one (timed out, or the room closed)
  Redirect = 8,      // the room lives on another lobby: ask there
  // 9 is not used.
  AddressChanged = 10,  // the token's slot lives at another address: hello again with it
  RoomLocked = 11,      // too many wrong codes named this room's prefix: make a new room
};
constexpr RefuseReason kLastRefuseReason = RefuseReason::RoomLocked;
const char* RefuseReasonName(RefuseReason r);

struct LanList {
  std::uint8_t count = 0;
  std::array<Endpoint, kMaxLanAddresses> addr{};
  friend bool operator==(const LanList&, const LanList&) = default;
};

struct Hello {
  Want want = Want::Create;
  RoomCode code{};  // all zero for Create
  std::uint64_t nonce = 0;
  LanList lan;
  // A member's token when it comes back from a new address (AddressChanged):
  // the cookie proves the address, the token the slot. 0 otherwise.
  std::uint64_t resume = 0;
  friend bool operator==(const Hello&, const Hello&) = default;
};
struct Cookie {
  std::uint32_t issuedMs = 0;  // the lobby's clock, truncated
  std::uint64_t mac = 0;
  friend bool operator==(const Cookie&, const Cookie&) = default;
};
struct Challenge {
  std::uint64_t nonce = 0;
  Cookie cookie;
  friend bool operator==(const Challenge&, const Challenge&) = default;
};
struct Confirm {
  Hello hello;
  Cookie cookie;
  friend bool operator==(const Confirm&, const Confirm&) = default;
};
struct Poll {
  std::uint64_t token = 0;
  std::uint32_t seq = 0;
  friend bool operator==(const Poll&, const Poll&) = default;
};
struct Leave {
  std::uint64_t token = 0;
  friend bool operator==(const Leave&, const Leave&) = default;
};
struct Relay {
  std::uint64_t token = 0;
  std::uint8_t to = 0;  // slot 0..9
  std::vector<std::uint8_t> payload;
  friend bool operator==(const Relay&, const Relay&) = default;
};

enum RoomFlags : std::uint8_t {
  kPeerPresent = 1,  // the other player is in the room
};
struct RoomInfo {
  std::uint64_t token = 0;
  RoomCode code{};
  std::uint8_t slot = 0;
  std::uint8_t flags = 0;
  std::uint16_t punchInMs = kNoPunchYet;  // ms from this reply to the punch
  Endpoint you;                            // the sender's address as the lobby sees it
  Endpoint peer;                           // the other player's (for a spectator: the host's)
  LanList peerLan;
  std::uint64_t punchKey = 0;
  std::uint16_t spectators = 0;  // bit s set: slot s holds a spectator
  std::uint32_t seq = 0;         // the Poll's (0 for a Confirm)
  friend bool operator==(const RoomInfo&, const RoomInfo&) = default;
};
struct Refused {
  RefuseReason reason = RefuseReason::NoSuchRoom;
  std::uint64_t nonceOrToken = 0;
  Endpoint lobby;  // Redirect: where the room lives
  friend bool operator==(const Refused&, const Refused&) = default;
};
struct Relayed {
  std::uint8_t from = 0;
  std::vector<std::uint8_t> payload;
  friend bool operator==(const Relayed&, const Relayed&) = default;
};
struct Punch {
  std::uint64_t key = 0;
  std::uint8_t from = 0;  // slot 0 or 1
  std::uint32_t seq = 0;
  friend bool operator==(const Punch&, const Punch&) = default;
};
struct PunchAck {
  std::uint64_t key = 0;
  std::uint8_t from = 0;
  std::uint32_t seq = 0;  // the Punch's
  friend bool operator==(const PunchAck&, const PunchAck&) = default;
};

using Message = std::variant<Hello, Challenge, Confirm, Poll, Leave, Relay, RoomInfo, Refused,
                             Relayed, Punch, PunchAck>;

enum class ParseError : std::uint8_t {
  None = 0,
  NotLobby,     // no 'V' 'L' magic: someone else's datagram
  BadVersion,   // a lobby datagram of another protocol version
  UnknownType,
  BadLength,    // too short, too long, or not the type's exact size
  BadPadding,   // padding that is not zero
  BadField,     // a field out of its range (code, slot, want, count...)
};
const char* ParseErrorName(ParseError e);

struct ParseResult {
  std::optional<Message> message;
  ParseError error = ParseError::None;
};

std::vector<std::uint8_t> Encode(const Message& m);
ParseResult Parse(std::span<const std::uint8_t> bytes);
// Whether a datagram is the lobby protocol's (magic only): lets the game hand
// lobby and punch datagrams to the lobby client and the rest to its own code.
bool LooksLikeLobby(std::span<const std::uint8_t> bytes);

}  // namespace lobby
