/*
 * Both page builders work in two passes: the first only measures and places, because the cairo
 * surface needs its final size before anything is drawn, and the second draws on a white page from
 * the same numbers. FighterSheet lays out each action twice, facing right and then left, as rows
 * of wrapped frames. Board sets pictures of mixed sizes on shelves. Both turn the surface into an
 * Image before releasing it.
 */
#include "Sheet.h"

#include <algorithm>
#include <cstdio>

#include "Strips.h"
#include "fighters/FighterArt.h"

namespace artgen {

namespace {

// Indexed by kind, so the order here must follow the kind numbers used by fighter_art.
constexpr const char* kKindLabels[fighter_art::kKindCount] = {
    "knocked down", "guard",    "step back", "step forward", "jump",     "stand",
    "attack 1",     "attack 2", "attack 3",  "attack 4",     "attack 5", "attack 6"};

constexpr int kGap = 3;
constexpr int kLabel = 18;
constexpr int kIndex = 12;
// Limits how many frames share a line; a single frame wider than this still gets a line.
constexpr int kMaxWidth = 2200;

// The key shown as a light grey so that the silhouettes read.
Image Unkeyed(const Image& frame) {
  Image out = frame;
  for (auto& p : out.pixels) {
    if (p == kKey) p = 0xdcdcdc;
  }
  return out;
}

void Text(cairo_t* cr, double x, double y, double size, const std::string& s) {
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, size);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, s.c_str());
}

void Box(cairo_t* cr, int ox, int oy, const CRect& r, double red, double green, double blue) {
  cairo_set_source_rgb(cr, red, green, blue);
  cairo_set_line_width(cr, 1);
  // Half-pixel offsets centre the one-pixel line on whole pixels, and the size less one keeps it
  // inside the box: left 10 and width 10 stroke from 10.5 to 19.5, covering columns 10 to 19.
  cairo_rectangle(cr, ox + r.left + 0.5, oy + r.top + 0.5, r.Width() - 1, r.Height() - 1);
  cairo_stroke(cr);
}

struct Row {
  int kind;
  bool right;
  int perLine;
  int lines;
  int height;
};

}  // namespace

Image FighterSheet(int fighter) {
  using namespace fighter_art;
  std::vector<Row> rows;
  int total = 0;
  int width = 0;
  for (int k = 0; k < kKindCount; ++k) {
    const StripSize s = Strip(fighter, k);
    // Frames 150 wide give 2200 / 153 = 14 a line, so 20 frames take (20 + 13) / 14 = 2 lines. The
    // lower bound of 1 keeps the division below and the modulo in the drawing pass from dividing
    // by zero.
    const int perLine = std::max(1, std::min(s.frames, kMaxWidth / (s.width + kGap)));
    const int lines = (s.frames + perLine - 1) / perLine;
    for (bool right : {true, false}) {
      Row r{k, right, perLine, lines, kLabel + lines * (s.height + kIndex + kGap)};
      rows.push_back(r);
      // The drawing pass advances y by this same sum, so the two must change together.
      total += r.height + kGap;
      width = std::max(width, perLine * (s.width + kGap) + kGap);
    }
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, total);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  int y = 0;
  for (const Row& row : rows) {
    const StripSize s = Strip(fighter, row.kind);
    char label[160];
    std::snprintf(label, sizeof label, "%s  %s %s   %d x %d, %d frames", FighterName(fighter),
                  kKindLabels[row.kind], row.right ? "L (faces right)" : "R (faces left)",
                  s.width, s.height, s.frames);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.15);
    Text(cr, kGap, y + 14, 13, label);
    for (int f = 0; f < s.frames; ++f) {
      const int ox = kGap + (f % row.perLine) * (s.width + kGap);
      const int oy = y + kLabel + (f / row.perLine) * (s.height + kIndex + kGap);
      const Image frame = Unkeyed(RenderFrame(fighter, row.kind, f, row.right));
      cairo_surface_t* fs = CairoFromImage(frame);
      cairo_set_source_surface(cr, fs, ox, oy);
      cairo_paint(cr);
      cairo_surface_destroy(fs);
      // Boxes are relative to the frame's corner and looked up per direction; on null the frame is
      // shown without outlines.
      if (const FrameBoxes* b = Boxes(fighter, row.kind, row.right, f)) {
        for (int i = 0; i < b->bodyCount; ++i) Box(cr, ox, oy, b->body[i], 0.1, 0.3, 1.0);
        if (b->attackCount > 0) Box(cr, ox, oy, b->attack, 1.0, 0.1, 0.1);
      }
      const bool active = IsActiveFrame(fighter, row.kind, f);
      cairo_set_source_rgb(cr, active ? 0.85 : 0.35, 0.1, 0.1);
      Text(cr, ox + 2, oy + s.height + 10, 10, std::to_string(f) + (active ? " *" : ""));
    }
    y += row.height + kGap;
  }
  cairo_destroy(cr);
  Image out = OpaqueFromCairo(surface);
  cairo_surface_destroy(surface);
  return out;
}

Image Board(const std::vector<Labelled>& items, int maxWidth) {
  // Simple shelf packing, in the given order.
  struct Place {
    int x, y;
  };
  std::vector<Place> places;
  int x = kGap, y = 0, shelf = 0, width = 0;
  for (const Labelled& it : items) {
    const int w = it.image->width, h = it.image->height + kLabel;
    // The second test keeps the first picture of a shelf in place, so one wider than maxWidth
    // widens the board instead of leaving an empty shelf above it.
    if (x + w + kGap > maxWidth && x > kGap) {
      y += shelf + kGap;
      x = kGap;
      shelf = 0;
    }
    places.push_back({x, y});
    x += w + kGap;
    width = std::max(width, x);
    shelf = std::max(shelf, h);
  }
  const int height = y + shelf + kGap;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  for (std::size_t i = 0; i < items.size(); ++i) {
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.15);
    Text(cr, places[i].x, places[i].y + 14, 13, items[i].label);
    cairo_surface_t* s = CairoFromImage(*items[i].image);
    cairo_set_source_surface(cr, s, places[i].x, places[i].y + kLabel);
    cairo_paint(cr);
    cairo_surface_destroy(s);
  }
  cairo_destroy(cr);
  Image out = OpaqueFromCairo(surface);
  cairo_surface_destroy(surface);
  return out;
}

}  // namespace artgen
