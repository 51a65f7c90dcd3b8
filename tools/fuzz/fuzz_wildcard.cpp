// The resolver's wildcard match on an arbitrary pattern and name (the bytes
// as UTF-16 units, split at the first zero unit), checked against plain
// facts: "*" matches everything, and a pattern without wildcards matches
// itself.
#include <cstdlib>

#include "fuzz_support.h"
#include "platform/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<ZChar> units = fuzz::Units(data, size, false);
  size_t split = 0;
  while (split < units.size() && units[split] != 0) ++split;
  const ZStringView pattern(units.data(), split);
  const ZStringView name = split < units.size() ? ZStringView(units.data() + split + 1, units.size() - split - 1)
                                                : ZStringView();
  const bool match = plat::WildcardMatch(pattern, name);
  if (!plat::WildcardMatch(u"*", name)) std::abort();
  ZString literal;
  for (ZChar c : pattern)
    if (c != u'*' && c != u'?') literal += c;
  if (!plat::WildcardMatch(literal, literal)) std::abort();
  (void)match;
  return 0;
}
