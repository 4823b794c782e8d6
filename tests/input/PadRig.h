// A game on the mode menu with fake pads wired to it the way the desktop
// program wires real ones: each poll goes through the pad mapper to the view.
#pragma once

#include <cstdint>

#include "input/GamepadSource.h"
#include "input/PadMapper.h"
#include "match/ScreenProbe.h"

namespace padrig {

using input::PadButton;

struct Rig {
  // One poll `ms` after the last.
  void Poll(int ms = 8) {
    now += ms;
    game.view.HandlePadOutputs(mapper.Update(pads.Poll(), game.view.m_padBindings, now));
  }
  // A button pressed and let go again, a poll each.
  void Tap(int pad, PadButton button) {
    pads.Set(pad, button, true);
    Poll();
    pads.Set(pad, button, false);
    Poll();
  }

  probe::Game game;
  input::FakeGamepads pads;
  input::PadMapper mapper;
  std::int64_t now = 0;
};

}  // namespace padrig
