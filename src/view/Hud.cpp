// Around the fight: portraits, names and health bars, and the game-over overlay.
#include <cstdlib>

#include "graphics/AssetCatalogue.h"
#include "i18n/Tr.h"
#include "view/TextCache.h"
#include "view/VantrokView.h"

namespace {

constexpr int kPortraitSize = 50;
constexpr COLORREF kSeeThrough = RGB(0, 255, 0);

// The portrait file of a fighter, or null for no fighter.
LPCTSTR PortraitPath(int pick) {
  return pick >= 0 && pick < assets::kFighterCount ? assets::kPortraitPaths[pick] : nullptr;
}


void CreateHudFont(CFont& font, int height) {
  font.CreateFont(height, 0, 0, 0, FW_MEDIUM, FALSE, FALSE, FALSE, ANSI_CHARSET,
                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                  DEFAULT_PITCH | FF_SWISS, "Arial");
}

}  // namespace

void CVantrokView::ReadPortraits() {
  for (int side = 0; side < 2; ++side) {
    const int pick = m_fight.Pick(side + 1);
    m_portraits[side].DeleteObject();
    m_portraits[side].Attach(LoadImageA(nullptr, PortraitPath(pick), IMAGE_BITMAP, kPortraitSize,
                                        kPortraitSize, LR_LOADFROMFILE));
    m_portraitPicks[side] = pick;
  }
  m_portraitsRead = true;
}

void CVantrokView::DrawHud() {
  // Without a back buffer there is nothing to draw into (and the blit source
  // has no picture of its own to go back to).
  if (!m_memDC.GetSurface() || !m_bmpDC.GetSurface()) return;

  // The portraits were read when the fight began; a frame only copies them.
  // One that could not be read leaves the blit source as it was, and that is
  // what gets copied.
  const CString name1 = assets::FighterName(m_fight.Pick(1));
  const CString name2 = assets::FighterName(m_fight.Pick(2));
  if (!m_portraitsRead || m_portraitPicks[0] != m_fight.Pick(1) || m_portraitPicks[1] != m_fight.Pick(2)) {
    ReadPortraits();
  }
  auto drawPortrait = [&](CBitmap& portrait, int x) {
    CBitmap* previous = m_bmpDC.SelectObject(&portrait);
    m_memDC.TransparentBlt(x, 45, kPortraitSize, kPortraitSize, &m_bmpDC, 0, 0, kPortraitSize,
                           kPortraitSize, kSeeThrough);
    if (previous) m_bmpDC.SelectObject(previous);
  };
  drawPortrait(m_portraits[0], 100);
  drawPortrait(m_portraits[1], 600);

  // Names. The text background stays transparent from the menus on.
  CFont nameFont;
  CreateHudFont(nameFont, 18);
  CFont* previousFont = m_memDC.SelectObject(&nameFont);
  m_memDC.SetTextColor(RGB(0, 255, 0));
  if (name1 == "Velmora") {
    m_memDC.TextOut(152, 45, "Velmora");
  } else if (name1 == "Zantho") {
    m_memDC.TextOut(152, 45, "Zantho");
  }
  // Player 2's name ends near its portrait whichever it is.
  if (name2 == "Velmora") {
    m_memDC.TextOut(538, 45, "Velmora");
  } else if (name2 == "Zantho") {
    m_memDC.TextOut(550, 45, "Zantho");
  }
  m_memDC.SelectObject(previousFont);
  nameFont.DeleteObject();

  // Health: grey frames, and red bars of one pixel per point, player 1's
  // growing right from x 154 and player 2's growing left from x 596.
  CBrush grey;
  grey.CreateSolidBrush(RGB(125, 125, 125));
  CBrush* previousBrush = m_memDC.SelectObject(&grey);
  m_memDC.Rectangle(152, 70, 256, 94);
  m_memDC.Rectangle(494, 70, 598, 94);
  m_memDC.SelectObject(previousBrush);
  grey.DeleteObject();

  CBrush red;
  red.CreateSolidBrush(RGB(255, 0, 0));
  previousBrush = m_memDC.SelectObject(&red);
  const ShownState& shown = m_fight.Shown();
  m_memDC.Rectangle(154, 72, 154 + shown.hp1, 92);
  m_memDC.Rectangle(596 - shown.hp2, 72, 596, 92);
  m_memDC.SelectObject(previousBrush);
  red.DeleteObject();

  DrawMatchHud();
}

void CVantrokView::AnimateScreen() {
  const int state = m_gameState;
  if (state == kStatePick1 || state == kStatePick2) {
    m_backgrounds[1].AdvanceOverlay();
    m_backgrounds[2].AdvanceOverlay();
  } else if (FightOnScreen() && m_fight.Shown().over) {
    m_backgrounds[3].AdvanceOverlay();
    // A new colour every tick: the prompt blinks. Red, green, blue drawn in
    // that order.
    const int r = std::rand() % 256;
    const int g = std::rand() % 256;
    const int b = std::rand() % 256;
    m_promptColour = RGB(r, g, b);
  }
}

void CVantrokView::DrawGameOver() {
  m_backgrounds[3].PaintOverlay(&m_memDC, &m_bmpDC);
  if (NetGameOverHasItsOwnKeys()) {
    // The match draws its keys' line at the bottom: who won goes where
    // "any key" would be.
    DrawWinner(296);
    return;
  }

  CFont promptFont;
  CreateHudFont(promptFont, 30);
  m_memDC.SetBkMode(TRANSPARENT);
  m_memDC.SetTextColor(m_promptColour);
  m_memDC.TextOut(110, 312, CachedText(i18n::Tr("按任意键继续..."), promptFont.Spec()));
  promptFont.DeleteObject();

  DrawWinner();
}
