// The four-tap kernels (kernel-table slots 26 to 33) and their row passes:
// separable four-tap filtering with coefficients that the caller supplies as
// Tap4Weights records, one per destination column and one per destination
// row, for the taps -1 .. +2 around each base position. Nothing here
// computes, normalises or checks a coefficient, and nothing handles edges:
// every tap is read where the offsets put it.
//
// Where two levels would run the same code one routine serves both; it is
// compiled at the lower level (so it runs on that level's processors) and
// keeps the name of the level it is listed under:
//   - the float passes and kernels of SSSE3 and SSE4.1: the _L4 members,
//     compiled at SSSE3;
//   - the one-channel 8-bit and float horizontal passes and the float
//     skip-alpha vertical pass of SSE2 and SSE3: the _L2 members, compiled at
//     SSE2;
//   - the one-channel 16-bit horizontal passes and the float vertical pass
//     of SSE2 and SSE3: the _L1 members;
//   - the one-channel float kernel of SSE2 and SSE3: Resize4TapF32Ch1_L1.
#pragma once

#include <cstdint>

#include "resample/core/resample_types.h"

// The 16 arguments of a four-tap kernel (see Tap4Kernel). One-channel
// members ignore the trailing pixelStride and layout.
#define RS_TAP4_ARGS                                                                          \
  const void *srcRoiStart, void *dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth,     \
      int32_t dstHeight, const int32_t *rowOffsets, const int32_t *colOffsets,                \
      const Tap4Weights *rowTapWeights, const Tap4Weights *colTapWeights, float *rowBufA,     \
      float *rowBufB, float *rowBufC, float *rowBufD, int32_t pixelStride, int32_t layout

// Horizontal passes: (source row, destination pixels, [pixelStride,]
// colOffsets, colTapWeights, float row); the records start on a 16-byte
// boundary at the SSE levels, and so does the float row. Channel c of tap t
// of pixel j is element colOffsets[j] + t x P + c (P: 4, pixelStride, 1).
#define RS_TAP4_H4(Name, E)                                                                   \
  void Name(const E* src, int32_t count, const int32_t* colOffsets,                           \
            const Tap4Weights* colTapWeights, float* out);
#define RS_TAP4_H3(Name, E)                                                                   \
  void Name(const E* src, int32_t count, int32_t pixelStride, const int32_t* colOffsets,      \
            const Tap4Weights* colTapWeights, float* out);
#define RS_TAP4_H1(Name, E) RS_TAP4_H4(Name, E)
// Vertical passes: (destination row, count, record, float rows b - 1 .. b + 2);
// count is elements for the contiguous passes and pixels for the SkipAlpha
// passes, which write channels 0 .. 2 of four-element pixels. Float rows
// start on a 16-byte boundary at the SSE levels.
#define RS_TAP4_V(Name, E)                                                                    \
  void Name(E* dst, int32_t count, const Tap4Weights* weights, const float* r0,               \
            const float* r1, const float* r2, const float* r3);

