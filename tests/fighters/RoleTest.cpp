#include <gtest/gtest.h>

#include "fighters/MyRole.h"
#include "support/DrawBuffers.h"

namespace {

// A fighter with strips of the given frame counts for every action, without
// pictures: drawing then moves and animates exactly as with art.
CMyRole MakeRole(const char* name, int x, bool isLeft, int frames = 6) {
  static const char* kActions[24] = {"倒地L", "倒地R", "防御L", "防御R", "后退L", "后退R",
                                     "前进L", "前进R", "跳跃L", "跳跃R", "站立L", "站立R",
                                     "攻击1L", "攻击1R", "攻击2L", "攻击2R", "攻击3L", "攻击3R",
                                     "攻击4L", "攻击4R", "攻击5L", "攻击5R", "攻击6L", "攻击6R"};
  std::array<CMyBitmap, 24> strips;
  for (int i = 0; i < 24; ++i) {
    const bool body = i == 2 || i == 3 || i == 10 || i == 11;
    strips[i].Load("no-such-file.bmp", kActions[i], body ? 70 + i : 150, 100, frames);
  }
  CMyRole role;
  role.Init(x, 335, 1, isLeft ? TRUE : FALSE);
  role.SetName(name);
  role.SetStrips(strips);
  return role;
}

void PlayOut(CMyRole& role, int ticks) {
  testdraw::DrawBuffers b;
  for (int i = 0; i < ticks; ++i) role.Draw(&b.memDC, &b.bmpDC);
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
    CMyRole role = MakeRole(c.name, c.x, isLeft, 4);
    role.SetAction(c.action);
    PlayOut(role, 3);
    EXPECT_EQ(role.GetX(), c.x) << "no move before the last frame";
    PlayOut(role, 1);
    EXPECT_EQ(role.GetX(), c.after) << c.name << " " << c.action;
    EXPECT_EQ(role.GetAction(), isLeft ? "站立L" : "站立R");
  }
}

TEST(Role, GuardRepeatsAndOneFrameActionsEndAtOnce) {
  CMyRole guard = MakeRole("Velmora", 300, true, 3);
  guard.SetAction("防御L");
  std::vector<int> shown;
  for (int i = 0; i < 7; ++i) {
    shown.push_back(guard.GetFrameIndex());
    PlayOut(guard, 1);
  }
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
  EXPECT_EQ(guard.GetAction(), "防御L");

  CMyRole quick = MakeRole("Velmora", 300, true, 1);
  quick.SetAction("攻击1L");
  PlayOut(quick, 1);
  EXPECT_EQ(quick.GetAction(), "站立L");
  EXPECT_EQ(quick.GetX(), 350);
}

TEST(Role, OnlyStandAndGuardFramesSetTheBodySize) {
  CMyRole role = MakeRole("Velmora", 300, true);
  PlayOut(role, 1);  // stand L: width 80
  EXPECT_EQ(role.GetBodyWidth(), 80);
  role.SetAction("攻击1L");
  PlayOut(role, 2);
  EXPECT_EQ(role.GetBodyWidth(), 80);
  role.SetAction("站立L");
  role.SetAction("防御L");
  PlayOut(role, 1);
  EXPECT_EQ(role.GetBodyWidth(), 72);
}

TEST(Role, AFrameIndexPastTheStripAfterAHitIsSafe) {
  CMyRole role = MakeRole("Velmora", 300, true, 6);
  role.SetAction("攻击4L");
  PlayOut(role, 5);
  role.TakeHit("Zantho", "攻击3R");  // knocked down, frame index kept
  EXPECT_EQ(role.GetAction(), "倒地L");
  EXPECT_EQ(role.GetFrameIndex(), 5);
  role.SetFrameIndex(40);  // far past any strip
  PlayOut(role, 1);
  EXPECT_EQ(role.GetFrameIndex(), (40 + 1) % 6);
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
