// The generated pictures as the game reads them: every file of the
// catalogue at its path and size, in the file format we promise, keyed with
// pure green only, figures standing on their frames' bottom rows, stage
// scenes that move, and the same bytes on every run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "art/ArtFrames.h"
#include "art/Catalogue.h"

namespace {

using art_test::Frames;
using art_test::kKey;
using art_test::LoadStrip;
using art_test::NearGreen;
namespace fs = std::filesystem;

struct Picture {
  const char* path;
  int width, height;  // 0: any size
  bool keyed;
};
const Picture kOthers[] = {
    {"images\\背景\\bg.bmp", 750, 6000, false},
    {"images\\背景\\GameOver.bmp", 300, 152, true},
    {"images\\背景\\vesk.bmp", 0, 0, false},
    {"images\\Velmora\\头像.bmp", 0, 0, true},
    {"images\\Zantho\\头像.bmp", 0, 0, true},
};

std::vector<std::string> AllGamePaths() {
  std::vector<std::string> paths;
  for (const Picture& p : kOthers) paths.push_back(p.path);
  for (int fighter = 0; fighter < 2; ++fighter) {
    for (int kind = 0; kind < 12; ++kind) {
      for (bool right : {true, false}) paths.push_back(catalogue::StripPath(fighter, kind, right));
    }
  }
  return paths;
}

std::string DiskPath(std::string gamePath) {
  for (char& c : gamePath) {
    if (c == '\\') c = '/';
  }
  return gamePath;
}

TEST(ArtCatalogue, EveryStripLoadsWithItsFrameGeometry) {
  for (int fighter = 0; fighter < 2; ++fighter) {
    for (int kind = 0; kind < 12; ++kind) {
      for (bool right : {true, false}) {
        const Frames s = LoadStrip(fighter, kind, right);
        SCOPED_TRACE(catalogue::StripPath(fighter, kind, right));
        ASSERT_NE(s.picture, nullptr);
        EXPECT_EQ(s.picture->Width(), s.width);
        EXPECT_EQ(s.picture->Height(), s.height * s.count);
      }
    }
  }
}

TEST(ArtCatalogue, OtherPicturesLoadAtTheSizesTheGameUses) {
  for (const Picture& p : kOthers) {
    SCOPED_TRACE(p.path);
    const auto own = LoadBitmapFile(p.path);
    ASSERT_NE(own, nullptr);
    if (p.width > 0) {
      EXPECT_EQ(own->Width(), p.width);
      EXPECT_EQ(own->Height(), p.height);
    }
  }
  // The splash is read stretched to the play area, the portraits to 50 x 50.
  const auto splash = LoadBitmapFile("images\\背景\\vesk.bmp", 750, 450);
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->Width(), 750);
  EXPECT_EQ(splash->Height(), 450);
  for (const char* path : {"images\\Velmora\\头像.bmp", "images\\Zantho\\头像.bmp"}) {
    const auto portrait = LoadBitmapFile(path, 50, 50);
    ASSERT_NE(portrait, nullptr) << path;
    EXPECT_EQ(portrait->Width(), 50);
    EXPECT_EQ(portrait->Height(), 50);
  }
}

// 24-bit, uncompressed, bottom-up Windows bitmaps with the plain info
// header, rows padded to four bytes, under their UTF-8 names.
TEST(ArtCatalogue, FilesAre24BitBottomUpBitmaps) {
  auto le32 = [](const unsigned char* p) {
    return static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) |
                                     (static_cast<std::uint32_t>(p[3]) << 24));
  };
  for (const std::string& path : AllGamePaths()) {
    SCOPED_TRACE(path);
    std::ifstream in(DiskPath(path), std::ios::binary);
    ASSERT_TRUE(in.good());
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(le32(&bytes[2]), static_cast<std::int32_t>(bytes.size()));
    EXPECT_EQ(le32(&bytes[10]), 54);
    EXPECT_EQ(le32(&bytes[14]), 40);
    const int width = le32(&bytes[18]), height = le32(&bytes[22]);
    EXPECT_GT(height, 0);
    EXPECT_EQ(bytes[28] | (bytes[29] << 8), 24);
    EXPECT_EQ(le32(&bytes[30]), 0);
    const std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    EXPECT_EQ(bytes.size(), 54 + row * height);
  }
}

