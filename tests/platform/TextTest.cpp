#include "platform/Text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t kBackground = 0x00204080;
constexpr std::uint32_t kInk = 0x00C81E64;

FontSpec Arial(int height) {
  FontSpec f;
  f.height = height;
  f.weight = FW_MEDIUM;
  f.face = "Arial";
  return f;
}

std::shared_ptr<Surface> Canvas(int w, int h, std::uint32_t fill = kBackground) {
  auto s = Surface::Create(w, h, fill);
  EXPECT_TRUE(s);
  return s;
}

void Draw(Surface& s, int x, int y, std::string_view text, const FontSpec& f,
          std::uint32_t rgb = kInk) {
  DrawText(s, x, y, text, f, rgb, s.Bounds());
}

// Bounding box and amount of the pixels that differ from the background.
struct Ink {
  int count = 0;
  CRect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
};

Ink InkOf(const Surface& s, std::uint32_t background = kBackground) {
  Ink ink;
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < s.Width(); ++x) {
      if (s.At(x, y) == background) continue;
      ++ink.count;
      ink.box = CRect(std::min(ink.box.left, x), std::min(ink.box.top, y),
                      std::max(ink.box.right, x + 1), std::max(ink.box.bottom, y + 1));
    }
  }
  return ink;
}

bool SamePixels(const Surface& a, const Surface& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (a.At(x, y) != b.At(x, y)) return false;
    }
  }
  return true;
}

// The texts the game draws, at the sizes it draws them: the HUD names and
// prompt, the menu entries and titles, the pick-screen names.
struct Sample {
  const char* text;
  int height;
};
void PrintTo(const Sample& s, std::ostream* os) { *os << '"' << s.text << "\" at " << s.height; }
const Sample kGameTexts[] = {
    {"Velmora", 18},   {"Zantho", 18},   {"Velmora", 30},   {"按任意键继续...", 30},
    {"单人对战", 50},  {"双人对战", 50}, {"电脑演示", 50},  {"P1角色选择", 50},
    {"P2角色选择", 50}, {"Game Over!!!", 30},
};

class GameTexts : public testing::TestWithParam<Sample> {};

// Every glyph stays inside the character cell whose top-left is the origin,
// Latin and Chinese alike, and the ink spans about the measured width.
TEST_P(GameTexts, InkStaysInsideTheCell) {
  const Sample& t = GetParam();
  auto s = Canvas(400, 120);
  const int x = 20, y = 30;
  Draw(*s, x, y, t.text, Arial(t.height));
  const Ink ink = InkOf(*s);
  ASSERT_GT(ink.count, 0) << t.text;
  EXPECT_GE(ink.box.top, y) << t.text;
  EXPECT_LE(ink.box.bottom, y + t.height) << t.text;

  const CSize size = MeasureText(t.text, Arial(t.height));
  EXPECT_EQ(size.cy, t.height);
  EXPECT_GE(ink.box.left, x - 2) << t.text;
  EXPECT_LE(ink.box.right, x + size.cx + 2) << t.text;
  EXPECT_GE(ink.box.right, x + size.cx - t.height / 3) << t.text;
}

INSTANTIATE_TEST_SUITE_P(Text, GameTexts, testing::ValuesIn(kGameTexts));

// The baseline sits at the face's Windows ascent, scaled to the cell and
// rounded: the flat foot of an "H" ends on the row just above it. "Arial"
// comes with Arial's metrics (ascent 1854, descent 434 of a 2048 em).
TEST(Text, BaselineSitsAtTheScaledAscent) {
  struct Case {
    int height;
    int ascent;
    int cell;
  };
  const Case cases[] = {
      {18, 15, 18}, {30, 24, 30}, {50, 41, 50}, {-100, 91, 112}, {-30, 27, 33},
  };
  for (const Case& c : cases) {
    auto s = Canvas(100, 150);
    Draw(*s, 10, 7, "H", Arial(c.height));
    const Ink ink = InkOf(*s);
    EXPECT_EQ(ink.box.bottom, 7 + c.ascent) << c.height;
    EXPECT_EQ(MeasureText("H", Arial(c.height)).cy, c.cell) << c.height;
  }
}

