#include "shell/GameIntroduceDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "i18n/Tr.h"
#include "platform/CmdUI.h"
#include "shell/MainFrm.h"
#include "view/VantrokView.h"
#include "view/HelpText.h"

namespace {
constexpr int kTextControlId = 1000;
}

CGameIntroduceDlg::CGameIntroduceDlg(wxWindow* parent)
    : wxDialog(parent, IDD_GAME_INTRODUCE, wxString::FromUTF8(i18n::TrTitle("游戏介绍").c_str()), wxDefaultPosition,
               wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
  OnInitDialog();
}

void CGameIntroduceDlg::OnInitDialog() {
  m_text = BuildHelpText();
  // The keys in force, and the pads' buttons when a pad is in.
  if (auto* frame = dynamic_cast<CMainFrame*>(GetParent()); frame && frame->GetView()) {
    m_text = BuildHelpText(frame->GetView()->m_keyBindings);
    if (frame->PadCount() > 0) {
      const CString pads = BuildPadHelpText(frame->GetView()->m_padBindings);
      m_text = CString(m_text.str() + "\r\n" + pads.str());
    }
  }
  // The keys the game keeps for itself and the menus' keys.
  m_text = CString(m_text.str() + "\r\n" + BuildGameKeysHelpText().str());
  // The competitive rules, one line a rule.
  m_text = CString(m_text.str() + "\r\n" + BuildRulesHelpText().str());
  // The text keeps its CR LF line ends; the control shows lines by LF.
  wxString shown = wxString::FromUTF8(m_text.str());
  shown.Replace("\r\n", "\n");
  auto* text = new wxTextCtrl(this, kTextControlId, shown, wxDefaultPosition, wxSize(460, 430),
                              wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL | wxTE_DONTWRAP |
                                  wxVSCROLL);
  // A close button one can see (Enter and Esc close it too, like the
  // caption's close box).
  auto* close = new wxButton(this, wxID_OK, wxString::FromUTF8(i18n::Tr("关闭")));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(text, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  sizer->Add(close, 0, wxALIGN_RIGHT | wxALL, 10);
  SetSizerAndFit(sizer);
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE) {
      EndModal(wxID_CANCEL);
    } else if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
      EndModal(wxID_OK);
    } else {
      event.Skip();
    }
  });
  text->SetFocus();
  CentreOnParent();
}
