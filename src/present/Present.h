// Showing the game's picture in a window of any size with cairo: the bars
// black, the picture scaled as the viewport says (nearest pixel when sharp,
// smooth otherwise). The desktop shell presents every frame with this; the
// benchmarks measure it on an image surface.
#pragma once

#include <cairo.h>

#include "platform/Surface.h"
#include "view/Viewport.h"

// Draws `picture` into `cr`, whose user space must be the window's device
// pixels, over a window of windowWidth x windowHeight: black around the
// viewport, the picture inside it. The picture is read, not copied.
void PresentPicture(cairo_t* cr, const Surface& picture, const Viewport& viewport, int windowWidth,
                    int windowHeight);
