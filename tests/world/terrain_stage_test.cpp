/*
 * Runs the world's terrain stage against map files written into a temporary project's
 * models/terrain folder. Each test checks what LoadTerrain leaves in the engine's map fields and
 * in the world's path grid, and which messages it raises. MapFile builds each file in the layout
 * the parser reads. The fixture records every message box as caption|text and answers Ok, so the
 * tests can compare messages as strings.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/world.h"
#include "model/model_list.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "support/test_support.h"

namespace {

// Stores the value in the low four bytes of an eight-byte slot. Growing the string pads with
// zeros, so a new slot's upper half and any gap before it stay zero.
void PutSlot(std::string& s, size_t offset, int32_t value) {
  if (s.size() < offset + 8) s.resize(offset + 8, '\0');
  std::memcpy(&s[offset], &value, 4);
}

// Lays out a map: the UTF-16LE magic word with its mark, zeros to offset 20, columns at 20, rows
// at 28, the cell size at 36, the blocked count at 52, then a 16-byte record per blocked cell with
// its column at 60 + 16k and its row at 68 + 16k. With two cells the file ends at 68 + 16 + 8 = 92
// bytes.
std::string MapFile(int32_t columns, int32_t rows, float cellSize, const std::vector<std::pair<int, int>>& blocked,
                    int32_t count = -1) {
  std::string s = vtest::Utf16LeWithBom(u"ZMAP");
  s.resize(20, '\0');
  PutSlot(s, 20, columns);
  PutSlot(s, 28, rows);
  // The float's bits are copied unchanged, so the file holds the cell size exactly as it is in
  // memory.
  int32_t bits;
  std::memcpy(&bits, &cellSize, 4);
  PutSlot(s, 36, bits);
  // A negative count, the default, writes the true number of cells. A test passes a larger count
  // to make the file claim cells it does not hold.
  PutSlot(s, 52, count < 0 ? static_cast<int32_t>(blocked.size()) : count);
  for (size_t k = 0; k < blocked.size(); ++k) {
    PutSlot(s, 60 + 16 * k, blocked[k].first);
    PutSlot(s, 68 + 16 * k, blocked[k].second);
  }
  return s;
}

class TerrainStage : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetMessageHook([this](ZStringView caption, ZStringView text, plat::MsgButtons, plat::MsgResult& answer) {
      messages.push_back(ZString(caption) + u"|" + ZString(text));
      answer = plat::MsgResult::Ok;
      return true;
    });
    // The stage looks under the project folder, so each test gets an empty terrain folder of its
    // own.
    engine.projectFolder = plat::Utf8ToUtf16(dir.Path().string());
    dir.MakeDir("models/terrain");
  }
  void TearDown() override { plat::SetMessageHook(nullptr); }

  vtest::TempDir dir;
  ZEngine engine;
  ZWorld world{&engine};
  std::vector<ZString> messages;
};

}  // namespace

TEST_F(TerrainStage, ReadsTheFirstMapIntoTheEngineAndThePathGrid) {
  dir.Write("models/terrain/a.map", MapFile(4, 2, 100.0f, {{1, 0}, {3, 1}, {3, 1}}));
  dir.Write("models/terrain/b.map", MapFile(9, 9, 1.0f, {}));
  // b.map's 9 x 9 grid must not show up: only a.map's values reach the engine.
  ASSERT_EQ(world.LoadTerrain(), 0);
  EXPECT_EQ(engine.mapLoaded, 1);
  EXPECT_EQ(engine.mapColumns, 4);
  EXPECT_EQ(engine.mapRows, 2);
  EXPECT_FLOAT_EQ(engine.mapCellSize, 100.0f);
  // The origin is minus half the map's extent: 4 x 100 / 2 = 200 across and 2 x 100 / 2 = 100
  // down.
  EXPECT_FLOAT_EQ(engine.mapOriginX, -200.0f);
  EXPECT_FLOAT_EQ(engine.mapOriginY, -100.0f);
  EXPECT_EQ(world.pathGrid.CellCount(), 8);
  // The duplicated (3, 1) closes only one square, so 6 of the 8 squares stay open.
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 4; ++c) {
      const bool blocked = (c == 1 && r == 0) || (c == 3 && r == 1);
      EXPECT_EQ(world.pathGrid.IsOpen(c, r), !blocked) << c << "," << r;
    }
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(TerrainStage, ALargestMapAllocatesOnlyItsCells) {
  // 60 bytes ask for 2048 x 2048 cells: the cells are needed, the arrays of
  // a path search are not until a search runs.
  const std::string bytes = MapFile(2048, 2048, 1.0f, {});
  // The header up to the end of the count slot at 52 is the whole file, with no cell records.
  ASSERT_EQ(bytes.size(), 60u);
  dir.Write("models/terrain/a.map", bytes);
  ASSERT_EQ(world.LoadTerrain(), 0);
  // 2048 x 2048 is 4,194,304 cells, all open.
  EXPECT_EQ(world.pathGrid.CellCount(), 2048 * 2048);
  EXPECT_TRUE(world.pathGrid.IsOpen(2047, 2047));
  EXPECT_EQ(world.pathGrid.SearchListSize(), 0u);
  EXPECT_EQ(world.pathGrid.AllocatedBytes(), size_t{2048} * 2048 * sizeof(ZPathCell));
}

TEST_F(TerrainStage, CellsOutsideTheGridAreIgnored) {
  // (4, 0), (-1, 1) and (0, 3) each lie past one edge. Without a range check, (4, 0) would land on
  // entry 4 + 0 x 4, the square (0, 1). Only (1, 2) closes, so 11 of the 12 squares stay open.
  dir.Write("models/terrain/a.map", MapFile(4, 3, 10.0f, {{1, 2}, {4, 0}, {-1, 1}, {0, 3}}));
  ASSERT_EQ(world.LoadTerrain(), 0);
  int open = 0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) open += world.pathGrid.IsOpen(c, r);
  EXPECT_EQ(open, 11);
  EXPECT_FALSE(world.pathGrid.IsOpen(1, 2));
}

TEST_F(TerrainStage, AMapWithoutCellsLeavesNoPathGrid) {
  // Square numbers are taken modulo the grid's width: a zero width must not
  // count as a grid.
  for (const auto& size : {std::pair{0, 3}, std::pair{3, 0}}) {
    dir.Write("models/terrain/a.map", MapFile(size.first, size.second, 10.0f, {{0, 0}}));
    // The map still counts as loaded and its column count is recorded, yet the stage builds no
    // grid and leaves the path-grid fields at zero.
    ASSERT_EQ(world.LoadTerrain(), 0) << size.first << "x" << size.second;
    EXPECT_EQ(engine.mapLoaded, 1);
    EXPECT_EQ(engine.mapColumns, size.first);
    EXPECT_FALSE(world.pathGrid.HasCells());
    EXPECT_EQ(engine.pathGridPresent, 0);
    EXPECT_EQ(engine.mapWidthCells, 0);
  }
}

TEST_F(TerrainStage, WithoutAMapTheStageSucceedsAndTheFlagStaysClear) {
  // Neither a file of another extension nor a folder named like a map is read. Without a map the
  // stage still returns 0 and hands the engine the world's terrain model list.
  dir.Write("models/terrain/readme.txt", "not a map");
  dir.MakeDir("models/terrain/folder.map");
  EXPECT_EQ(world.LoadTerrain(), 0);
  EXPECT_EQ(engine.mapLoaded, 0);
  EXPECT_FALSE(world.pathGrid.HasCells());
  EXPECT_EQ(engine.terrainModels, static_cast<ZModelList*>(world.terrainList));

  // A project folder that does not exist also succeeds without a message.
  ZEngine bare;
  bare.projectFolder = plat::Utf8ToUtf16((dir.Path() / "nowhere").string());
  ZWorld empty(&bare);
  EXPECT_EQ(empty.LoadTerrain(), 0);
  EXPECT_EQ(bare.mapLoaded, 0);
  EXPECT_TRUE(messages.empty());
}

TEST_F(TerrainStage, ADamagedMapFailsTheStageNamingTheMap) {
  std::string ansi = "ZMAP";
  ansi.append(100, '\0');
  const ZString path = engine.projectFolder + u"\\models\\terrain\\a.map";
  const ZString damaged = u"File Error|" + path + u"\nis incomplete or corrupt.\nTry re-exporting the file.";
  // Thirty bytes end inside the rows value at 28. 4096 x 4096 is past the 2048 x 2048 grid the
  // stage loads above.
  const struct {
    const char* name;
    std::string bytes;
    bool named;  // a damaged map is named; a file that is no map is not
  } cases[] = {
      {"blocked count beyond the end", MapFile(4, 2, 100.0f, {{0, 0}}, 50), true},
      {"cut inside the counts", MapFile(4, 2, 100.0f, {}).substr(0, 30), true},
      {"a grid beyond any terrain", MapFile(4096, 4096, 1.0f, {}), true},
      {"negative columns", MapFile(-4, 2, 100.0f, {{0, 0}}), true},
      {"ansi", ansi, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    dir.Write("models/terrain/a.map", c.bytes);
    // Every case fails the stage with 2 and leaves the map unloaded, with zero columns and no
    // cells. Only a damaged map raises the message that names the file.
    EXPECT_EQ(world.LoadTerrain(), 2);
    EXPECT_EQ(engine.mapLoaded, 0);
    EXPECT_EQ(engine.mapColumns, 0);
    EXPECT_FALSE(world.pathGrid.HasCells());
    if (c.named) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], damaged);
    } else {
      EXPECT_TRUE(messages.empty());
    }
  }
}

TEST_F(TerrainStage, AnUnreadableMapReportsTheLoadersError) {
  dir.Write("models/terrain/a.map", "");
  // An empty file fails with 1, and its message comes from the file loader, not the map parser.
  EXPECT_EQ(world.LoadTerrain(), 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(u"File Error|File is empty: "), ZString::npos);

  messages.clear();
  // Reading a missing map directly gives the same code and marks no map loaded.
  EXPECT_EQ(world.ReadTerrainMap(plat::Utf8ToUtf16((dir.Path() / "missing.map").string())), 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(u"File not found: "), ZString::npos);
  EXPECT_EQ(engine.mapLoaded, 0);
}

TEST_F(TerrainStage, AReloadSizesTheGridAgain) {
  dir.Write("models/terrain/a.map", MapFile(8, 8, 10.0f, {}));
  ASSERT_EQ(world.LoadTerrain(), 0);
  EXPECT_EQ(world.pathGrid.CellCount(), 64);
  EXPECT_EQ(engine.pathGridPresent, 1);
  EXPECT_EQ(engine.mapWidthCells, 8);
  // Reset clears the loaded flag, the path-grid flag and the grid's cells. The next LoadTerrain
  // then sizes the grid from the new 2 x 3 map instead of keeping 64 cells.
  world.Reset();
  EXPECT_EQ(engine.mapLoaded, 0);
  EXPECT_EQ(engine.pathGridPresent, 0);
  EXPECT_FALSE(world.pathGrid.HasCells());
  dir.Write("models/terrain/a.map", MapFile(2, 3, 10.0f, {{1, 1}}));
  ASSERT_EQ(world.LoadTerrain(), 0);
  EXPECT_EQ(world.pathGrid.CellCount(), 6);
  EXPECT_FALSE(world.pathGrid.IsOpen(1, 1));
  EXPECT_TRUE(world.pathGrid.IsOpen(1, 2));
}
