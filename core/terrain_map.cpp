#include "core/terrain_map.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr size_t kColumnsOffset = 20;
constexpr size_t kRowsOffset = 28;
constexpr size_t kCellSizeOffset = 36;
constexpr size_t kBlockedCountOffset = 52;
constexpr size_t kFirstBlockedOffset = 60;
constexpr size_t kBlockedStride = 16;
constexpr size_t kBlockedRowDelta = 8;

int32_t ReadInt(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

float ReadFloat(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

int ParseTerrainMap(const uint8_t* bytes, size_t size, ZTerrainMap& map) {
  // Byte-order mark, "ZMAP" in UTF-16 and the zero that ends the word. A
  // file that starts so is a map; cut anywhere after the word, it is a
  // damaged one.
  static const uint8_t kHead[] = {0xFF, 0xFE, 'Z', 0, 'M', 0, 'A', 0, 'P', 0, 0, 0};
  constexpr size_t kWordEnd = 10;
  if (!bytes || size < kWordEnd) return kTerrainMapBadFormat;
  if (std::memcmp(bytes, kHead, std::min(size, sizeof kHead)) != 0) return kTerrainMapBadFormat;
  if (size < kBlockedCountOffset + 4) return kTerrainMapDamaged;

  const int32_t columns = ReadInt(bytes + kColumnsOffset);
  const int32_t rows = ReadInt(bytes + kRowsOffset);
  const float cellSize = ReadFloat(bytes + kCellSizeOffset);
  const int32_t count = ReadInt(bytes + kBlockedCountOffset);
  if (columns < 0 || rows < 0 || count < 0) return kTerrainMapDamaged;
  if (static_cast<int64_t>(columns) * rows > kMaxTerrainMapCells) return kTerrainMapDamaged;
  // The last blocked cell's row value must lie inside the file; the skipped
  // half of its slot need not.
  if (count > 0 && static_cast<uint64_t>(kFirstBlockedOffset) +
                           uint64_t{kBlockedStride} * static_cast<uint64_t>(count - 1) + kBlockedRowDelta + 4 >
                       size)
    return kTerrainMapDamaged;

  ZTerrainMap out;
  out.columns = columns;
  out.rows = rows;
  out.cellSize = cellSize;
  out.originX = -static_cast<float>(columns) * cellSize * 0.5f;
  out.originY = -static_cast<float>(rows) * cellSize * 0.5f;
  out.blocked.resize(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) {
    const uint8_t* slot = bytes + kFirstBlockedOffset + kBlockedStride * static_cast<size_t>(k);
    out.blocked[k].column = ReadInt(slot);
    out.blocked[k].row = ReadInt(slot + kBlockedRowDelta);
  }
  map = std::move(out);
  return 0;
}
