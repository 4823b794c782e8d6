#include "lobby/LobbyServer.h"

#include <algorithm>
#include <cstring>

namespace lobby {

namespace {

std::uint64_t AddrKey(const Endpoint& e) { return (static_cast<std::uint64_t>(e.ip) << 16) | e.port; }

// A relay budget starts with one largest datagram, not a second's worth.
constexpr double kRelayStartCredit = kMaxDatagramBytes + kIpUdpHeaderBytes;

const char* SlotName(int slot) { return slot == 0 ? "host" : slot == 1 ? "joiner" : "spectator"; }

}  // namespace

// Six characters of 8 bits use 48 of the 64 bits, so two different codes cannot share a key:
// "ABCDEF" gives 0x414243444546.
std::uint64_t CodeKey(const RoomCode& code) {
  std::uint64_t k = 0;
  for (char c : code) k = (k << 8) | static_cast<std::uint8_t>(c);
  return k;
}

LobbyServer::LobbyServer(const LobbyConfig& config, LogSink log, RoomDirectory* directory)
    : config_(config),
      log_(std::move(log)),
      directory_(directory),
      random_(HashKey{config.key.k1, config.key.k0}),
      guesses_(HashKey{config.key.k0 ^ 0x2f3c5a7d91e4b608ull, config.key.k1}, config.subnetGuessCells,
               config.subnetGuessBurst, config.subnetGuessEveryMs) {
  if (config_.maxWatchedRooms == 0) config_.maxWatchedRooms = std::max<std::size_t>(1, config_.maxRooms / 8);
}

LobbyServer::Member* LobbyServer::Slot(Room& room, int slot) {
  if (slot < 2) return &room.players[static_cast<std::size_t>(slot)];
  if (!room.spectators || slot >= kSlotCount) return nullptr;
  return &(*room.spectators)[static_cast<std::size_t>(slot - 2)];
}

const LobbyServer::Member* LobbyServer::Slot(const Room& room, int slot) {
  return Slot(const_cast<Room&>(room), slot);
}

// Looks at this lobby's own table; the directory is not asked.
bool LobbyServer::HasRoom(const RoomCode& code) const { return rooms_.count(CodeKey(code)) != 0; }

void LobbyServer::Log(const Room& room, const std::string& what) {
  if (log_) log_("lobby: room " + CodeText(room.code) + ": " + what);
}

void LobbyServer::Reply(const Endpoint& to, const Message& m, std::size_t requestBytes,
                        std::vector<Datagram>& out, std::uint32_t fromIp) {
  std::vector<std::uint8_t> bytes = Encode(m);
  // Never more than what came in: an answer that would be larger is not sent.
  if (bytes.size() > requestBytes) return;
  stats_.datagramsOut++;
  stats_.bytesOut += bytes.size();
  const auto ratio = static_cast<std::uint32_t>(bytes.size() * 1000 / std::max<std::size_t>(requestBytes, 1));
  stats_.worstRatioPermille = std::max(stats_.worstRatioPermille, ratio);
  out.push_back({to, std::move(bytes), fromIp});
}

void LobbyServer::OnDatagram(const Endpoint& from, std::span<const std::uint8_t> bytes, std::uint64_t nowMs,
                             std::vector<Datagram>& out, std::uint32_t localIp) {
  local_ = localIp;
  stats_.datagramsIn++;
  stats_.bytesIn += bytes.size();
  if (!from.IsSet()) return;
  ParseResult parsed = Parse(bytes);
  if (!parsed.message) {
    stats_.malformed++;
    return;
  }
  std::visit(
      [&](auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, Hello>) {
          HandleHello(from, m, nowMs, out);
        } else if constexpr (std::is_same_v<T, Confirm>) {
          HandleConfirm(from, m, nowMs, out);
        } else if constexpr (std::is_same_v<T, Poll>) {
          HandlePoll(from, m, nowMs, out);
        } else if constexpr (std::is_same_v<T, Leave>) {
          HandleLeave(from, m, nowMs);
        } else if constexpr (std::is_same_v<T, Relay>) {
          HandleRelay(from, m, nowMs, out);
        } else {
          stats_.unexpected++;
        }
      },
      *parsed.message);
  // A directory that answered inside the call.
  Service(nowMs, out);
}

Cookie LobbyServer::MakeCookie(const Endpoint& from, const Hello& h, std::uint64_t nowMs) const {
  Cookie c;
  c.issuedMs = static_cast<std::uint32_t>(nowMs);
  std::uint8_t buf[4 + 2 + 8 + 4 + 1 + kCodeLength + 8];
  std::size_t n = 0;
  auto put = [&](std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) buf[n++] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(from.ip, 4);
  put(from.port, 2);
  put(h.nonce, 8);
  put(c.issuedMs, 4);
  put(static_cast<std::uint8_t>(h.want), 1);
  for (char ch : h.code) buf[n++] = static_cast<std::uint8_t>(ch);
  put(h.resume, 8);
  c.mac = KeyedHash(config_.key, buf, n);
  return c;
}

