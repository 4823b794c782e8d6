// The intro splash: the picture is revealed in 75 passes, each adding every
// 75th pixel column, then stays for a moment and gives way to the mode menu.
#include "graphics/AssetCatalogue.h"
#include "view/VantrokView.h"

namespace {
constexpr int kPasses = 75;  // also the spacing of the columns within a pass
constexpr int kPassPauseMs = 40;
constexpr int kFinalPauseMs = 1500;
}  // namespace

unsigned CVantrokView::SplashThreadProc(CVantrokView* view, std::stop_token stop) {
  view->PlaySplash(std::move(stop));
  return 0;
}

void CVantrokView::PlaySplash(std::stop_token stop) {
  CDC* window = m_window->GetDC();
  CBitmap picture;
  picture.Attach(LoadImageA(nullptr, assets::kSplashPath, IMAGE_BITMAP, kPlayWidth, kPlayHeight,
                            LR_LOADFROMFILE));
  CBitmap* previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_drawLock);
    previous = m_bmpDC.SelectObject(&picture);
  }

  // A start command during the splash takes the screen over: the wipe stops
  // and the menu it chose stays.
  bool overtaken = false;
  for (int pass = 0; pass < kPasses && !stop.stop_requested(); ++pass) {
    {
      std::lock_guard<std::mutex> lock(m_drawLock);
      if (m_gameState != kStateSplash) {
        overtaken = true;
        break;
      }
      for (int x = pass; x < kPlayWidth; x += kPasses) {
        m_memDC.BitBlt(x, 0, 1, kPlayHeight, &m_bmpDC, x, 0, SRCCOPY);
      }
      window->BitBlt(0, 0, kPlayWidth, kPlayHeight, &m_memDC, 0, 0, SRCCOPY);
    }
    m_window->Sleep(kPassPauseMs, stop);
  }

  {
    std::lock_guard<std::mutex> lock(m_drawLock);
    if (previous) m_bmpDC.SelectObject(previous);
  }
  picture.DeleteObject();
  m_window->ReleaseDC(window);
  if (overtaken || stop.stop_requested()) return;

  m_window->Sleep(kFinalPauseMs, stop);
  if (stop.stop_requested()) return;

  std::lock_guard<std::mutex> lock(m_drawLock);
  int expected = kStateSplash;
  if (m_gameState.compare_exchange_strong(expected, kStateModeMenu)) {
    DrawModeMenu(CPoint(0, 0));
  }
}
