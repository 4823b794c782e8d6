// Human-paced player bots and the simple patterns, for the simulator and the
// balance report.
//
// A human-paced bot plays as a person at the keyboard does:
//   - each decision answers what the screen showed a reaction time earlier,
//     drawn per decision from 180-300 ms (kReactionMs, in fight ticks);
//   - a key is held 40-160 ms (kHoldMs) before the next decision;
//   - it misjudges the space between the fighters by a few pixels, and now
//     and then presses a wrong attack (3-8 %);
//   - it sees only what the screen shows (where both stand, what they do,
//     their health), never the other side's keys or next move.
// It plays only through the presses and releases a player's keys make.
//
// How it plays, at every skill: it guards an attack it sees coming in reach,
// lets go once it sees the attack is over, strikes back at an opponent it
// sees recovering or getting up, strikes with an attack that reaches, and
// otherwise walks in (or, now and then, waits or steps back). The skills
// differ in how often they guard, how far they misjudge, how often they
// press the wrong key, and how they choose their attack:
//   newcomer      guards 35 % of what it sees, misjudges by up to 14 px,
//                 8 % wrong buttons, any attack that reaches;
//   intermediate  45 %, 8 px, 5 %, any attack that reaches;
//   good          4 px, 3 %, and practises first: it runs practice fights
//                 against the opponent it is about to meet and keeps what
//                 each choice (wait, walk in, step back, guard, each attack)
//                 earned at each distance against what the opponent was
//                 doing (damage dealt less damage taken in the moments
//                 after), then plays the best it found, still learning.
//
// Patterns press keys without looking: one attack whenever possible; the
// guard-release loop (it walks in until the attack reaches, then the attack
// whenever possible and a tap of guard as soon as its last blow is past,
// from the attack's timing as a player learns it); hold guard; stand still;
// hold jump; walk away.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "match/FightRandom.h"
#include "sim/Bots.h"

class Fight;

namespace sim {

constexpr int kReactionMs[2] = {180, 300};
constexpr int kHoldMs[2] = {40, 160};
// Practice fights the good bot runs against its opponent before a pairing.
constexpr int kPracticeFights = 100;
// ... and a new good player (who practises afresh) every so many fights of
// a pairing, so that a pairing's figures do not hang on one learner.
constexpr int kPracticeBlock = 10;

// What the good bot has learned: for each thing it can do (wait, walk in,
// step back, guard, attack 1..6), at each distance band and for what the
// opponent was doing, the sum and count of what it earned (damage dealt less
// damage taken in the moments after).
struct Knowledge {
  static constexpr int kOptions = 10;
  static constexpr int kBands = 12;  // 16 px each
  static constexpr int kStates = 4;  // the opponent stands or walks; attacks; is open (down, recovering); jumps
  std::array<std::array<std::array<double, kStates>, kBands>, kOptions> sum{};
  std::array<std::array<std::array<int, kStates>, kBands>, kOptions> count{};
  bool exploring = false;  // practice: tries things out more often
};

// A bot of `kind` (a human-paced skill or a pattern) for `player`, seeded
// from the fight's seed. A good bot learns into `knowledge` (it may be null:
// then it plays as the intermediate chooses).
std::unique_ptr<BotPlayer> MakeBot(BotKind kind, int player, std::uint32_t fightSeed, Knowledge* knowledge);
// The simple pattern `pattern` (sim/Patterns.h) as its bot plays it.
std::unique_ptr<BotPlayer> MakePatternBot(int pattern, int player);

}  // namespace sim
