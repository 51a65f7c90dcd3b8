// Bilinear row passes: a horizontal pass interpolates one source row to the
// destination width into an intermediate row, a vertical blend mixes two
// intermediate rows into a destination row.
//
// Integer data is fixed point with Q14 weights (16384 stands for 1.0):
//   8-bit:  h = (L w0 + R w1 + 128) >> 8 (the value times 64),
//           v = (U (16384 - f) + D f + 524288) >> 20;
//   16-bit: h = (L w0 + R w1 + 8192) >> 14, v = (U (16384 - f) + D f + 8192) >> 14,
//           signed data with a floor shift, the low 16 bits stored.
// Every level gives exactly these integers; the SSE levels get them through
// 16-bit multiplies into 32-bit sums, which never saturate within the
// weights' range. Float data: h = L + (R - L) t, v = (1 - t) U + t D, in
// double with one rounding at the plain level, in single precision, rounded
// after every operation, at the SSE levels (which therefore agree exactly).
//
// The passes read exactly the two neighbours that the column map names and
// write exactly their own values, except that the 3-channel 8-bit pass may
// write one element after its last value (the rows have four spare pixels).
#include <cstring>
#include <type_traits>
#include <utility>

#include "resample/core/level.h"

namespace resample::RS_NS {
namespace {

// ---- the scalar formulas, shared by every level ---------------------------

inline uint16_t HU8(uint32_t l, uint32_t r, uint32_t w0, uint32_t w1) {
  return static_cast<uint16_t>((l * w0 + r * w1 + 128u) >> 8);
}
inline uint8_t VU8(uint32_t u, uint32_t d, uint32_t f) {
  return static_cast<uint8_t>((u * (16384u - f) + d * f + 524288u) >> 20);
}
inline uint16_t HU16(uint32_t l, uint32_t r, uint32_t w0, uint32_t w1) {
  return static_cast<uint16_t>((l * w0 + r * w1 + 8192u) >> 14);
}
inline uint16_t VU16(uint32_t u, uint32_t d, uint32_t f) {
  return static_cast<uint16_t>((u * (16384u - f) + d * f + 8192u) >> 14);
}
// Signed: the arithmetic shift is a floor division, so halves go up.
inline int16_t HS16(int32_t l, int32_t r, int32_t w0, int32_t w1) {
  return static_cast<int16_t>((l * w0 + r * w1 + 8192) >> 14);
}
inline int16_t VS16(int32_t u, int32_t d, int32_t f) {
  return static_cast<int16_t>((u * (16384 - f) + d * f + 8192) >> 14);
}

#if RS_LEVEL == 0
inline float HF32(float l, float r, float t) {
  const double L = l;
  return static_cast<float>(L + (static_cast<double>(r) - L) * t);
}
inline float VF32(float u, float d, float t) {
  return static_cast<float>((1.0 - t) * static_cast<double>(u) + static_cast<double>(t) * d);
}
#else
inline float HF32(float l, float r, float t) { return l + (r - l) * t; }
inline float VF32(float u, float d, float t) {
  const float a = 1.0f - t;
  return a * u + t * d;
}
#endif

// Weights of one column: the pair as stored, the signed passes reading them
// as 16-bit signed values (the same numbers from 0 to 16384).
template <typename E>
inline int32_t W(uint16_t w) {
  if constexpr (std::is_same_v<E, int16_t>) {
    return static_cast<int16_t>(w);
  } else {
    return w;
  }
}

template <typename E>
inline auto HInt(E l, E r, uint16_t w0, uint16_t w1) {
  if constexpr (std::is_same_v<E, uint8_t>) {
    return HU8(l, r, w0, w1);
  } else if constexpr (std::is_same_v<E, uint16_t>) {
    return HU16(l, r, w0, w1);
  } else {
    return HS16(l, r, W<E>(w0), W<E>(w1));
  }
}

template <typename E, typename M>
inline E VInt(M u, M d, int32_t f) {
  if constexpr (std::is_same_v<E, uint8_t>) {
    return VU8(u, d, static_cast<uint32_t>(f));
  } else if constexpr (std::is_same_v<E, uint16_t>) {
    return VU16(u, d, static_cast<uint32_t>(f));
  } else {
    return VS16(u, d, f);
  }
}

// Horizontal pass over `count` columns of C channels whose right neighbour
// is `d` elements after the left one; C values per column are stored.
template <typename E, typename M, int C>
void HScalar(const E* src, int32_t from, int32_t count, int32_t d, const int32_t* off,
             const uint16_t* w, M* out) {
  for (int32_t j = from; j < count; ++j) {
    const E* l = src + off[j];
    for (int c = 0; c < C; ++c) out[j * C + c] = HInt<E>(l[c], l[c + d], w[2 * j], w[2 * j + 1]);
  }
}

template <int C>
void HScalarF32(const float* src, int32_t from, int32_t count, int32_t d, const int32_t* off,
                const float* t, float* out) {
  for (int32_t j = from; j < count; ++j) {
    const float* l = src + off[j];
    for (int c = 0; c < C; ++c) out[j * C + c] = HF32(l[c], l[c + d], t[j]);
  }
}

template <typename E, typename M, typename F>
void VScalar(E* dst, int32_t from, int32_t count, F f, const M* up, const M* dn) {
  for (int32_t i = from; i < count; ++i) {
    if constexpr (std::is_same_v<E, float>) {
      dst[i] = VF32(up[i], dn[i], f);
    } else {
      dst[i] = VInt<E>(up[i], dn[i], f);
    }
  }
}

template <typename E, typename M, typename F>
void VSkipScalar(E* dst, int32_t from, int32_t count, F f, const M* up, const M* dn) {
  for (int32_t p = from; p < count; ++p) {
    for (int c = 0; c < 3; ++c) {
      if constexpr (std::is_same_v<E, float>) {
        dst[4 * p + c] = VF32(up[3 * p + c], dn[3 * p + c], f);
      } else {
        dst[4 * p + c] = VInt<E>(up[3 * p + c], dn[3 * p + c], f);
      }
    }
  }
}

#if RS_LEVEL >= 1
// ---- SSE levels ----------------------------------------------------------

inline __m128i Load32(const void* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}
inline __m128i Load16(const void* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return _mm_cvtsi32_si128(v);
}
inline __m128i LoadU(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void StoreU(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline bool Aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

// 8-bit: (L, R) as neighbouring 16-bit lanes, one multiply-add against the
// (w0, w1) pair gives the 32-bit sum.
inline __m128i RoundShift8(__m128i s) {
  return _mm_srai_epi32(_mm_add_epi32(s, _mm_set1_epi32(128)), 8);
}

// Bytes [L0 L1 L2 L3 R0 R1 R2 R3] in the low half -> 16-bit [L0 R0 .. L3 R3].
inline __m128i PairUp4(__m128i v) {
  const __m128i x = _mm_unpacklo_epi8(v, _mm_setzero_si128());
  return _mm_unpacklo_epi16(x, _mm_srli_si128(x, 8));
}

inline __m128i WeightPair(const uint16_t* w) {
  uint32_t v;
  std::memcpy(&v, w, 4);
  return _mm_set1_epi32(static_cast<int32_t>(v));
}

void HU8Ch4Sse(const uint8_t* src, int32_t count, const int32_t* off, const uint16_t* w,
               uint16_t* out) {
  int32_t j = 0;
  for (; j + 2 <= count; j += 2) {
    const __m128i a = _mm_madd_epi16(PairUp4(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + off[j]))),
                                     WeightPair(w + 2 * j));
    const __m128i b = _mm_madd_epi16(
        PairUp4(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + off[j + 1]))),
        WeightPair(w + 2 * j + 2));
    StoreU(out + 4 * j, _mm_packs_epi32(RoundShift8(a), RoundShift8(b)));
  }
  HScalar<uint8_t, uint16_t, 4>(src, j, count, 4, off, w, out);
}

