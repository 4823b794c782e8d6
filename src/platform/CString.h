// UTF-8 string with exact, byte-for-byte comparison.
#pragma once

#include <string>
#include <string_view>

#include "platform/WinTypes.h"

class CString {
 public:
  CString() = default;
  // A null pointer becomes an empty string, since std::string can't be built from null.
  CString(const char* s) : m_s(s ? s : "") {}  // NOLINT: implicit like the literals it stands for
  CString(std::string s) : m_s(std::move(s)) {}  // NOLINT
  CString(std::string_view s) : m_s(s) {}        // NOLINT

  // The pointer belongs to this string: it is good only until the string changes or is destroyed.
  operator LPCTSTR() const { return m_s.c_str(); }  // NOLINT
  const std::string& str() const { return m_s; }
  // Counts bytes, not characters: a Chinese character in UTF-8 usually counts as 3.
  int GetLength() const { return static_cast<int>(m_s.size()); }
  bool IsEmpty() const { return m_s.empty(); }
  void Empty() { m_s.clear(); }

  CString& operator+=(const CString& o) { m_s += o.m_s; return *this; }
  friend CString operator+(CString a, const CString& b) { a += b; return a; }

  friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
  // Null compares equal to an empty string, matching the constructor.
  friend bool operator==(const CString& a, const char* b) { return a.m_s == (b ? b : ""); }
  friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
  friend bool operator!=(const CString& a, const char* b) { return !(a == b); }

 private:
  std::string m_s;
};
