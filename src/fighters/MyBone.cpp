/*
 * Copies the hit boxes of both fighters into two tables of fixed slots and decides whether one
 * fighter's blow lands on the other. The constructor fills the tables first and then builds an
 * index from action and frame to slot, so later lookups need no scan of a table. A query goes
 * through Find to an entry, shifts copies of its boxes to where the frame is drawn, and returns or
 * compares those. A lookup that finds nothing gives null, which turns into an empty set or a miss.
 */
#include "fighters/MyBone.h"

#include <algorithm>

#include "fighters/FighterArt.h"
#include "graphics/AssetCatalogue.h"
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
      // Kind 5 facing left at frame 3 goes to slot (2 * 5 + 1) * 35 + 3 = 388.
      BoneFrame& e = table[(2 * kind + side) * CMyBone::kSlots + f];
      e.action = fighter_art::ActionName(kind, facingRight);
      e.frame = f;
      // A frame without box data still gets an entry, with no boxes. The clamp bounds the copy
      // loop below to two body boxes whatever count the data carries.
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

// Shifts a copy, so the table entry stays unmoved for the next query.
BoxSet Moved(const BoxSet& set, int dx, int dy) {
  BoxSet out;
  out.count = set.count;
  for (int i = 0; i < set.count; ++i) out.boxes[i] = set.boxes[i].Offset(dx, dy);
  return out;
}

}  // namespace

CMyBone::CMyBone() {
  FillTable1();
  FillTable2();
  // Where each action and frame is found first: the same entry the search
  // through the whole table in index order finds.
  for (int t = 1; t <= 2; ++t) {
    const BoneFrame* table = t == 1 ? m_table1 : m_table2;
    short* first = t == 1 ? m_first1 : m_first2;
    std::fill(first, first + kEntries, static_cast<short>(-1));
    // Going down from the last slot lets a lower index overwrite a higher one, so a duplicate
    // resolves to the first. Slot numbers reach 839, which fits a short.
    for (int i = kEntries - 1; i >= 0; --i) {
      const BoneFrame& e = table[i];
      // Free slots must stay out of the index, and the frame test keeps the write below inside its
      // action's 35 places.
      if (e.action.IsEmpty() || e.frame < 0 || e.frame >= kSlots) continue;
      for (int a = 0; a < assets::kActionCount; ++a) {
        if (e.action == assets::kActionNames[a]) first[a * kSlots + e.frame] = static_cast<short>(i);
      }
    }
  }
}

const BoneFrame* CMyBone::Find(int table, int action, int frame) const {
  // These bounds keep the place read below within 0..839: action 11 at frame 3 reads place 388. An
  // action of -1 ends here too.
  if (action < 0 || action >= assets::kActionCount || frame < 0 || frame >= kSlots) return nullptr;
  const short* first = table == 1 ? m_first1 : table == 2 ? m_first2 : nullptr;
  if (!first) return nullptr;
  const short i = first[action * kSlots + frame];
  if (i < 0) return nullptr;
  // Points into this object's own table, so it must not outlive the object.
  return table == 1 ? &m_table1[i] : &m_table2[i];
}

const BoneFrame* CMyBone::Find(int table, const CString& action, int frame) const {
  for (int a = 0; a < assets::kActionCount; ++a) {
    if (action == assets::kActionNames[a]) return Find(table, a, frame);
  }
  return nullptr;  // no entry has another name
}

CMyBone::~CMyBone() = default;

void CMyBone::FillTable1() { FillTable(m_table1, fighter_art::kVelmora); }

void CMyBone::FillTable2() { FillTable(m_table2, fighter_art::kZantho); }

BoxSet CMyBone::GetBodyBoxes1(CString action, int frame, int dx, int dy) const {
  const BoneFrame* e = Find(1, action, frame);
  return e ? Moved(e->body, dx, dy) : BoxSet{};
}
BoxSet CMyBone::GetBodyBoxes2(CString action, int frame, int dx, int dy) const {
  const BoneFrame* e = Find(2, action, frame);
  return e ? Moved(e->body, dx, dy) : BoxSet{};
}
BoxSet CMyBone::GetAttackBoxes1(CString action, int frame, int dx, int dy) const {
  const BoneFrame* e = Find(1, action, frame);
  return e ? Moved(e->attack, dx, dy) : BoxSet{};
}
BoxSet CMyBone::GetAttackBoxes2(CString action, int frame, int dx, int dy) const {
  const BoneFrame* e = Find(2, action, frame);
  return e ? Moved(e->attack, dx, dy) : BoxSet{};
}

bool CMyBone::RectsOverlap(CRect a, CRect b) const {
  CRgn ra, rb, both;
  ra.CreateRectRgn(a.left, a.top, a.right, a.bottom);
  rb.CreateRectRgn(b.left, b.top, b.right, b.bottom);
  // CombineRgn writes into a region that already exists, so an empty one is created first.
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
  return Overlap(Find(attackerTable, attackerAction, attackerFrame), attackerX, attackerY,
                 Find(victimTable, victimAction, victimFrame), victimX, victimY);
}

// Spares the two name searches HitTest makes; both end in the same Overlap.
bool CMyBone::HitTestIndex(int attackerTable, int attackerAction, int attackerFrame, int attackerX,
                           int attackerY, int victimTable, int victimAction, int victimFrame,
                           int victimX, int victimY) const {
  return Overlap(Find(attackerTable, attackerAction, attackerFrame), attackerX, attackerY,
                 Find(victimTable, victimAction, victimFrame), victimX, victimY);
}

bool CMyBone::Overlap(const BoneFrame* attacker, int attackerX, int attackerY,
                      const BoneFrame* victim, int victimX, int victimY) const {
  if (!attacker || !victim) return false;
  const BoxSet attack = Moved(attacker->attack, attackerX, attackerY);
  const BoxSet body = Moved(victim->body, victimX, victimY);
  for (int i = 0; i < attack.count; ++i) {
    for (int j = 0; j < body.count; ++j) {
      const CRect& a = attack.boxes[i];
      const CRect& b = body.boxes[j];
      // Boxes with swapped edges fail this test and take the region route. The strict comparisons
      // below leave out boxes that only touch: one ending at 10 and one starting at 10 give 10 <
      // 10, no hit. A box of zero width or height cannot hit either.
      if (a.left <= a.right && a.top <= a.bottom && b.left <= b.right && b.top <= b.bottom) {
        // Well-formed boxes share a pixel when they overlap on both axes.
        if (std::max(a.left, b.left) < std::min(a.right, b.right) &&
            std::max(a.top, b.top) < std::min(a.bottom, b.bottom)) {
          return true;
        }
      } else if (RectsOverlap(a, b)) {
        return true;
      }
    }
  }
  return false;
}

// Takes a raw slot number, so unlike Find it can return a free slot, recognisable by its empty
// action.
const BoneFrame* CMyBone::Entry(int table, int index) const {
  if (index < 0 || index >= kEntries) return nullptr;
  if (table == 1) return &m_table1[index];
  if (table == 2) return &m_table2[index];
  return nullptr;
}
