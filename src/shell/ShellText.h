// What the shell's menus and dialogs share: the game's texts as the toolkit's
// strings, and a menu item's update as the view's update handlers see it.
#pragma once

#include <wx/button.h>
#include <wx/event.h>
#include <wx/string.h>
#include <wx/window.h>

#include "i18n/Tr.h"
#include "platform/CmdUI.h"

// A text of the game (its Chinese source) in the player's language.
inline wxString TrText(const char* source) { return wxString::FromUTF8(i18n::Tr(source)); }

// A dialog's title from a text of the game, in the player's language,
// without the menu's mnemonic and dots ("&Network Match..." gives
// "Network Match").
inline wxString TrTitle(const char* source) { return wxString::FromUTF8(i18n::TrTitle(source).c_str()); }

// The standard buttons of a dialog (OK, Cancel, Close) labelled with the
// game's own texts in the player's language; the toolkit's labels would stay
// English whatever the game's language.
inline void TranslateButtons(wxWindow* dialog) {
  static constexpr struct {
    int id;
    const char* text;
  } kLabels[] = {{wxID_OK, "确定"}, {wxID_CANCEL, "取消"}, {wxID_CLOSE, "关闭"}};
  for (const auto& label : kLabels) {
    if (auto* button = dynamic_cast<wxButton*>(dialog->FindWindow(label.id))) button->SetLabel(TrText(label.text));
  }
}

class MenuItemUI : public CCmdUI {
 public:
  explicit MenuItemUI(wxUpdateUIEvent& event) : m_event(event) {}
  void SetText(const CString& text) override { m_event.SetText(wxString::FromUTF8(text.str())); }
  void SetCheck(int check) override { m_event.Check(check != 0); }
  void Enable(BOOL enable) override { m_event.Enable(enable != FALSE); }

 private:
  wxUpdateUIEvent& m_event;
};
