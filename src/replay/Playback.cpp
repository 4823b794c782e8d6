/*
 * Replays a recording against a live fight and stops at the first difference. PlayWhole restores
 * the start state and repeats PlayStep, which gives the fight the due events, runs one tick and
 * compares hashes. The Cursor carries the position in both lists from step to step and only moves
 * forward, so a new playback needs a fresh Cursor and a restored fight.
 */
#include "replay/Playback.h"

namespace replay {

void AddToInput(const Event& e, FightInput* input) {
  switch (e.kind) {
    case EventKind::ActionDown: input->Press(e.a, static_cast<PlayerAction>(e.b)); break;
    case EventKind::ActionUp: input->Release(e.a, static_cast<PlayerAction>(e.b)); break;
    case EventKind::Escape: input->Escape(); break;
    case EventKind::Scene: input->Scene(e.a); break;
    case EventKind::Restart: input->Restart(); break;
    // An older recording's paint between ticks advanced the animation.
    case EventKind::Paint: input->Paint(); break;
  }
}

void TakeInput(const Replay& replay, int tick, Cursor* cursor, FightInput* input) {
  while (cursor->nextEvent < replay.events.size() && replay.events[cursor->nextEvent].tick <= tick) {
    AddToInput(replay.events[cursor->nextEvent++], input);
  }
}

// Passes over records for ticks already behind, then uses up the one for this tick. With records
// at 60 and 120 and the fight at 61, the cursor moves to 120 and the answer is true.
bool HashMatches(const Replay& replay, const Fight& fight, Cursor* cursor) {
  const int tick = fight.Tick();
  while (cursor->nextHash < replay.hashes.size() && replay.hashes[cursor->nextHash].tick < tick) ++cursor->nextHash;
  if (cursor->nextHash >= replay.hashes.size() || replay.hashes[cursor->nextHash].tick != tick) return true;
  return replay.hashes[cursor->nextHash++].hash == fight.Hash();
}

StepResult PlayStep(const Replay& replay, Fight* fight, Cursor* cursor, FightInput* scratch) {
  StepResult r;
  auto stop = [&](bool matched, int tick) {
    r.over = true;
    r.matched = matched;
    r.tick = tick;
    return r;
  };
  scratch->Clear();
  TakeInput(replay, fight->Tick(), cursor, scratch);
  if (const FightOutcome ended = fight->Apply(*scratch)) {
    r.fightEnd = ended;
    return stop(EndMatches(replay, ended), fight->Tick());
  }
  // An unfinished recording has no ending event, so its final hash is compared once the events of
  // endTick are in and before another tick runs.
  if (replay.endReason == EndReason::Unfinished && fight->Tick() == replay.endTick) {
    return stop(fight->Hash() == replay.endHash, fight->Tick());
  }
  if (!fight->On() || fight->Tick() >= replay.endTick) {
    // The recording goes on where this fight has ended, or the other way round.
    return stop(false, fight->Tick());
  }
  // The events already went in through Apply, so the tick itself gets empty input; passing scratch
  // again would deliver them twice.
  r.fightEnd = fight->Step(FightInput{});
  r.ticked = true;
  if (!HashMatches(replay, *fight, cursor)) return stop(false, fight->Tick());
  if (r.fightEnd) return stop(EndMatches(replay, r.fightEnd), fight->Tick());
  return r;
}

bool PlayWhole(const Replay& replay, Fight* fight, int* tick) {
  fight->Restore(replay.start);
  Cursor cursor;
  FightInput input;
  while (true) {
    const StepResult r = PlayStep(replay, fight, &cursor, &input);
    if (r.over) {
      *tick = r.tick;
      return r.matched;
    }
  }
}

}  // namespace replay
