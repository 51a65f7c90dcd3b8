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

// Invalid input becomes U+FFFD.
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
