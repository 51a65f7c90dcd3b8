// Cubic row passes: the Lagrange cubic through the samples at -1, 0, +1 and
// +2, evaluated at the fraction t by forward differences:
//   b = t + 1, c = t (t + 1) / 2, d = (t - 1) t (t + 1) / 6,
//   D0 = p1 - p0, D2 = p2 - 2 p1 + p0, D3 = p3 - 3 p2 + 3 p1 - p0,
//   V = p0 + b D0 + c D2 + d D3.
// A horizontal pass filters one source row into a float row; a vertical pass
// combines four float rows into a destination row, integer data rounded
// (V + R truncated) and saturated to the element's range.
//
// The value is computed in one of three fixed groupings, and which one a
// value gets decides its last bits:
//   form S (scalar): b = 1 + t, c = (t b) 0.5, d = ((t - 1) c) / 3,
//     D2 = (p2 - p1) - D0, D3 = (((p1 - p2) - p2) + p3) - D2 across a row,
//     (((p3 - p2) - p2) + p1) - D2 down the rows, V = ((p0 + d D3) + c D2) + b D0;
//   form W (vector): b = t + 1, c = (t 0.5) b, d = ((t - 1) K) c with
//     K = 0x3EAAAAAA (one unit below the float nearest 1/3),
//     D3 = ((p3 - p2) - p2) + (p1 - D2) across, (p3 - D2) + ((p1 - p2) - p2)
//     down, V = (p0 + b D0) + (c D2 + d D3);
//   form A (the float skip-alpha pass): D2 = (p2 - D0) - p1,
//     D3 = (((p3 - D2) - p2) - p2) + p1, V = ((d D3 + c D2) + b D0) + p0.
// The plain level computes form S in double and rounds once (a vertical
// pass rounds d to single first). The SSE levels compute in single
// precision: form W over the leading multiple of four of a row (the vector
// bodies) and form S over the last count mod 4 values, so a value's last
// bits depend on its position in the row; they agree with each other bit for
// bit. R is the double nearest 0.5000001 at the plain level and in the tails,
// 0.5 + 2^-23 in single precision in the vector bodies.
#include <cstring>
#include <type_traits>

#include "resample/core/buffers.h"
#include "resample/core/level.h"

// The weight records hold __m128 at the SSE levels; the attribute GCC warns
// about dropping (may_alias) matters only for pointers into other data.
#pragma GCC diagnostic ignored "-Wignored-attributes"

