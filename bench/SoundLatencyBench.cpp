// How long an effect takes to start: from the game's call to the moment the
// mixer hands the effect's first sound to the device (SDL's disk driver
// here, which paces like a real device), plus one device buffer for the
// device's own queue. The goal is 30 ms.
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "audio/SdlOutput.h"
#include "audio/SoundCatalogue.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> g_armed{false};
std::atomic<Clock::rep> g_heardAt{0};

// After each mix: the first sample that is not silence, as a time.
void OnMixed(void*, Uint8* stream, int len) {
  if (!g_armed) return;
  const auto now = Clock::now();
  const auto* samples = reinterpret_cast<const std::int16_t*>(stream);
  const int count = len / 2;
  for (int i = 0; i < count; ++i) {
    if (samples[i] != 0) {
      const auto offset = std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>((i / 2) / double(audio::SdlOutput::kRate)));
      g_heardAt = (now + offset).time_since_epoch().count();
      g_armed = false;
      return;
    }
  }
}

void BM_EffectStartLatency(benchmark::State& state) {
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  audio::SdlOutput out;
  out.Open(std::string(VANTROK_BUILD_DIR) + "/" + audio::kSoundFolder);
  if (!out.WaitUntilOpen()) {
    state.SkipWithError("no audio device");
    return;
  }
  Mix_SetPostMix(OnMixed, nullptr);
  const double buffer = double(audio::SdlOutput::kBufferSamples) / audio::SdlOutput::kRate;
  for (auto _ : state) {
    g_heardAt = 0;
    g_armed = true;
    const auto start = Clock::now();
    out.PlayEffect(audio::kGuard, 100);
    while (g_heardAt == 0 && Clock::now() - start < std::chrono::seconds(1)) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const auto heard = Clock::time_point(Clock::duration(g_heardAt.load()));
    state.SetIterationTime(std::chrono::duration<double>(heard - start).count() + buffer);
    out.StopEffects();
    // Start the next one at a different point of the device's cycle.
    std::this_thread::sleep_for(std::chrono::milliseconds(37));
  }
  Mix_SetPostMix(nullptr, nullptr);
}
BENCHMARK(BM_EffectStartLatency)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace
