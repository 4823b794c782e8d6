// Velmora: a slim fan dancer. White jacket, teal split skirt, pink sash and
// slippers, a long dark ponytail, a folding fan in each hand. She fights
// with quick palm-and-fan strikes, kicks and wind thrown from her fans.
#include <cmath>
#include <iterator>

#include "Poses.h"
#include "fighters/FighterArt.h"

namespace artgen {

namespace {

using namespace fighter_art;

constexpr double kAnkle = 3.6;  // ankle height of a foot flat on the floor

// Builds a pose from ground coordinates (x from the back edge of the frame,
// y up from the floor) for a frame `h` pixels tall.
struct G {
  double h;
  Vec operator()(double x, double y) const { return {x, h - y}; }
  Pose P(double hx, double hy, double lean, double nod, Vec hN, Vec hF, Vec fN, Vec fF) const {
    Pose p;
    p.hip = (*this)(hx, hy);
    p.lean = lean;
    p.nod = nod;
    p.handN = (*this)(hN.x, hN.y);
    p.handF = (*this)(hF.x, hF.y);
    p.footN = (*this)(fN.x, fN.y);
    p.footF = (*this)(fF.x, fF.y);
    return p;
  }
};

double Breath(int f, int n) { return 0.5 - 0.5 * std::cos(2 * kPi * f / n); }

// The fighting stance, pelvis at x = `x`, `dy` lower than usual.
Pose Stance(double h, double x, double dy, double b) {
  const G g{h};
  Pose p = g.P(x, 40 - dy - 0.8 * b, 3, 4, {x + 21, 56 - dy - 0.8 * b}, {x + 10, 50 - dy - b},
               {x + 26, kAnkle}, {x - 25, kAnkle});
  p.breath = b;
  p.openN = 0.0;
  p.turnN = -70;
  p.turnF = -80;
  return p;
}

Effect Fx(Effect::Type type, Vec p, double radius) {
  Effect e;
  e.type = type;
  e.p = p;
  e.radius = radius;
  return e;
}

// ------------------------------------------------------------------ moves

Pose Stand(int f) {
  const double b = Breath(f, 18);
  Pose p = Stance(94, 40, 0, b);
  const double s = std::sin(2 * kPi * f / 18);
  p.wind = {-2.5 - 1.2 * s, 3 + 1.0 * std::cos(2 * kPi * f / 18)};
  p.turnN = -70 + 6 * s;
  return p;
}

Pose Guard() {
  const G g{97};
  // Both fans open and crossed before the face, leaning away.
  Pose p = g.P(33, 44, -6, -6, {48, 73}, {45, 62}, {52, kAnkle}, {17, kAnkle});
  p.openN = 1;
  p.openF = 1;
  p.turnN = -75;
  p.turnF = -105;
  p.wind = {0, 4};
  p.toeF = -8;
  return p;
}

// A light hop: feet planted on frames 0, 1 and 5 (where they keep still on
// the floor while the fighter slides 7 pixels a frame), in the air between.
Pose Step(int f, bool forward) {
  const double h = forward ? 104 : 101;
  const G g{h};
  const double dir = forward ? -1 : 1;  // frame drift of a planted foot
  static const double kOffset[6] = {0, 1, 0.5, 0, -0.5, -1};
  static const double kLift[6] = {0, 0, 5, 8, 5, 0};
  const double top = forward ? 8 : 6;  // the back step is lower: its frame is shorter
  const double kHip[6] = {0, -3, top - 3, top, top - 3, -3};
  const double o = 7 * dir * kOffset[f];
  const double rear = forward ? 16 : 17, front = forward ? 64 : 55;
  const double x = forward ? 41 : 37;
  const double lean = forward ? 9 : -3;
  Pose p = g.P(x, 40 + kHip[f], lean, forward ? 2 : 6, {x + 21 + (forward ? 3 : -1), 58 + kHip[f]},
               {x + 10, 51 + kHip[f]}, {front + o, kAnkle + kLift[f]}, {rear + o, kAnkle + kLift[f]});
  // Toes point a little while in the air.
  p.toeN = kLift[f] * 3;
  p.toeF = kLift[f] * 4;
  if (forward && (f == 3 || f == 4)) p.footN = g(front + o + 4, kAnkle + kLift[f] + 2);
  p.turnN = -70;
  p.turnF = -80;
  p.wind = forward ? Vec{-4, 2 + kLift[f] * 0.3} : Vec{1, 2 - kLift[f] * 0.2};
  return p;
}

// The tucked somersault: the figure curled about the pelvis, turned by
// `spin`, with the middle of the curl at `centre`.
Pose Tuck(Vec centre, double spin) {
  // Middle of the curled figure relative to the pelvis, measured on the
  // drawn figure at these turns.
  struct Mid {
    double spin, x, y;
  };
  static const Mid kMid[] = {{0, 14, -9},      {30, 20, 2},      {90, 8, 14},
                             {160, -10.5, 14.5}, {200, -19.5, 0.5}, {270, -9, -15},
                             {305, 4.5, -21.5},  {360, 14, -9}};
  Vec mid{kMid[0].x, kMid[0].y};
  for (std::size_t i = 0; i + 1 < std::size(kMid); ++i) {
    if (spin >= kMid[i].spin && spin <= kMid[i + 1].spin) {
      const double t = (spin - kMid[i].spin) / (kMid[i + 1].spin - kMid[i].spin);
      mid = Lerp(Vec{kMid[i].x, kMid[i].y}, Vec{kMid[i + 1].x, kMid[i + 1].y}, t);
    }
  }
  Pose p;
  p.hip = centre - mid;
  p.lean = 40;
  p.nod = 15;
  p.footN = p.hip + Vec{8, 14};
  p.footF = p.hip + Vec{4, 15};
  p.handN = p.hip + Vec{20, 4};
  p.handF = p.hip + Vec{17, 7};
  p.toeN = 55;
  p.toeF = 55;
  p.spin = spin;
  p.turnN = 10;
  p.turnF = 10;
  // The ponytail streams away from the turn.
  p.wind = Rotate(Vec{-3, 1}, -spin);
  return p;
}

Pose Jump(int f) {
  const double h = 210;
  const G g{h};
  auto crouch = [&](double dy) {
    Pose p = g.P(43, 28 + dy, 20, 10, {58, 34 + dy}, {52, 30 + dy}, {58, kAnkle}, {30, kAnkle});
    p.turnN = -40;
    p.turnF = -60;
    return p;
  };
  // Stretched upwards, arms and open fans overhead, toes pointed.
  auto reach = [&](double hy, double spread) {
    Pose p = g.P(45, hy, 0, -8, {50, hy + 65}, {41, hy + 63}, {46, hy - 45},
                 {42 - spread, hy - 43});
    p.toeN = 85;
    p.toeF = 80;
    p.openN = 0.8;
    p.openF = 0.8;
    p.turnN = 0;
    p.turnF = 0;
    p.elbowN = 1;
    p.elbowF = -1;
    p.wind = {-1, 6};
    return p;
  };
  Pose p;
  switch (f) {
    case 0:
      p = crouch(0);
      break;
    case 1:
      p = reach(65, 0);
      p.fx.push_back(Fx(Effect::kDust, g(44, 3), 26));
      break;
    case 2:
      p = reach(98, 3);
      break;
    case 3: p = Tuck({45, 70}, 30); break;
    case 4: p = Tuck({35, 50}, 90); break;
    case 5: p = Tuck({45, 36}, 160); break;
    case 6: p = Tuck({45, 31}, 200); break;
    case 7: p = Tuck({50, 38}, 262); break;
    case 8: p = Tuck({50, 45}, 288); break;
    case 9: p = Tuck({45, 70}, 355); break;
    case 10:
      p = reach(86, 4);
      p.handN = g(56, 135);
      p.handF = g(30, 136);
      p.openN = 0.4;
      p.openF = 0.4;
      break;
    case 11:
      p = reach(52, 0);
      p.handN = g(52, 108);
      p.handF = g(36, 104);
      break;
    case 12:
      p = crouch(0);
      p.fx.push_back(Fx(Effect::kDust, g(45, 3), 28));
      break;
    default:
      p = crouch(8);
      p.lean = 10;
      p.handN = g(60, 50);
      p.handF = g(50, 45);
      p.footN = g(63, kAnkle);
      p.footF = g(18, kAnkle);
      break;
  }
  return p;
}

// Targets given where they should land once the figure is turned by
// `p.spin` about its pelvis, turned back into the figure's own frame.
Vec Unspin(const Pose& p, Vec target) { return p.hip + Rotate(target - p.hip, -p.spin); }

// Thrown up and back by a blow, down on her back, and up again.
Pose Down(int f) {
  const double h = 149;
  const G g{h};
  struct Air {
    double x, y, spin;
  };
  // Pelvis and turn while she flies and lies.
  static const Air kPath[] = {{44, 40, -6},  {50, 52, -25}, {56, 66, -45}, {60, 78, -62},
                              {64, 84, -76}, {66, 80, -86}, {67, 66, -90}, {67, 44, -92},
                              {66, 13, -90}, {66, 18, -88}, {66, 12, -90}, {66, 12, -90},
                              {66, 12, -90}};
  Pose p;
  if (f <= 12) {
    const Air a = kPath[f];
    p.hip = g(a.x, a.y);
    p.spin = a.spin;
    p.hurt = true;
  }
  if (f <= 7) {
    // Limp in the air: arms flung forward, legs trailing.
    p.lean = -12;
    p.nod = -20;
    p.handN = p.hip + Vec{24, -24};
    p.handF = p.hip + Vec{18, -30};
    p.footN = p.hip + Vec{14, 40};
    p.footF = p.hip + Vec{4, 42};
    p.toeN = 50;
    p.toeF = 40;
    p.wind = Rotate(Vec{5, -3}, -p.spin);
    if (f == 0) {
      p.footN = Unspin(p, g(72, kAnkle));
      p.footF = Unspin(p, g(24, kAnkle));
      p.handN = p.hip + Vec{20, -30};
    }
  } else if (f <= 12) {
    // Flat on her back; a bounce on landing.
    p.lean = 0;
    p.nod = f == 8 ? -15 : -5;
    p.handN = p.hip + Vec{14, -24};
    p.handF = p.hip + Vec{-8, -26};
    p.footN = p.hip + Vec{6, 44};
    p.footF = p.hip + Vec{-4, 44};
    p.toeN = 20;
    p.toeF = 10;
    p.elbowN = 1;
    p.wind = Vec{3, 4};
    if (f == 8) p.fx.push_back(Fx(Effect::kDust, g(60, 3), 44));
  } else if (f <= 14) {
    // Up on her elbows, then sitting.
    p.hip = g(f == 13 ? 64 : 60, f == 13 ? 13 : 15);
    p.spin = f == 13 ? -62 : -32;
    p.lean = 0;
    p.nod = 10;
    p.footN = Unspin(p, g(f == 13 ? 106 : 92, kAnkle));
    p.footF = Unspin(p, g(f == 13 ? 100 : 84, kAnkle));
    p.handN = Unspin(p, g(f == 13 ? 52 : 64, f == 13 ? 4 : 12));
    p.handF = Unspin(p, g(f == 13 ? 44 : 50, 4));
    p.toeN = f == 13 ? 40 : 20;
    p.toeF = p.toeN;
    p.wind = {-3, 5};
  } else {
    // Kneeling, then rising into the stance.
    static const double kRise[4][3] = {{52, 20, 30}, {47, 29, 16}, {42, 36, 6}, {40, 40, 3}};
    const double* r = kRise[f - 15];
    p = Stance(h, r[0], 40 - r[1], 0);
    p.lean = r[2];
    if (f == 15) {
      p.footN = g(70, kAnkle);
      p.footF = g(34, kAnkle);
      p.handN = g(66, 34);
    }
  }
  return p;
}

Effect Crescent(Vec centre, double radius, double a0, double a1, double width) {
  Effect e;
  e.type = Effect::kCrescent;
  e.p = centre;
  e.radius = radius;
  e.a0 = a0;
  e.a1 = a1;
  e.width = width;
  e.behind = true;
  return e;
}

// Four blows in a row, moving up 50 pixels: a fan strike, a front kick, a
// high crescent kick and a two-fan gust.
Pose Attack1(int f) {
  const double h = 119;
  const G g{h};
  std::vector<Key> keys;
  auto key = [&](double frame, Pose p) { keys.push_back({frame, p}); };
  Pose p0 = g.P(45, 38, 10, 4, {58, 62}, {53, 52}, {70, kAnkle}, {19, kAnkle});
  p0.openN = 0.3;
  p0.turnN = -100;
  key(0, p0);
  Pose strike = g.P(50, 37, 14, 0, {83, 64}, {55, 54}, {75, kAnkle}, {21, kAnkle});
  strike.openN = 1;
  strike.turnN = 0;
  strike.wind = {-6, 1};
  key(1, strike);
  Pose strike2 = strike;
  strike2.hip = g(51, 37);
  strike2.handN = g(84, 63);
  key(2, strike2);
  Pose back = g.P(54, 38, 8, 2, {70, 62}, {58, 54}, {77, kAnkle}, {26, kAnkle});
  back.openN = 0.4;
  back.turnN = -60;
  key(3.5, back);
  Pose gather = g.P(60, 40, 2, 2, {76, 60}, {66, 56}, {82, kAnkle}, {36, kAnkle});
  gather.turnN = -70;
  key(5.5, gather);
  Pose chamber = g.P(62, 42, -6, 0, {74, 64}, {58, 62}, {84, kAnkle}, {64, 30});
  chamber.toeF = 20;
  chamber.elbowF = -1;
  key(7, chamber);
  Pose kick = g.P(60, 44, -14, 4, {72, 70}, {50, 64}, {80, kAnkle}, {101, 54});
  kick.toeF = 0;
  kick.wind = {-5, 3};
  key(8, kick);
  Pose kick2 = kick;
  kick2.footF = g(102, 55);
  key(9, kick2);
  Pose retract = g.P(64, 42, -6, 2, {76, 64}, {60, 60}, {86, kAnkle}, {74, 30});
  retract.toeF = 30;
  key(10.5, retract);
  Pose settle = g.P(70, 40, 4, 2, {88, 60}, {78, 54}, {96, kAnkle}, {46, kAnkle});
  settle.turnN = -70;
  key(13, settle);
  Pose turn = g.P(74, 44, -8, 0, {86, 64}, {70, 62}, {88, 38}, {62, kAnkle});
  turn.toeN = 20;
  key(15, turn);
  // The crescent kick sweeps up over the top, standing on the far leg.
  const Vec hipJoint = g(76, 46);
  const double kickAngles[3] = {-18, -42, -64};
  for (int i = 0; i < 3; ++i) {
    Pose k = g.P(76, 48, -18 - 4 * i, 6, {64, 70}, {88, 66}, {0, 0}, {64, kAnkle});
    k.footN = hipJoint + Dir(kickAngles[i]) * 44;
    k.toeN = kickAngles[i] + 10;
    k.wind = {-3, 4};
    key(16 + i, k);
  }
  Pose land = g.P(80, 40, 2, 2, {96, 60}, {86, 54}, {102, kAnkle}, {56, kAnkle});
  key(20.5, land);
  Pose coil = g.P(84, 36, -4, 4, {74, 52}, {70, 50}, {106, kAnkle}, {60, kAnkle});
  coil.openN = 0.2;
  coil.openF = 0.2;
  key(24, coil);
  key(25, coil);
  Pose gust = g.P(88, 37, 16, -2, {116, 64}, {112, 60}, {110, kAnkle}, {62, kAnkle});
  gust.openN = 1;
  gust.openF = 1;
  gust.turnN = 0;
  gust.turnF = 0;
  gust.wind = {-7, 1};
  key(26, gust);
  Pose after = g.P(90, 38, 8, 2, {108, 60}, {100, 56}, {114, kAnkle}, {66, kAnkle});
  after.openN = 0.5;
  key(28, after);
  key(31, Stance(h, 90, 0, 0));
  Pose p = Play(keys, f);
  if (f == 1 || f == 2) {
    p.strike = Striker::kHandNear;
    p.fx.push_back(Fx(Effect::kSpark, g(97, 64), f == 1 ? 14 : 18));
  }
  if (f == 8 || f == 9) {
    p.strike = Striker::kFootFar;
    p.fx.push_back(Fx(Effect::kSpark, g(110, 55), f == 8 ? 14 : 18));
  }
  if (f >= 16 && f <= 18) {
    p.strike = Striker::kFootNear;
    const double a = kickAngles[f - 16];
    p.fx.push_back(Crescent(hipJoint, 52, a + 60, a, 12));
  }
  if (f >= 22 && f <= 25) {
    Effect e = Fx(Effect::kGlow, g(76, 51), 8 + 3 * (f - 22));
    e.phase = f * 17;
    p.fx.push_back(e);
  }
  if (f == 26) {
    p.strike = Striker::kEffect;
    Effect e = Fx(Effect::kGlow, g(138, 62), 40);
    e.phase = 10;
    p.fx.push_back(e);
  }
  return p;
}

// Low to the floor: three sweeps (leg, fan, leg), then palms on the floor
// send a line of ice shards along it.
Pose Attack2(int f) {
  const double h = 68;
  const G g{h};
  auto crouch = [&](double x) {
    Pose p = g.P(x, 18, 36, 5, {x + 20, 28}, {x + 12, 24}, {x + 22, kAnkle}, {x - 20, kAnkle});
    p.kneeF = 1;
    p.turnN = -60;
    p.turnF = -70;
    p.wind = {-5, 1};
    return p;
  };
  auto sweep = [&](double reach) {
    // Down on the far knee and a hand, the near leg swept out along the floor.
    Pose p = g.P(56, 13, 8, 10, {70, 26}, {50, 4}, {56 + reach, 5}, {30, kAnkle});
    p.toeN = 0;
    p.kneeN = 0.2;
    p.wind = {-6, 2};
    return p;
  };
  std::vector<Key> keys;
  keys.push_back({0, crouch(40)});
  keys.push_back({2, crouch(44)});
  keys.push_back({3, sweep(28)});
  keys.push_back({4, sweep(47)});
  keys.push_back({5.5, sweep(30)});
  keys.push_back({7.5, crouch(44)});
  Pose fanLow = crouch(46);
  fanLow.handN = g(62, 30);
  fanLow.openN = 0.3;
  keys.push_back({10, fanLow});
  Pose cock = crouch(46);
  cock.handN = g(52, 40);
  cock.openN = 0.2;
  cock.turnN = -90;
  keys.push_back({11, cock});
  Pose fan = g.P(52, 16, 28, 6, {84, 8}, {60, 22}, {70, kAnkle}, {30, kAnkle});
  fan.openN = 1;
  fan.turnN = -20;
  keys.push_back({12, fan});
  keys.push_back({13, crouch(46)});
  keys.push_back({14, crouch(44)});
  keys.push_back({16.5, crouch(44)});
  keys.push_back({17.2, sweep(30)});
  keys.push_back({18, sweep(47)});
  keys.push_back({19.5, sweep(28)});
  Pose palms = g.P(46, 18, 50, 20, {70, 3}, {64, 3}, {62, kAnkle}, {26, kAnkle});
  palms.openN = 0;
  palms.openF = 0;
  palms.turnN = -120;
  palms.turnF = -120;
  keys.push_back({22, palms});
  keys.push_back({30, palms});
  keys.push_back({33, crouch(40)});
  Pose p = Play(keys, f);
  const Effect::Type spark = Effect::kSpark;
  if (f == 4 || f == 18) {
    p.strike = Striker::kFootNear;
    p.fx.push_back(Crescent(g(70, 70), 66, 124, 82, 11));
    p.fx.push_back(Fx(spark, g(108, 7), 14));
  }
  if (f == 12) {
    p.strike = Striker::kEffect;
    p.fx.push_back(Crescent(g(76, 50), 50, 122, 76, 16));
    p.fx.back().behind = false;
  }
  if (f >= 20 && f <= 23) {
    Effect e = Fx(Effect::kGlow, g(67, 4), 7 + 2 * (f - 20));
    e.phase = f * 20;
    p.fx.push_back(e);
  }
  if (f >= 24 && f <= 30) {
    p.strike = Striker::kEffect;
    Effect e;
    e.type = Effect::kSpikes;
    e.p = g(74, 0);
    e.q = g(std::min(123.0, 74 + 8.0 * (f - 23)), 0);
    e.radius = 20;
    p.fx.push_back(e);
  }
  return p;
}

// A big swing of the fan that throws a blade of wind across the stage.
Pose Attack3(int f) {
  const double h = 120;
  const G g{h};
  std::vector<Key> keys;
  Pose wind = g.P(42, 40, -6, -4, {34, 80}, {58, 56}, {68, kAnkle}, {17, kAnkle});
  wind.openN = 0.6;
  wind.turnN = -20;
  wind.elbowN = 1;
  keys.push_back({0, wind});
  Pose high = g.P(44, 41, -12, -8, {30, 88}, {60, 60}, {70, kAnkle}, {18, kAnkle});
  high.openN = 1;
  high.turnN = -10;
  high.elbowN = 1;
  keys.push_back({1, high});
  Pose over = g.P(50, 40, -2, -2, {52, 96}, {64, 58}, {80, kAnkle}, {20, kAnkle});
  over.openN = 1;
  over.turnN = 10;
  keys.push_back({2, over});
  Pose swing = g.P(56, 37, 14, 4, {84, 72}, {48, 56}, {86, kAnkle}, {22, kAnkle});
  swing.openN = 1;
  swing.turnN = 20;
  keys.push_back({3, swing});
  Pose thrown = g.P(58, 36, 20, 6, {86, 52}, {44, 60}, {88, kAnkle}, {24, kAnkle});
  thrown.openN = 1;
  thrown.turnN = 30;
  thrown.wind = {-7, 0};
  keys.push_back({4, thrown});
  keys.push_back({6, thrown});
  Pose recover = g.P(64, 38, 8, 2, {84, 58}, {72, 54}, {92, kAnkle}, {40, kAnkle});
  recover.openN = 0.4;
  keys.push_back({10, recover});
  keys.push_back({14, Stance(h, 68, 2, 0)});
  keys.push_back({18, Stance(h, 70, 0, 0)});
  Pose p = Play(keys, f);
  if (f == 1 || f == 2) {
    Effect e = Fx(Effect::kGlow, p.handN, 10 + 4 * f);
    e.phase = f * 30;
    p.fx.push_back(e);
  }
  if (f == 3) p.fx.push_back(Crescent(g(54, 66), 34, -70, 30, 10));
  if (f >= 4 && f <= 7) {
    p.strike = Striker::kEffect;
    Effect e;
    e.type = Effect::kWaveBlade;
    e.p = g(100 + 22 * (f - 4), 58);
    e.radius = 30 - (f - 4);
    e.width = 13;
    p.fx.push_back(e);
  }
  return p;
}

// Deep lunge, one fan held high, the other pointed low: a steady stream of
// wind at knee height.
Pose Attack4(int f) {
  const double h = 114;
  const G g{h};
  std::vector<Key> keys;
  Pose start = Stance(h, 40, 0, 0);
  start.handF = g(46, 74);
  start.openF = 0.5;
  start.turnF = -20;
  keys.push_back({0, start});
  Pose draw = g.P(42, 38, -4, -4, {36, 48}, {44, 88}, {70, kAnkle}, {16, kAnkle});
  draw.openF = 0.8;
  draw.turnF = 0;
  draw.turnN = -40;
  keys.push_back({2, draw});
  Pose set = g.P(45, 33, 12, 4, {56, 42}, {46, 88}, {76, kAnkle}, {12, kAnkle});
  set.openF = 1;
  set.openN = 0.6;
  set.turnN = -60;
  keys.push_back({4, set});
  Pose lunge = g.P(46, 33, 18, 6, {64, 40}, {46, 90}, {78, kAnkle}, {10, kAnkle});
  lunge.openN = 1;
  lunge.openF = 1;
  lunge.turnN = -66;
  lunge.turnF = 0;
  lunge.kneeF = 0.3;
  lunge.wind = {-7, 2};
  keys.push_back({5, lunge});
  keys.push_back({12, lunge});
  Pose recover = g.P(48, 36, 8, 2, {62, 52}, {50, 88}, {76, kAnkle}, {20, kAnkle});
  recover.openN = 0.3;
  recover.openF = 0.9;
  recover.turnF = 0;
  keys.push_back({15, recover});
  Pose lowering = Stance(h, 50, 0, 0);
  lowering.handF = g(56, 76);
  lowering.openF = 0.5;
  lowering.turnF = -20;
  keys.push_back({17, lowering});
  Pose p = Play(keys, f);
  if (f >= 5 && f <= 12) {
    p.strike = Striker::kEffect;
    p.wind = {-7, 1.0 * std::sin(f * 1.7)};
    Effect e;
    e.type = Effect::kRibbon;
    e.p = g(62, 39);
    e.q = g(160, 39);
    e.width = 10;
    e.phase = f * 1.9;
    p.fx.push_back(e);
  }
  if (f == 3 || f == 4) {
    Effect e = Fx(Effect::kGlow, g(66, 40), 8 + 4 * (f - 3));
    e.phase = f * 25;
    p.fx.push_back(e);
  }
  return p;
}

// A flying side kick that carries her 70 pixels forward.
Pose Attack5(int f) {
  const double h = 116;
  const G g{h};
  std::vector<Key> keys;
  Pose crouch = g.P(44, 31, 16, 6, {60, 48}, {52, 44}, {68, kAnkle}, {20, kAnkle});
  keys.push_back({0, crouch});
  Pose spring = g.P(54, 46, 4, 2, {64, 66}, {44, 60}, {70, 28}, {40, 14});
  spring.toeN = 20;
  spring.toeF = 50;
  keys.push_back({1, spring});
  static const double kHip[7][2] = {{60, 52}, {70, 54}, {80, 55}, {90, 54},
                                    {98, 52}, {105, 48}, {110, 44}};
  for (int i = 0; i < 7; ++i) {
    const double hx = kHip[i][0], hy = kHip[i][1];
    Pose k = g.P(hx, hy, -16, 10, {hx + 4, hy + 24}, {hx - 18, hy + 20}, {hx + 44, hy - 2},
                 {hx - 10, hy - 18});
    k.toeN = -10;
    k.toeF = 40;
    k.wind = {-9, 0};
    keys.push_back({2.0 + i, k});
  }
  Pose land = g.P(114, 34, 10, 4, {128, 52}, {120, 48}, {140, kAnkle}, {94, kAnkle});
  keys.push_back({9.5, land});
  keys.push_back({13, Stance(h, 111, 3, 0)});
  keys.push_back({19, Stance(h, 110, 0, 0)});
  Pose p = Play(keys, f);
  if (f >= 2 && f <= 8) {
    p.strike = Striker::kFootNear;
    Effect e;
    e.type = Effect::kRibbon;
    e.p = p.hip + Vec{-24, -10};
    e.q = p.hip + Vec{8, -10};
    e.width = 5;
    e.phase = f;
    e.behind = true;
    p.fx.push_back(e);
  }
  if (f == 10) p.fx.push_back(Fx(Effect::kDust, g(116, 3), 30));
  return p;
}

// Springs up with a rising crescent kick and lands 45 pixels on.
Pose Attack6(int f) {
  const double h = 176;
  const G g{h};
  static const double kHip[20][2] = {
      {44, 30}, {44, 26}, {45, 24}, {52, 46}, {58, 64}, {62, 80}, {64, 92},
      {66, 102}, {68, 110}, {69, 116}, {70, 120}, {70, 122}, {74, 114}, {78, 98},
      {81, 78}, {83, 56}, {85, 40}, {85, 33}, {85, 37}, {85, 40}};
  static const double kKick[6] = {-5, -22, -40, -58, -74, -88};  // screen degrees
  const double hx = kHip[f][0], hy = kHip[f][1];
  Pose p;
  if (f <= 2) {
    p = g.P(hx, hy, 18 + 2 * f, 8, {hx + 12, hy + 18}, {hx + 4, hy + 16}, {hx + 22, kAnkle},
            {hx - 22, kAnkle});
    p.openN = 0.2;
  } else if (f <= 5) {
    p = g.P(hx, hy, 2, -4, {hx + 10, hy + 42}, {hx - 10, hy + 20}, {hx + 16, hy - 20},
            {hx - 4, hy - 42});
    p.toeN = 30;
    p.toeF = 70;
    p.wind = {-2, 6};
  } else if (f <= 11) {
    const Vec joint = g(hx + 2, hy - 2);
    p = g.P(hx, hy, -18 - 2 * (f - 6), 10, {hx + 14, hy + 18}, {hx - 20, hy + 14}, {0, 0},
            {hx - 6, hy - 40});
    p.footN = joint + Dir(kKick[f - 6]) * 44;
    p.toeN = kKick[f - 6] + 15;
    p.toeF = 60;
    p.kneeF = 1;
    p.wind = {-3, 7};
    p.strike = Striker::kFootNear;
    p.fx.push_back(Crescent(joint, 50, kKick[f - 6] + 65, kKick[f - 6], 12));
  } else if (f <= 15) {
    p = g.P(hx, hy, 10, 6, {hx + 16, hy + 20}, {hx - 10, hy + 24}, {hx + 10, hy - 34},
            {hx - 10, hy - 36});
    p.toeN = 50;
    p.toeF = 50;
    p.wind = {-2, -5};
    p.openN = 0.6;
    p.openF = 0.6;
    p.turnN = -40;
    p.turnF = -40;
  } else {
    p = g.P(hx, hy, 14 - 4 * (f - 16), 6, {hx + 18, hy + 18}, {hx + 8, hy + 12},
            {hx + 24, kAnkle}, {hx - 24, kAnkle});
    if (f == 16) p.fx.push_back(Fx(Effect::kDust, g(hx, 3), 30));
    if (f == 19) p = Stance(h, 85, 0, 0);
  }
  return p;
}

}  // namespace

Pose VelmoraPose(int kind, int frame) {
  switch (kind) {
    case kStand: return Stand(frame);
    case kGuard: return Guard();
    case kBack: return Step(frame, false);
    case kForward: return Step(frame, true);
    case kJump: return Jump(frame);
    case kDown: return Down(frame);
    case kAttack1: return Attack1(frame);
    case kAttack2: return Attack2(frame);
    case kAttack3: return Attack3(frame);
    case kAttack4: return Attack4(frame);
    case kAttack5: return Attack5(frame);
    case kAttack6: return Attack6(frame);
    default: return Stance(Strip(kVelmora, kind).height, 40, 0, 0);
  }
}

}  // namespace artgen
