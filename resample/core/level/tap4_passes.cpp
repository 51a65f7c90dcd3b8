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
// Integer results take s + R, R the value nearest 0.5000001 in the level's
// precision, then truncate (16-bit signed: take the floor, so that a negative
// whole number comes back unchanged) and saturate. A NaN sum gives the
// type's lowest value, a sum at or beyond 2^31 its highest, the same at every
// level, as in the six-tap vertical pass.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "resample/core/level.h"
#include "resample/core/tap4_routines.h"

namespace resample::RS_NS {

namespace {

#if RS_LEVEL == 0

constexpr double kRound = 0.5000001;

// Toward zero; NaN and values below the 32-bit range give INT32_MIN, values
// at or above it INT32_MAX.
inline int32_t SaturatingTruncate(double v) {
  if (!(v == v)) return INT32_MIN;
  if (v >= 2147483648.0) return INT32_MAX;
  if (v <= -2147483649.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

template <typename E>
inline E Convert(double s) {
  if constexpr (std::is_same_v<E, float>) {
    return static_cast<float>(s);
  } else if constexpr (std::is_same_v<E, int16_t>) {
    const double v = s + kRound;
    int32_t t = SaturatingTruncate(v);
    if (t != INT32_MIN && static_cast<double>(t) > v) --t;  // floor, not truncation
    return static_cast<int16_t>(Clamp(t, -32768, 32767));
  } else {
    constexpr int32_t hi = std::is_same_v<E, uint8_t> ? 255 : 65535;
    return static_cast<E>(Clamp(SaturatingTruncate(s + kRound), 0, hi));
  }
}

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

template <typename E>
void VPlain(E* dst, int32_t n, const Tap4Weights* w, const float* r0, const float* r1,
            const float* r2, const float* r3) {
  for (int32_t i = 0; i < n; ++i) dst[i] = Convert<E>(VSum(*w, r0, r1, r2, r3, i));
}

template <typename E>
void VSkip(E* dst, int32_t n, const Tap4Weights* w, const float* r0, const float* r1,
           const float* r2, const float* r3) {
  for (int32_t p = 0; p < n; ++p)
    for (int c = 0; c < 3; ++c) dst[4 * p + c] = Convert<E>(VSum(*w, r0, r1, r2, r3, 3 * p + c));
}

#else  // SSE levels

// ---- loads: four elements widened to floats, or exactly three ------------

inline __m128i Widen8(__m128i x) {
#if RS_LEVEL >= 4
  return _mm_cvtepu8_epi32(x);
#elif RS_LEVEL == 3
  return _mm_shuffle_epi8(
      x, _mm_setr_epi8(0, -1, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1, 3, -1, -1, -1));
#else
  const __m128i zero = _mm_setzero_si128();
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(x, zero), zero);
#endif
}

inline __m128i WidenU16(__m128i x) {
#if RS_LEVEL >= 4
  return _mm_cvtepu16_epi32(x);
#else
  return _mm_unpacklo_epi16(x, _mm_setzero_si128());
#endif
}

inline __m128i WidenS16(__m128i x) {
#if RS_LEVEL >= 4
  return _mm_cvtepi16_epi32(x);
#else
  return _mm_unpacklo_epi16(x, _mm_srai_epi16(x, 15));
#endif
}

inline __m128 Load4(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtepi32_ps(Widen8(_mm_cvtsi32_si128(v)));
}
inline __m128 Load3(const uint8_t* p) {
  const int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
  return _mm_cvtepi32_ps(Widen8(_mm_cvtsi32_si128(v)));
}
inline __m128 Load4(const uint16_t* p) {
  return _mm_cvtepi32_ps(WidenU16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
inline __m128 Load3(const uint16_t* p) {
  int64_t v = 0;
  std::memcpy(&v, p, 6);
  return _mm_cvtepi32_ps(WidenU16(_mm_cvtsi64_si128(v)));
}
inline __m128 Load4(const int16_t* p) {
  return _mm_cvtepi32_ps(WidenS16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
inline __m128 Load3(const int16_t* p) {
  int64_t v = 0;
  std::memcpy(&v, p, 6);
  return _mm_cvtepi32_ps(WidenS16(_mm_cvtsi64_si128(v)));
}
inline __m128 Load4(const float* p) { return _mm_loadu_ps(p); }
inline __m128 Load3(const float* p) {
  const __m128 lo = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
  return _mm_movelh_ps(lo, _mm_load_ss(p + 2));
}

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

// Three floats per pixel: every pixel but the last stores four lanes, the
// fourth overwritten by the next pixel's first.
inline void Store3(float* out, __m128 v, bool room) {
  if (room) {
    _mm_storeu_ps(out, v);
  } else {
    _mm_storel_pi(reinterpret_cast<__m64*>(out), v);
    _mm_store_ss(out + 2, _mm_movehl_ps(v, v));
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

struct Rows {
  const float* r0;
  const float* r1;
  const float* r2;
  const float* r3;
  __m128 Sum4(const RowWeights& w, int32_t i) const {
    return Weigh(w, _mm_load_ps(r0 + i), _mm_load_ps(r1 + i), _mm_load_ps(r2 + i),
                 _mm_load_ps(r3 + i));
  }
  // One value in lane 0, the same arithmetic.
  __m128 Sum1(const RowWeights& w, int32_t i) const {
    return Weigh(w, _mm_load_ss(r0 + i), _mm_load_ss(r1 + i), _mm_load_ss(r2 + i),
                 _mm_load_ss(r3 + i));
  }
};

constexpr float kRound = 0.50000011920928955078125f;  // 0.5 + 2^-23

// s + R truncated; a lane at or beyond +2^31 becomes INT32_MAX instead of the
// processor's INT32_MIN, NaN stays INT32_MIN.
inline __m128i Truncate(__m128 s) {
  const __m128 v = _mm_add_ps(s, _mm_set1_ps(kRound));
  const __m128i t = _mm_cvttps_epi32(v);
  const __m128i invalid = _mm_cmpeq_epi32(t, _mm_set1_epi32(INT32_MIN));
  const __m128i positive = _mm_castps_si128(_mm_cmpgt_ps(v, _mm_setzero_ps()));
  return _mm_xor_si128(t, _mm_and_si128(invalid, positive));
}

// The floor of s + R, with the same treatment of NaN and the range.
inline __m128i Floor(__m128 s) {
  const __m128 v = _mm_add_ps(s, _mm_set1_ps(kRound));
  __m128i t = _mm_cvttps_epi32(v);
  const __m128i valid = _mm_cmpgt_epi32(t, _mm_set1_epi32(INT32_MIN));
  const __m128i positive = _mm_castps_si128(_mm_cmpgt_ps(v, _mm_setzero_ps()));
  t = _mm_xor_si128(t, _mm_andnot_si128(valid, positive));
  // Truncation went up for negative non-integers: take one off there.
  const __m128i above = _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), v));
  return _mm_add_epi32(t, _mm_and_si128(above, valid));
}

// 8-bit: s + R held to 0 .. 255 in float, then truncated; the same as
// truncating and saturating for every sum (max gives 0 for a NaN).
inline __m128i ConvertU8(__m128 s) {
  const __m128 v = _mm_add_ps(s, _mm_set1_ps(kRound));
  return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
}

inline __m128i PackU8(__m128 s) {
  const __m128i t = ConvertU8(s);
  const __m128i w16 = _mm_packs_epi32(t, t);
  return _mm_packus_epi16(w16, w16);
}

inline __m128i PackU16(__m128 s) {
  __m128i t = Truncate(s);
#if RS_LEVEL >= 4
  return _mm_packus_epi32(t, t);
#else
  // Negative lanes (NaN included) to 0 first, so the bias cannot wrap; then
  // saturate to signed 16 bits around 32768.
  t = _mm_andnot_si128(_mm_srai_epi32(t, 31), t);
  t = _mm_sub_epi32(t, _mm_set1_epi32(32768));
  const __m128i p = _mm_packs_epi32(t, t);
  return _mm_add_epi16(p, _mm_set1_epi16(-32768));
#endif
}

inline __m128i PackS16(__m128 s) {
  const __m128i t = Floor(s);
  return _mm_packs_epi32(t, t);
}

inline void Store4(uint8_t* d, __m128 s) {
  const int32_t v = _mm_cvtsi128_si32(PackU8(s));
  std::memcpy(d, &v, 4);
}
inline void Store4(uint16_t* d, __m128 s) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d), PackU16(s));
}
inline void Store4(int16_t* d, __m128 s) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d), PackS16(s));
}
inline void Store4(float* d, __m128 s) { _mm_storeu_ps(d, s); }

