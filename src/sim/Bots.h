// Player bots: scripted stand-ins for a person, for the simulator. A bot
// plays a side the fight treats as a person, through the presses and
// releases a person's keys make, and it reacts as a person does: what it does
// on a tick answers what the fight showed at least kBotReactionTicks ago.
// Its own random choices come from its own generator, seeded from the fight's
// seed, so that the same seed gives the same fight.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "match/FightInput.h"
#include "match/FightRandom.h"

class Fight;

namespace sim {

enum class BotKind : std::uint8_t {
  Mash,         // walks in and presses attacks at random
  Space,        // keeps its distance and pokes with its longest attack
  GuardPunish,  // waits, guards what it sees coming, strikes when it ends
  JumpIn,       // jumps in from afar and strikes on landing
  // Human-paced players (sim/HumanBots.h), three skills.
  Newcomer,
  Intermediate,
  Good,
  // Simple patterns, played through the keys without looking.
  Attack1, Attack2, Attack3, Attack4, Attack5, Attack6,  // one attack whenever possible
  Loop1, Loop2, Loop3, Loop4, Loop5, Loop6,              // attack, tap guard, attack...
  HoldGuard,
  StandStill,
  HoldJump,
  WalkAway,
};
// The ladder's bots: the first four.
constexpr int kBotKindCount = 4;
constexpr const char* kBotNames[kBotKindCount] = {"mash", "space", "guard-punish", "jump-in"};
// Every bot, by name.
constexpr int kAllBotKinds = 23;
constexpr const char* kAllBotNames[kAllBotKinds] = {
    "mash",    "space",   "guard-punish", "jump-in",    "newcomer",    "intermediate", "good",    "attack1",
    "attack2", "attack3", "attack4",      "attack5",    "attack6",     "loop1",        "loop2",   "loop3",
    "loop4",   "loop5",   "loop6",        "hold-guard", "stand-still", "hold-jump",    "walk-away"};
constexpr bool IsHumanPaced(BotKind k) { return k >= BotKind::Newcomer && k <= BotKind::Good; }
constexpr bool IsPattern(BotKind k) { return k >= BotKind::Attack1; }
// Ticks between what the fight shows and the bot's answer, at the least.
constexpr int kBotReactionTicks = 12;

// The bot named `name` ("mash", ...); false for none.
bool BotKindFromName(const std::string& name, BotKind* kind);

// Anything that plays a side through a player's presses and releases.
class BotPlayer {
 public:
  virtual ~BotPlayer() = default;
  // Adds to `out` this tick's presses and releases, before the fight steps
  // with them; `fight` is the fight as the last tick left it. Called once a
  // tick from the fight's first tick on.
  virtual void Play(const Fight& fight, FightInput* out) = 0;
  // The fight is over (or was cut off), as `fight` left it.
  virtual void FightOver(const Fight& /*fight*/) {}
};

class Bot : public BotPlayer {
 public:
  Bot(BotKind kind, int player, std::uint32_t fightSeed);

  void Play(const Fight& fight, FightInput* out) override;

 private:
  // What the bot sees of the fight at one tick.
  struct Sight {
    bool valid = false;
    int distance = 0;    // the free space between the fighters
    int oppKind = -1;    // the kind of the opponent's action
    int myKind = -1;
    bool myLeft = true;  // whether its fighter stands on the left
  };
  static constexpr int kMemory = 32;

  void Hold(PlayerAction action, bool down, FightInput* out);
  void Press(PlayerAction action, FightInput* out);
  // The attack in reach at `distance` for its fighter, or 0.
  int StrikeAt(int distance);
  void Walk(bool forward, bool left, FightInput* out);
  void StopWalking(FightInput* out);

  void PlayMash(const Sight& s, FightInput* out);
  void PlaySpace(const Sight& s, FightInput* out);
  void PlayGuardPunish(const Sight& s, FightInput* out);
  void PlayJumpIn(const Sight& s, FightInput* out);

  BotKind m_kind;
  int m_player;
  int m_pick = 0;
  FightRandom m_random;
  std::array<Sight, kMemory> m_seen{};
  int m_ticks = 0;
  // The keys it holds: guard, left, right.
  bool m_guard = false;
  bool m_leftKey = false;
  bool m_rightKey = false;
};

}  // namespace sim
