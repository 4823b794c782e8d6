// Rebinding keys and pad buttons, and keeping them in the settings file.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "input/Bindings.h"
#include "match/ScreenProbe.h"
#include "settings/Settings.h"
#include "view/HelpText.h"

namespace {

using input::PadButton;

// Every action of both players has a key, and no key two actions.
void ExpectNoKeyDoubled(const KeyBindings& keys) {
  // One set serves both players, because they share a keyboard: a key held by player 1 and again
  // by player 2 must fail as surely as one doubled within a player. The insert reports false on
  // the second sighting.
  std::set<UINT> used;
  for (int p = 1; p <= 2; ++p) {
    for (int a = 0; a < kPlayerActionCount; ++a) {
      const UINT vk = keys.KeyFor(p, static_cast<PlayerAction>(a));
      EXPECT_NE(vk, 0u);
      EXPECT_TRUE(used.insert(vk).second) << "key " << vk << " twice";
    }
  }
}

TEST(Rebinding, AFreeKeyMovesTheActionToItAndTheFightObeysIt) {
  probe::Game game;
  game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
  // Space belongs to no action in the default table, so the outcome is Bound and no other action
  // has to give up its key.
  const RebindResult r = RebindKey(game.view.m_keyBindings, 1, PlayerAction::Jump, VK_SPACE);
  EXPECT_EQ(r.outcome, RebindResult::Bound);
  ExpectNoKeyDoubled(game.view.m_keyBindings);
  game.window.KeyDown('W');
  // Asked before the tick, so that it tells whether the press itself was taken in, not what the
  // fight made of it.
  EXPECT_FALSE(game.Queued());  // the old key is free
  game.window.Tick();
  EXPECT_EQ(game.view.m_fight.Role(1).GetAction(), "站立L");
  game.window.KeyDown(VK_SPACE);
  game.window.Tick();
  EXPECT_EQ(game.view.m_fight.Role(1).GetAction(), "跳跃L");
}

// Each row makes one rebind on a fresh default table and names the outcome. Whatever that is, no
// key may end up doubled, and a refusal must leave the whole table as it was.
TEST(Rebinding, AKeyInUseIsSwappedAndReservedKeysAreRefused) {
  struct Case {
    int player;
    PlayerAction action;
    UINT vk;
    RebindResult::Outcome outcome;
    // These two are read only for Swapped rows; in the others, 0 and Jump are fillers.
    int otherPlayer;
    PlayerAction otherAction;
  };
  const Case cases[] = {
      // Another action of the same player.
      {1, PlayerAction::Jump, 'S', RebindResult::Swapped, 1, PlayerAction::Guard},
      // An action of the other player: one keyboard for both.
      {2, PlayerAction::Attack1, 'J', RebindResult::Swapped, 1, PlayerAction::Attack1},
      // Its own key again.
      {1, PlayerAction::Attack6, 'O', RebindResult::Bound, 0, PlayerAction::Jump},
      {1, PlayerAction::Jump, VK_ESCAPE, RebindResult::Refused, 0, PlayerAction::Jump},
      {1, PlayerAction::Jump, 'P', RebindResult::Refused, 0, PlayerAction::Jump},
      {2, PlayerAction::Guard, 'M', RebindResult::Refused, 0, PlayerAction::Jump},
      {2, PlayerAction::Guard, VK_MENU, RebindResult::Refused, 0, PlayerAction::Jump},
      {2, PlayerAction::Guard, VK_F1 + 9, RebindResult::Refused, 0, PlayerAction::Jump},
      {2, PlayerAction::Guard, 0xFF, RebindResult::Refused, 0, PlayerAction::Jump},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "player " << c.player << " key " << c.vk);
    KeyBindings keys = KeyBindings::Defaults();
    // Taken before the rebind, since a swap hands this key to the other action. In the first row
    // player 1's Jump goes from W to S, and Guard, which had S, must then have W.
    const UINT old = keys.KeyFor(c.player, c.action);
    const RebindResult r = RebindKey(keys, c.player, c.action, c.vk);
    EXPECT_EQ(r.outcome, c.outcome);
    ExpectNoKeyDoubled(keys);
    if (c.outcome == RebindResult::Refused) {
      EXPECT_EQ(keys, KeyBindings::Defaults());
      continue;
    }
    EXPECT_EQ(keys.KeyFor(c.player, c.action), c.vk);
    if (c.outcome == RebindResult::Swapped) {
      EXPECT_EQ(r.otherPlayer, c.otherPlayer);
      EXPECT_EQ(r.otherAction, c.otherAction);
      EXPECT_EQ(keys.KeyFor(c.otherPlayer, c.otherAction), old);
    }
  }
}

