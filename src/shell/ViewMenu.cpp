// The View menu and the window's own keys: the play area at one, two or three
// times the picture's size, full screen, and pause; remembered between runs.
#include <wx/display.h>
#include <wx/menu.h>

#include <chrono>

#include "i18n/Tr.h"
#include "platform/CmdUI.h"
#include "settings/Settings.h"
#include "shell/GameCanvas.h"
#include "shell/MainFrm.h"
#include "shell/ShellText.h"
#include "view/VantrokView.h"
#include "view/WindowState.h"

namespace {

constexpr int kWidth = CVantrokView::kPlayWidth;
constexpr int kHeight = CVantrokView::kPlayHeight;
// Presses of a window key closer together than this are its auto-repeat.
constexpr std::int64_t kRepeatGapMs = 550;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void CMainFrame::BuildViewMenu(wxMenuBar* bar) {
  auto* view = new wxMenu;
  view->AppendCheckItem(WxCommandId(ID_VIEW_ZOOM1), TrText("窗口 x1") + "\tCtrl+1");
  view->AppendCheckItem(WxCommandId(ID_VIEW_ZOOM2), TrText("窗口 x2") + "\tCtrl+2");
  view->AppendCheckItem(WxCommandId(ID_VIEW_ZOOM3), TrText("窗口 x3") + "\tCtrl+3");
  view->AppendCheckItem(WxCommandId(ID_VIEW_FULLSCREEN), TrText("全屏") + "\tF11");
  view->AppendSeparator();
  view->AppendCheckItem(WxCommandId(ID_VIEW_PAUSE), TrText("暂停游戏 (P)"));
  bar->Append(view, TrText("视图(&V)"));
  for (unsigned command :
       {ID_VIEW_ZOOM1, ID_VIEW_ZOOM2, ID_VIEW_ZOOM3, ID_VIEW_FULLSCREEN, ID_VIEW_PAUSE}) {
    const int id = WxCommandId(command);
    Bind(wxEVT_MENU, &CMainFrame::OnViewCommand, this, id);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnViewUpdateUI, this, id);
  }
}

void CMainFrame::OnViewCommand(wxCommandEvent& event) {
  switch (event.GetId()) {
    case WxCommandId(ID_VIEW_ZOOM1): SetZoom(1); break;
    case WxCommandId(ID_VIEW_ZOOM2): SetZoom(2); break;
    case WxCommandId(ID_VIEW_ZOOM3): SetZoom(3); break;
    case WxCommandId(ID_VIEW_FULLSCREEN): SetFullScreen(!IsFullScreen()); break;
    case WxCommandId(ID_VIEW_PAUSE):
      if (m_view) m_view->OnPause();
      break;
    default: event.Skip(); return;
  }
  m_canvas->SetFocus();
}

void CMainFrame::OnViewUpdateUI(wxUpdateUIEvent& event) {
  const int id = event.GetId();
  if (id == WxCommandId(ID_VIEW_PAUSE)) {
    if (!m_view) return;
    MenuItemUI ui(event);
    m_view->OnUpdatePause(&ui);
    return;
  }
  if (id == WxCommandId(ID_VIEW_FULLSCREEN)) {
    event.Check(IsFullScreen());
    return;
  }
  const int zoom = id == WxCommandId(ID_VIEW_ZOOM1) ? 1 : id == WxCommandId(ID_VIEW_ZOOM2) ? 2 : 3;
  // A size the screen cannot hold is not offered.
  event.Enable(ZoomFits(zoom));
  event.Check(CurrentZoom() == zoom);
}

// Window keys come here first, whatever has the keyboard in the window; the
// rest go on to the game.
void CMainFrame::OnWindowKey(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  const bool alt = event.AltDown();
  const bool ctrl = event.ControlDown();
  const bool enter = key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
  if ((key == WXK_F11 && !alt && !ctrl) || (enter && alt && !ctrl)) {
    // Held, the key toggles once.
    const std::int64_t now = NowMs();
    const bool repeat = now - m_lastWindowKeyMs < kRepeatGapMs;
    m_lastWindowKeyMs = now;
    if (!repeat) SetFullScreen(!IsFullScreen());
    return;
  }
  if (ctrl && !alt && key >= '1' && key <= '3') {
    SetZoom(key - '0');
    return;
  }
  // Esc leaves full screen only where no fight uses it.
  if (key == WXK_ESCAPE && !alt && !ctrl && IsFullScreen() && m_view && !m_view->FightOnScreen()) {
    SetFullScreen(false);
  }
  event.Skip();
}

