// Declarations of every routine that exists once per instruction-set level.
// A routine named _Ln is compiled in the translation unit of level n and lives
// in namespace resample::ln, except where two levels share one routine: the
// shared routine is compiled at the lower level (so it runs on processors of
// that level) and lives in that level's namespace under its own name.
#pragma once

#include <cstdint>

#include "resample/core/resample_types.h"

// Routines that every level has, S being the suffix L0 .. L4.
#define RS_DECLARE_LEVEL_COMMON(S)                                                              \
  /* Status wrappers: pointer test first, then the count. */                                   \
  ResampleStatus ZeroBytes_##S(void* dst, int32_t count);                                       \
  ResampleStatus CopyFloats_##S(const float* src, float* dst, int32_t count);                   \
  /* Bodies: no checks, count >= 1; return the destination. */                                 \
  void* ZeroBytesBody_##S(void* dst, int32_t count);                                            \
  void* CopyBytesBody_##S(const void* src, void* dst, int32_t count);                           \
  ResampleStatus MirrorU8Ch3_##S(const uint8_t* src, int32_t srcStep, uint8_t* dst,             \
                                 int32_t dstStep, ImageSize size, int axis);                    \
  ResampleStatus ResizeByInterpolation_##S(                                                     \
      const void* src, ImageSize srcSize, int32_t srcStep, ImageRect srcRoi, void* dst,         \
      int32_t dstStep, ImageSize dstSize, double xFactor, double yFactor, double xShift,        \
      double yShift, int32_t pixelStride, int32_t layout, int32_t elemType, int32_t planar,     \
      int32_t interpolation, int32_t factorMode);                                               \
  ResampleStatus ResizeU8Ch3_##S(const uint8_t* src, ImageSize srcSize, int32_t srcStep,        \
                                 ImageRect srcRoi, uint8_t* dst, int32_t dstStep,               \
                                 ImageSize dstSize, double xFactor, double yFactor,             \
                                 int interpolation);                                            \
  ResampleStatus ResizeImage_##S(const void* src, ImageSize srcSize, int32_t srcStep,           \
                                 ImageRect srcRoi, void* dst, int32_t dstStep, ImageSize dstSize, \
                                 double xFactor, double yFactor, int interpolation,             \
                                 int32_t elemType, int32_t layout, int32_t pixelStride,         \
                                 int32_t planar);                                               \
  ResampleStatus ResizeWithTap4Weights_##S(                                                     \
      const void* src, ImageSize srcSize, int32_t srcStep, void* dst, int32_t dstStep,          \
      ImageSize dstSize, const int32_t* srcRows, const int32_t* srcCols,                        \
      const Tap4Weights* rowWeights, const Tap4Weights* colWeights, int32_t elemType,           \
      int32_t layout, int32_t pixelStride, int32_t planar);                                     \
  ResampleStatus ResizeWithTap6Weights_##S(                                                     \
      const void* src, ImageSize srcSize, int32_t srcStep, void* dst, int32_t dstStep,          \
      ImageSize dstSize, const int32_t* srcRows, const int32_t* srcCols,                        \
      const Tap6Weights* rowWeights, const Tap6Weights* colWeights, int32_t elemType,           \
      int32_t layout, int32_t pixelStride, int32_t planar);                                     \
  /* Bilinear (slots 12 .. 19) and cubic (slots 20 .. 25) kernels. */                          \
  void ResizeLinearU8ChN_##S(RS_LINEAR_ARGS);                                                   \
  void ResizeLinearU16ChN_##S(RS_LINEAR_ARGS);                                                  \
  void ResizeLinearF32ChN_##S(RS_LINEAR_ARGS);                                                  \
  void ResizeLinearS16ChN_##S(RS_LINEAR_ARGS);                                                  \
  void ResizeLinearU8Ch1_##S(RS_LINEAR_ARGS);                                                   \
  void ResizeLinearU16Ch1_##S(RS_LINEAR_ARGS);                                                  \
  void ResizeLinearF32Ch1_##S(RS_LINEAR_ARGS);                                                  \
  void ResizeLinearS16Ch1_##S(RS_LINEAR_ARGS);                                                  \
  void ResizeCubicU8ChN_##S(RS_CUBIC_ARGS);                                                     \
  void ResizeCubicU16ChN_##S(RS_CUBIC_ARGS);                                                    \
  void ResizeCubicF32ChN_##S(RS_CUBIC_ARGS);                                                    \
  void ResizeCubicU8Ch1_##S(RS_CUBIC_ARGS);                                                     \
  void ResizeCubicU16Ch1_##S(RS_CUBIC_ARGS);                                                    \
  void ResizeCubicF32Ch1_##S(RS_CUBIC_ARGS);                                                    \
  RS_DECLARE_LINEAR_PASSES(S)                                                                   \
  RS_DECLARE_CUBIC_PASSES(S)                                                                    \
  extern const ResizeKernelEntry gResizeKernelTable_##S[KERNEL_TABLE_SLOTS];                    \
  /* Lanczos kernels (slots 34 .. 39), built with the Lanczos subsystem. */                     \
  void ResizeLanczosU8ChN_##S(RS_LANCZOS_ARGS);                                                 \
  void ResizeLanczosU16ChN_##S(RS_LANCZOS_ARGS);                                                \
  void ResizeLanczosF32ChN_##S(RS_LANCZOS_ARGS);                                                \
  void ResizeLanczosU8Ch1_##S(RS_LANCZOS_ARGS);                                                 \
  void ResizeLanczosU16Ch1_##S(RS_LANCZOS_ARGS);                                                \
  void ResizeLanczosF32Ch1_##S(RS_LANCZOS_ARGS);

