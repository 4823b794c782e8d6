// One fighter on the stage (filled in by the fighters work).
#pragma once

#include "platform/Gdi.h"

class CMyRole {
 public:
  CMyRole() = default;
  virtual ~CMyRole() = default;

  // Shows the current frame and advances the animation by one tick.
  void Draw(CDC* backBuffer, CDC* source);
  int GetHp() const { return m_hp; }

 private:
  int m_hp = 100;
};
