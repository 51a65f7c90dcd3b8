// A name held in a fixed array of UTF-16 units, NUL-terminated, so that the
// record holding it stays plain data that a byte copy duplicates. Longer
// names are cut to N - 1 units.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/text.h"

template <size_t N>
struct ZFixedText {
  char16_t text[N] = {};

  ZFixedText& operator=(ZStringView s) {
    plat::CopyToBuffer(text, N, s);
    return *this;
  }
  ZFixedText& operator=(const char16_t* s) { return *this = ZStringView(s ? s : u""); }
  ZFixedText& operator=(const ZString& s) { return *this = ZStringView(s); }
  ZStringView view() const { return ZStringView(text, plat::BoundedLength(text, N)); }
  operator ZStringView() const { return view(); }
  ZString str() const { return ZString(view()); }
  bool empty() const { return text[0] == 0; }
  void clear() { std::memset(text, 0, sizeof(text)); }
  friend bool operator==(const ZFixedText& a, ZStringView b) { return a.view() == b; }
  friend bool operator!=(const ZFixedText& a, ZStringView b) { return a.view() != b; }
};

// The same name and the same cut, held in a string: for objects that are not
// byte copies, where N units of room each would cost more to make and copy
// than the names they hold.
template <size_t N>
class ZBoundedText {
 public:
  ZBoundedText& operator=(ZStringView s) {
    s = s.substr(0, std::min(s.size(), N - 1));
    text_.assign(s.substr(0, s.find(u'\0')));
    return *this;
  }
  ZBoundedText& operator=(const char16_t* s) { return *this = ZStringView(s ? s : u""); }
  ZBoundedText& operator=(const ZString& s) { return *this = ZStringView(s); }
  ZStringView view() const { return text_; }
  operator ZStringView() const { return view(); }
  ZString str() const { return text_; }
  bool empty() const { return text_.empty(); }
  void clear() { text_.clear(); }
  friend bool operator==(const ZBoundedText& a, ZStringView b) { return a.view() == b; }
  friend bool operator!=(const ZBoundedText& a, ZStringView b) { return a.view() != b; }

 private:
  ZString text_;
};
