// Room codes and the lobby's wire format: every message survives the trip,
// and nothing that is not exactly such a message gets through.
#include <gtest/gtest.h>

#include <set>

#include "lobby/LobbyProtocol.h"

using namespace lobby;

namespace {

// These samples sit at the edges: an all-ones nonce, a Relay with no payload and one at
// kMaxRelayPayload, a Hello with and without a code. The round-trip and size tests both loop over
// the list, so a message type added here is covered by both.
std::vector<Message> OneOfEach() {
  const RoomCode code = *NormalizeCode("K7MX2Q");
  LanList lan;
  lan.count = 2;
  lan.addr[0] = {0xc0000205u, 7770};
  lan.addr[1] = {0xc0000206u, 7771};
  // The 0x3fc in RoomInfo sets bits 2 to 9, one for each spectator slot. A Redirect parses only
  // with an address, so its sample carries one.
  return {
      Hello{Want::Create, RoomCode{}, 1, {}},
      Hello{Want::Join, code, 0xffffffffffffffffull, lan},
      Challenge{5, Cookie{123456, 0xdeadbeefcafef00dull}},
      Confirm{Hello{Want::Spectate, code, 9, lan}, Cookie{1, 2}},
      Poll{42, 7},
      Leave{42},
      Relay{42, 9, {1, 2, 3}},
      Relay{42, 0, {}},
      Relay{42, 1, std::vector<std::uint8_t>(kMaxRelayPayload, 0xab)},
      RoomInfo{42, code, 1, kPeerPresent, 700, {0xcb007105u, 40000}, {0xc6336407u, 5000}, lan, 99, 0x3fc, 3},
      Refused{RefuseReason::NoSuchRoom, 7, {}},
      Refused{RefuseReason::Redirect, 7, {0xcb007102u, 7780}},
      Relayed{3, {9, 9}},
      Punch{77, 0, 1},
      PunchAck{77, 1, 1},
  };
}

}  // namespace

TEST(LobbyCode, AlphabetHasNoLookAlikesAndTypedCodesAreForgiving) {
  // 26 letters and 10 digits, less the five look-alikes checked below, leave 31.
  EXPECT_EQ(kCodeAlphabet.size(), 31u);
  for (char c : std::string("0O1IL")) EXPECT_EQ(kCodeAlphabet.find(c), std::string_view::npos) << c;
  struct Case {
    const char* typed;
    const char* code;  // nullptr: refused
  };
  // Case, spaces and dashes are forgiven, but a look-alike is refused rather than mapped to a
  // neighbour, and stray non-ASCII bytes after six good characters are not skipped.
  for (const Case& c : {Case{"K7MX2Q", "K7MX2Q"}, Case{"k7mx2q", "K7MX2Q"}, Case{" K7M-X2Q ", "K7MX2Q"},
                        Case{"K7MX2", nullptr}, Case{"K7MX2QQ", nullptr}, Case{"K7MX20", nullptr},
                        Case{"K7MXOQ", nullptr}, Case{"K7MX1Q", nullptr}, Case{"K7MXLQ", nullptr},
                        Case{"K7MXIQ", nullptr}, Case{"", nullptr}, Case{"K7MX2Q\xc3\xa9", nullptr}}) {
    const auto got = NormalizeCode(c.typed);
    if (c.code) {
      // Stops the test here on a refusal, since the next line dereferences the result.
      ASSERT_TRUE(got) << c.typed;
      EXPECT_EQ(CodeText(*got), c.code);
    } else {
      EXPECT_FALSE(got) << c.typed;
    }
  }
  // Codes from random bits are valid and use the whole alphabet.
  std::set<char> seen;
  // The fixed seed repeats the same codes on every run. 2000 codes of six characters give 12000
  // draws, about 387 per letter, so a letter that never shows up points to CodeFromRandom and not
  // to bad luck.
  std::uint64_t x = 1;
  for (int i = 0; i < 2000; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    const RoomCode code = CodeFromRandom(x);
    ASSERT_TRUE(IsValidCode(code));
    seen.insert(code.begin(), code.end());
  }
  EXPECT_EQ(seen.size(), kCodeAlphabet.size());
}

