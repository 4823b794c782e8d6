// Training: player 1 practises on a dummy (player 2). Everything here is
// windowless and works on a `Fight` between its ticks: the view asks the
// session for the dummy's input before each tick and tells it after; the
// keys (F3..F9) call the session's commands.
//
// The dummy: stands, guards everything, guards once it has been hit, jumps,
// plays as the computer, or plays back a take recorded from a player's keys
// (up to 10 s, in a loop). Health refills once nobody has been struck for
// 2 s (switchable). Both fighters go back to where the fight began, or to
// positions saved on the way. The session keeps each player's last inputs,
// each fighter's last combo, and the frame data of the last attack begun.
//
// The fight itself runs with two players' rules: the dummy's input is a
// player's presses and releases (the computer's asks when it plays as the
// computer), so that nothing but the session decides what it does.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "match/Fight.h"
#include "match/FightInput.h"
#include "match/FightRandom.h"
#include "match/FightState.h"
#include "training/FrameData.h"

namespace training {

// The fight's tick, and the times the session counts in it.
constexpr int kTickMs = 70;
constexpr int kTakeTicks = 10000 / kTickMs;          // a take: up to 10 s
constexpr int kRefillTicks = (2000 + kTickMs / 2) / kTickMs;  // 2 s
constexpr int kInputLogLength = 16;

enum class DummyMode : std::uint8_t { Stand, GuardAll, GuardAfterHit, Jump, Computer, Playback };
constexpr int kDummyModeCount = 6;
// What the dummy does, as the screen names it (a text for i18n::Tr).
const char* DummyModeText(DummyMode mode);

// One line of the input display: the actions held (bit n for PlayerAction
// n) and for how many ticks.
struct InputEntry {
  std::uint16_t held = 0;
  int ticks = 0;
};

// A combo: blows that struck a fighter before it had a tick of its own to
// act on (the tick right after a blow, or while it is down).
struct Combo {
  int hits = 0;
  int damage = 0;
  bool running = false;
};

// The attack a fighter began last, and its frame data.
struct LastAttack {
  int player = 0;
  AttackFrames frames;
};

class Session {
 public:
  // A new session on a fight just begun: its state now is where F4 goes.
  void Start(const Fight& fight);

  // Before a tick: the players' presses and releases in `input` are routed
  // (player 2's keys reach nobody unless a take is being recorded from
  // them), and the dummy's input is added.
  void BeforeStep(const Fight& fight, FightInput* input);
  // After the tick: combos and the attack begun. True when health is to
  // refill now (2 s without a blow, refill on, a fighter hurt): the caller
  // calls Refill, a change of the fight outside its input.
  bool AfterStep(const Fight& fight);
  void Refill(Fight* fight);

  // The keys' commands.
  void CycleDummy();                 // F5
  // The level the computer plays the dummy at (kLevelClassic, 1..4 or
  // kLevelExpert, which keeps its memory of the session here).
  void SetComputerLevel(int level) { m_computerLevel = level; }
  void ToggleRecording();            // F6: starts a take, or ends it
  void TogglePlayback();             // F7: plays the take in a loop, or stops
  void SwitchRecordingPlayer();      // F3: a take is recorded from player 2's keys or player 1's
  void ToggleSavedPositions(const Fight& fight);  // F8: saves where both stand, or forgets it
  void ResetPositions(Fight* fight);  // F4: back to the saved positions, else to the start
  void ToggleRefill() { m_refill = !m_refill; }  // F9

  DummyMode Dummy() const { return m_dummy; }
  bool Recording() const { return m_recording; }
  // Whose keys a take is recorded from (1 or 2).
  int RecordingPlayer() const { return m_recordingPlayer; }
  // The take: its events tick by tick, all as player 2's.
  const std::vector<FightInput>& Take() const { return m_take; }
  // The tick of the take that plays next (0 when the loop starts).
  int PlaybackTick() const { return m_playbackTick; }
  bool Refill() const { return m_refill; }
  bool HasSavedPositions() const { return m_saved.has_value(); }
  const std::deque<InputEntry>& Inputs(int player) const { return m_log[Index(player)]; }
  // The last combo (or the one under way) that `player`'s fighter struck.
  const Combo& ComboBy(int player) const { return m_combo[Index(3 - player)]; }
  const std::optional<LastAttack>& Attack() const { return m_lastAttack; }
  // The frame data of `attacker`'s attacks against `defender` (fighter
  // indices), measured once a session.
  const std::array<AttackFrames, 6>& Frames(int attacker, int defender);

 private:
  static size_t Index(int player) { return player == 2 ? 1 : 0; }
  // Adds `e` to `out`, keeping track of what each player holds.
  void Emit(FightInput* out, const FightEvent& e);
  void ReleaseHeld(int player, FightInput* out);
  void DummyInput(const Fight& fight, FightInput* out);
  // The computer playing the dummy: the one place the session asks it.
  void ComputerInput(const Fight& fight, FightInput* out);
  void LogTick(int player, const FightInput& input);

  FightState m_start{};
  std::optional<FightState> m_saved;
  DummyMode m_dummy = DummyMode::Stand;
  int m_computerLevel = kLevelClassic;
  FightRandom m_computerDraws;
  ExpertSide m_expertMemory{};
  bool m_recording = false;
  int m_recordingPlayer = 2;
  std::vector<FightInput> m_take;
  int m_playbackTick = 0;
  std::uint16_t m_takeHeldAtEnd = 0;
  bool m_refill = true;
  int m_quietTicks = 0;
  // Held actions, per player, as they reached the fight; and as the input
  // display counts them.
  std::array<std::uint16_t, 2> m_held{};
  std::array<std::uint16_t, 2> m_logHeld{};
  // Actions to let go of before the dummy's next input, per player.
  std::array<bool, 2> m_letGo{};
  std::array<std::deque<InputEntry>, 2> m_log;
  bool m_struckSinceGuard = false;  // the dummy that guards after a hit was hit
  // Per fighter (player 1, 2): before the tick, and the combo it takes.
  std::array<int, 2> m_hpBefore{};
  std::array<bool, 2> m_couldAct{};
  std::array<int, 2> m_kindBefore{};
  std::array<bool, 2> m_struckLastTick{};
  std::array<Combo, 2> m_combo;
  std::optional<LastAttack> m_lastAttack;
  std::array<std::array<std::optional<std::array<AttackFrames, 6>>, 2>, 2> m_frames;
  GameRules m_framesGame = GameRules::Classic;  // the rule set m_frames were measured under
};

}  // namespace training
