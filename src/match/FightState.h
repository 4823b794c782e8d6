// The whole state of a fight as one plain value.
//
// Everything a fight tick reads or writes is here: both fighters (position,
// speed, health, action and its animation counters, facing, the held
// direction flags, the body size, and which strip they show, as indices, never
// pictures), the stage's scroll and animation counters, the screen, the match
// mode, both picks, the fight's tick count and its random source. A value can
// be copied freely (it is trivially copyable, 352 bytes), compared, and
// hashed with a stable 64-bit hash of its logical content.
//
// The game view (view/VantrokView.h) works with it through:
//
//   FightState SaveFight() const;
//       The fight as it stands, in one step.
//   void RestoreFight(const FightState& state);
//       Puts the fight back exactly as saved (the pictures a fighter shows are
//       found again from the indices). After a restore, StepFight and the
//       window's drawn tick go on exactly as they would have from the saved
//       moment.
//   std::uint64_t FightHash() const;
//       HashFightState(SaveFight()): equal states, equal hashes, on every
//       machine and build.
//   void StepFight();
//       One fight tick without drawing: the fighters' and the stage's
//       animation advance as a drawn frame advances them, then the logic half
//       (end of the fight, the computer's moves, facing, panning, hits).
//       Gives exactly the state the window's drawn tick gives. Does nothing
//       outside the fight and game-over screens. Opens no box at the end of
//       a fight.
//
// Replays: the view records a fight (when recording is on) from SetupFight
// to its end; the end of a fight reached in StepFight ends that recording too.
// Code that restores states or re-runs ticks (rollback) should run with
// recording off (SetReplayRecording(false)) and keep its own record.
//
// The inputs that change a fight between ticks are the player actions
// (HandleActionDown/Up), Esc (ends the fight), the scene commands and a paint
// the window system asks for during the fight (it advances the animation as a
// drawn frame does: AdvanceFightFrame).
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "match/FightRandom.h"

// One fighter. Every field is a 32-bit integer.
struct FighterState {
  std::int32_t name;    // fighter index (0 Velmora, 1 Zantho); -1 none
  std::int32_t strips;  // whose strips it is bound to, the same way; -1 none or other
  std::int32_t x;
  std::int32_t y;
  std::int32_t speedX;
  std::int32_t speedY;
  std::int32_t frameIndex;
  std::int32_t frameDelay;
  std::int32_t tickCount;
  std::int32_t action;  // index into assets::kActionNames; -1 none or unknown
  std::int32_t isLeft;  // 0 or 1
  std::int32_t hp;
  std::int32_t bodyWidth;
  std::int32_t bodyHeight;
  std::int32_t leftPressed;  // 0 or 1
  std::int32_t rightPressed;
  // The strip the fighter shows: whose (as `strips`) and which action's (-1 none).
  std::int32_t curStripSet;
  std::int32_t curStripIndex;
  // The frame drawn on the last advance: whether one was, where, and which.
  std::int32_t shownVisible;
  std::int32_t shownLeft;
  std::int32_t shownTop;
  std::int32_t shownFrame;

  friend bool operator==(const FighterState&, const FighterState&) = default;
};

// The stage's panned background.
struct StageState {
  std::int32_t scrollX;
  std::int32_t scene;
  std::int32_t frame;
  std::int32_t tick;
  std::int32_t shownFrame;  // the frame drawn on the last advance
  std::int32_t shown;       // 0 or 1: whether the last advance drew

  friend bool operator==(const StageState&, const StageState&) = default;
};

struct FightState {
  std::int32_t screen;  // CVantrokView::kState...
  std::int32_t mode;    // CVantrokView::kMode...
  std::int32_t name1;   // the picks, as fighter indices; -1 none
  std::int32_t name2;
  std::int32_t tick;    // fight ticks since the fight was set up
  FighterState fighter1;
  FighterState fighter2;
  StageState stage;
  FightRandom random;

  friend bool operator==(const FightState&, const FightState&) = default;
};

static_assert(std::is_trivially_copyable_v<FightState>);
static_assert(std::has_unique_object_representations_v<FightState>,
              "FightState must be 32-bit words without padding: the hash reads them in order");

// A stable 64-bit hash of the state's words in declaration order.
std::uint64_t HashFightState(const FightState& state);

// Whether a state from outside the program (a file, the network) lies within
// what the game can reach, so that restoring and running it is safe: indices
// within their tables, health 0..100, positions and counters within bounds
// far beyond any real fight. False with the first field out of bounds named
// in `*why`.
bool CheckFightState(const FightState& state, std::string* why);
