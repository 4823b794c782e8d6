#include "net/EnetTransport.h"

#include <enet/enet.h>

#include "i18n/Tr.h"
#include "lobby/KeyedHash.h"
#include "net/Protocol.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>

namespace net {

namespace {

constexpr int kChannels = 2;
// Bounds the work of one Poll when ENet keeps reporting events that put nothing in m_ready.
constexpr int kMaxServicePerPoll = 256;

// ENet is set up once per process and left up: cheap, and safe for several
// transports at once.
bool InitEnet() {
  // A static local is initialized once even if several threads arrive together, and a failure is
  // remembered: later calls return false without trying again.
  static const bool ok = [] {
    if (enet_initialize() != 0) return false;
    std::atexit(enet_deinitialize);
    return true;
  }();
  return ok;
}

// The game decides when a silent peer is gone (after 10 s); ENet would
// otherwise drop it on its own after as little as 5 s.
void KeepQuietPeer(ENetPeer* peer) { enet_peer_timeout(peer, 0, 15000, 15000); }

// A joiner first asks the host for a cookie (a knock) and gives it back in
// its ENet connection request (the request's data word). The cookie is a
// keyed hash of the joiner's address and port and the time, so the host
// keeps nothing for a knock, and a connection request from a forged
// address, which never saw its cookie, is dropped before ENet gives it a
// slot. A host of an older version does not answer knocks: the joiner then
// connects without a cookie, and such requests (an older joiner's) take
// the host's slots only while few are in use.
//
//   knock   "VTK1" nonce(4) 0(8)       joiner to host, 16 bytes
//   cookie  "VTC1" nonce(4) cookie(4)  host to joiner, 12 bytes: never
//                                      larger than the knock
constexpr std::uint8_t kKnockMagic[4] = {'V', 'T', 'K', '1'};
constexpr std::uint8_t kCookieMagic[4] = {'V', 'T', 'C', '1'};
constexpr std::size_t kKnockSize = 16;
constexpr std::size_t kCookieSize = 12;
// A cookie holds for one to two of these.
constexpr std::int64_t kCookieEpochMs = 10000;
// The joiner knocks again this often, and connects without a cookie when
// none came this long after the first knock.
constexpr std::int64_t kKnockEveryMs = 200;
constexpr std::int64_t kKnockGiveUpMs = 1000;
// Cookies a host hands out a second (and at once), so that knocks from
// forged addresses make it send little.
constexpr double kCookiesPerSecond = 2000;
constexpr double kCookieBurst = 200;

// Connections a host takes at once: strangers knocking (or a forged
// connection request) cannot keep the real joiner out, and the spectators
// have room besides.
constexpr std::size_t kHostSlots = 32;
// Requests without a cookie are taken while fewer slots than this are in
// use, so that they never fill the slots a joiner with a cookie needs.
constexpr std::size_t kSlotsWithoutCookie = 12;
// A connection request whose handshake has not finished by then is dropped,
// freeing its slot (ENet itself would wait about 30 s).
constexpr std::uint32_t kHandshakeMs = 2000;

std::int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return ntohl(v);
}

void Store32(std::uint8_t* p, std::uint32_t value) {
  const std::uint32_t v = htonl(value);
  std::memcpy(p, &v, 4);
}

class EnetTransport;
// ENet's intercept callback has no user pointer: the transport of each host.
std::mutex g_hostsMutex;
std::map<const ENetHost*, EnetTransport*> g_hosts;
int Intercept(ENetHost* host, ENetEvent* event);

class EnetTransport : public ITransport {
 public:
  // Listening (`host` true) or connecting to `address`:`port`.
  EnetTransport(bool host, const std::string& address, std::uint16_t port) : m_isHost(host) {
    if (!InitEnet()) {
      m_error = i18n::Tr("无法启动网络。");
      return;
    }
    if (host) {
      ENetAddress bind{};
      bind.host = ENET_HOST_ANY;
      bind.port = port;
      m_host = enet_host_create(&bind, kHostSlots, kChannels, 0, 0);
      if (!m_host) {
        m_error = i18n::Tr("这个端口已被占用或无法打开。");
        return;
      }
      m_cookieKey = lobby::RandomKey();
      m_cookieTokens = kCookieBurst;
      m_cookieRefill = SteadyMs();
      Register();
      return;
    }
    m_host = enet_host_create(nullptr, 1, kChannels, 0, 0);
    if (!m_host) {
      m_error = i18n::Tr("无法启动网络。");
      return;
    }
    if (enet_address_set_host(&m_to, address.c_str()) != 0) {
      m_error = i18n::Tr("找不到这个地址。");
      return;
    }
    m_to.port = port;
    m_nonce = static_cast<std::uint32_t>(lobby::RandomKey().k0);
    Register();
    m_firstKnock = SteadyMs();
    Knock(m_firstKnock);
  }

