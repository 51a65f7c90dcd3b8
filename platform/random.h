// The classic C-runtime generator: values 0..32767, seedable. The UI thread
// has one; each sound thread makes its own.
#pragma once

#include <cstdint>

namespace plat {

class Random {
 public:
  static constexpr int kMax = 32767;
  explicit Random(uint32_t seed = 1) : state_(seed) {}
  void Seed(uint32_t seed) { state_ = seed; }
  int Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7fff);
  }

 private:
  uint32_t state_;
};

// The UI thread's generator.
Random& UiRandom();

}  // namespace plat