// Unlike the keys, buttons may repeat across players, each having a pad of their own. Giving
// player 1's Attack1 the Y of Attack2 sends X the other way, while player 2's Attack1 stays on X.
TEST(Rebinding, PadButtonsSwapWithinTheirPlayersPadOnly) {
  PadBindings pads = PadBindings::Defaults();
  RebindResult r = RebindPadButton(pads, 1, PlayerAction::Attack1, PadButton::Y);
  EXPECT_EQ(r.outcome, RebindResult::Swapped);
  EXPECT_EQ(r.otherAction, PlayerAction::Attack2);
  EXPECT_EQ(pads.ButtonFor(1, PlayerAction::Attack1), PadButton::Y);
  EXPECT_EQ(pads.ButtonFor(1, PlayerAction::Attack2), PadButton::X);
  EXPECT_EQ(pads.ButtonFor(2, PlayerAction::Attack1), PadButton::X);  // the other pad keeps its own
  r = RebindPadButton(pads, 2, PlayerAction::Jump, PadButton::LB);    // a free button
  EXPECT_EQ(r.outcome, RebindResult::Bound);
  EXPECT_EQ(pads.Lookup(2, PadButton::LB), PlayerAction::Jump);
  EXPECT_FALSE(pads.Lookup(2, PadButton::Up));  // the D-pad's up now does nothing
  EXPECT_EQ(pads.Lookup(1, PadButton::Up), PlayerAction::Jump);
}

