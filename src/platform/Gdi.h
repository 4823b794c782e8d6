// Drawing objects of the platform layer: bitmaps, brushes, fonts and device
// contexts over our own pixel surfaces. Every copy clips against both source
// and destination, so no rectangle, however wrong, touches memory outside a
// surface.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/CString.h"
#include "platform/Geometry.h"
#include "platform/Surface.h"
#include "platform/Text.h"
#include "platform/WinTypes.h"

class CDC;

// A loaded picture. Shared: every holder keeps it alive.
using HBITMAP = std::shared_ptr<Surface>;

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT LR_LOADFROMFILE = 0x10;

// Reads a bitmap file (game path, see ResolveArtPath) at its own size, or
// stretched to cx x cy when both are above 0. Null when the file is missing
// or unreadable; nothing is reported.
HBITMAP LoadImageA(void* module, LPCTSTR path, UINT type, int cx, int cy, UINT flags);

class CBitmap {
 public:
  CBitmap() = default;
  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;
  virtual ~CBitmap() = default;

  BOOL Attach(HBITMAP bitmap);
  HBITMAP Detach();
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  BOOL DeleteObject();

  // The picture, or null when nothing was loaded.
  const HBITMAP& GetSafeHandle() const { return m_surface; }
  bool HasPicture() const { return m_surface != nullptr; }
  CSize GetSize() const {
    return m_surface ? CSize(m_surface->Width(), m_surface->Height()) : CSize();
  }

 private:
  HBITMAP m_surface;
};

class CBrush {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  CBrush(const CBrush&) = delete;
  CBrush& operator=(const CBrush&) = delete;

  BOOL CreateSolidBrush(COLORREF color) {
    m_color = color;
    m_created = true;
    return TRUE;
  }
  BOOL DeleteObject() {
    const BOOL was = m_created ? TRUE : FALSE;
    m_created = false;
    return was;
  }
  bool IsCreated() const { return m_created; }
  COLORREF GetColor() const { return m_color; }

 private:
  COLORREF m_color = RGB(255, 255, 255);
  bool m_created = false;
};

class CFont {
 public:
  CFont() = default;
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;

  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight,
                  BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet,
                  BYTE outPrecision, BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily,
                  LPCTSTR faceName);
  BOOL DeleteObject() {
    const BOOL was = m_created ? TRUE : FALSE;
    m_created = false;
    return was;
  }
  bool IsCreated() const { return m_created; }
  const FontSpec& Spec() const { return m_spec; }

 private:
  FontSpec m_spec;
  bool m_created = false;
};

// A device context: a target surface with the drawing state that goes with
// it. A memory context draws into the bitmap selected into it; a window's
// context draws into the window's picture (see IGameWindow::GetDC).
class CDC {
 public:
  CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;
  virtual ~CDC() = default;

  // A memory context. It starts with a 1 x 1 black stock bitmap selected.
  BOOL CreateCompatibleDC(CDC* reference);
  BOOL DeleteDC();

  // Selecting returns what was selected before. A bitmap without a picture
  // (a failed load) is not selected: the result is null and the previous
  // picture stays. Selecting null does nothing and returns null.
  CBitmap* SelectObject(CBitmap* bitmap);
  CBrush* SelectObject(CBrush* brush);
  CFont* SelectObject(CFont* font);

  BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop);
  // Copies skipping source pixels of exactly `transparent` (a COLORREF).
  // Unequal sizes are stretched, nearest pixel.
  BOOL TransparentBlt(int xDest, int yDest, int destWidth, int destHeight, CDC* source,
                      int xSrc, int ySrc, int srcWidth, int srcHeight, UINT transparent);
  // Fills with the current brush and outlines with a black 1-pixel pen.
  BOOL Rectangle(int left, int top, int right, int bottom);
  BOOL Rectangle(const CRect& r) { return Rectangle(r.left, r.top, r.right, r.bottom); }

  int SetBkMode(int mode);
  int GetBkMode() const { return m_bkMode; }
  COLORREF SetTextColor(COLORREF color);
  COLORREF GetTextColor() const { return m_textColor; }
  COLORREF SetBkColor(COLORREF color);
  BOOL TextOut(int x, int y, const CString& text);
  // A text laid down before (MaskText), in the text colour, over what is
  // there (as TextOut with a transparent background).
  BOOL TextOut(int x, int y, const TextMask& mask);

  // The surface drawn into, or null. For tests and presenting.
  Surface* GetSurface() const { return m_target.get(); }
  COLORREF GetPixel(int x, int y) const;

  // Makes this a context on a surface that someone else shows (a window):
  // writes happen under `lock`, and `changed` runs after each of them.
  void AttachTarget(std::shared_ptr<Surface> target, std::mutex* lock,
                    std::function<void()> changed);

 private:
  template <typename Fn>
  BOOL Write(Fn&& fn);

  std::shared_ptr<Surface> m_target;
  CBitmap* m_selectedBitmap = nullptr;
  CBitmap m_stockBitmap;
  CBrush m_stockBrush;
  CFont m_stockFont;
  CBrush* m_brush = nullptr;
  CFont* m_font = nullptr;
  int m_bkMode = OPAQUE;
  COLORREF m_textColor = RGB(0, 0, 0);
  COLORREF m_bkColor = RGB(255, 255, 255);
  std::mutex* m_lock = nullptr;
  std::function<void()> m_changed;
};
