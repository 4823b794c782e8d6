/*
 * Turns a Packet into its wire bytes and back. Encode writes the header and lets std::visit choose
 * the Body overload that appends the message's fields; Parse checks size, magic and type, then
 * ReadBody takes the same fields in the same order from a Reader. The Reader doesn't stop at a bad
 * field but raises flags, and Parse turns those into one DropReason at the end, so a message from
 * ReadBody means nothing until the flags are tested. SequenceFilter stands apart from the parsing
 * and remembers the newest sequence number of each channel.
 */
#include "net/Protocol.h"

#include <type_traits>

namespace net {

namespace {

constexpr std::uint8_t kMagic0 = 'V';
constexpr std::uint8_t kMagic1 = 'K';

class Writer {
 public:
  void U8(std::uint8_t v) { m_out.push_back(v); }
  void U16(std::uint16_t v) {
    // Shifting puts the low byte first whatever the machine's own byte order: 0x1234 goes out as
    // 34 12.
    for (int i = 0; i < 2; ++i) m_out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) m_out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void U64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) m_out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void Text(const std::string& s) {
    U8(static_cast<std::uint8_t>(s.size()));
    m_out.insert(m_out.end(), s.begin(), s.end());
  }
  // Moves the buffer out, so this is the last call on a Writer.
  std::vector<std::uint8_t> Take() { return std::move(m_out); }

 private:
  std::vector<std::uint8_t> m_out;
};

// Reads fields off the front of the bytes; the first read past the end
// marks the whole read as truncated and every later read gives zero.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

