// A strip that knows where it is drawn and animates itself: every draw call
// counts a tick, and every m_delay-th call draws the current frame and moves
// on. Drawn either as the panned stage background or as a see-through overlay.
#pragma once

#include "graphics/MyBitmap.h"
#include "graphics/StageState.h"
#include "platform/Gdi.h"

class CMyBackground : public CMyBitmap {
 public:
  // Rows between the scenes of a stage picture.
  static constexpr int kSceneStride = 2000;
  static constexpr int kScrollLimit = 100;

  CMyBackground() = default;
  ~CMyBackground() override = default;

  void Init(LPCTSTR path, CString name, int width, int height, int frameCount, int drawWidth,
            int drawHeight, int delay, int x, int y);

  // Clears the whole back buffer to black and copies the band of the current
  // scene's frame, panned by the scroll offset, opaque.
  // The same as AdvanceScrolling and then PaintScrolling.
  void DrawScrolling(CDC* backBuffer, CDC* source);
  // The state half: counts the tick and, on a tick that draws, keeps the
  // scroll within its limits and moves on a frame. Returns whether it draws.
  bool AdvanceScrolling();
  // The drawing half: what the last AdvanceScrolling showed, if anything.
  void PaintScrolling(CDC* backBuffer, CDC* source) const { PaintScrolling(backBuffer, source, m_stage, m_stage.scrollX); }
  // The same for a stage kept elsewhere (a fight's), panned by `scrollX`.
  void PaintScrolling(CDC* backBuffer, CDC* source, const StageState& stage, int scrollX) const;
  bool Shown() const { return m_stage.shown != 0; }
  int GetShownFrame() const { return m_stage.shownFrame; }
  int GetTick() const { return m_stage.tick; }
  const StageState& State() const { return m_stage; }
  // The counters of a stage, as saved with a fight.
  void SetCounters(int frame, int tick, int shownFrame, bool shown) {
    m_stage.frame = frame;
    m_stage.tick = tick;
    m_stage.shownFrame = shownFrame;
    m_stage.shown = shown ? 1 : 0;
  }
  // Copies the current frame with pure green see-through.
  void DrawOverlay(CDC* backBuffer, CDC* source);
  // The same in two halves, for a picture that may be drawn again between
  // ticks: the state half counts the tick and, on a tick that draws, shows
  // the current frame and moves on; the drawing half copies the frame last
  // shown (the first one before any tick), as often as it is asked.
  bool AdvanceOverlay();
  void PaintOverlay(CDC* backBuffer, CDC* source) const;

  int GetScene() const { return m_stage.scene; }
  void SetScene(int scene) { m_stage.scene = scene; }
  int GetScrollX() const { return m_stage.scrollX; }
  void SetScrollX(int scrollX) { m_stage.scrollX = scrollX; }
  void SetX(int x) { m_x = x; }
  void SetY(int y) { m_y = y; }
  void SetDelay(int delay) { m_delay = delay; }

  int GetX() const { return m_x; }
  int GetY() const { return m_y; }
  int GetFrame() const { return m_stage.frame; }
  int GetDelay() const { return m_delay; }

 private:
  // Counts a draw call; true when this call draws.
  bool CountTick();
  void NextFrame();

  int m_x = 0;
  int m_y = 0;
  int m_drawWidth = 0;
  int m_drawHeight = 0;
  int m_delay = 1;
  StageState m_stage{};
};
