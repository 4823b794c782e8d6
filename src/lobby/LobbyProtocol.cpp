/*
 * Turns lobby messages into datagrams and back, and converts room codes and addresses between text
 * and their stored form. Encode picks a layout by the message's type and appends fields through a
 * Writer. Parse checks header and size first, then pulls the same fields in the same order through
 * a Reader, whose first error decides the result. The two sides share no table of fields, so a
 * layout change has to be made in the write sequence, the read sequence and FixedSize together.
 * Nothing is kept between calls.
 */
#include "lobby/LobbyProtocol.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <type_traits>

namespace lobby {

// ---- room codes -------------------------------------------------------------

bool IsValidCode(const RoomCode& code) {
  // An all-zero code fails here, which lets ReadHello tell "no code" from a real one.
  return std::all_of(code.begin(), code.end(),
                     [](char c) { return c != 0 && kCodeAlphabet.find(c) != std::string_view::npos; });
}

// Keeps the accepted characters in typed order, so "ab-c 234" gives ABC234. Look-alikes such as O
// or 0 are refused, not mapped to another character.
std::optional<RoomCode> NormalizeCode(std::string_view typed) {
  RoomCode code{};
  std::size_t n = 0;
  for (char c : typed) {
    if (c == ' ' || c == '-' || c == '\t') continue;
    // Upper-casing has to come before the lookup, because the alphabet holds capitals only.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // The length test stands before the store below: a seventh character returns here instead of
    // being written past the array.
    if (n == kCodeLength || kCodeAlphabet.find(c) == std::string_view::npos) return std::nullopt;
    code[n++] = c;
  }
  if (n != kCodeLength) return std::nullopt;
  return code;
}

std::string CodeText(const RoomCode& code) { return std::string(code.begin(), code.end()); }

// Reads the bits as a base-31 number, lowest digit first. 0 gives AAAAAA; 32 is 1 + 1*31 and gives
// BBAAAA. The same bits give the same code, so uniqueness is left to the caller.
RoomCode CodeFromRandom(std::uint64_t bits) {
  RoomCode code{};
  for (char& c : code) {
    c = kCodeAlphabet[bits % kCodeAlphabet.size()];
    bits /= kCodeAlphabet.size();
  }
  return code;
}

// ---- addresses --------------------------------------------------------------

std::string EndpointText(const Endpoint& e) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u:%u", (e.ip >> 24) & 255u, (e.ip >> 16) & 255u,
                (e.ip >> 8) & 255u, e.ip & 255u, static_cast<unsigned>(e.port));
  return buf;
}

std::optional<Endpoint> ParseEndpoint(std::string_view text, std::uint16_t defaultPort) {
  Endpoint e;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 4; ++i) {
    unsigned part = 0;
    auto [next, ec] = std::from_chars(p, end, part);
    // The digit limit refuses 0001, which the value test alone would let through. Parts are read
    // as decimal even with leading zeros, so 010 is 10.
    if (ec != std::errc() || next == p || next - p > 3 || part > 255) return std::nullopt;
    e.ip = (e.ip << 8) | part;
    p = next;
    if (i < 3) {
      if (p == end || *p != '.') return std::nullopt;
      ++p;
    }
  }
  e.port = defaultPort;
  if (p != end) {
    if (*p != ':') return std::nullopt;
    ++p;
    unsigned port = 0;
    auto [next, ec] = std::from_chars(p, end, port);
    // next != end refuses trailing text such as "80x". A bare colon fails as well, since
    // from_chars finds no digit.
    if (ec != std::errc() || next != end || port == 0 || port > 65535) return std::nullopt;
    e.port = static_cast<std::uint16_t>(port);
  }
  return e;
}

// ---- wire format ------------------------------------------------------------

