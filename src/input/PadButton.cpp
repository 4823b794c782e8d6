/*
 * Converts between pad buttons and their names through one table, so a name read back gives the
 * button it was written from.
 */
#include "input/PadButton.h"

namespace input {

namespace {
// The order must follow PadButton, whose values index it.
constexpr std::array<const char*, kPadButtonCount> kNames = {
    "A",  "B",  "X",  "Y",    "Back", "Guide", "Start", "LS", "RS",
    "LB", "RB", "Up", "Down", "Left", "Right", "LT",    "RT",
};
}  // namespace

const char* PadButtonName(PadButton button) {
  const int i = static_cast<int>(button);
  return i >= 0 && i < kPadButtonCount ? kNames[i] : "";
}

std::optional<PadButton> PadButtonFromName(const std::string& name) {
  for (int i = 0; i < kPadButtonCount; ++i) {
    if (name == kNames[i]) return static_cast<PadButton>(i);
  }
  return std::nullopt;
}

}  // namespace input
