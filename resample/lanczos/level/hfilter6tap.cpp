// Horizontal six-tap interior pass for three and four channels: a run of
// destination columns whose six taps all lie inside the source row, each
// channel the weighted sum of six source elements, stored as float. Nothing
// is rounded to the source type or clamped.
//
// The SSE levels keep one column in one four-lane vector. The row-batch
// members take one to four source rows that share the columns: each column's
// six weights are loaded once (from the plan's broadcast lanes when there
// are any) and weigh every row. Only the order of each element's operations
// is fixed; the grouping below is the same for every member and row count.
#include <cstddef>
#include <cstdint>

#include "resample/core/level.h"
#include "resample/core/level_pixels.h"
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

// How a pass gets a column's six weights as broadcast vectors: from the
// plan's lane table (one aligned load each) or from the column's record.
struct LaneWeights {
  const float* lanes;  // 24 floats per column
  void Get(int32_t j, __m128 w[6]) const {
    const float* p = lanes + 24 * static_cast<ptrdiff_t>(j);
    for (int k = 0; k < 6; ++k) w[k] = _mm_load_ps(p + 4 * k);
  }
};
struct RecordWeights {
  const Tap6Weights* records;
  void Get(int32_t j, __m128 w[6]) const {
    for (int k = 0; k < 6; ++k) w[k] = _mm_set1_ps(records[j].w[k]);
  }
};

// Pairwise in single precision: ((w0 p-2 + w1 p-1) + (w2 p0 + w3 p1)) + (w4 p2 + w5 p3).
inline __m128 Weigh(const __m128 w[6], __m128 m2, __m128 m1, __m128 c0, __m128 p1, __m128 p2,
                    __m128 p3) {
  const __m128 a = _mm_add_ps(_mm_mul_ps(w[0], m2), _mm_mul_ps(w[1], m1));
  const __m128 b = _mm_add_ps(_mm_mul_ps(w[2], c0), _mm_mul_ps(w[3], p1));
  const __m128 d = _mm_add_ps(_mm_mul_ps(w[4], p2), _mm_mul_ps(w[5], p3));
  return _mm_add_ps(_mm_add_ps(a, b), d);
}

// Four channels: one aligned 16-byte store per column and row.
template <int kRows, typename T, typename Weights>
void Interior4(const T* const* src, const int32_t* offsets, Weights weights, float* const* dst,
               int32_t count) {
  for (int32_t j = 0; j < count; ++j) {
    __m128 w[6];
    weights.Get(j, w);
    for (int r = 0; r < kRows; ++r) {
      const T* c = src[r] + offsets[j];
      _mm_store_ps(dst[r] + 4 * j, Weigh(w, Load4(c - 8), Load4(c - 4), Load4(c), Load4(c + 4),
                                          Load4(c + 8), Load4(c + 12)));
    }
  }
}

// Three channels. Every column but the run's last stores all four lanes: the
// fourth lands on the next column's first float, which that column then
// overwrites, so the run still ends with exactly its 3 x count floats.
//
// One column of the stride-3 loop. Taps -2..+2 read one element of the next
// pixel, still inside the window; tap +3 reads four elements (kWide: pixel
// c + 4 is known to be in the row) or exactly its three.
template <int kRows, bool kWide, bool kLast, typename T>
inline void Column3(const T* const* src, int32_t offset, const __m128 w[6], float* const* dst,
                    int32_t j) {
  for (int r = 0; r < kRows; ++r) {
    const T* c = src[r] + offset;
    const __m128 v = Weigh(w, Load4(c - 6), Load4(c - 3), Load4(c), Load4(c + 3), Load4(c + 6),
                           kWide ? Load4(c + 9) : Load3(c + 9));
    Store3(dst[r] + 3 * j, v, !kLast);
  }
}

// Stride 3: columns [0, wideCount) may read past pixel +3.
template <int kRows, typename T, typename Weights>
void Interior3Packed(const T* const* src, const int32_t* offsets, Weights weights,
                     float* const* dst, int32_t count, int32_t wideCount) {
  const int32_t last = count - 1;
  const int32_t wide = wideCount < last ? wideCount : last;
  __m128 w[6];
  int32_t j = 0;
  for (; j < wide; ++j) {
    weights.Get(j, w);
    Column3<kRows, true, false>(src, offsets[j], w, dst, j);
  }
  for (; j < last; ++j) {
    weights.Get(j, w);
    Column3<kRows, false, false>(src, offsets[j], w, dst, j);
  }
  weights.Get(last, w);
  if (wideCount > last)
    Column3<kRows, true, true>(src, offsets[last], w, dst, last);
  else
    Column3<kRows, false, true>(src, offsets[last], w, dst, last);
}

// Stride 4 (any stride but 3): whole pixels, the fourth lane dropped.
template <int kRows, typename T, typename Weights>
void Interior3Wide(const T* const* src, int32_t stride, const int32_t* offsets, Weights weights,
                   float* const* dst, int32_t count) {
  const ptrdiff_t s = stride;
  for (int32_t j = 0; j < count; ++j) {
    __m128 w[6];
    weights.Get(j, w);
    for (int r = 0; r < kRows; ++r) {
      const T* c = src[r] + offsets[j];
      const __m128 v = Weigh(w, Load4(c - 2 * s), Load4(c - s), Load4(c), Load4(c + s),
                             Load4(c + 2 * s), Load4(c + 3 * s));
      Store3(dst[r] + 3 * j, v, j + 1 < count);
    }
  }
}

template <int kRows, typename T, typename Weights>
void Interior3(const T* const* src, int32_t stride, const int32_t* offsets, Weights weights,
               float* const* dst, int32_t count, int32_t wideCount) {
  if (stride == 3)
    Interior3Packed<kRows>(src, offsets, weights, dst, count, wideCount);
  else
    Interior3Wide<kRows>(src, stride, offsets, weights, dst, count);
}

