/*
 * Edits copies of the key and pad bindings, so the caller's own change only if it reads Keys() and
 * Pads() after wxID_OK. A click on an entry puts it in m_waiting, and the next key (OnCharHook) or
 * pad press (OnPadPress) is bound to it. Both paths end in ShowOutcome, which clears the wait,
 * redraws the labels and reports the result. With no entry waiting, keys do their usual work in
 * the dialog and pad presses are ignored.
 */
#include "shell/KeySettingsDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "i18n/Tr.h"
#include "input/PadMapper.h"
#include "input/ReservedKeys.h"
#include "shell/KeyMap.h"
#include "shell/PadPoller.h"

namespace {

// Looks up the translation of a source text first; U only converts text that is already translated
// or needs no translation.
wxString T(const char* source) { return wxString::FromUTF8(i18n::Tr(source)); }
wxString U(const std::string& utf8) { return wxString::FromUTF8(utf8.c_str()); }

std::string PlayerActionText(int player, PlayerAction action) {
  return "Player" + std::to_string(player) + " " + ActionLabel(action);
}

}  // namespace

CKeySettingsDlg::CKeySettingsDlg(wxWindow* parent, const KeyBindings& keys,
                                 const PadBindings& padBindings, PadPoller* pads)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(i18n::TrTitle("按键设置").c_str()), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_keys(keys),
      m_padBindings(padBindings),
      m_pads(pads) {
  // Five columns: the action, then key and pad for player 1, then the same for player 2. The loops
  // below add the buttons in this order, so it must match the headings.
  auto* grid = new wxFlexGridSizer(5, 4, 8);
  for (const char* heading :
       {"动作", "Player1 按键", "Player1 手柄", "Player2 按键", "Player2 手柄"}) {
    grid->Add(new wxStaticText(this, wxID_ANY, T(heading)), 0, wxALIGN_CENTER);
  }
  for (int a = 0; a < kPlayerActionCount; ++a) {
    const auto action = static_cast<PlayerAction>(a);
    grid->Add(new wxStaticText(this, wxID_ANY, U(ActionLabel(action))), 0, wxALIGN_CENTER_VERTICAL);
    for (int player = 1; player <= 2; ++player) {
      for (bool pad : {false, true}) {
        const Entry entry{player, action, pad};
        auto* button = new wxButton(this, wxID_ANY, "", wxDefaultPosition, wxSize(150, -1));
        // The entry is captured by value, because the loop's own copy is gone by the time the
        // button is clicked.
        button->Bind(wxEVT_BUTTON, [this, entry](wxCommandEvent&) { Wait(entry); });
        ButtonOf(entry) = button;
        // Kept so that OnCharHook can tell whether the focus is on an entry or on one of the other
        // buttons.
        m_entries.insert(button);
        grid->Add(button, 0, wxEXPAND);
      }
    }
  }
  m_status = new wxStaticText(
      this, wxID_ANY, T("点击一项（或选中后按空格），再按下新的按键或手柄按钮；回车确定。"));
  auto* defaults = new wxButton(this, wxID_ANY, T("恢复默认"));
  defaults->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // Ends a wait first, or the next key would still be bound to the entry chosen before the
    // defaults came back. The labels are refreshed again below, once the new bindings are in
    // place.
    StopWaiting();
    m_keys = KeyBindings::Defaults();
    m_padBindings = PadBindings::Defaults();
    RefreshLabels();
    m_status->SetLabel(T("已恢复默认按键。"));
  });
  auto* ok = new wxButton(this, wxID_OK, T("确定"));
  auto* cancel = new wxButton(this, wxID_CANCEL, T("取消"));
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(defaults, 0, wxRIGHT, 24);
  buttons->AddStretchSpacer();
  buttons->Add(ok, 0, wxRIGHT, 8);
  buttons->Add(cancel, 0);

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 0, wxALL, 12);
  top->Add(m_status, 0, wxLEFT | wxRIGHT | wxEXPAND, 12);
  top->Add(buttons, 0, wxALL | wxEXPAND, 12);
  SetSizerAndFit(top);
  // Needs every entry's button to exist already, since it writes to all of them.
  RefreshLabels();
  Bind(wxEVT_CHAR_HOOK, &CKeySettingsDlg::OnCharHook, this);
  // The poller may report a press at any moment from here on; OnPadPress drops those that no pad
  // entry is waiting for.
  if (m_pads) m_pads->SetCapture([this](const input::PadPress& press) { OnPadPress(press); });
  ok->SetDefault();
  CentreOnParent();
}

CKeySettingsDlg::~CKeySettingsDlg() {
  // The callback holds `this` and the poller outlives the dialog, so it must be taken back here,
  // or a later press would call into a destroyed dialog.
  if (m_pads) m_pads->SetCapture(nullptr);
}

// Returns a reference to the slot, so the constructor can also store the button through it. Player
// 2's pad button for an action is at [1][1][action]; a player other than 1 or 2 would index
// outside the array.
wxButton*& CKeySettingsDlg::ButtonOf(const Entry& entry) {
  return m_buttons[entry.player - 1][entry.pad ? 1 : 0][static_cast<int>(entry.action)];
}