namespace resample::RS_NS {
namespace {

constexpr double kR0 = 0.5000001;

template <typename E>
inline E Saturate(int32_t v) {
  constexpr int32_t hi = std::is_same_v<E, uint8_t> ? 255 : 65535;
  return static_cast<E>(v < 0 ? 0 : (v > hi ? hi : v));
}

// Integer result from a double V: V + R0, toward zero (NaN and values out of
// the 32-bit range give INT32_MIN), saturated. Float data: V itself.
template <typename E>
inline E StoreValue(double v) {
  if constexpr (std::is_same_v<E, float>) {
    return static_cast<float>(v);
  } else {
    return Saturate<E>(TruncateToInt(v + kR0));
  }
}

// Form S, in double at the plain level and in single in the SSE tails.
template <typename T>
struct Weights {
  T b, c, d;
};
template <typename T>
inline Weights<T> FormSWeights(T t) {
  const T b = T(1) + t;
  const T c = (t * b) * T(0.5);
  const T d = ((t - T(1)) * c) / T(3);
  return {b, c, d};
}
template <typename T>
inline T FormSAcross(T p0, T p1, T p2, T p3, const Weights<T>& w) {
  const T d0 = p1 - p0;
  const T d2 = (p2 - p1) - d0;
  const T d3 = (((p1 - p2) - p2) + p3) - d2;
  return ((p0 + w.d * d3) + w.c * d2) + w.b * d0;
}
template <typename T>
inline T FormSDown(T p0, T p1, T p2, T p3, const Weights<T>& w) {
  const T d0 = p1 - p0;
  const T d2 = (p2 - p1) - d0;
  const T d3 = (((p3 - p2) - p2) + p1) - d2;
  return ((p0 + w.d * d3) + w.c * d2) + w.b * d0;
}

// Form A, the float skip-alpha pass.
template <typename T>
inline T FormA(T p0, T p1, T p2, T p3, const Weights<T>& w) {
  const T d0 = p1 - p0;
  const T d2 = (p2 - d0) - p1;
  const T d3 = (((p3 - d2) - p2) - p2) + p1;
  return ((w.d * d3 + w.c * d2) + w.b * d0) + p0;
}

// The weights of form A: computed in double, each rounded to single once.
inline Weights<float> FormAWeights(float t) {
#if RS_LEVEL == 0
  const Weights<double> w = FormSWeights<double>(t);
  return {static_cast<float>(w.b), static_cast<float>(w.c), static_cast<float>(w.d)};
#else
  return FormSWeights<float>(t);
#endif
}

// Samples p0 .. p3 of channel q around `tap0`, `step` elements apart.
template <typename E, typename T>
inline T Tap(const E* tap0, int32_t k, int32_t step) {
  return static_cast<T>(tap0[k * step]);
}

// Horizontal pass over count pixels of C channels from pixel `from` on, in
// form S of precision T; pixels `step` elements apart.
template <typename T, typename E, int C>
void HFormS(const E* src, int32_t from, int32_t count, int32_t step, const int32_t* off,
            const float* frac, float* out) {
  for (int32_t j = from; j < count; ++j) {
    const Weights<T> w = FormSWeights<T>(frac[j]);
    const E* base = src + off[j];
    for (int q = 0; q < C; ++q) {
      const E* p = base + q;
      out[j * C + q] = static_cast<float>(FormSAcross<T>(Tap<E, T>(p, -1, step), Tap<E, T>(p, 0, step),
                                                         Tap<E, T>(p, 1, step), Tap<E, T>(p, 2, step), w));
    }
  }
}

// Destination element of run index r in a skip-alpha row: pixel r / 3,
// channel r % 3 of 4-element pixels.
inline int32_t SkipIndex(int32_t r) { return 4 * (r / 3) + r % 3; }

#if RS_LEVEL == 0

// The vertical weights of the plain level: b and c in double, d rounded to
// single once per call.
inline Weights<double> VerticalWeights(float t) {
  Weights<double> w = FormSWeights<double>(t);
  w.d = static_cast<float>(w.d);
  return w;
}

template <typename E>
void VPass(E* dst, int32_t count, float t, const float* r0, const float* r1, const float* r2,
           const float* r3) {
  const Weights<double> w = VerticalWeights(t);
  for (int32_t i = 0; i < count; ++i) dst[i] = StoreValue<E>(FormSDown<double>(r0[i], r1[i], r2[i], r3[i], w));
}

template <typename E>
void VPassSkip(E* dst, int32_t count, float t, const float* r0, const float* r1, const float* r2,
               const float* r3) {
  const Weights<double> w = VerticalWeights(t);
  for (int32_t r = 0; r < 3 * count; ++r)
    dst[SkipIndex(r)] = StoreValue<E>(FormSDown<double>(r0[r], r1[r], r2[r], r3[r], w));
}

#else  // SSE levels

constexpr float kK = 0.333333313465118408203125f;       // 0x3EAAAAAA
constexpr float kR1 = 0.50000011920928955078125f;       // 0.5 + 2^-23

// Form W; V is float (one lane) or __m128 (four), with the same result per
// lane: the order of operations is fixed and nothing is contracted.
template <typename V>
inline V FormWAcross(V p0, V p1, V p2, V p3, V b, V c, V d) {
  const V d0 = p1 - p0;
  const V d2 = (p2 - p1) - d0;
  const V d3 = ((p3 - p2) - p2) + (p1 - d2);
  return (p0 + b * d0) + (c * d2 + d * d3);
}
template <typename V>
inline V FormWDown(V p0, V p1, V p2, V p3, V b, V c, V d) {
  const V d0 = p1 - p0;
  const V d2 = (p2 - p1) - d0;
  const V d3 = (p3 - d2) + ((p1 - p2) - p2);
  return (p0 + b * d0) + (c * d2 + d * d3);
}
// GroupCK: the float one-channel body's grouping of d, (t - 1) (c K).
template <bool GroupCK, typename V>
inline Weights<V> FormWWeights(V t, V half, V one, V k) {
  const V b = t + one;
  const V c = (t * half) * b;
  const V d = GroupCK ? (t - one) * (c * k) : ((t - one) * k) * c;
  return {b, c, d};
}
inline Weights<__m128> Splat(const Weights<float>& w) {
  return {_mm_set1_ps(w.b), _mm_set1_ps(w.c), _mm_set1_ps(w.d)};
}

// Four elements widened to floats.
template <typename E>
inline __m128 Load4(const E* p) {
  if constexpr (std::is_same_v<E, float>) {
    return _mm_loadu_ps(p);
  } else if constexpr (std::is_same_v<E, uint16_t>) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128()));
  } else {
    int32_t raw;
    std::memcpy(&raw, p, 4);
#if RS_LEVEL >= 4
    return _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(raw)));
