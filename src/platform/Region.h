// Rectangular regions, enough to intersect hit boxes.
#pragma once

#include "platform/Geometry.h"
#include "platform/WinTypes.h"

class CRgn {
 public:
  BOOL CreateRectRgn(int left, int top, int right, int bottom);
  BOOL CreateRectRgnIndirect(const CRect& r) { return CreateRectRgn(r.left, r.top, r.right, r.bottom); }
  // Sets this region to the combination of a and b. Only RGN_AND is known.
  // Returns NULLREGION when the result is empty, SIMPLEREGION when it is a
  // rectangle, RGN_ERROR for an unknown mode or an uncreated operand.
  int CombineRgn(const CRgn* a, const CRgn* b, int mode);
  int GetRgnBox(CRect* box) const;
  BOOL DeleteObject();

 private:
  bool m_created = false;
  CRect m_box;
};
