#include "input/sdl/SdlGamepads.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>

namespace input {

static_assert(SDL_CONTROLLER_BUTTON_A == static_cast<int>(PadButton::A) &&
              SDL_CONTROLLER_BUTTON_RIGHTSHOULDER == static_cast<int>(PadButton::RB) &&
              SDL_CONTROLLER_BUTTON_DPAD_RIGHT == static_cast<int>(PadButton::Right));

namespace {
SDL_GameController* Controller(void* p) { return static_cast<SDL_GameController*>(p); }
}  // namespace

SdlGamepads::SdlGamepads() {
  // Pads keep working while a dialog of ours has the keyboard.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // SDL's event part would otherwise catch SIGINT and SIGTERM for itself,
  // and the program would no longer end on them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    m_error = std::string("game pads are off: ") + SDL_GetError();
    return;
  }
  // We read the pads' state; nobody takes their events off SDL's queue.
  SDL_GameControllerEventState(SDL_IGNORE);
  SDL_JoystickEventState(SDL_IGNORE);
  m_ok = true;
}

SdlGamepads::~SdlGamepads() {
  if (!m_ok) return;
  for (const Pad& pad : m_pads) SDL_GameControllerClose(Controller(pad.controller));
  m_pads.clear();
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

std::vector<PadSnapshot> SdlGamepads::Poll() {
  std::vector<PadSnapshot> out;
  if (!m_ok) return out;
  // Reads every pad and finds pads plugged in or out.
  SDL_GameControllerUpdate();
  std::erase_if(m_pads, [](const Pad& pad) {
    if (SDL_GameControllerGetAttached(Controller(pad.controller))) return false;
    SDL_GameControllerClose(Controller(pad.controller));
    return true;
  });
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    if (!SDL_IsGameController(i)) continue;
    const int id = SDL_JoystickGetDeviceInstanceID(i);
    if (id < 0 ||
        std::any_of(m_pads.begin(), m_pads.end(), [&](const Pad& p) { return p.id == id; })) {
      continue;
    }
    if (SDL_GameController* c = SDL_GameControllerOpen(i)) m_pads.push_back({c, id});
  }
  for (const Pad& pad : m_pads) {
    SDL_GameController* c = Controller(pad.controller);
    PadSnapshot s;
    s.id = pad.id;
    for (int b = 0; b < 15; ++b) {
      s.buttons[b] = SDL_GameControllerGetButton(c, static_cast<SDL_GameControllerButton>(b)) != 0;
    }
    s.leftX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    s.leftY = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
    s.triggerLeft = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    s.triggerRight = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    out.push_back(s);
  }
  return out;
}

}  // namespace input
