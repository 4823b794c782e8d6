// Reading the generated art the way the game does, frame by frame.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "art/Catalogue.h"
#include "platform/ImageFile.h"
#include "platform/Surface.h"

namespace art_test {

inline constexpr std::uint32_t kKey = 0x00FF00;  // pure green

// A strip as LoadBitmapFile reads it, cut into frames.
struct Frames {
  std::shared_ptr<Surface> picture;
  int width = 0, height = 0, count = 0;

  bool Loaded() const {
    return picture && picture->Width() >= width && picture->Height() >= height * count;
  }
  std::uint32_t At(int frame, int x, int y) const {
    return picture->At(x, frame * height + y);
  }
  bool Figure(int frame, int x, int y) const { return At(frame, x, y) != kKey; }
};

inline Frames LoadStrip(int fighter, int kind, bool facingRight) {
  const catalogue::Geometry g = catalogue::kStrips[fighter][kind];
  return Frames{LoadBitmapFile(catalogue::StripPath(fighter, kind, facingRight)), g.width,
                g.height, g.frames};
}

// Green enough to read as a fringe of the key: clearly green, nothing else.
inline bool NearGreen(std::uint32_t p) {
  const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return p != kKey && g >= 150 && r <= 120 && b <= 120 && g - std::max(r, b) >= 60;
}

}  // namespace art_test
