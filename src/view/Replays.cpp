// Recording every fight, and playing a recorded one back in the window.
#include <cstdio>

#include "i18n/Tr.h"
#include "training/Training.h"
#include "view/ReplayDesk.h"
#include "view/VantrokView.h"

namespace {

constexpr UINT kHitBoxKey = VK_F1 + 1;  // F2

std::string Text(const char* source) { return i18n::Tr(source); }

}  // namespace

void CVantrokView::SetReplayRecording(bool on) {
  m_replays->recordingOn = on;
  if (!on) m_replays->recording.reset();
}

void CVantrokView::SetReplaySink(std::function<void(const replay::Replay&)> sink) {
  m_replays->sink = std::move(sink);
}

bool CVantrokView::IsPlayingBack() const { return m_replays->playback.has_value(); }

void CVantrokView::RecordFightInput(const FightInput& input) {
  ReplayDesk& d = *m_replays;
  if (!d.recording || !m_fight.On()) return;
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
    case FightEnd::None: break;
  }
  return replay::EndReason::Unfinished;
}

}  // namespace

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
  if (!replay::Store(finished, replay::Folder(), &error)) {
    std::fprintf(stderr, "vantrok: the fight's replay was not saved: %s\n", error.c_str());
  }
}

// Called when a fight is set up: a new recording starts.
void CVantrokView::BeginRecording() {
  ReplayDesk& d = *m_replays;
  d.over = false;
  d.recording.reset();
  if (!d.recordingOn || d.playback) return;
  if (m_training && !TrainingRecordable()) return;
  replay::Replay r;
  r.seed = m_fight.Seed();
  r.start = m_fight.Save();
  r.mode = r.start.mode;
  r.fighter1 = r.start.name1;
  r.fighter2 = r.start.name2;
  r.scene = r.start.stage.scene;
  // Only fights between the game's own fighters can be played back.
  std::string why;
  if (r.fighter1 < 0 || r.fighter2 < 0 || !CheckFightState(r.start, &why)) return;
  d.recording = std::move(r);
}

void CVantrokView::StartPlayback(const replay::Replay& replay) {
  ReplayDesk& d = *m_replays;
  // A fight under way when a playback begins is kept as it stood.
  if (d.recording && m_gameState == kStateFight) LeaveFight(FightInput{});
  d.recording.reset();
  m_training.reset();
  d.playback = replay;
  d.cursor = replay::Cursor{};
  d.speed = 1;
  d.paused = false;
  d.stepOnce = false;
  d.over = false;
  d.outcome = ReplayDesk::Outcome::None;
  d.mismatchTick = -1;
  std::lock_guard<std::mutex> lock(m_drawLock);
  m_paused = false;
  m_pending.Clear();
  // The recording's fight from its start state alone (its rules and computer
  // levels too), nothing of the last fight.
  m_fight.Begin(FightSetup{});
  m_fight.Restore(replay.start);
  m_portraitsRead = false;
  m_gameState = kStateFight;
  // As after the menus: text over the stage without a box behind it. The
  // first frame shows at the next tick.
  m_memDC.SetBkMode(TRANSPARENT);
}

void CVantrokView::StopPlayback() {
  ReplayDesk& d = *m_replays;
  if (!d.playback) return;
  d.playback.reset();
  d.outcome = ReplayDesk::Outcome::Stopped;
}

bool CVantrokView::PlaybackStep(bool draw) {
  ReplayDesk& d = *m_replays;
  const replay::StepResult r = replay::PlayStep(*d.playback, &m_fight, &d.cursor, &m_stepInput);
  if (r.fightEnd) FightOver(r.fightEnd);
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
  const bool quiet = m_quietFightEnd;
  m_quietFightEnd = true;
  int steps = d.paused ? (d.stepOnce ? 1 : 0) : d.speed;
  d.stepOnce = false;
  if (steps == 0) {
    std::lock_guard<std::mutex> lock(m_drawLock);
    PaintFight();
  }
  for (int i = 0; i < steps; ++i) {
    if (!PlaybackStep(/*draw=*/i == steps - 1)) break;
  }
  m_quietFightEnd = quiet;
}

void CVantrokView::FinishPlayback(bool matched, int tick) {
  ReplayDesk& d = *m_replays;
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
  std::fprintf(stderr, "vantrok: replay stopped: the fight differs from the recording at tick %d\n",
               tick);
  m_gameState = kStateModeMenu;
  char text[256];
  std::snprintf(text, sizeof text, i18n::Tr("录像回放停止：第 %d 帧的对战与录像不符。"), tick);
  m_window->MessageBox(text);
}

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
      d.paused = false;
      break;
    case '4':
    case VK_NUMPAD4:
      d.speed = 4;
      d.paused = false;
      break;
    case VK_RIGHT:
    case 'N':
      d.paused = true;
      d.stepOnce = true;
      break;
    case kHitBoxKey:
      OnToggleHitBoxes();
      break;
    case VK_ESCAPE:
      StopPlayback();
      m_gameState = kStateModeMenu;
      return true;
    default:
      return true;
  }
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
  status += d.paused ? std::string("  ") + Text("暂停") : d.speed == 4 ? "  x4" : "  x1";
  m_memDC.TextOut(10, 2, status);
  m_memDC.TextOut(10, 21, Text("空格 暂停  1：正常速度 · 4：四倍速  方向键右 单步  Esc 退出"));
  m_memDC.SelectObject(previous);
  font.DeleteObject();
}
