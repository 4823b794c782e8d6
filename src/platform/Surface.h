// A 32-bit pixel surface: what a bitmap is underneath. Pixels are 0x00RRGGBB,
// rows top to bottom, no padding.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Geometry.h"

class Surface {
 public:
  // Largest surface we agree to create: generous for any picture of the game,
  // small enough that a corrupt header cannot make us allocate gigabytes.
  static constexpr int kMaxSide = 32768;
  static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;  // 64 Mpixel, 256 MiB

  static bool SizeAllowed(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           width * height <= kMaxPixels;
  }

  // Creates a surface filled with `fill`; returns null for a size that is not allowed.
  static std::shared_ptr<Surface> Create(int width, int height, std::uint32_t fill = 0);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  CRect Bounds() const { return CRect(0, 0, m_width, m_height); }

  std::uint32_t* Row(int y) { return m_pixels.data() + static_cast<std::size_t>(y) * m_width; }
  const std::uint32_t* Row(int y) const {
    return m_pixels.data() + static_cast<std::size_t>(y) * m_width;
  }
  std::uint32_t At(int x, int y) const { return Row(y)[x]; }
  std::uint32_t* Data() { return m_pixels.data(); }
  const std::uint32_t* Data() const { return m_pixels.data(); }

  // Call after writing pixels directly, so cached colour-key runs are rebuilt.
  void Touch() { ++m_generation; }

  // Runs of pixels that are not `key`, row by row: for row y, the runs are
  // Runs(key).spans[rowStart[y] .. rowStart[y + 1]). Built on first use and
  // kept until the pixels change; safe to call from several threads.
  struct Span {
    std::int32_t begin;
    std::int32_t end;  // exclusive
  };
  struct RunTable {
    std::uint32_t key = 0;
    std::uint64_t generation = 0;
    std::vector<std::uint32_t> rowStart;  // Height() + 1 entries
    std::vector<Span> spans;
  };
  std::shared_ptr<const RunTable> Runs(std::uint32_t key) const;

 private:
  Surface(int width, int height, std::uint32_t fill);

  int m_width;
  int m_height;
  std::vector<std::uint32_t> m_pixels;
  std::uint64_t m_generation = 0;
  mutable std::mutex m_runsMutex;
  mutable std::shared_ptr<const RunTable> m_runs;
};
