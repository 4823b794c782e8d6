// Fight ticks with and without drawing, and saving and restoring a fight.
#include <benchmark/benchmark.h>

#include "platform/HeadlessWindow.h"
#include "match/Fight.h"
#include "view/VantrokView.h"

namespace {

// A computer-against-computer fight, set up again whenever one ends.
struct DemoFight {
  // Declared before view, which takes its address: members are destroyed in reverse order, so the
  // window outlives the view.
  HeadlessWindow window;
  CVantrokView view{&window};
  std::uint32_t seed = 1;

  DemoFight() {
    view.OnInitialUpdate();
    window.Paint();
    view.m_roleName1 = "Velmora";
    view.m_roleName2 = "Zantho";
    view.m_gameMode = CVantrokView::kModeDemo;
    view.m_quietFightEnd = true;
    Restart();
  }
  // Each call takes the next seed: the first fights get 1, 2 and 3, and every new DemoFight
  // repeats that series.
  void Restart() {
    view.BeginFight(seed++);
    view.m_gameState = CVantrokView::kStateFight;
  }
  void KeepFighting() {
    if (view.m_gameState != CVantrokView::kStateFight) Restart();
  }
};

// The same without a window: the fight alone.
struct BareFight {
  Fight fight;
  std::uint32_t seed = 1;
  const FightInput none;
  BareFight() { Restart(); }
  void Restart() { fight.Begin(FightSetup{seed++, kModeDemo, 0, 1}); }
  // A fight that ends is replaced within the same call, so callers can step without end, and the
  // timed average includes those restarts.
  void Step() {
    fight.Step(none);
    if (!fight.On()) Restart();
  }
};

void BM_FightTick(benchmark::State& state) {
  BareFight b;
  for (auto _ : state) b.Step();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FightTick);

void BM_FightTickWithoutDrawing(benchmark::State& state) {
  DemoFight fight;
  for (auto _ : state) {
    fight.view.StepFight();
    fight.KeepFighting();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FightTickWithoutDrawing);

void BM_FightTickDrawn(benchmark::State& state) {
  DemoFight fight;
  for (auto _ : state) {
    fight.window.Tick();
    fight.KeepFighting();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FightTickDrawn);

void BM_SaveAndRestoreFight(benchmark::State& state) {
  BareFight b;
  // Untimed warm-up, so that the state measured is 100 steps on from the first Begin.
  for (int i = 0; i < 100; ++i) b.Step();
  for (auto _ : state) {
    FightState saved = b.fight.Save();
    benchmark::DoNotOptimize(saved);
    // Puts back what was just saved; the fight never advances, so each pass works on the same
    // state.
    b.fight.Restore(saved);
  }
}
BENCHMARK(BM_SaveAndRestoreFight);

void BM_FightHash(benchmark::State& state) {
  BareFight b;
  for (int i = 0; i < 100; ++i) b.Step();
  // The fight stands still here; DoNotOptimize uses the result, without which the call could be
  // dropped.
  for (auto _ : state) benchmark::DoNotOptimize(b.fight.Hash());
}
BENCHMARK(BM_FightHash);

}  // namespace
