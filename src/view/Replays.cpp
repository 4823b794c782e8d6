// Recording every fight, and playing a recorded one back in the window.
#include <chrono>
#include <cstdio>

#include "i18n/Tr.h"
#include "settings/Settings.h"
#include "training/Training.h"
#include "view/ReplayDesk.h"
#include "view/VantrokView.h"

namespace {

// Keeps a fight as its start state, its inputs by tick and regular hashes, and runs such a
// recording again in place of live play. BeginRecording opens the recording, RecordFightInput and
// NoteFightTick add to it, and FightOver closes it and hands it to the sink or the replay folder.
// For playback, LoadPlayback reads a file on another thread, PollLoadingPlayback passes the result
// to StartPlayback, and PlaybackTimerTick then steps the fight until FinishPlayback or
// StopPlayback. Both sides share m_replays; while its playback is set, BeginRecording opens no
// recording.
constexpr UINT kHitBoxKey = VK_F1 + 1;  // F2

// A std::string, so that callers can join pieces with +.
std::string Text(const char* source) { return i18n::Tr(source); }

}  // namespace

void CVantrokView::SetReplayRecording(bool on) {
  m_replays->recordingOn = on;
  // Switching off drops the fight being recorded without storing it; switching on takes effect at
  // the next BeginRecording.
  if (!on) m_replays->recording.reset();
}

void CVantrokView::SetReplaySink(std::function<void(const replay::Replay&)> sink) {
  m_replays->sink = std::move(sink);
}

bool CVantrokView::IsPlayingBack() const { return m_replays->playback.has_value(); }

void CVantrokView::RecordFightInput(const FightInput& input) {
  ReplayDesk& d = *m_replays;
  if (!d.recording || !m_fight.On()) return;
  // All events of one input carry the fight's tick at the time of this call, so calling it on the
  // other side of a fight step would shift them.
  const int tick = m_fight.Tick();
  for (const FightEvent& e : input.events) {
    switch (e.kind) {
      case FightEventKind::Press:
      case FightEventKind::Release:
        // An action no file can hold (only a faulty caller makes one) ends
        // the recording: a replay without it would not be this fight.
        if (e.value >= kPlayerActionCount) {
          d.recording.reset();
          return;
        }
        d.recording->events.push_back(replay::Event{
            tick, e.kind == FightEventKind::Press ? replay::EventKind::ActionDown : replay::EventKind::ActionUp,
            e.player, e.value});
        break;
      case FightEventKind::Escape:
        d.recording->events.push_back(replay::Event{tick, replay::EventKind::Escape, 0, 0});
        return;  // the fight is over: nothing after it is this fight's
      case FightEventKind::Restart:
        d.recording->events.push_back(replay::Event{tick, replay::EventKind::Restart, 0, 0});
        return;
      case FightEventKind::Scene:
        // The scene number goes in the field that holds the player for presses and releases.
        d.recording->events.push_back(replay::Event{tick, replay::EventKind::Scene, e.value, 0});
        break;
      case FightEventKind::Paint:
        d.recording->events.push_back(replay::Event{tick, replay::EventKind::Paint, 0, 0});
        break;
      case FightEventKind::Ask:
      case FightEventKind::Steer:
        break;  // the computer's requests are made again in a playback
    }
  }
}

void CVantrokView::NoteFightTick() {
  ReplayDesk& d = *m_replays;
  // Comparing with the last mark alone is enough as long as ticks only rise within a recording.
  const int tick = m_fight.Tick();
  // Once a tick, however often it is looked at.
  if (d.recording && m_fight.On() && tick % replay::kHashEvery == 0 &&
      (d.recording->hashes.empty() || d.recording->hashes.back().tick != tick)) {
    d.recording->hashes.push_back(replay::HashMark{tick, m_fight.Hash()});
  }
}

