// The value parsers on a raw unit buffer, sized exactly (no terminator), so
// that any read past the end given to them is caught. The first byte picks
// the value form and the parser order.
#include <cstdlib>
#include <memory>

#include "foundation/io/file_loader.h"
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
  fuzz::RunValueParsers(text, end, control >> 1);
  return 0;
}
