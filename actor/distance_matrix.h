// The squared distances between the live actors, by their places in the
// live list: for each pair its current value and its value at the start of
// the frame. Seen as an N x N matrix (the saved world's form), cell (a, b)
// of a pair a < b holds the current value and cell (b, a) the start value.
//
// Both values of a pair lie at the same place of two tables of rows, one
// row per actor holding its pairs with the actors before it. An actor
// joining at the end appends a row to each, one leaving drops its row and
// its entry in the later rows: spawning N actors one by one costs N^2 in
// all, not N^3, and the other pairs keep both their values meanwhile.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

class ZDistanceMatrix {
 public:
  // Number of actors.
  size_t Count() const { return count_; }
  // The pair's values; a and b differ, in either order.
  float& Current(size_t a, size_t b) { return current_[Index(a, b)]; }
  float& Start(size_t a, size_t b) { return start_[Index(a, b)]; }
  float Current(size_t a, size_t b) const { return current_[Index(a, b)]; }
  float Start(size_t a, size_t b) const { return start_[Index(a, b)]; }
  // The N x N view; the diagonal is 0.
  float Cell(size_t row, size_t column) const {
    if (row == column) return 0.0f;
    return row < column ? Current(row, column) : Start(row, column);
  }

  // count actors, every value 0.
  void Reset(size_t count) {
    count_ = count;
    current_.assign(RowStart(count), 0.0f);
    start_.assign(RowStart(count), 0.0f);
  }
  void Clear() {
    std::vector<float>().swap(current_);
    std::vector<float>().swap(start_);
    count_ = 0;
  }

  // One actor more, at the end: each pair it makes with actor i takes
  // distanceTo(i) as both its values (it was not there at the frame's start).
  template <typename DistanceTo>
  void Append(DistanceTo&& distanceTo) {
    const size_t n = count_;
    const size_t row = RowStart(n);
    Grow(current_, row + n);
    Grow(start_, row + n);
    for (size_t i = 0; i < n; ++i) current_[row + i] = start_[row + i] = distanceTo(i);
    count_ = n + 1;
  }

  // Drops actor k: its row, and its entry in every later row. The actors
  // after it move up one place and keep their values.
  void Remove(size_t k) {
    if (k >= count_) return;
    DropFrom(current_, k);
    DropFrom(start_, k);
    --count_;
  }

  // The frame's end: every start value takes the current one.
  void CloseFrame() {
    if (!current_.empty()) std::memcpy(start_.data(), current_.data(), current_.size() * sizeof(float));
  }

  // The N x N view row by row, and back.
  std::vector<float> Packed() const {
    std::vector<float> out(count_ * count_);
    for (size_t r = 0; r < count_; ++r)
      for (size_t c = 0; c < count_; ++c) out[r * count_ + c] = Cell(r, c);
    return out;
  }
  void AssignPacked(size_t count, const std::vector<float>& packed) {
    Reset(count);
    for (size_t b = 1; b < count; ++b)
      for (size_t a = 0; a < b; ++a) {
        Current(a, b) = packed[a * count + b];
        Start(a, b) = packed[b * count + a];
      }
  }

 private:
  static size_t RowStart(size_t row) { return row * (row - (row > 0 ? 1 : 0)) / 2; }
  static size_t Index(size_t a, size_t b) { return a < b ? RowStart(b) + a : RowStart(a) + b; }

  // Room for size values, doubling, so that appends cost a constant each on
  // average.
  static void Grow(std::vector<float>& table, size_t size) {
    if (size > table.capacity()) table.reserve(std::max(size, 2 * table.capacity()));
    table.resize(size);
  }

  void DropFrom(std::vector<float>& table, size_t k) const {
    // Rows move towards the front, never over a row not yet moved.
    float* const cells = table.data();
    size_t to = RowStart(k);
    for (size_t r = k + 1; r < count_; ++r) {
      const float* from = cells + RowStart(r);
      std::memmove(cells + to, from, k * sizeof(float));
      std::memmove(cells + to + k, from + k + 1, (r - k - 1) * sizeof(float));
      to += r - 1;
    }
    table.resize(to);
  }

  std::vector<float> current_;
  std::vector<float> start_;
  size_t count_ = 0;
};
