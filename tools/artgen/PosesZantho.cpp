// Zantho: a tall, heavy claw fighter. Black vest and steel plates, crimson
// belt and coat tails, white spiked hair under a red headband, steel
// gauntlets with three blades each. Short, hard blows trailing fire.
#include <algorithm>
#include <cmath>

#include "Poses.h"
#include "fighters/FighterArt.h"

namespace artgen {

namespace {

using namespace fighter_art;

constexpr double kAnkle = 5.4;  // ankle height of a boot flat on the floor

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
    p.wind = {-5, 2};
    return p;
  }
};

Effect Fx(Effect::Type type, Vec p, double radius) {
  Effect e;
  e.type = type;
  e.p = p;
  e.radius = radius;
  return e;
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

Effect Flame(Vec base, Vec tip, double width, double phase) {
  Effect e;
  e.type = Effect::kFlame;
  e.p = base;
  e.q = tip;
  e.width = width;
  e.phase = phase;
  e.behind = true;
  return e;
}

// Tip of the near claw's blades.
Vec ClawTip(const Pose& p) {
  const Skeleton k = Solve(p, BuildOf(kZantho));
  const Vec d = k.wristN - k.elbowN;
  return k.wristN + d * (15.0 / std::max(1e-6, Length(d)));
}

// A sweep of fire rising from `from` degrees (screen) to the claw tip, bent
// so that its front reaches x = `front`.
Effect Sweep(Vec tip, double front, double radius, double from, double width) {
  const double lead = -std::acos(std::clamp(1 - (front - tip.x) / radius, -1.0, 1.0)) * 180 / kPi;
  return Crescent(tip - Dir(lead) * radius, radius, from, lead, width);
}

Vec Unspin(const Pose& p, Vec target) { return p.hip + Rotate(target - p.hip, -p.spin); }

// The guard-up stance, pelvis at x = `x`, `dy` lower than usual.
Pose Stance(double h, double x, double dy, double b) {
  const G g{h};
  Pose p = g.P(x, 45 - dy - 0.8 * b, 5, 3, {x + 15, 70 - dy - b}, {x + 6, 66 - dy - b},
               {x + 15, kAnkle}, {x - 20, kAnkle});
  p.kneeN = 0.55;
  p.wind = {-3, 3};
  p.breath = b;
  return p;
}

Pose Stand(int f) {
  const double b = 0.5 - 0.5 * std::cos(2 * kPi * f / 10);
  Pose p = Stance(106, 35, 0, b);
  p.wind = {-3 - 1.0 * std::sin(2 * kPi * f / 10), 3};
  return p;
}

Pose Guard() {
  const G g{110};
  // Gauntlets crossed before the face, blades up.
  Pose p = g.P(40, 44, -4, 8, {60, 84}, {56, 76}, {64, kAnkle}, {17, kAnkle});
  p.elbowN = -1;
  p.elbowF = -1;
  p.wind = {-3, 3};
  return p;
}

// A boxer's hop: planted on frames 0, 1 and 5, in the air between.
Pose Step(int f, bool forward) {
  const double h = 118;
  const G g{h};
  const double dir = forward ? -1 : 1;
  static const double kOffset[6] = {0, 1, 0.5, 0, -0.5, -1};
  static const double kLift[6] = {0, 0, 6, 10, 6, 0};
  static const double kHip[6] = {0, -3, 6, 10, 6, -3};
  const double o = 7 * dir * kOffset[f];
  const double x = forward ? 32 : 26;
  const double rear = forward ? 18 : 15, front = forward ? 40 : 33;
  Pose p = g.P(x, 45 + kHip[f], forward ? 10 : -2, 3, {x + 16, 71 + kHip[f]},
               {x + 7, 67 + kHip[f]}, {front + o, kAnkle + kLift[f]},
               {rear + o, kAnkle + kLift[f]});
  p.toeN = kLift[f] * 2.5;
  p.toeF = kLift[f] * 3.5;
  p.wind = forward ? Vec{-3, 3} : Vec{1, 3};
  return p;
}

Pose Jump(int f) {
  const double h = 183;
  const G g{h};
  static const double kHip[13] = {30, 58, 84, 104, 116, 123, 126, 124, 116, 102, 82, 58, 32};
  const double hy = kHip[f];
  const double x = 40;
  Pose p;
  if (f == 0 || f == 12) {
    p = g.P(38, hy, 22, 6, {54, hy + 26}, {46, hy + 22}, {60, kAnkle}, {16, kAnkle});
    p.fx.push_back(Fx(Effect::kDust, g(38, 3), 30));
  } else if (f == 1 || f >= 10) {
    // Stretched out: leaving or reaching for the floor.
    p = g.P(x, hy, 0, -4, {x + 12, hy + 52}, {x + 2, hy + 54}, {x + 4, hy - 47},
            {x - 6, hy - 46});
    p.toeN = 70;
    p.toeF = 75;
  } else {
    // Knees drawn up, fists ready.
    const double tuck = f <= 6 ? (f - 1) / 5.0 : (10 - f) / 4.0;
    p = g.P(x, hy, 10 + 18 * tuck, 6, {x + 16, hy + 26}, {x + 8, hy + 30},
            {x + 10 + 6 * tuck, hy - 40 + 22 * tuck}, {x - 2, hy - 44 + 20 * tuck});
    p.toeN = 40;
    p.toeF = 50;
    p.wind = {-3, 6};
  }
  return p;
}

// Knocked flat on his back and up again.
Pose Down(int f) {
  const double h = 123;
  const G g{h};
  struct Air {
    double x, y, spin;
  };
  static const Air kPath[] = {{48, 45, -8}, {54, 56, -35}, {62, 58, -62}, {62, 40, -84},
                              {62, 14, -90}, {62, 20, -88}, {62, 14, -90}, {62, 14, -90}};
  Pose p;
  if (f <= 7) {
    const Air a = kPath[f];
    p.hip = g(a.x, a.y);
    p.spin = a.spin;
    p.hurt = true;
    p.wind = Rotate(Vec{3, -3}, -a.spin);
    if (f <= 3) {
      p.lean = -10;
      p.nod = -25;
      p.handN = p.hip + Vec{26, -26};
      p.handF = p.hip + Vec{20, -34};
      p.footN = p.hip + Vec{16, 44};
      p.footF = p.hip + Vec{6, 46};
      p.toeN = 40;
      p.toeF = 40;
      if (f == 0) {
        p.footN = Unspin(p, g(64, kAnkle));
        p.footF = Unspin(p, g(20, kAnkle));
      }
    } else {
      p.nod = f == 4 ? -18 : -6;
      p.handN = p.hip + Vec{16, -26};
      p.handF = p.hip + Vec{-10, -28};
      p.footN = p.hip + Vec{8, 48};
      p.footF = p.hip + Vec{-6, 48};
      p.toeN = 20;
      p.toeF = 10;
      p.elbowN = 1;
      if (f == 4) p.fx.push_back(Fx(Effect::kDust, g(58, 3), 50));
    }
  } else if (f <= 9) {
    // Rolls up onto a knee.
    p.hip = g(f == 8 ? 56 : 48, f == 8 ? 16 : 22);
    p.spin = f == 8 ? -50 : -10;
    p.lean = f == 8 ? 10 : 30;
    p.nod = 10;
    p.footN = Unspin(p, g(f == 8 ? 96 : 70, kAnkle));
    p.footF = Unspin(p, g(f == 8 ? 86 : 30, kAnkle));
    p.handN = Unspin(p, g(f == 8 ? 46 : 72, f == 8 ? 5 : 34));
    p.handF = Unspin(p, g(f == 8 ? 38 : 60, f == 8 ? 5 : 30));
    p.toeF = f == 8 ? 30 : 0;
  } else {
    p = Stance(h, f == 10 ? 40 : 36, f == 10 ? 10 : 2, 0);
  }
  return p;
}

// ------------------------------------------------------------------ attacks

// A straight jab with the lead claw at head height.
Pose Attack1(int f) {
  const double h = 105;
  const G g{h};
  Pose p = Stance(h, 35, 1, 0);
  static const double kFist[4][2] = {{48, 73}, {63, 80}, {70, 83}, {58, 77}};
  static const double kLean[4] = {8, 11, 12, 9};
  p.lean = kLean[f];
  p.handN = g(kFist[f][0], kFist[f][1]);
  p.handF = g(41, 68);
  p.elbowN = -1;
  p.openN = f == 2 ? 1 : 0;
  if (f == 2) {
    p.strike = Striker::kHandNear;
    p.fx.push_back(Fx(Effect::kSpark, g(84, 84), 14));
    p.wind = {-4, 2};
  }
  return p;
}

// A hopping uppercut, the claw driven up through a tongue of fire. He steps
// in low, meets a short opponent at the chest and carries the claw up past
// her head as he leaves the floor.
Pose Attack2(int f) {
  const double h = 145;
  const G g{h};
  static const double kHip[8][2] = {{38, 36}, {45, 34}, {51, 33}, {56, 44},
                                    {56, 56}, {54, 64}, {50, 64}, {42, 40}};
  static const double kFist[8][2] = {{50, 40}, {54, 34}, {61, 40}, {80, 76},
                                     {80, 94}, {77, 107}, {70, 117}, {54, 66}};
  static const double kLean[8] = {20, 20, 18, 10, 6, 2, -1, 16};
  const double hx = kHip[f][0], hy = kHip[f][1];
  Pose p;
  if (f <= 2 || f == 7) {
    // Planted: the front foot steps in on frame 1 and drives off on frame 2.
    const double front = f == 0 ? hx + 22 : f == 7 ? hx + 20 : 68;
    const double rear = f == 0 ? hx - 22 : f == 7 ? hx - 20 : hx - 18;
    p = g.P(hx, hy, kLean[f], 5, {kFist[f][0], kFist[f][1]}, {hx + 8, hy + 26},
            {front, kAnkle}, {rear, f == 2 ? kAnkle + 2 : kAnkle});
    if (f == 2) p.toeF = 25;
  } else {
    // Off the floor, knees drawn up under him.
    p = g.P(hx, hy, kLean[f], -6, {kFist[f][0], kFist[f][1]}, {hx + 10, hy + 20},
            {hx + 14, hy - 36}, {hx - 12, hy - 42});
    p.toeN = 45;
    p.toeF = 60;
    p.wind = {-3, 6};
  }
  if (f >= 3 && f <= 6) {
    p.strike = Striker::kHandNear;
    p.openN = 1;
    // The fire trails below and behind the rising claw.
    const Vec fist = g(kFist[f][0], kFist[f][1]);
    p.fx.push_back(Flame(fist + Vec{-3, 6}, fist + Vec{-9, 40 - 4.0 * (f - 3)}, 18, f * 1.3));
  }
  return p;
}

// Down low, a sweeping kick along the floor.
Pose Attack3(int f) {
  const double h = 73;
  const G g{h};
  Pose p;
  if (f == 0 || f == 3) {
    p = g.P(38, 20, 44, 5, {60, 32}, {52, 28}, {f == 0 ? 60.0 : 68.0, kAnkle}, {18, kAnkle});
    p.kneeF = 1;
  } else {
    const double reach = f == 1 ? 68 : 86;
    p = g.P(44, 16, 34, 6, {62, 30}, {40, 4}, {reach, 6}, {22, kAnkle});
    p.toeN = 0;
    p.kneeN = f == 1 ? 0.6 : 0.1;
  }
  if (f == 1) p.fx.push_back(Crescent(g(58, 60), 58, 125, 95, 8));
  if (f == 2) {
    p.strike = Striker::kFootNear;
    p.fx.push_back(Flame(g(96, 6), g(40, 6), 12, 2));
    p.fx.back().behind = true;
    p.fx.push_back(Fx(Effect::kSpark, g(98, 8), 14));
  }
  return p;
}

// A high roundhouse kick that leaves a burning arc. He steps into it: the
// kick has to reach across the gap he picks it for.
Pose Attack4(int f) {
  const double h = 131;
  const G g{h};
  static const double kHip[9][2] = {{38, 46}, {46, 52}, {56, 57}, {68, 58}, {72, 58},
                                    {72, 58}, {60, 54}, {48, 48}, {38, 45}};
  const double hx = kHip[f][0], hy = kHip[f][1];
  Pose p = g.P(hx, hy, -8, 6, {hx + 14, hy + 24}, {hx + 2, hy + 26}, {hx + 20, kAnkle},
               {hx - 18, kAnkle});
  const Vec joint = g(hx + 2, hy - 2);
  static const double kKick[9] = {70, 20, -14, -36, -40, -40, 10, 60, 80};  // screen degrees
  static const double kReach[9] = {26, 34, 44, 48, 48, 48, 34, 30, 0};
  if (f >= 1 && f <= 7) {
    p.footN = joint + Dir(kKick[f]) * kReach[f];
    p.toeN = kKick[f];
    p.footF = g(hx - 12, kAnkle);
    p.lean = -8 - 4 * std::min(f, 4);
    p.handN = g(hx + 6, hy + 30);
    p.handF = g(hx - 14, hy + 20);
  }
  if (f == 0) p.footN = joint + Dir(kKick[0]) * kReach[0];
  if (f >= 3 && f <= 5) {
    p.strike = Striker::kFootNear;
    p.fx.push_back(Crescent(joint, 60, 40, kKick[f] - 2, 13));
  }
  return p;
}

// The rising claw: springs up and forward, the claw slashing from low in
// front up over his head in a sweep of fire, rides up in a column of fire
// and comes down 40 pixels on. The sweep meets an opponent at the gap he
// picks it for before he is high.
Pose Attack5(int f) {
  const double h = 196;
  const G g{h};
  static const double kHip[19][2] = {
      {38, 34}, {41, 30}, {47, 40}, {54, 52}, {58, 68}, {60, 84}, {62, 98}, {63, 108},
      {64, 114}, {65, 117}, {66, 112}, {67, 102}, {68, 88}, {69, 72}, {70, 58}, {71, 46},
      {73, 38}, {75, 36}, {75, 45}};
  // The claw's sweep from the shoulder: degrees above forward, reach.
  static const double kSweep[3][2] = {{-62, 28}, {26, 30}, {54, 30}};
  static const double kLean[3] = {16, 20, 12};
  const double hx = kHip[f][0], hy = kHip[f][1];
  Pose p;
  if (f <= 1 || f >= 16) {
    p = g.P(hx, hy, 22, 6, {hx + 6, hy + 4}, {hx + 12, hy + 26}, {hx + 22, kAnkle},
            {hx - 22, kAnkle});
    if (f == 16) p.fx.push_back(Fx(Effect::kDust, g(hx, 3), 34));
    if (f == 18) p = Stance(h, 75, 0, 0);
  } else if (f <= 4) {
    // Springing off and rising, the claw sweeping up the front.
    const double lean = kLean[f - 2];
    // The near shoulder, where the skeleton puts it for this pelvis and lean.
    const Vec shoulder{hx + 31.5 * std::sin(Rad(lean)) + 1.5 * std::cos(Rad(lean)),
                       hy + 31.5 * std::cos(Rad(lean)) - 1.5 * std::sin(Rad(lean))};
    const double a = kSweep[f - 2][0], r = kSweep[f - 2][1];
    const Vec hand{shoulder.x + r * std::cos(Rad(a)), shoulder.y + r * std::sin(Rad(a))};
    const bool planted = f == 2;
    p = g.P(hx, hy, lean, planted ? 2 : -6, hand, {hx + 12, hy + 18},
            {hx + (planted ? 20 : 16), planted ? kAnkle : hy - 30},
            {hx - (planted ? 18 : 6), planted ? kAnkle + 3 : hy - 44});
    p.toeN = planted ? 0 : 40;
    p.toeF = planted ? 35 : 70;
    p.wind = {-2, 7};
    if (f == 4) p.elbowN = 1;
    if (f >= 3) {
      // The sweep of fire trailing the claw. Its front stands three columns
      // inside the frame: it has to reach a guard across the widest gap he
      // picks this blow for.
      p.fx.push_back(Sweep(ClawTip(p), 118.5, f == 3 ? 60 : 52, f == 3 ? 55 : 35, 18));
      p.strike = Striker::kEffect;
      p.openN = 1;
    }
  } else if (f <= 9) {
    p = g.P(hx, hy, 4, -10, {hx + 18, hy + 56}, {hx + 12, hy + 16}, {hx + 16, hy - 24},
            {hx - 6, hy - 44});
    p.elbowN = 1;
    p.toeN = 40;
    p.toeF = 70;
    p.wind = {-2, 7};
  } else {
    p = g.P(hx, hy, 12, 6, {hx + 18, hy + 24}, {hx + 4, hy + 20}, {hx + 12, hy - 44},
            {hx - 10, hy - 44});
    p.toeN = 40;
    p.toeF = 40;
    p.wind = {-2, -6};
  }
  if (f >= 4 && f <= 9) {
    // Rising in a column of fire, the claw overhead.
    if (f >= 5) p.strike = Striker::kHandNear;
    p.openN = 1;
    const Vec fist = p.handN;
    p.fx.push_back(Flame(fist + Vec{2, 4}, fist + Vec{-6, 46}, 22, f * 1.1));
  }
  return p;
}

// A leap 110 pixels forward with a falling claw slash, high to low.
Pose Attack6(int f) {
  const double h = 160;
  const G g{h};
  static const double kHip[17][2] = {
      {36, 36}, {38, 31}, {48, 52}, {60, 66}, {72, 78}, {82, 88}, {92, 94}, {100, 98},
      {106, 97}, {108, 100}, {110, 97}, {112, 92}, {120, 80}, {128, 62}, {134, 44},
      {140, 38}, {145, 45}};
  const double hx = kHip[f][0], hy = kHip[f][1];
  Pose p;
  if (f <= 1) {
    p = g.P(hx, hy, 26, 6, {hx - 12, hy + 28}, {hx - 18, hy + 24}, {hx + 22, kAnkle},
            {hx - 20, kAnkle});
    p.elbowN = 1;
  } else if (f <= 8) {
    // Rising, knees tucked, both claws drawn back overhead.
    p = g.P(hx, hy, 14, 0, {hx - 14, hy + 46}, {hx - 20, hy + 40}, {hx + 16, hy - 26},
            {hx - 2, hy - 30});
    p.toeN = 50;
    p.toeF = 50;
    p.elbowN = 1;
    p.elbowF = 1;
    p.wind = {-8, 3};
  } else if (f <= 11) {
    // The slash: the claw follows the arc down the front.
    static const double kLead[3] = {-25, 15, 50};
    const Vec centre = g(120, 100);
    p = g.P(hx, hy, 22 + 8 * (f - 9), 10, {0, 0}, {hx - 6, hy + 16}, {hx + 14, hy - 28},
            {hx - 4, hy - 30});
    p.handN = centre + Dir(kLead[f - 9]) * 32;
    p.toeN = 50;
    p.toeF = 50;
    p.openN = 1;
    p.wind = {-8, -2};
    p.strike = Striker::kEffect;
    p.fx.push_back(Crescent(centre, 55, kLead[f - 9] - 62, kLead[f - 9], 16));
  } else if (f <= 13) {
    p = g.P(hx, hy, 16, 6, {hx + 20, hy + 14}, {hx + 4, hy + 18}, {hx + 14, hy - 42},
            {hx - 8, hy - 44});
    p.toeN = 40;
    p.toeF = 40;
    p.wind = {-3, -6};
  } else {
    p = Stance(h, hx, 45 - hy, 0);
    p.lean = f == 14 ? 22 : 10;
    if (f == 14) p.fx.push_back(Fx(Effect::kDust, g(hx, 3), 36));
    if (f == 16) p = Stance(h, 145, 0, 0);
  }
  return p;
}

}  // namespace

Pose ZanthoPose(int kind, int frame) {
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
    default: return Stance(Strip(kZantho, kind).height, 35, 0, 0);
  }
}

}  // namespace artgen
