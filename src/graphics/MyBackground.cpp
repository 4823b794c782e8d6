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

  CBrush black;
  black.CreateSolidBrush(RGB(0, 0, 0));
  CBrush* previous = backBuffer->SelectObject(&black);
  backBuffer->Rectangle(0, 0, 750, 450);

  backBuffer->BitBlt(m_x, m_y, m_drawWidth, m_drawHeight, source, scrollX + kScrollLimit,
                     stage.scene * kSceneStride + m_height * stage.shownFrame, SRCCOPY);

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
