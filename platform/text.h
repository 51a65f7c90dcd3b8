// Program text is UTF-16 code units throughout; UTF-8 only at the OS boundary.
#pragma once

#include <cstddef>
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

// How every file read as text is decoded (scripts, lists, project files,
// the registry stores): a byte-order mark says UTF-16LE (FF FE), UTF-16BE
// (FE FF) or UTF-8 (EF BB BF); 8-bit text without a mark is UTF-8 when the
// whole of it is well-formed UTF-8 holding a byte beyond ASCII, otherwise
// Latin-1, one unit per byte. 8-bit text ends at its first zero byte when
// nothing but zero bytes, line ends (CR, LF) and blanks (space, tab) follow
// it (the end of a C string, and the line end a tool wrote after it); a
// zero byte with more text after it (UTF-16 saved without its mark) is no
// text this rule reads.
enum class TextEncoding : uint8_t { kEightBit, kUtf16Le, kUtf16Be, kUtf8 };

// The encoding that the first n bytes of a text (at most 3 are looked at)
// say with their byte-order mark, and the mark's length (0: none, 8-bit).
size_t ReadTextMark(const uint8_t* head, size_t n, TextEncoding& encoding);

// Where the bytes of a text come from, and where its units go.
class TextSource {
 public:
  virtual ~TextSource() = default;
  // Up to count more bytes into dst; fewer only at the end.
  virtual size_t Read(uint8_t* dst, size_t count) = 0;
  // A buffer of `units` units that the decoded text is built in (it may
  // throw; it is asked at most once per decoding).
  virtual char16_t* Allocate(size_t units) = 0;
};

struct DecodedText {
  enum class Outcome {
    kText,        // the text lies in the buffer, a zero unit after it
    kOnlyMark,    // a byte-order mark and nothing after it (no buffer)
    kZeroInside,  // 8-bit text with a zero byte amid it
  };
  static constexpr size_t kNoHighUnit = SIZE_MAX;
  Outcome outcome = Outcome::kText;
  TextEncoding encoding = TextEncoding::kEightBit;
  size_t length = 0;  // units before the terminating zero
  // 8-bit text read one unit per byte (keepEightBitUnits): where its first
  // unit beyond ASCII lies, kNoHighUnit when it has none.
  size_t firstHigh = kNoHighUnit;
};

// Decodes a text of `bytes` bytes. With keepEightBitUnits an 8-bit text
// without a mark stays one unit per byte (a binary-form model's slots are
// data) and a zero byte inside it ends it as any zero byte does, until its
// reader asks for ReadEightBitAsUtf8. The buffer holds at most bytes + 1
// units (its 8-bit bytes are read into its upper half and widened there).
DecodedText DecodeText(TextSource& source, size_t bytes, bool keepEightBitUnits = false);
// The same over bytes in memory; out is empty unless the outcome is kText.
DecodedText DecodeText(std::string_view bytes, ZString& out);
// 8-bit text kept one unit per byte, read as the rule reads it: decoded
// as UTF-8 where it lies when it is well-formed UTF-8 (from firstHigh on,
// the units before being ASCII). The new length (the text can only get
// shorter, terminated again); the old one when it is not UTF-8.
size_t ReadEightBitAsUtf8(char16_t* units, size_t length, size_t firstHigh);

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
