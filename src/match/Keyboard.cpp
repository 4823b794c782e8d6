// Keyboard control of the fighters: two players on one keyboard. Keys only
// ask: the fighter takes a new action only while it stands, and the next
// tick plays whatever it took.
#include <string>

#include "view/ReplayDesk.h"
#include "view/NetPlay.h"
#include "view/VantrokView.h"

namespace {

// Player 1's keys work whenever a person plays player 1; player 2's only
// when a second person does.
bool PlayerIsHuman(int player, int mode) {
  if (player == 1) {
    return mode == CVantrokView::kModeVsComputer || mode == CVantrokView::kModeTwoPlayers;
  }
  return mode == CVantrokView::kModeTwoPlayers;
}

// The left key always walks towards the left edge of the stage and the right
// key towards the right edge: a step back or a step forward by the side the
// fighter stands on.
CString ActionFor(PlayerAction action, bool isLeft) {
  const char* side = isLeft ? "L" : "R";
  switch (action) {
    case PlayerAction::Jump: return CString("跳跃") + side;
    case PlayerAction::Guard: return CString("防御") + side;
    case PlayerAction::MoveLeft: return isLeft ? "后退L" : "前进R";
    case PlayerAction::MoveRight: return isLeft ? "前进L" : "后退R";
    default: break;
  }
  return std::string("攻击") + static_cast<char>('0' + AttackNumber(action)) + side;
}

CString StandFor(const CMyRole& role) { return role.IsLeft() ? "站立L" : "站立R"; }

}  // namespace

void CVantrokView::HandleKeyDown(UINT vk) {
  // In a network match every key set drives this side's fighter.
  if (m_netPlay && m_netPlay->KeyDown(vk)) return;
  // Any key leaves the game-over screen, and does nothing more.
  if (m_gameState == kStateGameOver) m_gameState = kStateModeMenu;
  if (m_gameState != kStateFight) return;
  if (vk == VK_ESCAPE) {
    RecordFightEvent(replay::EventKind::Escape);
    m_gameState = kStateGameOver;
    FightOver(replay::EndReason::Escape);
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
  if (m_netPlay && !m_netPlay->Stepping()) {
    m_netPlay->ActionDown(action);
    return;
  }
  if (m_gameState != kStateFight) return;
  if (IsPaused()) return;
  if (player != 1 && player != 2) return;
  RecordFightEvent(replay::EventKind::ActionDown, player, static_cast<int>(action));
  if (!PlayerIsHuman(player, m_gameMode)) return;
  CMyRole& role = player == 1 ? m_role1 : m_role2;
  // The flag stays set even when the step is refused: a jump under way
  // drifts with it.
  if (action == PlayerAction::MoveLeft) role.SetLeftPressed(TRUE);
  if (action == PlayerAction::MoveRight) role.SetRightPressed(TRUE);
  role.SetAction(ActionFor(action, role.IsLeft() != FALSE));
}

void CVantrokView::HandleActionUp(int player, PlayerAction action) {
  if (m_netPlay && !m_netPlay->Stepping()) {
    m_netPlay->ActionUp(action);
    return;
  }
  if (m_gameState != kStateFight) return;
  if (player != 1 && player != 2) return;
  RecordFightEvent(replay::EventKind::ActionUp, player, static_cast<int>(action));
  // Releases reach a fighter whoever plays it; only the release of guard
  // leaves the computer's player 2 alone in the one-player game.
  CMyRole& role = player == 1 ? m_role1 : m_role2;
  switch (action) {
    case PlayerAction::MoveLeft: role.SetLeftPressed(FALSE); break;
    case PlayerAction::MoveRight: role.SetRightPressed(FALSE); break;
    case PlayerAction::Guard:
      if (player == 1 || m_gameMode != kModeVsComputer) role.SetAction(StandFor(role));
      break;
    default: break;
  }
}
