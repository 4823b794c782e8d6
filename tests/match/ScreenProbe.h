// Looking at what reached the window, and a view set up for a fight without
// art, for the tests of the screens and the controls. Keys, pads and menu
// commands reach the fight with the view's next tick (window.Tick() or
// view.StepFight()); until then they wait in view.m_pending.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/HeadlessWindow.h"
#include "support/TempDir.h"
#include "view/VantrokView.h"

namespace probe {

constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kBlue = 0x0000FF;
constexpr std::uint32_t kYellow = 0xFFFF00;
constexpr std::uint32_t kGrey = 0x7D7D7D;
constexpr std::uint32_t kBlack = 0x000000;

// Pixels of exactly `rgb` inside `area` of the window's picture. Text is
// anti-aliased, so only its fully covered pixels have the text colour.
inline int CountColour(const HeadlessWindow& window, const CRect& area, std::uint32_t rgb) {
  int count = 0;
  window.WithPicture([&](const Surface& s) {
    const CRect r = area.Intersect(s.Bounds());
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) count += s.At(x, y) == rgb ? 1 : 0;
    }
  });
  return count;
}

// The smallest rectangle holding every pixel of exactly `rgb` inside `area`;
// empty when there is none.
inline CRect ColourBounds(const HeadlessWindow& window, const CRect& area, std::uint32_t rgb) {
  CRect box(1 << 20, 1 << 20, -(1 << 20), -(1 << 20));
  window.WithPicture([&](const Surface& s) {
    const CRect r = area.Intersect(s.Bounds());
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        if (s.At(x, y) != rgb) continue;
        box = CRect(std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                    std::max(box.bottom, y + 1));
      }
    }
  });
  return box.IsRectEmpty() ? CRect() : box;
}

// A game in a scratch folder without art, past its splash, on the mode menu.
// Tests that want pictures write them into `dir` before calling Start.
class Game {
 public:
  void Start() {
    view.OnInitialUpdate();
    window.Paint();  // the splash runs inline and ends on the mode menu
  }
  // Straight into a fight with the given mode and fighters.
  void StartFight(int mode, const char* fighter1, const char* fighter2) {
    Start();
    view.m_roleName1 = fighter1;
    view.m_roleName2 = fighter2;
    NewFight(mode);
  }
  // A fresh fight of the same fighters.
  void NewFight(int mode) {
    view.m_gameMode = mode;
    view.SetupFight();
    view.m_gameState = CVantrokView::kStateFight;
  }
  // A fighter of the fight on screen, for set-ups a test arranges between
  // ticks.
  CMyRole& Role(int player) { return view.m_fight.MutableRole(player); }
  // Whether the view holds input for the next tick.
  bool Queued() const { return !view.m_pending.Empty(); }

  testdir::ScratchDir dir;
  HeadlessWindow window;
  CVantrokView view{&window};
};

}  // namespace probe