namespace {

// Builds one datagram by appending, so calls must follow the wire order. Padded and Done move the
// buffer out, which ends the Writer's use.
class Writer {
 public:
  explicit Writer(MsgType type) { bytes_ = {kMagic0, kMagic1, kVersion, static_cast<std::uint8_t>(type)}; }
  void U8(std::uint8_t v) { bytes_.push_back(v); }
  void U16(std::uint16_t v) { Le(v, 2); }
  void U32(std::uint32_t v) { Le(v, 4); }
  void U64(std::uint64_t v) { Le(v, 8); }
  void Code(const RoomCode& c) {
    for (char ch : c) U8(static_cast<std::uint8_t>(ch));
  }
  void Addr(const Endpoint& e) {
    U32(e.ip);
    U16(e.port);
  }
  void Lan(const LanList& l) {
    U8(l.count);
    // All four places are written whatever the count, so a list takes 1 + 4 * 6 = 25 bytes and the
    // fields after it stay at fixed offsets.
    for (int i = 0; i < kMaxLanAddresses; ++i) Addr(i < l.count ? l.addr[i] : Endpoint{});
  }
  void Bytes(const std::vector<std::uint8_t>& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  std::vector<std::uint8_t> Padded() {
    // resize would cut a longer message as readily as it pads a short one. The longest request,
    // Confirm, uses 4 + 48 + 12 = 64 of the 96 bytes; new request fields must fit in the rest.
    bytes_.resize(kRequestBytes, 0);
    return std::move(bytes_);
  }
  std::vector<std::uint8_t> Done() { return std::move(bytes_); }

 private:
  // Low byte first, independent of the machine's own byte order: 0x1234 with n = 2 goes out as 34
  // 12. n may be at most 8, or the shift would reach the width of v.
  void Le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<std::uint8_t> bytes_;
};

// Reads fields one after another and remembers failure instead of returning it. After a failed
// read the later ones are harmless, so a caller can read a whole message and test ok() once.
class Reader {
 public:
  // Needs at least kHeaderBytes bytes: with fewer, the unsigned subtraction in Le would wrap and
  // its bounds test would pass. Parse checks this beforehand.
  explicit Reader(std::span<const std::uint8_t> b) : b_(b), pos_(kHeaderBytes) {}
  bool ok() const { return ok_; }
  ParseError error() const { return error_; }
  void Fail(ParseError e) {
    // The first error is the one reported; those that follow from it are dropped.
    if (ok_) error_ = e;
    ok_ = false;
  }
  std::uint64_t Le(int n) {
    if (b_.size() - pos_ < static_cast<std::size_t>(n)) {
      Fail(ParseError::BadLength);
      // Moving to the end keeps pos_ within the span and makes any later read of a field fail too.
      pos_ = b_.size();
      return 0;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(b_[pos_ + i]) << (8 * i);
    pos_ += static_cast<std::size_t>(n);
    return v;
  }
  std::uint8_t U8() { return static_cast<std::uint8_t>(Le(1)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Le(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Le(4)); }
  std::uint64_t U64() { return Le(8); }
  RoomCode Code() {
    RoomCode c{};
    for (char& ch : c) ch = static_cast<char>(U8());
    return c;
  }
  Endpoint Addr() {
    Endpoint e;
    e.ip = U32();
    e.port = U16();
    return e;
  }
  LanList Lan() {
    LanList l;
    l.count = U8();
    // Reading goes on after a bad count, but the loop below is bounded by the array, not by the
    // count.
    if (l.count > kMaxLanAddresses) Fail(ParseError::BadField);
    for (int i = 0; i < kMaxLanAddresses; ++i) {
      const Endpoint e = Addr();
      if (i < l.count && ok_) {
        // A counted entry needs both an address and a port. With count 2, entries 0 and 1 must be
        // set and entries 2 and 3 must be all zero, so a list has one valid encoding.
        if (!e.IsSet()) Fail(ParseError::BadField);
        l.addr[static_cast<std::size_t>(i)] = e;
      } else if (e != Endpoint{}) {
        Fail(ParseError::BadPadding);
      }
    }
    return l;
  }
  // Copies the bytes, since the span only views the caller's buffer. Nothing left gives an empty
  // vector, which is a valid payload.
  std::vector<std::uint8_t> Rest() {
    std::vector<std::uint8_t> v(b_.begin() + static_cast<std::ptrdiff_t>(pos_), b_.end());
    pos_ = b_.size();
    return v;
  }
  // A fixed-size request: zero padding up to kRequestBytes, nothing more.
  void EndPadded() {
    // Looks at content only; Parse has already required the exact length. For a Hello the fields
    // end at byte 52, so bytes 52 to 95 must be zero.
    if (!ok_) return;
    for (std::size_t i = pos_; i < b_.size(); ++i) {
      if (b_[i] != 0) return Fail(ParseError::BadPadding);
    }
  }
  // Leftover bytes mean the reads did not cover the datagram, as happens when FixedSize counts a
  // field that the reading code skips.
  void End() {
    if (ok_ && pos_ != b_.size()) Fail(ParseError::BadLength);
  }

 private:
  std::span<const std::uint8_t> b_;
  std::size_t pos_;
  bool ok_ = true;
  ParseError error_ = ParseError::None;
};

// Shared by Hello and Confirm, so both carry the same 48 bytes right after the header, and
// ReadHello serves both.
void WriteHello(Writer& w, const Hello& h) {
  w.U8(static_cast<std::uint8_t>(h.want));
  w.Code(h.code);
  w.U64(h.nonce);
  w.Lan(h.lan);
  w.U64(h.resume);
}

Hello ReadHello(Reader& r) {
  Hello h;
  const std::uint8_t want = r.U8();
  h.code = r.Code();
  h.nonce = r.U64();
  h.lan = r.Lan();
  h.resume = r.U64();
  if (!r.ok()) return h;
  // Checked as a raw byte, so that h.want only takes a value the enum names.
  if (want < 1 || want > 3) {
    r.Fail(ParseError::BadField);
    return h;
  }
  h.want = static_cast<Want>(want);
  // Create must carry the all-zero code, Join and Spectate a valid one. A code sent along with
  // Create is refused rather than ignored.
  if (h.want == Want::Create ? h.code != RoomCode{} : !IsValidCode(h.code)) r.Fail(ParseError::BadField);
  return h;
}

void WriteCookie(Writer& w, const Cookie& c) {
  w.U32(c.issuedMs);
  w.U64(c.mac);
}
Cookie ReadCookie(Reader& r) {
  Cookie c;
  c.issuedMs = r.U32();
  c.mac = r.U64();
  return c;
}

// The exact datagram length of a type, header included, or 0 when it carries a payload of free
// length. The terms follow the order of the fields in Encode.
std::size_t FixedSize(MsgType t) {
  switch (t) {
    case MsgType::Hello:
    case MsgType::Confirm:
    case MsgType::Poll:
    case MsgType::Leave: return kRequestBytes;
    case MsgType::Challenge: return kHeaderBytes + 8 + 12;
    // Adds up to 73 bytes. LobbyServer::Reply drops an answer larger than the 96-byte request, so
    // RoomInfo has 23 bytes left to grow.
    case MsgType::RoomInfo: return kHeaderBytes + 8 + 6 + 1 + 1 + 2 + 6 + 6 + 1 + 24 + 8 + 2 + 4;
    case MsgType::Refused: return kHeaderBytes + 1 + 8 + 6;
    case MsgType::Punch:
    case MsgType::PunchAck: return kHeaderBytes + 8 + 1 + 4;
    case MsgType::Relay:
    case MsgType::Relayed: return 0;  // variable
  }
  return 0;
}

}  // namespace

// Returns a string literal, so the pointer stays valid and nobody frees it. Values without a name,
// such as 9, reach the last return.
const char* RefuseReasonName(RefuseReason r) {
  switch (r) {
    case RefuseReason::NoSuchRoom: return "no such room";
    case RefuseReason::RoomFull: return "room full";
    case RefuseReason::RateLimited: return "too many attempts from this address";
    case RefuseReason::HelloExpired: return "hello not finished in time";
    case RefuseReason::BadCookie: return "bad cookie";
    case RefuseReason::LobbyFull: return "lobby full";
    case RefuseReason::NotMember: return "not in a room";
    case RefuseReason::Redirect: return "room on another lobby";
    case RefuseReason::AddressChanged: return "your address changed: joining again";
    case RefuseReason::RoomLocked: return "room locked after too many wrong codes";
  }
  return "unknown reason";
}

const char* ParseErrorName(ParseError e) {
  switch (e) {
    case ParseError::None: return "none";
    case ParseError::NotLobby: return "not a lobby datagram";
    case ParseError::BadVersion: return "other protocol version";
    case ParseError::UnknownType: return "unknown type";
    case ParseError::BadLength: return "bad length";
    case ParseError::BadPadding: return "non-zero padding";
    case ParseError::BadField: return "field out of range";
  }
  return "unknown";
}

// True does not mean that Parse will accept the datagram: the two bytes "VL" alone pass here and
// then fail with BadLength.
bool LooksLikeLobby(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == kMagic0 && bytes[1] == kMagic1;
}

// Writes the fields as they are, without range checks; those are made by Parse on the receiving
// side.
std::vector<std::uint8_t> Encode(const Message& m) {
  return std::visit(
      [](const auto& v) -> std::vector<std::uint8_t> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Hello>) {
          Writer w(MsgType::Hello);
          WriteHello(w, v);
          return w.Padded();
        } else if constexpr (std::is_same_v<T, Challenge>) {
          Writer w(MsgType::Challenge);
          w.U64(v.nonce);
          WriteCookie(w, v.cookie);
          return w.Done();
        } else if constexpr (std::is_same_v<T, Confirm>) {
          Writer w(MsgType::Confirm);
          WriteHello(w, v.hello);
          WriteCookie(w, v.cookie);
          return w.Padded();
        } else if constexpr (std::is_same_v<T, Poll>) {
          Writer w(MsgType::Poll);
          w.U64(v.token);
          w.U32(v.seq);
          return w.Padded();
        } else if constexpr (std::is_same_v<T, Leave>) {
          Writer w(MsgType::Leave);
          w.U64(v.token);
          return w.Padded();
        } else if constexpr (std::is_same_v<T, Relay>) {
          Writer w(MsgType::Relay);
          w.U64(v.token);
          w.U8(v.to);
          w.Bytes(v.payload);
          return w.Done();
        } else if constexpr (std::is_same_v<T, RoomInfo>) {
          Writer w(MsgType::RoomInfo);
          w.U64(v.token);
          w.Code(v.code);
          w.U8(v.slot);
          w.U8(v.flags);
          w.U16(v.punchInMs);
          w.Addr(v.you);
          w.Addr(v.peer);
          w.Lan(v.peerLan);
          w.U64(v.punchKey);
          w.U16(v.spectators);
          w.U32(v.seq);
          return w.Done();
        } else if constexpr (std::is_same_v<T, Refused>) {
          Writer w(MsgType::Refused);
          w.U8(static_cast<std::uint8_t>(v.reason));
          w.U64(v.nonceOrToken);
          w.Addr(v.lobby);
          return w.Done();
        } else if constexpr (std::is_same_v<T, Relayed>) {
          Writer w(MsgType::Relayed);
          w.U8(v.from);
          w.Bytes(v.payload);
          return w.Done();
        } else if constexpr (std::is_same_v<T, Punch>) {
          Writer w(MsgType::Punch);
          w.U64(v.key);
          w.U8(v.from);
          w.U32(v.seq);
          return w.Done();
        } else {
          // A type added to Message without a branch of its own stops the build here instead of
          // going out as a PunchAck.
          static_assert(std::is_same_v<T, PunchAck>);
          Writer w(MsgType::PunchAck);
          w.U64(v.key);
          w.U8(v.from);
          w.U32(v.seq);
          return w.Done();
        }
      },
      m);
}

// The message is set only when all checks pass; otherwise it stays empty and error says why.
// Header checks run from the most general to the most specific.
ParseResult Parse(std::span<const std::uint8_t> bytes) {
  ParseResult out;
  if (!LooksLikeLobby(bytes)) {
    out.error = ParseError::NotLobby;
    return out;
  }
  if (bytes.size() < kHeaderBytes) {
    out.error = ParseError::BadLength;
    return out;
  }
  // Tested before type and size, because another version may number its types or size its messages
  // differently. Such a datagram reports BadVersion, not BadLength.
  if (bytes[2] != kVersion) {
    out.error = ParseError::BadVersion;
    return out;
  }
  const std::uint8_t type = bytes[3];
  // The upper bound is the last enumerator, so a type added after PunchAck is refused until this
  // line names it.
  if (type < 1 || type > static_cast<std::uint8_t>(MsgType::PunchAck)) {
    out.error = ParseError::UnknownType;
    return out;
  }
  const MsgType t = static_cast<MsgType>(type);
  const std::size_t fixed = FixedSize(t);
  if (fixed != 0 && bytes.size() != fixed) {
    out.error = ParseError::BadLength;
    return out;
  }
  // The limit is 4 + 8 + 1 + 1200 = 1213 bytes, the largest Relay. It bounds the payload before
  // Rest copies it.
  if (fixed == 0 && bytes.size() > kMaxDatagramBytes) {
    out.error = ParseError::BadLength;
    return out;
  }
  Reader r(bytes);
  Message m;
  switch (t) {
    case MsgType::Hello: {
      m = ReadHello(r);
      r.EndPadded();
      break;
    }
    case MsgType::Challenge: {
      Challenge c;
      c.nonce = r.U64();
      c.cookie = ReadCookie(r);
      r.End();
      m = c;
      break;
    }
    case MsgType::Confirm: {
      Confirm c;
      c.hello = ReadHello(r);
      c.cookie = ReadCookie(r);
      r.EndPadded();
      m = c;
      break;
    }
    case MsgType::Poll: {
      Poll p;
      p.token = r.U64();
      p.seq = r.U32();
      r.EndPadded();
      m = p;
      break;
    }
    case MsgType::Leave: {
      Leave l;
      l.token = r.U64();
      r.EndPadded();
      m = l;
      break;
    }
    case MsgType::Relay: {
      Relay rl;
      rl.token = r.U64();
      rl.to = r.U8();
      // A short datagram read to as 0, a valid slot; the ok() test leaves that case to the
      // BadLength already recorded.
      if (r.ok() && rl.to >= kSlotCount) r.Fail(ParseError::BadField);
      if (r.ok()) rl.payload = r.Rest();
      m = std::move(rl);
      break;
    }
    case MsgType::RoomInfo: {
      RoomInfo i;
      i.token = r.U64();
      i.code = r.Code();
      i.slot = r.U8();
      i.flags = r.U8();
      i.punchInMs = r.U16();
      i.you = r.Addr();
      i.peer = r.Addr();
      i.peerLan = r.Lan();
      i.punchKey = r.U64();
      i.spectators = r.U16();
      i.seq = r.U32();
      r.End();
      // Bits 0 and 1 of spectators belong to the players' slots and must be clear, and bits from
      // 10 up name no slot. 0x0004 (slot 2) passes; 0x0001 and 0x0400 do not. Flag bits other than
      // kPeerPresent are refused as well.
      if (r.ok() && (!IsValidCode(i.code) || i.slot >= kSlotCount || (i.flags & ~kPeerPresent) != 0 ||
                     (i.spectators & 0x3u) != 0 || i.spectators >= (1u << kSlotCount))) {
        r.Fail(ParseError::BadField);
      }
      m = i;
      break;
    }
    case MsgType::Refused: {
      Refused f;
      const std::uint8_t reason = r.U8();
      f.nonceOrToken = r.U64();
      f.lobby = r.Addr();
      r.End();
      if (r.ok()) {
        // 9 is a gap inside the range, so the bounds alone would let it through to the cast.
        if (reason < 1 || reason > static_cast<std::uint8_t>(kLastRefuseReason) || reason == 9) {
          r.Fail(ParseError::BadField);
        } else {
          f.reason = static_cast<RefuseReason>(reason);
          // Redirect is useless without an address to go to; with any other reason the address
          // must be all zero.
          if (f.reason == RefuseReason::Redirect ? !f.lobby.IsSet() : f.lobby != Endpoint{}) {
            r.Fail(ParseError::BadField);
          }
        }
      }
      m = f;
      break;
    }
    case MsgType::Relayed: {
      Relayed rd;
      rd.from = r.U8();
      if (r.ok() && rd.from >= kSlotCount) r.Fail(ParseError::BadField);
      if (r.ok()) rd.payload = r.Rest();
      // Relayed has no token, so its header is 8 bytes shorter than Relay's and the general limit
      // is too loose: a payload of 1205 makes 1210 bytes, under 1213, and is caught only here.
      if (r.ok() && rd.payload.size() > kMaxRelayPayload) r.Fail(ParseError::BadLength);
      m = std::move(rd);
      break;
    }
    // Both have the same layout and differ only in the type byte. Only the two players punch, so
    // from must be 0 or 1.
    case MsgType::Punch:
    case MsgType::PunchAck: {
      const std::uint64_t key = r.U64();
      const std::uint8_t from = r.U8();
      const std::uint32_t seq = r.U32();
      r.End();
      if (r.ok() && from > 1) r.Fail(ParseError::BadField);
      if (t == MsgType::Punch) {
        m = Punch{key, from, seq};
      } else {
        m = PunchAck{key, from, seq};
      }
      break;
    }
  }
  // m may hold half-read fields at this point; returning early keeps them from the caller.
  if (!r.ok()) {
    out.error = r.error();
    return out;
  }
  out.message = std::move(m);
  return out;
}

}  // namespace lobby
