// Setting up the fight the picks asked for: a new `Fight` from its set-up,
// and a new recording of it.
#include "graphics/AssetCatalogue.h"
#include "training/Training.h"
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
  // The rule set holds in training too.
  setup.game = m_gameRules;
  // Training: two players' rules (the dummy is player 2), on the scene the
  // menu shows.
  if (m_gameMode == kModeTraining) {
    setup.mode = kModeTwoPlayers;
    setup.scene = m_menuScene;
    setup.rules = MatchRules::Single;
    setup.timer = false;  // training has no timer
  }
  BeginFight(setup);
}

void CVantrokView::BeginFight(const FightSetup& setup) {
  m_paused = false;
  m_pending.Clear();
  m_afterEscape.clear();
  m_fight.Begin(setup);
  m_portraitsRead = false;  // read again for this fight
  // A training session begins with a training fight, and ends with any other.
  if (m_gameMode == kModeTraining && !m_netPlay) {
    if (!m_training) m_training = std::make_unique<training::Session>();
    m_training->SetComputerLevel(m_computerLevel);  // Options > 电脑难度
    m_training->Start(m_fight);
  } else {
    m_training.reset();
  }
  BeginRecording();
}
