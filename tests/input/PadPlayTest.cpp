#include <gtest/gtest.h>

#include <string>

#include "input/PadRig.h"

namespace {

using input::PadButton;
using input::PadOutput;

struct Pair {
  PadButton button;
  UINT key1;  // the key asking the same of player 1
  UINT key2;  // ... of player 2
};

const Pair kDefaultPairs[] = {
    {PadButton::Up, 'W', VK_UP},      {PadButton::Down, 'S', VK_DOWN},
    {PadButton::Left, 'A', VK_LEFT},  {PadButton::Right, 'D', VK_RIGHT},
    {PadButton::X, 'J', VK_NUMPAD1},  {PadButton::Y, 'K', VK_NUMPAD2},
    {PadButton::RB, 'L', VK_NUMPAD3}, {PadButton::A, 'U', VK_NUMPAD4},
    {PadButton::B, 'I', VK_NUMPAD5},  {PadButton::RT, 'O', VK_NUMPAD6},
};

struct Seen {
  std::string action1, action2;
  bool left1, right1, left2, right2;
  friend bool operator==(const Seen&, const Seen&) = default;
};

Seen Look(const CVantrokView& v) {
  const CMyRole& r1 = v.m_fight.Role(1);
  const CMyRole& r2 = v.m_fight.Role(2);
  return {r1.GetAction().str(),     r2.GetAction().str(),     r1.GetLeftPressed() != 0,
          r1.GetRightPressed() != 0, r2.GetLeftPressed() != 0, r2.GetRightPressed() != 0};
}

// What the fight shows after the view's next tick.
Seen AfterTick(probe::Game& game) {
  game.view.StepFight();
  return Look(game.view);
}

// Presses or lets go of a button, pulling the trigger all the way for RT.
void Hold(input::FakeGamepads& pads, int pad, PadButton button, bool held) {
  if (button == PadButton::RT) {
    pads.SetTriggers(pad, 0, held ? 32767 : 0);
  } else {
    pads.Set(pad, button, held);
  }
}

// A fight in `mode` with player 1 on the left or the right, both standing
// far apart. Always the same fight: the computer's moves in the tick after
// are the same for every input that leaves its fighter alone.
void Fresh(probe::Game& game, int mode, bool p1Left) {
  game.view.m_random.Seed(1);
  game.NewFight(mode);
  CMyRole& r1 = game.Role(1);
  CMyRole& r2 = game.Role(2);
  r1.SetLeft(p1Left ? TRUE : FALSE);
  r2.SetLeft(p1Left ? FALSE : TRUE);
  r1.SetX(p1Left ? 150 : 600);
  r2.SetX(p1Left ? 600 : 150);
  r1.SetAction(p1Left ? "站立L" : "站立R");
  r2.SetAction(p1Left ? "站立R" : "站立L");
}

TEST(PadPlay, EachButtonAsksWhatItsKeyAsksOfItsPadsPlayer) {
  padrig::Rig rig;
  rig.game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
  const int pad1 = rig.pads.Plug();
  const int pad2 = rig.pads.Plug();
  rig.Poll();
  for (int mode :
       {CVantrokView::kModeVsComputer, CVantrokView::kModeTwoPlayers, CVantrokView::kModeDemo}) {
    for (const Pair& pair : kDefaultPairs) {
      for (int player : {1, 2}) {
        for (bool p1Left : {true, false}) {
          SCOPED_TRACE(testing::Message()
                       << "mode " << mode << " button " << input::PadButtonName(pair.button)
                       << " player " << player << (p1Left ? "" : " sides swapped"));
          const UINT key = player == 1 ? pair.key1 : pair.key2;
          Fresh(rig.game, mode, p1Left);
          rig.game.window.KeyDown(key);
          const FightInput keyDownInput = rig.game.view.m_pending;
          const Seen keyDown = AfterTick(rig.game);
          rig.game.window.KeyUp(key);
          const FightInput keyUpInput = rig.game.view.m_pending;
          const Seen keyUp = AfterTick(rig.game);

          Fresh(rig.game, mode, p1Left);
          const Seen before = AfterTick(rig.game);
          Fresh(rig.game, mode, p1Left);
          const int pad = player == 1 ? pad1 : pad2;
          Hold(rig.pads, pad, pair.button, true);
          rig.Poll();
          EXPECT_EQ(rig.game.view.m_pending, keyDownInput);
          const Seen padDown = AfterTick(rig.game);
          EXPECT_EQ(padDown, keyDown);
          Hold(rig.pads, pad, pair.button, false);
          rig.Poll();
          EXPECT_EQ(rig.game.view.m_pending, keyUpInput);
          EXPECT_EQ(AfterTick(rig.game), keyUp);
          // Only a person's pad moves its fighter: the second pad only in the
          // two-player game, neither in the demo.
          const bool person = mode == CVantrokView::kModeTwoPlayers ||
                              (mode == CVantrokView::kModeVsComputer && player == 1);
          EXPECT_EQ(padDown != before, person);
        }
      }
    }
  }
}

TEST(PadPlay, TheStickWalksJumpsAndGuardsOnlyPastItsDeadZone) {
  struct Case {
    int x, y;
    const char* action;  // of player 1 standing on the left; "站立L" for none
  };
  const int dz = input::PadMapper::kStickDeadZone;
  const Case cases[] = {
      {0, 0, "站立L"},      {dz, 0, "站立L"},      {-dz, 0, "站立L"},
      {0, dz, "站立L"},     {0, -dz, "站立L"},     {dz - 1, -(dz - 1), "站立L"},
      {dz + 1, 0, "前进L"}, {-dz - 1, 0, "后退L"}, {32767, 0, "前进L"},
      {-32768, 0, "后退L"}, {0, -dz - 1, "跳跃L"}, {0, 32767, "防御L"},
  };
  padrig::Rig rig;
  rig.game.StartFight(CVantrokView::kModeVsComputer, "Velmora", "Zantho");
  const int pad = rig.pads.Plug();
  rig.Poll();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stick " << c.x << "," << c.y);
    Fresh(rig.game, CVantrokView::kModeVsComputer, true);
    rig.pads.SetStick(pad, c.x, c.y);
    rig.Poll();
    const Seen held = AfterTick(rig.game);
    EXPECT_EQ(held.action1, c.action);
    EXPECT_EQ(held.right1, c.x > dz);
    EXPECT_EQ(held.left1, c.x < -dz);
    rig.pads.SetStick(pad, 0, 0);
    rig.Poll();
    const Seen let = AfterTick(rig.game);
    EXPECT_FALSE(let.left1 || let.right1);
  }
  // The right trigger is a button from half way down.
  const int half = input::PadMapper::kTriggerThreshold;
  for (auto [pull, action] : {std::pair(half, "站立L"), std::pair(half + 1, "攻击6L")}) {
    Fresh(rig.game, CVantrokView::kModeVsComputer, true);
    rig.pads.SetTriggers(pad, 0, pull);
    rig.Poll();
    EXPECT_EQ(AfterTick(rig.game).action1, action) << pull;
    rig.pads.SetTriggers(pad, 0, 0);
    rig.Poll();
  }
}