void LobbyServer::HandleHello(const Endpoint& from, const Hello& h, std::uint64_t nowMs,
                              std::vector<Datagram>& out) {
  // Stateless: the cookie is all the lobby remembers of a hello.
  Reply(from, Challenge{h.nonce, MakeCookie(from, h, nowMs)}, kRequestBytes, out, local_);
}

// Refills by elapsed time, then needs one whole token. With a burst of 3 and one per 20000 ms,
// three calls at once pass and the fourth fails; 5 s later the bucket holds 0.25 and still fails.
// A failed call takes nothing, and fractions are kept.
bool LobbyServer::Spend(Bucket& b, int burst, std::uint32_t everyMs, int cost, std::uint64_t nowMs) {
  // A time that did not advance skips the refill; the unsigned subtraction would otherwise wrap to
  // a huge credit.
  if (nowMs > b.refillMs) {
    b.tokens = std::min<double>(burst, b.tokens + static_cast<double>(nowMs - b.refillMs) / everyMs);
    b.refillMs = nowMs;
  }
  if (b.tokens < 1.0) return false;
  b.tokens -= cost;  // may go below zero: a wrong code is paid for with waiting
  return true;
}

// Buckets belong to the IP without the port, so clients behind one NAT share them. rates_ and
// rateLru_ hold the same addresses, and each Rate keeps the iterator of its list entry.
LobbyServer::Rate& LobbyServer::RateFor(std::uint32_t ip, std::uint64_t nowMs) {
  auto it = rates_.find(ip);
  if (it != rates_.end()) {
    // splice moves the node to the most recent end without invalidating the stored iterator.
    rateLru_.splice(rateLru_.end(), rateLru_, it->second.lru);
    return it->second;
  }
  // An address pushed out of this table comes back with fresh buckets: the
  // wrong codes are counted per /24 in a table that never forgets.
  if (rates_.size() >= config_.maxAddresses && !rateLru_.empty()) {
    // The map entry goes first because its key is read from the list node that the next line
    // destroys.
    rates_.erase(rateLru_.front());
    rateLru_.pop_front();
  }
  Rate r;
  r.create = {static_cast<double>(config_.createBurst), nowMs};
  r.join = {static_cast<double>(config_.joinBurst), nowMs};
  rateLru_.push_back(ip);
  r.lru = std::prev(rateLru_.end());
  return rates_.emplace(ip, r).first->second;
}

// Zero is what an unused Member holds, so it is not handed out; a token already in use is drawn
// again.
std::uint64_t LobbyServer::NewToken() {
  for (;;) {
    const std::uint64_t t = random_.Next();
    if (t != 0 && tokens_.count(t) == 0) return t;
  }
}

void LobbyServer::UpdateHeld(Room& room) {
  // A room counts while a player is in it. Once both are gone it closes: at
  // the next tick when nobody had joined, 30 s later after a match (a few
  // such rooms an address can leave behind, at one creation every 20 s).
  const bool held = room.players[0].used || room.players[1].used;
  if (held == room.held) return;
  room.held = held;
  if (held) {
    held_.Add(room.creatorIp);
  } else {
    held_.Remove(room.creatorIp);
  }
}

void LobbyServer::Place(Room& room, std::uint64_t key, int slot, const Endpoint& from, const Hello& h,
                        std::uint64_t nowMs) {
  // An address is in one room at a time: a new request replaces the old one.
  if (auto old = byAddr_.find(AddrKey(from)); old != byAddr_.end()) {
    const MemberRef ref = tokens_.at(old->second);
    RemoveMember(rooms_.at(ref.room), ref.slot, "left (started over)", nowMs);
  }
  if (slot >= 2 && !room.spectators) {
    room.spectators = std::make_unique<std::array<Member, kSlotCount - 2>>();
    ++watchedRooms_;
  }
  Member& m = *Slot(room, slot);
  m = Member{};
  m.used = true;
  m.addr = from;
  m.local = local_;
  m.token = NewToken();
  m.nonce = h.nonce;
  m.lan = h.lan;
  m.lastSeenMs = nowMs;
  m.relay = TokenBucket{kRelayStartCredit, nowMs};
  tokens_[m.token] = MemberRef{key, slot};
  byAddr_[AddrKey(from)] = m.token;
  if (slot < 2) room.emptySinceMs.reset();
  UpdateHeld(room);
  PushTimer(Timer{nowMs + config_.memberSilenceMs + 1, key, room.id, m.token, TimerKind::MemberSilent,
                     static_cast<std::uint8_t>(slot)});
}

