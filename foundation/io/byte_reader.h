// A bounded reader over a block of bytes in memory (a saved world read
// whole): a position and an end. Readers of fixed-size records ask whether
// their record fits before they take it, so nothing is read past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class ZByteReader {
 public:
  ZByteReader() = default;
  ZByteReader(const uint8_t* data, size_t size) : position_(data), end_(data + size) {}

  const uint8_t* Position() const { return position_; }
  const uint8_t* End() const { return end_; }
  size_t Remaining() const { return static_cast<size_t>(end_ - position_); }
  bool Fits(size_t count) const { return count <= Remaining(); }

  // Moves past `count` bytes; false (nothing moved) when they do not fit.
  bool Skip(size_t count) {
    if (!Fits(count)) return false;
    position_ += count;
    return true;
  }
  // Copies `count` bytes out and moves past them; false (nothing copied or
  // moved) when they do not fit.
  bool Read(void* out, size_t count) {
    if (!Fits(count)) return false;
    if (count) std::memcpy(out, position_, count);
    position_ += count;
    return true;
  }

 private:
  const uint8_t* position_ = nullptr;
  const uint8_t* end_ = nullptr;
};
