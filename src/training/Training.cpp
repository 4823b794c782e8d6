/*
 * Routes the input of a practice fight, drives the dummy as player 2 and keeps count of what
 * happens to both fighters. Each tick runs BeforeStep, then the fight's own step, then AfterStep:
 * the first rewrites the input and notes how both fighters stood, the second compares that with
 * the result to follow combos, attacks begun and the refill. Events reach the fight through Emit,
 * which keeps m_held in line with them. Commands act between ticks and have no input to write to,
 * so they leave releases to the next BeforeStep through m_letGo. Start comes first, as
 * ResetPositions falls back on the state it saves.
 */
#include "training/Training.h"

#include "graphics/AssetCatalogue.h"
#include "match/Computer.h"

namespace training {

namespace {

int Kind(const CMyRole& role) { return assets::KindOf(role.GetActionIndex()); }
// Only standing and guarding count as free to act, not walking or jumping; AfterStep ends combos
// by this.
bool CanAct(const CMyRole& role) {
  const int kind = Kind(role);
  return kind == assets::kKindStand || kind == assets::kKindGuard;
}
std::uint16_t Bit(PlayerAction action) { return static_cast<std::uint16_t>(1u << static_cast<int>(action)); }
// The bound on the value also keeps the shift in Bit within the actions that exist.
bool IsPlayerEvent(const FightEvent& e) {
  return (e.kind == FightEventKind::Press || e.kind == FightEventKind::Release) &&
         (e.player == 1 || e.player == 2) && e.value < kPlayerActionCount;
}

// The action a computer's ask stands for, as a player's key would; none for
// a stand.
std::optional<PlayerAction> AskedAction(int actionIndex) {
  // Even action indices belong to the fighter on the left, whose forward is a move to the right;
  // odd ones mirror that.
  const int kind = assets::KindOf(actionIndex);
  const bool left = actionIndex % 2 == 0;
  // Attack kinds and attack actions run in the same order, so the offset carries over:
  // kKindAttack1 + 2 becomes Attack1 + 2, the third attack.
  if (kind >= assets::kKindAttack1 && kind < assets::kKindCount) {
    return static_cast<PlayerAction>(static_cast<int>(PlayerAction::Attack1) + kind - assets::kKindAttack1);
  }
  switch (kind) {
    case assets::kKindGuard: return PlayerAction::Guard;
    case assets::kKindJump: return PlayerAction::Jump;
    case assets::kKindForward: return left ? PlayerAction::MoveRight : PlayerAction::MoveLeft;
    case assets::kKindBack: return left ? PlayerAction::MoveLeft : PlayerAction::MoveRight;
    default: return std::nullopt;
  }
}

}  // namespace

const char* DummyModeText(DummyMode mode) {
  switch (mode) {
    case DummyMode::Stand: return "站立";
    case DummyMode::GuardAll: return "全部防御";
    case DummyMode::GuardAfterHit: return "受击后防御";
    case DummyMode::Jump: return "跳跃";
    case DummyMode::Computer: return "电脑";
    case DummyMode::Playback: return "回放";
  }
  return "";
}

// The dummy's mode, the computer level, the recorded take, its source player and the refill switch
// are not touched, so they carry over to the next fight.
void Session::Start(const Fight& fight) {
  m_start = fight.Save();
  // Frame data follow the fight's rule set.
  if (fight.Game() != m_framesGame) {
    // Frames checks only whether a slot is filled, so tables measured under the other rule set
    // must be emptied here. Under the same rules they are kept and not measured again.
    m_framesGame = fight.Game();
    m_frames = {};
  }
  m_saved.reset();
  m_expertMemory = ExpertSide{};
  m_recording = false;
  m_playbackTick = 0;
  m_quietTicks = 0;
  m_held = {};
  m_logHeld = {};
  m_letGo = {};
  m_log = {};
  m_struckSinceGuard = false;
  m_combo = {};
  m_lastAttack.reset();
  m_computerDraws.Seed(fight.Seed());
}

void Session::Emit(FightInput* out, const FightEvent& e) {
  out->events.push_back(e);
  if (!IsPlayerEvent(e)) return;
  const std::uint16_t bit = Bit(static_cast<PlayerAction>(e.value));
  std::uint16_t& held = m_held[Index(e.player)];
  if (e.kind == FightEventKind::Press) held |= bit;
  else held &= static_cast<std::uint16_t>(~bit);
}

// Each bit is tested before Emit clears it, so changing the mask during the loop is harmless. With
// nothing held, no event is added.
void Session::ReleaseHeld(int player, FightInput* out) {
  for (int a = 0; a < kPlayerActionCount; ++a) {
    if ((m_held[Index(player)] & Bit(static_cast<PlayerAction>(a))) == 0) continue;
    Emit(out, FightEvent{FightEventKind::Release, static_cast<std::uint8_t>(player), static_cast<std::uint8_t>(a)});
  }
}

void Session::BeforeStep(const Fight& fight, FightInput* input) {
  for (int p = 1; p <= 2; ++p) {
    const CMyRole& role = fight.Role(p);
    // AfterStep sees only the result of the tick, so health, freedom to act and action kind are
    // noted before it.
    m_hpBefore[Index(p)] = role.GetHp();
    m_couldAct[Index(p)] = CanAct(role);
    m_kindBefore[Index(p)] = Kind(role);
  }
  FightInput routed;
  for (int p = 1; p <= 2; ++p) {
    // The releases go in ahead of this tick's events, so a key pressed on the same tick stays
    // held. They are not part of the recorded take.
    if (m_letGo[Index(p)]) ReleaseHeld(p, &routed);
    m_letGo[Index(p)] = false;
  }
  // Source 0 matches no player event, so without a recording the branch for the take is never
  // entered.
  const int source = m_recording ? m_recordingPlayer : 0;
  FightInput recorded;
  for (const FightEvent& e : input->events) {
    if (!IsPlayerEvent(e)) {
      Emit(&routed, e);
    } else if (e.player == source) {
      // The keys a take is recorded from drive the dummy.
      FightEvent d = e;
      // Stored as player 2's, so playback can emit the events unchanged whichever player they were
      // recorded from.
      d.player = 2;
      Emit(&routed, d);
      recorded.events.push_back(d);
    } else if (e.player == 1) {
      Emit(&routed, e);
    }
    // Player 2's keys reach nobody otherwise: the dummy is the session's.
  }
  if (m_recording) {
    // Ticks without keys are stored too, since the index in the take is its timing. The limit is
    // 10000 / 70 = 142 entries, at which the take ends by itself.
    m_take.push_back(recorded);
    if (static_cast<int>(m_take.size()) >= kTakeTicks) ToggleRecording();
  } else {
    DummyInput(fight, &routed);
  }
  input->events.swap(routed.events);
  LogTick(1, *input);
  LogTick(2, *input);
}

void Session::DummyInput(const Fight& fight, FightInput* out) {
  const CMyRole& dummy = fight.Role(2);
  const int kind = Kind(dummy);
  const auto press = [&](PlayerAction a) {
    Emit(out, FightEvent{FightEventKind::Press, 2, static_cast<std::uint8_t>(a)});
  };
  const auto release = [&](PlayerAction a) {
    Emit(out, FightEvent{FightEventKind::Release, 2, static_cast<std::uint8_t>(a)});
  };
  // The press is made once from standing and then stays held; in any other action the dummy waits
  // until it stands again.
  const auto guard = [&] {
    const int facing = assets::ActionOf(assets::kKindGuard, dummy.IsLeft() != FALSE);
    if (kind == assets::kKindGuard && dummy.GetActionIndex() != facing) {
      // The guard of the other side, after a cross-over: turned round.
      release(PlayerAction::Guard);
      press(PlayerAction::Guard);
    } else if (kind == assets::kKindStand) {
      press(PlayerAction::Guard);
    }
  };
  switch (m_dummy) {
    case DummyMode::Stand: break;
    case DummyMode::GuardAll: guard(); break;
    case DummyMode::GuardAfterHit:
      // AfterStep sets the flag on an unguarded blow and clears it after 29 quiet ticks (2035 /
      // 70, rounded down), when the guard is let go.
      if (m_struckSinceGuard) guard();
      else if (kind == assets::kKindGuard) release(PlayerAction::Guard);
      break;
    case DummyMode::Jump:
      if (kind == assets::kKindStand) {
        press(PlayerAction::Jump);
        release(PlayerAction::Jump);
      }
      break;
    case DummyMode::Computer: ComputerInput(fight, out); break;
    case DummyMode::Playback:
      if (m_take.empty()) break;
      // A take of 142 entries plays 0 to 141, then wraps. It may have ended with a key down, hence
      // the release before each pass.
      if (m_playbackTick <= 0 || m_playbackTick >= static_cast<int>(m_take.size())) {
        // Each pass starts from nothing held.
        m_playbackTick = 0;
        ReleaseHeld(2, out);
      }
      for (const FightEvent& e : m_take[static_cast<size_t>(m_playbackTick)].events) Emit(out, e);
      ++m_playbackTick;
      break;
  }
}

void Session::ComputerInput(const Fight& fight, FightInput* out) {
  // The computer's requests of this tick for player 2, at the chosen level.
  FightInput asks;
  // Emit counts only presses and releases as held, so an ask leaves nothing for ReleaseHeld to let
  // go of.
  ComputerMoves(fight, 2, m_computerLevel, &m_expertMemory, m_computerDraws, &asks);
  for (const FightEvent& e : asks.events) Emit(out, e);
}

void Session::LogTick(int player, const FightInput& input) {
  std::uint16_t& held = m_logHeld[Index(player)];
  // `held` lasts from tick to tick, while `shown` is this tick's display: a key pressed and
  // released within one tick leaves `held` but still shows.
  std::uint16_t shown = held;
  bool fresh = false;
  for (const FightEvent& e : input.events) {
    if (e.player != player) continue;
    switch (e.kind) {
      case FightEventKind::Press:
      case FightEventKind::Release: {
        if (e.value >= kPlayerActionCount) break;
        const std::uint16_t bit = Bit(static_cast<PlayerAction>(e.value));
        if (e.kind == FightEventKind::Release) {
          held &= static_cast<std::uint16_t>(~bit);
        } else {
          // A held key's repeats are presses again, not new inputs.
          if ((held & bit) == 0) fresh = true;
          held |= bit;
          shown |= bit;
        }
        break;
      }
      case FightEventKind::Ask:
        // An ask has no release, so it goes into `shown` alone and would not stick in `held`.
        if (const auto a = AskedAction(e.value)) {
          shown |= Bit(*a);
          fresh = true;
        }
        break;
      case FightEventKind::Steer: {
        // A steer replaces both walking bits at once: 1 is left, 2 is right, 0 neither. Other held
        // actions stay as they are.
        const std::uint16_t walk = Bit(PlayerAction::MoveLeft) | Bit(PlayerAction::MoveRight);
        held = static_cast<std::uint16_t>((held & ~walk) | ((e.value & 1) ? Bit(PlayerAction::MoveLeft) : 0) |
                                          ((e.value & 2) ? Bit(PlayerAction::MoveRight) : 0));
        shown = static_cast<std::uint16_t>((shown & ~walk) | (held & walk));
        break;
      }
      default: break;
    }
  }
  std::deque<InputEntry>& log = m_log[Index(player)];
  // Three ticks with the same mask make one entry of 3 ticks; a fresh press starts a new entry
  // even if the mask is equal.
  if (!fresh && !log.empty() && log.back().held == shown) {
    ++log.back().ticks;
  } else {
    log.push_back(InputEntry{shown, 1});
    if (static_cast<int>(log.size()) > kInputLogLength) log.pop_front();
  }
}

bool Session::AfterStep(const Fight& fight) {
  bool anyStruck = false;
  for (int p = 1; p <= 2; ++p) {
    const size_t i = Index(p);
    const CMyRole& role = fight.Role(p);
    // A blow is recognised by lost health alone, so one that takes none counts for nothing here.
    const int lost = m_hpBefore[i] - role.GetHp();
    const bool struck = lost > 0;
    const bool guarded = struck && Kind(role) == assets::kKindGuard;
    anyStruck = anyStruck || struck;
    Combo& combo = m_combo[i];
    if (struck && !guarded) {
      // An ended combo keeps its figures until the next unguarded blow replaces it. Blows of 8 and
      // 6 in one combo give 2 hits and 14 damage.
      if (!combo.running) combo = Combo{0, 0, true};
      ++combo.hits;
      combo.damage += lost;
      if (p == 2) m_struckSinceGuard = true;
    } else if (combo.running && (guarded || (m_couldAct[i] && !struck))) {
      // It had a tick of its own, or guarded: the combo is over.
      combo.running = false;
    }
    // An attack begun this tick.
    const int kind = Kind(role);
    // The change of kind marks the beginning, so later ticks of the same attack do not count
    // again.
    if (kind >= assets::kKindAttack1 && kind != m_kindBefore[i]) {
      const int me = fight.Pick(p);
      const int other = fight.Pick(3 - p);
      if (me >= 0 && other >= 0) {
        m_lastAttack = LastAttack{p, Frames(me, other)[static_cast<size_t>(kind - assets::kKindAttack1)]};
      }
    }
  }
  if (anyStruck || m_combo[0].running || m_combo[1].running) {
    m_quietTicks = 0;
    return false;
  }
  // The first 28 quiet ticks return here. From the 29th on the result stays true each tick until
  // both are at full health, provided refill is on and the fight is running.
  if (++m_quietTicks < kRefillTicks) return false;
  m_struckSinceGuard = false;
  return m_refill && fight.On() && (fight.Role(1).GetHp() < 100 || fight.Role(2).GetHp() < 100);
}

void Session::Refill(Fight* fight) {
  for (int p = 1; p <= 2; ++p) fight->MutableRole(p).SetHp(100);
}

const std::array<AttackFrames, 6>& Session::Frames(int attacker, int defender) {
  // Filled on first use, which measures all six attacks at once. The reference holds until Start
  // empties the tables for another rule set.
  auto& slot = m_frames[static_cast<size_t>(attacker == 1 ? 1 : 0)][static_cast<size_t>(defender == 1 ? 1 : 0)];
  if (!slot) slot = MeasureAttacks(attacker, defender, MeasureOptions{m_framesGame, false});
  return *slot;
}

void Session::CycleDummy() {
  if (m_recording) ToggleRecording();
  m_dummy = static_cast<DummyMode>((static_cast<int>(m_dummy) + 1) % kDummyModeCount);
  m_playbackTick = 0;
  m_struckSinceGuard = false;
  m_letGo[1] = true;
}

// BeforeStep calls this too, when the take is full. Ending leaves m_dummy alone, so the dummy goes
// back to its mode; starting discards the previous take.
void Session::ToggleRecording() {
  if (m_recording) {
    m_recording = false;
    m_letGo[1] = true;
    return;
  }
  m_take.clear();
  m_recording = true;
  m_playbackTick = 0;
  // The dummy starts the take from nothing held, and so does player 1's
  // fighter when its keys now drive the dummy.
  m_letGo[1] = true;
  if (m_recordingPlayer == 1) m_letGo[0] = true;
}

void Session::TogglePlayback() {
  if (m_recording) ToggleRecording();
  // Stopping goes to Stand, not to the mode before playback. With an empty take the dummy gets no
  // input.
  m_dummy = m_dummy == DummyMode::Playback ? DummyMode::Stand : DummyMode::Playback;
  m_playbackTick = 0;
  m_letGo[1] = true;
}

void Session::SwitchRecordingPlayer() {
  // BeforeStep reads the source player on every tick, so a switch during a take would mix two
  // players' keys in it.
  if (m_recording) ToggleRecording();
  m_recordingPlayer = m_recordingPlayer == 2 ? 1 : 2;
}

void Session::ToggleSavedPositions(const Fight& fight) {
  if (m_saved) m_saved.reset();
  else m_saved = fight.Save();
}

void Session::ResetPositions(Fight* fight) {
  // Works on a copy, so putting in the current scene does not alter the saved state.
  FightState state = m_saved ? *m_saved : m_start;
  // The scene stays the one chosen last.
  state.stage.scene = fight->Stage().scene;
  fight->Restore(state);
  // Nothing is held in the restored fight: the keys' and the dummy's next
  // presses start afresh.
  m_held = {};
  m_logHeld = {};
  m_playbackTick = 0;
  m_quietTicks = 0;
  // The expert dummy keeps what it learned, not what it saw before the reset.
  for (ExpertSight& s : m_expertMemory.seen) s = ExpertSight{};
  m_expertMemory.learned = 0;
  m_expertMemory.lastStart = 0;
  m_struckSinceGuard = false;
  // Only the running flag is cleared: the figures stay readable, and the next blow starts a combo
  // from zero.
  for (Combo& c : m_combo) c.running = false;
}

}  // namespace training