void LobbyServer::Refuse(const Endpoint& to, RefuseReason why, std::uint64_t nonce, Endpoint lobbyAddr,
                         std::vector<Datagram>& out) {
  stats_.refused++;
  if (why == RefuseReason::RateLimited) stats_.rateLimited++;
  Reply(to, Refused{why, nonce, lobbyAddr}, kRequestBytes, out, local_);
}

bool LobbyServer::OverHeldCap(std::uint32_t ip) const {
  return held_.ByAddress(ip) >= config_.maxRoomsPerAddress || held_.BySubnet(ip) >= config_.maxRoomsPerSubnet;
}

std::uint64_t LobbyServer::BeginWait(const Endpoint& from, const Hello& h, std::uint64_t nowMs) {
  const std::uint64_t id = nextWait_++;
  Wait& w = waits_[id];
  w.from = from;
  w.local = local_;
  w.hello = h;
  w.deadlineMs = nowMs + config_.directoryWaitMs;
  waitByAddr_[AddrKey(from)] = id;
  waitDeadlines_.emplace_back(w.deadlineMs, id);
  return id;
}

void LobbyServer::HandleConfirm(const Endpoint& from, const Confirm& c, std::uint64_t nowMs,
                                std::vector<Datagram>& out) {
  const Hello& h = c.hello;
  auto refuse = [&](RefuseReason why) { Refuse(from, why, h.nonce, {}, out); };
  if (MakeCookie(from, h, c.cookie.issuedMs).mac != c.cookie.mac) return refuse(RefuseReason::BadCookie);
  const std::uint32_t age = static_cast<std::uint32_t>(nowMs) - c.cookie.issuedMs;
  if (age > config_.helloTimeoutMs) return refuse(RefuseReason::HelloExpired);

  // A Confirm sent again (its RoomInfo was lost): the same answer, free.
  if (auto it = byAddr_.find(AddrKey(from)); it != byAddr_.end()) {
    const MemberRef ref = tokens_.at(it->second);
    Room& room = rooms_.at(ref.room);
    Member& m = *Slot(room, ref.slot);
    if (m.nonce == h.nonce) {
      m.lastSeenMs = nowMs;
      return Reply(from, InfoFor(room, ref.slot, nowMs, 0), kRequestBytes, out, local_);
    }
  }
  if (h.resume != 0) return Resume(from, h, nowMs, out);
  // Sent again while it waits for the directory: its answer is on the way.
  // Another request from the same address that passes the rate limit takes
  // the waiting one's place.
  std::optional<std::uint64_t> replaced;
  if (auto w = waitByAddr_.find(AddrKey(from)); w != waitByAddr_.end()) {
    if (waits_.at(w->second).hello == h) return;
    replaced = w->second;
  }

  Rate& rate = RateFor(from.ip, nowMs);
  if (h.want == Want::Create) {
    if (!Spend(rate.create, config_.createBurst, config_.createEveryMs, 1, nowMs)) {
      return refuse(RefuseReason::RateLimited);
    }
    if (OverHeldCap(from.ip)) {
      stats_.heldCapRefusals++;
      return refuse(RefuseReason::RateLimited);
    }
    if (replaced) EndWait(*replaced);
    if (rooms_.size() >= config_.maxRooms) return refuse(RefuseReason::LobbyFull);
    std::optional<RoomCode> code = FreeCode();
    if (!code) return refuse(RefuseReason::LobbyFull);
    // Without a directory, or with too many requests waiting for it, the
    // code is unique here and the room is made at once.
    if (!directory_ || waitDeadlines_.size() >= config_.maxDirectoryWaits) {
      OpenRoom(from, h, *code, nowMs, out);
      return;
    }
    const std::uint64_t id = BeginWait(from, h, nowMs);
    Wait& w = waits_.at(id);
    w.code = *code;
    return AskClaim(id, w);
  }

  // Join or spectate. Right codes and wrong ones pass the same limits, so
  // that a refusal never tells a guesser which it was.
  if (!Spend(rate.join, config_.joinBurst, config_.joinEveryMs, 1, nowMs) || !guesses_.MayGuess(from.ip, nowMs)) {
    return refuse(RefuseReason::RateLimited);
  }
  if (replaced) EndWait(*replaced);
  if (rooms_.count(CodeKey(h.code)) == 0 && directory_ && waitDeadlines_.size() < config_.maxDirectoryWaits) {
    // Perhaps another lobby's room: ask the directory, answer when it does.
    // A wrong code is paid for now, by the address and its /24 (a request
    // given up before the answer pays too), and given back when the room is
    // found.
    rate.join.tokens -= config_.wrongCodeCost;
    guesses_.Wrong(from.ip, nowMs);
    const std::uint64_t id = BeginWait(from, h, nowMs);
    directory_->Find(h.code, [inbox = inbox_, id](DirectoryAnswer a, Endpoint home) {
      inbox->replies.push_back({id, a, home, {}});
    });
    return;
  }
  EnterRoom(from, h, nowMs, out);
}

