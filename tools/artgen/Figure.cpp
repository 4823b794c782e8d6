/*
 * Paints the two fighters and their effects with cairo from a pose. DrawFigure picks the fighter,
 * whose drawing function takes fixed body sizes from BuildOf, turns the pose into joint positions
 * with Solve, then paints limbs, torso, cloth and head around those joints. There is no depth
 * value: what is painted later covers what came before, so the order of calls is the depth order.
 * y grows downwards and Dir takes degrees, so -90 points up. The path helpers replace the current
 * cairo path and the fill helpers consume it, so a path call comes straight before its fill.
 */
#include "Figure.h"

#include <algorithm>
#include <array>

namespace artgen {

// Takes 0xRRGGBB and scales each byte to 0..1, the range cairo expects. 0x27aecb gives a red of 39
// / 255, about 0.153. Bits above the low 24 are masked away.
Colour Hex(unsigned rgb) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}
Colour Mix(Colour a, Colour b, double t) {
  return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t)};
}
// Up to 1, f darkens by scaling the channels; above 1 it mixes towards white by f - 1, so a dark
// colour can still be lightened. A channel of 0.5 becomes 0.37 at f = 0.74 and 0.59 at f = 1.18.
// From f = 2 on the result is plain white.
Colour Shade(Colour c, double f) {
  if (f <= 1) return {c.r * f, c.g * f, c.b * f};
  const double t = std::min(1.0, f - 1);
  return Mix(c, Colour{1, 1, 1}, t);
}

// Starts from a copy of `a`, so whatever is not blended below, the effects list included, comes
// from `a` for every t. A new pose field that should move between keys needs its own line here.
// Angles are blended as plain numbers without wrapping: spin from 350 to 10 runs backwards through
// 180, not across 0.
Pose Blend(const Pose& a, const Pose& b, double t) {
  Pose p = a;
  p.hip = Lerp(a.hip, b.hip, t);
  p.spin = Lerp(a.spin, b.spin, t);
  p.lean = Lerp(a.lean, b.lean, t);
  p.nod = Lerp(a.nod, b.nod, t);
  p.handN = Lerp(a.handN, b.handN, t);
  p.handF = Lerp(a.handF, b.handF, t);
  p.footN = Lerp(a.footN, b.footN, t);
  p.footF = Lerp(a.footF, b.footF, t);
  // Elbow and knee values carry the side of the bend in their sign. Blending from -1 to 1
  // therefore passes through 0, where Reach lays the joint on the straight line, so the limb
  // straightens and folds the other way instead of jumping.
  p.elbowN = Lerp(a.elbowN, b.elbowN, t);
  p.elbowF = Lerp(a.elbowF, b.elbowF, t);
  p.kneeN = Lerp(a.kneeN, b.kneeN, t);
  p.kneeF = Lerp(a.kneeF, b.kneeF, t);
  p.toeN = Lerp(a.toeN, b.toeN, t);
  p.toeF = Lerp(a.toeF, b.toeF, t);
  p.openN = Lerp(a.openN, b.openN, t);
  p.openF = Lerp(a.openF, b.openF, t);
  p.turnN = Lerp(a.turnN, b.turnN, t);
  p.turnF = Lerp(a.turnF, b.turnF, t);
  p.wind = Lerp(a.wind, b.wind, t);
  p.breath = Lerp(a.breath, b.breath, t);
  // A flag cannot be blended, so it switches over halfway; at exactly t = 0.5 it is already b's.
  p.hurt = t < 0.5 ? a.hurt : b.hurt;
  return p;
}

// Anything but 0 gets the second build, the same rule PaletteOf and DrawFigure use. The numbers
// are positional lengths and radii in drawing units, and the widths written into the drawing
// functions below are tuned by hand next to them, so changing a size here does not rescale the
// clothes.
Build BuildOf(int fighter) {
  if (fighter == 0) return Build{32, 9.5, 7.4, 14, 13, 23, 22, 8};
  return Build{35, 10.5, 8.4, 16, 15, 25, 24, 10};
}

namespace {

// Elbow or knee of a two-bone reach from `root` towards `target`; the end
// stops short when the target is out of reach.
void Reach(Vec root, Vec target, double l1, double l2, double bend, Vec* mid, Vec* end) {
  Vec d = target - root;
  double dist = Length(d);
  if (dist < 1e-6) {
    d = {0, 1};
    dist = 1e-6;
  }
  const Vec dir = d * (1.0 / dist);
  // Stopping a hair short of full stretch keeps a triangle between the two bones, so the joint
  // still has a side to bend to. The lower limit keeps the end far enough out for bones of unequal
  // length to meet. Lengths 14 and 13 give a range of 1.5 to 26.973.
  const double maxd = (l1 + l2) * 0.999;
  const double mind = std::fabs(l1 - l2) + 0.5;
  const double r = std::clamp(dist, mind, maxd);
  *end = root + dir * r;
  // Law of cosines: a is how far along the line to the end the joint lies, h how far off it. With
  // l1 = 14, l2 = 13 and r = 15, a = (196 - 169 + 225) / 30 = 8.4 and h = sqrt(196 - 70.56) =
  // 11.2. The max guards the root against a tiny negative from rounding.
  const double a = (l1 * l1 - l2 * l2 + r * r) / (2 * r);
  const double h = std::sqrt(std::max(0.0, l1 * l1 - a * a));
  // For a limb pointing straight down, dir is (0, 1) and perp is (1, 0), so a positive bend pushes
  // the joint towards +x and a negative one towards -x. Between -1 and 1 the offset shrinks, which
  // draws the bones shorter than l1 and l2 but leaves the end where it is.
  const Vec perp{dir.y, -dir.x};
  const double side = bend >= 0 ? 1 : -1;
  // `bend` near 0 straightens the limb towards the line.
  *mid = root + dir * a + perp * (h * side * std::min(1.0, std::fabs(bend)));
}

}  // namespace

// Builds the body from the hip upwards, reaches the limbs from shoulders and hips to the pose's
// targets, and applies the spin last. The targets are in the same space as pose.hip and describe
// the body before the spin. A wrist or ankle can differ from its target, since Reach limits the
// distance, so drawing code must use the skeleton's points and not the pose's.
Skeleton Solve(const Pose& pose, const Build& b) {
  Skeleton s;
  const Vec hip = pose.hip;
  s.hip = hip;
  s.up = Dir(-90 + pose.lean);
  s.fwd = Dir(pose.lean);
  // Breathing lifts the neck by the whole amount and the chest by half of it. At breath 1 the neck
  // rises 0.8 and the chest 0.4, and head and shoulders follow because they hang off the neck.
  // Hips and feet stay still.
  const double lift = pose.breath * 0.8;
  s.chest = hip + s.up * (b.torso * 0.62 + lift * 0.5);
  s.neck = hip + s.up * (b.torso + lift);
  s.headAngle = pose.lean + pose.nod;
  s.head = s.neck + Dir(-90 + s.headAngle) * b.neck;
  // The near shoulder sits 1.5 forward and the far one 2.5 back, so both arms stay visible in side
  // view. The hip joints are split 2 either way in the same manner and lie 2 below the pelvis
  // point.
  const Vec shoulder = s.neck - s.up * 3.5;
  s.shoulderN = shoulder + s.fwd * 1.5;
  s.shoulderF = shoulder - s.fwd * 2.5;
  s.hipN = hip + s.fwd * 2.0 - s.up * 2.0;
  s.hipF = hip - s.fwd * 2.0 - s.up * 2.0;
  Reach(s.shoulderN, pose.handN, b.upperArm, b.foreArm, pose.elbowN, &s.elbowN, &s.wristN);
  Reach(s.shoulderF, pose.handF, b.upperArm, b.foreArm, pose.elbowF, &s.elbowF, &s.wristF);
  Reach(s.hipN, pose.footN, b.thigh, b.shin, pose.kneeN, &s.kneeN, &s.ankleN);
  Reach(s.hipF, pose.footF, b.thigh, b.shin, pose.kneeF, &s.kneeF, &s.ankleF);
  // Toe angles are absolute directions, not relative to the shin: 0 keeps the foot flat and
  // pointing to +x however the leg is bent. Only the spin below turns them.
  s.toeN = s.ankleN + Dir(pose.toeN) * b.foot;
  s.toeF = s.ankleF + Dir(pose.toeF) * b.foot;
  // Turns the finished skeleton rigidly about the hip. Doing this after Reach keeps limb shapes
  // the same at any spin; turning the body first would leave hands and feet pinned to their unspun
  // targets.
  if (pose.spin != 0) {
    auto turn = [&](Vec& v) { v = hip + Rotate(v - hip, pose.spin); };
    // s.hip is left out because it is the pivot. A joint added to Skeleton has to be added to this
    // list as well, or it stays behind when the figure spins.
    for (Vec* v : {&s.chest, &s.neck, &s.head, &s.shoulderN, &s.shoulderF, &s.elbowN,
                   &s.elbowF, &s.wristN, &s.wristF, &s.hipN, &s.hipF, &s.kneeN, &s.kneeF,
                   &s.ankleN, &s.ankleF, &s.toeN, &s.toeF}) {
      turn(*v);
    }
    // The axes and the head angle must turn with the points, since the torso outlines are built
    // from up and fwd and the face from headAngle.
    s.up = Rotate(s.up, pose.spin);
    s.fwd = Rotate(s.fwd, pose.spin);
    s.headAngle += pose.spin;
  }
  return s;
}

