#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "match/ScreenProbe.h"
#include "support/BmpWriter.h"

namespace {

using probe::kBlack;
using probe::kGrey;
using probe::kRed;

// The area searched for the game-over prompt, wider than the text so that stray drawing around it
// is noticed.
constexpr CRect kPrompt(100, 305, 560, 350);

// Row 82 runs through both health frames and bars.
std::uint32_t ExpectedPlayer1(int x, int hp) {
  if (x < 152 || x > 255) return kBlack;           // the stage
  if (x == 152 || x == 255) return kBlack;         // the frame's outline
  // The bar is hp pixels wide from x 154, its first and last pixel being the black outline. With
  // 37 points it covers 154 to 190, red from 155 to 189. With 1 or 2 points it is all outline, and
  // with 0 there is no bar.
  if (hp > 0 && x >= 154 && x < 154 + hp) {
    return (x == 154 || x == 154 + hp - 1) ? kBlack : kRed;
  }
  return kGrey;
}

// The mirror image of player 1's bar: the right end stays at 595 and the left end moves. With 37
// points the bar covers 559 to 595.
std::uint32_t ExpectedPlayer2(int x, int hp) {
  if (x < 494 || x > 597) return kBlack;
  if (x == 494 || x == 597) return kBlack;
  if (hp > 0 && x >= 596 - hp && x < 596) return (x == 596 - hp || x == 595) ? kBlack : kRed;
  return kGrey;
}

TEST(Hud, HealthBarsOnePixelPerPoint) {
  struct Case {
    int hp1;
    int hp2;
  };
  // Besides a part-filled bar on either side, the cases take in the edges: no bar, bars too narrow
  // to show red, and full ones.
  for (const Case c : {Case{37, 100}, Case{100, 37}, Case{0, 0}, Case{1, 2}, Case{100, 100}}) {
    SCOPED_TRACE(testing::Message() << "health " << c.hp1 << " and " << c.hp2);
    probe::Game game;
    game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
    game.view.m_fight.MutableRole(1).SetHp(c.hp1);
    game.view.m_fight.MutableRole(2).SetHp(c.hp2);
    game.window.Tick();
    // Begins two pixels before the frame and ends four after it, so drawing that spills outside is
    // caught.
    for (int x = 150; x < 260; ++x) {
      ASSERT_EQ(game.window.PixelAt(x, 82), ExpectedPlayer1(x, c.hp1)) << "x " << x;
    }
    for (int x = 490; x < 600; ++x) {
      ASSERT_EQ(game.window.PixelAt(x, 82), ExpectedPlayer2(x, c.hp2)) << "x " << x;
    }
  }

  // Top to bottom through player 1's bar: frame outline, grey, bar outline,
  // red, bar outline, grey, frame outline.
  probe::Game game;
  game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
  game.view.m_fight.MutableRole(1).SetHp(37);
  game.window.Tick();
  for (int y = 66; y < 98; ++y) {
    std::uint32_t want = kRed;
    // Column 170 lies inside the red of a 37-point bar. Going down, 70 and 93 are the frame's
    // outline, 71 and 92 grey, 72 and 91 the bar's outline, which leaves 73 to 90 red.
    if (y < 70 || y > 93 || y == 70 || y == 93 || y == 72 || y == 91) want = kBlack;
    else if (y == 71 || y == 92) want = kGrey;
    EXPECT_EQ(game.window.PixelAt(170, y), want) << "y " << y;
  }
}

TEST(Hud, NamesInGreenAtTheirPlaces) {
  struct Case {
    const char* fighter1;
    const char* fighter2;
    // Depends on the second fighter alone: the longer name starts further left, at 538 instead of
    // 550, to stay clear of the portrait.
    int nameX2;  // -1: no name drawn
  };
  const Case cases[] = {
      {"Velmora", "Velmora", 538}, {"Velmora", "Zantho", 550}, {"Zantho", "Velmora", 538},
      {"Zantho", "Zantho", 550},   {"Zantho", "Nobody", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fighter1 << " and " << c.fighter2);
    probe::Game game;
    game.StartFight(CVantrokView::kModeTwoPlayers, c.fighter1, c.fighter2);
    game.window.Tick();
    const CRect name1 = probe::ColourBounds(game.window, CRect(100, 30, 400, 70), probe::kGreen);
    const CRect name2 = probe::ColourBounds(game.window, CRect(400, 30, 750, 70), probe::kGreen);
    // A glyph may leave a few blank columns at its left, so up to three pixels are allowed.
    EXPECT_GE(name1.left, 152);
    EXPECT_LE(name1.left, 155);
    EXPECT_GE(name1.top, 45);
    EXPECT_LE(name1.bottom, 45 + 18);
    EXPECT_GE(name1.Height(), 10);  // an 18-pixel cell
    if (c.nameX2 < 0) {
      EXPECT_TRUE(name2.IsRectEmpty());
      // An empty rectangle has no edges worth comparing.
      continue;
    }
    EXPECT_GE(name2.left, c.nameX2);
    EXPECT_LE(name2.left, c.nameX2 + 3);
    EXPECT_LE(name2.right, 600);  // clear of the portrait
    EXPECT_EQ(name2.top, name1.top);
  }
}

TEST(Hud, PortraitsReadScaledAndSeeThrough) {
  constexpr std::uint32_t kVelmora = 0x3050A0;
  constexpr std::uint32_t kZantho = 0xA05030;
  struct Case {
    const char* fighter1;
    const char* fighter2;
    std::uint32_t colour1;
    std::uint32_t colour2;
  };
  const Case cases[] = {{"Velmora", "Zantho", kVelmora, kZantho},
                        {"Zantho", "Zantho", kZantho, kZantho},
                        {"Velmora", "Velmora", kVelmora, kVelmora}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fighter1 << " and " << c.fighter2);
    probe::Game game;
    // Left half coloured, right half see-through; sizes other than 50 x 50
    // are scaled on reading.
    testbmp::Write(game.dir.Prepare("images/Velmora/头像.bmp"),
                   testbmp::Make(40, 40, [](int x, int) { return x < 20 ? kVelmora : probe::kGreen; }));
    // Half of 64 columns and half of 40 both become 25 of the 50 drawn, so the same offsets can be
    // checked for either picture.
    testbmp::Write(game.dir.Prepare("images/Zantho/头像.bmp"),
                   testbmp::Make(64, 64, [](int x, int) { return x < 32 ? kZantho : probe::kGreen; }));
    game.StartFight(CVantrokView::kModeTwoPlayers, c.fighter1, c.fighter2);
    game.window.Tick();
    for (auto [left, colour] : {std::pair(100, c.colour1), std::pair(600, c.colour2)}) {
      EXPECT_EQ(game.window.PixelAt(left, 45), colour);
      // Row 94 is the last of the 50 that start at 45, and column 20 is still in the coloured
      // half.
      EXPECT_EQ(game.window.PixelAt(left + 20, 94), colour);
      EXPECT_EQ(game.window.PixelAt(left + 30, 70), kBlack);  // see-through
      EXPECT_EQ(game.window.PixelAt(left + 49, 94), kBlack);
      EXPECT_EQ(game.window.PixelAt(left, 95), kBlack);  // 50 rows, no more
      EXPECT_EQ(game.window.PixelAt(left - 1, 45), kBlack);
    }
  }
}