// Columns of a run whose centre lies left of the last column's centre: their
// pixel c + 4 lies inside the last column's window, so it can be read.
inline int32_t WidePrefix(const int32_t* offsets, int32_t count) {
  int32_t j = 0;
  while (j < count && offsets[j] < offsets[count - 1]) ++j;
  return j;
}

// One to four rows through the same columns.
template <typename T, typename Weights>
void Rows4(const T* const* src, int32_t rows, const int32_t* offsets, Weights weights,
           float* const* dst, int32_t count) {
  switch (rows) {
    case 1: Interior4<1>(src, offsets, weights, dst, count); break;
    case 2: Interior4<2>(src, offsets, weights, dst, count); break;
    case 3: Interior4<3>(src, offsets, weights, dst, count); break;
    default: Interior4<4>(src, offsets, weights, dst, count); break;
  }
}

template <typename T, typename Weights>
void Rows3(const T* const* src, int32_t rows, int32_t stride, const int32_t* offsets,
           Weights weights, float* const* dst, int32_t count, int32_t wideCount) {
  switch (rows) {
    case 1: Interior3<1>(src, stride, offsets, weights, dst, count, wideCount); break;
    case 2: Interior3<2>(src, stride, offsets, weights, dst, count, wideCount); break;
    case 3: Interior3<3>(src, stride, offsets, weights, dst, count, wideCount); break;
    default: Interior3<4>(src, stride, offsets, weights, dst, count, wideCount); break;
  }
}

// Without lanes (the one-row members, or a resize whose lane table could not
// be allocated) the rows go one at a time.
template <typename T>
void RowsCh4(const T* const* src, int32_t rows, const int32_t* offsets, const Tap6Weights* wt,
             const float* lanes, float* const* dst, int32_t count) {
  if (lanes != nullptr) {
    Rows4(src, rows, offsets, LaneWeights{lanes}, dst, count);
  } else {
    for (int32_t r = 0; r < rows; ++r)
      Interior4<1>(src + r, offsets, RecordWeights{wt}, dst + r, count);
  }
}

template <typename T>
void RowsCh3(const T* const* src, int32_t rows, int32_t stride, const int32_t* offsets,
             const Tap6Weights* wt, const float* lanes, float* const* dst, int32_t count,
             int32_t wideCount) {
  if (lanes != nullptr) {
    Rows3(src, rows, stride, offsets, LaneWeights{lanes}, dst, count, wideCount);
  } else {
    for (int32_t r = 0; r < rows; ++r)
      Interior3<1>(src + r, stride, offsets, RecordWeights{wt}, dst + r, count, wideCount);
  }
}

#endif

}  // namespace

#if RS_LEVEL == 0
// The plain level has no lanes: one row after the other, each in double.
#define RS_INTERIOR4(T) Interior<T, 4>(src, 4, colOffsets, colWeights, dst, count)
#define RS_INTERIOR3(T) Interior<T, 3>(src, pixelStride, colOffsets, colWeights, dst, count)
#define RS_ROWS4(T)                                                                 \
  for (int32_t r = 0; r < rowCount; ++r)                                            \
  Interior<T, 4>(src[r], 4, colOffsets, colWeights, dst[r], count)
#define RS_ROWS3(T)                                                                 \
  for (int32_t r = 0; r < rowCount; ++r)                                            \
  Interior<T, 3>(src[r], pixelStride, colOffsets, colWeights, dst[r], count)
#else
#define RS_INTERIOR4(T) \
  Interior4<1>(&src, colOffsets, RecordWeights{colWeights}, &dst, count)
#define RS_INTERIOR3(T)                                                                 \
  if (count >= 1)                                                                       \
  Interior3<1>(&src, pixelStride, colOffsets, RecordWeights{colWeights}, &dst, count,   \
               WidePrefix(colOffsets, count))
#define RS_ROWS4(T) \
  if (count >= 1) RowsCh4<T>(src, rowCount, colOffsets, colWeights, weightLanes, dst, count)
#define RS_ROWS3(T)                                                                        \
  if (count >= 1)                                                                          \
  RowsCh3<T>(src, rowCount, pixelStride, colOffsets, colWeights, weightLanes, dst, count, \
             wideCount)
#endif

#define RS_HFILTER_CH4(Name, T)                                                           \
  void RS_L(Name)(const T* src, const int32_t* colOffsets, const Tap6Weights* colWeights, \
                  float* dst, int32_t count) {                                            \
    RS_INTERIOR4(T);                                                                      \
  }                                                                                       \
  void RS_L(Name##Rows)(const T* const* src, int32_t rowCount, const int32_t* colOffsets, \
                        const Tap6Weights* colWeights, const float* weightLanes,          \
                        float* const* dst, int32_t count) {                               \
    RS_ROWS4(T);                                                                          \
  }
#define RS_HFILTER_CH3(Name, T)                                                             \
  void RS_L(Name)(const T* src, int32_t pixelStride, const int32_t* colOffsets,             \
                  const Tap6Weights* colWeights, float* dst, int32_t count) {               \
    RS_INTERIOR3(T);                                                                        \
  }                                                                                         \
  void RS_L(Name##Rows)(const T* const* src, int32_t rowCount, int32_t pixelStride,         \
                        const int32_t* colOffsets, const Tap6Weights* colWeights,           \
                        const float* weightLanes, float* const* dst, int32_t count,         \
                        int32_t wideCount) {                                                \
    (void)wideCount;                                                                        \
    RS_ROWS3(T);                                                                            \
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
#undef RS_ROWS4
#undef RS_ROWS3

}  // namespace resample::RS_NS
