// The key settings dialog: both players' ten actions with their key and pad
// button. Click an entry, then press the key or pad button it should have.
#pragma once

#include <wx/dialog.h>

#include <array>
#include <optional>
#include <set>

#include "input/Bindings.h"

class PadPoller;
class wxButton;
class wxStaticText;
namespace input {
struct PadPress;
}

class CKeySettingsDlg : public wxDialog {
 public:
  // `pads` (may be null) gives the pad buttons pressed while the dialog waits.
  CKeySettingsDlg(wxWindow* parent, const KeyBindings& keys, const PadBindings& padBindings,
                  PadPoller* pads);
  ~CKeySettingsDlg() override;

  const KeyBindings& Keys() const { return m_keys; }
  const PadBindings& Pads() const { return m_padBindings; }

 private:
  struct Entry {
    int player;
    PlayerAction action;
    bool pad;
  };
  void Wait(const Entry& entry);
  void StopWaiting();
  void OnCharHook(wxKeyEvent& event);
  void OnPadPress(const input::PadPress& press);
  void ShowOutcome(const RebindResult& result, const std::string& what);
  void RefreshLabels();
  wxButton*& ButtonOf(const Entry& entry);

  KeyBindings m_keys;
  PadBindings m_padBindings;
  PadPoller* m_pads;
  // [player - 1][pad ? 1 : 0][action]
  std::array<std::array<std::array<wxButton*, kPlayerActionCount>, 2>, 2> m_buttons{};
  std::set<wxWindow*> m_entries;
  wxStaticText* m_status = nullptr;
  std::optional<Entry> m_waiting;
};
