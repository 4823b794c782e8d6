// A recorded fight: how it began and every input that reached it between its
// ticks, in order, with the state hash every 60 ticks and at the end, so
// that playing it back can prove it reaches the same fight.
//
// The file is UTF-8 text, one record a line:
//
//   vantrok-replay 3                 format version (2 for a fight from its
//                                    start, 3 for a piece that starts mid-fight)
//   seed 1804289383                  the fight's random seed
//   mode 11                          1 one player, 2 two players, 11 demo
//   fighters Velmora Zantho          player 1's pick, player 2's
//   scene 2                          the stage's scene at the start (0..2)
//   rules best-of-three              single or best-of-three
//   levels 0 3                       each side's computer level (0 classic, 1..5)
//   game competitive                 format 3: the rule set (classic when absent;
//                                    a classic fight is written as format 2);
//                                    competitive-untimed: without the fight's
//                                    timer (training)
//   start 4 11 0 1 0 ...             the FightState at the start, its 32-bit
//                                    words in order up to `shown`, signed
//                                    decimal (the match's words follow from
//                                    the rules and levels)
//   piece 0 0 0 1 0 ...              format 3, only when the start's tick is
//                                    not 0 (a piece of a training fight): the
//                                    match's words at the start, in order
//   e <tick> down <player> <action>  a player action pressed (PlayerAction 0..9)
//   e <tick> up <player> <action>    released
//   e <tick> esc                     Esc ended the fight
//   e <tick> scene <n>               the scene menu chose scene n
//   e <tick> restart                 the start command left the fight
//   e <tick> paint                   a paint the window system asked for
//   h <tick> <hash>                  FightHash() after tick <tick> (every 60th)
//   end <tick> <how> <hash>          how it ended (ko, esc, restart, unfinished,
//                                    or time: the best of three's last timer,
//                                    or a competitive fight's timer)
//                                    after <tick> ticks, and the hash then
//   crc <crc32>                      CRC-32 of every byte before this line
//
// An event's tick is the number of fight ticks run before it; hashes are
// 16 hex digits, the CRC 8. Anything else is a damaged file. Format 1 had
// no rules and levels lines: its fights are single fights between classic
// computers, and still play. Format 3 adds the piece line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "match/FightState.h"

namespace replay {

constexpr int kFormatVersion = 3;
constexpr int kHashEvery = 60;
// Limits of what is read: larger files or longer fights are refused.
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;
constexpr int kMaxTicks = 50'000'000;
// Replays kept in the folder; older ones are removed.
constexpr int kKeepFiles = 50;
constexpr const char* kFileExtension = ".vtreplay";

enum class EventKind { ActionDown, ActionUp, Escape, Scene, Restart, Paint };
enum class EndReason { Knockout, Escape, Restart, Unfinished, TimeUp };

struct Event {
  int tick = 0;
  EventKind kind = EventKind::Paint;
  int a = 0;  // player (actions) or scene
  int b = 0;  // PlayerAction (actions)
  friend bool operator==(const Event&, const Event&) = default;
};

struct HashMark {
  int tick = 0;
  std::uint64_t hash = 0;
  friend bool operator==(const HashMark&, const HashMark&) = default;
};

struct Replay {
  std::uint32_t seed = 0;
  int mode = 0;
  int fighter1 = 0;  // fighter indices
  int fighter2 = 0;
  int scene = 0;
  // The whole start state, the match's rules and levels too (the "rules"
  // and "levels" lines are written from it and read into it).
  FightState start{};
  std::vector<Event> events;
  std::vector<HashMark> hashes;
  int endTick = 0;
  EndReason endReason = EndReason::Unfinished;
  std::uint64_t endHash = 0;
  friend bool operator==(const Replay&, const Replay&) = default;
};

// Why a file is refused.
enum class Problem { None, Missing, Unreadable, TooLarge, NotAReplay, NewerVersion, CutShort, Damaged };

// The file's text.
std::string Format(const Replay& replay);
// Reads a file's text. False, with a one-line reason (English) in `*error`
// and its kind in `*problem`, for anything that is not a whole, undamaged
// replay of this version.
bool Parse(std::string_view text, Replay* replay, std::string* error, Problem* problem = nullptr);

// Reads a replay file; as Parse, and a missing or unreadable file is refused
// the same way.
bool Load(const std::filesystem::path& file, Replay* replay, std::string* error,
          Problem* problem = nullptr);

// $XDG_DATA_HOME/vantrok/replays (empty when there is no data folder).
std::filesystem::path Folder();
// The game's two kinds of replays, each kept to its own last kKeepFiles so
// that practice never pushes out fights: whole fights, and the pieces of a
// training fight (cut at each reset).
enum class Kind { Fight, Training };
// Writes a new file into `folder` (created if needed) in one step, flushed
// to the disk, then removes the oldest of the game's replays of its kind
// beyond kKeepFiles (never the file just written). The file is named
// "<fight|training>-<UTC time stamp>-<process>-<count, six digits>.vtreplay",
// its stamp never behind the newest of its kind there (so a clock set back
// still makes it the newest); files of any other name are the player's and
// never removed. Returns the file, or nothing with a reason in `*error`.
std::optional<std::filesystem::path> Store(const Replay& replay,
                                           const std::filesystem::path& folder,
                                           std::string* error, Kind kind = Kind::Fight);
// The replays of a kind the game wrote in `folder` (by their names), oldest
// first by the time in the name (UTC; the local time of earlier versions'
// names read as local time).
std::vector<std::filesystem::path> List(const std::filesystem::path& folder, Kind kind = Kind::Fight);

const char* EndName(EndReason reason);

}  // namespace replay
