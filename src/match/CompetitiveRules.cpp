// The competitive rules' parts of a tick (the rules are told one by one in
// match/GameRules.h). None of this runs under the classic rules.
#include <algorithm>
#include <cstring>

#include "fighters/MyBone.h"
#include "match/Fight.h"
#include "match/FightParts.h"

using namespace fight_parts;

namespace {

constexpr std::int32_t kEndedByTime = 2;

int KindOf(const CMyRole& role) { return assets::KindOf(role.GetActionIndex()); }
bool Walking(const CMyRole& role) {
  const int kind = KindOf(role);
  return kind == assets::kKindForward || kind == assets::kKindBack;
}

// The boxes of a fighter's frame where it is drawn, read from its
// right-facing frame and mirrored inside the frame when it faces left: both
// sides hit and are hit with one set of boxes.
struct FrameBoxes {
  BoxSet body;
  BoxSet attack;
};

FrameBoxes BoxesOf(const CMyBone& bone, int table, const CMyRole& role) {
  FrameBoxes out;
  const int action = role.GetActionIndex();
  const int frame = role.GetFrameIndex();
  if (action < 0 || action >= assets::kActionCount || frame < 0 || frame >= CMyBone::kSlots) return out;
  const int facingRight = action - action % 2;
  const BoneFrame* e = bone.Entry(table, facingRight * CMyBone::kSlots + frame);
  if (!e || e->action.IsEmpty() || e->frame != frame) return out;
  // The frame is placed by its own action's strip (the strip shown may be
  // the one of an action that ended this tick).
  const assets::StripGeometry strip = CMyRole::Geometry(role.GetStripSet(), action);
  const int width = strip.width;
  const CPoint corner(role.IsLeft() ? role.GetX() : role.GetX() - width, role.GetY() - strip.height);
  const bool mirror = action % 2 == 1;
  auto place = [&](const BoxSet& in) {
    BoxSet set;
    set.count = std::clamp(in.count, 0, 5);
    for (int i = 0; i < set.count; ++i) {
      CRect r = in.boxes[i];
      if (mirror) r = CRect(width - r.right, r.top, width - r.left, r.bottom);
      set.boxes[i] = r.Offset(corner.x, corner.y);
    }
    return set;
  };
  out.body = place(e->body);
  out.attack = place(e->attack);
  return out;
}

bool Strikes(const FrameBoxes& attacker, const FrameBoxes& victim) {
  for (int i = 0; i < attacker.attack.count; ++i) {
    const CRect& a = attacker.attack.boxes[i];
    for (int j = 0; j < victim.body.count; ++j) {
      const CRect& b = victim.body.boxes[j];
      if (std::max(a.left, b.left) < std::min(a.right, b.right) &&
          std::max(a.top, b.top) < std::min(a.bottom, b.bottom)) {
        return true;
      }
    }
  }
  return false;
}

// Moves `victim` by `dx`; what the stage's edge keeps it from moving pushes
// `attacker` the other way.
void KnockBack(CMyRole& victim, CMyRole& attacker, int dx) {
  const int wanted = victim.GetX() + dx;
  victim.SetX(wanted);
  const int kept = wanted - victim.GetX();
  if (kept != 0) attacker.SetX(attacker.GetX() - kept);
}

}  // namespace

const char* GameRulesName(GameRules rules) {
  return rules == GameRules::Competitive ? "competitive" : "classic";
}

bool GameRulesFromName(const char* name, GameRules* rules) {
  if (std::strcmp(name, "classic") == 0) *rules = GameRules::Classic;
  else if (std::strcmp(name, "competitive") == 0) *rules = GameRules::Competitive;
  else return false;
  return true;
}

RulesState RulesAtStart(const FightSetup& setup) {
  RulesState r{};
  if (setup.game != GameRules::Competitive) return r;
  r.set = setup.timer ? 1 : 2;
  r.gauge[0] = r.gauge[1] = competitive::kGaugeMax;
  r.strikeFrom[0] = r.strikeFrom[1] = -1;
  return r;
}