TEST(Text, FullyCoveredPixelsTakeTheTextColourAndEdgesBlendWithWhatIsThere) {
  const std::uint32_t backgrounds[] = {0x00000000, 0x00FFFFFF};
  std::shared_ptr<Surface> drawn[2];
  for (int i = 0; i < 2; ++i) {
    drawn[i] = Canvas(200, 70, backgrounds[i]);
    Draw(*drawn[i], 5, 5, "Velmora", Arial(50), kInk | 0xFF000000);
  }
  int solid = 0, blended = 0, differing = 0;
  for (int y = 0; y < 70; ++y) {
    for (int x = 0; x < 200; ++x) {
      const std::uint32_t a = drawn[0]->At(x, y), b = drawn[1]->At(x, y);
      // Each channel lies between the background's and the text colour's.
      for (int shift : {0, 8, 16}) {
        const std::uint32_t c = (kInk >> shift) & 0xFF;
        EXPECT_LE((a >> shift) & 0xFF, c);
        EXPECT_GE((b >> shift) & 0xFF, c);
      }
      EXPECT_EQ(a >> 24, 0u);
      if (a == kInk) {
        ++solid;
        EXPECT_EQ(b, kInk);  // full coverage hides the background completely
      } else if (a != 0) {
        ++blended;
      }
      if (a != b && a != 0 && b != 0x00FFFFFF) ++differing;
    }
  }
  EXPECT_GT(solid, 100);
  EXPECT_GT(blended, 20);
  EXPECT_GT(differing, 20);  // edge pixels show through: anti-aliased over the background
}

TEST(Text, DistinctChineseCharactersComeFromARealFaceNotMissingBoxes) {
  // If the fallback failed every character would be the same missing box.
  auto a = Canvas(60, 60), b = Canvas(60, 60), c = Canvas(60, 60);
  Draw(*a, 2, 2, "单", Arial(50));
  Draw(*b, 2, 2, "人", Arial(50));
  Draw(*c, 2, 2, "按", Arial(50));
  EXPECT_GT(InkOf(*a).count, 0);
  EXPECT_FALSE(SamePixels(*a, *b));
  EXPECT_FALSE(SamePixels(*a, *c));
  EXPECT_FALSE(SamePixels(*b, *c));
}

TEST(Text, ChineseComesFromAFaceForSimplifiedChineseAndLatinFromTheFaceAskedFor) {
  // Characters whose Japanese forms differ from the Chinese ones.
  for (const char32_t cp : {U'单', U'对', U'战', U'骨', U'说', U'键'}) {
    for (const char* family : {"Arial", ""}) {
      FontSpec font = Arial(50);
      font.face = family;
      const TextFace face = FaceForCharacter(cp, font);
      SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(cp) << " in '"
                                      << family << "': " << face.family << " " << face.file);
      EXPECT_TRUE(face.hasChar);
      EXPECT_TRUE(face.forTextLanguage);
    }
  }
  const TextFace latin = FaceForCharacter(U'A', Arial(50));
  EXPECT_TRUE(latin.hasChar);
  EXPECT_EQ(latin.family, "Liberation Sans") << latin.file;
}

TEST(Text, ChineseIsDrawnAtTheSameEmSizeAndOnTheSameLineAsLatin) {
  // Liberation Sans (what "Arial" resolves to) has a cell of 2288/2048 em.
  const double em = 50 * 2048.0 / 2288.0;
  const CSize size = MeasureText("单人对战", Arial(50));
  EXPECT_NEAR(size.cx, 4 * em, 0.1 * 4 * em);
  EXPECT_EQ(size.cy, 50);

  // The Latin part of mixed text is exactly what it is on its own.
  auto mixed = Canvas(400, 70), latin = Canvas(400, 70);
  Draw(*mixed, 10, 5, "P1角色选择", Arial(50));
  Draw(*latin, 10, 5, "P1", Arial(50));
  const int latinRight = 10 + MeasureText("P1", Arial(50)).cx;
  for (int y = 0; y < 70; ++y) {
    for (int x = 0; x < latinRight - 2; ++x) ASSERT_EQ(mixed->At(x, y), latin->At(x, y));
  }
  // The Chinese glyphs sit on the same baseline: their ink reaches about as
  // low as the Latin (a little below the baseline at most).
  const Ink latinInk = InkOf(*latin);
  const Ink allInk = InkOf(*mixed);
  EXPECT_GE(allInk.box.bottom, latinInk.box.bottom);
  EXPECT_LE(allInk.box.bottom, latinInk.box.bottom + 50 / 5);
}

