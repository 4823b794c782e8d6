/*
 * Checks which language is chosen, whether the English texts are complete and fit the screen, and
 * what remains when a catalogue cannot be used. The choice tests pass the environment's values in
 * as arguments, so they do not depend on the machine's own locale. The other tests go through the
 * one catalogue in force for the process: the fixture puts the built English one in before each of
 * its tests and takes it out after. Text builders use whatever is in force when they are called,
 * so the order of building a text and changing the catalogue matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "i18n/Catalogue.h"
#include "i18n/Tr.h"
#include "match/ScreenProbe.h"
#include "platform/Text.h"
#include "input/Bindings.h"
#include "view/HelpText.h"

namespace {

using i18n::Language;

// A null field is a variable that is not set, an empty string one that is set to nothing.
struct EnvCase {
  const char* language;
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
  Language expected;
};

TEST(Language, FollowsTheDesktopLocaleAsGettextWould) {
  const Language zh = Language::Chinese;
  const Language en = Language::English;
  // LC_ALL goes before LC_MESSAGES, and that before LANG. LANGUAGE is a list tried from the left,
  // unless the locale is C: "fr:en" passes over fr, which has no catalogue, and gives English,
  // while "zh_CN:en" stops at Chinese.
  const EnvCase cases[] = {
      {nullptr, nullptr, nullptr, "en_US.UTF-8", en},  // also where only C.UTF-8 is generated
      {nullptr, nullptr, nullptr, "en_GB", en},
      {nullptr, nullptr, nullptr, "zh_CN.UTF-8", zh},
      {nullptr, nullptr, nullptr, "zh_TW.UTF-8", zh},
      {nullptr, nullptr, nullptr, "fr_FR.UTF-8", zh},  // no catalogue: the game's own texts
      {nullptr, nullptr, nullptr, "C.UTF-8", zh},
      {nullptr, nullptr, nullptr, "C", zh},
      {nullptr, nullptr, nullptr, "POSIX", zh},
      {nullptr, nullptr, nullptr, nullptr, zh},
      {"en", nullptr, nullptr, "C.UTF-8", zh},  // a C locale passes LANGUAGE over
      {"fr:en", nullptr, nullptr, "fr_FR.UTF-8", en},
      {"zh_CN:en", nullptr, nullptr, "en_US.UTF-8", zh},
      {"de", nullptr, nullptr, "en_US.UTF-8", en},
      {"", nullptr, nullptr, "en_US.UTF-8", en},
      {nullptr, "C", nullptr, "en_US.UTF-8", zh},  // LC_ALL first
      {nullptr, "", nullptr, "en_US.UTF-8", en},   // set but empty counts as unset
      {nullptr, nullptr, "en_GB.UTF-8", "zh_CN.UTF-8", en},
      {nullptr, "zh_CN.UTF-8", "en_GB.UTF-8", nullptr, zh},
  };
  for (const EnvCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "LANGUAGE=" << (c.language ? c.language : "(unset)")
                                    << " LC_ALL=" << (c.lcAll ? c.lcAll : "(unset)")
                                    << " LC_MESSAGES=" << (c.lcMessages ? c.lcMessages : "(unset)")
                                    << " LANG=" << (c.lang ? c.lang : "(unset)"));
    EXPECT_EQ(i18n::LanguageFromEnvironment(c.language, c.lcAll, c.lcMessages, c.lang), c.expected);
  }
}

TEST(Language, CommandLineThenKeptChoiceThenDesktop) {
  const Language zh = Language::Chinese;
  const Language en = Language::English;
  // In the first four checks the expected language differs from every lower-ranked choice given,
  // so a wrong order cannot pass by chance. An unknown or empty kept choice falls through to the
  // desktop's language.
  EXPECT_EQ(i18n::ChooseLanguage("en", "zh", zh), en);
  EXPECT_EQ(i18n::ChooseLanguage("zh", nullptr, en), zh);
  EXPECT_EQ(i18n::ChooseLanguage(nullptr, "en", zh), en);
  EXPECT_EQ(i18n::ChooseLanguage(nullptr, "zh", en), zh);
  EXPECT_EQ(i18n::ChooseLanguage(nullptr, "klingon", en), en);
  EXPECT_EQ(i18n::ChooseLanguage(nullptr, "", zh), zh);
  EXPECT_EQ(i18n::ChooseLanguage(nullptr, nullptr, en), en);
}

const std::string kBuildLocale = std::string(VANTROK_BUILD_DIR) + "/locale";

// Gives an empty string when the file cannot be opened, so callers have to check the size.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// True when `text` has a Han character or CJK punctuation: an untranslated line.
bool HasChinese(const std::string& text) {
  // Looks for the lead bytes of three-byte UTF-8 characters: 单 is E5 8D 95 and matches at once,
  // while … is E2 80 A6 and does not. Going byte by byte does no harm, since continuation bytes
  // end at BF, below every lead byte tested. Adding 2 to `i` rather than subtracting from the size
  // keeps texts under three bytes from wrapping round.
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    if (b0 >= 0xE4 && b0 <= 0xE9) return true;                 // U+4000..U+9FFF
    if (b0 == 0xE3 && b1 >= 0x80 && b1 <= 0x80) return true;   // U+3000..U+303F
    if (b0 == 0xEF && (b1 == 0xBC || b1 == 0xBD)) return true; // full-width forms
  }
  return false;
}

// Splits at CR LF and keeps empty lines. Text after the last CR LF is dropped: "a\r\n\r\nb" gives
// "a" and "".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Each test begins and ends with the Chinese texts.
class English : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string message;
    // The first directory does not exist, so each test also shows that the search goes on to the
    // next. A failure here skips the test's body.
    ASSERT_TRUE(i18n::UseLanguage(Language::English, {"/nonexistent", kBuildLocale}, &message))
        << message;
  }
  void TearDown() override { i18n::SetCatalogue(nullptr); }
};

TEST_F(English, TextsTranslatedAndChineseSourcesKept) {
  EXPECT_STREQ(i18n::Tr("单人对战"), "1 Player");
  EXPECT_STREQ(i18n::Tr("游戏(&G)"), "&Game");
  EXPECT_STREQ(i18n::Tr("暂停"), "Paused");
  EXPECT_STREQ(i18n::Tr("Vantrok V1.0"), "Vantrok V1.0") << "the caption stays";
  EXPECT_STREQ(i18n::Tr("一个没有译文的新文本"), "一个没有译文的新文本");
  i18n::SetCatalogue(nullptr);
  EXPECT_STREQ(i18n::Tr("单人对战"), "单人对战");
}

TEST_F(English, HelpTextKeepsItsFortyEightLinesAllTranslated) {
  // The English lines have to be built before the catalogue is taken out, and the Chinese ones
  // after.
  const std::vector<std::string> english = Lines(BuildHelpText().str());
  i18n::SetCatalogue(nullptr);
  const std::vector<std::string> chinese = Lines(BuildHelpText().str());
  // Both counts are asserted before the loop, which uses one index for the two lists.
  ASSERT_EQ(chinese.size(), 48u);
  ASSERT_EQ(english.size(), 48u);
  for (std::size_t i = 0; i < english.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "line " << i + 1 << ": " << english[i]);
    EXPECT_FALSE(HasChinese(english[i]));
    EXPECT_EQ(english[i].empty(), chinese[i].empty());
    // Same indent as the Chinese line.
    EXPECT_EQ(english[i].find_first_not_of(' '), chinese[i].find_first_not_of(' '));
  }
}

TEST_F(English, PadHelpAndKeyNamesAllTranslated) {
  const std::string pads = BuildPadHelpText(PadBindings::Defaults()).str();
  for (const std::string& line : Lines(pads)) EXPECT_FALSE(HasChinese(line)) << line;
  const KeyBindings keys = KeyBindings::Defaults();
  for (int player = 1; player <= 2; ++player) {
    for (int a = 0; a < kPlayerActionCount; ++a) {
      const auto action = static_cast<PlayerAction>(a);
      EXPECT_FALSE(HasChinese(ActionLabel(action))) << ActionLabel(action);
      EXPECT_FALSE(HasChinese(KeyLabel(keys.KeyFor(player, action))));
    }
  }
  // Special keys have names in words, which need translating; the loop above reaches only keys
  // bound by default.
  for (UINT vk : {VK_SPACE, VK_RETURN, VK_TAB, VK_BACK, VK_SHIFT, VK_CONTROL, VK_ESCAPE, VK_MENU}) {
    EXPECT_FALSE(HasChinese(KeyLabel(vk))) << KeyLabel(vk);
  }
}

TEST_F(English, DrawnTextsStayInsideTheirPlaces) {
  // Mode menu entries inside their hot spots, at the menu's font.
  FontSpec large;
  large.height = 50;
  large.weight = FW_MEDIUM;
  large.face = "Arial";
  // Each hot spot is 200 wide and 50 high, the same size as the rectangles counted further down.
  for (const char* entry : {"单人对战", "双人对战", "电脑演示", "训练模式"}) {
    const CSize size = MeasureText(i18n::Tr(entry), large);
    EXPECT_LE(size.cx, 200) << i18n::Tr(entry);
    EXPECT_LE(size.cy, 50) << i18n::Tr(entry);
  }
  // The pick titles, from x 250, inside the picture and about centred on it.
  for (const char* title : {"P1角色选择", "P2角色选择"}) {
    const CSize size = MeasureText(i18n::Tr(title), large);
    // From x 250 this leaves a title at most 310 wide.
    EXPECT_LE(250 + size.cx, 560) << i18n::Tr(title);
  }
  FontSpec prompt = large;
  prompt.height = 30;
  EXPECT_LE(110 + MeasureText(i18n::Tr("按任意键继续..."), prompt).cx, 640);

  // And as drawn: the red and green of the mode menu only inside the entries.
  probe::Game game;
  game.Start();
  // Puts the pointer on the second entry, which spans 300 to 500 across and 180 to 230 down; the
  // tick then lets the game take it in before the colours are counted.
  game.window.MouseMove(CPoint(400, 205));
  game.window.Tick();
  const CRect entries[] = {CRect(300, 100, 500, 150), CRect(300, 180, 500, 230),
                           CRect(300, 260, 500, 310), CRect(300, 340, 500, 390)};
  int inside = 0;
  for (const CRect& r : entries) {
    inside += probe::CountColour(game.window, r, probe::kRed) +
              probe::CountColour(game.window, r, probe::kGreen);
  }
  // The four rectangles do not overlap, so their sum equals the count for the whole picture only
  // if no red or green lies outside them.
  const int all = probe::CountColour(game.window, CRect(0, 0, 750, 450), probe::kRed) +
                  probe::CountColour(game.window, CRect(0, 0, 750, 450), probe::kGreen);
  // Equal counts would also hold if neither colour were drawn at all.
  EXPECT_GT(inside, 1000);
  EXPECT_EQ(inside, all);
}

TEST(Catalogue, DamagedOrMissingCataloguesLeaveTheChineseTexts) {
  const std::string good =
      ReadAll(kBuildLocale + "/en/LC_MESSAGES/vantrok.mo");
  ASSERT_GT(good.size(), 100u);
  i18n::Catalogue whole;
  ASSERT_TRUE(whole.LoadMo(good));
  EXPECT_GT(whole.Size(), 60u);

  // The first source text's offset, far past the end.
  std::string badOffset = good;
  std::uint32_t originals = 0;
  // The header's fourth word, at byte 12, tells where the table of sources starts.
  std::memcpy(&originals, good.data() + 12, 4);
  const std::uint32_t far = 0x7fffff00;
  // Each table entry is a length followed by an offset, so 4 bytes in is the first text's offset.
  // With the table at 28, bytes 32 to 35 are overwritten.
  std::memcpy(badOffset.data() + originals + 4, &far, 4);
  // In turn: nothing, a wrong magic number, a header cut short at 20 of its 28 bytes, a file cut
  // in half, and an offset past the end.
  const std::string damaged[] = {
      "",
      "not a catalogue at all, just some words",
      good.substr(0, 20),
      good.substr(0, good.size() / 2),
      badOffset,
  };
  for (const std::string& bytes : damaged) {
    SCOPED_TRACE(bytes.size());
    i18n::Catalogue c;
    std::string why;
    EXPECT_FALSE(c.LoadMo(bytes, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(c.Size(), 0u);
  }

  testdir::ScratchDir dir;
  std::ofstream(dir.Prepare("locale/en/LC_MESSAGES/vantrok.mo"), std::ios::binary)
      << good.substr(0, good.size() / 2);
  std::string message;
  EXPECT_FALSE(i18n::UseLanguage(Language::English, {(dir.Path() / "locale").string()}, &message));
  // A file that is there but unusable gets another message than one that is not found, and either
  // way the Chinese texts stay.
  EXPECT_NE(message.find("damaged"), std::string::npos);
  EXPECT_STREQ(i18n::Tr("单人对战"), "单人对战");
  EXPECT_FALSE(i18n::UseLanguage(Language::English, {"/nonexistent"}, &message));
  EXPECT_NE(message.find("no English texts"), std::string::npos);
  EXPECT_STREQ(i18n::Tr("单人对战"), "单人对战");
  // Chinese is the sources' own language, so it needs no directory to search.
  EXPECT_TRUE(i18n::UseLanguage(Language::Chinese, {}, &message));
}

}  // namespace
