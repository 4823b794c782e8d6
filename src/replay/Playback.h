// Playing a recorded fight on a `Fight`: the recorded events of each tick as
// the tick's input, the hash records checked as the fight goes.
#pragma once

#include <cstddef>

#include "match/Fight.h"
#include "replay/Replay.h"

namespace replay {

// A recorded event as the fight's input of its tick.
void AddToInput(const Event& event, FightInput* input);

// Where a playback stands: the next event and hash record to reach.
struct Cursor {
  std::size_t nextEvent = 0;
  std::size_t nextHash = 0;
};

// The recorded events before tick `tick` still ahead of `cursor`, appended
// to `input`.
void TakeInput(const Replay& replay, int tick, Cursor* cursor, FightInput* input);

// Whether the fight's hash after its tick is the recording's, where the
// recording has one for that tick (true where it has none; the fight is
// hashed only then).
bool HashMatches(const Replay& replay, const Fight& fight, Cursor* cursor);

// Whether a fight's end is the one the recording ends with.
inline bool EndMatches(const Replay& replay, const FightOutcome& end) {
  const EndReason reason = end.end == FightEnd::Knockout ? EndReason::Knockout
                           : end.end == FightEnd::Escape ? EndReason::Escape
                           : end.end == FightEnd::Restart ? EndReason::Restart
                           : end.end == FightEnd::TimeUp  ? EndReason::TimeUp
                                                          : EndReason::Unfinished;
  return end.tick == replay.endTick && reason == replay.endReason && end.hash == replay.endHash;
}

// What one step of a playback did.
struct StepResult {
  bool ticked = false;     // the fight ran a tick (a frame to show)
  FightOutcome fightEnd;   // an end the fight reached in this step
  bool over = false;       // the playback is over: the recording or the fight ended, or they differ
  bool matched = false;    // when over: the fight matched the recording throughout
  int tick = 0;            // when over: where it stopped (the first tick that differs, or the end)
};

// One step of a playback on `fight`: the recorded events before its next
// tick, then the tick, unless the events end the fight or the recording
// ends first; the recording's hash record of the tick is checked.
// `scratch` holds the tick's input (its buffer is reused).
StepResult PlayStep(const Replay& replay, Fight* fight, Cursor* cursor, FightInput* scratch);

// Plays the whole recording on `fight` without drawing, from its start to
// its end. True when the fight matches the recording throughout; `*tick` is
// the tick where it stopped (the first that differs, or the end).
bool PlayWhole(const Replay& replay, Fight* fight, int* tick);

}  // namespace replay
