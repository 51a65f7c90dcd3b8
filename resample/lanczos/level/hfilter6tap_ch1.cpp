// Horizontal six-tap interior pass for one channel: a run of destination
// columns whose six taps all lie inside the source row, one float each.
// Nothing is rounded to the source type or clamped.
//
// The SSE levels take the columns in pairs, two columns in one four-lane
// vector: the even taps and the odd taps of a column are summed apart and
// then added. The order of those sums follows the 16-byte alignment of the
// column's weight record (the records are 24 bytes long, so a table that
// starts on a 16-byte boundary alternates), and it decides the last bit:
//   record on a 16-byte boundary (form A): ((t-2 + t+2) + t0) + ((t-1 + t+3) + t+1)
//   record 8 bytes past one (form B):      ((t-2 + t0) + t+2) + ((t-1 + t+1) + t+3)
// A lone last column always takes form A. The row-batch members load a pair's
// weights once for up to four rows.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "resample/core/level.h"
#include "resample/core/level_pixels.h"
#include "resample/lanczos/lanczos_passes.h"

namespace resample::RS_NS {

namespace {

#if RS_LEVEL == 0

// Double precision from the far right tap to the far left one, rounded once.
template <typename T>
void Interior1(const T* src, const int32_t* offsets, const Tap6Weights* wt, float* dst,
               int32_t count) {
  for (int32_t j = 0; j < count; ++j) {
    const T* c = src + offsets[j];
    const float* w = wt[j].w;
    double s = static_cast<double>(w[5]) * static_cast<double>(c[3]);
    s += static_cast<double>(w[4]) * static_cast<double>(c[2]);
    s += static_cast<double>(w[3]) * static_cast<double>(c[1]);
    s += static_cast<double>(w[2]) * static_cast<double>(c[0]);
    s += static_cast<double>(w[1]) * static_cast<double>(c[-1]);
    s += static_cast<double>(w[0]) * static_cast<double>(c[-2]);
    dst[j] = static_cast<float>(s);
  }
}

#else

// A column's six taps as two vectors: taps -2..+1 in four lanes and taps +2,
// +3 in the low two lanes (the upper two are 0). Exactly the six elements
// are read.
struct Taps {
  __m128 lo;  // taps -2, -1, 0, +1
  __m128 hi;  // taps +2, +3, 0, 0
};

inline Taps LoadTaps(const uint8_t* c) {
  int32_t four;
  uint16_t two;
  std::memcpy(&four, c - 2, 4);
  std::memcpy(&two, c + 2, 2);
  return {_mm_cvtepi32_ps(Widen8(_mm_cvtsi32_si128(four))),
          _mm_cvtepi32_ps(Widen8(_mm_cvtsi32_si128(two)))};
}
inline Taps LoadTaps(const uint16_t* c) {
  int32_t two;
  std::memcpy(&two, c + 2, 4);
  return {_mm_cvtepi32_ps(WidenU16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c - 2)))),
          _mm_cvtepi32_ps(WidenU16(_mm_cvtsi32_si128(two)))};
}
inline Taps LoadTaps(const int16_t* c) {
  int32_t two;
  std::memcpy(&two, c + 2, 4);
  return {_mm_cvtepi32_ps(WidenS16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c - 2)))),
          _mm_cvtepi32_ps(WidenS16(_mm_cvtsi32_si128(two)))};
}
inline Taps LoadTaps(const float* c) {
  return {_mm_loadu_ps(c - 2),
          _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(c + 2))};
}

inline __m128 Load2(const float* p) {
  return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
}

// A pair's weights, arranged once for every row it weighs. Lanes 0..1 belong
// to the pair's first column, lanes 2..3 to its second:
//   left  = (w0, w1 | w0, w1)   taps -2, -1 of both columns
//   x     = (w4, w5 | w2, w3)   taps +2, +3 of the first, 0, +1 of the second
//   y     = (w2, w3 | w4, w5)   taps 0, +1 of the first, +2, +3 of the second
// With the first record on a 16-byte boundary the pair is (A, B) and sums
// (left + x) + y: the first column pairs tap -2 with +2, the second with 0.
// Otherwise it is (B, A) and sums (left + y) + x.
struct PairWeights {
  __m128 left, x, y;
};

// The records of one pair: 48 bytes from p, read with loads that stay inside
// them whichever 8-byte position p has.
template <bool kFirstAligned>
inline PairWeights LoadPair(const float* p) {
  PairWeights w;
  if (kFirstAligned) {
    const __m128 a = _mm_loadu_ps(p);      // w0 w1 w2 w3 of the first
    const __m128 b = Load2(p + 4);         // w4 w5 of the first
    const __m128 c = Load2(p + 6);         // w0 w1 of the second
    const __m128 d = _mm_loadu_ps(p + 8);  // w2 w3 w4 w5 of the second
    w.left = _mm_movelh_ps(a, c);
    w.x = _mm_movelh_ps(b, d);
    w.y = _mm_shuffle_ps(a, d, _MM_SHUFFLE(3, 2, 3, 2));
  } else {
    const __m128 a = Load2(p);             // w0 w1 of the first
    const __m128 b = _mm_loadu_ps(p + 2);  // w2 w3 w4 w5 of the first
    const __m128 c = _mm_loadu_ps(p + 6);  // w0 w1 w2 w3 of the second
    const __m128 d = Load2(p + 10);        // w4 w5 of the second
    w.left = _mm_movelh_ps(a, c);
    w.x = _mm_shuffle_ps(b, c, _MM_SHUFFLE(3, 2, 3, 2));
    w.y = _mm_movelh_ps(b, d);
  }
  return w;
}

