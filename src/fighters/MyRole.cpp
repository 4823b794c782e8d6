/*
 * Runs one fighter's state: requested actions, animation, movement, damage and saving. Init resets
 * it and empties the name, so SetName has to follow. Each Advance counts a tick and, when a frame
 * is due, records what to show before it moves the fighter and possibly ends the action; Paint
 * later draws from that record alone. The name index selects the attack distances, while the
 * separately bound strip set selects the frame geometry. TakeHitFrom changes the action directly,
 * past the gate in SetActionIndex.
 */
#include "fighters/MyRole.h"

#include <algorithm>

#include "graphics/AssetCatalogue.h"

namespace {

using assets::kKindAttack1;
using assets::kKindBack;
using assets::kKindDown;
using assets::kKindForward;
using assets::kKindGuard;
using assets::kKindJump;
using assets::kKindStand;
// Gives -1 for no action, which matches no kind.
constexpr int Kind(int action) { return assets::KindOf(action); }
constexpr bool IsL(int action) { return action % 2 == 0; }
constexpr int Action(int kind, bool left) { return assets::ActionOf(kind, left); }
bool IsStand(int a) { return Kind(a) == kKindStand; }
bool IsGuard(int a) { return Kind(a) == kKindGuard; }

// Index of an action name in assets::kActionNames, or -1.
int ActionIndex(const CString& action) {
  for (int i = 0; i < assets::kActionCount; ++i) {
    if (action == assets::kActionNames[i]) return i;
  }
  return -1;
}

// Attack kind 1..6 of an attack action and its side, or 0.
int AttackNumber(int action, bool* isL = nullptr) {
  // Action 17 is kind 8, so attack 3 on the R side. When the result is 0, isL is left unwritten.
  if (Kind(action) < kKindAttack1 || action >= assets::kActionCount) return 0;
  if (isL) *isL = IsL(action);
  return Kind(action) - kKindAttack1 + 1;
}

// How far each attack carries its fighter when it ends, towards the side it
// faces. Indexed by attack 1..6.
constexpr int kVelmoraDisplacement[7] = {0, 50, 0, 30, 10, 70, 45};
// Place 0 is padding, so the attack number indexes the table directly.
constexpr int kZanthoDisplacement[7] = {0, 0, 0, 0, 0, 40, 110};

// Attacks that knock the victim down, per attacker, indexed by attack 1..6.
constexpr bool kVelmoraKnocksDown[7] = {false, false, true, true, false, true, false};
constexpr bool kZanthoKnocksDown[7] = {false, false, false, true, false, false, true};

}  // namespace

void CMyRole::Init(int x, int y, int frameDelay, BOOL isLeft) {
  m_x = x;
  m_y = y;
  m_frameDelay = frameDelay > 0 ? frameDelay : 1;
  m_isLeft = isLeft;
  m_speedX = 0;
  m_speedY = 0;
  m_frameIndex = 0;
  m_tickCount = 0;
  m_hp = 100;
  // Also resets the name index to -1, so attacks carry the fighter nowhere until it is named. The
  // bound strip set survives Init.
  SetName("");
  m_leftPressed = FALSE;
  m_rightPressed = FALSE;
  m_action = Action(kKindStand, isLeft);
}

void CMyRole::SetX(int x) {
  if (x > kRightLimit) m_x = kRightLimit;
  else if (x < kLeftLimit) m_x = kLeftLimit;
  else m_x = x;
}

void CMyRole::SetHp(int hp) {
  if (hp > 100) m_hp = 100;
  else if (hp < 0) m_hp = 0;
  else m_hp = hp;
}

void CMyRole::SetAction(const CString& action) { SetActionIndex(ActionIndex(action)); }

void CMyRole::SetActionIndex(int action) {
  if (action < -1 || action >= assets::kActionCount) action = -1;
  // A jump in progress refuses a walk but gives way to a stand. Requesting the current stand
  // action again is accepted and restarts it at frame 0.
  if (!IsStand(m_action) && !IsStand(action)) return;
  m_action = action;
  m_frameIndex = 0;
  m_tickCount = 0;
}

CString CMyRole::GetAction() const {
  return m_action >= 0 ? assets::kActionNames[m_action] : "";
}

// The index is derived here so that it stays in step with the name; a name of neither fighter
// gives -1.
void CMyRole::SetName(CString name) {
  m_name = std::move(name);
  m_nameIndex = assets::FighterIndex(m_name.str());
}

void CMyRole::Step() {
  // The speed applies only while the tick count is zero, as after Init or an accepted action, and
  // before the next Advance.
  if (m_tickCount != 0) return;
  m_x += m_speedX;
  m_y += m_speedY;
}