// Reads the bytes without newline translation, so a search for text ending in \n matches only
// where no carriage return comes before it. A file that can't be opened gives an empty string,
// which fails the searches.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(BindingsFile, RoundTripKeepsOtherLinesAndRestoredDefaultsReadBackAsDefaults) {
  testdir::ScratchDir dir;
  const auto file = dir.Path() / "settings.ini";
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the settings load it.
  std::ofstream(file) << "# mine\nwindow.zoom = 2\nkeys.p1.jump = Space\nlater.feature = x\n";
  settings::Settings s(file);
  ASSERT_TRUE(s.Load());
  KeyBindings keys;
  PadBindings pads;
  std::string problem;
  LoadBindings(s, &keys, &pads, &problem);
  // Entries missing from the file are no problem: they take their defaults without a message.
  EXPECT_EQ(problem, "");
  EXPECT_EQ(keys.KeyFor(1, PlayerAction::Jump), VK_SPACE);  // the rest are the defaults
  EXPECT_EQ(keys.KeyFor(1, PlayerAction::Guard), 'S');
  EXPECT_EQ(pads, PadBindings::Defaults());

  RebindKey(keys, 2, PlayerAction::Attack6, VK_NUMPAD9);
  RebindKey(keys, 2, PlayerAction::MoveLeft, VK_SHIFT);
  RebindPadButton(pads, 2, PlayerAction::Attack3, PadButton::LT);
  SaveBindings(s, keys, pads);
  ASSERT_TRUE(s.Save());
  const std::string text = ReadAll(file);
  // Each text ends in its newline so that the value is matched to its end. The last one was never
  // rebound, which shows that saving writes the default entries as well as the changed ones.
  for (const char* line :
       {"# mine\n", "window.zoom = 2\n", "later.feature = x\n", "keys.p1.jump = Space\n",
        "keys.p2.attack6 = Num9\n", "keys.p2.left = Shift\n", "pad.p2.attack3 = LT\n",
        "pad.p1.attack3 = RB\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  // A new object has to get its values from the file, so the comparison below can't pass on what
  // the first one still held in memory.
  settings::Settings again(file);
  ASSERT_TRUE(again.Load());
  KeyBindings keys2;
  PadBindings pads2;
  LoadBindings(again, &keys2, &pads2);
  EXPECT_EQ(keys2, keys);
  EXPECT_EQ(pads2, pads);

  // Restoring the defaults and saving gives the defaults back next time.
  SaveBindings(again, KeyBindings::Defaults(), PadBindings::Defaults());
  ASSERT_TRUE(again.Save());
  settings::Settings third(file);
  ASSERT_TRUE(third.Load());
  // keys2 and pads2 still hold the custom bindings here, so equality with the defaults also shows
  // that loading replaces what was in them.
  LoadBindings(third, &keys2, &pads2);
  EXPECT_EQ(keys2, KeyBindings::Defaults());
  EXPECT_EQ(pads2, PadBindings::Defaults());
  EXPECT_EQ(third.GetString("later.feature", ""), "x");
}

// There are three tables: the keys of both players together, and each pad alone. One bad entry
// costs its whole table but not the others: in the first row Bogus also discards the good Q for
// guard, while pad 1 keeps its LB.
TEST(BindingsFile, BadEntriesGiveThatTablesDefaultsAndSayWhy) {
  struct Case {
    const char* text;
    bool keysDefault;
    bool pad1Default;
    bool pad2Default;
  };
  // In the fourth row Y is a real button but already Attack2's by default, so pad 2 falls back
  // entirely, its LB for jump included, and the keys keep Q. In the last row Triangle is no button
  // name.
  const Case cases[] = {
      {"keys.p1.jump = Bogus\nkeys.p1.guard = Q\npad.p1.attack1 = LB\n", true, false, true},
      {"keys.p1.jump = Esc\n", true, true, true},                       // reserved
      {"keys.p1.jump = Up\npad.p1.attack1 = LB\n", true, false, true},  // doubled with player 2
      {"keys.p1.jump = Q\npad.p2.jump = LB\npad.p2.attack1 = Y\n", false, true, true},
      {"pad.p1.jump = LB\npad.p1.attack1 = Triangle\npad.p2.jump = LB\n", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    testdir::ScratchDir dir;
    const auto file = dir.Path() / "settings.ini";
    std::ofstream(file) << c.text;
    settings::Settings s(file);
    ASSERT_TRUE(s.Load());
    KeyBindings keys;
    PadBindings pads;
    std::string problem;
    LoadBindings(s, &keys, &pads, &problem);
    EXPECT_NE(problem, "");
    const bool keysFromFile = std::string(c.text).find("keys.p1.jump = Q") != std::string::npos;
    if (keysFromFile) {
      EXPECT_EQ(keys.KeyFor(1, PlayerAction::Jump), 'Q');
    }
    EXPECT_EQ(problem.find('\n'), std::string::npos);
    EXPECT_EQ(keys == KeyBindings::Defaults(), c.keysDefault);
    ExpectNoKeyDoubled(keys);
    const PadBindings defaults = PadBindings::Defaults();
    // Compares one player's pad at a time, since == on PadBindings covers both and a row may
    // expect one from the file and the other by default.
    auto isDefault = [&](int player) {
      for (int a = 0; a < kPlayerActionCount; ++a) {
        const auto action = static_cast<PlayerAction>(a);
        if (pads.ButtonFor(player, action) != defaults.ButtonFor(player, action)) return false;
      }
      return true;
    };
    EXPECT_EQ(isDefault(1), c.pad1Default);
    EXPECT_EQ(isDefault(2), c.pad2Default);
  }
  // A damaged file is put aside by the settings; the bindings are the defaults.
  testdir::ScratchDir dir;
  const auto file = dir.Path() / "settings.ini";
  // The length counts 17 characters of text with the newline and 3 stray bytes; binary mode writes
  // them unchanged.
  std::ofstream(file, std::ios::binary) << std::string("keys.p1.jump = Q\n\x01\xff\xfe", 20);
  settings::Settings s(file);
  EXPECT_FALSE(s.Load());
  KeyBindings keys = KeyBindings::Defaults();
  // Starts from a table that differs from the defaults, so the check below proves that loading
  // resets it. Q is also what the damaged file asks for, so its readable line must not count
  // either.
  RebindKey(keys, 1, PlayerAction::Jump, 'Q');
  PadBindings pads;
  LoadBindings(s, &keys, &pads);
  EXPECT_EQ(keys, KeyBindings::Defaults());
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "settings.ini.damaged-1"));
}

