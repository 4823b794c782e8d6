// One fight, without a window: both fighters, the stage's fight state, the
// fight's random source, the mode, the picks and the tick count, and the
// rules that move them. Nothing else: no window, no pictures, no settings,
// no sound, no files.
//
// The window, replays, the simulator, the network match and the computer
// all drive a fight the same way: Begin from a set-up, then one Step a tick
// with the tick's input (match/FightInput.h). The same set-up and the same
// inputs give the same fight, tick for tick, on every machine and build, in
// whatever program ran before. Drawing reads a const Fight (its fighters,
// its stage and `State().shown`) and never changes it.
//
// A tick, in order: the input's events; then, while the fight is on or over,
// the animation of the stage and both fighters advances one frame (what the
// tick's picture shows is fixed here: `State().shown` and the fighters'
// shown frames); the end of the fight by knock-out (under the best of three:
// the round's end by knock-out or time, and between rounds nothing more);
// the computer's moves; facing after a cross-over; panning at the stage's
// edges; and hits. Under the competitive rules (match/GameRules.h) a single
// fight's timer comes after the knock-out, then the presses kept for a
// fighter that can now take them, and the push boxes before the hits.
#pragma once

#include <array>
#include <cstdint>

#include "fighters/MyRole.h"
#include "match/FightInput.h"
#include "match/FightState.h"
#include "match/GameRules.h"

class CMyBone;

// Everything a fight starts from.
enum class MatchRules : std::uint8_t { Single = 0, BestOfThree = 1 };
constexpr std::int32_t kLevelClassic = 0;
constexpr std::int32_t kLevelEasiest = 1;
constexpr std::int32_t kLevelHardest = 4;  // the hardest of the levels that keep no memory
constexpr std::int32_t kLevelExpert = 5;   // learns the player (match/ComputerExpert.h)

struct FightSetup {
  std::uint32_t seed = 1;  // the fight's random source starts here
  std::int32_t mode = kModeVsComputer;
  std::int32_t fighter1 = 0;  // fighter indices (0 Velmora, 1 Zantho)
  std::int32_t fighter2 = 1;
  // The scene, or -1 for the one the seed draws (as any local fight). The
  // draw is made either way.
  std::int32_t scene = -1;
  // How the match is won: one fight to a knock-out (the default), or the
  // best of three timed rounds.
  MatchRules rules = MatchRules::Single;
  // How each side's computer decides, for the sides the computer plays:
  // kLevelClassic (the default), 1 (easiest) .. 4, or kLevelExpert.
  std::array<std::int32_t, 2> level{kLevelClassic, kLevelClassic};
  // The rule set (match/GameRules.h): the classic game (the default) or the
  // competitive rules.
  GameRules game = GameRules::Classic;
  // Under the competitive rules: whether a single fight has its timer (not
  // in training).
  bool timer = true;

  friend bool operator==(const FightSetup&, const FightSetup&) = default;
};

// How a fight ended. TimeUp: the best of three decided by its last round's
// timer, or a competitive single fight by its own.
enum class FightEnd : std::uint8_t { None, Knockout, Escape, Restart, TimeUp };

// The best of three rounds. A round ends by a knock-out or when its timer
// runs out (the fighter with more health wins it; equal health draws it; so
// does a double knock-out). A drawn round counts for neither fighter. The
// match ends when a fighter has won two rounds or after the third round;
// then the one with more round wins wins it, else it is a draw. Between
// rounds the fight pauses (nobody acts, no blow lands), then puts both
// fighters back where a fight begins, at full health, and announces the
// next round before it starts.
constexpr std::int32_t kRoundSeconds = 99;
constexpr std::int32_t kFightTickMs = 70;  // the window's tick
constexpr std::int32_t kRoundTicks = kRoundSeconds * 1000 / kFightTickMs;  // 1414: 98.98 s
constexpr std::int32_t kRoundBreakTicks = 30;   // about 2 s after a round ends
constexpr std::int32_t kRoundIntroTicks = 20;   // about 1.4 s of "Round 2" or "Final Round"
constexpr std::int32_t kRoundsToWin = 2;
constexpr std::int32_t kLastRound = 3;
// The match's part of a state when a fight begins from `setup`.
MatchState MatchAtStart(const FightSetup& setup);
// The rule set's part of a state when a fight begins from `setup`.
RulesState RulesAtStart(const FightSetup& setup);

// What a Step or Apply ended, if anything: the reason, the tick count then,
// and the state's hash at that moment.
struct FightOutcome {
  FightEnd end = FightEnd::None;
  std::int32_t tick = 0;
  std::uint64_t hash = 0;
  explicit operator bool() const { return end != FightEnd::None; }
};

class Fight {
 public:
  Fight();

