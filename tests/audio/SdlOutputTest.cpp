// The sound device's output when things go wrong: no device at all, and
// sound files missing or damaged. The game goes on, silently or without just
// those sounds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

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

TEST(SdlOutput, PipesDevicesAndSoundsThatPlayTooLongAreRefusedWithoutWaiting) {
  testdir::ScratchDir dir;
  const fs::path sounds = dir.Path() / "sounds";
  fs::copy(fs::path(VANTROK_BUILD_DIR) / audio::kSoundFolder, sounds);
  auto file = [&](const std::string& name) { return sounds / (name + audio::kSoundExtension); };
  // An effect that decodes long: a music loop (45 s and more) in its place.
  fs::copy_file(file(audio::kMenuMusic), file(audio::kGuard), fs::copy_options::overwrite_existing);
  // A pipe nobody writes to, for an effect and for music: opening either
  // for reading would wait for ever.
  fs::remove(file(audio::kJump));
  ASSERT_EQ(::mkfifo(file(audio::kJump).c_str(), 0600), 0);
  fs::remove(file(audio::kSceneMusic[1]));
  ASSERT_EQ(::mkfifo(file(audio::kSceneMusic[1]).c_str(), 0600), 0);
  // A link to an endless device.
  fs::remove(file(audio::kPick));
  fs::create_symlink("/dev/zero", file(audio::kPick));

  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  testing::internal::CaptureStderr();
  {
    audio::SdlOutput out;
    out.Open(sounds.string());
    auto opened = std::async(std::launch::async, [&] { return out.WaitUntilOpen(); });
    if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      // Let a reader stuck on a pipe go, so the test can end.
      for (const std::string& name : {std::string(audio::kJump), std::string(audio::kSceneMusic[1])}) {
        ::close(::open(file(name).c_str(), O_RDWR | O_NONBLOCK));
      }
      testing::internal::GetCapturedStderr();
      FAIL() << "opening waited on a pipe";
    }
    ASSERT_TRUE(opened.get()) << out.Problem();
    std::vector<std::string> missing = out.MissingSounds();
    std::sort(missing.begin(), missing.end());
    EXPECT_EQ(missing, (std::vector<std::string>{audio::kGuard, audio::kJump, audio::kPick}));
    PlayEverything(out);  // the pipe's music is asked for: silence, at once
  }
  const std::string said = testing::internal::GetCapturedStderr();
  ::unsetenv("SDL_AUDIODRIVER");
  // One line for each file refused, saying why; and the count of missing effects.
  const std::pair<std::string, const char*> refused[] = {
      {audio::kGuard, "plays longer than 5 s"},
      {audio::kJump, "not a regular file"},
      {audio::kPick, "not a regular file"},
      {audio::kSceneMusic[1], "not a regular file"},
  };
  for (const auto& [name, why] : refused) {
    const std::string line = "sound " + file(name).string() + " not used: " + why + "\n";
    EXPECT_NE(said.find(line), std::string::npos) << line << said;
  }
  EXPECT_NE(said.find("3 sound effect(s) missing or damaged"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 5) << said;
}

}  // namespace
