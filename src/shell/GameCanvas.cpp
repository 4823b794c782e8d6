#include "shell/GameCanvas.h"

#include "shell/ShellText.h"

#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cairo.h>
#include <glib.h>
#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/graphics.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include <chrono>
#include <cmath>
#include <condition_variable>

#include "platform/CmdUI.h"
#include "present/Present.h"
#include "shell/AboutDlg.h"
#include "shell/GameIntroduceDlg.h"
#include "shell/KeyMap.h"

namespace {

constexpr int kRepeatPollMs = 10;

struct TimerTarget {
  GameCanvas* canvas;
  UINT id;
};

gboolean OnGameTimer(gpointer data) {
  auto* target = static_cast<TimerTarget*>(data);
  target->canvas->FireTimer(target->id);
  return G_SOURCE_CONTINUE;
}

void FreeTimerTarget(gpointer data) { delete static_cast<TimerTarget*>(data); }

}  // namespace

GameCanvas::GameCanvas(wxWindow* parent, wxFrame* mainFrame)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(kClientWidth, kClientHeight),
               wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      m_mainFrame(mainFrame),
      m_repeatTimer(this) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &GameCanvas::OnPaintEvent, this);
  Bind(wxEVT_KEY_DOWN, &GameCanvas::OnKeyDownEvent, this);
  Bind(wxEVT_KEY_UP, &GameCanvas::OnKeyUpEvent, this);
  Bind(wxEVT_MOTION, &GameCanvas::OnMotion, this);
  Bind(wxEVT_LEFT_DOWN, &GameCanvas::OnLeftDown, this);
  Bind(wxEVT_KILL_FOCUS, &GameCanvas::OnKillFocus, this);
  Bind(wxEVT_TIMER, &GameCanvas::OnRepeatTimer, this, m_repeatTimer.GetId());
}

GameCanvas::~GameCanvas() {
  m_repeatTimer.Stop();
  for (const auto& [id, source] : m_timerSources) g_source_remove(source);
  m_timerSources.clear();
}

// The game timer is a GLib source that may run again while one of its own
// ticks is still going: the game-over box opens in the middle of a tick, and
// the fight must go on behind it. (A wxTimer would stop ticking there.)
void GameCanvas::SetTimer(UINT id, UINT periodMs) {
  KillTimer(id);
  GSource* source = g_timeout_source_new(periodMs);
  g_source_set_can_recurse(source, TRUE);
  g_source_set_callback(source, OnGameTimer, new TimerTarget{this, id}, FreeTimerTarget);
  m_timerSources[id] = g_source_attach(source, nullptr);
  g_source_unref(source);
}

void GameCanvas::KillTimer(UINT id) {
  auto it = m_timerSources.find(id);
  if (it == m_timerSources.end()) return;
  g_source_remove(it->second);
  m_timerSources.erase(it);
}

void GameCanvas::FireTimer(UINT id) {
  if (m_handler) m_handler->OnTimer(id);
}

int GameCanvas::MessageBox(const CString& text) {
  // A box of our own rather than the desktop's message dialog, so that a
  // pad's choice can close it (CloseMessageBox).
  wxDialog box(m_mainFrame, wxID_ANY, "Vantrok");
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(&box, wxID_ANY, wxString::FromUTF8(text.str())), 0, wxALIGN_CENTER | wxALL, 20);
  sizer->Add(box.CreateButtonSizer(wxOK), 0, wxALIGN_CENTER | wxBOTTOM | wxLEFT | wxRIGHT, 12);
  TranslateButtons(&box);
  box.SetSizerAndFit(sizer);
  box.CentreOnParent();
  m_openBox = &box;
  box.ShowModal();
  m_openBox = nullptr;
  SetFocus();
  return 1;  // OK
}

void GameCanvas::CloseMessageBox() {
  if (m_openBox && m_openBox->IsModal()) m_openBox->EndModal(wxID_OK);
}

void GameCanvas::DoModalDialog(int dialogId) {
  if (dialogId == IDD_GAME_INTRODUCE) {
    CGameIntroduceDlg dialog(m_mainFrame);
    dialog.ShowModal();
  } else if (dialogId == IDD_ABOUTBOX) {
    CAboutDlg dialog(m_mainFrame);
    dialog.ShowModal();
  }
  SetFocus();
}

int GameCanvas::GetSystemMetrics(int index) {
  const int display = wxDisplay::GetFromWindow(m_mainFrame);
  const wxRect screen = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display))
                            .GetGeometry();
  if (index == SM_CXSCREEN) return screen.width;
  if (index == SM_CYSCREEN) return screen.height;
  return 0;
}

void GameCanvas::SetMainWindowPos(int x, int y, int width, int height) {
  m_mainFrame->SetSize(x, y, width, height);
  m_mainFrame->Raise();
  // The play area must show whole, whatever the decorations and menu take.
  const wxSize client = GetClientSize();
  if (client.x < kClientWidth || client.y < kClientHeight) {
    const wxSize frameClient = m_mainFrame->GetClientSize();
    m_mainFrame->SetClientSize(frameClient.x + std::max(0, kClientWidth - client.x),
                               frameClient.y + std::max(0, kClientHeight - client.y));
  }
}

std::jthread GameCanvas::StartThread(std::function<void(std::stop_token)> body) {
  return std::jthread(std::move(body));
}

