// Loudness over time of what the game played into SDL's disk audio file
// (signed 16-bit little-endian stereo at 44.1 kHz): one line per window,
// "<start seconds> <RMS dBFS>".
//
//   vantrok_audio_probe FILE [WINDOW_MS]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vantrok_audio_probe FILE [WINDOW_MS]\n");
    return 2;
  }
  const int windowMs = argc > 2 ? std::atoi(argv[2]) : 50;
  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f || windowMs <= 0) return 1;
  const std::size_t frames = static_cast<std::size_t>(44100) * static_cast<std::size_t>(windowMs) / 1000;
  std::vector<std::int16_t> buf(frames * 2);
  for (std::size_t w = 0;; ++w) {
    const std::size_t got = std::fread(buf.data(), sizeof(std::int16_t), buf.size(), f);
    if (got < buf.size()) break;
    double sum = 0.0;
    for (std::int16_t s : buf) sum += static_cast<double>(s) * s;
    const double rms = std::sqrt(sum / static_cast<double>(buf.size())) / 32768.0;
    std::printf("%.3f %.1f\n", static_cast<double>(w * static_cast<std::size_t>(windowMs)) / 1000.0,
                20.0 * std::log10(rms + 1e-9));
  }
  std::fclose(f);
  return 0;
}
