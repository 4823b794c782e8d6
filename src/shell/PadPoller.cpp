/*
 * Runs a timer on the UI thread that polls the pads, feeds their state through the mapper and
 * sends the result to the game view or to a capture callback. Each tick also picks the next
 * polling interval from the pad count. If the pad library fails to start, the timer never runs.
 */
#include "shell/PadPoller.h"

#include <chrono>
#include <cstdio>

#include "input/sdl/SdlGamepads.h"
#include "view/VantrokView.h"

PadPoller::PadPoller(CVantrokView* view)
    : m_view(view), m_pads(std::make_unique<input::SdlGamepads>()), m_timer(this) {
  if (!m_pads->Ok()) {
    std::fprintf(stderr, "vantrok: %s\n", m_pads->Error().c_str());
    return;
  }
  Bind(wxEVT_TIMER, &PadPoller::OnTimer, this, m_timer.GetId());
  m_timer.Start(kIdlePollMs);
}

PadPoller::~PadPoller() { m_timer.Stop(); }

void PadPoller::SetCapture(std::function<void(const input::PadPress&)> capture) {
  // Either way nothing held carries over: into the capture, or out of it
  // into the game.
  const auto released = m_mapper.ReleaseAll();
  // When one capture replaces another, the game gets no releases, as it was let go of when the
  // first began.
  if (!m_capture) m_view->HandlePadOutputs(released);
  m_capture = std::move(capture);
}

void PadPoller::OnTimer(wxTimerEvent&) {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
  const auto outputs = m_mapper.Update(m_pads->Poll(), m_view->m_padBindings, now);
  const int interval = m_mapper.PadCount() > 0 ? kPollMs : kIdlePollMs;
  // Restarted only on a change, so a steady interval is left to run.
  if (m_timer.GetInterval() != interval) m_timer.Start(interval);
  if (m_capture) {
    // Copied: the capture may end itself.
    const auto presses = m_mapper.Presses();
    const auto capture = m_capture;
    for (const input::PadPress& press : presses) capture(press);
    return;
  }
  if (!outputs.empty()) m_view->HandlePadOutputs(outputs);
}
