// Looking boxes up by action and frame, moving them to the screen, and the
// one-way hit test built on them.
#include <gtest/gtest.h>

#include <memory>

#include "fighters/MyBone.h"
#include "graphics/AssetCatalogue.h"

namespace {

class BoneHit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_bone = std::make_unique<CMyBone>(); }
  static void TearDownTestSuite() { s_bone.reset(); }
  static std::unique_ptr<CMyBone> s_bone;
};
std::unique_ptr<CMyBone> BoneHit::s_bone;

TEST_F(BoneHit, LookupsMoveTheBoxesToTheFrameCorner) {
  const BoxSet body = s_bone->GetBodyBoxes1("站立L", 0, 100, 200);
  ASSERT_EQ(body.count, 2);
  EXPECT_EQ(body.boxes[0], CRect(125, 200, 155, 270));
  EXPECT_EQ(body.boxes[1], CRect(100, 270, 178, 294));
  EXPECT_EQ(s_bone->GetAttackBoxes1("站立L", 0, 100, 200).count, 0);

  const BoxSet blow = s_bone->GetAttackBoxes1("攻击4L", 5, 200, 221);
  ASSERT_EQ(blow.count, 1);
  EXPECT_EQ(blow.boxes[0], CRect(260, 291, 360, 301));
  EXPECT_EQ(s_bone->GetAttackBoxes1("攻击4L", 4, 200, 221).count, 0);
  EXPECT_EQ(s_bone->GetAttackBoxes1("攻击4L", 13, 200, 221).count, 0);

  const BoxSet jab = s_bone->GetAttackBoxes2("攻击1R", 2, -10, 5);
  ASSERT_EQ(jab.count, 1);
  EXPECT_EQ(jab.boxes[0], CRect(-10, 20, 45, 35));
  // The table itself is not moved by a lookup.
  EXPECT_EQ(s_bone->GetBodyBoxes2("防御L", 0, 0, 0).boxes[0], CRect(20, 0, 65, 109));
  EXPECT_EQ(s_bone->GetBodyBoxes2("防御L", 0, 7, 7).boxes[0], CRect(27, 7, 72, 116));
  EXPECT_EQ(s_bone->GetBodyBoxes2("防御L", 0, 0, 0).boxes[0], CRect(20, 0, 65, 109));
}

TEST_F(BoneHit, OnlyExactNamesAndExistingFramesMatch) {
  struct Miss {
    const char* action;
    int frame;
  };
  const Miss kMisses[] = {
      {"站立L", 10},   // Zantho's stand has frames 0..9
      {"站立L", -1},   {"站立L", 35}, {"站立L ", 0}, {"站立l", 0},
      {"站立", 0},     {"", 0},       {"", 20},      {"Stand", 0},
  };
  for (const Miss& m : kMisses) {
    EXPECT_EQ(s_bone->GetBodyBoxes2(m.action, m.frame, 0, 0).count, 0)
        << "'" << m.action << "' " << m.frame;
  }
  EXPECT_EQ(s_bone->GetBodyBoxes2("站立L", 9, 0, 0).count, 2);
  // Found, but a fighter on the floor has no boxes.
  EXPECT_EQ(s_bone->GetBodyBoxes1("倒地R", 5, 0, 0).count, 0);
}

TEST_F(BoneHit, RectanglesOverlapOnlyWhenTheySharePixels) {
  struct Case {
    CRect a, b;
    bool overlap;
  };
  const Case kCases[] = {
      {{0, 0, 10, 10}, {10, 0, 20, 10}, false},  // touching edges
      {{0, 0, 10, 10}, {10, 10, 20, 20}, false}, // touching corners
      {{0, 0, 10, 10}, {9, 9, 20, 20}, true},    // one shared pixel
      {{5, 5, 5, 20}, {0, 0, 10, 10}, false},    // no width
      {{0, 0, 10, 10}, {2, 2, 4, 4}, true},      // one inside the other
      {{-20, -20, -10, -10}, {-15, -15, 0, 0}, true},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(s_bone->RectsOverlap(c.a, c.b), c.overlap);
    EXPECT_EQ(s_bone->RectsOverlap(c.b, c.a), c.overlap);
  }
}

