// Mode menu and fighter pick screens: redrawn whole on every tick from the
// last mouse position, chosen by left clicks on fixed rectangles.
#include <array>
#include <mutex>
#include <optional>

#include "i18n/Tr.h"
#include "view/NetPlay.h"
#include "view/VantrokView.h"

namespace {

struct ModeEntry {
  const char* text;
  CRect rect;
  CPoint origin;
  int mode;
};

// In test and drawing order.
constexpr std::array<ModeEntry, 4> kModeEntries = {{
    {"单人对战", CRect(300, 100, 500, 150), CPoint(300, 100), CVantrokView::kModeVsComputer},
    {"双人对战", CRect(300, 180, 500, 230), CPoint(300, 180), CVantrokView::kModeTwoPlayers},
    {"电脑演示", CRect(300, 260, 500, 310), CPoint(300, 260), CVantrokView::kModeDemo},
    {"训练模式", CRect(300, 340, 500, 390), CPoint(300, 340), CVantrokView::kModeTraining},
}};

struct PickEntry {
  const char* name;
  CPoint nameOrigin;
  CRect rect;  // the preview's frame; the name below it does not pick
};

constexpr std::array<PickEntry, 2> kPickEntries = {{
    {"Velmora", CPoint(205, 260), CRect(200, 156, 278, 250)},
    {"Zantho", CPoint(460, 260), CRect(450, 144, 514, 250)},
}};

constexpr CPoint kTitleOrigin(250, 50);
constexpr COLORREF kHover = RGB(0, 255, 0);
constexpr COLORREF kIdle = RGB(255, 0, 0);

void CreateMenuFont(CFont& font, int height) {
  font.CreateFont(height, 0, 0, 0, FW_MEDIUM, FALSE, FALSE, FALSE, ANSI_CHARSET,
                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                  DEFAULT_PITCH | FF_SWISS, "Arial");
}

// The entry of the screen `state` under `point`, or -1.
int EntryUnder(int state, CPoint point) {
  if (state == CVantrokView::kStateModeMenu) {
    for (size_t i = 0; i < kModeEntries.size(); ++i) {
      if (kModeEntries[i].rect.PtInRect(point)) return static_cast<int>(i);
    }
  } else {
    for (size_t i = 0; i < kPickEntries.size(); ++i) {
      if (kPickEntries[i].rect.PtInRect(point)) return static_cast<int>(i);
    }
  }
  return -1;
}

// The highlighted entry: the one keys or a pad chose when they moved last,
// else the one under the mouse. The splash thread reads it too, as it draws
// the mode menu.
int Highlighted(const CVantrokView& view, int state, CPoint mouse) {
  return view.m_menuKeysOwnHighlight ? view.m_menuChoice.load() : EntryUnder(state, mouse);
}

COLORREF HighlightFor(int entry, int highlighted) { return entry == highlighted ? kHover : kIdle; }

}  // namespace

void CVantrokView::DrawModeMenu(CPoint point) {
  if (m_gameState != kStateModeMenu) return;
  CDC* window = m_window->GetDC();

  CBrush black;
  black.CreateSolidBrush(RGB(0, 0, 0));
  CBrush* previousBrush = m_memDC.SelectObject(&black);
  m_memDC.Rectangle(0, 0, kPlayWidth, kPlayHeight);

  // Transparent text from here on: nothing later sets it back.
  m_memDC.SetBkMode(TRANSPARENT);
  CFont large;
  CreateMenuFont(large, 50);
  CFont* previousFont = m_memDC.SelectObject(&large);
  const int highlighted = Highlighted(*this, kStateModeMenu, point);
  for (size_t i = 0; i < kModeEntries.size(); ++i) {
    const ModeEntry& entry = kModeEntries[i];
    m_memDC.SetTextColor(HighlightFor(static_cast<int>(i), highlighted));
    m_memDC.TextOut(entry.origin.x, entry.origin.y, i18n::Tr(entry.text));
  }

  window->BitBlt(0, 0, kPlayWidth, kPlayHeight, &m_memDC, 0, 0, SRCCOPY);

  m_memDC.SelectObject(previousBrush);
  m_memDC.SelectObject(previousFont);
  black.DeleteObject();
  large.DeleteObject();
  m_window->ReleaseDC(window);
}

