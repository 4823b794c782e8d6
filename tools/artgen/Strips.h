// Rendering the fighters' strips: every frame of an action, facing right
// ("L") or left ("R"), stacked top to bottom.
#pragma once

#include "Figure.h"
#include "Raster.h"

namespace artgen {

// One frame as the game shows it.
Image RenderFrame(int fighter, int kind, int frame, bool facingRight);

// The same frame drawn with only some parts of the figure (for box
// suggestions), facing right.
Image RenderParts(int fighter, int kind, int frame, unsigned parts);

// The whole strip of an action.
Image RenderStrip(int fighter, int kind, bool facingRight);

}  // namespace artgen
