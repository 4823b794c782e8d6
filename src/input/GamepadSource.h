// Where game pads come from: the pads plugged in now and what each one holds.
// The desktop program reads real pads (input/sdl); tests use FakeGamepads.
#pragma once

#include <string>
#include <vector>

#include "input/PadButton.h"

namespace input {

class IGamepadSource {
 public:
  virtual ~IGamepadSource() = default;
  // Every pad plugged in now, oldest first. Pads plugged in or out since the
  // last call show up or are gone.
  virtual std::vector<PadSnapshot> Poll() = 0;
};

// Pads a test plugs in, presses and pulls out by hand.
class FakeGamepads : public IGamepadSource {
 public:
  // Plugs in a pad and returns its id.
  int Plug() {
    PadSnapshot pad;
    pad.id = m_nextId++;
    m_pads.push_back(pad);
    return pad.id;
  }
  void Unplug(int id) {
    std::erase_if(m_pads, [&](const PadSnapshot& p) { return p.id == id; });
  }
  // Buttons A .. Right; the triggers are axes (SetTriggers).
  void Set(int id, PadButton button, bool held) {
    if (PadSnapshot* pad = Find(id); pad && static_cast<int>(button) < 15) {
      pad->buttons[static_cast<int>(button)] = held;
    }
  }
  void SetStick(int id, int x, int y) {
    if (PadSnapshot* pad = Find(id)) {
      pad->leftX = x;
      pad->leftY = y;
    }
  }
  void SetTriggers(int id, int left, int right) {
    if (PadSnapshot* pad = Find(id)) {
      pad->triggerLeft = left;
      pad->triggerRight = right;
    }
  }
  std::vector<PadSnapshot> Poll() override { return m_pads; }

 private:
  PadSnapshot* Find(int id) {
    for (PadSnapshot& p : m_pads) {
      if (p.id == id) return &p;
    }
    return nullptr;
  }
  int m_nextId = 1;
  std::vector<PadSnapshot> m_pads;
};

}  // namespace input
