// Horizontal six-tap edge passes for one, three and four channels: a whole source
// row into a FilteredRow. Taps left of the image's first pixel or right of
// its last take that edge pixel, the weights of all taps landing on it added
// first. The SSE levels compute only the few columns at the two ends here and
// hand the run between them to the interior pass in one call; the plain level
// computes every column itself.
//
// The walk over the columns is FindLanczosColumnRuns: the one-row members run
// it for their row, the row-batch members that the kernels call take the runs
// that the resize plan found once for all rows.
#include <cstddef>
#include <cstdint>

#include "resample/core/level.h"
#include "resample/core/resize_plan.h"
#include "resample/lanczos/lanczos_passes.h"

namespace resample::RS_NS {

namespace {

#if RS_LEVEL == 0
using Acc = double;  // one rounding per element, on the store
#else
using Acc = float;  // every product and sum rounded to single precision
#endif

template <typename T>
struct Row {
  const T* src;
  ptrdiff_t stride;
  Acc operator()(int32_t pixel, int ch) const { return static_cast<Acc>(src[pixel * stride + ch]); }
};

// Column classes. c is the centre pixel, W the row width; the groupings are
// fixed per level because they decide the last bit.
template <typename T>
Acc LeftA(const Row<T>& p, const float* w, int ch) {
  const Acc w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3], w4 = w[4], w5 = w[5];
#if RS_LEVEL == 0
  return ((w0 + w1) + w2) * p(0, ch) + ((w3 * p(1, ch) + w4 * p(2, ch)) + w5 * p(3, ch));
#else
  return ((w0 + w1) + w2) * p(0, ch) + ((w3 * p(1, ch) + w5 * p(3, ch)) + w4 * p(2, ch));
#endif
}

template <typename T>
Acc LeftB(const Row<T>& p, const float* w, int32_t c, int ch) {
  const Acc w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3], w4 = w[4], w5 = w[5];
#if RS_LEVEL == 0
  return (w0 + w1) * p(c - 1, ch) +
         (((w2 * p(c, ch) + w3 * p(c + 1, ch)) + w4 * p(c + 2, ch)) + w5 * p(c + 3, ch));
#else
  return (w0 + w1) * p(c - 1, ch) +
         (((w2 * p(c, ch) + w3 * p(c + 1, ch)) + w5 * p(c + 3, ch)) + w4 * p(c + 2, ch));
#endif
}

#if RS_LEVEL == 0
template <typename T>
Acc Middle(const Row<T>& p, const float* w, int32_t c, int ch) {
  const Acc w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3], w4 = w[4], w5 = w[5];
  return ((((w0 * p(c - 2, ch) + w1 * p(c - 1, ch)) + w2 * p(c, ch)) + w3 * p(c + 1, ch)) +
          w4 * p(c + 2, ch)) +
         w5 * p(c + 3, ch);
}
#endif

template <typename T>
Acc RightC(const Row<T>& p, const float* w, int32_t W, int ch) {
  const Acc w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3], w4 = w[4], w5 = w[5];
  return (w4 + w5) * p(W - 1, ch) +
         (((w0 * p(W - 5, ch) + w1 * p(W - 4, ch)) + w2 * p(W - 3, ch)) + w3 * p(W - 2, ch));
}

template <typename T>
Acc RightD(const Row<T>& p, const float* w, int32_t W, int ch) {
  const Acc w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3], w4 = w[4], w5 = w[5];
#if RS_LEVEL == 0
  const Acc folded = (w3 + w4) + w5;
#else
  const Acc folded = (w3 + w5) + w4;
#endif
  return folded * p(W - 1, ch) + ((w0 * p(W - 4, ch) + w1 * p(W - 3, ch)) + w2 * p(W - 2, ch));
}

template <typename T>
Acc RightE(const Row<T>& p, const float* w, int32_t W, int ch) {
  const Acc w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3], w4 = w[4], w5 = w[5];
#if RS_LEVEL == 0
  const Acc folded = ((w2 + w3) + w4) + w5;
#else
  const Acc folded = ((w2 + w3) + w5) + w4;
#endif
  return folded * p(W - 1, ch) + (w0 * p(W - 3, ch) + w1 * p(W - 2, ch));
}