#else
    const __m128i z = _mm_setzero_si128();
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(raw), z), z));
#endif
  }
}
// The three elements from p on, read as the four from p - 1 (the previous
// tap pixel's last channel) moved down one lane; the fourth lane is 0.
template <typename E>
inline __m128 Load3(const E* p) {
  return _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(Load4(p - 1)), 4));
}

inline void Store3(float* out, __m128 v, bool room) {
  if (room) {
    _mm_storeu_ps(out, v);  // the fourth lane is overwritten by the next pixel
  } else {
    _mm_storel_pi(reinterpret_cast<__m64*>(out), v);
    _mm_store_ss(out + 2, _mm_movehl_ps(v, v));
  }
}

inline Weights<__m128> PixelWeights(float t) {
  const Weights<float> w = FormWWeights<false, float>(t, 0.5f, 1.0f, kK);
  return Splat(w);
}

template <int L>
inline __m128 Broadcast(__m128 v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(L, L, L, L));
}
template <int L>
inline Weights<__m128> LaneWeights(const Weights<__m128>& w) {
  return {Broadcast<L>(w.b), Broadcast<L>(w.c), Broadcast<L>(w.d)};
}

// Runs pixel(j, weights) for every pixel, the weights of four pixels at a
// time computed in the lanes of one register (each lane exactly the
// pixel's own weights) and then broadcast.
template <typename Pixel>
inline void ForEachPixel(int32_t count, const float* frac, Pixel&& pixel) {
  const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f), k = _mm_set1_ps(kK);
  int32_t j = 0;
  for (; j + 4 <= count; j += 4) {
    const Weights<__m128> w = FormWWeights<false, __m128>(_mm_loadu_ps(frac + j), half, one, k);
    pixel(j, LaneWeights<0>(w));
    pixel(j + 1, LaneWeights<1>(w));
    pixel(j + 2, LaneWeights<2>(w));
    pixel(j + 3, LaneWeights<3>(w));
  }
  for (; j < count; ++j) pixel(j, PixelWeights(frac[j]));
}

// One pixel per step, its channels in the lanes.
template <typename E>
void HCh4(const E* src, int32_t count, const int32_t* off, const float* frac, float* out) {
  ForEachPixel(count, frac, [&](int32_t j, const Weights<__m128>& w) {
    const E* p = src + off[j];
    _mm_storeu_ps(out + 4 * j, FormWAcross(Load4(p - 4), Load4(p), Load4(p + 4), Load4(p + 8), w.b, w.c, w.d));
  });
}

// Stride 4 reads whole tap pixels and drops the fourth lane; any other
// stride is taken as 3, the last tap read as exactly its three elements (and
// the one before them) so that nothing past the last tap pixel is touched.
template <typename E>
void HCh3(const E* src, int32_t count, int32_t stride, const int32_t* off, const float* frac,
          float* out) {
  if (stride == 4) {
    ForEachPixel(count, frac, [&](int32_t j, const Weights<__m128>& w) {
      const E* p = src + off[j];
      Store3(out + 3 * j, FormWAcross(Load4(p - 4), Load4(p), Load4(p + 4), Load4(p + 8), w.b, w.c, w.d),
             j + 1 < count);
    });
  } else {
    ForEachPixel(count, frac, [&](int32_t j, const Weights<__m128>& w) {
      const E* p = src + off[j];
      Store3(out + 3 * j, FormWAcross(Load4(p - 3), Load4(p), Load4(p + 3), Load3(p + 6), w.b, w.c, w.d),
             j + 1 < count);
    });
  }
}

