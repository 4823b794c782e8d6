// vantrok-lobby: the lobby for network fights across the internet, on one
// UDP port. It keeps everything in memory (or shares its room directory
// through Redis) and writes one line on stderr per room event.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "lobby/LobbyServer.h"
#include "lobby/RedisDirectory.h"

namespace {

volatile std::sig_atomic_t gStop = 0;
volatile std::sig_atomic_t gReport = 0;

void OnStop(int) { gStop = 1; }
void OnReport(int) { gReport = 1; }

constexpr const char* kUsage =
    "Usage: vantrok-lobby [--port PORT] [--bind ADDRESS] [--public ADDRESS:PORT]\n"
    "                     [--redis URL] [--max-rooms N] [--relay-rate BYTES]\n"
    "\n"
    "The lobby for Vantrok's network fights: players create and join rooms by\n"
    "a six-character code, learn each other's addresses, punch through their\n"
    "routers at the moment the lobby gives, and fall back to the lobby's relay\n"
    "when that fails. One UDP port; nothing is written to disk.\n"
    "\n"
    "  --port PORT           UDP port to listen on (default 7780)\n"
    "  --bind ADDRESS        IPv4 address to listen on (default all; answers\n"
    "                        leave from the address each request came to)\n"
    "  --public ADDR:PORT    this lobby's address as players reach it; other\n"
    "                        lobbies send joiners of its rooms there (default:\n"
    "                        the bound address and port)\n"
    "  --redis URL           share the room directory with other lobbies through\n"
    "                        Redis: redis://[:PASSWORD@]HOST[:PORT][/DB], e.g.\n"
    "                        redis://127.0.0.1:6379/0 (or the password in\n"
    "                        VANTROK_LOBBY_REDIS_PASSWORD); no rediss:// (TLS):\n"
    "                        this build's hiredis has none. While Redis is down,\n"
    "                        slow or answers errors, the lobby says so once,\n"
    "                        makes its rooms itself and tries again after 1 s,\n"
    "                        2 s, 4 s... up to every 30 s\n"
    "  --max-rooms N         rooms held at once (default 4096)\n"
    "  --relay-rate BYTES    relayed bytes per second per room (default 32768)\n"
    "  --help                this text\n"
    "\n"
    "SIGUSR1 writes the lobby's figures on stderr; SIGTERM or SIGINT stops it\n"
    "after writing them.\n";

std::uint64_t NowMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

bool ParseNumber(std::string_view s, unsigned long long lo, unsigned long long hi, unsigned long long& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && out >= lo && out <= hi;
}

int Usage(const std::string& why) {
  std::fprintf(stderr, "vantrok-lobby: %s\n\n%s", why.c_str(), kUsage);
  return 2;
}

void Report(const lobby::LobbyServer& server, const char* when) {
  const lobby::LobbyStats& s = server.stats();
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::fprintf(stderr,
               "lobby: %s: in %llu datagrams %llu bytes, out %llu datagrams %llu bytes, worst answer/request "
               "%.3f, malformed %llu, refused %llu, rate-limited %llu, relayed %llu bytes, over relay budget "
               "%llu, rooms %zu (peak %zu, created %llu, closed %llu), members %zu, addresses %zu, tables %zu "
               "bytes (bound %zu), max rss %ld KiB\n",
               when, static_cast<unsigned long long>(s.datagramsIn), static_cast<unsigned long long>(s.bytesIn),
               static_cast<unsigned long long>(s.datagramsOut), static_cast<unsigned long long>(s.bytesOut),
               s.worstRatioPermille / 1000.0, static_cast<unsigned long long>(s.malformed),
               static_cast<unsigned long long>(s.refused), static_cast<unsigned long long>(s.rateLimited),
               static_cast<unsigned long long>(s.relayedBytes), static_cast<unsigned long long>(s.relayOverBudget),
               server.roomCount(), s.peakRooms, static_cast<unsigned long long>(s.roomsCreated),
               static_cast<unsigned long long>(s.roomsClosed), server.memberCount(), server.addressCount(),
               server.ApproxMemoryBytes(), lobby::LobbyServer::MemoryBound(lobby::LobbyConfig{}),
               ru.ru_maxrss);
}

}  // namespace

