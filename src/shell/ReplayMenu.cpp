// The View menu's hit-box item and the Options menu's "watch replay".
#include <wx/filedlg.h>
#include <wx/menu.h>

#include <dlfcn.h>

#include "i18n/Tr.h"
#include "platform/CmdUI.h"
#include "replay/Replay.h"
#include "shell/GameCanvas.h"
#include "shell/MainFrm.h"
#include "shell/ShellText.h"
#include "view/VantrokView.h"

namespace {

// The menu titled `title`; when there is none, it is made and put before the
// menu titled `before` if there is one, else at the end of the bar.
wxMenu* MenuTitled(wxMenuBar* bar, const wxString& title, const wxString& before = wxString()) {
  // The title is the translated text, so a menu built elsewhere from the same source text is found
  // and shared. The bar owns a menu once it is added.
  const int at = bar->FindMenu(title);
  if (at != wxNOT_FOUND) return bar->GetMenu(static_cast<size_t>(at));
  auto* menu = new wxMenu;
  // With the `before` menu at index 1, the new menu goes in at 1 and that one moves to 2.
  const int next = before.empty() ? wxNOT_FOUND : bar->FindMenu(before);
  if (next != wxNOT_FOUND) bar->Insert(static_cast<size_t>(next), menu, title);
  else bar->Append(menu, title);
  return menu;
}

// The file chooser is the desktop's own (GTK's), whose buttons the toolkit
// labels in English whatever the game's language: they get the game's own
// labels. GTK is already loaded with the toolkit; its two calls are looked
// up by name, and without them the buttons stay as they are.
void LabelFileDialogButtons(wxFileDialog& dialog) {
  using ForResponse = void* (*)(void*, int);
  using SetLabel = void (*)(void*, const char*);
  static const auto forResponse = reinterpret_cast<ForResponse>(dlsym(RTLD_DEFAULT, "gtk_dialog_get_widget_for_response"));
  static const auto setLabel = reinterpret_cast<SetLabel>(dlsym(RTLD_DEFAULT, "gtk_button_set_label"));
  void* widget = dialog.GetHandle();
  if (!forResponse || !setLabel || !widget) return;
  constexpr int kAccept = -3;  // GTK_RESPONSE_ACCEPT
  constexpr int kCancel = -6;  // GTK_RESPONSE_CANCEL
  if (void* open = forResponse(widget, kAccept)) setLabel(open, i18n::Tr("打开"));
  if (void* cancel = forResponse(widget, kCancel)) setLabel(cancel, i18n::Tr("取消"));
}

}  // namespace

void CMainFrame::BuildReplayMenus(wxMenuBar* bar) {
  wxMenu* view = MenuTitled(bar, TrText("视图(&V)"), TrText("选项(&O)"));
  view->AppendCheckItem(WxCommandId(ID_VIEW_HITBOXES), TrText("显示判定框 (F2)"));
  wxMenu* options = MenuTitled(bar, TrText("选项(&O)"));
  options->Append(WxCommandId(ID_WATCH_REPLAY), TrText("观看录像"));

  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    if (m_view) m_view->OnToggleHitBoxes();
    m_canvas->SetFocus();
  }, WxCommandId(ID_VIEW_HITBOXES));
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
    if (m_view) event.Check(m_view->m_showHitBoxes);
  }, WxCommandId(ID_VIEW_HITBOXES));

  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    if (!m_view) return;
    // The newest replay is chosen to begin with.
    const std::filesystem::path folder = replay::Folder();
    const std::vector<std::filesystem::path> files = replay::List(folder);
    const wxString last = files.empty() ? wxString() : wxString::FromUTF8(files.back().filename().string());
    wxFileDialog dialog(this, TrTitle("观看录像"), wxString::FromUTF8(folder.string()), last,
                        TrText("Vantrok 录像") + " (*.vtreplay)|*.vtreplay|" + TrText("所有文件") + " (*)|*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    LabelFileDialogButtons(dialog);
    const int answer = dialog.ShowModal();
    m_canvas->SetFocus();
    if (answer != wxID_OK || !m_view) return;
    // Read in the background: the window goes on meanwhile (Esc gives it up).
    m_view->LoadPlayback(dialog.GetPath().utf8_string());
  }, WxCommandId(ID_WATCH_REPLAY));
}
