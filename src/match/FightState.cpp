/*
 * Reduces a fight state to one 64-bit number and decides whether a state is within bounds before
 * it is run. Both work on the flat 32-bit layout of the state: the hash mixes its words in
 * declaration order, adding the match, rules and level 5 blocks only when they count. The check
 * walks the fields one after another through a small collector that remembers the first failure.
 * Neither changes the state, and neither keeps anything between calls.
 */
#include "match/FightState.h"

#include <cstring>

#include "match/GameRules.h"
#include "match/PlayerActions.h"

std::uint64_t HashFightState(const FightState& state) {
  constexpr std::size_t kWords = kFightStateWords;
  std::uint32_t words[kWords];
  // Copies only the front of the state, up to `shown`. Words are then mixed as whole values, not
  // bytes, so the machine's byte order does not alter the result. A field added, moved or removed
  // before `shown` changes the hash of every fight.
  std::memcpy(words, &state, sizeof words);
  // FNV-1a over 32-bit words, then a final avalanche.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::uint32_t w : words) {
    h ^= w;
    h *= 0x100000001b3ULL;
  }
  const MatchState& m = state.match;
  // Level 5 on either side also satisfies this test, so the match words always go in ahead of the
  // expert's memory. The array is sized from the struct, so a new match field joins the hash by
  // itself.
  if (m.rules != 0 || m.level1 != 0 || m.level2 != 0) {
    std::uint32_t match[sizeof(MatchState) / sizeof(std::uint32_t)];
    std::memcpy(match, &m, sizeof match);
    for (std::uint32_t w : match) {
      h ^= w;
      h *= 0x100000001b3ULL;
    }
  }
  if (state.rules.set != 0) {
    std::uint32_t rules[sizeof(RulesState) / sizeof(std::uint32_t)];
    std::memcpy(rules, &state.rules, sizeof rules);
    for (std::uint32_t w : rules) {
      h ^= w;
      h *= 0x100000001b3ULL;
    }
  }
  if (m.level1 == 5 || m.level2 == 5) {
    std::uint32_t expert[sizeof(ExpertState) / sizeof(std::uint32_t)];
    std::memcpy(expert, &state.expert, sizeof expert);
    for (std::uint32_t w : expert) {
      h ^= w;
      h *= 0x100000001b3ULL;
    }
  }
  // Each multiplication above carries a difference only towards higher bits. These shifts bring
  // the high half back down, so the low bits of the result depend on all of the words too.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

namespace {

struct Bounds {
  std::string* why;
  bool ok = true;
  void Check(const char* field, std::int32_t value, std::int32_t lo, std::int32_t hi) {
    // Both limits are allowed values. After the first failure later calls do nothing, so `*why`
    // keeps the first bad field in call order; it stays untouched when all passes, and may be
    // null.
    if (!ok || (value >= lo && value <= hi)) return;
    ok = false;
    if (why) *why = std::string(field) + " out of range (" + std::to_string(value) + ")";
  }
};

constexpr std::int32_t kFar = 1'000'000;  // positions, speeds, sizes
// Leaves room in 32 bits: two values at opposite limits differ by 2,000,000,000, still below
// 2,147,483,647.
constexpr std::int32_t kMaxCount = 1'000'000'000;  // counters that only grow

void CheckFighter(Bounds& b, const FighterState& f) {
  b.Check("fighter name", f.name, -1, 1);
  b.Check("fighter strips", f.strips, -1, 1);
  b.Check("fighter x", f.x, -kFar, kFar);
  b.Check("fighter y", f.y, -kFar, kFar);
  b.Check("fighter speed x", f.speedX, -kFar, kFar);
  b.Check("fighter speed y", f.speedY, -kFar, kFar);
  b.Check("fighter frame", f.frameIndex, 0, 1000);
  b.Check("fighter frame delay", f.frameDelay, 1, 1000);
  b.Check("fighter tick count", f.tickCount, 0, kMaxCount);
  b.Check("fighter action", f.action, -1, 23);
  b.Check("fighter facing", f.isLeft, 0, 1);
  b.Check("fighter health", f.hp, 0, 100);
  b.Check("fighter body width", f.bodyWidth, 0, kFar);
  b.Check("fighter body height", f.bodyHeight, 0, kFar);
  b.Check("fighter left key", f.leftPressed, 0, 1);
  b.Check("fighter right key", f.rightPressed, 0, 1);
  b.Check("fighter strip shown", f.curStripSet, -1, 1);
  b.Check("fighter strip index", f.curStripIndex, -1, 23);
  b.Check("fighter shown", f.shownVisible, 0, 1);
  b.Check("fighter shown x", f.shownLeft, -kFar, kFar);
  b.Check("fighter shown y", f.shownTop, -kFar, kFar);
  b.Check("fighter shown frame", f.shownFrame, 0, 1000);
}

}  // namespace

