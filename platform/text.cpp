#include "platform/text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <cstddef>
#include <locale.h>

namespace plat {

namespace {

void AppendUtf16(ZString& out, uint32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

ZString Utf8ToUtf16(std::string_view in) {
  ZString out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    const Utf8Sequence seq = DecodeUtf8Sequence(in.data() + i, in.size() - i);
    if (seq.valid)
      AppendUtf16(out, seq.codePoint);
    else
      out += u'\uFFFD';  // the broken sequence; the unit that broke it starts the next
    i += seq.length;
  }
  return out;
}

std::string Utf16ToUtf8(ZStringView in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    uint32_t c = in[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
        ++i;
      } else {
        c = 0xFFFD;
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

namespace {

// Four units at p hold byte values below 0x80 (ASCII).
bool FourAscii(const char16_t* p) {
  uint64_t units;
  std::memcpy(&units, p, sizeof units);
  return (units & 0xFF80FF80FF80FF80ull) == 0;
}

// Where the run of ASCII units that starts at i ends (in steps of four;
// the units after it may still be ASCII).
size_t AsciiRunEnd(const char16_t* text, size_t i, size_t length) {
  while (length - i >= 8 && FourAscii(text + i) && FourAscii(text + i + 4)) i += 8;
  while (length - i >= 4 && FourAscii(text + i)) i += 4;
  return i;
}

// Whether the units [from, length), each a byte value, are well-formed UTF-8.
bool IsUtf8Units(const char16_t* text, size_t from, size_t length) {
  size_t i = from;
  while (i < length) {
    if (const size_t run = AsciiRunEnd(text, i, length); run != i) {
      i = run;
      continue;
    }
    const Utf8Sequence seq = DecodeUtf8Sequence(text + i, length - i);
    if (!seq.valid) return false;
    i += seq.length;
  }
  return true;
}

// Decodes the UTF-8 of byte values in [from, length) where it lies and
// returns the text's new length; a broken sequence becomes U+FFFD, as in
// Utf8ToUtf16. A sequence of n units gives at most n units (four give a
// surrogate pair), so writing never overtakes reading.
size_t DecodeUtf8UnitsInPlace(char16_t* text, size_t from, size_t length) {
  size_t in = from, out = from;
  while (in < length) {
    if (const size_t run = AsciiRunEnd(text, in, length); run != in) {
      std::memmove(text + out, text + in, (run - in) * sizeof(char16_t));
      out += run - in;
      in = run;
      continue;
    }
    if (text[in] < 0x80) {
      text[out++] = text[in++];
      continue;
    }
    const Utf8Sequence seq = DecodeUtf8Sequence(text + in, length - in);
    in += seq.length;
    if (!seq.valid) {
      text[out++] = u'\uFFFD';
    } else if (seq.codePoint < 0x10000) {
      text[out++] = static_cast<char16_t>(seq.codePoint);
    } else {
      const uint32_t v = seq.codePoint - 0x10000;
      text[out++] = static_cast<char16_t>(0xD800 + (v >> 10));
      text[out++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    }
  }
  return out;
}

size_t ReadAllOf(TextSource& source, uint8_t* dst, size_t count) {
  size_t done = 0;
  while (done < count) {
    const size_t n = source.Read(dst + done, count - done);
    if (n == 0) break;
    done += n;
  }
  return done;
}

struct Widened {
  size_t length;
  size_t firstHigh;
  bool zeroInside;
};

// What may follow the zero byte that ends 8-bit text: more zeros, and the
// line end and blanks that a tool writing a C string's end can leave.
bool EndsTextAfterZero(uint8_t b) { return b == 0 || b == '\r' || b == '\n' || b == ' ' || b == '\t'; }

// Widens the n bytes at raw to one unit each at text. raw may lie in the
// upper half of text's own buffer (at byte n + 2 of n + 1 units): widening
// front to back in blocks never writes over a byte of a later block (unit
// i ends at byte 2i + 2, byte i lies at n + 2 + i). With stopAtZero the
// text ends at its first zero byte, and zeroInside says whether a byte
// follows it that is neither zero, a line end nor a blank. The first unit
// beyond ASCII is noted on the way.
Widened Widen(const uint8_t* raw, size_t n, char16_t* text, bool stopAtZero) {
  constexpr size_t kBlock = 4096;
  uint8_t block[kBlock];
  Widened w{n, DecodedText::kNoHighUnit, false};
  for (size_t at = 0; at < w.length; at += kBlock) {
    size_t count = std::min(kBlock, w.length - at);
    std::memcpy(block, raw + at, count);
    if (const void* zero = stopAtZero ? std::memchr(block, 0, count) : nullptr) {
      count = static_cast<size_t>(static_cast<const uint8_t*>(zero) - block);
      w.length = at + count;
      // What lies after it is still where it was read.
      for (size_t i = w.length + 1; i < n && !w.zeroInside; ++i) w.zeroInside = !EndsTextAfterZero(raw[i]);
    }
    char16_t* out = text + at;
    uint8_t any = 0;
    for (size_t i = 0; i < count; ++i) {
      out[i] = block[i];
      any |= block[i];
    }
    if ((any & 0x80) && w.firstHigh == DecodedText::kNoHighUnit)
      for (size_t i = 0; i < count; ++i)
        if (block[i] & 0x80) {
          w.firstHigh = at + i;
          break;
        }
  }
  return w;
}

}  // namespace

size_t ReadTextMark(const uint8_t* head, size_t n, TextEncoding& encoding) {
  encoding = TextEncoding::kEightBit;
  if (n >= 2 && head[0] == 0xFF && head[1] == 0xFE) encoding = TextEncoding::kUtf16Le;
  else if (n >= 2 && head[0] == 0xFE && head[1] == 0xFF) encoding = TextEncoding::kUtf16Be;
  else if (n >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) encoding = TextEncoding::kUtf8;
  return encoding == TextEncoding::kEightBit ? 0 : encoding == TextEncoding::kUtf8 ? 3 : 2;
}

size_t ReadEightBitAsUtf8(char16_t* units, size_t length, size_t firstHigh) {
  if (!units || firstHigh >= length || !IsUtf8Units(units, firstHigh, length)) return length;
  const size_t decoded = DecodeUtf8UnitsInPlace(units, firstHigh, length);
  units[decoded] = 0;
  return decoded;
}

DecodedText DecodeText(TextSource& source, size_t bytes, bool keepEightBitUnits) {
  DecodedText result;
  uint8_t head[3] = {0, 0, 0};
  const size_t headBytes = ReadAllOf(source, head, std::min<size_t>(bytes, 3));
  const size_t mark = ReadTextMark(head, headBytes, result.encoding);
  if (mark > 0 && bytes == mark) {
    result.outcome = DecodedText::Outcome::kOnlyMark;
    return result;
  }

  char16_t* text = nullptr;
  if (result.encoding == TextEncoding::kUtf16Le || result.encoding == TextEncoding::kUtf16Be) {
    // The units straight into the buffer; a trailing odd byte is dropped.
    const size_t units = (bytes - mark) / 2;
    text = source.Allocate(units + 1);
    uint8_t* dst = reinterpret_cast<uint8_t*>(text);
    size_t got = 0;
    if (units > 0) {
      for (size_t i = mark; i < headBytes; ++i) dst[got++] = head[i];
      got += ReadAllOf(source, dst + got, units * 2 - got);
    }
    result.length = got / 2;
    const bool littleFile = result.encoding == TextEncoding::kUtf16Le;
    if (littleFile != (std::endian::native == std::endian::little))
      for (size_t i = 0; i < result.length; ++i)
        text[i] = static_cast<char16_t>((text[i] >> 8) | (text[i] << 8));
  } else {
    // 8-bit bytes (UTF-8 after its mark, or without a mark) into the upper
    // half of the buffer, widened where they lie, then decoded there.
    const size_t n = bytes - mark;
    text = source.Allocate(n + 1);
    uint8_t* const raw = reinterpret_cast<uint8_t*>(text) + n + 2;
    size_t got = 0;
    for (size_t i = mark; i < headBytes; ++i) raw[got++] = head[i];
    got += ReadAllOf(source, raw + got, n - got);
    const bool marked = result.encoding == TextEncoding::kUtf8;
    const Widened w = Widen(raw, got, text, !marked);
    if (w.zeroInside && !keepEightBitUnits) {
      result.outcome = DecodedText::Outcome::kZeroInside;
      return result;
    }
    result.length = w.length;
    if (marked)
      result.length = DecodeUtf8UnitsInPlace(text, 0, w.length);
    else if (keepEightBitUnits)
      result.firstHigh = w.firstHigh;
    else
      result.length = ReadEightBitAsUtf8(text, w.length, w.firstHigh);
  }
  text[result.length] = 0;
  return result;
}

DecodedText DecodeText(std::string_view bytes, ZString& out) {
  class Memory final : public TextSource {
   public:
    Memory(std::string_view bytes, ZString& out) : bytes_(bytes), out_(out) {}
    size_t Read(uint8_t* dst, size_t count) override {
      count = std::min(count, bytes_.size() - at_);
      std::memcpy(dst, bytes_.data() + at_, count);
      at_ += count;
      return count;
    }
    char16_t* Allocate(size_t units) override {
      out_.assign(units, u'\0');
      return out_.data();
    }

   private:
    std::string_view bytes_;
    size_t at_ = 0;
    ZString& out_;
  };
  out.clear();
  Memory source(bytes, out);
  const DecodedText result = DecodeText(source, bytes.size());
  if (result.outcome == DecodedText::Outcome::kText)
    out.resize(result.length);
  else
    out.clear();
  return result;
}

char16_t ToLowerChar(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

char16_t ToUpperChar(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

ZString ToLower(ZStringView s) {
  ZString out(s);
  for (auto& c : out) c = ToLowerChar(c);
  return out;
}

bool EqualsNoCase(ZStringView a, ZStringView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ToUpperChar(a[i]) != ToUpperChar(b[i])) return false;
  return true;
}

int CompareNoCase(ZStringView a, ZStringView b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = ToUpperChar(a[i]), y = ToUpperChar(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

size_t BoundedLength(const char16_t* s, size_t capacity) {
  size_t n = 0;
  while (n < capacity && s[n]) ++n;
  return n;
}

void CopyToBuffer(char16_t* dst, size_t capacity, ZStringView src) {
  if (capacity == 0) return;
  const size_t n = std::min(src.size(), capacity - 1);
  std::copy(src.begin(), src.begin() + static_cast<ptrdiff_t>(n), dst);
  dst[n] = 0;
}

namespace {

locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

// Formats one numeric conversion in the C locale with the given spec
// ("%-08.3f" and so on, built from the parsed flags).
std::string FormatNumber(const std::string& spec, const FormatArg& arg, char conv) {
  char buf[512];
  locale_t old = uselocale(CLocale());
  switch (conv) {
    case 'd':
    case 'i': {
      long long v = arg.kind == FormatArg::Kind::Int ? arg.i
                    : arg.kind == FormatArg::Kind::UInt ? static_cast<long long>(arg.u)
                    : arg.kind == FormatArg::Kind::Char ? static_cast<long long>(arg.u)
                    : static_cast<long long>(arg.d);
      snprintf(buf, sizeof buf, (spec + "lld").c_str(), v);
      break;
    }
    case 'u':
    case 'x':
    case 'X': {
      unsigned long long v = arg.kind == FormatArg::Kind::Int ? static_cast<unsigned long long>(arg.i)
                             : arg.kind == FormatArg::Kind::Double ? static_cast<unsigned long long>(arg.d)
                             : arg.u;
      if (arg.kind == FormatArg::Kind::Int && arg.i < 0) v = static_cast<uint32_t>(arg.i);
      snprintf(buf, sizeof buf, (spec + "ll" + conv).c_str(), v);
      break;
    }
    default: {
      double v = arg.kind == FormatArg::Kind::Double ? arg.d
                 : arg.kind == FormatArg::Kind::Int ? static_cast<double>(arg.i)
                 : static_cast<double>(arg.u);
      snprintf(buf, sizeof buf, (spec + conv).c_str(), v);
      break;
    }
  }
  uselocale(old);
  return buf;
}

}  // namespace

ZString FormatList(ZStringView fmt, std::initializer_list<FormatArg> args) {
  ZString out;
  auto next = args.begin();
  size_t i = 0;
  while (i < fmt.size()) {
    const char16_t c = fmt[i];
    if (c != u'%') {
      out += c;
      ++i;
      continue;
    }
    const size_t start = i;
    size_t j = i + 1;
    if (j < fmt.size() && fmt[j] == u'%') {
      out += u'%';
      i = j + 1;
      continue;
    }
    std::string spec = "%";
    while (j < fmt.size() && (fmt[j] == u'-' || fmt[j] == u'+' || fmt[j] == u' ' || fmt[j] == u'0' || fmt[j] == u'#'))
      spec += static_cast<char>(fmt[j++]);
    while (j < fmt.size() && fmt[j] >= u'0' && fmt[j] <= u'9') spec += static_cast<char>(fmt[j++]);
    int precision = -1;
    if (j < fmt.size() && fmt[j] == u'.') {
      spec += '.';
      ++j;
      precision = 0;
      while (j < fmt.size() && fmt[j] >= u'0' && fmt[j] <= u'9') {
        precision = precision * 10 + (fmt[j] - u'0');
        spec += static_cast<char>(fmt[j++]);
      }
    }
    // Length modifiers carry no meaning here: every argument knows its type.
    while (j < fmt.size() && (fmt[j] == u'l' || fmt[j] == u'h' || fmt[j] == u'L' || fmt[j] == u'w' || fmt[j] == u'z'))
      ++j;
    if (j >= fmt.size()) {
      out.append(fmt.substr(i));
      break;
    }
    const char16_t conv = fmt[j];
    i = j + 1;
    const bool known = conv == u's' || conv == u'S' || conv == u'c' || conv == u'C' || conv == u'd' ||
                       conv == u'i' || conv == u'u' || conv == u'x' || conv == u'X' || conv == u'f' ||
                       conv == u'e' || conv == u'g';
    if (!known) {
      out.append(fmt.substr(start, i - start));  // not a conversion: keep it as written
      continue;
    }
    if (next == args.end()) continue;
    const FormatArg& arg = *next++;
    ZString piece;
    if (conv == u's' || conv == u'S') {
      piece = arg.kind == FormatArg::Kind::String ? ZString(arg.s) : ZString();
      if (precision >= 0 && piece.size() > static_cast<size_t>(precision)) piece.resize(precision);
    } else if (conv == u'c' || conv == u'C') {
      piece = ZString(1, static_cast<char16_t>(arg.kind == FormatArg::Kind::Int ? arg.i : arg.u));
    } else {
      piece = Utf8ToUtf16(FormatNumber(spec, arg, static_cast<char>(conv)));
    }
    if (conv == u's' || conv == u'S' || conv == u'c' || conv == u'C') {
      // Width for strings: pad with spaces, left-justified with '-'.
      size_t width = 0;
      bool left = false;
      for (char ch : spec) {
        if (ch == '-') left = true;
        if (ch == '.') break;
        if (ch >= '0' && ch <= '9') width = width * 10 + (ch - '0');
      }
      if (piece.size() < width) {
        ZString pad(width - piece.size(), u' ');
        piece = left ? piece + pad : pad + piece;
      }
    }
    out += piece;
  }
  return out;
}

bool ParseDouble(std::string_view text, double& out, size_t* consumed) {
  std::string s(text);
  locale_t old = uselocale(CLocale());
  char* end = nullptr;
  errno = 0;
  const double v = strtod_l(s.c_str(), &end, CLocale());
  uselocale(old);
  if (end == s.c_str()) return false;
  if (consumed) *consumed = static_cast<size_t>(end - s.c_str());
  out = v;
  return true;
}

}  // namespace plat
