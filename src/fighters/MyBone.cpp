#include "fighters/MyBone.h"

#include <algorithm>

#include "fighters/FighterArt.h"
#include "platform/Region.h"

namespace {

// Writes every frame of one kind of action, facing right (block 2k) and
// facing left (block 2k + 1). Slots past the strip's length stay free.
void FillKind(BoneFrame* table, int fighter, int kind) {
  const int frames = fighter_art::Strip(fighter, kind).frames;
  for (int f = 0; f < frames && f < CMyBone::kSlots; ++f) {
    for (int side = 0; side < 2; ++side) {
      const bool facingRight = side == 0;
      const fighter_art::FrameBoxes* src = fighter_art::Boxes(fighter, kind, facingRight, f);
      BoneFrame& e = table[(2 * kind + side) * CMyBone::kSlots + f];
      e.action = fighter_art::ActionName(kind, facingRight);
      e.frame = f;
      e.body.count = src ? std::clamp(src->bodyCount, 0, 2) : 0;
      for (int i = 0; i < e.body.count; ++i) e.body.boxes[i] = src->body[i];
      e.attack.count = src ? std::clamp(src->attackCount, 0, 1) : 0;
      if (e.attack.count > 0) e.attack.boxes[0] = src->attack;
    }
  }
}

void FillTable(BoneFrame* table, int fighter) {
  for (int kind = 0; kind < fighter_art::kKindCount; ++kind) FillKind(table, fighter, kind);
}

// The first entry of the table, in index order, for this action and frame;
// free slots never match.
const BoneFrame* Find(const BoneFrame* table, const CString& action, int frame) {
  for (int i = 0; i < CMyBone::kEntries; ++i) {
    const BoneFrame& e = table[i];
    if (!e.action.IsEmpty() && e.action == action && e.frame == frame) return &e;
  }
  return nullptr;
}

BoxSet Moved(const BoxSet& set, int dx, int dy) {
  BoxSet out;
  out.count = set.count;
  for (int i = 0; i < set.count; ++i) out.boxes[i] = set.boxes[i].Offset(dx, dy);
  return out;
}

BoxSet BodyOf(const BoneFrame* table, const CString& action, int frame, int dx, int dy) {
  const BoneFrame* e = Find(table, action, frame);
  return e ? Moved(e->body, dx, dy) : BoxSet{};
}

BoxSet AttackOf(const BoneFrame* table, const CString& action, int frame, int dx, int dy) {
  const BoneFrame* e = Find(table, action, frame);
  return e ? Moved(e->attack, dx, dy) : BoxSet{};
}

}  // namespace

CMyBone::CMyBone() {
  FillTable1();
  FillTable2();
}

CMyBone::~CMyBone() = default;

void CMyBone::FillTable1() { FillTable(m_table1, fighter_art::kVelmora); }

void CMyBone::FillTable2() { FillTable(m_table2, fighter_art::kZantho); }

BoxSet CMyBone::GetBodyBoxes1(CString action, int frame, int dx, int dy) const {
  return BodyOf(m_table1, action, frame, dx, dy);
}
BoxSet CMyBone::GetBodyBoxes2(CString action, int frame, int dx, int dy) const {
  return BodyOf(m_table2, action, frame, dx, dy);
}
BoxSet CMyBone::GetAttackBoxes1(CString action, int frame, int dx, int dy) const {
  return AttackOf(m_table1, action, frame, dx, dy);
}
BoxSet CMyBone::GetAttackBoxes2(CString action, int frame, int dx, int dy) const {
  return AttackOf(m_table2, action, frame, dx, dy);
}

bool CMyBone::RectsOverlap(CRect a, CRect b) const {
  CRgn ra, rb, both;
  ra.CreateRectRgn(a.left, a.top, a.right, a.bottom);
  rb.CreateRectRgn(b.left, b.top, b.right, b.bottom);
  both.CreateRectRgn(0, 0, 0, 0);
  const int kind = both.CombineRgn(&ra, &rb, RGN_AND);
  ra.DeleteObject();
  rb.DeleteObject();
  both.DeleteObject();
  return kind != NULLREGION;
}

bool CMyBone::HitTest(int attackerTable, CString attackerAction, int attackerFrame,
                      int attackerX, int attackerY, int victimTable, CString victimAction,
                      int victimFrame, int victimX, int victimY) const {
  BoxSet attack;
  if (attackerTable == 1) {
    attack = GetAttackBoxes1(attackerAction, attackerFrame, attackerX, attackerY);
  } else if (attackerTable == 2) {
    attack = GetAttackBoxes2(attackerAction, attackerFrame, attackerX, attackerY);
  }
  BoxSet body;
  if (victimTable == 1) {
    body = GetBodyBoxes1(victimAction, victimFrame, victimX, victimY);
  } else if (victimTable == 2) {
    body = GetBodyBoxes2(victimAction, victimFrame, victimX, victimY);
  }
  for (int i = 0; i < attack.count; ++i) {
    for (int j = 0; j < body.count; ++j) {
      if (RectsOverlap(attack.boxes[i], body.boxes[j])) return true;
    }
  }
  return false;
}

const BoneFrame* CMyBone::Entry(int table, int index) const {
  if (index < 0 || index >= kEntries) return nullptr;
  if (table == 1) return &m_table1[index];
  if (table == 2) return &m_table2[index];
  return nullptr;
}
