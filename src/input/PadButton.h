// The controls of a game pad, as the game sees them: the face buttons,
// shoulders, triggers, stick clicks and the D-pad. The left stick counts as
// the D-pad (past its dead zone); the triggers count as buttons once pressed
// past half way.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace input {

// The first fifteen are in the order of the usual pad layout databases.
enum class PadButton : int {
  A = 0,
  B,
  X,
  Y,
  Back,
  Guide,
  Start,
  LeftStick,
  RightStick,
  LB,
  RB,
  Up,
  Down,
  Left,
  Right,
  LT,
  RT,
};
constexpr int kPadButtonCount = 17;

// The name written to the settings file and shown to the player: "A", "RB",
// "LT", "Up"...
const char* PadButtonName(PadButton button);
std::optional<PadButton> PadButtonFromName(const std::string& name);

// One pad as read at one moment.
struct PadSnapshot {
  int id = 0;                      // stays the same while the pad stays plugged in
  std::array<bool, 15> buttons{};  // A .. Right, as above
  int leftX = 0;                   // -32768 .. 32767, right positive
  int leftY = 0;                   // down positive
  int triggerLeft = 0;             // 0 .. 32767
  int triggerRight = 0;
};

}  // namespace input