void CVantrokView::DrawFighterPick(CPoint point) {
  const int state = m_gameState;
  if (state != kStatePick1 && state != kStatePick2) return;
  CDC* window = m_window->GetDC();

  CBrush black;
  black.CreateSolidBrush(RGB(0, 0, 0));
  CBrush* previousBrush = m_memDC.SelectObject(&black);
  m_memDC.Rectangle(0, 0, kPlayWidth, kPlayHeight);

  CFont large;
  CreateMenuFont(large, 50);
  CFont* previousFont = m_memDC.SelectObject(&large);
  m_memDC.SetBkMode(TRANSPARENT);
  if (state == kStatePick1) {
    m_memDC.SetTextColor(RGB(0, 0, 255));
    m_memDC.TextOut(kTitleOrigin.x, kTitleOrigin.y, i18n::Tr("P1角色选择"));
  } else {
    m_memDC.SetTextColor(RGB(255, 255, 0));
    m_memDC.TextOut(kTitleOrigin.x, kTitleOrigin.y, i18n::Tr("P2角色选择"));
  }
  m_memDC.SelectObject(previousFont);
  large.DeleteObject();

  CFont small;
  CreateMenuFont(small, 18);
  previousFont = m_memDC.SelectObject(&small);
  const int highlighted = Highlighted(*this, state, point);
  for (size_t i = 0; i < kPickEntries.size(); ++i) {
    const PickEntry& entry = kPickEntries[i];
    m_memDC.SetTextColor(HighlightFor(static_cast<int>(i), highlighted));
    m_memDC.TextOut(entry.nameOrigin.x, entry.nameOrigin.y, entry.name);
  }
  m_memDC.SelectObject(previousFont);
  small.DeleteObject();

  // The stand animations, facing each other, as the last tick left them.
  m_backgrounds[1].PaintOverlay(&m_memDC, &m_bmpDC);
  m_backgrounds[2].PaintOverlay(&m_memDC, &m_bmpDC);

  window->BitBlt(0, 0, kPlayWidth, kPlayHeight, &m_memDC, 0, 0, SRCCOPY);
  m_memDC.SelectObject(previousBrush);
  black.DeleteObject();
  m_window->ReleaseDC(window);
}

void CVantrokView::ModeMenuClick(CPoint point) {
  if (m_gameState != kStateModeMenu) return;
  for (const ModeEntry& entry : kModeEntries) {
    if (!entry.rect.PtInRect(point)) continue;
    m_gameMode = entry.mode;
    m_gameState = kStatePick1;
    // Shown at once rather than at the next tick: the choice moves the
    // previews on as a tick would.
    AnimateScreen();
    DrawFighterPick(m_mousePoint);
    return;
  }
}

void CVantrokView::FighterPickClick(CPoint point) {
  const int state = m_gameState;
  if (state != kStatePick1 && state != kStatePick2) return;
  for (const PickEntry& entry : kPickEntries) {
    if (!entry.rect.PtInRect(point)) continue;
    if (state == kStatePick1) {
      m_roleName1 = entry.name;
      m_gameState = kStatePick2;
    } else {
      m_roleName2 = entry.name;
      SetupFight();
      m_gameState = kStateFight;
    }
    return;
  }
}

