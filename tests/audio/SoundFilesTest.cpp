// The generated sounds as the game reads them: every file of the catalogue
// decodes, nothing clips (peaks at or below -1 dBFS), the loops are long,
// loud enough, sound all the way through and join their end to their start
// without a jump, and the generator writes the same bytes every time.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/SoundCatalogue.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct Decoded {
  bool ok = false;
  int channels = 0;
  long rate = 0;
  std::vector<std::vector<float>> samples;  // per channel
  std::size_t Length() const { return samples.empty() ? 0 : samples[0].size(); }
};

fs::path SoundPath(const std::string& name) {
  return fs::path(VANTROK_BUILD_DIR) / audio::kSoundFolder / (name + audio::kSoundExtension);
}

Decoded Decode(const fs::path& path) {
  Decoded d;
  OggVorbis_File file;
  if (ov_fopen(path.c_str(), &file) != 0) return d;
  const vorbis_info* info = ov_info(&file, -1);
  d.channels = info->channels;
  d.rate = info->rate;
  d.samples.resize(static_cast<std::size_t>(d.channels));
  int section = 0;
  for (;;) {
    float** pcm = nullptr;
    const long n = ov_read_float(&file, &pcm, 4096, &section);
    if (n < 0) {
      ov_clear(&file);
      return d;
    }
    if (n == 0) break;
    for (int c = 0; c < d.channels; ++c) d.samples[static_cast<std::size_t>(c)].insert(
        d.samples[static_cast<std::size_t>(c)].end(), pcm[c], pcm[c] + n);
  }
  ov_clear(&file);
  d.ok = true;
  return d;
}

double Db(double v) { return 20.0 * std::log10(std::max(v, 1e-12)); }

double PeakDb(const Decoded& d) {
  float p = 0.f;
  for (const auto& ch : d.samples) {
    for (float v : ch) p = std::max(p, std::fabs(v));
  }
  return Db(p);
}

double RmsDb(const std::vector<float>& s, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return Db(std::sqrt(sum / static_cast<double>(std::max<std::size_t>(1, to - from))));
}

constexpr double kPeakLimitDb = -1.0;

TEST(SoundFiles, EveryEffectDecodesShortAndBelowTheLimit) {
  for (const std::string& name : audio::AllEffects()) {
    SCOPED_TRACE(name);
    const Decoded d = Decode(SoundPath(name));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.channels, 1);
    EXPECT_EQ(d.rate, 44100);
    const double seconds = static_cast<double>(d.Length()) / d.rate;
    EXPECT_GT(seconds, 0.04);
    EXPECT_LT(seconds, 3.5);
    const double peak = PeakDb(d);
    EXPECT_LE(peak, kPeakLimitDb);
    EXPECT_GT(peak, -20.0);  // heard at all
    // It ends in silence: no click when it stops.
    EXPECT_LT(std::fabs(d.samples[0].back()), 0.01f);
  }
}

// A blow lands louder than it swings; heavy blows louder than light ones.
TEST(SoundFiles, HeavyBlowsSoundHeavierThanLightOnes) {
  auto peak = [](const std::string& name) { return PeakDb(Decode(SoundPath(name))); };
  for (int f = 0; f < audio::kFighterCount; ++f) {
    SCOPED_TRACE(audio::kFighterKeys[f]);
    for (int a = 1; a <= audio::kAttackCount; ++a) {
      EXPECT_GT(peak(audio::HitSound(f, a)), peak(audio::SwingSound(f, a)) + 1.0) << a;
    }
    EXPECT_LT(peak(audio::HitSound(f, 1)) + 2.0, peak(audio::HitSound(f, 6)));
  }
  // The two fighters' swings of the same attack differ.
  for (int a = 1; a <= audio::kAttackCount; ++a) {
    EXPECT_NE(Decode(SoundPath(audio::SwingSound(0, a))).samples,
              Decode(SoundPath(audio::SwingSound(1, a))).samples);
  }
}

TEST(SoundFiles, MusicLoopsAreLongLoudThroughoutAndJoinWithoutAJump) {
  for (const std::string& name : audio::AllMusic()) {
    SCOPED_TRACE(name);
    const Decoded d = Decode(SoundPath(name));
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.channels, 2);
    const std::size_t n = d.Length();
    EXPECT_GE(static_cast<double>(n) / d.rate, audio::kMinLoopSeconds);
    EXPECT_LE(PeakDb(d), kPeakLimitDb);
    for (const auto& ch : d.samples) {
      // Loudness of the whole: a full arrangement, not a whisper nor a wall.
      const double rms = RmsDb(ch, 0, n);
      EXPECT_GT(rms, -26.0);
      EXPECT_LT(rms, -10.0);
      // Every second has music in it.
      for (std::size_t s = 0; s + d.rate <= n; s += static_cast<std::size_t>(d.rate)) {
        EXPECT_GT(RmsDb(ch, s, s + static_cast<std::size_t>(d.rate)), -40.0)
            << "second " << s / static_cast<std::size_t>(d.rate);
      }
      // The seam: from the last sample to the first is a step like any other
      // of the loop (a render that did not wrap its tails shows a jump far
      // larger than the usual steps).
      std::vector<float> steps;
      for (std::size_t i = 1; i < n; ++i) steps.push_back(std::fabs(ch[i] - ch[i - 1]));
      std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() * 99 / 100), steps.end());
      const float usual = steps[steps.size() * 99 / 100];
      EXPECT_LE(std::fabs(ch.front() - ch.back()), usual);
    }
  }
}

std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SoundFiles, TheGeneratorWritesTheSameBytesEveryRun) {
  testdir::ScratchDir dir;
  const std::string command = std::string("\"") + VANTROK_SOUNDGEN + "\" --out \"" +
                              (dir.Path() / "sounds").string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto music = audio::AllMusic();
  std::vector<std::string> all(music.begin(), music.end());
  for (const std::string& e : audio::AllEffects()) all.push_back(e);
  for (const std::string& name : all) {
    SCOPED_TRACE(name);
    const std::string fresh = Bytes(dir.Path() / "sounds" / (name + audio::kSoundExtension));
    ASSERT_FALSE(fresh.empty());
    EXPECT_TRUE(fresh == Bytes(SoundPath(name)));
  }
  // Nothing but the catalogue's files.
  EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.Path() / "sounds"),
                                                   fs::directory_iterator())),
            all.size());
}

}  // namespace
