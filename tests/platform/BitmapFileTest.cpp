#include <gtest/gtest.h>
#include <iconv.h>

#include <filesystem>
#include <string>

#include "platform/ImageFile.h"
#include "support/BmpWriter.h"
#include "support/TempDir.h"

namespace {

using testbmp::Format;

// Four colours in a pattern that tells rows and columns apart. Pure green is
// among them: the colour key must come through every format unchanged.
testbmp::Picture Pattern(int w, int h) {
  return testbmp::Make(w, h, [](int x, int y) -> std::uint32_t {
    static const std::uint32_t colours[4] = {0x00FF00, 0xFF0000, 0x0000FF, 0xFFFFFF};
    return colours[(x / 3 + y) % 4];
  });
}

void ExpectSamePixels(const Surface& s, const testbmp::Picture& p) {
  ASSERT_EQ(s.Width(), p.width);
  ASSERT_EQ(s.Height(), p.height);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      ASSERT_EQ(s.At(x, y), p.At(x, y)) << "at " << x << "," << y;
    }
  }
}

struct FormatCase {
  const char* name;
  Format format;
  bool topDown;
};

class BitmapFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(BitmapFormats, ReadsEveryPixelInPlace) {
  testdir::ScratchDir dir;
  // 2 colours fit a 1-bit palette; the others get all four. Width 13 makes
  // every row need padding.
  const FormatCase c = GetParam();
  testbmp::Picture picture = Pattern(13, 5);
  if (c.format == Format::Bits1) {
    for (auto& px : picture.pixels) px = (px == 0x00FF00 || px == 0x0000FF) ? 0x00FF00 : 0xFF0000;
  }
  testbmp::Write("p.bmp", picture, c.format, c.topDown);
  auto surface = LoadBitmapFile("p.bmp");
  ASSERT_TRUE(surface) << c.name;
  ExpectSamePixels(*surface, picture);
}

INSTANTIATE_TEST_SUITE_P(
    AllFormats, BitmapFormats,
    ::testing::Values(FormatCase{"1bit", Format::Bits1, false},
                      FormatCase{"4bit", Format::Bits4, false},
                      FormatCase{"8bit", Format::Bits8, false},
                      FormatCase{"16bit", Format::Bits16, false},
                      FormatCase{"24bit", Format::Bits24, false},
                      FormatCase{"32bit", Format::Bits32, false},
                      FormatCase{"rle4", Format::Rle4, false},
                      FormatCase{"rle8", Format::Rle8, false},
                      FormatCase{"24bitTopDown", Format::Bits24, true},
                      FormatCase{"8bitTopDown", Format::Bits8, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BitmapFile, StretchesToTheAskedSizeKeepingTheColourKeyExact) {
  testdir::ScratchDir dir;
  const auto picture = Pattern(30, 20);
  testbmp::Write("p.bmp", picture);
  auto stretched = LoadBitmapFile("p.bmp", 50, 50);
  ASSERT_TRUE(stretched);
  EXPECT_EQ(stretched->Width(), 50);
  EXPECT_EQ(stretched->Height(), 50);
  // Nearest pixel: every output pixel is one of the picture's own colours.
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 50; ++x) {
      const std::uint32_t c = stretched->At(x, y);
      ASSERT_TRUE(c == 0x00FF00 || c == 0xFF0000 || c == 0x0000FF || c == 0xFFFFFF) << std::hex << c;
    }
  }
  EXPECT_EQ(stretched->At(0, 0), picture.At(0, 0));
  EXPECT_EQ(stretched->At(49, 49), picture.At(29, 19));
  // Zero for either size keeps the picture's own.
  auto own = LoadBitmapFile("p.bmp", 0, 50);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->Width(), 30);
}

