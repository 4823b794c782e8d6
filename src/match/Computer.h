// The computer opponent: no memory and no plan. Every tick it looks at what
// the opponent does and how far away it is, and asks its fighter for a guard,
// a stand or a new move. It reads the fight and writes its requests into an
// input value, as a player's keys make one; its random choices are draws from
// `draws` (the fight's own source, so that a fight stays a function of its
// seed and its players' inputs).
#pragma once

#include "match/FightInput.h"
#include "match/FightRandom.h"

class Fight;

void ComputerMoves(const Fight& fight, int player, FightRandom& draws, FightInput* out);

// The computer at `level`: kLevelClassic (0) is the computer above, exactly;
// 1 (easiest) .. 4 decide from the same tables but see an attack only once it
// has run a few ticks, guard only some of the time, and now and then wait or
// strike out of reach. They change how it decides, never what a fighter can
// do. A level keeps no memory between ticks: everything it reads is the
// fight's state and its draws are the fight's. Any other level plays classic.
void ComputerMoves(const Fight& fight, int player, int level, FightRandom& draws, FightInput* out);

// The same, with the memory level 5 (kLevelExpert, match/ComputerExpert.h)
// keeps of `player`'s side between ticks: part of the fight's state. Without
// a memory level 5 plays level 4; the other levels ignore it.
struct ExpertSide;
void ComputerMoves(const Fight& fight, int player, int level, ExpertSide* memory, FightRandom& draws,
                   FightInput* out);

// How a level decides, for tests and the figures.
struct ComputerStyle {
  int reactTicks;    // an attack is seen once it has run this many ticks
  int guardPercent;  // chance, each tick an attack is seen, of guarding it
  int waitPercent;   // chance, each tick it could act, of waiting instead
  int whiffPercent;  // chance that a move it starts is any attack at all, in reach or not
};
ComputerStyle ComputerStyleOf(int level);
