#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match/Fight.h"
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

// A player's action, as its key asks.
struct Request {
  PlayerAction action;
  const char* onLeft;   // requested while the fighter stands on the left
  const char* onRight;  // ... and on the right
};

const Request kRequests[] = {
    {PlayerAction::Jump, "跳跃L", "跳跃R"},      {PlayerAction::Guard, "防御L", "防御R"},
    {PlayerAction::MoveLeft, "后退L", "前进R"},  {PlayerAction::MoveRight, "前进L", "后退R"},
    {PlayerAction::Attack1, "攻击1L", "攻击1R"}, {PlayerAction::Attack2, "攻击2L", "攻击2R"},
    {PlayerAction::Attack3, "攻击3L", "攻击3R"}, {PlayerAction::Attack4, "攻击4L", "攻击4R"},
    {PlayerAction::Attack5, "攻击5L", "攻击5R"}, {PlayerAction::Attack6, "攻击6L", "攻击6R"},
};

FightInput Pressed(int player, PlayerAction action) {
  FightInput input;
  input.Press(player, action);
  return input;
}

FightInput Released(int player, PlayerAction action) {
  FightInput input;
  input.Release(player, action);
  return input;
}

// The fight's rules for presses and releases, on a windowless fight.
TEST(FightKeys, PressesRequestTheSideActionForHumanPlayersOnly) {
  for (int mode : kModes) {
    for (const Request& r : kRequests) {
      for (int player : {1, 2}) {
        for (bool leftSide : {true, false}) {
          SCOPED_TRACE(testing::Message() << "mode " << mode << " action "
                                          << static_cast<int>(r.action) << " player " << player
                                          << (leftSide ? " on the left" : " on the right"));
          Fight fight;
          fight.Begin(FightSetup{1, mode, 0, 1});
          CMyRole& me = fight.MutableRole(player);
          const CMyRole& other = fight.Role(3 - player);
          me.SetLeft(leftSide ? TRUE : FALSE);
          me.SetAction(Stand(me));
          const FighterState otherBefore = other.SaveState();

          EXPECT_FALSE(fight.Apply(Pressed(player, r.action)));
          const bool acts = Human(player, mode);
          EXPECT_EQ(me.GetAction(), acts ? CString(leftSide ? r.onLeft : r.onRight) : Stand(me));
          EXPECT_EQ(me.GetLeftPressed() != FALSE, acts && r.action == PlayerAction::MoveLeft);
          EXPECT_EQ(me.GetRightPressed() != FALSE, acts && r.action == PlayerAction::MoveRight);
          EXPECT_EQ(other.SaveState(), otherBefore);
          EXPECT_EQ(fight.Phase(), kPhaseFight);
        }
      }
    }
  }
  // Presses of no player or no action, and presses once the fight is over,
  // change nothing.
  Fight fight;
  fight.Begin(FightSetup{1, kModeTwoPlayers, 0, 1});
  const FightState before = fight.Save();
  FightInput odd;
  odd.Press(0, PlayerAction::Attack1);
  odd.Press(3, PlayerAction::Attack1);
  odd.events.push_back(FightEvent{FightEventKind::Press, 1, kPlayerActionCount});
  odd.events.push_back(FightEvent{FightEventKind::Release, 2, 200});
  fight.Apply(odd);
  EXPECT_EQ(fight.Save(), before);
  FightInput esc;
  esc.Escape();
  fight.Apply(esc);
  fight.Apply(Pressed(1, PlayerAction::Attack1));
  fight.Apply(Pressed(2, PlayerAction::MoveLeft));
  EXPECT_EQ(fight.Role(1).GetAction(), "站立L");
  EXPECT_FALSE(fight.Role(2).GetLeftPressed());
}

TEST(FightKeys, RefusedRequestsStillSetTheDirectionFlags) {
  Fight fight;
  fight.Begin(FightSetup{1, kModeTwoPlayers, 0, 1});
  CMyRole& p1 = fight.MutableRole(1);
  Force(p1, "跳跃L");
  fight.Apply(Pressed(1, PlayerAction::MoveLeft));
  EXPECT_EQ(p1.GetAction(), "跳跃L");  // no step in mid-air
  EXPECT_TRUE(p1.GetLeftPressed());
  fight.Apply(Pressed(1, PlayerAction::Attack1));
  EXPECT_EQ(p1.GetAction(), "跳跃L");  // nor an attack, and it is not kept for later
  const int x = p1.GetX();
  fight.Step(FightInput{});
  EXPECT_EQ(p1.GetX(), x - CMyRole::kWalkStep);  // the jump drifts left
  p1.SetAction("站立L");
  fight.Step(FightInput{});
  EXPECT_EQ(p1.GetAction(), "站立L");
}

