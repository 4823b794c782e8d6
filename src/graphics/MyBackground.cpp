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
  m_scrollX = 0;
  m_scene = 0;
  m_frame = 0;
  m_tick = 0;
  m_shownFrame = 0;
  m_shown = false;
}

bool CMyBackground::CountTick() {
  ++m_tick;
  // A delay below 1 can only come from SetDelay; draw every call then rather
  // than divide by it.
  if (m_delay > 1 && m_tick % m_delay != 0) return false;
  m_tick = 0;
  return true;
}

void CMyBackground::NextFrame() {
  m_frame = m_frameCount > 0 ? (m_frame + 1) % m_frameCount : 0;
}

void CMyBackground::DrawScrolling(CDC* backBuffer, CDC* source) {
  if (AdvanceScrolling()) PaintScrolling(backBuffer, source);
}

bool CMyBackground::AdvanceScrolling() {
  m_shown = CountTick();
  if (!m_shown) return false;
  m_scrollX = std::clamp(m_scrollX, -kScrollLimit, kScrollLimit);
  m_shownFrame = m_frame;
  NextFrame();
  return true;
}

void CMyBackground::PaintScrolling(CDC* backBuffer, CDC* source) const {
  if (!m_shown) return;
  source->SelectObject(GetBitmap());

  CBrush black;
  black.CreateSolidBrush(RGB(0, 0, 0));
  CBrush* previous = backBuffer->SelectObject(&black);
  backBuffer->Rectangle(0, 0, 750, 450);

  backBuffer->BitBlt(m_x, m_y, m_drawWidth, m_drawHeight, source, m_scrollX + kScrollLimit,
                     m_scene * kSceneStride + m_height * m_shownFrame, SRCCOPY);

  backBuffer->SelectObject(previous);
  black.DeleteObject();
}

void CMyBackground::DrawOverlay(CDC* backBuffer, CDC* source) {
  if (!CountTick()) return;
  source->SelectObject(GetBitmap());
  backBuffer->TransparentBlt(m_x, m_y, m_width, m_height, source, 0, m_height * m_frame, m_width,
                             m_height, RGB(0, 255, 0));
  NextFrame();
}
