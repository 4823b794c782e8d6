// The Redis room directory over real TCP on loopback, against a Redis of the
// tests' own that answers errors, answers late or holds its answers; its
// URL forms; and which addresses it passes on as another lobby's.
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>

#include "lobby/RedisDirectory.h"
#include "support/FakeRedis.h"

using namespace lobby;

namespace {

constexpr std::uint32_t kLoopback = 0x7f000001u;
const Endpoint kHome{0xcb007101u, 7780};  // 203.0.113.1

// The lobby's poll loop, for the directory alone, until `done` or `ms`.
bool Pump(RedisDirectory& d, const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    d.Tick();
    if (done()) return true;
    pollfd p{d.fd(), d.events(), 0};
    if (p.fd >= 0) {
      poll(&p, 1, 5);
      if (p.revents) d.OnReady(p.revents);
    } else {
      poll(nullptr, 0, 5);
    }
  }
  d.Tick();
  return done();
}

struct Rig {
  testsupport::FakeRedis redis;
  std::vector<std::string> log;
  std::unique_ptr<RedisDirectory> directory;
  explicit Rig(RedisDirectory::Options o = Quick()) {
    EXPECT_TRUE(redis.Listen(kLoopback, 0));
    redis.Start();
    RedisAddress a;
    a.server = {kLoopback, redis.port()};
    directory = std::make_unique<RedisDirectory>(a, [this](const std::string& l) { log.push_back(l); }, o);
  }
  static RedisDirectory::Options Quick() {
    RedisDirectory::Options o;
    o.firstRetryMs = 50;
    o.maxRetryMs = 200;
    o.commandTimeoutMs = 1000;
    return o;
  }
  int Logged(const std::string& part) const {
    int n = 0;
    for (const std::string& l : log) n += l.find(part) != std::string::npos;
    return n;
  }
  std::optional<DirectoryAnswer> ClaimNow(const RoomCode& code) {
    auto got = std::make_shared<std::optional<DirectoryAnswer>>();
    directory->Claim(code, kHome, [got](DirectoryAnswer a) { *got = a; });
    Pump(*directory, [&] { return got->has_value(); }, 2000);
    return *got;
  }
  std::optional<std::pair<DirectoryAnswer, Endpoint>> FindNow(const RoomCode& code) {
    auto got = std::make_shared<std::optional<std::pair<DirectoryAnswer, Endpoint>>>();
    directory->Find(code, [got](DirectoryAnswer a, Endpoint e) { got->emplace(a, e); });
    Pump(*directory, [&] { return got->has_value(); }, 2000);
    return *got;
  }
};

RoomCode Code(const char* text) { return *NormalizeCode(text); }

}  // namespace

