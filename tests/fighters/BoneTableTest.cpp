// The hit-box tables: how they are laid out and filled, the rules every entry
// keeps, and the rows whose values are fixed by the game's design.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "art/Catalogue.h"
#include "fighters/MyBone.h"

namespace {

using catalogue::kStrips;

// The fixture shares one CMyBone across the suite, which works because the tests only read it
// through Entry. A test that changed an entry would leak that change into the tests run after it.
class BoneTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_bone = std::make_unique<CMyBone>(); }
  static void TearDownTestSuite() { s_bone.reset(); }

  // The flat index is block * kSlots + slot, so with 35 slots to a block, block 12 slot 3 is entry
  // 423. A null entry is reported by a non-fatal check, since ASSERT cannot be used in a function
  // that returns a value. The static kNone then gives the caller a reference that is still valid
  // after the return.
  static const BoneFrame& At(int table, int block, int slot) {
    const BoneFrame* e = s_bone->Entry(table, block * CMyBone::kSlots + slot);
    EXPECT_NE(e, nullptr);
    static const BoneFrame kNone;
    return e ? *e : kNone;
  }
  // Finds the block by rebuilding each block's name: block b holds kind b / 2, with the left-hand
  // name on even b and the right-hand one on odd b. The frame must stay below kSlots, or the index
  // runs on into the next block.
  static const BoneFrame& At(int table, const std::string& action, int frame) {
    for (int b = 0; b < CMyBone::kBlocks; ++b) {
      const std::string name = catalogue::Action(b / 2, b % 2 == 0);
      if (name == action) return At(table, b, frame);
    }
    ADD_FAILURE() << "no block for " << action;
    static const BoneFrame kNone;
    return kNone;
  }

  static std::unique_ptr<CMyBone> s_bone;
};
std::unique_ptr<CMyBone> BoneTable::s_bone;

// An empty action name is what marks a slot as unused.
bool Filled(const BoneFrame& e) { return !e.action.IsEmpty(); }

TEST_F(BoneTable, BlocksHoldTheirStripsFrameByFrameAndNothingElse) {
  int filled[2] = {0, 0};
  for (int t = 1; t <= 2; ++t) {
    for (int b = 0; b < CMyBone::kBlocks; ++b) {
      const int kind = b / 2;
      const int frames = kStrips[t - 1][kind].frames;
      const std::string name = catalogue::Action(kind, b % 2 == 0);
      for (int slot = 0; slot < CMyBone::kSlots; ++slot) {
        const BoneFrame& e = At(t, b, slot);
        SCOPED_TRACE("table " + std::to_string(t) + " block " + std::to_string(b) + " slot " +
                     std::to_string(slot));
        // Frames fill a block from slot 0 without gaps, and the slots after the strip's last frame
        // must stay unused. A strip of 19 frames fills slots 0 to 18 and leaves 19 to 34 empty.
        if (slot < frames) {
          EXPECT_EQ(e.action.str(), name);
          EXPECT_EQ(e.frame, slot);
          ++filled[t - 1];
        } else {
          EXPECT_FALSE(Filled(e)) << e.action.str();
        }
      }
    }
  }
  // Both facings of a kind use the same frame count, so these totals are twice the frames of one
  // side: 207 for table 1 and 109 for table 2. A strip that gains or loses a frame in the
  // catalogue changes its total by two.
  EXPECT_EQ(filled[0], 414);
  EXPECT_EQ(filled[1], 218);
}

TEST_F(BoneTable, EntriesByIndex) {
  const BoneFrame* first = s_bone->Entry(1, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->action.str(), "倒地L");
  EXPECT_EQ(first->frame, 0);
  EXPECT_EQ(first->body.count, 0);
  EXPECT_EQ(first->attack.count, 0);
  // Velmora's knocked-down strip has 19 frames; Zantho's attack 1 has 4.
  EXPECT_FALSE(Filled(*s_bone->Entry(1, 19)));
  // Kind 6 facing right is block 12, so its four frames sit at 420 to 423 and 424 is the first
  // unused slot.
  EXPECT_TRUE(Filled(*s_bone->Entry(2, 12 * 35 + 3)));
  EXPECT_FALSE(Filled(*s_bone->Entry(2, 12 * 35 + 4)));
  // 385 is 11 * 35, the first slot of block 11, which is kind 5 under its right-hand name.
  // Likewise 805 is 23 * 35, kind 11 under its right-hand name.
  EXPECT_EQ(s_bone->Entry(1, 385)->action.str(), "站立R");
  EXPECT_EQ(s_bone->Entry(2, 805)->action.str(), "攻击6R");
  // An index or table out of range gives a null pointer, while an unused slot within range gives
  // an entry with an empty name. Callers have to tell the two apart.
  EXPECT_EQ(s_bone->Entry(1, -1), nullptr);
  EXPECT_EQ(s_bone->Entry(1, CMyBone::kEntries), nullptr);
  EXPECT_EQ(s_bone->Entry(0, 0), nullptr);
  EXPECT_EQ(s_bone->Entry(3, 0), nullptr);
}