TEST(ArtCatalogue, KeyedPicturesUsePureGreenAndNothingNearIt) {
  // `minKey`: the share of each frame that must show the key.
  auto check = [](const Surface& s, int frameHeight, double minKey, const std::string& what) {
    long nearGreen = 0;
    for (int y = 0; y < s.Height(); ++y) {
      for (int x = 0; x < s.Width(); ++x) nearGreen += NearGreen(s.At(x, y));
    }
    EXPECT_EQ(nearGreen, 0) << what;
    // Each frame shows a figure over the key, with key around it.
    for (int top = 0; top + frameHeight <= s.Height(); top += frameHeight) {
      long key = 0;
      for (int y = top; y < top + frameHeight; ++y) {
        for (int x = 0; x < s.Width(); ++x) key += s.At(x, y) == kKey;
      }
      const long area = static_cast<long>(s.Width()) * frameHeight;
      EXPECT_GT(key, minKey * area) << what << " frame at row " << top;
      EXPECT_LT(key, area) << what << " frame at row " << top;
    }
  };
  for (int fighter = 0; fighter < 2; ++fighter) {
    for (int kind = 0; kind < 12; ++kind) {
      for (bool right : {true, false}) {
        const Frames s = LoadStrip(fighter, kind, right);
        ASSERT_TRUE(s.Loaded());
        check(*s.picture, s.height, 1.0 / 3, catalogue::StripPath(fighter, kind, right));
      }
    }
  }
  for (const Picture& p : kOthers) {
    if (!p.keyed) continue;
    const auto s = LoadBitmapFile(p.path);
    ASSERT_NE(s, nullptr);
    // Banner and portraits are badges: the key shows round their edges.
    check(*s, s->Height(), 0.1, p.path);
    EXPECT_EQ(s->At(0, 0), kKey) << p.path;
    EXPECT_EQ(s->At(s->Width() - 1, s->Height() - 1), kKey) << p.path;
  }
}

// A frame is drawn with its bottom edge on the fighter's feet: whenever
// the fighter is on the floor, the figure reaches the frame's bottom row.
TEST(ArtCatalogue, GroundedFiguresStandOnTheBottomRow) {
  struct Grounded {
    int kind;
    std::vector<int> frames;  // empty: every frame
  };
  const Grounded kGrounded[] = {{catalogue::kStand, {}},
                                {catalogue::kGuard, {}},
                                {catalogue::kBack, {0, 1, 5}},
                                {catalogue::kForward, {0, 1, 5}},
                                {catalogue::kJump, {0}}};
  for (int fighter = 0; fighter < 2; ++fighter) {
    for (bool right : {true, false}) {
      auto standsOnFloor = [&](const Frames& s, int f) {
        for (int x = 0; x < s.width; ++x) {
          if (s.Figure(f, x, s.height - 1)) return true;
        }
        return false;
      };
      for (const Grounded& g : kGrounded) {
        const Frames s = LoadStrip(fighter, g.kind, right);
        ASSERT_TRUE(s.Loaded());
        for (int f = 0; f < s.count; ++f) {
          if (!g.frames.empty() && std::find(g.frames.begin(), g.frames.end(), f) == g.frames.end()) {
            continue;
          }
          EXPECT_TRUE(standsOnFloor(s, f)) << catalogue::StripPath(fighter, g.kind, right) << " " << f;
        }
      }
      // Every attack starts and ends on the floor.
      for (int kind = catalogue::kAttack1; kind < 12; ++kind) {
        const Frames s = LoadStrip(fighter, kind, right);
        ASSERT_TRUE(s.Loaded());
        EXPECT_TRUE(standsOnFloor(s, 0)) << catalogue::StripPath(fighter, kind, right);
        EXPECT_TRUE(standsOnFloor(s, s.count - 1)) << catalogue::StripPath(fighter, kind, right);
      }
    }
  }
}

// Each scene moves through its eight frames and loops; the three scenes
// are different pictures.
TEST(ArtCatalogue, StageScenesAnimate) {
  const auto bg = LoadBitmapFile("images\\背景\\bg.bmp");
  ASSERT_NE(bg, nullptr);
  ASSERT_EQ(bg->Height(), 6000);
  auto changed = [&](int rowA, int rowB) {
    long n = 0;
    for (int y = 0; y < 250; ++y) {
      for (int x = 0; x < 750; ++x) n += bg->At(x, rowA + y) != bg->At(x, rowB + y);
    }
    return n;
  };
  const long someMotion = 750 * 250 / 200;  // half a percent of the frame
  for (int scene = 0; scene < 3; ++scene) {
    for (int f = 0; f < 8; ++f) {
      const int row = scene * 2000 + f * 250;
      const int next = scene * 2000 + ((f + 1) % 8) * 250;
      EXPECT_GT(changed(row, next), someMotion) << "scene " << scene << " frame " << f;
    }
  }
  EXPECT_GT(changed(0, 2000), 750 * 250 / 2);
  EXPECT_GT(changed(2000, 4000), 750 * 250 / 2);
  EXPECT_GT(changed(0, 4000), 750 * 250 / 2);
}

// Drawing the art again gives the same bytes.
TEST(ArtCatalogue, GeneratorWritesTheSameBytesAgain) {
  const fs::path generator = fs::path(VANTROK_BUILD_DIR) / "tools" / "vantrok_artgen";
  ASSERT_TRUE(fs::exists(generator)) << generator;
  const fs::path out = fs::temp_directory_path() / ("vantrok-art-" + std::to_string(::getpid()));
  std::string command = "\"";
  command += generator.string();
  command += "\" --images \"";
  command += (out / "images").string();
  command += "\"";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  for (const std::string& path : AllGamePaths()) {
    const std::string again = read(out / DiskPath(path));
    EXPECT_FALSE(again.empty()) << path;
    EXPECT_TRUE(again == read(DiskPath(path))) << path << " differs between runs";
  }
  std::error_code ec;
  fs::remove_all(out, ec);
}

}  // namespace
