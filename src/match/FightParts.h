// Small readings of a fighter that the fight's rules share
// (match/Fight.cpp, match/CompetitiveRules.cpp). Internal to src/match.
#pragma once

#include "fighters/MyRole.h"
#include "graphics/AssetCatalogue.h"
#include "match/PlayerActions.h"

namespace fight_parts {

// The hit-box table of a pick: 1 Velmora, 2 Zantho, 0 none.
inline int TableFor(int pick) { return pick == 0 ? 1 : pick == 1 ? 2 : 0; }


inline bool IsStanding(const CMyRole& role) {
  return assets::KindOf(role.GetActionIndex()) == assets::kKindStand;
}

// Left edge of the fighter's body.
inline int BodyLeft(const CMyRole& role) {
  return role.IsLeft() ? role.GetX() : role.GetX() - role.GetBodyWidth();
}

// Top-left corner of the frame the fighter drew this tick.
inline CPoint FrameCorner(const CMyRole& role) {
  const assets::StripGeometry strip = role.GetCurStrip();
  const int left = role.IsLeft() ? role.GetX() : role.GetX() - strip.width;
  return CPoint(left, role.GetY() - strip.height);
}

// The left key always walks towards the left edge of the stage and the right
// key towards the right edge: a step back or a step forward by the side the
// fighter stands on.
inline CString ActionFor(PlayerAction action, bool isLeft) {
  const char* side = isLeft ? "L" : "R";
  switch (action) {
    case PlayerAction::Jump: return CString("跳跃") + side;
    case PlayerAction::Guard: return CString("防御") + side;
    case PlayerAction::MoveLeft: return isLeft ? "后退L" : "前进R";
    case PlayerAction::MoveRight: return isLeft ? "前进L" : "后退R";
    default: break;
  }
  return std::string("攻击") + static_cast<char>('0' + AttackNumber(action)) + side;
}

inline CString StandFor(const CMyRole& role) { return role.IsLeft() ? "站立L" : "站立R"; }

}  // namespace fight_parts
