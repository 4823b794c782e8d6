// A lobby and its clients in one process: datagrams go through a tiny
// network that can block the direct path between two clients (as a
// symmetric NAT would) and counts what each side sent.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lobby/LobbyClient.h"
#include "lobby/LobbyServer.h"

namespace lobbytest {

using namespace lobby;

constexpr Endpoint kLobbyAddr{0xcb007101u, 7780};  // 203.0.113.1

inline Endpoint Addr(std::uint32_t host, std::uint16_t port) {
  return Endpoint{0xc6336400u | host, port};  // 198.51.100.host
}

inline LobbyConfig TestConfig() {
  LobbyConfig c;
  c.key = HashKey{0x0123456789abcdefull, 0xfedcba9876543210ull};
  c.self = kLobbyAddr;
  return c;
}

// One request through the cookie handshake, straight at the server.
struct Entered {
  std::optional<RoomInfo> info;
  std::optional<Refused> refused;
};

inline std::optional<Message> One(LobbyServer& s, const Endpoint& from, const Message& m, std::uint64_t now) {
  std::vector<Datagram> out;
  s.OnDatagram(from, Encode(m), now, out);
  if (out.empty()) return std::nullopt;
  return Parse(out.back().bytes).message;
}

inline Entered Enter(LobbyServer& s, const Endpoint& from, Want want, const RoomCode& code, std::uint64_t now,
                     std::uint64_t nonce = 7) {
  Hello h{want, want == Want::Create ? RoomCode{} : code, nonce, {}};
  std::optional<Message> ch = One(s, from, h, now);
  Entered e;
  if (!ch || !std::holds_alternative<Challenge>(*ch)) return e;
  std::optional<Message> r = One(s, from, Confirm{h, std::get<Challenge>(*ch).cookie}, now);
  if (r && std::holds_alternative<RoomInfo>(*r)) e.info = std::get<RoomInfo>(*r);
  if (r && std::holds_alternative<Refused>(*r)) e.refused = std::get<Refused>(*r);
  return e;
}

// Clients and lobbies on one simulated network, stepped 10 ms at a time.
class SimNet {
 public:
  std::uint64_t now = 1000;
  std::map<Endpoint, LobbyServer*> servers;
  std::map<Endpoint, LobbyClient*> clients;
  // Direct datagrams between these clients are lost (both ways).
  std::function<bool(const Endpoint& from, const Endpoint& to)> blocked = [](const Endpoint&, const Endpoint&) {
    return false;
  };
  std::uint64_t clientToClient = 0;

  void Deliver(const Endpoint& from, const Datagram& d) {
    if (auto s = servers.find(d.to); s != servers.end()) {
      std::vector<Datagram> out;
      s->second->OnDatagram(from, d.bytes, now, out);
      for (const Datagram& o : out) pending_.push_back({d.to, o});
      return;
    }
    if (auto c = clients.find(d.to); c != clients.end()) {
      if (!servers.count(from)) {
        if (blocked(from, d.to)) return;
        ++clientToClient;
      }
      c->second->OnDatagram(from, d.bytes, now);
    }
  }

  void Step(std::uint64_t ms = 10) {
    now += ms;
    for (auto& [addr, s] : servers) s->Tick(now);
    for (auto& [addr, c] : clients) {
      c->Update(now);
      for (const Datagram& d : c->TakeOutgoing()) pending_.push_back({addr, d});
    }
    // Everything sent arrives within the step (answers included).
    for (int round = 0; round < 8 && !pending_.empty(); ++round) {
      auto batch = std::move(pending_);
      pending_.clear();
      for (auto& [from, d] : batch) Deliver(from, d);
      for (auto& [addr, c] : clients) {
        for (const Datagram& d : c->TakeOutgoing()) pending_.push_back({addr, d});
      }
    }
  }

  // Steps until `done` or `limitMs` of simulated time; true when done.
  bool RunUntil(const std::function<bool()>& done, std::uint64_t limitMs) {
    const std::uint64_t end = now + limitMs;
    while (now < end) {
      if (done()) return true;
      Step();
    }
    return done();
  }

 private:
  std::vector<std::pair<Endpoint, Datagram>> pending_;
};

inline ClientConfig ClientAt(std::uint64_t seed, Endpoint lobbyAddr = kLobbyAddr) {
  ClientConfig c;
  c.lobby = lobbyAddr;
  c.seed = seed;
  return c;
}

}  // namespace lobbytest
