// Presenting a frame in a window of any size: the 750 x 450 picture scaled
// into a window one, two or three times its size, sharp (nearest pixel) and
// smooth, by the same cairo code the desktop program paints with, onto an
// image surface the size of the window.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <memory>

#include "platform/Surface.h"
#include "present/Present.h"
#include "view/Viewport.h"

namespace {

// A busy picture: every pixel differs from its neighbours.
std::shared_ptr<Surface> Picture() {
  auto picture = Surface::Create(750, 450);
  for (int y = 0; y < 450; ++y) {
    for (int x = 0; x < 750; ++x) {
      picture->Row(y)[x] = static_cast<std::uint32_t>((x * 7 + y * 13) & 0xFF) << 16 |
                           static_cast<std::uint32_t>((x * y) & 0xFF) << 8 |
                           static_cast<std::uint32_t>((x ^ y) & 0xFF);
    }
  }
  return picture;
}

// Args: zoom (1..3), sharp (1) or smooth (0).
void BM_Present(benchmark::State& state) {
  const int zoom = static_cast<int>(state.range(0));
  const bool sharp = state.range(1) != 0;
  const int width = 750 * zoom;
  const int height = 450 * zoom;
  Viewport viewport = Viewport::Fit(width, height, 750, 450);
  if (!sharp) viewport.factor = 0;  // the same size, drawn smooth
  const auto picture = Picture();
  cairo_surface_t* window = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(window);
    PresentPicture(cr, *picture, viewport, width, height);
    cairo_destroy(cr);
    cairo_surface_flush(window);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(window));
  }
  cairo_surface_destroy(window);
  state.SetLabel(std::string("x") + std::to_string(zoom) + (sharp ? " sharp" : " smooth"));
  state.counters["Mpixel/s"] = benchmark::Counter(
      static_cast<double>(width) * height * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Present)
    ->ArgsProduct({{1, 2, 3}, {1, 0}})
    ->ArgNames({"zoom", "sharp"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The full-screen case: 1920 x 1080, 2.4 times, smooth, with bars.
void BM_PresentFullScreen1080(benchmark::State& state) {
  const Viewport viewport = Viewport::Fit(1920, 1080, 750, 450);
  const auto picture = Picture();
  cairo_surface_t* window = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1920, 1080);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(window);
    PresentPicture(cr, *picture, viewport, 1920, 1080);
    cairo_destroy(cr);
    cairo_surface_flush(window);
  }
  cairo_surface_destroy(window);
}
BENCHMARK(BM_PresentFullScreen1080)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
