// The room directory several lobbies share, kept in Redis: the key
// vantrok:room:CODE holds the address of the lobby that has the room. Spoken
// in RESP over one TCP connection, each command bounded in time; when Redis
// cannot be reached the lobby goes on with its own rooms and says so once.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lobby/LobbyServer.h"

namespace lobby {

struct RedisAddress {
  Endpoint server;
  int db = 0;
};
// "redis://HOST[:PORT][/DB]" or "HOST[:PORT]"; HOST is an IPv4 address or
// localhost. Empty when it is not one.
std::optional<RedisAddress> ParseRedisUrl(std::string_view url);

class RedisDirectory : public RoomDirectory {
 public:
  using LogSink = std::function<void(const std::string&)>;
  RedisDirectory(const RedisAddress& address, LogSink log, int timeoutMs = 300, int ttlSeconds = 900);
  ~RedisDirectory() override;
  RedisDirectory(const RedisDirectory&) = delete;
  RedisDirectory& operator=(const RedisDirectory&) = delete;

  bool Claim(const RoomCode& code, const Endpoint& home) override;
  std::optional<Endpoint> Find(const RoomCode& code) override;
  void Refresh(const RoomCode& code, const Endpoint& home) override;
  void Release(const RoomCode& code) override;
  // Whether the last command got an answer.
  bool healthy() const { return healthy_; }

 private:
  struct Reply {
    char kind = 0;  // '+', '-', ':', '$' (bulk, null when !value)
    std::optional<std::string> value;
  };
  std::optional<Reply> Command(const std::vector<std::string>& args);
  bool Connect();
  void Drop(const char* why);
  std::optional<std::string> ReadLine();
  bool ReadExact(std::string& into, std::size_t n);

  RedisAddress address_;
  LogSink log_;
  int timeoutMs_;
  int ttlSeconds_;
  int fd_ = -1;
  bool healthy_ = true;
  std::uint64_t nextTryMs_ = 0;
  std::string buffer_;
};

}  // namespace lobby
