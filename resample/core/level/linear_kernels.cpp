// Bilinear kernels (kernel-table slots 12 to 19): each destination row is the
// vertical blend of two horizontally interpolated source rows. The two rows
// are cached in the driver's scratch rows and reused while the destination
// moves down between the same source rows (RunLinearSchedule); the row passes
// of this level do all the arithmetic.
#include <cstddef>
#include <type_traits>

#include "resample/core/level.h"
#include "resample/core/resize_schedules.h"

namespace resample::RS_NS {
namespace {

// The row fraction passed to the blend: Q14 widened without sign for
// unsigned data and with sign for signed data (the same value from 0 to
// 16384), the float itself for float data.
template <typename E>
inline auto Fraction(const void* rowFractions, int32_t i) {
  if constexpr (std::is_same_v<E, float>) {
    return static_cast<const float*>(rowFractions)[i];
  } else if constexpr (std::is_same_v<E, int16_t>) {
    return static_cast<int32_t>(static_cast<int16_t>(static_cast<const uint16_t*>(rowFractions)[i]));
  } else {
    return static_cast<int32_t>(static_cast<const uint16_t*>(rowFractions)[i]);
  }
}

// M: intermediate element; W: column weight element.
template <typename E, typename M, typename W, typename H3, typename H4, typename VB, typename VS>
void LinearChN(RS_LINEAR_ARGS, H3 h3, H4 h4, VB blend, VS blendSkip) {
  const E* src = static_cast<const E*>(srcRoiStart);
  E* out = static_cast<E*>(dst);
  const W* weights = static_cast<const W*>(colWeights);
  RunLinearSchedule(
      rowOffsets, dstHeight, srcStep, static_cast<M*>(rowBufA), static_cast<M*>(rowBufB),
      [&](int32_t r, M* buf) {
        if (layout == RESAMPLE_LAYOUT_3CH) {
          h3(src + r, dstWidth, pixelStride, colOffsets, weights, buf);
        } else {
          h4(src + r, dstWidth, colOffsets, weights, buf);
        }
      },
      [&](int32_t i, const M* upper, const M* lower) {
        E* row = out + static_cast<ptrdiff_t>(i) * dstStep;
        if (pixelStride == layout) {
          blend(row, dstWidth * layout, Fraction<E>(rowFractions, i), upper, lower);
        } else {
          blendSkip(row, dstWidth, Fraction<E>(rowFractions, i), upper, lower);
        }
      });
}

template <typename E, typename M, typename W, typename H1, typename VB>
void LinearCh1(RS_LINEAR_ARGS, H1 h1, VB blend) {
  const E* src = static_cast<const E*>(srcRoiStart);
  E* out = static_cast<E*>(dst);
  const W* weights = static_cast<const W*>(colWeights);
  RunLinearSchedule(
      rowOffsets, dstHeight, srcStep, static_cast<M*>(rowBufA), static_cast<M*>(rowBufB),
      [&](int32_t r, M* buf) { h1(src + r, dstWidth, colOffsets, weights, buf); },
      [&](int32_t i, const M* upper, const M* lower) {
        blend(out + static_cast<ptrdiff_t>(i) * dstStep, dstWidth, Fraction<E>(rowFractions, i),
              upper, lower);
      });
}

}  // namespace

// Passes that another level's member serves.
#if RS_LEVEL >= 3
#define RS_LIN_U16CH3 l3::HInterpLinearU16Ch3_L4
#else
#define RS_LIN_U16CH3 RS_L(HInterpLinearU16Ch3)
#endif
#if RS_LEVEL == 1 || RS_LEVEL == 2
#define RS_LIN_F32CH3 l1::HInterpLinearF32Ch3_L2
#define RS_LIN_F32CH4 l1::HInterpLinearF32Ch4_L2
#else
#define RS_LIN_F32CH3 RS_L(HInterpLinearF32Ch3)
#define RS_LIN_F32CH4 RS_L(HInterpLinearF32Ch4)
#endif

#define RS_LIN_ARG_NAMES                                                                      \
  srcRoiStart, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets,            \
      rowFractions, colWeights, rowBufA, rowBufB, pixelStride, layout

void RS_L(ResizeLinearU8ChN)(RS_LINEAR_ARGS) {
  LinearChN<uint8_t, uint16_t, uint16_t>(RS_LIN_ARG_NAMES, RS_L(HInterpLinearU8Ch3),
                                         RS_L(HInterpLinearU8Ch4), RS_L(VBlendLinearU8),
                                         RS_L(VBlendLinearU8SkipAlpha));
}
void RS_L(ResizeLinearU16ChN)(RS_LINEAR_ARGS) {
  LinearChN<uint16_t, uint16_t, uint16_t>(RS_LIN_ARG_NAMES, RS_LIN_U16CH3,
                                          RS_L(HInterpLinearU16Ch4), RS_L(VBlendLinearU16),
                                          RS_L(VBlendLinearU16SkipAlpha));
}
void RS_L(ResizeLinearF32ChN)(RS_LINEAR_ARGS) {
  LinearChN<float, float, float>(RS_LIN_ARG_NAMES, RS_LIN_F32CH3, RS_LIN_F32CH4,
                                 RS_L(VBlendLinearF32), RS_L(VBlendLinearF32SkipAlpha));
}
void RS_L(ResizeLinearS16ChN)(RS_LINEAR_ARGS) {
  LinearChN<int16_t, int16_t, uint16_t>(RS_LIN_ARG_NAMES, RS_L(HInterpLinearS16Ch3),
                                        RS_L(HInterpLinearS16Ch4), RS_L(VBlendLinearS16),
                                        RS_L(VBlendLinearS16SkipAlpha));
}
void RS_L(ResizeLinearU8Ch1)(RS_LINEAR_ARGS) {
  LinearCh1<uint8_t, uint16_t, uint16_t>(RS_LIN_ARG_NAMES, RS_L(HInterpLinearU8Ch1),
                                         RS_L(VBlendLinearU8));
}
void RS_L(ResizeLinearU16Ch1)(RS_LINEAR_ARGS) {
  LinearCh1<uint16_t, uint16_t, uint16_t>(RS_LIN_ARG_NAMES, RS_L(HInterpLinearU16Ch1),
                                          RS_L(VBlendLinearU16));
}
void RS_L(ResizeLinearF32Ch1)(RS_LINEAR_ARGS) {
  LinearCh1<float, float, float>(RS_LIN_ARG_NAMES, RS_L(HInterpLinearF32Ch1), RS_L(VBlendLinearF32));
}
void RS_L(ResizeLinearS16Ch1)(RS_LINEAR_ARGS) {
  LinearCh1<int16_t, int16_t, uint16_t>(RS_LIN_ARG_NAMES, RS_L(HInterpLinearS16Ch1),
                                        RS_L(VBlendLinearS16));
}

}  // namespace resample::RS_NS
