#include "replay/Replay.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

#include "graphics/AssetCatalogue.h"
#include "match/Fight.h"
#include "match/PlayerActions.h"
#include "settings/Settings.h"

namespace replay {

namespace {

constexpr const char* kMagic = "vantrok-replay";
// The start state's logical words; what its picture shows comes from them.
constexpr std::size_t kStartWords = kFightStateWords;

// The common reflected CRC-32, one byte at a time: the low byte of the register, mixed with the
// data byte, picks a table entry. The table is built on the first call and kept. The register
// starts as all ones and is inverted at the end, so empty data gives 0.
std::uint32_t Crc32(std::string_view data) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// The words EventLine reads back; a kind added here needs its branch there too.
const char* KindName(EventKind kind) {
  switch (kind) {
    case EventKind::ActionDown: return "down";
    case EventKind::ActionUp: return "up";
    case EventKind::Escape: return "esc";
    case EventKind::Scene: return "scene";
    case EventKind::Restart: return "restart";
    case EventKind::Paint: return "paint";
  }
  return "?";
}

// Pads with zeros to a fixed width, because the reader insists on exact lengths: Hex(0x1f, 8)
// gives "0000001f". The buffer holds the 16 digits of a full 64-bit value and the closing zero.
std::string Hex(std::uint64_t value, int digits) {
  char text[20];
  std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

// The words of a line, split at single spaces; an empty word (two spaces,
// a leading or trailing space) makes the line damaged.
bool Words(std::string_view line, std::vector<std::string_view>* words) {
  words->clear();
  std::size_t begin = 0;
  while (true) {
    const std::size_t space = line.find(' ', begin);
    // The words are views into the line, not copies, so they last only as long as the text behind
    // it.
    const std::string_view word = line.substr(begin, space == std::string_view::npos ? line.npos : space - begin);
    if (word.empty()) return false;
    words->push_back(word);
    if (space == std::string_view::npos) return true;
    begin = space + 1;
  }
}

// Accepts a number only when it fills the whole word: "60x", "+60" and a value too large for T are
// all refused, as is a minus sign for an unsigned T. Range checks beyond the type are left to the
// caller.
template <typename T>
bool Number(std::string_view text, T* value, int base = 10) {
  if (text.empty() || text.size() > 24) return false;
  // Hex digits are written in lower case, and only so read back.
  if (base == 16 && text.find_first_not_of("0123456789abcdef") != std::string_view::npos) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, *value, base);
  return ec == std::errc() && ptr == end;
}

bool ValidMode(int mode) { return mode == 1 || mode == 2 || mode == 11; }

// Parses the lines between the version line and the crc line.
class Reader {
 public:
  // Format 1 has no rules and levels lines: its fights are single fights
  // between classic computers, the set-up's defaults.
  Reader(Replay* out, int version) : m_out(out), m_version(version) {}

