#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match/ScreenProbe.h"

namespace {

constexpr int kModes[] = {CVantrokView::kModeVsComputer, CVantrokView::kModeTwoPlayers,
                          CVantrokView::kModeDemo};

struct Key {
  UINT vk;
  int player;
  const char* onLeft;   // requested while the fighter stands on the left
  const char* onRight;  // ... and on the right
};

const Key kKeys[] = {
    {'W', 1, "跳跃L", "跳跃R"},         {'S', 1, "防御L", "防御R"},
    {'A', 1, "后退L", "前进R"},         {'D', 1, "前进L", "后退R"},
    {'J', 1, "攻击1L", "攻击1R"},       {'K', 1, "攻击2L", "攻击2R"},
    {'L', 1, "攻击3L", "攻击3R"},       {'U', 1, "攻击4L", "攻击4R"},
    {'I', 1, "攻击5L", "攻击5R"},       {'O', 1, "攻击6L", "攻击6R"},
    {VK_UP, 2, "跳跃L", "跳跃R"},       {VK_DOWN, 2, "防御L", "防御R"},
    {VK_LEFT, 2, "后退L", "前进R"},     {VK_RIGHT, 2, "前进L", "后退R"},
    {VK_NUMPAD1, 2, "攻击1L", "攻击1R"}, {VK_NUMPAD2, 2, "攻击2L", "攻击2R"},
    {VK_NUMPAD3, 2, "攻击3L", "攻击3R"}, {VK_NUMPAD4, 2, "攻击4L", "攻击4R"},
    {VK_NUMPAD5, 2, "攻击5L", "攻击5R"}, {VK_NUMPAD6, 2, "攻击6L", "攻击6R"},
};

bool Human(int player, int mode) {
  return mode == CVantrokView::kModeTwoPlayers ||
         (player == 1 && mode == CVantrokView::kModeVsComputer);
}

CString Stand(const CMyRole& role) { return role.IsLeft() ? "站立L" : "站立R"; }

// Puts a fighter into an action outright, whatever it was doing.
void Force(CMyRole& role, const char* action) {
  role.SetAction(Stand(role));
  role.SetAction(action);
}

TEST(Keys, PressesRequestTheSideActionForHumanPlayersOnly) {
  probe::Game game;
  game.StartFight(CVantrokView::kModeVsComputer, "Velmora", "Zantho");
  for (int mode : kModes) {
    for (const Key& key : kKeys) {
      for (bool leftSide : {true, false}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << " key " << key.vk
                                        << (leftSide ? " on the left" : " on the right"));
        game.NewFight(mode);
        CMyRole& me = key.player == 1 ? game.view.m_role1 : game.view.m_role2;
        CMyRole& other = key.player == 1 ? game.view.m_role2 : game.view.m_role1;
        me.SetLeft(leftSide ? TRUE : FALSE);
        me.SetAction(Stand(me));
        const CString otherBefore = other.GetAction();

        game.window.KeyDown(key.vk);
        const bool acts = Human(key.player, mode);
        EXPECT_EQ(me.GetAction(), acts ? CString(leftSide ? key.onLeft : key.onRight) : Stand(me));
        EXPECT_EQ(me.GetLeftPressed(), acts && (key.vk == 'A' || key.vk == VK_LEFT));
        EXPECT_EQ(me.GetRightPressed(), acts && (key.vk == 'D' || key.vk == VK_RIGHT));
        EXPECT_EQ(other.GetAction(), otherBefore);
        EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateFight);
      }
    }
  }
}

TEST(Keys, OtherKeysDoNothing) {
  // The main keyboard's digits are not the keypad's; Shift, Space and the
  // rest have no part in the game.
  const UINT others[] = {'1', '2', '6', 'Q', 'E', VK_SPACE, VK_RETURN, VK_SHIFT, VK_NUMPAD0,
                         VK_NUMPAD7, 0, 0xFFFFFFFF};
  probe::Game game;
  game.StartFight(CVantrokView::kModeTwoPlayers, "Zantho", "Velmora");
  for (UINT vk : others) {
    game.window.KeyDown(vk);
    game.window.KeyUp(vk);
    EXPECT_EQ(game.view.m_role1.GetAction(), "站立L") << vk;
    EXPECT_EQ(game.view.m_role2.GetAction(), "站立R") << vk;
    EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateFight);
  }
}

