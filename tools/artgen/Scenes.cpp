/*
 * Paints the animated fight backgrounds and the still pictures (title screen, end banner, fighter
 * badges) with cairo and returns them as Image arrays. Each picture is drawn back to front on a
 * fresh surface, so the order of the drawing calls decides what covers what. Animation comes from
 * the frame number alone: it becomes a phase from 0 towards 1, or a fixed step in rows per frame.
 * Random layouts are rebuilt from constant seeds on every frame, which keeps trees and towers in
 * place without storing them. Backgrounds are read back as opaque, while the banner and badges go
 * through the keyed reader so that their surroundings become the key colour.
 */
#include "Scenes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Figure.h"
#include "Poses.h"
#include "fighters/FighterArt.h"

namespace artgen {

namespace {

// Same numbers on every run: a small linear congruential generator.
class Rng {
 public:
  explicit Rng(std::uint32_t seed) : m_state(seed) {}
  double Next() {
    // Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus. The low bits of
    // such a generator repeat after short cycles, so they are dropped and the upper 24 bits are
    // divided by 2^24, giving a value from 0 up to but not including 1.
    m_state = m_state * 1664525u + 1013904223u;
    return (m_state >> 8) / 16777216.0;
  }
  double Range(double lo, double hi) { return lo + (hi - lo) * Next(); }

