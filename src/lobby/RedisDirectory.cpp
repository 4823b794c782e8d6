/*
 * Turns each directory operation into one RESP request and one parsed reply over a nonblocking
 * socket that is opened on first use. Command is the path all four operations take: it connects if
 * needed, sends the request, then reads a header line and, for a bulk value, its body out of
 * buffer_. A failed exchange ends in Drop, which closes the socket and starts a two-second pause
 * during which calls fail at once. Replies carry no identifier, so each must be read whole before
 * the next request goes out; the members have no lock, so calls must not overlap.
 */
#include "lobby/RedisDirectory.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>

namespace lobby {

namespace {

// Steady time, so a change of the wall clock can neither stretch nor cut short a deadline.
std::uint64_t NowMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

std::string Key(const RoomCode& code) { return "vantrok:room:" + CodeText(code); }

}  // namespace

std::optional<RedisAddress> ParseRedisUrl(std::string_view url) {
  if (url.starts_with("redis://")) url.remove_prefix(8);
  RedisAddress a;
  if (const auto slash = url.find('/'); slash != std::string_view::npos) {
    const std::string_view db = url.substr(slash + 1);
    auto [p, ec] = std::from_chars(db.data(), db.data() + db.size(), a.db);
    // The number must fill the whole suffix, so "/2x" is refused, and so is a bare trailing slash.
    if (ec != std::errc() || p != db.data() + db.size() || a.db < 0 || a.db > 1000) return std::nullopt;
    url = url.substr(0, slash);
  }
  std::string host(url);
  if (host.starts_with("localhost")) host = "127.0.0.1" + host.substr(9);
  const std::optional<Endpoint> e = ParseEndpoint(host, 6379);
  if (!e) return std::nullopt;
  a.server = *e;
  return a;
}

RedisDirectory::RedisDirectory(const RedisAddress& address, LogSink log, int timeoutMs, int ttlSeconds)
    : address_(address), log_(std::move(log)), timeoutMs_(timeoutMs), ttlSeconds_(ttlSeconds) {}

RedisDirectory::~RedisDirectory() {
  if (fd_ >= 0) close(fd_);
}

// Expects to be called while healthy_ still holds the old state: only the change from healthy to
// unhealthy is logged, so repeated failures stay silent until Connect succeeds again.
void RedisDirectory::Drop(const char* why) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  // Bytes left from a broken exchange would otherwise be read as the answer to the first command
  // on the next connection.
  buffer_.clear();
  if (healthy_ && log_) {
    log_(std::string("lobby: redis at ") + EndpointText(address_.server) + " " + why +
         "; rooms of other lobbies cannot be found until it is back");
  }
  healthy_ = false;
  nextTryMs_ = NowMs() + 2000;
}

bool RedisDirectory::Connect() {
  if (fd_ >= 0) return true;
  if (NowMs() < nextTryMs_) return false;
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) {
    Drop("cannot be reached (no socket)");
    return false;
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address_.server.ip);
  sa.sin_port = htons(address_.server.port);
  // On a nonblocking socket EINPROGRESS is the normal result; the outcome is collected after the
  // poll below.
  if (connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 && errno != EINPROGRESS) {
    Drop("refuses connections");
    return false;
  }
  pollfd p{fd_, POLLOUT, 0};
  int err = 0;
  socklen_t len = sizeof err;
  // A failed connect also wakes the poll, so SO_ERROR has to be read to tell success from failure.
  if (poll(&p, 1, timeoutMs_) != 1 || getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
    Drop("cannot be reached");
    return false;
  }
  int one = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A new connection starts on database 0, so SELECT is needed only for others. Command finds fd_
  // already open here and does not call back into Connect.
  if (address_.db != 0) {
    const auto r = Command({"SELECT", std::to_string(address_.db)});
    if (!r || r->kind != '+') {
      Drop("refused the database number");
      return false;
    }
  }
  if (!healthy_ && log_) log_("lobby: redis at " + EndpointText(address_.server) + " is back");
  healthy_ = true;
  return true;
}