std::optional<RoomCode> LobbyServer::FreeCode() {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const RoomCode candidate = CodeFromRandom(random_.Next());
    if (rooms_.count(CodeKey(candidate)) == 0) return candidate;
  }
  return std::nullopt;
}

void LobbyServer::AskClaim(std::uint64_t id, Wait& w) {
  w.attempts++;
  directory_->Claim(w.code, config_.self, [inbox = inbox_, id, code = w.code](DirectoryAnswer a) {
    inbox->replies.push_back({id, a, {}, code});
  });
}

void LobbyServer::EndWait(std::uint64_t id) {
  auto it = waits_.find(id);
  if (it == waits_.end()) return;
  if (auto a = waitByAddr_.find(AddrKey(it->second.from)); a != waitByAddr_.end() && a->second == id) {
    waitByAddr_.erase(a);
  }
  waits_.erase(it);
}

bool LobbyServer::OpenRoom(const Endpoint& from, const Hello& h, const RoomCode& code, std::uint64_t nowMs,
                           std::vector<Datagram>& out, bool listed) {
  if (rooms_.size() >= config_.maxRooms) {
    Refuse(from, RefuseReason::LobbyFull, h.nonce, {}, out);
    return false;
  }
  // Checked again: rooms made while this request waited count too.
  if (OverHeldCap(from.ip)) {
    stats_.heldCapRefusals++;
    Refuse(from, RefuseReason::RateLimited, h.nonce, {}, out);
    return false;
  }
  const std::uint64_t key = CodeKey(code);
  Room& room = rooms_[key];
  room.code = code;
  room.id = nextRoomId_++;
  room.listed = listed;
  room.createdMs = nowMs;
  room.creatorIp = from.ip;
  room.punchKey = random_.Next();
  room.lastPublishedMs = nowMs;
  room.prefixBase = prefixGuesses_.Count(code);
  room.playersRelay = TokenBucket{kRelayStartCredit, nowMs};
  PushTimer(Timer{nowMs + config_.unmatchedRoomMs, key, room.id, 0, TimerKind::RoomUnmatched, 0});
  if (directory_) {
    // A listed room is refreshed there; one made while the directory was
    // down is claimed again now and then until it is listed.
    PushTimer(listed ? Timer{nowMs + config_.directoryRefreshMs, key, room.id, 0, TimerKind::DirectoryRefresh, 0}
                     : Timer{nowMs + config_.directoryRelistMs, key, room.id, 0, TimerKind::DirectoryRelist, 0});
  }
  Place(room, key, 0, from, h, nowMs);
  stats_.roomsCreated++;
  stats_.peakRooms = std::max(stats_.peakRooms, rooms_.size());
  Log(room, "created by " + EndpointText(from));
  Reply(from, InfoFor(room, 0, nowMs, 0), kRequestBytes, out, local_);
  return true;
}

void LobbyServer::NoSuchRoom(const Endpoint& from, const Hello& h, std::uint64_t nowMs, std::vector<Datagram>& out,
                             bool paid) {
  if (!paid) {
    RateFor(from.ip, nowMs).join.tokens -= config_.wrongCodeCost;
    guesses_.Wrong(from.ip, nowMs);
  }
  prefixGuesses_.Wrong(h.code);
  stats_.wrongCodes++;
  Refuse(from, RefuseReason::NoSuchRoom, h.nonce, {}, out);
}

