// The terrain map file: a grid of square cells centred on the world origin
// and the list of its blocked cells. The file is UTF-16LE with its byte-order
// mark; every number sits in an 8-byte slot whose second half is skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ZTerrainMapCell {
  int32_t column = 0;
  int32_t row = 0;
};

struct ZTerrainMap {
  int32_t columns = 0;
  int32_t rows = 0;
  float cellSize = 0.0f;  // engine units (inches)
  float originX = 0.0f;   // -columns * cellSize / 2
  float originY = 0.0f;   // -rows * cellSize / 2
  std::vector<ZTerrainMapCell> blocked;  // file order
};

// Largest grid a map may ask for; anything bigger is a damaged file, not a
// terrain, and would only exhaust memory.
inline constexpr int64_t kMaxTerrainMapCells = int64_t{1} << 22;  // 2048 x 2048

// Result of a map read that is not a map: no byte-order mark, wrong
// encoding, another word than "ZMAP".
inline constexpr int kTerrainMapBadFormat = 2;
// Result of a map that is one but is damaged: cut short of its numbers or
// of the blocked cells its count promises, negative counts, a grid larger
// than any terrain. The world reports it with the map's path.
inline constexpr int kTerrainMapDamaged = 3;

// Decodes a whole map file. Returns 0 and fills `map`, or one of the two
// failures above and leaves `map` alone. Never reads past `size`.
int ParseTerrainMap(const uint8_t* bytes, size_t size, ZTerrainMap& map);
