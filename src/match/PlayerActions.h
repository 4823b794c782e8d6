// The ten things a player can ask of a fighter. Keys (and any other input
// device) are turned into (player, action) presses and releases first; a
// fight only ever sees those.
#pragma once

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
