// The game view: the presenter and the session around a fight. It owns every
// loaded picture, the screens and menus, pause, sound cues, the replay desk,
// a network match, and the `Fight` (match/Fight.h) on screen, which it steps
// once a tick with the input gathered since the last one and draws from. One
// 70 ms timer drives every screen; a worker thread plays the intro splash
// once.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "audio/SoundBoard.h"
#include "fighters/MyRole.h"
#include "graphics/MyBackground.h"
#include "graphics/MyBitmap.h"
#include "input/PadMapper.h"
#include "input/Bindings.h"
#include "match/Fight.h"
#include "match/FightRandom.h"
#include "match/FightState.h"
#include "match/PlayerActions.h"
#include "platform/CString.h"
#include "platform/CmdUI.h"
#include "platform/Gdi.h"
#include "platform/Geometry.h"
#include "platform/Window.h"
#include "view/SoundCues.h"

namespace replay {
struct Replay;
struct Event;
enum class EventKind;
enum class EndReason;
}  // namespace replay
struct ReplayDesk;
class NetPlay;
struct NetPlayRequest;
namespace net {
class ITransport;
class LanAnnouncer;
}
namespace training {
class Session;
}

class CVantrokView : public IWindowEvents {
 public:
  // Screens (m_gameState).
  static constexpr int kStateSplash = 0;
  static constexpr int kStateModeMenu = 1;
  static constexpr int kStatePick1 = 2;
  static constexpr int kStatePick2 = 3;
  static constexpr int kStateFight = 4;
  static constexpr int kStateGameOver = 5;
  // Match modes (m_gameMode).
  static constexpr int kModeVsComputer = ::kModeVsComputer;
  static constexpr int kModeTwoPlayers = ::kModeTwoPlayers;
  static constexpr int kModeDemo = ::kModeDemo;

  static constexpr UINT kTimerId = 1;
  static constexpr UINT kTickMs = 70;
  static constexpr int kPlayWidth = 750;
  static constexpr int kPlayHeight = 450;
  static constexpr int kMainWindowWidth = 770;
  static constexpr int kMainWindowHeight = 510;

  // The view draws into `window` and takes its events until destroyed.
  explicit CVantrokView(IGameWindow* window);
  ~CVantrokView() override;
  CVantrokView(const CVantrokView&) = delete;
  CVantrokView& operator=(const CVantrokView&) = delete;

  // Set-up, once the window exists and before it is first shown.
  void OnInitialUpdate();
  void PlaceMainWindow();

  // Window events.
  void OnDraw(CDC* dc);
  void OnPaint() override { OnDraw(nullptr); }
  void OnTimer(UINT id) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnKeyDown(UINT vk, UINT repeatCount, UINT flags) override;
  void OnKeyUp(UINT vk, UINT repeatCount, UINT flags) override;
  void OnKillFocus(const std::vector<UINT>& heldKeys) override;

  // The fight frame as it stands, drawn again: stage and HUD, both fighters,
  // the game-over overlay, one copy to the window (the paused fight as it
  // was left). Only in the fight and game-over screens; nothing moves.
  void RenderFight();
  // One fight tick of the window: the input gathered since the last tick
  // goes to the fight (and its recording), the fight steps, and the frame it
  // shows is drawn (when `draw`). The end of a fight is handled here: the
  // game-over screen, the recording's end, the "Game Over!!!" box.
  void FightTick(bool draw);
  // Leaves the fight between ticks (the start command, a playback, the end
  // of the program): what was gathered since the last tick, then `last`,
  // reach it, and a recording under way ends (unfinished, or as `last`
  // ends the fight).
  void LeaveFight(const FightInput& last);

  // Start-up art and drawing surfaces.
  void LoadAssets();

  // Intro splash, on its own thread.
  static unsigned SplashThreadProc(CVantrokView* view, std::stop_token stop);
  void PlaySplash(std::stop_token stop = {});

