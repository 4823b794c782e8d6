// One fighter as a plain value: every field a 32-bit integer.
#pragma once

#include <cstdint>

struct FighterState {
  std::int32_t name;    // fighter index (0 Velmora, 1 Zantho); -1 none
  std::int32_t strips;  // whose strips it is bound to, the same way; -1 none or other
  std::int32_t x;
  std::int32_t y;
  std::int32_t speedX;
  std::int32_t speedY;
  std::int32_t frameIndex;
  std::int32_t frameDelay;
  std::int32_t tickCount;
  std::int32_t action;  // index into assets::kActionNames; -1 none or unknown
  std::int32_t isLeft;  // 0 or 1
  std::int32_t hp;
  std::int32_t bodyWidth;
  std::int32_t bodyHeight;
  std::int32_t leftPressed;  // 0 or 1
  std::int32_t rightPressed;
  // The strip the fighter shows: whose (as `strips`) and which action's (-1 none).
  std::int32_t curStripSet;
  std::int32_t curStripIndex;
  // The frame drawn on the last advance: whether one was, where, and which.
  std::int32_t shownVisible;
  std::int32_t shownLeft;
  std::int32_t shownTop;
  std::int32_t shownFrame;

  friend bool operator==(const FighterState&, const FighterState&) = default;
};
