// Element loads and stores of the filtering passes: source elements widened
// to float lanes, and float sums turned into destination elements, a row at
// a time. Included only by sources compiled once per level: everything here
// lands in that level's namespace, inside an anonymous one, so each level's
// objects hold their own copy compiled with their own flags.
//
// Integer results are s + R truncated and saturated, R the value nearest
// 0.5000001 in the level's precision (a sum a hair below k + 0.5 still gives
// k + 1). 16-bit signed results take the floor of s + R instead, so that a
// negative whole number comes back unchanged. A NaN sum gives the type's
// lowest value and a sum at or beyond 2^31 its highest, alike at every level.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "resample/core/level.h"

namespace resample::RS_NS {
namespace {

#if RS_LEVEL == 0

// The plain level sums in double precision and rounds once, here.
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

// n results, sum(i) giving the i-th in double.
template <typename E, typename Sum>
void ConvertRow(E* dst, int32_t n, Sum sum) {
  for (int32_t i = 0; i < n; ++i) dst[i] = Convert<E>(sum(i));
}

// The three channels of n four-element pixels, element 3 left alone: result
// 3p + c goes to channel c of pixel p.
template <typename E, typename Sum>
void ConvertRowSkipAlpha(E* dst, int32_t n, Sum sum) {
  for (int32_t p = 0; p < n; ++p)
    for (int c = 0; c < 3; ++c) dst[4 * p + c] = Convert<E>(sum(3 * p + c));
}

#else  // SSE levels: single precision, four lanes

// ---- loads: four elements widened to float lanes, or exactly three (the
// fourth lane 0) ---------------------------------------------------------------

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

// Three floats per pixel: every pixel but a run's last (room) stores four
// lanes, the fourth overwritten by the next pixel's first; the last stores
// exactly three.
inline void Store3(float* out, __m128 v, bool room) {
  if (room) {
    _mm_storeu_ps(out, v);
  } else {
    _mm_storel_pi(reinterpret_cast<__m64*>(out), v);
    _mm_store_ss(out + 2, _mm_movehl_ps(v, v));
  }
}

// ---- stores: float sums to destination elements ------------------------------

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

// 8-bit results: s + R held to 0 .. 255 in float, then truncated. This gives
// what truncation and saturation give for every sum, beyond 2^31 and NaN
// included (max returns its second operand, 0, for a NaN), in fewer steps.
// The lanes hold 0 .. 255, so any packing is exact.
inline __m128i ConvertU8(__m128 s) {
  const __m128 v = _mm_add_ps(s, _mm_set1_ps(kRound));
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

// Lane 0 as an element; the pointer only picks the type.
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

// n results: sums.Sum4(i) gives results i .. i + 3 (i a multiple of 4),
// sums.Sum1(i) result i in lane 0 by the same arithmetic.
template <typename E, typename Sums>
void ConvertRow(E* dst, int32_t n, Sums sums) {
  int32_t i = 0;
  if constexpr (std::is_same_v<E, uint8_t>) {
    // Sixteen 8-bit results per store.
    for (; i + 16 <= n; i += 16) {
      const __m128i a = _mm_packs_epi32(ConvertU8(sums.Sum4(i)), ConvertU8(sums.Sum4(i + 4)));
      const __m128i b =
          _mm_packs_epi32(ConvertU8(sums.Sum4(i + 8)), ConvertU8(sums.Sum4(i + 12)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(a, b));
    }
  }
  if constexpr (std::is_same_v<E, float>) {
    if ((reinterpret_cast<uintptr_t>(dst) & 15) == 0) {
      for (; i + 4 <= n; i += 4) _mm_store_ps(dst + i, sums.Sum4(i));
    }
  }
  for (; i + 4 <= n; i += 4) Store4(dst + i, sums.Sum4(i));
  for (; i < n; ++i) dst[i] = Lane0(dst, sums.Sum1(i));
}

// The three channels of n four-element pixels as one run of 3n results,
// four per step, result 3p + c to channel c of pixel p; element 3 of every
// pixel is left alone.
template <typename E, typename Sums>
void ConvertRowSkipAlpha(E* dst, int32_t n, Sums sums) {
  const int32_t total = 3 * n;
  int32_t i = 0;
  E* out = dst;  // the current pixel's first element
  int32_t c = 0;
  for (; i + 4 <= total; i += 4) {
    E block[4];
    Store4(block, sums.Sum4(i));
    for (int k = 0; k < 4; ++k) {
      out[c] = block[k];
      if (++c == 3) {
        c = 0;
        out += 4;
      }
    }
  }
  for (; i < total; ++i) {
    out[c] = Lane0(dst, sums.Sum1(i));
    if (++c == 3) {
      c = 0;
      out += 4;
    }
  }
}

#endif

}  // namespace
}  // namespace resample::RS_NS
