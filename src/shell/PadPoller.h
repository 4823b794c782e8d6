// Reads the game pads every few milliseconds on the UI thread and hands what
// they did to the game view, as keys reach it.
#pragma once

#include <wx/event.h>
#include <wx/timer.h>

#include <functional>
#include <memory>

#include "input/PadMapper.h"

class CVantrokView;
namespace input {
class SdlGamepads;
}

class PadPoller : public wxEvtHandler {
 public:
  static constexpr int kPollMs = 8;
  // While no pad is in: often enough to notice one plugged in.
  static constexpr int kIdlePollMs = 250;

  explicit PadPoller(CVantrokView* view);
  ~PadPoller() override;

  // Pads in play (0..2).
  int PadCount() const { return m_mapper.PadCount(); }
  // While set, fresh button presses go to `capture` and nothing reaches the
  // game; what the pads held is let go of first. Pass nullptr to end.
  void SetCapture(std::function<void(const input::PadPress&)> capture);

 private:
  void OnTimer(wxTimerEvent& event);

  CVantrokView* m_view;
  std::unique_ptr<input::SdlGamepads> m_pads;
  input::PadMapper m_mapper;
  wxTimer m_timer;
  std::function<void(const input::PadPress&)> m_capture;
};
