#include "view/NetPlay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "graphics/AssetCatalogue.h"
#include "i18n/Tr.h"
#include "platform/Text.h"
#include "portmap/PortMapper.h"
#include "settings/Settings.h"
#include "view/ReplayDesk.h"
#include "view/VantrokView.h"

namespace {

// Cuts the text at 511 bytes. The arguments go through C varargs unchecked, so callers widen ports
// and versions with unsigned{} to match %u.
std::string FormatText(const char* format, auto... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// Takes the running hash in and gives the new one back, so the order of calls counts: both sides
// must mix the same values in the same order.
std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
  // FNV-1a over the value's bytes, low first: the same on every machine.
  for (int i = 0; i < 8; ++i) {
    h ^= (v >> (8 * i)) & 0xff;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

// --- The fight under rollback -------------------------------------------------

void NetFightGame::SaveState(int slot) {
  Slot& s = m_slots[static_cast<std::size_t>(slot)];
  s.fight = m_fight->Save();
  // The held bits and repeat counters belong to the state: with the fight alone restored, ticks
  // run again would see other presses and repeats than the first time.
  s.held = m_held;
}

void NetFightGame::LoadState(int slot) {
  const Slot& s = m_slots[static_cast<std::size_t>(slot)];
  m_fight->Restore(s.fight);
  // This takes the tick count back as well, so ticks that run again write over their own entries
  // in m_after.
  m_held = s.held;
}

// Compares each action's bit with the tick before. A press at tick 0 is applied at once, ticks 1
// to 6 just count, and from tick 7 on the press is applied again every tick until the release. It
// keeps no state of its own, so Step and AsReplay get the same presses from the same inputs.
void NetFightGame::Actions(const std::array<net::InputBits, 2>& before,
                           const std::array<net::InputBits, 2>& now,
                           std::array<std::array<std::uint8_t, kPlayerActionCount>, 2>* heldFor,
                           const std::function<void(int player, PlayerAction action, bool down)>& apply) {
  for (int p = 0; p < 2; ++p) {
    for (int a = 0; a < kPlayerActionCount; ++a) {
      const auto action = static_cast<PlayerAction>(a);
      const bool down = net::Has(now[p], action);
      const bool was = net::Has(before[p], action);
      std::uint8_t& held = (*heldFor)[p][a];
      if (down && !was) {
        held = 0;
        apply(p + 1, action, true);
      } else if (down) {
        // The count stops at 7. Left to run, the 8-bit counter would wrap to 0 on a long hold and
        // the repeats would pause.
        if (held < kRepeatAfterTicks) ++held;
        if (held >= kRepeatAfterTicks) apply(p + 1, action, true);
      } else if (was) {
        held = 0;
        apply(p + 1, action, false);
      }
    }
  }
}

void NetFightGame::Step(net::InputBits player1, net::InputBits player2) {
  const std::array<net::InputBits, 2> now = {player1, player2};
  // The input object is reused, so the last tick's presses must go before new ones are added.
  m_input.Clear();
  Actions(m_held.bits, now, &m_held.heldFor, [this](int player, PlayerAction action, bool down) {
    if (down) m_input.Press(player, action);
    else m_input.Release(player, action);
  });
  // Only now, since Actions reads m_held.bits as the inputs of the tick before.
  m_held.bits = now;
  const FightOutcome outcome = m_fight->Step(m_input);
  const Fight& f = *m_fight;
  // Stored under the tick's number before it is counted, so AfterTick(t) gives what tick t left.
  // Tick 130 takes the place of tick 2, and a tick run again replaces the entry its guess made.
  m_after[m_held.ticks % kScreenHistory] = {f.Phase(),          f.Role(1).GetX(), f.Role(2).GetX(),
                                             f.Role(1).GetHp(),  f.Role(2).GetHp(), f.Hash(),
                                             bool(outcome),      outcome.end,      outcome.tick,
                                             outcome.hash};
  ++m_held.ticks;
}

std::uint64_t NetFightGame::Hash() {
  std::uint64_t h = m_fight->Hash();
  // Two equal fights with different held inputs or repeat counts would part some ticks later, so
  // these count towards the hash too.
  h = Mix(h, m_held.ticks);
  for (int p = 0; p < 2; ++p) {
    h = Mix(h, m_held.bits[p]);
    for (std::uint8_t t : m_held.heldFor[p]) h = Mix(h, t);
  }
  return h;
}

void NetFightGame::Reset() {
  m_held = Held{};
  // No entry of the last fight may remain, or its knock-out could be read as this one's.
  m_after.fill(After{CVantrokView::kStateFight});
}

// --- The match in the window ---------------------------------------------------

NetPlay::NetPlay(CVantrokView* view, const NetPlayRequest& request, std::string gameVersion,
                 std::unique_ptr<net::ITransport> transport)
    : m_view(view),
      m_request(request),
      m_gameVersion(std::move(gameVersion)),
      m_lobby(dynamic_cast<net::LobbyTransport*>(transport.get())),
      m_resolving(dynamic_cast<net::ResolvingTransport*>(transport.get())),
      m_game(&view->m_fight),
      m_match(
          [&] {
            net::MatchConfig c;
            c.host = request.host && !request.spectate;
            c.spectator = request.spectate;
            c.gameVersion = m_gameVersion;
            c.inputDelay = request.inputDelay;
            c.tickMs = static_cast<int>(CVantrokView::kTickMs);
            // A rematch's seed, and its scene as any fight's set-up draws it.
            c.nextFight = [view] {
              const auto next = static_cast<std::uint32_t>(view->m_random.Next());
              return std::pair<std::uint64_t, int>{next, static_cast<int>(FightRandom(next).Next() % 3)};
            };
            // The host chooses the fight's seed for both sides, and with it the
            // scene, as the set-up of any fight draws it from its seed.
            const auto seed = static_cast<std::uint32_t>(view->m_random.Next());
            c.seed = seed;
            c.scene = FightRandom(seed).Next() % 3;
            // The host's rules for the match, sent with the start.
            c.rules = static_cast<int>(view->m_matchRules);
            c.game = static_cast<int>(view->m_gameRules);
            return c;
          }(),
          nullptr, &m_game, [this](const net::FightStart& f) { OnFightStart(f); },
          std::move(transport)),
      m_trace(std::getenv("VANTROK_NET_TRACE") != nullptr) {
  // A room's host lets the room's spectators through the lobby's relay.
  if (m_lobby && m_match.IsHost()) m_lobby->AcceptSpectators(true);
  if (m_match.Phase() == net::MatchPhase::Ended) {
    // The port or the address was refused before anything was sent; the
    // view shows the message at the first tick.
    m_stage = Stage::Connecting;
  }
}

NetPlay::~NetPlay() {
  m_match.Quit();
  EndPortMapping();
}

net::InputBits NetPlay::HeldInput() const {
  // Keys are kept by key code, not by action: with two keys bound to one action, letting go of one
  // leaves the action held by the other. A key without a binding adds nothing.
  net::InputBits bits = m_padHeld;
  for (UINT vk : m_keysHeld) {
    if (const auto input = m_view->m_keyBindings.Lookup(vk)) bits |= net::BitOf(input->action);
  }
  return bits;
}

void NetPlay::OnFightStart(const net::FightStart& fight) {
  m_view->m_roleName1 = assets::kFighterNames[fight.fighters[0]];
  m_view->m_roleName2 = assets::kFighterNames[fight.fighters[1]];
  m_view->m_gameMode = CVantrokView::kModeTwoPlayers;
  // Both sides begin the same fight from the host's set-up, whatever either
  // program did before.
  FightSetup setup;
  setup.seed = static_cast<std::uint32_t>(fight.seed);
  setup.mode = kModeTwoPlayers;
  setup.fighter1 = fight.fighters[0];
  setup.fighter2 = fight.fighters[1];
  setup.scene = fight.scene;
  // The host's match rules hold on both sides.
  setup.rules = static_cast<MatchRules>(fight.rules);
  setup.game = fight.game == 1 ? GameRules::Competitive : GameRules::Classic;
  setup.level = fight.level;
  m_view->BeginFight(setup);
  // Ticks here run on guesses and run again: the replay is written from the
  // confirmed ticks instead.
  m_view->Replays().recording.reset();
  m_view->m_gameState = CVantrokView::kStateFight;
  m_game.Reset();
  m_keysHeld.clear();
  m_padHeld = 0;
  m_pressedSinceTick = 0;
  m_stage = Stage::Fighting;
  m_traced = 0;
  m_overScan = 0;
  m_record = Record{};
  m_record.start = m_view->m_fight.Save();
  m_record.fight = fight;
  m_recordAfter.clear();
  m_replayKept = false;
  if (m_match.IsSpectator()) {
    std::fprintf(stderr, "vantrok: network match: watching fight %d; %s against %s, scene %d\n", fight.round + 1,
                 m_view->m_roleName1.str().c_str(), m_view->m_roleName2.str().c_str(), fight.scene + 1);
    std::fflush(stderr);
    return;
  }
  std::fprintf(stderr, "vantrok: network match: you play player %d; %s against %s, scene %d\n",
               m_match.LocalPlayer(), m_view->m_roleName1.str().c_str(), m_view->m_roleName2.str().c_str(),
               fight.scene + 1);
  // The link tests read this line.
  std::fprintf(stderr, "vantrok: network match: input delay %d ticks (round trip %d ms)\n", m_match.InputDelay(),
               m_match.Link().RoundTripMs());
  std::fflush(stderr);
}

void NetPlay::PrintEnd() {
  // Several ways out of a match lead here, and the end is to be printed once.
  if (m_endPrinted) return;
  m_endPrinted = true;
  // A room that failed ends the match before it began: the lobby's own line
  // said why.
  const bool lobbyFailed = m_lobby && m_lobby->Step() == net::LobbyStep::Failed &&
                           m_match.Reason() == net::EndReason::None;
  std::fprintf(stderr, "vantrok: network match ended: %s\n",
               lobbyFailed ? "no way to the other side" : net::EndReasonName(m_match.Reason()));
  if (!m_match.IsSpectator() && m_match.Session()) {
    // The link tests read this line.
    std::fprintf(stderr, "vantrok: network match: rolled back %llu ticks, lost %.1f%% of packets\n",
                 static_cast<unsigned long long>(m_match.Link().TotalRolledBack()),
                 m_match.Link().TotalLossPercent());
  }
  std::fflush(stderr);
}

void NetPlay::Poll(std::int64_t nowMs) {
  if (m_finished) return;
  // A message box may open further down, inside this call. While the count is above 0 Finished()
  // stays false, so the view doesn't drop this object while its own code is still running.
  ++m_depth;
  m_now = nowMs;
  m_match.Update(nowMs);
  PollPortMapping();
  // Neither FightTick nor WatchTick runs here, so however often Poll is called between timer
  // ticks, it doesn't set the fight's pace.
  AfterNetwork(nowMs);
  --m_depth;
}

void NetPlay::OnTick(std::int64_t nowMs) {
  if (m_finished) return;
  ++m_depth;
  m_now = nowMs;
  m_match.Update(nowMs);
  PollPortMapping();
  AfterNetwork(nowMs);
  if (!m_finished && (m_stage == Stage::Fighting || m_stage == Stage::GameOver)) {
    if (m_match.IsSpectator()) WatchTick(nowMs);
    else FightTick(nowMs);
  }
  if (!m_finished) {
    {
      std::lock_guard<std::mutex> lock(m_view->m_drawLock);
      m_view->AnimateScreen();  // a repaint between ticks moves nothing
    }
    Draw();
  }
  --m_depth;
}

void NetPlay::AfterNetwork(std::int64_t /*nowMs*/) {
  if (m_finished) return;
  switch (m_match.Phase()) {
    case net::MatchPhase::Connecting:
      // A host whose opponent went quiet during the picks waits again.
      if (m_stage == Stage::Picking) m_stage = Stage::Connecting;
      // Lobby: a room's host waits on unless told the room failed.
      if (m_lobby && m_lobby->Step() == net::LobbyStep::Failed) Finish(LobbyMessage(), true);
      break;
    case net::MatchPhase::Picking:
      // A spectator waits for the fight on its own screen.
      if (m_stage == Stage::Connecting && !m_match.IsSpectator()) {
        m_stage = Stage::Picking;
        m_view->m_gameMode = CVantrokView::kModeTwoPlayers;
        m_view->m_gameState = m_match.IsHost() ? CVantrokView::kStatePick1 : CVantrokView::kStatePick2;
        if (m_request.fighter) Pick(*m_request.fighter);  // chosen ahead (--fighter)
      }
      break;
    case net::MatchPhase::Running: break;  // the start set the fight up
    case net::MatchPhase::Ended: {
      const net::EndReason reason = m_match.Reason();
      // A spectator still catching up when the match ends runs the rest of
      // what it has first (its ticks go on).
      if (m_match.IsSpectator() && SpectatorBehind() &&
          (reason == net::EndReason::OtherLeft || reason == net::EndReason::DroppedSlow)) {
        break;
      }
      if (reason == net::EndReason::Quit) {
        Finish("", true);
      } else if (reason == net::EndReason::OtherLeft && m_view->m_gameState == CVantrokView::kStateGameOver) {
        // The fight had ended: the game-over screen stays, as after any fight.
        const bool boxShown = m_stage == Stage::GameOver;
        PrintEnd();
        KeepReplay();
        m_finished = true;
        m_stage = Stage::Done;
        if (!boxShown) GameOverBox();
      } else {
        Finish(EndMessage(), true);
      }
      break;
    }
  }
}

bool NetPlay::SpectatorBehind() const {
  return (m_stage == Stage::Fighting || m_stage == Stage::GameOver) &&
         m_record.inputs.size() < m_match.WatchAvailable();
}

// A spectator runs the confirmed inputs the host sent: all but the last few
// at once while it is behind (nothing is drawn in between), then one a tick;
// once the match is over, all it has.
void NetPlay::WatchTick(std::int64_t /*nowMs*/) {
  const std::uint32_t available = m_match.WatchAvailable();
  auto played = static_cast<std::uint32_t>(m_record.inputs.size());
  std::uint32_t run = available > played ? 1 : 0;
  if (m_match.Phase() == net::MatchPhase::Ended) {
    run = std::min<std::uint32_t>(available - played, kCatchUpPerTick);
  } else if (available - played > static_cast<std::uint32_t>(kCatchUpBehind)) {
    run = std::min<std::uint32_t>(available - played - 2, kCatchUpPerTick);
  }
  for (std::uint32_t i = 0; i < run; ++i, ++played) {
    const std::array<net::InputBits, 2>& in = m_match.WatchInput(played);
    m_game.Step(in[0], in[1]);
    m_record.inputs.push_back(in);
    m_record.hashes.push_back(m_game.AfterTick(played).fightHash);
    m_recordAfter.push_back(m_game.AfterTick(played));
  }
  m_view->m_gameState =
      m_view->m_fight.Phase() == kPhaseOver ? CVantrokView::kStateGameOver : CVantrokView::kStateFight;
  if (m_stage == Stage::Fighting) NoticeKnockOut();
  // The players went on to a rematch: once this fight is all run, the next.
  if (played == m_match.WatchAvailable() && m_match.WatchNextReady()) {
    KeepReplay();
    m_match.WatchNextFight();
  }
}

void NetPlay::FightTick(std::int64_t nowMs) {
  // A key pressed and let go between two ticks is no longer held here; the bits gathered since the
  // last tick make it count for one tick.
  const net::InputBits bits = HeldInput() | m_pressedSinceTick;
  m_pressedSinceTick = 0;
  m_match.Tick(nowMs, bits);
  // The screen follows the fight as it now stands (a guess until confirmed).
  if (m_stage == Stage::Fighting || m_stage == Stage::GameOver) {
    m_view->m_gameState =
        m_view->m_fight.Phase() == kPhaseOver ? CVantrokView::kStateGameOver : CVantrokView::kStateFight;
  }
  // The tick itself may end the match. Ticks confirmed by then but not yet recorded are picked up
  // by KeepReplay on the way out.
  if (m_match.Phase() == net::MatchPhase::Ended) {
    AfterNetwork(nowMs);
    return;
  }
  const net::RollbackSession* session = m_match.Session();
  // Once the knock-out is noticed the stage is GameOver, and nothing after it is recorded or
  // traced from here.
  if (m_stage != Stage::Fighting || !session) return;
  RecordConfirmed();
  const std::uint32_t confirmed = session->ConfirmedCount();
  for (; m_trace && m_traced < confirmed; ++m_traced) {
    // Prints confirmed ticks 0, 14, 28 and so on; m_traced still moves over those between, so none
    // is printed twice.
    if (m_traced % 14 != 0) continue;
    const NetFightGame::After& a = m_game.AfterTick(m_traced);
    std::fprintf(stderr, "net: tick %u x1=%d x2=%d hp1=%d hp2=%d hash=%016llx\n", m_traced, a.x1, a.x2, a.hp1,
                 a.hp2, static_cast<unsigned long long>(session->HashAfter(m_traced)));
  }
  NoticeKnockOut();
}

void NetPlay::NoticeKnockOut() {
  // The knock-out among the ticks confirmed since the last look: however
  // many ticks one batch confirms, both sides name the same one.
  const NetFightGame::After* end = nullptr;
  // m_overScan keeps its place between calls, so a recorded tick is looked at once per fight.
  for (; m_overScan < m_recordAfter.size() && !end; ++m_overScan) {
    if (m_recordAfter[m_overScan].over) end = &m_recordAfter[m_overScan];
  }
  if (!end) return;
  // The end of the fight is certain now, on both sides: the box of any fight.
  m_overTick = static_cast<std::uint32_t>(end->overTick);
  // Changed before the box opens: a tick that comes in meanwhile must not look for the knock-out
  // again, and AfterNetwork tells from the stage that the end was handled.
  m_stage = Stage::GameOver;
  KeepReplay();
  std::fprintf(stderr, "vantrok: network match: game over at tick %u, health %d : %d, hash %016llx\n", m_overTick,
               end->hp1, end->hp2, static_cast<unsigned long long>(end->overHash));
  // How the link treated this side: what ran again, what waited.
  if (const net::RollbackSession* session = m_match.Session()) {
  const net::RollbackStats& st = session->Stats();
  std::fprintf(stderr,
               "vantrok: network match: %llu rollbacks, %llu ticks run again, deepest %d, %llu ticks waited, "
               "%llu slowed\n",
               static_cast<unsigned long long>(st.rollbacks), static_cast<unsigned long long>(st.resimulated),
               st.deepestRollback, static_cast<unsigned long long>(st.waited),
               static_cast<unsigned long long>(st.slowed));
  }
  std::fflush(stderr);
  if (m_match.IsSpectator()) return;  // a spectator's screen has no box
  // The box holds this call until it is closed, so the last picture and the rematch line are
  // painted first.
  Draw();
  GameOverBox();
}

void NetPlay::RecordConfirmed() {
  const net::RollbackSession* session = m_match.Session();
  if (!session) return;
  // Goes on from the number of ticks already recorded, so a call with nothing newly confirmed adds
  // nothing. It must run before a confirmed tick drops out of the 128 that AfterTick can reach.
  // The three lists grow together and share the tick as their index.
  for (auto t = static_cast<std::uint32_t>(m_record.inputs.size()); t < session->ConfirmedCount(); ++t) {
    m_record.inputs.push_back({session->PlayerInput(1, t), session->PlayerInput(2, t)});
    m_record.hashes.push_back(m_game.AfterTick(t).fightHash);
    m_recordAfter.push_back(m_game.AfterTick(t));
  }
}

std::optional<replay::Replay> NetPlay::AsReplay() const {
  if (m_record.inputs.empty()) return std::nullopt;
  replay::Replay r;
  r.seed = static_cast<std::uint32_t>(m_record.fight.seed);
  r.start = m_record.start;
  r.mode = r.start.mode;
  r.fighter1 = r.start.name1;
  r.fighter2 = r.start.name2;
  r.scene = r.start.stage.scene;
  // The events and hash marks the window's own recording would have made of
  // these ticks: actions only while the fight is on, each with the ticks run
  // before it; a hash after every 60th tick of the fight.
  std::array<net::InputBits, 2> before{};
  // Both start at zero, as NetFightGame::Reset leaves them, so Actions gives the presses the fight
  // itself got.
  std::array<std::array<std::uint8_t, kPlayerActionCount>, 2> heldFor{};
  int screen = r.start.screen;
  const int first = r.start.tick;
  for (std::size_t t = 0; t < m_record.inputs.size(); ++t) {
    const int tick = first + static_cast<int>(t);
    NetFightGame::Actions(before, m_record.inputs[t], &heldFor, [&](int player, PlayerAction action, bool down) {
      // This is the screen the tick before left. Outside the fight the event is dropped, but
      // Actions still runs, so its hold counts stay right.
      if (screen != CVantrokView::kStateFight) return;
      r.events.push_back({tick, down ? replay::EventKind::ActionDown : replay::EventKind::ActionUp, player,
                          static_cast<int>(action)});
    });
    before = m_record.inputs[t];
    const NetFightGame::After& after = m_recordAfter[t];
    // Ticks recorded after the knock-out are left out, and the end comes from the fight's own
    // outcome.
    if (after.over) {
      r.endTick = after.overTick;
      r.endReason = after.overHow == FightEnd::TimeUp ? replay::EndReason::TimeUp : replay::EndReason::Knockout;
      r.endHash = after.overHash;
      return r;
    }
    screen = after.screen;
    // With a mark every 60 ticks and a start at tick 0, the hash after tick 59 is stored as mark
    // 60.
    if (screen == CVantrokView::kStateFight && (tick + 1) % replay::kHashEvery == 0) {
      r.hashes.push_back({tick + 1, after.fightHash});
    }
  }
  r.endTick = first + static_cast<int>(m_record.inputs.size());
  r.endReason = replay::EndReason::Unfinished;
  // There is a last entry: the inputs aren't empty, and this list is as long as theirs.
  r.endHash = m_recordAfter.back().fightHash;
  return r;
}

void NetPlay::KeepReplay() {
  if (m_replayKept) return;
  ReplayDesk& desk = m_view->Replays();
  if (!desk.recordingOn) return;
  RecordConfirmed();
  const std::optional<replay::Replay> r = AsReplay();
  if (!r) return;
  m_replayKept = true;
  if (desk.sink) {
    desk.sink(*r);
    return;
  }
  std::string error;
  if (const auto file = replay::Store(*r, replay::Folder(), &error)) {
    std::fprintf(stderr, "vantrok: network match recorded in %s\n", file->string().c_str());
  } else {
    settings::Tell(settings::Notice::ReplayNotSaved, "vantrok: the network match's replay was not saved: " + error);
  }
}

// The box of any fight's end; a pad's choice waits for it to close, as
// after any fight.
void NetPlay::GameOverBox() {
  m_view->m_gameOverBoxOpen = true;
  m_view->GetWindow()->MessageBox(i18n::Tr("Game Over!!!"));
  m_view->m_gameOverBoxOpen = false;
}

void NetPlay::Repaint() {
  if (m_finished) return;
  Draw();
}

void NetPlay::Draw() {
  std::lock_guard<std::mutex> lock(m_view->m_drawLock);
  switch (m_stage) {
    case Stage::Connecting:
      if (m_lobby && !(m_match.IsSpectator() && m_match.Phase() == net::MatchPhase::Picking)) {
        DrawLobby();
      } else if (m_match.IsSpectator() && m_match.Phase() == net::MatchPhase::Picking) {
        DrawLines(i18n::Tr("等待比赛开始…"), i18n::Tr("按 Esc 取消"), false);
      } else if (m_match.IsHost() && (m_portMapping || m_portMapOff)) {
        DrawHostWaiting();
      } else if (m_match.IsHost()) {
        DrawLines(FormatText(i18n::Tr("等待对方加入（端口 %u）…"), unsigned{m_request.port}),
                  i18n::Tr("按 Esc 取消"), false);
      } else if (m_resolving && m_resolving->LookingUp()) {
        DrawLines(FormatText(i18n::Tr("正在查找 %s 的地址…"), m_request.address.c_str()), i18n::Tr("按 Esc 取消"),
                  false);
      } else {
        DrawLines(FormatText(i18n::Tr("正在连接 %s:%u…"), m_request.address.c_str(), unsigned{m_request.port}),
                  i18n::Tr("按 Esc 取消"), false);
      }
      break;
    case Stage::Picking:
      m_view->DrawFighterPick(m_view->m_mousePoint);
      if (m_match.Waiting()) DrawLines(i18n::Tr("等待对方…"), "", true);
      else if (m_match.LocalPick()) DrawLines(i18n::Tr("等待对方选择角色…"), "", true);
      break;
    case Stage::Fighting:
    case Stage::GameOver:
      m_view->PaintFight();
      if (m_match.Waiting()) {
        DrawLines(i18n::Tr("等待对方…"), "", true);
      } else if (m_stage == Stage::GameOver && !m_match.IsSpectator()) {
        // The rematch: what this side can do, and what the other asked.
        const char* line = m_match.LocalWantsRematch()    ? i18n::Tr("已请求再来一局，等待对方…")
                           : m_match.RemoteWantsRematch() ? i18n::Tr("对方想再来一局：按 Enter 接受，按 Esc 离开")
                                                          : i18n::Tr("按 Enter 再来一局，按 Esc 离开");
        DrawLines(line, "", true);
      }
      if (m_match.IsSpectator()) DrawNote(i18n::Tr("观战中"), 8, RGB(255, 255, 0));
      if (m_overlay) DrawOverlay();
      if (m_match.IsSpectator() || m_overlay) Present();
      break;
    case Stage::Leaving:
    case Stage::Done: break;
  }
}

// Lines of text across the middle: on black for a screen of their own, or
// in a dark band over the picture.
void NetPlay::DrawLines(const std::string& first, const std::string& second, bool overFight) {
  CDC& dc = m_view->m_memDC;
  if (!dc.GetSurface()) return;
  CBrush black;
  black.CreateSolidBrush(RGB(0, 0, 0));
  CBrush* previousBrush = dc.SelectObject(&black);
  if (overFight) dc.Rectangle(0, 380, CVantrokView::kPlayWidth, 430);
  else dc.Rectangle(0, 0, CVantrokView::kPlayWidth, CVantrokView::kPlayHeight);
  dc.SelectObject(previousBrush);
  black.DeleteObject();

  CFont font;
  font.CreateFont(kTextHeight, 0, 0, 0, FW_MEDIUM, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
  CFont* previousFont = dc.SelectObject(&font);
  dc.SetBkMode(TRANSPARENT);
  const auto centred = [&](const std::string& text) {
    // A text wider than the play area starts at its left edge, so that its beginning can still be
    // read.
    return std::max(0, (CVantrokView::kPlayWidth - MeasureText(text, font.Spec()).cx) / 2);
  };
  dc.SetTextColor(RGB(255, 255, 0));
  dc.TextOut(centred(first), overFight ? 390 : 180, first);
  // This line's height of 240 lies outside the band of 380 to 430, so callers drawing over the
  // picture pass an empty second line.
  if (!second.empty()) {
    dc.SetTextColor(RGB(200, 200, 200));
    dc.TextOut(centred(second), 240, second);
  }
  dc.SelectObject(previousFont);
  font.DeleteObject();
  Present();
}

void NetPlay::Blank() {
  CDC& dc = m_view->m_memDC;
  CBrush black;
  black.CreateSolidBrush(RGB(0, 0, 0));
  CBrush* previousBrush = dc.SelectObject(&black);
  dc.Rectangle(0, 0, CVantrokView::kPlayWidth, CVantrokView::kPlayHeight);
  dc.SelectObject(previousBrush);
  black.DeleteObject();
  // CentredText sets no background mode and relies on this one. Neither of the two presents, so
  // the caller has to do it after the last line.
  dc.SetBkMode(TRANSPARENT);
}

void NetPlay::CentredText(const std::string& text, int height, int weight, int y, COLORREF colour) {
  if (text.empty()) return;
  CDC& dc = m_view->m_memDC;
  CFont font;
  font.CreateFont(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
  CFont* previousFont = dc.SelectObject(&font);
  dc.SetTextColor(colour);
  const int x = std::max(0, (CVantrokView::kPlayWidth - MeasureText(text, font.Spec()).cx) / 2);
  dc.TextOut(x, y, text);
  dc.SelectObject(previousFont);
  font.DeleteObject();
}

void NetPlay::Present() {
  CDC* window = m_view->GetWindow()->GetDC();
  window->BitBlt(0, 0, CVantrokView::kPlayWidth, CVantrokView::kPlayHeight, &m_view->m_memDC, 0, 0, SRCCOPY);
  // A window's DC is borrowed from the system and must be given back after each copy.
  m_view->GetWindow()->ReleaseDC(window);
}

// The order of the checks decides who gets a key: the overlay, the game-over screen, Esc, the
// lobby, then the fight's bindings. Unused keys are reported as taken too, so the view doesn't act
// on them during a match.
bool NetPlay::KeyDown(UINT vk) {
  if (m_finished) return false;
  if (vk == kOverlayKey && !m_match.IsSpectator()) {
    m_overlay = !m_overlay;
    // The setting changes in any stage, but only these two show the overlay.
    if (m_stage == Stage::Fighting || m_stage == Stage::GameOver) Draw();
    return true;
  }
  if (m_stage == Stage::GameOver && !m_match.IsSpectator()) {
    // Enter asks for another fight; Esc leaves the game-over screen and the
    // match.
    if (vk == VK_RETURN) {
      m_match.WantRematch();
      Draw();
      return true;
    }
    if (vk != VK_ESCAPE) return true;
    m_match.Quit();
    PrintEnd();
    KeepReplay();
    m_finished = true;
    m_stage = Stage::Done;
    m_view->m_gameState = CVantrokView::kStateModeMenu;
    return true;
  }
  if (vk == VK_ESCAPE) {
    Quit();
    return true;
  }
  if (m_lobby && m_stage == Stage::Connecting && LobbyKey(vk)) return true;
  if (m_stage == Stage::Fighting && m_view->m_keyBindings.Lookup(vk)) {
    // The keyboard's own repeats find the key already in the set and add nothing; repeats come
    // from the tick counts in NetFightGame.
    if (m_keysHeld.insert(vk).second) m_pressedSinceTick |= net::BitOf(m_view->m_keyBindings.Lookup(vk)->action);
  }
  return true;
}

bool NetPlay::KeyUp(UINT vk) {
  if (m_finished) return false;
  // Done in every stage, so a key let go after the knock-out doesn't stay held.
  m_keysHeld.erase(vk);
  return true;
}

void NetPlay::ActionDown(PlayerAction action) {
  if (m_stage != Stage::Fighting) return;
  m_padHeld |= net::BitOf(action);
  m_pressedSinceTick |= net::BitOf(action);
}

// Unlike ActionDown this doesn't ask for the stage, so a late release still clears the bit.
// m_pressedSinceTick keeps its own, and a short tap still reaches the next tick.
void NetPlay::ActionUp(PlayerAction action) { m_padHeld &= static_cast<net::InputBits>(~net::BitOf(action)); }

bool NetPlay::Click(CPoint point) {
  if (m_finished) return false;
  // Pick checks the stage and the fighter's range, so a click that can't pick changes nothing, yet
  // it counts as taken.
  Pick(CVantrokView::FighterAt(point));
  return true;
}

bool NetPlay::Pick(int fighter) {
  if (m_finished || m_stage != Stage::Picking || m_match.LocalPick()) return false;
  if (fighter < 0 || fighter >= net::kFighterCount) return false;
  m_match.SetLocalPick(fighter);
  return true;
}

void NetPlay::Quit() {
  if (m_finished) return;
  m_match.Quit();
  Finish("", true);
}

void NetPlay::Finish(const std::string& message, bool toModeMenu) {
  KeepReplay();
  PrintEnd();
  // The replay and the end line come first, and the flag is set before the box, so calls that
  // arrive while it is open do nothing. When AfterNetwork leads here, m_depth keeps Finished()
  // false until the box has closed.
  m_finished = true;
  m_stage = Stage::Done;
  if (!message.empty()) m_view->GetWindow()->MessageBox(message);
  if (toModeMenu) m_view->m_gameState = CVantrokView::kStateModeMenu;
}

std::string NetPlay::EndMessage() const {
  using net::EndReason;
  switch (m_match.Reason()) {
    case EndReason::None:
    case EndReason::Quit: return {};
    case EndReason::OtherLeft:
      return m_match.IsSpectator() ? i18n::Tr("比赛已结束。") : i18n::Tr("对方已离开，比赛结束。");
    case EndReason::SpectatorsFull:
      return FormatText(i18n::Tr("这场比赛已有 %d 人观战，无法再加入。"), net::kMaxSpectators);
    case EndReason::DroppedSlow: return i18n::Tr("你的连接跟不上比赛，主机已停止向你发送，观战结束。");
    case EndReason::Timeout: return i18n::Tr("10 秒没有收到对方的消息，比赛结束。");
    case EndReason::VersionMismatch:
      return FormatText(i18n::Tr("对方的游戏版本与本机不同，无法对战。\n对方：%s（协议 %u）\n本机：%s（协议 %u）"),
                    m_match.OtherVersion().c_str(), unsigned{m_match.OtherProtocol()}, m_gameVersion.c_str(),
                    unsigned{net::kProtocolVersion});
    case EndReason::Desync:
      return FormatText(i18n::Tr("双方的比赛状态在第 %u 帧不一致，比赛已停止。\n双方都保留了这场比赛的录像。"),
                    unsigned{m_match.DesyncTick()});
    case EndReason::ConnectFailed:
      if (m_lobby) return LobbyMessage();
      if (m_match.IsHost()) {
        return FormatText(i18n::Tr("无法在端口 %u 上等待对方：%s"), unsigned{m_request.port},
                      m_match.TransportError().c_str());
      }
    {
      // A name that did not resolve is told after the start.
      const std::string error =
          !m_match.TransportError().empty() ? m_match.TransportError() : m_resolving ? m_resolving->Error() : "";
      return FormatText(i18n::Tr("无法连接到 %s:%u。%s"), m_request.address.c_str(), unsigned{m_request.port},
                        error.empty() ? i18n::Tr("对方没有回应。") : error.c_str());
    }
    case EndReason::HostBusy: return i18n::Tr("对方正在和别人对战，请稍后再试。");
    case EndReason::ProtocolError: return i18n::Tr("对方的游戏发来了无法理解的消息，比赛结束。");
  }
  return {};
}
