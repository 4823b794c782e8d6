/*
 * Loads a strip's picture into a fresh shared bitmap, so copies made earlier keep the old picture.
 */
#include "graphics/MyBitmap.h"

void CMyBitmap::Load(LPCTSTR path, CString name, int width, int height, int frameCount) {
  m_bitmap = std::make_shared<CBitmap>();
  m_bitmap->Attach(LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  m_name = std::move(name);
  m_width = width;
  m_height = height;
  m_frameCount = frameCount;
}
