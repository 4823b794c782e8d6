/*
 * Carries a match's packets over one ENet host, which either listens for several peers or holds a
 * single outgoing connection. Poll drives it: it services ENet, Take turns what ENet reports into
 * TransportEvents in m_ready, and Poll hands them out one per call. A listening host gives each
 * connection an id kept in the peer's data pointer, and Choose makes one of them m_peer, the
 * target of Send. A joiner has one peer, whose events carry id 0. Construction failures are left
 * in m_error rather than thrown, so Error() has to be read after creating a transport.
 */
#include "net/EnetTransport.h"

#include <enet/enet.h>

#include "i18n/Tr.h"
#include "net/Protocol.h"

#include <charconv>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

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

// Connections a host takes at once: strangers knocking (or a forged
// connection request) cannot keep the real joiner out, and the spectators
// have room besides.
constexpr std::size_t kHostSlots = 4 + kMaxSpectators;
// A connection request whose handshake has not finished by then is dropped,
// freeing its slot (ENet itself would wait about 30 s).
constexpr std::uint32_t kHandshakeMs = 2000;

class EnetTransport : public ITransport {
 public:
  // Listening (`host` true) or connecting to `address`:`port`.
  EnetTransport(bool host, const std::string& address, std::uint16_t port) : m_isHost(host) {
    // Each failure below leaves m_error set and returns. The other methods check m_host and
    // m_peer, so they do nothing harmful on a transport that got only part of the way.
    if (!InitEnet()) {
      m_error = i18n::Tr("无法启动网络。");
      return;
    }
    if (host) {
      ENetAddress bind{};
      bind.host = ENET_HOST_ANY;
      bind.port = port;
      m_host = enet_host_create(&bind, kHostSlots, kChannels, 0, 0);
      if (!m_host) m_error = i18n::Tr("这个端口已被占用或无法打开。");
      return;
    }
    // No bind address and a single peer slot: a joiner takes no incoming connections. The two
    // zeros leave the bandwidth unlimited.
    m_host = enet_host_create(nullptr, 1, kChannels, 0, 0);
    if (!m_host) {
      m_error = i18n::Tr("无法启动网络。");
      return;
    }
    ENetAddress to{};
    if (enet_address_set_host(&to, address.c_str()) != 0) {
      m_error = i18n::Tr("找不到这个地址。");
      return;
    }
    to.port = port;
    // This only starts the handshake. m_connected stays false, and Send drops its data, until Take
    // sees the CONNECT event.
    m_peer = enet_host_connect(m_host, &to, kChannels, 0);
    if (!m_peer) m_error = i18n::Tr("无法发起连接。");
    else KeepQuietPeer(m_peer);
  }

  ~EnetTransport() override {
    Close();
    // The host is destroyed here and not in Close, which leaves m_host in place so that later
    // calls on a closed transport still find it.
    if (m_host) enet_host_destroy(m_host);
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
    ENetEvent e;
    // Servicing stops as soon as one event is ready, and events already waiting are handed out
    // before ENet is asked again. Packets from peers without an id add nothing to m_ready, so the
    // loop passes over them within the same call.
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
        // disconnect_now tells the other side, which only makes sense for a finished connection; a
        // peer in any other active state is just reset. Neither raises an event here.
        if (peer->state == ENET_PEER_STATE_CONNECTED) enet_peer_disconnect_now(peer, 0);
        else if (peer->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_reset(peer);
        peer->data = nullptr;
      }
      m_peer = nullptr;
      m_connected = false;
      return;
    }
    if (!m_peer) return;
    if (m_connected) {
      // Queued packets are pushed out first, since disconnect_now discards whatever is still in
      // the queues.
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
  ENetHost* m_host = nullptr;
  ENetPeer* m_peer = nullptr;  // the opponent (a joiner's one connection)
  bool m_connected = false;
  PeerId m_nextId = 1;
  std::map<ENetPeer*, Handshake> m_handshakes;
  std::deque<TransportEvent> m_ready;
  std::string m_error;
};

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
