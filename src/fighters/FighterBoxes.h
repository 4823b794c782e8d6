// The box data of both fighters, block by block in table order (each "L"
// block followed by its "R" block), every block as long as its strip.
#pragma once

#include "fighters/FighterArt.h"

namespace fighter_art {

struct BoxData {
  const FrameBoxes* frames;
  int count;
};

BoxData VelmoraBoxes();
BoxData ZanthoBoxes();

}  // namespace fighter_art
