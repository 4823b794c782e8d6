// Over a network fight: the link overlay (F3) with its warning sign for a
// bad link, and a spectator's note. The numbers are the match's own
// (net::NetMatch::Figures); here they are only drawn.
#include <cstdio>

#include "i18n/Tr.h"
#include "platform/Text.h"
#include "view/NetPlay.h"
#include "view/VantrokView.h"

namespace {

constexpr int kOverlayTextHeight = 18;
constexpr COLORREF kWarningYellow = RGB(255, 200, 0);

// Text past 255 bytes is cut off, and snprintf still ends it with a null. The arguments must match
// the format's conversions in number, type and order, translated formats included.
std::string Line(const char* format, auto... args) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

void MakeFont(CFont& font, int height) {
  font.CreateFont(height, 0, 0, 0, FW_MEDIUM, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
}

// A warning sign: a yellow square with a black outline and a black "!".
void DrawWarningSign(CDC& dc, int left, int top, int size) {
  CBrush yellow(kWarningYellow);
  CBrush* previous = dc.SelectObject(&yellow);
  dc.Rectangle(left, top, left + size, top + size);
  CBrush dark(RGB(0, 0, 0));
  // The yellow brush has to live until something else is selected; the caller's brush goes back in
  // below, before both brushes are destroyed.
  dc.SelectObject(&dark);
  const int centre = left + size / 2;
  // For a size of 36 the bar runs from 7 to 23 below the top and the dot from 26 to 31, both 5
  // wide.
  dc.Rectangle(centre - 2, top + size / 5, centre + 3, top + size * 3 / 5 + 2);
  dc.Rectangle(centre - 2, top + size * 3 / 4 - 1, centre + 3, top + size * 3 / 4 + 4);
  dc.SelectObject(previous);
}

}  // namespace

void NetPlay::DrawOverlay() {
  CDC& dc = m_view->m_memDC;
  if (!dc.GetSurface()) return;
  const net::LinkFigures f = m_match.Figures(m_now);
  const bool bad = net::IsBadLink(f);

  CBrush back(RGB(16, 16, 32));
  CBrush* previousBrush = dc.SelectObject(&back);
  dc.Rectangle(kOverlayLeft, kOverlayTop, kOverlayRight, kOverlayBottom);
  dc.SelectObject(previousBrush);

  CFont font;
  MakeFont(font, kOverlayTextHeight);
  CFont* previousFont = dc.SelectObject(&font);
  dc.SetBkMode(TRANSPARENT);
  // A negative round trip is shown as "--", which is why the first line takes text and the others
  // numbers.
  const std::string ping =
      f.roundTripMs < 0 ? std::string("--") : Line("%d", f.roundTripMs);
  const std::string lines[] = {
      Line(i18n::Tr("往返 %s 毫秒"), ping.c_str()),
      Line(i18n::Tr("输入延迟 %d 帧"), f.inputDelay),
      Line(i18n::Tr("最近一秒回滚 %d 帧"), f.rolledBackLastSecond),
      Line(i18n::Tr("丢包 %.0f%%"), f.lossPercent),
  };
  // The four rows start at 106, 130, 154 and 178, so the last ends at 196, inside the panel's
  // bottom edge of 210.
  int y = kOverlayTop + 6;
  dc.SetTextColor(RGB(220, 220, 220));
  for (const std::string& text : lines) {
    dc.TextOut(kOverlayLeft + 10, y, text);
    y += kOverlayTextHeight + 6;
  }
  if (bad) {
    constexpr int kSign = 36;
    DrawWarningSign(dc, kOverlayRight - kSign - 10, kOverlayTop + 8, kSign);
    dc.SetTextColor(kWarningYellow);
    const std::string warning = i18n::Tr("连接不佳");
    // Measured in the overlay's font so that the warning ends at 780, flush with the sign's right
    // edge, and starts 4 below the sign.
    dc.TextOut(kOverlayRight - 10 - MeasureText(warning, font.Spec()).cx, kOverlayTop + 8 + kSign + 4, warning);
  }
  // GDI can't delete a font that is still selected, so the old one goes back first.
  dc.SelectObject(previousFont);
  font.DeleteObject();
}

void NetPlay::DrawNote(const std::string& text, int y, COLORREF colour) {
  CDC& dc = m_view->m_memDC;
  if (!dc.GetSurface()) return;
  CFont font;
  MakeFont(font, kTextHeight);
  CFont* previousFont = dc.SelectObject(&font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(colour);
  dc.TextOut((CVantrokView::kPlayWidth - MeasureText(text, font.Spec()).cx) / 2, y, text);
  dc.SelectObject(previousFont);
  font.DeleteObject();
}
