// A window without a screen, for tests: ticks, paints and input are driven by
// the test, the picture can be read back, and message boxes are recorded.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "platform/Window.h"

class HeadlessWindow : public GameWindowBase {
 public:
  enum class Threads { Inline, Real };

  explicit HeadlessWindow(Threads threads = Threads::Inline, bool instantSleep = true);

  // IGameWindow
  void SetEventHandler(IWindowEvents* handler) override { m_handler = handler; }
  void SetTimer(UINT id, UINT periodMs) override { m_timers[id] = periodMs; }
  void KillTimer(UINT id) override { m_timers.erase(id); }
  int MessageBox(const CString& text) override;
  void CloseMessageBox() override { ++m_boxesClosed; }
  void DoModalDialog(int dialogId) override { m_dialogs.push_back(dialogId); }
  int GetSystemMetrics(int index) override;
  void SetMainWindowPos(int x, int y, int width, int height) override;
  std::jthread StartThread(std::function<void(std::stop_token)> body) override;
  void Sleep(int ms, std::stop_token stop) override;

  // Driving the window, as the window system would.
  void Paint();
  // Delivers one tick of every running timer; returns false when none runs.
  bool Tick();
  void Ticks(int count);
  void MouseMove(CPoint p);
  void Click(CPoint p);
  void KeyDown(UINT vk, UINT flags = 0);
  void KeyUp(UINT vk);
  void LoseFocus(const std::vector<UINT>& heldKeys);

  // What happened.
  bool TimerRunning(UINT id) const { return m_timers.count(id) != 0; }
  UINT TimerPeriod(UINT id) const { return m_timers.count(id) ? m_timers.at(id) : 0; }
  const std::vector<std::string>& MessageBoxes() const { return m_messageBoxes; }
  // How often the game asked to close the open box.
  int BoxesClosed() const { return m_boxesClosed; }
  const std::vector<int>& Dialogs() const { return m_dialogs; }
  int Presents() const { return m_presents.load(); }
  long long SleptMs() const { return m_sleptMs.load(); }
  CRect MainWindowRect() const { return m_mainWindow; }
  std::uint32_t PixelAt(int x, int y) const;  // 0x00RRGGBB of the picture

  // Test set-up.
  void SetScreenSize(int width, int height) { m_screen = CSize(width, height); }
  // Runs while a message box is open, as ticks would run nested in it.
  void SetWhileMessageBoxOpen(std::function<void()> fn) { m_whileBoxOpen = std::move(fn); }
  // Runs at the start of every Sleep, on the sleeping thread.
  void SetOnSleep(std::function<void(int ms)> fn) { m_onSleep = std::move(fn); }

 protected:
  void PictureChanged() override { ++m_presents; }

 private:
  IWindowEvents* m_handler = nullptr;
  Threads m_threads;
  bool m_instantSleep;
  std::map<UINT, UINT> m_timers;
  std::vector<std::string> m_messageBoxes;
  int m_boxesClosed = 0;
  std::vector<int> m_dialogs;
  std::function<void()> m_whileBoxOpen;
  std::function<void(int)> m_onSleep;
  std::atomic<int> m_presents{0};
  std::atomic<long long> m_sleptMs{0};
  CSize m_screen{1920, 1080};
  CRect m_mainWindow;
};
