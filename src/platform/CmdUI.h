// What a menu command's update handler can change about its item.
#pragma once

#include "platform/CString.h"
#include "platform/WinTypes.h"

class CCmdUI {
 public:
  virtual ~CCmdUI() = default;
  virtual void SetText(const CString& text) = 0;
  virtual void SetCheck(int check) = 0;  // 1 checked, 0 not
  virtual void Enable(BOOL enable) = 0;
};

// Menu commands of the main window.
constexpr UINT ID_SCENE1 = 32771;
constexpr UINT ID_SCENE2 = 32772;
constexpr UINT ID_SCENE3 = 32773;
constexpr UINT ID_GAME_HELP = 32774;
constexpr UINT ID_START_GAME = 32775;
constexpr UINT ID_APP_ABOUT = 57664;
constexpr UINT ID_KEY_SETTINGS = 32840;
// The View menu: window sizes, full screen, pause.
constexpr UINT ID_VIEW_ZOOM1 = 32800;
constexpr UINT ID_VIEW_ZOOM2 = 32801;
constexpr UINT ID_VIEW_ZOOM3 = 32802;
constexpr UINT ID_VIEW_FULLSCREEN = 32803;
constexpr UINT ID_VIEW_PAUSE = 32804;
// Hit boxes (View menu) and replays (Options menu).
constexpr UINT ID_VIEW_HITBOXES = 32860;
constexpr UINT ID_WATCH_REPLAY = 32861;
// Options: sound. Volumes in steps of kVolumeStep percent, 0 first.
constexpr UINT ID_SOUND_MUTE = 32820;
constexpr UINT ID_MUSIC_VOLUME_FIRST = 32821;
constexpr UINT ID_EFFECTS_VOLUME_FIRST = 32826;
constexpr int kVolumeStepCount = 5;
constexpr int kVolumeStep = 25;
// Options: a match against another program over the network.
constexpr UINT ID_NET_MATCH = 32880;
// Options: the computer's level, 1..5 and then classic.
constexpr UINT ID_COMPUTER_LEVEL_FIRST = 32950;
constexpr int kComputerLevelItems = 6;
// Options > 比赛规则: the single fight, the best of three.
constexpr UINT ID_MATCH_SINGLE = 32960;
constexpr UINT ID_MATCH_BEST_OF_THREE = 32961;
// ... and, below them, the competitive rules (checked) or the classic game.
constexpr UINT ID_GAME_COMPETITIVE = 32962;
// Game: training, and whether training fights are kept as replays.
constexpr UINT ID_TRAINING = 32890;
constexpr UINT ID_RECORD_TRAINING = 32891;

// Dialogs the view and the application open.
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_GAME_INTRODUCE = 179;