TEST(Text, MeasureTextGrowsWithTheTextAndReportsTheCell) {
  const FontSpec f = Arial(18);
  const int one = MeasureText("V", f).cx;
  const int three = MeasureText("Vel", f).cx;
  const int all = MeasureText("Velmora", f).cx;
  EXPECT_GT(one, 0);
  EXPECT_LT(one, three);
  EXPECT_LT(three, all);
  EXPECT_LT(MeasureText("Velmora", Arial(18)).cx, MeasureText("Velmora", Arial(30)).cx);

  EXPECT_EQ(MeasureText("", f), CSize(0, 18));
  for (int h : {1, 7, 18, 30, 50, 100}) EXPECT_EQ(MeasureText("Zantho", Arial(h)).cy, h) << h;

  // A negative height is the em size: the cell is larger than it.
  const CSize em = MeasureText("Zantho", Arial(-30));
  EXPECT_GT(em.cy, 30);
  EXPECT_LT(em.cy, 40);
  // Zero asks for an ordinary size.
  const CSize def = MeasureText("Zantho", Arial(0));
  EXPECT_GE(def.cy, 10);
  EXPECT_LE(def.cy, 30);
}

TEST(Text, WeightItalicAndWidthChooseTheLook) {
  auto drawWith = [](const FontSpec& f) {
    auto s = Canvas(260, 60);
    Draw(*s, 5, 5, "Velmora", f);
    return s;
  };
  FontSpec regular = Arial(40);
  regular.weight = FW_NORMAL;
  FontSpec medium = Arial(40);  // no medium face exists: the regular one serves
  FontSpec bold = Arial(40);
  bold.weight = FW_BOLD;
  FontSpec italic = Arial(40);
  italic.italic = true;

  auto r = drawWith(regular), m = drawWith(medium), b = drawWith(bold), i = drawWith(italic);
  EXPECT_TRUE(SamePixels(*r, *m));
  EXPECT_GT(InkOf(*b).count, InkOf(*r).count * 11 / 10);
  EXPECT_FALSE(SamePixels(*r, *i));
  EXPECT_EQ(MeasureText("Velmora", bold).cy, 40);

  // The width is the average character width: it stretches text sideways
  // and leaves the cell height alone.
  FontSpec narrow = Arial(40), wide = Arial(40);
  narrow.width = 8;
  wide.width = 40;
  const CSize n = MeasureText("Velmora", narrow), d = MeasureText("Velmora", Arial(40)),
              w = MeasureText("Velmora", wide);
  EXPECT_LT(n.cx, d.cx);
  EXPECT_GT(w.cx, d.cx * 3 / 2);
  EXPECT_EQ(n.cy, 40);
  EXPECT_EQ(w.cy, 40);
}

TEST(Text, UnderlineAndStrikeOutAreSolidLinesAcrossTheText) {
  const int x = 10, y = 10, h = 30;
  const int width = MeasureText("Velmora", Arial(h)).cx;
  // A row in [from, to) painted solid from x to x + width, that the plain text
  // does not fill.
  auto solidRow = [&](const Surface& s, const Surface& plain, int from, int to) {
    for (int row = from; row < to; ++row) {
      bool solid = true, plainSolid = true;
      for (int col = x; col < x + width; ++col) {
        solid = solid && s.At(col, row) == kInk;
        plainSolid = plainSolid && plain.At(col, row) == kInk;
      }
      if (solid && !plainSolid && s.At(x - 1, row) == kBackground &&
          s.At(x + width, row) == kBackground) {
        return true;
      }
    }
    return false;
  };
  auto plain = Canvas(300, 60), under = Canvas(300, 60), strike = Canvas(300, 60);
  FontSpec u = Arial(h), k = Arial(h);
  u.underline = true;
  k.strikeOut = true;
  Draw(*plain, x, y, "Velmora", Arial(h));
  Draw(*under, x, y, "Velmora", u);
  Draw(*strike, x, y, "Velmora", k);
  const int baseline = y + h * 1854 / 2288;  // Liberation Sans' ascent share of the cell
  EXPECT_TRUE(solidRow(*under, *plain, baseline - 1, y + h));
  EXPECT_FALSE(solidRow(*under, *plain, y, baseline - 1));
  EXPECT_TRUE(solidRow(*strike, *plain, y + 2, baseline - 2));
  EXPECT_FALSE(solidRow(*strike, *plain, baseline, y + h));
  EXPECT_LE(InkOf(*under).box.bottom, y + h);
}

