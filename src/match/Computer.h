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
