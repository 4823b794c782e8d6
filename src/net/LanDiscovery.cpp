/*
 * Turns a host's announcement into a small datagram, carries it over a UDP socket or between
 * queues in memory, and builds a list of games from what arrives. LanAnnouncer encodes its beacon
 * once and broadcasts the same bytes each time its interval has passed. LanListener drains its
 * link, puts each datagram through ParseBeacon and keeps one entry per sender address and match
 * port. Both reach the network only through ILanLink, so neither depends on which link it has.
 * Nothing waits or runs in the background: the owner calls Update again and again and passes in
 * the time.
 */
#include "net/LanDiscovery.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>


namespace net {

namespace {

constexpr std::uint8_t kMagic[4] = {'V', 'T', 'L', 'B'};
constexpr std::uint8_t kFormat = 1;
// Magic, format, protocol, port and the name's length: 10 bytes, so the name starts at offset 10.
constexpr std::size_t kHeader = 4 + 1 + 2 + 2 + 1;

// The length of the UTF-8 character at `p` (one of `left` bytes), or 0 when
// it is broken (overlong, a surrogate, past U+10FFFF, cut short) or a
// control character.
std::size_t CharLength(const std::uint8_t* p, std::size_t left) {
  const std::uint8_t c = p[0];
  if (c < 0x20 || c == 0x7F) return 0;
  if (c < 0x80) return 1;
  std::size_t n = 0;
  std::uint32_t cp = 0;
  // The lead byte gives the length, and its low bits are the top bits of the code point. C3 A9
  // starts with n = 2 and cp = 3; the loop makes it 3 << 6 | 0x29 = 0xE9.
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    cp = c & 0x07;
  } else {
    // A continuation byte (80..BF) where a character should start, or F8..FF.
    return 0;
  }
  // Must come before the loop, which would otherwise read past the buffer when a character is cut
  // short at its end.
  if (n > left) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (p[i] & 0x3F);
  }
  // The least code point that needs n bytes. C0 80 decodes to 0 with n = 2, which is below 0x80,
  // so it is refused as overlong.
  constexpr std::uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  if (cp >= 0x80 && cp < 0xA0) return 0;  // C1 controls
  return n;
}

// An empty text passes, so ParseBeacon refuses a zero length itself.
bool CleanText(const std::uint8_t* p, std::size_t size) {
  for (std::size_t i = 0; i < size;) {
    const std::size_t n = CharLength(p + i, size - i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string Dotted(std::uint32_t address) {
  in_addr a{};
  a.s_addr = htonl(address);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

// Holds one non-blocking IPv4 socket. When setup fails m_fd is -1, m_error holds the reason, and
// Broadcast and Receive do nothing.
class UdpLink : public ILanLink {
 public:
  UdpLink(bool listen, std::uint16_t port, std::vector<std::uint32_t> destinations)
      : m_port(port), m_destinations(std::move(destinations)) {
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
      m_error = std::strerror(errno);
      return;
    }
    const int one = 1;
    // The kernel refuses to send to a broadcast address without this option.
    setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    if (!listen) return;
    // Several programs on one machine may listen at once: each hears every
    // broadcast.
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Sharing a port is settled at bind, so both reuse options are set before it.
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    sa.sin_port = htons(port);
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      // Read before close, which may change errno.
      m_error = std::strerror(errno);
      close(m_fd);
      m_fd = -1;
    }
  }
  ~UdpLink() override {
    if (m_fd >= 0) close(m_fd);
  }

  void Broadcast(std::span<const std::uint8_t> data) override {
    if (m_fd < 0) return;
    // Worked out anew for each broadcast, so an interface that comes up later is reached too. A
    // failed send does not stop the sends to the other destinations.
    for (std::uint32_t to : Destinations()) {
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_addr.s_addr = htonl(to);
      sa.sin_port = htons(m_port);
      sendto(m_fd, data.data(), data.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
  }

  bool Receive(std::vector<std::uint8_t>* data, std::uint32_t* from) override {
    if (m_fd < 0) return false;
    // The longest beacon is 42 bytes. A datagram over 512 is cut to 512 here and still fails
    // ParseBeacon's size check.
    std::uint8_t buffer[512];
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    const ssize_t n = recvfrom(m_fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &length);
    // Also the ordinary case of nothing waiting. An empty datagram gives n = 0 and counts as
    // received, with no data.
    if (n < 0) return false;
    data->assign(buffer, buffer + n);
    *from = ntohl(sa.sin_addr.s_addr);
    return true;
  }

  std::string Error() const override { return m_error; }

 private:
  std::vector<std::uint32_t> Destinations() const {
    if (!m_destinations.empty()) return m_destinations;
    std::vector<std::uint32_t> out{INADDR_BROADCAST};
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
      // ifa_broadaddr is a broadcast address only when IFF_BROADCAST is set, and an interface
      // without an address has a null ifa_addr.
      if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_BROADCAST) ||
          !(i->ifa_flags & IFF_UP) || !i->ifa_broadaddr) {
        continue;
      }
      const std::uint32_t b = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr);
      // Two interfaces on one network share a broadcast address; it is kept once so that a
      // listener does not get the beacon twice. The cap of 16 includes 255.255.255.255.
      if (std::find(out.begin(), out.end(), b) == out.end() && out.size() < 16) out.push_back(b);
    }
    freeifaddrs(list);
    return out;
  }

  int m_fd = -1;
  std::uint16_t m_port;
  std::vector<std::uint32_t> m_destinations;
  std::string m_error;
};

}  // namespace

