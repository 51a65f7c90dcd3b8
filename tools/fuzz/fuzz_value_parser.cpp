// The value parsers on a raw unit buffer, sized exactly (no terminator), so
// that any read past the end given to them is caught. The first byte picks
// the value form and the parser order. In the text form the first line is
// also read as one float and as the first number of a vector, each of which
// must be the C library's string-to-float of it, rounded once, or refused
// when that is no finite float; and no text value may leave an infinity or
// a NaN behind.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/io/file_loader.h"
#include "fuzz_support.h"

namespace {

// The first line's number as the C library reads it: units outside ASCII
// become a byte no number holds, a zero unit ends the text.
bool CLibraryFloat(const ZChar* text, const ZChar* end, float& out, size_t& used) {
  std::string narrow;
  for (const ZChar* p = text; p < end && *p != u'\r' && *p != u'\n' && *p != 0; ++p)
    narrow.push_back(*p < 0x80 ? static_cast<char>(*p) : '\x7f');
  char* stop = nullptr;
  out = std::strtof(narrow.c_str(), &stop);
  used = static_cast<size_t>(stop - narrow.c_str());
  return used > 0;
}

bool SameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void CheckAgainstTheCLibrary(const ZChar* text, const ZChar* end) {
  if (text >= end) return;
  // A zero unit in the line: the parsers read on where the C library stops.
  for (const ZChar* p = text; p < end && *p != u'\r' && *p != u'\n'; ++p)
    if (*p == 0) return;
  float expect = 0;
  size_t used = 0;
  const bool number = CLibraryFloat(text, end, expect, used);
  float f = -1;
  const ZChar* next = ParseFloatValue(text, end, f);
  if (number && !std::isfinite(expect)) {
    if (next || f != -1) std::abort();  // refused, destination untouched
  } else {
    if (!next || !SameFloat(f, number ? expect : 0.0f)) std::abort();
  }
  // The same number first in a vector: the fast path and the pattern must
  // both round once.
  if (text[0] != u'[' || end - text < 2) return;
  if (!CLibraryFloat(text + 1, end, expect, used)) return;
  ZVec3 v(-1, -1, -1);
  float pair[2] = {-1, -1};
  const ZChar* nv = ParseVec3Value(text, end, v);
  const ZChar* np = ParseVec2Value(text, end, pair);
  // Read: the number as the C library has it. Refused (that number or a
  // later one is no finite float): nothing stored.
  if (nv ? !SameFloat(v.x, expect) : !(SameFloat(v.x, -1) && SameFloat(v.y, -1) && SameFloat(v.z, -1)))
    std::abort();
  if (np ? !SameFloat(pair[0], expect) : !(SameFloat(pair[0], -1) && SameFloat(pair[1], -1))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t control = data[0];
  std::vector<ZChar> units = fuzz::Units(data + 1, size - 1, false);
  // A separate allocation of the exact size: the vector may have slack.
  std::unique_ptr<ZChar[]> buffer(new ZChar[units.size()]);
  std::copy(units.begin(), units.end(), buffer.get());
  const ZChar* text = buffer.get();
  const ZChar* end = text + units.size();

  gBinaryValueMode = control & 1;
  if (!gBinaryValueMode) CheckAgainstTheCLibrary(text, end);
  fuzz::RunValueParsers(text, end, control >> 1);
  return 0;
}