TEST_F(BoneTable, EveryFrameKeepsTheShapeRules) {
  for (int t = 1; t <= 2; ++t) {
    for (int b = 0; b < CMyBone::kBlocks; ++b) {
      const int kind = b / 2;
      // The letter in an action name is the side the fighter stands on, not the way he looks: even
      // blocks end in L and face right.
      const bool facingRight = b % 2 == 0;
      const catalogue::Geometry g = kStrips[t - 1][kind];
      for (int f = 0; f < g.frames; ++f) {
        const BoneFrame& e = At(t, b, f);
        SCOPED_TRACE("table " + std::to_string(t) + " " + e.action.str() + " frame " +
                     std::to_string(f));
        // Box counts by kind.
        int bodies = 1;
        if (kind == catalogue::kDown) bodies = 0;
        // Block 12 of table 2 is the left-hand attack 1, which keeps the two boxes of a stand. Its
        // right-hand partner, block 13, has a single body box, so the exception is tied to the
        // block and not to the kind.
        if (kind == catalogue::kStand || (t == 2 && b == 12)) bodies = 2;
        EXPECT_EQ(e.body.count, bodies);
        const bool active = catalogue::Active(t - 1, kind, f);
        EXPECT_EQ(e.attack.count, active ? 1 : 0);
        // Every box well formed and inside its frame.
        auto inside = [&](const CRect& r) {
          // Right and bottom may equal the frame's size because a CRect's right and bottom edges
          // lie just outside it. The strict comparisons between opposite edges rule out boxes
          // without width or height.
          EXPECT_TRUE(0 <= r.left && r.left < r.right && r.right <= g.width &&
                      0 <= r.top && r.top < r.bottom && r.bottom <= g.height)
              << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        };
        for (int i = 0; i < e.body.count; ++i) inside(e.body.boxes[i]);
        if (e.attack.count == 1) inside(e.attack.boxes[0]);
        // Two stand-like body boxes meet at y = 70: one from the top edge,
        // one from x = 0 down to the bottom edge.
        if (e.body.count == 2) {
          const CRect& up = e.body.boxes[0];
          const CRect& low = e.body.boxes[1];
          EXPECT_EQ(up.top, 0);
          EXPECT_EQ(up.bottom, 70);
          EXPECT_EQ(low.top, 70);
          EXPECT_EQ(low.left, 0);
          EXPECT_EQ(low.bottom, g.height);
        }
        // The blow lands on the side the fighter faces.
        if (e.attack.count == 1) {
          const CRect& a = e.attack.boxes[0];
          for (int i = 0; i < e.body.count; ++i) {
            const CRect& body = e.body.boxes[i];
            // Comparing sums of the edges compares the centres without halving, so no odd sum is
            // rounded. For 攻击4L on frame 5 the blow gives 60 + 160 = 220 against the body's 20 +
            // 80 = 100, which puts it to the right as required.
            const int attackCentre2 = a.left + a.right, bodyCentre2 = body.left + body.right;
            if (facingRight) {
              EXPECT_GT(attackCentre2, bodyCentre2);
            } else {
              EXPECT_LT(attackCentre2, bodyCentre2);
            }
          }
        }
      }
    }
  }
}

// One row stands for a run of frames, first to last inclusive, that share the same boxes. Only the
// first `bodies` elements of body are compared, and attackBox is read only when attack is true.
struct TellingRow {
  int table;
  const char* action;
  int first, last;
  CRect body[2];
  int bodies;
  bool attack;
  CRect attackBox;
};