// The 24 arguments of a Lanczos kernel (see LanczosKernel).
#define RS_LANCZOS_ARGS                                                                         \
  const void *srcRoiStart, void *dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth,       \
      int32_t dstHeight, const int32_t *rowOffsets, const int32_t *colOffsets,                  \
      const Tap6Weights *rowTapWeights, const Tap6Weights *colTapWeights, float *rowBufA,       \
      float *rowBufB, float *rowBufC, float *rowBufD, float *rowBufE, float *rowBufF,           \
      int32_t roiX, int32_t roiY, int32_t colsToEdge, int32_t rowsToEdge,                       \
      int32_t verticalUpscale, int32_t pixelStride, int32_t layout,                             \
      const LanczosColumns *columns

// The 14 arguments of a bilinear kernel (see LinearKernel).
#define RS_LINEAR_ARGS                                                                          \
  const void *srcRoiStart, void *dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth,       \
      int32_t dstHeight, const int32_t *rowOffsets, const int32_t *colOffsets,                  \
      const void *rowFractions, const void *colWeights, void *rowBufA, void *rowBufB,           \
      int32_t pixelStride, int32_t layout

// The 16 arguments of a cubic kernel (see CubicKernel).
#define RS_CUBIC_ARGS                                                                           \
  const void *srcRoiStart, void *dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth,       \
      int32_t dstHeight, const int32_t *rowOffsets, const int32_t *colOffsets,                  \
      const float *rowFractions, const float *colFractions, float *rowBufA, float *rowBufB,     \
      float *rowBufC, float *rowBufD, int32_t pixelStride, int32_t layout

// Bilinear row passes. Horizontal: (source row, columns, [pixelStride,]
// colOffsets, colWeights, intermediate row); integer weights are Q14 pairs
// (w0, w1), float weights one fraction per column. Vertical: (destination
// row, count, fraction, upper row, lower row); the count is elements for the
// contiguous blends and pixels for the SkipAlpha blends. Intermediate rows:
// 8-bit data times 64 in 16 bits, 16-bit data as it is, floats as floats.
#define RS_LINEAR_H4(S, T, E, M, W)                                                             \
  void HInterpLinear##T##Ch4_##S(const E* src, int32_t count, const int32_t* colOffsets,        \
                                 const W* colWeights, M* out);