namespace {

replay::EndReason ReasonOf(FightEnd end) {
  switch (end) {
    case FightEnd::Knockout: return replay::EndReason::Knockout;
    case FightEnd::Escape: return replay::EndReason::Escape;
    case FightEnd::Restart: return replay::EndReason::Restart;
    case FightEnd::TimeUp: return replay::EndReason::TimeUp;
    // An end without a reason is stored as Unfinished, the value ReplayDesk also starts with.
    case FightEnd::None: break;
  }
  return replay::EndReason::Unfinished;
}

}  // namespace

// Reached from live fights and from PlaybackStep. In a playback there is no recording, so only the
// state change and the over fields take effect.
void CVantrokView::FightOver(const FightOutcome& outcome) {
  // A knock-out or Esc leaves the fight on screen under the game-over overlay.
  if ((outcome.end == FightEnd::Knockout || outcome.end == FightEnd::Escape ||
       outcome.end == FightEnd::TimeUp) &&
      m_gameState == kStateFight) {
    m_gameState = kStateGameOver;
  }
  ReplayDesk& d = *m_replays;
  d.over = true;
  d.overTick = outcome.tick;
  d.overReason = ReasonOf(outcome.end);
  d.overHash = outcome.hash;
  if (!d.recording) return;
  // Moved out and cleared before the sink or the store runs, so the view no longer holds a
  // recording if either leads back into it.
  replay::Replay finished = std::move(*d.recording);
  d.recording.reset();
  finished.endTick = d.overTick;
  finished.endReason = d.overReason;
  finished.endHash = d.overHash;
  if (d.sink) {
    d.sink(finished);
    return;
  }
  std::string error;
  // Training pieces are kept apart, so that practice never pushes out fights.
  if (!replay::Store(finished, replay::Folder(), &error,
                     m_training ? replay::Kind::Training : replay::Kind::Fight)) {
    // No box is opened here; TellFileNotices shows waiting notices once no fight is running.
    settings::Tell(settings::Notice::ReplayNotSaved, "vantrok: the fight's replay was not saved: " + error);
  }
}

// Called when a fight is set up: a new recording starts.
void CVantrokView::BeginRecording() {
  ReplayDesk& d = *m_replays;
  // Cleared before the early returns, so the last fight's end does not linger even when this one
  // goes unrecorded.
  d.over = false;
  d.recording.reset();
  if (!d.recordingOn || d.playback) return;
  if (m_training && !TrainingRecordable()) return;
  replay::Replay r;
  // The fight must already be set up: the seed and the saved state are taken as they stand now.
  r.seed = m_fight.Seed();
  r.start = m_fight.Save();
  // Copied out of the saved state, so that the replay's own fields agree with what a playback
  // restores.
  r.mode = r.start.mode;
  r.fighter1 = r.start.name1;
  r.fighter2 = r.start.name2;
  r.scene = r.start.stage.scene;
  // Only fights between the game's own fighters can be played back.
  std::string why;
  // The reason in `why` is not passed on: a fight that fails the check simply goes unrecorded.
  if (r.fighter1 < 0 || r.fighter2 < 0 || !CheckFightState(r.start, &why)) return;
  d.recording = std::move(r);
}

void CVantrokView::StartPlayback(replay::Replay replay) {
  ReplayDesk& d = *m_replays;
  // A fight under way when a playback begins is kept as it stood.
  if (d.recording && m_gameState == kStateFight) LeaveFight(FightInput{});
  d.recording.reset();
  m_training.reset();
  d.playback = std::move(replay);
  d.cursor = replay::Cursor{};
  d.speed = 1;
  d.paused = false;
  d.stepOnce = false;
  d.over = false;
  d.outcome = ReplayDesk::Outcome::None;
  // -1 stands for no mismatch, since 0 could be a real tick.
  d.mismatchTick = -1;
  // std::mutex cannot be locked twice by one thread, so a call that takes m_drawLock itself must
  // stay outside this scope.
  std::lock_guard<std::mutex> lock(m_drawLock);
  m_paused = false;
  // Input still waiting from before must not reach the recorded fight.
  m_pending.Clear();
  // The recording's fight from its start state alone (its rules and computer
  // levels too), nothing of the last fight.
  m_fight.Begin(FightSetup{});
  m_fight.Restore(d.playback->start);
  m_portraitsRead = false;
  m_gameState = kStateFight;
  // As after the menus: text over the stage without a box behind it. The
  // first frame shows at the next tick.
  m_memDC.SetBkMode(TRANSPARENT);
}