// Three channels: 8 bytes are stored per column (the fourth value lands on
// the next column's first, which that column overwrites; the last column's
// lands in the row's spare room).
void HU8Ch3Sse(const uint8_t* src, int32_t count, int32_t stride, const int32_t* off,
               const uint16_t* w, uint16_t* out) {
  if (stride == 4) {
    for (int32_t j = 0; j < count; ++j) {
      const __m128i s = _mm_madd_epi16(
          PairUp4(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + off[j]))), WeightPair(w + 2 * j));
      const __m128i r = RoundShift8(s);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * j), _mm_packs_epi32(r, r));
    }
    return;
  }
  if (stride != 3) {
    HScalar<uint8_t, uint16_t, 3>(src, 0, count, stride, off, w, out);
    return;
  }
  for (int32_t j = 0; j < count; ++j) {
    // [L0 L1 L2 R0] and [L2 R0 R1 R2] >> 8: both reads stay inside the pair.
    const uint8_t* l = src + off[j];
    const __m128i a = Load32(l);
    const __m128i b = _mm_srli_epi32(Load32(l + 2), 8);
    const __m128i s = _mm_madd_epi16(PairUp4(_mm_unpacklo_epi32(a, b)), WeightPair(w + 2 * j));
    const __m128i r = RoundShift8(s);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * j), _mm_packs_epi32(r, r));
  }
}