 private:
  std::uint32_t m_state;
};

// Sets the source for the fills and strokes that follow; it stays in force until the next call
// that sets a source.
void Rgb(cairo_t* cr, unsigned hex, double a = 1) {
  const Colour c = Hex(hex);
  cairo_set_source_rgba(cr, c.r, c.g, c.b, a);
}

// Fills the full scene width between y0 and y1. The rectangle is added to the current path, so the
// path must be empty on entry or its old shapes are filled too. The context holds its own
// reference to the pattern, so dropping ours here is fine.
void VerticalGradient(cairo_t* cr, double y0, double y1, unsigned top, unsigned bottom) {
  cairo_pattern_t* g = cairo_pattern_create_linear(0, y0, 0, y1);
  const Colour a = Hex(top), b = Hex(bottom);
  cairo_pattern_add_color_stop_rgb(g, 0, a.r, a.g, a.b);
  cairo_pattern_add_color_stop_rgb(g, 1, b.r, b.g, b.b);
  cairo_set_source(cr, g);
  cairo_rectangle(cr, 0, y0, kSceneWidth, y1 - y0);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

void Circle(cairo_t* cr, double x, double y, double r) {
  // Starting a new sub-path stops cairo from joining the arc to the previous point with a line, so
  // several circles can share one path and one fill.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, r, 0, 2 * kPi);
}

void Ellipse(cairo_t* cr, double x, double y, double rx, double ry, double angle = 0) {
  // The path is not part of the saved state, so the outline survives the restore while the scaling
  // does not. Neither rx nor ry may be zero, since cairo rejects a matrix it cannot invert and
  // puts the context into an error state.
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, angle);
  cairo_scale(cr, rx, ry);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_restore(cr);
}

// A line of rolling hills along `base`, filled down to `bottom`.
void Hills(cairo_t* cr, double base, double bottom, double amp, double wave, double offset,
           unsigned colour) {
  cairo_new_path(cr);
  cairo_move_to(cr, 0, bottom);
  for (int x = 0; x <= kSceneWidth; x += 5) {
    // The weights 0.6 and 0.4 add up to 1, so the line stays within `amp` of `base`: base 150 and
    // amp 16 keep it between 134 and 166. The second, shorter wave breaks up the regular rhythm of
    // the first.
    const double y = base - amp * (0.6 * std::sin(x / wave + offset) +
                                   0.4 * std::sin(x / (wave * 0.47) + offset * 2.3));
    cairo_line_to(cr, x, y);
  }
  cairo_line_to(cr, kSceneWidth, bottom);
  cairo_close_path(cr);
  Rgb(cr, colour);
  cairo_fill(cr);
}

// A puffy cloud of circles, lit from above.
void Cloud(cairo_t* cr, double x, double y, double s, unsigned shade, unsigned light) {
  static const double kPuffs[][3] = {{-1.2, 0.2, 0.55}, {-0.5, -0.25, 0.75}, {0.3, -0.35, 0.85},
                                     {1.1, 0.05, 0.6},  {0.0, 0.25, 0.7}};
  // The puffs go into one path and are filled once, so their overlaps show no seams. The light set
  // is drawn over the shade, slightly smaller and 3.5 higher. For the largest puff at s = 1, shade
  // reaches 19 below its centre and light only 14.65, which leaves a shaded rim underneath.
  for (const auto& p : kPuffs) Circle(cr, x + p[0] * 20 * s, y + p[1] * 20 * s + 2, p[2] * 20 * s);
  Rgb(cr, shade);
  cairo_fill(cr);
  for (const auto& p : kPuffs) Circle(cr, x + p[0] * 20 * s, y + p[1] * 20 * s - 1.5, p[2] * 19 * s);
  Rgb(cr, light);
  cairo_fill(cr);
}

// Runs from 0 towards 1 over the loop without reaching it. Motion that makes a whole number of
// cycles while this goes from 0 to 1 joins up again at frame 0.
double Phase(int frame) { return frame / static_cast<double>(kSceneFrames); }

// ------------------------------------------------------------------ scene 0

// Fresh and light: a spring morning in a blossom garden.
void FreshDay(cairo_t* cr, int frame) {
  const double t = Phase(frame);
  VerticalGradient(cr, 0, 215, 0x9ed8ff, 0xeaf8ff);
  // Sun with slowly turning rays (twelve rays: a twelfth of a turn per loop).
  cairo_save(cr);
  cairo_translate(cr, 628, 52);
  for (int i = 0; i < 12; ++i) {
    const double a = Rad(i * 30 + t * 30);
    cairo_move_to(cr, std::cos(a - 0.09) * 30, std::sin(a - 0.09) * 30);
    cairo_line_to(cr, std::cos(a) * 52, std::sin(a) * 52);
    cairo_line_to(cr, std::cos(a + 0.09) * 30, std::sin(a + 0.09) * 30);
  }
  Rgb(cr, 0xfff3b8, 0.8);
  cairo_fill(cr);
  Circle(cr, 0, 0, 27);
  Rgb(cr, 0xfff7cf);
  cairo_fill(cr);
  Circle(cr, 0, 0, 21);
  Rgb(cr, 0xffe987);
  cairo_fill(cr);
  cairo_restore(cr);
  // Clouds bob gently.
  static const double kClouds[][3] = {{90, 48, 1.3}, {300, 30, 1.0}, {470, 70, 1.5}, {720, 110, 0.9}};
  for (int i = 0; i < 4; ++i) {
    // Each cloud is a quarter of a loop ahead of the one before, so they do not rise and sink
    // together.
    const double bob = 2 * std::sin(2 * kPi * (t + i * 0.25));
    Cloud(cr, kClouds[i][0], kClouds[i][1] + bob, kClouds[i][2], 0xd7e9f7, 0xffffff);
  }
  Hills(cr, 150, 215, 16, 70, 0.5, 0xc4e8d2);
  Hills(cr, 178, 215, 12, 50, 2.0, 0xa3d9b4);
  // Blossom trees behind the garden wall.
  Rng rng(7);
  static const double kTrees[][2] = {{40, 1.1}, {150, 0.8}, {575, 0.9}, {705, 1.2}};
  // The generator starts from the same seed in every frame, so the trees stand still. Each tree
  // takes 48 numbers (16 blobs of three); changing a blob count therefore reshapes the trees after
  // it in the table.
  for (const auto& tr : kTrees) {
    const double x = tr[0], s = tr[1];
    cairo_new_path(cr);
    cairo_move_to(cr, x - 5 * s, 212);
    cairo_curve_to(cr, x - 3 * s, 170, x - 6 * s, 150, x, 120 - 10 * s);
    cairo_line_to(cr, x + 4 * s, 120 - 10 * s);
    cairo_curve_to(cr, x + 2 * s, 150, x + 6 * s, 175, x + 6 * s, 212);
    cairo_close_path(cr);
    Rgb(cr, 0x8a6458);
    cairo_fill(cr);
    for (int i = 0; i < 9; ++i) {
      const double cx = x + rng.Range(-34, 34) * s, cy = 118 - 10 * s + rng.Range(-24, 18) * s;
      Circle(cr, cx, cy, rng.Range(14, 22) * s);
    }
    Rgb(cr, 0xffc2d6);
    cairo_fill(cr);
    // The lighter blobs are smaller and centred a little higher than the first set, so the crown
    // looks lit from above.
    for (int i = 0; i < 7; ++i) {
      const double cx = x + rng.Range(-30, 30) * s, cy = 112 - 10 * s + rng.Range(-22, 10) * s;
      Circle(cr, cx, cy, rng.Range(8, 13) * s);
    }
    Rgb(cr, 0xffdbe7);
    cairo_fill(cr);
  }
  // Low garden wall.
  cairo_rectangle(cr, 0, 196, kSceneWidth, 16);
  Rgb(cr, 0xf4efe6);
  cairo_fill(cr);
  cairo_rectangle(cr, 0, 194, kSceneWidth, 4);
  Rgb(cr, 0xc9b8a6);
  cairo_fill(cr);
  for (int x = 0; x < kSceneWidth; x += 50) {
    cairo_rectangle(cr, x, 198, 1, 14);
  }
  Rgb(cr, 0xd9cdbf);
  cairo_fill(cr);
  // Stone floor in perspective.
  VerticalGradient(cr, 212, 250, 0xe9dcc6, 0xd7c4a6);
  Rgb(cr, 0xc6b193);
  cairo_set_line_width(cr, 1);
  // The half-pixel positions make a line one unit wide cover exactly one pixel row instead of
  // blurring over two.
  for (double y : {220.5, 231.5, 245.5}) {
    cairo_move_to(cr, 0, y);
    cairo_line_to(cr, kSceneWidth, y);
  }
  // The lines are 36 apart at the wall and 60 apart at the bottom. Extended upwards they would
  // meet at x = 375, y = 155, the vanishing point of the floor.
  for (int i = -12; i <= 12; ++i) {
    cairo_move_to(cr, 375 + i * 36, 212);
    cairo_line_to(cr, 375 + i * 60, 250);
  }
  cairo_stroke(cr);
  // Grass tufts along the wall, swaying.
  Rng grass(11);
  for (int i = 0; i < 60; ++i) {
    const double x = grass.Range(0, kSceneWidth);
    // The phase depends on x as well as on time, so the sway runs along the wall as a wave. Only
    // the tips of the blades move; their feet stay at row 213.
    const double sway = 3 * std::sin(2 * kPi * (t + x / 180.0));
    for (int b = -1; b <= 1; ++b) {
      cairo_move_to(cr, x + b * 2.5 - 1.5, 213);
      cairo_line_to(cr, x + b * 4 + sway, 213 - grass.Range(6, 12));
      cairo_line_to(cr, x + b * 2.5 + 1.5, 213);
    }
    Rgb(cr, i % 2 ? 0x7cc796 : 0x93d6a6);
    cairo_fill(cr);
  }
  // Falling petals: columns of petals 48 rows apart that move 6 rows a
  // frame, so that after eight frames every petal is where the next was.
  Rng petals(23);
  for (int c = 0; c < 9; ++c) {
    const double cx = petals.Range(20, 730);
    const double off = petals.Range(0, 48);
    // Starting at -1 places a petal above the top edge, ready to drift in as the frames advance.
    for (int j = -1; j < 6; ++j) {
      const double y = off + j * 48 + frame * 6;
      if (y < -10 || y > 215) continue;
      // Position and tilt depend on y alone. A petal that reaches the next one's row therefore
      // also has its x and its angle, which is what makes the loop close.
      const double x = cx + 9 * std::sin(2 * kPi * y / 96);
      Ellipse(cr, x, y, 3.2, 1.8, 2 * kPi * y / 144);
      Rgb(cr, 0xff9fc0);
      cairo_fill(cr);
    }
  }
}

// ------------------------------------------------------------------ scene 1

// Moody and showy: a rainy rooftop in a neon city at night.
void NightCity(cairo_t* cr, int frame) {
  const double t = Phase(frame);
  VerticalGradient(cr, 0, 200, 0x07061a, 0x321850);
  Rng stars(5);
  for (int i = 0; i < 70; ++i) {
    const double x = stars.Range(0, kSceneWidth), y = stars.Range(0, 130);
    // Each star draws its own phase, so they twinkle out of step. `tw` runs from 0 to 1 and drives
    // both size and opacity.
    const double tw = 0.5 + 0.5 * std::sin(2 * kPi * (t + stars.Next()));
    Circle(cr, x, y, 0.6 + 0.8 * tw);
    Rgb(cr, 0xfff6e0, 0.35 + 0.65 * tw);
    cairo_fill(cr);
  }
  // Crescent moon.
  Circle(cr, 120, 48, 20);
  Rgb(cr, 0xf6f0d2);
  cairo_fill(cr);
  // A second disc in a dark sky colour, shifted right and up, covers part of the first and leaves
  // the crescent. It is painted after the stars, so none of them shows through the dark part.
  Circle(cr, 130, 42, 18);
  Rgb(cr, 0x0c0a22);
  cairo_fill(cr);
  // Searchlights sweeping to and fro.
  for (int i = 0; i < 2; ++i) {
    const double bx = i == 0 ? 250 : 560;
    // With y pointing down, -90 degrees is straight up. The first beam swings between -134 and -86
    // degrees, the second between -92 and -44. The towers are painted afterwards, so the beams
    // pass behind them.
    const double a = Rad(-90 + (i == 0 ? -20 : 22) + 24 * std::sin(2 * kPi * (t + i * 0.35)));
    cairo_move_to(cr, bx - 4, 200);
    cairo_line_to(cr, bx + std::cos(a - 0.07) * 320, 200 + std::sin(a - 0.07) * 320);
    cairo_line_to(cr, bx + std::cos(a + 0.07) * 320, 200 + std::sin(a + 0.07) * 320);
    cairo_line_to(cr, bx + 4, 200);
    cairo_close_path(cr);
    Rgb(cr, 0xcfe6ff, 0.16);
    cairo_fill(cr);
  }
  // Two rows of towers with windows; a few windows flicker.
  Rng city(9);
  for (int layer = 0; layer < 2; ++layer) {
    // Both rows start left of the picture, by different amounts, so towers run past the left edge
    // and the gaps of the two rows do not begin in step.
    double x = layer == 0 ? -10 : -30;
    while (x < kSceneWidth) {
      const double w = city.Range(40, 80), top = layer == 0 ? city.Range(60, 130) : city.Range(110, 165);
      cairo_rectangle(cr, x, top, w - 4, 210 - top);
      Rgb(cr, layer == 0 ? 0x1d1736 : 0x130f25);
      cairo_fill(cr);
      for (double wy = top + 8; wy < 200; wy += 11) {
        for (double wx = x + 6; wx < x + w - 12; wx += 10) {
          // One number is drawn for each window before any test, and none of the draws depends on
          // the frame. The skyline and its lit windows thus stay the same while the flicker
          // changes.
          const double r = city.Next();
          if (r < 0.55) continue;
          const bool flicker = r > 0.96;
          // A flickering window is dark in every third frame, at a point set by its column: with
          // wx = 31 it is dark in frames 2 and 5.
          const bool on = !flicker || ((frame + static_cast<int>(wx)) % 3 != 0);
          cairo_rectangle(cr, wx, wy, 5, 6);
          Rgb(cr, on ? (layer == 0 ? 0x6f5a86 : 0xffcf6a) : 0x2a2140, layer == 0 ? 0.8 : 1);
          cairo_fill(cr);
        }
      }
      x += w;
    }
  }
  // Neon signs with a flicker: pink and cyan tubes.
  static const int kPink[8] = {1, 1, 1, 0, 1, 1, 1, 1};
  static const int kCyan[8] = {1, 1, 1, 1, 1, 0, 1, 0};
  // A lit tube is built in three layers: a faint wide glow, a thick coloured line and a thin white
  // core. An unlit one has no glow and uses dull colours for both lines.
  auto neon = [&](double x, double y, double w, double h, unsigned colour, bool on) {
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (on) {
      cairo_rectangle(cr, x - 5, y - 5, w + 10, h + 10);
      Rgb(cr, colour, 0.18);
      cairo_fill(cr);
    }
    cairo_rectangle(cr, x, y, w, h);
    cairo_set_line_width(cr, 3);
    Rgb(cr, on ? colour : 0x40304a);
    cairo_stroke(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_set_line_width(cr, 1);
    Rgb(cr, on ? 0xffffff : 0x554466, on ? 0.9 : 1);
    cairo_stroke(cr);
  };
  neon(60, 120, 70, 26, 0xff4fa8, kPink[frame]);
  neon(455, 95, 34, 80, 0x3ef0ff, kCyan[frame]);
  // Reads the pink table three frames ahead, so this sign goes dark in frame 0 and the first one
  // in frame 3. Its lettering and its reflection use the same index and must be changed along with
  // it.
  neon(640, 132, 64, 22, 0xff4fa8, kPink[(frame + 3) % 8]);
  // Hearts and stars in the tubes.
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_ITALIC, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 18);
  Rgb(cr, kPink[frame] ? 0xffd1ea : 0x5a4460);
  cairo_move_to(cr, 70, 140);
  cairo_show_text(cr, "LIVE");
  Rgb(cr, kPink[(frame + 3) % 8] ? 0xffd1ea : 0x5a4460);
  cairo_move_to(cr, 648, 150);
  cairo_show_text(cr, "CLUB");
  cairo_set_font_size(cr, 20);
  Rgb(cr, kCyan[frame] ? 0xc9fbff : 0x3a4a5a);
  for (int i = 0; i < 3; ++i) {
    // Stacks the letters at baselines 118, 142 and 166, inside the upright sign that spans rows 95
    // to 175.
    cairo_move_to(cr, 463, 118 + i * 24);
    cairo_show_text(cr, i == 0 ? "B" : i == 1 ? "A" : "R");
  }
  // Rooftop: a railing, then the wet floor with the neon in it.
  cairo_rectangle(cr, 0, 196, kSceneWidth, 3);
  Rgb(cr, 0x4a4060);
  cairo_fill(cr);
  // The posts are filled with the colour still set from the rail.
  for (int x = 8; x < kSceneWidth; x += 36) cairo_rectangle(cr, x, 196, 3, 16);
  cairo_fill(cr);
  VerticalGradient(cr, 212, 250, 0x2a2140, 0x150f22);
  auto reflection = [&](double x, double w, unsigned colour, bool on) {
    if (!on) return;
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 214, 0, 250);
    const Colour c = Hex(colour);
    cairo_pattern_add_color_stop_rgba(g, 0, c.r, c.g, c.b, 0.45);
    cairo_pattern_add_color_stop_rgba(g, 1, c.r, c.g, c.b, 0.0);
    cairo_set_source(cr, g);
    // Splits the reflection into five bars, every other one starting 3 rows lower, so it looks
    // broken up by the wet floor. For w = 70 the bars are 8.75 wide and 14 apart.
    for (int i = 0; i < 5; ++i) cairo_rectangle(cr, x + i * w / 5, 214 + (i % 2) * 3, w / 8, 36);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
  };
  reflection(60, 70, 0xff4fa8, kPink[frame]);
  reflection(455, 34, 0x3ef0ff, kCyan[frame]);
  reflection(640, 64, 0xff4fa8, kPink[(frame + 3) % 8]);
  cairo_set_line_width(cr, 1);
  Rgb(cr, 0x40365a);
  for (double y : {222.5, 236.5}) {
    cairo_move_to(cr, 0, y);
    cairo_line_to(cr, kSceneWidth, y);
  }
  cairo_stroke(cr);
  // Rain: streaks 80 rows apart falling 10 rows a frame.
  Rng rain(31);
  cairo_set_line_width(cr, 1);
  Rgb(cr, 0xb9c8ff, 0.45);
  for (int c = 0; c < 60; ++c) {
    // Columns start up to 40 beyond the right edge because the rain slants left as it falls;
    // otherwise the lower right corner would get less of it.
    const double cx = rain.Range(0, kSceneWidth + 40), off = rain.Range(0, 80);
    for (int j = -1; j < 4; ++j) {
      const double y = off + j * 80 + frame * 10;
      if (y > 250) continue;
      // The column shifts left by a quarter of the fall, the same slope as the streak itself (3
      // across for 12 down). As x depends on y alone, eight frames of 10 rows put each streak
      // exactly where the next one was.
      const double x = cx - y * 0.25;
      cairo_move_to(cr, x, y);
      cairo_line_to(cr, x - 3, y + 12);
    }
  }
  // One stroke for all the streaks, so the translucent colour does not build up where they cross.
  cairo_stroke(cr);
  // Splashes on the floor.
  Rng splash(41 + frame);
  Rgb(cr, 0xc9d4ff, 0.6);
  // The seed includes the frame number, so the splashes jump to new places in each frame yet are
  // the same on every run.
  for (int i = 0; i < 10; ++i) {
    const double x = splash.Range(0, kSceneWidth), y = splash.Range(216, 248);
    Ellipse(cr, x, y, 3, 1);
    cairo_fill(cr);
  }
}

// ------------------------------------------------------------------ scene 2

void Face(cairo_t* cr, double x, double y, double s, bool blink) {
  Rgb(cr, 0x4a2a3a);
  if (blink) {
    cairo_set_line_width(cr, 1.6 * s);
    for (int e = -1; e <= 1; e += 2) {
      cairo_move_to(cr, x + e * 6 * s - 2.5 * s, y - 2 * s);
      cairo_line_to(cr, x + e * 6 * s + 2.5 * s, y - 2 * s);
    }
    cairo_stroke(cr);
  } else {
    for (int e = -1; e <= 1; e += 2) Circle(cr, x + e * 6 * s, y - 2 * s, 2.2 * s);
    cairo_fill(cr);
    Rgb(cr, 0xffffff);
    for (int e = -1; e <= 1; e += 2) Circle(cr, x + e * 6 * s + 0.8 * s, y - 2.8 * s, 0.8 * s);
    cairo_fill(cr);
  }
  Rgb(cr, 0x4a2a3a);
  cairo_set_line_width(cr, 1.4 * s);
  cairo_new_path(cr);
  // Angles grow clockwise on screen because y points down, so 20 to 160 degrees is the lower part
  // of the circle: a smile.
  cairo_arc(cr, x, y + 1 * s, 3.5 * s, Rad(20), Rad(160));
  cairo_stroke(cr);
  Rgb(cr, 0xff8fb0, 0.7);
  for (int e = -1; e <= 1; e += 2) Ellipse(cr, x + e * 10 * s, y + 2 * s, 2.6 * s, 1.6 * s);
  cairo_fill(cr);
}

// Cute and silly: a candy land with a grinning sun and bouncing jellies.
void CandyLand(cairo_t* cr, int frame) {
  const double t = Phase(frame);
  VerticalGradient(cr, 0, 215, 0xffd3ea, 0xfff3dc);
  Rng dots(3);
  for (int i = 0; i < 50; ++i) {
    Circle(cr, dots.Range(0, kSceneWidth), dots.Range(0, 200), dots.Range(3, 7));
    Rgb(cr, 0xffffff, 0.35);
    cairo_fill(cr);
  }
  // Rainbow.
  static const unsigned kBands[] = {0xff9ab0, 0xffc48a, 0xfff08a, 0xb8f0b0, 0x9fd8ff, 0xc9a8ff};
  cairo_set_line_width(cr, 9);
  for (int i = 0; i < 6; ++i) {
    cairo_new_path(cr);
    // The radii shrink by 9, the same as the line width, so the bands touch without gaps. The
    // centre at row 240 lies below the top of the floor, which later covers the ends of the arcs.
    cairo_arc(cr, 400, 240, 190 - i * 9, Rad(180), Rad(360));
    Rgb(cr, kBands[i]);
    cairo_stroke(cr);
  }
  // Grinning sun with wobbly rays; it blinks once a loop.
  cairo_save(cr);
  cairo_translate(cr, 82, 62);
  // The ray tips pulse twice per loop while the whole wreath rocks once, 18 degrees to either
  // side.
  const double wob = 1 + 0.08 * std::sin(2 * kPi * t * 2);
  for (int i = 0; i < 10; ++i) {
    const double a = Rad(i * 36 + 18 * std::sin(2 * kPi * t));
    cairo_move_to(cr, std::cos(a - 0.2) * 30, std::sin(a - 0.2) * 30);
    cairo_line_to(cr, std::cos(a) * 46 * wob, std::sin(a) * 46 * wob);
    cairo_line_to(cr, std::cos(a + 0.2) * 30, std::sin(a + 0.2) * 30);
  }
  Rgb(cr, 0xffc94a);
  cairo_fill(cr);
  // The disc is slightly larger than the radius of 30 where the rays begin, so it hides their
  // feet.
  Circle(cr, 0, 0, 32);
  Rgb(cr, 0xffe36a);
  cairo_fill(cr);
  Face(cr, 0, 2, 1.6, frame == 5);
  cairo_restore(cr);
  // Clouds with faces.
  static const double kClouds[][3] = {{300, 40, 1.2}, {520, 66, 1.0}, {690, 34, 1.3}};
  for (int i = 0; i < 3; ++i) {
    const double bob = 3 * std::sin(2 * kPi * (t + i * 0.3));
    Cloud(cr, kClouds[i][0], kClouds[i][1] + bob, kClouds[i][2], 0xf3d6ee, 0xffffff);
    // The face uses the same bob as its cloud so that they move as one. The clouds blink in frames
    // 2, 5 and 0.
    Face(cr, kClouds[i][0], kClouds[i][1] + bob + 2, 0.7 * kClouds[i][2], frame == (2 + 3 * i) % 8);
  }
  // Candy hills with sugar sprinkles.
  Hills(cr, 168, 215, 14, 60, 1.0, 0xffc3dd);
  Hills(cr, 186, 215, 10, 45, 3.0, 0xc6efdc);
  Rng sprinkle(13);
  for (int i = 0; i < 80; ++i) {
    cairo_rectangle(cr, sprinkle.Range(0, kSceneWidth), sprinkle.Range(186, 212), 3, 1.5);
    static const unsigned kSprinkles[] = {0xffffff, 0xff7fb0, 0x8fd0ff, 0xffe27a};
    Rgb(cr, kSprinkles[i % 4]);
    cairo_fill(cr);
  }
  // Lollipop trees whose swirls turn an eighth of a turn a frame.
  static const double kLolly[][2] = {{170, 1.0}, {620, 1.2}, {30, 0.8}};
  for (const auto& l : kLolly) {
    const double x = l[0], s = l[1];
    // The height makes up for the raised top, so each stick ends at row 215 whatever its scale:
    // for s = 1.2 it starts at 128 and is 87 long. The sweet is drawn over the upper end.
    cairo_rectangle(cr, x - 2 * s, 140 - 10 * s, 4 * s, 75 + 10 * s);
    Rgb(cr, 0xfffaf0);
    cairo_fill(cr);
    Circle(cr, x, 130 - 12 * s, 24 * s);
    Rgb(cr, 0xff6fa8);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, x, 130 - 12 * s);
    cairo_rotate(cr, 2 * kPi * t);
    cairo_new_path(cr);
    // The radius grows evenly from 0 to 22 * s over two full turns. With the path just cleared,
    // the first line_to only sets the starting point.
    for (double a = 0; a < 4 * kPi; a += 0.1) {
      const double r = 22 * s * a / (4 * kPi);
      cairo_line_to(cr, r * std::cos(a), r * std::sin(a));
    }
    cairo_set_line_width(cr, 5 * s);
    Rgb(cr, 0xfff0f6);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  // Checkered floor.
  VerticalGradient(cr, 212, 250, 0xfff2f7, 0xffe0ec);
  for (int row = 0; row < 3; ++row) {
    const double y0 = 212 + row * 13, y1 = y0 + 13;
    for (int i = -20; i < 20; ++i) {
      // `i` starts below zero, and a negative odd sum gives a remainder of -1, so the test
      // compares with 0 rather than with 1.
      if ((i + row) % 2 == 0) continue;
      // The lower edge of one row uses the tile width of the next row's upper edge (30 to 36, 36
      // to 42, 42 to 48), so the slanted columns run on without a step.
      const double w0 = 30 + row * 6, w1 = w0 + 6;
      cairo_move_to(cr, 375 + i * w0, y0);
      cairo_line_to(cr, 375 + (i + 1) * w0, y0);
      cairo_line_to(cr, 375 + (i + 1) * w1, y1);
      cairo_line_to(cr, 375 + i * w1, y1);
      cairo_close_path(cr);
    }
    Rgb(cr, 0xffc2d9);
    cairo_fill(cr);
  }
  // Jelly blobs bouncing along the back of the floor.
  static const double kBlobs[][3] = {{110, 0.0, 0xff8fc8}, {400, 0.35, 0x8fd8ff}, {560, 0.7, 0xffcf5a}};
  for (const auto& b : kBlobs) {
    // Each blob has its own offset into the loop, wrapped back below 1. It makes one hop per loop
    // and touches the floor where the phase wraps.
    const double ph = std::fmod(t + b[1], 1.0);
    const double hop = 16 * std::sin(kPi * ph);
    // Near the ground the blob is flattened, in the air slightly stretched. Width is divided by
    // the factor that multiplies the height: 0.8 gives rx 18.75 and ry 9.6, so the blob seems to
    // keep its volume.
    const double squash = ph < 0.12 || ph > 0.88 ? 0.8 : 1.06;
    const double x = b[0], base = 214;
    // The shadow ignores the hop and stays on the floor, which makes the height of the jump
    // readable.
    Ellipse(cr, x, base + 1, 14, 3);
    Rgb(cr, 0xe8b6ca, 0.8);
    cairo_fill(cr);
    const double ry = 12 * squash, rx = 15 / squash;
    cairo_new_path(cr);
    cairo_move_to(cr, x - rx, base - hop);
    // Both control points lie 1.6 * ry above the base, so the curve itself peaks at three quarters
    // of that, 1.2 * ry.
    cairo_curve_to(cr, x - rx, base - hop - ry * 1.6, x + rx, base - hop - ry * 1.6, x + rx,
                   base - hop);
    cairo_close_path(cr);
    // The colour is stored among doubles, which hold a 24-bit integer exactly, so the cast gives
    // it back unchanged.
    Rgb(cr, static_cast<unsigned>(b[2]));
    cairo_fill_preserve(cr);
    Rgb(cr, 0x6a3a55);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    Ellipse(cr, x - rx * 0.4, base - hop - ry * 0.9, 3, 2);
    Rgb(cr, 0xffffff, 0.8);
    cairo_fill(cr);
    // The eyes close around the top of the hop. The blob with offset 0 does so at phase 0.5.
    Face(cr, x, base - hop - ry * 0.45, 0.55, ph > 0.45 && ph < 0.55);
  }
  // Hearts floating up: 60 rows apart, 7.5 rows a frame.
  Rng hearts(17);
  for (int c = 0; c < 6; ++c) {
    const double cx = hearts.Range(20, 730), off = hearts.Range(0, 60);
    for (int j = 0; j < 5; ++j) {
      const double y = 200 - (off + j * 60 + frame * 7.5);
      if (y < -10 || y > 205) continue;
      const double x = cx + 6 * std::sin(2 * kPi * y / 120);
      cairo_save(cr);
      cairo_translate(cr, x, y);
      // The heart is laid out in its own units around the origin and drawn at half size. Restoring
      // before the fill is fine because the path has already been transformed.
      cairo_scale(cr, 0.5, 0.5);
      cairo_move_to(cr, 0, 6);
      cairo_curve_to(cr, -14, -4, -6, -14, 0, -6);
      cairo_curve_to(cr, 6, -14, 14, -4, 0, 6);
      cairo_restore(cr);
      Rgb(cr, 0xff6f9f, 0.85);
      cairo_fill(cr);
    }
  }
}

// The caller owns the surface and must destroy it.
cairo_surface_t* NewSurface(int w, int h, cairo_format_t format) {
  return cairo_image_surface_create(format, w, h);
}

}  // namespace

