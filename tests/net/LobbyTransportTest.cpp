// The game's transport through a lobby over real UDP on the loopback address
// (127.0.0.1 only): a lobby of the test's own on a socket, a room created and
// joined by a code typed loosely, the hole punched from the match's own
// socket, and a match fought in step over it; and each way it can fail ends
// with its own reason. Bounded by the wall clock.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <memory>
#include <thread>

#include "lobby/LobbyServer.h"
#include "net/LobbyTransport.h"
#include "net/NetMatch.h"
#include "net/ToyGame.h"

using namespace net;
using nettest::InputScript;
using nettest::ToyGame;

namespace {

std::uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The lobby on a loopback socket; Step() answers what has arrived.
class LoopbackLobby {
 public:
  explicit LoopbackLobby(bool answer = true) : m_answer(answer) {
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
    lobby::LobbyConfig config;
    config.key = {0x1234, 0x5678};
    config.self = {0x7f000001u, port};
    m_server = std::make_unique<lobby::LobbyServer>(config, [](const std::string&) {});
  }
  ~LoopbackLobby() { close(m_fd); }
  void Step() {
    std::uint8_t buffer[2048];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n;
    while ((n = recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len)) > 0) {
      if (!m_answer) continue;
      std::vector<lobby::Datagram> out;
      m_server->OnDatagram({ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)},
                           std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)), NowMs(), out);
      for (const lobby::Datagram& d : out) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(d.to.ip);
        to.sin_port = htons(d.to.port);
        sendto(m_fd, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      }
      len = sizeof from;
    }
    m_server->Tick(NowMs());
  }
  std::uint16_t port = 0;
  const lobby::LobbyStats& Stats() const { return m_server->stats(); }

 private:
  bool m_answer;
  int m_fd = -1;
  std::unique_ptr<lobby::LobbyServer> m_server;
};

LobbyOptions Options(LobbyWant want, std::uint16_t port, std::string code = {}) {
  LobbyOptions o;
  o.lobbyHost = "127.0.0.1";
  o.lobbyPort = port;
  o.want = want;
  o.code = std::move(code);
  o.announce = false;
  o.lobbyGiveUpMs = 1500;
  return o;
}

MatchConfig Config(bool host) {
  MatchConfig c;
  c.host = host;
  c.gameVersion = "Vantrok V1.0";
  c.seed = 99;
  return c;
}

}  // namespace

