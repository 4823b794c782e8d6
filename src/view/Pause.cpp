// Pausing a fight: the fight stands still, dimmed, under the word "暂停",
// until the same command resumes it.
#include "i18n/Tr.h"
#include "platform/Text.h"
#include "view/NetPlay.h"
#include "view/VantrokView.h"

namespace {
constexpr int kPauseFontHeight = 60;
constexpr int kHintFontHeight = 24;
constexpr COLORREF kHintColour = RGB(255, 220, 0);
}  // namespace

void CVantrokView::TogglePause() {
  if (m_gameState != kStateFight) return;
  // A network fight runs on both machines at once: one side cannot stop it.
  if (m_netPlay) return;
  // A playback has a pause of its own; the fight's would hold back its inputs.
  if (IsPlayingBack()) {
    PlaybackKey(VK_SPACE);
    return;
  }
  std::lock_guard<std::mutex> lock(m_drawLock);
  m_pausedWhileAway = false;
  m_paused = !m_paused;
  if (m_paused) {
    DrawPaused();
  } else {
    RenderFight();
  }
}

void CVantrokView::OnUpdatePause(CCmdUI* ui) {
  ui->Enable(m_gameState == kStateFight && !m_netPlay);
  ui->SetCheck(IsPaused());
}

void CVantrokView::DrawPaused() {
  Surface* picture = m_memDC.GetSurface();
  if (!picture) return;
  // The fight at half brightness.
  for (int y = 0; y < picture->Height(); ++y) {
    std::uint32_t* row = picture->Row(y);
    for (int x = 0; x < picture->Width(); ++x) row[x] = (row[x] >> 1) & 0x7F7F7F;
  }
  picture->Touch();

  CFont font;
  font.CreateFont(kPauseFontHeight, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                  DEFAULT_PITCH | FF_SWISS, "Arial");
  const char* text = i18n::Tr("暂停");
  const CSize size = MeasureText(text, font.Spec());
  CFont* previousFont = m_memDC.SelectObject(&font);
  m_memDC.SetBkMode(TRANSPARENT);
  m_memDC.SetTextColor(RGB(255, 255, 255));
  const int top = (kPlayHeight - size.cy) / 2;
  m_memDC.TextOut((kPlayWidth - size.cx) / 2, top, text);
  m_memDC.SelectObject(previousFont);
  font.DeleteObject();

  // How to go on, under it.
  CFont hintFont;
  hintFont.CreateFont(kHintFontHeight, 0, 0, 0, FW_MEDIUM, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_SWISS, "Arial");
  const char* hint = i18n::Tr("按 P 或手柄的 Start 键继续");
  const CSize hintSize = MeasureText(hint, hintFont.Spec());
  previousFont = m_memDC.SelectObject(&hintFont);
  const int hintLeft = (kPlayWidth - hintSize.cx) / 2;
  const int hintTop = top + size.cy + 12;
  m_memDC.SetTextColor(RGB(0, 0, 0));  // a shadow, to read it over a bright stage
  m_memDC.TextOut(hintLeft + 2, hintTop + 2, hint);
  m_memDC.SetTextColor(kHintColour);
  m_memDC.TextOut(hintLeft, hintTop, hint);
  m_memDC.SelectObject(previousFont);
  hintFont.DeleteObject();

  CDC* window = m_window->GetDC();
  window->BitBlt(0, 0, kPlayWidth, kPlayHeight, &m_memDC, 0, 0, SRCCOPY);
  m_window->ReleaseDC(window);
}
