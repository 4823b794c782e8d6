// The whole state of a fight as one plain value.
//
// Everything a fight tick reads or writes is here: both fighters (position,
// speed, health, action and its animation counters, facing, the held
// direction flags, the body size, and which strip they show, as indices, never
// pictures), the stage's scroll and animation counters, the fight's phase,
// the match mode, both picks, the fight's tick count and its random source;
// and, apart, what the picture of the last tick shows (`shown`). A value can
// be copied freely (it is trivially copyable), compared, and hashed with a
// stable 64-bit hash of its logical content (everything but `shown`, which
// the next tick's animation writes afresh).
//
// `Fight` (match/Fight.h) owns one and works on it: Begin, Step, Save,
// Restore, Hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "fighters/FighterState.h"
#include "graphics/StageState.h"
#include "match/FightRandom.h"

// What the picture of the last tick shows besides the fighters' frames: the
// stage's pan, both health bars and whether the fight was over, as they stood
// when the tick's animation advanced (the rest of the tick moves them on).
struct ShownState {
  std::int32_t scrollX;
  std::int32_t hp1;
  std::int32_t hp2;
  std::int32_t over;  // 0 or 1

  friend bool operator==(const ShownState&, const ShownState&) = default;
};

// The match around the fight: its rules, each side's computer level, and,
// under the best of three, where the rounds stand. Under the single fight
// only `winner` and `ending` ever change (at the knock-out).
struct MatchState {
  std::int32_t rules;        // 0 one fight to a knock-out, 1 the best of three rounds
  std::int32_t level1;       // each side's computer level: 0 classic, 1..5
  std::int32_t level2;
  std::int32_t round;        // 1..3
  std::int32_t wins1;        // rounds won so far
  std::int32_t wins2;
  std::int32_t clock;        // ticks fought in this round (the timer)
  std::int32_t breakTicks;   // ticks left of the pause after a round ended, 0 none
  std::int32_t introTicks;   // ticks left of the next round's announcement, 0 none
  std::int32_t ending;       // how the last round (or the fight) ended: 0 not yet, 1 knock-out, 2 time
  std::int32_t roundWinner;  // the last round's: -1 none yet, 0 drawn, 1, 2
  std::int32_t winner;       // the match's: -1 undecided (or left by Esc), 0 a draw, 1, 2

  friend bool operator==(const MatchState&, const MatchState&) = default;
};

// The rule set's part of a fight: which rules (0 classic, 1 competitive), and
// what the competitive rules keep between ticks (all zero under classic).
// Index 0 is player 1's, 1 player 2's.
struct RulesState {
  std::int32_t set;          // 0 classic, 1 competitive, 2 competitive without the fight's timer (training)
  std::int32_t clock;        // ticks fought in a single fight (its timer)
  std::int32_t gauge[2];     // guard gauge, 0..competitive::kGaugeMax
  std::int32_t buffer[2];    // a kept press: PlayerAction + 1, 0 none
  std::int32_t bufferTicks[2];  // ticks the kept press still waits
  std::int32_t strikeFrom[2];   // when the attack that struck last began (fight tick)
  std::int32_t strikes[2];      // the blows it landed
  std::int32_t lastAttack[2];   // the attack (1..6) that struck last, 0 none
  std::int32_t lastStrike[2];   // the fight tick it struck
  std::int32_t repeated[2];     // 1: the attack striking now repeats the last one (a quarter of the damage)

  friend bool operator==(const RulesState&, const RulesState&) = default;
};

// What computer level 5 (the expert, match/ComputerExpert.h) keeps of one
// side's fight: a short history of what the screen showed of the opponent,
// what it has learned of the opponent's habits, and its own habits of the
// moment. All zero when a fight begins.
constexpr std::int32_t kExpertSeen = 8;  // ticks of history, a ring by tick
struct ExpertSight {
  std::int32_t at;      // the fight tick the picture is of, 0 none
  std::int32_t action;  // the opponent's shown strip (an action index), -1 none
  std::int32_t frame;   // ... and frame
  std::int32_t x;       // the opponent's position and facing as shown
  std::int32_t y;
  std::int32_t left;
  std::int32_t hp;      // the health bars
  std::int32_t myHp;
  std::int32_t myX;     // its own fighter's position then

