// Shared helpers of the Lanczos kernel tests: the five level members of each
// routine side by side, aligned float rows and float neighbours.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "resample/core/resample_types.h"
#include "resample/lanczos/lanczos_passes.h"

namespace lztest {

using resample::Tap6Weights;

// {name_L0, ..., name_L4}
#define LZ_LEVELS(name)                                                        \
  {                                                                            \
    resample::l0::name##_L0, resample::l1::name##_L1, resample::l2::name##_L2, \
        resample::l3::name##_L3, resample::l4::name##_L4                       \
  }

constexpr int kLevels = 5;

// Floats on a 32-byte boundary, as the driver allocates its rows, with eight
// more after them holding the fill value, so that overwrites can be seen.
class AlignedFloats {
 public:
  explicit AlignedFloats(size_t n, float fill = 0.0f)
      : n_(n), p_(static_cast<float*>(std::aligned_alloc(32, RoundUp(n + 8))), &std::free) {
    for (size_t i = 0; i < n + 8; ++i) p_.get()[i] = fill;
  }
  float* data() { return p_.get(); }
  const float* data() const { return p_.get(); }
  float& operator[](size_t i) { return p_.get()[i]; }
  size_t size() const { return n_; }

 private:
  static size_t RoundUp(size_t n) { return ((n * sizeof(float) + 31) / 32) * 32; }
  size_t n_;
  std::unique_ptr<float, decltype(&std::free)> p_;
};

inline Tap6Weights Weights(float w0, float w1, float w2, float w3, float w4, float w5) {
  return Tap6Weights{{w0, w1, w2, w3, w4, w5}};
}

inline float Next(float v) { return std::nextafter(v, INFINITY); }
inline float Prev(float v) { return std::nextafter(v, -INFINITY); }

inline uint32_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

// Normalised Lanczos-like weights: positive centre pair, small negative lobes.
inline Tap6Weights RandomWeights(std::mt19937& rng) {
  std::uniform_real_distribution<float> lobe(-0.15f, 0.05f), mid(0.1f, 0.9f);
  float w[6] = {lobe(rng), lobe(rng), mid(rng), mid(rng), lobe(rng), lobe(rng)};
  float s = 0;
  for (float x : w) s += x;
  for (float& x : w) x /= s;
  return Weights(w[0], w[1], w[2], w[3], w[4], w[5]);
}

}  // namespace lztest
