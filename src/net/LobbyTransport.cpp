/*
 * Brings a network match together through a lobby and then carries its packets over ENet or
 * through the lobby's relay, behind one transport interface. The constructor starts a name lookup
 * or opens the socket; from there Poll drives everything: it services ENet, updates the lobby
 * client, follows its state in Ladder and queues what happened in m_ready. Lobby datagrams and
 * ENet share one UDP socket, and Intercept sorts them apart. The room's host can serve several
 * peers, told apart by id, while a joiner or spectator has one connection with id 0. Poll has to
 * be called regularly, since nothing advances between calls.
 */
#include "net/LobbyTransport.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <random>

#include "lobby/LobbyClient.h"
#include "net/EnetTransport.h"
#include "net/RelayLink.h"

namespace net {

namespace {

// SendOn and Take both rely on channel 0 being the reliable one and 1 the unreliable one.
constexpr int kChannels = 2;
// Bounds the work of one Poll, so a flood of packets cannot hold up the caller.
constexpr int kMaxServicePerPoll = 256;
// ENet connections the room's host takes at once (the opponent, and
// strangers who are turned away by the match).
constexpr std::size_t kHostConnections = 4;
// ENet connections from addresses other than the opponent's.
constexpr PeerId kFirstStranger = 100;
// Slots of the lobby: 0 the room's host, 1 its opponent, 2.. spectators.
constexpr int kOpponentSlot = 1;
constexpr int kFirstSpectator = 2;
// Once the path is known the match's own connection must come up within this.
constexpr std::uint64_t kConnectWithinMs = 5000;

// The static runs its initializer once, however many transports are made. ENet is shut down at
// exit and not with a transport, because another may still be using it.
bool InitEnet() {
  static const bool ok = [] {
    if (enet_initialize() != 0) return false;
    std::atexit(enet_deinitialize);
    return true;
  }();
  return ok;
}

// A steady clock, so setting the system time does not disturb the timeouts. Only differences
// between two values mean anything.
std::uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ENet keeps the host in network order but the port in host order, so only the address is
// converted, here and in ToEnet.
lobby::Endpoint FromEnet(const ENetAddress& a) { return {ntohl(a.host), a.port}; }
ENetAddress ToEnet(const lobby::Endpoint& e) {
  ENetAddress a{};
  a.host = htonl(e.ip);
  a.port = e.port;
  return a;
}

// This machine's own IPv4 addresses (not loopback), with the game's port: a
// player behind the same router reaches us there.
lobby::LanList OwnAddresses(std::uint16_t port) {
  lobby::LanList list;
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return list;
  for (ifaddrs* i = all; i && list.count < lobby::kMaxLanAddresses; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    const auto* sa = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    list.addr[list.count++] = {ntohl(sa->sin_addr.s_addr), port};
  }
  freeifaddrs(all);
  return list;
}

// Keeps a quiet peer: the match decides when silence ends it.
void KeepQuietPeer(ENetPeer* peer) { enet_peer_timeout(peer, 0, 15000, 15000); }

class LobbyTransportImpl;
// The transport whose host is being serviced (ENet's intercept callback has
// no user pointer; all of it runs on the thread that polls).
thread_local LobbyTransportImpl* t_servicing = nullptr;

// m_step is the progress shown to the player, m_mode the way the match's data travels. m_mode
// leaves None when Ladder sees a path or, on the room's host, when the opponent's ENet connection
// comes in first.
class LobbyTransportImpl : public LobbyTransport {
 public:
  explicit LobbyTransportImpl(const LobbyOptions& options) : m_options(options) {
    m_startMs = NowMs();
    // A creator is given its code by the lobby; the others must bring one, and it is checked
    // before the network is touched.
    if (options.want != LobbyWant::Create) {
      const auto code = lobby::NormalizeCode(options.code);
      if (!code) {
        Fail(LobbyFailure::BadCode, "'" + options.code + "' is not a room code");
        return;
      }
      m_code = *code;
    }
    if (!InitEnet()) {
      Fail(LobbyFailure::NoSocket, "the network could not be started");
      return;
    }
    if (options.lobbyHost.empty()) {
      Fail(LobbyFailure::BadLobby, "cannot find the lobby '" + options.lobbyHost + "'");
      return;
    }
    if (IsIpv4Literal(options.lobbyHost)) {
      Begin(options.lobbyHost);
      return;
    }
    // A name: looked up in the background, the window never waits for it.
    m_step = LobbyStep::LookingUp;
    m_lookup = (options.resolver ? options.resolver : SystemResolver())->Start(options.lobbyHost);
    m_lookupGiveUpMs = m_startMs + kLookupWithinMs;
    // A resolver that already has its answer lets the constructor go straight on to the socket.
    CheckLookup();
  }

