// The registry store's reader and writer on an arbitrary user hive file: a
// store with a byte-order mark is read by its mark's encoding, one without
// line by line (UTF-8 where a line is, else Latin-1), so the seeds mix
// lines of both. The key check, string and number reads, then three
// writes: a string beyond ASCII (and beyond UTF-16's first plane) added or
// changed, a number changed, a key made. Each write changes the text of
// one line and keeps its line end, or adds whole lines at one place (the
// last line given its end first); the mark and what follows the text (the
// zero bytes that end it, an odd last byte of UTF-16) stay, and so every
// other line stays byte for byte. The value written reads back, and what
// was read before reads the same after it. A write that fails leaves the
// store as it was.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "fuzz_support.h"
#include "platform/registry.h"

namespace {

using plat::Hive;
using plat::RegStatus;
using plat::TextEncoding;

const ZStringView kKey = u"Software\\K";

std::string ReadBack(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Where the text lies among a store's bytes: after its mark, before the
// zero unit that ends it (and an odd last byte of UTF-16).
struct Layout {
  TextEncoding encoding;
  size_t begin, end, unit;
};

bool IsUnit(const std::string& s, size_t at, char unit, TextEncoding e) {
  if (e == TextEncoding::kUtf16Le) return s[at] == unit && s[at + 1] == 0;
  if (e == TextEncoding::kUtf16Be) return s[at] == 0 && s[at + 1] == unit;
  return s[at] == unit;
}

Layout LayoutOf(const std::string& bytes) {
  Layout l{};
  l.begin = plat::ReadTextMark(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), l.encoding);
  l.unit = l.encoding == TextEncoding::kUtf16Le || l.encoding == TextEncoding::kUtf16Be ? 2 : 1;
  l.end = l.begin + (bytes.size() - l.begin) / l.unit * l.unit;
  for (size_t at = l.begin; at < l.end; at += l.unit)
    if (bytes[at] == 0 && bytes[at + l.unit - 1] == 0) {
      l.end = at;
      break;
    }
  return l;
}

// The lines of the text, each with its LF (the last may have none).
std::vector<std::string> LinesOf(const std::string& bytes, const Layout& l) {
  std::vector<std::string> lines;
  size_t start = l.begin;
  for (size_t at = l.begin; at < l.end; at += l.unit)
    if (IsUnit(bytes, at, '\n', l.encoding)) {
      lines.push_back(bytes.substr(start, at + l.unit - start));
      start = at + l.unit;
    }
  if (start < l.end) lines.push_back(bytes.substr(start, l.end - start));
  return lines;
}

// A line's end: LF, CR LF, a CR that ends the text, or nothing.
std::string EndOf(const std::string& line, const Layout& l) {
  const size_t n = line.size(), u = l.unit;
  size_t k = 0;
  if (n >= u && IsUnit(line, n - u, '\n', l.encoding))
    k = n >= 2 * u && IsUnit(line, n - 2 * u, '\r', l.encoding) ? 2 * u : u;
  else if (n >= u && IsUnit(line, n - u, '\r', l.encoding))
    k = u;
  return line.substr(n - k);
}

bool EndsInLf(const std::string& line, const Layout& l) {
  return line.size() >= l.unit && IsUnit(line, line.size() - l.unit, '\n', l.encoding);
}

// `after` is `before` with one line's text changed or whole lines added
// (or `before` itself: the value written was there already).
void CheckOneEdit(const std::string& before, const std::string& after) {
  if (after == before) return;
  const Layout lb = LayoutOf(before), la = LayoutOf(after);
  if (lb.encoding != la.encoding || before.compare(0, lb.begin, after, 0, la.begin) != 0) std::abort();  // the mark
  if (before.compare(lb.end, std::string::npos, after, la.end, std::string::npos) != 0) std::abort();     // the tail
  const std::vector<std::string> b = LinesOf(before, lb), a = LinesOf(after, la);
  size_t i = 0;
  while (i < b.size() && i < a.size() && b[i] == a[i]) ++i;
  size_t j = 0;
  while (j < b.size() - i && j < a.size() - i && b[b.size() - 1 - j] == a[a.size() - 1 - j]) ++j;
  const size_t nb = b.size() - i - j, na = a.size() - i - j;
  size_t added = i;  // the first line added
  if (nb == 1 && na == 1) {
    if (EndOf(b[i], lb) != EndOf(a[i], la)) std::abort();  // a changed line keeps its end
    return;
  }
  if (nb == 1 && j == 0 && !EndsInLf(b[i], lb)) {
    // The last line, without its LF, gets one before lines are added.
    const std::string& last = b[i];
    if (a[i].compare(0, last.size(), last) != 0 || !EndsInLf(a[i], la) ||
        a[i].size() - last.size() > 2 * la.unit)
      std::abort();
    added = i + 1;
  } else if (nb != 0) {
    std::abort();
  }
  if (added >= i + na) std::abort();  // nothing added where something changed
  for (size_t k = added; k < i + na; ++k)
    if (!EndsInLf(a[k], la)) std::abort();
}

struct Reads {
  RegStatus status[3];
  ZString text[2];
  uint32_t number = 0;
};

Reads ReadAll() {
  Reads r;
  r.status[0] = plat::RegReadString(Hive::CurrentUser, kKey, u"S", r.text[0]);
  r.status[1] = plat::RegReadString(Hive::CurrentUser, u"Other", u"S", r.text[1]);
  r.status[2] = plat::RegReadDword(Hive::CurrentUser, kKey, u"D", r.number);
  return r;
}

// What was read reads the same (a key a write made now holds only what it
// wrote). `numberChanged`: the number was the value written.
void CheckSame(const Reads& before, const Reads& after, bool numberChanged) {
  auto same = [](RegStatus was, RegStatus is) {
    return is == was || (was == RegStatus::MissingKey && is == RegStatus::MissingValue);
  };
  for (int k = 0; k < 2; ++k)
    if (!same(before.status[k], after.status[k]) ||
        (before.status[k] == RegStatus::Ok && after.text[k] != before.text[k]))
      std::abort();
  if (!numberChanged && (!same(before.status[2], after.status[2]) ||
                         (before.status[2] == RegStatus::Ok && after.number != before.number)))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = [] {
    const std::string f = fuzz::ScratchFolder() + "/user.ini";
    ::setenv("VELMORA_HKCU", f.c_str(), 1);
    return f;
  }();
  fuzz::WriteFile(file, data, size);
  const std::string original(reinterpret_cast<const char*>(data), size);
  (void)plat::RegKeyExists(Hive::CurrentUser, kKey);
  char16_t small[8];
  (void)plat::RegReadString(Hive::CurrentUser, kKey, u"S", small, sizeof small);
  if (std::find(std::begin(small), std::end(small), u'\0') == std::end(small)) std::abort();  // unterminated
  const Reads first = ReadAll();

  // The first section and value of a name win, in reading and in writing.
  const ZString text = u"w\u00E9\u20AC\U0001D11E";
  if (!plat::RegWriteString(Hive::CurrentUser, kKey, u"W", text)) {
    if (ReadBack(file) != original) std::abort();  // a store that cannot be read is never replaced
    return 0;
  }
  const std::string written = ReadBack(file);
  CheckOneEdit(original, written);
  ZString read;
  if (plat::RegReadString(Hive::CurrentUser, kKey, u"W", read) != RegStatus::Ok || read != text) std::abort();
  CheckSame(first, ReadAll(), false);

  if (!plat::RegWriteDword(Hive::CurrentUser, kKey, u"D", 7)) std::abort();
  const std::string numbered = ReadBack(file);
  CheckOneEdit(written, numbered);
  uint32_t number = 0;
  if (plat::RegReadDword(Hive::CurrentUser, kKey, u"D", number) != RegStatus::Ok || number != 7) std::abort();
  if (plat::RegReadString(Hive::CurrentUser, kKey, u"W", read) != RegStatus::Ok || read != text) std::abort();
  CheckSame(first, ReadAll(), true);

  const bool had = plat::RegKeyExists(Hive::CurrentUser, u"Software\\New");
  if (!plat::RegEnsureKey(Hive::CurrentUser, u"Software\\New") || !plat::RegKeyExists(Hive::CurrentUser, u"Software\\New"))
    std::abort();
  const std::string made = ReadBack(file);
  if (had && made != numbered) std::abort();  // nothing to write
  if (!had) CheckOneEdit(numbered, made);
  CheckSame(first, ReadAll(), true);
  return 0;
}