  bool Line(std::string_view line, int number) {
    m_number = number;
    if (!Words(line, &m_words)) return Fail("malformed line");
    const std::string_view key = m_words[0];
    if (m_sawEnd) return Fail("data after the end record");
    if (key == "seed") return Header(0) && Count(2) && Number(m_words[1], &m_out->seed) ? true : Fail("bad seed");
    if (key == "mode") {
      if (!Header(1) || !Count(2) || !Number(m_words[1], &m_out->mode) || !ValidMode(m_out->mode)) return Fail("bad mode");
      return true;
    }
    if (key == "fighters") {
      if (!Header(2) || !Count(3)) return Fail("bad fighters");
      m_out->fighter1 = assets::FighterIndex(m_words[1]);
      m_out->fighter2 = assets::FighterIndex(m_words[2]);
      if (m_out->fighter1 < 0 || m_out->fighter2 < 0) return Fail("unknown fighter");
      return true;
    }
    if (key == "scene") {
      if (!Header(3) || !Count(2) || !Number(m_words[1], &m_out->scene) || m_out->scene < 0 || m_out->scene > 2) return Fail("bad scene");
      return true;
    }
    if (key == "rules" && m_version >= 2) {
      if (!Header(4) || !Count(2)) return Fail("bad rules");
      if (m_words[1] == "single") m_setup.rules = MatchRules::Single;
      else if (m_words[1] == "best-of-three") m_setup.rules = MatchRules::BestOfThree;
      else return Fail("bad rules");
      return true;
    }
    if (key == "levels" && m_version >= 2) {
      if (!Header(5) || !Count(3)) return Fail("bad levels");
      for (int i = 0; i < 2; ++i) {
        if (!Number(m_words[1 + i], &m_setup.level[i]) || m_setup.level[i] < kLevelClassic ||
            m_setup.level[i] > kLevelExpert) {
          return Fail("bad levels");
        }
      }
      return true;
    }
    // Format 3: the rule set, after the levels; a file without it is of the
    // classic rules.
    if (key == "game" && m_version >= 3) {
      if (m_header != 6 || !Count(2)) return Fail("bad game rules");
      // A training piece's competitive rules have no timer.
      m_setup.timer = m_words[1] != "competitive-untimed";
      const std::string name = m_setup.timer ? std::string(m_words[1]) : "competitive";
      if (!GameRulesFromName(name.c_str(), &m_setup.game)) return Fail("bad game rules");
      m_sawGame = true;
      ++m_header;
      return true;
    }
    if (key == "start") return Start();
    if (key == "piece" && m_version >= 3) return Piece();
    if (m_header != StartIndex() + 1 || m_needPiece) return Fail("the header is incomplete");
    if (key == "e") return EventLine();
    if (key == "h") return HashLine();
    if (key == "end") return EndLine();
    return Fail("unknown record");
  }

  // The first error met, else "no end record" when the lines ran out first.
  bool Finish(std::string* error) {
    // Line sees one line at a time and cannot notice that the text has run out, so a missing end
    // record is found here. It belongs to no line, hence the number 0, which drops the "line N"
    // prefix.
    if (m_error.empty() && !m_sawEnd) {
      m_error = "no end record";
      m_number = 0;
    }
    if (!m_error.empty()) {
      *error = m_number > 0 ? "line " + std::to_string(m_number) + ": " + m_error : m_error;
      return false;
    }
    return true;
  }

  const std::string& Error() const { return m_error; }
  int LineNumber() const { return m_number; }

 private:
  // Returns false so that a caller can report and leave in one statement. The first reason stays;
  // later ones do not replace it.
  bool Fail(const char* what) {
    if (m_error.empty()) m_error = what;
    return false;
  }
  bool Count(std::size_t n) const { return m_words.size() == n; }
  // Header records come once each, in order.
  bool Header(int index) {
    // m_header is the index of the one header line expected next, so a repeated, skipped or
    // misplaced line fails the same test.
    if (m_header != index) return false;
    ++m_header;
    return true;
  }

  // The start line's place among the header lines.
  int StartIndex() const { return (m_version >= 2 ? 6 : 4) + (m_sawGame ? 1 : 0); }

  bool Start() {
    if (!Header(StartIndex()) || m_words.size() != kStartWords + 1) return Fail("bad start state");
    std::int32_t words[kStartWords];
    for (std::size_t i = 0; i < kStartWords; ++i) {
      if (!Number(m_words[i + 1], &words[i])) return Fail("bad start state");
    }
    m_out->start = FightState{};
    std::memcpy(static_cast<void*>(&m_out->start), words, sizeof words);
    // Nothing is shown before the first tick but the fight as it starts.
    m_out->start.shown = ShownState{m_out->start.stage.scrollX, m_out->start.fighter1.hp,
                                    m_out->start.fighter2.hp, m_out->start.screen == kPhaseOver ? 1 : 0};
    m_out->start.match = MatchAtStart(m_setup);
    m_out->start.rules = RulesAtStart(m_setup);
    std::string why;
    if (!CheckFightState(m_out->start, &why)) {
      m_error = "start state: " + why;
      return false;
    }
    const FightState& s = m_out->start;
    // From format 3 a recording may start mid-fight (a piece of a training
    // fight): its match then follows on the piece line.
    const bool piece = m_version >= 3 && s.tick > 0;
    if (s.screen != 4 || (s.tick != 0 && !piece) || s.mode != m_out->mode || s.name1 != m_out->fighter1 ||
        s.name2 != m_out->fighter2 || s.stage.scene != m_out->scene) {
      return Fail("the start state does not match the header");
    }
    m_needPiece = piece;
    m_lastTick = s.tick;  // nothing is recorded before the start
    return true;
  }