TEST(PadPlay, PullingOutAPadLetsGoOfWhatItHeld) {
  for (int mode : {CVantrokView::kModeVsComputer, CVantrokView::kModeTwoPlayers}) {
    SCOPED_TRACE(mode);
    padrig::Rig rig;
    rig.game.StartFight(mode, "Velmora", "Zantho");
    const int pad = rig.pads.Plug();
    rig.Poll();
    rig.pads.Set(pad, PadButton::Down, true);
    rig.Poll();
    EXPECT_EQ(AfterTick(rig.game).action1, "防御L");
    rig.pads.Unplug(pad);
    rig.Poll();
    EXPECT_EQ(AfterTick(rig.game).action1, "站立L");  // stands up mid-guard
    EXPECT_EQ(rig.mapper.PadCount(), 0);

    // A walk held on the stick stops too, repeats and all.
    const int again = rig.pads.Plug();
    rig.Poll();
    rig.pads.SetStick(again, 30000, 0);
    rig.Poll();
    EXPECT_TRUE(AfterTick(rig.game).right1);
    rig.pads.Unplug(again);
    rig.Poll();
    EXPECT_FALSE(AfterTick(rig.game).right1);
    rig.game.Role(1).SetAction("站立L");
    rig.Poll(1000);
    EXPECT_FALSE(rig.game.Queued());
    EXPECT_EQ(AfterTick(rig.game).action1, "站立L");
  }
}

