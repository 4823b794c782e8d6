// Every frame of every action of both fighters, as a pose of the figure in
// its "L" frame (facing right). The "R" frame is the mirror image, moved by
// MirrorShift so that it sits where its own boxes say.
#pragma once

#include <vector>

#include "Figure.h"

namespace artgen {

Pose FramePose(int fighter, int kind, int frame);

// Columns the mirrored "R" frame is moved to the right.
int MirrorShift(int fighter, int kind, int frame);

// Keyframed animation: keys at (possibly fractional) frame numbers, played
// through with a Catmull-Rom curve so that motion keeps its speed across
// keys.
struct Key {
  double frame;
  Pose pose;
};
Pose Play(const std::vector<Key>& keys, double frame);

// Per-fighter pose libraries (PosesVelmora.cpp, PosesZantho.cpp).
Pose VelmoraPose(int kind, int frame);
Pose ZanthoPose(int kind, int frame);

}  // namespace artgen
