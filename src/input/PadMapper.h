// Turns what the pads hold into what the game hears: a player's action
// pressed and released (as a key would ask it, repeats included) and moves and
// choices on the menus. No device code here: pads come in as snapshots.
//
// The first pad plugged in plays player 1 and the second player 2; a pad
// keeps its player until pulled out, and the next pad plugged in takes the
// free place. A third pad waits for a free place. A pad pulled out lets go of
// everything it held.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "input/PadButton.h"
#include "input/Bindings.h"
#include "platform/KeyRepeat.h"

namespace input {

// Moves and choices on the mode menu and the fighter picks.
enum class MenuInput { Up, Down, Left, Right, Choose };

struct PadOutput {
  enum Kind { ActionDown, ActionUp, Menu };
  Kind kind = ActionDown;
  int player = 0;  // 1 or 2 for actions
  PlayerAction action = PlayerAction::Jump;
  bool repeat = false;  // ActionDown of an action already held
  MenuInput menu = MenuInput::Choose;
  // A Menu output of the Start button (no fighter's action): in a fight it
  // pauses and resumes.
  bool start = false;

  friend bool operator==(const PadOutput&, const PadOutput&) = default;
};

// A fresh press of a pad's button, for choosing a button to bind.
struct PadPress {
  int player;  // the place of the pad: 1 or 2
  PadButton button;
};

class PadMapper {
 public:
  // The stick counts as the D-pad beyond this far from its centre on an axis.
  static constexpr int kStickDeadZone = 12000;
  // A trigger counts as a button beyond this.
  static constexpr int kTriggerThreshold = 16000;

  // Held actions repeat as held keys do.
  explicit PadMapper(int repeatDelayMs = KeyRepeater::kDefaultDelayMs,
                     int repeatIntervalMs = KeyRepeater::kDefaultIntervalMs)
      : m_repeats(repeatDelayMs, repeatIntervalMs) {}

  // The pads plugged in now (as IGamepadSource::Poll gives them), read at
  // `nowMs`; returns what the game hears, in order.
  std::vector<PadOutput> Update(const std::vector<PadSnapshot>& pads, const PadBindings& bindings,
                                std::int64_t nowMs);
  // Lets go of every held action; buttons still held do nothing more until
  // pressed again.
  std::vector<PadOutput> ReleaseAll();

  // The buttons first pressed in the last Update.
  const std::vector<PadPress>& Presses() const { return m_presses; }
  // How many places are taken: 0, 1 or 2.
  int PadCount() const;
  // Whether a pad plays `player` (1 or 2).
  bool HasPad(int player) const;

  // The controls a snapshot holds: its buttons, the stick as the D-pad, the
  // triggers as buttons.
  static std::array<bool, kPadButtonCount> Controls(const PadSnapshot& pad);

 private:
  struct Place {
    std::optional<int> id;
    std::array<bool, kPadButtonCount> held{};
    std::array<bool, kPadButtonCount> ignored{};  // held through a ReleaseAll
    // The action each held control asks for, fixed at its press.
    std::array<std::optional<PlayerAction>, kPadButtonCount> asks{};
  };
  void Press(int player, PlayerAction action, std::vector<PadOutput>& out);
  void Release(int player, PlayerAction action, std::vector<PadOutput>& out);
  void Leave(int place, std::vector<PadOutput>& out);

  std::array<Place, 2> m_places;
  // How many controls of each player hold each action.
  std::array<std::array<int, kPlayerActionCount>, 2> m_holds{};
  KeyRepeater m_repeats;  // ids: player * 16 + action
  std::vector<PadPress> m_presses;
  std::int64_t m_nowMs = 0;
};

}  // namespace input
