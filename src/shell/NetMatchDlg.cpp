/*
 * Lets the player set up a network match in four ways, host, join, create a room or join a room,
 * and turns the controls into a NetPlayRequest. The constructor fills the controls from the
 * settings; a timer then polls the LAN listener and refreshes the list of games. Choosing a listed
 * game only fills in the join controls, so a match picked there passes the same checks in OnOk as
 * a typed address. OnOk saves the settings and closes the dialog only when the input for the
 * chosen way parses.
 */
#include "shell/NetMatchDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "i18n/Tr.h"
#include "lobby/LobbyProtocol.h"
#include "net/EnetTransport.h"
#include "net/LobbyTransport.h"
#include "settings/Settings.h"
#include "shell/ShellText.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// A steady clock, so that setting the system time does not disturb the listener's timing.
std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

CNetMatchDlg::CNetMatchDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, TrTitle("网络对战"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
  settings::Settings& s = settings::AppSettings();
  const bool host = s.GetBool("net.host", true);
  const int port = s.GetInt("net.port", net::kDefaultPort, 1, 65535);
  const std::string address = s.GetString("net.address", "127.0.0.1:7770");
  // "auto" (or nothing, or anything else) leaves the delay to the round trip.
  const int delay = s.GetString("net.inputDelay", "auto") == "auto"
                        ? net::kAutoInputDelay
                        : s.GetInt("net.inputDelay", net::kAutoInputDelay, 0, net::RollbackSession::kMaxInputDelay);

  // wxRB_GROUP starts the group, and the three radio buttons made later without it join it: just
  // one of the four is on. A new button for another purpose would need its own group.
  m_host = new wxRadioButton(this, wxID_ANY, TrText("主持对战，在端口上等待对方加入"),
                             wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  m_port = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                          wxSP_ARROW_KEYS, 1, 65535, port);
  m_join = new wxRadioButton(this, wxID_ANY, TrText("加入对战，地址:端口"));
  m_address = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(address));
  // Through a lobby: nobody needs an open port.
  const std::string choice = s.GetString("net.choice", host ? "host" : "join");
  m_create = new wxRadioButton(this, wxID_ANY, TrText("创建房间"));
  m_joinRoom = new wxRadioButton(this, wxID_ANY, TrText("加入房间"));
  m_code = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(s.GetString("net.room", "")));
  m_lobby = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(s.GetString("net.lobby", "")));
  m_delay = new wxChoice(this, wxID_ANY);
  m_delay->Append(TrText("自动"));
  for (int ticks = 0; ticks <= net::RollbackSession::kMaxInputDelay; ++ticks) m_delay->Append(wxString::Format("%d", ticks));
  // Item 0 is automatic, so a delay of N ticks is item N + 1: 2 ticks selects item 3. Automatic
  // lands on item 0 only if kAutoInputDelay is -1.
  m_delay->SetSelection(delay + 1);
  m_error = new wxStaticText(this, wxID_ANY, wxEmptyString);
  m_error->SetForegroundColour(*wxRED);
  m_games = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 90));
  m_lanNote = new wxStaticText(this, wxID_ANY, TrText("正在寻找局域网中的对战…"));
  m_lan = std::make_unique<net::LanListener>(net::UdpLanLink(true), net::kProtocolVersion);
  // Failing to listen costs only the list: the note says why, and the other ways to connect still
  // work.
  if (!m_lan->Error().empty()) {
    m_lanNote->SetLabel(wxString::Format(TrText("无法收听局域网（UDP 端口 %u）：%s"), unsigned{net::kLanDiscoveryPort},
                                         wxString::FromUTF8(m_lan->Error())));
  }
  (choice == "create" ? m_create : choice == "room" ? m_joinRoom : host ? m_host : m_join)->SetValue(true);

  // Two columns filled row by row: the order of the Add calls is the layout, and each row needs
  // both of its cells.
  auto* grid = new wxFlexGridSizer(2, 8, 8);
  grid->Add(m_host, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(m_port);
  grid->Add(m_join, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(m_address, 0, wxEXPAND);
  auto* lanLabel = new wxBoxSizer(wxVERTICAL);
  lanLabel->Add(new wxStaticText(this, wxID_ANY, TrText("局域网中的对战（双击或按回车加入）")));
  lanLabel->Add(m_lanNote, 0, wxTOP, 4);
  grid->Add(lanLabel, 0, wxALIGN_TOP | wxLEFT, 20);
  grid->Add(m_games, 0, wxEXPAND);
  grid->Add(m_create, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(new wxStaticText(this, wxID_ANY, TrText("经大厅连接：双方都不需要开放端口，把房间号告诉对方即可")), 0,
            wxALIGN_CENTER_VERTICAL);
  grid->Add(m_joinRoom, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(m_code, 0, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, TrText("大厅地址（主机[:端口]）")), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(m_lobby, 0, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, TrText("输入延迟（帧，0–4）")), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(m_delay);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(grid, 0, wxALL, 12);
  sizer->Add(m_error, 0, wxLEFT | wxRIGHT, 12);
  sizer->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 12);
  // After the buttons are made, or there is nothing to label, and before the fit, so that the
  // dialog is sized for the translated labels.
  TranslateButtons(this);
  SetSizerAndFit(sizer);
  CentreOnParent();

  m_host->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdateEnabled(); });
  m_join->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdateEnabled(); });
  m_create->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdateEnabled(); });
  m_joinRoom->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdateEnabled(); });
  // The event is not skipped, so the toolkit's own closing on OK does not run and OnOk can keep
  // the dialog open.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
  m_games->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { ChooseLanGame(false); });
  m_games->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { ChooseLanGame(true); });
  m_lanTimer.SetOwner(this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ListenLan(); });
  m_lanTimer.Start(250);
  UpdateEnabled();
}