// One channel: eight columns' (L, R) byte pairs gathered into one register.
void HU8Ch1Sse(const uint8_t* src, int32_t count, const int32_t* off, const uint16_t* w,
               uint16_t* out) {
  int32_t j = 0;
  auto pair = [&](int32_t k) {
    uint16_t v;
    std::memcpy(&v, src + off[k], 2);
    return static_cast<short>(v);
  };
  const __m128i zero = _mm_setzero_si128();
  for (; j + 8 <= count; j += 8) {
    const __m128i v = _mm_setr_epi16(pair(j), pair(j + 1), pair(j + 2), pair(j + 3), pair(j + 4),
                                     pair(j + 5), pair(j + 6), pair(j + 7));
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), LoadU(w + 2 * j));
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), LoadU(w + 2 * j + 8));
    StoreU(out + j, _mm_packs_epi32(RoundShift8(lo), RoundShift8(hi)));
  }
  HScalar<uint8_t, uint16_t, 1>(src, j, count, 1, off, w, out);
}

void VU8Sse(uint8_t* dst, int32_t n, int32_t f, const uint16_t* up, const uint16_t* dn) {
  const __m128i wts = _mm_set1_epi32((f << 16) | (16384 - f));
  const __m128i rnd = _mm_set1_epi32(524288);
  auto blend8 = [&](__m128i u, __m128i d) {
    const __m128i a = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(u, d), wts), rnd), 20);
    const __m128i b = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(u, d), wts), rnd), 20);
    return _mm_packs_epi32(a, b);
  };
  const bool aligned = Aligned16(dst);
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i r = _mm_packus_epi16(blend8(LoadU(up + i), LoadU(dn + i)),
                                       blend8(LoadU(up + i + 8), LoadU(dn + i + 8)));
    if (aligned) {
      _mm_store_si128(reinterpret_cast<__m128i*>(dst + i), r);
    } else {
      StoreU(dst + i, r);
    }
  }
  if (i + 8 <= n) {
    const __m128i r = blend8(LoadU(up + i), LoadU(dn + i));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(r, r));
    i += 8;
  }
  VScalar<uint8_t, uint16_t, int32_t>(dst, i, n, f, up, dn);
}

