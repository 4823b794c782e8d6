// What the shell's menus and dialogs share: the game's texts as the toolkit's
// strings, and a menu item's update as the view's update handlers see it.
#pragma once

#include <wx/event.h>
#include <wx/string.h>

#include "i18n/Tr.h"
#include "platform/CmdUI.h"

// A text of the game (its Chinese source) in the player's language.
inline wxString TrText(const char* source) { return wxString::FromUTF8(i18n::Tr(source)); }

// A dialog's title from a text of the game, in the player's language,
// without the menu's mnemonic and dots ("&Network Match..." gives
// "Network Match").
inline wxString TrTitle(const char* source) { return wxString::FromUTF8(i18n::TrTitle(source).c_str()); }

class MenuItemUI : public CCmdUI {
 public:
  explicit MenuItemUI(wxUpdateUIEvent& event) : m_event(event) {}
  void SetText(const CString& text) override { m_event.SetText(wxString::FromUTF8(text.str())); }
  void SetCheck(int check) override { m_event.Check(check != 0); }
  void Enable(BOOL enable) override { m_event.Enable(enable != FALSE); }

 private:
  wxUpdateUIEvent& m_event;
};
