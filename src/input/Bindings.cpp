/*
 * Changes, names, saves and reloads the keys and pad buttons bound to two players' actions.
 * Rebinding keeps each input on one action by swapping with its present holder. Settings store
 * plain names that must read back to the same key or button, while the labels shown to players go
 * through Tr and are never parsed. Loading lays the saved names over the defaults and returns to
 * the defaults when the outcome is unusable.
 */
#include "input/Bindings.h"

#include "input/ReservedKeys.h"

#include <set>

#include "i18n/Tr.h"
#include "settings/Settings.h"

using input::PadButton;

PadBindings PadBindings::Defaults() {
  PadBindings pads;
  // The position is the action's number: slot 0 (jump) gets Up, slot 1 (guard) gets Down.
  // Reordering PlayerAction means reordering this list.
  const std::array<std::optional<PadButton>, kPlayerActionCount> layout = {
      PadButton::Up, PadButton::Down, PadButton::Left, PadButton::Right, PadButton::X,
      PadButton::Y,  PadButton::RB,   PadButton::A,    PadButton::B,     PadButton::RT,
  };
  // Both players can share one layout because Lookup searches a single player's row.
  pads.m_buttons = {layout, layout};
  return pads;
}

// Empty both for an unbound action and for a player other than 1 or 2.
std::optional<PadButton> PadBindings::ButtonFor(int player, PlayerAction action) const {
  if (player != 1 && player != 2) return std::nullopt;
  return m_buttons[player - 1][static_cast<int>(action)];
}

// Overwrites the slot without looking for duplicates; RebindPadButton and LoadBindings check for
// those themselves.
void PadBindings::Bind(int player, PlayerAction action, std::optional<PadButton> button) {
  if (player != 1 && player != 2) return;
  m_buttons[player - 1][static_cast<int>(action)] = button;
}

// Unbound slots never match, and if a button sits in two slots the lower-numbered action wins.
std::optional<PlayerAction> PadBindings::Lookup(int player, PadButton button) const {
  if (player != 1 && player != 2) return std::nullopt;
  for (int a = 0; a < kPlayerActionCount; ++a) {
    if (m_buttons[player - 1][a] == button) return static_cast<PlayerAction>(a);
  }
  return std::nullopt;
}

// A key without a setting name could not be saved and read back, so it counts as reserved too.
bool IsReservedKey(UINT vk) { return input::IsReservedKey(vk) || KeySettingName(vk).empty(); }

RebindResult RebindKey(KeyBindings& keys, int player, PlayerAction action, UINT vk) {
  RebindResult result;
  if ((player != 1 && player != 2) || IsReservedKey(vk)) {
    result.outcome = RebindResult::Refused;
    return result;
  }
  // Read before anything is bound, since a swap hands this key to the other action. With jump on W
  // and guard on S, binding jump to S leaves guard on W. The holder may belong to the other
  // player, as both share the keyboard.
  const UINT old = keys.KeyFor(player, action);
  if (const auto holder = keys.Lookup(vk);
      holder && (holder->player != player || holder->action != action)) {
    keys.Bind(holder->player, holder->action, old);
    result.outcome = RebindResult::Swapped;
    result.otherPlayer = holder->player;
    result.otherAction = holder->action;
  }
  keys.Bind(player, action, vk);
  return result;
}

RebindResult RebindPadButton(PadBindings& pads, int player, PlayerAction action, PadButton button) {
  RebindResult result;
  // An enum can carry a number outside its named values, so the range is checked as well.
  if ((player != 1 && player != 2) || static_cast<int>(button) < 0 ||
      static_cast<int>(button) >= input::kPadButtonCount) {
    result.outcome = RebindResult::Refused;
    return result;
  }
  // May be empty; a swap then leaves the other action unbound.
  const auto old = pads.ButtonFor(player, action);
  if (const auto holder = pads.Lookup(player, button); holder && *holder != action) {
    pads.Bind(player, *holder, old);
    result.outcome = RebindResult::Swapped;
    result.otherPlayer = player;
    result.otherAction = *holder;
  }
  pads.Bind(player, action, button);
  return result;
}