// Channels 0 to 2 of 4-byte pixels: 4 pixels per step from 12 values of
// each row, byte 3 of every pixel written back as it was read.
void VU8SkipSse(uint8_t* dst, int32_t n, int32_t f, const uint16_t* up, const uint16_t* dn) {
  const __m128i wts = _mm_set1_epi32((f << 16) | (16384 - f));
  const __m128i rnd = _mm_set1_epi32(524288);
  const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  auto spread = [](const uint16_t* r) {
    // 12 values -> four pixels of [c0 c1 c2 0] in 16-bit lanes, two registers.
    uint16_t t[16] = {r[0], r[1], r[2], 0, r[3], r[4], r[5], 0, r[6], r[7], r[8], 0, r[9], r[10], r[11], 0};
    return std::make_pair(LoadU(t), LoadU(t + 8));
  };
  int32_t p = 0;
  for (; p + 4 <= n; p += 4) {
    const auto u = spread(up + 3 * p);
    const auto d = spread(dn + 3 * p);
    const __m128i a = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(u.first, d.first), wts), rnd), 20);
    const __m128i b = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(u.first, d.first), wts), rnd), 20);
    const __m128i c = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(u.second, d.second), wts), rnd), 20);
    const __m128i e = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(u.second, d.second), wts), rnd), 20);
    __m128i r = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, e));
    const __m128i old = LoadU(dst + 4 * p);
    r = _mm_or_si128(_mm_andnot_si128(alpha, r), _mm_and_si128(alpha, old));
    StoreU(dst + 4 * p, r);
  }
  VSkipScalar<uint8_t, uint16_t, int32_t>(dst, p, n, f, up, dn);
}

// 16-bit data: products as low and high halves of 16 x 16-bit multiplies,
// interleaved into 32-bit lanes; Signed picks the signed high half and the
// arithmetic shift. The low 16 bits of each sum are gathered by a sign
// extension and a signed pack, which leaves them exactly as they are.
template <bool Signed>
inline __m128i MulHi(__m128i a, __m128i b) {
  return Signed ? _mm_mulhi_epi16(a, b) : _mm_mulhi_epu16(a, b);
}
template <bool Signed>
inline void Products(__m128i a, __m128i b, __m128i* lo, __m128i* hi) {
  const __m128i l = _mm_mullo_epi16(a, b);
  const __m128i h = MulHi<Signed>(a, b);
  *lo = _mm_unpacklo_epi16(l, h);
  *hi = _mm_unpackhi_epi16(l, h);
}
inline __m128i Shift14(__m128i s) {
  // Sums of unsigned data stay below 2^31, so one arithmetic shift serves both.
  return _mm_srai_epi32(_mm_add_epi32(s, _mm_set1_epi32(8192)), 14);
}
inline __m128i Low16(__m128i a, __m128i b) {
  a = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
  b = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
  return _mm_packs_epi32(a, b);
}
// Adds neighbouring 32-bit lanes of a and b: [a0+a1, a2+a3, b0+b1, b2+b3].
inline __m128i PairAdd(__m128i a, __m128i b) {
#if RS_LEVEL >= 3
  return _mm_hadd_epi32(a, b);
#else
  const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
  const __m128i even = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)));
  return _mm_add_epi32(even, odd);
#endif
}

template <typename E, bool Signed>
void H16Ch4Sse(const E* src, int32_t count, const int32_t* off, const uint16_t* w, E* out) {
  int32_t j = 0;
  for (; j + 2 <= count; j += 2) {
    const E* a = src + off[j];
    const E* b = src + off[j + 1];
    const __m128i l = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
    const __m128i r = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + 4)),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + 4)));
    const __m128i w0 = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(w[2 * j])),
                                          _mm_set1_epi16(static_cast<short>(w[2 * j + 2])));
    const __m128i w1 = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(w[2 * j + 1])),
                                          _mm_set1_epi16(static_cast<short>(w[2 * j + 3])));
    __m128i l0, l1, r0, r1;
    Products<Signed>(l, w0, &l0, &l1);
    Products<Signed>(r, w1, &r0, &r1);
    StoreU(out + 4 * j, Low16(Shift14(_mm_add_epi32(l0, r0)), Shift14(_mm_add_epi32(l1, r1))));
  }
  HScalar<E, E, 4>(src, j, count, 4, off, w, out);
}