TEST(LobbyTransport, ARoomCreatedAndJoinedByItsCodeCarriesAMatchInStep) {
  LoopbackLobby lobby;
  std::unique_ptr<LobbyTransport> host = StartLobbyTransport(Options(LobbyWant::Create, lobby.port));
  ASSERT_EQ(host->Error(), "");
  const std::uint64_t start = NowMs();
  TransportEvent event;
  while (!host->RoomCode() && NowMs() - start < 3000) {
    lobby.Step();
    host->Poll(&event);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(host->RoomCode());
  EXPECT_EQ(host->Step(), LobbyStep::InRoom);
  // Typed as people do: lower case, a dash in the middle.
  std::string typed = *host->RoomCode();
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  typed.insert(3, "-");
  std::unique_ptr<LobbyTransport> join = StartLobbyTransport(Options(LobbyWant::Join, lobby.port, typed));
  // And a spectator by the same code, fed through the lobby's relay.
  std::unique_ptr<LobbyTransport> watch = StartLobbyTransport(Options(LobbyWant::Spectate, lobby.port, typed));
  LobbyTransport* hostLink = host.get();
  LobbyTransport* joinLink = join.get();
  LobbyTransport* watchLink = watch.get();
  hostLink->AcceptSpectators(true);

  ToyGame hostGame, joinGame;
  auto reset = [](ToyGame& g) {
    return [&g](const FightStart& f) {
      g.m_state = {};
      g.m_state.rng = f.seed | 1;
    };
  };
  NetMatch hostMatch(Config(true), nullptr, &hostGame, reset(hostGame), std::move(host));
  NetMatch joinMatch(Config(false), nullptr, &joinGame, reset(joinGame), std::move(join));
  MatchConfig watching = Config(false);
  watching.spectator = true;
  ToyGame watchGame;
  std::vector<std::uint64_t> watchHashes;  // after each tick the spectator ran
  NetMatch watchMatch(watching, nullptr, &watchGame, reset(watchGame), std::move(watch));
  hostMatch.SetLocalPick(0);
  joinMatch.SetLocalPick(1);
  InputScript hostInputs(3), joinInputs(4);
  std::uint64_t nextTick = NowMs();
  while (NowMs() - start < 20000) {
    lobby.Step();
    const auto now = static_cast<std::int64_t>(NowMs());
    hostMatch.Update(now);
    joinMatch.Update(now);
    watchMatch.Update(now);
    // The spectator runs what it has been sent, without predicting.
    while (watchHashes.size() < watchMatch.WatchAvailable()) {
      const auto& in = watchMatch.WatchInput(static_cast<std::uint32_t>(watchHashes.size()));
      watchGame.Step(in[0], in[1]);
      watchHashes.push_back(watchGame.Hash());
    }
    if (NowMs() >= nextTick) {
      nextTick += 10;
      hostMatch.Tick(now, hostInputs.Next());
      joinMatch.Tick(now, joinInputs.Next());
    }
    ASSERT_NE(hostMatch.Phase(), MatchPhase::Ended) << EndReasonName(hostMatch.Reason()) << hostLink->StatusText();
    ASSERT_NE(joinMatch.Phase(), MatchPhase::Ended) << EndReasonName(joinMatch.Reason()) << joinLink->StatusText();
    ASSERT_NE(watchMatch.Phase(), MatchPhase::Ended) << EndReasonName(watchMatch.Reason()) << watchLink->StatusText();
    if (joinMatch.Session() && hostMatch.Session() && joinMatch.Session()->ConfirmedCount() >= 200 &&
        hostMatch.Session()->ConfirmedCount() >= 200 && watchHashes.size() >= 200) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(joinMatch.Session() && hostMatch.Session());
  ASSERT_GE(joinMatch.Session()->ConfirmedCount(), 200u);
  // The last confirmed ticks both kept (a session keeps the last 128).
  const std::uint32_t confirmed =
      std::min(hostMatch.Session()->ConfirmedCount(), joinMatch.Session()->ConfirmedCount());
  for (std::uint32_t t = confirmed - 100; t < confirmed; ++t) {
    ASSERT_EQ(hostMatch.Session()->HashAfter(t), joinMatch.Session()->HashAfter(t));
  }
  // The spectator saw the same fight, through the relay.
  const std::uint32_t watched = std::min<std::uint32_t>(static_cast<std::uint32_t>(watchHashes.size()), confirmed);
  ASSERT_GE(watched, confirmed - 60);
  for (std::uint32_t t = confirmed - 100; t < watched; ++t) {
    ASSERT_EQ(watchHashes[t], hostMatch.Session()->HashAfter(t)) << t;
  }
  EXPECT_EQ(watchLink->PathName(), "through the relay");
  EXPECT_EQ(hostMatch.Spectators(), 1);
  // On one machine the punch reaches the other side's public address.
  EXPECT_EQ(hostLink->PathName(), "directly");
  EXPECT_EQ(joinLink->PathName(), "directly");
  EXPECT_EQ(joinLink->Step(), LobbyStep::Connected);
  ASSERT_TRUE(joinLink->MsToConnect());
  EXPECT_LT(*joinLink->MsToConnect(), 5000u);
  // The players' traffic went straight between the two, not through the
  // lobby (only the spectator's went that way).
  EXPECT_EQ(joinLink->RelayBytesOut(), 0u);
}

TEST(LobbyTransport, EachFailureHasItsOwnReason) {
  LoopbackLobby lobby;
  LoopbackLobby deaf(false);
  struct Case {
    const char* name;
    LobbyOptions options;
    LobbyFailure want;
  };
  Case cases[] = {
      {"not a code", Options(LobbyWant::Join, lobby.port, "KX7M4"), LobbyFailure::BadCode},
      {"look-alike letters", Options(LobbyWant::Spectate, lobby.port, "KX7M4O"), LobbyFailure::BadCode},
      {"no lobby named", Options(LobbyWant::Create, lobby.port), LobbyFailure::BadLobby},
      {"nobody answers", Options(LobbyWant::Create, deaf.port), LobbyFailure::Unreachable},
      {"no such room", Options(LobbyWant::Join, lobby.port, "kx7-m4q"), LobbyFailure::NoSuchRoom},
  };
  cases[2].options.lobbyHost = "";
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<LobbyTransport> t = StartLobbyTransport(c.options);
    const std::uint64_t start = NowMs();
    TransportEvent event;
    bool disconnected = false;
    while (t->Step() != LobbyStep::Failed && NowMs() - start < 4000) {
      lobby.Step();
      deaf.Step();
      while (t->Poll(&event)) disconnected |= event.kind == TransportEvent::Kind::Disconnected;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(t->Step(), LobbyStep::Failed);
    EXPECT_EQ(t->Failure(), c.want) << t->StatusText();
    EXPECT_FALSE(t->Error().empty());
    while (t->Poll(&event)) disconnected |= event.kind == TransportEvent::Kind::Disconnected;
    // A joiner's match hears of it as its connection ending; one that never
    // started reads Error() at once.
    if (c.want == LobbyFailure::NoSuchRoom) {
      EXPECT_TRUE(disconnected);
    }
  }
}

namespace {

// This process's open sockets.
std::set<int> Sockets() {
  std::set<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return fds;
  while (dirent* e = readdir(dir)) {
    const int fd = std::atoi(e->d_name);
    int type = 0;
    socklen_t len = sizeof type;
    if (fd > 2 && getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0) fds.insert(fd);
  }
  closedir(dir);
  return fds;
}

}  // namespace

TEST(LobbyTransport, TheGamesSocketCannotBroadcast) {
  // A lobby or a joiner that names 255.255.255.255 as the other side must
  // not reach every machine of the LAN through the game's socket.
  LoopbackLobby lobby;
  const std::set<int> before = Sockets();
  std::unique_ptr<LobbyTransport> t = StartLobbyTransport(Options(LobbyWant::Create, lobby.port));
  ASSERT_EQ(t->Error(), "");
  int checked = 0;
  for (const int fd : Sockets()) {
    if (before.count(fd)) continue;
    int on = 1;
    socklen_t len = sizeof on;
    ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, &len), 0);
    EXPECT_EQ(on, 0) << "socket " << fd;
    ++checked;
  }
  EXPECT_GE(checked, 1);
}

