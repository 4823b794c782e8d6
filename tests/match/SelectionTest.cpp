/*
 * Drives the mode menu and the two fighter pick screens with the mouse alone, and reads the result
 * both from the view's fields and from the colours that reached the window. A mouse move shows in
 * the highlight after the next tick, while a click changes the state at once. The clicks lead from
 * the menu (state 1) through player 1's pick (2) and player 2's pick (3) into the fight, and one
 * click can take two of these steps where a menu entry and a preview overlap. The tests therefore
 * probe the edges of each rectangle, pixel by pixel.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "match/ScreenProbe.h"
#include "support/BmpWriter.h"

namespace {

using probe::CountColour;

// These boxes serve as the areas that react to the mouse and as the areas searched for colour. The
// right and bottom edges lie outside: (499, 149) is on the first entry, (500, 120) is not.
constexpr std::array<CRect, 4> kModeEntries = {
    CRect(300, 100, 500, 150), CRect(300, 180, 500, 230), CRect(300, 260, 500, 310),
    CRect(300, 340, 500, 390)};
// Holds the title of the pick screens, which is blue while player 1 picks and yellow while player
// 2 does.
constexpr CRect kTitle(240, 40, 620, 110);
// The names stand below the previews and only show the highlight. Pointing at or clicking a name
// does nothing, so these boxes are for reading colours, not for clicks.
constexpr CRect kVelmoraName(200, 256, 300, 284);
constexpr CRect kZanthoName(455, 256, 545, 284);
constexpr CPoint kSecondEntry(400, 200);  // inside no pick rectangle

// The mode entry drawn in green, or -1; every other entry must be red.
int HighlightedEntry(const HeadlessWindow& window) {
  int green = -1;
  for (int i = 0; i < 4; ++i) {
    const int greens = CountColour(window, kModeEntries[i], probe::kGreen);
    const int reds = CountColour(window, kModeEntries[i], probe::kRed);
    // Exactly one of the two colours must be found. An entry that was not drawn at all has neither
    // and fails here, instead of passing as not highlighted.
    EXPECT_TRUE((greens > 0) != (reds > 0)) << "entry " << i << " is not in one colour";
    if (greens > 0) green = i;
  }
  return green;
}

// Which names of the pick screen are green: 'V', 'Z', both or none ("").
std::string HighlightedNames(const HeadlessWindow& window) {
  // Letters are added in a fixed order, so two green names would give "VZ".
  std::string names;
  for (auto [box, letter] : {std::pair(kVelmoraName, 'V'), std::pair(kZanthoName, 'Z')}) {
    const bool green = CountColour(window, box, probe::kGreen) > 0;
    const bool red = CountColour(window, box, probe::kRed) > 0;
    EXPECT_TRUE(green != red) << letter;
    if (green) names += letter;
  }
  return names;
}

TEST(ModeMenu, HighlightsTheEntryUnderTheLastMousePoint) {
  probe::Game game;
  game.Start();
  EXPECT_EQ(game.view.m_memDC.GetBkMode(), TRANSPARENT);  // left set for the HUD
  EXPECT_EQ(HighlightedEntry(game.window), -1);  // the splash hands over with (0, 0)

  struct Case {
    CPoint mouse;
    int entry;
  };
  const Case cases[] = {
      {{0, 0}, -1},    {{299, 120}, -1}, {{300, 100}, 0},  {{499, 149}, 0},
      {{500, 120}, -1}, {{450, 150}, -1}, {{400, 180}, 1},  {{499, 229}, 1},
      {{400, 230}, -1}, {{300, 260}, 2},  {{499, 309}, 2},  {{400, 310}, -1},
      {{300, 340}, 3},  {{499, 389}, 3},  {{400, 390}, -1},
  };
  for (const Case& c : cases) {
    // The move only sets the point. The tick redraws the menu, so the colours must be read after
    // it.
    game.window.MouseMove(c.mouse);
    game.window.Tick();
    EXPECT_EQ(HighlightedEntry(game.window), c.entry) << c.mouse.x << "," << c.mouse.y;
  }
  // The texts stand at their origins, over black.
  game.window.MouseMove(CPoint(300, 100));
  game.window.Tick();
  // Only the entry under the mouse is green, so searching the whole picture finds the bounds of
  // that one text. The left edge has a few pixels of play because a glyph need not start exactly
  // at its origin.
  const CRect text = probe::ColourBounds(game.window, CRect(0, 0, 750, 450), probe::kGreen);
  EXPECT_GE(text.left, 300);
  EXPECT_LE(text.left, 306);
  EXPECT_GE(text.top, 100);
  EXPECT_LE(text.bottom, 150);
  EXPECT_EQ(game.window.PixelAt(10, 10), probe::kBlack);
  EXPECT_EQ(game.window.PixelAt(749, 449), probe::kBlack);
}

TEST(ModeMenu, ClickChoosesTheModeAndOneClickMayAlsoPick) {
  struct Case {
    CPoint click;
    int mode;
    int state;
    const char* fighter1;
  };
  // Zantho's pick rectangle covers x 450 to 513 and y 144 to 249, so (460, 145) lies in it and
  // also in the first entry, which ends at y 149. At (460, 280) only the third entry is hit, and
  // the state stops at 2.
  const Case cases[] = {
      {{400, 160}, 1, 1, ""},  // between the entries
      {{299, 120}, 1, 1, ""},
      {{500, 120}, 1, 1, ""},
      {{400, 120}, 1, 2, ""},
      {{400, 200}, 2, 2, ""},
      {{400, 300}, 11, 2, ""},
      // Also inside Zantho's pick rectangle: the mode and player 1's fighter.
      {{460, 145}, 1, 3, "Zantho"},
      {{499, 229}, 2, 3, "Zantho"},
      {{460, 280}, 11, 2, ""},  // the third entry lies below every pick rectangle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.click.x << "," << c.click.y);
    probe::Game game;
    game.Start();
    // Gives the mode a known value, so a click between the entries can be seen to leave it alone.
    // Choosing the first entry also gives 1, and there the state tells the two apart.
    game.view.m_gameMode = 1;
    game.window.Click(c.click);
    EXPECT_EQ(game.view.m_gameMode, c.mode);
    EXPECT_EQ(game.view.m_gameState, c.state);
    EXPECT_EQ(game.view.m_roleName1, c.fighter1);
    EXPECT_EQ(game.view.m_mousePoint, c.click);
    // The menu is still showing, so there is no pick title to look for.
    if (c.state == 1) continue;
    // The player 1 screen is shown by the click itself, before any tick.
    EXPECT_GT(CountColour(game.window, kTitle, probe::kBlue), 0);
    game.window.Tick();
    // After a double step the click itself has drawn player 1's blue title, though the state is
    // already 3. The yellow title comes with the tick.
    const bool second = c.state == 3;
    EXPECT_EQ(CountColour(game.window, kTitle, probe::kBlue) > 0, !second);
    EXPECT_EQ(CountColour(game.window, kTitle, probe::kYellow) > 0, second);
  }
}

TEST(PickScreen, OnlyTheFrameOfAPreviewPicks) {
  struct Case {
    CPoint click;
    const char* fighter;  // nullptr: picks nothing
  };
  // The points sit on both sides of each frame's edges. Velmora's frame is 78 by 94 from (200,
  // 156), so x 277 picks and 278 does not; Zantho's is 64 by 106 from (450, 144), so x 513 picks
  // and 514 does not.
  const Case cases[] = {
      {{199, 200}, nullptr}, {{200, 156}, "Velmora"}, {{277, 249}, "Velmora"},
      {{278, 200}, nullptr}, {{239, 250}, nullptr},   {{239, 155}, nullptr},
      {{210, 265}, nullptr},  // on the name under the preview
      {{449, 200}, nullptr}, {{450, 144}, "Zantho"},  {{513, 249}, "Zantho"},
      {{514, 200}, nullptr}, {{470, 265}, nullptr},   {{480, 143}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.click.x << "," << c.click.y);
    probe::Game game;
    game.Start();
    game.window.Click(kSecondEntry);
    ASSERT_EQ(game.view.m_gameState, CVantrokView::kStatePick1);
    // Marker names show which pick wrote what: a miss must leave both, and player 1's pick must
    // leave player 2's.
    game.view.m_roleName1 = "earlier";
    game.view.m_roleName2 = "earlier";

    game.window.Click(c.click);
    if (!c.fighter) {
      EXPECT_EQ(game.view.m_gameState, CVantrokView::kStatePick1);
      EXPECT_EQ(game.view.m_roleName1, "earlier");
      continue;
    }
    EXPECT_EQ(game.view.m_gameState, CVantrokView::kStatePick2);
    EXPECT_EQ(game.view.m_roleName1, c.fighter);
    EXPECT_EQ(game.view.m_roleName2, "earlier");

    // The same fighter again for player 2 starts the fight, set up.
    game.Role(2).SetHp(3);
    game.window.Click(c.click);
    EXPECT_EQ(game.view.m_gameState, CVantrokView::kStateFight);
    EXPECT_EQ(game.view.m_roleName2, c.fighter);
    const Fight& fight = game.view.m_fight;
    EXPECT_EQ(fight.Role(1).GetName(), c.fighter);
    EXPECT_EQ(fight.Role(2).GetName(), c.fighter);
    EXPECT_EQ(fight.Pick(1), fight.Pick(2));
    EXPECT_EQ(fight.Role(2).GetHp(), 100);
    EXPECT_EQ(fight.Role(2).GetX(), 600);
    EXPECT_EQ(fight.Mode(), 2);
    EXPECT_EQ(fight.Phase(), kPhaseFight);
    EXPECT_EQ(game.view.m_gameMode, 2);
  }
}

TEST(PickScreen, TitlesHighlightsAndAnimatedPreviews) {
  probe::Game game;
  // Preview strips whose frames have colours of their own, with a see-through
  // first column.
  auto frameColour = [](int base, int frame) { return static_cast<std::uint32_t>(base + frame); };
  // The strip holds 18 frames of 94 rows, one below the other. Row 94 is the first of frame 1 and
  // has colour 0x402001, so a single pixel tells which frame is on screen.
  testbmp::Write(game.dir.Prepare("images/Velmora/站立L.bmp"),
                 testbmp::Make(78, 94 * 18, [&](int x, int y) {
                   return x == 0 ? probe::kGreen : frameColour(0x402000, y / 94);
                 }));
  testbmp::Write(game.dir.Prepare("images/Zantho/站立R.bmp"),
                 testbmp::Make(64, 106 * 10, [&](int x, int y) {
                   return x == 0 ? probe::kGreen : frameColour(0x004020, y / 106);
                 }));
  game.Start();
  game.window.Click(kSecondEntry);

  struct Step {
    CPoint mouse;
    const char* green;
  };
  const Step steps[] = {
      {{400, 200}, ""}, {{200, 156}, "V"}, {{277, 249}, "V"}, {{278, 249}, ""},
      {{210, 265}, ""}, {{450, 144}, "Z"}, {{513, 249}, "Z"}, {{514, 249}, ""},
  };
  // Each draw shows the previews' next frames, carried on from screen to
  // screen; the first draw came with the mode click.
  int draws = 1;
  auto expectPreviews = [&] {
    // Both points lie in the middle of a preview. The strips have 18 and 10 frames and wrap
    // separately: at the 11th draw Velmora shows frame 10 while Zantho is back at frame 0.
    EXPECT_EQ(game.window.PixelAt(239, 203), frameColour(0x402000, (draws - 1) % 18));
    EXPECT_EQ(game.window.PixelAt(482, 197), frameColour(0x004020, (draws - 1) % 10));
    // The first column of each preview is green in the strip and must let the black background
    // through.
    EXPECT_EQ(game.window.PixelAt(200, 203), probe::kBlack);
    EXPECT_EQ(game.window.PixelAt(450, 197), probe::kBlack);
  };
  EXPECT_EQ(HighlightedNames(game.window), "");
  expectPreviews();
  for (int state : {CVantrokView::kStatePick1, CVantrokView::kStatePick2}) {
    if (state == CVantrokView::kStatePick2) {
      // This click is not added to draws: the new screen appears with the next tick, and the
      // previews carry on from the frame they had reached.
      game.window.Click(CPoint(239, 200));  // Velmora for player 1
      ASSERT_EQ(game.view.m_gameState, CVantrokView::kStatePick2);
    }
    const bool first = state == CVantrokView::kStatePick1;
    for (const Step& s : steps) {
      game.window.MouseMove(s.mouse);
      game.window.Tick();
      // Must go up once for each tick and in step with it, as expectPreviews works out both frames
      // from this count.
      ++draws;
      SCOPED_TRACE(testing::Message() << "state " << state << " at " << s.mouse.x << ","
                                      << s.mouse.y);
      EXPECT_EQ(HighlightedNames(game.window), s.green);
      EXPECT_EQ(CountColour(game.window, kTitle, probe::kBlue) > 0, first);
      EXPECT_EQ(CountColour(game.window, kTitle, probe::kYellow) > 0, !first);
      expectPreviews();
    }
  }
}

}  // namespace
