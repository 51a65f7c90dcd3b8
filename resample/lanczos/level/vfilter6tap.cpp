// Vertical six-tap pass: weighs six filtered rows into one destination row
// and converts each sum to the destination element type.
//
// Integer results are s + R truncated and saturated, R being the value
// nearest 0.5000001 (a sum a hair below k + 0.5 still gives k + 1). 16-bit
// signed results take the floor of s + R instead of truncating it, so that a
// negative whole number comes back unchanged. A NaN sum gives the type's
// lowest value and a sum at or beyond 2^31 its highest, alike at every level.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "resample/core/level.h"
#include "resample/lanczos/lanczos_passes.h"

namespace resample::RS_NS {

namespace {

#if RS_LEVEL == 0

// The plain level evaluates in double precision and rounds once.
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

template <typename T>
inline T Convert(double s);

template <>
inline uint8_t Convert<uint8_t>(double s) {
  return static_cast<uint8_t>(Clamp(SaturatingTruncate(s + kRound), 0, 255));
}
template <>
inline uint16_t Convert<uint16_t>(double s) {
  return static_cast<uint16_t>(Clamp(SaturatingTruncate(s + kRound), 0, 65535));
}
template <>
inline int16_t Convert<int16_t>(double s) {
  const double v = s + kRound;
  int32_t t = SaturatingTruncate(v);
  if (t != INT32_MIN && static_cast<double>(t) > v) --t;  // floor, not truncation
  return static_cast<int16_t>(Clamp(t, -32768, 32767));
}
template <>
inline float Convert<float>(double s) {
  return static_cast<float>(s);
}

inline double Sum(const float* const r[6], const float* w, int32_t i) {
  double s = static_cast<double>(r[0][i]) * w[0] + static_cast<double>(r[1][i]) * w[1];
  s += static_cast<double>(r[2][i]) * w[2];
  s += static_cast<double>(r[3][i]) * w[3];
  s += static_cast<double>(r[4][i]) * w[4];
  s += static_cast<double>(r[5][i]) * w[5];
  return s;
}

template <typename T>
void Plain(T* dst, int32_t n, const Tap6Weights* wt, const float* const r[6]) {
  for (int32_t i = 0; i < n; ++i) dst[i] = Convert<T>(Sum(r, wt->w, i));
}

template <typename T>
void SkipAlpha(T* dst, int32_t n, const Tap6Weights* wt, const float* const r[6]) {
  for (int32_t p = 0; p < n; ++p)
    for (int32_t c = 0; c < 3; ++c) dst[4 * p + c] = Convert<T>(Sum(r, wt->w, 3 * p + c));
}

#else  // SSE levels: single precision, four floats per step

inline __m128 Weigh(const __m128 w[6], __m128 r0, __m128 r1, __m128 r2, __m128 r3, __m128 r4,
                    __m128 r5) {
  __m128 s = _mm_setzero_ps();
  s = _mm_add_ps(s, _mm_mul_ps(r0, w[0]));
  s = _mm_add_ps(s, _mm_mul_ps(r1, w[1]));
  s = _mm_add_ps(s, _mm_mul_ps(r2, w[2]));
  s = _mm_add_ps(s, _mm_mul_ps(r3, w[3]));
  s = _mm_add_ps(s, _mm_mul_ps(r4, w[4]));
  s = _mm_add_ps(s, _mm_mul_ps(r5, w[5]));
  return s;
}

inline __m128 Sum4(const __m128 w[6], const float* const r[6], int32_t i) {
  return Weigh(w, _mm_load_ps(r[0] + i), _mm_load_ps(r[1] + i), _mm_load_ps(r[2] + i),
               _mm_load_ps(r[3] + i), _mm_load_ps(r[4] + i), _mm_load_ps(r[5] + i));
}

// One element in lane 0, the same arithmetic as the four-lane step.
inline __m128 Sum1(const __m128 w[6], const float* const r[6], int32_t i) {
  return Weigh(w, _mm_load_ss(r[0] + i), _mm_load_ss(r[1] + i), _mm_load_ss(r[2] + i),
               _mm_load_ss(r[3] + i), _mm_load_ss(r[4] + i), _mm_load_ss(r[5] + i));
}

// s + R truncated; a lane at or beyond +2^31 becomes INT32_MAX instead of the
// processor's INT32_MIN, NaN stays INT32_MIN.
inline __m128i Truncate(__m128 s) {
  const __m128 v = _mm_add_ps(s, _mm_set1_ps(0.5000001f));
  const __m128i t = _mm_cvttps_epi32(v);
  const __m128i invalid = _mm_cmpeq_epi32(t, _mm_set1_epi32(INT32_MIN));
  const __m128i positive = _mm_castps_si128(_mm_cmpgt_ps(v, _mm_setzero_ps()));
  return _mm_xor_si128(t, _mm_and_si128(invalid, positive));
}

inline __m128i Floor(__m128 s) {
  const __m128 v = _mm_add_ps(s, _mm_set1_ps(0.5000001f));
  __m128i t = _mm_cvttps_epi32(v);
  const __m128i valid = _mm_cmpgt_epi32(t, _mm_set1_epi32(INT32_MIN));
  const __m128i positive = _mm_castps_si128(_mm_cmpgt_ps(v, _mm_setzero_ps()));
  t = _mm_xor_si128(t, _mm_andnot_si128(valid, positive));
  // Truncation went up for negative non-integers: take one off there.
  const __m128i above = _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), v));
  return _mm_add_epi32(t, _mm_and_si128(above, valid));
}