int CMyRole::GetStripIndexForAction() const { return m_action; }

bool CMyRole::Advance() {
  ++m_tickCount;
  // With a delay of 3, ticks 1 and 2 show nothing and tick 3 shows a frame. Testing for more than
  // 1 first also avoids a division by zero, since SetFrameDelay stores any value.
  if (m_frameDelay > 1 && m_tickCount % m_frameDelay != 0) {
    m_shownVisible = false;
    return false;
  }

  // Recorded before the action can end below, so Paint still draws the finished action's last
  // frame.
  m_curStripIndex = m_action;
  m_curStripSet = m_stripSet;
  const assets::StripGeometry strip = Geometry(m_curStripSet, m_curStripIndex);
  const int w = strip.width;
  const int h = strip.height;
  const int frames = strip.frames;
  // A strip of a fighter's own is named after its action.
  const bool hasStrip = m_curStripSet >= 0 && m_curStripSet < assets::kFighterCount;
  const int kind = m_curStripIndex / 2;  // 1 guard, 5 stand
  // Only guard and stand set the body size: Velmora stays 78 wide during an attack whose strip is
  // 163 wide.
  if (hasStrip && m_curStripIndex >= 0 && (kind == 1 || kind == 5)) {
    m_bodyWidth = w;
    m_bodyHeight = h;
  }

  // Right after a hit the frame index can lie past the new strip's end; that
  // tick shows the strip's last frame.
  m_shownVisible = true;
  m_shownFrame = frames > 0 ? std::clamp(m_frameIndex, 0, frames - 1) : 0;
  m_shownLeft = m_isLeft ? m_x : m_x - w;
  m_shownTop = m_y - h;

  // An index of 25 on an 18-frame strip shows frame 17 and goes on at 26 % 18 = 8. A strip without
  // frames gives 0, which ends the action at once.
  m_frameIndex = frames > 0 ? (m_frameIndex + 1) % frames : 0;
  // Must run before the action is replaced below, because an attack's displacement is applied when
  // its index wraps to 0.
  MoveForActionIndex(m_action, m_frameIndex);
  // Guard is exempt because its single-frame strip wraps on every shown tick; it lasts until a
  // stand is requested. The new side comes from m_isLeft, not from the finished action.
  if (m_frameIndex == 0 && !IsGuard(m_action)) m_action = Action(kKindStand, m_isLeft != FALSE);
  return true;
}

void CMyRole::Paint(CDC* pDest, CDC* pSrc, std::span<const CMyBitmap> images) const {
  if (!m_shownVisible) return;
  const assets::StripGeometry strip = Geometry(m_curStripSet, m_curStripIndex);
  const int w = strip.width;
  const int h = strip.height;
  const std::size_t at = static_cast<std::size_t>(m_curStripSet) * kStripCount +
                         static_cast<std::size_t>(m_curStripIndex);
  // A width above 0 implies a valid set and strip, so testing it first keeps a -1 from being used
  // as an index. Zantho's action 11 is image 24 + 11 = 35.
  pSrc->SelectObject(w > 0 && at < images.size() ? images[at].GetBitmap() : nullptr);
  // Frames are stacked downwards in the picture: frame 3 of a strip 94 high starts at row 282.
  // Pure green is left undrawn.
  pDest->TransparentBlt(m_shownLeft, m_shownTop, w, h, pSrc, 0, m_shownFrame * h, w, h,
                        RGB(0, 255, 0));
}

// Flags are reduced to 0 or 1, so equal fighters compare equal whatever nonzero BOOL they hold.
FighterState CMyRole::SaveState() const {
  FighterState s{};
  s.name = m_nameIndex;
  s.strips = m_stripSet;
  s.x = m_x;
  s.y = m_y;
  s.speedX = m_speedX;
  s.speedY = m_speedY;
  s.frameIndex = m_frameIndex;
  s.frameDelay = m_frameDelay;
  s.tickCount = m_tickCount;
  s.action = m_action;
  s.isLeft = m_isLeft ? 1 : 0;
  s.hp = m_hp;
  s.bodyWidth = m_bodyWidth;
  s.bodyHeight = m_bodyHeight;
  s.leftPressed = m_leftPressed ? 1 : 0;
  s.rightPressed = m_rightPressed ? 1 : 0;
  s.curStripSet = m_curStripSet;
  s.curStripIndex = m_curStripIndex;
  s.shownVisible = m_shownVisible ? 1 : 0;
  s.shownLeft = m_shownLeft;
  s.shownTop = m_shownTop;
  s.shownFrame = m_shownFrame;
  return s;
}