// One channel, four pixels per step: each pixel's taps -1 .. +2 in one
// load, transposed so that each register holds one tap of the four pixels.
template <typename E>
void HCh1Body(const E* src, int32_t n, const int32_t* off, const float* frac, float* out) {
  constexpr bool kGroupCK = std::is_same_v<E, float>;
  const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f), k = _mm_set1_ps(kK);
  for (int32_t j = 0; j < n; j += 4) {
    __m128 p0 = Load4(src + off[j] - 1);
    __m128 p1 = Load4(src + off[j + 1] - 1);
    __m128 p2 = Load4(src + off[j + 2] - 1);
    __m128 p3 = Load4(src + off[j + 3] - 1);
    _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
    const Weights<__m128> w = FormWWeights<kGroupCK, __m128>(_mm_loadu_ps(frac + j), half, one, k);
    _mm_storeu_ps(out + j, FormWAcross(p0, p1, p2, p3, w.b, w.c, w.d));
  }
}

template <typename E>
void HCh1(const E* src, int32_t count, const int32_t* off, const float* frac, float* out,
          void (*body)(const E*, int32_t, const int32_t*, const float*, float*)) {
  const int32_t m = count >= 4 ? count & ~3 : 0;
  if (m > 0) body(src, m, off, frac, out);
  HFormS<float, E, 1>(src, m, count, 1, off, frac, out);
}

// Four values of V + R1 truncated toward zero and saturated, in the low
// lanes: bytes for 8-bit data, 16-bit words for 16-bit data.
template <typename E>
inline __m128i Convert4(__m128 v) {
  const __m128i x = _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(kR1)));
  if constexpr (std::is_same_v<E, uint8_t>) {
    const __m128i h = _mm_packs_epi32(x, x);
    return _mm_packus_epi16(h, h);
  } else {
#if RS_LEVEL >= 4
    return _mm_packus_epi32(x, x);
#else
    // No unsigned pack from 32 bits before SSE4.1: move the range down,
    // pack with signed saturation, move it back.
    const __m128i h = _mm_packs_epi32(_mm_sub_epi32(x, _mm_set1_epi32(32768)), _mm_setzero_si128());
    return _mm_add_epi16(h, _mm_set1_epi16(-32768));
#endif
  }
}

inline Weights<__m128> RowWeights(float t) {
  return Splat(FormWWeights<false, float>(t, 0.5f, 1.0f, kK));
}

// Vertical body: n values (a multiple of four), aligned float-row groups.
template <typename E>
void VBody(E* dst, int32_t n, float t, const float* r0, const float* r1, const float* r2,
           const float* r3) {
  const Weights<__m128> w = RowWeights(t);
  const bool aligned = (reinterpret_cast<uintptr_t>(dst) & 15) == 0;
  int32_t i = 0;
  if constexpr (std::is_same_v<E, uint8_t>) {
    // Sixteen values per step, one 16-byte store; the lanes are the same
    // as four steps of four.
    auto value = [&](int32_t k) {
      const __m128 v = FormWDown(_mm_loadu_ps(r0 + k), _mm_loadu_ps(r1 + k), _mm_loadu_ps(r2 + k),
                                 _mm_loadu_ps(r3 + k), w.b, w.c, w.d);
      return _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(kR1)));
    };
    for (; i + 16 <= n; i += 16) {
      const __m128i lo = _mm_packs_epi32(value(i), value(i + 4));
      const __m128i hi = _mm_packs_epi32(value(i + 8), value(i + 12));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
    }
  }
  for (; i < n; i += 4) {
    const __m128 v = FormWDown(_mm_loadu_ps(r0 + i), _mm_loadu_ps(r1 + i), _mm_loadu_ps(r2 + i),
                               _mm_loadu_ps(r3 + i), w.b, w.c, w.d);
    if constexpr (std::is_same_v<E, float>) {
      if (aligned) {
        _mm_store_ps(dst + i, v);
      } else {
        _mm_storeu_ps(dst + i, v);
      }
    } else if constexpr (std::is_same_v<E, uint8_t>) {
      const int32_t bytes = _mm_cvtsi128_si32(Convert4<E>(v));
      std::memcpy(dst + i, &bytes, 4);
    } else {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), Convert4<E>(v));
    }
  }
}

