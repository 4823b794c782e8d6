// The main window: caption, menu and border around the game.
#pragma once

#include <wx/frame.h>

#include <memory>

class GameCanvas;
class PadPoller;
class CVantrokView;
class wxCommandEvent;
class wxUpdateUIEvent;

// The toolkit takes item ids below 32767 only: menu commands map to these.
constexpr int WxCommandId(unsigned command) { return static_cast<int>(command) - 30000; }

class CMainFrame : public wxFrame {
 public:
  static constexpr const char* kTitle = "Vantrok V1.0";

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

  GameCanvas* m_canvas;
  std::unique_ptr<CVantrokView> m_view;
  std::unique_ptr<PadPoller> m_pads;
};