template <typename E, bool Signed>
void H16Ch1Sse(const E* src, int32_t count, const int32_t* off, const uint16_t* w, E* out) {
  int32_t j = 0;
  auto pair = [&](int32_t k) {
    int32_t v;
    std::memcpy(&v, src + off[k], 4);
    return v;
  };
  for (; j + 8 <= count; j += 8) {
    const __m128i v0 = _mm_setr_epi32(pair(j), pair(j + 1), pair(j + 2), pair(j + 3));
    const __m128i v1 = _mm_setr_epi32(pair(j + 4), pair(j + 5), pair(j + 6), pair(j + 7));
    __m128i a0, a1, b0, b1;
    Products<Signed>(v0, LoadU(w + 2 * j), &a0, &a1);
    Products<Signed>(v1, LoadU(w + 2 * j + 8), &b0, &b1);
    StoreU(out + j, Low16(Shift14(PairAdd(a0, a1)), Shift14(PairAdd(b0, b1))));
  }
  HScalar<E, E, 1>(src, j, count, 1, off, w, out);
}

template <typename E, bool Signed>
void V16Sse(E* dst, int32_t n, int32_t f, const E* up, const E* dn) {
  const __m128i wu = _mm_set1_epi16(static_cast<short>(16384 - f));
  const __m128i wd = _mm_set1_epi16(static_cast<short>(f));
  const bool aligned = Aligned16(dst);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i u0, u1, d0, d1;
    Products<Signed>(LoadU(up + i), wu, &u0, &u1);
    Products<Signed>(LoadU(dn + i), wd, &d0, &d1);
    const __m128i r = Low16(Shift14(_mm_add_epi32(u0, d0)), Shift14(_mm_add_epi32(u1, d1)));
    if (aligned) {
      _mm_store_si128(reinterpret_cast<__m128i*>(dst + i), r);
    } else {
      StoreU(dst + i, r);
    }
  }
  VScalar<E, E, int32_t>(dst, i, n, f, up, dn);
}

void HF32Ch1Sse(const float* src, int32_t count, const int32_t* off, const float* t, float* out) {
  int32_t j = 0;
  for (; j + 4 <= count; j += 4) {
    const __m128 l = _mm_setr_ps(src[off[j]], src[off[j + 1]], src[off[j + 2]], src[off[j + 3]]);
    const __m128 r =
        _mm_setr_ps(src[off[j] + 1], src[off[j + 1] + 1], src[off[j + 2] + 1], src[off[j + 3] + 1]);
    const __m128 v = _mm_add_ps(l, _mm_mul_ps(_mm_sub_ps(r, l), _mm_loadu_ps(t + j)));
    _mm_storeu_ps(out + j, v);
  }
  HScalarF32<1>(src, j, count, 1, off, t, out);
}

void VF32Sse(float* dst, int32_t n, float t, const float* up, const float* dn) {
  const __m128 vt = _mm_set1_ps(t);
  const __m128 a = _mm_set1_ps(1.0f - t);
  const bool aligned = Aligned16(dst);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 r = _mm_add_ps(_mm_mul_ps(a, _mm_loadu_ps(up + i)), _mm_mul_ps(vt, _mm_loadu_ps(dn + i)));
    if (aligned) {
      _mm_store_ps(dst + i, r);
    } else {
      _mm_storeu_ps(dst + i, r);
    }
  }
  VScalar<float, float, float>(dst, i, n, t, up, dn);
}
#endif  // RS_LEVEL >= 1

}  // namespace

// ---- the members of this level -------------------------------------------

#if RS_LEVEL == 0
#define RS_PICK(sse, plain) plain
#else
#define RS_PICK(sse, plain) sse
#endif