  // The lobby's name looked up: on to the socket and the hello.
  void CheckLookup() {
    if (!m_lookup) return;
    const LookupResult r = m_lookup->Result();
    // The result is read before the clock is checked, so an answer that is there at the deadline
    // still counts. Asking past the deadline falls through and is treated as silence.
    if (r.state == LookupResult::State::Asking && NowMs() < m_lookupGiveUpMs) return;
    // Cleared before acting on the result, so the next Poll does not handle the same lookup again.
    m_lookup.reset();
    switch (r.state) {
      case LookupResult::State::Found: Begin(r.address); return;
      case LookupResult::State::Asking:
      case LookupResult::State::Silent:
        FailLookup(LobbyFailure::LobbyNameSilent, "the name servers did not answer for the lobby '" +
                                                m_options.lobbyHost + "'" +
                                                (r.error.empty() ? "" : " (" + r.error + ")"));
        return;
      case LookupResult::State::NotFound:
        FailLookup(LobbyFailure::BadLobby, "cannot find the lobby '" + m_options.lobbyHost + "' (" + r.error + ")");
        return;
    }
  }
  // Before the socket: a joiner's match hears of the failure as its
  // connection ending.
  void FailLookup(LobbyFailure why, const std::string& text) {
    Fail(why, text);
    // Fail queues this event only when m_host exists. There is no host yet during a lookup, so it
    // is queued here, and the match sees exactly one.
    if (!IsRoomHost()) m_ready.push_back({TransportEvent::Kind::Disconnected, Channel::Reliable, {}, 0});
  }

  // Opens the socket, sets up the lobby client and sends its first request. `dotted` is an IPv4
  // address in text, typed in or found by the lookup.
  void Begin(const std::string& dotted) {
    m_step = LobbyStep::AskingLobby;
    ENetAddress lobbyAddr{};
    if (enet_address_set_host_ip(&lobbyAddr, dotted.c_str()) != 0) {
      Fail(LobbyFailure::BadLobby, "cannot find the lobby '" + m_options.lobbyHost + "'");
      return;
    }
    const LobbyOptions& options = m_options;
    lobbyAddr.port = options.lobbyPort;
    ENetAddress bind{};
    bind.host = ENET_HOST_ANY;
    bind.port = options.localPort;
    // The two zeros leave bandwidth unlimited in both directions.
    m_host = enet_host_create(&bind, kHostConnections, kChannels, 0, 0);
    if (!m_host) {
      Fail(LobbyFailure::NoSocket, "the game's port could not be opened");
      return;
    }
    // Set before the host is first serviced; without it ENet would take the lobby's datagrams for
    // broken packets of its own.
    m_host->intercept = &LobbyTransportImpl::Intercept;
    // ENet allows broadcast on its sockets; nothing here ever needs it, and a
    // lobby or a joiner naming 255.255.255.255 must not reach the whole LAN.
    enet_socket_set_option(m_host->socket, ENET_SOCKOPT_BROADCAST, 0);
    // Kept because SendOutgoing changes the socket's TTL for single datagrams and has to put it
    // back. 64 stands in when it cannot be read.
    socklen_t ttlLen = sizeof m_defaultTtl;
    if (getsockopt(m_host->socket, IPPROTO_IP, IP_TTL, &m_defaultTtl, &ttlLen) != 0) m_defaultTtl = 64;

    lobby::ClientConfig config;
    config.lobby = FromEnet(lobbyAddr);
    // Needs the open socket, since the addresses are listed with its port.
    config.lan = OwnAddresses(m_host->address.port);
    config.networks = lobby::LocalNetworks();
    std::random_device entropy;
    config.seed = (std::uint64_t{entropy()} << 32 | entropy()) ^ NowMs();
    config.giveUpMs = options.lobbyGiveUpMs;
    m_client = std::make_unique<lobby::LobbyClient>(config);
    // The client gets the transport's start time and not the present one, so time spent on a name
    // lookup is included.
    switch (options.want) {
      case LobbyWant::Create: m_client->Create(m_startMs); break;
      case LobbyWant::Join: m_client->Join(m_code, m_startMs); break;
      case LobbyWant::Spectate: m_client->Spectate(m_code, m_startMs); break;
    }
    // Sends the first request now instead of at the first Poll.
    SendOutgoing();
  }

