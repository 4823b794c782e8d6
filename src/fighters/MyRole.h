// One fighter on the stage: its name, position, health, the action it is
// performing with that action's animation counters, the side it stands on,
// the two direction-held flags, and the 24 strips of its actions.
//
// Position: m_y is the bottom edge of the drawn frame (the feet); m_x is the
// edge on the fighter's back: the frame's left edge while it stands on the
// left (facing right, "L" actions), its right edge on the right ("R").
//
// A fighter is state only: its strips are known by the fighter they belong
// to (its index among the game's fighters) and their frame geometry comes
// from the art catalogue, so a fight runs without any picture loaded. Paint
// draws with the pictures the caller holds.
#pragma once

#include <array>
#include <span>

#include "fighters/FighterState.h"
#include "graphics/AssetCatalogue.h"
#include "graphics/MyBitmap.h"
#include "platform/CString.h"
#include "platform/Gdi.h"

class CMyRole {
 public:
  static constexpr int kStripCount = 24;
  static constexpr int kLeftLimit = 100;
  static constexpr int kRightLimit = 650;
  static constexpr int kWalkStep = 7;
  static constexpr int kHitDamage = 5;
  static constexpr int kGuardDamage = 1;
  static constexpr int kKnockBack = 30;

  CMyRole() = default;
  virtual ~CMyRole() = default;

  // Resets the fighter for a fight; the name is emptied until SetName.
  void Init(int x, int y, int frameDelay, BOOL isLeft);
  void SetName(CString name);
  // Binds the strips of fighter `set` (its index among the game's fighters;
  // -1 none).
  void SetStripSet(int set) { m_stripSet = set; }
  int GetStripSet() const { return m_stripSet; }

  int GetX() const { return m_x; }
  int GetY() const { return m_y; }
  void SetX(int x);  // kept within 100..650
  void SetY(int y) { m_y = y; }
  int GetHp() const { return m_hp; }
  void SetHp(int hp);  // kept within 0..100
  // The action, by name ("" for none) or by index into
  // assets::kActionNames (-1 for none).
  CString GetAction() const;
  int GetActionIndex() const { return m_action; }
  // Taken only when the current or the requested action is a stand action.
  void SetAction(const CString& action);
  void SetActionIndex(int action);
  BOOL IsLeft() const { return m_isLeft; }
  void SetLeft(BOOL isLeft) { m_isLeft = isLeft; }
  int GetFrameIndex() const { return m_frameIndex; }
  // The frame geometry of the strip the fighter shows (all zero for none),
  // and which one it is.
  assets::StripGeometry GetCurStrip() const { return Geometry(m_curStripSet, m_curStripIndex); }
  int GetCurStripSet() const { return m_curStripSet; }
  int GetCurStripIndex() const { return m_curStripIndex; }
  int GetBodyWidth() const { return m_bodyWidth; }
  int GetBodyHeight() const { return m_bodyHeight; }
  void SetLeftPressed(BOOL pressed) { m_leftPressed = pressed; }
  void SetRightPressed(BOOL pressed) { m_rightPressed = pressed; }
  int GetSpeedX() const { return m_speedX; }
  int GetSpeedY() const { return m_speedY; }
  void SetSpeedX(int v) { m_speedX = v; }
  void SetSpeedY(int v) { m_speedY = v; }
  void SetFrameIndex(int v) { m_frameIndex = v; }
  void SetFrameDelay(int v) { m_frameDelay = v; }
  void Step();

  // One tick of animation: picks the strip and frame this tick shows,
  // advances the frame, moves the fighter and ends the action after one
  // pass. Returns whether this tick shows a frame (every frameDelay-th).
  bool Advance();
  // Paints the frame the last Advance picked, where the fighter stood then,
  // from `images` (every fighter's strips, one block of kStripCount after
  // the other, as the view loads them). Changes nothing of the fighter.
  void Paint(CDC* pDest, CDC* pSrc, std::span<const CMyBitmap> images) const;
  // What the last Advance showed: whether a frame, its index in the strip,
  // and the top-left corner it is painted at.
  bool ShownVisible() const { return m_shownVisible; }
  int GetShownFrame() const { return m_shownFrame; }
  CPoint GetShownCorner() const { return CPoint(m_shownLeft, m_shownTop); }

  // The fighter as a value, and back.
  FighterState SaveState() const;
  // Drops the strip and frame shown last (a new fight shows nothing before
  // its first advance).
  void ForgetShownFrame();
  void RestoreState(const FighterState& state);
  // The strip (index 0..23) the current action plays, or -1.
  int GetStripIndexForAction() const;
  // Frame geometry of strip `index` of fighter `set`; all zero for none.
  static assets::StripGeometry Geometry(int set, int index) {
    if (set < 0 || set >= assets::kFighterCount || index < 0 || index >= kStripCount) return {0, 0, 0};
    return assets::Strip(set, index);
  }
  void MoveForAction(const CString& action, int frameIndex);
  void MoveForActionIndex(int action, int frameIndex);

  // The reaction to a blow of the named attacker's action; or of fighter
  // `attacker`'s (its index) action `attackerAction` (its index).
  void TakeHit(const CString& attackerName, const CString& attackerAction);
  void TakeHitFrom(int attacker, int attackerAction);

  CString GetName() const { return m_name; }
  BOOL GetLeftPressed() const { return m_leftPressed; }
  BOOL GetRightPressed() const { return m_rightPressed; }
  int GetTickCount() const { return m_tickCount; }

 private:
  void MoveRight();
  void MoveLeft();

  CString m_name;
  int m_nameIndex = -1;  // the name's fighter index, or -1
  int m_x = 0;
  int m_y = 0;
  int m_speedX = 0;
  int m_speedY = 0;
  int m_frameIndex = 0;
  int m_frameDelay = 1;
  int m_tickCount = 0;
  int m_action = -1;  // index into assets::kActionNames, or -1
  BOOL m_isLeft = TRUE;
  int m_hp = 100;
  int m_bodyWidth = 0;
  int m_bodyHeight = 0;
  BOOL m_leftPressed = FALSE;
  BOOL m_rightPressed = FALSE;
  int m_stripSet = -1;
  int m_curStripSet = -1;
  int m_curStripIndex = -1;
  bool m_shownVisible = false;
  int m_shownLeft = 0;
  int m_shownTop = 0;
  int m_shownFrame = 0;
};
