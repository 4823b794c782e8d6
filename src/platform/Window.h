// The window the game view lives in: its picture, its timer, its input and
// the few services of the window system the game uses. The desktop shell
// implements it over the GUI toolkit; tests use HeadlessWindow.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/CString.h"
#include "platform/Gdi.h"
#include "platform/Geometry.h"
#include <vector>

#include "platform/WinTypes.h"

// What the window tells the view. Everything arrives on the UI thread.
class IWindowEvents {
 public:
  virtual ~IWindowEvents() = default;
  // A paint the window system asked for (first show, uncovering). Our own
  // frames reach the screen without one.
  virtual void OnPaint() = 0;
  virtual void OnTimer(UINT id) = 0;
  virtual void OnMouseMove(UINT flags, CPoint point) = 0;
  virtual void OnLButtonDown(UINT flags, CPoint point) = 0;
  // flags has KF_REPEAT on the presses of a key already held.
  virtual void OnKeyDown(UINT vk, UINT repeatCount, UINT flags) = 0;
  virtual void OnKeyUp(UINT vk, UINT repeatCount, UINT flags) = 0;
  // The keyboard went to another window (a menu, a dialog, the game-over
  // box) while these keys were held; their real releases will not arrive.
  virtual void OnKillFocus(const std::vector<UINT>& heldKeys) = 0;
};

class IGameWindow {
 public:
  // Size of the window's picture: the play area.
  static constexpr int kClientWidth = 750;
  static constexpr int kClientHeight = 450;

  virtual ~IGameWindow() = default;

  virtual void SetEventHandler(IWindowEvents* handler) = 0;

  // A device context on the window's picture. Usable from any thread; what is
  // drawn into it reaches the screen without a paint of the view.
  virtual CDC* GetDC() = 0;
  virtual int ReleaseDC(CDC* dc) = 0;

  // Calls OnTimer(id) every `periodMs` on the UI thread until killed or the
  // window is gone. Setting a running id again restarts it.
  virtual void SetTimer(UINT id, UINT periodMs) = 0;
  virtual void KillTimer(UINT id) = 0;

  // A modal box with an OK button. Timer ticks keep running while it is open,
  // nested inside this call; it returns when the box is closed.
  virtual int MessageBox(const CString& text) = 0;
  // Closes the message box open now, as its OK button would (a pad's
  // choice); nothing when none is open.
  virtual void CloseMessageBox() = 0;
  // Runs one of the application's dialogs modally; ticks keep running.
  virtual void DoModalDialog(int dialogId) = 0;

  virtual int GetSystemMetrics(int index) = 0;
  // Moves and sizes the application's main window, to the top of the Z order.
  virtual void SetMainWindowPos(int x, int y, int width, int height) = 0;

  // Starts a worker thread. Stopping the returned thread (or destroying it)
  // asks the body to end; the body checks its stop token.
  virtual std::jthread StartThread(std::function<void(std::stop_token)> body) = 0;
  // Pauses the calling thread, returning early when `stop` is requested.
  virtual void Sleep(int ms, std::stop_token stop) = 0;
  // Puts `text` (UTF-8) on the desktop's clipboard; false where there is none.
  virtual bool CopyText(const std::string& /*text*/) { return false; }
};

// The part every window shares: the picture and device contexts on it.
class GameWindowBase : public IGameWindow {
 public:
  GameWindowBase();

  CDC* GetDC() override;
  int ReleaseDC(CDC* dc) override;

  // Runs `fn` with the window's picture, under the lock that drawing takes.
  void WithPicture(const std::function<void(const Surface&)>& fn) const;

 protected:
  // Called after something was drawn into the picture, on the drawing thread.
  virtual void PictureChanged() = 0;

 private:
  std::shared_ptr<Surface> m_picture;
  mutable std::mutex m_pictureLock;
};
