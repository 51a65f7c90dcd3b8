// The terrain map decoder on an arbitrary map file held in an exactly-sized
// buffer.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/terrain_map.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
  if (size) std::memcpy(bytes.get(), data, size);
  ZTerrainMap map;
  const int rc = ParseTerrainMap(bytes.get(), size, map);
  if (rc != 0 && rc != kTerrainMapBadFormat) std::abort();
  if (rc == 0 && (map.columns < 0 || map.rows < 0 ||
                  static_cast<int64_t>(map.columns) * map.rows > kMaxTerrainMapCells))
    std::abort();
  return 0;
}
