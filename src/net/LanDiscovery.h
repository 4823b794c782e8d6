// Finding a game on the LAN without a lobby: a host waiting for its opponent
// announces itself once a second with a small UDP broadcast (a beacon) on a
// fixed port, and the join screen lists the hosts it hears. A beacon says
// only the host's match port, its protocol and its machine's name: no
// secret, nothing that lets anyone in. Its parser is strict, a listener
// reads a bounded number of datagrams per update and keeps a bounded list.
//
//   beacon  "VTLB" 1 protocol(u16) port(u16) n(u8) name(n bytes, UTF-8)
//           (big-endian; 1..32 bytes of name without control characters;
//           nothing after it)
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace net {

constexpr std::uint16_t kLanDiscoveryPort = 7771;

struct Beacon {
  std::uint16_t protocol = 0;
  std::uint16_t port = 0;  // the host's match port (1..65535)
  std::string name;        // its machine's name, 1..kMaxBeaconName bytes
  friend bool operator==(const Beacon&, const Beacon&) = default;
};
constexpr std::size_t kMaxBeaconName = 32;

std::vector<std::uint8_t> EncodeBeacon(const Beacon& beacon);
// Exactly a beacon EncodeBeacon would write, else nothing.
std::optional<Beacon> ParseBeacon(std::span<const std::uint8_t> data);
// `name` cut to a beacon's length at a character's end, control
// characters and broken UTF-8 left out; "Vantrok" when nothing is left.
std::string BeaconName(const std::string& name);

// Datagrams to and from the LAN: the real one (UDP) or a fake for tests.
class ILanLink {
 public:
  virtual ~ILanLink() = default;
  // To every machine on the LAN.
  virtual void Broadcast(std::span<const std::uint8_t> data) = 0;
  // The next datagram heard, with its sender's IPv4 address (host order).
  virtual bool Receive(std::vector<std::uint8_t>* data, std::uint32_t* from) = 0;
  // Why it cannot work (a port taken), or empty.
  virtual std::string Error() const { return {}; }
};

// A UDP socket. `listen`: bound to `port` on all addresses (shared with
// other programs on this machine); otherwise it only sends, to `port` at
// each of `destinations` (IPv4, host order) or, when there are none, at the
// broadcast address of every IPv4 interface and 255.255.255.255.
std::unique_ptr<ILanLink> UdpLanLink(bool listen, std::uint16_t port = kLanDiscoveryPort,
                                     std::vector<std::uint32_t> destinations = {});

// The fake LAN: every link joined hears what the others broadcast.
class FakeLan {
 public:
  FakeLan();
  ~FakeLan();
  // A machine at `address` (host order) on it.
  ILanLink* Join(std::uint32_t address);
  // A datagram from `from` to everyone, as a stranger would send it.
  void Inject(std::uint32_t from, std::vector<std::uint8_t> data);

 private:
  class Link;
  std::vector<std::unique_ptr<Link>> m_links;
};

// The host's side: its beacon, at most once every kBeaconEveryMs.
class LanAnnouncer {
 public:
  static constexpr std::int64_t kBeaconEveryMs = 1000;
  LanAnnouncer(std::unique_ptr<ILanLink> owned, Beacon beacon);
  LanAnnouncer(ILanLink* link, Beacon beacon);
  void Update(std::int64_t nowMs);
  int Sent() const { return m_sent; }

 private:
  std::unique_ptr<ILanLink> m_owned;
  ILanLink* m_link;
  std::vector<std::uint8_t> m_datagram;
  std::int64_t m_last = 0;
  bool m_any = false;
  int m_sent = 0;
};

struct LanGame {
  std::string address;  // dotted
  std::uint16_t port = 0;
  std::string name;
  friend bool operator==(const LanGame&, const LanGame&) = default;
};

// The join screen's side: the hosts heard lately, sorted by name.
class LanListener {
 public:
  static constexpr std::int64_t kForgetAfterMs = 3500;  // three beacons missed
  static constexpr std::size_t kMaxGames = 16;
  static constexpr int kMaxReadsPerUpdate = 64;
  LanListener(std::unique_ptr<ILanLink> owned, std::uint16_t protocol);
  LanListener(ILanLink* link, std::uint16_t protocol);
  // Reads what came (kMaxReadsPerUpdate at most); true when the list changed.
  bool Update(std::int64_t nowMs);
  const std::vector<LanGame>& Games() const { return m_games; }
  std::string Error() const { return m_link ? m_link->Error() : std::string(); }

 private:
  struct Heard {
    std::string name;
    std::int64_t last = 0;
  };
  std::unique_ptr<ILanLink> m_owned;
  ILanLink* m_link;
  std::uint16_t m_protocol;
  std::map<std::pair<std::uint32_t, std::uint16_t>, Heard> m_heard;
  std::vector<LanGame> m_games;
};

// This machine's name for a beacon.
std::string LocalBeaconName();

}  // namespace net
