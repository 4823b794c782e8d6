#include "sim/HumanBots.h"

#include <algorithm>
#include <mutex>

#include "graphics/AssetCatalogue.h"
#include "match/Fight.h"
#include "sim/Patterns.h"

namespace sim {

namespace {

constexpr int kStand = assets::kKindStand;
constexpr int kGuard = assets::kKindGuard;
constexpr int kDown = assets::kKindDown;
constexpr int kForward = assets::kKindForward;
constexpr int kBack = assets::kKindBack;
constexpr int kAttack1 = assets::kKindAttack1;

PlayerAction AttackKey(int n) { return static_cast<PlayerAction>(static_cast<int>(PlayerAction::Attack1) + n - 1); }
int AttackOfKind(int kind) { return kind >= kAttack1 && kind < kAttack1 + 6 ? kind - kAttack1 + 1 : 0; }

// Ticks of a span of milliseconds, rounded to the nearest whole tick, at
// least one.
constexpr int Ticks(int ms) { return std::max(1, (ms + kFightTickMs / 2) / kFightTickMs); }

// What a player learns of the attacks in a few fights: how far each reaches
// (the widest free space between the bodies at which it still lands on a
// standing opponent), when its last blow can land, and how long it lasts.
struct AttackFacts {
  int reach = -1;     // -1: it never lands
  int lastBlow = 0;   // ticks from the press
  int length = 0;     // ticks until its fighter stands again
  int startup = 0;    // ticks to its first blow
};
using FactTable = std::array<std::array<std::array<AttackFacts, 7>, 2>, 2>;  // [attacker][defender][attack]

FactTable Measure(GameRules game) {
  FactTable t{};
  for (int a = 0; a < 2; ++a) {
    for (int d = 0; d < 2; ++d) {
      for (int attack = 1; attack <= 6; ++attack) {
        AttackFacts& f = t[a][d][attack];
        for (int gap = 0; gap <= 260; gap += 2) {
          Fight fight;
          FightSetup setup{7, kModeTwoPlayers, a, d};
          setup.scene = 0;
          setup.game = game;
          fight.Begin(setup);
          fight.Step(FightInput{});
          const CMyRole& me = fight.Role(1);
          CMyRole& dummy = fight.MutableRole(2);
          dummy.SetX(me.GetX() + me.GetBodyWidth() + gap + dummy.GetBodyWidth());
          FightInput press;
          press.Press(1, AttackKey(attack));
          int first = 0;
          int last = 0;
          int length = 0;
          for (int tick = 1; tick <= 80; ++tick) {
            const int hp = fight.Role(2).GetHp();
            fight.Step(tick == 1 ? press : FightInput{});
            if (fight.Role(2).GetHp() < hp) {
              if (first == 0) first = tick;
              last = tick;
            }
            if (assets::KindOf(fight.Role(1).GetActionIndex()) == kStand) {
              length = tick;
              break;
            }
          }
          if (gap == 0) {
            f.length = length;
            f.startup = first;
            f.lastBlow = last;
          }
          if (first > 0) f.reach = gap;
        }
      }
    }
  }
  return t;
}

const FactTable& Facts(GameRules game) {
  static std::once_flag once[2];
  static FactTable tables[2];
  const int i = game == GameRules::Competitive ? 1 : 0;
  std::call_once(once[i], [&] { tables[i] = Measure(game); });
  return tables[i];
}

// What the screen shows of the fight at one tick.
struct Sight {
  bool valid = false;
  int gap = 0;  // free space between the bodies
  bool myLeft = true;
  int myKind = -1;
  int oppKind = -1;
  int oppTicks = 0;  // how far into its action the opponent is (its animation)
  int myHp = 100;
  int oppHp = 100;
};

Sight Look(const Fight& fight, int player) {
  const CMyRole& me = fight.Role(player);
  const CMyRole& opp = fight.Role(3 - player);
  Sight s;
  s.valid = true;
  s.myLeft = me.IsLeft() != FALSE;
  const CMyRole& left = s.myLeft ? me : opp;
  const CMyRole& right = s.myLeft ? opp : me;
  s.gap = (right.GetX() - right.GetBodyWidth()) - (left.GetX() + left.GetBodyWidth());
  s.myKind = assets::KindOf(me.GetActionIndex());
  s.oppKind = assets::KindOf(opp.GetActionIndex());
  s.oppTicks = opp.GetTickCount();
  s.myHp = me.GetHp();
  s.oppHp = opp.GetHp();
  return s;
}

struct Skill {
  int guardPercent;   // of attacks seen coming in reach
  int misjudgePx;     // distances off by up to this much
  int wrongPercent;   // a wrong attack pressed
  int pokePercent;    // chance, each decision in reach, of striking
  int punishPercent;  // ... at an opening
  int backPercent;    // chance of stepping back when close and not striking
};
constexpr Skill kNewcomer{35, 14, 8, 30, 45, 10};
constexpr Skill kIntermediate{45, 8, 5, 40, 70, 15};
constexpr Skill kGood{85, 4, 3, 45, 90, 20};

class HumanBot : public BotPlayer {
 public:
  HumanBot(BotKind kind, int player, std::uint32_t seed, Knowledge* knowledge)
      : m_kind(kind),
        m_player(player),
        m_random(seed * 2246822519u + 0x9E3779B9u * static_cast<std::uint32_t>(player) + 17u),
        m_know(kind == BotKind::Good ? knowledge : nullptr),
        m_skill(kind == BotKind::Newcomer ? kNewcomer : kind == BotKind::Intermediate ? kIntermediate : kGood) {}

