// Keyboard control of the fighters: two players on one keyboard. A key's
// press or release joins the input of the next fight tick; the fight's rules
// (match/Fight.cpp) decide what the fighter takes.
#include "view/NetPlay.h"
#include "view/VantrokView.h"

void CVantrokView::HandleKeyDown(UINT vk) {
  // In a network match every key set drives this side's fighter.
  if (m_netPlay && m_netPlay->KeyDown(vk)) return;
  // Any key leaves the game-over screen, and does nothing more.
  if (m_gameState == kStateGameOver) m_gameState = kStateModeMenu;
  if (m_gameState != kStateFight) return;
  if (vk == VK_ESCAPE) {
    // The fight ends at the next tick, paused or not.
    m_pending.Escape();
    m_paused = false;
    return;
  }
  if (IsPauseKey(vk)) {
    TogglePause();
    return;
  }
  // While paused, presses wait; releases still reach the fighters, so none
  // walks on by itself after the pause.
  if (IsPaused()) return;
  if (const auto input = m_keyBindings.Lookup(vk)) HandleActionDown(input->player, input->action);
}

void CVantrokView::HandleKeyUp(UINT vk) {
  if (m_netPlay && m_netPlay->KeyUp(vk)) return;
  if (m_gameState == kStateGameOver) m_gameState = kStateModeMenu;
  if (m_gameState != kStateFight) return;
  if (const auto input = m_keyBindings.Lookup(vk)) HandleActionUp(input->player, input->action);
}

void CVantrokView::HandleActionDown(int player, PlayerAction action) {
  // In a network match a device's action is this side's input for the next
  // tick; the fighters take actions only from the ticks' inputs.
  if (m_netPlay) {
    m_netPlay->ActionDown(action);
    return;
  }
  if (m_gameState != kStateFight) return;
  if (IsPaused()) return;
  if (player != 1 && player != 2) return;
  m_pending.Press(player, action);
}

void CVantrokView::HandleActionUp(int player, PlayerAction action) {
  if (m_netPlay) {
    m_netPlay->ActionUp(action);
    return;
  }
  if (m_gameState != kStateFight) return;
  if (player != 1 && player != 2) return;
  m_pending.Release(player, action);
}
