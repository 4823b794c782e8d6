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
// shown frames); the end of the fight by knock-out; the computer's moves;
// facing after a cross-over; panning at the stage's edges; and hits.
#pragma once

#include <array>
#include <cstdint>

#include "fighters/MyRole.h"
#include "match/FightInput.h"
#include "match/FightState.h"

class CMyBone;

// Everything a fight starts from.
enum class MatchRules : std::uint8_t { Single = 0, BestOfThree = 1 };
constexpr std::int32_t kLevelClassic = 0;
constexpr std::int32_t kLevelEasiest = 1;
constexpr std::int32_t kLevelHardest = 4;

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
  // kLevelClassic (the default) or 1 (easiest) .. 4.
  std::array<std::int32_t, 2> level{kLevelClassic, kLevelClassic};

  friend bool operator==(const FightSetup&, const FightSetup&) = default;
};

// How a fight ended.
enum class FightEnd : std::uint8_t { None, Knockout, Escape, Restart };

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
  std::uint32_t Seed() const { return m_seed; }
  // How the computer decides for `player` (its set-up's level, kept within
  // kLevelClassic..kLevelHardest; classic for anything else).
  int Level(int player) const { return m_level[player == 1 ? 0 : 1]; }
  // Whether the computer plays `player` in this fight's mode.
  static bool ComputerPlays(int player, int mode);
  static const CMyBone& Bones();

  // The rules, one by one (a tick runs them all; tests may run one).
  void UpdateFacing();
  void ScrollAtEdges();
  void ResolveCombat();
  // Fighters for set-ups a test arranges.
  CMyRole& MutableRole(int player) { return player == 1 ? m_role1 : m_role2; }

 private:
  void ApplyEvent(const FightEvent& event, FightOutcome* outcome);
  void End(int phase, FightEnd end, FightOutcome* outcome);
  void AdvanceAnimation();
  void ComputerMoves();

  int m_phase = kPhaseLeft;
  int m_mode = kModeVsComputer;
  int m_pick1 = -1;
  int m_pick2 = -1;
  int m_tick = 0;
  std::uint32_t m_seed = 1;
  std::array<std::int32_t, 2> m_level{kLevelClassic, kLevelClassic};  // from the set-up, like the seed
  CMyRole m_role1;
  CMyRole m_role2;
  StageState m_stage{};
  FightRandom m_random;
  ShownState m_shown{};
  FightInput m_computer;  // the computer's requests of the tick (reused)
};
