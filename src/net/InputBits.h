// A player's input for one tick of a network fight: which of the ten actions
// are held, one bit each (bit i is PlayerAction i). Keys, remapped keys and
// pads all come down to this; no key codes cross the network.
#pragma once

#include <cstdint>

#include "match/PlayerActions.h"

namespace net {

using InputBits = std::uint16_t;

// Every bit an input may have; a value with any other bit is out of range.
constexpr InputBits kInputMask = (1u << kPlayerActionCount) - 1;

constexpr InputBits BitOf(PlayerAction action) {
  return static_cast<InputBits>(1u << static_cast<int>(action));
}
constexpr bool Has(InputBits bits, PlayerAction action) { return (bits & BitOf(action)) != 0; }
constexpr bool IsValidInput(std::uint32_t bits) { return (bits & ~std::uint32_t{kInputMask}) == 0; }

}  // namespace net
