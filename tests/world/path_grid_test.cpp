/*
 * Checks the grid a path search runs on: squares addressed by column and row within the size Init
 * gives, writes outside that size or to a grid without cells dropped, and search arrays allocated
 * only by PrepareSearch. Each test builds its own grid.
 */
#include "actor/path_grid.h"

#include <gtest/gtest.h>

TEST(PathGrid, EmptyGridIgnoresSetCell) {
  ZPathGrid grid;
  EXPECT_FALSE(grid.HasCells());
  EXPECT_EQ(grid.StartIndex(), -1);
  EXPECT_EQ(grid.SearchState(), 0);
  // Before Init there is nothing to write into, so the square stays closed and has no cell.
  grid.SetCell(0, 0, 1);
  EXPECT_FALSE(grid.IsOpen(0, 0));
  EXPECT_EQ(grid.Cell(0, 0), nullptr);
}

TEST(PathGrid, InitFillsBookkeepingAndLeavesOpenFlagsToCaller) {
  ZPathGrid grid;
  grid.Init(4, 3);
  ASSERT_TRUE(grid.HasCells());
  EXPECT_EQ(grid.CellCount(), 12);
  // The search arrays come when a search first needs them.
  EXPECT_EQ(grid.SearchListSize(), 0u);
  EXPECT_EQ(grid.AllocatedBytes(), 12 * sizeof(ZPathCell));
  grid.PrepareSearch();
  // The 12 cells give a search list of 14 entries, two more than the cells.
  EXPECT_EQ(grid.SearchListSize(), 14u);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      const ZPathCell* cell = grid.Cell(x, y);
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->x, x);
      EXPECT_EQ(cell->y, y);
      EXPECT_EQ(cell->parent, -1);
      EXPECT_FALSE(cell->open);
      EXPECT_EQ(cell->costA, 0.0f);
    }
  }
  // Square (x, y) is entry x + y * width: (1, 2) and (2, 1) are distinct.
  grid.SetCell(1, 2, 1);
  EXPECT_TRUE(grid.IsOpen(1, 2));
  EXPECT_FALSE(grid.IsOpen(2, 1));
}

TEST(PathGrid, OutOfRangeSquaresAreIgnored) {
  ZPathGrid grid;
  grid.Init(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) grid.SetCell(x, y, 1);
  // Each pair lies just past one edge or far beyond all of them. Every square was opened first, so
  // any write that landed would show as a closed square.
  const int bad[][2] = {{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {4, 3}, {1000000, 1000000}, {INT32_MIN, INT32_MIN}};
  for (const auto& p : bad) grid.SetCell(p[0], p[1], 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_TRUE(grid.IsOpen(x, y)) << x << "," << y;
}

TEST(PathGrid, InitAgainReplacesTheOldGrid) {
  ZPathGrid grid;
  grid.Init(8, 8);
  grid.SetCell(7, 7, 1);
  grid.Init(2, 2);
  EXPECT_EQ(grid.CellCount(), 4);
  EXPECT_EQ(grid.Cell(7, 7), nullptr);
  EXPECT_FALSE(grid.IsOpen(1, 1));
  // A negative width leaves no cells at all, as Free does after a valid Init.
  grid.Init(-3, 5);
  EXPECT_FALSE(grid.HasCells());
  grid.Init(3, 3);
  grid.Free();
  EXPECT_FALSE(grid.HasCells());
  grid.SetCell(0, 0, 1);
  EXPECT_FALSE(grid.IsOpen(0, 0));
}