// An attack is split where its blow starts and stops: 攻击4L has a blow on frames 5 to 12 and none
// on 0 to 4 or 13 to 17. Right-hand rows are written out because they are not exact mirrors. The
// bodies of 攻击4 at 20..80 and 100..160 mirror within a width of 180, which would turn the blow at
// 60..160 into 20..120, yet the right-hand row has 20..115.
const TellingRow kTellingRows[] = {
    {1, "站立L", 0, 17, {{25, 0, 55, 70}, {0, 70, 78, 94}}, 2, false, {}},
    {1, "站立R", 0, 17, {{25, 0, 55, 70}, {0, 70, 78, 94}}, 2, false, {}},
    {2, "站立L", 0, 9, {{15, 0, 55, 70}, {0, 70, 64, 106}}, 2, false, {}},
    {2, "站立R", 0, 9, {{15, 0, 55, 70}, {0, 70, 64, 106}}, 2, false, {}},
    {1, "防御L", 0, 0, {{15, 0, 50, 95}}, 1, false, {}},
    {1, "防御R", 0, 0, {{35, 0, 75, 95}}, 1, false, {}},
    {2, "防御L", 0, 0, {{20, 0, 65, 109}}, 1, false, {}},
    {2, "防御R", 0, 0, {{20, 0, 65, 109}}, 1, false, {}},
    {1, "攻击4L", 0, 4, {{20, 0, 80, 114}}, 1, false, {}},
    {1, "攻击4L", 5, 12, {{20, 0, 80, 114}}, 1, true, {60, 70, 160, 80}},
    {1, "攻击4L", 13, 17, {{20, 0, 80, 114}}, 1, false, {}},
    {1, "攻击4R", 0, 4, {{100, 0, 160, 114}}, 1, false, {}},
    {1, "攻击4R", 5, 12, {{100, 0, 160, 114}}, 1, true, {20, 70, 115, 80}},
    {1, "攻击4R", 13, 17, {{100, 0, 160, 114}}, 1, false, {}},
    {2, "攻击6L", 9, 9, {{90, 5, 130, 85}}, 1, true, {110, 20, 185, 50}},
    {2, "攻击6L", 10, 10, {{90, 5, 130, 85}}, 1, true, {110, 45, 185, 80}},
    {2, "攻击6L", 11, 11, {{90, 5, 130, 85}}, 1, true, {123, 70, 183, 110}},
    {2, "攻击6R", 9, 9, {{55, 5, 100, 85}}, 1, true, {5, 20, 80, 50}},
    {2, "攻击6R", 10, 10, {{55, 5, 100, 85}}, 1, true, {0, 45, 80, 80}},
    {2, "攻击6R", 11, 11, {{55, 5, 100, 85}}, 1, true, {10, 70, 65, 110}},
    {2, "攻击1L", 0, 1, {{15, 0, 55, 70}, {0, 70, 64, 105}}, 2, false, {}},
    {2, "攻击1L", 2, 2, {{15, 0, 55, 70}, {0, 70, 64, 105}}, 2, true, {20, 15, 89, 30}},
    {2, "攻击1L", 3, 3, {{15, 0, 55, 70}, {0, 70, 64, 105}}, 2, false, {}},
    {2, "攻击1R", 0, 0, {{30, 0, 80, 105}}, 1, false, {}},
    {2, "攻击1R", 1, 1, {{30, 0, 70, 105}}, 1, false, {}},
    {2, "攻击1R", 2, 2, {{30, 0, 65, 105}}, 1, true, {0, 15, 55, 30}},
    {2, "攻击1R", 3, 3, {{30, 0, 65, 105}}, 1, false, {}},
};

TEST_F(BoneTable, DesignedRowsHoldExactly) {
  for (const TellingRow& row : kTellingRows) {
    for (int f = row.first; f <= row.last; ++f) {
      const BoneFrame& e = At(row.table, row.action, f);
      SCOPED_TRACE(std::to_string(row.table) + " " + row.action + " frame " + std::to_string(f));
      // The count is asserted before any box is compared, so a wrong count ends the test instead
      // of comparing boxes the entry does not have.
      ASSERT_EQ(e.body.count, row.bodies);
      for (int i = 0; i < row.bodies; ++i) {
        EXPECT_EQ(e.body.boxes[i], row.body[i]) << "body " << i;
      }
      ASSERT_EQ(e.attack.count, row.attack ? 1 : 0);
      if (row.attack) {
        EXPECT_EQ(e.attack.boxes[0], row.attackBox);
      }
    }
  }
}

// The boxes are relative to the strip's frame and y grows downwards, so the climb shows as the top
// edge falling from 140 to 0 at frames 5 and 6, then growing again on the way down. Both facings
// must hold the same path, unmirrored.
TEST_F(BoneTable, VelmoraJumpTracesTheLeap) {
  const CRect kPath[14] = {{30, 140, 60, 210}, {30, 70, 60, 210}, {30, 40, 60, 170},
                           {20, 40, 70, 100},  {0, 30, 70, 70},   {30, 0, 60, 60},
                           {30, 0, 60, 60},    {20, 20, 80, 55},  {20, 30, 80, 60},
                           {30, 40, 60, 100},  {30, 50, 60, 170}, {30, 80, 60, 210},
                           {30, 140, 60, 210}, {30, 120, 60, 210}};
  for (const char* action : {"跳跃L", "跳跃R"}) {
    for (int f = 0; f < 14; ++f) {
      const BoneFrame& e = At(1, action, f);
      ASSERT_EQ(e.body.count, 1) << action << " " << f;
      EXPECT_EQ(e.body.boxes[0], kPath[f]) << action << " frame " << f;
      EXPECT_EQ(e.attack.count, 0);
    }
  }
}

}  // namespace