int main(int argc, char** argv) {
  lobby::LobbyConfig config;
  std::uint16_t port = 7780;
  std::uint32_t bindIp = 0;
  std::optional<lobby::Endpoint> publicAddr;
  std::optional<lobby::RedisAddress> redis;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    unsigned long long n = 0;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--port") {
      const auto v = value();
      if (!v || !ParseNumber(*v, 1, 65535, n)) return Usage("--port needs a port number, 1 to 65535");
      port = static_cast<std::uint16_t>(n);
    } else if (arg == "--bind") {
      const auto v = value();
      const auto e = v ? lobby::ParseEndpoint(*v, 1) : std::nullopt;
      if (!e || e->port != 1) return Usage("--bind needs an IPv4 address, like 192.0.2.10");
      bindIp = e->ip;
    } else if (arg == "--public") {
      const auto v = value();
      publicAddr = v ? lobby::ParseEndpoint(*v, 0) : std::nullopt;
      if (!publicAddr || !publicAddr->IsSet()) return Usage("--public needs ADDRESS:PORT, like 192.0.2.10:7780");
    } else if (arg == "--redis") {
      const auto v = value();
      std::string why = "a URL like redis://127.0.0.1:6379/0 is needed";
      redis = v ? lobby::ParseRedisUrl(*v, &why) : std::nullopt;
      if (!redis) return Usage("--redis: " + why);
      // A password kept out of the command line (and of ps).
      if (const char* pw = std::getenv("VANTROK_LOBBY_REDIS_PASSWORD"); pw && *pw && redis->password.empty()) {
        redis->password = pw;
      }
    } else if (arg == "--max-rooms") {
      const auto v = value();
      if (!v || !ParseNumber(*v, 1, 1000000, n)) return Usage("--max-rooms needs a number, 1 to 1000000");
      config.maxRooms = n;
    } else if (arg == "--relay-rate") {
      const auto v = value();
      if (!v || !ParseNumber(*v, 1024, 100000000, n)) return Usage("--relay-rate needs bytes per second, at least 1024");
      config.relayBytesPerSecond = static_cast<std::uint32_t>(n);
    } else {
      return Usage("unknown option " + std::string(arg));
    }
  }

  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    std::fprintf(stderr, "vantrok-lobby: no UDP socket: %s\n", std::strerror(errno));
    return 1;
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(bindIp);
  sa.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    std::fprintf(stderr, "vantrok-lobby: cannot listen on %s: %s\n",
                 lobby::EndpointText({bindIp, port}).c_str(), std::strerror(errno));
    return 1;
  }
  // Learn each datagram's destination address (see the receive loop).
  int one = 1;
  setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
  config.key = lobby::RandomKey();
  config.self = publicAddr ? *publicAddr : lobby::Endpoint{bindIp, port};
  auto log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  std::unique_ptr<lobby::RedisDirectory> directory;
  if (redis) {
    if (!config.self.IsSet()) {
      return Usage("--redis needs --public (or --bind): other lobbies must know where to send joiners");
    }
    directory = std::make_unique<lobby::RedisDirectory>(*redis, log);
  }
  lobby::LobbyServer server(config, log, directory.get());

  struct sigaction stop{};
  stop.sa_handler = OnStop;
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
  // hiredis writes to Redis with write(): a Redis that went away must cost
  // an EPIPE (and a Redis that is down), not the lobby.
  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction report{};
  report.sa_handler = OnReport;
  sigaction(SIGUSR1, &report, nullptr);

  std::fprintf(stderr, "lobby: listening on UDP %s%s%s\n", lobby::EndpointText({bindIp, port}).c_str(),
               redis ? ", room directory in redis at " : "",
               redis ? lobby::EndpointText(redis->server).c_str() : "");
  std::vector<lobby::Datagram> out;
  std::uint64_t nextTick = 0;
  std::uint8_t buf[2048];
  // Answers go out from the address their request came to (local), when
  // the lobby listens on all addresses.
  auto sendOne = [&](const lobby::Datagram& d, const std::optional<in_addr>& local) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(d.to.ip);
    to.sin_port = htons(d.to.port);
    iovec oiov{const_cast<std::uint8_t*>(d.bytes.data()), d.bytes.size()};
    alignas(cmsghdr) char ocontrol[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr omsg{};
    omsg.msg_name = &to;
    omsg.msg_namelen = sizeof to;
    omsg.msg_iov = &oiov;
    omsg.msg_iovlen = 1;
    if (local && bindIp == 0) {
      omsg.msg_control = ocontrol;
      omsg.msg_controllen = sizeof ocontrol;
      cmsghdr* c = CMSG_FIRSTHDR(&omsg);
      c->cmsg_level = IPPROTO_IP;
      c->cmsg_type = IP_PKTINFO;
      c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
      in_pktinfo info{};
      info.ipi_spec_dst = *local;
      std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
    sendmsg(fd, &omsg, MSG_DONTWAIT);
  };
  // Where each request that waits for the directory came to, so that its
  // late answer leaves from there too (whichever turn of the loop sends it).
  std::unordered_map<std::uint64_t, in_addr> waitingLocal;
  auto endpointKey = [](const lobby::Endpoint& e) { return (std::uint64_t{e.ip} << 16) | e.port; };
  auto sendAll = [&](const std::optional<in_addr>& local) {
    for (const lobby::Datagram& d : out) {
      std::optional<in_addr> from = local;
      if (!waitingLocal.empty()) {
        if (auto w = waitingLocal.find(endpointKey(d.to)); w != waitingLocal.end()) {
          from = w->second;
          waitingLocal.erase(w);
        }
      }
      sendOne(d, from);
    }
    out.clear();
  };
  while (!gStop) {
    pollfd p[2] = {{fd, POLLIN, 0}, {-1, 0, 0}};
    if (directory) p[1] = {directory->fd(), directory->events(), 0};
    poll(p, p[1].fd >= 0 ? 2 : 1, 50);
    // Redis's answers first: requests that waited for them are answered below.
    if (directory) {
      if (p[1].fd >= 0 && p[1].revents) directory->OnReady(p[1].revents);
      directory->Tick();
    }
    const std::uint64_t now = NowMs();
    server.Service(now, out);
    sendAll(std::nullopt);
    // At most a bounded batch per wake, so expiry runs even under a flood.
    for (int n = 0; n < 512; ++n) {
      // recvmsg with the address the datagram was sent to, so that the
      // answers leave from that same address on a machine with several.
      sockaddr_in from{};
      iovec iov{buf, sizeof buf};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
      msghdr msg{};
      msg.msg_name = &from;
      msg.msg_namelen = sizeof from;
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      const ssize_t got = recvmsg(fd, &msg, MSG_DONTWAIT);
      if (got < 0) break;
      std::optional<in_addr> local;
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
          in_pktinfo info;
          std::memcpy(&info, CMSG_DATA(c), sizeof info);
          local = info.ipi_addr;
        }
      }
      const lobby::Endpoint source{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
      const std::uint64_t waitsBefore = server.directoryWaitsBegun();
      server.OnDatagram(source, std::span<const std::uint8_t>(buf, static_cast<std::size_t>(got)), now, out);
      if (local && server.directoryWaitsBegun() != waitsBefore) {
        if (waitingLocal.size() > 4 * config.maxDirectoryWaits) waitingLocal.clear();  // stale ones
        waitingLocal[endpointKey(source)] = *local;
      }
      sendAll(local);
    }
    // Commands the batch asked for go to Redis now.
    if (directory) directory->Tick();
    if (now >= nextTick) {
      server.Tick(now);
      nextTick = now + 100;
    }
    if (gReport) {
      gReport = 0;
      Report(server, "figures");
    }
  }
  Report(server, "stopping");
  close(fd);
  return 0;
}
