// Setting up the fight the picks asked for: a new `Fight` from its set-up,
// and a new recording of it.
#include "graphics/AssetCatalogue.h"
#include "view/ReplayDesk.h"
#include "view/VantrokView.h"

void CVantrokView::SetupFight() {
  // Each fight has its own seed: a fight is a function of its seed and its
  // inputs.
  BeginFight(static_cast<std::uint32_t>(m_random.Next()));
}

void CVantrokView::BeginFight(std::uint32_t seed) {
  FightSetup setup;
  setup.seed = seed;
  setup.mode = m_gameMode;
  setup.fighter1 = assets::FighterIndex(m_roleName1.str());
  setup.fighter2 = assets::FighterIndex(m_roleName2.str());
  // The chosen computer level, for the sides the computer plays.
  for (int player = 1; player <= 2; ++player) {
    if (Fight::ComputerPlays(player, setup.mode)) setup.level[player - 1] = m_computerLevel;
  }
  setup.rules = m_matchRules;
  BeginFight(setup);
}

void CVantrokView::BeginFight(const FightSetup& setup) {
  m_paused = false;
  m_pending.Clear();
  m_fight.Begin(setup);
  BeginRecording();
}
