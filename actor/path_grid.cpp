/*
 * Holds a row-major grid of open or blocked cells. Init sizes it with every cell blocked, SetCell
 * opens or closes cells, and Cell and IsOpen read them with bounds checks. PrepareSearch adds the
 * search arrays on demand, and Free drops everything.
 */
#include "actor/path_grid.h"

void ZPathGrid::Init(int32_t width, int32_t height) {
  Free();
  searchState_ = 0;
  startIndex_ = -1;
  if (width <= 0 || height <= 0) return;
  // Multiplied in 64 bits so that a size such as 50000 by 50000 does not overflow before the
  // narrowing.
  const int64_t count = static_cast<int64_t>(width) * height;
  width_ = width;
  height_ = height;
  cellCount_ = static_cast<int32_t>(count);
  cells_.resize(static_cast<size_t>(count));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Cell (3, 2) of a 10-wide grid is entry 3 + 2 * 10 = 23.
      ZPathCell& cell = cells_[static_cast<size_t>(x) + static_cast<size_t>(y) * width];
      cell.x = x;
      cell.y = y;
      cell.parent = startIndex_;
    }
  }
}

void ZPathGrid::PrepareSearch() {
  // Runs only once per grid: Init's Free empties searchList_, so the next PrepareSearch rebuilds
  // for the new size.
  if (cells_.empty() || !searchList_.empty()) return;
  const size_t count = cells_.size();
  searchList_.assign(count + 2, 0);
  searchMarks_.assign(count, 0);
  searchOrder_.assign(count, 0);
}

size_t ZPathGrid::AllocatedBytes() const {
  return cells_.capacity() * sizeof(ZPathCell) +
         (searchList_.capacity() + searchMarks_.capacity() + searchOrder_.capacity()) * sizeof(int32_t);
}

void ZPathGrid::SetCell(int32_t x, int32_t y, uint8_t open) {
  // Cell is null outside the grid, so such calls change nothing.
  if (ZPathCell* cell = const_cast<ZPathCell*>(Cell(x, y))) cell->open = open != 0;
}

void ZPathGrid::Free() {
  cells_ = {};
  searchList_ = {};
  searchMarks_ = {};
  searchOrder_ = {};
  width_ = height_ = cellCount_ = 0;
}

const ZPathCell* ZPathGrid::Cell(int32_t x, int32_t y) const {
  if (cells_.empty() || x < 0 || y < 0 || x >= width_ || y >= height_) return nullptr;
  return &cells_[static_cast<size_t>(x) + static_cast<size_t>(y) * width_];
}

bool ZPathGrid::IsOpen(int32_t x, int32_t y) const {
  const ZPathCell* cell = Cell(x, y);
  return cell && cell->open;
}
