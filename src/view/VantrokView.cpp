#include "view/VantrokView.h"

#include "view/NetPlay.h"

#include <cstdlib>
#include <ctime>

#include "i18n/Tr.h"
#include "training/Training.h"
#include "view/ReplayDesk.h"

namespace {
constexpr UINT kHitBoxKey = VK_F1 + 1;  // F2
}  // namespace

CVantrokView::CVantrokView(IGameWindow* window)
    : m_replays(std::make_unique<ReplayDesk>()), m_window(window) {
  m_window->SetEventHandler(this);
}

CVantrokView::~CVantrokView() {
  // Stop the splash before anything it draws with goes away, and take no more
  // events from the window.
  if (m_splashThread.joinable()) {
    m_splashThread.request_stop();
    m_splashThread.join();
  }
  // A network match says goodbye to the other side at once.
  m_netPlay.reset();
  m_window->KillTimer(kNetTimerId);
  m_window->KillTimer(kTimerId);
  m_window->SetEventHandler(nullptr);
  // A fight cut off by the end of the program is kept as it stood.
  if (m_replays->recording && m_gameState == kStateFight) LeaveFight(FightInput{});
}

void CVantrokView::OnInitialUpdate() {
  PlaceMainWindow();
  LoadAssets();
  m_sound.LoadSettings();
  LoadTrainingSettings();
}

void CVantrokView::PlaceMainWindow() {
  const int screenWidth = m_window->GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = m_window->GetSystemMetrics(SM_CYSCREEN);
  m_window->SetMainWindowPos((screenWidth - kMainWindowWidth) / 2,
                             (screenHeight - kMainWindowHeight) / 2, kMainWindowWidth,
                             kMainWindowHeight);
}

void CVantrokView::OnDraw(CDC* /*dc*/) {
  if (!m_started) {
    m_started = true;
    m_window->SetTimer(kTimerId, kTickMs);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    if (!IsPlayingBack()) m_random.Seed(static_cast<std::uint32_t>(std::time(nullptr)));
    m_splashThread = m_window->StartThread(
        [this](std::stop_token stop) { SplashThreadProc(this, std::move(stop)); });
  }
  if (m_netPlay) {
    // Nothing of a network fight moves but by its ticks.
    m_netPlay->Repaint();
    return;
  }
  std::lock_guard<std::mutex> lock(m_drawLock);
  // A playback shows its fight as it stands; only its own ticks advance it.
  if (IsPlayingBack()) {
    PaintFight();
    return;
  }
  RenderFight();
}

void CVantrokView::OnTimer(UINT id) {
  if (m_netPlay) {
    NetTimer(id);
    return;
  }
  if (id != kTimerId) return;
  // A replay read in the background starts once it is read; until then the
  // screen goes on under a line that says so.
  const bool loading = LoadingPlayback();
  PollLoadingPlayback();
  struct ShowLoading {
    CVantrokView* view;
    ~ShowLoading() { view->DrawLoadingPlayback(); }
  } showLoading{this};
  if (loading && IsPlayingBack()) return;  // its first frame shows at the next tick
  TellFileNotices();
  if (IsPlayingBack()) {
    PlaybackTimerTick();
    ObserveSounds();
    return;
  }
  // A paused fight stands still: its frame is already on screen.
  if (IsPaused()) {
    ObserveSounds();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_drawLock);
    // The fight's screens move on in the fight's tick below.
    if (!FightOnScreen()) AnimateScreen();
    DrawModeMenu(m_mousePoint);
    DrawFighterPick(m_mousePoint);
  }
  FightTick(/*draw=*/true);
  ObserveSounds();
}

void CVantrokView::OnMouseMove(UINT /*flags*/, CPoint point) {
  m_mousePoint = point;
  m_menuKeysOwnHighlight = false;
}

void CVantrokView::OnLButtonDown(UINT /*flags*/, CPoint point) {
  m_mousePoint = point;
  m_menuKeysOwnHighlight = false;
  if (m_netPlay && m_netPlay->Click(point)) return;
  std::lock_guard<std::mutex> lock(m_drawLock);
  ModeMenuClick(point);
  FighterPickClick(point);
  ObserveSounds();
}

void CVantrokView::OnKeyDown(UINT vk, UINT /*repeatCount*/, UINT flags) {
  // M mutes and unmutes, unless a player's action is bound to it.
  if (vk == 'M' && (flags & KF_REPEAT) == 0 && !m_keyBindings.Lookup(vk)) OnToggleMute();
  // A key held on from the fight (a walk of the other player, the blow that
  // ended it) keeps repeating; the game-over screen waits for a fresh press
  // or a release.
  if ((flags & KF_REPEAT) != 0 && m_gameState == kStateGameOver) return;
  // Esc gives up a replay being read.
  if (vk == VK_ESCAPE && LoadingPlayback() && (flags & KF_REPEAT) == 0 && !m_netPlay) {
    CancelLoadingPlayback();
    return;
  }
  // A playback takes only its own keys.
  if (IsPlayingBack()) {
    if ((flags & KF_REPEAT) == 0) PlaybackKey(vk);
    return;
  }
  if (EscapeQueued()) {
    // The game-over screen waits for a fresh press; repeats do nothing there.
    if ((flags & KF_REPEAT) == 0) m_afterEscape.push_back({AfterEscape::KeyDown, vk, input::MenuInput::Choose});
    return;
  }
  KeyDownOnScreen(vk, flags);
}

