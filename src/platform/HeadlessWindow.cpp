/*
 * Plays the window system for a caller: input, paints and ticks go straight to the registered
 * handler on the calling thread, and nothing happens while none is set. Requests from the game are
 * recorded in members that the accessors read back. Only the present and sleep counters are
 * atomic, so the other records need outside ordering between threads.
 */
#include "platform/HeadlessWindow.h"

#include <condition_variable>

HeadlessWindow::HeadlessWindow(Threads threads, bool instantSleep)
    : m_threads(threads), m_instantSleep(instantSleep) {}

int HeadlessWindow::MessageBox(const CString& text) {
  // Recorded before the hook runs, so the hook already finds this text in MessageBoxes().
  m_messageBoxes.push_back(text.str());
  if (m_whileBoxOpen) m_whileBoxOpen();
  return 1;  // IDOK
}

int HeadlessWindow::GetSystemMetrics(int index) {
  if (index == SM_CXSCREEN) return m_screen.cx;
  if (index == SM_CYSCREEN) return m_screen.cy;
  return 0;
}

void HeadlessWindow::SetMainWindowPos(int x, int y, int width, int height) {
  m_mainWindow = CRect(x, y, x + width, y + height);
}

std::jthread HeadlessWindow::StartThread(std::function<void(std::stop_token)> body) {
  if (m_threads == Threads::Inline) {
    // Runs to its end before returning, with a token that can never signal stop: a body that loops
    // until stopped would hang here.
    body(std::stop_token());
    return std::jthread();
  }
  return std::jthread(std::move(body));
}

void HeadlessWindow::Sleep(int ms, std::stop_token stop) {
  m_sleptMs += ms;
  if (m_onSleep) m_onSleep(ms);
  if (m_instantSleep || ms <= 0) return;
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock<std::mutex> lock(mutex);
  // The predicate stays false, so only the timeout or a stop request ends the wait.
  wake.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
}

void HeadlessWindow::Paint() {
  if (m_handler) m_handler->OnPaint();
}

bool HeadlessWindow::Tick() {
  if (!m_handler || m_timers.empty()) return false;
  // Copy: a tick may start or stop timers.
  const auto timers = m_timers;
  // Periods are ignored, and a timer killed by an earlier handler in this loop still fires once.
  for (const auto& [id, period] : timers) m_handler->OnTimer(id);
  return true;
}

void HeadlessWindow::Ticks(int count) {
  for (int i = 0; i < count; ++i) Tick();
}

void HeadlessWindow::MouseMove(CPoint p) {
  if (m_handler) m_handler->OnMouseMove(0, p);
}

void HeadlessWindow::Click(CPoint p) {
  if (m_handler) m_handler->OnLButtonDown(0, p);
}

void HeadlessWindow::KeyDown(UINT vk, UINT flags) {
  if (m_handler) m_handler->OnKeyDown(vk, 1, flags);
}

void HeadlessWindow::KeyUp(UINT vk) {
  if (m_handler) m_handler->OnKeyUp(vk, 1, 0);
}

void HeadlessWindow::LoseFocus(const std::vector<UINT>& heldKeys) {
  if (m_handler) m_handler->OnKillFocus(heldKeys);
}

std::uint32_t HeadlessWindow::PixelAt(int x, int y) const {
  // Returned for a point outside the picture; pixels are 0x00RRGGBB, so no colour equals it.
  std::uint32_t value = 0xFFFFFFFF;
  WithPicture([&](const Surface& s) {
    if (s.Bounds().PtInRect(CPoint(x, y))) value = s.At(x, y);
  });
  return value;
}