  // Starts a fight from `setup` alone: every field of the state is set from
  // it, nothing carries over from an earlier fight. Player 1 stands at 150
  // on the left, player 2 at 600 on the right, both at full health.
  void Begin(const FightSetup& setup);
  // The events between the last tick and this one, then one tick (nothing
  // but the events once the fight has been left for the menu). Returns the
  // end the step reached, if any.
  FightOutcome Step(const FightInput& input);
  // The events alone, without a tick: what a fight that stops here (the
  // start command, the end of a program) reaches.
  FightOutcome Apply(const FightInput& input);

  FightState Save() const;
  // Puts the fight back exactly as saved: Step then goes on as it would have
  // from the saved moment.
  void Restore(const FightState& state);
  std::uint64_t Hash() const { return HashFightState(Save()); }

  // Reading the fight.
  const CMyRole& Role(int player) const { return player == 1 ? m_role1 : m_role2; }
  const StageState& Stage() const { return m_stage; }
  const ShownState& Shown() const { return m_shown; }
  int Phase() const { return m_phase; }
  bool On() const { return m_phase == kPhaseFight; }
  // On screen: on, or over with the stage still moving.
  bool Running() const { return m_phase == kPhaseFight || m_phase == kPhaseOver; }
  int Mode() const { return m_mode; }
  int Tick() const { return m_tick; }
  // The picks (fighter indices, -1 none).
  int Pick(int player) const { return player == 1 ? m_pick1 : m_pick2; }
  const FightRandom& Random() const { return m_random; }
  // The match around the fight (rules, levels, rounds, outcome).
  const MatchState& Match() const { return m_match; }
  const ExpertState& Expert() const { return m_expert; }
  MatchRules Rules() const { return static_cast<MatchRules>(m_match.rules); }
  // Who won, once the fight is over: 1 or 2, 0 a draw (both fell on one
  // tick, or the rounds came out even), -1 nobody (still on, or left by Esc).
  int Winner() const { return m_match.winner; }
  // Each side's computer level (kLevelClassic, 1..4 or kLevelExpert).
  int Level(int player) const { return player == 1 ? m_match.level1 : m_match.level2; }
  // The rule set, and what its competitive rules keep.
  GameRules Game() const { return m_rules.set != 0 ? GameRules::Competitive : GameRules::Classic; }
  bool Competitive() const { return m_rules.set != 0; }
  // Whether a competitive single fight runs its own timer (not in training).
  bool Timed() const { return m_rules.set == 1 && Rules() != MatchRules::BestOfThree; }
  const RulesState& RulesNow() const { return m_rules; }
  // Ticks left of a competitive single fight's timer (0 under classic or
  // the best of three, whose rounds have their own).
  int TimerTicksLeft() const;
  // Whether the fighters may act: not between rounds.
  bool Acting() const { return m_match.breakTicks == 0 && m_match.introTicks == 0; }
  std::uint32_t Seed() const { return m_seed; }
  // Whether the computer plays `player` in this fight's mode.
  static bool ComputerPlays(int player, int mode);
  static const CMyBone& Bones();

  // The rules, one by one (a tick runs them all; tests may run one).
  void UpdateFacing();
  void ScrollAtEdges();
  void ResolveCombat();
  // The competitive rules' combat: mirrored boxes, chip damage and the guard
  // gauge, push-back at the edge, the cap on blows of one attack.
  void ResolveCompetitiveCombat();
  // Competitive only: fighters on the ground kept from walking through each
  // other.
  void PushApart();
  // Fighters for set-ups a test arranges.
  CMyRole& MutableRole(int player) { return player == 1 ? m_role1 : m_role2; }

 private:
  void ApplyEvent(const FightEvent& event, FightOutcome* outcome);
  void End(int phase, FightEnd end, FightOutcome* outcome);
  void AdvanceAnimation();
  void ComputerMoves();
  // Both fighters where a fight begins, at full health.
  void PlaceFighters();
  // The knock-out of a single fight; the rounds of the best of three (true
  // when the rest of the tick is skipped: between rounds). match/Rounds.cpp.
  void EndByKnockout(FightOutcome* outcome);
  bool StepRounds(FightOutcome* outcome);
  void EndRound(int ending, FightOutcome* outcome);
  // The competitive rules' parts of a tick (match/CompetitiveRules.cpp).
  // A press the fighter could not take is kept; true when it was taken.
  bool PressCompetitive(int player, PlayerAction action);
  void ReleaseGuardCompetitive(int player);
  bool StepTimer(FightOutcome* outcome);
  void StepKeptPresses();

  int m_phase = kPhaseLeft;
  int m_mode = kModeVsComputer;
  int m_pick1 = -1;
  int m_pick2 = -1;
  int m_tick = 0;
  std::uint32_t m_seed = 1;
  CMyRole m_role1;
  CMyRole m_role2;
  StageState m_stage{};
  FightRandom m_random;
  ShownState m_shown{};
  MatchState m_match{};
  RulesState m_rules{};
  ExpertState m_expert{};  // level 5's memory of each side
  FightInput m_computer;  // the computer's requests of the tick (reused)
};