  ~LobbyTransportImpl() override {
    // Must come before the host is destroyed: the goodbyes go out through its socket. After an
    // earlier Close this call does nothing.
    Close();
    if (m_host) enet_host_destroy(m_host);
  }

  // --- ITransport ---

  void Send(Channel channel, std::span<const std::uint8_t> data) override {
    if (IsRoomHost()) {
      // Until a peer is chosen the host's data is dropped, not queued.
      if (m_chosen) SendTo(*m_chosen, channel, data);
      return;
    }
    if (m_mode == Mode::Enet) {
      // Data sent before the connection is up is dropped as well.
      if (m_peer && m_enetConnected) SendOn(m_peer, channel, data);
    } else if (m_mode == Mode::Relay) {
      RelaySend(0, channel, data);
    }
  }

  void SendTo(PeerId id, Channel channel, std::span<const std::uint8_t> data) override {
    if (!IsRoomHost()) return Send(channel, data);
    // ENet is tried first, then the relay. An id that belongs to neither is ignored.
    if (ENetPeer* peer = EnetPeerOf(id)) return SendOn(peer, channel, data);
    if (id < lobby::kSlotCount && m_relayPeers.count(static_cast<int>(id))) {
      RelaySend(static_cast<int>(id), channel, data);
    }
  }

  void Drop(PeerId id, bool afterQueued) override {
    // A joiner has one connection, so dropping it closes the whole transport.
    if (!IsRoomHost()) return Close();
    if (m_chosen == id) m_chosen.reset();
    if (ENetPeer* peer = EnetPeerOf(id)) {
      if (afterQueued) {
        // Lets queued packets go out first. The id stays on the peer, so the later disconnect
        // event still reaches the match under it.
        enet_peer_disconnect_later(peer, 0);
      } else {
        enet_peer_disconnect_now(peer, 0);
        // ENet reports no event for an immediate disconnect, so the id is cleared here and the
        // match hears nothing more of this peer.
        peer->data = nullptr;
      }
      return;
    }
    const auto it = m_relayPeers.find(static_cast<int>(id));
    if (id < lobby::kSlotCount && it != m_relayPeers.end()) {
      it->second.SendBye();
      // The goodbye sits in the link's own queue and would be lost with the erase below if it were
      // not flushed first.
      FlushRelay(static_cast<int>(id), it->second);
      m_relayPeers.erase(it);
      // Its next datagram comes as a new connection.
      m_relayQuietUntil[static_cast<int>(id)] = NowMs() + 1000;
    }
  }

  void Choose(PeerId id) override {
    if (IsRoomHost()) m_chosen = id;
  }

  bool Poll(TransportEvent* event) override {
    // Comes before the host is tested, because a finished lookup creates the host, which is then
    // serviced in this same call.
    if (m_lookup && !m_closed) CheckLookup();
    // On after a failure too: a connection that came up stays served.
    if (m_host && m_client) Service();
    // One event per call; the caller repeats until it gets false.
    if (m_ready.empty()) return false;
    *event = std::move(m_ready.front());
    m_ready.pop_front();
    return true;
  }

  void Flush() override {
    if (!m_host) return;
    // The relay links empty into the lobby client, and SendOutgoing then empties the client onto
    // the socket. In the other order relayed data would wait for the next round.
    for (auto& [slot, link] : m_relayPeers) FlushRelay(slot, link);
    if (m_joinerLink) FlushRelay(0, *m_joinerLink);
    SendOutgoing();
    enet_host_flush(m_host);
  }