bool CMainFrame::ZoomFits(int zoom) const {
  const int display = wxDisplay::GetFromWindow(this);
  const wxRect area =
      wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
  return kWidth * zoom + m_chrome.x <= area.width && kHeight * zoom + m_chrome.y <= area.height;
}

int CMainFrame::CurrentZoom() const {
  if (IsFullScreen() || IsMaximized()) return 0;
  const wxSize size = m_canvas->GetClientSize();
  return WindowState::ZoomOf(size.x, size.y);
}

bool CMainFrame::SetZoom(int zoom) {
  if (zoom < 1 || zoom > 3) return false;
  if (IsFullScreen()) SetFullScreen(false);
  if (IsMaximized()) Maximize(false);
  if (!ZoomFits(zoom)) return false;
  SetCanvasSize(wxSize(kWidth * zoom, kHeight * zoom));
  return true;
}

void CMainFrame::SetCanvasSize(const wxSize& size) {
  SetClientSize(size + (GetClientSize() - m_canvas->GetClientSize()));
  CentreOnScreen();
  // What the frame adds around the canvas (the menu bar) may settle only
  // after the window is shown: the canvas is checked again once it has its
  // new size, and the frame corrected by what is still missing.
  m_wantedCanvas = size;
  m_canvasFixes = 2;
}

void CMainFrame::OnCanvasSize(wxSizeEvent& event) {
  event.Skip();
  if (m_canvasFixes <= 0 || IsFullScreen() || IsMaximized()) return;
  CallAfter([this] {
    if (m_canvasFixes <= 0) return;
    const wxSize now = m_canvas->GetClientSize();
    if (now == m_wantedCanvas) {
      m_canvasFixes = 0;
      return;
    }
    --m_canvasFixes;
    SetClientSize(GetClientSize() + (m_wantedCanvas - now));
  });
}

void CMainFrame::SetFullScreen(bool on) {
  if (on == IsFullScreen()) return;
  if (on) {
    m_chrome = GetSize() - m_canvas->GetClientSize();
    m_windowedSize = m_canvas->GetClientSize();
  }
  ShowFullScreen(on, wxFULLSCREEN_ALL);
  m_canvas->SetFocus();
  m_canvas->Refresh(false);
}

void CMainFrame::RestoreWindow() {
  m_canvas->Bind(wxEVT_SIZE, &CMainFrame::OnCanvasSize, this);
  m_chrome = GetSize() - m_canvas->GetClientSize();
  const WindowState saved = WindowState::Load(settings::AppSettings());
  if (saved.zoom > 0) {
    // The largest size up to the one kept that this screen holds.
    for (int z = saved.zoom; z >= 1 && !SetZoom(z); --z) {
    }
  } else if (saved.width > 0) {
    const int display = wxDisplay::GetFromWindow(this);
    const wxRect area =
        wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    if (saved.width + m_chrome.x <= area.width && saved.height + m_chrome.y <= area.height) {
      SetCanvasSize(wxSize(saved.width, saved.height));
    }
  }
  if (saved.fullscreen) SetFullScreen(true);
}

void CMainFrame::SaveWindow() {
  settings::Settings& settings = settings::AppSettings();
  WindowState state = WindowState::Load(settings);
  state.fullscreen = IsFullScreen();
  const wxSize size = state.fullscreen ? m_windowedSize : m_canvas->GetClientSize();
  // A maximized window keeps the size it had before.
  if (!IsMaximized() && size.x >= WindowState::kMinSide && size.y >= WindowState::kMinSide) {
    state.width = size.x;
    state.height = size.y;
    state.zoom = WindowState::ZoomOf(size.x, size.y);
  }
  state.Store(settings);
  settings::SaveAndTell(settings);
}