#define RS_LINEAR_H3(S, T, E, M, W)                                                             \
  void HInterpLinear##T##Ch3_##S(const E* src, int32_t count, int32_t pixelStride,             \
                                 const int32_t* colOffsets, const W* colWeights, M* out);
#define RS_LINEAR_H1V(S, T, E, M, W, F)                                                         \
  void HInterpLinear##T##Ch1_##S(const E* src, int32_t count, const int32_t* colOffsets,        \
                                 const W* colWeights, M* out);                                  \
  void VBlendLinear##T##_##S(E* dst, int32_t count, F fraction, const M* upper, const M* lower); \
  void VBlendLinear##T##SkipAlpha_##S(E* dst, int32_t count, F fraction, const M* upper,        \
                                      const M* lower);
// Every level but the exceptions that one routine serves for two levels:
// the three-channel 16-bit pass at SSSE3 and SSE4.1 (HInterpLinearU16Ch3_L4,
// compiled at SSSE3) and the three- and four-channel float passes at SSE2
// and SSE3 (HInterpLinearF32Ch3_L2, HInterpLinearF32Ch4_L2, compiled at SSE2).
#define RS_DECLARE_LINEAR_PASSES(S)                                                             \
  RS_LINEAR_H4(S, U8, uint8_t, uint16_t, uint16_t)                                              \
  RS_LINEAR_H3(S, U8, uint8_t, uint16_t, uint16_t)                                              \
  RS_LINEAR_H1V(S, U8, uint8_t, uint16_t, uint16_t, int32_t)                                    \
  RS_LINEAR_H4(S, U16, uint16_t, uint16_t, uint16_t)                                            \
  RS_LINEAR_H1V(S, U16, uint16_t, uint16_t, uint16_t, int32_t)                                  \
  RS_LINEAR_H1V(S, F32, float, float, float, float)                                             \
  RS_LINEAR_H4(S, S16, int16_t, int16_t, uint16_t)                                              \
  RS_LINEAR_H3(S, S16, int16_t, int16_t, uint16_t)                                              \
  RS_LINEAR_H1V(S, S16, int16_t, int16_t, uint16_t, int32_t)

// Cubic row passes. Horizontal: (source row, pixels, [pixelStride,]
// colOffsets, colFractions, float row). Vertical: (destination row, count,
// fraction, rows y - 1, y, y + 1, y + 2); the count is elements for the
// contiguous passes and pixels for the SkipAlpha passes.
#define RS_CUBIC_H(S, T, E)                                                                     \
  void HInterpCubic##T##Ch4_##S(const E* src, int32_t count, const int32_t* colOffsets,         \
                                const float* colFractions, float* out);                         \
  void HInterpCubic##T##Ch3_##S(const E* src, int32_t count, int32_t pixelStride,              \
                                const int32_t* colOffsets, const float* colFractions,           \
                                float* out);                                                    \
  void HInterpCubic##T##Ch1_##S(const E* src, int32_t count, const int32_t* colOffsets,         \
                                const float* colFractions, float* out);                         \
  void VInterpCubic##T##_##S(E* dst, int32_t count, float fraction, const float* r0,            \
                             const float* r1, const float* r2, const float* r3);                \
  void VInterpCubic##T##SkipAlpha_##S(E* dst, int32_t count, float fraction, const float* r0,   \
                                      const float* r1, const float* r2, const float* r3);
#define RS_DECLARE_CUBIC_PASSES(S)                                                              \
  RS_CUBIC_H(S, U8, uint8_t) RS_CUBIC_H(S, U16, uint16_t) RS_CUBIC_H(S, F32, float)

// The vector bodies of the cubic passes (SSE levels): the leading multiple
// of four of a pass's work, n >= 4 and n % 4 == 0.
#define RS_CUBIC_BODY(S, T, E)                                                                  \
  void VInterpCubic##T##Body_##S(E* dst, int32_t n, float fraction, const float* r0,            \
                                 const float* r1, const float* r2, const float* r3);            \
  void HInterpCubic##T##Ch1Body_##S(const E* src, int32_t n, const int32_t* colOffsets,         \
                                    const float* colFractions, float* out);