TEST(LobbyTransport, FirstPunchesLeaveWithSmallTtlsThenTheSystems) {
  // A lobby of the test's script on loopback puts the transport in a room
  // whose other player is a socket of the test, which reads each punch's TTL.
  auto open = [](bool recvTtl) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    const int on = 1;
    if (recvTtl) setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    return std::make_pair(fd, ntohs(sa.sin_port));
  };
  const auto [lobbyFd, lobbyPort] = open(false);
  const auto [peerFd, peerPort] = open(true);
  int systemTtl = 0;
  socklen_t ttlLen = sizeof systemTtl;
  getsockopt(peerFd, IPPROTO_IP, IP_TTL, &systemTtl, &ttlLen);

  std::unique_ptr<LobbyTransport> t = StartLobbyTransport(Options(LobbyWant::Create, lobbyPort));
  lobby::RoomInfo room;
  room.token = 77;
  room.code = *lobby::NormalizeCode("KX7M4Q");
  room.punchKey = 99;
  std::vector<int> ttls;
  const std::uint64_t start = NowMs();
  TransportEvent event;
  while (ttls.size() < 6 && NowMs() - start < 3000) {
    t->Poll(&event);
    std::uint8_t buffer[2048];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n;
    while ((n = recvfrom(lobbyFd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len)) > 0) {
      const auto m = lobby::Parse(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n))).message;
      std::optional<lobby::Message> answer;
      if (const auto* h = m ? std::get_if<lobby::Hello>(&*m) : nullptr) {
        answer = lobby::Challenge{h->nonce, {1, 2}};
      } else if (m && std::holds_alternative<lobby::Confirm>(*m)) {
        answer = room;
      } else if (const auto* p = m ? std::get_if<lobby::Poll>(&*m) : nullptr) {
        lobby::RoomInfo r = room;
        r.seq = p->seq;
        r.flags = lobby::kPeerPresent;
        r.punchInMs = 0;
        r.peer = {0x7f000001u, peerPort};
        answer = r;
      }
      if (answer) {
        const auto bytes = lobby::Encode(*answer);
        sendto(lobbyFd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
      }
      len = sizeof from;
    }
    // The punches, with their TTLs.
    alignas(cmsghdr) char control[64];
    iovec iov{buffer, sizeof buffer};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    while (recvmsg(peerFd, &msg, 0) > 0) {
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) {
          int ttl = 0;
          std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
          ttls.push_back(ttl);
        }
      }
      msg.msg_controllen = sizeof control;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  close(lobbyFd);
  close(peerFd);
  EXPECT_EQ(ttls, (std::vector<int>{2, 3, 4, systemTtl, systemTtl, systemTtl}));
}

// Every refusal that ends a player's try reads as a failure of its own, so
// the screen says what happened (a room locked by guessers names its fix).
TEST(LobbyTransport, EveryRefusalThatEndsATryHasItsOwnText) {
  using lobby::RefuseReason;
  const struct {
    RefuseReason reason;
    LobbyFailure want;
  } cases[] = {
      {RefuseReason::NoSuchRoom, LobbyFailure::NoSuchRoom},   {RefuseReason::RoomFull, LobbyFailure::RoomFull},
      {RefuseReason::RateLimited, LobbyFailure::RateLimited}, {RefuseReason::LobbyFull, LobbyFailure::LobbyFull},
      {RefuseReason::RoomLocked, LobbyFailure::RoomLocked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(lobby::RefuseReasonName(c.reason));
    EXPECT_EQ(net::LobbyFailureOf(lobby::RefuseReasonName(c.reason)), c.want);
  }
  EXPECT_EQ(net::LobbyFailureOf("something else"), LobbyFailure::Other);
}