void LobbyServer::OnDirectoryReply(const DirectoryReply& r, std::uint64_t nowMs, std::vector<Datagram>& out) {
  auto it = waits_.find(r.wait);
  if (it == waits_.end()) {
    // Answered already (or given up for a newer request): a code
    // claimed for no room here goes back; one for a room made meanwhile
    // (at the deadline, or while the directory was down) is the room's now.
    if (r.claimed && r.answer == DirectoryAnswer::Yes) {
      if (auto room = rooms_.find(CodeKey(*r.claimed)); room != rooms_.end()) {
        Room& listed = room->second;
        if (!listed.listed) {
          listed.listed = true;
          listed.lastPublishedMs = nowMs;
          PushTimer(Timer{nowMs + config_.directoryRefreshMs, room->first, listed.id, 0, TimerKind::DirectoryRefresh,
                          0});
        }
      } else if (directory_) {
        directory_->Release(*r.claimed);
      }
    }
    return;
  }
  Wait& w = it->second;
  const Endpoint from = w.from;
  const Hello h = w.hello;
  // The answer leaves from the address the request came to.
  local_ = w.local;
  if (h.want == Want::Create) {
    if (r.answer == DirectoryAnswer::No) {
      // Another lobby holds the code: claim another one.
      std::optional<RoomCode> code = w.attempts < 8 ? FreeCode() : std::nullopt;
      if (!code) {
        EndWait(r.wait);
        return Refuse(from, RefuseReason::LobbyFull, h.nonce, {}, out);
      }
      w.code = *code;
      return AskClaim(r.wait, w);
    }
    // Claimed, or the directory is down or late: the code is unique here
    // (unless a room of this lobby took it meanwhile).
    std::optional<RoomCode> code = w.code;
    bool listed = r.answer == DirectoryAnswer::Yes;
    if (rooms_.count(CodeKey(*code)) != 0) {
      code = FreeCode();
      listed = false;
    }
    EndWait(r.wait);
    if (!code) return Refuse(from, RefuseReason::LobbyFull, h.nonce, {}, out);
    // A code claimed for a room not made goes back.
    if (!OpenRoom(from, h, *code, nowMs, out, listed) && listed && directory_) directory_->Release(*code);
    return;
  }
  EndWait(r.wait);
  const bool here = rooms_.count(CodeKey(h.code)) != 0;
  const bool elsewhere = !here && r.answer == DirectoryAnswer::Yes && r.home.IsSet() && r.home != config_.self;
  if (here || elsewhere) {
    Rate& rate = RateFor(from.ip, nowMs);
    rate.join.tokens = std::min<double>(config_.joinBurst, rate.join.tokens + config_.wrongCodeCost);
    guesses_.Refund(from.ip, nowMs);
  }
  if (elsewhere) return Refuse(from, RefuseReason::Redirect, h.nonce, r.home, out);
  if (!here) return NoSuchRoom(from, h, nowMs, out, /*paid=*/true);
  EnterRoom(from, h, nowMs, out);
}

void LobbyServer::Service(std::uint64_t nowMs, std::vector<Datagram>& out) {
  // An answer may ask the directory again (a claim of another code), and a
  // directory may answer inside the call: until nothing is left.
  while (!inbox_->replies.empty()) {
    std::vector<DirectoryReply> replies;
    replies.swap(inbox_->replies);
    for (const DirectoryReply& r : replies) OnDirectoryReply(r, nowMs, out);
  }
  // Past their deadline: answered from the lobby's own rooms.
  while (!waitDeadlines_.empty() && waitDeadlines_.front().first <= nowMs) {
    const std::uint64_t id = waitDeadlines_.front().second;
    waitDeadlines_.pop_front();
    if (waits_.count(id) != 0) OnDirectoryReply({id, DirectoryAnswer::Unavailable, {}, {}}, nowMs, out);
  }
}

void LobbyServer::EnterRoom(const Endpoint& from, const Hello& h, std::uint64_t nowMs,
                            std::vector<Datagram>& out) {
  const std::uint64_t key = CodeKey(h.code);
  auto it = rooms_.find(key);
  if (it == rooms_.end()) return NoSuchRoom(from, h, nowMs, out);
  Room& room = it->second;
  if (prefixGuesses_.Count(room.code) - room.prefixBase >= config_.roomGuessLimit) {
    stats_.lockedRefusals++;
    return Refuse(from, RefuseReason::RoomLocked, h.nonce, {}, out);
  }
  // The same address starting over in this room gives up its old slot first.
  if (auto old = byAddr_.find(AddrKey(from)); old != byAddr_.end() && tokens_.at(old->second).room == key) {
    RemoveMember(room, tokens_.at(old->second).slot, "left (started over)", nowMs);
  }
  int slot = -1;
  if (h.want == Want::Join) {
    if (!room.players[1].used) slot = 1;
  } else if (room.spectators || watchedRooms_ < config_.maxWatchedRooms) {
    for (int s = 2; s < kSlotCount && slot < 0; ++s) {
      const Member* m = Slot(room, s);
      if (!m || !m->used) slot = s;
    }
  }
  if (slot < 0) return Refuse(from, RefuseReason::RoomFull, h.nonce, {}, out);
  Place(room, key, slot, from, h, nowMs);
  if (slot == 1) {
    // Joining one's own room (from the creator's address) is no match: it
    // would keep the room past its 10 minutes.
    if (from.ip != room.creatorIp) room.matched = true;
    if (room.players[0].used) room.punchAtMs = nowMs + config_.punchLeadMs;
    Log(room, EndpointText(from) + " joined, hole punch in " + std::to_string(config_.punchLeadMs) + " ms");
  } else {
    Log(room, "spectator " + std::to_string(slot - 1) + " (" + EndpointText(from) + ") joined");
  }
  Reply(from, InfoFor(room, slot, nowMs, 0), kRequestBytes, out, local_);
}

