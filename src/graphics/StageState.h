// The stage's panned background as a plain value, and its animation step.
#pragma once

#include <algorithm>
#include <cstdint>

struct StageState {
  std::int32_t scrollX;
  std::int32_t scene;
  std::int32_t frame;
  std::int32_t tick;
  std::int32_t shownFrame;  // the frame drawn on the last advance
  std::int32_t shown;       // 0 or 1: whether the last advance drew

  friend bool operator==(const StageState&, const StageState&) = default;
};

// One tick of the stage's animation: counts the tick and, on a tick that
// draws (every `delay`-th), keeps the scroll within +-scrollLimit and moves
// on a frame. Returns whether this tick draws.
inline bool AdvanceStage(StageState& s, int frameCount, int delay, int scrollLimit) {
  ++s.tick;
  // A delay below 1 draws every tick rather than divide by it.
  if (delay > 1 && s.tick % delay != 0) {
    s.shown = 0;
    return false;
  }
  s.tick = 0;
  s.shown = 1;
  s.scrollX = std::clamp(s.scrollX, -scrollLimit, scrollLimit);
  s.shownFrame = s.frame;
  s.frame = frameCount > 0 ? (s.frame + 1) % frameCount : 0;
  return true;
}