void CMyRole::RestoreState(const FighterState& s) {
  m_stripSet = s.strips;
  // When both indices are -1, a name that belongs to neither fighter is kept.
  if (s.name != m_nameIndex) {
    SetName(assets::FighterName(s.name));
  }
  // Assigned without SetX, so a position an attack carried past the limits is restored exactly.
  m_x = s.x;
  m_y = s.y;
  m_speedX = s.speedX;
  m_speedY = s.speedY;
  m_frameIndex = s.frameIndex;
  m_frameDelay = s.frameDelay;
  m_tickCount = s.tickCount;
  m_action = s.action >= 0 && s.action < assets::kActionCount ? s.action : -1;
  m_isLeft = s.isLeft ? TRUE : FALSE;
  m_hp = s.hp;
  m_bodyWidth = s.bodyWidth;
  m_bodyHeight = s.bodyHeight;
  m_leftPressed = s.leftPressed ? TRUE : FALSE;
  m_rightPressed = s.rightPressed ? TRUE : FALSE;
  m_curStripSet = s.curStripSet;
  m_curStripIndex = s.curStripIndex;
  m_shownVisible = s.shownVisible != 0;
  m_shownLeft = s.shownLeft;
  m_shownTop = s.shownTop;
  m_shownFrame = s.shownFrame;
}

void CMyRole::ForgetShownFrame() {
  m_curStripSet = -1;
  m_curStripIndex = -1;
  m_shownVisible = false;
  m_shownLeft = 0;
  m_shownTop = 0;
  m_shownFrame = 0;
}

// From 648 a step stops at 650. A fighter already at 700 is pulled back to 650 by a step right,
// but a step left takes it to 693.
void CMyRole::MoveRight() { m_x = (m_x + kWalkStep < kRightLimit) ? m_x + kWalkStep : kRightLimit; }
void CMyRole::MoveLeft() { m_x = (m_x - kWalkStep > kLeftLimit) ? m_x - kWalkStep : kLeftLimit; }

void CMyRole::MoveForAction(const CString& action, int frameIndex) {
  MoveForActionIndex(ActionIndex(action), frameIndex);
}

void CMyRole::MoveForActionIndex(int action, int frameIndex) {
  const int kind = Kind(action);
  if (kind == kKindJump) {
    // Holding both directions, or neither, gives a jump no sideways movement.
    if (m_leftPressed && !m_rightPressed) MoveLeft();
    else if (!m_leftPressed && m_rightPressed) MoveRight();
  } else if (action == Action(kKindForward, true) || action == Action(kKindBack, false)) {
    MoveRight();
  } else if (action == Action(kKindForward, false) || action == Action(kKindBack, true)) {
    MoveLeft();
  }

  if (frameIndex != 0) return;
  bool isL = false;
  const int attack = AttackNumber(action, &isL);
  if (attack == 0) return;
  int displacement = 0;
  // Zantho's attack 6 on the R side moves him from 150 to 150 - 110 = 40.
  if (m_nameIndex == 0) displacement = kVelmoraDisplacement[attack];
  else if (m_nameIndex == 1) displacement = kZanthoDisplacement[attack];
  // Written directly: an attack may carry its fighter past the stage limits.
  m_x += isL ? displacement : -displacement;
}

void CMyRole::TakeHit(const CString& attackerName, const CString& attackerAction) {
  TakeHitFrom(assets::FighterIndex(attackerName.str()), ActionIndex(attackerAction));
}

void CMyRole::TakeHitFrom(int attacker, int attackerAction) {
  const bool velmora = attacker == 0;
  if (!velmora && attacker != 1) return;
  // Guard is checked before the attacker's action, so a guarding victim loses 1 and slides
  // backwards whatever that action is, and keeps guarding.
  if (m_action == Action(kKindGuard, true)) {
    SetHp(m_hp - kGuardDamage);
    SetX(m_x - kKnockBack);
    return;
  }
  if (m_action == Action(kKindGuard, false)) {
    SetHp(m_hp - kGuardDamage);
    SetX(m_x + kKnockBack);
    return;
  }
  bool isL = false;
  const int attack = AttackNumber(attackerAction, &isL);
  if (attack == 0) return;
  SetHp(m_hp - kHitDamage);
  SetX(isL ? m_x + kKnockBack : m_x - kKnockBack);
  // The frame index is not reset with the action set below, which is why Advance clamps the frame
  // it shows.
  const bool down = velmora ? kVelmoraKnocksDown[attack] : kZanthoKnocksDown[attack];
  // The victim reacts on the side opposite to the attack's.
  if (down) m_action = Action(kKindDown, !isL);
  else m_action = Action(kKindStand, !isL);
}
