// The keys the game keeps for itself: none of them may become a fighter's.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "i18n/Catalogue.h"
#include "i18n/Tr.h"
#include "input/ReservedKeys.h"
#include "input/Bindings.h"
#include "view/HelpText.h"

namespace {

TEST(ReservedKeys, EveryKeyTheGameAnswersIsKeptAndNoOther) {
  struct Case {
    UINT vk;
    const char* what;
    bool reserved;
  };
  // Function keys are counted from VK_F1, so VK_F1 + 9 is F10. The keys that must stay free
  // include some that fighters use by default, such as W and J.
  const Case cases[] = {
      {VK_ESCAPE, "Esc", true},       {VK_MENU, "Alt", true},
      {VK_F1 + 9, "F10", true},       {'P', "P", true},
      {VK_PAUSE, "Pause", true},      {'M', "M", true},
      {VK_F1 + 1, "F2", true},        {VK_F1 + 10, "F11", true},
      {VK_F1, "F1", false},           {VK_F1 + 4, "F5", true},
      {VK_F1 + 2, "F3", true},        {VK_F1 + 8, "F9", true},
      {VK_F1 + 11, "F12", false},     {'W', "W", false},
      {'J', "J", false},              {VK_SPACE, "Space", false},
      {VK_UP, "Up", false},           {VK_NUMPAD1, "Num1", false},
      {VK_CONTROL, "Ctrl", false},    {VK_RETURN, "Enter", false},
  };
  for (const Case& c : cases) EXPECT_EQ(input::IsReservedKey(c.vk), c.reserved) << c.what;
  // The table names eleven reserved keys. The count covers the whole list, so adding or removing
  // one fails here until the test is brought in line.
  EXPECT_EQ(input::ReservedKeys().size(), 15u);
}

TEST(ReservedKeys, TheDefaultKeysUseNone) {
  const KeyBindings keys = KeyBindings::Defaults();
  for (int player = 1; player <= 2; ++player) {
    for (int a = 0; a < kPlayerActionCount; ++a) {
      // Players count from 1 and actions from 0.
      const UINT vk = keys.KeyFor(player, static_cast<PlayerAction>(a));
      EXPECT_FALSE(input::IsReservedKey(vk)) << KeySettingName(vk);
    }
  }
}

TEST(ReservedKeys, TheHelpNamesEveryOneInEitherLanguage) {
  auto name = [](UINT vk) -> std::string {
    // Function key codes run on without a gap, which gives the number by subtraction. Letter and
    // digit codes equal their capital ASCII characters, so the last line can use the code as it
    // is.
    if (vk >= VK_F1 && vk < VK_F1 + 24) return "F" + std::to_string(vk - VK_F1 + 1);
    if (vk == VK_ESCAPE) return "Esc";
    if (vk == VK_MENU) return "Alt";
    if (vk == VK_PAUSE) return "Pause";
    return std::string(1, static_cast<char>(vk));
  };
  // Chinese comes first and needs no catalogue; the English pass takes its own out again at the
  // end.
  for (const bool english : {false, true}) {
    std::string message;
    if (english) {
      ASSERT_TRUE(i18n::UseLanguage(i18n::Language::English,
                                    {std::string(VANTROK_BUILD_DIR) + "/locale"}, &message));
    }
    // Built after the language is set, because the text is made in the language in force at that
    // moment.
    const std::string text = BuildGameKeysHelpText().str();
    for (const UINT vk : input::ReservedKeys()) {
      // A key's name as a word of its own: "F1" is not in "F10".
      const std::regex word("(^|[^A-Za-z0-9])" + name(vk) + "([^A-Za-z0-9]|$)");
      EXPECT_TRUE(std::regex_search(text, word)) << name(vk) << " in\n" << text;
    }
    EXPECT_NE(text.find("Ctrl+1/2/3"), std::string::npos);
    i18n::SetCatalogue(nullptr);
  }
}

}  // namespace
