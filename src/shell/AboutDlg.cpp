/*
 * Lays out the whole box in its constructor as one row: icon, column of text lines, OK button. The
 * caller then only has to show it.
 */
#include "shell/AboutDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include "i18n/Tr.h"
#include "platform/CmdUI.h"
#include "shell/Version.h"
#include "view/HelpText.h"

CAboutDlg::CAboutDlg(wxWindow* parent)
    : wxDialog(parent, IDD_ABOUTBOX, wxString::FromUTF8(i18n::TrTitle("关于 Vantrok").c_str()), wxDefaultPosition,
               wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  // The program's icon, as the main window has it (one size, not the
  // system's default icon size).
  if (auto* frame = dynamic_cast<wxTopLevelWindow*>(parent);
      frame && frame->GetIcons().GetIconCount() > 0 && frame->GetIcons().GetIconByIndex(0).IsOk()) {
    // A static bitmap control takes a bitmap, so the frame's first icon is converted. Without a
    // top-level parent or a valid icon, the row simply starts with the text.
    wxBitmap icon;
    icon.CopyFromIcon(frame->GetIcons().GetIconByIndex(0));
    top->Add(new wxStaticBitmap(this, wxID_ANY, icon), 0, wxALL | wxALIGN_TOP, 12);
  }
  auto* lines = new wxBoxSizer(wxVERTICAL);
  lines->Add(new wxStaticText(this, wxID_ANY, VANTROK_CAPTION), 0, wxBOTTOM, 8);
  lines->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(i18n::Tr(kAboutCredit))), 0, wxBOTTOM, 8);
  lines->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(i18n::Tr(kAboutWebsite))), 0);
  // Proportion 1 gives the text column the spare width; the icon and button keep their own.
  top->Add(lines, 1, wxALL, 12);
  auto* ok = new wxButton(this, wxID_OK, wxString::FromUTF8(i18n::Tr("确定")));
  ok->SetDefault();
  top->Add(ok, 0, wxALL | wxALIGN_TOP, 12);
  SetSizerAndFit(top);
  // Enter, Esc and the button all close it.
  SetEscapeId(wxID_OK);
  ok->SetFocus();
  // Centring uses the dialog's size, so it comes after SetSizerAndFit.
  CentreOnParent();
}