  friend bool operator==(const ExpertSight&, const ExpertSight&) = default;
};
struct ExpertSide {
  std::int32_t started;  // 0 until its first tick, when its habits are drawn
  ExpertSight seen[kExpertSeen];
  // Its habits: reaction (ticks, 3 or more), how reliably it guards,
  // how readily it attacks, jumps in, gives ground, cancels, gets up.
  std::int32_t delay;
  std::int32_t guardSkill;
  std::int32_t aggression;
  std::int32_t jumpIns;
  std::int32_t retreat;
  std::int32_t cancel;
  std::int32_t sharpness;  // how surely it takes a blow that lands first
  std::int32_t getUp;
  std::int32_t habitTicks;  // ticks left before it changes its habits
  std::int32_t downTicks;   // ticks spent down
  // What it has learned of the opponent (counts, halved now and then).
  std::int32_t learned;         // the tick of the last picture learned from
  std::int32_t lastStart;       // tick of the opponent's last attack start seen, 0 none
  std::int32_t starts;          // attack starts seen
  std::int32_t interval[32];    // ticks between one attack start and the next
  std::int32_t attackNear[8];   // attack starts by distance (40 px bands)
  std::int32_t standNear[8];    // ticks seen standing or walking, same bands
  std::int32_t jumps;           // jumps begun
  std::int32_t walksIn;         // ticks walking in
  std::int32_t getUpAttacks;    // attacks begun within 4 ticks of getting up
  std::int32_t getUps;
  std::int32_t oppDownAt;       // tick the opponent was last seen down
  std::int32_t guardTicks;      // ticks seen guarding
  std::int32_t lastAttack;      // the action of the opponent's last attack seen
  std::int32_t readyTicks;      // pictures of the opponent standing
  std::int32_t readyAttacks;    // ... followed at once by an attack
  std::int32_t shift[6];        // how far each of its attacks carried it forward as it ended
  // Its own tactics and how they fared: blows dealt and taken while in each.
  std::int32_t tactic;
  std::int32_t dealt[4];
  std::int32_t taken[4];
  std::int32_t offForm;  // 1: a spell of playing below its best (slower to strike, guards less)

  friend bool operator==(const ExpertSide&, const ExpertSide&) = default;
};
struct ExpertState {
  ExpertSide side[2];  // player 1's, player 2's

  friend bool operator==(const ExpertState&, const ExpertState&) = default;
};

struct FightState {
  std::int32_t screen;  // the fight's phase: kPhaseFight, kPhaseOver, kPhaseLeft
  std::int32_t mode;    // kModeVsComputer, kModeTwoPlayers, kModeDemo
  std::int32_t name1;   // the picks, as fighter indices; -1 none
  std::int32_t name2;
  std::int32_t tick;    // fight ticks since the fight was set up
  FighterState fighter1;
  FighterState fighter2;
  StageState stage;
  FightRandom random;
  ShownState shown;
  MatchState match;  // after the words a single fight's replays hash and keep
  RulesState rules;  // hashed only under the competitive rules
  ExpertState expert;  // level 5's memory; hashed only when a side plays it

  friend bool operator==(const FightState&, const FightState&) = default;
};

// The fight's phases, numbered as the game's screens they show.
constexpr std::int32_t kPhaseLeft = 1;   // left for the menu (the start command)
constexpr std::int32_t kPhaseFight = 4;  // on
constexpr std::int32_t kPhaseOver = 5;   // over: a knock-out or Esc; the stage still moves
// Match modes: one player against the computer, two players, the computer
// against itself.
constexpr std::int32_t kModeVsComputer = 1;
constexpr std::int32_t kModeTwoPlayers = 2;
constexpr std::int32_t kModeDemo = 11;
// The computer as player 1 against a person as player 2: never a mode of the
// window's, only of the simulator (a player bot on the right-hand side).
constexpr std::int32_t kModeComputerVsPlayer = 12;

// The words of the state's logical content (all but `shown`), in order: what
// is hashed, and what a replay file keeps of a state.
constexpr std::size_t kFightStateWords = offsetof(FightState, shown) / sizeof(std::int32_t);

static_assert(std::is_trivially_copyable_v<FightState>);
static_assert(std::has_unique_object_representations_v<FightState>,
              "FightState must be 32-bit words without padding: the hash reads them in order");

// A stable 64-bit hash of the state's logical words in declaration order,
// then the match's words (and level 5's memory when a side plays it), unless the match is a single fight between classic
// computers (whose hashes stay those of a fight without a match around it:
// there the match holds only the outcome, which the knock-out tick's state
// decides); then the rules' words, under the competitive rules only (so a
// classic fight hashes as it always did).
std::uint64_t HashFightState(const FightState& state);

// Whether a state from outside the program (a file, the network) lies within
// what the game can reach, so that restoring and running it is safe: indices
// within their tables, health 0..100, positions and counters within bounds
// far beyond any real fight. False with the first field out of bounds named
// in `*why`.
bool CheckFightState(const FightState& state, std::string* why);
