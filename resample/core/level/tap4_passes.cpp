// Four-tap row passes: a horizontal pass weighs the source elements at the
// taps -1 .. +2 around each column's base position with that column's record
// and stores the sum as a float; a vertical pass weighs four float rows with
// one record and converts the sums to the destination element type. The
// records are used as they are: nothing is normalised or checked.
//
// Order and precision of each sum (a .. d the taps -1 .. +2, r0 .. r3 the
// rows b - 1 .. b + 2):
//   plain level, in double, rounded once on the store:
//     across ((d w3 + c w2) + b w1) + a w0, down ((r0 w0 + r1 w1) + r2 w2) + r3 w3;
//   SSE levels, in single precision, every operation rounded:
//     across (a w0 + d w3) + (b w1 + c w2) for three and four channels;
//     one channel (a w0 + b w1) + (c w2 + d w3) over the leading multiple of
//     four of a row and (a w0 + c w2) + (b w1 + d w3) for the rest;
//     down (r0 w0 + r1 w1) + (r2 w2 + r3 w3).
// The sums become elements as level_pixels.h says (s + 0.5000001 truncated
// or floored, then saturated), as in the six-tap vertical pass.
#include <cstdint>

#include "resample/core/level.h"
#include "resample/core/level_pixels.h"
#include "resample/core/tap4_routines.h"

namespace resample::RS_NS {

namespace {

#if RS_LEVEL == 0

// C channels of count pixels, taps P elements apart.
template <typename E, int C>
void HPass(const E* src, int32_t count, int32_t P, const int32_t* off, const Tap4Weights* wt,
           float* out) {
  for (int32_t j = 0; j < count; ++j) {
    const E* base = src + off[j];
    const Tap4Weights& w = wt[j];
    for (int c = 0; c < C; ++c) {
      const double a = base[c - P], b = base[c], cc = base[c + P], d = base[c + 2 * P];
      double s = d * w.w3 + cc * w.w2;
      s += b * w.w1;
      s += a * w.w0;
      out[j * C + c] = static_cast<float>(s);
    }
  }
}

inline double VSum(const Tap4Weights& w, const float* r0, const float* r1, const float* r2,
                   const float* r3, int32_t i) {
  double s = static_cast<double>(r0[i]) * w.w0 + static_cast<double>(r1[i]) * w.w1;
  s += static_cast<double>(r2[i]) * w.w2;
  s += static_cast<double>(r3[i]) * w.w3;
  return s;
}

// The sums of one destination row, in double.
inline auto RowSums(const Tap4Weights* w, const float* r0, const float* r1, const float* r2,
                    const float* r3) {
  return [w, r0, r1, r2, r3](int32_t i) { return VSum(*w, r0, r1, r2, r3, i); };
}

#else  // SSE levels

template <int L>
inline __m128 Lane(__m128 v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(L, L, L, L));
}

// The record of column j, one aligned load.
inline __m128 Record(const Tap4Weights* wt, int32_t j) { return _mm_load_ps(&wt[j].w0); }

// (a w0 + d w3) + (b w1 + c w2), each lane a channel.
inline __m128 Weigh(__m128 rec, __m128 a, __m128 b, __m128 c, __m128 d) {
  const __m128 ad = _mm_add_ps(_mm_mul_ps(a, Lane<0>(rec)), _mm_mul_ps(d, Lane<3>(rec)));
  const __m128 bc = _mm_add_ps(_mm_mul_ps(b, Lane<1>(rec)), _mm_mul_ps(c, Lane<2>(rec)));
  return _mm_add_ps(ad, bc);
}

template <typename E>
void HCh4(const E* src, int32_t count, const int32_t* off, const Tap4Weights* wt, float* out) {
  for (int32_t j = 0; j < count; ++j) {
    const E* p = src + off[j];
    _mm_storeu_ps(out + 4 * j,
                  Weigh(Record(wt, j), Load4(p - 4), Load4(p), Load4(p + 4), Load4(p + 8)));
  }
}

// Stride 3: taps -1 .. +1 read four elements (the fourth is channel 0 of
// the next tap pixel), tap +2 exactly its three, so nothing past the last tap
// pixel is read. Any other stride is taken as 4.
template <typename E>
void HCh3(const E* src, int32_t count, int32_t stride, const int32_t* off, const Tap4Weights* wt,
          float* out) {
  if (stride == 3) {
    for (int32_t j = 0; j < count; ++j) {
      const E* p = src + off[j];
      Store3(out + 3 * j, Weigh(Record(wt, j), Load4(p - 3), Load4(p), Load4(p + 3), Load3(p + 6)),
             j + 1 < count);
    }
  } else {
    for (int32_t j = 0; j < count; ++j) {
      const E* p = src + off[j];
      Store3(out + 3 * j, Weigh(Record(wt, j), Load4(p - 4), Load4(p), Load4(p + 4), Load4(p + 8)),
             j + 1 < count);
    }
  }
}

// One channel: a column's four taps in one load, times its whole record.
// Four columns per step are transposed and summed tap by tap; the last
// count mod 4 are summed across their own lanes.
template <typename E>
void HCh1(const E* src, int32_t count, const int32_t* off, const Tap4Weights* wt, float* out) {
  int32_t j = 0;
  for (; j + 4 <= count; j += 4) {
    __m128 p0 = _mm_mul_ps(Load4(src + off[j] - 1), Record(wt, j));
    __m128 p1 = _mm_mul_ps(Load4(src + off[j + 1] - 1), Record(wt, j + 1));
    __m128 p2 = _mm_mul_ps(Load4(src + off[j + 2] - 1), Record(wt, j + 2));
    __m128 p3 = _mm_mul_ps(Load4(src + off[j + 3] - 1), Record(wt, j + 3));
    _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
    _mm_storeu_ps(out + j, _mm_add_ps(_mm_add_ps(p0, p1), _mm_add_ps(p2, p3)));
  }
  for (; j < count; ++j) {
    const __m128 p = _mm_mul_ps(Load4(src + off[j] - 1), Record(wt, j));
    const __m128 h = _mm_add_ps(p, _mm_movehl_ps(p, p));  // a w0 + c w2, b w1 + d w3
    out[j] = _mm_cvtss_f32(_mm_add_ss(h, Lane<1>(h)));
  }
}

// ---- vertical --------------------------------------------------------------

struct RowWeights {
  __m128 w0, w1, w2, w3;
};

inline RowWeights Broadcast(const Tap4Weights* w) {
  return {_mm_set1_ps(w->w0), _mm_set1_ps(w->w1), _mm_set1_ps(w->w2), _mm_set1_ps(w->w3)};
}

inline __m128 Weigh(const RowWeights& w, __m128 r0, __m128 r1, __m128 r2, __m128 r3) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(r0, w.w0), _mm_mul_ps(r1, w.w1)),
                    _mm_add_ps(_mm_mul_ps(r2, w.w2), _mm_mul_ps(r3, w.w3)));
}

