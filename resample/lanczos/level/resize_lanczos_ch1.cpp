// One-channel Lanczos kernels (kernel-table slots 37 .. 39): one element per
// pixel, for interleaved one-channel images and for each plane of planar
// ones, through the same ring of six filtered rows as the multi-channel
// kernels. A FilteredRow holds one float per destination column. The driver
// calls a kernel once per plane with the same tables and buffers; every call
// starts its ring afresh, so nothing passes from one plane to the next.
// roiX enters only through the runs of the plan; the trailing pixel stride
// and layout are not read.
#include <cstddef>
#include <cstdint>

#include "resample/core/level.h"
#include "resample/lanczos/lanczos_passes.h"
#include "resample/lanczos/lanczos_ring.h"

namespace resample::RS_NS {

namespace {

template <typename T>
struct Ch1Passes;

#define RS_PASSES(T, Suffix)                                               \
  template <>                                                              \
  struct Ch1Passes<T> {                                                    \
    static constexpr auto edge = &RS_L(HFilter6TapEdge##Suffix##Ch1Rows); \
    static constexpr auto vertical = &RS_L(VFilter6Tap##Suffix);           \
  };
RS_PASSES(uint8_t, U8)
RS_PASSES(uint16_t, U16)
RS_PASSES(float, F32)
#undef RS_PASSES

template <typename T>
struct Ch1Ops {
  const T* src;
  T* dst;
  int32_t srcStep, dstStep, dstWidth;
  const int32_t* colOffsets;
  const Tap6Weights* rowWeights;
  const Tap6Weights* colWeights;
  const LanczosColumns* columns;
  int32_t colsToEdge;

  // Up to four rows at a time: each pair of columns' weights is arranged
  // once for all of them.
  void FilterRows(const int32_t* rows, float* const* bufs, int n) const {
    const T* srcRows[4];
    for (int i = 0; i < n; ++i) srcRows[i] = src + static_cast<ptrdiff_t>(rows[i]) * srcStep;
    Ch1Passes<T>::edge(srcRows, n, colOffsets, colWeights, columns, bufs, colsToEdge);
  }
  void Copy(const float* from, float* to) const { RS_L(CopyFloats)(from, to, dstWidth); }
  void Vertical(int32_t j, float* const w[6]) const {
    Ch1Passes<T>::vertical(dst + static_cast<ptrdiff_t>(j) * dstStep, dstWidth, rowWeights + j,
                           w[0], w[1], w[2], w[3], w[4], w[5]);
  }
};

template <typename T>
void ResizeLanczosCh1(RS_LANCZOS_ARGS) {
  (void)roiX;
  (void)pixelStride;
  (void)layout;
  Ch1Ops<T> ops{static_cast<const T*>(srcRoiStart),
                static_cast<T*>(dst),
                srcStep,
                dstStep,
                dstWidth,
                colOffsets,
                rowTapWeights,
                colTapWeights,
                columns,
                colsToEdge};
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

#define RS_LANCZOS_CH1(Name, T)                                                                 \
  void RS_L(Name)(RS_LANCZOS_ARGS) {                                                            \
    ResizeLanczosCh1<T>(srcRoiStart, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,    \
                        colOffsets, rowTapWeights, colTapWeights, rowBufA, rowBufB, rowBufC,    \
                        rowBufD, rowBufE, rowBufF, roiX, roiY, colsToEdge, rowsToEdge,          \
                        verticalUpscale, pixelStride, layout, columns);                         \
  }

RS_LANCZOS_CH1(ResizeLanczosU8Ch1, uint8_t)
RS_LANCZOS_CH1(ResizeLanczosU16Ch1, uint16_t)
RS_LANCZOS_CH1(ResizeLanczosF32Ch1, float)

#undef RS_LANCZOS_CH1

}  // namespace resample::RS_NS
