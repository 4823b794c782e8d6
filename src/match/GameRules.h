// The rule set a fight is played under: the classic game (the default, and
// exactly the game it always was) or the competitive rules, which mend what
// a good player could break. Every competitive rule, one by one (the help
// text and the README say the same):
//
//   1. Letting go of guard stands up only from a guard: it no longer cuts an
//      attack's recovery or a knock-down short.
//   2. Guarding costs: each blow guarded takes chip damage and empties a guard
//      gauge a little; a gauge run empty breaks the guard (the fighter falls)
//      and refills. The gauge fills again while the fighter does not guard.
//   3. Every fight has a 99-second timer; at time-out more health wins, equal
//      health draws.
//   4. A blow on a defender at the stage's edge pushes the attacker back by
//      what the edge kept the defender from moving.
//   5. One attack strikes one opponent at most kMaxStrikes times.
//   6. Both sides hit and are hit with one set of boxes, mirrored: a fighter
//      reaches as far facing left as facing right.
//   7. Both computers decide from the same moment of the tick: neither sees
//      what the other asked for on that tick.
//   8. Each attack's damage is the fighter's own (tuned so that neither
//      fighter is favoured).
//   9. An attack or guard pressed while walking comes out at once; one
//      pressed while the fighter is busy (recovering, falling, getting up) is
//      kept for kBufferTicks ticks and comes out as soon as it can.
//  10. Fighters on the ground do not walk through each other (push boxes);
//      a jump still passes over.
//  11. The same attack striking again within kRepeatTicks of its last blow
//      does a quarter of its damage (on a guard, no chip): mashing one attack
//      pays little.
#pragma once

#include <cstdint>

enum class GameRules : std::uint8_t { Classic = 0, Competitive = 1 };

// "classic" or "competitive", as settings.ini, replays and the simulator
// write them; the parse is false for anything else.
const char* GameRulesName(GameRules rules);
bool GameRulesFromName(const char* name, GameRules* rules);

namespace competitive {

constexpr std::int32_t kGaugeMax = 100;
constexpr std::int32_t kGuardCost = 25;        // gauge a guarded blow takes
constexpr std::int32_t kGaugeRefillEvery = 2;  // ticks per point of gauge while not guarding
constexpr std::int32_t kChipDamage = 1;        // health a guarded blow takes
constexpr std::int32_t kMaxStrikes = 2;        // blows one attack lands on one opponent
constexpr std::int32_t kBufferTicks = 5;       // 350 ms: how long a press the fighter cannot take yet is kept
constexpr std::int32_t kKnockBack = 30;
constexpr std::int32_t kRepeatTicks = 57;      // about 4 s

// Damage of a blow of attack 1..6 of fighter 0 (Velmora) or 1 (Zantho).
constexpr std::int32_t kDamage[2][7] = {
    {0, 7, 5, 4, 4, 5, 5},
    {0, 4, 5, 5, 9, 6, 3},
};

}  // namespace competitive
