#include "shell/AboutDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include "platform/CmdUI.h"
#include "view/HelpText.h"

CAboutDlg::CAboutDlg(wxWindow* parent)
    : wxDialog(parent, IDD_ABOUTBOX, wxString::FromUTF8("关于 Vantrok"), wxDefaultPosition,
               wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  if (auto* frame = dynamic_cast<wxTopLevelWindow*>(parent); frame && frame->GetIcon().IsOk()) {
    wxBitmap icon;
    icon.CopyFromIcon(frame->GetIcon());
    top->Add(new wxStaticBitmap(this, wxID_ANY, icon), 0, wxALL | wxALIGN_TOP, 12);
  }
  auto* lines = new wxBoxSizer(wxVERTICAL);
  lines->Add(new wxStaticText(this, wxID_ANY, "Vantrok V1.0"), 0, wxBOTTOM, 8);
  lines->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(kAboutCredit)), 0, wxBOTTOM, 8);
  lines->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(kAboutWebsite)), 0);
  top->Add(lines, 1, wxALL, 12);
  auto* ok = new wxButton(this, wxID_OK, wxString::FromUTF8("确定"));
  ok->SetDefault();
  top->Add(ok, 0, wxALL | wxALIGN_TOP, 12);
  SetSizerAndFit(top);
  // Enter, Esc and the button all close it.
  SetEscapeId(wxID_OK);
  ok->SetFocus();
  CentreOnParent();
}
