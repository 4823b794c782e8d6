// Setting up a fight: a random scene, both fighters at their start places with
// full health, each bound to the strips of the fighter its player picked.
#include <cstdlib>

#include "graphics/AssetCatalogue.h"
#include "view/VantrokView.h"

namespace {

// The 24 strips of the named fighter's block of the view's images, or false
// for a name that is no fighter's.
bool StripsFor(const CString& name, const std::array<CMyBitmap, 48>& images,
               std::array<CMyBitmap, CMyRole::kStripCount>* strips) {
  for (int fighter = 0; fighter < assets::kFighterCount; ++fighter) {
    if (name != assets::kFighterNames[fighter]) continue;
    for (int slot = 0; slot < CMyRole::kStripCount; ++slot) {
      (*strips)[slot] = images[fighter * CMyRole::kStripCount + slot];
    }
    return true;
  }
  return false;
}

void Bind(CMyRole& role, const CString& name, const std::array<CMyBitmap, 48>& images) {
  std::array<CMyBitmap, CMyRole::kStripCount> strips;
  if (!StripsFor(name, images, &strips)) return;
  role.SetName(name);
  role.SetStrips(strips);
}

}  // namespace

void CVantrokView::SetupFight() {
  m_paused = false;
  m_backgrounds[0].SetScene(std::rand() % 3);
  m_role1.Init(150, 335, 1, TRUE);
  m_role2.Init(600, 335, 1, FALSE);
  Bind(m_role1, m_roleName1, m_images);
  Bind(m_role2, m_roleName2, m_images);
}
