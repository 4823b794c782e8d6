// A sprite strip: one picture cut into equal frames stacked top to bottom.
// Copies share the picture; it stays loaded as long as any copy holds it.
#pragma once

#include <memory>

#include "platform/CString.h"
#include "platform/Gdi.h"

class CMyBitmap {
 public:
  CMyBitmap() = default;
  virtual ~CMyBitmap() = default;
  CMyBitmap(const CMyBitmap&) = default;
  CMyBitmap& operator=(const CMyBitmap&) = default;

  // Reads the picture at its own size and sets the name and frame geometry.
  // A file that cannot be read leaves a bitmap object without a picture; the
  // name and geometry are set all the same.
  void Load(LPCTSTR path, CString name, int width, int height, int frameCount);

  CBitmap* GetBitmap() const { return m_bitmap.get(); }
  CString GetName() const { return m_name; }
  const CString& Name() const { return m_name; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  int GetFrameCount() const { return m_frameCount; }

 protected:
  std::shared_ptr<CBitmap> m_bitmap;
  CString m_name;
  int m_width = 0;
  int m_height = 0;
  int m_frameCount = 0;
};