  std::uint64_t Unsigned(int size) {
    // Compares with what is left instead of adding to m_pos; m_pos never passes the size, so the
    // subtraction cannot wrap. With 5 bytes and m_pos at 3, a U32 finds 2 left, sets the flag and
    // leaves m_pos at 3.
    if (m_truncated || m_bytes.size() - m_pos < static_cast<std::size_t>(size)) {
      m_truncated = true;
      return 0;
    }
    std::uint64_t v = 0;
    // The byte is widened to 64 bits before the shift, as shifts go up to 56 and would overflow an
    // int.
    for (int i = 0; i < size; ++i) v |= std::uint64_t{m_bytes[m_pos + i]} << (8 * i);
    m_pos += size;
    return v;
  }
  std::uint8_t U8() { return static_cast<std::uint8_t>(Unsigned(1)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Unsigned(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Unsigned(4)); }
  std::uint64_t U64() { return Unsigned(8); }
  // A length byte and that many printable ASCII characters (1..32).
  std::string Text() {
    const std::size_t n = U8();
    // A failed U8 gives 0, which would otherwise be taken for a length of zero and flagged as bad
    // text.
    if (m_truncated) return {};
    // A bad length only raises the flag; the characters are still consumed so the fields after
    // them stay aligned. A length of 40 with 10 bytes left raises both flags, and Parse reports it
    // as truncated.
    if (n == 0 || n > kMaxVersionChars) m_bad = true;
    if (m_bytes.size() - m_pos < n) {
      m_truncated = true;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(m_bytes.data() + m_pos), n);
    m_pos += n;
    for (char c : s) {
      // Bytes from 0x80 up fail this test whether char is signed (negative, below 0x20) or
      // unsigned (above 0x7e).
      if (c < 0x20 || c > 0x7e) m_bad = true;
    }
    return s;
  }
  void Bad() { m_bad = true; }
  void OutOfRange() { m_outOfRange = true; }

  bool Truncated() const { return m_truncated; }
  bool BadText() const { return m_bad; }
  bool IsOutOfRange() const { return m_outOfRange; }
  bool AtEnd() const { return m_pos == m_bytes.size(); }

 private:
  std::span<const std::uint8_t> m_bytes;
  std::size_t m_pos = 0;
  bool m_truncated = false;
  bool m_bad = false;
  bool m_outOfRange = false;
};

// The Body overloads write bare fields with no tags, so each must keep the exact order and widths
// of its case in ReadBody; a change on one side alone shifts every later field.
void Body(Writer& w, const Hello& m) {
  w.U16(m.protocol);
  w.Text(m.gameVersion);
  w.U8(static_cast<std::uint8_t>(m.role));
}
void Body(Writer& w, const Welcome& m) {
  w.U16(m.protocol);
  w.Text(m.gameVersion);
  w.U64(m.seed);
  w.U8(m.scene);
}
void Body(Writer& w, const Refuse& m) {
  w.U8(static_cast<std::uint8_t>(m.reason));
  w.U16(m.protocol);
  w.Text(m.gameVersion);
}
void Body(Writer& w, const Pick& m) { w.U8(m.fighter); }
void Body(Writer& w, const Start& m) {
  w.U8(m.fighter1);
  w.U8(m.fighter2);
  w.U64(m.seed);
  w.U8(m.scene);
  w.U8(m.inputDelay);
  w.U8(m.round);
  w.U8(m.rules);
  w.U8(m.level1);
  w.U8(m.level2);
  w.U8(m.game);
}
void Body(Writer& w, const Inputs& m) {
  w.U8(m.round);
  w.U32(m.tick);
  // A negative advantage travels as two's complement: -3 is sent as 253, and ReadBody's cast to
  // int8_t makes it -3 again.
  w.U8(static_cast<std::uint8_t>(m.advantage));
  w.U32(m.received);
  w.U32(m.first);
  w.U8(static_cast<std::uint8_t>(m.bits.size()));
  for (InputBits b : m.bits) w.U16(b);
}
void Body(Writer& w, const Hashes& m) {
  w.U8(m.round);
  w.U32(m.first);
  w.U8(static_cast<std::uint8_t>(m.hashes.size()));
  for (std::uint64_t h : m.hashes) w.U64(h);
}
void Body(Writer& w, const Bye& m) {
  w.U8(static_cast<std::uint8_t>(m.reason));
  w.U32(m.tick);
}
void Body(Writer& w, const Ping& m) {
  w.U32(m.time);
  w.U32(m.echo);
  w.U16(m.held);
}
void Body(Writer& w, const Rematch& m) { w.U8(m.round); }
// The wire order differs from the struct's: rules, levels and game go before first, so the
// variable-length inputs come last. A full packet of 64 pairs takes 7 + 21 + 256 = 284 bytes,
// within kMaxPacketBytes.
void Body(Writer& w, const Watch& m) {
  w.U8(m.round);
  w.U64(m.seed);
  w.U8(m.scene);
  w.U8(m.fighter1);
  w.U8(m.fighter2);
  w.U8(m.rules);
  w.U8(m.level1);
  w.U8(m.level2);
  w.U8(m.game);
  w.U32(m.first);
  w.U8(static_cast<std::uint8_t>(m.inputs.size()));
  for (const auto& pair : m.inputs) {
    w.U16(pair[0]);
    w.U16(pair[1]);
  }
}
void Body(Writer& w, const WatchAck& m) {
  w.U8(m.round);
  w.U32(m.received);
}

// Inclusive: kMaxTick itself passes. It serves for counts such as `received` as well as for tick
// numbers.
bool TickInRange(std::uint32_t tick) { return tick <= kMaxTick; }

// Returns a message even when a field was bad or missing; only the Reader's flags tell whether it
// may be used. Fields read after the end are zero, so a truncated body can raise the range flag
// too.
std::optional<Message> ReadBody(MsgType type, Reader& r) {
  switch (type) {
    case MsgType::Hello: {
      Hello m;
      m.protocol = r.U16();
      m.gameVersion = r.Text();
      const std::uint8_t role = r.U8();
      if (role > 1) r.OutOfRange();
      // The enum's underlying type is uint8_t, so casting an undefined value such as 2 is well
      // defined; the flag set above keeps that message from leaving Parse.
      m.role = static_cast<Role>(role);
      return m;
    }
    case MsgType::Welcome: {
      Welcome m;
      m.protocol = r.U16();
      m.gameVersion = r.Text();
      m.seed = r.U64();
      m.scene = r.U8();
      if (m.scene >= kSceneCount) r.OutOfRange();
      return m;
    }
    case MsgType::Refuse: {
      Refuse m;
      const std::uint8_t reason = r.U8();
      if (reason < 1 || reason > 3) r.OutOfRange();
      m.reason = static_cast<RefuseReason>(reason);
      m.protocol = r.U16();
      m.gameVersion = r.Text();
      return m;
    }
    case MsgType::Pick: {
      Pick m;
      m.fighter = r.U8();
      if (m.fighter >= kFighterCount) r.OutOfRange();
      return m;
    }
    case MsgType::Start: {
      Start m;
      m.fighter1 = r.U8();
      m.fighter2 = r.U8();
      m.seed = r.U64();
      m.scene = r.U8();
      m.inputDelay = r.U8();
      m.round = r.U8();
      m.rules = r.U8();
      m.level1 = r.U8();
      m.level2 = r.U8();
      m.game = r.U8();
      if (m.fighter1 >= kFighterCount || m.fighter2 >= kFighterCount || m.scene >= kSceneCount ||
          m.inputDelay > kMaxDelayTicks) {
        r.OutOfRange();
      }
      if (m.rules >= kRulesCount || m.level1 > kMaxLevel || m.level2 > kMaxLevel || m.game >= kGameRulesCount) {
        r.OutOfRange();
      }
      return m;
    }
    case MsgType::Inputs: {
      Inputs m;
      m.round = r.U8();
      m.tick = r.U32();
      m.advantage = static_cast<std::int8_t>(r.U8());
      m.received = r.U32();
      m.first = r.U32();
      const int count = r.U8();
      // Leaves before reserving or reading any inputs. The bytes left unread do no harm to the
      // reason given, since Parse tests the range flag before AtEnd.
      if (count > kMaxInputsPerPacket) {
        r.OutOfRange();
        return m;
      }
      if (!TickInRange(m.tick) || !TickInRange(m.received) || !TickInRange(m.first)) {
        r.OutOfRange();
      }
      m.bits.reserve(count);
      // Stops at the first short read: a count of 10 with bytes for 3 pushes three inputs and one
      // zero, then ends, and Parse discards the message.
      for (int i = 0; i < count && !r.Truncated(); ++i) {
        const InputBits b = r.U16();
        if (!IsValidInput(b)) r.OutOfRange();
        m.bits.push_back(b);
      }
      return m;
    }
    case MsgType::Hashes: {
      Hashes m;
      m.round = r.U8();
      m.first = r.U32();
      const int count = r.U8();
      // Unlike Inputs and Watch, a Hashes message with a count of zero is refused.
      if (count < 1 || count > kMaxHashesPerPacket || !TickInRange(m.first)) {
        r.OutOfRange();
        return m;
      }
      m.hashes.reserve(count);
      for (int i = 0; i < count && !r.Truncated(); ++i) m.hashes.push_back(r.U64());
      return m;
    }
    case MsgType::Bye: {
      Bye m;
      const std::uint8_t reason = r.U8();
      if (reason < 1 || reason > 4) r.OutOfRange();
      m.reason = static_cast<ByeReason>(reason);
      m.tick = r.U32();
      if (!TickInRange(m.tick)) r.OutOfRange();
      return m;
    }
    case MsgType::Ping: {
      Ping m;
      m.time = r.U32();
      m.echo = r.U32();
      m.held = r.U16();
      return m;
    }
    case MsgType::Rematch: return Rematch{r.U8()};
    case MsgType::Watch: {
      Watch m;
      m.round = r.U8();
      m.seed = r.U64();
      m.scene = r.U8();
      m.fighter1 = r.U8();
      m.fighter2 = r.U8();
      m.rules = r.U8();
      m.level1 = r.U8();
      m.level2 = r.U8();
      m.game = r.U8();
      m.first = r.U32();
      const int count = r.U8();
      // The set-up is checked together with the count, before room for the pairs is reserved.
      if (count > kMaxWatchInputsPerPacket || m.scene >= kSceneCount || m.fighter1 >= kFighterCount ||
          m.fighter2 >= kFighterCount || !TickInRange(m.first) || m.rules >= kRulesCount ||
          m.level1 > kMaxLevel || m.level2 > kMaxLevel || m.game >= kGameRulesCount) {
        r.OutOfRange();
        return m;
      }
      m.inputs.reserve(count);
      for (int i = 0; i < count && !r.Truncated(); ++i) {
        const InputBits a = r.U16();
        const InputBits b = r.U16();
        if (!IsValidInput(a) || !IsValidInput(b)) r.OutOfRange();
        m.inputs.push_back({a, b});
      }
      return m;
    }
    case MsgType::WatchAck: {
      WatchAck m;
      m.round = r.U8();
      m.received = r.U32();
      if (!TickInRange(m.received)) r.OutOfRange();
      return m;
    }
  }
  return std::nullopt;
}

}  // namespace

