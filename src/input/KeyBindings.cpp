/*
 * Fills and searches a table of key codes with one row per player and one column per action, so
 * Lookup can turn a key press back into the player and action it asks for.
 */
#include "input/KeyBindings.h"

KeyBindings KeyBindings::Defaults() {
  KeyBindings keys;
  keys.m_keys[0] = {'W', 'S', 'A', 'D', 'J', 'K', 'L', 'U', 'I', 'O'};
  keys.m_keys[1] = {VK_UP,      VK_DOWN,    VK_LEFT,    VK_RIGHT,   VK_NUMPAD1,
                    VK_NUMPAD2, VK_NUMPAD3, VK_NUMPAD4, VK_NUMPAD5, VK_NUMPAD6};
  return keys;
}

UINT KeyBindings::KeyFor(int player, PlayerAction action) const {
  if (player != 1 && player != 2) return 0;
  return m_keys[player - 1][static_cast<int>(action)];
}

void KeyBindings::Bind(int player, PlayerAction action, UINT vk) {
  if (player != 1 && player != 2) return;
  m_keys[player - 1][static_cast<int>(action)] = vk;
}

std::optional<PlayerInput> KeyBindings::Lookup(UINT vk) const {
  // 0 marks an action without a key, so it must not match one.
  if (vk == 0) return std::nullopt;
  for (int p = 0; p < 2; ++p) {
    for (int a = 0; a < kPlayerActionCount; ++a) {
      if (m_keys[p][a] == vk) return PlayerInput{p + 1, static_cast<PlayerAction>(a)};
    }
  }
  return std::nullopt;
}
