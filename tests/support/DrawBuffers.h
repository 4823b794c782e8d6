// A back buffer and a blit source, as the game view has them.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/Gdi.h"

namespace testdraw {

struct DrawBuffers {
  CDC memDC;
  CDC bmpDC;
  CBitmap backBuffer;
  DrawBuffers() {
    memDC.CreateCompatibleDC(nullptr);
    bmpDC.CreateCompatibleDC(nullptr);
    backBuffer.CreateCompatibleBitmap(&memDC, 750, 450);
    memDC.SelectObject(&backBuffer);
  }
  std::uint32_t At(int x, int y) const { return backBuffer.GetSafeHandle()->At(x, y); }
  void Fill(std::uint32_t c) {
    Surface& s = *backBuffer.GetSafeHandle();
    for (int y = 0; y < s.Height(); ++y) std::fill(s.Row(y), s.Row(y) + s.Width(), c);
    s.Touch();
  }
};

}  // namespace testdraw
