// Real game pads through SDL's game-controller layer and its pad layout
// database. Starts only SDL's game-controller part (never the rest of SDL,
// which other parts of the program may be using) and reads the pads' state
// when polled: call Poll from one thread only, every few milliseconds.
#pragma once

#include <string>
#include <vector>

#include "input/GamepadSource.h"

namespace input {

class SdlGamepads : public IGamepadSource {
 public:
  SdlGamepads();
  ~SdlGamepads() override;
  SdlGamepads(const SdlGamepads&) = delete;
  SdlGamepads& operator=(const SdlGamepads&) = delete;

  // False, with a one-line reason, when SDL could not start its pad support;
  // Poll then finds no pads.
  bool Ok() const { return m_ok; }
  const std::string& Error() const { return m_error; }

  std::vector<PadSnapshot> Poll() override;

 private:
  struct Pad {
    void* controller;  // SDL_GameController
    int id;            // SDL's instance id
  };
  bool m_ok = false;
  std::string m_error;
  std::vector<Pad> m_pads;
};

}  // namespace input
