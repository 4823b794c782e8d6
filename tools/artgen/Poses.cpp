/*
 * Supplies the pose for a fighter, action and frame by handing the request to that fighter's own
 * pose function. Those functions can describe a movement as a few keys and let Play work out the
 * frames between them, which it does by blending the four nearest keys. A separate table gives the
 * sideways shift of the mirrored frames.
 */
#include "Poses.h"

#include <algorithm>

#include "fighters/FighterArt.h"

namespace artgen {

namespace {

// Weighted sum of four poses (the Catmull-Rom weights add up to 1).
Pose Combine(const Pose* p[4], const double w[4]) {
  // Starts from the key before the frame, so a field not summed below keeps that key's value. A
  // new numeric field in Pose needs its own line here, or it will jump from key to key.
  Pose out = *p[1];
  auto sum = [&](auto field) {
    double v = 0;
    for (int i = 0; i < 4; ++i) v += w[i] * field(*p[i]);
    return v;
  };
  auto sumVec = [&](auto field) {
    Vec v;
    for (int i = 0; i < 4; ++i) v = v + field(*p[i]) * w[i];
    return v;
  };
  out.hip = sumVec([](const Pose& q) { return q.hip; });
  out.handN = sumVec([](const Pose& q) { return q.handN; });
  out.handF = sumVec([](const Pose& q) { return q.handF; });
  out.footN = sumVec([](const Pose& q) { return q.footN; });
  out.footF = sumVec([](const Pose& q) { return q.footF; });
  out.wind = sumVec([](const Pose& q) { return q.wind; });
  out.spin = sum([](const Pose& q) { return q.spin; });
  out.lean = sum([](const Pose& q) { return q.lean; });
  out.nod = sum([](const Pose& q) { return q.nod; });
  out.elbowN = sum([](const Pose& q) { return q.elbowN; });
  out.elbowF = sum([](const Pose& q) { return q.elbowF; });
  out.kneeN = sum([](const Pose& q) { return q.kneeN; });
  out.kneeF = sum([](const Pose& q) { return q.kneeF; });
  out.toeN = sum([](const Pose& q) { return q.toeN; });
  out.toeF = sum([](const Pose& q) { return q.toeF; });
  // The curve can overshoot its keys: values 0, 1, 1, 0 give 1.125 halfway, so the opening is held
  // within 0 to 1.
  out.openN = std::clamp(sum([](const Pose& q) { return q.openN; }), 0.0, 1.0);
  out.openF = std::clamp(sum([](const Pose& q) { return q.openF; }), 0.0, 1.0);
  out.turnN = sum([](const Pose& q) { return q.turnN; });
  out.turnF = sum([](const Pose& q) { return q.turnF; });
  out.breath = sum([](const Pose& q) { return q.breath; });
  out.fx.clear();
  return out;
}

}  // namespace

// Keys must be in ascending frame order. Frames outside their range hold the first or last pose.
Pose Play(const std::vector<Key>& keys, double frame) {
  if (keys.empty()) return Pose{};
  if (frame <= keys.front().frame) return keys.front().pose;
  if (frame >= keys.back().frame) return keys.back().pose;
  std::size_t i = 0;
  while (i + 1 < keys.size() && keys[i + 1].frame <= frame) ++i;
  // A frame exactly on a key returns that pose whole, with its effects and strike; blended frames
  // carry neither.
  if (keys[i].frame == frame) return keys[i].pose;
  const Key& k1 = keys[i];
  const Key& k2 = keys[i + 1];
  // At either end the missing neighbour is replaced by the nearest key.
  const Key& k0 = i > 0 ? keys[i - 1] : k1;
  const Key& k3 = i + 2 < keys.size() ? keys[i + 2] : k2;
  // The search stopped at a key later than the frame, so the divisor is above zero. Frame 3
  // between keys 2 and 3.5 gives t = 2/3.
  const double t = (frame - k1.frame) / (k2.frame - k1.frame);
  const double t2 = t * t, t3 = t2 * t;
  const double w[4] = {(-t3 + 2 * t2 - t) / 2, (3 * t3 - 5 * t2 + 2) / 2,
                       (-3 * t3 + 4 * t2 + t) / 2, (t3 - t2) / 2};
  const Pose* p[4] = {&k0.pose, &k1.pose, &k2.pose, &k3.pose};
  Pose out = Combine(p, w);
  // A flag cannot be blended, so it switches halfway.
  out.hurt = t < 0.5 ? k1.pose.hurt : k2.pose.hurt;
  out.strike = Striker::kNone;
  return out;
}

Pose FramePose(int fighter, int kind, int frame) {
  return fighter == fighter_art::kVelmora ? VelmoraPose(kind, frame) : ZanthoPose(kind, frame);
}

int MirrorShift(int fighter, int kind, int frame) {
  using namespace fighter_art;
  if (fighter == kVelmora) {
    switch (kind) {
      case kStand: return 2;
      case kGuard: return 5;
      case kAttack4: return 3;
      // Only the jump's shift depends on the frame.
      case kJump: return frame == 4 ? -2 : (frame == 3 || frame == 5 || frame == 7 || frame == 8) ? 2 : 6;
      default: return 0;
    }
  }
  switch (kind) {
    case kStand: return 3;
    case kGuard: return 2;
    case kAttack1: return -4;
    case kAttack6: return -2;
    default: return 0;
  }
}

}  // namespace artgen
