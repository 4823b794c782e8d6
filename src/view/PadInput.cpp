// Game pads: their buttons reach the fighters as the keys do, and move and
// choose on the menus.
#include "view/VantrokView.h"

void CVantrokView::HandlePadOutputs(const std::vector<input::PadOutput>& outputs) {
  // Everything read in one poll happened on the screen showing when it
  // began: the press that chooses the second fighter is no blow in the fight
  // it starts, as a key's would not be.
  const int state = m_gameState;
  // A playback takes no players' input.
  if (IsPlayingBack()) return;
  for (const input::PadOutput& o : outputs) {
    switch (o.kind) {
      case input::PadOutput::ActionDown:
        if (state == kStateFight) HandleActionDown(o.player, o.action);
        break;
      case input::PadOutput::ActionUp: HandleActionUp(o.player, o.action); break;
      case input::PadOutput::Menu:
        // Start pauses and resumes a fight, as P does (Esc's tick aside).
        if (o.start && m_gameState == kStateFight && !m_netPlay && !EscapeQueued()) {
          TogglePause();
          break;
        }
        HandleMenuInput(o.menu);
        break;
    }
  }
}
