// The terrain map decoder on an arbitrary map file held in an exactly-sized
// buffer, then the path grid built from it as load stage 1 builds it: every
// square opened, the blocked ones closed, indices outside the grid included.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "actor/path_grid.h"
#include "core/terrain_map.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
  if (size) std::memcpy(bytes.get(), data, size);
  ZTerrainMap map;
  const int rc = ParseTerrainMap(bytes.get(), size, map);
  if (rc != 0 && rc != kTerrainMapBadFormat && rc != kTerrainMapDamaged) std::abort();
  if (rc != 0) return 0;
  if (map.columns < 0 || map.rows < 0 || static_cast<int64_t>(map.columns) * map.rows > kMaxTerrainMapCells)
    std::abort();
  ZPathGrid grid;
  grid.Init(map.columns, map.rows);
  for (int32_t c = 0; c < map.columns; ++c)
    for (int32_t r = 0; r < map.rows; ++r) grid.SetCell(c, r, 1);
  for (const ZTerrainMapCell& cell : map.blocked) grid.SetCell(cell.column, cell.row, 0);
  if (grid.HasCells() && grid.CellCount() != map.columns * map.rows) std::abort();
  for (const ZTerrainMapCell& cell : map.blocked)
    if (grid.Cell(cell.column, cell.row) && grid.IsOpen(cell.column, cell.row)) std::abort();
  return 0;
}