TEST(RedisDirectory, ClaimsFindsAndReleasesThroughRedis) {
  Rig r;
  EXPECT_EQ(r.ClaimNow(Code("ABCDEF")), DirectoryAnswer::Yes);
  EXPECT_EQ(r.redis.Get("vantrok:room:ABCDEF"), "203.0.113.1:7780");
  EXPECT_EQ(r.ClaimNow(Code("ABCDEF")), DirectoryAnswer::No);
  const auto found = r.FindNow(Code("ABCDEF"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first, DirectoryAnswer::Yes);
  EXPECT_EQ(found->second, kHome);
  r.directory->Release(Code("ABCDEF"));
  ASSERT_TRUE(Pump(*r.directory, [&] { return !r.redis.Get("vantrok:room:ABCDEF"); }, 2000));
  EXPECT_EQ(r.FindNow(Code("ABCDEF"))->first, DirectoryAnswer::No);
  // Redis closes an idle connection: the next command connects again,
  // and that is nothing to report.
  r.redis.DropClients();
  ASSERT_TRUE(Pump(*r.directory, [&] { return r.redis.connections() == 2; }, 2000));
  EXPECT_EQ(r.ClaimNow(Code("ABCDEG")), DirectoryAnswer::Yes);
  EXPECT_EQ(r.redis.connections(), 2);
  EXPECT_TRUE(r.directory->healthy());
  EXPECT_TRUE(r.log.empty()) << ::testing::PrintToString(r.log);
}

TEST(RedisDirectory, ARedisAnsweringErrorsIsDownSaidOnceAndComesBack) {
  for (const char* error : {"NOAUTH Authentication required.", "OOM command not allowed when used memory > 'maxmemory'."}) {
    SCOPED_TRACE(error);
    Rig r;
    r.redis.SetError(error);
    for (const char* code : {"ABCDEF", "ABCDEG", "ABCDEH", "ABCDEJ"}) {
      EXPECT_EQ(r.ClaimNow(Code(code)), DirectoryAnswer::Unavailable);
      EXPECT_EQ(r.FindNow(Code(code))->first, DirectoryAnswer::Unavailable);
      Pump(*r.directory, [] { return false; }, 60);  // retries fail too
    }
    EXPECT_FALSE(r.directory->healthy());
    EXPECT_GE(r.redis.connections(), 2);  // tried again, quietly
    EXPECT_EQ(r.Logged("redis at 127.0.0.1:"), 1) << r.log.size() << " lines";
    EXPECT_EQ(r.Logged(std::string("answers with an error (") + std::string(error).substr(0, 5)), 1);
    EXPECT_EQ(r.Logged("rooms are made here only"), 1);

    r.redis.SetError("");
    ASSERT_TRUE(Pump(*r.directory, [&] { return r.directory->healthy(); }, 3000));
    ASSERT_EQ(r.log.size(), 2u) << ::testing::PrintToString(r.log);
    EXPECT_TRUE(r.log[1].ends_with(" is back")) << r.log[1];
    EXPECT_EQ(r.ClaimNow(Code("ABCDEF")), DirectoryAnswer::Yes);
  }
}

TEST(RedisDirectory, ARedisSpeakingNonsenseIsDownToo) {
  const std::pair<const char*, const char*> cases[] = {
      {"HTTP/1.1 400 Bad Request\r\n\r\n", "broke the connection (Protocol error"},
      {":1\r\n", "sent an answer that makes no sense here"},
      {"*1\r\n$2\r\nOK\r\n", "sent an answer that makes no sense here"},
  };
  for (const auto& [raw, why] : cases) {
    SCOPED_TRACE(raw);
    Rig r;
    r.redis.SetRaw(raw);
    EXPECT_EQ(r.ClaimNow(Code("ABCDEF")), DirectoryAnswer::Unavailable);
    EXPECT_EQ(r.FindNow(Code("ABCDEF"))->first, DirectoryAnswer::Unavailable);
    EXPECT_FALSE(r.directory->healthy());
    ASSERT_EQ(r.log.size(), 1u) << ::testing::PrintToString(r.log);
    EXPECT_NE(r.log[0].find(why), std::string::npos) << r.log[0];
  }
}

TEST(RedisDirectory, ASlowRedisNeverHoldsTheCallerAndOneThatStopsAnsweringIsDown) {
  Rig r;
  // Connected, and its first write answered.
  ASSERT_TRUE(Pump(*r.directory, [&] { return r.redis.commands() >= 1 && r.directory->inFlight() == 0; }, 2000));
  r.redis.Hold(true);
  std::optional<DirectoryAnswer> claim;
  std::optional<DirectoryAnswer> find;
  // The calls return with the answers still to come (a blocking client
  // would not come back before Redis answered).
  r.directory->Claim(Code("ABCDEF"), kHome, [&](DirectoryAnswer a) { claim = a; });
  r.directory->Find(Code("ABCDEG"), [&](DirectoryAnswer a, Endpoint) { find = a; });
  EXPECT_FALSE(claim || find);
  Pump(*r.directory, [] { return false; }, 100);
  EXPECT_FALSE(claim || find);
  EXPECT_EQ(r.directory->inFlight(), 2u);
  // Answered late but within the bound: taken as they come.
  r.redis.Hold(false);
  ASSERT_TRUE(Pump(*r.directory, [&] { return claim && find; }, 1000));
  EXPECT_EQ(*claim, DirectoryAnswer::Yes);
  EXPECT_EQ(*find, DirectoryAnswer::No);

  // Past the bound: down, what was in flight is Unavailable, then back.
  r.redis.Hold(true);
  claim.reset();
  r.directory->Claim(Code("ABCDEH"), kHome, [&](DirectoryAnswer a) { claim = a; });
  ASSERT_TRUE(Pump(*r.directory, [&] { return claim.has_value(); }, 2000));
  EXPECT_EQ(*claim, DirectoryAnswer::Unavailable);
  EXPECT_EQ(r.Logged("does not answer within 1 s"), 1);
  r.redis.Hold(false);
  ASSERT_TRUE(Pump(*r.directory, [&] { return r.directory->healthy(); }, 3000));

  // Past the bound on commands in flight, answered at once, Unavailable.
  {
    RedisDirectory::Options o = Rig::Quick();
    o.maxInFlight = 2;
    Rig small(o);
    ASSERT_TRUE(Pump(*small.directory, [&] { return small.redis.commands() >= 1 && small.directory->inFlight() == 0; },
                     2000));
    small.redis.Hold(true);
    std::vector<DirectoryAnswer> got;
    for (const char* code : {"ABCDEF", "ABCDEG", "ABCDEH"}) {
      small.directory->Claim(Code(code), kHome, [&](DirectoryAnswer a) { got.push_back(a); });
    }
    EXPECT_EQ(got, std::vector<DirectoryAnswer>{DirectoryAnswer::Unavailable});
    small.redis.Hold(false);
    ASSERT_TRUE(Pump(*small.directory, [&] { return got.size() == 3; }, 2000));
    EXPECT_EQ(got[1], DirectoryAnswer::Yes);
    EXPECT_EQ(got[2], DirectoryAnswer::Yes);
  }

  // Destroyed with a command in flight: it is answered, Unavailable.
  r.redis.Hold(true);
  claim.reset();
  r.directory->Claim(Code("ABCDEJ"), kHome, [&](DirectoryAnswer a) { claim = a; });
  Pump(*r.directory, [] { return false; }, 20);
  r.directory.reset();
  EXPECT_EQ(claim, DirectoryAnswer::Unavailable);
}

TEST(RedisDirectory, AValueThatIsNoPublicAddressIsIgnoredAndLogged) {
  Rig r;
  r.redis.Put("vantrok:room:ABCDEF", "127.0.0.1:7");
  r.redis.Put("vantrok:room:ABCDEG", "not an address\x1b[2J");
  r.redis.Put("vantrok:room:ABCDEH", "255.255.255.255:7780");
  r.redis.Put("vantrok:room:ABCDEJ", "198.51.100.20:7781");
  EXPECT_EQ(r.FindNow(Code("ABCDEF"))->first, DirectoryAnswer::No);
  EXPECT_EQ(r.Logged("vantrok:room:ABCDEF holds \"127.0.0.1:7\", not a public address and port: ignored"), 1);
  EXPECT_EQ(r.FindNow(Code("ABCDEG"))->first, DirectoryAnswer::No);
  EXPECT_EQ(r.FindNow(Code("ABCDEH"))->first, DirectoryAnswer::No);
  // One line for a burst of them, and never the value's control bytes.
  EXPECT_EQ(r.Logged("not a public address"), 1);
  for (const std::string& l : r.log) EXPECT_EQ(l.find('\x1b'), std::string::npos);
  const auto good = r.FindNow(Code("ABCDEJ"));
  EXPECT_EQ(good->first, DirectoryAnswer::Yes);
  EXPECT_EQ(good->second, (Endpoint{0xc6336414u, 7781}));
  EXPECT_TRUE(r.directory->healthy());
}

TEST(RedisDirectory, UrlForms) {
  struct Case {
    const char* url;
    std::uint32_t ip;
    std::uint16_t port;
    int db;
    const char* user;
    const char* password;
  };
  const Case ok[] = {
      {"redis://127.0.0.1:6390/2", kLoopback, 6390, 2, "", ""},
      {"127.0.0.1", kLoopback, 6379, 0, "", ""},
      {"redis://localhost:6400", kLoopback, 6400, 0, "", ""},
      {"redis://:s3cret@192.0.2.5:6400/1", 0xc0000205u, 6400, 1, "", "s3cret"},
      {"redis://lobby:p%40ss%2Fw@192.0.2.5", 0xc0000205u, 6379, 0, "lobby", "p@ss/w"},
      {"redis://:a@b@192.0.2.5", 0xc0000205u, 6379, 0, "", "a@b"},
  };
  for (const Case& c : ok) {
    SCOPED_TRACE(c.url);
    const auto a = ParseRedisUrl(c.url);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->server, (Endpoint{c.ip, c.port}));
    EXPECT_EQ(a->db, c.db);
    EXPECT_EQ(a->user, c.user);
    EXPECT_EQ(a->password, c.password);
  }
  const std::pair<const char*, const char*> refused[] = {
      {"rediss://192.0.2.5", "no TLS"},
      {"http://192.0.2.5", "starts with redis://"},
      {"redis://pw@192.0.2.5", "after a colon"},
      {"redis://:@192.0.2.5", "empty"},
      {"redis://:%4@192.0.2.5", "two hex digits"},
      {"redis://192.0.2.5/x", "database"},
      {"redis://192.0.2.5/1001", "database"},
      {"redis://redis.example.org", "IPv4"},
      {"redis://192.0.2.5:0", "IPv4"},
  };
  for (const auto& [url, reason] : refused) {
    SCOPED_TRACE(url);
    std::string why;
    EXPECT_FALSE(ParseRedisUrl(url, &why));
    EXPECT_NE(why.find(reason), std::string::npos) << why;
  }
}