void CNetMatchDlg::ListenLan() {
  // Leaves the list alone when the listener reports no change, so the selection is not disturbed
  // four times a second.
  if (!m_lan->Update(NowMs())) return;
  // Keep the one chosen, where it still is.
  const int chosen = m_games->GetSelection();
  // A copy, taken before m_listed is replaced; with nothing selected the index is negative and
  // there is nothing to keep.
  const std::optional<net::LanGame> was =
      chosen >= 0 && chosen < static_cast<int>(m_listed.size()) ? std::optional(m_listed[chosen]) : std::nullopt;
  m_listed = m_lan->Games();
  wxArrayString lines;
  int again = wxNOT_FOUND;
  for (std::size_t i = 0; i < m_listed.size(); ++i) {
    const net::LanGame& g = m_listed[i];
    lines.Add(wxString::FromUTF8(g.name) + wxString::Format("  %s:%u", g.address, unsigned{g.port}));
    // Found by equality, not by row: a chosen game that moves from row 2 to row 0 stays chosen.
    if (was && *was == g) again = static_cast<int>(i);
    // Each game is told once, and after 64 of them no more are, which bounds both the log and
    // m_logged.
    if (std::find(m_logged.begin(), m_logged.end(), g) == m_logged.end() && m_logged.size() < 64) {
      m_logged.push_back(g);
      std::fprintf(stderr, "vantrok: a game on the LAN: %s at %s:%u\n", g.name.c_str(), g.address.c_str(),
                   unsigned{g.port});
      if (std::getenv("VANTROK_NET_TRACE")) {
        // Where the list is on the screen, for the tests' clicks.
        const wxRect r = m_games->GetScreenRect();
        std::fprintf(stderr, "vantrok: the LAN list at %d %d %d %d\n", r.x, r.y, r.width, r.height);
      }
    }
  }
  // Set drops the selection, so it is put back afterwards. SetSelection sends no event, so an
  // address the player has edited since is not overwritten.
  m_games->Set(lines);
  if (again != wxNOT_FOUND) m_games->SetSelection(again);
  // With a listener error the note keeps its message instead of claiming to search.
  if (m_lan->Error().empty()) {
    m_lanNote->SetLabel(m_listed.empty() ? TrText("正在寻找局域网中的对战…") : wxString());
  }
}