  ~EnetTransport() override {
    Close();
    if (m_host) {
      {
        std::lock_guard<std::mutex> lock(g_hostsMutex);
        g_hosts.erase(m_host);
      }
      enet_host_destroy(m_host);
    }
  }

  // A datagram ENet has received and not yet looked at: 1 when it is taken
  // here (a knock, a cookie, a connection request refused), 0 for ENet.
  int Intercepted(ENetHost* host) {
    const std::uint8_t* data = host->receivedData;
    const std::size_t size = host->receivedDataLength;
    const ENetAddress& from = host->receivedAddress;
    if (!m_isHost) {
      if (size == kCookieSize && std::memcmp(data, kCookieMagic, 4) == 0) {
        if (!m_peer && from.host == m_to.host && from.port == m_to.port && Load32(data + 4) == m_nonce) {
          m_cookie = Load32(data + 8);
        }
        return 1;
      }
      return 0;
    }
    if (size == kKnockSize && std::memcmp(data, kKnockMagic, 4) == 0) {
      AnswerKnock(host, data);
      return 1;
    }
    return AdmitConnect(data, size, from) ? 0 : 1;
  }

  // Data sent before a joiner is connected, or before a host has chosen its opponent, is dropped
  // and not queued.
  void Send(Channel channel, std::span<const std::uint8_t> data) override {
    if (!m_host || !m_peer || !m_connected) return;
    SendOn(m_peer, channel, data);
  }

  // A joiner has one connection, so the id is ignored there. On a host an unknown id, or one whose
  // peer is no longer connected, is silently skipped.
  void SendTo(PeerId id, Channel channel, std::span<const std::uint8_t> data) override {
    if (!m_isHost) return Send(channel, data);
    if (ENetPeer* peer = PeerOf(id)) SendOn(peer, channel, data);
  }

  void Drop(PeerId id, bool afterQueued) override {
    if (!m_isHost) return Close();
    ENetPeer* peer = PeerOf(id);
    if (!peer) return;
    // When the opponent is dropped, Send must stop at once, even if its queued packets are still
    // going out.
    if (peer == m_peer) {
      m_peer = nullptr;
      m_connected = false;
    }
    if (afterQueued) {
      // ENet delivers what is queued and reports the disconnect later. The id stays in the peer so
      // that Take can name it in the Disconnected event.
      enet_peer_disconnect_later(peer, 0);
    } else {
      enet_peer_disconnect_now(peer, 0);
      // disconnect_now produces no event, so the id is cleared here, and the match gets no
      // Disconnected for this peer.
      peer->data = nullptr;
    }
  }

  // A host's Send goes nowhere until this has been called with the id of a connected peer; an
  // unknown id leaves the earlier choice as it was.
  void Choose(PeerId id) override {
    if (!m_isHost) return;
    if (ENetPeer* peer = PeerOf(id)) {
      m_peer = peer;
      m_connected = true;
    }
  }

  bool Poll(TransportEvent* event) override {
    if (!m_host) return false;
    if (m_isHost) DropStalledHandshakes();
    if (!m_isHost && !m_peer && !m_connected && m_firstKnock >= 0 && !Connect()) return false;
    ENetEvent e;
    for (int i = 0; i < kMaxServicePerPoll && m_ready.empty(); ++i) {
      if (enet_host_service(m_host, &e, 0) <= 0) break;
      Take(e);
    }
    if (m_ready.empty()) return false;
    *event = std::move(m_ready.front());
    m_ready.pop_front();
    return true;
  }

  void Flush() override {
    if (m_host) enet_host_flush(m_host);
  }

