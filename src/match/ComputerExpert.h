// Computer level 5, the expert: the one computer with a memory. It plays as
// a strong player would, seeing only what the screen showed, and no sooner
// than 3 ticks (210 ms, more with its habits) after it was shown: it never
// reads the other side's input of this tick, nor the fight's state behind
// the picture. Each tick it notes the picture in its memory (ExpertSide,
// part of the fight's state, so Save/Restore, replays, rollback and
// spectators keep it), and learns from pictures 3 ticks old what the player
// repeats: the rhythm of their attacks (a guard-release loop's period), the
// distances they attack from, jumping in, walking in, attacking as they get
// up. It answers: it guards the blow it sees coming, and the next blow of a
// rhythm before it is seen; it strikes an opponent in reach that is not
// guarding, and one whose attack it has guarded; it keeps out of the
// distances the player attacks from. It knows its own fighter as a player
// knows their own hands. Its habits (reaction, how reliably it guards, how
// readily it attacks, jumps in, gives ground) are drawn from the fight's own
// random source and drawn again every few seconds, sooner when the habit of
// the moment fares badly, so that it cannot be learned in a few fights; and
// it misses a guard now and then, so that it stays beatable. Under the
// competitive rules it reads their mirrored boxes, strikes surely what lands
// first (no guard tap frees it from a miss), spreads its blows over the
// attacks that still do full damage, trades with a player who repeats an
// attack, and plays below its best for a spell when well ahead.
#pragma once

#include "match/FightInput.h"
#include "match/FightRandom.h"
#include "match/FightState.h"

class Fight;

// `player`'s requests of this tick (called once a tick, after the tick's
// animation, as the other levels are), with its memory of that side.
void ExpertMoves(const Fight& fight, int player, ExpertSide& memory, FightRandom& draws, FightInput* out);

// The reaction it never goes under: 3 ticks of 70 ms.
constexpr int kExpertMinDelay = 3;