  void Play(const Fight& fight, FightInput* out) override {
    if (!m_facts) {
      m_facts = &Facts(fight.Game());
      m_me = fight.Pick(m_player) == 1 ? 1 : 0;
      m_opp = fight.Pick(3 - m_player) == 1 ? 1 : 0;
    }
    m_seen[static_cast<std::size_t>(m_tick % kMemory)] = Look(fight, m_player);
    const Sight& now = m_seen[static_cast<std::size_t>(m_tick % kMemory)];
    ++m_tick;
    SettleReward(now, false);
    // Keys held on from the last decision: a held walk key repeats.
    if (m_attackRelease > 0 && --m_attackRelease == 0) out->Release(m_player, m_attackKey);
    if (m_walk != 0) out->Press(m_player, WalkKey(m_walk > 0, m_walkLeft));
    if (m_tick < m_nextDecision) return;
    const int reaction = Draw(Ticks(kReactionMs[0]), Ticks(kReactionMs[1]));
    m_nextDecision = m_tick + Draw(Ticks(kHoldMs[0]), Ticks(kHoldMs[1]));
    if (m_tick <= reaction) return;
    const Sight& seen = m_seen[static_cast<std::size_t>((m_tick - 1 - reaction) % kMemory)];
    if (m_know) DecideLearned(seen, out);
    else Decide(seen, out);
  }

  void FightOver(const Fight& fight) override { SettleReward(Look(fight, m_player), true); }

 private:
  static constexpr int kMemory = 16;
  static constexpr int kRewardTicks = 20;

  int Draw(int lo, int hi) { return lo + m_random.Next() % (hi - lo + 1); }
  bool Chance(int percent) { return static_cast<int>(m_random.Next() % 100) < percent; }

  static PlayerAction WalkKey(bool forward, bool left) {
    const bool towardsRight = forward == left;
    return towardsRight ? PlayerAction::MoveRight : PlayerAction::MoveLeft;
  }

  void StopWalking(FightInput* out) {
    if (m_walk == 0) return;
    out->Release(m_player, WalkKey(m_walk > 0, m_walkLeft));
    m_walk = 0;
  }
  void Walk(int direction, bool left, FightInput* out) {
    if (m_walk == direction && m_walkLeft == left) return;
    StopWalking(out);
    m_walk = direction;
    m_walkLeft = left;
    out->Press(m_player, WalkKey(direction > 0, left));
  }
  void Guard(bool on, FightInput* out) {
    if (m_guard == on) return;
    m_guard = on;
    if (on) out->Press(m_player, PlayerAction::Guard);
    else out->Release(m_player, PlayerAction::Guard);
  }

  const AttackFacts& Mine(int attack) const { return (*m_facts)[m_me][m_opp][attack]; }
  const AttackFacts& Theirs(int attack) const { return (*m_facts)[m_opp][m_me][attack]; }

  // What the opponent is doing, as the learning keeps it.
  int StateOf(const Sight& s) const {
    const int attack = AttackOfKind(s.oppKind);
    if (s.oppKind == kDown || (attack && s.oppTicks > Theirs(attack).lastBlow)) return 2;
    if (attack) return 1;
    return 0;
  }

