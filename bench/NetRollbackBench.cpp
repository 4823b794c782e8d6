// The cost of rollback in a network fight, against the 70 ms tick: running 8
// ticks again without drawing (the deepest correction the session makes), and
// the worst tick a player's machine has: that correction, the new tick, and
// one drawn frame.
#include <benchmark/benchmark.h>

#include "net/InputBits.h"
#include "platform/HeadlessWindow.h"
#include "view/NetPlay.h"
#include "view/VantrokView.h"

namespace {

using net::BitOf;

// A network fight in its thick: the fighters close, both attacking and
// walking, the state of 8 ticks ago saved in slot 0.
struct NetFightBench {
  HeadlessWindow window;
  CVantrokView view{&window};
  NetFightGame game{&view.m_fight};
  std::uint32_t tick = 0;

  NetFightBench() {
    view.OnInitialUpdate();
    window.Paint();
    view.m_roleName1 = "Velmora";
    view.m_roleName2 = "Zantho";
    view.m_gameMode = CVantrokView::kModeTwoPlayers;
    view.BeginFight(7);
    view.m_gameState = CVantrokView::kStateFight;
    game.Reset();
    // Walk together, then trade blows for a while.
    for (int i = 0; i < 30; ++i) Step();
    game.SaveState(0);
  }
  // One tick as the session runs it: save, step with inputs, hash.
  void Step() {
    const net::InputBits walk1 = BitOf(PlayerAction::MoveRight);
    const net::InputBits walk2 = BitOf(PlayerAction::MoveLeft);
    const int phase = static_cast<int>(tick % 6);
    const net::InputBits p1 = tick < 25 ? walk1 : (phase < 3 ? BitOf(PlayerAction::Attack1) : net::InputBits{0});
    const net::InputBits p2 = tick < 25 ? walk2 : (phase >= 3 ? BitOf(PlayerAction::Attack2) : net::InputBits{0});
    game.SaveState(static_cast<int>(tick % net::IRollbackGame::kSlots));
    game.Step(p1, p2);
    benchmark::DoNotOptimize(game.Hash());
    ++tick;
  }
  void Rollback8() {
    game.LoadState(0);
    tick = 30;
    for (int i = 0; i < 8; ++i) Step();
  }
};

void BM_NetResimulate8Ticks(benchmark::State& state) {
  NetFightBench b;
  for (auto _ : state) b.Rollback8();
  state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_NetResimulate8Ticks)->Unit(benchmark::kMicrosecond);

void BM_NetWorstTick(benchmark::State& state) {
  NetFightBench b;
  for (auto _ : state) {
    b.Rollback8();  // the correction
    b.Step();       // the new tick
    b.view.PaintFight();  // and the frame the player sees
  }
}
BENCHMARK(BM_NetWorstTick)->Unit(benchmark::kMicrosecond);

}  // namespace
