#include "lobby/LobbyClient.h"

#include <algorithm>
#include <utility>

namespace lobby {

namespace {

constexpr std::uint8_t kTagNotice = 0;  // "I use the relay now"
constexpr std::uint8_t kTagData = 1;    // the game's bytes
constexpr std::size_t kMaxCandidates = kMaxLanAddresses + 3;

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

LobbyClient::LobbyClient(const ClientConfig& config)
    : config_(config), lobby_(config.lobby), random_(config.seed ^ 0x5eedf00dull) {}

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
  SendHello(nowMs);
}

void LobbyClient::SendHello(std::uint64_t nowMs) {
  hello_ = Hello{want_, want_ == Want::Create ? RoomCode{} : wantCode_, Mix(random_), config_.lan, resume_};
  cookie_.reset();
  Push(lobby_, hello_);
  nextSendMs_ = nowMs + config_.helloRetryMs;
}

void LobbyClient::SendPoll(std::uint64_t nowMs) {
  lastPollSeq_ = ++pollSeq_;
  lastPollMs_ = nowMs;
  Push(lobby_, Poll{token_, lastPollSeq_});
}

void LobbyClient::Leave(std::uint64_t) {
  if (token_ != 0) Push(lobby_, lobby::Leave{token_});
  token_ = 0;
  state_ = ClientState::Idle;
  path_ = Path::None;
}

void LobbyClient::Push(const Endpoint& to, const Message& m) { out_.push_back({to, Encode(m)}); }

std::vector<Datagram> LobbyClient::TakeOutgoing() { return std::exchange(out_, {}); }
std::vector<Received> LobbyClient::TakeReceived() { return std::exchange(received_, {}); }

void LobbyClient::Fail(const std::string& why) {
  state_ = ClientState::Failed;
  path_ = Path::None;
  failure_ = why;
}

void LobbyClient::AddCandidate(const Endpoint& e, bool lan) {
  if (!e.IsSet() || candidates_.size() >= kMaxCandidates) return;
  for (const Candidate& c : candidates_) {
    if (c.addr == e) return;
  }
  candidates_.push_back({e, lan});
}

void LobbyClient::Connect(Path p, const Endpoint& to, std::uint64_t nowMs) {
  state_ = ClientState::Connected;
  path_ = p;
  peerAddr_ = to;
  if (!connectedMs_) connectedMs_ = nowMs;
  nextSendMs_ = nowMs + config_.keepAliveMs;
  if (p == Path::Relay && slot_ < 2) SendRelayNotice();
}

void LobbyClient::SendRelayNotice() {
  Push(lobby_, Relay{token_, static_cast<std::uint8_t>(peerSlot()), {kTagNotice}});
}

void LobbyClient::OnRoomInfo(const RoomInfo& info, std::uint64_t nowMs) {
  if (state_ == ClientState::Idle || state_ == ClientState::Failed) return;
  if (state_ == ClientState::Hello) {
    if (info.code != wantCode_ && want_ != Want::Create) return;
    if (resume_ != 0 && info.token != resume_) return;
    resume_ = 0;
    token_ = info.token;
    code_ = info.code;
    slot_ = info.slot;
    punchKey_ = info.punchKey;
    roomMs_ = nowMs;
    state_ = ClientState::Waiting;
    candidates_.clear();
    punchAtMs_.reset();
    nextSendMs_ = nowMs + config_.pollMs;
    if (slot_ >= 2) {  // a spectator watches through the relay
      Connect(Path::Relay, lobby_, nowMs);
    }
  } else if (info.token != token_) {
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
    if (r.nonceOrToken != hello_.nonce) return;
    switch (r.reason) {
      case RefuseReason::Redirect:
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
  // From the other side: punches.
  if (slot_ >= 2 || token_ == 0) return true;
  if (const auto* p = std::get_if<Punch>(&m)) {
    if (p->key != punchKey_ || p->from != peerSlot()) return true;
    Push(from, PunchAck{punchKey_, static_cast<std::uint8_t>(slot_), p->seq});
    // Its packets come from here: try this address too (its NAT chose it).
    if (state_ == ClientState::Punching || state_ == ClientState::Waiting) AddCandidate(from, false);
  } else if (const auto* a = std::get_if<PunchAck>(&m)) {
    if (a->key != punchKey_ || a->from != peerSlot()) return true;
    if (state_ == ClientState::Punching || state_ == ClientState::Waiting) {
      bool lan = false;
      for (const Candidate& c : candidates_) {
        if (c.addr == from) lan = c.lan;
      }
      Connect(lan ? Path::Lan : Path::Direct, from, nowMs);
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
        if (cookie_ && nowMs - challengeMs_ < 1500) {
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
      if (nowMs - *punchStartMs_ >= config_.punchWindowMs) return Connect(Path::Relay, lobby_, nowMs);
      if (nowMs >= nextPunchMs_) {
        ++punchSeq_;
        for (const Candidate& c : candidates_) {
          Push(c.addr, Punch{punchKey_, static_cast<std::uint8_t>(slot_), punchSeq_});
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
    out_.push_back({peerAddr_, {payload.begin(), payload.end()}});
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