// Skip-alpha body: n values of the 3-per-pixel run, scattered into channels
// 0 to 2 of the 4-element pixels; element 3 is never touched.
template <typename E>
void VSkipBody(E* dst, int32_t n, float t, const float* r0, const float* r1, const float* r2,
               const float* r3) {
  const Weights<__m128> w = RowWeights(t);
  int32_t pixel = 0, channel = 0;
  for (int32_t i = 0; i < n; i += 4) {
    const __m128 v = FormWDown(_mm_loadu_ps(r0 + i), _mm_loadu_ps(r1 + i), _mm_loadu_ps(r2 + i),
                               _mm_loadu_ps(r3 + i), w.b, w.c, w.d);
    E lanes[8];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(lanes), Convert4<E>(v));
    for (int q = 0; q < 4; ++q) {
      dst[4 * pixel + channel] = lanes[q];
      if (++channel == 3) {
        channel = 0;
        ++pixel;
      }
    }
  }
}

// Form S in single precision for the values a body leaves; integer results
// take V to double and add R0 there.
template <typename E>
void VTail(E* dst, int32_t from, int32_t n, float t, const float* r0, const float* r1,
           const float* r2, const float* r3, bool skip) {
  if (from >= n) return;
  const Weights<float> w = FormSWeights<float>(t);
  for (int32_t i = from; i < n; ++i) {
    const float v = FormSDown<float>(r0[i], r1[i], r2[i], r3[i], w);
    dst[skip ? SkipIndex(i) : i] = StoreValue<E>(static_cast<double>(v));
  }
}

template <typename E>
void VPass(E* dst, int32_t count, float t, const float* r0, const float* r1, const float* r2,
           const float* r3, void (*body)(E*, int32_t, float, const float*, const float*,
                                         const float*, const float*)) {
  const int32_t m = count >= 4 ? count & ~3 : 0;
  if (m > 0) body(dst, m, t, r0, r1, r2, r3);
  VTail<E>(dst, m, count, t, r0, r1, r2, r3, false);
}

template <typename E>
void VPassSkip(E* dst, int32_t count, float t, const float* r0, const float* r1, const float* r2,
               const float* r3, void (*body)(E*, int32_t, float, const float*, const float*,
                                             const float*, const float*)) {
  if (count <= 0) return;
  const int32_t n = 3 * count;
  const int32_t m = n >= 4 ? n & ~3 : 0;
  if (m > 0) body(dst, m, t, r0, r1, r2, r3);
  VTail<E>(dst, m, n, t, r0, r1, r2, r3, true);
}

#endif  // RS_LEVEL

// The float skip-alpha pass: form A at every level, scalar.
void VSkipFormA(float* dst, int32_t count, float t, const float* r0, const float* r1,
                const float* r2, const float* r3) {
  const Weights<float> wf = FormAWeights(t);
#if RS_LEVEL == 0
  using T = double;
  const Weights<double> w{wf.b, wf.c, wf.d};
#else
  using T = float;
  const Weights<float> w = wf;
#endif
  for (int32_t r = 0; r < 3 * count; ++r)
    dst[SkipIndex(r)] = static_cast<float>(FormA<T>(r0[r], r1[r], r2[r], r3[r], w));
}

}  // namespace

// ---- the members of this level -------------------------------------------

#if RS_LEVEL == 0

#define RS_CUBIC_PASSES(T, E)                                                                  \
  void HInterpCubic##T##Ch4_L0(const E* src, int32_t count, const int32_t* colOffsets,          \
                               const float* colFractions, float* out) {                         \
    HFormS<double, E, 4>(src, 0, count, 4, colOffsets, colFractions, out);                      \
  }                                                                                             \
  void HInterpCubic##T##Ch3_L0(const E* src, int32_t count, int32_t pixelStride,                \
                               const int32_t* colOffsets, const float* colFractions,            \
                               float* out) {                                                    \
    HFormS<double, E, 3>(src, 0, count, pixelStride, colOffsets, colFractions, out);            \
  }                                                                                             \
  void HInterpCubic##T##Ch1_L0(const E* src, int32_t count, const int32_t* colOffsets,          \
                               const float* colFractions, float* out) {                         \
    HFormS<double, E, 1>(src, 0, count, 1, colOffsets, colFractions, out);                      \
  }                                                                                             \
  void VInterpCubic##T##_L0(E* dst, int32_t count, float fraction, const float* r0,             \
                            const float* r1, const float* r2, const float* r3) {                \
    VPass<E>(dst, count, fraction, r0, r1, r2, r3);                                             \
  }

