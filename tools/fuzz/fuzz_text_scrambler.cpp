// The scrambler's reading side on arbitrary text: the check for the marker
// and the unscrambling in place, both over the terminated text and over an
// explicit count; then the round trip of what came out.
#include <cstdlib>
#include <memory>

#include "foundation/io/text_scrambler.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t control = data[0];
  std::vector<ZChar> units = fuzz::Units(data + 1, size - 1, true);
  ZTextScrambler scrambler;
  // Scrambled input is what the reader gets from a shipped project.
  if (control & 2) {
    ZStringView plain(units.data(), units.size() - 1);
    int32_t length = 0;
    const ZChar* scrambled = scrambler.Scramble(plain, length);
    units.assign(scrambled, scrambled + length + 1);
  }
  const size_t n = units.size();
  std::unique_ptr<ZChar[]> buffer(new ZChar[n]);
  std::copy(units.begin(), units.end(), buffer.get());

  const bool strip = (control & 1) != 0;
  // Any count from 0 to the text's length; -1 for the terminated text.
  const int32_t count = (control & 4) ? static_cast<int32_t>((control >> 3) % n) : -1;
  const bool scrambled = scrambler.IsScrambled(buffer.get(), count);
  ZChar* out = scrambler.Unscramble(buffer.get(), strip, count);
  if (out != buffer.get()) std::abort();
  if (scrambled && scrambler.IsScrambled(buffer.get(), count) && !strip) {
    // Unscrambled text starts with the plain marker, never the scrambled one.
    std::abort();
  }
  size_t len = 0;
  while (len < n && out[len]) ++len;
  if (len == n) std::abort();  // lost its terminator
  int32_t length = 0;
  const ZChar* again = scrambler.Scramble(ZStringView(out, len), length);
  if (!scrambler.IsScrambled(again, length)) std::abort();
  return 0;
}