TEST_F(BoneHit, HitTestComparesTheAttackersBlowWithTheVictimsBody) {
  // Velmora's stream at knee height reaches Zantho's upper body box.
  EXPECT_TRUE(s_bone->HitTest(1, "攻击4L", 5, 200, 221, 2, "站立R", 0, 300, 229));
  // Not before the stream is out, and not against a fighter on the floor.
  EXPECT_FALSE(s_bone->HitTest(1, "攻击4L", 4, 200, 221, 2, "站立R", 0, 300, 229));
  EXPECT_FALSE(s_bone->HitTest(1, "攻击4L", 5, 200, 221, 2, "倒地R", 0, 300, 229));
  // One way only: the victim's blow is not looked at.
  EXPECT_FALSE(s_bone->HitTest(2, "站立R", 0, 300, 229, 1, "攻击4L", 5, 200, 221));
  // Out of reach.
  EXPECT_FALSE(s_bone->HitTest(1, "攻击4L", 5, 200, 221, 2, "站立R", 0, 500, 229));
  // Tables other than 1 and 2 have no boxes.
  EXPECT_FALSE(s_bone->HitTest(1, "攻击4L", 5, 200, 221, 0, "站立R", 0, 300, 229));
  EXPECT_FALSE(s_bone->HitTest(3, "攻击4L", 5, 200, 221, 2, "站立R", 0, 300, 229));
  // Zantho's jab at head height against Velmora standing close.
  EXPECT_TRUE(s_bone->HitTest(2, "攻击1L", 2, 100, 230, 1, "站立R", 0, 140, 241));
  EXPECT_FALSE(s_bone->HitTest(2, "攻击1L", 1, 100, 230, 1, "站立R", 0, 140, 241));
}

// Zantho's blows land across the gaps the computer picks them for: a blow
// that stops short is answered by the same blow, and two computer fighters
// trade misses for ever. The gap is the span between the fighters' backs
// less 100; both stand on one floor line.
TEST_F(BoneHit, ZanthosBlowsReachTheGapsTheyArePickedFor) {
  struct Reach {
    const char* attack;
    int nearest, farthest;
    int victim;  // table
    const char* victimAction;
    int victimKind;
  };
  const Reach reaches[] = {
      {"攻击2L", 0, 29, 1, "站立R", 5}, {"攻击2L", 0, 29, 1, "防御R", 1},
      {"攻击2L", 0, 29, 2, "站立R", 5}, {"攻击2L", 0, 29, 2, "防御R", 1},
      {"攻击4L", 61, 79, 2, "防御R", 1}, {"攻击5L", 31, 59, 1, "站立R", 5},
      {"攻击5L", 31, 59, 1, "防御R", 1}, {"攻击5L", 31, 59, 2, "站立R", 5},
      {"攻击5L", 31, 59, 2, "防御R", 1},
  };
  constexpr int kFloor = 335;
  for (const Reach& r : reaches) {
    const int kind = 6 + (r.attack[6] - '1');  // attack n is kind 5 + n
    const assets::StripGeometry blow = assets::kStrips[1][kind];
    const assets::StripGeometry victim = assets::kStrips[r.victim - 1][r.victimKind];
    for (int gap = r.nearest; gap <= r.farthest; ++gap) {
      const int x1 = 200;
      const int x2 = x1 + 100 + gap;
      bool lands = false;
      for (int f = 0; f < blow.frames && !lands; ++f) {
        lands = s_bone->HitTest(2, r.attack, f, x1, kFloor - blow.height, r.victim,
                                r.victimAction, 0, x2 - victim.width, kFloor - victim.height);
      }
      EXPECT_TRUE(lands) << r.attack << " against table " << r.victim << " " << r.victimAction
                         << " at gap " << gap;
    }
  }
}

}  // namespace