namespace {

// What a player reads when a replay cannot be played.
const char* ProblemText(replay::Problem problem) {
  // Gives the source text; the caller passes it through i18n::Tr.
  switch (problem) {
    case replay::Problem::Missing: return "找不到这个录像文件。";
    case replay::Problem::Unreadable: return "无法读取这个录像文件。";
    case replay::Problem::TooLarge: return "这个文件太大，不是录像文件。";
    case replay::Problem::NotAReplay: return "这不是 Vantrok 的录像文件。";
    case replay::Problem::NewerVersion: return "这个录像来自更新版本的 Vantrok，无法播放。";
    case replay::Problem::CutShort: return "录像文件不完整，无法播放。";
    case replay::Problem::Damaged: return "录像文件已损坏，无法播放。";
    case replay::Problem::None: break;
  }
  return "无法播放这个录像文件。";
}

// The default loader. It runs on the reading thread and touches nothing but its own result.
ReplayDesk::Loaded LoadFile(const std::string& path) {
  ReplayDesk::Loaded out;
  out.ok = replay::Load(path, &out.replay, &out.error, &out.problem);
  return out;
}

bool Ready(const std::future<ReplayDesk::Loaded>& f) {
  // A wait of zero only asks, so the window's thread never blocks here. The future must be valid.
  return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

void CVantrokView::LoadPlayback(const std::string& path) {
  ReplayDesk& d = *m_replays;
  // A second load gives up the first one, so at most one result is waited for.
  CancelLoadingPlayback();
  // Copied, and captured by value with the path, so the reading thread does not touch ReplayDesk.
  std::function<ReplayDesk::Loaded(const std::string&)> loader = d.loader ? d.loader : LoadFile;
  d.loadingPath = path;
  d.loadingTicks = 0;
  // The async policy is needed: a deferred task would never report ready, and the loading would
  // never end.
  d.loading = std::async(std::launch::async, [loader, path] { return loader(path); });
}

bool CVantrokView::LoadingPlayback() const { return m_replays->loading.valid(); }

void CVantrokView::CancelLoadingPlayback() {
  ReplayDesk& d = *m_replays;
  // Set aside rather than destroyed, because destroying a future from std::async waits for its
  // task and would freeze the window until the read ended. The move also leaves `loading` invalid,
  // which is what LoadingPlayback tests.
  if (d.loading.valid()) d.abandoned.push_back(std::move(d.loading));
}

void CVantrokView::PollLoadingPlayback() {
  ReplayDesk& d = *m_replays;
  // Only finished reads are dropped, so their destructors have nothing to wait for.
  std::erase_if(d.abandoned, [](const std::future<ReplayDesk::Loaded>& f) { return Ready(f); });
  if (!d.loading.valid()) return;
  ++d.loadingTicks;
  if (!Ready(d.loading)) return;
  // get() leaves `loading` invalid, so a timer tick that comes while the box below is open finds
  // nothing to load.
  ReplayDesk::Loaded loaded = d.loading.get();
  if (!loaded.ok) {
    // The detailed error goes to stderr; the player gets the plainer sentence for the kind of
    // problem.
    std::fprintf(stderr, "vantrok: cannot play %s: %s\n", d.loadingPath.c_str(), loaded.error.c_str());
    m_window->MessageBox(i18n::Tr(ProblemText(loaded.problem)));
    return;
  }
  StartPlayback(std::move(loaded.replay));
}

void CVantrokView::DrawLoadingPlayback() {
  const ReplayDesk& d = *m_replays;
  if (!d.loading.valid()) return;
  CDC* window = m_window->GetDC();
  CBrush black;
  black.CreateSolidBrush(RGB(0, 0, 0));
  CBrush* previousBrush = m_memDC.SelectObject(&black);
  m_memDC.Rectangle(0, kPlayHeight - 30, kPlayWidth, kPlayHeight);
  CFont font;
  font.CreateFont(18, 0, 0, 0, FW_MEDIUM, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
  CFont* previousFont = m_memDC.SelectObject(&font);
  m_memDC.SetBkMode(TRANSPARENT);
  m_memDC.SetTextColor(RGB(255, 255, 0));
  // The dots move on, so that a long read is seen to go on.
  const std::string dots(static_cast<std::size_t>(1 + (d.loadingTicks / 4) % 3), '.');
  // Ticks 0 to 3 show one dot, 4 to 7 two, 8 to 11 three, and tick 12 one again.
  m_memDC.TextOut(10, kPlayHeight - 26, Text("正在读取录像") + dots + "  " + Text("Esc 取消"));
  window->BitBlt(0, 0, kPlayWidth, kPlayHeight, &m_memDC, 0, 0, SRCCOPY);
  // The old font and brush go back first: an object still selected into a device context must not
  // be deleted.
  m_memDC.SelectObject(previousFont);
  m_memDC.SelectObject(previousBrush);
  font.DeleteObject();
  black.DeleteObject();
  m_window->ReleaseDC(window);
}

void CVantrokView::TellFileNotices() {
  // Returns before taking the notices, so they wait for a later call instead of covering a fight
  // or the game-over box.
  if (m_gameState == kStateFight || m_gameOverBoxOpen) return;
  for (const settings::Notice notice : settings::TakeWindowNotices()) {
    m_window->MessageBox(Text(notice == settings::Notice::SettingsNotSaved
                                  ? "设置无法保存（文件夹只读、磁盘已满或不是普通文件），这次的改动不会保留。"
                                  : "录像无法保存（磁盘已满或文件夹不能写入）。"));
  }
}

void CVantrokView::StopPlayback() {
  ReplayDesk& d = *m_replays;
  // Without this a call after the end would replace Matched or Mismatch with Stopped.
  if (!d.playback) return;
  d.playback.reset();
  // The game state is left alone; PlaybackKey moves on to the mode menu itself.
  d.outcome = ReplayDesk::Outcome::Stopped;
}

bool CVantrokView::PlaybackStep(bool draw) {
  ReplayDesk& d = *m_replays;
  const replay::StepResult r = replay::PlayStep(*d.playback, &m_fight, &d.cursor, &m_stepInput);
  // Comes before FinishPlayback, which reads the game state set here: a knock-out has already
  // become kStateGameOver and stays on screen.
  if (r.fightEnd) FightOver(r.fightEnd);
  // The lock ends with this block, so FinishPlayback can open its message box without holding it.
  if (r.ticked && draw) {
    std::lock_guard<std::mutex> lock(m_drawLock);
    PaintFight();
  }
  if (r.over) FinishPlayback(r.matched, r.tick);
  return !r.over;
}

void CVantrokView::PlaybackTimerTick() {
  ReplayDesk& d = *m_replays;
  if (!d.playback) return;
  // Put back at the end rather than set to false, so a caller's own setting survives.
  const bool quiet = m_quietFightEnd;
  m_quietFightEnd = true;
  // Paused gives no step, or one if a single step was asked for; otherwise the speed counts. At x4
  // four ticks run and only the last, i == 3, is drawn.
  int steps = d.paused ? (d.stepOnce ? 1 : 0) : d.speed;
  d.stepOnce = false;
  if (steps == 0) {
    std::lock_guard<std::mutex> lock(m_drawLock);
    PaintFight();
  }
  for (int i = 0; i < steps; ++i) {
    // Stopping here is required: FinishPlayback has emptied d.playback, which another step would
    // dereference.
    if (!PlaybackStep(/*draw=*/i == steps - 1)) break;
  }
  m_quietFightEnd = quiet;
}

void CVantrokView::FinishPlayback(bool matched, int tick) {
  ReplayDesk& d = *m_replays;
  // Emptied before any box opens, so timer ticks during the box return at once from
  // PlaybackTimerTick.
  d.playback.reset();
  d.outcome = matched ? ReplayDesk::Outcome::Matched : ReplayDesk::Outcome::Mismatch;
  d.mismatchTick = matched ? -1 : tick;
  if (matched) {
    if (d.reportOutcome) std::printf("vantrok: replay played to its end at tick %d; the fight matches the recording\n", tick);
    if (d.reportOutcome) std::fflush(stdout);
    // A fight that was cut off leaves the screen to the menu.
    if (m_gameState == kStateFight) m_gameState = kStateModeMenu;
    return;
  }
  // Told whether or not reportOutcome is set, which governs only the message for a match.
  std::fprintf(stderr, "vantrok: replay stopped: the fight differs from the recording at tick %d\n",
               tick);
  // Set before the box opens, so the differing fight is no longer the current state behind it.
  m_gameState = kStateModeMenu;
  char text[256];
  std::snprintf(text, sizeof text, i18n::Tr("录像回放停止：第 %d 帧的对战与录像不符。"), tick);
  m_window->MessageBox(text);
}

// Returns true for every key, known or not, so that none is left for the caller to handle as
// untaken.
bool CVantrokView::PlaybackKey(UINT vk) {
  ReplayDesk& d = *m_replays;
  switch (vk) {
    case VK_SPACE:
    case 'P':
      d.paused = !d.paused;
      break;
    case '1':
    case VK_NUMPAD1:
      d.speed = 1;
      // Choosing a speed also resumes a paused playback.
      d.paused = false;
      break;
    case '4':
    case VK_NUMPAD4:
      d.speed = 4;
      d.paused = false;
      break;
    case VK_RIGHT:
    case 'N':
      // Pauses as well, so the playback stands still after the one tick. PlaybackTimerTick clears
      // stepOnce, so two presses between timer ticks give a single step.
      d.paused = true;
      d.stepOnce = true;
      break;
    case kHitBoxKey:
      OnToggleHitBoxes();
      break;
    case VK_ESCAPE:
      StopPlayback();
      m_gameState = kStateModeMenu;
      // Leaves before the repaint below, as there is no playback left to show.
      return true;
    default:
      return true;
  }
  // Locked only now, after the key's work, so OnToggleHitBoxes runs without the lock held.
  std::lock_guard<std::mutex> lock(m_drawLock);
  PaintFight();
  return true;
}

void CVantrokView::DrawPlaybackStatus() {
  const ReplayDesk& d = *m_replays;
  if (!d.playback) return;
  CFont font;
  font.CreateFont(18, 0, 0, 0, FW_MEDIUM, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
  CFont* previous = m_memDC.SelectObject(&font);
  m_memDC.SetBkMode(TRANSPARENT);
  m_memDC.SetTextColor(RGB(255, 255, 0));
  std::string status = Text("录像回放");
  // While paused the speed is not shown, though it is kept for resuming.
  status += d.paused ? std::string("  ") + Text("暂停") : d.speed == 4 ? "  x4" : "  x1";
  // Drawn into the memory picture only; copying it to the window is left to the caller.
  m_memDC.TextOut(10, 2, status);
  m_memDC.TextOut(10, 21, Text("空格 暂停  1：正常速度 · 4：四倍速  方向键右 单步  Esc 退出"));
  m_memDC.SelectObject(previous);
  font.DeleteObject();
}
