// Keys of the toolkit to the virtual-key codes the game reads.
#pragma once

#include "platform/WinTypes.h"

// Letters give their capital whatever Shift and Caps Lock say; each keypad key
// gives its digit whether Num Lock is on or off. Keys the game has no code
// for, and keys the toolkit has no code for, give 0xFF, so "any key" still
// works for them.
UINT VirtualKeyFromWx(int wxKeyCode);