RS_CUBIC_PASSES(U8, uint8_t)
RS_CUBIC_PASSES(U16, uint16_t)
RS_CUBIC_PASSES(F32, float)

void VInterpCubicU8SkipAlpha_L0(uint8_t* dst, int32_t count, float fraction, const float* r0,
                                const float* r1, const float* r2, const float* r3) {
  VPassSkip<uint8_t>(dst, count, fraction, r0, r1, r2, r3);
}
void VInterpCubicU16SkipAlpha_L0(uint16_t* dst, int32_t count, float fraction, const float* r0,
                                 const float* r1, const float* r2, const float* r3) {
  VPassSkip<uint16_t>(dst, count, fraction, r0, r1, r2, r3);
}

#else

#define RS_CUBIC_PASSES(T, E)                                                                  \
  void RS_L(HInterpCubic##T##Ch1Body)(const E* src, int32_t n, const int32_t* colOffsets,       \
                                      const float* colFractions, float* out) {                  \
    HCh1Body<E>(src, n, colOffsets, colFractions, out);                                         \
  }                                                                                             \
  void RS_L(VInterpCubic##T##Body)(E* dst, int32_t n, float fraction, const float* r0,          \
                                   const float* r1, const float* r2, const float* r3) {         \
    VBody<E>(dst, n, fraction, r0, r1, r2, r3);                                                 \
  }                                                                                             \
  void RS_L(HInterpCubic##T##Ch4)(const E* src, int32_t count, const int32_t* colOffsets,       \
                                  const float* colFractions, float* out) {                      \
    HCh4<E>(src, count, colOffsets, colFractions, out);                                         \
  }                                                                                             \
  void RS_L(HInterpCubic##T##Ch3)(const E* src, int32_t count, int32_t pixelStride,             \
                                  const int32_t* colOffsets, const float* colFractions,         \
                                  float* out) {                                                 \
    HCh3<E>(src, count, pixelStride, colOffsets, colFractions, out);                            \
  }                                                                                             \
  void RS_L(HInterpCubic##T##Ch1)(const E* src, int32_t count, const int32_t* colOffsets,       \
                                  const float* colFractions, float* out) {                      \
    HCh1<E>(src, count, colOffsets, colFractions, out, RS_L(HInterpCubic##T##Ch1Body));         \
  }                                                                                             \
  void RS_L(VInterpCubic##T)(E* dst, int32_t count, float fraction, const float* r0,            \
                             const float* r1, const float* r2, const float* r3) {               \
    VPass<E>(dst, count, fraction, r0, r1, r2, r3, RS_L(VInterpCubic##T##Body));                \
  }

RS_CUBIC_PASSES(U8, uint8_t)
RS_CUBIC_PASSES(U16, uint16_t)
RS_CUBIC_PASSES(F32, float)

void RS_L(VInterpCubicU8SkipAlphaBody)(uint8_t* dst, int32_t n, float fraction, const float* r0,
                                       const float* r1, const float* r2, const float* r3) {
  VSkipBody<uint8_t>(dst, n, fraction, r0, r1, r2, r3);
}
void RS_L(VInterpCubicU16SkipAlphaBody)(uint16_t* dst, int32_t n, float fraction,
                                        const float* r0, const float* r1, const float* r2,
                                        const float* r3) {
  VSkipBody<uint16_t>(dst, n, fraction, r0, r1, r2, r3);
}
void RS_L(VInterpCubicU8SkipAlpha)(uint8_t* dst, int32_t count, float fraction, const float* r0,
                                   const float* r1, const float* r2, const float* r3) {
  VPassSkip<uint8_t>(dst, count, fraction, r0, r1, r2, r3, RS_L(VInterpCubicU8SkipAlphaBody));
}
void RS_L(VInterpCubicU16SkipAlpha)(uint16_t* dst, int32_t count, float fraction, const float* r0,
                                    const float* r1, const float* r2, const float* r3) {
  VPassSkip<uint16_t>(dst, count, fraction, r0, r1, r2, r3, RS_L(VInterpCubicU16SkipAlphaBody));
}

#endif

void RS_L(VInterpCubicF32SkipAlpha)(float* dst, int32_t count, float fraction, const float* r0,
                                    const float* r1, const float* r2, const float* r3) {
  VSkipFormA(dst, count, fraction, r0, r1, r2, r3);
}

}  // namespace resample::RS_NS