namespace {

// Colours of one fighter. The tables below fill it by position, so inserting or moving a member
// means reordering both of them. The fx colours go from the rim of an effect to its bright middle.
struct Palette {
  Colour outline, skin, hair, hairLight, top, trim, legs, shoe, sash, metal, metalLight, claw;
  Colour fxEdge, fxMid, fxCore;
};

const Palette kVelmora{Hex(0x2a1830), Hex(0xf8dac6), Hex(0x3c2344), Hex(0x7a4f86),
                       Hex(0xf6f3ef), Hex(0x27aecb), Hex(0x2c8fc0), Hex(0x3d2c4a),
                       Hex(0xff5a98), Hex(0xd8dde8), Hex(0xffffff), Hex(0xffffff),
                       Hex(0x2fa8ff), Hex(0x8ff0ff), Hex(0xffffff)};
const Palette kZantho{Hex(0x140b10), Hex(0xb97a4f), Hex(0xeeedf4), Hex(0xffffff),
                      Hex(0x2e2536), Hex(0xd3202e), Hex(0x302a3a), Hex(0x3b404c),
                      Hex(0xa3192a), Hex(0x98a3b3), Hex(0xe2e8f0), Hex(0xf2f5fa),
                      Hex(0xd2380c), Hex(0xff8c1a), Hex(0xffe680)};

const Palette& PaletteOf(int fighter) { return fighter == 0 ? kVelmora : kZantho; }

void SetColour(cairo_t* cr, Colour c, double a = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// Outline of two circles joined by their common tangents, a capsule with a different radius at
// each end. It leaves the path current for the caller to fill.
void TaperPath(cairo_t* cr, Vec a, double ra, Vec b, double rb) {
  const Vec d = b - a;
  const double len = Length(d);
  cairo_new_path(cr);
  // One circle lies inside the other here, so there are no outer tangents and the acos below would
  // get a value outside -1..1. The larger circle alone is then the right outline.
  if (len < 1e-6 || len <= std::fabs(ra - rb)) {
    const bool aBig = ra >= rb;
    const Vec c = aBig ? a : b;
    cairo_arc(cr, c.x, c.y, aBig ? ra : rb, 0, 2 * kPi);
    cairo_close_path(cr);
    return;
  }
  const double ang = std::atan2(d.y, d.x);
  // phi is the angle from the axis to the points where the tangents touch. Equal radii give 90
  // degrees, a plain capsule; 3.9 and 3.3 at a distance of 14 give acos(0.6 / 14), about 87.5
  // degrees.
  const double phi = std::acos((ra - rb) / len);
  // This arc goes round the back of a and the next round the front of b. Cairo joins them with
  // straight lines, and those lines and the closing one are the tangents. Swapping the angles
  // would draw the inner sides of the circles instead.
  cairo_arc(cr, a.x, a.y, ra, ang + phi, ang + 2 * kPi - phi);
  cairo_arc(cr, b.x, b.y, rb, ang - phi, ang + phi);
  cairo_close_path(cr);
}

// Lit from the upper front: a gradient across the shape's width.
void ShadedFill(cairo_t* cr, Vec a, Vec b, double r, Colour c) {
  Vec d = b - a;
  const double len = std::max(1e-6, Length(d));
  Vec n{-d.y / len, d.x / len};
  const Vec light{0.45, -0.9};
  // The normal may come out on either side of the axis, depending on which way the limb points, so
  // it is flipped to the side facing the light. An axis along +x first gives (0, 1), which has a
  // product of -0.9 with the light and turns into (0, -1), so the top edge is lit.
  if (n.x * light.x + n.y * light.y < 0) n = n * -1;
  const Vec m = (a + b) * 0.5;
  const Vec p0 = m + n * r, p1 = m - n * r;
  cairo_pattern_t* g = cairo_pattern_create_linear(p0.x, p0.y, p1.x, p1.y);
  const Colour hi = Shade(c, 1.18), lo = Shade(c, 0.74);
  cairo_pattern_add_color_stop_rgb(g, 0, hi.r, hi.g, hi.b);
  // The plain colour sits at 0.42 rather than in the middle, which makes the shadow side wider
  // than the lit side.
  cairo_pattern_add_color_stop_rgb(g, 0.42, c.r, c.g, c.b);
  cairo_pattern_add_color_stop_rgb(g, 1, lo.r, lo.g, lo.b);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  // Cairo holds its own reference to the source pattern, so this releases only the one taken at
  // creation.
  cairo_pattern_destroy(g);
}

// A tapered piece from a to b with a radius at each end.
struct Seg {
  Vec a;
  double ra;
  Vec b;
  double rb;
  Colour c;
};

// One limb or body piece: a single outline around all its segments, then
// the shaded fills.
void DrawSegs(cairo_t* cr, const std::vector<Seg>& segs, Colour outline, double ow = 1.15) {
  // All the outlines go down before any fill. The fills then cover the outline parts that fall
  // inside neighbouring segments, so only the outer contour is left; doing both in one loop would
  // draw a dark line across each joint.
  for (const Seg& s : segs) {
    TaperPath(cr, s.a, s.ra + ow, s.b, s.rb + ow);
    SetColour(cr, outline);
    cairo_fill(cr);
  }
  // Later segments cover earlier ones, so callers list bare skin first and the sleeve or guard
  // over it afterwards.
  for (const Seg& s : segs) {
    TaperPath(cr, s.a, s.ra, s.b, s.rb);
    ShadedFill(cr, s.a, s.b, std::max(s.ra, s.rb), s.c);
  }
}

// A closed smooth outline through the points (Catmull-Rom as Bezier curves).
void SmoothPath(cairo_t* cr, const std::vector<Vec>& pts) {
  const std::size_t n = pts.size();
  cairo_new_path(cr);
  // Fewer than three points leave the path empty, and the fill that follows paints nothing.
  if (n < 3) return;
  cairo_move_to(cr, pts[0].x, pts[0].y);
  for (std::size_t i = 0; i < n; ++i) {
    // Neighbours wrap round so the curve closes without a corner. Adding n before subtracting 1
    // matters because the index is unsigned: i = 0 must give n - 1.
    const Vec p0 = pts[(i + n - 1) % n], p1 = pts[i], p2 = pts[(i + 1) % n],
              p3 = pts[(i + 2) % n];
    // The tangent at a point is half the distance between its two neighbours, and a Bezier control
    // point lies a third of a tangent away, hence the factor 1/6. The curve passes through each
    // given point but may bulge beyond the polygon between them.
    const Vec c1 = p1 + (p2 - p0) * (1.0 / 6), c2 = p2 - (p3 - p1) * (1.0 / 6);
    cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, p2.x, p2.y);
  }
  cairo_close_path(cr);
}

void PolyPath(cairo_t* cr, const std::vector<Vec>& pts) {
  cairo_new_path(cr);
  if (pts.empty()) return;
  cairo_move_to(cr, pts[0].x, pts[0].y);
  for (std::size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
  cairo_close_path(cr);
}

// Fills the current path with an outline of `ow` outside it.
void OutlinedFill(cairo_t* cr, Colour fill, Colour outline, double ow = 1.15) {
  SetColour(cr, outline);
  // The stroke is centred on the path, so twice the width puts `ow` outside. The inner half is
  // covered by the fill, which is why the stroke comes first and has to preserve the path. Width,
  // join and colour stay set on the context afterwards.
  cairo_set_line_width(cr, 2 * ow);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke_preserve(cr);
  SetColour(cr, fill);
  cairo_fill(cr);
}

void OutlinedGradient(cairo_t* cr, Vec from, Vec to, Colour c0, Colour c1, Colour outline,
                      double ow = 1.15) {
  SetColour(cr, outline);
  cairo_set_line_width(cr, 2 * ow);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke_preserve(cr);
  // Beyond `from` and `to` the end colours simply continue, cairo's default for gradients, so the
  // two points need not enclose the whole shape.
  cairo_pattern_t* g = cairo_pattern_create_linear(from.x, from.y, to.x, to.y);
  cairo_pattern_add_color_stop_rgb(g, 0, c0.r, c0.g, c0.b);
  cairo_pattern_add_color_stop_rgb(g, 1, c1.r, c1.g, c1.b);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

// Points along the torso: s from the pelvis (0) to the neck (1), with
// half-widths to the front and to the back.
struct Slice {
  // s may lie below 0, which reaches under the hip, and a negative half-width moves that edge
  // across the centre line. Zantho's chest plate uses a back of -1.0 to -2.0 so that it covers
  // only the front of the body.
  double s, front, back;
};
// Walks up the front and back down the other side, giving one ring that does not cross itself as
// long as the slices run from low to high s. With a torso of 32, s = 0.5 lies 16 above the hip.
// The breathing lift is not part of this length.
std::vector<Vec> TorsoOutline(const Skeleton& k, double torso, const std::vector<Slice>& slices) {
  std::vector<Vec> front, back;
  for (const Slice& sl : slices) {
    const Vec c = k.hip + k.up * (torso * sl.s);
    front.push_back(c + k.fwd * sl.front);
    back.push_back(c - k.fwd * sl.back);
  }
  std::vector<Vec> pts(front.begin(), front.end());
  pts.insert(pts.end(), back.rbegin(), back.rend());
  return pts;
}

// A strand of cloth or hair from `root`, trailing along `dirs` (offsets of
// successive points), `w0` wide at the root and tapering to a point.
void Strand(cairo_t* cr, Vec root, const std::vector<Vec>& offsets, double w0, double w1,
            Colour fill, Colour outline) {
  // Each offset starts from the previous point, so the spine is their running sum. At least one
  // offset is needed: with only the root, n - 1 below is zero.
  std::vector<Vec> spine{root};
  for (const Vec& o : offsets) spine.push_back(spine.back() + o);
  std::vector<Vec> left, right;
  const std::size_t n = spine.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The direction at a point runs from its previous to its next neighbour, and at the two ends
    // from the single one there is. This keeps the width even through bends.
    const Vec d = spine[std::min(i + 1, n - 1)] - spine[i > 0 ? i - 1 : 0];
    const double len = std::max(1e-6, Length(d));
    const Vec nrm{-d.y / len, d.x / len};
    const double t = static_cast<double>(i) / (n - 1);
    // w0 and w1 are full widths, so half goes to each side. The ponytail's 6.5 and 1.0 give 3.25
    // either side at the root and 0.5 at the tip.
    const double w = Lerp(w0, w1, t) * 0.5;
    left.push_back(spine[i] + nrm * w);
    right.push_back(spine[i] - nrm * w);
  }
  std::vector<Vec> pts(left.begin(), left.end());
  pts.insert(pts.end(), right.rbegin(), right.rend());
  SmoothPath(cr, pts);
  OutlinedFill(cr, fill, outline);
}

// ---------------------------------------------------------------- effects

void CrescentPath(cairo_t* cr, Vec c, double r, double a0, double a1, double thick) {
  const int n = 24;
  std::vector<Vec> outer, inner;
  for (int i = 0; i <= n; ++i) {
    const double s = static_cast<double>(i) / n;
    const double a = Lerp(a0, a1, s);
    // Thickest towards the leading end, pointed at both.
    const double t = thick * std::pow(std::sin(kPi * s), 0.8) * (0.55 + 0.45 * s);
    outer.push_back(c + Dir(a) * r);
    inner.push_back(c + Dir(a) * (r - t));
  }
  std::vector<Vec> pts(outer.begin(), outer.end());
  pts.insert(pts.end(), inner.rbegin(), inner.rend());
  PolyPath(cr, pts);
}

// Alternates tips at r with notches at `inner`, starting with a tip at angle rot, in degrees. Four
// points give eight corners 45 degrees apart; two points give a four-cornered lozenge.
void Star(cairo_t* cr, Vec c, double r, double inner, int points, double rot) {
  std::vector<Vec> pts;
  for (int i = 0; i < 2 * points; ++i) {
    const double rr = (i % 2 == 0) ? r : inner;
    pts.push_back(c + Dir(rot + 180.0 * i / points) * rr);
  }
  PolyPath(cr, pts);
}

}  // namespace

// Most cases stack the same shape three times, smaller each time, in the edge, middle and core
// colours. Context settings changed here are not put back, so a caller drawing straight through
// this function has to save them itself.
void DrawEffect(cairo_t* cr, int fighter, const Effect& fx) {
  const Palette& p = PaletteOf(fighter);
  switch (fx.type) {
    case Effect::kCrescent: {
      const double thick = fx.width;
      CrescentPath(cr, fx.p, fx.radius, fx.a0, fx.a1, thick);
      SetColour(cr, p.fxEdge);
      cairo_fill(cr);
      // The inner layers start later but end at the same angle, which gathers the brightness at
      // the leading end. From 0 to 100 degrees the middle colour starts at 18 and the core at 45.
      // Their slightly smaller radius leaves a rim of edge colour on the outside.
      const double span = fx.a1 - fx.a0;
      CrescentPath(cr, fx.p, fx.radius - thick * 0.12, fx.a0 + span * 0.18, fx.a1, thick * 0.7);
      SetColour(cr, p.fxMid);
      cairo_fill(cr);
      CrescentPath(cr, fx.p, fx.radius - thick * 0.18, fx.a0 + span * 0.45, fx.a1,
                   thick * 0.35);
      SetColour(cr, p.fxCore);
      cairo_fill(cr);
      break;
    }
    case Effect::kRibbon: {
      const Vec d = fx.q - fx.p;
      const double len = std::max(1e-6, Length(d));
      const Vec u = d * (1.0 / len), n{-u.y, u.x};
      auto band = [&](double w, double ripple) {
        std::vector<Vec> top, bottom;
        // About one sample every 4 units keeps long ribbons smooth, and short ones still get four
        // steps. The taper sets in at s = 0.85: at 0.925 the band has half its width, and at the
        // very tip a twentieth remains.
        const int steps = std::max(4, static_cast<int>(len / 4));
        for (int i = 0; i <= steps; ++i) {
          const double s = static_cast<double>(i) / steps;
          // Full width along the stream, narrowing to a point at its tip.
          const double taper = s < 0.85 ? 1.0 : std::max(0.05, (1 - s) / 0.15);
          // phase is in radians here and in the flame, but kSpark and kGlow hand it to Star as
          // degrees. The wobble moves both edges together, so it bends the ribbon without changing
          // its width.
          const double wob = ripple * std::sin(fx.phase + s * 14.0);
          const Vec c = fx.p + u * (len * s) + n * wob;
          top.push_back(c + n * (w * 0.5 * taper));
          bottom.push_back(c - n * (w * 0.5 * taper));
        }
        std::vector<Vec> pts(top.begin(), top.end());
        pts.insert(pts.end(), bottom.rbegin(), bottom.rend());
        PolyPath(cr, pts);
      };
      band(fx.width, 0.8);
      SetColour(cr, p.fxEdge);
      cairo_fill(cr);
      band(fx.width * 0.62, 0.6);
      SetColour(cr, p.fxMid);
      cairo_fill(cr);
      band(fx.width * 0.25, 0.3);
      SetColour(cr, p.fxCore);
      cairo_fill(cr);
      break;
    }
    case Effect::kWaveBlade: {
      // An upright crescent, bulging forward, `radius` half its height.
      const double r = fx.radius;
      // Moves the circle's centre back so that the blade lies around fx.p. With radius 20 the
      // centre is 11 behind the point and the front edge 9 ahead of it. The arc is centred on
      // angle 0, so the blade faces +x.
      const Vec c = fx.p - Vec{r * 0.55, 0};
      CrescentPath(cr, c, r, -75, 75, fx.width);
      SetColour(cr, p.fxEdge);
      cairo_fill(cr);
      CrescentPath(cr, c, r - fx.width * 0.1, -60, 60, fx.width * 0.62);
      SetColour(cr, p.fxMid);
      cairo_fill(cr);
      CrescentPath(cr, c, r - fx.width * 0.16, -40, 40, fx.width * 0.3);
      SetColour(cr, p.fxCore);
      cairo_fill(cr);
      break;
    }
    case Effect::kSpikes: {
      // Shards along the floor (p.y is the floor), tallest at the front.
      const double x0 = fx.p.x, x1 = fx.q.x;
      const double step = 9;
      int i = 0;
      // Only the x of fx.q counts, and it has to be at least 2 beyond fx.p.x for any shard to
      // appear. For x from 0 to 30 and radius 20 the shards stand at 0, 9, 18 and 27 with heights
      // 9, 9.84, 15.6 and 15.12, since each odd one is cut to 80%.
      for (double x = x0; x <= x1 - 2; x += step, ++i) {
        const double s = (x1 - x0) > 1 ? (x - x0) / (x1 - x0) : 1;
        const double h = fx.radius * (0.45 + 0.55 * s) * (i % 2 ? 0.8 : 1.0);
        const double w = 6 + 2 * s;
        // The tip leans 1.5 forward of the shard's x. The narrower core drawn on top follows that
        // lean and reaches 70% of the height.
        std::vector<Vec> pts{{x - w * 0.5, fx.p.y}, {x + 1.5, fx.p.y - h}, {x + w * 0.6, fx.p.y}};
        PolyPath(cr, pts);
        OutlinedFill(cr, p.fxMid, p.fxEdge, 0.8);
        std::vector<Vec> core{{x - w * 0.15, fx.p.y}, {x + 1.2, fx.p.y - h * 0.7},
                              {x + w * 0.2, fx.p.y}};
        PolyPath(cr, core);
        SetColour(cr, p.fxCore);
        cairo_fill(cr);
      }
      break;
    }
    case Effect::kSpark: {
      // The tips lie at half of fx.radius, so for a spark, as for the glow, radius is the width
      // across.
      Star(cr, fx.p, fx.radius * 0.5, fx.radius * 0.16, 4, fx.phase);
      SetColour(cr, p.fxMid);
      cairo_fill(cr);
      Star(cr, fx.p, fx.radius * 0.3, fx.radius * 0.1, 4, fx.phase);
      SetColour(cr, p.fxCore);
      cairo_fill(cr);
      break;
    }
    case Effect::kFlame: {
      const Vec d = fx.q - fx.p;
      const double len = std::max(1e-6, Length(d));
      const Vec u = d * (1.0 / len), n{-u.y, u.x};
      auto tongue = [&](double w, double l) {
        std::vector<Vec> pts;
        const int steps = 12;
        for (int i = 0; i <= steps; ++i) {
          const double s = static_cast<double>(i) / steps;
          const double half = w * 0.5 * std::pow(1 - s, 0.7);
          const double wob = 1.2 * std::sin(fx.phase + s * 9);
          pts.push_back(fx.p + u * (l * s) + n * (half + wob));
        }
        // The second side runs back from tip to base to close the ring. Subtracting half - wob
        // shifts this edge the same way as a wobble on the first side, but 2 radians later in
        // phase, so the two sides sway out of step and the tongue's width flickers.
        for (int i = steps; i >= 0; --i) {
          const double s = static_cast<double>(i) / steps;
          const double half = w * 0.5 * std::pow(1 - s, 0.7);
          const double wob = 1.2 * std::sin(fx.phase + 2 + s * 9);
          pts.push_back(fx.p + u * (l * s) - n * (half - wob));
        }
        SmoothPath(cr, pts);
      };
      tongue(fx.width, len);
      SetColour(cr, p.fxEdge);
      cairo_fill(cr);
      // The inner tongues are shorter as well as thinner, all starting from fx.p, so the hot
      // colours stay near the base.
      tongue(fx.width * 0.65, len * 0.8);
      SetColour(cr, p.fxMid);
      cairo_fill(cr);
      tongue(fx.width * 0.3, len * 0.55);
      SetColour(cr, p.fxCore);
      cairo_fill(cr);
      break;
    }
    case Effect::kDust: {
      // Low puffs kicked up from the floor (p.y is the floor).
      const Colour dust = Hex(0xeee6da), edge = Hex(0xb9ab98);
      // Each row holds the offset sideways, the height above the floor and the puff's radius, all
      // as fractions of fx.radius. Rows are painted in order, so the big middle puff comes last
      // and covers the others.
      static const double kPuff[5][3] = {
          {-0.42, 0.05, 0.12}, {0.42, 0.05, 0.12}, {-0.2, 0.12, 0.16}, {0.2, 0.12, 0.16},
          {0, 0.16, 0.19}};
      for (const auto& q : kPuff) {
        cairo_new_path(cr);
        const double r = fx.radius * q[2];
        cairo_arc(cr, fx.p.x + fx.radius * q[0], fx.p.y - fx.radius * q[1], r, 0, 2 * kPi);
        OutlinedFill(cr, dust, edge, 0.6);
      }
      break;
    }
    case Effect::kGlow: {
      cairo_new_path(cr);
      Star(cr, fx.p, fx.radius * 0.5, fx.radius * 0.28, 6, fx.phase);
      SetColour(cr, p.fxEdge);
      cairo_fill(cr);
      cairo_new_path(cr);
      cairo_arc(cr, fx.p.x, fx.p.y, fx.radius * 0.26, 0, 2 * kPi);
      SetColour(cr, p.fxMid);
      cairo_fill(cr);
      cairo_new_path(cr);
      cairo_arc(cr, fx.p.x, fx.p.y, fx.radius * 0.13, 0, 2 * kPi);
      SetColour(cr, p.fxCore);
      cairo_fill(cr);
      break;
    }
  }
}

namespace {

// Runs twice per figure, once before the body with behind = true and once after it with false.
// Within each pass the order of pose.fx decides what covers what.
void DrawEffects(cairo_t* cr, int fighter, const Pose& pose, bool behind) {
  for (const Effect& fx : pose.fx) {
    if (fx.behind == behind) DrawEffect(cr, fighter, fx);
  }
}

// ---------------------------------------------------------------- Velmora

// A folding fan held in the fist: a rod when shut, a fan of paper when open.
void VelmoraFan(cairo_t* cr, Vec hand, double dirDeg, double open, double dark) {
  const Palette& p = kVelmora;
  const double len = 12.5;
  // Nearly closed, the wedge would be too thin to draw well, so a rod takes its place, 2 shorter
  // than the open fan.
  if (open < 0.08) {
    const Vec tip = hand + Dir(dirDeg) * (len - 2);
    DrawSegs(cr, {{hand, 1.3, tip, 1.5, Shade(Hex(0xf5c5d8), dark)}}, p.outline, 0.9);
    return;
  }
  // Fully open, the fan spreads 70 degrees to either side of dirDeg. Its pivot is the fist, which
  // the arm painted afterwards covers.
  const double half = 70 * open;
  std::vector<Vec> pts{hand};
  const int n = 10;
  for (int i = 0; i <= n; ++i) {
    const double a = dirDeg - half + 2 * half * i / n;
    // Scalloped edge.
    pts.push_back(hand + Dir(a) * (len - (i % 2 ? 1.0 : 0.0)));
  }
  PolyPath(cr, pts);
  OutlinedGradient(cr, hand, hand + Dir(dirDeg) * len, Shade(Hex(0xffffff), dark),
                   Shade(Hex(0xff8cbc), dark), p.outline, 0.9);
  // Ribs and a teal band near the edge.
  cairo_set_line_width(cr, 0.8);
  SetColour(cr, Shade(p.sash, dark * 0.9));
  for (int i = 0; i <= 4; ++i) {
    const double a = dirDeg - half + 2 * half * i / 4;
    const Vec e = hand + Dir(a) * (len * 0.6);
    cairo_move_to(cr, hand.x, hand.y);
    cairo_line_to(cr, e.x, e.y);
  }
  cairo_stroke(cr);
  cairo_new_path(cr);
  // cairo_arc wants radians, unlike Dir. Keeping to 95% of the spread holds the band's ends inside
  // the fan's sides.
  cairo_arc(cr, hand.x, hand.y, len * 0.78, Rad(dirDeg - half * 0.95), Rad(dirDeg + half * 0.95));
  cairo_set_line_width(cr, 1.6);
  SetColour(cr, Shade(p.trim, dark));
  cairo_stroke(cr);
}

void VelmoraArm(cairo_t* cr, const Skeleton& k, bool nearSide, double open, double turn,
                unsigned parts) {
  const Palette& p = kVelmora;
  const double dark = nearSide ? 1.0 : 0.8;
  const Vec sh = nearSide ? k.shoulderN : k.shoulderF;
  const Vec el = nearSide ? k.elbowN : k.elbowF;
  const Vec wr = nearSide ? k.wristN : k.wristF;
  const unsigned fore = nearSide ? kPartForeArmNear : kPartForeArmFar;
  const unsigned whole = nearSide ? kPartArmNear : kPartArmFar;
  // The whole-arm bit draws both halves; the forearm bit alone draws everything from the elbow on,
  // fan included. There is no way to ask for the upper arm by itself.
  const bool drawUpper = (parts & whole) != 0;
  const bool drawFore = (parts & (whole | fore)) != 0;
  const Vec d = wr - el;
  // The floor on the length avoids dividing by zero when elbow and wrist coincide; u is then a
  // zero vector and the fist falls on the wrist.
  const Vec u = d * (1.0 / std::max(1e-6, Length(d)));
  const Vec fist = wr + u * 2.2;
  // The fan continues the forearm's direction, turned by `turn` degrees. Drawing it before the arm
  // puts its handle under the fist.
  if (drawFore) VelmoraFan(cr, fist, std::atan2(u.y, u.x) * 180 / kPi + turn, open, dark);
  std::vector<Seg> segs;
  if (drawUpper) segs.push_back({sh, 3.9, el, 3.3, Shade(p.top, dark)});
  if (drawFore) {
    segs.push_back({el, 2.7, wr, 2.3, Shade(p.skin, dark)});
    segs.push_back({Lerp(el, wr, 0.55), 2.8, Lerp(el, wr, 0.9), 2.6, Shade(p.trim, dark)});
    segs.push_back({wr, 2.5, fist, 2.6, Shade(p.skin, dark)});
  }
  if (!segs.empty()) DrawSegs(cr, segs, p.outline);
}

void VelmoraLeg(cairo_t* cr, const Skeleton& k, bool nearSide, unsigned parts) {
  const Palette& p = kVelmora;
  const double dark = nearSide ? 1.0 : 0.78;
  const Vec hj = nearSide ? k.hipN : k.hipF;
  const Vec kn = nearSide ? k.kneeN : k.kneeF;
  const Vec an = nearSide ? k.ankleN : k.ankleF;
  const Vec toe = nearSide ? k.toeN : k.toeF;
  const unsigned whole = nearSide ? kPartLegNear : kPartLegFar;
  const unsigned shin = nearSide ? kPartShinNear : kPartShinFar;
  const Colour leggings = Hex(0x34407a);
  std::vector<Seg> segs;
  if (parts & whole) segs.push_back({hj, 5.0, kn, 4.0, Shade(leggings, dark)});
  // Same scheme as the arm: the shin bit alone draws the lower leg and the foot, and the whole-leg
  // bit adds the thigh.
  if (parts & (whole | shin)) {
    segs.push_back({kn, 4.0, an, 3.0, Shade(leggings, dark)});
    segs.push_back({an, 2.7, toe, 2.0, Shade(p.sash, dark * 0.9)});
  }
  if (!segs.empty()) DrawSegs(cr, segs, p.outline);
}

// One panel of the split skirt, hanging from the hips over a leg.
void VelmoraSkirt(cairo_t* cr, const Skeleton& k, bool nearSide) {
  const Palette& p = kVelmora;
  const double dark = nearSide ? 1.0 : 0.8;
  const Vec hj = nearSide ? k.hipN : k.hipF;
  const Vec kn = nearSide ? k.kneeN : k.kneeF;
  const Vec an = nearSide ? k.ankleN : k.ankleF;
  // The panel runs straight from the hip joint to a point 55% down the shin. It follows the leg's
  // overall direction instead of folding at the knee, so a raised knee swings the cloth forward.
  const Vec d = Lerp(kn, an, 0.55) - hj;
  const double len = std::max(1e-6, Length(d));
  const Vec u = d * (1.0 / len), n{-u.y, u.x};
  const Vec top = hj + k.up * 4.0;
  const Vec bottom = hj + u * len;
  std::vector<Vec> pts{top + n * 6.5, Lerp(top, bottom, 0.5) + n * 7.5, bottom + n * 9.2,
                       bottom - n * 9.2, Lerp(top, bottom, 0.5) - n * 7.5, top - n * 6.5};
  SmoothPath(cr, pts);
  OutlinedGradient(cr, top, bottom, Shade(p.legs, 1.15 * dark), Shade(p.legs, 0.8 * dark),
                   p.outline);
  cairo_new_path(cr);
  // The hem stripe lies 1.2 above the lower edge and slightly narrower than the panel, so it stays
  // within the outline.
  const Vec h0 = bottom + n * 8.6 - u * 1.2, h1 = bottom - n * 8.6 - u * 1.2;
  cairo_move_to(cr, h0.x, h0.y);
  cairo_line_to(cr, h1.x, h1.y);
  cairo_set_line_width(cr, 1.5);
  SetColour(cr, Shade(p.top, dark));
  cairo_stroke(cr);
}

void DrawVelmora(cairo_t* cr, const Pose& pose, unsigned parts) {
  const Palette& p = kVelmora;
  const Build b = BuildOf(0);
  const Skeleton k = Solve(pose, b);
  if (parts & kPartEffects) DrawEffects(cr, 0, pose, true);

  const Vec w = Rotate(pose.wind, 0);
  // Ponytail from the crown, and the sash ends from the back of the waist.
  if (parts & kPartCloth) {
    const Vec crown = k.head + Dir(-90 + k.headAngle - 40) * (b.headR + 1.0);
    // The offsets are in drawing space, not along the body, so hair and sash keep falling towards
    // +y when the figure leans or spins. The wind's share grows from piece to piece, so the tips
    // swing furthest.
    Strand(cr, crown,
           {Vec{-5, -1} + w * 0.3, Vec{-5, 3} + w * 0.6, Vec{-4, 6} + w * 0.9,
            Vec{-2, 7} + w * 1.1, Vec{-1, 6} + w * 1.2},
           6.5, 1.0, p.hair, p.outline);
    const Vec knot = k.hip + k.up * (b.torso * 0.3) - k.fwd * 6.5;
    Strand(cr, knot, {Vec{-2, 4} + w * 0.4, Vec{-2, 5} + w * 0.8, Vec{-1, 5} + w * 1.1}, 3.8,
           2.2, Shade(p.sash, 0.85), p.outline);
    Strand(cr, knot, {Vec{-3, 3} + w * 0.5, Vec{-3, 4} + w * 1.0, Vec{-2, 5} + w * 1.4}, 3.4,
           2.0, p.sash, p.outline);
  }
  VelmoraArm(cr, k, false, pose.openF, pose.turnF, parts);
  if (parts & (kPartLegFar | kPartShinFar)) VelmoraLeg(cr, k, false, parts);

  if (parts & kPartTorso) {
    // A skirt panel needs both the torso and its leg to be selected, so a torso drawn alone shows
    // no cloth reaching down over a leg.
    if (parts & (kPartLegFar | kPartShinFar)) VelmoraSkirt(cr, k, false);
    // Hips.
    SmoothPath(cr, TorsoOutline(k, b.torso, {{-0.12, 6.5, 6.5}, {0.04, 8.2, 8.0},
                                             {0.34, 6.8, 6.6}}));
    OutlinedGradient(cr, k.hip + k.fwd * 9, k.hip - k.fwd * 9, Shade(p.legs, 1.1),
                     Shade(p.legs, 0.8), p.outline);
    // Jacket.
    const double chest = 8.4 + pose.breath * 0.4;
    // Breath widens only the front of the slice at chest height. The lowest slice at 0.26 starts
    // below the top of the hips at 0.34, so no gap opens between the two shapes; the sash later
    // hides the seam.
    SmoothPath(cr, TorsoOutline(k, b.torso, {{0.26, 6.4, 6.2}, {0.5, 6.8, 6.4},
                                             {0.72, chest, 7.0}, {0.9, 7.4, 7.8},
                                             {1.0, 3.4, 4.4}}));
    OutlinedGradient(cr, k.chest + k.fwd * 8 + k.up * 6, k.chest - k.fwd * 8 - k.up * 6,
                     Shade(p.top, 1.05), Shade(Hex(0xc9c3dc), 1.0), p.outline);
    // Collar: a teal band from the neck down to the front of the chest.
    cairo_new_path(cr);
    const Vec c0 = k.neck - k.up * 1.0 - k.fwd * 2.5;
    const Vec c1 = k.hip + k.up * (b.torso * 0.62) + k.fwd * 5.0;
    cairo_move_to(cr, c0.x, c0.y);
    cairo_line_to(cr, c1.x, c1.y);
    cairo_set_line_width(cr, 2.0);
    SetColour(cr, p.trim);
    cairo_stroke(cr);
  }
  if (parts & (kPartLegNear | kPartShinNear)) VelmoraLeg(cr, k, true, parts);
  // The torso is tested a second time because the near leg has to come between the body and the
  // near skirt panel, with the sash over both.
  if (parts & kPartTorso) {
    if (parts & (kPartLegNear | kPartShinNear)) VelmoraSkirt(cr, k, true);
    // Sash.
    const Vec s0 = k.hip + k.up * (b.torso * 0.3);
    std::vector<Vec> sash{s0 + k.fwd * 7.2 + k.up * 2.4, s0 + k.fwd * 7.4 - k.up * 2.2,
                          s0 - k.fwd * 7.0 - k.up * 2.2, s0 - k.fwd * 7.0 + k.up * 2.4};
    PolyPath(cr, sash);
    OutlinedFill(cr, p.sash, p.outline, 0.8);
  }

  if (parts & kPartHead) {
    // Neck, head, hair.
    DrawSegs(cr, {{k.neck - k.up * 1.5, 2.4, k.head, 2.4, p.skin}}, p.outline);
    const double r = b.headR;
    const Vec h = k.head;
    const double ha = k.headAngle;
    // The head's own axes, forward and up, including lean, nod and spin. Face and hair are placed
    // as offsets along them, so they turn with the head as one piece.
    const Vec f = Dir(ha), u = Dir(ha - 90);
    // Hair mass behind the face.
    cairo_new_path(cr);
    const Vec hb = h - f * 1.3 + u * 0.8;
    cairo_arc(cr, hb.x, hb.y, r + 1.0, 0, 2 * kPi);
    OutlinedFill(cr, p.hair, p.outline);
    // Face.
    cairo_new_path(cr);
    const Vec fc = h + f * 1.6 - u * 1.1;
    // Restoring the context undoes the scaling but not the path, which cairo keeps outside the
    // saved state. The face thus stays a tilted oval while its outline is stroked at an even
    // width.
    cairo_save(cr);
    cairo_translate(cr, fc.x, fc.y);
    cairo_rotate(cr, Rad(ha));
    cairo_scale(cr, 1.0, 1.08);
    cairo_arc(cr, 0, 0, r - 1.2, 0, 2 * kPi);
    cairo_restore(cr);
    OutlinedFill(cr, p.skin, p.outline, 0.9);
    // Fringe over the brow and a lock down the cheek.
    std::vector<Vec> fringe{h + u * (r + 1.4) - f * 2, h + f * (r + 0.6) + u * 2.8,
                            h + f * (r - 0.8) + u * 0.6, h + f * 2 + u * 3.6,
                            h - f * 1.5 + u * 1.0};
    SmoothPath(cr, fringe);
    SetColour(cr, p.hair);
    cairo_fill(cr);
    // Eye.
    const Vec eye = h + f * (r - 2.4) - u * 0.3;
    // A hurt face shows the eye shut, as a short line along the head's forward axis.
    if (pose.hurt) {
      cairo_new_path(cr);
      cairo_move_to(cr, (eye - f * 1.3).x, (eye - f * 1.3).y);
      cairo_line_to(cr, (eye + f * 1.3).x, (eye + f * 1.3).y);
      cairo_set_line_width(cr, 1.1);
      SetColour(cr, p.outline);
      cairo_stroke(cr);
    } else {
      cairo_save(cr);
      cairo_translate(cr, eye.x, eye.y);
      cairo_rotate(cr, Rad(ha));
      cairo_scale(cr, 0.8, 1.25);
      cairo_new_path(cr);
      cairo_arc(cr, 0, 0, 1.3, 0, 2 * kPi);
      cairo_restore(cr);
      SetColour(cr, Hex(0x1d6f9a));
      cairo_fill(cr);
    }
    // Ribbon at the crown.
    const Vec crown = h + Dir(-90 + ha - 40) * (r + 1.0);
    // Must stay on the same point as the root of the ponytail above, whose start it hides.
    Star(cr, crown, 3.6, 1.5, 2, ha + 20);
    OutlinedFill(cr, p.sash, p.outline, 0.7);
  }
  VelmoraArm(cr, k, true, pose.openN, pose.turnN, parts);
  if (parts & kPartEffects) DrawEffects(cr, 0, pose, false);
}

// ---------------------------------------------------------------- Zantho

void ZanthoArm(cairo_t* cr, const Skeleton& k, bool nearSide, double open, unsigned parts) {
  const Palette& p = kZantho;
  const double dark = nearSide ? 1.0 : 0.78;
  const Vec sh = nearSide ? k.shoulderN : k.shoulderF;
  const Vec el = nearSide ? k.elbowN : k.elbowF;
  const Vec wr = nearSide ? k.wristN : k.wristF;
  const unsigned fore = nearSide ? kPartForeArmNear : kPartForeArmFar;
  const unsigned whole = nearSide ? kPartArmNear : kPartArmFar;
  const bool drawUpper = (parts & whole) != 0;
  const bool drawFore = (parts & (whole | fore)) != 0;
  const Vec d = wr - el;
  const Vec u = d * (1.0 / std::max(1e-6, Length(d)));
  std::vector<Seg> segs;
  if (drawUpper) segs.push_back({sh, 5.0, el, 4.3, Shade(p.skin, dark)});
  if (drawFore) {
    // The skin runs to 45% of the forearm while the metal starts at 40%; the overlap leaves no gap
    // when the arm is drawn.
    segs.push_back({el, 4.3, Lerp(el, wr, 0.45), 4.2, Shade(p.skin, dark)});
    segs.push_back({Lerp(el, wr, 0.4), 4.8, wr, 4.6, Shade(p.metal, dark)});
    // The fist swells with `open`, from a radius of 4.8 to 5.4 at 1.
    segs.push_back({wr, 4.4, wr + u * 3.2, 4.8 + open * 0.6, Shade(p.metal, dark)});
  }
  if (!segs.empty()) DrawSegs(cr, segs, p.outline);
  if (drawFore) {
    // Three claw blades past the knuckles.
    const Vec n{-u.y, u.x};
    const Vec base = wr + u * 6.5;
    for (int i = -1; i <= 1; ++i) {
      const Vec b0 = base + n * (i * 3.0);
      // The middle blade is 8.5 long and the outer two 7.0, each spread 0.8 further outwards.
      // Starting 6.5 past the wrist, the middle tip lies 15 beyond it, so the weapon reaches well
      // past the skeleton's wrist point.
      const Vec tip = b0 + u * (8.5 - std::abs(i) * 1.5) + n * (i * 0.8);
      std::vector<Vec> blade{b0 + n * 1.3, tip, b0 - n * 1.3};
      PolyPath(cr, blade);
      OutlinedFill(cr, Shade(p.claw, dark), p.outline, 0.75);
    }
  }
  if (drawUpper) {
    // Shoulder plate.
    const Vec c = sh + (el - sh) * 0.12 - k.up * 1.0;
    // As with Velmora's face, the transform shapes the path only: an oval 5.6 along the upper arm
    // and 7 across it. The gradient is set after the restore, so its light comes from the top at
    // any arm angle.
    cairo_save(cr);
    cairo_translate(cr, c.x, c.y);
    cairo_rotate(cr, std::atan2(el.y - sh.y, el.x - sh.x));
    cairo_scale(cr, 1.0, 1.25);
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, 5.6, 0, 2 * kPi);
    cairo_restore(cr);
    OutlinedGradient(cr, c - Vec{0, 6}, c + Vec{0, 6}, Shade(p.metalLight, dark),
                     Shade(p.metal, dark * 0.8), p.outline);
  }
}

void ZanthoLeg(cairo_t* cr, const Skeleton& k, bool nearSide, unsigned parts) {
  const Palette& p = kZantho;
  const double dark = nearSide ? 1.0 : 0.75;
  const Vec hj = nearSide ? k.hipN : k.hipF;
  const Vec kn = nearSide ? k.kneeN : k.kneeF;
  const Vec an = nearSide ? k.ankleN : k.ankleF;
  const Vec toe = nearSide ? k.toeN : k.toeF;
  const unsigned whole = nearSide ? kPartLegNear : kPartLegFar;
  const unsigned shin = nearSide ? kPartShinNear : kPartShinFar;
  std::vector<Seg> segs;
  if (parts & whole) segs.push_back({hj, 7.2, kn, 6.0, Shade(p.legs, dark)});
  if (parts & (whole | shin)) {
    segs.push_back({kn, 6.0, Lerp(kn, an, 0.4), 5.4, Shade(p.legs, dark)});
    segs.push_back({Lerp(kn, an, 0.35), 6.2, an, 5.2, Shade(p.shoe, dark)});
    segs.push_back({an, 4.4, toe, 3.4, Shade(p.shoe, dark)});
  }
  if (!segs.empty()) DrawSegs(cr, segs, p.outline);
  // The guard is painted after the leg so it covers the joint of thigh and shin, and it also
  // appears when only the shin is selected.
  if (parts & (whole | shin)) {
    // Knee guard.
    cairo_new_path(cr);
    cairo_arc(cr, kn.x, kn.y, 4.0, 0, 2 * kPi);
    OutlinedGradient(cr, kn - Vec{3, 3}, kn + Vec{3, 3}, Shade(p.metalLight, dark),
                     Shade(p.metal, dark * 0.8), p.outline, 0.8);
  }
}

void DrawZantho(cairo_t* cr, const Pose& pose, unsigned parts) {
  const Palette& p = kZantho;
  const Build b = BuildOf(1);
  const Skeleton k = Solve(pose, b);
  if (parts & kPartEffects) DrawEffects(cr, 1, pose, true);
  const Vec w = pose.wind;

  if (parts & kPartCloth) {
    // Coat tails from the back of the belt, and the headband's ends.
    const Vec belt = k.hip + k.up * (b.torso * 0.18);
    // The tails hang partly along the body, partly straight down.
    Vec down = k.up * -0.45 + Vec{0, 0.55};
    // Upright, the mix is 0.45 + 0.55 straight down. Upside down it is only 0.1, but still
    // downwards, and scaling it to length 1 makes the tails hang at full length there too. The
    // vertical share has to stay the larger one, or the tails would point up or vanish.
    down = down * (1.0 / std::max(1e-6, Length(down)));
    Strand(cr, belt - k.fwd * 8,
           {down * 9 - k.fwd * 2 + w * 0.5, down * 10 - k.fwd * 2 + w * 1.0,
            down * 9 - k.fwd * 1 + w * 1.4},
           13.0, 8.0, Shade(p.sash, 0.8), p.outline);
    // At the back of the head, 3 above its centre, about where the band drawn across the brow
    // ends.
    const Vec knot = k.head - Dir(k.headAngle) * (b.headR - 0.5) + Dir(k.headAngle - 90) * 3.0;
    Strand(cr, knot, {Vec{-5, 1} + w * 0.5, Vec{-5, 2} + w * 1.0, Vec{-4, 2} + w * 1.3}, 3.2, 1.2,
           p.trim, p.outline);
    Strand(cr, knot, {Vec{-4, 3} + w * 0.4, Vec{-4, 4} + w * 0.8}, 2.8, 1.0,
           Shade(p.trim, 0.8), p.outline);
  }
  ZanthoArm(cr, k, false, pose.openF, parts);
  if (parts & (kPartLegFar | kPartShinFar)) ZanthoLeg(cr, k, false, parts);

  if (parts & kPartTorso) {
    const double chest = 13.0 + pose.breath * 0.6;
    SmoothPath(cr, TorsoOutline(k, b.torso, {{-0.12, 8.5, 8.5}, {0.08, 10.0, 10.0},
                                             {0.35, 10.5, 10.0}, {0.7, chest, 11.5},
                                             {0.9, 12.0, 12.5}, {1.0, 5.0, 6.0}}));
    OutlinedGradient(cr, k.chest + k.fwd * 12 + k.up * 8, k.chest - k.fwd * 12 - k.up * 8,
                     Shade(p.top, 1.25), Shade(p.top, 0.8), p.outline);
    // Chest plate.
    SmoothPath(cr, TorsoOutline(k, b.torso, {{0.45, 8.0, -1.0}, {0.7, chest - 1.8, -2.0},
                                             {0.88, 9.0, -1.0}}));
    OutlinedGradient(cr, k.chest + k.up * 8, k.chest - k.up * 6, Shade(p.metal, 0.9),
                     Shade(p.metal, 0.55), p.outline, 0.7);
    // Belt with a buckle.
    const Vec s0 = k.hip + k.up * (b.torso * 0.18);
    std::vector<Vec> belt{s0 + k.fwd * 10.6 + k.up * 3, s0 + k.fwd * 10.2 - k.up * 3,
                          s0 - k.fwd * 10.2 - k.up * 3, s0 - k.fwd * 10.6 + k.up * 3};
    PolyPath(cr, belt);
    OutlinedFill(cr, p.sash, p.outline, 0.8);
    cairo_new_path(cr);
    // The buckle's position follows the body, but cairo_rectangle draws it square to the page
    // whatever the lean.
    const Vec buckle = s0 + k.fwd * 8.0;
    cairo_rectangle(cr, buckle.x - 2.2, buckle.y - 2.2, 4.4, 4.4);
    OutlinedFill(cr, p.metalLight, p.outline, 0.6);
    // Front flap hanging from the belt.
    const Vec down = k.up * -1.0;
    // Unlike the coat tails, the flap hangs along the body's own axis, and the wind moves only its
    // two lower corners. Being painted with the torso, it lies behind the near leg.
    std::vector<Vec> flap{s0 + k.fwd * 9 + down * 2, s0 + k.fwd * 2 + down * 2,
                          s0 + k.fwd * 3 + down * 16 + w * 0.3,
                          s0 + k.fwd * 9 + down * 15 + w * 0.3};
    PolyPath(cr, flap);
    OutlinedGradient(cr, s0, s0 + down * 16, p.sash, Shade(p.sash, 0.7), p.outline, 0.9);
  }
  if (parts & (kPartLegNear | kPartShinNear)) ZanthoLeg(cr, k, true, parts);

  if (parts & kPartHead) {
    const double r = b.headR;
    const Vec h = k.head;
    const double ha = k.headAngle;
    const Vec f = Dir(ha), u = Dir(ha - 90);
    DrawSegs(cr, {{k.neck - k.up * 2.0, 4.8, h - u * 2.0 - f * 1.0, 4.4, p.skin}}, p.outline);
    // Spiky hair swept back.
    std::vector<Vec> hair{h + f * (r - 0.5) + u * (r * 0.55), h + f * 3 + u * (r + 5),
                          h + u * (r + 1.5), h - f * 3 + u * (r + 6.5),
                          h - f * (r - 1) + u * (r * 0.6), h - f * (r + 7) + u * (r + 1.0),
                          h - f * (r + 1) + u * 1.0, h - f * (r + 6) - u * 3.5,
                          h - f * (r - 1.5) - u * (r * 0.55), h - f * 2 - u * 2};
    // Straight edges between points alternately far out and close in give the spikes. The polygon
    // reaches across the face, so the skin has to be painted after it.
    PolyPath(cr, hair);
    OutlinedGradient(cr, h + u * (r + 5), h - u * r, p.hairLight, Shade(p.hair, 0.78),
                     p.outline);
    // Face with a square jaw.
    DrawSegs(cr, {{h + f * 0.3, r - 0.8, h + f * 2.6 - u * (r * 0.5), 4.8, p.skin}}, p.outline,
             0.9);
    std::vector<Vec> nose{h + f * (r + 1.2) - u * 0.8, h + f * (r + 2.6) - u * 2.6,
                          h + f * (r + 0.6) - u * 3.2};
    PolyPath(cr, nose);
    OutlinedFill(cr, Shade(p.skin, 0.95), p.outline, 0.7);
    // Headband over the brow.
    cairo_new_path(cr);
    const Vec hb0 = h + f * (r - 0.6) + u * 3.2, hb1 = h - f * (r - 0.2) + u * 3.6;
    cairo_move_to(cr, hb0.x, hb0.y);
    cairo_line_to(cr, hb1.x, hb1.y);
    cairo_set_line_width(cr, 3.0);
    SetColour(cr, p.outline);
    cairo_stroke(cr);
    // The first stroke used up the path, so the line is laid again. A stroke of 1.8 over one of
    // 3.0 leaves an outline of 0.6 on either side.
    cairo_move_to(cr, hb0.x, hb0.y);
    cairo_line_to(cr, hb1.x, hb1.y);
    cairo_set_line_width(cr, 1.8);
    SetColour(cr, p.trim);
    cairo_stroke(cr);
    // A hard, narrow eye under a heavy brow.
    const Vec eye = h + f * (r - 2.0) + u * 0.6;
    cairo_new_path(cr);
    cairo_move_to(cr, (eye - f * 1.8 + u * 0.4).x, (eye - f * 1.8 + u * 0.4).y);
    cairo_line_to(cr, (eye + f * 1.4 - u * 0.2).x, (eye + f * 1.4 - u * 0.2).y);
    // When hurt, the eye thins and takes the outline colour, so it reads as shut; the brow above
    // it does not change.
    cairo_set_line_width(cr, pose.hurt ? 1.0 : 1.5);
    SetColour(cr, pose.hurt ? p.outline : Hex(0xffcf40));
    cairo_stroke(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, (eye - f * 2.2 + u * 1.8).x, (eye - f * 2.2 + u * 1.8).y);
    cairo_line_to(cr, (eye + f * 1.8 + u * 1.0).x, (eye + f * 1.8 + u * 1.0).y);
    cairo_set_line_width(cr, 1.2);
    SetColour(cr, p.outline);
    cairo_stroke(cr);
  }
  ZanthoArm(cr, k, true, pose.openN, parts);
  if (parts & kPartEffects) DrawEffects(cr, 1, pose, false);
}

}  // namespace

// Draws only the pieces selected in `parts`; an empty mask paints nothing. Saving and restoring
// keeps the line widths, colours and fill rule set on the way from leaking to the caller.
void DrawFigure(cairo_t* cr, int fighter, const Pose& pose, unsigned parts) {
  cairo_save(cr);
  // Smoothed strands can cross themselves in strong wind. With the winding rule, overlaps running
  // the same way round stay filled, where even-odd would punch holes in them.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  if (fighter == 0) {
    DrawVelmora(cr, pose, parts);
  } else {
    DrawZantho(cr, pose, parts);
  }
  cairo_restore(cr);
}

}  // namespace artgen