  // "piece <the match's words>": where the match stood when the piece began.
  bool Piece() {
    constexpr std::size_t kMatchWords = sizeof(MatchState) / sizeof(std::int32_t);
    constexpr std::size_t kRulesWords = sizeof(RulesState) / sizeof(std::int32_t);
    constexpr std::size_t kExpertWords = sizeof(ExpertState) / sizeof(std::int32_t);
    const bool competitive = m_out->start.rules.set != 0;
    const bool expert = m_out->start.match.level1 == kLevelExpert || m_out->start.match.level2 == kLevelExpert;
    const std::size_t rulesEnd = kMatchWords + (competitive ? kRulesWords : 0);
    const std::size_t count = rulesEnd + (expert ? kExpertWords : 0);
    if (!m_needPiece || !Count(count + 1)) return Fail("bad piece record");
    std::vector<std::int32_t> words(kMatchWords + kRulesWords + kExpertWords, 0);
    for (std::size_t i = 0; i < count; ++i) {
      if (!Number(m_words[i + 1], &words[i])) return Fail("bad piece record");
    }
    MatchState match{};
    std::memcpy(static_cast<void*>(&match), words.data(), sizeof match);
    // Level 5's memory, where a side plays it.
    if (expert) std::memcpy(static_cast<void*>(&m_out->start.expert), words.data() + rulesEnd, sizeof(ExpertState));
    if (competitive) {
      RulesState rules{};
      std::memcpy(static_cast<void*>(&rules), words.data() + kMatchWords, sizeof rules);
      if (rules.set != m_out->start.rules.set) return Fail("the piece's rules do not match the header");
      m_out->start.rules = rules;
    }
    const MatchState header = m_out->start.match;
    if (match.rules != header.rules || match.level1 != header.level1 || match.level2 != header.level2) {
      return Fail("the piece's match does not match the header");
    }
    m_out->start.match = match;
    std::string why;
    if (!CheckFightState(m_out->start, &why)) {
      m_error = "start state: " + why;
      return false;
    }
    m_needPiece = false;
    return true;
  }

  // Events, hashes and the end record share one m_lastTick, so their ticks may never go down
  // across the kinds. Equal ticks pass: after "e 120 esc" a record at 120 is accepted, one at 60
  // is refused.
  bool Tick(std::string_view text, int* tick) {
    if (!Number(text, tick) || *tick < 0 || *tick > kMaxTicks) return false;
    if (*tick < m_lastTick) return false;  // records come in tick order
    m_lastTick = *tick;
    return true;
  }

