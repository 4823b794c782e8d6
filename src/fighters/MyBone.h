// Per-frame hit boxes of both fighters (filled in by the art work).
#pragma once

#include "platform/CString.h"

class CMyBone {
 public:
  CMyBone();
  virtual ~CMyBone();
  bool HitTest(int, CString, int, int, int, int, CString, int, int, int) const { return false; }
};
