// Text drawing as the game does it every 70 ms frame: a font is made, used and
// thrown away, so everything must come from the caches.
#include <benchmark/benchmark.h>

#include "platform/Text.h"

namespace {

FontSpec Arial(int height) {
  FontSpec f;
  f.height = height;
  f.weight = FW_MEDIUM;
  f.face = "Arial";
  return f;
}

// The HUD names and the game-over prompt.
void BM_HudFrameText(benchmark::State& state) {
  auto back = Surface::Create(750, 450);
  for (auto _ : state) {
    const FontSpec names = Arial(18);
    DrawText(*back, 152, 45, "Velmora", names, 0x00FF00, back->Bounds());
    DrawText(*back, 550, 45, "Zantho", names, 0x00FF00, back->Bounds());
    const FontSpec prompt = Arial(30);
    DrawText(*back, 110, 312, "按任意键继续...", prompt, 0x3A7FC2, back->Bounds());
    benchmark::DoNotOptimize(back->Data());
  }
}
BENCHMARK(BM_HudFrameText);

// The mode menu: three large Chinese entries.
void BM_ModeMenuText(benchmark::State& state) {
  auto back = Surface::Create(750, 450);
  for (auto _ : state) {
    const FontSpec large = Arial(50);
    DrawText(*back, 300, 100, "单人对战", large, 0xFF0000, back->Bounds());
    DrawText(*back, 300, 180, "双人对战", large, 0x00FF00, back->Bounds());
    DrawText(*back, 300, 260, "电脑演示", large, 0xFF0000, back->Bounds());
    benchmark::DoNotOptimize(back->Data());
  }
}
BENCHMARK(BM_ModeMenuText);

void BM_MeasureName(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(MeasureText("Velmora", Arial(18)));
}
BENCHMARK(BM_MeasureName);

}  // namespace
