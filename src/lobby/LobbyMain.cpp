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
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lobby/LobbyServer.h"
#include "lobby/RedisDirectory.h"

namespace {

// Signal handlers may do very little, so they just set these flags and the main loop acts on them.
// volatile sig_atomic_t is the type the language lets a handler write, and volatile makes the loop
// read it again on each pass.
volatile std::sig_atomic_t gStop = 0;
volatile std::sig_atomic_t gReport = 0;

// Nothing is printed or closed here, because stdio and most library calls are not allowed inside a
// signal handler. The loop's wait is at most 50 ms, so a flag set just before poll is still
// noticed soon.
void OnStop(int) { gStop = 1; }
void OnReport(int) { gReport = 1; }

// The defaults quoted in this text are plain words, not taken from the code: 7780 and 8388608 are
// set in main, and the million rooms in RoomsForMemory. Changing one there means changing it here
// as well.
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
    "  --max-rooms N         rooms held at once (default 1000000, about 1.1 GB\n"
    "                        of tables at most, or fewer to fit three quarters\n"
    "                        of the memory limit, e.g. the unit's MemoryMax)\n"
    "  --relay-rate BYTES    relayed bytes per second of a room's two players\n"
    "                        (default 32768; each spectator has 2048 of its own)\n"
    "  --socket-buffer BYTES the socket's receive and send buffers (default\n"
    "                        8388608, for bursts)\n"
    "  --help                this text\n"
    "\n"
    "SIGUSR1 writes the lobby's figures on stderr; SIGTERM or SIGINT stops it\n"
    "after writing them.\n";

// The steady clock never jumps when the wall clock is set, so intervals measured with it hold. Its
// starting point is arbitrary, which makes these values meaningless on another machine.
std::uint64_t NowMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// The whole text must be a number within lo to hi. "80x" fails because parsing stops before the x,
// and empty text, a sign, a leading space or an overflow fails in from_chars. `out` may already be
// written when the range check fails (70000 for a port), so callers use it only after true.
bool ParseNumber(std::string_view s, unsigned long long lo, unsigned long long hi, unsigned long long& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && out >= lo && out <= hi;
}

// Returns main's exit status for a bad command line, 2, so that it differs from the 1 given when
// the socket cannot be opened or bound.
int Usage(const std::string& why) {
  std::fprintf(stderr, "vantrok-lobby: %s\n\n%s", why.c_str(), kUsage);
  return 2;
}

// The memory this process may use: its cgroup's memory.max (a systemd unit's
// MemoryMax), else the machine's RAM.
std::uint64_t MemoryLimit() {
  // RAM is the starting value and the cgroup files can only lower it. A file that is absent, or
  // holds no number, leaves the limit as it was.
  std::uint64_t limit = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                        static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  std::ifstream cgroup("/proc/self/cgroup");
  for (std::string line; std::getline(cgroup, line);) {
    std::string file;
    // For example "0::/system.slice/a.service" leads to
    // /sys/fs/cgroup/system.slice/a.service/memory.max.
    if (line.rfind("0::", 0) == 0) {  // the unified hierarchy ("max" reads as no number)
      file = "/sys/fs/cgroup" + line.substr(3) + "/memory.max";
    } else if (const auto at = line.find(":memory:"); at != std::string::npos) {  // version 1
      // The 8 skips ":memory:" itself, leaving the cgroup's path. Version 1 shows "no limit" as a
      // huge number, which the min below discards in favour of the RAM.
      file = "/sys/fs/cgroup/memory" + line.substr(at + 8) + "/memory.limit_in_bytes";
    } else {
      continue;
    }
    std::ifstream max(file);
    unsigned long long v = 0;
    if (max >> v && v > 0) limit = std::min<std::uint64_t>(limit, v);
  }
  return limit;
}

// The default room cap: a million, or what the tables' bound lets into three
// quarters of the memory limit.
std::size_t RoomsForMemory(lobby::LobbyConfig config, std::uint64_t limit) {
  // The bound is sampled at 1 room and at 1,000,001 rooms; the difference divided by a million is
  // the cost of one room, and the first sample stands for the fixed part. `config` is a copy, so
  // the trial caps don't reach the caller.
  config.maxRooms = 1;
  const std::size_t fixed = lobby::LobbyServer::MemoryBound(config);
  config.maxRooms = 1'000'001;
  const std::size_t perRoom = (lobby::LobbyServer::MemoryBound(config) - fixed) / 1'000'000;
  // Dividing before multiplying keeps the product from overflowing. At 1100 bytes a room and a
  // negligible fixed part, a 1 GiB limit leaves 805,306,368 bytes, which is 732,096 rooms.
  const std::uint64_t usable = limit / 4 * 3;
  // Besides setting a floor of 1000 rooms, this return keeps the unsigned subtraction below from
  // wrapping when the fixed part alone exceeds the usable memory.
  if (usable <= fixed + perRoom * 1000) return 1000;
  return static_cast<std::size_t>(std::min<std::uint64_t>(1'000'000, (usable - fixed) / perRoom));
}

// Runs from the main loop, not from the signal handler, so it may use stdio. The casts match %llu
// whatever width the counters have. The ratio is kept in thousandths, so 950 prints as 0.950, and
// on Linux ru_maxrss is the peak in KiB, not the present size.
void Report(const lobby::LobbyServer& server, const char* when) {
  const lobby::LobbyStats& s = server.stats();
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::fprintf(stderr,
               "lobby: %s: in %llu datagrams %llu bytes, out %llu datagrams %llu bytes, worst answer/request "
               "%.3f, malformed %llu, refused %llu, rate-limited %llu, relayed %llu bytes, over relay budget "
               "%llu, rooms %zu (peak %zu, created %llu, closed %llu, cap %zu), members %zu, addresses %zu, "
               "address changed %llu, wrong codes %llu, locked %llu, held-cap refusals %llu, tables %zu "
               "bytes (bound %zu), max rss %ld KiB\n",
               when, static_cast<unsigned long long>(s.datagramsIn), static_cast<unsigned long long>(s.bytesIn),
               static_cast<unsigned long long>(s.datagramsOut), static_cast<unsigned long long>(s.bytesOut),
               s.worstRatioPermille / 1000.0, static_cast<unsigned long long>(s.malformed),
               static_cast<unsigned long long>(s.refused), static_cast<unsigned long long>(s.rateLimited),
               static_cast<unsigned long long>(s.relayedBytes), static_cast<unsigned long long>(s.relayOverBudget),
               server.roomCount(), s.peakRooms, static_cast<unsigned long long>(s.roomsCreated),
               static_cast<unsigned long long>(s.roomsClosed), server.config().maxRooms, server.memberCount(),
               server.addressCount(), static_cast<unsigned long long>(s.addressChanged),
               static_cast<unsigned long long>(s.wrongCodes), static_cast<unsigned long long>(s.lockedRefusals),
               static_cast<unsigned long long>(s.heldCapRefusals), server.ApproxMemoryBytes(),
               lobby::LobbyServer::MemoryBound(server.config()),
               ru.ru_maxrss);
}

}  // namespace

