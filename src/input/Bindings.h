// Changing which key and which pad button asks for each of a player's
// actions, the names keys and buttons go by, and keeping the choice in the
// settings file.
//
// Keys are shared by both players (one keyboard), so one key asks for at most
// one action of either player. Each player has a pad of their own, so a pad
// button asks for at most one action of its player.
#pragma once

#include <optional>
#include <string>

#include "input/PadButton.h"
#include "input/KeyBindings.h"

namespace settings {
class Settings;
}

// Which pad button asks what, for each player's own pad.
class PadBindings {
 public:
  // Both players: D-pad (and stick) up jump, down guard, left and right walk;
  // X Y RB A B RT attacks 1 to 6.
  static PadBindings Defaults();

  std::optional<input::PadButton> ButtonFor(int player, PlayerAction action) const;
  void Bind(int player, PlayerAction action, std::optional<input::PadButton> button);
  // The action a button of `player`'s pad asks for, if any.
  std::optional<PlayerAction> Lookup(int player, input::PadButton button) const;

  friend bool operator==(const PadBindings&, const PadBindings&) = default;

 private:
  std::array<std::array<std::optional<input::PadButton>, kPlayerActionCount>, 2> m_buttons{};
};

// What became of a request to bind a key or button.
struct RebindResult {
  enum Outcome {
    Bound,    // it was free (or already this action's)
    Swapped,  // another action had it; that action now has this one's old key
    Refused,  // the game keeps the key for itself, or it is no key it knows
  };
  Outcome outcome = Bound;
  // For Swapped: the action that had it.
  int otherPlayer = 0;
  PlayerAction otherAction = PlayerAction::Jump;
};

// Binds `vk` to a player's action. A key another action has is swapped: that
// action takes over the key this one had. Reserved keys are refused.
RebindResult RebindKey(KeyBindings& keys, int player, PlayerAction action, UINT vk);
// The same for a button of the player's own pad.
RebindResult RebindPadButton(PadBindings& pads, int player, PlayerAction action,
                             input::PadButton button);

// Keys the game keeps for itself (Esc ends a fight, Alt and F10 open the menu,
// P pauses, M mutes) and keys it cannot name.
bool IsReservedKey(UINT vk);

// A key's name in the settings file ("W", "Up", "Num1", "Space", "F5"), and
// back. Empty / nullopt for a key without one.
std::string KeySettingName(UINT vk);
std::optional<UINT> KeyFromSettingName(const std::string& name);
// A key as the player reads it ("W", "方向键上", "数字键1", "空格键").
std::string KeyLabel(UINT vk);

// A pad button as the player reads it ("X", "RB", "十字键上/左摇杆上").
std::string PadButtonLabel(input::PadButton button);

// "jump", "guard", "left", "right", "attack1" .. "attack6".
const char* ActionSettingName(PlayerAction action);
// "跳跃", "防御", "向左移动", "向右移动", "攻击技1" .. "攻击技6".
std::string ActionLabel(PlayerAction action);

// Reads keys.p<N>.<action> and pad.p<N>.<action> from `from`. Entries that are
// missing keep their default; a value that names no key or button, or a set in
// which one key (or one pad button of a player) would ask for two actions,
// gives the defaults of that table and a line in `*problem`.
void LoadBindings(const settings::Settings& from, KeyBindings* keys, PadBindings* pads,
                  std::string* problem = nullptr);
// Writes every binding into `to` (the caller saves the file).
void SaveBindings(settings::Settings& to, const KeyBindings& keys, const PadBindings& pads);