// Takes one line off the front of buffer_ without its CRLF and leaves what follows for ReadExact.
// One deadline covers the whole loop, so a server trickling bytes cannot extend the wait.
std::optional<std::string> RedisDirectory::ReadLine() {
  const std::uint64_t deadline = NowMs() + static_cast<std::uint64_t>(timeoutMs_);
  for (;;) {
    if (const auto eol = buffer_.find("\r\n"); eol != std::string::npos) {
      std::string line = buffer_.substr(0, eol);
      buffer_.erase(0, eol + 2);
      return line;
    }
    if (buffer_.size() > 4096) return std::nullopt;  // no line of ours is this long
    const std::uint64_t now = NowMs();
    if (now >= deadline) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(deadline - now)) != 1) return std::nullopt;
    char chunk[512];
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

bool RedisDirectory::ReadExact(std::string& into, std::size_t n) {
  const std::uint64_t deadline = NowMs() + static_cast<std::uint64_t>(timeoutMs_);
  // The two extra bytes are the CRLF after the body; the length, not a search, finds the end,
  // since a bulk value may itself contain CRLF.
  while (buffer_.size() < n + 2) {
    const std::uint64_t now = NowMs();
    if (now >= deadline) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(deadline - now)) != 1) return false;
    char chunk[512];
    const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(got));
  }
  if (buffer_.compare(n, 2, "\r\n") != 0) return false;
  into = buffer_.substr(0, n);
  buffer_.erase(0, n + 2);
  return true;
}

// Empty means no usable answer came and the connection is down; an error reply from Redis still
// comes back as a Reply of kind '-'.
std::optional<RedisDirectory::Reply> RedisDirectory::Command(const std::vector<std::string>& args) {
  if (fd_ < 0 && !Connect()) return std::nullopt;
  std::string req = "*" + std::to_string(args.size()) + "\r\n";
  // Lengths count bytes, so an argument needs no escaping: "GET" goes out as $3, CRLF, GET, CRLF.
  for (const std::string& a : args) req += "$" + std::to_string(a.size()) + "\r\n" + a + "\r\n";
  std::size_t sent = 0;
  while (sent < req.size()) {
    const ssize_t n = send(fd_, req.data() + sent, req.size() - sent, MSG_NOSIGNAL);
    // A full send buffer is waited out and the send retried from the same offset; a poll that
    // times out falls through to Drop.
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, timeoutMs_) == 1) continue;
    }
    if (n <= 0) {
      Drop("closed the connection");
      return std::nullopt;
    }
    sent += static_cast<std::size_t>(n);
  }
  const std::optional<std::string> line = ReadLine();
  if (!line || line->empty()) {
    Drop("does not answer");
    return std::nullopt;
  }
  Reply r;
  r.kind = (*line)[0];
  const std::string rest = line->substr(1);
  switch (r.kind) {
    case '+':
    case '-':
    case ':': r.value = rest; return r;
    case '$': {
      long len = 0;
      auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), len);
      if (ec != std::errc() || p != rest.data() + rest.size() || len < -1 || len > 4096) break;
      // Length -1 is the RESP null and has no body to read; value stays unset, which differs from
      // an empty string of length 0.
      if (len == -1) return r;
      std::string value;
      if (!ReadExact(value, static_cast<std::size_t>(len))) break;
      r.value = value;
      return r;
    }
    default: break;
  }
  // After a malformed reply the start of the next one is unknown, so the connection cannot be
  // reused.
  Drop("sent an answer that is not RESP");
  return std::nullopt;
}

bool RedisDirectory::Claim(const RoomCode& code, const Endpoint& home) {
  const auto r = Command({"SET", Key(code), EndpointText(home), "NX", "EX", std::to_string(ttlSeconds_)});
  // Without Redis the code is still unique here; another lobby may have it,
  // but none can find ours either.
  if (!r) return true;
  // NX makes Redis answer with a null bulk when the key exists, so a code already taken gives
  // false, as does an error reply.
  return r->kind == '+';
}

std::optional<Endpoint> RedisDirectory::Find(const RoomCode& code) {
  const auto r = Command({"GET", Key(code)});
  if (!r || r->kind != '$' || !r->value) return std::nullopt;
  return ParseEndpoint(*r->value, 0);
}

void RedisDirectory::Refresh(const RoomCode& code, const Endpoint& home) {
  // XX renews the expiry only of a key that still exists; one that has lapsed is not created
  // again.
  Command({"SET", Key(code), EndpointText(home), "XX", "EX", std::to_string(ttlSeconds_)});
}

void RedisDirectory::Release(const RoomCode& code) { Command({"DEL", Key(code)}); }

}  // namespace lobby
