// The bilinear and cubic row passes of every level, and scalar models of the
// arithmetic each level is meant to do, written out independently of the
// library: the tests hold every level to its model, value for value.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "resample_test_util.h"

namespace rstest {

// ---- the passes, by level ---------------------------------------------------

struct LinearPasses {
  void (*hU8Ch4)(const uint8_t*, int32_t, const int32_t*, const uint16_t*, uint16_t*);
  void (*hU8Ch3)(const uint8_t*, int32_t, int32_t, const int32_t*, const uint16_t*, uint16_t*);
  void (*hU8Ch1)(const uint8_t*, int32_t, const int32_t*, const uint16_t*, uint16_t*);
  void (*vU8)(uint8_t*, int32_t, int32_t, const uint16_t*, const uint16_t*);
  void (*vU8Skip)(uint8_t*, int32_t, int32_t, const uint16_t*, const uint16_t*);
  void (*hU16Ch4)(const uint16_t*, int32_t, const int32_t*, const uint16_t*, uint16_t*);
  void (*hU16Ch3)(const uint16_t*, int32_t, int32_t, const int32_t*, const uint16_t*, uint16_t*);
  void (*hU16Ch1)(const uint16_t*, int32_t, const int32_t*, const uint16_t*, uint16_t*);
  void (*vU16)(uint16_t*, int32_t, int32_t, const uint16_t*, const uint16_t*);
  void (*vU16Skip)(uint16_t*, int32_t, int32_t, const uint16_t*, const uint16_t*);
  void (*hF32Ch4)(const float*, int32_t, const int32_t*, const float*, float*);
  void (*hF32Ch3)(const float*, int32_t, int32_t, const int32_t*, const float*, float*);
  void (*hF32Ch1)(const float*, int32_t, const int32_t*, const float*, float*);
  void (*vF32)(float*, int32_t, float, const float*, const float*);
  void (*vF32Skip)(float*, int32_t, float, const float*, const float*);
  void (*hS16Ch4)(const int16_t*, int32_t, const int32_t*, const uint16_t*, int16_t*);
  void (*hS16Ch3)(const int16_t*, int32_t, int32_t, const int32_t*, const uint16_t*, int16_t*);
  void (*hS16Ch1)(const int16_t*, int32_t, const int32_t*, const uint16_t*, int16_t*);
  void (*vS16)(int16_t*, int32_t, int32_t, const int16_t*, const int16_t*);
  void (*vS16Skip)(int16_t*, int32_t, int32_t, const int16_t*, const int16_t*);
};

#define RT_LINEAR(S, U16CH3, F32CH4, F32CH3)                                                   \
  LinearPasses {                                                                              \
    HInterpLinearU8Ch4_##S, HInterpLinearU8Ch3_##S, HInterpLinearU8Ch1_##S,                   \
        VBlendLinearU8_##S, VBlendLinearU8SkipAlpha_##S, HInterpLinearU16Ch4_##S, U16CH3,     \
        HInterpLinearU16Ch1_##S, VBlendLinearU16_##S, VBlendLinearU16SkipAlpha_##S, F32CH4,   \
        F32CH3, HInterpLinearF32Ch1_##S, VBlendLinearF32_##S, VBlendLinearF32SkipAlpha_##S,   \
        HInterpLinearS16Ch4_##S, HInterpLinearS16Ch3_##S, HInterpLinearS16Ch1_##S,            \
        VBlendLinearS16_##S, VBlendLinearS16SkipAlpha_##S                                     \
  }

// What each level's kernels call (the shared members included).
inline const LinearPasses& Linear(int level) {
  static const LinearPasses all[5] = {
      RT_LINEAR(L0, HInterpLinearU16Ch3_L0, HInterpLinearF32Ch4_L0, HInterpLinearF32Ch3_L0),
      RT_LINEAR(L1, HInterpLinearU16Ch3_L1, HInterpLinearF32Ch4_L2, HInterpLinearF32Ch3_L2),
      RT_LINEAR(L2, HInterpLinearU16Ch3_L2, HInterpLinearF32Ch4_L2, HInterpLinearF32Ch3_L2),
      RT_LINEAR(L3, HInterpLinearU16Ch3_L4, HInterpLinearF32Ch4_L3, HInterpLinearF32Ch3_L3),
      RT_LINEAR(L4, HInterpLinearU16Ch3_L4, HInterpLinearF32Ch4_L4, HInterpLinearF32Ch3_L4),
  };
  return all[level];
}

template <typename E>
struct CubicPasses {
  void (*h4)(const E*, int32_t, const int32_t*, const float*, float*);
  void (*h3)(const E*, int32_t, int32_t, const int32_t*, const float*, float*);
  void (*h1)(const E*, int32_t, const int32_t*, const float*, float*);
  void (*v)(E*, int32_t, float, const float*, const float*, const float*, const float*);
  void (*vSkip)(E*, int32_t, float, const float*, const float*, const float*, const float*);
};

#define RT_CUBIC(T, S)                                                                         \
  {HInterpCubic##T##Ch4_##S, HInterpCubic##T##Ch3_##S, HInterpCubic##T##Ch1_##S,             \
   VInterpCubic##T##_##S, VInterpCubic##T##SkipAlpha_##S}

template <typename E>
const CubicPasses<E>& Cubic(int level);
template <>
inline const CubicPasses<uint8_t>& Cubic<uint8_t>(int level) {
  static const CubicPasses<uint8_t> all[5] = {RT_CUBIC(U8, L0), RT_CUBIC(U8, L1), RT_CUBIC(U8, L2),
                                              RT_CUBIC(U8, L3), RT_CUBIC(U8, L4)};
  return all[level];
}
template <>
inline const CubicPasses<uint16_t>& Cubic<uint16_t>(int level) {
  static const CubicPasses<uint16_t> all[5] = {RT_CUBIC(U16, L0), RT_CUBIC(U16, L1),
                                               RT_CUBIC(U16, L2), RT_CUBIC(U16, L3),
                                               RT_CUBIC(U16, L4)};
  return all[level];
}
template <>
inline const CubicPasses<float>& Cubic<float>(int level) {
  static const CubicPasses<float> all[5] = {RT_CUBIC(F32, L0), RT_CUBIC(F32, L1), RT_CUBIC(F32, L2),
                                            RT_CUBIC(F32, L3), RT_CUBIC(F32, L4)};
  return all[level];
}

// ---- bilinear models ----------------------------------------------------------

// Integer data: the value of one horizontal or vertical step; the same at
// every level.
template <typename E>
inline int32_t ModelLinH(int32_t l, int32_t r, int32_t w0, int32_t w1) {
  if (std::is_same_v<E, uint8_t>) return (l * w0 + r * w1 + 128) >> 8;
  const int32_t v = (l * w0 + r * w1 + 8192);
  return std::is_same_v<E, int16_t> ? static_cast<int16_t>(v >> 14)
                                    : static_cast<int32_t>(static_cast<uint32_t>(v) >> 14);
}
template <typename E>
inline int32_t ModelLinV(int32_t u, int32_t d, int32_t f) {
  if (std::is_same_v<E, uint8_t>) return (u * (16384 - f) + d * f + 524288) >> 20;
  const int32_t v = u * (16384 - f) + d * f + 8192;
  return std::is_same_v<E, int16_t> ? static_cast<int16_t>(v >> 14)
                                    : static_cast<int32_t>(static_cast<uint32_t>(v) >> 14);
}
// Float data: in double with one rounding at the plain level, in single
// precision step by step at the others.
inline float ModelLinHF(float l, float r, float t, int level) {
  if (level == 0) return static_cast<float>(double(l) + (double(r) - double(l)) * double(t));
  const float diff = r - l;
  const float prod = diff * t;
  return l + prod;
}
inline float ModelLinVF(float u, float d, float t, int level) {
  if (level == 0) return static_cast<float>((1.0 - double(t)) * double(u) + double(t) * double(d));
  const float a = 1.0f - t;
  const float x = a * u;
  const float y = t * d;
  return x + y;
}

// ---- cubic models -------------------------------------------------------------

constexpr float kCubicK = 0.333333313465118408203125f;
constexpr double kCubicR0 = 0.5000001;
constexpr float kCubicR1 = 0.50000011920928955078125f;

// Form S, written out; Across is the horizontal grouping of D3.
template <typename T>
inline T ModelFormS(T p0, T p1, T p2, T p3, T t, bool across, bool roundD = false) {
  const T b = T(1) + t;
  const T c = (t * b) * T(0.5);
  T d = ((t - T(1)) * c) / T(3);
  if (roundD) d = static_cast<T>(static_cast<float>(d));
  const T d0 = p1 - p0;
  const T d2 = (p2 - p1) - d0;
  const T d3 = across ? (((p1 - p2) - p2) + p3) - d2 : (((p3 - p2) - p2) + p1) - d2;
  return ((p0 + d * d3) + c * d2) + b * d0;
}
// Form W in single precision.
inline float ModelFormW(float p0, float p1, float p2, float p3, float t, bool across,
                        bool groupCK = false) {
  const float b = t + 1.0f;
  const float c = (t * 0.5f) * b;
  const float d = groupCK ? (t - 1.0f) * (c * kCubicK) : ((t - 1.0f) * kCubicK) * c;
  const float d0 = p1 - p0;
  const float d2 = (p2 - p1) - d0;
  const float d3 = across ? ((p3 - p2) - p2) + (p1 - d2) : (p3 - d2) + ((p1 - p2) - p2);
  return (p0 + b * d0) + (c * d2 + d * d3);
}
// Form A: weights rounded to single (computed in double at the plain level).
inline float ModelFormA(float p0, float p1, float p2, float p3, float t, int level) {
  float b, c, d;
  if (level == 0) {
    const double bd = 1.0 + t, cd = (double(t) * bd) * 0.5, dd = ((double(t) - 1.0) * cd) / 3.0;
    b = float(bd);
    c = float(cd);
    d = float(dd);
    const double d0 = double(p1) - p0;
    const double d2 = (double(p2) - d0) - p1;
    const double d3 = (((double(p3) - d2) - p2) - p2) + p1;
    return float(((double(d) * d3 + double(c) * d2) + double(b) * d0) + p0);
  }
  b = 1.0f + t;
  c = (t * b) * 0.5f;
  d = ((t - 1.0f) * c) / 3.0f;
  const float d0 = p1 - p0;
  const float d2 = (p2 - d0) - p1;
  const float d3 = (((p3 - d2) - p2) - p2) + p1;
  return ((d * d3 + c * d2) + b * d0) + p0;
}

// The horizontal value of one channel: `index` is the pixel's place in the
// row of `count` pixels (one-channel rows put the last count mod 4 pixels
// through form S at the SSE levels); floatData selects the float
// one-channel body's grouping of d.
inline float ModelCubicH(float p0, float p1, float p2, float p3, float t, int level, int channels,
                         int32_t index, int32_t count, bool floatData) {
  if (level == 0) return static_cast<float>(ModelFormS<double>(p0, p1, p2, p3, t, true));
  if (channels == 1 && index >= (count & ~3)) return ModelFormS<float>(p0, p1, p2, p3, t, true);
  return ModelFormW(p0, p1, p2, p3, t, true, channels == 1 && floatData);
}

// Integer result of a double value: + R, toward zero, saturated.
template <typename E>
inline E ModelSaturate(double v) {
  const double hi = std::is_same_v<E, uint8_t> ? 255 : 65535;
  if (!(v > -2147483649.0 && v < 2147483648.0)) return 0;
  const double t = std::trunc(v);
  return static_cast<E>(t < 0 ? 0 : (t > hi ? hi : t));
}

// The vertical result of value `index` of a run of n values (n is the
// element count, or 3 x pixels for the skip-alpha passes).
template <typename E>
inline E ModelCubicV(float p0, float p1, float p2, float p3, float t, int level, int32_t index,
                     int32_t n) {
  if (level == 0) {
    const double v = ModelFormS<double>(p0, p1, p2, p3, t, false, true);
    if constexpr (std::is_same_v<E, float>) {
      return static_cast<float>(v);
    } else {
      return ModelSaturate<E>(v + kCubicR0);
    }
  }
  if (index >= (n & ~3)) {
    const float v = ModelFormS<float>(p0, p1, p2, p3, t, false);
    if constexpr (std::is_same_v<E, float>) {
      return v;
    } else {
      return ModelSaturate<E>(double(v) + kCubicR0);
    }
  }
  const float v = ModelFormW(p0, p1, p2, p3, t, false);
  if constexpr (std::is_same_v<E, float>) {
    return v;
  } else {
    return ModelSaturate<E>(double(v + kCubicR1));
  }
}

}  // namespace rstest
