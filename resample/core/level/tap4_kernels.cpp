// Four-tap kernels (kernel-table slots 26 to 33): the cubic kernels' window
// of four filtered rows (RunCubicSchedule), with passes that weigh the taps
// by the caller's records instead of a cubic through them. Destination row i
// always takes record i, whatever its base row. The kernels check nothing:
// the caller keeps every tap inside the image and the base rows from moving
// back up it (a row that does is weighed from the rows already held).
#include <cstddef>

#include "resample/core/level.h"
#include "resample/core/resize_schedules.h"
#include "resample/core/tap4_routines.h"

namespace resample::RS_NS {
namespace {

template <typename E, typename H3, typename H4, typename V, typename VS>
void Tap4ChN(RS_TAP4_ARGS, H3 h3, H4 h4, V vpass, VS vpassSkip) {
  const E* src = static_cast<const E*>(srcRoiStart);
  E* out = static_cast<E*>(dst);
  RunCubicSchedule(
      rowOffsets, dstHeight, srcStep, rowBufA, rowBufB, rowBufC, rowBufD,
      [&](int32_t r, float* buf) {
        if (layout == RESAMPLE_LAYOUT_3CH) {
          h3(src + r, dstWidth, pixelStride, colOffsets, colTapWeights, buf);
        } else {
          h4(src + r, dstWidth, colOffsets, colTapWeights, buf);
        }
      },
      [&](int32_t i, float* const* w) {
        E* row = out + static_cast<ptrdiff_t>(i) * dstStep;
        if (pixelStride == layout) {
          vpass(row, dstWidth * layout, rowTapWeights + i, w[0], w[1], w[2], w[3]);
        } else {
          vpassSkip(row, dstWidth, rowTapWeights + i, w[0], w[1], w[2], w[3]);
        }
      });
}

template <typename E, typename H1, typename V>
void Tap4Ch1(RS_TAP4_ARGS, H1 h1, V vpass) {
  (void)pixelStride;
  (void)layout;
  const E* src = static_cast<const E*>(srcRoiStart);
  E* out = static_cast<E*>(dst);
  RunCubicSchedule(
      rowOffsets, dstHeight, srcStep, rowBufA, rowBufB, rowBufC, rowBufD,
      [&](int32_t r, float* buf) { h1(src + r, dstWidth, colOffsets, colTapWeights, buf); },
      [&](int32_t i, float* const* w) {
        vpass(out + static_cast<ptrdiff_t>(i) * dstStep, dstWidth, rowTapWeights + i, w[0], w[1],
              w[2], w[3]);
      });
}

}  // namespace

#define RS_TAP4_ARG_NAMES                                                                     \
  srcRoiStart, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets,            \
      rowTapWeights, colTapWeights, rowBufA, rowBufB, rowBufC, rowBufD, pixelStride, layout

#define RS_TAP4_CHN(Name, E, H3, H4, V, VS) \
  void Name(RS_TAP4_ARGS) { Tap4ChN<E>(RS_TAP4_ARG_NAMES, H3, H4, V, VS); }
#define RS_TAP4_CH1(Name, E, H1, V) \
  void Name(RS_TAP4_ARGS) { Tap4Ch1<E>(RS_TAP4_ARG_NAMES, H1, V); }

// The integer types: every level has its kernels; the one-channel
// horizontal passes of SSE2 and SSE3 are shared.
#if RS_LEVEL == 1 || RS_LEVEL == 2
#define RS_H1_U8 l1::HFilter4TapU8Ch1_L2
#define RS_H1_U16 l1::HFilter4TapU16Ch1_L1
#define RS_H1_S16 l1::HFilter4TapS16Ch1_L1
#else
#define RS_H1_U8 RS_L(HFilter4TapU8Ch1)
#define RS_H1_U16 RS_L(HFilter4TapU16Ch1)
#define RS_H1_S16 RS_L(HFilter4TapS16Ch1)
#endif

#define RS_TAP4_INT(T, E)                                                                     \
  RS_TAP4_CHN(RS_L(Resize4Tap##T##ChN), E, RS_L(HFilter4Tap##T##Ch3),                         \
              RS_L(HFilter4Tap##T##Ch4), RS_L(VFilter4Tap##T), RS_L(VFilter4Tap##T##SkipAlpha)) \
  RS_TAP4_CH1(RS_L(Resize4Tap##T##Ch1), E, RS_H1_##T, RS_L(VFilter4Tap##T))

RS_TAP4_INT(U8, uint8_t)
RS_TAP4_INT(U16, uint16_t)
RS_TAP4_INT(S16, int16_t)

// Float: SSE2 serves the one-channel slot of SSE3, SSSE3 both slots of
// SSE4.1.
#if RS_LEVEL == 0
RS_TAP4_CHN(Resize4TapF32ChN_L0, float, HFilter4TapF32Ch3_L0, HFilter4TapF32Ch4_L0,
            VFilter4TapF32_L0, VFilter4TapF32SkipAlpha_L0)
RS_TAP4_CH1(Resize4TapF32Ch1_L0, float, HFilter4TapF32Ch1_L0, VFilter4TapF32_L0)
#elif RS_LEVEL == 1
RS_TAP4_CHN(Resize4TapF32ChN_L1, float, HFilter4TapF32Ch3_L1, HFilter4TapF32Ch4_L1,
            VFilter4TapF32_L1, VFilter4TapF32SkipAlpha_L2)
RS_TAP4_CH1(Resize4TapF32Ch1_L1, float, HFilter4TapF32Ch1_L2, VFilter4TapF32_L1)
#elif RS_LEVEL == 2
RS_TAP4_CHN(Resize4TapF32ChN_L2, float, HFilter4TapF32Ch3_L2, HFilter4TapF32Ch4_L2,
            l1::VFilter4TapF32_L1, l1::VFilter4TapF32SkipAlpha_L2)
#elif RS_LEVEL == 3
RS_TAP4_CHN(Resize4TapF32ChN_L4, float, HFilter4TapF32Ch3_L4, HFilter4TapF32Ch4_L4,
            VFilter4TapF32_L4, VFilter4TapF32SkipAlpha_L4)
RS_TAP4_CH1(Resize4TapF32Ch1_L4, float, HFilter4TapF32Ch1_L4, VFilter4TapF32_L4)
#endif

}  // namespace resample::RS_NS