  // The kind decides how many words the line must have: five for an action (player and action
  // follow), four for a scene, three for the rest. The event joins the list only after all its
  // values have passed.
  bool EventLine() {
    if (m_words.size() < 3) return Fail("bad event");
    Event e;
    if (!Tick(m_words[1], &e.tick)) return Fail("bad event tick");
    const std::string_view kind = m_words[2];
    if (kind == "down" || kind == "up") {
      e.kind = kind == "down" ? EventKind::ActionDown : EventKind::ActionUp;
      if (!Count(5) || !Number(m_words[3], &e.a) || !Number(m_words[4], &e.b) || e.a < 1 || e.a > 2 ||
          e.b < 0 || e.b >= kPlayerActionCount) {
        return Fail("bad action event");
      }
    } else if (kind == "scene") {
      e.kind = EventKind::Scene;
      if (!Count(4) || !Number(m_words[3], &e.a) || e.a < 0 || e.a > 2) return Fail("bad scene event");
    } else if (kind == "esc" || kind == "restart" || kind == "paint") {
      e.kind = kind == "esc" ? EventKind::Escape : kind == "restart" ? EventKind::Restart : EventKind::Paint;
      if (!Count(3)) return Fail("bad event");
    } else {
      return Fail("unknown event");
    }
    m_out->events.push_back(e);
    return true;
  }

  // The tick must be a multiple of kHashEvery, so 60 and 120 pass and 90 does not. The hash needs
  // its full 16 digits, leading zeros included.
  bool HashLine() {
    HashMark mark;
    if (!Count(3) || !Tick(m_words[1], &mark.tick) || mark.tick % kHashEvery != 0 ||
        m_words[2].size() != 16 || !Number(m_words[2], &mark.hash, 16)) {
      return Fail("bad hash record");
    }
    // Tick lets equal ticks through, so a repeat needs its own test. Looking at the last mark is
    // enough because the ticks never go down.
    if (!m_out->hashes.empty() && m_out->hashes.back().tick == mark.tick) return Fail("hash record twice");
    m_out->hashes.push_back(mark);
    return true;
  }

  bool EndLine() {
    if (!Count(4) || !Tick(m_words[1], &m_out->endTick) || m_words[3].size() != 16 ||
        !Number(m_words[3], &m_out->endHash, 16)) {
      return Fail("bad end record");
    }
    const std::string_view how = m_words[2];
    if (how == "ko") m_out->endReason = EndReason::Knockout;
    else if (how == "esc") m_out->endReason = EndReason::Escape;
    else if (how == "restart") m_out->endReason = EndReason::Restart;
    else if (how == "unfinished") m_out->endReason = EndReason::Unfinished;
    else if (how == "time" && (m_setup.rules == MatchRules::BestOfThree ||
                               (m_setup.game == GameRules::Competitive && m_setup.timer))) {
      m_out->endReason = EndReason::TimeUp;
    }
    else return Fail("bad end record");
    // Esc and the start command end a fight between ticks, as the last event.
    if (m_out->endReason == EndReason::Escape || m_out->endReason == EndReason::Restart) {
      const EventKind want =
          m_out->endReason == EndReason::Escape ? EventKind::Escape : EventKind::Restart;
      if (m_out->events.empty() || m_out->events.back().kind != want ||
          m_out->events.back().tick != m_out->endTick) {
        return Fail("the end record does not match the last event");
      }
    }
    const bool endsWithEvent =
        m_out->endReason == EndReason::Escape || m_out->endReason == EndReason::Restart;
    const std::size_t before = m_out->events.size() - (endsWithEvent ? 1 : 0);
    for (std::size_t i = 0; i < before; ++i) {
      const EventKind k = m_out->events[i].kind;
      if (k == EventKind::Escape || k == EventKind::Restart) return Fail("an event after the fight ended");
    }
    m_sawEnd = true;
    return true;
  }

