/*
 * Turns claims, lookups, refreshes and releases of rooms into Redis commands on one hiredis
 * connection, and the replies back into answers. A request passes Usable(), which may open the
 * connection, then Send(), which gives hiredis a heap-allocated Pending; the reply returns through
 * OnReplyC to OnReply, which answers the caller. The owner's loop must keep calling OnReady() and
 * Tick(), where bytes move and time-outs are noticed. Failures go through Down(), which sets the
 * pause before the next try, and Cleanup() forgets a connection hiredis is freeing. No field is
 * locked, so calls and callbacks belong on one thread.
 */
#include "lobby/RedisDirectory.h"

#include <hiredis/async.h>
#include <hiredis/hiredis.h>
#include <poll.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>

namespace lobby {

namespace {

// A steady clock, so setting the system time neither fires nor delays a time-out. The values are
// good for differences within this process, not as dates.
std::uint64_t NowMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

std::string Key(const RoomCode& code) { return "vantrok:room:" + CodeText(code); }

std::optional<std::string> PercentDecoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    unsigned v = 0;
    // Two characters must follow the %: "%41" has size 3 and passes at i = 0 (2 < 3), while "%4"
    // has size 2 and is refused before from_chars could read past the end.
    if (i + 2 >= s.size()) return std::nullopt;
    auto [p, ec] = std::from_chars(s.data() + i + 1, s.data() + i + 3, v, 16);
    // The end pointer is checked too, because from_chars is content with one digit: for "%4g" it
    // stops at the g and reports no error.
    if (ec != std::errc() || p != s.data() + i + 3) return std::nullopt;
    out += static_cast<char>(v);
    i += 2;
  }
  return out;
}

