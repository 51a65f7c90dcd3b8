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
                               const float* table);

namespace resample {

namespace l0 {
RS_DECLARE_LEVEL_COMMON(L0)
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

}  // namespace resample
