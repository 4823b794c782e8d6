// The lobby's client side, without sockets: requests to make, answers to
// read, and the way to the other player (LAN, a punched hole, or the relay).
// The game drives it from its own UDP socket: every datagram that
// LooksLikeLobby() goes to OnDatagram, Update runs each frame, and whatever
// TakeOutgoing returns is sent from that same socket, so the hole punched
// is the one the game's traffic uses.
//
// The ladder: the room's RoomInfo names the other side's public and LAN
// addresses and when to punch; from that moment both sides send Punch to
// every address every 50 ms and answer each Punch with a PunchAck. The first
// rounds to a public address leave with a small TTL: they open our own
// router (and a carrier's NAT in front of it) and die on the way, so that the
// other side's first punches find our router already waiting for them
// instead of making it map our punches to a new port. A PunchAck from a LAN
// address connects at once; one from a public address waits a moment for a
// LAN one. With no PunchAck 3 s after the punch began, the relay: the side
// says so through the relay, and the other side, on hearing it, moves there
// too, so both sides always end on the same path.
//
// What the lobby says is checked: a RoomInfo counts only as the answer to our
// own request (the Confirm's is taken once a Poll with its token and a
// random sequence number is answered), the other side's addresses must be
// unicast ones (a LAN one inside this machine's own networks), and a redirect
// must name a public unicast address.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lobby/LobbyProtocol.h"
#include "lobby/LobbyServer.h"  // Datagram

namespace lobby {

// One of this machine's networks: an interface's address and prefix length.
struct Network {
  std::uint32_t ip = 0;
  int prefix = 32;
  friend bool operator==(const Network&, const Network&) = default;
};
// This machine's IPv4 networks (not loopback), from its interfaces.
std::vector<Network> LocalNetworks();

// Which addresses a client sends to on the lobby's word.
class AddressRules {
 public:
  AddressRules(std::vector<Network> own, const Endpoint& namedLobby);
  // The other player's address as the lobby saw it, or where its punches came
  // from: unicast (not broadcast, multicast, loopback, unspecified or
  // reserved), and a private one only inside our own networks (or the private
  // range of a lobby the player named there). Loopback only when the lobby
  // itself is on this machine.
  bool Peer(const Endpoint& e) const;
  // One of the other player's LAN addresses: a Peer() inside our own networks.
  bool Lan(const Endpoint& e) const;
  // Where a redirect sends us: a public unicast address (or, for a lobby the
  // player named on this machine or a private network, one there).
  bool Lobby(const Endpoint& e) const;
  bool InOwnNetworks(std::uint32_t ip) const;

 private:
  std::vector<Network> own_;
  bool InLobbysBlock(std::uint32_t ip) const;
  bool lobbyLoopback_ = false;
  std::optional<Network> lobbyBlock_;  // the private range of a lobby on one
};

struct ClientConfig {
  Endpoint lobby;
  LanList lan;              // this machine's own addresses with the game's port
  std::vector<Network> networks;  // this machine's networks: the other side's LAN addresses must be in one
  std::uint64_t seed = 0;   // for the hello's nonce
  std::uint32_t helloRetryMs = 250;
  std::uint32_t giveUpMs = 10000;     // no answer from the lobby this long: failed
  std::uint32_t pollMs = 250;         // in a room, before the path is known
  std::uint32_t keepAliveMs = 1000;   // after
  std::uint32_t punchEveryMs = 50;
  std::uint32_t punchWindowMs = 3000;  // then the relay
  // The first punch rounds to public addresses leave with TTL 2, 3, 4 (one
  // NAT, a carrier's NAT in front of it...), then with the system's own.
  std::uint8_t firstPunchTtl = 2;
  std::uint8_t lowTtlRounds = 3;
  std::uint32_t lanGraceMs = 150;      // a public PunchAck waits this long for a LAN one
  int maxRedirects = 3;
};

enum class ClientState {
  Idle,
  Hello,       // asking the lobby (hello, cookie)
  Waiting,     // in a room, the other player not there yet
  Punching,    // sending to the other side's addresses
  Connected,   // path() says which
  Failed,      // failure() says why
};
enum class Path { None, Lan, Direct, Relay };
const char* PathName(Path p);  // "on the LAN", "directly", "through the relay"

// A datagram to send; ttl 0 is the socket's own.
struct Outgoing : Datagram {
  std::uint8_t ttl = 0;
};

struct Received {
  std::uint8_t from = 0;  // slot
  std::vector<std::uint8_t> payload;
};

class LobbyClient {
 public:
  explicit LobbyClient(const ClientConfig& config);

  void Create(std::uint64_t nowMs);
  void Join(const RoomCode& code, std::uint64_t nowMs);
  void Spectate(const RoomCode& code, std::uint64_t nowMs);
  void Leave(std::uint64_t nowMs);

