#include "lobby/LobbyClient.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <utility>

namespace lobby {

namespace {

constexpr std::uint8_t kTagNotice = 0;  // "I use the relay now"
constexpr std::uint8_t kTagData = 1;    // the game's bytes
constexpr std::size_t kMaxCandidates = kMaxLanAddresses + 4;
constexpr std::size_t kMaxLearned = 3;  // new ports of a named address, from punches

bool InNet(std::uint32_t ip, std::uint32_t net, int prefix) {
  const std::uint32_t mask = prefix <= 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
  return (ip & mask) == (net & mask);
}
bool IsLoopback(std::uint32_t ip) { return (ip >> 24) == 127; }
// Never an address of one host: 0/8, multicast 224/4, reserved 240/4 (with
// the limited broadcast 255.255.255.255).
bool NeverUnicast(std::uint32_t ip) { return (ip >> 24) == 0 || (ip >> 28) >= 0xe; }
// Private and other non-global unicast ranges: 10/8, 100.64/10 (carrier
// NAT), 169.254/16, 172.16/12, 192.0.0/24, 192.168/16, 198.18/15.
constexpr Network kPrivateBlocks[] = {{0x0a000000u, 8},  {0x64400000u, 10}, {0xa9fe0000u, 16}, {0xac100000u, 12},
                                      {0xc0000000u, 24}, {0xc0a80000u, 16}, {0xc6120000u, 15}};
std::optional<Network> PrivateBlock(std::uint32_t ip) {
  for (const Network& b : kPrivateBlocks) {
    if (InNet(ip, b.ip, b.prefix)) return b;
  }
  return std::nullopt;
}
bool IsPrivate(std::uint32_t ip) { return PrivateBlock(ip).has_value(); }

std::uint64_t Mix(std::uint64_t& s) {
  // splitmix64: only for nonces, which need to differ, not to be secret.
  std::uint64_t z = (s += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

}  // namespace

const char* PathName(Path p) {
  switch (p) {
    case Path::None: return "not connected";
    case Path::Lan: return "on the LAN";
    case Path::Direct: return "directly";
    case Path::Relay: return "through the relay";
  }
  return "?";
}

std::vector<Network> LocalNetworks() {
  std::vector<Network> nets;
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return nets;
  for (ifaddrs* i = all; i && nets.size() < 16; i = i->ifa_next) {
    if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    const std::uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    const std::uint32_t mask = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
    nets.push_back({ip, __builtin_popcount(mask)});
  }
  freeifaddrs(all);
  return nets;
}

AddressRules::AddressRules(std::vector<Network> own, const Endpoint& namedLobby) : own_(std::move(own)) {
  // A network wider than a /8 is no LAN of ours.
  std::erase_if(own_, [](const Network& n) { return n.prefix < 8 || n.prefix > 32 || NeverUnicast(n.ip); });
  lobbyLoopback_ = IsLoopback(namedLobby.ip);
  lobbyBlock_ = PrivateBlock(namedLobby.ip);
}

bool AddressRules::InLobbysBlock(std::uint32_t ip) const {
  return lobbyBlock_ && InNet(ip, lobbyBlock_->ip, lobbyBlock_->prefix);
}

bool AddressRules::InOwnNetworks(std::uint32_t ip) const {
  for (const Network& n : own_) {
    if (!InNet(ip, n.ip, n.prefix)) continue;
    // Not the network's own address nor its broadcast.
    const std::uint32_t host = n.prefix >= 31 ? 1 : ip & ~(~std::uint32_t{0} << (32 - n.prefix));
    const std::uint32_t ones = n.prefix >= 31 ? 0 : ~(~std::uint32_t{0} << (32 - n.prefix));
    return host != 0 && host != ones;
  }
  return false;
}

bool AddressRules::Peer(const Endpoint& e) const {
  if (e.port == 0 || NeverUnicast(e.ip)) return false;
  if (IsLoopback(e.ip)) return lobbyLoopback_;
  for (const Network& n : own_) {
    // Inside one of our networks: a host there, not its broadcast.
    if (InNet(e.ip, n.ip, n.prefix)) return InOwnNetworks(e.ip);
  }
  // A lobby the player named on a private network sees the players there.
  return !IsPrivate(e.ip) || InLobbysBlock(e.ip);
}

bool AddressRules::Lan(const Endpoint& e) const {
  return e.port != 0 && !NeverUnicast(e.ip) && !IsLoopback(e.ip) && InOwnNetworks(e.ip);
}

bool AddressRules::Lobby(const Endpoint& e) const {
  if (e.port == 0 || NeverUnicast(e.ip)) return false;
  if (IsLoopback(e.ip)) return lobbyLoopback_;
  if (IsPrivate(e.ip)) return InLobbysBlock(e.ip);
  return true;
}

LobbyClient::LobbyClient(const ClientConfig& config)
    : config_(config),
      rules_(config.networks, config.lobby),
      lobby_(config.lobby),
      random_(config.seed ^ 0x5eedf00dull) {}

void LobbyClient::Create(std::uint64_t nowMs) { Start(Want::Create, RoomCode{}, nowMs); }
void LobbyClient::Join(const RoomCode& code, std::uint64_t nowMs) { Start(Want::Join, code, nowMs); }
void LobbyClient::Spectate(const RoomCode& code, std::uint64_t nowMs) { Start(Want::Spectate, code, nowMs); }

void LobbyClient::Start(Want want, const RoomCode& code, std::uint64_t nowMs, std::uint64_t resume) {
  resume_ = resume;
  want_ = want;
  wantCode_ = code;
  startMs_ = nowMs;
  lastHeardMs_ = nowMs;
  state_ = ClientState::Hello;
  path_ = Path::None;
  failure_.clear();
  roomMs_.reset();
  punchStartMs_.reset();
  connectedMs_.reset();
  lobby_ = config_.lobby;
  redirects_ = 0;
  entry_.reset();
  directAck_.reset();
  SendHello(nowMs);
}

void LobbyClient::SendHello(std::uint64_t nowMs) {
  hello_ = Hello{want_, want_ == Want::Create ? RoomCode{} : wantCode_, Mix(random_), config_.lan, resume_};
  cookie_.reset();
  entry_.reset();
  Push(lobby_, hello_);
  nextSendMs_ = nowMs + config_.helloRetryMs;
}

void LobbyClient::SendPoll(std::uint64_t nowMs) {
  // Random, so that only the lobby, which saw the Poll, can answer it.
  lastPollSeq_ = static_cast<std::uint32_t>(Mix(random_)) | 1u;
  ++pollSeq_;
  pollSeqs_[pollSeqAt_++ % pollSeqs_.size()] = lastPollSeq_;
  lastPollMs_ = nowMs;
  Push(lobby_, Poll{token_, lastPollSeq_});
}

bool LobbyClient::OwnPollSeq(std::uint32_t seq) const {
  return seq != 0 && std::find(pollSeqs_.begin(), pollSeqs_.end(), seq) != pollSeqs_.end();
}

void LobbyClient::VerifyEntry(std::uint64_t nowMs) {
  entrySeq_ = static_cast<std::uint32_t>(Mix(random_)) | 1u;
  Push(lobby_, Poll{entry_->token, entrySeq_});
  lastPollMs_ = nowMs;
  nextSendMs_ = nowMs + config_.helloRetryMs;
}

void LobbyClient::Leave(std::uint64_t) {
  if (token_ != 0) Push(lobby_, lobby::Leave{token_});
  token_ = 0;
  state_ = ClientState::Idle;
  path_ = Path::None;
}

void LobbyClient::Push(const Endpoint& to, const Message& m, std::uint8_t ttl) {
  Outgoing o;
  o.to = to;
  o.bytes = Encode(m);
  o.ttl = ttl;
  out_.push_back(std::move(o));
}

std::vector<Outgoing> LobbyClient::TakeOutgoing() { return std::exchange(out_, {}); }
std::vector<Received> LobbyClient::TakeReceived() { return std::exchange(received_, {}); }

void LobbyClient::Fail(const std::string& why) {
  state_ = ClientState::Failed;
  path_ = Path::None;
  failure_ = why;
}

void LobbyClient::AddCandidate(const Endpoint& e, bool lan, bool learned) {
  if (!e.IsSet() || candidates_.size() >= kMaxCandidates) return;
  if (!(lan ? rules_.Lan(e) : rules_.Peer(e))) return;
  for (const Candidate& c : candidates_) {
    if (c.addr == e) return;
  }
  candidates_.push_back({e, lan, learned});
}

const LobbyClient::Candidate* LobbyClient::Learn(const Endpoint& from) {
  for (const Candidate& c : candidates_) {
    if (c.addr == from) return &c;
  }
  // Another port of an address the lobby named: the other side's NAT gave
  // its punches a port of their own. Any other source is nobody we know.
  const auto named = std::find_if(candidates_.begin(), candidates_.end(),
                                  [&](const Candidate& c) { return !c.learned && c.addr.ip == from.ip; });
  if (named == candidates_.end()) return nullptr;
  const bool lan = named->lan;
  const auto learned = std::count_if(candidates_.begin(), candidates_.end(), [](const Candidate& c) { return c.learned; });
  if (static_cast<std::size_t>(learned) >= kMaxLearned) return nullptr;
  const std::size_t before = candidates_.size();
  AddCandidate(from, lan, true);
  return candidates_.size() > before ? &candidates_.back() : nullptr;
}

void LobbyClient::Connect(Path p, const Endpoint& to, std::uint64_t nowMs) {
  state_ = ClientState::Connected;
  path_ = p;
  peerAddr_ = to;
  directAck_.reset();
  if (!connectedMs_) connectedMs_ = nowMs;
  nextSendMs_ = nowMs + config_.keepAliveMs;
  if (p == Path::Relay && slot_ < 2) SendRelayNotice();
}

// Tells the other player to meet on the relay. If it is not there yet, its own Connect sends a
// notice back; the exchange stops there because this side is already on the relay.
void LobbyClient::SendRelayNotice() {
  Push(lobby_, Relay{token_, static_cast<std::uint8_t>(peerSlot()), {kTagNotice}});
}

void LobbyClient::EnterRoom(const RoomInfo& info, std::uint64_t nowMs) {
  token_ = info.token;
  code_ = info.code;
  slot_ = info.slot;
  punchKey_ = info.punchKey;
  roomMs_ = nowMs;
  state_ = ClientState::Waiting;
  candidates_.clear();
  punchAtMs_.reset();
  punchRounds_ = 0;
  nextSendMs_ = nowMs + config_.pollMs;
  if (slot_ >= 2) {  // a spectator watches through the relay
    Connect(Path::Relay, lobby_, nowMs);
  }
}

void LobbyClient::OnRoomInfo(const RoomInfo& info, std::uint64_t nowMs) {
  if (state_ == ClientState::Idle || state_ == ClientState::Failed) return;
  if (state_ == ClientState::Hello) {
    // Only the answer to our own Confirm (sent once the Challenge carried our
    // nonce) for the room and the kind of slot we asked for...
    if (!cookie_ || info.token == 0) return;
    if (!entry_) {
      const bool slotFits = want_ == Want::Create   ? info.slot == 0
                            : want_ == Want::Join ? info.slot == 1
                                                  : info.slot >= 2;
      if (info.seq != 0 || !slotFits || (want_ != Want::Create && info.code != wantCode_)) return;
      // A hello that named our old slot's token gets that slot back.
      if (resume_ != 0 && info.token != resume_) return;
      // ...and it counts once the lobby answers a Poll with its token and a
      // number only the lobby saw: nobody else knows a token it gave us.
      entry_ = info;
      return VerifyEntry(nowMs);
    }
    if (info.token != entry_->token || info.seq != entrySeq_ || info.slot != entry_->slot ||
        info.code != entry_->code) {
      return;
    }
    entry_.reset();
    resume_ = 0;
    EnterRoom(info, nowMs);
    lastPollSeq_ = info.seq;
  } else if (info.token != token_ || !OwnPollSeq(info.seq)) {
    return;
  }
  if (info.seq != 0 && info.seq == lastPollSeq_) rttMs_ = static_cast<std::uint32_t>(nowMs - lastPollMs_);
  you_ = info.you;
  spectators_ = info.spectators;
  if (slot_ >= 2 || !(info.flags & kPeerPresent)) return;
  if (state_ == ClientState::Waiting && info.punchInMs != kNoPunchYet) {
    AddCandidate(info.peer, false);
    for (int i = 0; i < info.peerLan.count; ++i) AddCandidate(info.peerLan.addr[static_cast<std::size_t>(i)], true);
    // The lobby's moment, less the half round trip this answer took.
    const std::uint64_t lead = info.punchInMs > rttMs_ / 2 ? info.punchInMs - rttMs_ / 2 : 0;
    const std::uint64_t at = nowMs + lead;
    if (!punchAtMs_ || at < *punchAtMs_) punchAtMs_ = at;
  }
}

void LobbyClient::OnRefused(const Refused& r, std::uint64_t nowMs) {
  if (state_ == ClientState::Hello) {
    if (entry_ && r.nonceOrToken == entry_->token && r.reason == RefuseReason::NotMember) {
      // The RoomInfo named a token the lobby never gave: not its answer. The
      // same Confirm again brings the real one (the lobby answers a repeated
      // Confirm with the same room, where a new hello would make another).
      entry_.reset();
      if (!cookie_ || nowMs - challengeMs_ >= 1500) return SendHello(nowMs);
      Push(lobby_, Confirm{hello_, *cookie_});
      nextSendMs_ = nowMs + config_.helloRetryMs;
      return;
    }
    if (r.nonceOrToken != hello_.nonce) return;
    switch (r.reason) {
      case RefuseReason::Redirect:
        if (!rules_.Lobby(r.lobby)) return Fail("the lobby sent us to an address that is no lobby");
        if (++redirects_ > config_.maxRedirects) return Fail("the lobbies sent us round in circles");
        lobby_ = r.lobby;
        return SendHello(nowMs);
      case RefuseReason::HelloExpired:
      case RefuseReason::BadCookie:
        return SendHello(nowMs);
      default:
        return Fail(RefuseReasonName(r.reason));
    }
  }
  // Our address changed (a new NAT mapping): the lobby keeps the slot where
  // it was until a fresh hello from here names its token. A match already
  // connected directly does not need the lobby.
  if (token_ != 0 && r.nonceOrToken == token_ && r.reason == RefuseReason::AddressChanged &&
      !(state_ == ClientState::Connected && path_ != Path::Relay)) {
    return Start(want_, wantCode_, nowMs, token_);
  }
  if (token_ != 0 && r.nonceOrToken == token_ && r.reason == RefuseReason::NotMember &&
      state_ != ClientState::Connected) {
    Fail("the lobby closed the room");
  }
}

bool LobbyClient::OnDatagram(const Endpoint& from, std::span<const std::uint8_t> bytes, std::uint64_t nowMs) {
  if (!LooksLikeLobby(bytes)) return false;
  ParseResult parsed = Parse(bytes);
  if (!parsed.message) return true;  // ours, but broken: dropped
  const Message& m = *parsed.message;
  if (from == lobby_) {
    lastHeardMs_ = nowMs;
    if (const auto* c = std::get_if<Challenge>(&m)) {
      if (state_ == ClientState::Hello && c->nonce == hello_.nonce && !cookie_) {
        cookie_ = c->cookie;
        challengeMs_ = nowMs;
        Push(lobby_, Confirm{hello_, c->cookie});
        nextSendMs_ = nowMs + config_.helloRetryMs;
      }
    } else if (const auto* info = std::get_if<RoomInfo>(&m)) {
      OnRoomInfo(*info, nowMs);
    } else if (const auto* r = std::get_if<Refused>(&m)) {
      OnRefused(*r, nowMs);
    } else if (const auto* rd = std::get_if<Relayed>(&m)) {
      if (token_ == 0 || rd->payload.empty()) return true;
      if (rd->payload[0] == kTagNotice) {
        // The other side could not get through: meet it on the relay.
        if (slot_ < 2 && path_ != Path::Relay) Connect(Path::Relay, lobby_, nowMs);
      } else if (rd->payload[0] == kTagData) {
        received_.push_back({rd->from, {rd->payload.begin() + 1, rd->payload.end()}});
      }
    }
    return true;
  }
  // From the other side: punches, only from its addresses.
  if (slot_ >= 2 || token_ == 0) return true;
  if (const auto* p = std::get_if<Punch>(&m)) {
    if (p->key != punchKey_ || p->from != peerSlot()) return true;
    const std::size_t known = candidates_.size();
    if (!Learn(from)) return true;
    Push(from, PunchAck{punchKey_, static_cast<std::uint8_t>(slot_), p->seq});
    // A port its NAT chose for us: punch it at once, for its answer.
    if (candidates_.size() > known && (state_ == ClientState::Punching || state_ == ClientState::Waiting)) {
      Push(from, Punch{punchKey_, static_cast<std::uint8_t>(slot_), ++punchSeq_});
    }
  } else if (const auto* a = std::get_if<PunchAck>(&m)) {
    if (a->key != punchKey_ || a->from != peerSlot()) return true;
    if (state_ != ClientState::Punching && state_ != ClientState::Waiting) return true;
    const Candidate* c = Learn(from);
    if (!c) return true;
    if (c->lan) return Connect(Path::Lan, from, nowMs), true;
    // A public path: at once when there is no LAN one to wait for (or the
    // other side is on this very machine), else after a moment for a LAN
    // answer.
    const bool lanToWaitFor = std::any_of(candidates_.begin(), candidates_.end(),
                                          [](const Candidate& k) { return k.lan; });
    if (!lanToWaitFor || (from.ip >> 24) == 127) return Connect(Path::Direct, from, nowMs), true;
    if (!directAck_) {
      directAck_ = from;
      directAckMs_ = nowMs;
    }
  }
  return true;
}

void LobbyClient::Update(std::uint64_t nowMs) {
  switch (state_) {
    case ClientState::Idle:
    case ClientState::Failed: return;
    case ClientState::Hello:
      if (nowMs - lastHeardMs_ >= config_.giveUpMs) return Fail("the lobby does not answer");
      if (nowMs >= nextSendMs_) {
        // A cookie is good for 2 s: past that, start the hello again.
        if (entry_ && nowMs - challengeMs_ < 1500) {
          VerifyEntry(nowMs);
        } else if (cookie_ && nowMs - challengeMs_ < 1500) {
          Push(lobby_, Confirm{hello_, *cookie_});
          nextSendMs_ = nowMs + config_.helloRetryMs;
        } else {
          SendHello(nowMs);
        }
      }
      return;
    case ClientState::Waiting:
      if (nowMs - lastHeardMs_ >= config_.giveUpMs) return Fail("lost the lobby");
      if (punchAtMs_ && nowMs >= *punchAtMs_) {
        state_ = ClientState::Punching;
        punchStartMs_ = nowMs;
        nextPunchMs_ = nowMs;
      } else if (nowMs >= nextSendMs_) {
        SendPoll(nowMs);
        nextSendMs_ = nowMs + config_.pollMs;
      }
      if (state_ != ClientState::Punching) return;
      [[fallthrough]];
    case ClientState::Punching:
      if (directAck_ && (nowMs - directAckMs_ >= config_.lanGraceMs || nowMs - *punchStartMs_ >= config_.punchWindowMs)) {
        return Connect(Path::Direct, *directAck_, nowMs);
      }
      if (nowMs - *punchStartMs_ >= config_.punchWindowMs) return Connect(Path::Relay, lobby_, nowMs);
      if (nowMs >= nextPunchMs_) {
        ++punchSeq_;
        // The first rounds to a public address open our own NAT and die
        // before they reach the other side's (see the top of the header).
        const std::uint8_t lowTtl =
            punchRounds_ < config_.lowTtlRounds ? static_cast<std::uint8_t>(config_.firstPunchTtl + punchRounds_) : 0;
        ++punchRounds_;
        for (const Candidate& c : candidates_) {
          Push(c.addr, Punch{punchKey_, static_cast<std::uint8_t>(slot_), punchSeq_}, c.lan || c.learned ? 0 : lowTtl);
        }
        nextPunchMs_ = nowMs + config_.punchEveryMs;
      }
      if (nowMs >= nextSendMs_) {
        SendPoll(nowMs);
        nextSendMs_ = nowMs + config_.pollMs;
      }
      return;
    case ClientState::Connected:
      // Keep the room (and, on the relay, the other side) aware of us.
      if (nowMs >= nextSendMs_) {
        SendPoll(nowMs);
        if (path_ == Path::Relay && slot_ < 2) SendRelayNotice();
        nextSendMs_ = nowMs + config_.keepAliveMs;
      }
      return;
  }
}

bool LobbyClient::Send(std::span<const std::uint8_t> payload, std::uint64_t, int toSlot) {
  if (state_ != ClientState::Connected || payload.size() + 1 > kMaxRelayPayload) return false;
  if (toSlot < 0) toSlot = slot_ >= 2 ? 0 : peerSlot();
  if (toSlot >= kSlotCount || toSlot == slot_) return false;
  if (path_ != Path::Relay && toSlot == peerSlot()) {
    Outgoing o;
    o.to = peerAddr_;
    o.bytes.assign(payload.begin(), payload.end());
    out_.push_back(std::move(o));
    return true;
  }
  std::vector<std::uint8_t> wrapped;
  wrapped.reserve(payload.size() + 1);
  wrapped.push_back(kTagData);
  wrapped.insert(wrapped.end(), payload.begin(), payload.end());
  Push(lobby_, Relay{token_, static_cast<std::uint8_t>(toSlot), std::move(wrapped)});
  return true;
}

std::optional<bool> LobbyClient::IsPeerAddress(const Endpoint& e) const {
  // Checked before the candidates because the address that answered may not be among them.
  if (state_ == ClientState::Connected && path_ != Path::Relay && e == peerAddr_) return path_ == Path::Lan;
  for (const Candidate& c : candidates_) {
    if (c.addr == e) return c.lan;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> LobbyClient::msToRoom() const {
  if (!roomMs_) return std::nullopt;
  return *roomMs_ - startMs_;
}

std::optional<std::uint64_t> LobbyClient::msToConnect() const {
  if (!connectedMs_) return std::nullopt;
  return *connectedMs_ - startMs_;
}

std::string LobbyClient::StatusText() const {
  switch (state_) {
    case ClientState::Idle: return "not in a room";
    case ClientState::Hello: return "asking the lobby";
    case ClientState::Waiting:
      return code_ ? "room " + CodeText(*code_) + ": waiting for the other player" : "waiting";
    case ClientState::Punching: return "reaching the other player directly";
    case ClientState::Connected: return std::string("connected ") + PathName(path_);
    case ClientState::Failed: return "failed: " + failure_;
  }
  return "";
}

}  // namespace lobby
