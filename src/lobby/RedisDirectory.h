// The room directory several lobbies share, kept in Redis: the key
// vantrok:room:CODE holds the address of the lobby that has the room.
//
// Spoken through hiredis's asynchronous client on one TCP connection that the
// lobby's own poll loop drives (fd(), events(), OnReady(), Tick()), so no
// command ever holds up a datagram. A Redis that cannot be reached, does not
// answer within a bound, or answers with an error (a password it wants, out
// of memory...) is a Redis that is down: the lobby says so once, goes on with
// its own rooms, and tries again with a growing pause until it is back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lobby/LobbyServer.h"

struct redisAsyncContext;

namespace lobby {

struct RedisAddress {
  Endpoint server;
  int db = 0;
  std::string user;      // an ACL user of Redis 6 or later; empty for none
  std::string password;  // empty: no AUTH
};
// "redis://[[USER]:PASSWORD@]HOST[:PORT][/DB]" or "HOST[:PORT]"; HOST is an
// IPv4 address or localhost, USER and PASSWORD may carry %XX escapes. Empty
// when it is not one, with the reason in *why. rediss:// (TLS) is refused:
// the hiredis this lobby is built with has no TLS.
std::optional<RedisAddress> ParseRedisUrl(std::string_view url, std::string* why = nullptr);

// Whether a lobby may send a joiner to this address: a port, and a unicast
// address outside the private, loopback, link-local, shared (carrier NAT),
// benchmarking, multicast and reserved ranges. The documentation ranges
// (192.0.2.0/24, 198.51.100.0/24, 203.0.113.0/24) count as public.
bool IsPublicUnicast(const Endpoint& e);

class RedisDirectory : public RoomDirectory {
 public:
  using LogSink = std::function<void(const std::string&)>;
  struct Options {
    int connectTimeoutMs = 1000;
    int commandTimeoutMs = 2000;  // the oldest command unanswered this long: down
    int ttlSeconds = 900;
    int firstRetryMs = 1000;      // the pause after a failure, doubled each time, up to
    int maxRetryMs = 30000;
    std::size_t maxInFlight = 4096;  // commands sent and not answered; past it, Unavailable
  };
  RedisDirectory(const RedisAddress& address, LogSink log, Options options);
  RedisDirectory(const RedisAddress& address, LogSink log) : RedisDirectory(address, std::move(log), Options{}) {}
  ~RedisDirectory() override;
  RedisDirectory(const RedisDirectory&) = delete;
  RedisDirectory& operator=(const RedisDirectory&) = delete;

  void Claim(const RoomCode& code, const Endpoint& home, ClaimDone done) override;
  void Find(const RoomCode& code, FindDone done) override;
  void Refresh(const RoomCode& code, const Endpoint& home) override;
  void Release(const RoomCode& code) override;

  // The poll loop's part: the socket to watch (-1 for none now) and for
  // what; OnReady with what poll saw on it; Tick on every turn of the loop
  // (connecting, trying again, time-outs, sending what was asked).
  int fd() const;
  short events() const;
  void OnReady(short revents);
  void Tick();

  // Up: connected and its last answer was not an error.
  bool healthy() const { return healthy_; }
  std::size_t inFlight() const { return sent_.size(); }

 private:
  enum class Kind { Auth, Select, Check, Claim, Find, Refresh, Release };
  struct Pending {
    RedisDirectory* self = nullptr;
    Kind kind = Kind::Check;
    RoomCode code{};
    ClaimDone claim;
    FindDone find;
  };
  static void OnReplyC(redisAsyncContext* ac, void* reply, void* privdata);
  static void OnConnectC(const redisAsyncContext* ac, int status);
  static void AddRead(void* self);
  static void DelRead(void* self);
  static void AddWrite(void* self);
  static void DelWrite(void* self);
  static void Cleanup(void* self);

  bool Usable();
  bool Send(Pending* p, int argc, const char** argv, const std::size_t* lens);
  void OnReply(Pending& p, const void* reply);
  void Connect();
  void Down(const std::string& why);  // marks it down, says so once
  void Drop(const std::string& why);  // and closes the connection
  void BadValue(const RoomCode& code, std::string_view value);
  void Log(const std::string& line);

  RedisAddress address_;
  LogSink log_;
  Options options_;
  redisAsyncContext* ac_ = nullptr;
  bool closing_ = false;     // freeing ac_, pending answers are coming back empty
  bool destroying_ = false;
  bool wantRead_ = false, wantWrite_ = false;
  bool healthy_ = true;      // until shown otherwise; "down" is said once
  bool ready_ = false;       // the hello (AUTH, SELECT, a check write) went through
  std::uint64_t connectMs_ = 0;
  std::uint64_t nextTryMs_ = 0;
  int retryMs_ = 0;
  std::deque<std::uint64_t> sent_;  // when each command in flight was sent, oldest first
  std::uint64_t lastBadValueLogMs_ = 0;
  std::uint64_t badValuesUnlogged_ = 0;
};

}  // namespace lobby