namespace {

struct NamedKey {
  UINT vk;
  const char* name;
  const char* label;  // nullptr: the name
};

// Keys with names of their own; letters, digits and F keys are named below.
constexpr NamedKey kNamedKeys[] = {
    {VK_UP, "Up", "方向键上"},      {VK_DOWN, "Down", "方向键下"},
    {VK_LEFT, "Left", "方向键左"},  {VK_RIGHT, "Right", "方向键右"},
    {VK_SPACE, "Space", "空格键"},  {VK_RETURN, "Enter", "回车键"},
    {VK_TAB, "Tab", "Tab键"},       {VK_BACK, "Backspace", "退格键"},
    {VK_SHIFT, "Shift", "Shift键"}, {VK_CONTROL, "Ctrl", "Ctrl键"},
    {VK_ESCAPE, "Esc", "Esc键"},    {VK_MENU, "Alt", "Alt键"},
};

}  // namespace

std::string KeySettingName(UINT vk) {
  // Virtual-key codes of letters and digits equal their ASCII capitals and digits, so the code is
  // the name.
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
    return std::string(1, static_cast<char>(vk));
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return "Num" + std::to_string(vk - VK_NUMPAD0);
  if (vk >= VK_F1 && vk < VK_F1 + 24) return "F" + std::to_string(vk - VK_F1 + 1);
  for (const NamedKey& k : kNamedKeys) {
    if (k.vk == vk) return k.name;
  }
  return {};
}

// The inverse of KeySettingName, found by search, so a new name there is understood here at once.
// Matching is exact, including case. The length limit must stay above the longest name, now the 9
// letters of "Backspace".
std::optional<UINT> KeyFromSettingName(const std::string& name) {
  if (name.empty() || name.size() > 12) return std::nullopt;
  // Every key has one name: try them all.
  for (UINT vk = 1; vk < 0x100; ++vk) {
    if (KeySettingName(vk) == name) return vk;
  }
  return std::nullopt;
}

std::string KeyLabel(UINT vk) {
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
    return i18n::Tr("数字键") + std::to_string(vk - VK_NUMPAD0);
  }
  for (const NamedKey& k : kNamedKeys) {
    if (k.vk == vk) return i18n::Tr(k.label);
  }
  return KeySettingName(vk);
}

std::string PadButtonLabel(PadButton button) {
  switch (button) {
    case PadButton::Up: return i18n::Tr("十字键上/左摇杆上");
    case PadButton::Down: return i18n::Tr("十字键下/左摇杆下");
    case PadButton::Left: return i18n::Tr("十字键左/左摇杆左");
    case PadButton::Right: return i18n::Tr("十字键右/左摇杆右");
    case PadButton::LeftStick: return i18n::Tr("左摇杆按下");
    case PadButton::RightStick: return i18n::Tr("右摇杆按下");
    default: break;
  }
  return input::PadButtonName(button);
}

// These strings form part of the setting keys: renaming one orphans the bindings already saved
// under it.
const char* ActionSettingName(PlayerAction action) {
  static constexpr const char* kNames[kPlayerActionCount] = {
      "jump",    "guard",   "left",    "right",   "attack1",
      "attack2", "attack3", "attack4", "attack5", "attack6"};
  return kNames[static_cast<int>(action)];
}

std::string ActionLabel(PlayerAction action) {
  switch (action) {
    case PlayerAction::Jump: return i18n::Tr("跳跃");
    case PlayerAction::Guard: return i18n::Tr("防御");
    case PlayerAction::MoveLeft: return i18n::Tr("向左移动");
    case PlayerAction::MoveRight: return i18n::Tr("向右移动");
    default: break;
  }
  return i18n::Tr("攻击技") + std::to_string(AttackNumber(action));
}