  Replay* m_out;
  int m_version;
  FightSetup m_setup;  // the rules and levels read
  std::vector<std::string_view> m_words;
  std::string m_error;
  int m_number = 0;
  int m_header = 0;
  int m_lastTick = 0;
  bool m_sawEnd = false;
  bool m_needPiece = false;  // a start mid-fight, its piece line not yet read
  bool m_sawGame = false;
};

// A time in milliseconds since 1970 as the game's names write it, in UTC:
// "20261216-131226.123Z".
std::string TimeStamp(std::int64_t ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms % 1000));
  return text;
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Where a replay the game wrote stands among the others: its time in
// milliseconds since 1970 (names of earlier versions, in local time, read as
// local time), then the count of replays its program had written before it,
// then that program's process id.
struct NameOrder {
  std::int64_t ms = 0;
  std::uint64_t counter = 0;
  std::uint64_t pid = 0;
  bool operator<(const NameOrder& o) const {
    return std::tie(ms, counter, pid) < std::tie(o.ms, o.counter, o.pid);
  }
};

// Reads `n` decimal digits (any number, at least one, when n is 0).
bool Digits(std::string_view* text, std::size_t n, std::string* out) {
  std::size_t length = 0;
  while (length < text->size() && (*text)[length] >= '0' && (*text)[length] <= '9') ++length;
  // At most 18 digits, so the std::stoull calls on the result cannot overflow. On failure the text
  // is left where it was.
  if (length == 0 || (n != 0 && length != n) || length > 18) return false;
  *out = std::string(text->substr(0, length));
  text->remove_prefix(length);
  return true;
}
// Moves past `what` only when the text begins with it; on a mismatch nothing is consumed, so the
// caller can try another spelling at the same place.
bool Literal(std::string_view* text, std::string_view what) {
  if (text->substr(0, what.size()) != what) return false;
  text->remove_prefix(what.size());
  return true;
}

// "20261216" "131226" as milliseconds since 1970, in UTC or in local time.
bool StampMs(const std::string& date, const std::string& time, const std::string& ms, bool utc,
             std::int64_t* out) {
  std::tm t{};
  t.tm_year = std::stoi(date.substr(0, 4)) - 1900;
  t.tm_mon = std::stoi(date.substr(4, 2)) - 1;
  t.tm_mday = std::stoi(date.substr(6, 2));
  t.tm_hour = std::stoi(time.substr(0, 2));
  t.tm_min = std::stoi(time.substr(2, 2));
  t.tm_sec = std::stoi(time.substr(4, 2));
  if (t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59 || t.tm_sec > 60) {
    return false;
  }
  t.tm_isdst = -1;
  const std::time_t seconds = utc ? timegm(&t) : mktime(&t);
  if (seconds == static_cast<std::time_t>(-1) && !(utc && t.tm_year == 69)) return false;
  *out = static_cast<std::int64_t>(seconds) * 1000 + std::stoi(ms);
  return true;
}

// The order of a file name the game makes ("<kind>-20261216-131226.123Z-
// 4711-000007.vtreplay", the kind "fight" or "training"; earlier versions
// wrote "fight-20261216-141226-123-4711-7.vtreplay" in local time); false
// for any other name, which is the player's and is left alone.
bool GameFileName(std::string_view name, std::string_view kind, NameOrder* order) {
  std::string date, time, ms, pid, counter;
  if (!Literal(&name, kind) || !Literal(&name, "-") || !Digits(&name, 8, &date) || !Literal(&name, "-") ||
      !Digits(&name, 6, &time)) {
    return false;
  }
  const bool current = Literal(&name, ".");
  if (!current && (kind != "fight" || !Literal(&name, "-"))) return false;
  if (!Digits(&name, 3, &ms) || (current && !Literal(&name, "Z")) || !Literal(&name, "-") ||
      !Digits(&name, 0, &pid) || !Literal(&name, "-") || !Digits(&name, current ? 6 : 0, &counter) ||
      name != kFileExtension) {
    return false;
  }
  if (!StampMs(date, time, ms, /*utc=*/current, &order->ms)) return false;
  order->pid = std::stoull(pid);
  order->counter = std::stoull(counter);
  return true;
}

const char* KindPrefix(Kind kind) { return kind == Kind::Training ? "training" : "fight"; }

std::vector<std::pair<NameOrder, std::filesystem::path>> Found(const std::filesystem::path& folder, Kind kind) {
  std::vector<std::pair<NameOrder, std::filesystem::path>> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    NameOrder order;
    if (!GameFileName(it->path().filename().string(), KindPrefix(kind), &order)) continue;
    std::error_code type;
    if (!it->is_regular_file(type) || it->is_symlink(type)) continue;
    found.emplace_back(std::move(order), it->path());
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return found;
}

}  // namespace