void GameCanvas::Sleep(int ms, std::stop_token stop) {
  if (ms <= 0) return;
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock<std::mutex> lock(mutex);
  wake.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
}

bool GameCanvas::CopyText(const std::string& text) {
  if (!wxTheClipboard->Open()) return false;
  const bool ok = wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
  wxTheClipboard->Flush();  // stays after the game ends
  wxTheClipboard->Close();
  return ok;
}

// Our own frames go to the screen without a paint of the view: only a paint
// the window system asks for runs the view's OnDraw.
void GameCanvas::PictureChanged() {
  if (m_presentRequested.exchange(true)) return;
  if (wxThread::IsMain()) {
    Refresh(false);
  } else {
    CallAfter([this] { Refresh(false); });
  }
}

void GameCanvas::OnPaintEvent(wxPaintEvent&) {
  wxPaintDC dc(this);
  const bool ours = m_presentRequested.exchange(false);
  if (!ours && m_handler) m_handler->OnPaint();

  auto* cr = static_cast<cairo_t*>(dc.GetImpl()->GetCairoContext());
  std::unique_ptr<wxGraphicsContext> gc;
  if (!cr) {
    gc.reset(wxGraphicsContext::Create(dc));
    if (gc) cr = static_cast<cairo_t*>(gc->GetNativeContext());
  }
  if (!cr) return;

  // The picture fills the largest 5:3 part of the window, in device pixels
  // (twice the window's size on a display scaled by 2), black around it.
  const double scale = DeviceScale();
  const Viewport viewport = CurrentViewport();
  const wxSize size = GetClientSize();
  cairo_save(cr);
  cairo_scale(cr, 1.0 / scale, 1.0 / scale);
  WithPicture([&](const Surface& picture) {
    PresentPicture(cr, picture, viewport, static_cast<int>(std::lround(size.x * scale)),
                   static_cast<int>(std::lround(size.y * scale)));
  });
  cairo_restore(cr);
}

double GameCanvas::DeviceScale() const {
  const double scale = GetContentScaleFactor();
  return scale > 0 ? scale : 1.0;
}

Viewport GameCanvas::CurrentViewport() const {
  const double scale = DeviceScale();
  const wxSize size = GetClientSize();
  return Viewport::Fit(static_cast<int>(std::lround(size.x * scale)),
                       static_cast<int>(std::lround(size.y * scale)), kClientWidth, kClientHeight);
}

std::optional<CPoint> GameCanvas::ToPlayArea(const wxPoint& point) const {
  const double scale = DeviceScale();
  // The middle of the device pixels under the window point.
  return CurrentViewport().ToPicture((point.x + 0.5) * scale, (point.y + 0.5) * scale);
}

std::int64_t GameCanvas::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void GameCanvas::OnKeyDownEvent(wxKeyEvent& event) {
  // Alt with another key belongs to the menu bar (Alt+G, Alt+S, Alt+H): it
  // goes on to the frame, and the keyboard with it, so the keys held so far
  // are let go as when the focus leaves. Alt alone still reaches the game.
  if (event.AltDown() && event.GetKeyCode() != WXK_ALT) {
    m_repeatTimer.Stop();
    const std::vector<UINT> held = m_keys.ReleaseAll();
    if (m_handler && !held.empty()) m_handler->OnKillFocus(held);
    event.Skip();
    return;
  }
  const UINT vk = VirtualKeyFromWx(event.GetKeyCode());
  // A key already held is the system's auto-repeat: we repeat keys ourselves.
  if (!m_keys.Press(vk, NowMs())) return;
  if (!m_repeatTimer.IsRunning()) m_repeatTimer.Start(kRepeatPollMs);
  if (m_handler) m_handler->OnKeyDown(vk, 1, 0);
}

void GameCanvas::OnKeyUpEvent(wxKeyEvent& event) {
  const UINT vk = VirtualKeyFromWx(event.GetKeyCode());
  if (!m_keys.Release(vk)) return;
  if (!m_keys.AnyHeld()) m_repeatTimer.Stop();
  if (m_handler) m_handler->OnKeyUp(vk, 1, 0);
}

void GameCanvas::OnRepeatTimer(wxTimerEvent&) {
  for (UINT vk : m_keys.Due(NowMs())) {
    if (m_handler) m_handler->OnKeyDown(vk, 1, KF_REPEAT);
  }
  if (!m_keys.AnyHeld()) m_repeatTimer.Stop();
}

void GameCanvas::OnKillFocus(wxFocusEvent& event) {
  m_repeatTimer.Stop();
  const std::vector<UINT> held = m_keys.ReleaseAll();
  if (m_handler && !held.empty()) m_handler->OnKillFocus(held);
  event.Skip();
}

void GameCanvas::OnMotion(wxMouseEvent& event) {
  // Over the bars the pointer is over no part of the play area.
  const std::optional<CPoint> at = ToPlayArea(event.GetPosition());
  if (m_handler) m_handler->OnMouseMove(0, at.value_or(CPoint(-1, -1)));
  event.Skip();
}

void GameCanvas::OnLeftDown(wxMouseEvent& event) {
  SetFocus();
  // A click on the bars is no click.
  const std::optional<CPoint> at = ToPlayArea(event.GetPosition());
  if (m_handler && at) m_handler->OnLButtonDown(0, *at);
  event.Skip();
}