// Any scene number other than 0 or 1 gives the candy land. `frame` must be from 0 to 7, because
// the night scene uses it as a table index.
Image SceneFrame(int scene, int frame) {
  cairo_surface_t* s = NewSurface(kSceneWidth, kSceneFrameHeight, CAIRO_FORMAT_RGB24);
  cairo_t* cr = cairo_create(s);
  switch (scene) {
    case 0: FreshDay(cr, frame); break;
    case 1: NightCity(cr, frame); break;
    default: CandyLand(cr, frame); break;
  }
  cairo_destroy(cr);
  // The pixels are copied while the surface still exists; the copy does not depend on it
  // afterwards.
  Image out = OpaqueFromCairo(s);
  cairo_surface_destroy(s);
  return out;
}

Image Background() {
  Image bg(kSceneWidth, 3 * kSceneStride, 0);
  for (int scene = 0; scene < 3; ++scene) {
    for (int f = 0; f < kSceneFrames; ++f) {
      // Everything goes into one tall strip: scenes lie kSceneStride rows apart, with their frames
      // stacked directly below each other inside. The stride must be at least kSceneFrames *
      // kSceneFrameHeight, or the next scene overwrites the last frames. Rows that no frame covers
      // stay black.
      Paste(bg, SceneFrame(scene, f), 0, scene * kSceneStride + f * kSceneFrameHeight);
    }
  }
  return bg;
}