int Fight::TimerTicksLeft() const {
  if (!Timed()) return 0;
  return std::max(0, kRoundTicks - m_rules.clock);
}

bool Fight::PressCompetitive(int player, PlayerAction action) {
  CMyRole& role = MutableRole(player);
  const int i = player - 1;
  const bool attack = AttackNumber(action) != 0;
  if (!attack && action != PlayerAction::Guard) return false;
  const CString wanted = ActionFor(action, role.IsLeft() != FALSE);
  // A walk gives way to an attack or a guard at once.
  if (Walking(role)) role.SetActionIndex(assets::ActionOf(assets::kKindStand, role.IsLeft() != FALSE));
  role.SetAction(wanted);
  if (role.GetAction() == wanted) {
    m_rules.buffer[i] = 0;
    m_rules.bufferTicks[i] = 0;
    return true;
  }
  // Refused: an attack waits a little for the fighter to be free (but not
  // behind an attack of its own: attacks are not chained by mashing).
  if (attack && KindOf(role) < assets::kKindAttack1) {
    m_rules.buffer[i] = static_cast<std::int32_t>(action) + 1;
    m_rules.bufferTicks[i] = competitive::kBufferTicks;
  }
  return true;
}

void Fight::ReleaseGuardCompetitive(int player) {
  CMyRole& role = MutableRole(player);
  // Letting go of guard stands up from a guard, and from nothing else.
  if (KindOf(role) == assets::kKindGuard) role.SetAction(StandFor(role));
}

bool Fight::StepTimer(FightOutcome* outcome) {
  if (m_phase != kPhaseFight || !Timed()) return false;
  if (++m_rules.clock < kRoundTicks) return false;
  const int hp1 = m_role1.GetHp();
  const int hp2 = m_role2.GetHp();
  m_match.ending = kEndedByTime;
  m_match.roundWinner = hp1 > hp2 ? 1 : hp2 > hp1 ? 2 : 0;
  m_match.winner = m_match.roundWinner;
  End(kPhaseOver, FightEnd::TimeUp, outcome);
  return true;
}

void Fight::StepKeptPresses() {
  for (int i = 0; i < 2; ++i) {
    CMyRole& role = MutableRole(i + 1);
    // The guard gauge fills again while the fighter does not guard.
    if (KindOf(role) != assets::kKindGuard && m_rules.gauge[i] < competitive::kGaugeMax &&
        m_tick % competitive::kGaugeRefillEvery == 0) {
      ++m_rules.gauge[i];
    }
    if (m_rules.buffer[i] == 0) continue;
    if (!On() || !Acting()) {
      m_rules.buffer[i] = 0;
      m_rules.bufferTicks[i] = 0;
      continue;
    }
    if (IsStanding(role)) {
      role.SetAction(ActionFor(static_cast<PlayerAction>(m_rules.buffer[i] - 1), role.IsLeft() != FALSE));
      m_rules.buffer[i] = 0;
      m_rules.bufferTicks[i] = 0;
    } else if (--m_rules.bufferTicks[i] <= 0) {
      m_rules.buffer[i] = 0;
      m_rules.bufferTicks[i] = 0;
    }
  }
}

void Fight::PushApart() {
  // A jump passes over; a cross-over under way is left to the facing rule.
  if (KindOf(m_role1) == assets::kKindJump || KindOf(m_role2) == assets::kKindJump) return;
  if (m_role1.IsLeft() == m_role2.IsLeft()) return;
  CMyRole& left = m_role1.IsLeft() ? m_role1 : m_role2;
  CMyRole& right = m_role1.IsLeft() ? m_role2 : m_role1;
  if (left.GetX() > right.GetX()) return;
  auto overlap = [&] { return left.GetX() + left.GetBodyWidth() - (right.GetX() - right.GetBodyWidth()); };
  const int o = overlap();
  if (o <= 0) return;
  // Each moves half, rounded up, so that neither side is favoured.
  const int half = (o + 1) / 2;
  left.SetX(left.GetX() - half);
  right.SetX(right.GetX() + half);
  // An edge keeps one fighter: the other moves the rest.
  const int rest = overlap();
  if (rest <= 0) return;
  if (left.GetX() <= CMyRole::kLeftLimit) right.SetX(right.GetX() + rest);
  else left.SetX(left.GetX() - rest);
}