// EndLine reads these same words back.
const char* EndName(EndReason reason) {
  switch (reason) {
    case EndReason::Knockout: return "ko";
    case EndReason::Escape: return "esc";
    case EndReason::Restart: return "restart";
    case EndReason::Unfinished: return "unfinished";
    case EndReason::TimeUp: return "time";
  }
  return "unfinished";
}

std::string Format(const Replay& r) {
  std::ostringstream out;
  // A classic fight from its start is written as format 2, which older
  // versions of the game read too; a piece that starts mid-fight needs
  // format 3, and so do the competitive rules (their rule set line).
  const bool piece = r.start.tick > 0;
  const bool competitive = r.start.rules.set != 0;
  out << kMagic << ' ' << (piece || competitive ? 3 : 2) << '\n';
  out << "seed " << r.seed << '\n';
  out << "mode " << r.mode << '\n';
  out << "fighters " << assets::kFighterNames[r.fighter1 == 1 ? 1 : 0] << ' '
      << assets::kFighterNames[r.fighter2 == 1 ? 1 : 0] << '\n';
  out << "scene " << r.scene << '\n';
  out << "rules " << (r.start.match.rules == 1 ? "best-of-three" : "single") << '\n';
  out << "levels " << r.start.match.level1 << ' ' << r.start.match.level2 << '\n';
  if (competitive) out << "game " << (r.start.rules.set == 2 ? "competitive-untimed" : "competitive") << '\n';
  std::int32_t words[kStartWords];
  std::memcpy(words, &r.start, sizeof words);
  out << "start";
  for (std::int32_t w : words) out << ' ' << w;
  out << '\n';
  if (piece) {
    std::int32_t match[sizeof(MatchState) / sizeof(std::int32_t)];
    std::memcpy(match, &r.start.match, sizeof match);
    out << "piece";
    for (std::int32_t w : match) out << ' ' << w;
    // Under the competitive rules the rules' own words follow (the guard
    // gauges, the kept presses, the blows counted): a piece goes on from them.
    if (competitive) {
      std::int32_t rules[sizeof(RulesState) / sizeof(std::int32_t)];
      std::memcpy(rules, &r.start.rules, sizeof rules);
      for (std::int32_t w : rules) out << ' ' << w;
    }
    // Where a side plays level 5, its memory follows: what it has seen and
    // learned of the player so far.
    if (r.start.match.level1 == kLevelExpert || r.start.match.level2 == kLevelExpert) {
      std::int32_t expert[sizeof(ExpertState) / sizeof(std::int32_t)];
      std::memcpy(expert, &r.start.expert, sizeof expert);
      for (std::int32_t w : expert) out << ' ' << w;
    }
    out << '\n';
  }
  // Events and hash records merged in tick order; at one tick the events
  // (between that tick and the next) come after the hash of the tick.
  std::size_t h = 0;
  for (const Event& e : r.events) {
    while (h < r.hashes.size() && r.hashes[h].tick <= e.tick) {
      out << "h " << r.hashes[h].tick << ' ' << Hex(r.hashes[h].hash, 16) << '\n';
      ++h;
    }
    out << "e " << e.tick << ' ' << KindName(e.kind);
    if (e.kind == EventKind::ActionDown || e.kind == EventKind::ActionUp) out << ' ' << e.a << ' ' << e.b;
    if (e.kind == EventKind::Scene) out << ' ' << e.a;
    out << '\n';
  }
  for (; h < r.hashes.size(); ++h) out << "h " << r.hashes[h].tick << ' ' << Hex(r.hashes[h].hash, 16) << '\n';
  out << "end " << r.endTick << ' ' << EndName(r.endReason) << ' ' << Hex(r.endHash, 16) << '\n';
  std::string text = out.str();
  text += "crc " + Hex(Crc32(text), 8) + "\n";
  return text;
}

