// Start-up: the drawing surfaces and every picture of the catalogue, read once.
#include <string>

#include "graphics/AssetCatalogue.h"
#include "view/VantrokView.h"

void CVantrokView::LoadAssets() {
  // A second set-up of the same view keeps what the first one made.
  if (m_assetsLoaded) return;
  m_assetsLoaded = true;

  CDC* window = m_window->GetDC();
  m_memDC.CreateCompatibleDC(window);
  m_bmpDC.CreateCompatibleDC(window);
  m_backBuffer.CreateCompatibleBitmap(window, kPlayWidth, kPlayHeight);
  m_memDC.SelectObject(&m_backBuffer);
  m_window->ReleaseDC(window);

  for (std::size_t slot = 0; slot < assets::kBackgrounds.size(); ++slot) {
    const assets::BackgroundEntry& e = assets::kBackgrounds[slot];
    m_backgrounds[slot].Init(e.path, e.name, e.width, e.height, e.frames, e.drawWidth,
                             e.drawHeight, e.delay, e.x, e.y);
  }

  for (int fighter = 0; fighter < assets::kFighterCount; ++fighter) {
    for (int action = 0; action < assets::kActionCount; ++action) {
      const assets::StripGeometry g = assets::Strip(fighter, action);
      const std::string path = std::string("images\\") + assets::kFighterNames[fighter] + "\\" +
                               assets::kActionNames[action] + ".bmp";
      m_images[fighter * assets::kActionCount + action].Load(
          path.c_str(), assets::kActionNames[action], g.width, g.height, g.frames);
    }
  }
}
