// What reaches a fight between two of its ticks, for both players, in the
// order it happened: the one input value a tick takes (Fight::Step).
//
// Every source of input comes down to it: the keyboard and pads (a press or
// release of a player's action; a held key's repeats are presses again), a
// replay's recorded events, the network's confirmed inputs, and the computer
// opponent, whose requests ask a fighter for an action or set its direction
// flags directly. The start command, Esc and the scene menu reach a fight the
// same way.
#pragma once

#include <cstdint>
#include <vector>

#include "match/PlayerActions.h"

enum class FightEventKind : std::uint8_t {
  Press,    // a player's action pressed (`value` a PlayerAction)
  Release,  // ... released
  Ask,      // the computer asks its fighter for an action (`value` 0..23, an action index)
  Steer,    // the computer sets its fighter's direction flags (`value` bit 0 left, bit 1 right)
  Escape,   // Esc ends the fight
  Restart,  // the start command leaves the fight for the menu
  Scene,    // the scene menu chose scene `value` (0..2)
  Paint,    // a paint between ticks that advanced the animation (older recordings only)
};

struct FightEvent {
  FightEventKind kind = FightEventKind::Press;
  std::uint8_t player = 0;  // 1 or 2 for a player's event, else 0
  std::uint8_t value = 0;

  friend bool operator==(const FightEvent&, const FightEvent&) = default;
};

struct FightInput {
  std::vector<FightEvent> events;

  void Press(int player, PlayerAction action) { Add(FightEventKind::Press, player, static_cast<int>(action)); }
  void Release(int player, PlayerAction action) { Add(FightEventKind::Release, player, static_cast<int>(action)); }
  void Ask(int player, int actionIndex) { Add(FightEventKind::Ask, player, actionIndex); }
  void Steer(int player, bool left, bool right) { Add(FightEventKind::Steer, player, (left ? 1 : 0) | (right ? 2 : 0)); }
  void Escape() { Add(FightEventKind::Escape, 0, 0); }
  void Restart() { Add(FightEventKind::Restart, 0, 0); }
  void Scene(int scene) { Add(FightEventKind::Scene, 0, scene); }
  void Paint() { Add(FightEventKind::Paint, 0, 0); }

  bool Empty() const { return events.empty(); }
  void Clear() { events.clear(); }
  void Append(const FightInput& more) { events.insert(events.end(), more.events.begin(), more.events.end()); }

  friend bool operator==(const FightInput&, const FightInput&) = default;

 private:
  void Add(FightEventKind kind, int player, int value) {
    events.push_back(FightEvent{kind, static_cast<std::uint8_t>(player), static_cast<std::uint8_t>(value)});
  }
};
