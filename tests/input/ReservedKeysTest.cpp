// The keys the game keeps for itself: none of them may become a fighter's.
#include <gtest/gtest.h>

#include "input/ReservedKeys.h"
#include "match/Bindings.h"

namespace {

TEST(ReservedKeys, EveryKeyTheGameAnswersIsKeptAndNoOther) {
  struct Case {
    UINT vk;
    const char* what;
    bool reserved;
  };
  const Case cases[] = {
      {VK_ESCAPE, "Esc", true},       {VK_MENU, "Alt", true},
      {VK_F1 + 9, "F10", true},       {'P', "P", true},
      {VK_PAUSE, "Pause", true},      {'M', "M", true},
      {VK_F1 + 1, "F2", true},        {VK_F1 + 10, "F11", true},
      {VK_F1, "F1", false},           {VK_F1 + 4, "F5", false},
      {VK_F1 + 11, "F12", false},     {'W', "W", false},
      {'J', "J", false},              {VK_SPACE, "Space", false},
      {VK_UP, "Up", false},           {VK_NUMPAD1, "Num1", false},
      {VK_CONTROL, "Ctrl", false},    {VK_RETURN, "Enter", false},
  };
  for (const Case& c : cases) EXPECT_EQ(input::IsReservedKey(c.vk), c.reserved) << c.what;
  EXPECT_EQ(input::ReservedKeys().size(), 8u);
}

TEST(ReservedKeys, TheDefaultKeysUseNone) {
  const KeyBindings keys = KeyBindings::Defaults();
  for (int player = 1; player <= 2; ++player) {
    for (int a = 0; a < kPlayerActionCount; ++a) {
      const UINT vk = keys.KeyFor(player, static_cast<PlayerAction>(a));
      EXPECT_FALSE(input::IsReservedKey(vk)) << KeySettingName(vk);
    }
  }
}

}  // namespace
