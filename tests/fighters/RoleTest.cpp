#include <gtest/gtest.h>

#include "fighters/MyRole.h"
#include <string>
#include <vector>

#include "graphics/AssetCatalogue.h"
#include "support/BmpWriter.h"
#include "support/DrawBuffers.h"
#include "support/TempDir.h"

namespace {

// A fighter of the given name on the strips of fighter `strips` (by default
// the named fighter's; Velmora's for any other name). No pictures: the
// strips' frame geometry comes from the art catalogue.
CMyRole MakeRole(const char* name, int x, bool isLeft, int strips = -2) {
  CMyRole role;
  role.Init(x, 335, 1, isLeft ? TRUE : FALSE);
  role.SetName(name);
  if (strips == -2) strips = std::string(name) == "Zantho" ? 1 : 0;
  role.SetStripSet(strips);
  return role;
}

// The frame count of the strip of `action` for fighter `set`.
int Frames(int set, const char* action) {
  for (int i = 0; i < assets::kActionCount; ++i) {
    if (std::string(action) == assets::kActionNames[i]) return assets::Strip(set, i).frames;
  }
  ADD_FAILURE() << "no action " << action;
  return 0;
}

void PlayOut(CMyRole& role, int ticks) {
  for (int i = 0; i < ticks; ++i) role.Advance();
}

TEST(Role, InitResetsEverythingForAFight) {
  CMyRole role = MakeRole("Velmora", 400, false);
  role.SetHp(3);
  role.SetLeftPressed(TRUE);
  role.Init(150, 335, 0, TRUE);
  EXPECT_EQ(role.GetX(), 150);
  EXPECT_EQ(role.GetHp(), 100);
  EXPECT_EQ(role.GetName(), "");
  EXPECT_EQ(role.GetAction(), "站立L");
  EXPECT_FALSE(role.GetLeftPressed());
  EXPECT_TRUE(role.IsLeft());
  PlayOut(role, 1);  // a delay of 0 acts as 1: this tick drew
  EXPECT_EQ(role.GetFrameIndex(), 1);
}

TEST(Role, SettersClamp) {
  struct Case { int in, x, hp; } cases[] = {
      {99, 100, 99}, {100, 100, 100}, {650, 650, 100}, {651, 650, 100}, {-4, 100, 0}, {101, 101, 100}};
  CMyRole role;
  for (const Case& c : cases) {
    role.SetX(c.in);
    role.SetHp(c.in);
    EXPECT_EQ(role.GetX(), c.x) << c.in;
    EXPECT_EQ(role.GetHp(), c.hp) << c.in;
  }
}

TEST(Role, ActionRequestsAreTakenOnlyToOrFromStanding) {
  struct Case {
    const char* current;
    int frame;
    const char* request;
    const char* result;
    int frameAfter;
  } cases[] = {
      {"前进L", 3, "攻击1L", "前进L", 3},  // busy: refused, nothing changes
      {"攻击3L", 4, "站立L", "站立L", 0},  // a stand request cuts it short
      {"站立L", 5, "站立L", "站立L", 0},   // restarts the stand
      {"站立R", 2, "攻击1L", "攻击1L", 0}, // any suffix is taken
      {"防御L", 0, "后退L", "防御L", 0},
  };
  for (const Case& c : cases) {
    CMyRole role = MakeRole("Velmora", 300, true);
    role.SetAction("站立L");
    role.SetAction(c.current);
    role.SetFrameIndex(c.frame);
    role.SetAction(c.request);
    EXPECT_EQ(role.GetAction(), c.result) << c.current << " <- " << c.request;
    EXPECT_EQ(role.GetFrameIndex(), c.frameAfter) << c.current << " <- " << c.request;
  }
}

TEST(Role, WalksStopAtTheStageLimits) {
  struct Case { const char* action; bool isLeft; int x, after; } cases[] = {
      {"前进L", true, 646, 650}, {"后退L", true, 104, 100}, {"前进R", false, 104, 100},
      {"后退R", false, 646, 650}, {"前进L", true, 300, 307}, {"后退R", false, 300, 307},
  };
  for (const Case& c : cases) {
    CMyRole role = MakeRole("Zantho", c.x, c.isLeft);
    role.SetAction(c.action);
    PlayOut(role, 1);
    EXPECT_EQ(role.GetX(), c.after) << c.action << " from " << c.x;
  }
}

TEST(Role, JumpDriftsOnlyWithExactlyOneDirection) {
  struct Case { bool left, right; int after; } cases[] = {
      {false, false, 300}, {true, true, 300}, {true, false, 293}, {false, true, 307}};
  for (const Case& c : cases) {
    CMyRole role = MakeRole("Velmora", 300, true);
    role.SetAction("跳跃L");
    role.SetLeftPressed(c.left);
    role.SetRightPressed(c.right);
    PlayOut(role, 1);
    EXPECT_EQ(role.GetX(), c.after);
  }
}

TEST(Role, AttacksCarryTheFighterWhenTheyEnd) {
  struct Case { const char* name; const char* action; int x, after; } cases[] = {
      {"Zantho", "攻击6L", 600, 710},  {"Zantho", "攻击6R", 150, 40},
      {"Velmora", "攻击1L", 300, 350}, {"Velmora", "攻击2L", 300, 300},
      {"Velmora", "攻击5R", 300, 230}, {"Zantho", "攻击1R", 300, 300},
      {"Nobody", "攻击6L", 300, 300},
  };
  for (const Case& c : cases) {
    const bool isLeft = c.action[std::char_traits<char>::length(c.action) - 1] == 'L';
    CMyRole role = MakeRole(c.name, c.x, isLeft);
    role.SetAction(c.action);
    PlayOut(role, Frames(role.GetStripSet(), c.action) - 1);
    EXPECT_EQ(role.GetX(), c.x) << "no move before the last frame";
    PlayOut(role, 1);
    EXPECT_EQ(role.GetX(), c.after) << c.name << " " << c.action;
    EXPECT_EQ(role.GetAction(), isLeft ? "站立L" : "站立R");
  }
}

TEST(Role, GuardRepeatsAndEveryOtherActionEndsAfterOnePass) {
  // A guard plays its strip over and over until asked to stand.
  CMyRole guard = MakeRole("Velmora", 300, true);
  guard.SetAction("防御L");
  const int guardFrames = Frames(0, "防御L");
  std::vector<int> shown, want;
  for (int i = 0; i < 3 * guardFrames + 1; ++i) {
    want.push_back(i % guardFrames);
    PlayOut(guard, 1);
    shown.push_back(guard.GetShownFrame());
  }
  EXPECT_EQ(shown, want);
  EXPECT_EQ(guard.GetAction(), "防御L");

  // Everything else shows each frame once, then the fighter stands.
  for (const char* action : {"攻击1R", "跳跃R", "前进R", "倒地R"}) {
    CMyRole role = MakeRole("Zantho", 400, false);
    role.SetAction(action);
    const int frames = Frames(1, action);
    for (int i = 0; i < frames; ++i) {
      EXPECT_EQ(role.GetAction(), action) << i;
      PlayOut(role, 1);
      EXPECT_EQ(role.GetShownFrame(), i) << action;
    }
    EXPECT_EQ(role.GetAction(), "站立R") << action;
  }
}

TEST(Role, FramesShowWhereTheFighterStandsAndOnlyEveryDelayTicks) {
  // On the left the frame's left edge is the fighter's x; on the right its
  // right edge; its bottom the feet.
  CMyRole left = MakeRole("Velmora", 300, true);
  EXPECT_TRUE(left.Advance());
  EXPECT_TRUE(left.ShownVisible());
  EXPECT_EQ(left.GetShownCorner(), CPoint(300, 335 - 94));  // stand: 78 x 94
  EXPECT_EQ(left.GetCurStripSet(), 0);
  EXPECT_EQ(left.GetCurStripIndex(), 10);
  CMyRole right = MakeRole("Zantho", 300, false);
  right.Advance();
  EXPECT_EQ(right.GetShownCorner(), CPoint(300 - 64, 335 - 106));  // stand: 64 x 106
  EXPECT_EQ(right.GetCurStrip().frames, 10);

  // A delay of 3: a frame on every third tick only.
  CMyRole slow;
  slow.Init(300, 335, 3, TRUE);
  slow.SetStripSet(0);
  std::vector<bool> drew;
  for (int i = 0; i < 6; ++i) drew.push_back(slow.Advance());
  EXPECT_EQ(drew, (std::vector<bool>{false, false, true, false, false, true}));
  EXPECT_EQ(slow.GetFrameIndex(), 2);

  // Without strips nothing shows, and the action still ends.
  CMyRole none = MakeRole("Velmora", 300, true, -1);
  none.SetAction("攻击1L");
  none.Advance();
  EXPECT_EQ(none.GetCurStrip().width, 0);
  EXPECT_EQ(none.GetBodyWidth(), 0);
  EXPECT_EQ(none.GetAction(), "站立L");
}

// Paint draws the frame the last advance chose, from the caller's pictures
// (fighter `set`'s strips at set * 24 + index), and changes nothing.
TEST(Role, PaintDrawsTheShownFrameFromTheCallersPictures) {
  testdir::ScratchDir dir;
  // Zantho's 站立R strip (64 x 106, 10 frames), each frame in a colour of its own.
  const std::string path = dir.Prepare("stand.bmp");
  testbmp::Write(path, testbmp::Make(64, 106 * 10, [](int, int y) {
                   return static_cast<std::uint32_t>(0x102030 + y / 106);
                 }));
  std::vector<CMyBitmap> images(2 * CMyRole::kStripCount);
  images[CMyRole::kStripCount + 11].Load(path.c_str(), "站立R", 64, 106, 10);

  CMyRole role = MakeRole("Zantho", 500, false);
  PlayOut(role, 3);  // shows frame 2 at (436, 229)
  const FighterState before = role.SaveState();
  testdraw::DrawBuffers b;
  b.Fill(0);
  role.Paint(&b.memDC, &b.bmpDC, images);
  EXPECT_EQ(role.SaveState(), before);
  EXPECT_EQ(b.At(436, 229), 0x102032u);
  EXPECT_EQ(b.At(499, 334), 0x102032u);
  EXPECT_EQ(b.At(435, 229), 0u);
  EXPECT_EQ(b.At(500, 334), 0u);
  EXPECT_EQ(b.At(436, 335), 0u);

  // Too few pictures, or no strips bound: no picture is selected (nothing
  // read out of bounds), so a blit source with none draws nothing.
  testdraw::DrawBuffers fresh;
  fresh.Fill(0);
  role.Paint(&fresh.memDC, &fresh.bmpDC,
             std::span<const CMyBitmap>(images).first(CMyRole::kStripCount));
  EXPECT_EQ(fresh.At(436, 229), 0u);
  CMyRole none = MakeRole("Zantho", 500, false, -1);
  PlayOut(none, 1);
  none.Paint(&fresh.memDC, &fresh.bmpDC, images);
  EXPECT_EQ(fresh.At(436, 229), 0u);
}

TEST(Role, OnlyStandAndGuardFramesSetTheBodySize) {
  CMyRole role = MakeRole("Velmora", 300, true);
  PlayOut(role, 1);  // stand: 78 x 94
  EXPECT_EQ(role.GetBodyWidth(), 78);
  EXPECT_EQ(role.GetBodyHeight(), 94);
  role.SetAction("攻击1L");
  PlayOut(role, 2);
  EXPECT_EQ(role.GetBodyWidth(), 78);
  role.SetAction("站立L");
  role.SetAction("防御L");
  PlayOut(role, 1);  // guard: 77 x 97
  EXPECT_EQ(role.GetBodyWidth(), 77);
  EXPECT_EQ(role.GetBodyHeight(), 97);
  role.SetAction("站立L");
  role.SetAction("跳跃L");
  PlayOut(role, 1);
  EXPECT_EQ(role.GetBodyWidth(), 77);
}

TEST(Role, AFrameIndexPastTheStripAfterAHitIsSafe) {
  CMyRole role = MakeRole("Velmora", 300, true);
  role.SetAction("攻击4L");
  PlayOut(role, 5);
  role.TakeHit("Zantho", "攻击3R");  // knocked down, frame index kept
  EXPECT_EQ(role.GetAction(), "倒地L");
  EXPECT_EQ(role.GetFrameIndex(), 5);
  role.SetFrameIndex(40);  // far past any strip
  PlayOut(role, 1);
  const int fallFrames = Frames(0, "倒地L");  // 19
  EXPECT_EQ(role.GetShownFrame(), fallFrames - 1);  // the strip's last
  EXPECT_EQ(role.GetFrameIndex(), (40 + 1) % fallFrames);
}

TEST(Role, HitReactions) {
  struct Case {
    const char* victimAction;
    int x;
    const char* attacker;
    const char* attack;
    int hp, xAfter;
    const char* actionAfter;
  } cases[] = {
      {"防御R", 300, "Velmora", "攻击6L", 99, 330, "防御R"},
      {"防御L", 300, "Zantho", "站立R", 99, 270, "防御L"},  // guard loses 1 whatever hits it
      {"站立R", 640, "Velmora", "攻击2L", 95, 650, "倒地R"},
      {"站立R", 300, "Zantho", "攻击2L", 95, 330, "站立R"},
      {"站立R", 300, "Velmora", "攻击2L", 95, 330, "倒地R"},
      {"站立L", 300, "Zantho", "攻击6R", 95, 270, "倒地L"},
      {"站立L", 300, "Velmora", "攻击1R", 95, 270, "站立L"},
      {"站立L", 300, "Velmora", "前进R", 100, 300, "站立L"},  // not an attack
      {"防御L", 300, "Nobody", "攻击1R", 100, 300, "防御L"},
  };
  for (const Case& c : cases) {
    CMyRole role = MakeRole("Velmora", c.x, true);
    role.SetAction("站立L");
    role.SetAction(c.victimAction);
    role.TakeHit(c.attacker, c.attack);
    EXPECT_EQ(role.GetHp(), c.hp) << c.victimAction << " by " << c.attacker << " " << c.attack;
    EXPECT_EQ(role.GetX(), c.xAfter) << c.victimAction << " by " << c.attacker << " " << c.attack;
    EXPECT_EQ(role.GetAction(), c.actionAfter) << c.victimAction << " by " << c.attacker << " " << c.attack;
  }
  CMyRole weak = MakeRole("Zantho", 300, true);
  weak.SetHp(3);
  weak.TakeHit("Velmora", "攻击1R");
  EXPECT_EQ(weak.GetHp(), 0);
}

}  // namespace
