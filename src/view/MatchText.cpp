/*
 * Turns a fight's state into display texts and a seconds count, working only from const
 * references. The game-over texts and the round announcement share one mapping of ending codes, so
 * both word an ending alike.
 */
#include "view/MatchText.h"

#include "graphics/AssetCatalogue.h"
#include "i18n/Tr.h"

namespace match_text {

namespace {

std::string Ending(int ending) {
  // The same in every language.
  if (ending == 1) return "K.O.";
  if (ending == 2) return "Time";
  return {};
}

}  // namespace

std::string SideName(int player, int mode) {
  if (Fight::ComputerPlays(player, mode)) return i18n::Tr("电脑");
  return player == 1 ? "Player 1" : "Player 2";
}

GameOverTexts GameOver(const Fight& fight) {
  GameOverTexts texts;
  if (fight.Phase() != kPhaseOver) return texts;
  const int winner = fight.Winner();
  if (winner < 0) return texts;  // left by Esc: nobody won
  // Set before the draw check, so a draw keeps its headline too.
  texts.headline = Ending(fight.Match().ending);
  if (winner == 0) {
    texts.result = i18n::Tr("平局");
    return texts;
  }
  texts.side = SideName(winner, fight.Mode());
  texts.result = i18n::FillIn(i18n::Tr("{name} 胜"), "name", assets::FighterName(fight.Pick(winner)));
  return texts;
}

std::string Announcement(const Fight& fight) {
  const MatchState& m = fight.Match();
  if (fight.Rules() != MatchRules::BestOfThree || !fight.On()) return {};
  // Tested before the intro, so the ending wins if both counters are running.
  if (m.breakTicks > 0) return Ending(m.ending);
  if (m.introTicks > 0) return m.round == kLastRound ? "Final Round" : "Round " + std::to_string(m.round);
  return {};
}

int SecondsLeft(const Fight& fight) {
  // A competitive single fight's own timer, else the round's.
  const int ticksLeft = fight.Timed() ? fight.TimerTicksLeft() : kRoundTicks - fight.Match().clock;
  // A clock past the round's length makes the difference negative; it shows as 0.
  if (ticksLeft <= 0) return 0;
  // Adding 999 rounds the division up: 1 ms left gives 1, 1001 ms gives 2.
  return (ticksLeft * kFightTickMs + 999) / 1000;
}

}  // namespace match_text
