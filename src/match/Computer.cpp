#include "match/Computer.h"


#include "graphics/AssetCatalogue.h"
#include "match/ComputerExpert.h"
#include "match/Fight.h"

namespace {

using assets::KindOf;
constexpr int kGuard = assets::kKindGuard;
constexpr int kBack = assets::kKindBack;
constexpr int kForward = assets::kKindForward;
constexpr int kJump = assets::kKindJump;
constexpr int kStand = assets::kKindStand;
constexpr int kAttack1 = assets::kKindAttack1;

bool IsAttack(int action) { return KindOf(action) >= kAttack1; }

// Under the competitive rules the computer reads an attack past its last
// blow as what it is, an opening: the ticks from the press to each attack's
// last blow, per fighter (as the frame data measure them).
constexpr int kLastBlowTick[2][7] = {{0, 26, 30, 7, 12, 8, 6}, {0, 2, 4, 2, 5, 4, 11}};
bool Recovering(const Fight& fight, const CMyRole& opp, int oppPlayer) {
  if (!fight.Competitive() || !IsAttack(opp.GetActionIndex())) return false;
  const int pick = fight.Pick(oppPlayer) == 1 ? 1 : 0;
  const int attack = KindOf(opp.GetActionIndex()) - kAttack1 + 1;
  return opp.GetTickCount() > kLastBlowTick[pick][attack];
}
bool IsStandingOrWalking(int action) {
  const int kind = KindOf(action);
  return kind == kStand || kind == kForward || kind == kBack;
}

// Requests for one computer-played fighter, in the words of its own side.
class Moves {
 public:
  Moves(int player, bool left, FightRandom& random, FightInput* out)
      : m_player(player), m_random(random), m_out(out), m_left(left) {}

  // A choice among n, from the fight's random source.
  int Pick(int n) { return m_random.Next() % n; }

  void Act(int kind) { m_out->Ask(m_player, kind * 2 + (m_left ? 0 : 1)); }
  void Attack(int n) { Act(kAttack1 + n - 1); }
  void StepBack() { Act(kBack); }
  void StepForward() { Act(kForward); }
  // The direction flags steer the jump; they are set even when the jump
  // itself is refused.
  void JumpBack() { Jump(/*towardsRight=*/!m_left); }
  void JumpForward() { Jump(/*towardsRight=*/m_left); }

 private:
  void Jump(bool towardsRight) {
    m_out->Steer(m_player, !towardsRight, towardsRight);
    Act(kJump);
  }

  int m_player;
  FightRandom& m_random;
  FightInput* m_out;
  bool m_left;
};

// The catch-all: close in, walking or jumping.
void Approach(Moves& moves) {
  if (moves.Pick(2) == 0) moves.StepForward();
  else moves.JumpForward();
}

// `distance` is the free space between the two fighters, roughly.
void PlayVelmora(Moves& moves, int distance, bool onLeft) {
  if (distance < 30) {
    if (moves.Pick(2) == 0) moves.StepBack();
    else moves.JumpBack();
    // On the right it has second thoughts at once.
    if (onLeft) return;
    Approach(moves);
  } else if (distance > 30 && distance < 100) {
    static constexpr int kAttacks[5] = {1, 2, 3, 6, 4};
    moves.Attack(kAttacks[moves.Pick(5)]);
  } else if (distance > 150 && distance < 200) {
    moves.Attack(5);
  } else {
    Approach(moves);
  }
}

void PlayZantho(Moves& moves, int distance) {
  if (distance < 30) {
    switch (moves.Pick(3)) {
      case 0: moves.StepBack(); break;
      case 1: moves.JumpBack(); break;
      default: moves.Attack(2); break;
    }
    // and then, at close range, always a second thought.
    Approach(moves);
  } else if (distance > 30 && distance < 60) {
    static constexpr int kAttacks[3] = {1, 3, 5};
    moves.Attack(kAttacks[moves.Pick(3)]);
  } else if (distance > 60 && distance < 80) {
    moves.Attack(4);
  } else if (distance > 100 && distance < 130) {
    moves.Attack(6);
  } else {
    Approach(moves);
  }
}

}  // namespace