  void Close() override {
    if (!m_host) return;
    if (m_isHost) {
      // Everyone goes: the opponent told at once, the others with it.
      enet_host_flush(m_host);
      for (std::size_t i = 0; i < m_host->peerCount; ++i) {
        ENetPeer* peer = &m_host->peers[i];
        if (peer->state == ENET_PEER_STATE_CONNECTED) enet_peer_disconnect_now(peer, 0);
        else if (peer->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_reset(peer);
        peer->data = nullptr;
      }
      m_peer = nullptr;
      m_connected = false;
      return;
    }
    m_firstKnock = -1;  // no more knocking
    if (!m_peer) return;
    if (m_connected) {
      enet_host_flush(m_host);
      // The notice goes out now; nobody waits for its answer.
      enet_peer_disconnect_now(m_peer, 0);
    } else {
      enet_peer_reset(m_peer);
    }
    m_peer = nullptr;
    m_connected = false;
  }

  std::string Error() const override { return m_error; }
  // Reads the port from the ENet host, so with port 0 it gives the one the system picked; 0 means
  // the host could not be created.
  std::uint16_t BoundPort() const { return m_host ? m_host->address.port : 0; }

 private:
  void Register() {
    m_host->intercept = &Intercept;
    std::lock_guard<std::mutex> lock(g_hostsMutex);
    g_hosts[m_host] = this;
  }

  // --- The joiner's knock ---------------------------------------------------

  void Knock(std::int64_t nowMs) {
    std::uint8_t knock[kKnockSize] = {};
    std::memcpy(knock, kKnockMagic, 4);
    Store32(knock + 4, m_nonce);
    ENetBuffer buffer{};
    buffer.data = knock;
    buffer.dataLength = sizeof knock;
    enet_socket_send(m_host->socket, &m_to, &buffer, 1);
    m_lastKnock = nowMs;
  }

  // Before the connection request: takes the host's cookie, knocking again
  // now and then; connects with it, or without one once the host has been
  // silent too long (a host of an older version). False until connecting.
  bool Connect() {
    ENetEvent e;
    // Only the cookie can come now (ENet has no peer yet): the receiving
    // runs the intercept.
    while (m_cookie == 0 && enet_host_service(m_host, &e, 0) > 0) {
      if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    }
    const std::int64_t now = SteadyMs();
    if (m_cookie == 0 && now - m_firstKnock < kKnockGiveUpMs) {
      if (now - m_lastKnock >= kKnockEveryMs) Knock(now);
      return false;
    }
    m_firstKnock = -1;
    m_peer = enet_host_connect(m_host, &m_to, kChannels, m_cookie);
    if (!m_peer) {
      m_error = i18n::Tr("无法发起连接。");
      m_ready.push_back({TransportEvent::Kind::Disconnected, Channel::Reliable, {}, 0});
      return true;
    }
    KeepQuietPeer(m_peer);
    return true;
  }

  // --- The host's cookies -----------------------------------------------------

  std::uint32_t CookieFor(const ENetAddress& from, std::int64_t epoch) const {
    std::uint8_t text[4 + 2 + 8];
    std::memcpy(text, &from.host, 4);
    std::memcpy(text + 4, &from.port, 2);
    const auto e = static_cast<std::uint64_t>(epoch);
    for (int i = 0; i < 8; ++i) text[6 + i] = static_cast<std::uint8_t>(e >> (8 * i));
    const auto cookie = static_cast<std::uint32_t>(lobby::KeyedHash(m_cookieKey, text, sizeof text));
    return cookie == 0 ? 1 : cookie;  // 0 means "no cookie"
  }

  void AnswerKnock(ENetHost* host, const std::uint8_t* knock) {
    for (std::size_t i = 8; i < kKnockSize; ++i) {
      if (knock[i] != 0) return;
    }
    const std::int64_t now = SteadyMs();
    m_cookieTokens = std::min(kCookieBurst, m_cookieTokens + (now - m_cookieRefill) * kCookiesPerSecond / 1000.0);
    m_cookieRefill = now;
    if (m_cookieTokens < 1) return;
    m_cookieTokens -= 1;
    std::uint8_t answer[kCookieSize];
    std::memcpy(answer, kCookieMagic, 4);
    std::memcpy(answer + 4, knock + 4, 4);
    Store32(answer + 8, CookieFor(host->receivedAddress, now / kCookieEpochMs));
    ENetBuffer buffer{};
    buffer.data = answer;
    buffer.dataLength = sizeof answer;
    enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
  }

  // A connection request ENet would give a slot: only with a cookie that
  // this host gave to that address, or without one while slots are free.
  // Anything else goes to ENet, which takes only connection requests from
  // strangers.
  bool AdmitConnect(const std::uint8_t* data, std::size_t size, const ENetAddress& from) const {
    if (size < 2) return true;
    const unsigned field = static_cast<unsigned>(data[0] << 8 | data[1]);
    if ((field & ENET_PROTOCOL_MAXIMUM_PEER_ID) != ENET_PROTOCOL_MAXIMUM_PEER_ID) return true;
    const std::size_t header = (field & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader) : 2;
    if (size < header + sizeof(ENetProtocolConnect)) return true;  // ENet finds no request there
    const std::uint8_t* command = data + header;
    if ((command[0] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT) return true;
    const std::uint32_t cookie = Load32(command + offsetof(ENetProtocolConnect, data));
    if (cookie == 0) return BusySlots() < kSlotsWithoutCookie;
    const std::int64_t epoch = SteadyMs() / kCookieEpochMs;
    return cookie == CookieFor(from, epoch) || cookie == CookieFor(from, epoch - 1);
  }

  std::size_t BusySlots() const {
    std::size_t busy = 0;
    for (std::size_t i = 0; i < m_host->peerCount; ++i) {
      if (m_host->peers[i].state != ENET_PEER_STATE_DISCONNECTED) ++busy;
    }
    return busy;
  }

  // The data pointer holds the number itself and is never dereferenced. Null reads as 0, which
  // stands for no id.
  static PeerId IdOf(const ENetPeer* peer) {
    return static_cast<PeerId>(reinterpret_cast<std::uintptr_t>(peer->data));
  }

  ENetPeer* PeerOf(PeerId id) {
    if (!m_host || id == 0) return nullptr;
    for (std::size_t i = 0; i < m_host->peerCount; ++i) {
      ENetPeer* peer = &m_host->peers[i];
      // The state is checked as well, because a peer that is on its way out after disconnect_later
      // still carries its id.
      if (IdOf(peer) == id && peer->state == ENET_PEER_STATE_CONNECTED) return peer;
    }
    return nullptr;
  }

  void SendOn(ENetPeer* peer, Channel channel, std::span<const std::uint8_t> data) {
    const bool reliable = channel == Channel::Reliable;
    // ENet copies the data into the packet, so the caller's span need not outlive the call. Flag 0
    // gives unreliable but sequenced delivery.
    ENetPacket* packet = enet_packet_create(data.data(), data.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return;
    // A successful send hands the packet to ENet; after a failed one it is still ours to destroy.
    if (enet_peer_send(peer, reliable ? 0 : 1, packet) != 0) enet_packet_destroy(packet);
  }

  // A connection request that never finishes its handshake (one forged
  // datagram is enough) would hold its slot for half a minute.
  void DropStalledHandshakes() {
    const std::uint32_t now = enet_time_get();
    for (std::size_t i = 0; i < m_host->peerCount; ++i) {
      ENetPeer* peer = &m_host->peers[i];
      auto it = m_handshakes.find(peer);
      // A slot that finished its handshake or went free loses its record, so its next request
      // starts with a fresh clock.
      if (peer->state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) {
        if (it != m_handshakes.end()) m_handshakes.erase(it);
        continue;
      }
      // The connect id tells requests apart when a slot is taken again between two polls. Without
      // it the newcomer would inherit the old request's age. A request first seen at 5000 is kept
      // at 6999 and reset at 7000.
      if (it == m_handshakes.end() || it->second.connectId != peer->connectID) {
        m_handshakes[peer] = Handshake{peer->connectID, now};
      } else if (now - it->second.since >= kHandshakeMs) {  // wraps safely: unsigned
        enet_peer_reset(peer);
        m_handshakes.erase(it);
      }
    }
  }

  void Take(const ENetEvent& e) {
    switch (e.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        if (!m_isHost) {
          m_connected = true;
          KeepQuietPeer(m_peer);
          m_ready.push_back({TransportEvent::Kind::Connected, Channel::Reliable, {}, 0});
          return;
        }
        // Ids count up from 1, so a peer that reconnects gets a new one and 0 stays free to mean
        // none.
        const PeerId id = m_nextId++;
        e.peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
        KeepQuietPeer(e.peer);
        m_ready.push_back({TransportEvent::Kind::Connected, Channel::Reliable, {}, id});
        return;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        if (!m_isHost) {
          if (e.peer != m_peer) return;
          m_connected = false;
          m_peer = nullptr;
          m_ready.push_back({TransportEvent::Kind::Disconnected, Channel::Reliable, {}, 0});
          return;
        }
        const PeerId id = IdOf(e.peer);
        e.peer->data = nullptr;
        if (e.peer == m_peer) {
          m_peer = nullptr;
          m_connected = false;
        }
        // A peer without an id was never announced or has already been dropped, so the match is
        // told nothing.
        if (id != 0) m_ready.push_back({TransportEvent::Kind::Disconnected, Channel::Reliable, {}, id});
        return;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        const PeerId id = m_isHost ? IdOf(e.peer) : 0;
        // Packets are passed on only from a peer the match has been told of.
        const bool known = m_isHost ? id != 0 : (e.peer == m_peer && m_connected);
        if (known) {
          TransportEvent ev;
          ev.kind = TransportEvent::Kind::Received;
          ev.channel = e.channelID == 0 ? Channel::Reliable : Channel::Unreliable;
          ev.data.assign(e.packet->data, e.packet->data + e.packet->dataLength);
          ev.peer = id;
          m_ready.push_back(std::move(ev));
        }
        // Received packets belong to the caller, so this runs for the ignored ones too; skipping
        // it would leak them.
        enet_packet_destroy(e.packet);
        return;
      }
      case ENET_EVENT_TYPE_NONE: return;
    }
  }

  struct Handshake {
    enet_uint32 connectId = 0;
    std::uint32_t since = 0;
  };

  bool m_isHost = false;
  // Joiner: the host, the knock's nonce, the cookie (0: none yet), when
  // the first knock went (-1 once connecting) and the last.
  ENetAddress m_to{};
  std::uint32_t m_nonce = 0;
  std::uint32_t m_cookie = 0;
  std::int64_t m_firstKnock = -1;
  std::int64_t m_lastKnock = 0;
  // Host: the cookies' key and their rate.
  lobby::HashKey m_cookieKey;
  double m_cookieTokens = 0;
  std::int64_t m_cookieRefill = 0;
  ENetHost* m_host = nullptr;
  ENetPeer* m_peer = nullptr;  // the opponent (a joiner's one connection)
  bool m_connected = false;
  PeerId m_nextId = 1;
  std::map<ENetPeer*, Handshake> m_handshakes;
  std::deque<TransportEvent> m_ready;
  std::string m_error;
};

int Intercept(ENetHost* host, ENetEvent* /*event*/) {
  EnetTransport* transport = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_hostsMutex);
    const auto it = g_hosts.find(host);
    if (it != g_hosts.end()) transport = it->second;
  }
  return transport ? transport->Intercepted(host) : 0;
}

}  // namespace

