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
// PunchAck names the path (on the LAN when it came from a LAN address). With
// no PunchAck 3 s after the punch began, the relay: the side says so through
// the relay, and the other side, on hearing it, moves there too, so both sides
// always end on the same path.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lobby/LobbyProtocol.h"
#include "lobby/LobbyServer.h"  // Datagram

namespace lobby {

struct ClientConfig {
  Endpoint lobby;
  LanList lan;              // this machine's own addresses with the game's port
  std::uint64_t seed = 0;   // for the hello's nonce
  std::uint32_t helloRetryMs = 250;
  std::uint32_t giveUpMs = 10000;     // no answer from the lobby this long: failed
  std::uint32_t pollMs = 250;         // in a room, before the path is known
  std::uint32_t keepAliveMs = 1000;   // after
  std::uint32_t punchEveryMs = 50;
  std::uint32_t punchWindowMs = 3000;  // then the relay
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
  std::vector<Datagram> TakeOutgoing();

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
  void Start(Want want, const RoomCode& code, std::uint64_t nowMs, std::uint64_t resume = 0);
  void SendHello(std::uint64_t nowMs);
  void SendPoll(std::uint64_t nowMs);
  void OnRoomInfo(const RoomInfo& info, std::uint64_t nowMs);
  void OnRefused(const Refused& r, std::uint64_t nowMs);
  void Fail(const std::string& why);
  void Connect(Path p, const Endpoint& to, std::uint64_t nowMs);
  void SendRelayNotice();
  void Push(const Endpoint& to, const Message& m);
  void AddCandidate(const Endpoint& e, bool lan);

  ClientConfig config_;
  Endpoint lobby_;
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
  struct Candidate {
    Endpoint addr;
    bool lan = false;
  };
  std::vector<Candidate> candidates_;  // at most kMaxLanAddresses + 3
  std::vector<Datagram> out_;
  std::vector<Received> received_;
};

}  // namespace lobby
