// The lobby's rules, without sockets: datagrams in (with their source and the
// time), datagrams out. The program (LobbyMain.cpp) puts it on a UDP socket;
// tests feed it directly.
//
// Rooms are made and joined by code after a stateless cookie handshake, so a
// forged source address never gets a slot and a hello costs the lobby no
// memory. A slot's address is the one whose cookie made it: a Poll, Relay or
// Leave from anywhere else never moves it, and the relay sends only to those
// addresses. Every answer goes to the request's source and is never larger
// than the request. Memory is bounded: at most maxRooms rooms (spectators'
// slots only for maxWatchedRooms of them), maxAddresses addresses remembered
// for the rate limits, and tables of a fixed size for the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "lobby/LobbyProtocol.h"
#include "lobby/ExpiryQueue.h"
#include "lobby/KeyedHash.h"
#include "lobby/Limits.h"

namespace lobby {

struct Datagram {
  Endpoint to;
  std::vector<std::uint8_t> bytes;
  // The lobby's own address to send from (the one the receiver talks to, on
  // a machine with several); 0: any.
  std::uint32_t fromIp = 0;
};

// Where rooms live when several lobbies share one directory (Redis in the
// program, a map in the tests). Claims and finds answer later, through their
// callback, on the lobby's own thread (or at once, inside the call); the lobby
// never waits for them. Unavailable means the directory is down or erred: the
// lobby then goes on with its own rooms. Refresh and Release answer nothing.
enum class DirectoryAnswer : std::uint8_t {
  Yes,          // Claim: the code is ours now; Find: another lobby has it (home)
  No,           // Claim: another lobby holds the code; Find: no lobby has it
  Unavailable,  // no answer to be had now
};
class RoomDirectory {
 public:
  using ClaimDone = std::function<void(DirectoryAnswer)>;
  using FindDone = std::function<void(DirectoryAnswer, Endpoint home)>;
  virtual ~RoomDirectory() = default;
  virtual void Claim(const RoomCode& code, const Endpoint& home, ClaimDone done) = 0;
  virtual void Find(const RoomCode& code, FindDone done) = 0;
  virtual void Refresh(const RoomCode& code, const Endpoint& home) = 0;
  virtual void Release(const RoomCode& code) = 0;
};

// The whole datagram a relay costs: what came in, with its IPv4 and UDP headers.
constexpr std::size_t kIpUdpHeaderBytes = 28;

struct LobbyConfig {
  HashKey key;               // cookies, tokens and codes; random in the program
  Endpoint self;             // this lobby's public address (for the directory)
  std::size_t maxRooms = 1'000'000;
  std::size_t maxWatchedRooms = 0;  // rooms with spectators; 0: an eighth of maxRooms
  std::size_t maxAddresses = 65'536;  // addresses remembered for the rate limits
  std::uint32_t helloTimeoutMs = 2000;
  std::uint64_t unmatchedRoomMs = 10 * 60 * 1000;
  std::uint64_t emptyRoomMs = 30 * 1000;
  std::uint64_t memberSilenceMs = 5000;  // no Poll, Relay for this long: gone
  std::uint32_t punchLeadMs = 700;       // from the second player's arrival to the punch
  // Relay budgets, counting whole datagrams and starting (nearly) empty, with
  // one largest datagram's worth: the two players share one, each spectator
  // has its own.
  std::uint32_t relayBytesPerSecond = 32 * 1024;
  std::uint32_t spectatorRelayBytesPerSecond = 2 * 1024;
  // Token buckets per source address: a burst, then one more every so often.
  int createBurst = 3;
  std::uint32_t createEveryMs = 20 * 1000;
  int joinBurst = 6;
  std::uint32_t joinEveryMs = 2000;
  int wrongCodeCost = 3;  // a join with a code that names no room costs this many more
  // Rooms held at once (while a player is in them), by the creator's address
  // and its /24: tight for one address, generous for a carrier's /24.
  std::uint32_t maxRoomsPerAddress = 3;
  std::uint32_t maxRoomsPerSubnet = 128;
  // Wrong codes per /24 (a burst, then one every so often), in a table of a
  // fixed size that never forgets, and per room: after this many wrong codes
  // naming its prefix, a room takes no more joiners.
  std::size_t subnetGuessCells = 1u << 20;  // 8 MiB
  int subnetGuessBurst = 20;
  std::uint32_t subnetGuessEveryMs = 3000;
  std::uint32_t roomGuessLimit = 32;
  std::uint64_t directoryRefreshMs = 5 * 60 * 1000;
  std::uint64_t directoryRelistMs = 10 * 1000;  // a room made while it was down tries again
  // A Create waits this long for its claim, a Join of a code not here for
  // the directory's find; then the lobby answers from its own rooms.
  std::uint32_t directoryWaitMs = 1000;
  // Requests waiting at once (or given up within directoryWaitMs); past
  // it, answered at once.
  std::size_t maxDirectoryWaits = 1024;
};

struct LobbyStats {
  std::uint64_t datagramsIn = 0, bytesIn = 0;
  std::uint64_t datagramsOut = 0, bytesOut = 0;
  std::uint64_t malformed = 0;       // refused by the parser, never answered
  std::uint64_t unexpected = 0;      // well-formed but not a request (answers, punches)
  std::uint64_t refused = 0;         // answered with Refused
  std::uint64_t rateLimited = 0;
  std::uint64_t relayedBytes = 0;    // payload bytes forwarded
  std::uint64_t relayOverBudget = 0; // Relays dropped by a relay budget
  std::uint64_t addressChanged = 0;  // Polls, Relays, Leaves from another address than the slot's
  std::uint64_t wrongCodes = 0;      // joins naming no room
  std::uint64_t lockedRefusals = 0;  // joins of a room locked by wrong codes
  std::uint64_t heldCapRefusals = 0; // creations over the rooms held per address or /24
  std::uint64_t roomsCreated = 0, roomsClosed = 0;
  std::size_t peakRooms = 0;
  // The largest answer-to-request ratio seen, in thousandths (<= 1000).
  std::uint32_t worstRatioPermille = 0;
};

class LobbyServer {
 public:
  using LogSink = std::function<void(const std::string&)>;
  LobbyServer(const LobbyConfig& config, LogSink log, RoomDirectory* directory = nullptr);

