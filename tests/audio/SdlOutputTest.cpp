// The sound device's output when things go wrong: no device at all, and
// sound files missing or damaged. The game goes on, silently or without just
// those sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "audio/SdlOutput.h"
#include "audio/SoundCatalogue.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Plays everything there is to play, as the game might.
void PlayEverything(audio::SdlOutput& out) {
  for (const std::string& e : audio::AllEffects()) out.PlayEffect(e, 100);
  for (const std::string& m : audio::AllMusic()) out.PlayMusic(m, 50);
  out.SetMusicVolume(0);
  out.StopEffects();
  out.StopMusic();
}

TEST(SdlOutput, NoDeviceMeansSilenceAndOneReason) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  audio::SdlOutput out;
  out.PlayMusic(audio::kMenuMusic, 60);  // asked for before the device is tried
  out.Open((fs::path(VANTROK_BUILD_DIR) / audio::kSoundFolder).string());
  EXPECT_FALSE(out.WaitUntilOpen());
  EXPECT_NE(out.Problem().find("no sound device"), std::string::npos) << out.Problem();
  PlayEverything(out);
  ::unsetenv("SDL_AUDIODRIVER");
}

TEST(SdlOutput, AMissingOrDamagedFileCostsThatSoundOnly) {
  testdir::ScratchDir dir;
  const fs::path sounds = dir.Path() / "sounds";
  fs::copy(fs::path(VANTROK_BUILD_DIR) / audio::kSoundFolder, sounds);
  const std::string gone = audio::HitSound(1, 4);
  const std::string broken = audio::kGuard;
  const std::string half = audio::kJump;
  fs::remove(sounds / (gone + audio::kSoundExtension));
  std::ofstream(sounds / (broken + audio::kSoundExtension), std::ios::binary | std::ios::trunc)
      << "OggS but not really a sound at all";
  fs::resize_file(sounds / (half + audio::kSoundExtension), 200);
  std::ofstream(sounds / (std::string(audio::kSceneMusic[1]) + audio::kSoundExtension),
                std::ios::binary | std::ios::trunc)
      << std::string(5000, '\x7f');

  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  audio::SdlOutput out;
  out.Open(sounds.string());
  ASSERT_TRUE(out.WaitUntilOpen()) << out.Problem();
  const auto missing = out.MissingSounds();
  EXPECT_EQ(std::count(missing.begin(), missing.end(), gone), 1);
  EXPECT_EQ(std::count(missing.begin(), missing.end(), broken), 1);
  EXPECT_EQ(std::count(missing.begin(), missing.end(), half), 1);
  EXPECT_EQ(missing.size(), 3u);
  EXPECT_NE(out.Problem().find("3 sound effect"), std::string::npos) << out.Problem();
  PlayEverything(out);
  ::unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