inline uint8_t Lane0(uint8_t*, __m128 s) {
  return static_cast<uint8_t>(_mm_cvtsi128_si32(PackU8(s)));
}
inline uint16_t Lane0(uint16_t*, __m128 s) {
  return static_cast<uint16_t>(_mm_cvtsi128_si32(PackU16(s)));
}
inline int16_t Lane0(int16_t*, __m128 s) {
  return static_cast<int16_t>(_mm_cvtsi128_si32(PackS16(s)));
}
inline float Lane0(float*, __m128 s) { return _mm_cvtss_f32(s); }

template <typename E>
void VPlain(E* dst, int32_t n, const Tap4Weights* wt, const float* r0, const float* r1,
            const float* r2, const float* r3) {
  const RowWeights w = Broadcast(wt);
  const Rows rows{r0, r1, r2, r3};
  int32_t i = 0;
  if constexpr (std::is_same_v<E, uint8_t>) {
    // Sixteen 8-bit results per store.
    for (; i + 16 <= n; i += 16) {
      const __m128i a =
          _mm_packs_epi32(ConvertU8(rows.Sum4(w, i)), ConvertU8(rows.Sum4(w, i + 4)));
      const __m128i b =
          _mm_packs_epi32(ConvertU8(rows.Sum4(w, i + 8)), ConvertU8(rows.Sum4(w, i + 12)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(a, b));
    }
  }
  if constexpr (std::is_same_v<E, float>) {
    if ((reinterpret_cast<uintptr_t>(dst) & 15) == 0) {
      for (; i + 4 <= n; i += 4) _mm_store_ps(dst + i, rows.Sum4(w, i));
    }
  }
  for (; i + 4 <= n; i += 4) Store4(dst + i, rows.Sum4(w, i));
  for (; i < n; ++i) dst[i] = Lane0(dst, rows.Sum1(w, i));
}

// The three channels of n pixels as one run of 3n values, four per step,
// each value to channel c of pixel p; element 3 of every pixel is left alone.
template <typename E>
void VSkip(E* dst, int32_t n, const Tap4Weights* wt, const float* r0, const float* r1,
           const float* r2, const float* r3) {
  const RowWeights w = Broadcast(wt);
  const Rows rows{r0, r1, r2, r3};
  const int32_t total = 3 * n;
  int32_t i = 0;
  E* out = dst;  // the current pixel's first element
  int32_t c = 0;
  for (; i + 4 <= total; i += 4) {
    E block[4];
    Store4(block, rows.Sum4(w, i));
    for (int k = 0; k < 4; ++k) {
      out[c] = block[k];
      if (++c == 3) {
        c = 0;
        out += 4;
      }
    }
  }
  for (; i < total; ++i) {
    out[c] = Lane0(dst, rows.Sum1(w, i));
    if (++c == 3) {
      c = 0;
      out += 4;
    }
  }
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
    if (count > 0) Body<E>(dst, count, weights, r0, r1, r2, r3);                              \
  }

// The integer types: every routine at every level, but the one-channel
// horizontal passes of SSE3, which the SSE2 members serve.
#define RS_DEF_INT(T, E)                                                                      \
  RS_DEF_H4(RS_L(HFilter4Tap##T##Ch4), E)                                                     \
  RS_DEF_H3(RS_L(HFilter4Tap##T##Ch3), E)                                                     \
  RS_DEF_V(RS_L(VFilter4Tap##T), E, VPlain)                                                   \
  RS_DEF_V(RS_L(VFilter4Tap##T##SkipAlpha), E, VSkip)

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
RS_DEF_V(VFilter4TapF32_L4, float, VPlain)
RS_DEF_V(VFilter4TapF32SkipAlpha_L4, float, VSkip)
#endif
#if RS_LEVEL == 0
RS_DEF_H1(HFilter4TapF32Ch1_L0, float)
RS_DEF_V(VFilter4TapF32_L0, float, VPlain)
RS_DEF_V(VFilter4TapF32SkipAlpha_L0, float, VSkip)
#elif RS_LEVEL == 1
RS_DEF_H1(HFilter4TapF32Ch1_L2, float)
RS_DEF_V(VFilter4TapF32_L1, float, VPlain)
RS_DEF_V(VFilter4TapF32SkipAlpha_L2, float, VSkip)
#endif

}  // namespace resample::RS_NS
