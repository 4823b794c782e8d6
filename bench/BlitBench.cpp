// Colour-key copies of sprite frames, and whole fight frames.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "platform/Gdi.h"
#include "platform/HeadlessWindow.h"
#include "platform/ImageFile.h"
#include "view/VantrokView.h"

#ifdef VANTROK_HAVE_SDL2
#include <SDL2/SDL.h>
#endif

namespace {

constexpr std::uint32_t kKey = 0x00FF00;
constexpr int kFrameW = 163;
constexpr int kFrameH = 119;

// Velmora's attack strip from the generated art when the benchmark runs in the
// build directory; otherwise a drawn stand-in of the same size: a figure on a
// see-through background.
std::shared_ptr<Surface> StripFrame() {
  if (auto strip = LoadBitmapFile("images\\Velmora\\攻击1L.bmp")) {
    auto frame = Surface::Create(kFrameW, kFrameH);
    for (int y = 0; y < kFrameH; ++y)
      std::copy(strip->Row(5 * kFrameH + y), strip->Row(5 * kFrameH + y) + kFrameW, frame->Row(y));
    return frame;
  }
  auto frame = Surface::Create(kFrameW, kFrameH, kKey);
  for (int y = 0; y < kFrameH; ++y) {
    for (int x = 0; x < kFrameW; ++x) {
      const double dx = (x - 60) / 30.0, dy = (y - 60) / 58.0;
      const bool body = dx * dx + dy * dy < 1.0;
      const bool arm = y > 40 && y < 52 && x > 60 && x < 150;
      if (body || arm) frame->Row(y)[x] = 0x804020 + static_cast<std::uint32_t>(x + y);
    }
  }
  return frame;
}

struct Contexts {
  CDC target;
  CDC source;
  CBitmap targetBitmap;
  CBitmap sourceBitmap;
  Contexts() {
    target.CreateCompatibleDC(nullptr);
    source.CreateCompatibleDC(nullptr);
    targetBitmap.CreateCompatibleBitmap(&target, 750, 450);
    target.SelectObject(&targetBitmap);
    sourceBitmap.Attach(StripFrame());
    source.SelectObject(&sourceBitmap);
  }
};

void BM_TransparentBlt_StripFrame(benchmark::State& state) {
  Contexts c;
  for (auto _ : state) {
    c.target.TransparentBlt(300, 200, kFrameW, kFrameH, &c.source, 0, 0, kFrameW, kFrameH,
                            RGB(0, 255, 0));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TransparentBlt_StripFrame);

// The plain loop: test every pixel against the key.
void BM_PerPixelKey_StripFrame(benchmark::State& state) {
  Contexts c;
  const Surface& src = *c.sourceBitmap.GetSafeHandle();
  Surface& dst = *c.targetBitmap.GetSafeHandle();
  for (auto _ : state) {
    for (int y = 0; y < kFrameH; ++y) {
      const std::uint32_t* s = src.Row(y);
      std::uint32_t* d = dst.Row(200 + y) + 300;
      for (int x = 0; x < kFrameW; ++x) {
        if (s[x] != kKey) d[x] = s[x];
      }
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PerPixelKey_StripFrame);

#ifdef VANTROK_HAVE_SDL2
// SDL's run-length encoded colour-key blit: the reference to beat.
void BM_SdlRleColorKey_StripFrame(benchmark::State& state) {
  auto frame = StripFrame();
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(
      frame->Data(), kFrameW, kFrameH, 32, kFrameW * 4, SDL_PIXELFORMAT_RGB888);
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, 750, 450, 32, SDL_PIXELFORMAT_RGB888);
  SDL_SetColorKey(src, SDL_TRUE, kKey);
  SDL_SetSurfaceRLE(src, 1);
  SDL_Rect to{300, 200, kFrameW, kFrameH};
  for (auto _ : state) {
    SDL_Rect d = to;
    SDL_BlitSurface(src, nullptr, dst, &d);
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SdlRleColorKey_StripFrame);
#endif

// A demo fight in the window with the art of the build directory, on the
// fight screen.
struct WindowFight {
  HeadlessWindow window;
  CVantrokView view{&window};
  std::uint32_t seed = 1;
  WindowFight() {
    view.OnInitialUpdate();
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
};

// One whole fight tick as the timer runs it: the fight steps, then its frame
// is drawn (stage, HUD, both fighters) and copied to the window. A fight that
// ends is set up again (once in hundreds of ticks), so every frame measured
// is one of a fight under way.
void BM_FightFrame(benchmark::State& state) {
  WindowFight f;
  std::int64_t restarts = 0;
  for (auto _ : state) {
    f.view.FightTick(/*draw=*/true);  // the fight's tick (about 60 ns) and its frame
    if (f.view.m_gameState != CVantrokView::kStateFight) {
      f.Restart();
      ++restarts;
    }
  }
  state.counters["restarts"] = static_cast<double>(restarts);
}
BENCHMARK(BM_FightFrame)->Unit(benchmark::kMicrosecond);

// One tick of the game-over screen after a knock-out: the fight's last frame
// under the banner, the blinking prompt, how it ended and who won.
void BM_GameOverFrame(benchmark::State& state) {
  WindowFight f;
  for (int i = 0; i < 200000 && f.view.m_gameState == CVantrokView::kStateFight; ++i) f.view.StepFight();
  if (f.view.m_gameState != CVantrokView::kStateGameOver) {
    state.SkipWithError("the demo fight did not end");
    return;
  }
  for (auto _ : state) f.view.FightTick(/*draw=*/true);
}
BENCHMARK(BM_GameOverFrame)->Unit(benchmark::kMicrosecond);

// The memory floor of a fight frame, to read BM_FightFrame and
// BM_GameOverFrame against: the
// 750 x 450 back buffer written from the stage picture, then copied to the
// window's picture, as two plain row copies and nothing else.
void BM_FightFrameFloor(benchmark::State& state) {
  HeadlessWindow window;
  CVantrokView view(&window);
  view.OnInitialUpdate();
  std::shared_ptr<Surface> stage = view.m_backgrounds[0].GetBitmap()->GetSafeHandle();
  if (!stage) stage = Surface::Create(750, 6000, 0x204060);  // no art here: a stand-in
  Surface& back = *view.m_memDC.GetSurface();
  CDC* windowDC = window.GetDC();
  Surface& picture = *windowDC->GetSurface();
  constexpr std::size_t kRowBytes = CVantrokView::kPlayWidth * sizeof(std::uint32_t);
  for (auto _ : state) {
    for (int y = 0; y < CVantrokView::kPlayHeight; ++y) {
      std::memcpy(back.Row(y), stage->Row(y), kRowBytes);
    }
    benchmark::ClobberMemory();
    for (int y = 0; y < CVantrokView::kPlayHeight; ++y) {
      std::memcpy(picture.Row(y), back.Row(y), kRowBytes);
    }
    benchmark::ClobberMemory();
  }
  window.ReleaseDC(windowDC);
}
BENCHMARK(BM_FightFrameFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