void CNetMatchDlg::ChooseLanGame(bool join) {
  const int chosen = m_games->GetSelection();
  if (chosen < 0 || chosen >= static_cast<int>(m_listed.size())) return;
  const net::LanGame& g = m_listed[chosen];
  // SetValue sends no radio button event, hence the call to UpdateEnabled below.
  m_join->SetValue(true);
  m_address->SetValue(wxString::Format("%s:%u", g.address, unsigned{g.port}));
  UpdateEnabled();
  if (join) OnOk();
}

// Call this after every change of the radio buttons. A disabled field keeps its text, and OnOk
// still reads it.
void CNetMatchDlg::UpdateEnabled() {
  m_port->Enable(m_host->GetValue());
  m_address->Enable(m_join->GetValue());
  m_code->Enable(m_joinRoom->GetValue());
  m_lobby->Enable(m_create->GetValue() || m_joinRoom->GetValue());
}

// Every failed check shows its message, refits the dialog to it and returns before anything is
// saved or m_request is set.
void CNetMatchDlg::OnOk() {
  NetPlayRequest request;
  request.host = m_host->GetValue();
  // The reverse of the constructor's mapping: item 3 gives 2 ticks, and item 0 or no selection
  // gives automatic.
  request.inputDelay = m_delay->GetSelection() <= 0 ? net::kAutoInputDelay : m_delay->GetSelection() - 1;
  const std::string address = m_address->GetValue().utf8_string();
  const std::string lobby = m_lobby->GetValue().utf8_string();
  const std::string code = m_code->GetValue().utf8_string();
  const bool viaLobby = m_create->GetValue() || m_joinRoom->GetValue();
  if (viaLobby) {
    request.lobbyWant = m_create->GetValue() ? net::LobbyWant::Create : net::LobbyWant::Join;
    // Whoever creates the room is the hosting side; whoever enters a code is not.
    request.host = m_create->GetValue();
    request.roomCode = code;
    if (!net::ParseLobbyAddress(lobby, &request.lobby, &request.lobbyPort)) {
      m_error->SetLabel(TrText("大厅地址应写成 主机[:端口]，例如 203.0.113.1:7780"));
      Fit();
      return;
    }
    // The normalized form only serves as a check here: the request carries the code as typed.
    if (m_joinRoom->GetValue() && !lobby::NormalizeCode(code)) {
      m_error->SetLabel(TrText("房间号是 6 个字母或数字，例如 KX7-M4Q（大小写、空格和短横线都可以）"));
      Fit();
      return;
    }
  } else if (request.host) {
    // The spin control's range of 1 to 65535 makes the cast lossless.
    request.port = static_cast<std::uint16_t>(m_port->GetValue());
  } else if (!net::ParseHostPort(address, &request.address, &request.port)) {
    m_error->SetLabel(TrText("地址应写成 主机:端口，例如 127.0.0.1:7770"));
    Fit();
    return;
  }
  settings::Settings& s = settings::AppSettings();
  s.Set("net.choice", m_create->GetValue() ? "create" : m_joinRoom->GetValue() ? "room" : request.host ? "host" : "join");
  // An empty field leaves the saved lobby address as it was.
  if (!lobby.empty()) s.Set("net.lobby", lobby);
  s.Set("net.room", code);
  // A room leaves net.host alone. For a direct match it must agree with net.choice, because the
  // constructor picks between host and join by net.host.
  if (!viaLobby) s.SetBool("net.host", request.host);
  s.SetInt("net.port", m_port->GetValue());
  s.Set("net.address", address);
  // Stored as the word the constructor compares with, not as a number.
  if (request.inputDelay == net::kAutoInputDelay) s.Set("net.inputDelay", "auto");
  else s.SetInt("net.inputDelay", request.inputDelay);
  settings::SaveAndTell(s);
  // Set only here, just before closing with OK, so Request() stays empty after Cancel.
  m_request = request;
  EndModal(wxID_OK);
}
