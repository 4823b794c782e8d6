// The help dialog: a read-only text about the game, its modes and keys.
#pragma once

#include <wx/dialog.h>

#include "platform/CString.h"

class CGameIntroduceDlg : public wxDialog {
 public:
  explicit CGameIntroduceDlg(wxWindow* parent);

  const CString& GetText() const { return m_text; }

 private:
  // Builds the text afresh at every opening.
  void OnInitDialog();

  CString m_text;
};