#define RS_DECLARE_CUBIC_BODIES(S)                                                              \
  RS_CUBIC_BODY(S, U8, uint8_t) RS_CUBIC_BODY(S, U16, uint16_t) RS_CUBIC_BODY(S, F32, float)    \
  void VInterpCubicU8SkipAlphaBody_##S(uint8_t* dst, int32_t n, float fraction,                 \
                                       const float* r0, const float* r1, const float* r2,       \
                                       const float* r3);                                        \
  void VInterpCubicU16SkipAlphaBody_##S(uint16_t* dst, int32_t n, float fraction,               \
                                        const float* r0, const float* r1, const float* r2,      \
                                        const float* r3);

// The 8 arguments of a nearest-neighbour kernel (see NearestKernel).
#define RS_NEAREST_ARGS                                                                         \
  const void *srcRoiStart, void *dst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,     \
      const int32_t *rowOffsets, const int32_t *colOffsets, int32_t pixelStride

// Routines of the SSE levels only (L1 .. L4).
#define RS_DECLARE_LEVEL_SSE(S)                                                                 \
  void CopyRowBytes_##S(const uint8_t* src, uint8_t* dst, int32_t count, int streaming);        \
  void ReverseRowU8Ch3_##S(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,  \
                           int32_t width, int32_t height, int both);                            \
  void BuildLanczosWeights_##S(const float* fractions, int32_t count, Tap6Weights* weights,      \
                               const float* table);                                         \
  RS_DECLARE_CUBIC_BODIES(S)