void LobbyServer::Resume(const Endpoint& from, const Hello& h, std::uint64_t nowMs, std::vector<Datagram>& out) {
  // The cookie proved `from`; the token proves the slot. Only the slot's own
  // kind of request, naming its own room, brings it here.
  auto it = tokens_.find(h.resume);
  Room* room = it == tokens_.end() ? nullptr : &rooms_.at(it->second.room);
  const int slot = room ? it->second.slot : -1;
  const bool fits = room && (slot == 0 ? h.want == Want::Create
                                       : (h.want == (slot == 1 ? Want::Join : Want::Spectate) && h.code == room->code));
  if (!fits) {
    stats_.refused++;
    return Reply(from, Refused{RefuseReason::NotMember, h.nonce, {}}, kRequestBytes, out, local_);
  }
  Member& m = *Slot(*room, slot);
  if (auto other = byAddr_.find(AddrKey(from)); other != byAddr_.end() && other->second != m.token) {
    const MemberRef old = tokens_.at(other->second);
    RemoveMember(rooms_.at(old.room), old.slot, "left (address reused)", nowMs);
  }
  if (m.addr != from) {
    Log(*room, std::string(SlotName(slot)) + " moved from " + EndpointText(m.addr) + " to " + EndpointText(from));
  }
  byAddr_.erase(AddrKey(m.addr));
  m.addr = from;
  m.local = local_;
  m.nonce = h.nonce;
  m.lan = h.lan;
  m.lastSeenMs = nowMs;
  byAddr_[AddrKey(from)] = m.token;
  Reply(from, InfoFor(*room, slot, nowMs, 0), kRequestBytes, out, local_);
}

RoomInfo LobbyServer::InfoFor(const Room& room, int slot, std::uint64_t nowMs, std::uint32_t seq) const {
  const Member& me = *Slot(room, slot);
  RoomInfo info;
  info.token = me.token;
  info.code = room.code;
  info.slot = static_cast<std::uint8_t>(slot);
  info.you = me.addr;
  info.punchKey = slot < 2 ? room.punchKey : 0;
  info.seq = seq;
  const int other = slot == 0 ? 1 : 0;
  const Member& peer = room.players[static_cast<std::size_t>(other)];
  if (peer.used) {
    info.flags |= kPeerPresent;
    info.peer = peer.addr;
    info.peerLan = peer.lan;
  }
  if (slot < 2 && peer.used && room.punchAtMs) {
    const std::uint64_t at = *room.punchAtMs;
    info.punchInMs = static_cast<std::uint16_t>(at > nowMs ? std::min<std::uint64_t>(at - nowMs, 60000) : 0);
  }
  for (int s = 2; s < kSlotCount; ++s) {
    const Member* m = Slot(room, s);
    if (m && m->used) info.spectators |= static_cast<std::uint16_t>(1u << s);
  }
  return info;
}

void LobbyServer::HandlePoll(const Endpoint& from, const Poll& p, std::uint64_t nowMs,
                             std::vector<Datagram>& out) {
  auto it = tokens_.find(p.token);
  if (it == tokens_.end()) {
    stats_.refused++;
    return Reply(from, Refused{RefuseReason::NotMember, p.token, {}}, kRequestBytes, out, local_);
  }
  const MemberRef ref = it->second;
  Room& room = rooms_.at(ref.room);
  Member& m = *Slot(room, ref.slot);
  if (m.addr != from) {
    // A token from elsewhere never moves the slot (the source may be forged):
    // a member whose NAT gave it a new address comes back through a hello.
    stats_.addressChanged++;
    stats_.refused++;
    return Reply(from, Refused{RefuseReason::AddressChanged, p.token, {}}, kRequestBytes, out, local_);
  }
  m.lastSeenMs = nowMs;
  m.local = local_;
  Reply(from, InfoFor(room, ref.slot, nowMs, p.seq), kRequestBytes, out, local_);
}

void LobbyServer::HandleLeave(const Endpoint& from, const Leave& l, std::uint64_t nowMs) {
  auto it = tokens_.find(l.token);
  if (it == tokens_.end()) return;
  const MemberRef ref = it->second;
  Room& room = rooms_.at(ref.room);
  if (Slot(room, ref.slot)->addr != from) {
    stats_.addressChanged++;
    return;
  }
  RemoveMember(room, ref.slot, "left", nowMs);
}