bool Parse(std::string_view text, Replay* replay, std::string* error, Problem* problem) {
  Problem ignored = Problem::None;
  if (!problem) problem = &ignored;
  *problem = Problem::None;
  *replay = Replay{};
  // A text editor may have added a byte order mark or turned the line ends
  // into CR LF: still a replay, but no longer the bytes written (the
  // checksum fails), so damaged.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  const bool byteOrderMark = text.substr(0, kByteOrderMark.size()) == kByteOrderMark;
  const std::string_view unmarked = byteOrderMark ? text.substr(kByteOrderMark.size()) : text;
  // The version first: a newer file says so rather than looking damaged.
  const std::size_t firstEnd = text.find('\n');
  std::string_view first = unmarked.substr(0, unmarked.find('\n'));
  const bool crlf = !first.empty() && first.back() == '\r';
  if (crlf) first.remove_suffix(1);
  const std::string magic = std::string(kMagic) + ' ';
  if (first.substr(0, std::min(first.size(), magic.size())) != magic || first.size() == magic.size()) {
    *error = text.empty() ? "the file is empty" : "not a Vantrok replay";
    *problem = text.empty() ? Problem::CutShort : Problem::NotAReplay;
    return false;
  }
  int version = 0;
  const std::string_view versionText = first.substr(magic.size());
  // A version too large to be a number here is still a version: a newer one.
  if (versionText.find_first_not_of("0123456789") == std::string_view::npos && versionText[0] != '0' &&
      !Number(versionText, &version)) {
    *error = "made by a newer version of Vantrok (replay format " +
             std::string(versionText.substr(0, 24)) + (versionText.size() > 24 ? "..." : "") +
             "; this one reads format " + std::to_string(kFormatVersion) + ")";
    *problem = Problem::NewerVersion;
    return false;
  }
  if (!Number(versionText, &version) || version < 1) {
    *error = "not a Vantrok replay (bad version line)";
    *problem = Problem::NotAReplay;
    return false;
  }
  if (version > kFormatVersion) {
    *error = "made by a newer version of Vantrok (replay format " + std::to_string(version) +
             "; this one reads format " + std::to_string(kFormatVersion) + ")";
    *problem = Problem::NewerVersion;
    return false;
  }
  if (byteOrderMark || crlf) {
    *error = std::string("the file is damaged (") +
             (byteOrderMark ? "a byte order mark before the first line" : "CR LF line endings") +
             ", as a text editor may write)";
    *problem = Problem::Damaged;
    return false;
  }
  if (firstEnd == std::string_view::npos) {
    *error = "the file is cut short (no end record)";
    *problem = Problem::CutShort;
    return false;
  }
  // The checksum line closes the file; a file without it was cut short.
  if (text.back() != '\n') {
    *error = "the file is cut short (no checksum)";
    *problem = Problem::CutShort;
    return false;
  }
  const std::size_t lastStart = text.rfind('\n', text.size() - 2);
  const std::string_view last = text.substr(lastStart + 1, text.size() - lastStart - 2);
  std::uint32_t crc = 0;
  if (last.size() != 12 || last.substr(0, 4) != "crc " || !Number(last.substr(4), &crc, 16)) {
    *error = "the file is cut short (no checksum)";
    *problem = Problem::CutShort;
    return false;
  }
  const std::string_view body = text.substr(0, lastStart + 1);
  if (Crc32(body) != crc) {
    *error = "the file is damaged (checksum mismatch)";
    *problem = Problem::Damaged;
    return false;
  }
  Reader reader(replay, version);
  std::size_t at = firstEnd + 1;
  int number = 1;
  while (at < body.size()) {
    const std::size_t end = body.find('\n', at);
    ++number;
    if (!reader.Line(body.substr(at, end - at), number)) break;
    at = end + 1;
  }
  if (!reader.Finish(error)) {
    *error = "the file is damaged (" + *error + ")";
    *problem = Problem::Damaged;
    *replay = Replay{};
    return false;
  }
  return true;
}