  void Decide(const Sight& s, FightInput* out) {
    const int judged = s.gap + Draw(-m_skill.misjudgePx, m_skill.misjudgePx);
    const int oppAttack = AttackOfKind(s.oppKind);
    const bool threat = oppAttack != 0 && s.oppTicks <= Theirs(oppAttack).lastBlow &&
                        judged <= Theirs(oppAttack).reach + 20;
    if (threat) {
      if (!m_guard && Chance(m_skill.guardPercent)) {
        StopWalking(out);
        Guard(true, out);
      }
      if (m_guard) return;
    } else if (m_guard) {
      Guard(false, out);
      return;
    }
    const bool free = s.myKind == kStand || s.myKind == kForward || s.myKind == kBack;
    if (!free) return;
    const int state = StateOf(s);
    const bool opening = state == 2;
    int candidates[6];
    int n = 0;
    for (int a = 1; a <= 6; ++a) {
      if (Mine(a).reach >= 0 && judged <= Mine(a).reach) candidates[n++] = a;
    }
    if (n > 0 && Chance(opening ? m_skill.punishPercent : m_skill.pokePercent)) {
      int attack = Choose(candidates, n, judged, state);
      if (Chance(m_skill.wrongPercent)) attack = 1 + (attack + m_random.Next() % 5) % 6;
      StopWalking(out);
      out->Press(m_player, AttackKey(attack));
      m_attackKey = AttackKey(attack);
      m_attackRelease = Draw(Ticks(kHoldMs[0]), Ticks(kHoldMs[1]));
      Begin(attack, judged, state, s);
      return;
    }
    if (n > 0) {
      if (Chance(m_skill.backPercent)) Walk(-1, s.myLeft, out);
      else StopWalking(out);
      return;
    }
    Walk(+1, s.myLeft, out);
  }

  int Band(int gap) const { return std::clamp(gap / 16, 0, Knowledge::kBands - 1); }

  // Any attack that reaches (the good bot chooses by what it learned).
  int Choose(const int* candidates, int n, int /*judged*/, int /*state*/) {
    return candidates[m_random.Next() % n];
  }

  // The good bot: the choice that earned most here in practice.
  void DecideLearned(const Sight& s, FightInput* out) {
    const int judged = s.gap + Draw(-m_skill.misjudgePx, m_skill.misjudgePx);
    const int band = Band(judged);
    const int state = s.oppKind == assets::kKindJump ? 3 : StateOf(s);
    const bool free = s.myKind == kStand || s.myKind == kForward || s.myKind == kBack || s.myKind == kGuard;
    if (!free) return;
    int option = 0;
    if (Chance(m_know->exploring ? 25 : 3)) {
      option = m_random.Next() % Knowledge::kOptions;
    } else {
      double bestValue = -1e9;
      for (int o = 0; o < Knowledge::kOptions; ++o) {
        const int count = m_know->count[o][band][state];
        const double value = count == 0 ? 0.5 : m_know->sum[o][band][state] / count;
        if (value > bestValue) {
          bestValue = value;
          option = o;
        }
      }
    }
    if (option != 3) Guard(false, out);
    switch (option) {
      case 0: StopWalking(out); break;
      case 1: Walk(+1, s.myLeft, out); break;
      case 2: Walk(-1, s.myLeft, out); break;
      case 3:
        StopWalking(out);
        Guard(true, out);
        break;
      default: {
        int attack = option - 3;
        if (Chance(m_skill.wrongPercent)) attack = 1 + (attack + m_random.Next() % 5) % 6;
        StopWalking(out);
        out->Press(m_player, AttackKey(attack));
        m_attackKey = AttackKey(attack);
        m_attackRelease = Draw(Ticks(kHoldMs[0]), Ticks(kHoldMs[1]));
        break;
      }
    }
    // What it earns is settled a moment later.
    if (m_pendCount < kPending) {
      Pending& p = m_pend[static_cast<std::size_t>((m_pendFirst + m_pendCount) % kPending)];
      p = Pending{option, band, state, m_tick, s.myHp, s.oppHp};
      ++m_pendCount;
    }
  }

  void Begin(int, int, int, const Sight&) {}
  void SettleReward(const Sight& now, bool force) {
    if (!m_know) return;
    while (m_pendCount > 0) {
      Pending& p = m_pend[static_cast<std::size_t>(m_pendFirst)];
      if (!force && m_tick - p.tick < kRewardTicks) break;
      const double reward = (p.oppHp - now.oppHp) - (p.myHp - now.myHp);
      m_know->sum[p.option][p.band][p.state] += reward;
      ++m_know->count[p.option][p.band][p.state];
      m_pendFirst = (m_pendFirst + 1) % kPending;
      --m_pendCount;
    }
  }

  struct Pending {
    int option, band, state, tick, myHp, oppHp;
  };
  static constexpr int kPending = 64;
  std::array<Pending, kPending> m_pend{};
  int m_pendFirst = 0;
  int m_pendCount = 0;

