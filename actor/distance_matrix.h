// The squared distances between the live actors, by their places in the
// live list: for each pair its current value and its value at the start of
// the frame. Seen as an N x N matrix (the saved world's form), cell (a, b)
// of a pair a < b holds the current value and cell (b, a) the start value.
//
// One row per actor holds its pairs with the actors before it: row r is r
// current values followed by r start values. A row made in this frame has
// start values equal to its current ones until one of its values is
// written: its start half is copied then, or at the frame's end, so that a
// spawn writes its distances once. An actor joining at the end
// takes a new row, one leaving drops its row and its entry in the later
// rows: spawning N actors one by one costs N^2 in all, not N^3, and the
// other pairs keep both their values meanwhile.
//
// Rows live in blocks that never move: growing takes a new block instead of
// copying the table, nothing is zeroed before it is written, and the blocks
// stay when the table is cleared, so a world that starts again writes into
// memory it already holds.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class ZDistanceMatrix {
 public:
  ZDistanceMatrix() = default;
  ZDistanceMatrix(const ZDistanceMatrix&) = delete;
  ZDistanceMatrix& operator=(const ZDistanceMatrix&) = delete;

  // Number of actors.
  size_t Count() const { return rows_.size(); }
  // The pair's values; a and b differ, in either order.
  float& Current(size_t a, size_t b) { return a < b ? Written(b)[a] : Written(a)[b]; }
  float& Start(size_t a, size_t b) { return a < b ? Written(b)[b + a] : Written(a)[a + b]; }
  float Current(size_t a, size_t b) const { return a < b ? rows_[b][a] : rows_[a][b]; }
  float Start(size_t a, size_t b) const { return a < b ? StartOf(b, a) : StartOf(a, b); }
  // The N x N view; the diagonal is 0.
  float Cell(size_t row, size_t column) const {
    if (row == column) return 0.0f;
    return row < column ? Current(row, column) : Start(row, column);
  }

  // count actors, every value 0.
  void Reset(size_t count);
  // No actors; the memory stays for the next ones.
  void Clear();

  // One actor more, at the end: fillRow(row, n) writes into row[i] the
  // value of the pair it makes with actor i, for each of the n actors
  // before it; both values of the pair take it (the new actor was not there
  // at the frame's start).
  template <typename FillRow>
  void AppendRow(FillRow&& fillRow) {
    const size_t n = rows_.size();
    float* const row = TakeRow(n);
    if (n) fillRow(row, n);
    rows_.push_back(row);
  }

  // Drops actor k: its row, and its entry in every later row. The actors
  // after it move up one place and keep their values.
  void Remove(size_t k);

  // The frame's end: every start value takes the current one.
  void CloseFrame();

  // The N x N view row by row, and back.
  std::vector<float> Packed() const;
  void AssignPacked(size_t count, const std::vector<float>& packed);

  // Cells of memory held, in use or not.
  size_t HeldCells() const;

 private:
  struct Block {
    std::unique_ptr<float[]> cells;
    size_t size = 0;
  };

  // Row r ready for writing: rows made in this frame get their start halves.
  float* Written(size_t r) {
    if (r >= settled_) SettleRows();
    return rows_[r];
  }
  float StartOf(size_t r, size_t c) const { return rows_[r][r >= settled_ ? c : r + c]; }
  void SettleRows();

  // Room for the row of an actor with `index` actors before it.
  float* TakeRow(size_t index);
  // Moves the rows towards the front when removals left as much room
  // unused as the rows hold, so that spawning and removing forever does
  // not grow the table.
  void Compact();
  size_t LiveCells() const { return rows_.size() * (rows_.size() - (rows_.empty() ? 0 : 1)); }

  std::vector<float*> rows_;
  std::vector<Block> blocks_;
  size_t block_ = 0;       // the block rows are taken from
  size_t used_ = 0;        // cells taken from it
  size_t takenCells_ = 0;  // cells taken in all, live or left behind
  size_t settled_ = 0;     // rows before it have their start halves written
};
