// The computer opponent: no memory and no plan. Every tick it looks at what
// the opponent does and how far away it is, and asks its fighter for a guard,
// a stand or a new move through the same requests a player's keys make.
#include <string>

#include "view/VantrokView.h"

namespace {

bool Contains(const CString& text, const char* part) {
  return text.str().find(part) != std::string::npos;
}

bool IsStandingOrWalking(const CString& action) {
  for (const char* a : {"站立L", "站立R", "前进L", "前进R", "后退L", "后退R"}) {
    if (action == a) return true;
  }
  return false;
}

// Requests for one computer-played fighter, in the words of its own side.
class Moves {
 public:
  Moves(CMyRole& me, FightRandom& random)
      : m_me(me), m_random(random), m_left(me.IsLeft() != FALSE) {}

  // A choice among n, from the fight's random source.
  int Pick(int n) { return m_random.Next() % n; }

  void Act(const char* kind) { m_me.SetAction(std::string(kind) + (m_left ? "L" : "R")); }
  void Attack(int n) { Act(("攻击" + std::to_string(n)).c_str()); }
  void StepBack() { Act("后退"); }
  void StepForward() { Act("前进"); }
  // The direction flags steer the jump; they are set even when the jump
  // itself is refused.
  void JumpBack() { Jump(/*towardsRight=*/!m_left); }
  void JumpForward() { Jump(/*towardsRight=*/m_left); }

 private:
  void Jump(bool towardsRight) {
    m_me.SetLeftPressed(towardsRight ? FALSE : TRUE);
    m_me.SetRightPressed(towardsRight ? TRUE : FALSE);
    Act("跳跃");
  }

  CMyRole& m_me;
  FightRandom& m_random;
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

void CVantrokView::ComputerPlay(int player) {
  if (player != 1 && player != 2) return;
  CMyRole& me = player == 1 ? m_role1 : m_role2;
  const CMyRole& opp = player == 1 ? m_role2 : m_role1;
  const CString& myName = player == 1 ? m_roleName1 : m_roleName2;

  const CString oppAction = opp.GetAction();
  const bool onLeft = me.IsLeft() != FALSE;
  const bool oppAttacks = Contains(oppAction, "攻击");

  // Drop the guard once the attack it was for is over.
  const CString myAction = me.GetAction();
  if (!oppAttacks && (myAction == "防御L" || myAction == "防御R")) {
    me.SetAction(onLeft ? "站立L" : "站立R");
  }

  Moves moves(me, m_random);
  if (IsStandingOrWalking(oppAction)) {
    const int distance =
        onLeft ? opp.GetX() - me.GetX() - 100 : me.GetX() - opp.GetX() - 100;
    if (myName == "Velmora") PlayVelmora(moves, distance, onLeft);
    else if (myName == "Zantho") PlayZantho(moves, distance);
  } else if (oppAttacks) {
    moves.Act("防御");
  }
  // A jumping, guarding or fallen opponent gets no answer.
}