MsgType TypeOf(const Message& message) {
  // Relies on the variant listing its types in MsgType's order: Hello has index 0 and type 1,
  // WatchAck index 11 and type 12. A new message must take the same place in both lists.
  return static_cast<MsgType>(message.index() + 1);
}

bool IsReliable(const Message& message) {
  // Lists the unreliable types, so a message type added later counts as reliable unless it is
  // named here.
  return !std::holds_alternative<Inputs>(message) && !std::holds_alternative<Ping>(message) &&
         !std::holds_alternative<Watch>(message) && !std::holds_alternative<WatchAck>(message);
}

const char* DropReasonName(DropReason reason) {
  switch (reason) {
    case DropReason::Oversized: return "oversized";
    case DropReason::Truncated: return "truncated";
    case DropReason::Malformed: return "malformed";
    case DropReason::OutOfRange: return "out of range";
    case DropReason::Replayed: return "replayed";
    case DropReason::Unexpected: return "unexpected";
    case DropReason::kCount: break;
  }
  // Reached for kCount and for values outside the enum.
  return "?";
}

std::uint64_t DropCounts::Total() const {
  std::uint64_t total = 0;
  for (std::uint64_t c : counts) total += c;
  return total;
}

std::vector<std::uint8_t> Encode(const Packet& packet) {
  Writer w;
  // Two magic bytes, one type byte and four of sequence number make up kHeaderBytes, 7; Parse
  // takes them apart at the same offsets.
  w.U8(kMagic0);
  w.U8(kMagic1);
  w.U8(static_cast<std::uint8_t>(TypeOf(packet.message)));
  w.U32(packet.seq);
  std::visit([&w](const auto& m) { Body(w, m); }, packet.message);
  return w.Take();
}

