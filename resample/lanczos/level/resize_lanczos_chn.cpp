// Multi-channel Lanczos kernels (kernel-table slots 34 .. 36): interleaved
// three- or four-channel images, separably, through a ring of six filtered
// rows. The kernel only decides which rows are filtered, copied and weighed;
// the arithmetic is in the row passes of its own level. The columns' runs
// (and, at the SSE levels, their broadcast weights) come with the call, found
// once by the resize plan; roiX enters only through them.
#include <cstddef>
#include <cstdint>

#include "resample/core/level.h"
#include "resample/lanczos/lanczos_passes.h"
#include "resample/lanczos/lanczos_ring.h"

namespace resample::RS_NS {

namespace {

template <typename T>
struct Passes;

#define RS_PASSES(T, Suffix)                                                 \
  template <>                                                                \
  struct Passes<T> {                                                         \
    static constexpr auto edge3 = &RS_L(HFilter6TapEdge##Suffix##Ch3Rows);   \
    static constexpr auto edge4 = &RS_L(HFilter6TapEdge##Suffix##Ch4Rows);   \
    static constexpr auto plain = &RS_L(VFilter6Tap##Suffix);                \
    static constexpr auto skipAlpha = &RS_L(VFilter6Tap##Suffix##SkipAlpha); \
  };
RS_PASSES(uint8_t, U8)
RS_PASSES(uint16_t, U16)
RS_PASSES(float, F32)
#undef RS_PASSES

template <typename T>
struct KernelOps {
  const T* src;
  T* dst;
  int32_t srcStep, dstStep, dstWidth;
  const int32_t* colOffsets;
  const Tap6Weights* rowWeights;
  const Tap6Weights* colWeights;
  const LanczosColumns* columns;
  int32_t colsToEdge, pixelStride, layout;

  // The ring hands over up to four rows at a time; they share the column
  // offsets, weights and runs.
  void FilterRows(const int32_t* rows, float* const* bufs, int n) const {
    const T* srcRows[4];
    for (int i = 0; i < n; ++i) srcRows[i] = src + static_cast<ptrdiff_t>(rows[i]) * srcStep;
    if (layout == RESAMPLE_LAYOUT_3CH)
      Passes<T>::edge3(srcRows, n, pixelStride, colOffsets, colWeights, columns, bufs,
                       colsToEdge);
    else
      Passes<T>::edge4(srcRows, n, colOffsets, colWeights, columns, bufs, colsToEdge);
  }
  void Copy(const float* from, float* to) const {
    RS_L(CopyFloats)(from, to, dstWidth * FloatsPerColumn());
  }
  void Vertical(int32_t j, float* const w[6]) const {
    T* row = dst + static_cast<ptrdiff_t>(j) * dstStep;
    if (pixelStride == FloatsPerColumn())
      Passes<T>::plain(row, dstWidth * FloatsPerColumn(), rowWeights + j, w[0], w[1], w[2], w[3],
                       w[4], w[5]);
    else
      Passes<T>::skipAlpha(row, dstWidth, rowWeights + j, w[0], w[1], w[2], w[3], w[4], w[5]);
  }
  // A FilteredRow holds three floats per column for the three-channel
  // layout (whatever the pixel stride) and four otherwise.
  int32_t FloatsPerColumn() const { return layout == RESAMPLE_LAYOUT_3CH ? 3 : 4; }
};

template <typename T>
void ResizeLanczosChN(RS_LANCZOS_ARGS) {
  KernelOps<T> ops{static_cast<const T*>(srcRoiStart),
                   static_cast<T*>(dst),
                   srcStep,
                   dstStep,
                   dstWidth,
                   colOffsets,
                   rowTapWeights,
                   colTapWeights,
                   columns,
                   colsToEdge,
                   pixelStride,
                   layout};
  LanczosRingParams params{rowOffsets,
                           srcStep,
                           dstHeight,
                           roiY,
                           rowsToEdge,
                           verticalUpscale,
                           {rowBufA, rowBufB, rowBufC, rowBufD, rowBufE, rowBufF}};
  RunLanczosRing(params, ops);
}

}  // namespace

void RS_L(ResizeLanczosU8ChN)(RS_LANCZOS_ARGS) {
  ResizeLanczosChN<uint8_t>(srcRoiStart, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                            colOffsets, rowTapWeights, colTapWeights, rowBufA, rowBufB, rowBufC,
                            rowBufD, rowBufE, rowBufF, roiX, roiY, colsToEdge, rowsToEdge,
                            verticalUpscale, pixelStride, layout, columns);
}

void RS_L(ResizeLanczosU16ChN)(RS_LANCZOS_ARGS) {
  ResizeLanczosChN<uint16_t>(srcRoiStart, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                             colOffsets, rowTapWeights, colTapWeights, rowBufA, rowBufB, rowBufC,
                             rowBufD, rowBufE, rowBufF, roiX, roiY, colsToEdge, rowsToEdge,
                             verticalUpscale, pixelStride, layout, columns);
}

void RS_L(ResizeLanczosF32ChN)(RS_LANCZOS_ARGS) {
  ResizeLanczosChN<float>(srcRoiStart, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                          colOffsets, rowTapWeights, colTapWeights, rowBufA, rowBufB, rowBufC,
                          rowBufD, rowBufE, rowBufF, roiX, roiY, colsToEdge, rowsToEdge,
                          verticalUpscale, pixelStride, layout, columns);
}

}  // namespace resample::RS_NS