namespace {

// Title text with a dark outline and a gradient fill.
void Title(cairo_t* cr, const char* text, const char* face, double size, double cx,
           double baseline, unsigned top, unsigned bottom, unsigned outline, double ow) {
  cairo_select_font_face(cr, face, CAIRO_FONT_SLANT_ITALIC, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, text, &ext);
  // Centres the visible ink rather than the pen position. With width 100, bearing 4 and cx 375 the
  // pen starts at 321 and the ink runs from 325 to 425.
  const double x = cx - ext.width / 2 - ext.x_bearing;
  cairo_new_path(cr);
  cairo_move_to(cr, x, baseline);
  cairo_text_path(cr, text);
  Rgb(cr, outline);
  // The stroke straddles the edge of the letters and the fill then covers its inner half, so twice
  // the width leaves `ow` visible outside. Filling first would let the outline eat into the
  // letters.
  cairo_set_line_width(cr, 2 * ow);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke_preserve(cr);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, baseline - size * 0.75, 0, baseline);
  const Colour a = Hex(top), b = Hex(bottom);
  cairo_pattern_add_color_stop_rgb(g, 0, a.r, a.g, a.b);
  cairo_pattern_add_color_stop_rgb(g, 1, b.r, b.g, b.b);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

}  // namespace