void CVantrokView::KeyDownOnScreen(UINT vk, UINT flags) {
  // A held pause key pauses once.
  if ((flags & KF_REPEAT) != 0 && IsPauseKey(vk) && m_gameState == kStateFight) return;
  if (vk == kHitBoxKey && (flags & KF_REPEAT) == 0) OnToggleHitBoxes();
  if ((flags & KF_REPEAT) == 0 && TrainingKey(vk)) return;  // training: F3..F9
  // Menu keys act on the screen the key was pressed on, after the fight's
  // keys have had it.
  const int state = m_gameState;
  HandleKeyDown(vk);
  if (state == kStateModeMenu || state == kStatePick1 || state == kStatePick2) {
    HandleMenuKey(vk, flags);
  }
  ObserveSounds();
}

void CVantrokView::OnKeyUp(UINT vk, UINT /*repeatCount*/, UINT /*flags*/) {
  if (IsPlayingBack()) return;
  if (EscapeQueued()) {
    m_afterEscape.push_back({AfterEscape::KeyUp, vk, input::MenuInput::Choose});
    return;
  }
  HandleKeyUp(vk);
}

bool CVantrokView::EscapeQueued() const {
  if (m_gameState != kStateFight || m_netPlay) return false;
  for (const FightEvent& e : m_pending.events) {
    if (e.kind == FightEventKind::Escape) return true;
  }
  return false;
}

void CVantrokView::DeliverAfterEscape() {
  // Each reaches the screen showing when its turn comes: the first the
  // game-over screen, the next ones the screen that one led to.
  std::vector<AfterEscape> events;
  events.swap(m_afterEscape);
  for (const AfterEscape& e : events) {
    switch (e.kind) {
      case AfterEscape::KeyDown: KeyDownOnScreen(e.vk, 0); break;
      case AfterEscape::KeyUp: HandleKeyUp(e.vk); break;
      case AfterEscape::Menu: HandleMenuInput(e.menu); break;
    }
  }
}

void CVantrokView::OnKillFocus(const std::vector<UINT>& heldKeys) {
  // Held keys let go of the fighters, so nobody walks on by themselves. Only
  // a key the player really presses or releases leaves the game-over screen:
  // the "Game Over!!!" box takes the focus while a key may still be down.
  if (m_gameState != kStateFight || IsPlayingBack()) return;
  for (UINT vk : heldKeys) HandleKeyUp(vk);
}

void CVantrokView::RenderFight() {
  const int state = m_gameState;
  if (state != kStateFight && state != kStateGameOver) return;
  if (IsPaused()) {
    // The dimmed picture of the pause, as it stands.
    CDC* window = m_window->GetDC();
    window->BitBlt(0, 0, kPlayWidth, kPlayHeight, &m_memDC, 0, 0, SRCCOPY);
    m_window->ReleaseDC(window);
    return;
  }
  // A paint the window system asks for between ticks draws the frame the
  // fight shows; only ticks move it on.
  PaintFight();
}

void CVantrokView::FightTick(bool draw) {
  if (m_gameState != kStateFight && m_gameState != kStateGameOver) return;
  const bool escape = EscapeQueued();
  // The input gathered since the last tick is this tick's.
  m_stepInput.events.swap(m_pending.events);
  m_pending.Clear();
  TrainingBeforeTick();
  RecordFightInput(m_stepInput);
  const FightOutcome outcome = m_fight.Step(m_stepInput);
  if (outcome) FightOver(outcome);
  TrainingAfterTick();
  if (draw) {
    std::lock_guard<std::mutex> lock(m_drawLock);
    AnimateScreen();
    PaintFight();
  }
  NoteFightTick();
  // Outside the lock: the box opens in here, with ticks nested in it.
  if ((outcome.end == FightEnd::Knockout || outcome.end == FightEnd::TimeUp) && !m_quietFightEnd) {
    m_gameOverBoxOpen = true;
    m_window->MessageBox(i18n::Tr("Game Over!!!"));
    m_gameOverBoxOpen = false;
  }
  // What came after Esc in this tick's input was for the screen after the
  // fight, which shows now; what waited for an Esc that never came to a
  // tick (a playback, a new fight came first) goes nowhere.
  if (escape) DeliverAfterEscape();
  else m_afterEscape.clear();
}

void CVantrokView::StepFight() {
  const bool quiet = m_quietFightEnd;
  m_quietFightEnd = true;
  FightTick(/*draw=*/false);
  m_quietFightEnd = quiet;
}

void CVantrokView::LeaveFight(const FightInput& last) {
  // What was gathered since the last tick reaches the fight first.
  m_pending.Append(last);
  RecordFightInput(m_pending);
  const FightOutcome outcome = m_fight.Apply(m_pending);
  m_pending.Clear();
  if (outcome) {
    FightOver(outcome);
  } else if (m_fight.On()) {
    FightOver(FightOutcome{FightEnd::None, m_fight.Tick(), m_fight.Hash()});
  }
}

void CVantrokView::PaintFight() {
  const int state = m_gameState;
  if (state != kStateFight && state != kStateGameOver) return;
  CDC* window = m_window->GetDC();
  const ShownState& shown = m_fight.Shown();
  m_backgrounds[0].PaintScrolling(&m_memDC, &m_bmpDC, m_fight.Stage(), shown.scrollX);
  DrawHud();
  m_fight.Role(1).Paint(&m_memDC, &m_bmpDC, m_images);
  m_fight.Role(2).Paint(&m_memDC, &m_bmpDC, m_images);
  if (shown.over) DrawGameOver();
  if (m_showHitBoxes) DrawHitBoxes();
  if (InTraining()) DrawTraining();
  DrawPlaybackStatus();
  window->BitBlt(0, 0, kPlayWidth, kPlayHeight, &m_memDC, 0, 0, SRCCOPY);
  m_window->ReleaseDC(window);
}