// Clipping: a drawing with a clip rectangle, or partly off the surface, is
// exactly the window of the same drawing made on a large surface.
struct ClipCase {
  const char* name;
  int x, y;
  CRect clip;
};
void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }
const CRect kWhole(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
const ClipCase kClipCases[] = {
    {"off the left edge", -25, 5, kWhole},
    {"off the right edge", 25, 5, kWhole},
    {"off the top edge", 2, -15, kWhole},
    {"off the bottom edge", 2, 20, kWhole},
    {"off the top-left corner", -30, -12, kWhole},
    {"clip inside", -5, 0, CRect(10, 5, 30, 25)},
    {"clip one pixel wide", 0, 2, CRect(12, 0, 13, 40)},
    {"clip hanging off the top-left", 0, 0, CRect(-100, -100, 20, 15)},
    {"clip hanging off the bottom-right", 5, 5, CRect(30, 20, 1000, 1000)},
    {"empty clip", 0, 0, CRect(5, 5, 5, 30)},
    {"inverted clip", 0, 0, CRect(30, 30, 10, 10)},
    {"clip beside the surface", 0, 0, CRect(60, 0, 90, 40)},
};

class Clipping : public testing::TestWithParam<ClipCase> {};

TEST_P(Clipping, MatchesTheUnclippedDrawingInsideAndLeavesTheRestAlone) {
  const ClipCase& c = GetParam();
  constexpr int kW = 50, kH = 35, kOffset = 100;
  const FontSpec f = Arial(30);

  auto reference = Canvas(kW + 2 * kOffset, kH + 2 * kOffset);
  Draw(*reference, c.x + kOffset, c.y + kOffset, "Velmora", f);
  auto s = Canvas(kW, kH);
  DrawText(*s, c.x, c.y, "Velmora", f, kInk, c.clip);

  const CRect visible = c.clip.Intersect(s->Bounds());
  int inked = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const std::uint32_t want =
          visible.PtInRect(CPoint(x, y)) ? reference->At(x + kOffset, y + kOffset) : kBackground;
      ASSERT_EQ(s->At(x, y), want) << c.name << " at " << x << "," << y;
      inked += s->At(x, y) != kBackground;
    }
  }
  if (!visible.IsRectEmpty()) {
    EXPECT_GT(inked, 0) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Text, Clipping, testing::ValuesIn(kClipCases),
                         [](const testing::TestParamInfo<ClipCase>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n) {
                             if (ch == ' ' || ch == '-') ch = '_';
                           }
                           return n;
                         });

TEST(Text, OnePixelSurfaceShowsEachPixelOfTheTextAsItPassesOver) {
  // Slide the text across a single pixel: every position shows exactly the
  // pixel the full drawing has there.
  const FontSpec f = Arial(18);
  auto reference = Canvas(120, 30);
  Draw(*reference, 0, 0, "Velmora", f);
  int inked = 0;
  for (int dy = 0; dy < 30; ++dy) {
    for (int dx = -2; dx < 120; ++dx) {
      auto dot = Canvas(1, 1);
      Draw(*dot, -dx, -dy, "Velmora", f);
      const std::uint32_t want = dx >= 0 && dx < 120 ? reference->At(dx, dy) : kBackground;
      ASSERT_EQ(dot->At(0, 0), want) << dx << "," << dy;
      inked += want != kBackground;
    }
  }
  EXPECT_GT(inked, 0);
}

TEST(Text, FarAwayOriginsDrawNothingAndDoNotCrash) {
  const CPoint origins[] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, 0},
                            {0, INT_MIN},       {INT_MAX, 0},       {0, INT_MAX},
                            {INT_MAX - 3, 5},   {-1000000000, 5},   {5, -1000000000}};
  for (const CPoint& p : origins) {
    auto s = Canvas(64, 48);
    for (const char* text : {"Velmora", "按任意键继续..."}) {
      DrawText(*s, p.x, p.y, text, Arial(30), kInk, kWhole);
      FontSpec lined = Arial(30);
      lined.underline = lined.strikeOut = true;
      DrawText(*s, p.x, p.y, text, lined, kInk, kWhole);
    }
    EXPECT_EQ(InkOf(*s).count, 0) << p.x << "," << p.y;
  }
}