TEST(BitmapFile, APictureReadAgainIsTheFileAsItIsNowAndTheCallersOwn) {
  // Pictures read every frame (the portraits) come from a cache of decoded
  // files: a file changed, replaced or removed since must not show the old
  // picture, and a caller drawing on its picture must not change the next.
  testdir::ScratchDir dir;
  const auto first = Pattern(30, 20);
  testbmp::Write("p.bmp", first);
  auto a = LoadBitmapFile("p.bmp", 40, 40);
  ASSERT_TRUE(a);
  a->Row(0)[0] = 0x123456;
  auto b = LoadBitmapFile("p.bmp", 40, 40);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->At(0, 0), first.At(0, 0));
  EXPECT_EQ(LoadBitmapFile("p.bmp")->Width(), 30);  // its own size is another picture

  testbmp::Picture second = first;
  for (auto& c : second.pixels) c = c == 0xFF0000 ? 0x0000FF : c;
  testbmp::Write("p.bmp", second);  // the same size, rewritten in place
  auto c = LoadBitmapFile("p.bmp", 40, 40);
  ASSERT_TRUE(c);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) ASSERT_NE(c->At(x, y), 0xFF0000u) << x << "," << y;
  }
  std::filesystem::remove("p.bmp");
  EXPECT_FALSE(LoadBitmapFile("p.bmp", 40, 40));
}

TEST(BitmapFile, BadFilesGiveNoPicture) {
  testdir::ScratchDir dir;
  EXPECT_FALSE(LoadBitmapFile("missing.bmp"));
  EXPECT_FALSE(LoadBitmapFile("images\\nowhere\\x.bmp"));

  testbmp::WriteFile("empty.bmp", {});
  EXPECT_FALSE(LoadBitmapFile("empty.bmp"));

  testbmp::WriteFile("text.bmp", {'h', 'e', 'l', 'l', 'o'});
  EXPECT_FALSE(LoadBitmapFile("text.bmp"));

  // A header promising 100000 x 100000 pixels is refused before anything is
  // allocated for it.
  auto huge = testbmp::Encode(Pattern(4, 4), Format::Bits24);
  const std::uint32_t side = 100000;
  for (int i = 0; i < 4; ++i) {
    huge[18 + i] = static_cast<std::uint8_t>(side >> (8 * i));
    huge[22 + i] = static_cast<std::uint8_t>(side >> (8 * i));
  }
  testbmp::WriteFile("huge.bmp", huge);
  EXPECT_FALSE(LoadBitmapFile("huge.bmp"));

  // Cut off in the middle of the pixel data.
  auto cut = testbmp::Encode(Pattern(40, 40), Format::Bits24);
  cut.resize(cut.size() / 2);
  testbmp::WriteFile("cut.bmp", cut);
  auto partial = LoadBitmapFile("cut.bmp");  // no picture, or one of the right size
  if (partial) {
    EXPECT_EQ(partial->Width(), 40);
  }

  // A folder where a file is expected.
  dir.Prepare("folder.bmp/x");
  EXPECT_FALSE(LoadBitmapFile("folder.bmp"));
}

// A tiny RLE8 file whose header claims width x height: one run, then the
// end of the bitmap. Decoding it still costs the whole claimed size.
std::vector<std::uint8_t> TinyRle8Claiming(std::int32_t width, std::int32_t height) {
  auto bytes = testbmp::Encode(Pattern(1, 1), Format::Rle8);
  for (int i = 0; i < 4; ++i) {
    bytes[18 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(width) >> (8 * i));
    bytes[22 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(height) >> (8 * i));
  }
  return bytes;
}