Image Splash() {
  const int w = 750, h = 450;
  cairo_surface_t* s = NewSurface(w, h, CAIRO_FORMAT_RGB24);
  cairo_t* cr = cairo_create(s);
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgb(sky, 0, 0.07, 0.04, 0.17);
  cairo_pattern_add_color_stop_rgb(sky, 0.55, 0.55, 0.18, 0.38);
  cairo_pattern_add_color_stop_rgb(sky, 0.8, 0.98, 0.55, 0.35);
  cairo_pattern_add_color_stop_rgb(sky, 1, 0.35, 0.12, 0.2);
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_pattern_destroy(sky);
  // A big setting sun, and rays from behind the two fighters.
  Circle(cr, 375, 330, 120);
  Rgb(cr, 0xffb36a, 0.55);
  cairo_fill(cr);
  Circle(cr, 375, 330, 92);
  Rgb(cr, 0xffd08a, 0.7);
  cairo_fill(cr);
  for (int i = 0; i < 18; ++i) {
    // Eighteen rays, 10 degrees apart from 185 to 355, fan out over the upper half. Their length
    // of 600 exceeds the 500 or so to the upper corners, so their ends are not seen. A single fill
    // keeps them equally faint where they crowd together at the centre.
    const double a = Rad(180 + i * 10 + 5);
    cairo_move_to(cr, 375, 330);
    cairo_line_to(cr, 375 + std::cos(a - 0.03) * 600, 330 + std::sin(a - 0.03) * 600);
    cairo_line_to(cr, 375 + std::cos(a + 0.03) * 600, 330 + std::sin(a + 0.03) * 600);
    cairo_close_path(cr);
  }
  Rgb(cr, 0xfff0c0, 0.08);
  cairo_fill(cr);
  // Floor.
  cairo_rectangle(cr, 0, 392, w, h - 392);
  Rgb(cr, 0x2a1326);
  cairo_fill(cr);
  cairo_rectangle(cr, 0, 390, w, 3);
  Rgb(cr, 0xffb36a, 0.8);
  cairo_fill(cr);
  // The two fighters, large: Velmora on the left raising a fan, Zantho on
  // the right with his claws up, facing her.
  const double scale = 2.35;
  {
    Pose p = FramePose(fighter_art::kVelmora, fighter_art::kAttack3, 1);
    p.fx.clear();
    cairo_save(cr);
    // Puts row 120 of the figure's own coordinates on the floor line at 392: the origin lands at
    // 392 - 282 = 110. A change of `scale` therefore leaves that row on the floor.
    cairo_translate(cr, 70, 392 - 120 * scale);
    cairo_scale(cr, scale, scale);
    DrawFigure(cr, fighter_art::kVelmora, p);
    cairo_restore(cr);
  }
  {
    Pose p = FramePose(fighter_art::kZantho, fighter_art::kAttack1, 1);
    p.fx.clear();
    cairo_save(cr);
    cairo_translate(cr, 690, 392 - 105 * scale);
    // The negative x scale mirrors the figure, so it extends to the left from x = 690. Row 105 is
    // the one that meets the floor here.
    cairo_scale(cr, -scale, scale);
    DrawFigure(cr, fighter_art::kZantho, p);
    cairo_restore(cr);
  }
  // Wind and fire meeting in the middle.
  Effect wind;
  // Both figure transforms have been restored by now, so the effects are placed in picture pixels
  // and are not enlarged by `scale`.
  wind.type = Effect::kRibbon;
  wind.p = {300, 300};
  wind.q = {385, 282};
  wind.width = 16;
  wind.phase = 1;
  DrawEffect(cr, fighter_art::kVelmora, wind);
  Effect fire;
  fire.type = Effect::kFlame;
  fire.p = {470, 272};
  fire.q = {372, 286};
  fire.width = 26;
  fire.phase = 2;
  DrawEffect(cr, fighter_art::kZantho, fire);
  Effect spark;
  spark.type = Effect::kSpark;
  spark.p = {380, 284};
  spark.radius = 54;
  spark.phase = 10;
  // Drawn last of the three effects, so the spark lies over the place where the other two meet.
  DrawEffect(cr, fighter_art::kZantho, spark);
  Title(cr, "Vantrok", "Liberation Serif", 104, 375, 118, 0xfff3b0, 0xff8a2a, 0x2a0c1c, 4.5);
  Title(cr, "Velmora", "Liberation Sans", 26, 160, 430, 0xd9fbff, 0x6fd8ff, 0x10162a, 2.5);
  Title(cr, "Zantho", "Liberation Sans", 26, 600, 430, 0xffe0c0, 0xff6a3a, 0x1a0a10, 2.5);
  cairo_destroy(cr);
  Image out = OpaqueFromCairo(s);
  cairo_surface_destroy(s);
  return out;
}