TEST(FightKeys, ReleasesReachTheirFighterWhoeverPlaysIt) {
  struct Release {
    PlayerAction action;
    bool stands;  // requests the stand action
    bool clearsLeft;
    bool clearsRight;
  };
  const Release releases[] = {
      {PlayerAction::MoveLeft, false, true, false}, {PlayerAction::MoveRight, false, false, true},
      {PlayerAction::Guard, true, false, false},    {PlayerAction::Jump, false, false, false},
      {PlayerAction::Attack1, false, false, false}, {PlayerAction::Attack6, false, false, false},
  };
  for (int mode : kModes) {
    for (const Release& r : releases) {
      for (int player : {1, 2}) {
        for (bool swapped : {false, true}) {
          SCOPED_TRACE(testing::Message() << "mode " << mode << " action "
                                          << static_cast<int>(r.action) << " player " << player
                                          << (swapped ? " sides swapped" : ""));
          Fight fight;
          fight.Begin(FightSetup{1, mode, 0, 1});
          fight.MutableRole(1).SetLeft(swapped ? FALSE : TRUE);
          fight.MutableRole(2).SetLeft(swapped ? TRUE : FALSE);
          for (int p : {1, 2}) {
            CMyRole& role = fight.MutableRole(p);
            Force(role, role.IsLeft() ? "攻击3L" : "攻击3R");
          }
          CMyRole& me = fight.MutableRole(player);
          const CString attack = me.GetAction();
          me.SetLeftPressed(TRUE);
          me.SetRightPressed(TRUE);

          fight.Apply(Released(player, r.action));
          // Only the one-player game keeps the release of guard from the computer.
          const bool stands = r.stands && !(player == 2 && mode == CVantrokView::kModeVsComputer);
          EXPECT_EQ(me.GetAction(), stands ? Stand(me) : attack);
          EXPECT_EQ(me.GetLeftPressed() != FALSE, !r.clearsLeft);
          EXPECT_EQ(me.GetRightPressed() != FALSE, !r.clearsRight);
          EXPECT_EQ(fight.Phase(), kPhaseFight);
        }
      }
    }
  }
}

// The view's side: each key becomes its player's press or release in the
// input of the next tick; nothing reaches a fighter before that tick.
TEST(Keys, EachKeyJoinsTheNextTicksInputForItsPlayer) {
  for (int mode : kModes) {
    probe::Game game;
    game.StartFight(mode, "Velmora", "Zantho");
    for (const Key& key : kKeys) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " key " << key.vk);
      // The keys of each player stand in the order of the actions.
      const auto action = static_cast<PlayerAction>((&key - kKeys) % kPlayerActionCount);
      const FightState before = game.view.m_fight.Save();
      game.window.KeyDown(key.vk);
      // Queued whoever plays the fighter: the fight decides.
      EXPECT_EQ(game.view.m_pending, Pressed(key.player, action));
      EXPECT_EQ(game.view.m_fight.Save(), before);
      game.window.KeyUp(key.vk);
      FightInput both = Pressed(key.player, action);
      both.Release(key.player, action);
      EXPECT_EQ(game.view.m_pending, both);
      game.view.m_pending.Clear();
      EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateFight);
    }
  }
  // In the two-player game the next tick gives each key's fighter its
  // action, on either side.
  for (const Key& key : kKeys) {
    for (bool leftSide : {true, false}) {
      SCOPED_TRACE(testing::Message() << "key " << key.vk << (leftSide ? " left" : " right"));
      probe::Game game;
      game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
      CMyRole& me = game.Role(key.player);
      CMyRole& other = game.Role(3 - key.player);
      // Placed so that the tick keeps the sides (and out of each other's reach).
      me.SetLeft(leftSide ? TRUE : FALSE);
      other.SetLeft(leftSide ? FALSE : TRUE);
      me.SetX(leftSide ? 150 : 600);
      other.SetX(leftSide ? 600 : 150);
      Force(me, Stand(me));
      Force(other, Stand(other));
      game.window.KeyDown(key.vk);
      EXPECT_EQ(me.GetAction(), Stand(me));
      game.window.Tick();
      EXPECT_EQ(me.GetAction(), CString(leftSide ? key.onLeft : key.onRight));
      EXPECT_EQ(other.GetAction(), Stand(other));
      EXPECT_FALSE(game.Queued());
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
    EXPECT_FALSE(game.Queued()) << vk;
    game.window.Tick();
    EXPECT_EQ(game.view.m_fight.Role(1).GetAction(), "站立L") << vk;
    EXPECT_EQ(game.view.m_fight.Role(2).GetAction(), "站立R") << vk;
    EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateFight);
  }
}