std::unique_ptr<ITransport> HostTransport(std::uint16_t port, std::uint16_t* boundPort) {
  auto transport = std::make_unique<EnetTransport>(true, std::string(), port);
  if (boundPort) *boundPort = transport->BoundPort();
  return transport;
}

std::unique_ptr<ITransport> JoinTransport(const std::string& address, std::uint16_t port) {
  return std::make_unique<EnetTransport>(false, address, port);
}

// from_chars takes digits only, with no sign or leading space, and ptr must reach the end: "7770"
// passes, while "77x", "0", "70000" and an empty text fail. *port is written only on success.
bool ParsePort(const std::string& text, std::uint16_t* port) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < 1 || value > 65535) return false;
  *port = static_cast<std::uint16_t>(value);
  return true;
}

// Splits at the last colon: "myhost:7000" gives port 7000 and "myhost" gives 7770. "myhost:" fails
// for want of a port, and "::1" fails because a colon is left in the name, so IPv6 addresses are
// refused. The outputs stay untouched on failure.
bool ParseHostPort(const std::string& text, std::string* host, std::uint16_t* port) {
  const std::size_t colon = text.rfind(':');
  std::string name = text;
  std::uint16_t p = kDefaultPort;
  if (colon != std::string::npos) {
    name = text.substr(0, colon);
    if (!ParsePort(text.substr(colon + 1), &p)) return false;
  }
  if (name.empty() || name.find(':') != std::string::npos) return false;
  *host = name;
  *port = p;
  return true;
}

}  // namespace net
