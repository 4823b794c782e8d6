// Real pad reading, with pads SDL makes up in memory (virtual joysticks).
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <signal.h>

#include "input/PadMapper.h"
#include "input/sdl/SdlGamepads.h"

namespace {

using input::PadButton;

// A pad of the usual layout, plugged in until destroyed.
class VirtualPad {
 public:
  VirtualPad() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test pad";
    m_index = SDL_JoystickAttachVirtualEx(&desc);
    if (m_index < 0) return;
    m_joystick = SDL_JoystickOpen(m_index);
    // A trigger at rest reads as the bottom of its axis.
    Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
  }
  ~VirtualPad() { Unplug(); }
  bool Ok() const { return m_joystick != nullptr; }
  void Button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(m_joystick, b, down ? 1 : 0);
  }
  void Axis(SDL_GameControllerAxis a, int value) {
    SDL_JoystickSetVirtualAxis(m_joystick, a, static_cast<Sint16>(value));
  }
  void Unplug() {
    if (!m_joystick) return;
    // Device indexes move down as other pads go: find ours.
    const SDL_JoystickID id = SDL_JoystickInstanceID(m_joystick);
    int index = -1;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id) index = i;
    }
    SDL_JoystickClose(m_joystick);
    m_joystick = nullptr;
    SDL_JoystickDetachVirtual(index);
  }

 private:
  int m_index = -1;
  SDL_Joystick* m_joystick = nullptr;
};

TEST(SdlGamepads, VirtualPadsComeInPressAndGoOut) {
  input::SdlGamepads sdl;
  if (!sdl.Ok()) GTEST_SKIP() << sdl.Error();
  // The program still ends on SIGINT and SIGTERM: SDL took no signal.
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << sig;
  }
  EXPECT_TRUE(sdl.Poll().empty());
  {
    VirtualPad first;
    ASSERT_TRUE(first.Ok()) << SDL_GetError();
    ASSERT_EQ(sdl.Poll().size(), 1u);
    first.Button(SDL_CONTROLLER_BUTTON_X, true);
    first.Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    first.Axis(SDL_CONTROLLER_AXIS_LEFTX, -20000);
    first.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    auto pads = sdl.Poll();
    ASSERT_EQ(pads.size(), 1u);
    const input::PadSnapshot& s = pads[0];
    for (int b = 0; b < 15; ++b) {
      const bool down =
          b == static_cast<int>(PadButton::X) || b == static_cast<int>(PadButton::Down);
      EXPECT_EQ(s.buttons[b], down) << input::PadButtonName(static_cast<PadButton>(b));
    }
    EXPECT_EQ(s.leftX, -20000);
    EXPECT_EQ(s.leftY, 0);
    EXPECT_EQ(s.triggerLeft, 0);
    EXPECT_EQ(s.triggerRight, 32767);

    // Through the mapper: the layout's buttons are the game's.
    input::PadMapper mapper;
    const PadBindings bindings = PadBindings::Defaults();
    first.Button(SDL_CONTROLLER_BUTTON_X, false);
    first.Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
    first.Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    first.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    mapper.Update(sdl.Poll(), bindings, 0);
    first.Button(SDL_CONTROLLER_BUTTON_Y, true);
    first.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    const auto out = mapper.Update(sdl.Poll(), bindings, 8);
    auto asked = [&](PlayerAction a) {
      for (const input::PadOutput& o : out) {
        if (o.kind == input::PadOutput::ActionDown && o.player == 1 && o.action == a) return true;
      }
      return false;
    };
    EXPECT_TRUE(asked(PlayerAction::Attack2));
    EXPECT_TRUE(asked(PlayerAction::Jump));

    // A second pad comes in beside the first; pulling the first out keeps it.
    VirtualPad second;
    ASSERT_TRUE(second.Ok()) << SDL_GetError();
    pads = sdl.Poll();
    ASSERT_EQ(pads.size(), 2u);
    const int secondId = pads[1].id;
    first.Unplug();
    pads = sdl.Poll();
    ASSERT_EQ(pads.size(), 1u);
    EXPECT_EQ(pads[0].id, secondId);
    const auto released = mapper.Update(pads, bindings, 16);
    EXPECT_EQ(released.size(), 2u);  // attack 2 and jump let go
    for (const input::PadOutput& o : released) EXPECT_EQ(o.kind, input::PadOutput::ActionUp);
  }
  EXPECT_TRUE(sdl.Poll().empty());
}

}  // namespace
