// The child window the game view draws in: shows the game's picture, passes
// on mouse and keys, and runs the game's timers.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <atomic>
#include <map>
#include <optional>

#include "platform/KeyRepeat.h"
#include "platform/Window.h"
#include "view/Viewport.h"

class GameCanvas : public wxWindow, public GameWindowBase {
 public:
  GameCanvas(wxWindow* parent, wxFrame* mainFrame);
  ~GameCanvas() override;

  // IGameWindow
  void SetEventHandler(IWindowEvents* handler) override { m_handler = handler; }
  void SetTimer(UINT id, UINT periodMs) override;
  void KillTimer(UINT id) override;
  int MessageBox(const CString& text) override;
  void CloseMessageBox() override;
  void DoModalDialog(int dialogId) override;
  int GetSystemMetrics(int index) override;
  void SetMainWindowPos(int x, int y, int width, int height) override;
  std::jthread StartThread(std::function<void(std::stop_token)> body) override;
  void Sleep(int ms, std::stop_token stop) override;
  bool CopyText(const std::string& text) override;

  // Runs one tick of timer `id` (called from the timer's source).
  void FireTimer(UINT id);

  // Device pixels per window pixel (2 on a display scaled by 2).
  double DeviceScale() const;
  // Where the play area shows in the window now, in device pixels.
  Viewport CurrentViewport() const;
  // The play-area point under a window point, or nothing over the bars.
  std::optional<CPoint> ToPlayArea(const wxPoint& point) const;

 protected:
  void PictureChanged() override;

 private:
  void OnPaintEvent(wxPaintEvent& event);
  void OnKeyDownEvent(wxKeyEvent& event);
  void OnKeyUpEvent(wxKeyEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnKillFocus(wxFocusEvent& event);
  void OnRepeatTimer(wxTimerEvent& event);
  static std::int64_t NowMs();

  wxFrame* m_mainFrame;
  wxDialog* m_openBox = nullptr;  // the message box open now
  IWindowEvents* m_handler = nullptr;
  std::map<UINT, unsigned> m_timerSources;  // game timer id -> source id
  std::atomic<bool> m_presentRequested{false};
  KeyRepeater m_keys;
  wxTimer m_repeatTimer;
};