TEST(Text, OddInputIsHarmless) {
  const std::string_view broken[] = {
      "\xFF",              // not a lead byte
      "\xC3",              // cut short
      "abc\xE4\xB8",       // cut short at the end
      "\xE4\xB8",          // nothing but a cut-short character
      "\x80\x80\x80",      // stray continuation bytes
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\xC0\xAF",          // overlong
      std::string_view("a\0b", 3),
      "\t\r\n",
  };
  for (std::string_view text : broken) {
    auto s = Canvas(200, 40);
    Draw(*s, 5, 5, text, Arial(18));
    const Ink ink = InkOf(*s);
    if (ink.count > 0) {
      EXPECT_GE(ink.box.top, 5);
      EXPECT_LE(ink.box.bottom, 5 + 18);
    }
    MeasureText(text, Arial(18));
  }
  // A bad byte takes a place of its own and the rest is still drawn.
  const std::string badThenGood = std::string("\xFF") + "abc";
  EXPECT_GT(MeasureText(badThenGood, Arial(18)).cx, MeasureText("abc", Arial(18)).cx);

  // Empty text draws nothing.
  auto s = Canvas(50, 30);
  Draw(*s, 0, 0, "", Arial(18));
  EXPECT_EQ(InkOf(*s).count, 0);

  // Silly sizes and names are clamped or ignored, never a crash.
  for (int h : {INT_MIN, -5000, -1, 1, 5000, INT_MAX}) {
    FontSpec f = Arial(h);
    f.width = h;
    f.weight = h;
    auto big = Canvas(64, 64);
    Draw(*big, 0, 0, "Vel", f);
    const CSize size = MeasureText("Vel", f);
    EXPECT_GT(size.cy, 0) << h;
    EXPECT_LE(size.cy, 2048) << h;
  }
  FontSpec odd = Arial(18);
  odd.face = std::string("No Such\xFF Family\0tail", 20);
  auto t = Canvas(100, 30);
  Draw(*t, 0, 0, "Zantho", odd);
  EXPECT_GT(InkOf(*t).count, 0);  // some face stands in for a family that does not exist
}

TEST(Text, TwoThreadsDrawingAtOnceGetWhatOneThreadGets) {
  // Sizes no other test uses, so both threads fill the caches at once.
  const Sample texts[] = {{"Velmora", 19}, {"按任意键继续...", 31}, {"P2角色选择", 47},
                          {"Zantho", 23},  {"电脑演示", 37}};
  constexpr std::size_t kTexts = std::size(texts);
  struct Result {
    std::vector<std::shared_ptr<Surface>> first = std::vector<std::shared_ptr<Surface>>(kTexts * 2);
    bool steady = true;  // every later round drew what the first did
  };
  auto worker = [&](std::size_t first, Result* out) {
    for (int round = 0; round < 40; ++round) {
      for (std::size_t n = 0; n < kTexts; ++n) {
        const std::size_t k = (first + n) % kTexts;
        FontSpec f = Arial(texts[k].height);
        f.italic = round % 2 == 1;  // half the rounds ask for another face
        auto s = Canvas(400, 60);
        Draw(*s, 3, 3, texts[k].text, f);
        std::shared_ptr<Surface>& kept = out->first[k * 2 + (round % 2)];
        if (!kept) {
          kept = s;
        } else if (!SamePixels(*s, *kept)) {
          out->steady = false;
        }
      }
    }
  };
  Result fromA, fromB;
  std::thread a(worker, 0, &fromA), b(worker, 2, &fromB);
  a.join();
  b.join();
  EXPECT_TRUE(fromA.steady);
  EXPECT_TRUE(fromB.steady);
  for (std::size_t k = 0; k < kTexts * 2; ++k) {
    FontSpec f = Arial(texts[k / 2].height);
    f.italic = k % 2 == 1;
    auto reference = Canvas(400, 60);
    Draw(*reference, 3, 3, texts[k / 2].text, f);
    EXPECT_TRUE(SamePixels(*fromA.first[k], *reference)) << texts[k / 2].text;
    EXPECT_TRUE(SamePixels(*fromB.first[k], *reference)) << texts[k / 2].text;
  }
}

