// The main window: caption and border around the game.
#pragma once

#include <wx/frame.h>

#include <memory>

class GameCanvas;
class CVantrokView;

class CMainFrame : public wxFrame {
 public:
  static constexpr const char* kTitle = "Vantrok V1.0";

  CMainFrame();
  ~CMainFrame() override;

  CVantrokView* GetView() const { return m_view.get(); }

 private:
  void OnClose(wxCloseEvent& event);

  GameCanvas* m_canvas;
  std::unique_ptr<CVantrokView> m_view;
};
