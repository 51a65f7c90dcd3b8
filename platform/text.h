// Program text is UTF-16 code units throughout; UTF-8 only at the OS boundary.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

using ZChar = char16_t;
using ZString = std::u16string;
using ZStringView = std::u16string_view;

namespace plat {

// One UTF-8 sequence at the front of s (n > 0 units, each holding a byte
// value): its length and code point when it is well-formed (the shortest
// form, no surrogate, at most U+10FFFF); otherwise valid is false and length
// counts the units of the broken sequence, at least 1, up to the unit that
// broke it. The one test of UTF-8 that every decoder here goes through.
struct Utf8Sequence {
  uint32_t codePoint;
  uint32_t length;
  bool valid;
};
template <typename Unit>
inline Utf8Sequence DecodeUtf8Sequence(const Unit* s, size_t n) {
  using Byte = std::make_unsigned_t<Unit>;
  const uint32_t b = static_cast<Byte>(s[0]);
  if (b < 0x80) return {b, 1, true};
  uint32_t cp, len;
  if (b >= 0xC2 && b <= 0xDF) {
    cp = b & 0x1F;
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    cp = b & 0x0F;
    len = 3;
  } else if (b >= 0xF0 && b <= 0xF4) {
    cp = b & 0x07;
    len = 4;
  } else {
    return {0, 1, false};
  }
  uint32_t j = 1;
  for (; j < len && j < n; ++j) {
    const uint32_t c = static_cast<Byte>(s[j]);
    if ((c & ~0x3Fu) != 0x80) break;
    cp = (cp << 6) | (c & 0x3F);
  }
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (j != len || overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, j, false};
  return {cp, len, true};
}

// Invalid input becomes U+FFFD, one for each broken sequence.
ZString Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(ZStringView utf16);

// ASCII and Latin-1 case mapping: the one rule used wherever names are
// compared or lower-cased.
char16_t ToLowerChar(char16_t c);
char16_t ToUpperChar(char16_t c);
ZString ToLower(ZStringView s);
bool EqualsNoCase(ZStringView a, ZStringView b);
// Case-insensitive ordinal order (upper-cased units), exact order as tie-break.
int CompareNoCase(ZStringView a, ZStringView b);

// Length of a NUL-terminated UTF-16 buffer, bounded by `capacity`.
size_t BoundedLength(const char16_t* s, size_t capacity);
// Copies into a fixed buffer of `capacity` units, always terminated.
void CopyToBuffer(char16_t* dst, size_t capacity, ZStringView src);

// One argument of the message formatter.
struct FormatArg {
  enum class Kind { Int, UInt, Double, String, Char } kind;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  ZStringView s;

  FormatArg(int v) : kind(Kind::Int), i(v) {}
  FormatArg(long v) : kind(Kind::Int), i(v) {}
  FormatArg(long long v) : kind(Kind::Int), i(v) {}
  FormatArg(unsigned v) : kind(Kind::UInt), u(v) {}
  FormatArg(unsigned long v) : kind(Kind::UInt), u(v) {}
  FormatArg(unsigned long long v) : kind(Kind::UInt), u(v) {}
  FormatArg(float v) : kind(Kind::Double), d(v) {}
  FormatArg(double v) : kind(Kind::Double), d(v) {}
  FormatArg(char16_t v) : kind(Kind::Char), u(v) {}
  FormatArg(const char16_t* v) : kind(Kind::String), s(v ? ZStringView(v) : ZStringView()) {}
  FormatArg(const ZString& v) : kind(Kind::String), s(v) {}
  FormatArg(ZStringView v) : kind(Kind::String), s(v) {}
};

// printf-style formatting of the system's messages: %s takes a UTF-16 string;
// %d %i %u %x %X %c %f %e %g with flags, width and precision; %% is a percent
// sign. A missing argument formats as nothing; numbers use the C locale.
ZString FormatList(ZStringView format, std::initializer_list<FormatArg> args);

template <typename... Args>
ZString Format(ZStringView format, const Args&... args) {
  return FormatList(format, {FormatArg(args)...});
}

// Numbers in the C locale whatever the process locale.
bool ParseDouble(std::string_view text, double& out, size_t* consumed = nullptr);

}  // namespace plat