// Redraws all entries and not just the changed one, because a swap alters two of them and a prompt
// may have to give way to the old label. An action without a pad button shows 无.
void CKeySettingsDlg::RefreshLabels() {
  for (int player = 1; player <= 2; ++player) {
    for (int a = 0; a < kPlayerActionCount; ++a) {
      const auto action = static_cast<PlayerAction>(a);
      ButtonOf({player, action, false})->SetLabel(U(KeyLabel(m_keys.KeyFor(player, action))));
      const auto button = m_padBindings.ButtonFor(player, action);
      ButtonOf({player, action, true})->SetLabel(button ? U(PadButtonLabel(*button)) : T("无"));
    }
  }
}

void CKeySettingsDlg::Wait(const Entry& entry) {
  // Puts the former entry's label back when the player clicks another one while the first still
  // waits.
  StopWaiting();
  m_waiting = entry;
  ButtonOf(entry)->SetLabel(entry.pad ? T("请按手柄按钮…") : T("请按键…"));
  m_status->SetLabel(U(PlayerActionText(entry.player, entry.action) + ": " +
                       (entry.pad ? i18n::Tr("按下手柄按钮（Esc 取消）。")
                                  : i18n::Tr("按下新的按键（Esc 取消）。"))));
}

void CKeySettingsDlg::StopWaiting() {
  m_waiting.reset();
  RefreshLabels();
}

void CKeySettingsDlg::ShowOutcome(const RebindResult& result, const std::string& what) {
  // Copied before StopWaiting empties m_waiting. Callers must therefore come here only while an
  // entry waits, and with the binding already changed, so that the refresh shows the new labels.
  const Entry entry = *m_waiting;
  StopWaiting();
  std::string text;
  if (result.outcome == RebindResult::Refused) {
    text = i18n::FillIn(i18n::Tr("{key} 留给游戏自己使用，不能设置。"), "key", what);
  } else if (result.outcome == RebindResult::Swapped) {
    // One whole sentence to translate, its parts put in by name.
    text = i18n::FillIn(i18n::FillIn(i18n::Tr("冲突：{key} 原属于 {action}，两者已交换。"), "action",
                                     PlayerActionText(result.otherPlayer, result.otherAction)),
                        "key", what);
  } else {
    text = PlayerActionText(entry.player, entry.action) + ": " + what;
  }
  m_status->SetLabel(U(text));
  Layout();
}

// Sees each key before the focused control does. A key that isn't skipped goes no further, which
// keeps Space or Enter from pressing a button while it is being bound.
void CKeySettingsDlg::OnCharHook(wxKeyEvent& event) {
  if (!m_waiting) {
    // Enter keeps the changes also from an entry: Space or a click on an
    // entry waits for its new key.
    const int code = event.GetKeyCode();
    const bool enter = code == WXK_RETURN || code == WXK_NUMPAD_ENTER;
    // With the focus elsewhere, or nowhere (a null pointer is not in the set), Enter is passed on
    // and works as usual, for instance on the cancel button.
    if (enter && m_entries.count(FindFocus()) != 0) {
      EndModal(wxID_OK);
      return;
    }
    event.Skip();
    return;
  }
  if (m_waiting->pad) {
    // Esc ends only the wait. It is not skipped, as it would then close the whole dialog too.
    if (event.GetKeyCode() == WXK_ESCAPE) {
      StopWaiting();
      m_status->SetLabel(T("未更改。"));
      return;
    }
    event.Skip();
    return;
  }
  if (event.GetKeyCode() == WXK_ESCAPE) {
    StopWaiting();
    m_status->SetLabel(T("未更改。"));
    return;
  }
  // A key without a code comes back as 0xFF and can still be bound; if it has no name, the message
  // speaks of 这个键 instead.
  const UINT vk = VirtualKeyFromWx(event.GetKeyCode());
  const std::string name =
      KeySettingName(vk).empty() ? std::string(i18n::Tr("这个键")) : KeyLabel(vk);
  // Keys the game itself answers (F2, F11, Pause... as well as Esc, Alt, P,
  // M) would never reach the fighter.
  if (input::IsReservedKey(vk)) {
    RebindResult refused;
    refused.outcome = RebindResult::Refused;
    ShowOutcome(refused, name);
    return;
  }
  // RebindKey runs while the arguments are evaluated, so m_waiting is still set for it and m_keys
  // is up to date when ShowOutcome refreshes the labels.
  ShowOutcome(RebindKey(m_keys, m_waiting->player, m_waiting->action, vk), name);
}

void CKeySettingsDlg::OnPadPress(const input::PadPress& press) {
  if (!m_waiting || !m_waiting->pad) return;
  ShowOutcome(RebindPadButton(m_padBindings, m_waiting->player, m_waiting->action, press.button),
              PadButtonLabel(press.button));
}
