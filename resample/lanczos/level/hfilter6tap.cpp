// Horizontal six-tap interior pass for three and four channels: a run of
// destination columns whose six taps all lie inside the source row, each
// channel the weighted sum of six source elements, stored as float. Nothing
// is rounded to the source type or clamped.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "resample/core/level.h"
#include "resample/lanczos/lanczos_passes.h"

namespace resample::RS_NS {

namespace {

#if RS_LEVEL == 0

// Double precision from the far right tap to the far left one, rounded once.
template <typename T, int kChannels>
void Interior(const T* src, ptrdiff_t stride, const int32_t* offsets, const Tap6Weights* wt,
              float* dst, int32_t count) {
  for (int32_t j = 0; j < count; ++j) {
    const T* centre = src + offsets[j];
    const float* w = wt[j].w;
    for (int ch = 0; ch < kChannels; ++ch) {
      double s = static_cast<double>(w[5]) * static_cast<double>(centre[3 * stride + ch]);
      s += static_cast<double>(w[4]) * static_cast<double>(centre[2 * stride + ch]);
      s += static_cast<double>(w[3]) * static_cast<double>(centre[stride + ch]);
      s += static_cast<double>(w[2]) * static_cast<double>(centre[ch]);
      s += static_cast<double>(w[1]) * static_cast<double>(centre[-stride + ch]);
      s += static_cast<double>(w[0]) * static_cast<double>(centre[-2 * stride + ch]);
      dst[kChannels * j + ch] = static_cast<float>(s);
    }
  }
}

#else

// One pixel as four float lanes: Load4 reads four elements, Load3 exactly
// three (the fourth lane is 0).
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

// Pairwise in single precision: ((w0 p-2 + w1 p-1) + (w2 p0 + w3 p1)) + (w4 p2 + w5 p3).
inline __m128 Weigh(const float* w, __m128 m2, __m128 m1, __m128 c0, __m128 p1, __m128 p2,
                    __m128 p3) {
  const __m128 a = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(w[0]), m2), _mm_mul_ps(_mm_set1_ps(w[1]), m1));
  const __m128 b = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(w[2]), c0), _mm_mul_ps(_mm_set1_ps(w[3]), p1));
  const __m128 d = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(w[4]), p2), _mm_mul_ps(_mm_set1_ps(w[5]), p3));
  return _mm_add_ps(_mm_add_ps(a, b), d);
}

// Four channels: one aligned 16-byte store per column.
template <typename T>
void Interior4(const T* src, const int32_t* offsets, const Tap6Weights* wt, float* dst,
               int32_t count) {
  for (int32_t j = 0; j < count; ++j) {
    const T* c = src + offsets[j];
    const __m128 out = Weigh(wt[j].w, Load4(c - 8), Load4(c - 4), Load4(c), Load4(c + 4),
                             Load4(c + 8), Load4(c + 12));
    _mm_store_ps(dst + 4 * j, out);
  }
}

// Three channels: lanes 0..2 stored as 8 + 4 bytes.
inline void Store3(float* d, __m128 v) {
  _mm_storel_pi(reinterpret_cast<__m64*>(d), v);
  _mm_store_ss(d + 2, _mm_movehl_ps(v, v));
}

template <typename T>
void Interior3(const T* src, int32_t stride, const int32_t* offsets, const Tap6Weights* wt,
               float* dst, int32_t count) {
  if (stride == 3) {
    // Taps -2..+2 read one element of the next pixel, still inside the
    // window; tap +3 reads exactly its three elements.
    for (int32_t j = 0; j < count; ++j) {
      const T* c = src + offsets[j];
      Store3(dst + 3 * j, Weigh(wt[j].w, Load4(c - 6), Load4(c - 3), Load4(c), Load4(c + 3),
                                Load4(c + 6), Load3(c + 9)));
    }
  } else {
    const ptrdiff_t s = stride;
    for (int32_t j = 0; j < count; ++j) {
      const T* c = src + offsets[j];
      Store3(dst + 3 * j, Weigh(wt[j].w, Load4(c - 2 * s), Load4(c - s), Load4(c), Load4(c + s),
                                Load4(c + 2 * s), Load4(c + 3 * s)));
    }
  }
}

#endif

}  // namespace

#if RS_LEVEL == 0
#define RS_INTERIOR4(T) Interior<T, 4>(src, 4, colOffsets, colWeights, dst, count)
#define RS_INTERIOR3(T) Interior<T, 3>(src, pixelStride, colOffsets, colWeights, dst, count)
#else
#define RS_INTERIOR4(T) Interior4<T>(src, colOffsets, colWeights, dst, count)
#define RS_INTERIOR3(T) Interior3<T>(src, pixelStride, colOffsets, colWeights, dst, count)
#endif

#define RS_HFILTER_CH4(Name, T)                                                           \
  void RS_L(Name)(const T* src, const int32_t* colOffsets, const Tap6Weights* colWeights, \
                  float* dst, int32_t count) {                                            \
    RS_INTERIOR4(T);                                                                      \
  }
#define RS_HFILTER_CH3(Name, T)                                                 \
  void RS_L(Name)(const T* src, int32_t pixelStride, const int32_t* colOffsets, \
                  const Tap6Weights* colWeights, float* dst, int32_t count) {   \
    RS_INTERIOR3(T);                                                            \
  }

RS_HFILTER_CH4(HFilter6TapU8Ch4, uint8_t)
RS_HFILTER_CH4(HFilter6TapU16Ch4, uint16_t)
RS_HFILTER_CH4(HFilter6TapF32Ch4, float)
RS_HFILTER_CH4(HFilter6TapS16Ch4, int16_t)
RS_HFILTER_CH3(HFilter6TapU8Ch3, uint8_t)
RS_HFILTER_CH3(HFilter6TapU16Ch3, uint16_t)
RS_HFILTER_CH3(HFilter6TapF32Ch3, float)
RS_HFILTER_CH3(HFilter6TapS16Ch3, int16_t)

#undef RS_HFILTER_CH4
#undef RS_HFILTER_CH3
#undef RS_INTERIOR4
#undef RS_INTERIOR3

}  // namespace resample::RS_NS
