// The main window: caption, menu and border around the game.
#pragma once

#include <wx/frame.h>

#include <cstdint>
#include <memory>

#include "shell/Version.h"

class GameCanvas;
class PadPoller;
class CVantrokView;
class wxCommandEvent;
class wxMenu;
class wxUpdateUIEvent;
class wxSizeEvent;
class wxMenuBar;

// The toolkit takes item ids below 32767 only: menu commands map to these.
constexpr int WxCommandId(unsigned command) { return static_cast<int>(command) - 30000; }

class CMainFrame : public wxFrame {
 public:
  static constexpr const char* kTitle = VANTROK_CAPTION;

  CMainFrame();
  ~CMainFrame() override;

  CVantrokView* GetView() const { return m_view.get(); }
  GameCanvas* GetCanvas() const { return m_canvas; }
  // Game pads in play (0..2).
  int PadCount() const;

 private:
  void BuildMenu();
  void OnCommand(wxCommandEvent& event);
  void OnUpdateUI(wxUpdateUIEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnKeySettings(wxCommandEvent& event);
  // The hit-box item of the View menu and the replay item of the Options
  // menu (each menu made if not there yet).
  void BuildReplayMenus(wxMenuBar* bar);
  // In 选项(&O): the computer's level.
  void BuildComputerLevelMenu(wxMenu* options);
  // In 选项(&O): mute and the volumes of music and effects.
  void BuildSoundMenu(wxMenu* options);
  // Game > 训练模式 and 训练也录像.
  void BindTrainingMenu();
  void OnSoundCommand(wxCommandEvent& event);
  void OnUpdateSound(wxUpdateUIEvent& event);
  void OnNetMatch(wxCommandEvent& event);

  // The View menu: window sizes, full screen, pause; and the keys that do
  // the same (Ctrl+1..3, F11, Alt+Enter, Esc out of full screen).
  void BuildViewMenu(wxMenuBar* bar);
  void OnViewCommand(wxCommandEvent& event);
  void OnViewUpdateUI(wxUpdateUIEvent& event);
  void OnWindowKey(wxKeyEvent& event);
  // Sets the play area to `zoom` times the picture's size; false when that
  // does not fit the screen.
  bool SetZoom(int zoom);
  bool ZoomFits(int zoom) const;
  // The window's zoom when its play area is exactly a whole-number size, else 0.
  int CurrentZoom() const;
  void SetFullScreen(bool on);
  // Sizes the frame so that the play area's canvas is `size`.
  void SetCanvasSize(const wxSize& size);
  void OnCanvasSize(wxSizeEvent& event);
  // The window size and full screen of the last run, and keeping them.
  void RestoreWindow();
  void SaveWindow();

  GameCanvas* m_canvas;
  // What the frame adds around the play area (borders, caption, menu bar),
  // as last seen out of full screen.
  wxSize m_chrome{20, 60};
  // The play area's size before full screen, to keep between runs.
  wxSize m_windowedSize;
  std::int64_t m_lastWindowKeyMs = 0;
  wxSize m_wantedCanvas;
  int m_canvasFixes = 0;
  std::unique_ptr<CVantrokView> m_view;
  std::unique_ptr<PadPoller> m_pads;
};
