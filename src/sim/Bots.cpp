#include "sim/Bots.h"

#include "graphics/AssetCatalogue.h"
#include "match/Fight.h"

namespace sim {

namespace {

constexpr int kStand = assets::kKindStand;
constexpr int kJump = assets::kKindJump;
constexpr int kAttack1 = assets::kKindAttack1;

bool IsAttackKind(int kind) { return kind >= kAttack1; }

// Where each fighter's longest attack reaches, as free space between the
// fighters: what a player learns after a few fights.
struct Reach {
  int attack, lo, hi;
};
constexpr Reach kLongReach[assets::kFighterCount] = {{5, 150, 200}, {6, 100, 130}};

}  // namespace

bool BotKindFromName(const std::string& name, BotKind* kind) {
  for (int i = 0; i < kAllBotKinds; ++i) {
    if (name == kAllBotNames[i]) {
      *kind = static_cast<BotKind>(i);
      return true;
    }
  }
  return false;
}

Bot::Bot(BotKind kind, int player, std::uint32_t fightSeed)
    : m_kind(kind), m_player(player), m_random(fightSeed * 2654435761u + static_cast<std::uint32_t>(player)) {}

void Bot::Hold(PlayerAction action, bool down, FightInput* out) {
  bool* held = action == PlayerAction::Guard      ? &m_guard
               : action == PlayerAction::MoveLeft ? &m_leftKey
                                                  : &m_rightKey;
  if (*held == down) return;
  *held = down;
  if (down) out->Press(m_player, action);
  else out->Release(m_player, action);
}

void Bot::Press(PlayerAction action, FightInput* out) { out->Press(m_player, action); }

int Bot::StrikeAt(int distance) {
  if (m_pick == 0) {
    static constexpr int kNear[5] = {1, 2, 3, 4, 6};
    if (distance > 30 && distance < 100) return kNear[m_random.Next() % 5];
    if (distance > 150 && distance < 200) return 5;
    return 0;
  }
  static constexpr int kNear[3] = {1, 3, 5};
  if (distance < 30) return 2;
  if (distance > 30 && distance < 60) return kNear[m_random.Next() % 3];
  if (distance > 60 && distance < 80) return 4;
  if (distance > 100 && distance < 130) return 6;
  return 0;
}

// A walk is a held direction key; its repeats are presses again.
void Bot::Walk(bool forward, bool left, FightInput* out) {
  const bool towardsRight = forward == left;
  const PlayerAction key = towardsRight ? PlayerAction::MoveRight : PlayerAction::MoveLeft;
  Hold(towardsRight ? PlayerAction::MoveLeft : PlayerAction::MoveRight, false, out);
  if (towardsRight ? m_rightKey : m_leftKey) Press(key, out);
  else Hold(key, true, out);
}

void Bot::StopWalking(FightInput* out) {
  Hold(PlayerAction::MoveLeft, false, out);
  Hold(PlayerAction::MoveRight, false, out);
}

void Bot::Play(const Fight& fight, FightInput* out) {
  const CMyRole& me = fight.Role(m_player);
  const CMyRole& opp = fight.Role(3 - m_player);
  m_pick = fight.Pick(m_player) == 1 ? 1 : 0;
  Sight now;
  now.valid = true;
  now.myLeft = me.IsLeft() != FALSE;
  now.distance = now.myLeft ? opp.GetX() - me.GetX() - 100 : me.GetX() - opp.GetX() - 100;
  now.oppKind = assets::KindOf(opp.GetActionIndex());
  now.myKind = assets::KindOf(me.GetActionIndex());
  m_seen[static_cast<std::size_t>(m_ticks % kMemory)] = now;
  ++m_ticks;
  // It answers what it saw 12 to 15 ticks ago.
  const int delay = kBotReactionTicks + m_random.Next() % 4;
  if (m_ticks <= delay) return;
  const Sight& seen = m_seen[static_cast<std::size_t>((m_ticks - 1 - delay) % kMemory)];
  switch (m_kind) {
    case BotKind::Mash: PlayMash(seen, out); break;
    case BotKind::Space: PlaySpace(seen, out); break;
    case BotKind::GuardPunish: PlayGuardPunish(seen, out); break;
    case BotKind::JumpIn: PlayJumpIn(seen, out); break;
    default: break;  // the human-paced bots and the patterns play in HumanBots
  }
}

// Walks in until close, then mashes the attack keys a few times a second.
void Bot::PlayMash(const Sight& s, FightInput* out) {
  if (s.distance > 90) {
    Walk(/*forward=*/true, s.myLeft, out);
    return;
  }
  StopWalking(out);
  if (m_random.Next() % 100 < 40) {
    Press(static_cast<PlayerAction>(static_cast<int>(PlayerAction::Attack1) + m_random.Next() % 6), out);
  }
}

// Stays at the reach of its longest attack and pokes with it; an opponent
// that gets closer meets its near attacks, or sees it back off.
void Bot::PlaySpace(const Sight& s, FightInput* out) {
  const Reach& reach = kLongReach[m_pick];
  if (s.distance >= reach.hi) {
    Walk(/*forward=*/true, s.myLeft, out);
    return;
  }
  const int attack = StrikeAt(s.distance);
  if (s.distance > reach.lo || (attack != 0 && m_random.Next() % 100 < 60)) {
    StopWalking(out);
    if (attack != 0 && m_random.Next() % 100 < 50) {
      Press(static_cast<PlayerAction>(static_cast<int>(PlayerAction::Attack1) + attack - 1), out);
    }
    return;
  }
  Walk(/*forward=*/false, s.myLeft, out);
}

// Closes in to striking range and waits there; guards an attack it sees, and
// strikes back as soon as it sees the attack is over.
void Bot::PlayGuardPunish(const Sight& s, FightInput* out) {
  if (IsAttackKind(s.oppKind)) {
    StopWalking(out);
    Hold(PlayerAction::Guard, true, out);
    return;
  }
  if (m_guard) {
    Hold(PlayerAction::Guard, false, out);
    if (const int attack = StrikeAt(s.distance)) {
      Press(static_cast<PlayerAction>(static_cast<int>(PlayerAction::Attack1) + attack - 1), out);
    }
    return;
  }
  if (s.distance > 90) {
    Walk(/*forward=*/true, s.myLeft, out);
    return;
  }
  StopWalking(out);
  // Now and then it pokes first.
  if (s.oppKind == kStand && m_random.Next() % 100 < 5) {
    if (const int attack = StrikeAt(s.distance)) {
      Press(static_cast<PlayerAction>(static_cast<int>(PlayerAction::Attack1) + attack - 1), out);
    }
  }
}

// From afar it jumps at the opponent, and strikes once it stands again.
void Bot::PlayJumpIn(const Sight& s, FightInput* out) {
  if (s.myKind == kJump) return;  // in the air: the direction key stays held
  if (s.distance > 90) {
    if (s.distance < 260 && s.myKind == kStand) {
      // The jump first, then the direction that steers it.
      StopWalking(out);
      Press(PlayerAction::Jump, out);
      Hold(s.myLeft ? PlayerAction::MoveRight : PlayerAction::MoveLeft, true, out);
    } else {
      Walk(/*forward=*/true, s.myLeft, out);
    }
    return;
  }
  StopWalking(out);
  if (s.myKind == kStand) {
    if (const int attack = StrikeAt(s.distance)) {
      Press(static_cast<PlayerAction>(static_cast<int>(PlayerAction::Attack1) + attack - 1), out);
    }
  }
}

}  // namespace sim