TEST(BindingsFile, EveryNameReadsBackAsItsKey) {
  // Codes without a name are skipped. Two codes sharing a name would fail here, since the name can
  // read back as only one of them.
  for (UINT vk = 0; vk < 0x100; ++vk) {
    const std::string name = KeySettingName(vk);
    if (name.empty()) continue;
    EXPECT_EQ(KeyFromSettingName(name), vk) << name;
  }
  for (int b = 0; b < input::kPadButtonCount; ++b) {
    EXPECT_EQ(input::PadButtonFromName(input::PadButtonName(static_cast<PadButton>(b))),
              static_cast<PadButton>(b));
  }
  EXPECT_FALSE(KeyFromSettingName(""));
  EXPECT_FALSE(KeyFromSettingName("w"));  // names are as written
}

// Both the single-key lines and the combination lines must follow a rebind, including the one that
// changes only because its key was swapped away.
TEST(HelpKeys, TheKeyLinesDescribeTheKeysInForce) {
  EXPECT_EQ(BuildHelpText(KeyBindings::Defaults()), BuildHelpText());
  KeyBindings keys = KeyBindings::Defaults();
  RebindKey(keys, 1, PlayerAction::Jump, VK_SPACE);
  RebindKey(keys, 2, PlayerAction::Attack1, VK_NUMPAD7);
  RebindKey(keys, 2, PlayerAction::MoveRight, 'J');  // swapped with player 1's attack 1
  const std::string text = BuildHelpText(keys).str();
  // The line breaks on both sides make each text match a whole line. Player 1's Attack1 shows the
  // right arrow, which player 2's MoveRight gave up for J, and J appears in player 2's combination
  // line too.
  for (const char* line : {"\r\n    空格键-跳跃\r\n", "\r\n    组合键：空格键+A/D\r\n",
                           "\r\n    方向键右-攻击技1\r\n", "\r\n    数字键7-攻击技1\r\n",
                           "\r\n    J-向右移动\r\n", "\r\n    组合键：方向键上+方向键左/J\r\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  // After the rebind no action holds W, so no line may still describe it.
  EXPECT_EQ(text.find("W-"), std::string::npos);
  // The pads' lines, for when a pad is in.
  const std::string pads = BuildPadHelpText(PadBindings::Defaults()).str();
  // The jump line names the left stick beside the D-pad's up, though the binding itself is only
  // the button.
  for (const char* line :
       {"    十字键上/左摇杆上-跳跃\r\n", "    X-攻击技1\r\n", "    Y-攻击技2\r\n",
        "    RB-攻击技3\r\n", "    A-攻击技4\r\n", "    B-攻击技5\r\n", "    RT-攻击技6\r\n"}) {
    EXPECT_NE(pads.find(line), std::string::npos) << line;
  }
}

}  // namespace
