/*
 * Compares each placed pad's controls with those of the Update before and reports the differences.
 * Two controls may ask for the same action, so Press and Release count holds in m_holds, and just
 * the first press and the last release reach the output. Update frees places before it fills them,
 * so a new pad can take one given up in the same call.
 */
#include "input/PadMapper.h"

#include <algorithm>

namespace input {

namespace {

// Player 2 with action 3 gives 35, and Update gets them back as 35 / 16 = 2 and 35 % 16 = 3.
// Action values must stay below 16.
UINT RepeatId(int player, PlayerAction action) {
  return static_cast<UINT>(player * 16 + static_cast<int>(action));
}

std::optional<MenuInput> MenuFor(PadButton button) {
  switch (button) {
    case PadButton::Up: return MenuInput::Up;
    case PadButton::Down: return MenuInput::Down;
    case PadButton::Left: return MenuInput::Left;
    case PadButton::Right: return MenuInput::Right;
    case PadButton::A:
    case PadButton::Start: return MenuInput::Choose;
    default: return std::nullopt;
  }
}

}  // namespace

std::array<bool, kPadButtonCount> PadMapper::Controls(const PadSnapshot& pad) {
  std::array<bool, kPadButtonCount> c{};
  for (int i = 0; i < 15; ++i) c[i] = pad.buttons[i];
  // Adds to what the buttons say and never clears it, so a D-pad button stays held while the stick
  // rests.
  auto set = [&](PadButton b, bool on) { c[static_cast<int>(b)] = c[static_cast<int>(b)] || on; };
  set(PadButton::Left, pad.leftX < -kStickDeadZone);
  set(PadButton::Right, pad.leftX > kStickDeadZone);
  set(PadButton::Up, pad.leftY < -kStickDeadZone);
  set(PadButton::Down, pad.leftY > kStickDeadZone);
  set(PadButton::LT, pad.triggerLeft > kTriggerThreshold);
  set(PadButton::RT, pad.triggerRight > kTriggerThreshold);
  return c;
}

void PadMapper::Press(int player, PlayerAction action, std::vector<PadOutput>& out) {
  int& holds = m_holds[player - 1][static_cast<int>(action)];
  if (holds++ > 0) return;
  m_repeats.Press(RepeatId(player, action), m_nowMs);
  out.push_back({PadOutput::ActionDown, player, action});
}

void PadMapper::Release(int player, PlayerAction action, std::vector<PadOutput>& out) {
  int& holds = m_holds[player - 1][static_cast<int>(action)];
  // With two holds the first release goes from 2 to 1 and says nothing; the second reaches 0 and
  // reports. A count of 0 stays 0.
  if (holds == 0 || --holds > 0) return;
  m_repeats.Release(RepeatId(player, action));
  out.push_back({PadOutput::ActionUp, player, action});
}

void PadMapper::Leave(int place, std::vector<PadOutput>& out) {
  Place& p = m_places[place];
  for (int b = 0; b < kPadButtonCount; ++b) {
    if (p.asks[b]) Release(place + 1, *p.asks[b], out);
  }
  p = Place{};
}

std::vector<PadOutput> PadMapper::Update(const std::vector<PadSnapshot>& pads,
                                         const PadBindings& bindings, std::int64_t nowMs) {
  std::vector<PadOutput> out;
  m_nowMs = nowMs;
  m_presses.clear();
  // Pads pulled out let go first, then new pads take the free places.
  for (int i = 0; i < 2; ++i) {
    const auto& id = m_places[i].id;
    if (id &&
        std::none_of(pads.begin(), pads.end(), [&](const PadSnapshot& s) { return s.id == *id; })) {
      Leave(i, out);
    }
  }
  for (const PadSnapshot& pad : pads) {
    if (m_places[0].id == pad.id || m_places[1].id == pad.id) continue;
    for (Place& p : m_places) {
      if (p.id) continue;
      p.id = pad.id;
      // What it holds as it comes in counts only once let go and pressed again.
      p.ignored = Controls(pad);
      p.held = p.ignored;
      break;
    }
  }

  for (int i = 0; i < 2; ++i) {
    Place& place = m_places[i];
    if (!place.id) continue;
    const auto it = std::find_if(pads.begin(), pads.end(),
                                 [&](const PadSnapshot& s) { return s.id == *place.id; });
    // The search cannot come up empty: places whose pad is gone were freed above, and new ones
    // took their ids from `pads`.
    const auto now = Controls(*it);
    const int player = i + 1;
    for (int b = 0; b < kPadButtonCount; ++b) {
      if (now[b] == place.held[b]) continue;
      place.held[b] = now[b];
      const auto button = static_cast<PadButton>(b);
      if (!now[b]) {
        place.ignored[b] = false;
        // Releases what the press asked for, not what `bindings` says now, so a binding changed
        // while the button is down leaves no action held.
        if (place.asks[b]) Release(player, *place.asks[b], out);
        place.asks[b].reset();
        continue;
      }
      if (place.ignored[b]) continue;
      // Noted before the lookup, so a button with no action can still be chosen for binding.
      m_presses.push_back({player, button});
      const auto action = bindings.Lookup(player, button);
      if (const auto menu = MenuFor(button)) {
        out.push_back({PadOutput::Menu, 0, {}, false, *menu, button == PadButton::Start && !action});
      }
      if (action) {
        place.asks[b] = action;
        Press(player, *action, out);
      }
    }
  }

  for (UINT id : m_repeats.Due(nowMs)) {
    out.push_back({PadOutput::ActionDown, static_cast<int>(id / 16),
                   static_cast<PlayerAction>(id % 16), true});
  }
  return out;
}

std::vector<PadOutput> PadMapper::ReleaseAll() {
  std::vector<PadOutput> out;
  for (int i = 0; i < 2; ++i) {
    Place& place = m_places[i];
    for (int b = 0; b < kPadButtonCount; ++b) {
      if (place.asks[b]) Release(i + 1, *place.asks[b], out);
      // Forgotten here so that letting go of the button later does not lower the count again and
      // end another control's hold.
      place.asks[b].reset();
      place.ignored[b] = place.held[b];
    }
  }
  return out;
}

int PadMapper::PadCount() const { return (m_places[0].id ? 1 : 0) + (m_places[1].id ? 1 : 0); }

bool PadMapper::HasPad(int player) const {
  return (player == 1 || player == 2) && m_places[player - 1].id.has_value();
}

}  // namespace input