std::vector<std::uint8_t> EncodeBeacon(const Beacon& beacon) {
  std::vector<std::uint8_t> out(kMagic, kMagic + 4);
  out.push_back(kFormat);
  // Written byte by byte, high byte first, so the machine's own byte order does not matter: port
  // 7771 (0x1E5B) goes out as 1E 5B.
  out.push_back(static_cast<std::uint8_t>(beacon.protocol >> 8));
  out.push_back(static_cast<std::uint8_t>(beacon.protocol));
  out.push_back(static_cast<std::uint8_t>(beacon.port >> 8));
  out.push_back(static_cast<std::uint8_t>(beacon.port));
  const std::string name = beacon.name.substr(0, kMaxBeaconName);
  out.push_back(static_cast<std::uint8_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  return out;
}

std::optional<Beacon> ParseBeacon(std::span<const std::uint8_t> data) {
  // Checked first because the fields below are read at fixed offsets up to data[9]. Sizes 11 to 42
  // pass.
  if (data.size() < kHeader + 1 || data.size() > kHeader + kMaxBeaconName) return std::nullopt;
  if (!std::equal(kMagic, kMagic + 4, data.begin()) || data[4] != kFormat) return std::nullopt;
  Beacon b;
  b.protocol = static_cast<std::uint16_t>(data[5] << 8 | data[6]);
  b.port = static_cast<std::uint16_t>(data[7] << 8 | data[8]);
  const std::size_t n = data[9];
  // The size must match the length byte exactly: a name of 5 bytes needs 15 in all, and one byte
  // more or less refuses the datagram.
  if (b.port == 0 || n == 0 || n > kMaxBeaconName || data.size() != kHeader + n) return std::nullopt;
  if (!CleanText(data.data() + kHeader, n)) return std::nullopt;
  b.name.assign(reinterpret_cast<const char*>(data.data() + kHeader), n);
  return b;
}

std::string BeaconName(const std::string& name) {
  std::string out;
  const auto* p = reinterpret_cast<const std::uint8_t*>(name.data());
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = CharLength(p + i, name.size() - i);
    if (n == 0) {
      // Skips a single byte, so a good character right after a broken one is kept.
      ++i;
      continue;
    }
    // Stops instead of trying later, shorter characters, so the result has no gap from the cut.
    // With 31 bytes held, a 2-byte character would make 33 and ends the name.
    if (out.size() + n > kMaxBeaconName) break;
    out.append(name, i, n);
    i += n;
  }
  return out.empty() ? std::string("Vantrok") : out;
}

std::string LocalBeaconName() {
  // Zeroed, with the last byte kept out of the call, so the name is terminated even when
  // gethostname cuts it short.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return BeaconName("");
  return BeaconName(name);
}

std::unique_ptr<ILanLink> UdpLanLink(bool listen, std::uint16_t port, std::vector<std::uint32_t> destinations) {
  return std::make_unique<UdpLink>(listen, port, std::move(destinations));
}

// --- The fake LAN ------------------------------------------------------------

