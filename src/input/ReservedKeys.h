// The keys the game keeps for itself, whatever the fighters' bindings say:
// a key among them never reaches a fighter, so none may be bound to one.
#pragma once

#include <span>

#include "platform/WinTypes.h"

namespace input {

// Esc (leaves a fight, a replay, a network match), Alt and F10 (the menu
// bar), P and Pause (pause), M (mute), F2 (hit boxes), F11 (full screen).
std::span<const UINT> ReservedKeys();
bool IsReservedKey(UINT vk);

}  // namespace input
