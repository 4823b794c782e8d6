// Setting up a fight: a random scene, both fighters at their start places with
// full health, each bound to the strips of the fighter its player picked.
#include "graphics/AssetCatalogue.h"
#include "view/ReplayDesk.h"
#include "view/VantrokView.h"

namespace {

// The 24 strips of the named fighter's block of the view's images, or false
// for a name that is no fighter's.
// for a name that is no fighter's; `*set` is the fighter's index.
bool StripsFor(const CString& name, const std::array<CMyBitmap, 48>& images,
               std::array<CMyBitmap, CMyRole::kStripCount>* strips, int* set) {
  for (int fighter = 0; fighter < assets::kFighterCount; ++fighter) {
    if (name != assets::kFighterNames[fighter]) continue;
    for (int slot = 0; slot < CMyRole::kStripCount; ++slot) {
      (*strips)[slot] = images[fighter * CMyRole::kStripCount + slot];
    }
    *set = fighter;
    return true;
  }
  return false;
}

void Bind(CMyRole& role, const CString& name, const std::array<CMyBitmap, 48>& images) {
  std::array<CMyBitmap, CMyRole::kStripCount> strips;
  int set = -1;
  if (!StripsFor(name, images, &strips, &set)) return;
  role.SetName(name);
  role.SetStrips(strips, set);
}

}  // namespace

void CVantrokView::SetupFight() {
  // Each fight has its own seed, the next value of the running source: a
  // fight is a function of its seed and its inputs.
  BeginFight(static_cast<std::uint32_t>(m_random.Next()));
}

void CVantrokView::BeginFight(std::uint32_t seed) {
  m_paused = false;
  m_fightSeed = seed;
  m_random.Seed(seed);
  m_fightTick = 0;
  m_backgrounds[0].SetScene(m_random.Next() % 3);
  m_role1.Init(150, 335, 1, TRUE);
  m_role2.Init(600, 335, 1, FALSE);
  // Nothing is shown before the first frame of the fight.
  m_role1.ForgetShownFrame();
  m_role2.ForgetShownFrame();
  Bind(m_role1, m_roleName1, m_images);
  Bind(m_role2, m_roleName2, m_images);
  BeginRecording();
}