void ComputerMoves(const Fight& fight, int player, FightRandom& draws, FightInput* out) {
  if (player != 1 && player != 2) return;
  const CMyRole& me = fight.Role(player);
  const CMyRole& opp = fight.Role(3 - player);
  const int myPick = fight.Pick(player);

  const int oppAction = opp.GetActionIndex();
  const bool onLeft = me.IsLeft() != FALSE;
  const bool open = Recovering(fight, opp, 3 - player);
  const bool oppAttacks = IsAttack(oppAction) && !open;

  Moves moves(player, onLeft, draws, out);
  // Drop the guard once the attack it was for is over.
  if (!oppAttacks && KindOf(me.GetActionIndex()) == kGuard) moves.Act(kStand);

  if (IsStandingOrWalking(oppAction) || open) {
    const int distance =
        onLeft ? opp.GetX() - me.GetX() - 100 : me.GetX() - opp.GetX() - 100;
    // Under the competitive rules both sides play alike.
    if (myPick == 0) PlayVelmora(moves, distance, onLeft || fight.Competitive());
    else if (myPick == 1) PlayZantho(moves, distance);
  } else if (oppAttacks) {
    moves.Act(kGuard);
  }
  // A jumping, guarding or fallen opponent gets no answer.
}

// ---- Computer levels 1..4 -------------------------------------------------

namespace {

// Easiest first. Tuned with `vantrok --simulate --ladder` (scripts/ladder.sh).
constexpr ComputerStyle kStyles[kLevelHardest] = {
    {18, 5, 90, 55},  // 1
    {12, 20, 75, 35},  // 2
    {6, 55, 40, 10},   // 3
    {3, 85, 15, 0},    // 4
};

bool Chance(FightRandom& draws, int percent) { return percent > 0 && draws.Next() % 100 < percent; }

void PlayLevel(const Fight& fight, int player, const ComputerStyle& style, FightRandom& draws,
               FightInput* out) {
  const CMyRole& me = fight.Role(player);
  const CMyRole& opp = fight.Role(3 - player);
  const int myPick = fight.Pick(player);
  const int oppAction = opp.GetActionIndex();
  const bool onLeft = me.IsLeft() != FALSE;
  const bool open = Recovering(fight, opp, 3 - player);
  const bool oppAttacks = IsAttack(oppAction) && !open;
  const int myKind = KindOf(me.GetActionIndex());

  Moves moves(player, onLeft, draws, out);
  bool free = myKind == kStand;  // whether a request of a new move is taken
  if (!oppAttacks && myKind == kGuard) {
    moves.Act(kStand);
    free = true;
  }
  if (!free) return;  // busy: nothing it asks would be taken

  if (IsStandingOrWalking(oppAction) || open) {
    if (Chance(draws, style.waitPercent)) return;
    if (Chance(draws, style.whiffPercent)) {
      moves.Attack(1 + moves.Pick(6));
      return;
    }
    const int distance =
        onLeft ? opp.GetX() - me.GetX() - 100 : me.GetX() - opp.GetX() - 100;
    // Under the competitive rules both sides play alike.
    if (myPick == 0) PlayVelmora(moves, distance, onLeft || fight.Competitive());
    else if (myPick == 1) PlayZantho(moves, distance);
  } else if (oppAttacks && opp.GetTickCount() >= style.reactTicks) {
    if (Chance(draws, style.guardPercent)) moves.Act(kGuard);
  }
}

}  // namespace

ComputerStyle ComputerStyleOf(int level) {
  if (level < kLevelEasiest || level > kLevelHardest) return ComputerStyle{0, 100, 0, 0};
  return kStyles[level - 1];
}

void ComputerMoves(const Fight& fight, int player, int level, FightRandom& draws, FightInput* out) {
  if (level < kLevelEasiest || level > kLevelHardest) {
    ComputerMoves(fight, player, draws, out);
    return;
  }
  if (player != 1 && player != 2) return;
  PlayLevel(fight, player, kStyles[level - 1], draws, out);
}

void ComputerMoves(const Fight& fight, int player, int level, ExpertSide* memory, FightRandom& draws,
                   FightInput* out) {
  if (level == kLevelExpert) {
    if (memory && (player == 1 || player == 2)) ExpertMoves(fight, player, *memory, draws, out);
    else ComputerMoves(fight, player, kLevelHardest, draws, out);
    return;
  }
  ComputerMoves(fight, player, level, draws, out);
}