Image Banner() {
  const int w = 300, h = 152;
  // A new ARGB32 surface starts out fully transparent. What the plaque does not cover stays that
  // way and becomes the key colour on reading back.
  cairo_surface_t* s = NewSurface(w, h, CAIRO_FORMAT_ARGB32);
  cairo_t* cr = cairo_create(s);
  // A dark plaque with a bright rim, the word across it.
  auto plaque = [&](double inset, double r) {
    const double x0 = inset, y0 = 26 + inset, x1 = w - inset, y1 = h - 26 - inset;
    cairo_new_path(cr);
    cairo_arc(cr, x0 + r, y0 + r, r, Rad(180), Rad(270));
    cairo_arc(cr, x1 - r, y0 + r, r, Rad(270), Rad(360));
    cairo_arc(cr, x1 - r, y1 - r, r, 0, Rad(90));
    cairo_arc(cr, x0 + r, y1 - r, r, Rad(90), Rad(180));
    cairo_close_path(cr);
  };
  plaque(4, 18);
  Rgb(cr, 0x1a0c16);
  cairo_fill(cr);
  plaque(7, 15);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 30, 0, h - 30);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.42, 0.08, 0.16);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.16, 0.03, 0.10);
  cairo_set_source(cr, g);
  // Keeps the path so that the rim can be stroked along the same outline.
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(g);
  Rgb(cr, 0xffc05a);
  cairo_set_line_width(cr, 2.5);
  cairo_stroke(cr);
  // Crossed blades behind the word.
  for (int side = -1; side <= 1; side += 2) {
    cairo_save(cr);
    cairo_translate(cr, 150, 76);
    // Turns one blade 14 degrees each way about the middle of the banner. Both rectangles join one
    // path and are filled together, so the crossing is no denser than the rest.
    cairo_rotate(cr, side * Rad(-14));
    cairo_rectangle(cr, -150, -2, 300, 4);
    cairo_restore(cr);
  }
  Rgb(cr, 0xe8b04a, 0.9);
  cairo_fill(cr);
  Title(cr, "GameOver", "Liberation Sans", 50, 150, 94, 0xfff3b0, 0xff5a2a, 0x12060c, 3.5);
  cairo_destroy(cr);
  // Only now are the soft edges decided: pixels at least half covered turn solid and the others
  // become key.
  Image out = KeyedFromCairo(s);
  cairo_surface_destroy(s);
  return out;
}

