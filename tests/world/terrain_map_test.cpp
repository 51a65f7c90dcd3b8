#include "core/terrain_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/test_support.h"

namespace {

void PutSlot(std::string& s, size_t offset, const void* value) {
  if (s.size() < offset + 8) s.resize(offset + 8, '\0');
  std::memcpy(&s[offset], value, 4);
  std::memset(&s[offset + 4], 0xCD, 4);  // the skipped half of each slot
}

// A map file as the designer writes it.
std::string MapBytes(int32_t columns, int32_t rows, float cellSize, int32_t count,
                     const std::vector<ZTerrainMapCell>& cells) {
  std::string s = vtest::Utf16LeWithBom(u"ZMAP");
  s.append(2, '\0');
  s.resize(20, '\x11');
  PutSlot(s, 20, &columns);
  PutSlot(s, 28, &rows);
  PutSlot(s, 36, &cellSize);
  s.resize(52, '\x22');
  PutSlot(s, 52, &count);
  for (size_t k = 0; k < cells.size(); ++k) {
    PutSlot(s, 60 + 16 * k, &cells[k].column);
    PutSlot(s, 68 + 16 * k, &cells[k].row);
  }
  return s;
}

// Parses from memory that ends on a guard page, so any read past the end
// faults.
int ParseGuarded(const std::string& bytes, ZTerrainMap& map) {
  vtest::GuardedBuffer buf(bytes.size());
  std::memcpy(buf.data(), bytes.data(), bytes.size());
  return ParseTerrainMap(buf.data(), buf.size(), map);
}

}  // namespace

TEST(TerrainMap, ReadsGridAndBlockedCells) {
  const std::string bytes = MapBytes(4, 2, 100.0f, 3, {{1, 0}, {3, 1}, {3, 1}});
  ZTerrainMap map;
  ASSERT_EQ(ParseGuarded(bytes, map), 0);
  EXPECT_EQ(map.columns, 4);
  EXPECT_EQ(map.rows, 2);
  EXPECT_FLOAT_EQ(map.cellSize, 100.0f);
  EXPECT_FLOAT_EQ(map.originX, -200.0f);
  EXPECT_FLOAT_EQ(map.originY, -100.0f);
  ASSERT_EQ(map.blocked.size(), 3u);
  EXPECT_EQ(map.blocked[0].column, 1);
  EXPECT_EQ(map.blocked[0].row, 0);
  EXPECT_EQ(map.blocked[2].column, 3);
  EXPECT_EQ(map.blocked[2].row, 1);
}

TEST(TerrainMap, TheLastRowValueEndsTheFile) {
  // The skipped half of the last slot may be missing; one byte less may not.
  std::string bytes = MapBytes(4, 2, 100.0f, 2, {{1, 0}, {3, 1}});
  ASSERT_EQ(bytes.size(), 60u + 32u);
  bytes.resize(bytes.size() - 4);
  ZTerrainMap map;
  ASSERT_EQ(ParseGuarded(bytes, map), 0);
  ASSERT_EQ(map.blocked.size(), 2u);
  EXPECT_EQ(map.blocked[1].column, 3);
  EXPECT_EQ(map.blocked[1].row, 1);
  bytes.pop_back();
  EXPECT_EQ(ParseGuarded(bytes, map), kTerrainMapDamaged);
}

TEST(TerrainMap, NoBlockedCellsNeedsNoCellSlots) {
  std::string bytes = MapBytes(3, 3, 50.0f, 0, {});
  bytes.resize(56);  // the count is the last thing read
  ZTerrainMap map;
  ASSERT_EQ(ParseGuarded(bytes, map), 0);
  EXPECT_TRUE(map.blocked.empty());
  EXPECT_FLOAT_EQ(map.originX, -75.0f);
}

TEST(TerrainMap, RejectsWhatIsNotAMapAndWhatIsDamaged) {
  const std::string good = MapBytes(4, 2, 100.0f, 2, {{0, 0}, {1, 1}});

  std::string ansi = "ZMAP";
  ansi.append(80, '\0');
  std::string utf8 = "\xEF\xBB\xBFZMAP";
  utf8.append(80, '\0');
  std::string noZero = good;  // the magic word runs on into a line end
  noZero[10] = '\r';
  std::string otherWord = good;
  otherWord[2] = 'X';
  std::string shortCount = good;  // claims one cell more than it holds
  int32_t three = 3;
  std::memcpy(&shortCount[52], &three, 4);
  std::string hugeCount = good;
  int32_t huge = INT32_MAX;
  std::memcpy(&hugeCount[52], &huge, 4);
  std::string negCount = good;
  int32_t minus = -1;
  std::memcpy(&negCount[52], &minus, 4);
  std::string negColumns = good;
  std::memcpy(&negColumns[20], &minus, 4);
  std::string negRows = good;
  std::memcpy(&negRows[28], &minus, 4);
  std::string hugeGrid = good;
  int32_t big = 1 << 20;
  std::memcpy(&hugeGrid[20], &big, 4);
  std::memcpy(&hugeGrid[28], &big, 4);
  std::string justTooBig = good;  // one row more than 2048 x 2048
  int32_t side = 2048, sidePlusOne = 2049;
  std::memcpy(&justTooBig[20], &side, 4);
  std::memcpy(&justTooBig[28], &sidePlusOne, 4);
  const std::string truncated = good.substr(0, 40);
  const std::string onlyMark = "\xFF\xFE";
  const std::string lastCellCut = good.substr(0, good.size() - 5);

  const std::string wordOnly = good.substr(0, 10);  // cut right after the word
  const std::string markAndZ = good.substr(0, 4);

  // Not a map at all, or a map that is damaged: the world names the file
  // only for the second kind.
  constexpr int kNotAMap = kTerrainMapBadFormat, kDamaged = kTerrainMapDamaged;
  const struct {
    const char* name;
    const std::string* bytes;
    int result;
  } cases[] = {
      {"ansi", &ansi, kNotAMap},
      {"utf8", &utf8, kNotAMap},
      {"no zero", &noZero, kNotAMap},
      {"other word", &otherWord, kNotAMap},
      {"only mark", &onlyMark, kNotAMap},
      {"mark and a letter", &markAndZ, kNotAMap},
      {"short count", &shortCount, kDamaged},
      {"huge count", &hugeCount, kDamaged},
      {"negative count", &negCount, kDamaged},
      {"negative columns", &negColumns, kDamaged},
      {"negative rows", &negRows, kDamaged},
      {"huge grid", &hugeGrid, kDamaged},
      {"just too big", &justTooBig, kDamaged},
      {"truncated", &truncated, kDamaged},
      {"word only", &wordOnly, kDamaged},
      {"last cell cut", &lastCellCut, kDamaged},
  };
  for (const auto& c : cases) {
    ZTerrainMap map;
    map.columns = 77;
    EXPECT_EQ(ParseGuarded(*c.bytes, map), c.result) << c.name;
    EXPECT_EQ(map.columns, 77) << c.name;  // left alone on failure
  }
  ZTerrainMap map;
  EXPECT_EQ(ParseTerrainMap(nullptr, 0, map), kTerrainMapBadFormat);
}
