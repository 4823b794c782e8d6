// Contact sheets: every strip of a fighter, frame by frame, with the body
// boxes in blue and the attack boxes in red.
#pragma once

#include <string>

#include "Raster.h"

namespace artgen {

Image FighterSheet(int fighter);

// A labelled board of the other pictures (stage scenes, splash, banner,
// portraits).
struct Labelled {
  std::string label;
  const Image* image;
};
Image Board(const std::vector<Labelled>& items, int maxWidth);

}  // namespace artgen
