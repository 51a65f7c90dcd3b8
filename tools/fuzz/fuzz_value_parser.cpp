// The value parsers on a raw unit buffer, sized exactly (no terminator), so
// that any read past the end given to them is caught. The first byte picks
// the value form and the parser order.
#include <cstdlib>
#include <memory>

#include "core/io/file_loader.h"
#include "fuzz_support.h"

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
  int32_t i = 0, i3[3] = {};
  float f = 0, v2[2] = {};
  ZString s;
  ZVec3 v;
  ZColor3 c;
  ZMatrix4 m;
  const ZChar* pos = text;
  for (int step = control >> 1; pos; ++step) {
    const ZChar* next = nullptr;
    switch (step % 9) {
      case 0: next = ParseIntValue(pos, end, i); break;
      case 1: next = ParseFloatValue(pos, end, f); break;
      case 2: next = ParseStringValue(pos, end, s); break;
      case 3: next = ParseVec3Value(pos, end, v); break;
      case 4: next = ParseColor3Value(pos, end, c); break;
      case 5: next = ParseInt3Value(pos, end, i3); break;
      case 6: next = ParseVec2Value(pos, end, v2); break;
      case 7: next = ParseMatrix4x3Value(pos, end, m); break;
      default: next = ParseMatrix3x3Value(pos, end, m); break;
    }
    if (next && (next <= pos || next > end)) std::abort();
    pos = next;
  }
  return 0;
}