TEST(RedisDirectory, OnlyPublicUnicastAddressesAreAnotherLobbys) {
  const std::pair<const char*, bool> cases[] = {
      {"203.0.113.17:7781", true},  {"198.51.100.20:7780", true}, {"192.0.2.5:7780", true},
      {"8.8.8.8:7780", true},       {"127.0.0.1:7", false},
      {"0.0.0.0:7780", false},      {"10.1.2.3:7780", false},     {"172.16.0.1:7780", false},
      {"172.31.255.255:7780", false}, {"172.32.0.1:7780", true},  {"192.168.1.1:7780", false},
      {"100.64.0.1:7780", false},   {"169.254.1.1:7780", false},  {"224.0.0.251:5353", false},
      {"239.255.255.250:1900", false}, {"255.255.255.255:7780", false}, {"240.0.0.1:7780", false},
      {"198.18.0.1:7780", false},   {"192.0.0.8:7780", false},
  };
  for (const auto& [text, expect] : cases) {
    SCOPED_TRACE(text);
    const auto e = ParseEndpoint(text, 0);
    ASSERT_TRUE(e);
    EXPECT_EQ(IsPublicUnicast(*e), expect);
  }
  EXPECT_FALSE(IsPublicUnicast({0xcb007111u, 0}));  // no port
}
