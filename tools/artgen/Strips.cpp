/*
 * Draws a fighter's frames with cairo, always facing right first; left-facing frames are mirrored
 * from that picture, and a strip is its frames pasted downwards.
 */
#include "Strips.h"

#include "Poses.h"
#include "fighters/FighterArt.h"

namespace artgen {

Image RenderParts(int fighter, int kind, int frame, unsigned parts) {
  const fighter_art::StripSize size = fighter_art::Strip(fighter, kind);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height);
  cairo_t* cr = cairo_create(s);
  DrawFigure(cr, fighter, FramePose(fighter, kind, frame), parts);
  cairo_destroy(cr);
  Image image = KeyedFromCairo(s);
  cairo_surface_destroy(s);
  return image;
}

Image RenderFrame(int fighter, int kind, int frame, bool facingRight) {
  Image l = RenderParts(fighter, kind, frame, kPartAll);
  if (facingRight) return l;
  // The shift is looked up per frame, so it must get the same kind and frame that were just drawn.
  return MirrorShifted(l, MirrorShift(fighter, kind, frame));
}

Image RenderStrip(int fighter, int kind, bool facingRight) {
  const fighter_art::StripSize size = fighter_art::Strip(fighter, kind);
  Image strip(size.width, size.height * size.frames, kKey);
  for (int f = 0; f < size.frames; ++f) {
    // With a frame height of 100, frame 3 fills rows 300 to 399.
    Paste(strip, RenderFrame(fighter, kind, f, facingRight), 0, f * size.height);
  }
  return strip;
}

}  // namespace artgen
