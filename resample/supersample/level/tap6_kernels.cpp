// Six-tap kernels (kernel-table slots 40 to 47): the row window of
// RunTap6Schedule over the interior row passes and the vertical passes of
// this level. The kernels do no arithmetic on samples themselves; every
// level filters the same rows in the same order and hands the vertical pass
// the same rows, so levels differ only through their passes.
#include <cstddef>

#include "resample/core/level.h"
#include "resample/lanczos/lanczos_passes.h"
#include "resample/supersample/tap6_kernels.h"

namespace resample::RS_NS {
namespace {

// Three channels (layout 3, pixels pixelStride elements apart) or four; the
// skip-alpha vertical pass where a pixel has an element it does not filter.
template <typename E, typename H3, typename H4, typename V, typename VS>
void Tap6ChN(RS_TAP6_ARGS, H3 h3, H4 h4, V vpass, VS vpassSkip) {
  const E* in = static_cast<const E*>(src);
  E* out = static_cast<E*>(dst);
  float* const bufs[6] = {rowBufA, rowBufB, rowBufC, rowBufD, rowBufE, rowBufF};
  RunTap6Schedule(
      srcRowOffsets, dstHeight, srcElemStep, bufs,
      [&](int32_t r, float* buf) {
        if (layout == RESAMPLE_LAYOUT_3CH) {
          h3(in + r, pixelStride, srcColOffsets, colWeights, buf, dstWidth);
        } else {
          h4(in + r, srcColOffsets, colWeights, buf, dstWidth);
        }
      },
      [&](int32_t i, float* const* w) {
        E* row = out + static_cast<ptrdiff_t>(i) * dstElemStep;
        if (pixelStride == layout) {
          vpass(row, dstWidth * layout, rowWeights + i, w[0], w[1], w[2], w[3], w[4], w[5]);
        } else {
          vpassSkip(row, dstWidth, rowWeights + i, w[0], w[1], w[2], w[3], w[4], w[5]);
        }
      });
}

template <typename E, typename H1, typename V>
void Tap6Ch1(RS_TAP6_ARGS, H1 h1, V vpass) {
  (void)pixelStride;
  (void)layout;
  const E* in = static_cast<const E*>(src);
  E* out = static_cast<E*>(dst);
  float* const bufs[6] = {rowBufA, rowBufB, rowBufC, rowBufD, rowBufE, rowBufF};
  RunTap6Schedule(
      srcRowOffsets, dstHeight, srcElemStep, bufs,
      [&](int32_t r, float* buf) { h1(in + r, srcColOffsets, colWeights, buf, dstWidth); },
      [&](int32_t i, float* const* w) {
        vpass(out + static_cast<ptrdiff_t>(i) * dstElemStep, dstWidth, rowWeights + i, w[0], w[1],
              w[2], w[3], w[4], w[5]);
      });
}

}  // namespace

#define RS_TAP6_ARG_NAMES                                                                     \
  src, dst, srcElemStep, dstElemStep, dstWidth, dstHeight, srcRowOffsets, srcColOffsets,      \
      rowWeights, colWeights, rowBufA, rowBufB, rowBufC, rowBufD, rowBufE, rowBufF,           \
      pixelStride, layout

#define RS_TAP6_MEMBERS(T, E)                                                                 \
  void RS_L(Resize6Tap##T##ChN)(RS_TAP6_ARGS) {                                               \
    Tap6ChN<E>(RS_TAP6_ARG_NAMES, RS_L(HFilter6Tap##T##Ch3), RS_L(HFilter6Tap##T##Ch4),       \
               RS_L(VFilter6Tap##T), RS_L(VFilter6Tap##T##SkipAlpha));                        \
  }                                                                                           \
  void RS_L(Resize6Tap##T##Ch1)(RS_TAP6_ARGS) {                                               \
    Tap6Ch1<E>(RS_TAP6_ARG_NAMES, RS_L(HFilter6Tap##T##Ch1), RS_L(VFilter6Tap##T));           \
  }

RS_TAP6_MEMBERS(U8, uint8_t)
RS_TAP6_MEMBERS(U16, uint16_t)
RS_TAP6_MEMBERS(F32, float)
RS_TAP6_MEMBERS(S16, int16_t)

#undef RS_TAP6_MEMBERS
#undef RS_TAP6_ARG_NAMES

}  // namespace resample::RS_NS