  // Screens and control.
  void DrawModeMenu(CPoint point);
  void DrawFighterPick(CPoint point);
  void ModeMenuClick(CPoint point);
  void FighterPickClick(CPoint point);
  void SetupFight();
  // A fight of the picks and mode chosen, from the given seed.
  void BeginFight(std::uint32_t seed);
  // A fight from a whole set-up (a network match's).
  void BeginFight(const FightSetup& setup);
  void HandleKeyDown(UINT vk);
  void HandleKeyUp(UINT vk);
  // Esc ends the fight at the next tick. Until then, the keys pressed and
  // released and the pads' menu moves after it wait, and reach the
  // game-over screen in order once the tick has shown it (a quick tap of
  // Esc, pressed and released within one tick, leaves it on the release as
  // a slow one does).
  bool EscapeQueued() const;
  struct AfterEscape {
    enum Kind { KeyDown, KeyUp, Menu } kind;
    UINT vk;
    input::MenuInput menu;
  };
  std::vector<AfterEscape> m_afterEscape;
  void DeliverAfterEscape();
  // A key's press as the screen showing takes it (all of OnKeyDown after the
  // keys that act on any screen).
  void KeyDownOnScreen(UINT vk, UINT flags);
  // A player's action pressed or released, from a key or any other device:
  // it joins the input of the next fight tick. Only in the fight; presses
  // wait while the fight is paused, releases do not.
  void HandleActionDown(int player, PlayerAction action);
  void HandleActionUp(int player, PlayerAction action);
  // The mode menu and the fighter picks without a mouse: keys and pads move
  // the highlight and choose the highlighted entry as a click on it would.
  // Act only on those screens, but for a pad's choice on the game-over
  // screen, which leaves it as any key does.
  bool HandleMenuKey(UINT vk, UINT flags);
  void HandleMenuInput(input::MenuInput input);
  // What the pads did, as PadMapper tells it.
  void HandlePadOutputs(const std::vector<input::PadOutput>& outputs);
  void DrawHud();
  void DrawGameOver();
  // A network match's players: their game-over screen says which keys act
  // there (Enter, Esc), in place of "any key".
  bool NetGameOverHasItsOwnKeys() const;
  // What moves from one tick to the next on the screen showing, outside the
  // fight: the pick screens' stand animations and the game-over prompt's
  // colour. Only a tick calls it; a paint draws what the last tick left.
  void AnimateScreen();
  COLORREF m_promptColour = RGB(255, 255, 255);
  // The two fighters' portraits, read from their files when a fight begins
  // (or a playback, or the fighters on screen change), not every frame: a
  // portrait file changed during a fight shows from the next one.
  void ReadPortraits();
  std::array<CBitmap, 2> m_portraits;
  std::array<int, 2> m_portraitPicks{{-1, -1}};
  bool m_portraitsRead = false;

  // Menu commands and their item updates.
  void OnStartGame();
  void OnUpdateStartGame(CCmdUI* ui);
  void OnScene1();
  void OnScene2();
  void OnScene3();
  void OnUpdateScene1(CCmdUI* ui);
  void OnUpdateScene2(CCmdUI* ui);
  void OnUpdateScene3(CCmdUI* ui);
  // The scene menu's choice (0..2), and the scene it shows checked.
  void SetScene(int scene);
  int SceneShown() const;
  void OnGameHelp();

  // Pause: P, the Pause key, a pad's Start or the View menu's item stop a
  // running fight where it stands and show it dimmed under "暂停" and how to
  // go on; the same again resumes. Outside a fight they do nothing.
  static bool IsPauseKey(UINT vk) { return vk == 'P' || vk == VK_PAUSE; }
  void TogglePause();
  bool IsPaused() const { return m_paused && m_gameState == kStateFight; }
  void OnPause();  // the menu's item (view/Match.cpp)
  void OnUpdatePause(CCmdUI* ui);
  // A fight is on screen (its game-over screen too): Esc belongs to it, and
  // does not leave full screen.
  bool FightOnScreen() const {
    return m_gameState == kStateFight || m_gameState == kStateGameOver;
  }
  // Sound: effects and music follow what happens (SoundCues.cpp); the
  // player mutes them (M, or the menu) and sets both volumes.
  void SetSoundOutput(audio::ISoundOutput* output);
  audio::SoundBoard& GetSound() { return m_sound; }
  void ObserveSounds();
  void OnToggleMute();
  void OnUpdateMute(CCmdUI* ui);
  void OnMusicVolume(int percent);
  void OnUpdateMusicVolume(CCmdUI* ui, int percent);
  void OnEffectsVolume(int percent);
  void OnUpdateEffectsVolume(CCmdUI* ui, int percent);
  // Options > 电脑难度 (ComputerLevel.cpp): the level the computer plays the
  // one-player and demo fights at, kept in the settings file.
  void OnComputerLevel(int level);
  void OnUpdateComputerLevel(CCmdUI* ui, int level);
  // The mode-menu entry or fighter preview highlighted (by the mouse, keys
  // or a pad) on the screen showing (0, 1, ...), or -1.
  int HighlightedEntry() const;