void RS_L(HInterpLinearU8Ch4)(const uint8_t* src, int32_t count, const int32_t* colOffsets,
                              const uint16_t* colWeights, uint16_t* out) {
  RS_PICK(HU8Ch4Sse(src, count, colOffsets, colWeights, out),
          (HScalar<uint8_t, uint16_t, 4>(src, 0, count, 4, colOffsets, colWeights, out)));
}
void RS_L(HInterpLinearU8Ch3)(const uint8_t* src, int32_t count, int32_t pixelStride,
                              const int32_t* colOffsets, const uint16_t* colWeights, uint16_t* out) {
  RS_PICK(HU8Ch3Sse(src, count, pixelStride, colOffsets, colWeights, out),
          (HScalar<uint8_t, uint16_t, 3>(src, 0, count, pixelStride, colOffsets, colWeights, out)));
}
void RS_L(HInterpLinearU8Ch1)(const uint8_t* src, int32_t count, const int32_t* colOffsets,
                              const uint16_t* colWeights, uint16_t* out) {
  RS_PICK(HU8Ch1Sse(src, count, colOffsets, colWeights, out),
          (HScalar<uint8_t, uint16_t, 1>(src, 0, count, 1, colOffsets, colWeights, out)));
}
void RS_L(VBlendLinearU8)(uint8_t* dst, int32_t count, int32_t fraction, const uint16_t* upper,
                          const uint16_t* lower) {
  RS_PICK(VU8Sse(dst, count, fraction, upper, lower),
          (VScalar<uint8_t, uint16_t, int32_t>(dst, 0, count, fraction, upper, lower)));
}
void RS_L(VBlendLinearU8SkipAlpha)(uint8_t* dst, int32_t count, int32_t fraction,
                                   const uint16_t* upper, const uint16_t* lower) {
  RS_PICK(VU8SkipSse(dst, count, fraction, upper, lower),
          (VSkipScalar<uint8_t, uint16_t, int32_t>(dst, 0, count, fraction, upper, lower)));
}

void RS_L(HInterpLinearU16Ch4)(const uint16_t* src, int32_t count, const int32_t* colOffsets,
                               const uint16_t* colWeights, uint16_t* out) {
  RS_PICK((H16Ch4Sse<uint16_t, false>(src, count, colOffsets, colWeights, out)),
          (HScalar<uint16_t, uint16_t, 4>(src, 0, count, 4, colOffsets, colWeights, out)));
}
// Scalar integer code at every level; the SSSE3 member serves SSE4.1 too.
#if RS_LEVEL == 3
#define RS_U16CH3_NAME HInterpLinearU16Ch3_L4
#elif RS_LEVEL <= 2
#define RS_U16CH3_NAME RS_L(HInterpLinearU16Ch3)
#endif
#ifdef RS_U16CH3_NAME
void RS_U16CH3_NAME(const uint16_t* src, int32_t count, int32_t pixelStride,
                    const int32_t* colOffsets, const uint16_t* colWeights, uint16_t* out) {
  HScalar<uint16_t, uint16_t, 3>(src, 0, count, pixelStride, colOffsets, colWeights, out);
}
#endif
void RS_L(HInterpLinearU16Ch1)(const uint16_t* src, int32_t count, const int32_t* colOffsets,
                               const uint16_t* colWeights, uint16_t* out) {
  RS_PICK((H16Ch1Sse<uint16_t, false>(src, count, colOffsets, colWeights, out)),
          (HScalar<uint16_t, uint16_t, 1>(src, 0, count, 1, colOffsets, colWeights, out)));
}
void RS_L(VBlendLinearU16)(uint16_t* dst, int32_t count, int32_t fraction, const uint16_t* upper,
                           const uint16_t* lower) {
  RS_PICK((V16Sse<uint16_t, false>(dst, count, fraction, upper, lower)),
          (VScalar<uint16_t, uint16_t, int32_t>(dst, 0, count, fraction, upper, lower)));
}
void RS_L(VBlendLinearU16SkipAlpha)(uint16_t* dst, int32_t count, int32_t fraction,
                                    const uint16_t* upper, const uint16_t* lower) {
  VSkipScalar<uint16_t, uint16_t, int32_t>(dst, 0, count, fraction, upper, lower);
}