TEST(TextDeathTest, WithoutAnyFontNothingIsDrawnAndNothingCrashes) {
  // A fresh process whose fontconfig knows no font at all.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string config = testing::TempDir() + "vantrok_no_fonts.conf";
  std::FILE* file = std::fopen(config.c_str(), "w");
  ASSERT_TRUE(file);
  std::fputs("<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n", file);
  std::fclose(file);
  EXPECT_EXIT(
      {
        setenv("FONTCONFIG_FILE", config.c_str(), 1);
        auto s = Surface::Create(100, 40, kBackground);
        DrawText(*s, 5, 5, "Velmora 按任意键继续...", Arial(30), kInk, s->Bounds());
        const CSize size = MeasureText("Velmora", Arial(30));
        std::exit(InkOf(*s).count == 0 && size == CSize(0, 30) ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  std::remove(config.c_str());
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace

namespace {

// A background of every kind of pixel, top byte included.
std::shared_ptr<Surface> Noise(int width, int height, std::uint32_t seed) {
  auto s = Surface::Create(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      s->Row(y)[x] = seed;
    }
  }
  return s;
}

std::uint32_t Channel(std::uint32_t d, std::uint32_t c, std::uint32_t a, int shift) {
  const std::uint32_t t = ((c >> shift) & 0xFF) * a + ((d >> shift) & 0xFF) * (255 - a) + 128;
  return ((t + (t >> 8)) >> 8) << shift;
}

TEST(TextMask, DrawnAsTheReferenceMixOfItsCoverageToTheBit) {
  // Sizes and texts whose rows run through the eight- and four-pixel paths
  // and their tails; the background keeps a top byte the text must clear
  // where it draws and keep where it does not.
  struct Case {
    const char* text;
    int height;
    int weight;
  };
  for (const Case& c : {Case{"Velmora 胜", 40, FW_BOLD}, Case{"K.O.", 46, FW_BOLD}, Case{"按任意键继续...", 30, FW_MEDIUM},
                        Case{"Ping 410 ms", 13, FW_NORMAL}, Case{"i", 9, FW_NORMAL}}) {
    SCOPED_TRACE(c.text);
    FontSpec font;
    font.height = c.height;
    font.weight = c.weight;
    font.face = "Arial";
    const TextMask mask = MaskText(c.text, font);
    ASSERT_GT(mask.width, 0);
    EXPECT_EQ(mask.size, MeasureText(c.text, font));
    const std::uint32_t colour = 0x3A9FE1;
    auto drawn = Noise(400, 120, 7);
    const auto before = Noise(400, 120, 7);
    DrawTextMask(*drawn, 11, 13, mask, colour, drawn->Bounds());
    int partial = 0;
    for (int y = 0; y < 120; ++y) {
      for (int x = 0; x < 400; ++x) {
        const int mx = x - 11 - mask.left, my = y - 13 - mask.top;
        const bool inside = mx >= 0 && my >= 0 && mx < mask.width && my < mask.height;
        const std::uint32_t a = inside ? mask.coverage[static_cast<std::size_t>(my) * mask.width + mx] : 0;
        const std::uint32_t d = before->At(x, y);
        std::uint32_t want = d;
        if (a == 255) want = colour;
        else if (a > 0) want = Channel(d, colour, a, 16) | Channel(d, colour, a, 8) | Channel(d, colour, a, 0);
        partial += a > 0 && a < 255;
        ASSERT_EQ(drawn->At(x, y), want) << "at " << x << "," << y << ", coverage " << a;
      }
    }
    EXPECT_GT(partial, 0) << "anti-aliased edges";
  }
}

TEST(TextMask, LooksAsDrawTextDoesAndIsClipped) {
  FontSpec font;
  font.height = 40;
  font.weight = FW_BOLD;
  font.face = "Arial";
  for (const char* text : {"电脑 胜", "Player 1", "平局"}) {
    SCOPED_TRACE(text);
    auto direct = Noise(300, 80, 3);
    auto masked = Noise(300, 80, 3);
    DrawText(*direct, 5, 9, text, font, 0xFFDC00, direct->Bounds());
    DrawTextMask(*masked, 5, 9, MaskText(text, font), 0xFFDC00, masked->Bounds());
    int differ = 0;
    for (int y = 0; y < 80; ++y) {
      for (int x = 0; x < 300; ++x) differ += direct->At(x, y) != masked->At(x, y);
    }
    EXPECT_EQ(differ, 0);  // glyphs that do not overlap: the same picture
  }
  // Nothing outside the clip, nor off the surface.
  auto s = Surface::Create(60, 40, 0x123456);
  const TextMask mask = MaskText("平局", font);
  DrawTextMask(*s, -20, -10, mask, 0xFFFFFF, CRect(0, 0, 30, 40));
  for (int y = 0; y < 40; ++y) {
    for (int x = 30; x < 60; ++x) ASSERT_EQ(s->At(x, y), 0x123456u) << x << "," << y;
  }
  EXPECT_EQ(MaskText("", font).width, 0);
}

}  // namespace
