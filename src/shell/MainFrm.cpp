#include "shell/MainFrm.h"

#include <wx/sizer.h>

#include "shell/GameCanvas.h"
#include "view/VantrokView.h"

CMainFrame::CMainFrame()
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(kTitle), wxDefaultPosition,
              wxSize(CVantrokView::kMainWindowWidth, CVantrokView::kMainWindowHeight),
              wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX)) {
  m_canvas = new GameCanvas(this, this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_canvas, 1, wxEXPAND);
  SetSizer(sizer);

  m_view = std::make_unique<CVantrokView>(m_canvas);
  Layout();
  m_view->OnInitialUpdate();
  m_canvas->SetFocus();
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::OnClose(wxCloseEvent& event) {
  // The view goes first: it stops the splash and its timer while the window
  // it draws in still exists.
  m_view.reset();
  event.Skip();
}
