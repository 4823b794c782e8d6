// Per-frame hit boxes of both fighters: where each frame of each action can
// be struck (body boxes) and where its blow lands (attack boxes). Table 1 is
// Velmora's, table 2 Zantho's, whichever player fights with them. Filled once
// when constructed; read-only afterwards.
#pragma once

#include "platform/CString.h"
#include "platform/Geometry.h"

// Up to five boxes; only the first `count` mean anything.
struct BoxSet {
  int count = 0;
  CRect boxes[5];
};

// One table entry: a frame of an action, or a free slot (empty action).
struct BoneFrame {
  CString action;
  int frame = 0;
  BoxSet body;
  BoxSet attack;
};

class CMyBone {
 public:
  // 24 action blocks (kind by kind, "L" then "R") of 35 frame slots: the
  // entry of block b and frame f is at b * kSlots + f.
  static constexpr int kBlocks = 24;
  static constexpr int kSlots = 35;
  static constexpr int kEntries = kBlocks * kSlots;

  CMyBone();
  virtual ~CMyBone();

  // The body or attack boxes of an action's frame in table 1 (Velmora) or
  // table 2 (Zantho), moved by (dx, dy) to where the frame is drawn. An
  // unknown action or frame gives an empty set.
  BoxSet GetBodyBoxes1(CString action, int frame, int dx, int dy) const;
  BoxSet GetBodyBoxes2(CString action, int frame, int dx, int dy) const;
  BoxSet GetAttackBoxes1(CString action, int frame, int dx, int dy) const;
  BoxSet GetAttackBoxes2(CString action, int frame, int dx, int dy) const;

  // True when the rectangles share at least one pixel.
  bool RectsOverlap(CRect a, CRect b) const;

  // Whether some attack box of the attacker's frame overlaps some body box
  // of the victim's. Tables are 1 or 2; any other number has no boxes.
  bool HitTest(int attackerTable, CString attackerAction, int attackerFrame, int attackerX,
               int attackerY, int victimTable, CString victimAction, int victimFrame,
               int victimX, int victimY) const;
  // The same with the actions as indices into assets::kActionNames (-1 none).
  bool HitTestIndex(int attackerTable, int attackerAction, int attackerFrame, int attackerX,
                    int attackerY, int victimTable, int victimAction, int victimFrame, int victimX,
                    int victimY) const;

  // Entry `index` of table 1 or 2, for reading; null for anything else.
  const BoneFrame* Entry(int table, int index) const;

 private:
  void FillTable1();
  void FillTable2();
  // The entry an action (by index) and frame find first, or null.
  const BoneFrame* Find(int table, int action, int frame) const;
  const BoneFrame* Find(int table, const CString& action, int frame) const;
  bool Overlap(const BoneFrame* attacker, int attackerX, int attackerY, const BoneFrame* victim,
               int victimX, int victimY) const;

  BoneFrame m_table1[kEntries];
  BoneFrame m_table2[kEntries];
  // For each action index and frame, the index of the first entry of that
  // action and frame in each table, or -1: filled once from the tables.
  short m_first1[kEntries];
  short m_first2[kEntries];
};
