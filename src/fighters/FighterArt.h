// What the two fighters' art and hit boxes have in common: the strip of every
// action (frame size and frame count), the frames on which an attack strikes,
// and the body and attack boxes of every frame. The hit-box tables of CMyBone
// and the art generator both read this, so the boxes and the pictures they
// belong to come from one source.
#pragma once

#include "platform/CString.h"
#include "platform/Geometry.h"

namespace fighter_art {

// Fighters, in the order of the hit-box tables: table 1 is Velmora's.
enum Fighter { kVelmora = 0, kZantho = 1 };
inline constexpr int kFighterCount = 2;

// Kinds of action, in strip order. Block 2k of a table is kind k facing
// right ("L"), block 2k + 1 the same kind facing left ("R").
enum Kind {
  kDown = 0,     // knocked down
  kGuard = 1,
  kBack = 2,     // step back
  kForward = 3,  // step forward
  kJump = 4,
  kStand = 5,
  kAttack1 = 6,
  kAttack2 = 7,
  kAttack3 = 8,
  kAttack4 = 9,
  kAttack5 = 10,
  kAttack6 = 11,
};
inline constexpr int kKindCount = 12;
inline constexpr int kActionCount = 2 * kKindCount;
// No strip has more frames than this.
inline constexpr int kMaxFrames = 34;

// "Velmora" or "Zantho"; also the name of the fighter's art folder.
const char* FighterName(int fighter);
// "倒地", "防御", ..., "攻击6".
const char* KindName(int kind);
// The kind followed by "L" (facing right) or "R" (facing left).
CString ActionName(int kind, bool facingRight);

inline constexpr bool IsAttack(int kind) { return kind >= kAttack1 && kind <= kAttack6; }

struct StripSize {
  int width;
  int height;
  int frames;
};
// Frame size and frame count of a fighter's strip; the "L" and "R" strips of
// a kind share them. Out-of-range arguments give an all-zero size.
StripSize Strip(int fighter, int kind);

// Whether frame `frame` of an attack carries an attack box (the same frames
// facing either way). False for anything that is not an attack frame.
bool IsActiveFrame(int fighter, int kind, int frame);

// The boxes of one frame, in frame coordinates (x right, y down from the
// frame's top-left corner; right and bottom edges outside the box).
struct FrameBoxes {
  int bodyCount;   // 0, 1 or 2
  CRect body[2];
  int attackCount;  // 0 or 1
  CRect attack;
};
// The boxes of frame `frame` of the fighter's action of kind `kind`, facing
// right or left. Null when the frame does not exist.
const FrameBoxes* Boxes(int fighter, int kind, bool facingRight, int frame);

}  // namespace fighter_art