// The five passes of one element type, all under suffix S.
#define RS_TAP4_TYPE(S, T, E)                                                                 \
  RS_TAP4_H4(HFilter4Tap##T##Ch4_##S, E)                                                      \
  RS_TAP4_H3(HFilter4Tap##T##Ch3_##S, E)                                                      \
  RS_TAP4_H1(HFilter4Tap##T##Ch1_##S, E)                                                      \
  RS_TAP4_V(VFilter4Tap##T##_##S, E)                                                          \
  RS_TAP4_V(VFilter4Tap##T##SkipAlpha_##S, E)

#define RS_TAP4_KERNEL(Name) void Name(RS_TAP4_ARGS);

namespace resample {

namespace l0 {
RS_TAP4_TYPE(L0, U8, uint8_t)
RS_TAP4_TYPE(L0, U16, uint16_t)
RS_TAP4_TYPE(L0, F32, float)
RS_TAP4_TYPE(L0, S16, int16_t)
RS_TAP4_KERNEL(Resize4TapU8ChN_L0)
RS_TAP4_KERNEL(Resize4TapU16ChN_L0)
RS_TAP4_KERNEL(Resize4TapF32ChN_L0)
RS_TAP4_KERNEL(Resize4TapS16ChN_L0)
RS_TAP4_KERNEL(Resize4TapU8Ch1_L0)
RS_TAP4_KERNEL(Resize4TapU16Ch1_L0)
RS_TAP4_KERNEL(Resize4TapF32Ch1_L0)
RS_TAP4_KERNEL(Resize4TapS16Ch1_L0)
}  // namespace l0

namespace l1 {
RS_TAP4_H4(HFilter4TapU8Ch4_L1, uint8_t)
RS_TAP4_H3(HFilter4TapU8Ch3_L1, uint8_t)
RS_TAP4_H4(HFilter4TapU16Ch4_L1, uint16_t)
RS_TAP4_H3(HFilter4TapU16Ch3_L1, uint16_t)
RS_TAP4_H4(HFilter4TapF32Ch4_L1, float)
RS_TAP4_H3(HFilter4TapF32Ch3_L1, float)
RS_TAP4_H4(HFilter4TapS16Ch4_L1, int16_t)
RS_TAP4_H3(HFilter4TapS16Ch3_L1, int16_t)
// Serving SSE2 and SSE3.
RS_TAP4_H1(HFilter4TapU8Ch1_L2, uint8_t)
RS_TAP4_H1(HFilter4TapU16Ch1_L1, uint16_t)
RS_TAP4_H1(HFilter4TapF32Ch1_L2, float)
RS_TAP4_H1(HFilter4TapS16Ch1_L1, int16_t)
RS_TAP4_V(VFilter4TapF32_L1, float)
RS_TAP4_V(VFilter4TapF32SkipAlpha_L2, float)
RS_TAP4_V(VFilter4TapU8_L1, uint8_t)
RS_TAP4_V(VFilter4TapU8SkipAlpha_L1, uint8_t)
RS_TAP4_V(VFilter4TapU16_L1, uint16_t)
RS_TAP4_V(VFilter4TapU16SkipAlpha_L1, uint16_t)
RS_TAP4_V(VFilter4TapS16_L1, int16_t)
RS_TAP4_V(VFilter4TapS16SkipAlpha_L1, int16_t)
RS_TAP4_KERNEL(Resize4TapU8ChN_L1)
RS_TAP4_KERNEL(Resize4TapU16ChN_L1)
RS_TAP4_KERNEL(Resize4TapF32ChN_L1)
RS_TAP4_KERNEL(Resize4TapS16ChN_L1)
RS_TAP4_KERNEL(Resize4TapU8Ch1_L1)
RS_TAP4_KERNEL(Resize4TapU16Ch1_L1)
RS_TAP4_KERNEL(Resize4TapF32Ch1_L1)  // also slot 32 of the SSE3 table
RS_TAP4_KERNEL(Resize4TapS16Ch1_L1)
}  // namespace l1

namespace l2 {
RS_TAP4_H4(HFilter4TapU8Ch4_L2, uint8_t)
RS_TAP4_H3(HFilter4TapU8Ch3_L2, uint8_t)
RS_TAP4_H4(HFilter4TapU16Ch4_L2, uint16_t)
RS_TAP4_H3(HFilter4TapU16Ch3_L2, uint16_t)
RS_TAP4_H4(HFilter4TapF32Ch4_L2, float)
RS_TAP4_H3(HFilter4TapF32Ch3_L2, float)
RS_TAP4_H4(HFilter4TapS16Ch4_L2, int16_t)
RS_TAP4_H3(HFilter4TapS16Ch3_L2, int16_t)
RS_TAP4_V(VFilter4TapU8_L2, uint8_t)
RS_TAP4_V(VFilter4TapU8SkipAlpha_L2, uint8_t)
RS_TAP4_V(VFilter4TapU16_L2, uint16_t)
RS_TAP4_V(VFilter4TapU16SkipAlpha_L2, uint16_t)
RS_TAP4_V(VFilter4TapS16_L2, int16_t)
RS_TAP4_V(VFilter4TapS16SkipAlpha_L2, int16_t)
RS_TAP4_KERNEL(Resize4TapU8ChN_L2)
RS_TAP4_KERNEL(Resize4TapU16ChN_L2)
RS_TAP4_KERNEL(Resize4TapF32ChN_L2)
RS_TAP4_KERNEL(Resize4TapS16ChN_L2)
RS_TAP4_KERNEL(Resize4TapU8Ch1_L2)
RS_TAP4_KERNEL(Resize4TapU16Ch1_L2)
RS_TAP4_KERNEL(Resize4TapS16Ch1_L2)
}  // namespace l2

namespace l3 {
RS_TAP4_TYPE(L3, U8, uint8_t)
RS_TAP4_TYPE(L3, U16, uint16_t)
RS_TAP4_TYPE(L3, S16, int16_t)
// Serving SSSE3 and SSE4.1.
RS_TAP4_TYPE(L4, F32, float)
RS_TAP4_KERNEL(Resize4TapU8ChN_L3)
RS_TAP4_KERNEL(Resize4TapU16ChN_L3)
RS_TAP4_KERNEL(Resize4TapS16ChN_L3)
RS_TAP4_KERNEL(Resize4TapU8Ch1_L3)
RS_TAP4_KERNEL(Resize4TapU16Ch1_L3)
RS_TAP4_KERNEL(Resize4TapS16Ch1_L3)
RS_TAP4_KERNEL(Resize4TapF32ChN_L4)
RS_TAP4_KERNEL(Resize4TapF32Ch1_L4)
}  // namespace l3

namespace l4 {
RS_TAP4_TYPE(L4, U8, uint8_t)
RS_TAP4_TYPE(L4, U16, uint16_t)
RS_TAP4_TYPE(L4, S16, int16_t)
RS_TAP4_KERNEL(Resize4TapU8ChN_L4)
RS_TAP4_KERNEL(Resize4TapU16ChN_L4)
RS_TAP4_KERNEL(Resize4TapS16ChN_L4)
RS_TAP4_KERNEL(Resize4TapU8Ch1_L4)
RS_TAP4_KERNEL(Resize4TapU16Ch1_L4)
RS_TAP4_KERNEL(Resize4TapS16Ch1_L4)
}  // namespace l4

}  // namespace resample
