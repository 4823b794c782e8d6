// Keyboard control of the fighters: two players on one keyboard. Keys only
// ask: the fighter takes a new action only while it stands, and the next
// tick plays whatever it took.
#include <array>
#include <string>

#include "view/VantrokView.h"

namespace {

enum class Request { Jump, Guard, MoveLeft, MoveRight, Attack };

struct KeyBinding {
  UINT vk;
  int player;  // 1 or 2
  Request request;
  int attack;  // 1..6 for Request::Attack
};

constexpr std::array<KeyBinding, 20> kKeys = {{
    {'W', 1, Request::Jump, 0},
    {'S', 1, Request::Guard, 0},
    {'A', 1, Request::MoveLeft, 0},
    {'D', 1, Request::MoveRight, 0},
    {'J', 1, Request::Attack, 1},
    {'K', 1, Request::Attack, 2},
    {'L', 1, Request::Attack, 3},
    {'U', 1, Request::Attack, 4},
    {'I', 1, Request::Attack, 5},
    {'O', 1, Request::Attack, 6},
    {VK_UP, 2, Request::Jump, 0},
    {VK_DOWN, 2, Request::Guard, 0},
    {VK_LEFT, 2, Request::MoveLeft, 0},
    {VK_RIGHT, 2, Request::MoveRight, 0},
    {VK_NUMPAD1, 2, Request::Attack, 1},
    {VK_NUMPAD2, 2, Request::Attack, 2},
    {VK_NUMPAD3, 2, Request::Attack, 3},
    {VK_NUMPAD4, 2, Request::Attack, 4},
    {VK_NUMPAD5, 2, Request::Attack, 5},
    {VK_NUMPAD6, 2, Request::Attack, 6},
}};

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
CString ActionFor(const KeyBinding& key, bool isLeft) {
  const char* side = isLeft ? "L" : "R";
  switch (key.request) {
    case Request::Jump: return CString("跳跃") + side;
    case Request::Guard: return CString("防御") + side;
    case Request::MoveLeft: return isLeft ? "后退L" : "前进R";
    case Request::MoveRight: return isLeft ? "前进L" : "后退R";
    case Request::Attack: break;
  }
  return std::string("攻击") + static_cast<char>('0' + key.attack) + side;
}

CString StandFor(const CMyRole& role) { return role.IsLeft() ? "站立L" : "站立R"; }

}  // namespace

void CVantrokView::HandleKeyDown(UINT vk) {
  // Any key leaves the game-over screen, and does nothing more.
  if (m_gameState == kStateGameOver) m_gameState = kStateModeMenu;
  if (m_gameState != kStateFight) return;
  if (vk == VK_ESCAPE) {
    m_gameState = kStateGameOver;
    return;
  }

  for (const KeyBinding& key : kKeys) {
    if (key.vk != vk) continue;
    if (!PlayerIsHuman(key.player, m_gameMode)) return;
    CMyRole& role = key.player == 1 ? m_role1 : m_role2;
    // The flag stays set even when the step is refused: a jump under way
    // drifts with it.
    if (key.request == Request::MoveLeft) role.SetLeftPressed(TRUE);
    if (key.request == Request::MoveRight) role.SetRightPressed(TRUE);
    role.SetAction(ActionFor(key, role.IsLeft() != FALSE));
    return;
  }
}

void CVantrokView::HandleKeyUp(UINT vk) {
  if (m_gameState == kStateGameOver) m_gameState = kStateModeMenu;
  if (m_gameState != kStateFight) return;

  // Releases reach a fighter whoever plays it; only the release of Down
  // leaves the computer's player 2 alone in the one-player game.
  switch (vk) {
    case 'A': m_role1.SetLeftPressed(FALSE); break;
    case 'D': m_role1.SetRightPressed(FALSE); break;
    case 'S': m_role1.SetAction(StandFor(m_role1)); break;
    case VK_LEFT: m_role2.SetLeftPressed(FALSE); break;
    case VK_RIGHT: m_role2.SetRightPressed(FALSE); break;
    case VK_DOWN:
      if (m_gameMode != kModeVsComputer) m_role2.SetAction(StandFor(m_role2));
      break;
    default: break;
  }
}