TEST(Keys, RefusedRequestsStillSetTheDirectionFlags) {
  probe::Game game;
  game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
  CMyRole& p1 = game.view.m_role1;
  Force(p1, "跳跃L");
  game.window.KeyDown('A');
  EXPECT_EQ(p1.GetAction(), "跳跃L");  // no step in mid-air
  EXPECT_TRUE(p1.GetLeftPressed());
  game.window.KeyDown('J');
  EXPECT_EQ(p1.GetAction(), "跳跃L");  // nor an attack, and it is not kept for later
  const int x = p1.GetX();
  game.window.Tick();
  EXPECT_EQ(p1.GetX(), x - CMyRole::kWalkStep);  // the jump drifts left
  p1.SetAction("站立L");
  game.window.Tick();
  EXPECT_EQ(p1.GetAction(), "站立L");
}

TEST(Keys, ReleasesReachTheirFighterWhoeverPlaysIt) {
  struct Release {
    UINT vk;
    int player;
    bool stands;  // requests the stand action
    bool clearsLeft;
    bool clearsRight;
  };
  const Release releases[] = {
      {'A', 1, false, true, false},       {'D', 1, false, false, true},
      {'S', 1, true, false, false},       {VK_LEFT, 2, false, true, false},
      {VK_RIGHT, 2, false, false, true},  {VK_DOWN, 2, true, false, false},
      {'W', 1, false, false, false},      {'J', 1, false, false, false},
      {VK_UP, 2, false, false, false},    {VK_NUMPAD1, 2, false, false, false},
      {VK_ESCAPE, 1, false, false, false},
  };
  probe::Game game;
  game.StartFight(CVantrokView::kModeVsComputer, "Velmora", "Zantho");
  for (int mode : kModes) {
    for (const Release& r : releases) {
      for (bool swapped : {false, true}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << " key " << r.vk
                                        << (swapped ? " sides swapped" : ""));
        game.NewFight(mode);
        game.view.m_role1.SetLeft(swapped ? FALSE : TRUE);
        game.view.m_role2.SetLeft(swapped ? TRUE : FALSE);
        CMyRole& me = r.player == 1 ? game.view.m_role1 : game.view.m_role2;
        for (CMyRole* role : {&game.view.m_role1, &game.view.m_role2}) {
          Force(*role, role->IsLeft() ? "攻击3L" : "攻击3R");
        }
        const CString attack = me.GetAction();
        me.SetLeftPressed(TRUE);
        me.SetRightPressed(TRUE);

        game.window.KeyUp(r.vk);
        // Only the one-player game keeps the release of Down from the computer.
        const bool stands =
            r.stands && !(r.vk == VK_DOWN && mode == CVantrokView::kModeVsComputer);
        EXPECT_EQ(me.GetAction(), stands ? Stand(me) : attack);
        EXPECT_EQ(me.GetLeftPressed(), !r.clearsLeft);
        EXPECT_EQ(me.GetRightPressed(), !r.clearsRight);
        EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateFight);
      }
    }
  }
}

TEST(Keys, EscapeAndTheGameOverScreen) {
  for (int mode : kModes) {
    probe::Game game;
    game.StartFight(mode, "Velmora", "Zantho");
    // A short press of Esc: down ends the fight without a box, up leaves.
    game.window.KeyDown(VK_ESCAPE);
    EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateGameOver);
    game.window.Tick();
    EXPECT_TRUE(game.window.MessageBoxes().empty());
    game.window.KeyUp(VK_ESCAPE);
    EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateModeMenu);

    // The key that leaves the game-over screen does nothing else.
    for (bool down : {true, false}) {
      game.view.m_gameState = CVantrokView::kStateGameOver;
      game.view.m_role1.SetAction("站立L");
      game.view.m_role1.SetLeftPressed(TRUE);
      if (down) game.window.KeyDown('J');
      else game.window.KeyUp('A');
      EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateModeMenu);
      EXPECT_EQ(game.view.m_role1.GetAction(), "站立L");
      EXPECT_TRUE(game.view.m_role1.GetLeftPressed());
    }
  }
}