  // One datagram from `from`; appends what to send to `out`.
  // `localIp` is the lobby's address it arrived on (0: unknown); answers and
  // relays to a member leave from the address that member talks to.
  void OnDatagram(const Endpoint& from, std::span<const std::uint8_t> bytes, std::uint64_t nowMs,
                  std::vector<Datagram>& out, std::uint32_t localIp = 0);
  // Expiry: silent members, rooms without a match, empty rooms, and the
  // directory's refreshes and claims again of rooms it does not list yet.
  // Call often (every 100 ms is plenty); its work is what expires, not the
  // rooms held.
  void Tick(std::uint64_t nowMs);
  // Answers to requests that waited for the directory: those it answered and
  // those past directoryWaitMs, each from the lobby's address its request
  // came to. Call after the directory's own work and on every turn of the
  // loop (OnDatagram does it too).
  void Service(std::uint64_t nowMs, std::vector<Datagram>& out);
  std::size_t directoryWaits() const { return waits_.size(); }

  const LobbyStats& stats() const { return stats_; }
  const LobbyConfig& config() const { return config_; }
  std::size_t timerCount() const { return timers_.size(); }
  std::size_t roomCount() const { return rooms_.size(); }
  std::size_t memberCount() const { return tokens_.size(); }
  std::size_t addressCount() const { return rates_.size(); }
  // What the lobby's tables take, counted from their sizes.
  std::size_t ApproxMemoryBytes() const;
  // The most that ApproxMemoryBytes() may ever be with this configuration.
  static std::size_t MemoryBound(const LobbyConfig& config);
  bool HasRoom(const RoomCode& code) const;

 private:
  struct Member {
    bool used = false;
    Endpoint addr;
    std::uint32_t local = 0;  // the lobby's address it talks to
    std::uint64_t token = 0;
    std::uint64_t nonce = 0;
    LanList lan;
    std::uint64_t lastSeenMs = 0;
    TokenBucket relay;  // a spectator's own relay budget
  };
  struct Room {
    RoomCode code{};
    std::uint64_t id = 0;
    std::uint64_t createdMs = 0;
    std::uint32_t creatorIp = 0;
    bool held = false;  // counted in held_ (while a player is in it)
    bool matched = false;
    bool relayLogged = false;
    bool listed = false;  // the directory has the code as this lobby's: refreshed, released
    std::optional<std::uint64_t> punchAtMs;
    std::optional<std::uint64_t> emptySinceMs;
    std::uint64_t punchKey = 0;
    std::uint64_t lastPublishedMs = 0;
    std::uint32_t prefixBase = 0;  // wrong codes naming its prefix before it was made
    TokenBucket playersRelay;
    std::array<Member, 2> players{};
    std::unique_ptr<std::array<Member, kSlotCount - 2>> spectators;  // on the first one
  };
  struct Bucket {
    double tokens = 0;
    std::uint64_t refillMs = 0;
  };
  struct Rate {
    Bucket create, join;
    std::list<std::uint32_t>::iterator lru;
  };
  struct MemberRef {
    std::uint64_t room = 0;
    int slot = 0;
  };

  // A Confirm waiting for the directory: a Create for its claim, a Join or
  // Watch of a code this lobby does not have for the find.
  struct Wait {
    Endpoint from;
    std::uint32_t local = 0;  // the lobby's address it came to: the answer leaves from it
    Hello hello;
    RoomCode code{};  // the code being claimed (Create)
    int attempts = 0;
    std::uint64_t deadlineMs = 0;
  };
  static const std::size_t kWaitBytes;
  struct DirectoryReply {
    std::uint64_t wait = 0;
    DirectoryAnswer answer = DirectoryAnswer::Unavailable;
    Endpoint home;
    std::optional<RoomCode> claimed;  // the code, for a claim
  };
  // Where the directory's callbacks put their answers; shared, so that a
  // late callback after the server is gone harms nothing.
  struct DirectoryInbox {
    std::vector<DirectoryReply> replies;
  };