void LobbyServer::HandleRelay(const Endpoint& from, const Relay& r, std::uint64_t nowMs,
                              std::vector<Datagram>& out) {
  auto it = tokens_.find(r.token);
  if (it == tokens_.end()) {
    stats_.unexpected++;
    return;
  }
  const MemberRef ref = it->second;
  Room& room = rooms_.at(ref.room);
  Member& sender = *Slot(room, ref.slot);
  if (sender.addr != from) {
    stats_.addressChanged++;
    return;
  }
  // Only inside the room, spectators only to players.
  if (r.to == ref.slot || (ref.slot >= 2 && r.to >= 2)) {
    stats_.unexpected++;
    return;
  }
  const Member* target = Slot(room, r.to);
  if (!target || !target->used) {
    stats_.unexpected++;
    return;
  }
  sender.lastSeenMs = nowMs;
  sender.local = local_;
  // The whole datagram as it came, headers included. The players share the
  // room's budget; a spectator spends its own, even towards the host.
  const std::size_t requestBytes = kHeaderBytes + 8 + 1 + r.payload.size();
  const double cost = static_cast<double>(requestBytes + kIpUdpHeaderBytes);
  const bool player = ref.slot < 2;
  TokenBucket& budget = player ? room.playersRelay : sender.relay;
  const double rate = player ? config_.relayBytesPerSecond : config_.spectatorRelayBytesPerSecond;
  if (!budget.Take(cost, rate, rate, nowMs)) {
    stats_.relayOverBudget++;
    return;
  }
  if (!room.relayLogged) {
    room.relayLogged = true;
    Log(room, "relay in use (" + std::string(SlotName(ref.slot)) + " to " + SlotName(r.to) + ")");
  }
  stats_.relayedBytes += r.payload.size();
  Reply(target->addr, Relayed{static_cast<std::uint8_t>(ref.slot), r.payload}, requestBytes, out, target->local);
}

std::uint64_t LobbyServer::EmptyLinger(const Room& room) const { return room.matched ? config_.emptyRoomMs : 0; }

void LobbyServer::RemoveMember(Room& room, int slot, const char* why, std::uint64_t nowMs) {
  Member* mp = Slot(room, slot);
  if (!mp || !mp->used) return;
  Member& m = *mp;
  Log(room, std::string(slot < 2 ? SlotName(slot) : "spectator") +
                (slot >= 2 ? " " + std::to_string(slot - 1) : std::string()) + " " + EndpointText(m.addr) + " " +
                why);
  tokens_.erase(m.token);
  if (auto it = byAddr_.find(AddrKey(m.addr)); it != byAddr_.end() && it->second == m.token) byAddr_.erase(it);
  m = Member{};
  if (slot == 1) room.punchAtMs.reset();
  if (!room.players[0].used && !room.players[1].used && !room.emptySinceMs) {
    room.emptySinceMs = nowMs;
    PushTimer(Timer{nowMs + EmptyLinger(room), CodeKey(room.code), room.id, 0, TimerKind::RoomEmpty, 0});
  }
  UpdateHeld(room);
}

void LobbyServer::CloseRoom(std::uint64_t key, const char* why) {
  auto it = rooms_.find(key);
  if (it == rooms_.end()) return;
  Room& room = it->second;
  for (int s = 0; s < kSlotCount; ++s) {
    const Member* m = Slot(room, s);
    if (!m || !m->used) continue;
    tokens_.erase(m->token);
    if (auto a = byAddr_.find(AddrKey(m->addr)); a != byAddr_.end() && a->second == m->token) byAddr_.erase(a);
  }
  if (room.held) held_.Remove(room.creatorIp);
  if (room.spectators) --watchedRooms_;
  Log(room, std::string("closed (") + why + ")");
  // Only a code the directory gave this lobby: one made here while it was
  // down may be another lobby's there.
  if (directory_ && room.listed) directory_->Release(room.code);
  stats_.roomsClosed++;
  rooms_.erase(it);
}

void LobbyServer::Expire(const Timer& t, std::uint64_t nowMs) {
  auto it = rooms_.find(t.room);
  if (it == rooms_.end() || it->second.id != t.id) return;  // closed since
  Room& room = it->second;
  switch (t.kind) {
    case TimerKind::MemberSilent: {
      Member* m = Slot(room, t.slot);
      if (!m || !m->used || m->token != t.token) return;  // gone, or someone else's slot now
      if (nowMs - std::min(nowMs, m->lastSeenMs) > config_.memberSilenceMs) {
        RemoveMember(room, t.slot, "went silent", nowMs);
      } else {
        Timer again = t;
        again.atMs = m->lastSeenMs + config_.memberSilenceMs + 1;
        PushTimer(again);
      }
      return;
    }
    case TimerKind::RoomUnmatched:
      if (!room.matched) CloseRoom(t.room, "no match in 10 minutes");
      return;
    case TimerKind::RoomEmpty:
      // Only the timer of the room's latest emptying counts.
      if (room.emptySinceMs && *room.emptySinceMs + EmptyLinger(room) == t.atMs) {
        CloseRoom(t.room, room.matched ? "both players gone for 30 s" : "its host left before anyone joined");
      }
      return;
    case TimerKind::DirectoryRefresh:
      if (directory_ && room.listed) {
        directory_->Refresh(room.code, config_.self);
        room.lastPublishedMs = nowMs;
        Timer again = t;
        again.atMs = nowMs + config_.directoryRefreshMs;
        PushTimer(again);
      }
      return;
    case TimerKind::DirectoryRelist:
      // Made while the directory was down: claimed now and then until it
      // is listed (or found to be another lobby's there). The claim's answer
      // lists it (OnDirectoryReply), and its refreshes start then.
      if (directory_ && !room.listed) {
        room.lastPublishedMs = nowMs;
        directory_->Claim(room.code, config_.self, [inbox = inbox_, code = room.code](DirectoryAnswer a) {
          inbox->replies.push_back({0, a, {}, code});
        });
        Timer again = t;
        again.atMs = nowMs + config_.directoryRelistMs;
        PushTimer(again);
      }
      return;
  }
}

