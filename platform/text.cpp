#include "platform/text.h"

#include <algorithm>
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