namespace {

// Player 1's first action in the "keys" table gives "keys.p1.jump".
std::string SettingKey(const char* table, int player, int action) {
  return std::string(table) + ".p" + std::to_string(player) + "." +
         ActionSettingName(static_cast<PlayerAction>(action));
}

void AddProblem(std::string* problem, const std::string& line) {
  if (!problem) return;
  if (!problem->empty()) *problem += "; ";
  *problem += line;
}

}  // namespace

// Either target may be null to skip it. Keys stand or fall together for both players, pads for
// each player separately. Problems are appended to whatever the string already holds.
void LoadBindings(const settings::Settings& from, KeyBindings* keys, PadBindings* pads,
                  std::string* problem) {
  if (keys) {
    KeyBindings loaded = KeyBindings::Defaults();
    bool ok = true;
    std::set<UINT> used;
    for (int p = 1; p <= 2 && ok; ++p) {
      for (int a = 0; a < kPlayerActionCount && ok; ++a) {
        const std::string key = SettingKey("keys", p, a);
        if (const auto value = from.Get(key)) {
          const auto vk = KeyFromSettingName(*value);
          if (!vk || IsReservedKey(*vk)) {
            AddProblem(problem, key + " = " + *value + " is no key the game can use");
            ok = false;
            break;
          }
          loaded.Bind(p, static_cast<PlayerAction>(a), *vk);
        }
      }
    }
    // Duplicates are looked for only once every setting is in. If a file swaps the keys of jump
    // and guard, jump's new key still matches guard's default until guard is read, and checking
    // earlier would reject a valid file.
    for (int p = 1; p <= 2 && ok; ++p) {
      for (int a = 0; a < kPlayerActionCount && ok; ++a) {
        if (!used.insert(loaded.KeyFor(p, static_cast<PlayerAction>(a))).second) {
          AddProblem(problem, "one key is set for two actions (" + SettingKey("keys", p, a) + ")");
          ok = false;
        }
      }
    }
    if (!ok) AddProblem(problem, "the default keys are used");
    *keys = ok ? loaded : KeyBindings::Defaults();
  }
  if (pads) {
    *pads = PadBindings::Defaults();
    for (int p = 1; p <= 2; ++p) {
      // Works on a copy, so a player whose settings fail keeps the defaults already in the target.
      PadBindings loaded = *pads;
      bool ok = true;
      std::set<PadButton> used;
      for (int a = 0; a < kPlayerActionCount && ok; ++a) {
        const std::string key = SettingKey("pad", p, a);
        const auto action = static_cast<PlayerAction>(a);
        if (const auto value = from.Get(key)) {
          const auto button = input::PadButtonFromName(*value);
          if (!button) {
            AddProblem(problem, key + " = " + *value + " is no pad button");
            ok = false;
            break;
          }
          loaded.Bind(p, action, *button);
        }
        // Checking in the same pass works here because each step writes only its own slot, so the
        // slots already seen are final. Unbound actions are not counted.
        if (const auto b = loaded.ButtonFor(p, action); b && !used.insert(*b).second) {
          AddProblem(problem, "one pad button is set for two actions (" + key + ")");
          ok = false;
        }
      }
      if (!ok) {
        AddProblem(problem, "player " + std::to_string(p) + "'s default pad buttons are used");
        continue;
      }
      for (int a = 0; a < kPlayerActionCount; ++a) {
        const auto action = static_cast<PlayerAction>(a);
        pads->Bind(p, action, loaded.ButtonFor(p, action));
      }
    }
  }
}

// Writes every bound action, defaults included, so later changes to the default layout do not
// alter saved bindings.
void SaveBindings(settings::Settings& to, const KeyBindings& keys, const PadBindings& pads) {
  for (int p = 1; p <= 2; ++p) {
    for (int a = 0; a < kPlayerActionCount; ++a) {
      const auto action = static_cast<PlayerAction>(a);
      to.Set(SettingKey("keys", p, a), KeySettingName(keys.KeyFor(p, action)));
      if (const auto b = pads.ButtonFor(p, action)) {
        to.Set(SettingKey("pad", p, a), input::PadButtonName(*b));
      } else {
        to.Remove(SettingKey("pad", p, a));
      }
    }
  }
}