TEST(Hud, PortraitsAreReadWhenAFightBeginsNotEveryFrame) {
  constexpr std::uint32_t kBefore = 0x3050A0;
  constexpr std::uint32_t kAfter = 0x20A040;
  probe::Game game;
  const std::string file = game.dir.Prepare("images/Velmora/头像.bmp");
  testbmp::Write(file, testbmp::Make(40, 40, [](int, int) { return kBefore; }));
  game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Velmora");
  game.window.Tick();
  ASSERT_EQ(game.window.PixelAt(100, 45), kBefore);

  // Changed during the fight (another size, so no cache takes it for the
  // same file): the frames keep what the fight began with.
  testbmp::Write(file, testbmp::Make(60, 60, [](int, int) { return kAfter; }));
  game.window.Ticks(3);
  EXPECT_EQ(game.window.PixelAt(100, 45), kBefore);
  EXPECT_EQ(game.window.PixelAt(600, 45), kBefore);

  // The next fight reads the file again.
  game.NewFight(CVantrokView::kModeTwoPlayers);
  game.window.Tick();
  EXPECT_EQ(game.window.PixelAt(100, 45), kAfter);
  EXPECT_EQ(game.window.PixelAt(600, 45), kAfter);
}

TEST(GameOverOverlay, BannerAndBlinkingPromptOnlyOnTheGameOverScreen) {
  constexpr std::uint32_t kBanner = 0x2266AA;
  probe::Game game;
  testbmp::Write(game.dir.Prepare("images/背景/GameOver.bmp"),
                 testbmp::Make(300, 152, [](int x, int) { return x < 20 ? probe::kGreen : kBanner; }));
  game.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");

  // During the fight: no banner, no prompt, and no colour drawn for it.
  std::srand(21);
  const int firstValue = std::rand();
  // Seeding again after peeking at the first value means that the tick must leave that value
  // unused for the next check to pass.
  std::srand(21);
  game.window.Tick();
  EXPECT_EQ(std::rand(), firstValue);
  EXPECT_EQ(game.window.PixelAt(375, 226), kBlack);
  EXPECT_EQ(probe::CountColour(game.window, kPrompt, kBlack), kPrompt.Width() * kPrompt.Height());

  // On the game-over screen every frame draws the prompt in the next three
  // values of the generator: red, green, blue.
  std::srand(21);
  std::vector<std::uint32_t> colours;
  for (int frame = 0; frame < 4; ++frame) {
    // Three separate statements fix the order of the draws. Within a single expression the
    // compiler could call rand in any order.
    const int r = std::rand() % 256;
    const int g = std::rand() % 256;
    const int b = std::rand() % 256;
    colours.push_back(static_cast<std::uint32_t>((r << 16) | (g << 8) | b));
  }
  // The value after the twelve used by four frames, kept to check at the end that no frame drew
  // more or fewer than three.
  const int afterwards = std::rand();

  // Esc ends the fight with the next tick, whose frame is the first over.
  game.window.KeyDown(VK_ESCAPE);
  // Seeded after the key and before the tick, so the first game-over frame begins with the first
  // predicted value.
  std::srand(21);
  for (std::size_t frame = 0; frame < colours.size(); ++frame) {
    SCOPED_TRACE(testing::Message() << "frame " << frame);
    game.window.Tick();
    EXPECT_EQ(game.window.PixelAt(375, 226), kBanner);
    EXPECT_EQ(game.window.PixelAt(230, 226), kBlack);  // the banner's see-through part
    const CRect prompt = probe::ColourBounds(game.window, kPrompt, colours[frame]);
    EXPECT_GE(prompt.left, 110);
    EXPECT_LE(prompt.left, 116);  // the first glyph, a Chinese one, is there
    EXPECT_GE(prompt.top, 312);
    EXPECT_LE(prompt.bottom, 312 + 30);
    EXPECT_GT(prompt.Width(), 150);
    if (frame > 0) {
      // Two equal colours in a row would make the next check fail on the new prompt itself.
      ASSERT_NE(colours[frame], colours[frame - 1]);
      // The old colour must be gone entirely, so the prompt is redrawn on a clean background and
      // not over the last one.
      EXPECT_EQ(probe::CountColour(game.window, kPrompt, colours[frame - 1]), 0);
    }
  }
  EXPECT_EQ(std::rand(), afterwards);
}

}  // namespace
