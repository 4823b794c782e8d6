#include "sim/Patterns.h"

#include "match/Fight.h"

namespace sim {

namespace {

enum : int { kAttacks = 0, kLoops = 6, kSlowLoops = 12, kGuard = 18, kStill = 19, kJump = 20, kAway = 21 };

PlayerAction AttackKey(int n) { return static_cast<PlayerAction>(static_cast<int>(PlayerAction::Attack1) + n); }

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

void PatternBot::Play(const Fight& fight, FightInput* out) {
  const int tick = m_ticks++;
  if (m_pattern >= kAttacks && m_pattern < kLoops) {
    out->Press(m_player, AttackKey(m_pattern - kAttacks));
  } else if (m_pattern >= kLoops && m_pattern < kGuard) {
    const bool slow = m_pattern >= kSlowLoops;
    const int n = m_pattern - (slow ? kSlowLoops : kLoops);
    const int phase = tick % (slow ? 3 : 2);
    if (phase == 0) {
      out->Press(m_player, AttackKey(n));
    } else if (phase == (slow ? 2 : 1)) {
      out->Press(m_player, PlayerAction::Guard);
      out->Release(m_player, PlayerAction::Guard);
    }
  } else if (m_pattern == kGuard) {
    if (!m_guard) out->Press(m_player, PlayerAction::Guard);
    m_guard = true;
  } else if (m_pattern == kJump) {
    out->Press(m_player, PlayerAction::Jump);
  } else if (m_pattern == kAway) {
    const bool left = fight.Role(m_player).IsLeft() != FALSE;
    const PlayerAction key = left ? PlayerAction::MoveLeft : PlayerAction::MoveRight;
    if (m_walkKey >= 0 && m_walkKey != static_cast<int>(key)) {
      out->Release(m_player, static_cast<PlayerAction>(m_walkKey));
    }
    m_walkKey = static_cast<int>(key);
    out->Press(m_player, key);  // a held key's repeats are presses again
  }
}

}  // namespace sim