// The six runs of one resize (FindLanczosColumnRuns) over one to four rows:
// the left runs of every row, then the interior run of all rows at once (at
// the SSE levels through `interior(i0, n, wide)`, the row-batch interior pass
// of this level), then the right runs of every row. Columns past the right
// runs are not written.
template <int kChannels, typename T, typename InteriorRun>
void EdgeRuns(const T* const* rows, int32_t rowCount, int32_t stride, const int32_t* offsets,
              const Tap6Weights* weights, const LanczosColumnRuns& runs, float* const* dst,
              int32_t W, InteriorRun interior) {
  auto put = [](float* out, int32_t col, auto value) {
    for (int ch = 0; ch < kChannels; ++ch) out[kChannels * col + ch] = static_cast<float>(value(ch));
  };
  for (int32_t r = 0; r < rowCount; ++r) {
    const Row<T> p{rows[r], stride};
    float* out = dst[r];
    for (int32_t i = 0; i < runs.leftAEnd; ++i)
      put(out, i, [&](int ch) { return LeftA(p, weights[i].w, ch); });
    for (int32_t i = runs.leftAEnd; i < runs.leftBEnd; ++i) {
      // Centre 1 with no pixel left of the region, 0 with one.
      const int32_t c = offsets[i] / stride;
      put(out, i, [&](int ch) { return LeftB(p, weights[i].w, c, ch); });
    }
  }
#if RS_LEVEL == 0
  (void)interior;
  for (int32_t r = 0; r < rowCount; ++r) {
    const Row<T> p{rows[r], stride};
    for (int32_t i = runs.leftBEnd; i < runs.interiorEnd; ++i) {
      const int32_t c = offsets[i] / stride;
      put(dst[r], i, [&](int ch) { return Middle(p, weights[i].w, c, ch); });
    }
  }
#else
  if (runs.interiorEnd > runs.leftBEnd)
    interior(runs.leftBEnd, runs.interiorEnd - runs.leftBEnd, runs.wideEnd - runs.leftBEnd);
#endif
  for (int32_t r = 0; r < rowCount; ++r) {
    const Row<T> p{rows[r], stride};
    float* out = dst[r];
    for (int32_t i = runs.interiorEnd; i < runs.rightCEnd; ++i)
      put(out, i, [&](int ch) { return RightC(p, weights[i].w, W, ch); });
    for (int32_t i = runs.rightCEnd; i < runs.rightDEnd; ++i)
      put(out, i, [&](int ch) { return RightD(p, weights[i].w, W, ch); });
    for (int32_t i = runs.rightDEnd; i < runs.rightEEnd; ++i)
      put(out, i, [&](int ch) { return RightE(p, weights[i].w, W, ch); });
  }
}

// The interior run's first column i0 in each row's destination, and in the
// lane table (24 floats per column) when there is one.
struct RunStart {
  float* dst[4];
  const float* lanes;
  RunStart(float* const* rows, int32_t rowCount, int32_t floatsPerColumn,
           const float* laneTable, int32_t i0) {
    for (int32_t r = 0; r < rowCount; ++r) dst[r] = rows[r] + floatsPerColumn * i0;
    lanes = laneTable != nullptr ? laneTable + 24 * static_cast<ptrdiff_t>(i0) : nullptr;
  }
};

}  // namespace

// Each member in two forms: the row-batch form that the kernels call with the
// runs of their plan, and the one-row form, which walks its columns itself.
#define RS_EDGE_CH3(Name, Interior, T)                                                         \
  void RS_L(Name##Rows)(const T* const* srcRows, int32_t rowCount, int32_t pixelStride,       \
                        const int32_t* colOffsets, const Tap6Weights* colWeights,             \
                        const LanczosColumns* columns, float* const* dst, int32_t rowWidth) { \
    EdgeRuns<3>(srcRows, rowCount, pixelStride, colOffsets, colWeights, columns->runs, dst,   \
                rowWidth, [&](int32_t i0, int32_t n, int32_t wide) {                          \
                  const RunStart at(dst, rowCount, 3, columns->weightLanes, i0);              \
                  RS_L(Interior##Rows)(srcRows, rowCount, pixelStride, colOffsets + i0,       \
                                       colWeights + i0, at.lanes, at.dst, n, wide);           \
                });                                                                           \
  }                                                                                           \
  void RS_L(Name)(const T* srcRow, int32_t pixelStride, const int32_t* colOffsets,            \
                  const Tap6Weights* colWeights, float* dst, int32_t dstWidth,                \
                  int32_t leftAvailable, int32_t rowWidth) {                                  \
    const LanczosColumns columns{                                                             \
        FindLanczosColumnRuns(colOffsets, dstWidth, pixelStride, leftAvailable, rowWidth),    \
        nullptr};                                                                             \
    RS_L(Name##Rows)(&srcRow, 1, pixelStride, colOffsets, colWeights, &columns, &dst,          \
                     rowWidth);                                                               \
  }