// Two columns of one row; returns the pair's two floats in lanes 0 and 1.
template <bool kFirstAligned>
inline __m128 WeighPair(const PairWeights& w, const Taps& a, const Taps& b) {
  const __m128 left = _mm_mul_ps(w.left, _mm_movelh_ps(a.lo, b.lo));
  const __m128 x = _mm_mul_ps(w.x, _mm_shuffle_ps(a.hi, b.lo, _MM_SHUFFLE(3, 2, 1, 0)));
  const __m128 y = _mm_mul_ps(w.y, _mm_shuffle_ps(a.lo, b.hi, _MM_SHUFFLE(1, 0, 3, 2)));
  // (even, odd | even, odd) sums of the two columns.
  const __m128 h = kFirstAligned ? _mm_add_ps(_mm_add_ps(left, x), y)
                                 : _mm_add_ps(_mm_add_ps(left, y), x);
  return _mm_add_ps(_mm_shuffle_ps(h, h, _MM_SHUFFLE(2, 0, 2, 0)),
                    _mm_shuffle_ps(h, h, _MM_SHUFFLE(3, 1, 3, 1)));
}

// A lone column in form A; its record is read in three 8-byte pieces.
inline float WeighAlone(const float* w, const Taps& t) {
  const __m128 lo = _mm_mul_ps(_mm_movelh_ps(Load2(w), Load2(w + 2)), t.lo);  // t-2 t-1 t0 t1
  const __m128 hi = _mm_mul_ps(Load2(w + 4), t.hi);                          // t2 t3
  const __m128 h = _mm_add_ps(_mm_add_ps(lo, hi), _mm_movehl_ps(lo, lo));    // even, odd
  return _mm_cvtss_f32(_mm_add_ss(h, _mm_shuffle_ps(h, h, _MM_SHUFFLE(1, 1, 1, 1))));
}

template <int kRows, bool kFirstAligned, typename T>
void Pairs(const T* const* src, const int32_t* offsets, const Tap6Weights* wt,
           float* const* dst, int32_t count) {
  int32_t j = 0;
  for (; j + 1 < count; j += 2) {
    const PairWeights w = LoadPair<kFirstAligned>(wt[j].w);
    const int32_t c0 = offsets[j], c1 = offsets[j + 1];
    for (int r = 0; r < kRows; ++r) {
      const __m128 v =
          WeighPair<kFirstAligned>(w, LoadTaps(src[r] + c0), LoadTaps(src[r] + c1));
      _mm_storel_pi(reinterpret_cast<__m64*>(dst[r] + j), v);
    }
  }
  if (j < count) {
    for (int r = 0; r < kRows; ++r)
      dst[r][j] = WeighAlone(wt[j].w, LoadTaps(src[r] + offsets[j]));
  }
}

template <int kRows, typename T>
void Interior1(const T* const* src, const int32_t* offsets, const Tap6Weights* wt,
               float* const* dst, int32_t count) {
  if (count <= 0) return;
  // Tested once: with 24-byte records every pair of the run starts alike.
  if ((reinterpret_cast<uintptr_t>(wt) & 8) == 0)
    Pairs<kRows, true>(src, offsets, wt, dst, count);
  else
    Pairs<kRows, false>(src, offsets, wt, dst, count);
}

template <typename T>
void Rows1(const T* const* src, int32_t rows, const int32_t* offsets, const Tap6Weights* wt,
           float* const* dst, int32_t count) {
  switch (rows) {
    case 1: Interior1<1>(src, offsets, wt, dst, count); break;
    case 2: Interior1<2>(src, offsets, wt, dst, count); break;
    case 3: Interior1<3>(src, offsets, wt, dst, count); break;
    default: Interior1<4>(src, offsets, wt, dst, count); break;
  }
}

#endif

}  // namespace

#if RS_LEVEL == 0
#define RS_INTERIOR1(T) Interior1<T>(src, colOffsets, colWeights, dst, count)
#define RS_ROWS1(T)                                   \
  for (int32_t r = 0; r < rowCount; ++r)              \
  Interior1<T>(src[r], colOffsets, colWeights, dst[r], count)
#else
#define RS_INTERIOR1(T) Interior1<1>(&src, colOffsets, colWeights, &dst, count)
#define RS_ROWS1(T) Rows1<T>(src, rowCount, colOffsets, colWeights, dst, count)
#endif

#define RS_HFILTER_CH1(Name, T)                                                           \
  void RS_L(Name)(const T* src, const int32_t* colOffsets, const Tap6Weights* colWeights, \
                  float* dst, int32_t count) {                                            \
    RS_INTERIOR1(T);                                                                      \
  }                                                                                       \
  void RS_L(Name##Rows)(const T* const* src, int32_t rowCount, const int32_t* colOffsets, \
                        const Tap6Weights* colWeights, float* const* dst, int32_t count) { \
    RS_ROWS1(T);                                                                          \
  }

RS_HFILTER_CH1(HFilter6TapU8Ch1, uint8_t)
RS_HFILTER_CH1(HFilter6TapU16Ch1, uint16_t)
RS_HFILTER_CH1(HFilter6TapF32Ch1, float)
RS_HFILTER_CH1(HFilter6TapS16Ch1, int16_t)

#undef RS_HFILTER_CH1
#undef RS_INTERIOR1
#undef RS_ROWS1

}  // namespace resample::RS_NS