TEST(Keys, PauseHoldsPressesButNotReleases) {
  probe::Game game;
  game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
  game.window.KeyDown('D');
  game.window.Tick();
  ASSERT_TRUE(game.view.m_fight.Role(1).GetRightPressed());
  game.window.KeyDown('P');
  ASSERT_TRUE(game.view.IsPaused());
  game.window.KeyDown('J');
  game.window.KeyDown(VK_NUMPAD1);
  game.window.KeyUp('D');
  EXPECT_EQ(game.view.m_pending, Released(1, PlayerAction::MoveRight));
  const int tick = game.view.m_fight.Tick();
  game.window.Ticks(3);
  EXPECT_EQ(game.view.m_fight.Tick(), tick);  // nothing moves while paused
  game.window.KeyDown('P');
  game.window.Tick();
  EXPECT_FALSE(game.view.m_fight.Role(1).GetRightPressed());
  EXPECT_NE(game.view.m_fight.Role(1).GetAction().str().rfind("攻击", 0), 0u);
  EXPECT_EQ(game.view.m_fight.Role(2).GetAction(), "站立R");
}

TEST(Keys, EscapeAndTheGameOverScreen) {
  for (int mode : kModes) {
    probe::Game game;
    game.StartFight(mode, "Velmora", "Zantho");
    // Esc: the next tick ends the fight, without a box; a key then leaves.
    game.window.KeyDown(VK_ESCAPE);
    EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateFight);
    FightInput esc;
    esc.Escape();
    EXPECT_EQ(game.view.m_pending, esc);
    game.window.Tick();
    EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateGameOver);
    EXPECT_EQ(game.view.m_fight.Phase(), kPhaseOver);
    EXPECT_TRUE(game.window.MessageBoxes().empty());
    game.window.KeyUp(VK_ESCAPE);
    EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateModeMenu);

    // The key that leaves the game-over screen does nothing else.
    for (bool down : {true, false}) {
      game.NewFight(mode);
      game.window.KeyDown(VK_ESCAPE);
      game.window.Tick();
      ASSERT_EQ(game.view.m_gameState, CVantrokView::kStateGameOver);
      if (down) game.window.KeyDown('J');
      else game.window.KeyUp('A');
      EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateModeMenu);
      EXPECT_FALSE(game.Queued());
    }
  }
  // Esc pressed and let go within one tick: the game-over screen comes with
  // the tick and the release, held back until then, leaves it, as a release
  // after the tick does.
  probe::Game game;
  game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
  game.window.KeyDown(VK_ESCAPE);
  game.window.KeyUp(VK_ESCAPE);
  game.window.Ticks(2);
  EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateModeMenu);
}

TEST(Keys, TheGameOverScreenOutlastsHeldKeys) {
  probe::Game game;
  game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
  const CMyRole& p1 = game.view.m_fight.Role(1);
  const CMyRole& p2 = game.view.m_fight.Role(2);

  // A menu opens mid-fight while keys are down: nobody walks or guards on.
  game.window.KeyDown('D');
  game.window.KeyDown(VK_LEFT);
  game.window.Tick();
  game.Role(1).SetAction("站立L");
  game.window.KeyDown('S');
  game.window.LoseFocus({'D', VK_LEFT, 'S'});
  game.window.Tick();
  EXPECT_FALSE(p1.GetRightPressed());
  EXPECT_FALSE(p2.GetLeftPressed());
  EXPECT_EQ(p1.GetAction(), "站立L");
  EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateFight);

  // The blow that ends the fight lands while a key is held; the box takes
  // the focus, and the game-over screen must stay behind it.
  game.Role(2).SetHp(0);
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
    game.Role(1).SetLeftPressed(TRUE);
    const FightState before = game.view.m_fight.Save();
    for (UINT vk : {UINT{VK_ESCAPE}, UINT{'J'}, UINT{'A'}, UINT{'S'}, UINT{VK_NUMPAD1}}) {
      game.window.KeyDown(vk);
      game.window.KeyUp(vk);
    }
    EXPECT_FALSE(game.Queued());
    game.view.StepFight();  // no fight tick outside the fight either
    EXPECT_EQ(game.view.m_gameState, state);
    EXPECT_EQ(game.view.m_fight.Save(), before);
    EXPECT_TRUE(game.view.m_fight.Role(1).GetLeftPressed());
  }
}

TEST(Keys, BothPlayersAtOnceAndHeldKeys) {
  probe::Game game;
  game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
  const CMyRole& p1 = game.view.m_fight.Role(1);
  const CMyRole& p2 = game.view.m_fight.Role(2);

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
  game.window.Tick();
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
  game.window.Tick();
  EXPECT_EQ(p1.GetAction(), "站立L");
  EXPECT_EQ(p2.GetAction(), "防御R");
  game.window.KeyUp(VK_DOWN);
  game.window.Tick();
  EXPECT_EQ(p2.GetAction(), "站立R");

  // Attacks of both players on the same tick.
  game.window.KeyDown('J');
  game.window.KeyDown(VK_NUMPAD2);
  game.window.Tick();
  EXPECT_EQ(p1.GetAction(), "攻击1L");
  EXPECT_EQ(p2.GetAction(), "攻击2R");
}

}  // namespace
