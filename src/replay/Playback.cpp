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

bool HashMatches(const Replay& replay, int tick, std::uint64_t hash, Cursor* cursor) {
  while (cursor->nextHash < replay.hashes.size() && replay.hashes[cursor->nextHash].tick < tick) ++cursor->nextHash;
  if (cursor->nextHash >= replay.hashes.size() || replay.hashes[cursor->nextHash].tick != tick) return true;
  return replay.hashes[cursor->nextHash++].hash == hash;
}

bool PlayWhole(const Replay& replay, Fight* fight, int* tick) {
  fight->Restore(replay.start);
  Cursor cursor;
  FightInput input;
  while (true) {
    *tick = fight->Tick();
    input.Clear();
    TakeInput(replay, fight->Tick(), &cursor, &input);
    if (const FightOutcome ended = fight->Apply(input)) return EndMatches(replay, ended);
    if (replay.endReason == EndReason::Unfinished && fight->Tick() == replay.endTick) {
      return fight->Hash() == replay.endHash;
    }
    if (!fight->On() || fight->Tick() >= replay.endTick) return false;
    const FightOutcome outcome = fight->Step(FightInput{});
    *tick = fight->Tick();
    if (!HashMatches(replay, fight->Tick(), fight->Hash(), &cursor)) return false;
    if (outcome) return EndMatches(replay, outcome);
  }
}

}  // namespace replay