  void Close() override {
    m_lookup.reset();  // a lookup under way is forgotten, never waited for
    // Without a socket there is nobody to tell; the mark alone keeps Poll from checking a lookup
    // again.
    if (!m_host) m_closed = true;
    if (!m_host || m_closed) return;
    m_closed = true;
    for (auto& [slot, link] : m_relayPeers) {
      link.SendBye();
      FlushRelay(slot, link);
    }
    if (m_joinerLink) {
      m_joinerLink->SendBye();
      FlushRelay(0, *m_joinerLink);
    }
    enet_host_flush(m_host);
    for (std::size_t i = 0; i < m_host->peerCount; ++i) {
      ENetPeer* peer = &m_host->peers[i];
      // A connected peer is told; one still connecting or already leaving is simply reset. ENet
      // queues no event for either.
      if (peer->state == ENET_PEER_STATE_CONNECTED) enet_peer_disconnect_now(peer, 0);
      else if (peer->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_reset(peer);
      peer->data = nullptr;
    }
    m_peer = nullptr;
    m_enetConnected = false;
    if (m_client) {
      // The goodbyes above were handed to the client before it leaves the room. SendOutgoing then
      // carries out what it has queued.
      m_client->Leave(NowMs());
      SendOutgoing();
    }
    if (m_options.announce && (m_relayOut || m_relayIn)) {
      std::fprintf(stderr, "vantrok: lobby: the relay carried %llu bytes out and %llu bytes in\n",
                   static_cast<unsigned long long>(m_relayOut), static_cast<unsigned long long>(m_relayIn));
    }
  }

  std::string Error() const override { return m_error; }

  // --- LobbyTransport ---

  LobbyStep Step() const override { return m_step; }
  LobbyFailure Failure() const override { return m_failure; }
  std::string StatusText() const override {
    if (m_step == LobbyStep::Failed) return "failed: " + m_error;
    return m_client ? m_client->StatusText() : std::string();
  }
  std::optional<std::string> RoomCode() const override {
    if (m_client && m_client->code()) return lobby::CodeText(*m_client->code());
    // A joiner's or spectator's, as it asks for it.
    if (m_options.want != LobbyWant::Create && lobby::IsValidCode(m_code)) return lobby::CodeText(m_code);
    return std::nullopt;
  }
  std::string PathName() const override {
    if (m_mode == Mode::None) return {};
    return lobby::PathName(m_path);
  }
  bool IsRoomHost() const override { return m_options.want == LobbyWant::Create; }
  bool IsSpectator() const override { return m_options.want == LobbyWant::Spectate; }
  std::optional<std::uint64_t> MsToRoom() const override { return m_client ? m_client->msToRoom() : std::nullopt; }
  std::optional<std::uint64_t> MsToConnect() const override { return m_connectedMs; }
  std::uint64_t RelayBytesOut() const override { return m_relayOut; }
  std::uint64_t RelayBytesIn() const override { return m_relayIn; }
  void AcceptSpectators(bool accept) override { m_acceptSpectators = accept; }

 private:
  // Which way the opponent's traffic goes. On the room's host spectators use the relay even in
  // Enet mode.
  enum class Mode { None, Enet, Relay };

  // Records the failure but closes nothing: the socket and lobby client stay, and Poll keeps
  // servicing them.
  void Fail(LobbyFailure why, const std::string& text) {
    m_step = LobbyStep::Failed;
    m_failure = why;
    m_error = text;
    if (m_options.announce) {
      std::fprintf(stderr, "vantrok: lobby: %s\n", text.c_str());
      std::fflush(stderr);
    }
    // A joiner's match sees the failure as its connection ending; the room's
    // host's would wait on, so its window reads Step().
    if (!IsRoomHost() && m_host) m_ready.push_back({TransportEvent::Kind::Disconnected, Channel::Reliable, {}, 0});
  }

  // ENet calls this for each raw datagram before reading it itself. Returning 1 means it has been
  // dealt with, 0 leaves it to ENet. The static callback finds its object through t_servicing,
  // which is set only during the loop in Service.
  static int ENET_CALLBACK Intercept(ENetHost* host, ENetEvent*) {
    LobbyTransportImpl* self = t_servicing;
    if (!self || self->m_host != host || !self->m_client) return 0;
    const std::span<const std::uint8_t> bytes(host->receivedData, host->receivedDataLength);
    if (!lobby::LooksLikeLobby(bytes)) return 0;  // ENet's own
    self->m_client->OnDatagram(FromEnet(host->receivedAddress), bytes, NowMs());
    return 1;
  }

  void SendOutgoing() {
    if (!m_host || !m_client) return;
    for (const lobby::Outgoing& d : m_client->TakeOutgoing()) {
      const ENetAddress to = ToEnet(d.to);
      ENetBuffer buffer;
      // ENetBuffer has no const pointer; sending only reads the bytes.
      buffer.data = const_cast<std::uint8_t*>(d.bytes.data());
      buffer.dataLength = d.bytes.size();
      const int ttl = d.ttl;
      // The TTL belongs to the socket, not to one datagram, so it is set just for this send and
      // restored right after; otherwise ENet's packets would go out with it too. A ttl of 0 means
      // the default.
      if (ttl) setsockopt(m_host->socket, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
      enet_socket_send(m_host->socket, &to, &buffer, 1);
      if (ttl) setsockopt(m_host->socket, IPPROTO_IP, IP_TTL, &m_defaultTtl, sizeof m_defaultTtl);
    }
  }

  // The order matters: incoming datagrams first, then the client's state, then Ladder. TakeRelayed
  // follows Ladder so that data arriving as the path turns to the relay is judged by the new mode.
  // The links are flushed into the client next, and SendOutgoing comes last to send all of it.
  void Service() {
    t_servicing = this;
    ENetEvent e;
    for (int i = 0; i < kMaxServicePerPoll; ++i) {
      // A timeout of 0 returns at once; 0 or less means no event or an error.
      if (enet_host_service(m_host, &e, 0) <= 0) break;
      Take(e);
    }
    t_servicing = nullptr;
    const std::uint64_t now = NowMs();
    m_client->Update(now);
    Ladder(now);
    TakeRelayed(now);
    for (auto& [slot, link] : m_relayPeers) {
      link.Update(now);
      FlushRelay(slot, link);
    }
    if (m_joinerLink) {
      m_joinerLink->Update(now);
      FlushRelay(0, *m_joinerLink);
    }
    SendOutgoing();
  }

  void Announce(const char* line) {
    if (!m_options.announce) return;
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
  }

  // Follows the lobby client's ladder and brings up the match's connection
  // on the path it found.
  void Ladder(std::uint64_t now) {
    using lobby::ClientState;
    const ClientState state = m_client->state();
    // Done before the checks for failure, and once only, as soon as the lobby has given a code.
    if (!m_codeAnnounced && m_client->code()) {
      m_codeAnnounced = true;
      const std::string line = "vantrok: room " + lobby::CodeText(*m_client->code());
      Announce(line.c_str());
    }
    if (m_step == LobbyStep::Failed) return;
    if (state == ClientState::Failed) {
      // m_connectedMs is set once a connection has come up, and from then on losing the lobby is
      // no failure of the match.
      if (m_mode != Mode::None && m_connectedMs) return;  // the match runs on without the lobby
      const std::string why = m_client->failure();
      return Fail(LobbyFailureOf(why), why);
    }
    // From here on the lobby client's state no longer changes the step or the path.
    if (m_step == LobbyStep::Connected) return;
    switch (state) {
      case ClientState::Idle:
      case ClientState::Hello: m_step = LobbyStep::AskingLobby; return;
      case ClientState::Waiting: m_step = LobbyStep::InRoom; return;
      case ClientState::Punching: m_step = LobbyStep::Punching; return;
      case ClientState::Connected: break;
      case ClientState::Failed: return;
    }
    const lobby::Path path = m_client->path();
    // The first pass with a path known. It starts the clock for kConnectWithinMs.
    if (m_mode == Mode::None) {
      m_path = path;
      m_pathMs = now;
      m_step = LobbyStep::Connecting;
      if (path == lobby::Path::Relay) {
        UseRelay(now);
      } else {
        m_mode = Mode::Enet;
        // Only the joining side dials; the host waits for the connect event in Take, so the two do
        // not open two connections.
        if (!IsRoomHost()) {
          const ENetAddress to = ToEnet(m_client->peerAddress());
          // Returns at once, before the connection is up; success arrives later as a connect
          // event. Null means no free peer.
          m_peer = enet_host_connect(m_host, &to, kChannels, 0);
          if (!m_peer) return Fail(LobbyFailure::Other, "could not start the connection");
          KeepQuietPeer(m_peer);
        }
      }
      return;
    }
    // The other side found no way through and went to the relay: follow it
    // there, unless our own connection already came up.
    if (m_mode == Mode::Enet && path == lobby::Path::Relay) {
      // A reset makes no event, so giving up this attempt is not taken for a failed connection.
      if (m_peer) enet_peer_reset(m_peer);
      m_peer = nullptr;
      m_path = path;
      UseRelay(now);
      return;
    }
    // Reached only while the match is not connected: a path found at 12000 fails at 17000.
    if (now - m_pathMs >= kConnectWithinMs) {
      Fail(LobbyFailure::Other, "the other side did not connect");
    }
  }

  void UseRelay(std::uint64_t now) {
    m_mode = Mode::Relay;
    if (IsRoomHost()) return;  // the opponent's first datagram brings it
    // A joiner or a spectator speaks first: its connection is up.
    m_joinerLink = std::make_unique<RelayLink>();
    // Id 0 stands for the room's host, the only peer on this side.
    Connected(now, 0);
  }

  // The first connection sets the step and the time taken: started at 1000 and connected at 3500
  // gives 2500 ms. Further ones, such as spectators reaching the host, only add their event.
  void Connected(std::uint64_t now, PeerId id) {
    if (m_step != LobbyStep::Connected) {
      m_step = LobbyStep::Connected;
      m_connectedMs = now - m_startMs;
      const std::string line = std::string("vantrok: network match: connected ") + lobby::PathName(m_path);
      Announce(line.c_str());
      if (m_options.announce) {
        std::fprintf(stderr, "vantrok: lobby: in the room after %llu ms, connected after %llu ms\n",
                     static_cast<unsigned long long>(MsToRoom().value_or(0)),
                     static_cast<unsigned long long>(*m_connectedMs));
      }
    }
    m_ready.push_back({TransportEvent::Kind::Connected, Channel::Reliable, {}, id});
  }

  // --- the relay ---

  void RelaySend(int slot, Channel channel, std::span<const std::uint8_t> data) {
    RelayLink* link = nullptr;
    if (IsRoomHost()) {
      const auto it = m_relayPeers.find(slot);
      if (it != m_relayPeers.end()) link = &it->second;
    } else {
      link = m_joinerLink.get();
    }
    // No link yet, or one already ended: the data is dropped.
    if (!link) return;
    link->Send(channel, data, NowMs());
  }

  void FlushRelay(int slot, RelayLink& link) {
    const std::uint64_t now = NowMs();
    for (const auto& bytes : link.TakeOutgoing()) {
      // Counts only what the client accepted. The bytes reach the socket at the next SendOutgoing.
      if (m_client->Send(bytes, now, slot)) m_relayOut += bytes.size();
    }
  }

  void TakeRelayed(std::uint64_t now) {
    for (lobby::Received& r : m_client->TakeReceived()) {
      // Counted before any filtering, so ignored datagrams are part of the total.
      m_relayIn += r.payload.size();
      // Outside relay mode only spectators speaking to the room's host get through. Relayed data
      // from the opponent is ignored until the mode has turned to Relay.
      if (m_mode != Mode::Relay && !(IsRoomHost() && r.from >= kFirstSpectator)) continue;
      if (!IsRoomHost()) {
        // A joiner or spectator listens to slot 0, the room's host, and to no other member.
        if (r.from != 0 || !m_joinerLink) continue;
        Deliver(*m_joinerLink, r.payload, now, 0);
        continue;
      }
      if (r.from == 0) continue;
      // Turned away before a link is made, so the match gets no event for them.
      if (r.from >= kFirstSpectator && !m_acceptSpectators) {
        ++m_spectatorDatagramsDropped;
        continue;
      }
      auto it = m_relayPeers.find(r.from);
      if (it == m_relayPeers.end()) {
        const auto quiet = m_relayQuietUntil.find(r.from);
        if (quiet != m_relayQuietUntil.end() && now < quiet->second) continue;
        if (r.from == kOpponentSlot && HasEnetOpponent()) continue;  // it is already here by ENet
        // The link and its Connected event come before Deliver, so the match learns of a peer
        // before it gets data from it.
        it = m_relayPeers.emplace(r.from, RelayLink()).first;
        Connected(now, r.from);
      }
      Deliver(it->second, r.payload, now, r.from);
    }
  }

  void Deliver(RelayLink& link, std::span<const std::uint8_t> bytes, std::uint64_t now, PeerId id) {
    link.OnDatagram(bytes, now);
    // Data is queued before the ending is looked at, so what came along with a goodbye still
    // reaches the match.
    for (RelayLink::Delivered& d : link.TakeDelivered()) {
      m_ready.push_back({TransportEvent::Kind::Received, d.channel, std::move(d.data), id});
    }
    if (link.ByeReceived() || link.Broken()) {
      m_ready.push_back({TransportEvent::Kind::Disconnected, Channel::Reliable, {}, id});
      if (IsRoomHost()) {
        // This destroys the object `link` refers to, so neither this method nor its caller may use
        // it afterwards.
        m_relayPeers.erase(static_cast<int>(id));
        if (m_chosen == id) m_chosen.reset();
      } else {
        m_joinerLink.reset();
      }
    }
  }

  // --- ENet ---

  static PeerId IdOf(const ENetPeer* peer) {
    // The pointer field holds the id itself and points to nothing. A null field reads as 0, which
    // means a peer without an id.
    return static_cast<PeerId>(reinterpret_cast<std::uintptr_t>(peer->data));
  }

  ENetPeer* EnetPeerOf(PeerId id) {
    if (!m_host || id == 0) return nullptr;
    for (std::size_t i = 0; i < m_host->peerCount; ++i) {
      ENetPeer* peer = &m_host->peers[i];
      // Only a fully connected peer counts; ENet may still hold the id of one that is leaving.
      if (IdOf(peer) == id && peer->state == ENET_PEER_STATE_CONNECTED) return peer;
    }
    return nullptr;
  }

  bool HasEnetOpponent() { return EnetPeerOf(kOpponentSlot) != nullptr; }

  void SendOn(ENetPeer* peer, Channel channel, std::span<const std::uint8_t> data) {
    const bool reliable = channel == Channel::Reliable;
    // ENet copies the bytes, so the caller's buffer need not outlive the call.
    ENetPacket* packet = enet_packet_create(data.data(), data.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return;
    // A packet that was queued belongs to ENet; after a failed send it is still ours to free.
    if (enet_peer_send(peer, reliable ? 0 : 1, packet) != 0) enet_packet_destroy(packet);
  }

  void Take(const ENetEvent& e) {
    const std::uint64_t now = NowMs();
    switch (e.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        if (!IsRoomHost()) {
          // Only the connection this side dialled counts.
          if (e.peer != m_peer) return;
          m_enetConnected = true;
          KeepQuietPeer(m_peer);
          Connected(now, 0);
          return;
        }
        // The opponent comes from one of the addresses the lobby named or the
        // punch came from (its punch may reach us before ours reaches it);
        // anyone else is a stranger.
        const std::optional<bool> lan = m_client->IsPeerAddress(FromEnet(e.peer->address));
        // There is one opponent at a time: a second connection from its address is a stranger
        // while the first lasts, by ENet or by relay.
        const bool opponent = lan && !HasEnetOpponent() && !m_relayPeers.count(kOpponentSlot);
        // Strangers count up from 100, away from the lobby's slot numbers.
        const PeerId id = opponent ? PeerId{kOpponentSlot} : m_nextStranger++;
        e.peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
        KeepQuietPeer(e.peer);
        if (opponent) {
          // The joiner chose the way: the path is the one it came by.
          m_mode = Mode::Enet;
          m_path = *lan ? lobby::Path::Lan : lobby::Path::Direct;
          Connected(now, id);
        } else {
          // A stranger changes neither step nor path. The match is told of it and can Drop it.
          m_ready.push_back({TransportEvent::Kind::Connected, Channel::Reliable, {}, id});
        }
        return;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        if (!IsRoomHost()) {
          if (e.peer != m_peer) return;
          m_peer = nullptr;
          const bool was = m_enetConnected;
          m_enetConnected = false;
          // Losing a working connection is an event for the match; one that never came up is a
          // failure, and Fail queues the event itself.
          if (was) m_ready.push_back({TransportEvent::Kind::Disconnected, Channel::Reliable, {}, 0});
          else Fail(LobbyFailure::Other, "the other side did not connect");
          return;
        }
        const PeerId id = IdOf(e.peer);
        // ENet reuses its peer slots, so an id left here could pass to the next peer. It is read
        // first because the event below needs it.
        e.peer->data = nullptr;
        if (m_chosen == id) m_chosen.reset();
        if (id != 0) m_ready.push_back({TransportEvent::Kind::Disconnected, Channel::Reliable, {}, id});
        return;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        const PeerId id = IsRoomHost() ? IdOf(e.peer) : 0;
        // A peer without an id was dropped already, so its late packets are discarded.
        const bool known = IsRoomHost() ? id != 0 : (e.peer == m_peer && m_enetConnected);
        if (known) {
          TransportEvent ev;
          ev.kind = TransportEvent::Kind::Received;
          ev.channel = e.channelID == 0 ? Channel::Reliable : Channel::Unreliable;
          // Copied, because the packet is freed just below. That happens for discarded packets
          // too, since a received packet is the receiver's to free.
          ev.data.assign(e.packet->data, e.packet->data + e.packet->dataLength);
          ev.peer = id;
          m_ready.push_back(std::move(ev));
        }
        enet_packet_destroy(e.packet);
        return;
      }
      case ENET_EVENT_TYPE_NONE: return;
    }
  }

  LobbyOptions m_options;
  int m_defaultTtl = 64;
  lobby::RoomCode m_code{};
  std::uint64_t m_startMs = 0;
  ENetHost* m_host = nullptr;
  std::unique_ptr<lobby::LobbyClient> m_client;
  std::unique_ptr<ILookup> m_lookup;  // the lobby's name, while looked up
  std::uint64_t m_lookupGiveUpMs = 0;
  LobbyStep m_step = LobbyStep::AskingLobby;
  LobbyFailure m_failure = LobbyFailure::None;
  std::string m_error;
  Mode m_mode = Mode::None;
  lobby::Path m_path = lobby::Path::None;
  std::uint64_t m_pathMs = 0;
  std::optional<std::uint64_t> m_connectedMs;
  bool m_codeAnnounced = false;
  bool m_closed = false;
  // A joiner's (or spectator's) one connection.
  ENetPeer* m_peer = nullptr;
  bool m_enetConnected = false;
  std::unique_ptr<RelayLink> m_joinerLink;
  // The room's host: relay connections by slot, the one Send goes to.
  std::map<int, RelayLink> m_relayPeers;
  std::map<int, std::uint64_t> m_relayQuietUntil;
  // Empty until Choose is called and again once that peer is gone.
  std::optional<PeerId> m_chosen;
  PeerId m_nextStranger = kFirstStranger;
  bool m_acceptSpectators = false;
  std::uint64_t m_spectatorDatagramsDropped = 0;
  std::uint64_t m_relayOut = 0, m_relayIn = 0;
  std::deque<TransportEvent> m_ready;
};

}  // namespace

std::unique_ptr<LobbyTransport> StartLobbyTransport(const LobbyOptions& options) {
  return std::make_unique<LobbyTransportImpl>(options);
}

bool ParseLobbyAddress(const std::string& text, std::string* host, std::uint16_t* port) {
  if (!ParseHostPort(text, host, port)) return false;
  // Text without a colon names no port, so whatever ParseHostPort stored is replaced by the
  // lobby's default.
  if (text.rfind(':') == std::string::npos) *port = kDefaultLobbyPort;
  return true;
}

// Compares the lobby client's failure texts word for word. A text changed there must be changed
// here too, or the failure falls through to Other.
LobbyFailure LobbyFailureOf(const std::string& why) {
  using lobby::RefuseReason;
  using lobby::RefuseReasonName;
  if (why == RefuseReasonName(RefuseReason::NoSuchRoom)) return LobbyFailure::NoSuchRoom;
  if (why == RefuseReasonName(RefuseReason::RoomFull)) return LobbyFailure::RoomFull;
  if (why == RefuseReasonName(RefuseReason::RateLimited)) return LobbyFailure::RateLimited;
  if (why == RefuseReasonName(RefuseReason::LobbyFull)) return LobbyFailure::LobbyFull;
  if (why == RefuseReasonName(RefuseReason::RoomLocked)) return LobbyFailure::RoomLocked;
  if (why == "the lobby does not answer") return LobbyFailure::Unreachable;
  if (why == "lost the lobby") return LobbyFailure::LostLobby;
  if (why == "the lobby closed the room") return LobbyFailure::RoomClosed;
  // Sent to an address that is no lobby, or round in circles: this lobby
  // cannot be found where it says.
  if (why == "the lobby sent us to an address that is no lobby" || why == "the lobbies sent us round in circles") {
    return LobbyFailure::BadLobby;
  }
  return LobbyFailure::Other;
}

}  // namespace net