bool Load(const std::filesystem::path& file, Replay* replay, std::string* error, Problem* problem) {
  Problem ignored = Problem::None;
  if (!problem) problem = &ignored;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    if (ec && ec.value() == ELOOP) {
      *error = "a loop of symbolic links, not a file";
      *problem = Problem::Unreadable;
      return false;
    }
    if (ec && ec.value() == EACCES) {
      *error = "cannot read the file (permission denied)";
      *problem = Problem::Unreadable;
      return false;
    }
    const bool exists = std::filesystem::exists(file, ec);
    *error = exists ? "not a file" : "no such file";
    *problem = exists ? Problem::Unreadable : Problem::Missing;
    return false;
  }
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) {
    *error = "cannot read the file";
    *problem = Problem::Unreadable;
    return false;
  }
  if (size > kMaxFileBytes) {
    *error = "the file is too large to be a replay";
    *problem = Problem::TooLarge;
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  std::string text(static_cast<std::size_t>(size), '\0');
  if (!in || !in.read(text.data(), static_cast<std::streamsize>(size))) {
    *error = "cannot read the file";
    *problem = Problem::Unreadable;
    return false;
  }
  return Parse(text, replay, error, problem);
}

std::filesystem::path Folder() {
  const std::filesystem::path data = settings::DataDir();
  // An empty data path is passed on as it is. Adding "replays" to it would give a folder relative
  // to the working directory, and Store could no longer tell that there is none.
  return data.empty() ? data : data / "replays";
}

std::vector<std::filesystem::path> List(const std::filesystem::path& folder, Kind kind) {
  std::vector<std::filesystem::path> files;
  for (auto& f : Found(folder, kind)) files.push_back(std::move(f.second));
  return files;
}

std::optional<std::filesystem::path> Store(const Replay& replay, const std::filesystem::path& folder,
                                           std::string* error, Kind kind) {
  if (folder.empty()) {
    *error = "no data folder (neither XDG_DATA_HOME nor HOME is set)";
    return std::nullopt;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The new file's stamp never goes behind the newest already there (a clock
  // set back, or names of another time zone), so it is never the oldest.
  std::int64_t ms = NowMs();
  auto found = Found(folder, kind);
  if (!found.empty() && found.back().first.ms >= ms) ms = found.back().first.ms + 1;
  static std::atomic<unsigned> counter{0};
  char count[16];
  std::snprintf(count, sizeof count, "%06u", counter++ % 1000000u);
  const std::string name = std::string(KindPrefix(kind)) + "-" + TimeStamp(ms) + "-" +
                           std::to_string(::getpid()) + "-" + count + kFileExtension;
  const std::filesystem::path file = folder / name;
  const std::filesystem::path temp = folder / ("." + name + ".part");
  // Never over anything but a file of its own (a device or FIFO by that name
  // stays as it is).
  if (const std::string why = settings::WhyNotWritable(file); !why.empty() || std::filesystem::exists(file, ec)) {
    *error = "cannot write " + file.string() + " (" + (why.empty() ? "a file of that name is there" : why) + ")";
    return std::nullopt;
  }
  if (!settings::WriteFileDurably(file, temp, Format(replay))) {
    *error = "cannot write " + file.string() + " (" + std::strerror(errno) + ")";
    return std::nullopt;
  }
  // Only the game's own replays of this kind count and go, oldest first;
  // never the one just written.
  found = Found(folder, kind);
  std::size_t excess = found.size() > static_cast<std::size_t>(kKeepFiles) ? found.size() - kKeepFiles : 0;
  for (std::size_t i = 0; i < found.size() && excess > 0; ++i) {
    if (found[i].second == file) continue;
    std::filesystem::remove(found[i].second, ec);
    --excess;
  }
  return file;
}

}  // namespace replay