// Options are read first, then the socket is bound, then the room cap, key and own address are
// filled in, because the server is built from the finished config. After that a single thread does
// all the work in one loop, so the server and the directory need no locks here.
int main(int argc, char** argv) {
  lobby::LobbyConfig config;
  std::uint16_t port = 7780;
  std::uint32_t bindIp = 0;
  std::optional<lobby::Endpoint> publicAddr;
  std::optional<lobby::RedisAddress> redis;
  int socketBuffer = 8 << 20;
  bool roomsGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument and moves i past it, so the loop doesn't read it again as an option.
    // It doesn't look at the text: in "--port --bind", "--bind" becomes the port's value and fails
    // as a number.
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
        // A password in the URL wins over the variable, and an empty variable counts as unset.
        redis->password = pw;
      }
    } else if (arg == "--max-rooms") {
      const auto v = value();
      if (!v || !ParseNumber(*v, 1, 16000000, n)) return Usage("--max-rooms needs a number, 1 to 16000000");
      config.maxRooms = n;
      // A cap given by hand is used as it is; only the default is fitted to the memory limit.
      roomsGiven = true;
    } else if (arg == "--relay-rate") {
      const auto v = value();
      if (!v || !ParseNumber(*v, 1024, 100000000, n)) return Usage("--relay-rate needs bytes per second, at least 1024");
      config.relayBytesPerSecond = static_cast<std::uint32_t>(n);
    } else if (arg == "--socket-buffer") {
      const auto v = value();
      if (!v || !ParseNumber(*v, 65536, 1 << 30, n)) return Usage("--socket-buffer needs bytes, 65536 to 1073741824");
      socketBuffer = static_cast<int>(n);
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
  // Addresses and ports are held in host byte order throughout and converted only where they enter
  // or leave a socket structure. A bindIp of 0 is INADDR_ANY, meaning every local address.
  sa.sin_addr.s_addr = htonl(bindIp);
  sa.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    std::fprintf(stderr, "vantrok-lobby: cannot listen on %s: %s\n",
                 lobby::EndpointText({bindIp, port}).c_str(), std::strerror(errno));
    return 1;
  }
  // Learn each datagram's destination address (see the receive loop).
  int one = 1;
  // Without this option recvmsg delivers no IP_PKTINFO message, and `local` in the receive loop
  // would stay 0.
  setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
  // Room for bursts: past the kernel's limit (net.core.rmem_max) as root
  // through the FORCE options, else as much as it allows.
  for (auto [force, plain] : {std::pair{SO_RCVBUFFORCE, SO_RCVBUF}, std::pair{SO_SNDBUFFORCE, SO_SNDBUF}}) {
    // The FORCE option fails without the needed privilege, and the plain one then succeeds but is
    // cut to the kernel's limit. That is why the size is read back below rather than assumed.
    if (setsockopt(fd, SOL_SOCKET, force, &socketBuffer, sizeof socketBuffer) != 0) {
      setsockopt(fd, SOL_SOCKET, plain, &socketBuffer, sizeof socketBuffer);
    }
  }
  int gotBuffer = 0;
  socklen_t gotLen = sizeof gotBuffer;
  // Linux reports twice the size it was asked for, counting its own bookkeeping, so the default of
  // 8388608 shows as 16777216 when granted in full.
  getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &gotBuffer, &gotLen);
  const std::uint64_t memoryLimit = MemoryLimit();
  if (!roomsGiven) config.maxRooms = RoomsForMemory(config, memoryLimit);
  config.key = lobby::RandomKey();
  // With neither --public nor --bind the address here is 0, which suits a lobby on its own but is
  // refused just below when rooms are shared through Redis.
  config.self = publicAddr ? *publicAddr : lobby::Endpoint{bindIp, port};
  auto log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  // Declared before the server, which gets a raw pointer to it: locals are destroyed in reverse
  // order, so the directory outlives the server. It stays null without --redis.
  std::unique_ptr<lobby::RedisDirectory> directory;
  if (redis) {
    if (!config.self.IsSet()) {
      return Usage("--redis needs --public (or --bind): other lobbies must know where to send joiners");
    }
    directory = std::make_unique<lobby::RedisDirectory>(*redis, log);
  }
  lobby::LobbyServer server(config, log, directory.get());

  // The zeroed structure means no flags and an empty mask. A signal that arrives during poll
  // interrupts it, so the loop reacts at once instead of after the timeout.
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

  std::fprintf(stderr,
               "lobby: listening on UDP %s%s%s (up to %zu rooms, tables at most %zu MiB of a memory limit of %llu "
               "MiB; socket buffer %d bytes)\n",
               lobby::EndpointText({bindIp, port}).c_str(), redis ? ", room directory in redis at " : "",
               redis ? lobby::EndpointText(redis->server).c_str() : "", config.maxRooms,
               lobby::LobbyServer::MemoryBound(config) >> 20, static_cast<unsigned long long>(memoryLimit >> 20),
               gotBuffer);
  // One buffer serves the whole loop: the server appends its answers, sendAll sends and empties
  // it, and its capacity is kept for the next round.
  std::vector<lobby::Datagram> out;
  std::uint64_t nextTick = 0;
  std::uint8_t buf[2048];
  // Each datagram leaves from the lobby's address its receiver talks to (its
  // member's, or its request's, also for an answer that waited for the
  // directory): on a machine with several, the one it accepts.
  auto sendOne = [&](const lobby::Datagram& d) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(d.to.ip);
    to.sin_port = htons(d.to.port);
    // iovec has no const form, hence the cast; sendmsg only reads the bytes.
    iovec oiov{const_cast<std::uint8_t*>(d.bytes.data()), d.bytes.size()};
    alignas(cmsghdr) char ocontrol[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr omsg{};
    omsg.msg_name = &to;
    omsg.msg_namelen = sizeof to;
    omsg.msg_iov = &oiov;
    omsg.msg_iovlen = 1;
    // The source address is chosen only when the socket listens on all addresses. A socket bound
    // to one already sends from it, and a fromIp of 0 leaves the choice to the kernel.
    if (d.fromIp != 0 && bindIp == 0) {
      omsg.msg_control = ocontrol;
      omsg.msg_controllen = sizeof ocontrol;
      cmsghdr* c = CMSG_FIRSTHDR(&omsg);
      c->cmsg_level = IPPROTO_IP;
      c->cmsg_type = IP_PKTINFO;
      c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
      in_pktinfo info{};
      // When sending, ipi_spec_dst is the field that sets the source address. The interface index
      // stays 0, so routing still picks the way out.
      info.ipi_spec_dst.s_addr = htonl(d.fromIp);
      std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
    // A full send buffer drops the datagram instead of stalling every room, and the result is
    // ignored because UDP promises no delivery anyway.
    sendmsg(fd, &omsg, MSG_DONTWAIT);
  };
  auto sendAll = [&]() {
    for (const lobby::Datagram& d : out) sendOne(d);
    out.clear();
  };
  while (!gStop) {
    // poll skips a negative descriptor, and revents starts at 0, so an interrupted poll doesn't
    // look like activity.
    pollfd p[2] = {{fd, POLLIN, 0}, {-1, 0, 0}};
    if (directory) p[1] = {directory->fd(), directory->events(), 0};
    // The 50 ms limit keeps the stop flag, the directory's Tick and the server's expiry running
    // when no datagram arrives.
    poll(p, p[1].fd >= 0 ? 2 : 1, 50);
    // Redis's answers first: requests that waited for them are answered below.
    if (directory) {
      if (p[1].fd >= 0 && p[1].revents) directory->OnReady(p[1].revents);
      directory->Tick();
    }
    // Read once per pass: the waiting answers, the whole batch and the tick share the same time.
    const std::uint64_t now = NowMs();
    server.Service(now, out);
    sendAll();
    // At most a bounded batch per wake, so expiry runs even under a flood.
    for (int n = 0; n < 512; ++n) {
      // recvmsg with the address the datagram was sent to, so that the
      // answers leave from that same address on a machine with several.
      sockaddr_in from{};
      iovec iov{buf, sizeof buf};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
      // Rebuilt for each datagram because recvmsg overwrites the name and control lengths with
      // what it actually received.
      msghdr msg{};
      msg.msg_name = &from;
      msg.msg_namelen = sizeof from;
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      const ssize_t got = recvmsg(fd, &msg, MSG_DONTWAIT);
      // Usually this means the queue is empty. Any other error also just ends the batch, and the
      // next pass tries again.
      if (got < 0) break;
      std::uint32_t local = 0;
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
          in_pktinfo info;
          // Copied out rather than read in place, since CMSG_DATA need not be aligned for the
          // structure.
          std::memcpy(&info, CMSG_DATA(c), sizeof info);
          local = ntohl(info.ipi_addr.s_addr);
        }
      }
      server.OnDatagram({ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)},
                        std::span<const std::uint8_t>(buf, static_cast<std::size_t>(got)), now, out, local);
      // Sending after every datagram keeps `out` short and doesn't make the first answers wait for
      // the other 511 reads.
      sendAll();
    }
    if (now >= nextTick) {
      server.Tick(now);
      // Counted from now, not from the planned time, so a late pass causes one tick and not
      // several to catch up. A tick at 1000 makes the next one due at 1100 or later; starting from
      // 0, the first pass always ticks.
      nextTick = now + 100;
    }
    // Commands the batch and the tick asked for go to Redis now.
    if (directory) directory->Tick();
    if (gReport) {
      // Cleared before writing, so a signal that arrives during the report brings another one.
      // Several signals before this point give a single report.
      gReport = 0;
      Report(server, "figures");
    }
  }
  Report(server, "stopping");
  close(fd);
  return 0;
}
