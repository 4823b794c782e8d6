// linkemu: a bad link between two places, for tests on a kernel without
// netem. A UDP relay: what a client sends to --listen goes on to --to from a
// socket of its own, and the answers come back the same way; each datagram,
// both ways, is delayed (delay +- jitter), dropped, duplicated or held back
// so that later ones overtake it, from a seeded random source.
//
//   linkemu --listen ADDR:PORT --to ADDR:PORT [--delay MS] [--jitter MS]
//           [--loss P] [--dup P] [--reorder P] [--seed N] [--seconds S]
//
// P are fractions (0.05 is 5 %). It stops after --seconds (default 60) and
// prints what it did.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "lobby/LobbyProtocol.h"

using lobby::Endpoint;

namespace {

// Read from the steady clock, so a change of the system time can neither release datagrams early
// nor move the end of the run.
std::uint64_t NowUs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// Endpoint keeps address and port in host byte order, so both are swapped here; main swaps them
// back when it reads a source address.
sockaddr_in Sa(const Endpoint& e) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(e.ip);
  sa.sin_port = htons(e.port);
  return sa;
}

// Exits with status 2 on failure, so callers use the descriptor unchecked. Port 0 lets the kernel
// pick a free port.
int Bound(const Endpoint& e) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa = Sa(e);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    std::perror("linkemu: bind");
    std::exit(2);
  }
  return fd;
}

// One copy of a datagram waiting for its time. It owns its bytes, since the receive buffer is
// reused, but not fd, which stays open for the client's later traffic.
struct Pending {
  std::uint64_t atUs;
  std::uint64_t order;
  int fd;
  Endpoint to;
  std::vector<std::uint8_t> bytes;
  // Together with std::greater this puts the earliest datagram on top of the queue. Equal times
  // fall back to arrival order, so a tie alone does not reorder anything.
  bool operator>(const Pending& o) const { return atUs != o.atUs ? atUs > o.atUs : order > o.order; }
};