  BotKind m_kind;
  int m_player;
  FightRandom m_random;
  Knowledge* m_know;
  Skill m_skill;
  const FactTable* m_facts = nullptr;
  int m_me = 0;
  int m_opp = 0;
  std::array<Sight, kMemory> m_seen{};
  int m_tick = 0;
  int m_nextDecision = 0;
  int m_walk = 0;  // +1 forward, -1 back, 0 none
  bool m_walkLeft = true;
  bool m_guard = false;
  PlayerAction m_attackKey = PlayerAction::Attack1;
  int m_attackRelease = 0;
};

// A pattern: keys pressed every tick (a held key repeats), without looking
// but for which way is away from the opponent.
class PatternBot : public BotPlayer {
 public:
  PatternBot(BotKind kind, int player, int blindTap = 0) : m_kind(kind), m_player(player), m_blindTap(blindTap) {}

  void Play(const Fight& fight, FightInput* out) override {
    const int k = static_cast<int>(m_kind);
    if (m_kind >= BotKind::Attack1 && m_kind <= BotKind::Attack6) {
      out->Press(m_player, AttackKey(k - static_cast<int>(BotKind::Attack1) + 1));
    } else if (m_kind >= BotKind::Loop1 && m_kind <= BotKind::Loop6) {
      // The attack again and again, and once its last blow is past (as
      // the player learned its timing) a tap of guard to cut its recovery
      // short, and the attack at once.
      const int n = k - static_cast<int>(BotKind::Loop1) + 1;
      const PlayerAction attack = AttackKey(n);
      // Blind, as a player drumming the keys: the attack, and the tap
      // `m_blindTap` ticks after it, over and over, wherever the opponent is.
      if (m_blindTap > 0) {
        const int phase = m_ticks++ % (m_blindTap + 1);
        if (phase == 0) {
          out->Press(m_player, attack);
        } else if (phase == m_blindTap) {
          out->Press(m_player, PlayerAction::Guard);
          out->Release(m_player, PlayerAction::Guard);
        }
        return;
      }
      const int me = fight.Pick(m_player) == 1 ? 1 : 0;
      const int opp = fight.Pick(3 - m_player) == 1 ? 1 : 0;
      const AttackFacts& facts = Facts(fight.Game())[me][opp][n];
      const int cut = facts.lastBlow > 0 ? facts.lastBlow : std::max(1, facts.length / 2);
      const bool attacking = assets::KindOf(fight.Role(m_player).GetActionIndex()) == kAttack1 + n - 1;
      m_since = attacking ? m_since + 1 : 0;
      // Out of the attack's reach it walks in first.
      const Sight seen = Look(fight, m_player);
      const PlayerAction in = seen.myLeft ? PlayerAction::MoveRight : PlayerAction::MoveLeft;
      if (!attacking && facts.reach >= 0 && seen.gap > facts.reach) {
        if (m_held != in && m_held != PlayerAction::Jump) out->Release(m_player, m_held);
        m_held = in;
        out->Press(m_player, in);
        return;
      }
      if (m_held != PlayerAction::Jump) {
        out->Release(m_player, m_held);
        m_held = PlayerAction::Jump;
      }
      if (attacking && m_since > cut) {
        out->Press(m_player, PlayerAction::Guard);
        out->Release(m_player, PlayerAction::Guard);
        m_since = 0;
      }
      out->Press(m_player, attack);
    } else if (m_kind == BotKind::HoldGuard) {
      out->Press(m_player, PlayerAction::Guard);
    } else if (m_kind == BotKind::HoldJump) {
      out->Press(m_player, PlayerAction::Jump);
    } else if (m_kind == BotKind::WalkAway) {
      const bool left = fight.Role(m_player).IsLeft() != FALSE;
      const PlayerAction away = left ? PlayerAction::MoveLeft : PlayerAction::MoveRight;
      if (m_held != away && m_held != PlayerAction::Jump) out->Release(m_player, m_held);
      m_held = away;
      out->Press(m_player, away);
    }
  }

 private:
  BotKind m_kind;
  int m_player;
  PlayerAction m_held = PlayerAction::Jump;  // Jump: none yet
  int m_since = 0;  // ticks into its attack, as the loop counts them
  int m_blindTap;   // a loop played blind: ticks from the attack to the tap (0: as learned)
  int m_ticks = 0;
};

}  // namespace

std::unique_ptr<BotPlayer> MakeBot(BotKind kind, int player, std::uint32_t fightSeed, Knowledge* knowledge) {
  if (IsHumanPaced(kind)) return std::make_unique<HumanBot>(kind, player, fightSeed, knowledge);
  if (IsPattern(kind)) return std::make_unique<PatternBot>(kind, player);
  return std::make_unique<Bot>(kind, player, fightSeed);
}

std::unique_ptr<BotPlayer> MakePatternBot(int pattern, int player) {
  const PatternPlay play = PatternPlays(pattern);
  return std::make_unique<PatternBot>(play.kind, player, play.blindTap);
}

}  // namespace sim