void Fight::ResolveCompetitiveCombat() {
  // Everything is read before either blow lands, so two blows on one tick
  // both count.
  const CMyBone& bone = Bones();
  CMyRole* roles[2] = {&m_role1, &m_role2};
  const int picks[2] = {m_pick1, m_pick2};
  FrameBoxes boxes[2];
  int actions[2];
  int started[2];
  for (int i = 0; i < 2; ++i) {
    boxes[i] = BoxesOf(bone, TableFor(picks[i]), *roles[i]);
    actions[i] = roles[i]->GetActionIndex();
    started[i] = m_tick - roles[i]->GetTickCount();
  }
  bool hit[2];
  for (int i = 0; i < 2; ++i) {
    const int attack = assets::KindOf(actions[i]) - assets::kKindAttack1 + 1;
    hit[i] = attack >= 1 && attack <= 6 && picks[i] >= 0 && picks[i] <= 1 && Strikes(boxes[i], boxes[1 - i]);
    if (!hit[i]) continue;
    // One attack strikes one opponent at most kMaxStrikes times.
    if (m_rules.strikeFrom[i] != started[i]) {
      m_rules.strikeFrom[i] = started[i];
      m_rules.strikes[i] = 0;
      // The same attack again, soon after its last blow: a quarter of the damage.
      m_rules.repeated[i] = m_rules.lastAttack[i] == attack && m_tick - m_rules.lastStrike[i] <= competitive::kRepeatTicks;
    }
    if (m_rules.strikes[i] >= competitive::kMaxStrikes) {
      hit[i] = false;
    } else {
      ++m_rules.strikes[i];
      m_rules.lastAttack[i] = attack;
      m_rules.lastStrike[i] = m_tick;
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (!hit[i]) continue;
    CMyRole& attacker = *roles[i];
    CMyRole& victim = *roles[1 - i];
    const int attack = assets::KindOf(actions[i]) - assets::kKindAttack1 + 1;
    const int away = actions[i] % 2 == 0 ? competitive::kKnockBack : -competitive::kKnockBack;
    const int v = 1 - i;
    if (KindOf(victim) == assets::kKindGuard) {
      // Chip damage and the gauge: a guard run empty breaks, and the fighter
      // falls.
      // A repeated attack's chip is a quarter of it too: nothing.
      if (!m_rules.repeated[i]) victim.SetHp(victim.GetHp() - competitive::kChipDamage);
      KnockBack(victim, attacker, away);
      m_rules.gauge[v] = std::max(0, m_rules.gauge[v] - competitive::kGuardCost);
      if (m_rules.gauge[v] == 0) {
        m_rules.gauge[v] = competitive::kGaugeMax;
        const bool side = victim.IsLeft() != FALSE;
        victim.SetActionIndex(assets::ActionOf(assets::kKindStand, side));
        victim.SetActionIndex(assets::ActionOf(assets::kKindDown, side));
      }
      continue;
    }
    const int hp = victim.GetHp();
    const int x = victim.GetX();
    // The classic reaction (a fall or a stand), then the competitive damage
    // and knock-back in place of the classic ones.
    victim.TakeHitFrom(picks[i], actions[i]);
    const int damage = competitive::kDamage[picks[i]][attack];
    victim.SetHp(hp - (m_rules.repeated[i] ? std::max(1, damage / 4) : damage));
    victim.SetX(x);
    KnockBack(victim, attacker, away);
    if (KindOf(victim) == assets::kKindDown) victim.SetFrameIndex(0);
  }
}
