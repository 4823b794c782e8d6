// How a fight ends and who won it: the single fight's knock-out, and the
// rounds of the best of three with their timer (the rules are told in
// match/Fight.h).

#include "match/Fight.h"

namespace {

constexpr std::int32_t kEndedByKnockout = 1;
constexpr std::int32_t kEndedByTime = 2;

// Who took a round (or a single fight) that ended this way: a knock-out goes
// to the one left standing, a draw when both fell on one tick; at time-out
// the one with more health wins, equal health draws.
int RoundWinner(int hp1, int hp2, int ending) {
  if (ending == kEndedByKnockout) {
    if (hp1 == 0 && hp2 == 0) return 0;
    return hp2 == 0 ? 1 : 2;
  }
  return hp1 > hp2 ? 1 : hp2 > hp1 ? 2 : 0;
}

std::int32_t KnownLevel(std::int32_t level) {
  return (level >= kLevelEasiest && level <= kLevelHardest) || level == kLevelExpert ? level : kLevelClassic;
}

}  // namespace

MatchState MatchAtStart(const FightSetup& setup) {
  MatchState m{};
  m.rules = setup.rules == MatchRules::BestOfThree ? 1 : 0;
  m.level1 = KnownLevel(setup.level[0]);
  m.level2 = KnownLevel(setup.level[1]);
  m.round = 1;
  m.roundWinner = -1;
  m.winner = -1;
  return m;
}

void Fight::EndByKnockout(FightOutcome* outcome) {
  m_match.ending = kEndedByKnockout;
  m_match.roundWinner = RoundWinner(m_role1.GetHp(), m_role2.GetHp(), kEndedByKnockout);
  m_match.winner = m_match.roundWinner;
  End(kPhaseOver, FightEnd::Knockout, outcome);
}

bool Fight::StepRounds(FightOutcome* outcome) {
  // Once the match is over the stage and the fighters move on under the
  // game-over screen, as after a single fight.
  if (m_phase != kPhaseFight) return false;
  MatchState& m = m_match;
  if (m.breakTicks > 0) {
    if (--m.breakTicks == 0) {
      ++m.round;
      m.clock = 0;
      m.introTicks = kRoundIntroTicks;
      m_stage.scrollX = 0;
      PlaceFighters();
    }
    return true;
  }
  if (m.introTicks > 0) {
    --m.introTicks;
    return true;
  }
  if (m_role1.GetHp() == 0 || m_role2.GetHp() == 0) {
    EndRound(kEndedByKnockout, outcome);
  } else if (++m.clock >= kRoundTicks) {
    EndRound(kEndedByTime, outcome);
  } else {
    return false;
  }
  // The round's end: the match's last goes on as a single fight's end does;
  // any other stops everything but the fighters' animation.
  return m_phase == kPhaseFight;
}

void Fight::EndRound(int ending, FightOutcome* outcome) {
  MatchState& m = m_match;
  m.ending = ending;
  m.roundWinner = RoundWinner(m_role1.GetHp(), m_role2.GetHp(), ending);
  if (m.roundWinner == 1) ++m.wins1;
  if (m.roundWinner == 2) ++m.wins2;
  if (m.wins1 < kRoundsToWin && m.wins2 < kRoundsToWin && m.round < kLastRound) {
    m.breakTicks = kRoundBreakTicks;
    return;
  }
  m.winner = m.wins1 > m.wins2 ? 1 : m.wins2 > m.wins1 ? 2 : 0;
  End(kPhaseOver, ending == kEndedByKnockout ? FightEnd::Knockout : FightEnd::TimeUp, outcome);
}