class FakeLan::Link : public ILanLink {
 public:
  Link(FakeLan* lan, std::uint32_t address) : m_lan(lan), m_address(address) {}
  void Broadcast(std::span<const std::uint8_t> data) override {
    for (auto& other : m_lan->m_links) {
      // Each link gets its own copy of the bytes; the sender does not hear itself.
      if (other.get() != this) other->m_queue.push_back({m_address, {data.begin(), data.end()}});
    }
  }
  bool Receive(std::vector<std::uint8_t>* data, std::uint32_t* from) override {
    if (m_queue.empty()) return false;
    *from = m_queue.front().first;
    *data = std::move(m_queue.front().second);
    m_queue.pop_front();
    return true;
  }
  std::deque<std::pair<std::uint32_t, std::vector<std::uint8_t>>> m_queue;

 private:
  FakeLan* m_lan;
  std::uint32_t m_address;
};

FakeLan::FakeLan() = default;
FakeLan::~FakeLan() = default;

ILanLink* FakeLan::Join(std::uint32_t address) {
  // Held by pointer, so links handed out earlier stay valid when the vector grows. They live as
  // long as the FakeLan.
  m_links.push_back(std::make_unique<Link>(this, address));
  return m_links.back().get();
}

void FakeLan::Inject(std::uint32_t from, std::vector<std::uint8_t> data) {
  // Unlike Broadcast, this reaches every link, even one that joined at the address `from`.
  for (auto& link : m_links) link->m_queue.push_back({from, data});
}

// --- Announcing and listening ---------------------------------------------------

LanAnnouncer::LanAnnouncer(std::unique_ptr<ILanLink> owned, Beacon beacon)
    : m_owned(std::move(owned)), m_link(m_owned.get()), m_datagram(EncodeBeacon(beacon)) {}

// The link is only borrowed here: m_owned stays empty, and the caller must keep the link alive as
// long as the announcer.
LanAnnouncer::LanAnnouncer(ILanLink* link, Beacon beacon) : m_link(link), m_datagram(EncodeBeacon(beacon)) {}

void LanAnnouncer::Update(std::int64_t nowMs) {
  // m_any lets the first call send whatever the time is. Later the interval counts from the last
  // send: after 5000 the next is due at 6000, and if it goes at 6300 the one after is due at 7300.
  if (!m_link || (m_any && nowMs - m_last < kBeaconEveryMs)) return;
  m_any = true;
  m_last = nowMs;
  m_link->Broadcast(m_datagram);
  ++m_sent;
}

LanListener::LanListener(std::unique_ptr<ILanLink> owned, std::uint16_t protocol)
    : m_owned(std::move(owned)), m_link(m_owned.get()), m_protocol(protocol) {}

LanListener::LanListener(ILanLink* link, std::uint16_t protocol) : m_link(link), m_protocol(protocol) {}

bool LanListener::Update(std::int64_t nowMs) {
  bool changed = false;
  std::vector<std::uint8_t> data;
  std::uint32_t from = 0;
  // Refused datagrams count towards the limit too, so a flood cannot hold up the caller; the rest
  // waits for the next update.
  for (int i = 0; m_link && i < kMaxReadsPerUpdate && m_link->Receive(&data, &from); ++i) {
    const std::optional<Beacon> beacon = ParseBeacon(data);
    if (!beacon || beacon->protocol != m_protocol) continue;
    // The port is part of the key, so two hosts on one machine are listed separately.
    const auto key = std::make_pair(from, beacon->port);
    auto it = m_heard.find(key);
    if (it == m_heard.end()) {
      if (m_heard.size() >= kMaxGames) continue;  // full: the ones heard first stay
      it = m_heard.emplace(key, Heard{}).first;
      changed = true;
    }
    if (it->second.name != beacon->name) changed = true;
    it->second.name = beacon->name;
    // Refreshed even when nothing changed, or a host still announcing itself would be forgotten.
    it->second.last = nowMs;
  }
  // Runs after the reads, so a beacon taken in this update saves its entry. One last heard at 1000
  // is still kept at 4500 and goes at 4501.
  for (auto it = m_heard.begin(); it != m_heard.end();) {
    if (nowMs - it->second.last > kForgetAfterMs) {
      it = m_heard.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  if (changed) {
    m_games.clear();
    for (const auto& [key, heard] : m_heard) m_games.push_back({Dotted(key.first), key.second, heard.name});
    // Address and port break ties between equal names, so the order is the same each time the list
    // is rebuilt.
    std::sort(m_games.begin(), m_games.end(), [](const LanGame& a, const LanGame& b) {
      return std::tie(a.name, a.address, a.port) < std::tie(b.name, b.address, b.port);
    });
  }
  return changed;
}

}  // namespace net