  IGameWindow* GetWindow() const { return m_window; }

  // --- The match: rules, who won, looking away (view/Match.cpp) ---
  // The rules every local fight and a hosted network match take (Options >
  // 比赛规则), kept in settings.ini; a change holds from the next fight on.
  MatchRules m_matchRules = MatchRules::Single;
  void LoadMatchRules();
  void SetMatchRules(MatchRules rules);
  // The rule set (Options > 比赛规则 > 竞技规则; `game.rules` in settings.ini):
  // the classic game or the competitive rules, for every local fight, training
  // and a hosted network match.
  GameRules m_gameRules = GameRules::Classic;
  void SetGameRules(GameRules rules);
  // The best of three's timer, round marks and announcements, over the HUD.
  void DrawMatchHud();
  // Who won, over the game-over overlay, from `top` down.
  void DrawWinner(int top = 362);
  // The player looked away (the window lost the focus, a menu opened): a
  // local fight pauses, and stays paused until the pause key. A network
  // match and a playback go on. The View menu's pause item, the first time
  // it is chosen after such a pause, leaves the fight paused (opening that
  // menu paused it).
  void PauseWhileAway();
  bool m_pausedWhileAway = false;
  // --- end of the match ---

  // The game's state. Plain members: the game's parts all work on them.
  CDC m_memDC;  // back buffer, 750 x 450
  CDC m_bmpDC;  // blit source: each draw selects its picture here
  std::array<CMyBackground, 4> m_backgrounds;
  std::array<CMyBitmap, 48> m_images;
  bool m_started = false;
  std::atomic<int> m_gameState{kStateSplash};
  int m_gameMode = kModeVsComputer;
  CPoint m_mousePoint;
  // The picks of the pick screens (fighter names).
  CString m_roleName1;
  CString m_roleName2;
  // The fight on screen (or the last one), and the input of its next tick.
  Fight m_fight;
  FightInput m_pending;
  FightInput m_stepInput;  // the tick under way's (its buffer is reused)
  KeyBindings m_keyBindings = KeyBindings::Defaults();
  PadBindings m_padBindings = PadBindings::Defaults();
  int m_computerLevel = kLevelClassic;  // 1..5 or kLevelClassic
  // The menu entry keys or a pad highlighted (-1 none); it shows while they
  // moved after the mouse did.
  std::atomic<int> m_menuChoice{-1};
  std::atomic<bool> m_menuKeysOwnHighlight{false};
  bool m_gameOverBoxOpen = false;
  audio::SoundBoard m_sound;
  SoundWatch m_soundWatch;

  // A fight tick without drawing, as the window runs it otherwise; the end
  // of a fight opens no box.
  void StepFight();
  // The picture of what the fight shows.
  void PaintFight();
  // Where each fight's seed comes from: seeded from the clock at the first
  // paint; each fight takes its next value.
  FightRandom m_random;
  // While set, the end of a fight opens no "Game Over!!!" box (ticks
  // without drawing, replays).
  bool m_quietFightEnd = false;

  // Replays (replay/Replay.h). While recording is on, every fight is kept
  // from its set-up to its end and handed to the sink (by default a new file
  // in replay::Folder()). A playback runs a recorded fight in place of the
  // players; keys then only pause (Space, P), set the speed (1, 4), step one
  // tick (Right, .), show the hit boxes (F2) or end it (Esc).
  // Turning it off also drops the fight being recorded.
  void SetReplayRecording(bool on);
  void SetReplaySink(std::function<void(const replay::Replay&)> sink);
  void StartPlayback(replay::Replay replay);
  // Reads the file in the background, then plays it (a file that cannot be
  // played is told in a box and on stderr); until then the screen goes on,
  // with a line that it is loading. Esc gives it up.
  void LoadPlayback(const std::string& path);
  bool LoadingPlayback() const;
  void CancelLoadingPlayback();
  // Each timer tick: starts the playback once its file is read.
  void PollLoadingPlayback();
  void DrawLoadingPlayback();
  // A settings file or replay that could not be written is told once in a
  // box too (settings::Tell), when no fight is under way.
  void TellFileNotices();
  void StopPlayback();
  bool IsPlayingBack() const;
  // The timer's work during a playback: 0, 1 or 4 fight ticks.
  void PlaybackTimerTick();
  // One recorded tick with the inputs before it, drawn or not. False once
  // the playback is over (its outcome is in Replays()).
  bool PlaybackStep(bool draw);
  // After each fight tick: the recording's hash records.
  void NoteFightTick();
  // The input of a tick, as it reaches the fight, and the end of a fight.
  // Both record when a recording is under way.
  void RecordFightInput(const FightInput& input);
  void FightOver(const FightOutcome& outcome);
  ReplayDesk& Replays() { return *m_replays; }