double Fraction(const char* s) {
  char* end = nullptr;
  const double v = std::strtod(s, &end);
  if (*end != 0 || v < 0 || v > 1) {
    std::fprintf(stderr, "linkemu: %s is not a fraction from 0 to 1\n", s);
    std::exit(2);
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Endpoint> listen, to;
  double delayMs = 0, jitterMs = 0, loss = 0, dup = 0, reorder = 0;
  std::uint64_t seed = 1;
  int seconds = 60;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    const char* v = argv[i + 1];
    if (a == "--listen") listen = lobby::ParseEndpoint(v, 0);
    else if (a == "--to") to = lobby::ParseEndpoint(v, 0);
    else if (a == "--delay") delayMs = std::atof(v);
    else if (a == "--jitter") jitterMs = std::atof(v);
    else if (a == "--loss") loss = Fraction(v);
    else if (a == "--dup") dup = Fraction(v);
    else if (a == "--reorder") reorder = Fraction(v);
    else if (a == "--seed") seed = std::strtoull(v, nullptr, 10);
    else if (a == "--seconds") seconds = std::atoi(v);
    else {
      std::fprintf(stderr, "linkemu: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  // Jitter may not exceed the delay, so delay minus jitter stays at zero or above.
  if (!listen || !to || !to->IsSet() || delayMs < 0 || delayMs > 5000 || jitterMs < 0 || jitterMs > delayMs ||
      seconds < 1 || seconds > 3600) {
    std::fprintf(stderr,
                 "usage: linkemu --listen ADDR:PORT --to ADDR:PORT [--delay MS] [--jitter MS (<= delay)] "
                 "[--loss P] [--dup P] [--reorder P] [--seed N] [--seconds S (1..3600)]\n");
    return 2;
  }
  // Clients send to this socket, and the answers leave from it too, so they come from the address
  // the client wrote to.
  const int front = Bound(*listen);
  // A socket per client gives each its own source port towards --to, and the socket an answer
  // comes in on tells whose it is.
  std::map<Endpoint, int> upstream;  // client -> its socket towards --to
  std::map<int, Endpoint> clientOf;
  constexpr std::size_t kMaxClients = 64;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::priority_queue<Pending, std::vector<Pending>, std::greater<>> queue;
  std::uint64_t order = 0, in = 0, forwarded = 0, dropped = 0, duplicated = 0, held = 0;
  // Loss is drawn once per datagram, then duplication; jitter and reordering are drawn for each
  // copy, so two copies can part ways. The sequence of draws depends on the seed, but which
  // datagram gets which draw depends on the order of arrival.
  auto schedule = [&](int fd, const Endpoint& dest, const std::vector<std::uint8_t>& bytes) {
    ++in;
    if (unit(rng) < loss) {
      ++dropped;
      return;
    }
    const int copies = unit(rng) < dup ? 2 : 1;
    duplicated += copies - 1;
    for (int c = 0; c < copies; ++c) {
      // The draw is spread over -1 to 1: with delay 50, jitter 10 and a draw of 0.75 this gives 50
      // + 0.5 * 10 = 55 ms.
      double ms = delayMs + (unit(rng) * 2 - 1) * jitterMs;
      if (unit(rng) < reorder) {
        // Twice the jitter is the full width of its spread, so even the luckiest held copy is due
        // no earlier than the unluckiest normal one taken in at the same moment. Jitter 30 adds 60
        // ms; without jitter the 20 ms floor applies.
        ms += std::max(20.0, 2 * jitterMs);  // later ones overtake it
        ++held;
      }
      queue.push({NowUs() + static_cast<std::uint64_t>(std::max(0.0, ms) * 1000), order++, fd, dest, bytes});
    }
  };

  const std::uint64_t endUs = NowUs() + static_cast<std::uint64_t>(seconds) * 1000000;
  std::vector<std::uint8_t> buf(65536);
  while (NowUs() < endUs) {
    // Rebuilt on each pass because upstream grows; a socket opened below is first polled on the
    // next pass.
    std::vector<pollfd> fds{{front, POLLIN, 0}};
    for (const auto& [client, fd] : upstream) fds.push_back({fd, POLLIN, 0});
    int waitMs = 50;
    if (!queue.empty()) {
      const std::uint64_t now = NowUs();
      // Rounded up so that a datagram due in 300 us waits 1 ms instead of spinning on a zero
      // timeout. The cap of 50 ms keeps the end of the run checked.
      waitMs = queue.top().atUs <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(50, (queue.top().atUs - now) / 1000 + 1));
    }
    poll(fds.data(), fds.size(), waitMs);
    for (const pollfd& p : fds) {
      if (!(p.revents & POLLIN)) continue;
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = recvfrom(p.fd, buf.data(), buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 0) continue;
      const std::vector<std::uint8_t> bytes(buf.begin(), buf.begin() + n);
      const Endpoint src{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
      if (p.fd == front) {
        auto it = upstream.find(src);
        if (it == upstream.end()) {
          // A new source beyond the limit is ignored before schedule sees it, so it shows in none
          // of the counters.
          if (upstream.size() >= kMaxClients) continue;
          const int fd = Bound(Endpoint{listen->ip, 0});
          it = upstream.emplace(src, fd).first;
          clientOf[fd] = src;
        }
        schedule(it->second, *to, bytes);
      } else {
        schedule(front, clientOf[p.fd], bytes);
      }
    }
    const std::uint64_t now = NowUs();
    while (!queue.empty() && queue.top().atUs <= now) {
      // d refers into the queue, so pop has to come after its last use.
      const Pending& d = queue.top();
      const sockaddr_in sa = Sa(d.to);
      sendto(d.fd, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
      ++forwarded;
      queue.pop();
    }
  }
  // Datagrams still queued at the end count as in, but neither as out nor as dropped.
  std::printf("linkemu: %llu datagrams in, %llu out, %llu dropped, %llu duplicated, %llu held back\n",
              static_cast<unsigned long long>(in), static_cast<unsigned long long>(forwarded),
              static_cast<unsigned long long>(dropped), static_cast<unsigned long long>(duplicated),
              static_cast<unsigned long long>(held));
  return 0;
}