  // A datagram that arrived on the game's socket. True when it was the
  // lobby's or a punch (consumed here); false for anything else.
  bool OnDatagram(const Endpoint& from, std::span<const std::uint8_t> bytes, std::uint64_t nowMs);
  void Update(std::uint64_t nowMs);
  std::vector<Outgoing> TakeOutgoing();

  // Bytes for another member (the other player by default): straight to it
  // on a direct path, else wrapped for the relay. False when there is no way
  // yet or the payload is too big.
  bool Send(std::span<const std::uint8_t> payload, std::uint64_t nowMs, int toSlot = -1);
  // Payloads that came through the relay.
  std::vector<Received> TakeReceived();

  ClientState state() const { return state_; }
  Path path() const { return path_; }
  const std::string& failure() const { return failure_; }
  std::optional<RoomCode> code() const { return code_; }
  int slot() const { return slot_; }
  int peerSlot() const { return slot_ == 0 ? 1 : 0; }
  Endpoint peerAddress() const { return peerAddr_; }  // the path's, once Connected
  Endpoint publicAddress() const { return you_; }     // as the lobby sees us
  // Whether `e` is one of the other player's addresses (as the lobby named
  // them, or as its punches came from): true for a LAN one, false for
  // another, nothing when it is none of them.
  std::optional<bool> IsPeerAddress(const Endpoint& e) const;
  const Endpoint& lobby() const { return lobby_; }
  std::uint16_t spectators() const { return spectators_; }
  std::uint32_t rttMs() const { return rttMs_; }
  // Times from Create/Join/Spectate: in the room, punch begun, connected.
  std::optional<std::uint64_t> msToRoom() const;
  std::optional<std::uint64_t> msToConnect() const;
  // One line for the player: which step runs, or what went wrong.
  std::string StatusText() const;

 private:
  struct Candidate {
    Endpoint addr;
    bool lan = false;
    bool learned = false;  // from a punch's source, not the lobby's word
  };

  void Start(Want want, const RoomCode& code, std::uint64_t nowMs, std::uint64_t resume = 0);
  void SendHello(std::uint64_t nowMs);
  void SendPoll(std::uint64_t nowMs);
  void OnRoomInfo(const RoomInfo& info, std::uint64_t nowMs);
  void OnRefused(const Refused& r, std::uint64_t nowMs);
  void Fail(const std::string& why);
  void Connect(Path p, const Endpoint& to, std::uint64_t nowMs);
  void SendRelayNotice();
  void Push(const Endpoint& to, const Message& m, std::uint8_t ttl = 0);
  void AddCandidate(const Endpoint& e, bool lan, bool learned = false);
  void EnterRoom(const RoomInfo& info, std::uint64_t nowMs);
  void VerifyEntry(std::uint64_t nowMs);
  bool OwnPollSeq(std::uint32_t seq) const;
  // A punch's source we may answer: a candidate, or a new port of one's
  // address (its NAT chose it). Adds it; nothing when it is neither.
  const Candidate* Learn(const Endpoint& from);

  ClientConfig config_;
  AddressRules rules_;
  Endpoint lobby_;
  int redirects_ = 0;
  // The Confirm's RoomInfo, until a Poll with its token is answered.
  std::optional<RoomInfo> entry_;
  std::uint32_t entrySeq_ = 0;
  std::array<std::uint32_t, 8> pollSeqs_{};  // the last Polls' sequence numbers
  std::size_t pollSeqAt_ = 0;
  std::optional<Endpoint> directAck_;          // a public PunchAck waiting for a LAN one
  std::uint64_t directAckMs_ = 0;
  std::uint32_t punchRounds_ = 0;
  std::uint64_t random_;
  ClientState state_ = ClientState::Idle;
  Path path_ = Path::None;
  std::string failure_;
  Want want_ = Want::Create;
  RoomCode wantCode_{};
  Hello hello_;
  std::optional<Cookie> cookie_;
  std::uint64_t startMs_ = 0, lastHeardMs_ = 0, nextSendMs_ = 0, challengeMs_ = 0;
  std::optional<std::uint64_t> roomMs_, punchStartMs_, connectedMs_;
  std::optional<RoomCode> code_;
  int slot_ = -1;
  std::uint64_t token_ = 0, punchKey_ = 0;
  std::uint64_t resume_ = 0;  // the token a hello names after the lobby saw our address change
  Endpoint you_, peerAddr_;
  std::uint16_t spectators_ = 0;
  std::uint32_t pollSeq_ = 0, lastPollSeq_ = 0, rttMs_ = 0, punchSeq_ = 0;
  std::uint64_t lastPollMs_ = 0, nextPunchMs_ = 0;
  std::optional<std::uint64_t> punchAtMs_;
  std::vector<Candidate> candidates_;  // at most kMaxLanAddresses + 4 (3 of them learned)
  std::vector<Outgoing> out_;
  std::vector<Received> received_;
};

}  // namespace lobby