  static Member* Slot(Room& room, int slot);
  static const Member* Slot(const Room& room, int slot);
  void HandleHello(const Endpoint& from, const Hello& h, std::uint64_t nowMs, std::vector<Datagram>& out);
  void HandleConfirm(const Endpoint& from, const Confirm& c, std::uint64_t nowMs,
                     std::vector<Datagram>& out);
  void Resume(const Endpoint& from, const Hello& h, std::uint64_t nowMs, std::vector<Datagram>& out);
  void HandlePoll(const Endpoint& from, const Poll& p, std::uint64_t nowMs, std::vector<Datagram>& out);
  void HandleLeave(const Endpoint& from, const Leave& l, std::uint64_t nowMs);
  void HandleRelay(const Endpoint& from, const Relay& r, std::uint64_t nowMs, std::vector<Datagram>& out);

  Cookie MakeCookie(const Endpoint& from, const Hello& h, std::uint64_t nowMs) const;
  bool Spend(Bucket& b, int burst, std::uint32_t everyMs, int cost, std::uint64_t nowMs);
  Rate& RateFor(std::uint32_t ip, std::uint64_t nowMs);
  std::uint64_t NewToken();
  void Place(Room& room, std::uint64_t key, int slot, const Endpoint& from, const Hello& h,
             std::uint64_t nowMs);
  void RemoveMember(Room& room, int slot, const char* why, std::uint64_t nowMs);
  void UpdateHeld(Room& room);
  std::uint64_t EmptyLinger(const Room& room) const;
  void Expire(const Timer& t, std::uint64_t nowMs);
  bool Live(const Timer& t) const;
  void PushTimer(const Timer& t);
  static std::size_t TimerLimit(std::size_t members, std::size_t rooms);
  void CloseRoom(std::uint64_t key, const char* why);
  RoomInfo InfoFor(const Room& room, int slot, std::uint64_t nowMs, std::uint32_t seq) const;
  void Reply(const Endpoint& to, const Message& m, std::size_t requestBytes, std::vector<Datagram>& out,
             std::uint32_t fromIp);
  // A refusal, from the address the request being answered came to (local_).
  void Refuse(const Endpoint& to, RefuseReason why, std::uint64_t nonce, Endpoint lobbyAddr,
              std::vector<Datagram>& out);
  bool OverHeldCap(std::uint32_t ip) const;
  std::uint64_t BeginWait(const Endpoint& from, const Hello& h, std::uint64_t nowMs);
  // False when refused (the lobby full, or the creator over its rooms held).
  bool OpenRoom(const Endpoint& from, const Hello& h, const RoomCode& code, std::uint64_t nowMs,
                std::vector<Datagram>& out, bool listed = false);
  void EnterRoom(const Endpoint& from, const Hello& h, std::uint64_t nowMs, std::vector<Datagram>& out);
  // `paid`: the wrong code was paid for when the request began to wait.
  void NoSuchRoom(const Endpoint& from, const Hello& h, std::uint64_t nowMs, std::vector<Datagram>& out,
                  bool paid = false);
  std::optional<RoomCode> FreeCode();
  void AskClaim(std::uint64_t id, Wait& w);
  void EndWait(std::uint64_t id);
  void OnDirectoryReply(const DirectoryReply& r, std::uint64_t nowMs, std::vector<Datagram>& out);
  void Log(const Room& room, const std::string& what);

  LobbyConfig config_;
  LogSink log_;
  RoomDirectory* directory_;
  KeyedRandom random_;
  std::uint32_t local_ = 0;  // the address the request being answered came to
  std::uint64_t nextRoomId_ = 1;
  std::size_t watchedRooms_ = 0;
  std::unordered_map<std::uint64_t, Room> rooms_;        // by code
  std::unordered_map<std::uint64_t, MemberRef> tokens_;  // by token
  std::unordered_map<std::uint64_t, std::uint64_t> byAddr_;  // endpoint -> token
  std::unordered_map<std::uint32_t, Rate> rates_;        // by source IP
  std::list<std::uint32_t> rateLru_;                     // least recently used first
  SubnetGuessTable guesses_;
  PrefixGuesses prefixGuesses_;
  HeldRooms held_;
  ExpiryQueue timers_;
  LobbyStats stats_;
  std::shared_ptr<DirectoryInbox> inbox_ = std::make_shared<DirectoryInbox>();
  std::unordered_map<std::uint64_t, Wait> waits_;            // by id
  std::unordered_map<std::uint64_t, std::uint64_t> waitByAddr_;  // endpoint -> id
  std::deque<std::pair<std::uint64_t, std::uint64_t>> waitDeadlines_;  // (deadline, id), in order
  std::uint64_t nextWait_ = 1;
};

std::uint64_t CodeKey(const RoomCode& code);

}  // namespace lobby