Image Portrait(int fighter) {
  const int size = 50;
  cairo_surface_t* s = NewSurface(size, size, CAIRO_FORMAT_ARGB32);
  cairo_t* cr = cairo_create(s);
  // Any other fighter number gets the second set of colours and zoom.
  const bool velmora = fighter == fighter_art::kVelmora;
  Circle(cr, 25, 25, 24.5);
  Rgb(cr, 0x120a12);
  cairo_fill(cr);
  Circle(cr, 25, 25, 22.5);
  cairo_pattern_t* g = cairo_pattern_create_radial(25, 18, 2, 25, 25, 24);
  const Colour a = Hex(velmora ? 0xbff4ff : 0xffb08a), b = Hex(velmora ? 0x2a8fb8 : 0x7a1020);
  cairo_pattern_add_color_stop_rgb(g, 0, a.r, a.g, a.b);
  cairo_pattern_add_color_stop_rgb(g, 1, b.r, b.g, b.b);
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(g);
  // The circle kept by the fill becomes the clip, so the enlarged figure cannot spill out of the
  // badge.
  cairo_clip(cr);
  // Head and shoulders, the head centred in the badge.
  Pose p = FramePose(fighter, fighter_art::kStand, 0);
  p.fx.clear();
  // Solved from the same pose and fighter that are drawn below, so the head position found here
  // matches the drawing.
  const Skeleton k = Solve(p, BuildOf(fighter));
  const double zoom = velmora ? 1.85 : 1.65;
  // Transforms apply to points in reverse order of the calls: the head is first moved to the
  // origin, then enlarged, then placed in the badge. Zooming thus leaves the head where it is.
  cairo_translate(cr, 25, velmora ? 23 : 25);
  cairo_scale(cr, zoom, zoom);
  cairo_translate(cr, -k.head.x, -k.head.y);
  DrawFigure(cr, fighter, p);
  // Clip and scaling must both go before the ring is drawn, or it would be cut off and enlarged as
  // well.
  cairo_reset_clip(cr);
  cairo_identity_matrix(cr);
  // The ring covers radii from 22.45 to 23.95 and so hides the clipped edge of the figure at 22.5.
  // A thin line of the dark disc remains outside it.
  Circle(cr, 25, 25, 23.2);
  Rgb(cr, velmora ? 0xffffff : 0xffc05a);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  cairo_destroy(cr);
  Image out = KeyedFromCairo(s);
  cairo_surface_destroy(s);
  return out;
}

}  // namespace artgen
