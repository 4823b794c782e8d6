/*
 * Models a region as one box plus a created flag, which tells an empty region from one that does
 * not exist.
 */
#include "platform/Region.h"

#include <algorithm>

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
  // Regions are normalised: a rectangle given the wrong way round covers the same area.
  m_box = CRect(std::min(left, right), std::min(top, bottom), std::max(left, right),
                std::max(top, bottom));
  if (m_box.IsRectEmpty()) m_box = CRect();
  m_created = true;
  return TRUE;
}

int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode) {
  // A refused call leaves this region as it was.
  if (mode != RGN_AND || !a || !b || !a->m_created || !b->m_created) return RGN_ERROR;
  // Intersect returns a new box, so this region may also be a or b.
  m_box = a->m_box.Intersect(b->m_box);
  m_created = true;
  return m_box.IsRectEmpty() ? NULLREGION : SIMPLEREGION;
}

int CRgn::GetRgnBox(CRect* box) const {
  if (!m_created) return RGN_ERROR;
  if (box) *box = m_box;
  return m_box.IsRectEmpty() ? NULLREGION : SIMPLEREGION;
}

BOOL CRgn::DeleteObject() {
  const BOOL was = m_created ? TRUE : FALSE;
  m_created = false;
  m_box = CRect();
  return was;
}