ParseResult Parse(std::span<const std::uint8_t> bytes) {
  ParseResult result;
  if (bytes.size() > kMaxPacketBytes) {
    result.reason = DropReason::Oversized;
    return result;
  }
  // Must come before the fixed indexing below. Short packets are judged by the magic they do have:
  // an empty one or a lone 'V' is Truncated, a lone 'X' Malformed.
  if (bytes.size() < kHeaderBytes) {
    // A packet that does not even start with our magic is someone else's.
    const bool ours = (bytes.empty() || bytes[0] == kMagic0) && (bytes.size() < 2 || bytes[1] == kMagic1);
    result.reason = ours ? DropReason::Truncated : DropReason::Malformed;
    return result;
  }
  if (bytes[0] != kMagic0 || bytes[1] != kMagic1) {
    result.reason = DropReason::Malformed;
    return result;
  }
  // Starts after the magic and the type; the size check above leaves at least the four bytes of
  // seq, so that read cannot truncate.
  Reader r(bytes.subspan(3));
  const std::uint8_t type = bytes[2];
  const std::uint32_t seq = r.U32();
  // Needs the type values to be contiguous from Hello to WatchAck; a type added after WatchAck
  // must move the upper bound.
  if (type < static_cast<std::uint8_t>(MsgType::Hello) || type > static_cast<std::uint8_t>(MsgType::WatchAck)) {
    result.reason = DropReason::Malformed;
    return result;
  }
  std::optional<Message> message = ReadBody(static_cast<MsgType>(type), r);
  // The order matters. Truncation comes first because the zeros it yields may also fail a range
  // check: a Refuse with no body reads reason 0. Range comes before AtEnd because ReadBody may
  // return early with bytes unread.
  if (r.Truncated()) {
    result.reason = DropReason::Truncated;
  } else if (r.IsOutOfRange()) {
    result.reason = DropReason::OutOfRange;
  } else if (!message || r.BadText() || !r.AtEnd()) {
    result.reason = DropReason::Malformed;
  } else {
    result.packet = Packet{seq, std::move(*message)};
  }
  return result;
}

bool SequenceFilter::IsNew(bool reliable, std::uint32_t seq) const {
  const std::optional<std::uint32_t>& newest = m_newest[reliable ? 1 : 0];
  // The first number on a channel is new whatever it is, 0 included. After 7, both 7 and 6 are
  // refused while 8 and 20 pass, so gaps are allowed.
  return !newest || seq > *newest;
}

void SequenceFilter::Record(bool reliable, std::uint32_t seq) {
  // Tests again so that recording an older number cannot move the mark back.
  if (IsNew(reliable, seq)) m_newest[reliable ? 1 : 0] = seq;
}

bool SequenceFilter::Accept(bool reliable, std::uint32_t seq) {
  if (!IsNew(reliable, seq)) return false;
  Record(reliable, seq);
  return true;
}

}  // namespace net