// Float: the 4- and 3-channel passes are scalar at every level; the SSE2
// member serves SSE3 as well.
#if RS_LEVEL == 1
#define RS_F32_HNAME(name) name##_L2
#elif RS_LEVEL != 2
#define RS_F32_HNAME(name) RS_L(name)
#endif
#ifdef RS_F32_HNAME
void RS_F32_HNAME(HInterpLinearF32Ch4)(const float* src, int32_t count, const int32_t* colOffsets,
                                       const float* colWeights, float* out) {
  HScalarF32<4>(src, 0, count, 4, colOffsets, colWeights, out);
}
void RS_F32_HNAME(HInterpLinearF32Ch3)(const float* src, int32_t count, int32_t pixelStride,
                                       const int32_t* colOffsets, const float* colWeights,
                                       float* out) {
  HScalarF32<3>(src, 0, count, pixelStride, colOffsets, colWeights, out);
}
#endif
void RS_L(HInterpLinearF32Ch1)(const float* src, int32_t count, const int32_t* colOffsets,
                               const float* colWeights, float* out) {
  RS_PICK(HF32Ch1Sse(src, count, colOffsets, colWeights, out),
          HScalarF32<1>(src, 0, count, 1, colOffsets, colWeights, out));
}
void RS_L(VBlendLinearF32)(float* dst, int32_t count, float fraction, const float* upper,
                           const float* lower) {
  RS_PICK(VF32Sse(dst, count, fraction, upper, lower),
          (VScalar<float, float, float>(dst, 0, count, fraction, upper, lower)));
}
void RS_L(VBlendLinearF32SkipAlpha)(float* dst, int32_t count, float fraction, const float* upper,
                                    const float* lower) {
  VSkipScalar<float, float, float>(dst, 0, count, fraction, upper, lower);
}

void RS_L(HInterpLinearS16Ch4)(const int16_t* src, int32_t count, const int32_t* colOffsets,
                               const uint16_t* colWeights, int16_t* out) {
  RS_PICK((H16Ch4Sse<int16_t, true>(src, count, colOffsets, colWeights, out)),
          (HScalar<int16_t, int16_t, 4>(src, 0, count, 4, colOffsets, colWeights, out)));
}
void RS_L(HInterpLinearS16Ch3)(const int16_t* src, int32_t count, int32_t pixelStride,
                               const int32_t* colOffsets, const uint16_t* colWeights, int16_t* out) {
  HScalar<int16_t, int16_t, 3>(src, 0, count, pixelStride, colOffsets, colWeights, out);
}
void RS_L(HInterpLinearS16Ch1)(const int16_t* src, int32_t count, const int32_t* colOffsets,
                               const uint16_t* colWeights, int16_t* out) {
  RS_PICK((H16Ch1Sse<int16_t, true>(src, count, colOffsets, colWeights, out)),
          (HScalar<int16_t, int16_t, 1>(src, 0, count, 1, colOffsets, colWeights, out)));
}
void RS_L(VBlendLinearS16)(int16_t* dst, int32_t count, int32_t fraction, const int16_t* upper,
                           const int16_t* lower) {
  RS_PICK((V16Sse<int16_t, true>(dst, count, fraction, upper, lower)),
          (VScalar<int16_t, int16_t, int32_t>(dst, 0, count, fraction, upper, lower)));
}
void RS_L(VBlendLinearS16SkipAlpha)(int16_t* dst, int32_t count, int32_t fraction,
                                    const int16_t* upper, const int16_t* lower) {
  VSkipScalar<int16_t, int16_t, int32_t>(dst, 0, count, fraction, upper, lower);
}

}  // namespace resample::RS_NS