// Four float rows weighed by one record.
struct Rows {
  RowWeights w;
  const float* r0;
  const float* r1;
  const float* r2;
  const float* r3;
  __m128 Sum4(int32_t i) const {
    return Weigh(w, _mm_load_ps(r0 + i), _mm_load_ps(r1 + i), _mm_load_ps(r2 + i),
                 _mm_load_ps(r3 + i));
  }
  // One value in lane 0, the same arithmetic.
  __m128 Sum1(int32_t i) const {
    return Weigh(w, _mm_load_ss(r0 + i), _mm_load_ss(r1 + i), _mm_load_ss(r2 + i),
                 _mm_load_ss(r3 + i));
  }
};

inline Rows RowSums(const Tap4Weights* wt, const float* r0, const float* r1, const float* r2,
                    const float* r3) {
  return Rows{Broadcast(wt), r0, r1, r2, r3};
}

#endif

}  // namespace

// ---- the members of this level ---------------------------------------------

#if RS_LEVEL == 0
#define RS_H4_BODY(E) HPass<E, 4>(src, count, 4, colOffsets, colTapWeights, out)
#define RS_H3_BODY(E) HPass<E, 3>(src, count, pixelStride, colOffsets, colTapWeights, out)
#define RS_H1_BODY(E) HPass<E, 1>(src, count, 1, colOffsets, colTapWeights, out)
#else
#define RS_H4_BODY(E) HCh4<E>(src, count, colOffsets, colTapWeights, out)
#define RS_H3_BODY(E) HCh3<E>(src, count, pixelStride, colOffsets, colTapWeights, out)
#define RS_H1_BODY(E) HCh1<E>(src, count, colOffsets, colTapWeights, out)
#endif