// What a Redis value looks like in a log line: printable, short.
std::string Printable(std::string_view v) {
  std::string out;
  // A newline or other control byte becomes '?', so a value from Redis cannot break a log line in
  // two.
  for (char c : v.substr(0, 64)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
  if (v.size() > 64) out += "...";
  return out;
}

std::string SecondsText(int ms) {
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace

std::optional<RedisAddress> ParseRedisUrl(std::string_view url, std::string* why) {
  auto fail = [&](const std::string& reason) -> std::optional<RedisAddress> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (url.starts_with("rediss://")) {
    return fail(
        "rediss:// (Redis over TLS) is not available: this lobby's hiredis has no TLS; reach Redis on a "
        "private network or through a TLS tunnel, with redis://");
  }
  if (url.starts_with("redis://")) {
    url.remove_prefix(8);
  } else if (url.find("://") != std::string_view::npos) {
    return fail("a Redis URL starts with redis://");
  }
  RedisAddress a;
  // The last '@' ends the user part and the first ':' inside it ends the user name, so a password
  // may hold either character unescaped, but a colon in a user name has to be written %3A.
  if (const auto at = url.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = url.substr(0, at);
    url.remove_prefix(at + 1);
    const auto colon = userinfo.find(':');
    if (colon == std::string_view::npos) return fail("the password goes after a colon: redis://:PASSWORD@HOST");
    const std::optional<std::string> user = PercentDecoded(userinfo.substr(0, colon));
    const std::optional<std::string> password = PercentDecoded(userinfo.substr(colon + 1));
    if (!user || !password) return fail("a % in the user or password is not followed by two hex digits");
    if (password->empty()) return fail("the password after the colon is empty");
    a.user = *user;
    a.password = *password;
  }
  if (const auto slash = url.find('/'); slash != std::string_view::npos) {
    const std::string_view db = url.substr(slash + 1);
    auto [p, ec] = std::from_chars(db.data(), db.data() + db.size(), a.db);
    // A slash with nothing after it is refused as well, since from_chars finds no number there; so
    // is "2x", where it stops early.
    if (ec != std::errc() || p != db.data() + db.size() || a.db < 0 || a.db > 1000) {
      return fail("the database after the / is a number, 0 to 1000");
    }
    url = url.substr(0, slash);
  }
  std::string host(url);
  if (host.starts_with("localhost")) host = "127.0.0.1" + host.substr(9);
  const std::optional<Endpoint> e = ParseEndpoint(host, 6379);
  if (!e || !e->IsSet()) return fail("the host is an IPv4 address (or localhost), with a port if not 6379");
  a.server = *e;
  return a;
}

bool IsPublicUnicast(const Endpoint& e) {
  if (e.port == 0) return false;
  struct Range {
    std::uint32_t net;
    int bits;
  };
  static constexpr Range kNotPublic[] = {
      {0x00000000u, 8},   // "this network"
      {0x0a000000u, 8},   // private
      {0x64400000u, 10},  // shared, carrier-grade NAT
      {0x7f000000u, 8},   // loopback
      {0xa9fe0000u, 16},  // link-local
      {0xac100000u, 12},  // private
      {0xc0000000u, 24},  // protocol assignments
      {0xc0586300u, 24},  // 6to4 relays
      {0xc0a80000u, 16},  // private
      {0xc6120000u, 15},  // benchmarking
      {0xe0000000u, 4},   // multicast
      {0xf0000000u, 4},   // reserved, and the broadcast address
  };
  for (const Range& r : kNotPublic) {
    if ((e.ip >> (32 - r.bits)) == (r.net >> (32 - r.bits))) return false;
  }
  return true;
}

// Opens nothing yet: nextTryMs_ starts at 0, so the first Tick() or request connects.
RedisDirectory::RedisDirectory(const RedisAddress& address, LogSink log, Options options)
    : address_(address), log_(std::move(log)), options_(options), retryMs_(options.firstRetryMs) {}

RedisDirectory::~RedisDirectory() {
  // Set before the free, because the callbacks run by it may ask for something again: Usable()
  // then refuses instead of connecting anew, and Log() stays silent.
  destroying_ = true;
  // Whatever is in flight is answered Unavailable, now.
  if (ac_) redisAsyncFree(ac_);
}

void RedisDirectory::Log(const std::string& line) {
  if (log_ && !destroying_) log_(line);
}

int RedisDirectory::fd() const { return ac_ && !closing_ ? ac_->c.fd : -1; }

short RedisDirectory::events() const {
  if (!ac_ || closing_) return 0;
  // A connect in progress shows itself as writable.
  if (!(ac_->c.flags & REDIS_CONNECTED)) return POLLOUT;
  // POLLOUT is asked for only while hiredis has something to write; an idle socket is nearly
  // always writable, and poll would return at once on every turn.
  return static_cast<short>(POLLIN | (wantWrite_ ? POLLOUT : 0));
}

void RedisDirectory::OnReady(short revents) {
  if (!ac_ || closing_) return;
  // Errors and hang-ups take the read path too, where hiredis meets the failure and tears the
  // connection down. That can run Cleanup() and null ac_, hence the second check before writing.
  if (revents & (POLLIN | POLLERR | POLLHUP)) redisAsyncHandleRead(ac_);
  if (ac_ && !closing_ && (revents & POLLOUT)) redisAsyncHandleWrite(ac_);
}

void RedisDirectory::Tick() {
  const std::uint64_t now = NowMs();
  if (ac_ && !closing_) {
    const bool connected = ac_->c.flags & REDIS_CONNECTED;
    if (!connected && now - connectMs_ >= static_cast<std::uint64_t>(options_.connectTimeoutMs)) {
      return Drop("cannot be reached (no connection within " + SecondsText(options_.connectTimeoutMs) + ")");
    }
    // Looking at the front is enough, as sent_ is in sending order. With the default of 2000 ms, a
    // command sent at 10000 and still unanswered at 12000 drops the connection, and with it
    // whatever was queued behind.
    if (!sent_.empty() && now - sent_.front() >= static_cast<std::uint64_t>(options_.commandTimeoutMs)) {
      return Drop("does not answer within " + SecondsText(options_.commandTimeoutMs));
    }
    // What was asked since the last turn goes out now, not a poll later.
    if (connected && wantWrite_) redisAsyncHandleWrite(ac_);
    return;
  }
  // While closing_ is set and ac_ is not yet null, nothing happens here: a new connection waits
  // until Cleanup() has let go of the old one.
  if (!ac_ && now >= nextTryMs_) Connect();
}

void RedisDirectory::Connect() {
  char ip[16];
  const std::uint32_t a = address_.server.ip;
  std::snprintf(ip, sizeof ip, "%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
  redisAsyncContext* ac = redisAsyncConnect(ip, address_.server.port);
  if (!ac) return Down("cannot be reached (out of memory)");
  if (ac->err) {
    const std::string why = std::string("cannot be reached (") + ac->errstr + ")";
    // The event hooks are not set yet, so this free does not reach Cleanup(), and ac_ is still
    // null.
    redisAsyncFree(ac);
    return Down(why);
  }
  ac_ = ac;
  closing_ = false;
  ready_ = false;
  wantRead_ = wantWrite_ = false;
  connectMs_ = NowMs();
  ac->data = this;
  ac->ev.data = this;
  ac->ev.addRead = AddRead;
  ac->ev.delRead = DelRead;
  ac->ev.addWrite = AddWrite;
  ac->ev.delWrite = DelWrite;
  ac->ev.cleanup = Cleanup;
  // Has to follow the hooks above: hiredis asks for a write event here to learn when the connect
  // completes, and that request reaches wantWrite_ through addWrite. Clearing wantWrite_ later
  // than this would lose it.
  redisAsyncSetConnectCallback(ac, OnConnectC);
  // The hello: the password, the database, and a write that says it takes
  // claims (a PING would pass where a SET meets -OOM or -READONLY).
  if (!address_.password.empty()) {
    // The hello is queued without waiting for the connect or for replies. Redis answers in order,
    // so a claim queued right behind it runs after AUTH and SELECT, and if one of those fails, the
    // drop answers the claim Unavailable.
    std::unique_ptr<Pending> p(new Pending{this, Kind::Auth, {}, {}, {}});
    if (address_.user.empty()) {
      const char* argv[] = {"AUTH", address_.password.c_str()};
      const std::size_t lens[] = {4, address_.password.size()};
      if (!Send(p.release(), 2, argv, lens)) return;
    } else {
      const char* argv[] = {"AUTH", address_.user.c_str(), address_.password.c_str()};
      // Lengths are passed explicitly so that a password with a zero byte, written %00, goes out
      // whole.
      const std::size_t lens[] = {4, address_.user.size(), address_.password.size()};
      if (!Send(p.release(), 3, argv, lens)) return;
    }
  }
  if (address_.db != 0) {
    const std::string db = std::to_string(address_.db);
    const char* argv[] = {"SELECT", db.c_str()};
    const std::size_t lens[] = {6, db.size()};
    if (!Send(new Pending{this, Kind::Select, {}, {}, {}}, 2, argv, lens)) return;
  }
  const char* argv[] = {"SET", "vantrok:check", "1", "EX", "60"};
  // Byte counts of the words above, to be changed together with them: "vantrok:check" is 13.
  const std::size_t lens[] = {3, 13, 1, 2, 2};
  Send(new Pending{this, Kind::Check, {}, {}, {}}, 5, argv, lens);
}

bool RedisDirectory::Usable() {
  // Not connected, and not pausing after a failure: connect now.
  if (!ac_ && !destroying_ && NowMs() >= nextTryMs_) Connect();
  // ready_ is not asked for, so requests are taken while the connect and hello are still under
  // way. The hello's own commands count towards maxInFlight.
  return ac_ && !closing_ && !destroying_ && sent_.size() < options_.maxInFlight;
}

// Takes ownership of p in both outcomes: on success OnReplyC frees it later, on failure it is
// answered and freed before this returns, so callers must not touch it afterwards. The argv
// strings may be locals, since hiredis copies them into its output buffer.
bool RedisDirectory::Send(Pending* p, int argc, const char** argv, const std::size_t* lens) {
  if (ac_ && !closing_ && redisAsyncCommandArgv(ac_, OnReplyC, p, argc, argv, lens) == REDIS_OK) {
    // One entry for each command accepted; OnReply() pops one for each reply, which keeps the
    // front the oldest unanswered command.
    sent_.push_back(NowMs());
    return true;
  }
  // Not sent: answered here and now.
  std::unique_ptr<Pending> owned(p);
  if (owned->claim) owned->claim(DirectoryAnswer::Unavailable);
  if (owned->find) owned->find(DirectoryAnswer::Unavailable, {});
  return false;
}

void RedisDirectory::Claim(const RoomCode& code, const Endpoint& home, ClaimDone done) {
  if (!Usable()) return done(DirectoryAnswer::Unavailable);
  const std::string key = Key(code), value = EndpointText(home), ttl = std::to_string(options_.ttlSeconds);
  // NX makes test and write one step in Redis, so of two lobbies claiming the same code at once,
  // one gets OK and the other nil. EX lets the claim lapse if nobody refreshes it.
  const char* argv[] = {"SET", key.c_str(), value.c_str(), "NX", "EX", ttl.c_str()};
  const std::size_t lens[] = {3, key.size(), value.size(), 2, 2, ttl.size()};
  Send(new Pending{this, Kind::Claim, code, std::move(done), {}}, 6, argv, lens);
}

void RedisDirectory::Find(const RoomCode& code, FindDone done) {
  if (!Usable()) return done(DirectoryAnswer::Unavailable, {});
  const std::string key = Key(code);
  const char* argv[] = {"GET", key.c_str()};
  const std::size_t lens[] = {3, key.size()};
  Send(new Pending{this, Kind::Find, code, {}, std::move(done)}, 2, argv, lens);
}

void RedisDirectory::Refresh(const RoomCode& code, const Endpoint& home) {
  if (!Usable()) return;
  const std::string key = Key(code), value = EndpointText(home), ttl = std::to_string(options_.ttlSeconds);
  // XX writes only where the key still exists: a room whose key has expired is not put back by a
  // refresh. The time to live starts over with the write.
  const char* argv[] = {"SET", key.c_str(), value.c_str(), "XX", "EX", ttl.c_str()};
  const std::size_t lens[] = {3, key.size(), value.size(), 2, 2, ttl.size()};
  Send(new Pending{this, Kind::Refresh, code, {}, {}}, 6, argv, lens);
}

void RedisDirectory::Release(const RoomCode& code) {
  if (!Usable()) return;
  const std::string key = Key(code);
  const char* argv[] = {"DEL", key.c_str()};
  const std::size_t lens[] = {3, key.size()};
  Send(new Pending{this, Kind::Release, code, {}, {}}, 2, argv, lens);
}

void RedisDirectory::OnReplyC(redisAsyncContext*, void* reply, void* privdata) {
  // Takes back the Pending that Send() released; it lives until OnReply() returns, so the caller's
  // callback can run from inside it.
  std::unique_ptr<Pending> p(static_cast<Pending*>(privdata));
  p->self->OnReply(*p, reply);
}

void RedisDirectory::OnConnectC(const redisAsyncContext* ac, int status) {
  auto* self = static_cast<RedisDirectory*>(ac->data);
  // hiredis tears the connection down after this, and the queued hello then comes back with null
  // replies that call Down() again. The pause set here keeps those from doubling it.
  if (status != REDIS_OK) self->Down(std::string("cannot be reached (") + (ac->errstr ? ac->errstr : "?") + ")");
}

void RedisDirectory::OnReply(Pending& p, const void* raw) {
  const auto* r = static_cast<const redisReply*>(raw);
  if (!r) {
    // The connection is going (closed, broken, or freed here): nothing was
    // decided.
    Down(ac_ && ac_->err && ac_->errstr[0] ? "broke the connection (" + Printable(ac_->errstr) + ")"
                                           : std::string("closed the connection"));
  } else {
    if (!sent_.empty()) sent_.pop_front();
    if (r->type == REDIS_REPLY_ERROR) {
      Drop("answers with an error (" + Printable(std::string_view(r->str, r->len)) + ")");
      // Sends an error reply down the same path as a lost connection, so a waiting caller gets its
      // one answer, Unavailable.
      r = nullptr;
    }
  }
  if (!r) {
    if (p.claim) p.claim(DirectoryAnswer::Unavailable);
    if (p.find) p.find(DirectoryAnswer::Unavailable, {});
    return;
  }
  const std::string_view text = r->str ? std::string_view(r->str, r->len) : std::string_view();
  auto unexpected = [&] {
    Drop("sent an answer that makes no sense here");
    if (p.claim) p.claim(DirectoryAnswer::Unavailable);
    if (p.find) p.find(DirectoryAnswer::Unavailable, {});
  };
  switch (p.kind) {
    case Kind::Auth:
    case Kind::Select:
      if (r->type != REDIS_REPLY_STATUS) return unexpected();
      return;
    case Kind::Check:
      if (r->type != REDIS_REPLY_STATUS || text != "OK") return unexpected();
      ready_ = true;
      // The pause shrinks back only after the check write succeeded. A Redis that accepts
      // connections but refuses writes keeps its growing pause.
      retryMs_ = options_.firstRetryMs;
      if (!healthy_) Log("lobby: redis at " + EndpointText(address_.server) + " is back");
      healthy_ = true;
      return;
    case Kind::Claim:
      if (r->type == REDIS_REPLY_STATUS && text == "OK") return p.claim(DirectoryAnswer::Yes);
      if (r->type == REDIS_REPLY_NIL) return p.claim(DirectoryAnswer::No);
      return unexpected();
    case Kind::Find: {
      if (r->type == REDIS_REPLY_NIL) return p.find(DirectoryAnswer::No, {});
      if (r->type != REDIS_REPLY_STRING) return unexpected();
      // The port to assume is 0, which IsPublicUnicast() refuses, so a stored address has to name
      // its port.
      const std::optional<Endpoint> home = ParseEndpoint(text, 0);
      if (!home || !IsPublicUnicast(*home)) {
        BadValue(p.code, text);
        return p.find(DirectoryAnswer::No, {});
      }
      return p.find(DirectoryAnswer::Yes, *home);
    }
    case Kind::Refresh:
      if (r->type != REDIS_REPLY_STATUS && r->type != REDIS_REPLY_NIL) return unexpected();
      return;
    case Kind::Release:
      if (r->type != REDIS_REPLY_INTEGER) return unexpected();
      return;
  }
}

void RedisDirectory::BadValue(const RoomCode& code, std::string_view value) {
  // A line for the first, then at most one a minute: Redis may hold many.
  const std::uint64_t now = NowMs();
  // Zero means nothing was logged yet. Of five bad values within ten seconds the first is logged
  // and four are counted; the next one after the minute is logged with "(and 4 more since the
  // last)".
  if (lastBadValueLogMs_ != 0 && now - lastBadValueLogMs_ < 60000) {
    ++badValuesUnlogged_;
    return;
  }
  std::string more;
  if (badValuesUnlogged_ != 0) more = " (and " + std::to_string(badValuesUnlogged_) + " more since the last)";
  Log("lobby: redis at " + EndpointText(address_.server) + ": " + Key(code) + " holds \"" + Printable(value) +
      "\", not a public address and port: ignored" + more);
  lastBadValueLogMs_ = now;
  badValuesUnlogged_ = 0;
}

void RedisDirectory::Down(const std::string& why) {
  const std::uint64_t now = NowMs();
  if (healthy_) {
    Log("lobby: redis at " + EndpointText(address_.server) + " " + why +
        "; rooms are made here only, and rooms of other lobbies cannot be found, until it is back (trying "
        "again after " + SecondsText(options_.firstRetryMs) + ", then less often, at least every " +
        SecondsText(options_.maxRetryMs) + ")");
  }
  // One broken connection can call this several times, once per command in flight. After the first
  // call both flags are false and nextTryMs_ lies ahead, so the rest change nothing. With the
  // defaults, successive failures pause 1, 2, 4, 8, 16 and then 30 s.
  if (healthy_ || ready_ || nextTryMs_ <= now) {
    // The first failure of this connection sets the pause before the next.
    nextTryMs_ = now + static_cast<std::uint64_t>(retryMs_);
    retryMs_ = std::min(options_.maxRetryMs, retryMs_ * 2);
  }
  healthy_ = false;
  ready_ = false;
}

void RedisDirectory::Drop(const std::string& why) {
  // Comes before the free, so the log gives the real reason and not the "closed the connection" of
  // the null replies that follow.
  Down(why);
  if (ac_ && !closing_) {
    // Set before the free, so that a callback that asks again is refused by Usable() and does not
    // queue on a dying connection.
    closing_ = true;
    // Inside a reply callback hiredis frees it when the callback returns;
    // either way what is still in flight comes back empty (Unavailable).
    redisAsyncFree(ac_);
  }
}

void RedisDirectory::AddRead(void* self) { static_cast<RedisDirectory*>(self)->wantRead_ = true; }
void RedisDirectory::DelRead(void* self) { static_cast<RedisDirectory*>(self)->wantRead_ = false; }
// Notes the wish and writes nothing; the bytes leave in OnReady() or Tick().
void RedisDirectory::AddWrite(void* self) { static_cast<RedisDirectory*>(self)->wantWrite_ = true; }
void RedisDirectory::DelWrite(void* self) { static_cast<RedisDirectory*>(self)->wantWrite_ = false; }

void RedisDirectory::Cleanup(void* self) {
  // hiredis is freeing the connection (after an error, or ours).
  auto* d = static_cast<RedisDirectory*>(self);
  // An idle connection Redis closed (its client timeout): connected again
  // at once, quietly; a failure then is a failure.
  const bool idleClose = !d->closing_ && d->ready_ && d->sent_.empty();
  d->ac_ = nullptr;
  d->closing_ = false;
  d->wantRead_ = d->wantWrite_ = false;
  d->sent_.clear();
  if (idleClose) {
    d->ready_ = false;
    // Lets the next Tick() or request connect without a pause; healthy_ stays true, so nothing is
    // logged.
    d->nextTryMs_ = 0;
  } else if (d->healthy_ || d->ready_) {
    d->Down("closed the connection");
  }
}

}  // namespace lobby