TEST(LobbyProtocol, EveryMessageRoundTripsAndEveryCutIsRefused) {
  for (const Message& m : OneOfEach()) {
    const std::vector<std::uint8_t> bytes = Encode(m);
    const ParseResult whole = Parse(bytes);
    ASSERT_TRUE(whole.message) << ParseErrorName(whole.error) << " type " << int(bytes[3]);
    EXPECT_EQ(*whole.message, m);
    // Tries each shorter length, from the empty datagram up to one byte missing.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
      // A Relay or Relayed cut after its header is a shorter payload: still a
      // message, but never the same one.
      const ParseResult r = Parse(cut);
      // Payload length is implied by the datagram's size: Relay{42, 9, {1, 2, 3}} less its last
      // byte parses as the same Relay with {1, 2}.
      if (r.message) {
        EXPECT_TRUE(std::holds_alternative<Relay>(m) || std::holds_alternative<Relayed>(m)) << n;
        EXPECT_NE(*r.message, m);
      }
    }
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0);
    const ParseResult l = Parse(longer);
    // For Relay and Relayed an extra byte just lengthens the payload, so only the other types must
    // refuse it.
    if (!std::holds_alternative<Relay>(m) && !std::holds_alternative<Relayed>(m)) {
      EXPECT_FALSE(l.message) << "type " << int(bytes[3]);
    }
  }
}

// A request is padded to kRequestBytes whatever it holds, so the lobby can answer it without
// sending more bytes than it received.
TEST(LobbyProtocol, RequestsAreFixedSizeAndEveryAnswerFitsInOne) {
  for (const Message& m : OneOfEach()) {
    const std::size_t size = Encode(m).size();
    if (std::holds_alternative<Hello>(m) || std::holds_alternative<Confirm>(m) ||
        std::holds_alternative<Poll>(m) || std::holds_alternative<Leave>(m)) {
      EXPECT_EQ(size, kRequestBytes);
    } else if (std::holds_alternative<Challenge>(m) || std::holds_alternative<RoomInfo>(m) ||
               std::holds_alternative<Refused>(m)) {
      EXPECT_LE(size, kRequestBytes);
    }
  }
  // A forwarded payload is smaller than the Relay that carried it.
  EXPECT_LT(Encode(Relayed{1, std::vector<std::uint8_t>(100)}).size(),
            Encode(Relay{1, 1, std::vector<std::uint8_t>(100)}).size());
}

TEST(LobbyProtocol, RefusesForeignBrokenAndOutOfRangeDatagrams) {
  const RoomCode code = *NormalizeCode("K7MX2Q");
  // Breaks one byte of a well-formed datagram, so the expected error can come only from that byte.
  // An offset past the end throws instead of writing outside the buffer.
  auto with = [](Message m, std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> b = Encode(m);
    b.at(at) = value;
    return b;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    ParseError error;
  };
  // Offsets used on this Hello: want at 4, the six code characters from 5, the nonce from 11, the
  // LAN count at 19 and the first LAN entry from 20. The count is 0 here, so a nonzero byte at 20
  // lies in an unused entry.
  const Hello join{Want::Join, code, 1, {}};
  // The leading 'V', 'L' is judged before the length: three bytes that start with it are
  // BadLength, while an empty datagram is NotLobby. Slots run from 0 to 9, and only the players in
  // 0 and 1 may punch.
  const std::vector<Case> cases = {
      {"empty", {}, ParseError::NotLobby},
      {"a game packet", {'V', 'K', 6, 0, 0, 0, 0}, ParseError::NotLobby},
      {"header only half", {'V', 'L', 1}, ParseError::BadLength},
      {"version 2", with(Poll{1, 1}, 2, 2), ParseError::BadVersion},
      {"type 0", with(Poll{1, 1}, 3, 0), ParseError::UnknownType},
      {"type 12", with(Poll{1, 1}, 3, 12), ParseError::UnknownType},
      {"padding not zero", with(Poll{1, 1}, kRequestBytes - 1, 1), ParseError::BadPadding},
      {"want 4", with(join, 4, 4), ParseError::BadField},
      {"code with an O", with(join, 5, 'O'), ParseError::BadField},
      {"create with a code", with(Hello{Want::Create, RoomCode{}, 1, {}}, 5, 'A'), ParseError::BadField},
      {"5 LAN addresses", with(join, 19, 5), ParseError::BadField},
      {"LAN address past the count", with(join, 20, 1), ParseError::BadPadding},
      {"relay to slot 10", with(Relay{1, 0, {}}, 12, 10), ParseError::BadField},
      {"punch from slot 2", with(Punch{1, 0, 0}, 12, 2), ParseError::BadField},
      {"refused reason 9", with(Refused{RefuseReason::RoomFull, 1, {}}, 4, 9), ParseError::BadField},
      {"redirect without an address", with(Refused{RefuseReason::RoomFull, 1, {}}, 4, 8), ParseError::BadField},
      {"relay too long",
       Encode(Relay{1, 0, std::vector<std::uint8_t>(kMaxRelayPayload + 1)}),
       ParseError::BadLength},
  };
  for (const Case& c : cases) {
    const ParseResult r = Parse(c.bytes);
    EXPECT_FALSE(r.message) << c.what;
    // The exact error matters too, as a datagram refused for some other reason would leave the
    // intended check untested.
    EXPECT_EQ(r.error, c.error) << c.what << ": " << ParseErrorName(r.error);
  }
}

