/*
 * One fixed list serves both callers that walk the reserved keys and those that test a single key,
 * so the two answers agree.
 */
#include "input/ReservedKeys.h"

#include <algorithm>
#include <array>

namespace input {

namespace {

constexpr std::array<UINT, 15> kReserved = {
    VK_ESCAPE, VK_MENU, VK_F1 + 9 /* F10 */, 'P', VK_PAUSE, 'M', VK_F1 + 1 /* F2 */, VK_F1 + 10 /* F11 */,
    // Training: F3 .. F9.
    VK_F1 + 2, VK_F1 + 3, VK_F1 + 4, VK_F1 + 5, VK_F1 + 6, VK_F1 + 7, VK_F1 + 8,
};

}  // namespace

std::span<const UINT> ReservedKeys() { return kReserved; }

bool IsReservedKey(UINT vk) { return std::find(kReserved.begin(), kReserved.end(), vk) != kReserved.end(); }

}  // namespace input