bool CVantrokView::HandleMenuKey(UINT vk, UINT flags) {
  using input::MenuInput;
  std::optional<MenuInput> input;
  switch (vk) {
    case VK_UP: case 'W': input = MenuInput::Up; break;
    case VK_DOWN: case 'S': input = MenuInput::Down; break;
    case VK_LEFT: case 'A': input = MenuInput::Left; break;
    case VK_RIGHT: case 'D': input = MenuInput::Right; break;
    case VK_RETURN: case VK_SPACE: case 'J':
      // A held key chooses once, not on every screen it repeats into.
      if ((flags & KF_REPEAT) == 0) input = MenuInput::Choose;
      break;
    default: break;
  }
  if (!input) return false;
  HandleMenuInput(*input);
  return true;
}

void CVantrokView::HandleMenuInput(input::MenuInput input) {
  using input::MenuInput;
  if (EscapeQueued() && !m_gameOverBoxOpen) {
    m_afterEscape.push_back({AfterEscape::Menu, 0, input});
    return;
  }
  const int state = m_gameState;
  // A pad's choice (A or Start) closes the "Game Over!!!" box, as its OK
  // button does; the next one leaves the screen under it.
  if (input == MenuInput::Choose && m_gameOverBoxOpen) {
    m_window->CloseMessageBox();
    return;
  }
  // In a network match the screens are the match's: a choice on the pick
  // screen picks this side's fighter, and nothing else leaves a screen.
  if (m_netPlay) {
    const bool pick = state == kStatePick1 || state == kStatePick2;
    if (input == MenuInput::Choose) {
      if (pick) m_netPlay->Pick(Highlighted(*this, state, m_mousePoint));
      else if (state == kStateGameOver && !m_gameOverBoxOpen) m_netPlay->KeyDown(VK_RETURN);  // a rematch
      return;
    }
    if (!pick) return;
  }
  // A pad's choice leaves the game-over screen as any key does, once the
  // box over it is closed.
  if (state == kStateGameOver && input == MenuInput::Choose && !m_gameOverBoxOpen) {
    m_gameState = kStateModeMenu;
    return;
  }
  if (state != kStateModeMenu && state != kStatePick1 && state != kStatePick2) return;
  const bool menu = state == kStateModeMenu;
  const int count = static_cast<int>(menu ? kModeEntries.size() : kPickEntries.size());

  if (input == MenuInput::Choose) {
    const int chosen = Highlighted(*this, state, m_mousePoint);
    if (chosen < 0 || chosen >= count) {
      // With nothing highlighted, a choice highlights the first entry: the
      // next one chooses it.
      m_menuChoice = 0;
      m_menuKeysOwnHighlight = true;
      return;
    }
    // The next screen starts on its first entry when keys chose.
    if (m_menuKeysOwnHighlight) m_menuChoice = 0;
    std::lock_guard<std::mutex> lock(m_drawLock);
    if (menu) {
      const CRect& r = kModeEntries[chosen].rect;
      ModeMenuClick(CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    } else {
      const CRect& r = kPickEntries[chosen].rect;
      FighterPickClick(CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    return;
  }
  // The mode menu goes up and down, the picks left and right.
  int step = 0;
  if (menu && input == MenuInput::Up) step = -1;
  if (menu && input == MenuInput::Down) step = 1;
  if (!menu && input == MenuInput::Left) step = -1;
  if (!menu && input == MenuInput::Right) step = 1;
  if (step == 0) return;
  const int from = Highlighted(*this, state, m_mousePoint);
  m_menuKeysOwnHighlight = true;
  if (from < 0 || from >= count) {
    m_menuChoice = step > 0 ? 0 : count - 1;
  } else {
    m_menuChoice = (from + step + count) % count;
  }
}

int CVantrokView::HighlightedEntry() const {
  const int state = m_gameState;
  if (state != kStateModeMenu && state != kStatePick1 && state != kStatePick2) return -1;
  return Highlighted(*this, state, m_mousePoint);
}

int CVantrokView::FighterAt(CPoint point) {
  for (int i = 0; i < static_cast<int>(kPickEntries.size()); ++i) {
    if (kPickEntries[i].rect.PtInRect(point)) return i;
  }
  return -1;
}
