// The four-tap row passes of every level, and scalar models of what the
// record entries compute at each level, written out independently of the
// library: each level's order of additions, precision and conversion.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "resample/core/resample.h"
#include "resample/core/tap4_routines.h"
#include "resample/lanczos/lanczos_passes.h"
#include "resample/supersample/tap6_kernels.h"

namespace rrtest {

using namespace resample;

inline bool LevelSupported(int level) {
  switch (level) {
    case 0: return true;
    case 1: return __builtin_cpu_supports("sse2");
    case 2: return __builtin_cpu_supports("sse3");
    case 3: return __builtin_cpu_supports("ssse3");
    case 4: return __builtin_cpu_supports("sse4.1");
    default: return false;
  }
}

inline std::vector<int> RunnableLevels() {
  std::vector<int> out;
  for (int l = 0; l < kCpuLevelCount; ++l)
    if (LevelSupported(l)) out.push_back(l);
  return out;
}

// ---- the four-tap passes each level's kernels call --------------------------

template <typename E>
struct Tap4Passes {
  void (*h4)(const E*, int32_t, const int32_t*, const Tap4Weights*, float*);
  void (*h3)(const E*, int32_t, int32_t, const int32_t*, const Tap4Weights*, float*);
  void (*h1)(const E*, int32_t, const int32_t*, const Tap4Weights*, float*);
  void (*v)(E*, int32_t, const Tap4Weights*, const float*, const float*, const float*,
            const float*);
  void (*vSkip)(E*, int32_t, const Tap4Weights*, const float*, const float*, const float*,
                const float*);
};

#define RR_TAP4(T, H43, H1, V, VS) \
  {HFilter4Tap##T##Ch4_##H43, HFilter4Tap##T##Ch3_##H43, HFilter4Tap##T##Ch1_##H1, \
   VFilter4Tap##T##_##V, VFilter4Tap##T##SkipAlpha_##VS}

template <typename E>
const Tap4Passes<E>& Tap4(int level);
template <>
inline const Tap4Passes<uint8_t>& Tap4<uint8_t>(int level) {
  static const Tap4Passes<uint8_t> all[5] = {
      RR_TAP4(U8, L0, L0, L0, L0), RR_TAP4(U8, L1, L2, L1, L1), RR_TAP4(U8, L2, L2, L2, L2),
      RR_TAP4(U8, L3, L3, L3, L3), RR_TAP4(U8, L4, L4, L4, L4)};
  return all[level];
}
template <>
inline const Tap4Passes<uint16_t>& Tap4<uint16_t>(int level) {
  static const Tap4Passes<uint16_t> all[5] = {
      RR_TAP4(U16, L0, L0, L0, L0), RR_TAP4(U16, L1, L1, L1, L1), RR_TAP4(U16, L2, L1, L2, L2),
      RR_TAP4(U16, L3, L3, L3, L3), RR_TAP4(U16, L4, L4, L4, L4)};
  return all[level];
}
template <>
inline const Tap4Passes<int16_t>& Tap4<int16_t>(int level) {
  static const Tap4Passes<int16_t> all[5] = {
      RR_TAP4(S16, L0, L0, L0, L0), RR_TAP4(S16, L1, L1, L1, L1), RR_TAP4(S16, L2, L1, L2, L2),
      RR_TAP4(S16, L3, L3, L3, L3), RR_TAP4(S16, L4, L4, L4, L4)};
  return all[level];
}
template <>
inline const Tap4Passes<float>& Tap4<float>(int level) {
  static const Tap4Passes<float> all[5] = {
      RR_TAP4(F32, L0, L0, L0, L0), RR_TAP4(F32, L1, L2, L1, L2), RR_TAP4(F32, L2, L2, L1, L2),
      RR_TAP4(F32, L4, L4, L4, L4), RR_TAP4(F32, L4, L4, L4, L4)};
  return all[level];
}
#undef RR_TAP4

// Weight t of a record, and a record with weight 1 at tap t alone.
inline float TapWeight(const Tap4Weights& w, int t) {
  switch (t) {
    case 0: return w.w0;
    case 1: return w.w1;
    case 2: return w.w2;
    default: return w.w3;
  }
}
inline float TapWeight(const Tap6Weights& w, int t) { return w.w[t]; }
inline Tap4Weights Tap4Pick(int t) {
  return {t == 0 ? 1.0f : 0.0f, t == 1 ? 1.0f : 0.0f, t == 2 ? 1.0f : 0.0f, t == 3 ? 1.0f : 0.0f};
}

// ---- conversion ---------------------------------------------------------------

constexpr double kR0 = 0.5000001;
constexpr float kR1 = 0.50000011920928955078125f;

// v is the sum with R added: toward zero (the floor for 16-bit signed),
// held to the type's range; NaN gives the lowest value, 2^31 and beyond the
// highest.
template <typename E>
inline E ModelConvert(double v) {
  if constexpr (std::is_same_v<E, float>) {
    return static_cast<float>(v);
  } else {
    const double lo = std::is_same_v<E, int16_t> ? -32768 : 0;
    const double hi = std::is_same_v<E, uint8_t> ? 255 : std::is_same_v<E, int16_t> ? 32767 : 65535;
    if (std::isnan(v)) return static_cast<E>(lo);
    double t = std::is_same_v<E, int16_t> ? std::floor(v) : std::trunc(v);
    t = t < lo ? lo : (t > hi ? hi : t);
    return static_cast<E>(t);
  }
}

// ---- four taps ------------------------------------------------------------------

// Horizontal value of one channel: x[0..3] the taps -1 .. +2; `index` is the
// pixel's place in a row of `count` (one-channel rows change their grouping
// after the leading multiple of four at the SSE levels).
inline float ModelTap4H(const float x[4], const Tap4Weights& w, int level, bool oneChannel,
                        int32_t index, int32_t count) {
  if (level == 0) {
    double s = double(x[3]) * w.w3 + double(x[2]) * w.w2;
    s += double(x[1]) * w.w1;
    s += double(x[0]) * w.w0;
    return float(s);
  }
  const float a = x[0] * w.w0, b = x[1] * w.w1, c = x[2] * w.w2, d = x[3] * w.w3;
  if (!oneChannel) return (a + d) + (b + c);
  if (index < (count & ~3)) return (a + b) + (c + d);
  return (a + c) + (b + d);
}

template <typename E>
inline E ModelTap4V(const float r[4], const Tap4Weights& w, int level) {
  if (level == 0) {
    double s = double(r[0]) * w.w0 + double(r[1]) * w.w1;
    s += double(r[2]) * w.w2;
    s += double(r[3]) * w.w3;
    if constexpr (std::is_same_v<E, float>) return float(s);
    return ModelConvert<E>(s + kR0);
  }
  const float s = (r[0] * w.w0 + r[1] * w.w1) + (r[2] * w.w2 + r[3] * w.w3);
  if constexpr (std::is_same_v<E, float>) return s;
  return ModelConvert<E>(double(s + kR1));
}

// ---- six taps -------------------------------------------------------------------

// x[0..5] the taps -2 .. +3. One-channel columns at the SSE levels: form A
// for a record on a 16-byte boundary, form B for one 8 bytes past it.
inline float ModelTap6H(const float x[6], const Tap6Weights& w, int level, bool oneChannel,
                        bool recordOn16) {
  if (level == 0) {
    double s = double(w.w[5]) * x[5];
    for (int k = 4; k >= 0; --k) s += double(w.w[k]) * x[k];
    return float(s);
  }
  float t[6];
  for (int k = 0; k < 6; ++k) t[k] = w.w[k] * x[k];
  if (!oneChannel) return ((t[0] + t[1]) + (t[2] + t[3])) + (t[4] + t[5]);
  if (recordOn16) return ((t[0] + t[4]) + t[2]) + ((t[1] + t[5]) + t[3]);
  return ((t[0] + t[2]) + t[4]) + ((t[1] + t[3]) + t[5]);
}

template <typename E>
inline E ModelTap6V(const float r[6], const Tap6Weights& w, int level) {
  if (level == 0) {
    double s = double(r[0]) * w.w[0] + double(r[1]) * w.w[1];
    for (int k = 2; k < 6; ++k) s += double(r[k]) * w.w[k];
    if constexpr (std::is_same_v<E, float>) return float(s);
    return ModelConvert<E>(s + kR0);
  }
  float s = 0.0f;
  for (int k = 0; k < 6; ++k) s = s + r[k] * w.w[k];
  if constexpr (std::is_same_v<E, float>) return s;
  return ModelConvert<E>(double(s + kR1));
}

// ---- a whole resize ---------------------------------------------------------------

// One image or plane: elements, row step in elements; P elements per pixel,
// C of them filtered (C < P leaves the others as they were).
struct Geometry {
  int taps;  // 4 or 6
  int32_t srcStep, dstStep;
  int32_t P, C;
  bool oneChannel;
  std::vector<int32_t> rows, cols;
};

// The model of one level over a source image into dst (only the filtered
// elements are written). Records as the entry uses them: copied to a 32-byte
// boundary, so that one-channel column j's six-tap record lies on a 16-byte
// boundary when j is even.
template <typename E, typename R>
void ModelResize(int level, const Geometry& g, const E* src, E* dst, const std::vector<R>& rowW,
                 const std::vector<R>& colW) {
  const int32_t w = int32_t(g.cols.size()), h = int32_t(g.rows.size());
  const int before = g.taps == 4 ? 1 : 2;
  for (int32_t i = 0; i < h; ++i) {
    for (int32_t j = 0; j < w; ++j) {
      for (int c = 0; c < g.C; ++c) {
        float v[6];
        for (int k = 0; k < g.taps; ++k) {
          const E* row = src + int64_t(g.rows[i] + k - before) * g.srcStep;
          float x[6];
          for (int t = 0; t < g.taps; ++t)
            x[t] = float(row[int64_t(g.cols[j] + t - before) * g.P + c]);
          if constexpr (std::is_same_v<R, Tap4Weights>) {
            v[k] = ModelTap4H(x, colW[j], level, g.oneChannel, j, w);
          } else {
            v[k] = ModelTap6H(x, colW[j], level, g.oneChannel, j % 2 == 0);
          }
        }
        E out;
        if constexpr (std::is_same_v<R, Tap4Weights>) {
          out = ModelTap4V<E>(v, rowW[i], level);
        } else {
          out = ModelTap6V<E>(v, rowW[i], level);
        }
        dst[int64_t(i) * g.dstStep + int64_t(j) * g.P + c] = out;
      }
    }
  }
}

}  // namespace rrtest
