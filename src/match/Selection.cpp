// Mode menu and fighter pick screens: redrawn whole on every tick from the
// last mouse position, chosen by left clicks on fixed rectangles.
#include <array>

#include "view/VantrokView.h"

namespace {

// One line of the mode menu. The same rect decides the highlight and the click, while the text
// starts at origin, so moving an entry means changing both; in the table origin is the rect's
// upper left corner.
struct ModeEntry {
  const char* text;
  CRect rect;
  CPoint origin;
  int mode;
};

// In test and drawing order.
constexpr std::array<ModeEntry, 3> kModeEntries = {{
    {"单人对战", CRect(300, 100, 500, 150), CPoint(300, 100), CVantrokView::kModeVsComputer},
    {"双人对战", CRect(300, 180, 500, 230), CPoint(300, 180), CVantrokView::kModeTwoPlayers},
    {"电脑演示", CRect(300, 260, 500, 310), CPoint(300, 260), CVantrokView::kModeDemo},
}};

// A fighter on offer. The name is both the label drawn and the value stored as the player's role
// name, so rewording the label changes the stored name too.
struct PickEntry {
  const char* name;
  CPoint nameOrigin;
  CRect rect;  // the preview's frame; the name below it does not pick
};

// With these frames a click at (239, 200) picks Velmora, while one at (239, 262), on the name,
// picks nobody.
constexpr std::array<PickEntry, 2> kPickEntries = {{
    {"Velmora", CPoint(205, 260), CRect(200, 156, 278, 250)},
    {"Zantho", CPoint(460, 260), CRect(450, 144, 514, 250)},
}};

constexpr CPoint kTitleOrigin(250, 50);
constexpr COLORREF kHover = RGB(0, 255, 0);
constexpr COLORREF kIdle = RGB(255, 0, 0);

// The caller owns the font and must select another one into the device context before deleting it.
void CreateMenuFont(CFont& font, int height) {
  font.CreateFont(height, 0, 0, 0, FW_MEDIUM, FALSE, FALSE, FALSE, ANSI_CHARSET,
                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                  DEFAULT_PITCH | FF_SWISS, "Arial");
}

// PtInRect takes in the left and top edges but not the right and bottom ones: (300, 100) lights
// the first mode entry, (500, 120) does not. The click handlers use the same test, so the lit
// entry is the one a click there would choose.
COLORREF HighlightFor(const CRect& rect, CPoint point) {
  return rect.PtInRect(point) ? kHover : kIdle;
}

}  // namespace

// Paints everything into m_memDC and copies it to the window in one BitBlt, so no half-drawn menu
// shows. Does nothing in any other game state.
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
  for (const ModeEntry& entry : kModeEntries) {
    m_memDC.SetTextColor(HighlightFor(entry.rect, point));
    m_memDC.TextOut(entry.origin.x, entry.origin.y, entry.text);
  }

  window->BitBlt(0, 0, kPlayWidth, kPlayHeight, &m_memDC, 0, 0, SRCCOPY);

  // The old brush and font go back in first, because a GDI object must not be deleted while it is
  // selected.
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
    m_memDC.TextOut(kTitleOrigin.x, kTitleOrigin.y, "P1角色选择");
  } else {
    m_memDC.SetTextColor(RGB(255, 255, 0));
    m_memDC.TextOut(kTitleOrigin.x, kTitleOrigin.y, "P2角色选择");
  }
  // The title font leaves the context before it is deleted; previousFont is then used again for
  // the small one.
  m_memDC.SelectObject(previousFont);
  large.DeleteObject();

  CFont small;
  CreateMenuFont(small, 18);
  previousFont = m_memDC.SelectObject(&small);
  for (const PickEntry& entry : kPickEntries) {
    m_memDC.SetTextColor(HighlightFor(entry.rect, point));
    m_memDC.TextOut(entry.nameOrigin.x, entry.nameOrigin.y, entry.name);
  }
  m_memDC.SelectObject(previousFont);
  small.DeleteObject();

  // The stand animations, facing each other; each moves on a frame per draw.
  m_backgrounds[1].DrawOverlay(&m_memDC, &m_bmpDC);
  m_backgrounds[2].DrawOverlay(&m_memDC, &m_bmpDC);

  window->BitBlt(0, 0, kPlayWidth, kPlayHeight, &m_memDC, 0, 0, SRCCOPY);
  m_memDC.SelectObject(previousBrush);
  black.DeleteObject();
  m_window->ReleaseDC(window);
}

// A click outside the three rectangles changes nothing.
void CVantrokView::ModeMenuClick(CPoint point) {
  if (m_gameState != kStateModeMenu) return;
  for (const ModeEntry& entry : kModeEntries) {
    if (!entry.rect.PtInRect(point)) continue;
    m_gameMode = entry.mode;
    // Must come before the drawing call, which returns at once unless a pick state is set.
    m_gameState = kStatePick1;
    // Shown at once rather than at the next tick.
    DrawFighterPick(m_mousePoint);
    return;
  }
}

// Serves both picks in turn. The state is read once on entry, so one click settles one player
// only; nothing stops both from taking the same fighter.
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
      // Runs once both role names are stored, and while the state is still kStatePick2.
      SetupFight();
      m_gameState = kStateFight;
    }
    return;
  }
}