TEST(PadPlay, PadsKeepTheirPlayerUntilPulledOutAndNewPadsFillTheGap) {
  padrig::Rig rig;
  rig.game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
  auto attack1 = [&](int pad) {
    Fresh(rig.game, CVantrokView::kModeTwoPlayers, true);
    rig.Tap(pad, PadButton::X);
    const Seen seen = AfterTick(rig.game);
    const bool p1 = seen.action1 == "攻击1L";
    const bool p2 = seen.action2 == "攻击1R";
    return p1 && p2 ? 3 : p1 ? 1 : p2 ? 2 : 0;  // whose fighter it moved
  };
  const int first = rig.pads.Plug();
  const int second = rig.pads.Plug();
  const int third = rig.pads.Plug();
  rig.Poll();
  EXPECT_EQ(attack1(first), 1);
  EXPECT_EQ(attack1(second), 2);
  EXPECT_EQ(attack1(third), 0);  // no place for it yet
  rig.pads.Unplug(first);
  rig.Poll();
  EXPECT_EQ(attack1(second), 2);
  EXPECT_EQ(attack1(third), 1);  // took the free place
  // A button held as the pad comes in counts only once pressed again.
  rig.pads.Unplug(third);
  const int fourth = rig.pads.Plug();
  rig.pads.Set(fourth, PadButton::X, true);
  Fresh(rig.game, CVantrokView::kModeTwoPlayers, true);
  rig.Poll();
  EXPECT_FALSE(rig.game.Queued());
  EXPECT_EQ(AfterTick(rig.game).action1, "站立L");
  rig.pads.Set(fourth, PadButton::X, false);
  rig.Poll();
  EXPECT_EQ(attack1(fourth), 1);
}

TEST(PadPlay, HeldActionsRepeatAsHeldKeysDoAndTwoControlsHoldOneAction) {
  input::FakeGamepads pads;
  input::PadMapper mapper;
  const PadBindings bindings = PadBindings::Defaults();
  const int pad = pads.Plug();
  mapper.Update(pads.Poll(), bindings, 0);
  auto at = [&](std::int64_t ms) { return mapper.Update(pads.Poll(), bindings, ms); };
  const PadOutput jump{PadOutput::ActionDown, 1, PlayerAction::Jump};
  PadOutput jumpAgain = jump;
  jumpAgain.repeat = true;
  const PadOutput up{PadOutput::Menu, 0, {}, false, input::MenuInput::Up};

  pads.Set(pad, PadButton::Up, true);
  EXPECT_EQ(at(100), (std::vector<PadOutput>{up, jump}));
  pads.SetStick(pad, 0, -30000);  // the stick joins the D-pad: nothing new
  EXPECT_TRUE(at(300).empty());
  EXPECT_TRUE(at(599).empty());
  EXPECT_EQ(at(600), (std::vector<PadOutput>{jumpAgain}));  // the key delay
  EXPECT_TRUE(at(632).empty());
  EXPECT_EQ(at(633), (std::vector<PadOutput>{jumpAgain}));  // then the key interval
  pads.Set(pad, PadButton::Up, false);
  EXPECT_TRUE(at(640).empty());  // the stick still holds it
  pads.SetStick(pad, 0, 0);
  EXPECT_EQ(at(650), (std::vector<PadOutput>{{PadOutput::ActionUp, 1, PlayerAction::Jump}}));
  EXPECT_TRUE(at(2000).empty());
}

}  // namespace
