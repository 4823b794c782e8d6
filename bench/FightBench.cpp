// Fight ticks with and without drawing, and saving and restoring a fight.
#include <benchmark/benchmark.h>

#include "platform/HeadlessWindow.h"
#include "view/VantrokView.h"

namespace {

// A computer-against-computer fight, set up again whenever one ends.
struct DemoFight {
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
  void Restart() {
    view.BeginFight(seed++);
    view.m_gameState = CVantrokView::kStateFight;
  }
  void KeepFighting() {
    if (view.m_gameState != CVantrokView::kStateFight) Restart();
  }
};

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
  DemoFight fight;
  for (int i = 0; i < 100; ++i) fight.view.StepFight();
  for (auto _ : state) {
    FightState saved = fight.view.SaveFight();
    benchmark::DoNotOptimize(saved);
    fight.view.RestoreFight(saved);
  }
}
BENCHMARK(BM_SaveAndRestoreFight);

void BM_FightHash(benchmark::State& state) {
  DemoFight fight;
  for (int i = 0; i < 100; ++i) fight.view.StepFight();
  for (auto _ : state) benchmark::DoNotOptimize(fight.view.FightHash());
}
BENCHMARK(BM_FightHash);

}  // namespace
