// Every file the game reads, damaged five ways in turn (missing, empty, cut in
// half, garbage, a header claiming a huge picture), with the rest of the
// generated art in place: the game starts, the splash hands over to the mode
// menu, a damaged slot is left without a picture and keeps its name and
// geometry, every other slot is loaded, and a computer demo fight then plays
// for a few hundred ticks. Reading all the art is what a case costs, so the
// files are damaged a few at a time, files that do not meet: four strips (two
// of each fighter), the two portraits, the stage with the splash picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "graphics/AssetCatalogue.h"
#include "match/ScreenProbe.h"
#include "platform/ImageFile.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFightTicks = 300;

// One file of the catalogue, and where the view keeps what it read.
struct ArtFile {
  std::string name;  // for the test's name
  std::string path;  // game path, '/' separated
  int strip = -1;       // index into m_images, or -1
  int background = -1;  // slot of m_backgrounds, or -1 (the slot of a strip file too)
};

std::string GamePath(const char* path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

ArtFile Strip(int fighter, int action) {
  const std::string name = assets::kFighterNames[fighter];
  ArtFile file{name + "_strip" + std::to_string(action),
               "images/" + name + "/" + assets::kActionNames[action] + ".bmp",
               fighter * assets::kActionCount + action};
  for (std::size_t slot = 0; slot < assets::kBackgrounds.size(); ++slot) {
    if (GamePath(assets::kBackgrounds[slot].path) == file.path) file.background = static_cast<int>(slot);
  }
  return file;
}

// Files damaged together; every file of the catalogue in one group.
struct ArtGroup {
  std::string name;
  std::vector<ArtFile> files;
};

std::vector<ArtGroup> AllArtGroups() {
  std::vector<ArtGroup> groups;
  for (int k = 0; k < assets::kActionCount / 2; ++k) {
    groups.push_back({"strips" + std::to_string(k) + "and" + std::to_string(k + 12),
                      {Strip(0, k), Strip(0, k + 12), Strip(1, k), Strip(1, k + 12)}});
  }
  groups.push_back({"portraits",
                    {{"Velmora_portrait", GamePath(assets::kPortraitPaths[0])},
                     {"Zantho_portrait", GamePath(assets::kPortraitPaths[1])}}});
  groups.push_back({"stageAndSplash",
                    {{"stage", "images/背景/bg.bmp", -1, 0}, {"splash", "images/背景/vesk.bmp"}}});
  groups.push_back({"gameOver", {{"gameOver", "images/背景/GameOver.bmp", -1, 3}}});
  return groups;
}

enum class Damage { Missing, Empty, Half, Garbage, HugeHeader };
constexpr Damage kDamages[] = {Damage::Missing, Damage::Empty, Damage::Half, Damage::Garbage,
                               Damage::HugeHeader};
const char* Name(Damage d) {
  switch (d) {
    case Damage::Missing: return "missing";
    case Damage::Empty: return "empty";
    case Damage::Half: return "half";
    case Damage::Garbage: return "garbage";
    case Damage::HugeHeader: return "huge header";
  }
  return "?";
}

std::vector<char> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& p, const std::vector<char>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Replaces the scratch copy of `path` (a link to the real art) by its damaged form.
void DamageFile(const fs::path& real, const fs::path& copy, Damage damage, unsigned seed) {
  std::vector<char> bytes = ReadAll(real);
  ASSERT_GT(bytes.size(), 54u) << real;
  fs::remove(copy);
  switch (damage) {
    case Damage::Missing: return;
    case Damage::Empty: bytes.clear(); break;
    case Damage::Half: bytes.resize(bytes.size() / 2); break;
    case Damage::Garbage: {
      // A bitmap's first two bytes, then noise.
      std::mt19937 random(seed);
      bytes.resize(std::min<std::size_t>(bytes.size(), 1 << 20));
      for (char& b : bytes) b = static_cast<char>(random());
      bytes[0] = 'B';
      bytes[1] = 'M';
      break;
    }
    case Damage::HugeHeader:
      // 8192 x 8192: within what a surface may be, far beyond any art.
      for (int i = 0; i < 4; ++i) {
        bytes[18 + i] = static_cast<char>((8192u >> (8 * i)) & 0xFF);
        bytes[22 + i] = static_cast<char>((8192u >> (8 * i)) & 0xFF);
      }
      break;
  }
  WriteAll(copy, bytes);
}

class BadArt : public ::testing::TestWithParam<ArtGroup> {};

TEST_P(BadArt, TheGameStartsAndADemoFightPlays) {
  const ArtGroup& group = GetParam();
  const fs::path art = fs::path(VANTROK_BUILD_DIR) / "images";
  ASSERT_TRUE(fs::exists(art / "背景" / "bg.bmp")) << "the build's generated art is missing";
  std::set<int> damagedStrips;
  std::set<int> damagedBackgrounds;
  for (const ArtFile& file : group.files) {
    damagedStrips.insert(file.strip);
    damagedBackgrounds.insert(file.background);
  }

  for (Damage damage : kDamages) {
    SCOPED_TRACE(testing::Message() << group.name << " " << Name(damage));
    probe::Game game;
    // The generated art, linked file by file, with this group's files damaged.
    for (const auto& entry : fs::recursive_directory_iterator(art)) {
      if (!entry.is_regular_file()) continue;
      const fs::path copy = game.dir.Path() / "images" / fs::relative(entry.path(), art);
      fs::create_directories(copy.parent_path());
      fs::create_symlink(entry.path(), copy);
    }
    for (const ArtFile& file : group.files) {
      DamageFile(art / fs::path(file.path).lexically_relative("images"),
                 game.dir.Path() / file.path, damage,
                 static_cast<unsigned>(file.path.size()) * 31 + static_cast<unsigned>(damage));
    }

    game.Start();
    ASSERT_EQ(game.view.m_gameState, CVantrokView::kStateModeMenu);
    EXPECT_EQ(game.window.SleptMs(), 75 * 40 + 1500);  // the splash kept its timing

    // A damaged slot has no picture (a half file may still give its whole
    // picture, with the missing rows filled in) and keeps what the catalogue
    // says; every other slot has its picture.
    for (int i = 0; i < 48; ++i) {
      const CMyBitmap& strip = game.view.m_images[i];
      const assets::StripGeometry g = assets::Strip(i / 24, i % 24);
      EXPECT_EQ(strip.GetName(), assets::kActionNames[i % 24]);
      EXPECT_EQ(strip.GetWidth(), g.width);
      EXPECT_EQ(strip.GetHeight(), g.height);
      EXPECT_EQ(strip.GetFrameCount(), g.frames);
      const bool loaded = strip.GetBitmap()->HasPicture();
      if (!damagedStrips.count(i)) {
        EXPECT_TRUE(loaded) << "strip " << i;
      } else if (damage != Damage::Half) {
        EXPECT_FALSE(loaded);
      } else if (loaded) {
        EXPECT_GE(strip.GetBitmap()->GetSize().cy, g.height * g.frames);
      }
    }
    for (int slot = 0; slot < 4; ++slot) {
      const bool loaded = game.view.m_backgrounds[slot].GetBitmap()->HasPicture();
      EXPECT_EQ(game.view.m_backgrounds[slot].GetName(), assets::kBackgrounds[slot].name);
      if (!damagedBackgrounds.count(slot)) {
        EXPECT_TRUE(loaded) << "background " << slot;
      } else if (damage != Damage::Half) {
        EXPECT_FALSE(loaded);
      }
    }

    // A demo fight between the two fighters, ticked as the timer does.
    game.view.m_roleName1 = "Velmora";
    game.view.m_roleName2 = "Zantho";
    game.NewFight(CVantrokView::kModeDemo);
    const int presents = game.window.Presents();
    for (int tick = 0; tick < kFightTicks; ++tick) {
      ASSERT_TRUE(game.window.Tick());
      const int state = game.view.m_gameState;
      ASSERT_TRUE(state == CVantrokView::kStateFight || state == CVantrokView::kStateGameOver);
      for (const CMyRole* role : {&game.view.m_fight.MutableRole(1), &game.view.m_fight.MutableRole(2)}) {
        ASSERT_GE(role->GetHp(), 0);
        ASSERT_LE(role->GetHp(), 100);
      }
    }
    EXPECT_EQ(game.window.Presents() - presents, kFightTicks);  // a frame every tick

    // A portrait that cannot be read shows what the blit source held: the
    // stage picture, from its corner.
    if (group.name == "portraits" && damage != Damage::Half) {
      const auto stage = LoadBitmapFile((art / "背景" / "bg.bmp").string());
      ASSERT_TRUE(stage);
      for (int x0 : {100, 600}) {
        int same = 0;
        for (int y = 0; y < 50; ++y) {
          for (int x = 0; x < 50; ++x) same += game.window.PixelAt(x0 + x, 45 + y) == stage->At(x, y);
        }
        EXPECT_GT(same, 50 * 50 * 9 / 10) << "portrait at x " << x0;
      }
    }
  }
}

TEST(BadArtGroups, HoldEveryFileTheGameReadsOnce) {
  std::multiset<std::string> grouped;
  for (const ArtGroup& group : AllArtGroups()) {
    for (const ArtFile& file : group.files) grouped.insert(file.path);
  }
  std::multiset<std::string> read;
  for (int f = 0; f < assets::kFighterCount; ++f) {
    for (int a = 0; a < assets::kActionCount; ++a) read.insert(Strip(f, a).path);
    read.insert(GamePath(assets::kPortraitPaths[f]));
  }
  for (const auto& e : assets::kBackgrounds) {
    if (!read.count(GamePath(e.path))) read.insert(GamePath(e.path));
  }
  read.insert(GamePath(assets::kSplashPath));
  EXPECT_EQ(grouped, read);
}

INSTANTIATE_TEST_SUITE_P(EveryFileTheGameReads, BadArt, ::testing::ValuesIn(AllArtGroups()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