void LobbyServer::Tick(std::uint64_t nowMs) {
  while (timers_.Due(nowMs)) Expire(timers_.Pop(), nowMs);
}

bool LobbyServer::Live(const Timer& t) const {
  auto it = rooms_.find(t.room);
  if (it == rooms_.end() || it->second.id != t.id) return false;
  const Room& room = it->second;
  switch (t.kind) {
    case TimerKind::MemberSilent: {
      const Member* m = Slot(room, t.slot);
      return m && m->used && m->token == t.token;
    }
    case TimerKind::RoomUnmatched: return !room.matched;
    case TimerKind::RoomEmpty: return room.emptySinceMs && *room.emptySinceMs + EmptyLinger(room) == t.atMs;
    case TimerKind::DirectoryRefresh: return directory_ != nullptr && room.listed;
    case TimerKind::DirectoryRelist: return directory_ != nullptr && !room.listed;
  }
  return false;
}

void LobbyServer::PushTimer(const Timer& t) {
  // The live timers are at most one per member and three per room.
  if (timers_.size() >= TimerLimit(tokens_.size(), rooms_.size())) {
    timers_.Compact([this](const Timer& x) { return Live(x); });
  }
  timers_.Push(t);
}

std::size_t LobbyServer::TimerLimit(std::size_t members, std::size_t rooms) {
  return 2 * (members + 3 * rooms) + 64;
}

namespace {
constexpr std::size_t kNode = 32;  // a hash node's own overhead, and the bucket
}

// A request waiting for the directory: its entry, its address's, its
// deadline's (counted from the deadlines, which outlast a request replaced).
const std::size_t LobbyServer::kWaitBytes = sizeof(Wait) + sizeof(std::uint64_t) + kNode +
                                            2 * sizeof(std::uint64_t) + kNode + 2 * sizeof(std::uint64_t);

std::size_t LobbyServer::ApproxMemoryBytes() const {
  return rooms_.size() * (sizeof(Room) + sizeof(std::uint64_t) + kNode) +
         watchedRooms_ * sizeof(std::array<Member, kSlotCount - 2>) +
         tokens_.size() * (sizeof(MemberRef) + sizeof(std::uint64_t) + kNode) +
         byAddr_.size() * (2 * sizeof(std::uint64_t) + kNode) +
         rates_.size() * (sizeof(Rate) + sizeof(std::uint32_t) + kNode + 3 * sizeof(void*)) +
         held_.entries() * (2 * sizeof(std::uint32_t) + kNode) + timers_.size() * sizeof(Timer) +
         guesses_.MemoryBytes() + prefixGuesses_.MemoryBytes() + waitDeadlines_.size() * kWaitBytes;
}

std::size_t LobbyServer::MemoryBound(const LobbyConfig& c) {
  const std::size_t watched = c.maxWatchedRooms ? std::min(c.maxWatchedRooms, c.maxRooms)
                                                : std::max<std::size_t>(1, c.maxRooms / 8);
  const std::size_t members = c.maxRooms * 2 + watched * kMaxSpectators;
  // Timers: within twice one per member and three per room (ExpiryQueue).
  const std::size_t timers = TimerLimit(members, c.maxRooms) + 1;
  return c.maxRooms * (sizeof(Room) + sizeof(std::uint64_t) + kNode) +
         watched * sizeof(std::array<Member, kSlotCount - 2>) +
         members * (sizeof(MemberRef) + sizeof(std::uint64_t) + kNode) +
         members * (2 * sizeof(std::uint64_t) + kNode) +
         c.maxAddresses * (sizeof(Rate) + sizeof(std::uint32_t) + kNode + 3 * sizeof(void*)) +
         2 * c.maxRooms * (2 * sizeof(std::uint32_t) + kNode) + timers * sizeof(Timer) +
         SubnetGuessTable::MemoryBytesFor(std::max<std::size_t>(c.subnetGuessCells, 1)) +
         kPrefixCount * sizeof(std::uint32_t) + c.maxDirectoryWaits * kWaitBytes;
}

}  // namespace lobby
