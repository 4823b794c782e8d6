// The fighters as drawn figures: a pose (where the pelvis, hands and feet
// are), solved into a skeleton with two-bone reaches, and drawn with cairo
// in each fighter's own build, costume and colours.
#pragma once

#include <cairo.h>

#include <cmath>
#include <vector>

namespace artgen {

struct Vec {
  double x = 0;
  double y = 0;
};
inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
inline Vec operator*(Vec a, double s) { return {a.x * s, a.y * s}; }
inline double Length(Vec a) { return std::hypot(a.x, a.y); }
inline Vec Lerp(Vec a, Vec b, double t) { return a + (b - a) * t; }
inline double Lerp(double a, double b, double t) { return a + (b - a) * t; }
inline constexpr double kPi = 3.14159265358979323846;
inline double Rad(double deg) { return deg * kPi / 180.0; }
// Unit vector at `deg` degrees, screen orientation: 0 points right, 90 down.
inline Vec Dir(double deg) { return {std::cos(Rad(deg)), std::sin(Rad(deg))}; }
inline Vec Rotate(Vec v, double deg) {
  const double c = std::cos(Rad(deg)), s = std::sin(Rad(deg));
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

struct Colour {
  double r = 0, g = 0, b = 0;
};
Colour Hex(unsigned rgb);
Colour Mix(Colour a, Colour b, double t);
Colour Shade(Colour c, double factor);  // < 1 darker, > 1 lighter

// Effects are drawn in frame coordinates (screen orientation, y down),
// before or after the figure.
struct Effect {
  enum Type {
    kCrescent,    // a slash or kick arc: centre, radius, from a0 to a1 degrees
    kRibbon,      // a straight stream from p to q, `width` thick, rippling
    kWaveBlade,   // a thrown crescent blade standing upright at p, `radius` tall
    kSpikes,      // ice spikes along the floor from p.x to q.x, rising to `radius`
    kSpark,       // an impact star at p, `radius` across
    kFlame,       // a flame tongue from p to q, `width` at its base
    kDust,        // a puff of dust at p, `radius` across
    kGlow,        // a gathering glow at p, `radius` across
  };
  Type type = kSpark;
  Vec p, q;
  double radius = 0;
  double a0 = 0, a1 = 0;
  double width = 0;
  double phase = 0;
  bool behind = false;  // drawn before the figure
};

// Which part lands the blow: the generator's box suggestions look at it.
enum class Striker { kNone, kHandNear, kHandFar, kFootNear, kFootFar, kEffect, kBody };

// A pose in frame coordinates of an "L" frame (facing right), y down.
// Hands and feet are targets that the arms and legs reach for.
struct Pose {
  Vec hip;            // pelvis centre
  double spin = 0;    // whole figure turned about the pelvis, degrees clockwise
  double lean = 0;    // torso, degrees forward from upright
  double nod = 0;     // head, degrees forward relative to the torso
  Vec handN, handF;   // near (towards the viewer) and far hand
  Vec footN, footF;   // near and far ankle
  double elbowN = -1, elbowF = -1;  // side the elbow bends to (-1: the usual)
  double kneeN = 1, kneeF = 1;      // side the knee bends to (1: the usual)
  double toeN = 0, toeF = 0;        // foot direction, degrees (0 flat forward, 90 pointing down)
  double openN = 0, openF = 0;      // Velmora: how far each fan is open; Zantho: claws spread
  double turnN = 0, turnF = 0;      // Velmora: fan direction, degrees off the forearm
  Vec wind = {-4, 2};               // how hair and cloth trail
  double breath = 0;                // 0..1 chest rise
  bool hurt = false;                // eyes shut
  Striker strike = Striker::kNone;
  std::vector<Effect> fx;

  // All targets are in frame coordinates of the figure before its spin; the
  // spin then turns the whole figure about the pelvis.
};

Pose Blend(const Pose& a, const Pose& b, double t);  // effects come from `a`

// Solved skeleton, in frame coordinates.
struct Skeleton {
  Vec hip, chest, neck, head;
  Vec up, fwd;  // torso direction and its forward normal
  Vec shoulderN, shoulderF, elbowN, elbowF, wristN, wristF;
  Vec hipN, hipF, kneeN, kneeF, ankleN, ankleF;
  Vec toeN, toeF;
  double headAngle = 0;  // degrees, 0 upright
};

struct Build {
  double torso, neck, headR;
  double upperArm, foreArm, thigh, shin, foot;
};
Build BuildOf(int fighter);
Skeleton Solve(const Pose& pose, const Build& build);

// Parts, for drawing a figure alone or without some parts (box suggestions).
enum PartMask : unsigned {
  kPartHead = 1u << 0,
  kPartTorso = 1u << 1,
  kPartArmNear = 1u << 2,
  kPartArmFar = 1u << 3,
  kPartLegNear = 1u << 4,
  kPartLegFar = 1u << 5,
  kPartCloth = 1u << 6,  // hair, sashes and coat tails
  kPartEffects = 1u << 7,
  kPartForeArmNear = 1u << 8,  // the forearm and hand only (inside kPartArmNear)
  kPartForeArmFar = 1u << 9,
  kPartShinNear = 1u << 10,
  kPartShinFar = 1u << 11,
  kPartAll = 0xFFFu,
};

// Draws the fighter (0 Velmora, 1 Zantho) in the current cairo transform.
void DrawFigure(cairo_t* cr, int fighter, const Pose& pose, unsigned parts = kPartAll);

// The fighter's effect colours, for pictures that are not fighter frames.
void DrawEffect(cairo_t* cr, int fighter, const Effect& fx);

}  // namespace artgen
