#include "graphics/MyBackground.h"

#include <algorithm>

void CMyBackground::Init(LPCTSTR path, CString name, int width, int height, int frameCount,
                         int drawWidth, int drawHeight, int delay, int x, int y) {
  Load(path, std::move(name), width, height, frameCount);
  m_x = x;
  m_y = y;
  m_drawWidth = drawWidth;
  m_drawHeight = drawHeight;
  m_delay = delay > 0 ? delay : 1;
  m_stage = StageState{};
}

bool CMyBackground::CountTick() {
  ++m_stage.tick;
  // A delay below 1 can only come from SetDelay; draw every call then rather
  // than divide by it.
  if (m_delay > 1 && m_stage.tick % m_delay != 0) return false;
  m_stage.tick = 0;
  return true;
}

void CMyBackground::NextFrame() {
  m_stage.frame = m_frameCount > 0 ? (m_stage.frame + 1) % m_frameCount : 0;
}

void CMyBackground::DrawScrolling(CDC* backBuffer, CDC* source) {
  if (AdvanceScrolling()) PaintScrolling(backBuffer, source);
}

bool CMyBackground::AdvanceScrolling() {
  return AdvanceStage(m_stage, m_frameCount, m_delay, kScrollLimit);
}

void CMyBackground::PaintScrolling(CDC* backBuffer, CDC* source, const StageState& stage,
                                   int scrollX) const {
  if (!stage.shown) return;
  source->SelectObject(GetBitmap());
  const int xSrc = scrollX + kScrollLimit;
  const int ySrc = stage.scene * kSceneStride + m_height * stage.shownFrame;

  // The back buffer ends black wherever the band does not cover it. Only
  // that part is cleared: clearing all of it first, then copying the band
  // over most of it, wrote the whole buffer twice a frame.
  CRect band(0, 0, 0, 0);
  const Surface* target = backBuffer->GetSurface();
  const Surface* picture = source->GetSurface();
  if (target && picture && m_drawWidth > 0 && m_drawHeight > 0) {
    // Where the copy lands, as the copy itself clips it: to the back buffer
    // and to the picture.
    const std::int64_t left = std::max<std::int64_t>({m_x, 0, std::int64_t{m_x} - xSrc});
    const std::int64_t top = std::max<std::int64_t>({m_y, 0, std::int64_t{m_y} - ySrc});
    const std::int64_t right = std::min<std::int64_t>(
        {std::int64_t{m_x} + m_drawWidth, target->Width(), std::int64_t{m_x} - xSrc + picture->Width()});
    const std::int64_t bottom = std::min<std::int64_t>(
        {std::int64_t{m_y} + m_drawHeight, target->Height(), std::int64_t{m_y} - ySrc + picture->Height()});
    if (left < right && top < bottom) {
      band = CRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                   static_cast<int>(bottom));
    }
  }
  CBrush black;
  black.CreateSolidBrush(RGB(0, 0, 0));
  CBrush* previous = backBuffer->SelectObject(&black);
  constexpr int kWidth = 750;
  constexpr int kHeight = 450;
  if (band.IsRectEmpty()) {
    backBuffer->Rectangle(0, 0, kWidth, kHeight);
  } else {
    // Above, below, then left and right of the band (a black rectangle is
    // black to its edges).
    const CRect parts[] = {
        CRect(0, 0, kWidth, band.top),
        CRect(0, band.bottom, kWidth, kHeight),
        CRect(0, band.top, band.left, band.bottom),
        CRect(band.right, band.top, kWidth, band.bottom),
    };
    for (const CRect& whole : parts) {
      const CRect part = whole.Intersect(CRect(0, 0, kWidth, kHeight));
      if (!part.IsRectEmpty()) backBuffer->Rectangle(part.left, part.top, part.right, part.bottom);
    }
  }

  backBuffer->BitBlt(m_x, m_y, m_drawWidth, m_drawHeight, source, xSrc, ySrc, SRCCOPY);

  backBuffer->SelectObject(previous);
  black.DeleteObject();
}

void CMyBackground::DrawOverlay(CDC* backBuffer, CDC* source) {
  if (!CountTick()) return;
  source->SelectObject(GetBitmap());
  backBuffer->TransparentBlt(m_x, m_y, m_width, m_height, source, 0, m_height * m_stage.frame, m_width,
                             m_height, RGB(0, 255, 0));
  NextFrame();
}

bool CMyBackground::AdvanceOverlay() {
  if (!CountTick()) return false;
  m_stage.shownFrame = m_stage.frame;
  m_stage.shown = 1;
  NextFrame();
  return true;
}

void CMyBackground::PaintOverlay(CDC* backBuffer, CDC* source) const {
  source->SelectObject(GetBitmap());
  backBuffer->TransparentBlt(m_x, m_y, m_width, m_height, source, 0, m_height * m_stage.shownFrame, m_width,
                             m_height, RGB(0, 255, 0));
}
