// Cubic kernels (kernel-table slots 20 to 25): each destination row is the
// vertical cubic of four horizontally filtered source rows, b - 1 to b + 2
// around its base row b. The four filtered rows form a window that moves
// down the source with the destination (RunCubicSchedule), so a source row
// is filtered once while it stays in the window; the row passes of this
// level do all the arithmetic.
#include <cstddef>

#include "resample/core/level.h"
#include "resample/core/resize_schedules.h"

namespace resample::RS_NS {
namespace {

template <typename E, typename H3, typename H4, typename V, typename VS>
void CubicChN(RS_CUBIC_ARGS, H3 h3, H4 h4, V vpass, VS vpassSkip) {
  const E* src = static_cast<const E*>(srcRoiStart);
  E* out = static_cast<E*>(dst);
  RunCubicSchedule(
      rowOffsets, dstHeight, srcStep, rowBufA, rowBufB, rowBufC, rowBufD,
      [&](int32_t r, float* buf) {
        if (layout == RESAMPLE_LAYOUT_3CH) {
          h3(src + r, dstWidth, pixelStride, colOffsets, colFractions, buf);
        } else {
          h4(src + r, dstWidth, colOffsets, colFractions, buf);
        }
      },
      [&](int32_t i, float* const* w) {
        E* row = out + static_cast<ptrdiff_t>(i) * dstStep;
        if (pixelStride == layout) {
          vpass(row, dstWidth * layout, rowFractions[i], w[0], w[1], w[2], w[3]);
        } else {
          vpassSkip(row, dstWidth, rowFractions[i], w[0], w[1], w[2], w[3]);
        }
      });
}

template <typename E, typename H1, typename V>
void CubicCh1(RS_CUBIC_ARGS, H1 h1, V vpass) {
  const E* src = static_cast<const E*>(srcRoiStart);
  E* out = static_cast<E*>(dst);
  RunCubicSchedule(
      rowOffsets, dstHeight, srcStep, rowBufA, rowBufB, rowBufC, rowBufD,
      [&](int32_t r, float* buf) { h1(src + r, dstWidth, colOffsets, colFractions, buf); },
      [&](int32_t i, float* const* w) {
        vpass(out + static_cast<ptrdiff_t>(i) * dstStep, dstWidth, rowFractions[i], w[0], w[1],
              w[2], w[3]);
      });
}

}  // namespace

#define RS_CUBIC_ARG_NAMES                                                                    \
  srcRoiStart, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets,            \
      rowFractions, colFractions, rowBufA, rowBufB, rowBufC, rowBufD, pixelStride, layout

#define RS_CUBIC_MEMBERS(T, E)                                                                \
  void RS_L(ResizeCubic##T##ChN)(RS_CUBIC_ARGS) {                                             \
    CubicChN<E>(RS_CUBIC_ARG_NAMES, RS_L(HInterpCubic##T##Ch3), RS_L(HInterpCubic##T##Ch4),   \
                RS_L(VInterpCubic##T), RS_L(VInterpCubic##T##SkipAlpha));                     \
  }                                                                                           \
  void RS_L(ResizeCubic##T##Ch1)(RS_CUBIC_ARGS) {                                             \
    CubicCh1<E>(RS_CUBIC_ARG_NAMES, RS_L(HInterpCubic##T##Ch1), RS_L(VInterpCubic##T));       \
  }

RS_CUBIC_MEMBERS(U8, uint8_t)
RS_CUBIC_MEMBERS(U16, uint16_t)
RS_CUBIC_MEMBERS(F32, float)

}  // namespace resample::RS_NS