  // Hit boxes over the fighters (F2, and the View menu): body boxes in blue,
  // attack boxes in red, of the frame each fighter shows.
  bool m_showHitBoxes = false;
  void OnToggleHitBoxes() { m_showHitBoxes = !m_showHitBoxes; }
  void OnUpdateToggleHitBoxes(CCmdUI* ui) { ui->SetCheck(m_showHitBoxes ? 1 : 0); }
  void DrawHitBoxes();
  void DrawPlaybackStatus();

  // A network match (view/NetPlay.h): while one is on, it takes the ticks,
  // keys, pad actions and clicks. Over ENet, or over the transport given.
  static constexpr UINT kNetTimerId = 2;  // takes what arrived between ticks
  static constexpr UINT kNetPollMs = 10;
  void StartNetMatch(const NetPlayRequest& request);
  void StartNetMatch(const NetPlayRequest& request, std::unique_ptr<net::ITransport> transport);
  void EndNetMatch();
  bool InNetMatch() const { return m_netPlay != nullptr; }

  // --- Training (view/Training.cpp) ---
  // Player 1 against a dummy: a mode of the menus whose fights run two
  // players' rules, with the session (training/Training.h) between the
  // window and the fight. F3..F9 are its keys.
  static constexpr int kModeTraining = 21;
  std::unique_ptr<training::Session> m_training;  // set while a training fight is on
  bool InTraining() const;
  // Training fights are kept as replays only when this is chosen (Game menu).
  bool m_recordTraining = false;
  void OnTraining();  // 游戏 > 训练模式: the pick screens of a training fight
  void OnToggleRecordTraining();
  void OnUpdateRecordTraining(CCmdUI* ui);
  void LoadTrainingSettings();  // the choice above, from settings.ini
  // A training key pressed (not a repeat); false when it is none or no
  // training fight is on.
  bool TrainingKey(UINT vk);
  void DrawTraining();
  // Around a fight tick: the session routes the input and adds the dummy's;
  // afterwards it may refill health.
  void TrainingBeforeTick();
  void TrainingAfterTick();
  // Whether the training fight is kept as a replay now: chosen, and the
  // dummy is not the computer (a replay keeps no asks of a player's side).
  bool TrainingRecordable() const;
  // Around a change of the fight outside its input (a reset, a refill, the
  // dummy's change): the replay under way ends there, and a new one starts
  // from the changed fight.
  void EndTrainingReplay();
  void StartTrainingReplay();
  // --- end of training ---
  NetPlay* GetNetPlay() const { return m_netPlay.get(); }
  // The fighter (0..1) whose picture on the pick screen is at `point`, or -1.
  static int FighterAt(CPoint point);

 private:
  friend class NetPlay;
  void NetTimer(UINT id);
  std::unique_ptr<NetPlay> m_netPlay;
  // A direct host's beacon on the LAN while it waits (NetMatchView.cpp).
  std::shared_ptr<net::LanAnnouncer> m_lanBeacon;

  void FinishPlayback(bool matched, int tick);
  bool PlaybackKey(UINT vk);
  void BeginRecording();

  std::unique_ptr<ReplayDesk> m_replays;

  IGameWindow* m_window;
  bool m_paused = false;
  int m_menuScene = 0;  // the scene menu's choice outside a fight
  // Draws the paused fight: the last frame dimmed, "暂停" over it.
  void DrawPaused();
  CBitmap m_backBuffer;  // stays selected in m_memDC
  bool m_assetsLoaded = false;
  // The back buffer and the blit source are drawn by the UI thread and, during
  // the splash, by the splash thread: never both at once. Never held while a
  // message box is open.
  std::mutex m_drawLock;
  // Declared last: destroyed first, so the splash stops before anything it uses.
  std::jthread m_splashThread;
};