// 8-bit results: s + R clamped to 0 .. 255 in float, then truncated. This
// gives what truncation and saturation give for every sum, beyond 2^31 and
// NaN included (max returns its second operand, 0, for a NaN), in fewer
// steps. The lanes hold 0 .. 255, so any packing is exact.
inline __m128i ConvertU8(__m128 s) {
  const __m128 v = _mm_add_ps(s, _mm_set1_ps(0.5000001f));
  return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
}

// Four results packed to the element type, in the low bytes of the vector.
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
  // Negative lanes (NaN included) go to 0 first, so the bias below cannot
  // wrap; then saturate to signed 16 bits around 32768.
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

inline void Broadcast(const Tap6Weights* wt, __m128 w[6]) {
  for (int k = 0; k < 6; ++k) w[k] = _mm_set1_ps(wt->w[k]);
}

template <typename T>
void Plain(T* dst, int32_t n, const Tap6Weights* wt, const float* const r[6]) {
  __m128 w[6];
  Broadcast(wt, w);
  int32_t i = 0;
  if constexpr (std::is_same_v<T, uint8_t>) {
    // Sixteen 8-bit results per store.
    for (; i + 16 <= n; i += 16) {
      const __m128i a = _mm_packs_epi32(ConvertU8(Sum4(w, r, i)), ConvertU8(Sum4(w, r, i + 4)));
      const __m128i b =
          _mm_packs_epi32(ConvertU8(Sum4(w, r, i + 8)), ConvertU8(Sum4(w, r, i + 12)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(a, b));
    }
  }
  for (; i + 4 <= n; i += 4) Store4(dst + i, Sum4(w, r, i));
  for (; i < n; ++i) dst[i] = Lane0(dst, Sum1(w, r, i));
}

// The three channels of n pixels form one stream of 3n floats; each result
// goes to channel c of pixel p, element 3 of every pixel is left alone.
template <typename T>
void SkipAlpha(T* dst, int32_t n, const Tap6Weights* wt, const float* const r[6]) {
  __m128 w[6];
  Broadcast(wt, w);
  const int32_t total = 3 * n;
  int32_t i = 0;
  T* out = dst;  // next pixel's first element
  int32_t c = 0;
  for (; i + 4 <= total; i += 4) {
    T block[4];
    Store4(block, Sum4(w, r, i));
    for (int k = 0; k < 4; ++k) {
      out[c] = block[k];
      if (++c == 3) {
        c = 0;
        out += 4;
      }
    }
  }
  for (; i < total; ++i) {
    out[c] = Lane0(dst, Sum1(w, r, i));
    if (++c == 3) {
      c = 0;
      out += 4;
    }
  }
}

#endif

}  // namespace

#define RS_VFILTER_MEMBER(Name, T, Body)                                                      \
  void RS_L(Name)(T * dst, int32_t n, const Tap6Weights* w, const float* r0, const float* r1, \
                  const float* r2, const float* r3, const float* r4, const float* r5) {       \
    if (n <= 0) return;                                                                       \
    const float* const rows[6] = {r0, r1, r2, r3, r4, r5};                                    \
    Body<T>(dst, n, w, rows);                                                                 \
  }

RS_VFILTER_MEMBER(VFilter6TapU8, uint8_t, Plain)
RS_VFILTER_MEMBER(VFilter6TapU8SkipAlpha, uint8_t, SkipAlpha)
RS_VFILTER_MEMBER(VFilter6TapU16, uint16_t, Plain)
RS_VFILTER_MEMBER(VFilter6TapU16SkipAlpha, uint16_t, SkipAlpha)
RS_VFILTER_MEMBER(VFilter6TapF32, float, Plain)
RS_VFILTER_MEMBER(VFilter6TapF32SkipAlpha, float, SkipAlpha)
RS_VFILTER_MEMBER(VFilter6TapS16, int16_t, Plain)
RS_VFILTER_MEMBER(VFilter6TapS16SkipAlpha, int16_t, SkipAlpha)

#undef RS_VFILTER_MEMBER

}  // namespace resample::RS_NS
