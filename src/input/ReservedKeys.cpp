#include "input/ReservedKeys.h"

#include <algorithm>
#include <array>

namespace input {

namespace {

constexpr std::array<UINT, 8> kReserved = {
    VK_ESCAPE, VK_MENU, VK_F1 + 9 /* F10 */, 'P', VK_PAUSE, 'M', VK_F1 + 1 /* F2 */, VK_F1 + 10 /* F11 */,
};

}  // namespace

std::span<const UINT> ReservedKeys() { return kReserved; }

bool IsReservedKey(UINT vk) { return std::find(kReserved.begin(), kReserved.end(), vk) != kReserved.end(); }

}  // namespace input
