// A network match found through the lobby: one ENet socket does everything.
// The lobby client (lobby::LobbyClient) talks to the lobby and punches
// through both routers from that socket, so the hole it opens is the one the
// match then uses: on the LAN or directly, the joiner's ENet connects to the
// address the punch reached; when punching fails, both sides go through the
// lobby's relay, with a small reliable channel of our own (RelayLink).
//
// On the room's host, connections are numbered by lobby slot: 1 is the
// opponent, 2..9 spectators (on the relay), and ENet connections from any
// other address from 100 on. Spectators reach the match only once it says
// it takes them (AcceptSpectators); until then their datagrams are counted
// and dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "net/Resolver.h"
#include "net/Transport.h"

namespace net {

constexpr std::uint16_t kDefaultLobbyPort = 7780;

enum class LobbyWant { Create, Join, Spectate };

struct LobbyOptions {
  std::string lobbyHost;                     // a name or a dotted address
  std::uint16_t lobbyPort = kDefaultLobbyPort;
  LobbyWant want = LobbyWant::Create;
  std::string code;                          // Join, Spectate: as typed
  std::uint16_t localPort = 0;               // 0: any free one
  std::uint32_t lobbyGiveUpMs = 5000;        // no answer from the lobby this long
  bool announce = true;                      // the stderr lines (room, connected)
  // Looks the lobby's name up (in the background); null: the system's.
  std::shared_ptr<IResolver> resolver;
};

// The step of the way to the other side, for the screen.
enum class LobbyStep {
  LookingUp,    // the lobby's name, before anything is sent
  AskingLobby,  // hello, cookie
  InRoom,       // the other player is not there yet
  Punching,     // reaching the other side directly
  Connecting,   // a path found, the match's own connection coming up
  Connected,
  Failed,
};

enum class LobbyFailure {
  None,
  BadCode,      // not a room code
  BadLobby,     // the lobby's address cannot be found
  LobbyNameSilent,  // the name servers did not answer for the lobby's name
  NoSocket,     // the socket could not be opened
  Unreachable,  // the lobby does not answer
  LostLobby,    // it answered, then no more
  NoSuchRoom,
  RoomFull,
  RateLimited,
  LobbyFull,
  RoomLocked,   // too many wrong codes named the room: its host makes a new one
  RoomClosed,
  Other,
};

class LobbyTransport : public ITransport {
 public:
  virtual LobbyStep Step() const = 0;
  virtual LobbyFailure Failure() const = 0;
  // The lobby client's own line (English), for logs.
  virtual std::string StatusText() const = 0;
  // "ABCDEF": the room's once in it; a joiner's from the start.
  virtual std::optional<std::string> RoomCode() const = 0;
  // "on the LAN", "directly", "through the relay"; empty before.
  virtual std::string PathName() const = 0;
  virtual bool IsRoomHost() const = 0;
  virtual bool IsSpectator() const = 0;
  // Milliseconds from the start to the room, and to the match's connection.
  virtual std::optional<std::uint64_t> MsToRoom() const = 0;
  virtual std::optional<std::uint64_t> MsToConnect() const = 0;
  // The relay's load: payload bytes we sent and received through it.
  virtual std::uint64_t RelayBytesOut() const = 0;
  virtual std::uint64_t RelayBytesIn() const = 0;
  // Host: let spectators (slots 2..9) through to the match as connections.
  virtual void AcceptSpectators(bool accept) = 0;
};

// Starts at once: the lobby's name looked up in the background (a dotted
// address needs none), the socket, then the hello to the lobby. Never null;
// a bad address or code shows in Failure() and Error().
std::unique_ptr<LobbyTransport> StartLobbyTransport(const LobbyOptions& options);
// What the screen tells of the lobby client's failure line.
LobbyFailure LobbyFailureOf(const std::string& clientFailure);

// "HOST[:PORT]" of a lobby (default port 7780); false for an empty host or a bad port.
bool ParseLobbyAddress(const std::string& text, std::string* host, std::uint16_t* port);

}  // namespace net
