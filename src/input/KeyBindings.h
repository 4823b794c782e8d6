// Which key asks what, for both players.
#pragma once

#include <array>
#include <optional>

#include "match/PlayerActions.h"
#include "platform/WinTypes.h"

struct PlayerInput {
  int player;  // 1 or 2
  PlayerAction action;
};

class KeyBindings {
 public:
  // The default keys: player 1 W S A D and J K L U I O; player 2 the arrows
  // and keypad 1 to 6.
  static KeyBindings Defaults();

  // The key bound to a player's action (0 when none).
  UINT KeyFor(int player, PlayerAction action) const;
  void Bind(int player, PlayerAction action, UINT vk);
  // The player and action a key asks for, if any.
  std::optional<PlayerInput> Lookup(UINT vk) const;

  friend bool operator==(const KeyBindings&, const KeyBindings&) = default;

 private:
  std::array<std::array<UINT, kPlayerActionCount>, 2> m_keys{};
};
