// The "网络对战" dialog: host a match on a port, or join one at an
// address:port; or through a lobby, create a room or join one by its code;
// with the input delay. Remembers the last choices. The games hosted on the
// LAN are listed as they are heard: choosing one fills in its address, a
// double click (or Enter) joins it.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <memory>
#include <optional>
#include <vector>

#include "net/LanDiscovery.h"
#include "view/NetPlay.h"

class wxChoice;
class wxListBox;
class wxRadioButton;
class wxSpinCtrl;
class wxTextCtrl;
class wxStaticText;

class CNetMatchDlg : public wxDialog {
 public:
  explicit CNetMatchDlg(wxWindow* parent);
  // The match asked for, once the dialog closed with OK.
  std::optional<NetPlayRequest> Request() const { return m_request; }

 private:
  void OnOk();
  void UpdateEnabled();
  // The LAN's games: what was heard since, into the list.
  void ListenLan();
  void ChooseLanGame(bool join);

  wxRadioButton* m_host;
  wxRadioButton* m_join;
  wxRadioButton* m_create;    // a room on the lobby
  wxRadioButton* m_joinRoom;  // a room by its code
  wxTextCtrl* m_code;
  wxTextCtrl* m_lobby;
  wxSpinCtrl* m_port;
  wxTextCtrl* m_address;
  wxChoice* m_delay;  // 自动 (automatic), then 0..4 ticks
  wxStaticText* m_error;
  wxListBox* m_games;
  wxStaticText* m_lanNote;
  std::unique_ptr<net::LanListener> m_lan;
  std::vector<net::LanGame> m_listed;
  std::vector<net::LanGame> m_logged;  // told on stderr once each
  wxTimer m_lanTimer;
  std::optional<NetPlayRequest> m_request;
};
