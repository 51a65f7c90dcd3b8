#include "actor/distance_matrix.h"

#include <algorithm>
#include <cstring>

namespace {
// Cells of the first block: the rows of 64 actors.
constexpr size_t kFirstBlock = 4096;

void MoveCells(float* to, const float* from, size_t count) {
  if (count) std::memmove(to, from, count * sizeof(float));
}
}  // namespace

void ZDistanceMatrix::Reset(size_t count) {
  Clear();
  rows_.reserve(count);
  for (size_t r = 0; r < count; ++r) {
    float* const row = TakeRow(r);
    std::fill(row, row + 2 * r, 0.0f);
    rows_.push_back(row);
  }
  settled_ = count;
}

void ZDistanceMatrix::Clear() {
  rows_.clear();
  block_ = 0;
  used_ = 0;
  takenCells_ = 0;
  settled_ = 0;
}

float* ZDistanceMatrix::TakeRow(size_t index) {
  const size_t size = 2 * index;
  if (size == 0) return nullptr;
  while (block_ < blocks_.size() && used_ + size > blocks_[block_].size) {
    ++block_;
    used_ = 0;
  }
  if (block_ == blocks_.size()) {
    // As many cells as all blocks before it: the table's memory doubles.
    Block block;
    block.size = std::max({size, HeldCells(), kFirstBlock});
    block.cells.reset(new float[block.size]);
    blocks_.push_back(std::move(block));
    used_ = 0;
  }
  float* const row = blocks_[block_].cells.get() + used_;
  used_ += size;
  takenCells_ += size;
  return row;
}

void ZDistanceMatrix::Remove(size_t k) {
  const size_t n = rows_.size();
  if (k >= n) return;
  for (size_t r = k + 1; r < n; ++r) {
    // Row r becomes row r - 1: two cells fewer, the first ones kept in place.
    float* const row = rows_[r];
    MoveCells(row + k, row + k + 1, r - k - 1);
    if (r < settled_) {
      MoveCells(row + r - 1, row + r, k);
      MoveCells(row + r - 1 + k, row + r + k + 1, r - k - 1);
    }
  }
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(k));
  if (k < settled_) --settled_;
  if (takenCells_ > 2 * LiveCells() + kFirstBlock) Compact();
}

void ZDistanceMatrix::Compact() {
  // The rows were taken in this order with at least their present sizes,
  // so each one moves towards the front and never over a row not yet moved.
  size_t block = 0, used = 0;
  if (!rows_.empty()) rows_[0] = nullptr;
  for (size_t r = 1; r < rows_.size(); ++r) {
    const size_t size = 2 * r;
    while (used + size > blocks_[block].size) {
      ++block;
      used = 0;
    }
    float* const to = blocks_[block].cells.get() + used;
    if (to != rows_[r]) MoveCells(to, rows_[r], r < settled_ ? size : r);
    rows_[r] = to;
    used += size;
  }
  block_ = block;
  used_ = used;
  takenCells_ = LiveCells();
}

void ZDistanceMatrix::CloseFrame() {
  settled_ = 0;
  SettleRows();
}

// From the first row not settled on: every start value takes the current one.
void ZDistanceMatrix::SettleRows() {
  for (size_t r = std::max<size_t>(settled_, 1); r < rows_.size(); ++r)
    std::memcpy(rows_[r] + r, rows_[r], r * sizeof(float));
  settled_ = rows_.size();
}

size_t ZDistanceMatrix::HeldCells() const {
  size_t held = 0;
  for (const Block& b : blocks_) held += b.size;
  return held;
}

std::vector<float> ZDistanceMatrix::Packed() const {
  const size_t n = Count();
  std::vector<float> out(n * n);
  for (size_t r = 0; r < n; ++r)
    for (size_t c = 0; c < n; ++c) out[r * n + c] = Cell(r, c);
  return out;
}

void ZDistanceMatrix::AssignPacked(size_t count, const std::vector<float>& packed) {
  Reset(count);
  for (size_t b = 1; b < count; ++b)
    for (size_t a = 0; a < b; ++a) {
      Current(a, b) = packed[a * count + b];
      Start(a, b) = packed[b * count + a];
    }
}