TEST(BitmapFile, NoFileCostsMoreThanTheLargestPictureOfTheGame) {
  testdir::ScratchDir dir;
  // About a kilobyte claiming 8192 x 8192: would take seconds and half a
  // gigabyte to decode, on every frame when placed as a portrait.
  const auto bomb = TinyRle8Claiming(8192, 8192);
  ASSERT_LT(bomb.size(), 1200u);
  testbmp::WriteFile("bomb.bmp", bomb);
  EXPECT_FALSE(LoadBitmapFile("bomb.bmp"));
  EXPECT_FALSE(LoadBitmapFile("bomb.bmp", 50, 50));

  // The stage's size is the most a picture may have, either way round.
  struct Case {
    std::int32_t width, height;
    bool loads;
  };
  const Case cases[] = {{750, 6000, true},    {751, 6000, false},  {6000, 751, false},
                        {3000, 1500, true},   {3000, 1501, false}, {8192, 1, true},
                        {32768, 200, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    testbmp::WriteFile("claim.bmp", TinyRle8Claiming(c.width, c.height));
    auto surface = LoadBitmapFile("claim.bmp");
    EXPECT_EQ(surface != nullptr, c.loads);
    if (surface) {
      EXPECT_EQ(surface->Width(), c.width);
      EXPECT_EQ(surface->Height(), c.height);
    }
  }

  // Nor may a stretch ask for more, whatever the file.
  testbmp::Write("small.bmp", Pattern(4, 4));
  EXPECT_TRUE(LoadBitmapFile("small.bmp", 750, 6000));
  EXPECT_FALSE(LoadBitmapFile("small.bmp", 8192, 8192));
  EXPECT_FALSE(LoadBitmapFile("small.bmp", 751, 6000));
}

std::string Gbk(const std::string& utf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  std::string out(utf8.size() * 2, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* o = out.data();
  size_t outLeft = out.size();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

TEST(ArtPaths, BackslashesAndChineseNamesFindTheFile) {
  testdir::ScratchDir dir;
  const auto picture = Pattern(6, 3);
  testbmp::Write(dir.Prepare("images/背景/bg.bmp"), picture);
  EXPECT_EQ(ResolveArtPath("images\\背景\\bg.bmp"), "images/背景/bg.bmp");
  auto s = LoadBitmapFile("images\\背景\\bg.bmp");
  ASSERT_TRUE(s);
  ExpectSamePixels(*s, picture);
}

TEST(ArtPaths, FallsBackToGbkNamesFromWindowsArchives) {
  testdir::ScratchDir dir;
  const auto picture = Pattern(6, 3);
  const std::string gbkPath = Gbk("images/Zantho/站立R.bmp");
  ASSERT_NE(gbkPath, "images/Zantho/站立R.bmp");
  dir.Prepare("images/Zantho/x");
  testbmp::Write(gbkPath, picture);
  EXPECT_EQ(ResolveArtPath("images\\Zantho\\站立R.bmp"), gbkPath);
  auto s = LoadBitmapFile("images\\Zantho\\站立R.bmp");
  ASSERT_TRUE(s);
  ExpectSamePixels(*s, picture);
  // With both on disk, the UTF-8 name wins.
  testbmp::Write("images/Zantho/站立R.bmp", Pattern(2, 2));
  EXPECT_EQ(ResolveArtPath("images\\Zantho\\站立R.bmp"), "images/Zantho/站立R.bmp");
}

}  // namespace

namespace {

TEST(ArtPaths, TheCurrentDirectoryWinsOverTheInstalledArt) {
  testdir::ScratchDir installed;
  testbmp::Write(installed.Prepare("images/背景/GameOver.bmp"), Pattern(3, 3));
  const std::string root = installed.Path().string();
  testdir::ScratchDir here;
  SetArtFallbackRoot(root);
  EXPECT_EQ(ResolveArtPath("images\\背景\\GameOver.bmp"), root + "/images/背景/GameOver.bmp");
  EXPECT_TRUE(LoadBitmapFile("images\\背景\\GameOver.bmp"));
  testbmp::Write(here.Prepare("images/背景/GameOver.bmp"), Pattern(2, 2));
  EXPECT_EQ(ResolveArtPath("images\\背景\\GameOver.bmp"), "images/背景/GameOver.bmp");
  SetArtFallbackRoot("");
}

}  // namespace