bool CheckFightState(const FightState& s, std::string* why) {
  Bounds b{why};
  b.Check("screen", s.screen, 0, 5);
  b.Check("mode", s.mode, 0, 100);
  b.Check("pick 1", s.name1, -1, 1);
  b.Check("pick 2", s.name2, -1, 1);
  b.Check("tick", s.tick, 0, kMaxCount);
  CheckFighter(b, s.fighter1);
  CheckFighter(b, s.fighter2);
  b.Check("stage scroll", s.stage.scrollX, -kFar, kFar);
  b.Check("stage scene", s.stage.scene, 0, 2);
  b.Check("stage frame", s.stage.frame, 0, 1000);
  b.Check("stage tick", s.stage.tick, 0, kMaxCount);
  b.Check("stage shown frame", s.stage.shownFrame, 0, 1000);
  b.Check("stage shown", s.stage.shown, 0, 1);
  b.Check("shown scroll", s.shown.scrollX, -kFar, kFar);
  b.Check("shown health 1", s.shown.hp1, 0, 100);
  b.Check("shown health 2", s.shown.hp2, 0, 100);
  b.Check("shown end", s.shown.over, 0, 1);
  const MatchState& m = s.match;
  b.Check("match rules", m.rules, 0, 1);
  b.Check("computer level 1", m.level1, 0, 5);
  b.Check("computer level 2", m.level2, 0, 5);
  b.Check("round", m.round, 1, 3);
  b.Check("rounds won 1", m.wins1, 0, 2);
  b.Check("rounds won 2", m.wins2, 0, 2);
  b.Check("round clock", m.clock, 0, kMaxCount);
  b.Check("round break", m.breakTicks, 0, 1000);
  b.Check("round announcement", m.introTicks, 0, 1000);
  b.Check("round ending", m.ending, 0, 2);
  b.Check("round winner", m.roundWinner, -1, 2);
  b.Check("match winner", m.winner, -1, 2);
  const RulesState& r = s.rules;
  b.Check("rule set", r.set, 0, 2);
  b.Check("fight clock", r.clock, 0, kMaxCount);
  for (int i = 0; i < 2; ++i) {
    b.Check("guard gauge", r.gauge[i], 0, competitive::kGaugeMax);
    // A kept press is stored as the action plus one, so the count itself is the last valid value
    // and 0 means none.
    b.Check("kept press", r.buffer[i], 0, kPlayerActionCount);
    b.Check("kept press ticks", r.bufferTicks[i], 0, competitive::kBufferTicks);
    b.Check("strike start", r.strikeFrom[i], -kMaxCount, kMaxCount);
    b.Check("strikes", r.strikes[i], 0, competitive::kMaxStrikes);
    b.Check("last attack", r.lastAttack[i], 0, 6);
    b.Check("last strike", r.lastStrike[i], -kMaxCount, kMaxCount);
    b.Check("repeated attack", r.repeated[i], 0, 1);
  }
  // Level 5's memory: ticks, positions and counts, none beyond what a fight reaches.
  std::int32_t expert[sizeof(ExpertState) / sizeof(std::int32_t)];
  std::memcpy(expert, &s.expert, sizeof expert);
  // Every word shares one name and one range, so new memory fields are covered without a line of
  // their own, unlike those of the other structs.
  for (std::int32_t w : expert) b.Check("level 5's memory", w, -kMaxCount, kMaxCount);
  // Runs only if all ranges held, so an earlier reason is not overwritten. It tests the two tap
  // positions, as in front 2 and rear 30: (2 - 30 + 31) % 31 = 3. The generator's words need no
  // range, since they are added as unsigned values.
  if (b.ok && !s.random.IsValid()) {
    b.ok = false;
    if (why) *why = "random source out of range";
  }
  return b.ok;
}