#define RS_DEF_H4(Name, E)                                                                    \
  void Name(const E* src, int32_t count, const int32_t* colOffsets,                           \
            const Tap4Weights* colTapWeights, float* out) {                                   \
    RS_H4_BODY(E);                                                                            \
  }
#define RS_DEF_H3(Name, E)                                                                    \
  void Name(const E* src, int32_t count, int32_t pixelStride, const int32_t* colOffsets,      \
            const Tap4Weights* colTapWeights, float* out) {                                   \
    RS_H3_BODY(E);                                                                            \
  }
#define RS_DEF_H1(Name, E)                                                                    \
  void Name(const E* src, int32_t count, const int32_t* colOffsets,                           \
            const Tap4Weights* colTapWeights, float* out) {                                   \
    RS_H1_BODY(E);                                                                            \
  }
#define RS_DEF_V(Name, E, Body)                                                               \
  void Name(E* dst, int32_t count, const Tap4Weights* weights, const float* r0,               \
            const float* r1, const float* r2, const float* r3) {                              \
    if (count > 0) Body<E>(dst, count, RowSums(weights, r0, r1, r2, r3));                     \
  }

// The integer types: every routine at every level, but the one-channel
// horizontal passes of SSE3, which the SSE2 members serve.
#define RS_DEF_INT(T, E)                                                                      \
  RS_DEF_H4(RS_L(HFilter4Tap##T##Ch4), E)                                                     \
  RS_DEF_H3(RS_L(HFilter4Tap##T##Ch3), E)                                                     \
  RS_DEF_V(RS_L(VFilter4Tap##T), E, ConvertRow)                                               \
  RS_DEF_V(RS_L(VFilter4Tap##T##SkipAlpha), E, ConvertRowSkipAlpha)

RS_DEF_INT(U8, uint8_t)
RS_DEF_INT(U16, uint16_t)
RS_DEF_INT(S16, int16_t)

#if RS_LEVEL == 1
RS_DEF_H1(HFilter4TapU8Ch1_L2, uint8_t)
RS_DEF_H1(HFilter4TapU16Ch1_L1, uint16_t)
RS_DEF_H1(HFilter4TapS16Ch1_L1, int16_t)
#elif RS_LEVEL != 2
RS_DEF_H1(RS_L(HFilter4TapU8Ch1), uint8_t)
RS_DEF_H1(RS_L(HFilter4TapU16Ch1), uint16_t)
RS_DEF_H1(RS_L(HFilter4TapS16Ch1), int16_t)
#endif

// Float: SSSE3 compiles the members that serve SSE4.1 as well; SSE2 the
// one-channel pass and both vertical passes that serve SSE3.
#if RS_LEVEL <= 2
RS_DEF_H4(RS_L(HFilter4TapF32Ch4), float)
RS_DEF_H3(RS_L(HFilter4TapF32Ch3), float)
#elif RS_LEVEL == 3
RS_DEF_H4(HFilter4TapF32Ch4_L4, float)
RS_DEF_H3(HFilter4TapF32Ch3_L4, float)
RS_DEF_H1(HFilter4TapF32Ch1_L4, float)
RS_DEF_V(VFilter4TapF32_L4, float, ConvertRow)
RS_DEF_V(VFilter4TapF32SkipAlpha_L4, float, ConvertRowSkipAlpha)
#endif
#if RS_LEVEL == 0
RS_DEF_H1(HFilter4TapF32Ch1_L0, float)
RS_DEF_V(VFilter4TapF32_L0, float, ConvertRow)
RS_DEF_V(VFilter4TapF32SkipAlpha_L0, float, ConvertRowSkipAlpha)
#elif RS_LEVEL == 1
RS_DEF_H1(HFilter4TapF32Ch1_L2, float)
RS_DEF_V(VFilter4TapF32_L1, float, ConvertRow)
RS_DEF_V(VFilter4TapF32SkipAlpha_L2, float, ConvertRowSkipAlpha)
#endif

}  // namespace resample::RS_NS