TEST(Keys, TheGameOverScreenOutlastsHeldKeys) {
  probe::Game game;
  game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
  CMyRole& p1 = game.view.m_role1;
  CMyRole& p2 = game.view.m_role2;

  // A menu opens mid-fight while keys are down: nobody walks or guards on.
  game.window.KeyDown('D');
  game.window.KeyDown(VK_LEFT);
  p1.SetAction("站立L");
  game.window.KeyDown('S');
  game.window.LoseFocus({'D', VK_LEFT, 'S'});
  EXPECT_FALSE(p1.GetRightPressed());
  EXPECT_FALSE(p2.GetLeftPressed());
  EXPECT_EQ(p1.GetAction(), "站立L");
  EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateFight);

  // The blow that ends the fight lands while a key is held; the box takes
  // the focus, and the game-over screen must stay behind it.
  game.view.m_role2.SetHp(0);
  game.window.SetWhileMessageBoxOpen([&] {
    game.window.LoseFocus({VK_RIGHT});
    game.window.Tick();
    EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateGameOver);
  });
  game.window.KeyDown(VK_RIGHT);
  game.window.Tick();
  ASSERT_EQ(game.window.MessageBoxes().size(), 1u);
  EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateGameOver);
  // Keys held on from the fight repeat; only a fresh press leaves.
  game.window.KeyDown(VK_LEFT, KF_REPEAT);
  game.window.KeyDown(VK_ESCAPE, KF_REPEAT);
  EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateGameOver);
  game.window.KeyDown('J');
  EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateModeMenu);
}

TEST(Keys, NothingHappensOutsideTheFight) {
  for (int state : {CVantrokView::kStateSplash, CVantrokView::kStateModeMenu,
                    CVantrokView::kStatePick1, CVantrokView::kStatePick2}) {
    probe::Game game;
    game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
    game.view.m_gameState = state;
    game.view.m_role1.SetLeftPressed(TRUE);
    for (UINT vk : {UINT{VK_ESCAPE}, UINT{'J'}, UINT{'A'}, UINT{'S'}, UINT{VK_NUMPAD1}}) {
      game.window.KeyDown(vk);
      game.window.KeyUp(vk);
    }
    EXPECT_EQ(game.view.m_gameState, state);
    EXPECT_EQ(game.view.m_role1.GetAction(), "站立L");
    EXPECT_EQ(game.view.m_role2.GetAction(), "站立R");
    EXPECT_TRUE(game.view.m_role1.GetLeftPressed());
  }
}

TEST(Keys, BothPlayersAtOnceAndHeldKeys) {
  probe::Game game;
  game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
  CMyRole& p1 = game.view.m_role1;
  CMyRole& p2 = game.view.m_role2;

  // Player 1 walks right and player 2 walks left, each holding a key: the
  // held keys repeat, and each repeat after a step strip starts the next.
  int x1 = p1.GetX();
  int x2 = p2.GetX();
  for (int tick = 0; tick < 12; ++tick) {
    game.window.KeyDown('D');
    game.window.KeyDown(VK_LEFT);
    game.window.Tick();
    EXPECT_EQ(p1.GetX(), x1 + CMyRole::kWalkStep) << tick;
    EXPECT_EQ(p2.GetX(), x2 - CMyRole::kWalkStep) << tick;
    x1 = p1.GetX();
    x2 = p2.GetX();
  }
  game.window.KeyUp('D');
  game.window.KeyUp(VK_LEFT);
  EXPECT_FALSE(p1.GetRightPressed());
  EXPECT_FALSE(p2.GetLeftPressed());

  // Held guards last while the keys are down and end with their release.
  for (int tick = 0; tick < 10 && (p1.GetAction() != "站立L" || p2.GetAction() != "站立R");
       ++tick) {
    game.window.Tick();
  }
  for (int tick = 0; tick < 30; ++tick) {
    game.window.KeyDown('S');
    game.window.KeyDown(VK_DOWN);
    game.window.Tick();
  }
  EXPECT_EQ(p1.GetAction(), "防御L");
  EXPECT_EQ(p2.GetAction(), "防御R");
  game.window.KeyUp('S');
  EXPECT_EQ(p1.GetAction(), "站立L");
  EXPECT_EQ(p2.GetAction(), "防御R");
  game.window.KeyUp(VK_DOWN);
  EXPECT_EQ(p2.GetAction(), "站立R");

  // Attacks of both players on the same key events.
  game.window.KeyDown('J');
  game.window.KeyDown(VK_NUMPAD2);
  EXPECT_EQ(p1.GetAction(), "攻击1L");
  EXPECT_EQ(p2.GetAction(), "攻击2R");
}

}  // namespace