TEST(LobbyEndpoint, ParsesAddressesStrictly) {
  // The second argument is the port used when the text names none; a port in the text wins over
  // it.
  EXPECT_EQ(ParseEndpoint("192.0.2.7:7780", 1), (Endpoint{0xc0000207u, 7780}));
  EXPECT_EQ(ParseEndpoint("192.0.2.7", 7780), (Endpoint{0xc0000207u, 7780}));
  // The fallback port 1 is valid, so each refusal is due to the text. A trailing colon does not
  // fall back to it.
  for (const char* bad : {"192.0.2", "192.0.2.256", "192.0.2.7:0", "192.0.2.7:65536", "192.0.2.7:", "host:1",
                          "192.0.2.7:80x", " 192.0.2.7"}) {
    EXPECT_FALSE(ParseEndpoint(bad, 1)) << bad;
  }
  EXPECT_EQ(EndpointText({0xcb007105u, 40000}), "203.0.113.5:40000");
}

TEST(LobbyProtocol, AHelloCarriesItsResumeTokenAndTheNewReasonsParse) {
  const RoomCode code = *NormalizeCode("K7MX2Q");
  // The last Hello field is the resume token, which the OneOfEach samples leave out.
  for (const Message& m : std::vector<Message>{
           Hello{Want::Join, code, 5, {}, 0x1122334455667788ull},
           Confirm{Hello{Want::Create, RoomCode{}, 6, {}, 42}, Cookie{1, 2}},
           Refused{RefuseReason::AddressChanged, 42, {}},
           Refused{RefuseReason::RoomLocked, 7, {}},
       }) {
    const std::vector<std::uint8_t> bytes = Encode(m);
    // Carrying a token must not make a Hello or Confirm outgrow the fixed request size.
    EXPECT_EQ(bytes.size(), std::holds_alternative<Refused>(m) ? bytes.size() : kRequestBytes);
    const ParseResult r = Parse(bytes);
    ASSERT_TRUE(r.message) << ParseErrorName(r.error);
    EXPECT_EQ(*r.message, m);
  }
  // A reason past the last one, and the unused 9, are refused.
  for (std::uint8_t reason : {std::uint8_t{9}, static_cast<std::uint8_t>(static_cast<int>(kLastRefuseReason) + 1)}) {
    std::vector<std::uint8_t> bytes = Encode(Refused{RefuseReason::RoomFull, 1, {}});
    // The reason is the first byte after the four-byte header. Writing it directly gives values
    // that the enum does not name.
    bytes[4] = reason;
    EXPECT_EQ(Parse(bytes).error, ParseError::BadField) << int(reason);
  }
}