#define RS_EDGE_CH4(Name, Interior, T)                                                         \
  void RS_L(Name##Rows)(const T* const* srcRows, int32_t rowCount, const int32_t* colOffsets, \
                        const Tap6Weights* colWeights, const LanczosColumns* columns,         \
                        float* const* dst, int32_t rowWidth) {                                \
    EdgeRuns<4>(srcRows, rowCount, 4, colOffsets, colWeights, columns->runs, dst, rowWidth,   \
                [&](int32_t i0, int32_t n, int32_t) {                                         \
                  const RunStart at(dst, rowCount, 4, columns->weightLanes, i0);              \
                  RS_L(Interior##Rows)(srcRows, rowCount, colOffsets + i0, colWeights + i0,   \
                                       at.lanes, at.dst, n);                                  \
                });                                                                           \
  }                                                                                           \
  void RS_L(Name)(const T* srcRow, const int32_t* colOffsets, const Tap6Weights* colWeights,  \
                  float* dst, int32_t dstWidth, int32_t leftAvailable, int32_t rowWidth) {    \
    const LanczosColumns columns{                                                             \
        FindLanczosColumnRuns(colOffsets, dstWidth, 4, leftAvailable, rowWidth), nullptr};    \
    RS_L(Name##Rows)(&srcRow, 1, colOffsets, colWeights, &columns, &dst, rowWidth);           \
  }

// One channel: one element per pixel, one float per column; the interior
// run goes to the one-channel pass with its weight records advanced by i0,
// whose alignment picks that pass's association.
#define RS_EDGE_CH1(Name, Interior, T)                                                         \
  void RS_L(Name##Rows)(const T* const* srcRows, int32_t rowCount, const int32_t* colOffsets, \
                        const Tap6Weights* colWeights, const LanczosColumns* columns,         \
                        float* const* dst, int32_t rowWidth) {                                \
    EdgeRuns<1>(srcRows, rowCount, 1, colOffsets, colWeights, columns->runs, dst, rowWidth,   \
                [&](int32_t i0, int32_t n, int32_t) {                                         \
                  const RunStart at(dst, rowCount, 1, nullptr, i0);                           \
                  RS_L(Interior##Rows)(srcRows, rowCount, colOffsets + i0, colWeights + i0,   \
                                       at.dst, n);                                            \
                });                                                                           \
  }                                                                                           \
  void RS_L(Name)(const T* srcRow, const int32_t* colOffsets, const Tap6Weights* colWeights,  \
                  float* dst, int32_t dstWidth, int32_t leftAvailable, int32_t rowWidth) {    \
    const LanczosColumns columns{                                                             \
        FindLanczosColumnRuns(colOffsets, dstWidth, 1, leftAvailable, rowWidth), nullptr};    \
    RS_L(Name##Rows)(&srcRow, 1, colOffsets, colWeights, &columns, &dst, rowWidth);           \
  }

RS_EDGE_CH3(HFilter6TapEdgeU8Ch3, HFilter6TapU8Ch3, uint8_t)
RS_EDGE_CH3(HFilter6TapEdgeU16Ch3, HFilter6TapU16Ch3, uint16_t)
RS_EDGE_CH3(HFilter6TapEdgeF32Ch3, HFilter6TapF32Ch3, float)
RS_EDGE_CH4(HFilter6TapEdgeU8Ch4, HFilter6TapU8Ch4, uint8_t)
RS_EDGE_CH4(HFilter6TapEdgeU16Ch4, HFilter6TapU16Ch4, uint16_t)
RS_EDGE_CH4(HFilter6TapEdgeF32Ch4, HFilter6TapF32Ch4, float)
RS_EDGE_CH1(HFilter6TapEdgeU8Ch1, HFilter6TapU8Ch1, uint8_t)
RS_EDGE_CH1(HFilter6TapEdgeU16Ch1, HFilter6TapU16Ch1, uint16_t)
RS_EDGE_CH1(HFilter6TapEdgeF32Ch1, HFilter6TapF32Ch1, float)

#undef RS_EDGE_CH3
#undef RS_EDGE_CH4
#undef RS_EDGE_CH1

}  // namespace resample::RS_NS
