// The ten things a player can ask of a fighter, and the keys that ask them.
// Keys (and any other input device) are turned into (player, action) presses
// and releases first; the game only ever sees those.
#pragma once

#include <array>
#include <optional>

#include "platform/WinTypes.h"

enum class PlayerAction : int {
  Jump = 0,
  Guard,
  MoveLeft,  // towards the left edge of the stage, whichever way the fighter faces
  MoveRight,
  Attack1,
  Attack2,
  Attack3,
  Attack4,
  Attack5,
  Attack6,
};
constexpr int kPlayerActionCount = 10;

// 1..6 for an attack, 0 otherwise.
constexpr int AttackNumber(PlayerAction a) {
  const int i = static_cast<int>(a);
  return i >= static_cast<int>(PlayerAction::Attack1) ? i - static_cast<int>(PlayerAction::Attack1) + 1
                                                       : 0;
}

struct PlayerInput {
  int player;  // 1 or 2
  PlayerAction action;
};

// Which key asks what, for both players.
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
