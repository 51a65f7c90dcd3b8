// Grid of squares laid over the terrain map, each open or blocked. The map
// reader sizes it; clip square lists open and close squares as doors and
// lifts move. The per-square bookkeeping is kept for a path search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ZPathCell {
  bool open = false;  // 1: walkable, 0: blocked
  int32_t parent = -1;
  int32_t x = 0;
  int32_t y = 0;
  int32_t searchTag = 0;
  float costA = 0.0f;
  float costB = 0.0f;
  float costC = 0.0f;
  int32_t listTag = 0;
};

class ZPathGrid {
 public:
  ZPathGrid() = default;
  ~ZPathGrid() = default;
  ZPathGrid(const ZPathGrid&) = delete;
  ZPathGrid& operator=(const ZPathGrid&) = delete;

  // Sizes the grid, replacing any earlier one. Every square starts blocked;
  // the caller opens them. Negative sizes give an empty grid. The search
  // arrays are left to PrepareSearch: nothing searches yet, and a large map
  // would spend a quarter of its memory on them.
  void Init(int32_t width, int32_t height);
  // Allocates the search arrays for the current grid when they are missing.
  void PrepareSearch();
  // Sets one square's open flag. Squares outside the grid come from map and
  // model files and are ignored, as is any call while the grid is empty.
  void SetCell(int32_t x, int32_t y, uint8_t open);
  // Releases the cells and the search arrays.
  void Free();

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t CellCount() const { return cellCount_; }
  bool HasCells() const { return !cells_.empty(); }
  // Null outside the grid.
  const ZPathCell* Cell(int32_t x, int32_t y) const;
  bool IsOpen(int32_t x, int32_t y) const;
  int32_t SearchState() const { return searchState_; }
  int32_t StartIndex() const { return startIndex_; }
  size_t SearchListSize() const { return searchList_.size(); }
  // Bytes held by the cells and the search arrays.
  size_t AllocatedBytes() const;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<ZPathCell> cells_;  // square (x, y) is entry x + y * width
  int32_t cellCount_ = 0;
  int32_t searchState_ = 0;
  int32_t startIndex_ = -1;
  // Made by PrepareSearch, for the current grid.
  std::vector<int32_t> searchList_;   // cellCount + 2 entries
  std::vector<int32_t> searchMarks_;  // cellCount entries
  std::vector<int32_t> searchOrder_;  // cellCount entries
};