namespace resample {

namespace l0 {
RS_DECLARE_LEVEL_COMMON(L0)
RS_LINEAR_H3(L0, U16, uint16_t, uint16_t, uint16_t)
RS_LINEAR_H4(L0, F32, float, float, float)
RS_LINEAR_H3(L0, F32, float, float, float)
void BuildLanczosWeights_L0(const float* fractions, int32_t count, Tap6Weights* weights);
void ResizeNearestU8Ch3_L0(RS_NEAREST_ARGS);
void ResizeNearestU16Ch3_L0(RS_NEAREST_ARGS);
void ResizeNearestF32Ch3_L0(RS_NEAREST_ARGS);
void ResizeNearestU8Ch1_L0(RS_NEAREST_ARGS);
void ResizeNearestU16Ch1_L0(RS_NEAREST_ARGS);
void ResizeNearestF32Ch1_L0(RS_NEAREST_ARGS);
void ResizeNearestU8Ch4_L0(RS_NEAREST_ARGS);
void ResizeNearestU16Ch4_L0(RS_NEAREST_ARGS);
void ResizeNearestF32Ch4_L0(RS_NEAREST_ARGS);
}  // namespace l0

namespace l1 {
RS_DECLARE_LEVEL_COMMON(L1)
RS_DECLARE_LEVEL_SSE(L1)
RS_LINEAR_H3(L1, U16, uint16_t, uint16_t, uint16_t)
// Named after SSE3 but compiled at SSE2: they serve both levels.
RS_LINEAR_H4(L2, F32, float, float, float)
RS_LINEAR_H3(L2, F32, float, float, float)
void ResizeNearestU8Ch3_L1(RS_NEAREST_ARGS);
void ResizeNearestU16Ch3_L1(RS_NEAREST_ARGS);
void ResizeNearestF32Ch3_L1(RS_NEAREST_ARGS);
void ResizeNearestU8Ch1_L1(RS_NEAREST_ARGS);
void ResizeNearestU16Ch1_L1(RS_NEAREST_ARGS);
void ResizeNearestF32Ch1_L1(RS_NEAREST_ARGS);
void ResizeNearestU8Ch4_L1(RS_NEAREST_ARGS);
void ResizeNearestU16Ch4_L1(RS_NEAREST_ARGS);
void ResizeNearestF32Ch4_L1(RS_NEAREST_ARGS);
}  // namespace l1

namespace l2 {
RS_DECLARE_LEVEL_COMMON(L2)
RS_DECLARE_LEVEL_SSE(L2)
RS_LINEAR_H3(L2, U16, uint16_t, uint16_t, uint16_t)
void ResizeNearestU8Ch3_L2(RS_NEAREST_ARGS);
void ResizeNearestU16Ch3_L2(RS_NEAREST_ARGS);
void ResizeNearestF32Ch3_L2(RS_NEAREST_ARGS);
void ResizeNearestU8Ch1_L2(RS_NEAREST_ARGS);
void ResizeNearestU16Ch1_L2(RS_NEAREST_ARGS);
void ResizeNearestF32Ch1_L2(RS_NEAREST_ARGS);
void ResizeNearestU8Ch4_L2(RS_NEAREST_ARGS);
void ResizeNearestU16Ch4_L2(RS_NEAREST_ARGS);
void ResizeNearestF32Ch4_L2(RS_NEAREST_ARGS);
}  // namespace l2

namespace l3 {
RS_DECLARE_LEVEL_COMMON(L3)
RS_DECLARE_LEVEL_SSE(L3)
RS_LINEAR_H4(L3, F32, float, float, float)
RS_LINEAR_H3(L3, F32, float, float, float)
// Named after SSE4.1 but compiled at SSSE3: it serves both levels.
RS_LINEAR_H3(L4, U16, uint16_t, uint16_t, uint16_t)
// Compiled at SSSE3 and shared with the SSE4.1 table.
void ResizeNearestU16Ch3_L3(RS_NEAREST_ARGS);
void ResizeNearestF32Ch3_L3(RS_NEAREST_ARGS);
void ResizeNearestU8Ch1_L3(RS_NEAREST_ARGS);
// Named after SSE4.1 but compiled at SSSE3: they serve both tables.
void ResizeNearestU8Ch3_L4(RS_NEAREST_ARGS);
void ResizeNearestU16Ch1_L4(RS_NEAREST_ARGS);
void ResizeNearestF32Ch1_L4(RS_NEAREST_ARGS);
void ResizeNearestU8Ch4_L3(RS_NEAREST_ARGS);
void ResizeNearestU16Ch4_L3(RS_NEAREST_ARGS);
void ResizeNearestF32Ch4_L3(RS_NEAREST_ARGS);
}  // namespace l3

namespace l4 {
RS_DECLARE_LEVEL_COMMON(L4)
RS_DECLARE_LEVEL_SSE(L4)
RS_LINEAR_H4(L4, F32, float, float, float)
RS_LINEAR_H3(L4, F32, float, float, float)
void ResizeNearestU8Ch4_L4(RS_NEAREST_ARGS);
void ResizeNearestU16Ch4_L4(RS_NEAREST_ARGS);
void ResizeNearestF32Ch4_L4(RS_NEAREST_ARGS);
}  // namespace l4

// Every level routine is reachable as resample::Name_Ln; the suffixes keep
// the names apart.
using namespace l0;
using namespace l1;
using namespace l2;
using namespace l3;
using namespace l4;

// Sampled Lanczos kernel of order 3: entry i = L(i / 100), i = 0 .. 300,
// followed by one zero that the SSE weight builders read past entry 300.
constexpr int LANCZOS3_TABLE_SIZE = 301;
extern const float gLanczos3Table[LANCZOS3_TABLE_SIZE + 1];

// The five members of each public entry, indexed by CpuLevel.
extern const ResizeEntry gResizeEntryByLevel[kCpuLevelCount];
extern const MirrorEntry gMirrorEntryByLevel[kCpuLevelCount];
extern const ResizeImageEntry gResizeImageEntryByLevel[kCpuLevelCount];
extern const Tap4RecordsEntry gResizeWithTap4WeightsByLevel[kCpuLevelCount];
extern const Tap6RecordsEntry gResizeWithTap6WeightsByLevel[kCpuLevelCount];

}  // namespace resample
