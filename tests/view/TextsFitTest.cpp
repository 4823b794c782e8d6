// The texts a new player reads, in both languages: they fit where they are
// drawn, and they say what the player needs (how to resume, which end of the
// computer levels is easy, what the playback's speed keys do).
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "i18n/Catalogue.h"
#include "i18n/Tr.h"
#include "input/Bindings.h"
#include "match/Fight.h"
#include "match/ScreenProbe.h"
#include "platform/Text.h"
#include "replay/Replay.h"
#include "view/ComputerLevel.h"
#include "view/HelpText.h"
#include "view/NetPlay.h"

namespace {

// Runs `body` once in Chinese and once in English.
template <class F>
void InBothLanguages(F body) {
  i18n::SetCatalogue(nullptr);
  {
    SCOPED_TRACE("Chinese");
    body(false);
  }
  std::string message;
  ASSERT_TRUE(i18n::UseLanguage(i18n::Language::English,
                                {"/nonexistent", std::string(VANTROK_BUILD_DIR) + "/locale"}, &message))
      << message;
  {
    SCOPED_TRACE("English");
    body(true);
  }
  i18n::SetCatalogue(nullptr);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

FontSpec Font(int height, const char* face = "Arial") {
  FontSpec font;
  font.height = height;
  font.weight = FW_MEDIUM;
  font.face = face;
  return font;
}

TEST(TextsFit, NoLineOfTheHelpBoxIsWiderThanTheGuidesOwnText) {
  // The box is as wide as the guide's paragraphs, written to fill it: no key
  // line may run past them, in the box's proportional font.
  InBothLanguages([](bool) {
    const FontSpec font = Font(13, "Sans");
    int widest = 0;
    for (const std::string& line : Lines(BuildHelpText().str())) {
      widest = std::max(widest, static_cast<int>(MeasureText(line, font).cx));
    }
    ASSERT_GT(widest, 300);
    for (const CString& text : {BuildGameKeysHelpText(), BuildPadHelpText(PadBindings::Defaults())}) {
      for (const std::string& line : Lines(text.str())) {
        EXPECT_LE(MeasureText(line, font).cx, widest) << line;
      }
    }
  });
}

TEST(TextsFit, DrawnTextsStayInsideThePictureAndTheirBoxes) {
  InBothLanguages([](bool) {
    // The pause's hint, centred under "暂停".
    const std::string hint = i18n::Tr("按 P 或手柄的 Start 键继续");
    EXPECT_LE(MeasureText(hint, Font(24)).cx, CVantrokView::kPlayWidth - 40) << hint;
    // The playback's key line, from x 10.
    const std::string keys = i18n::Tr("空格 暂停  1：正常速度 · 4：四倍速  方向键右 单步  Esc 退出");
    EXPECT_LE(10 + MeasureText(keys, Font(18)).cx, CVantrokView::kPlayWidth) << keys;
    // The link overlay inside the picture, its warning inside the overlay,
    // clear of the figures' column on the left.
    EXPECT_LE(NetPlay::kOverlayRight, CVantrokView::kPlayWidth);
    EXPECT_GE(NetPlay::kOverlayLeft, 0);
    const std::string warning = i18n::Tr("连接不佳");
    EXPECT_GE(NetPlay::kOverlayRight - 10 - MeasureText(warning, Font(18)).cx, NetPlay::kOverlayLeft + 150) << warning;
  });
}

TEST(TextsFit, ThePauseSaysHowToResumeAndTheLevelsWhichEndIsEasy) {
  InBothLanguages([](bool english) {
    const std::string hint = i18n::Tr("按 P 或手柄的 Start 键继续");
    EXPECT_NE(hint.find("P"), std::string::npos);
    EXPECT_NE(hint.find("Start"), std::string::npos);
    EXPECT_NE(ComputerLevelLabel(1).find(english ? "easiest" : "最容易"), std::string::npos);
    EXPECT_NE(ComputerLevelLabel(kLevelClassic).find(english ? "Classic (hardest)" : "经典（最难）"), std::string::npos);
    for (int level : {2, 3, 4}) EXPECT_EQ(ComputerLevelLabel(level), std::to_string(level));
    // "1/4" read as a quarter: each speed key says what it does.
    const std::string keys = i18n::Tr("空格 暂停  1：正常速度 · 4：四倍速  方向键右 单步  Esc 退出");
    EXPECT_EQ(keys.find("1/4"), std::string::npos);
    EXPECT_NE(keys.find(english ? "1: normal · 4: four times" : "1：正常速度 · 4：四倍速"), std::string::npos);
  });
}

// As the player sees them: the paused fight's hint in yellow under the
// word, inside the picture, in both languages.
TEST(TextsFit, ThePausedFightShowsItsHintUnderThePauseWord) {
  InBothLanguages([](bool) {
    probe::Game game;
    game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
    game.window.Tick();
    game.window.KeyDown('P');
    const CRect word = probe::ColourBounds(game.window, CRect(0, 0, 750, 450), 0xFFFFFF);
    const CRect hint = probe::ColourBounds(game.window, CRect(0, 0, 750, 450), 0xFFDC00);
    ASSERT_FALSE(word.IsRectEmpty());
    ASSERT_FALSE(hint.IsRectEmpty()) << "no hint";
    EXPECT_GT(hint.top, word.bottom);
    EXPECT_LT(hint.bottom, 400);
    EXPECT_GT(hint.left, 20);
    EXPECT_LT(hint.right, 730);
    EXPECT_NEAR((hint.left + hint.right) / 2, 375, 12);
  });
}

}  // namespace
