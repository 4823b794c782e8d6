/*
 * Maps pattern numbers to names and to the bots that play them. Both mappings split the number by
 * the ranges of one enum, and PatternFromName finds a number by generating the names in turn, so a
 * new pattern needs the enum, both functions and kPatternCount changed together.
 */
#include "sim/Patterns.h"

namespace sim {

namespace {

enum : int { kAttacks = 0, kLoops = 6, kSlowLoops = 12, kGuard = 18, kStill = 19, kJump = 20, kAway = 21 };

}  // namespace

std::string PatternName(int pattern) {
  if (pattern >= kAttacks && pattern < kLoops) return "attack" + std::to_string(pattern - kAttacks + 1);
  if (pattern >= kLoops && pattern < kSlowLoops) return "loop" + std::to_string(pattern - kLoops + 1);
  if (pattern >= kSlowLoops && pattern < kGuard) return "slowloop" + std::to_string(pattern - kSlowLoops + 1);
  switch (pattern) {
    case kGuard: return "guard";
    case kStill: return "still";
    case kJump: return "jump";
    case kAway: return "away";
    default: return "";
  }
}

bool PatternFromName(const std::string& name, int* pattern) {
  for (int i = 0; i < kPatternCount; ++i) {
    if (name == PatternName(i)) {
      *pattern = i;
      return true;
    }
  }
  return false;
}

// The place within a range is added to the first bot kind, so BotKind must keep its attacks and
// loops in number order. Pattern 14 is slowloop3: 14 - 12 = 2 steps on from Loop1, with the tap
// after 2 ticks.
PatternPlay PatternPlays(int pattern) {
  auto kind = [](BotKind first, int n) { return static_cast<BotKind>(static_cast<int>(first) + n); };
  if (pattern >= kAttacks && pattern < kLoops) return {kind(BotKind::Attack1, pattern - kAttacks), 0};
  if (pattern >= kLoops && pattern < kSlowLoops) return {kind(BotKind::Loop1, pattern - kLoops), 1};
  if (pattern >= kSlowLoops && pattern < kGuard) return {kind(BotKind::Loop1, pattern - kSlowLoops), 2};
  switch (pattern) {
    case kGuard: return {BotKind::HoldGuard, 0};
    case kJump: return {BotKind::HoldJump, 0};
    case kAway: return {BotKind::WalkAway, 0};
    default: return {BotKind::StandStill, 0};
  }
}

}  // namespace sim
