// The fight as one value: saving, restoring and hashing it, and fight ticks
// without drawing.
#include <span>

#include "graphics/AssetCatalogue.h"
#include "view/VantrokView.h"

namespace {

// Gives -1 for a name not in the table; FighterName turns that, like any index outside the table,
// into an empty name.
int FighterIndex(const CString& name) {
  for (int i = 0; i < assets::kFighterCount; ++i) {
    if (name == assets::kFighterNames[i]) return i;
  }
  return -1;
}

CString FighterName(int index) {
  return index >= 0 && index < assets::kFighterCount ? assets::kFighterNames[index] : "";
}

}  // namespace

FightState CVantrokView::SaveFight() const {
  // The braces give each field a defined start, so one left unset below cannot bring stray memory
  // into FightHash.
  FightState s{};
  s.screen = m_gameState;
  s.mode = m_gameMode;
  s.name1 = FighterIndex(m_roleName1);
  s.name2 = FighterIndex(m_roleName2);
  s.tick = m_fightTick;
  s.fighter1 = m_role1.SaveState();
  s.fighter2 = m_role2.SaveState();
  const CMyBackground& stage = m_backgrounds[0];
  s.stage.scrollX = stage.GetScrollX();
  s.stage.scene = stage.GetScene();
  s.stage.frame = stage.GetFrame();
  s.stage.tick = stage.GetTick();
  s.stage.shownFrame = stage.GetShownFrame();
  s.stage.shown = stage.Shown() ? 1 : 0;
  s.random = m_random;
  return s;
}

void CVantrokView::RestoreFight(const FightState& s) {
  m_gameState = s.screen;
  m_gameMode = s.mode;
  // A name is replaced only when its index differs, so an unknown name stays as it is when the
  // saved index is -1 too.
  if (FighterIndex(m_roleName1) != s.name1) m_roleName1 = FighterName(s.name1);
  if (FighterIndex(m_roleName2) != s.name2) m_roleName2 = FighterName(s.name2);
  m_fightTick = s.tick;
  const std::span<const CMyBitmap> images(m_images);
  m_role1.RestoreState(s.fighter1, images);
  m_role2.RestoreState(s.fighter2, images);
  CMyBackground& stage = m_backgrounds[0];
  stage.SetScrollX(s.stage.scrollX);
  stage.SetScene(s.stage.scene);
  stage.SetCounters(s.stage.frame, s.stage.tick, s.stage.shownFrame, s.stage.shown != 0);
  m_random = s.random;
}

// Hashes what SaveFight gathers and nothing else: state left out there cannot make two hashes
// differ.
std::uint64_t CVantrokView::FightHash() const { return HashFightState(SaveFight()); }

void CVantrokView::StepFight() {
  // Outside a fight and its game-over screen the tick count stands still as well.
  if (m_gameState != kStateFight && m_gameState != kStateGameOver) return;
  ++m_fightTick;
  AdvanceFightFrame();
  // The old value is put back rather than false, so a caller that had already set the flag still
  // finds it set.
  const bool quiet = m_quietFightEnd;
  m_quietFightEnd = true;
  UpdateFight();
  m_quietFightEnd = quiet;
}
