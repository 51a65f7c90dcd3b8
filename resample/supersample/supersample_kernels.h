// Area-averaging (super-sampling) reduction kernels and the row accumulators
// of their whole-number case, one set per instruction-set level.
//
// A kernel shrinks an image by scales xScale, yScale >= 1 (source columns
// and rows per destination pixel): every destination element is the sum of
// the source area it covers, partly covered rows and columns weighted by the
// covered fraction, times areaNorm. Steps are in bytes and may be negative.
// The bands of the last destination rows may reach past the region: no row
// at or below srcHeight and no column at or past srcWidth is read, and they
// add nothing. 8- and 16-bit results are the mean rounded half up, held to
// 255 or 65535; float results are the scaled sums.
//
// Three-channel kernels average channels 0..2 of pixels pixelStride (3 or 4)
// elements apart and never write element 3; one- and four-channel kernels
// average every element. Each returns RESAMPLE_OK, or RESAMPLE_ERR_NO_MEMORY
// when its accumulator row cannot be had (srcWidth < 1 included); an ssCase
// outside 0..3 returns RESAMPLE_OK and touches nothing.
#pragma once

#include <cstdint>

#include "resample/core/resample_types.h"

namespace resample {

// Which scales have a fractional part (one of 1e-7 or more).
enum SuperSampleCase : int32_t {
  SS_CASE_WHOLE = 0,
  SS_CASE_FRAC_Y = 1,
  SS_CASE_FRAC_X = 2,
  SS_CASE_FRAC_XY = 3,
};

// Largest whole-number band (rows of one destination row) whose 32-bit
// column sums cannot wrap: 255 * 16843009 and 65535 * 65537 are 2^32 - 1.
constexpr int64_t kSuperSampleMaxRowsU8 = 16843009;
constexpr int64_t kSuperSampleMaxRowsU16 = 65537;

}  // namespace resample

#define RS_SS_ARGS(T)                                                                          \
  const T *src, T *dst, int32_t srcStep, int32_t dstStep, int32_t srcWidth, int32_t dstWidth,  \
      int32_t dstHeight, double xScale, double yScale, double areaNorm
#define RS_SS_ARGS1(T) RS_SS_ARGS(T), int32_t ssCase, int32_t srcHeight
#define RS_SS_ARGS3(T) RS_SS_ARGS(T), int32_t pixelStride, int32_t ssCase, int32_t srcHeight

// Row accumulators: accRow (16-byte aligned, zero on entry) receives, for
// every pixel below width and every summed channel, the sum of that element
// over rowCount >= 1 rows srcStep bytes apart. Integer sums are 32-bit.
#define RS_SS_ACC(S, T, A)                                                                     \
  void AccumulateRows##T##Ch1_##S(const A* srcRow, int32_t srcStep, int32_t width,             \
                                  int32_t rowCount, RS_SS_ACC_TYPE_##T* accRow);               \
  void AccumulateRows##T##Ch4_##S(const A* srcRow, int32_t srcStep, int32_t width,             \
                                  int32_t rowCount, RS_SS_ACC_TYPE_##T* accRow);               \
  void AccumulateRows##T##Ch3_##S(const A* srcRow, int32_t srcStep, int32_t width,             \
                                  int32_t rowCount, RS_SS_ACC_TYPE_##T* accRow,                \
                                  int32_t pixelStride);
#define RS_SS_ACC_TYPE_U8 uint32_t
#define RS_SS_ACC_TYPE_U16 uint32_t
#define RS_SS_ACC_TYPE_F32 float

#define RS_DECLARE_SUPERSAMPLE(S)                                                              \
  ResampleStatus ResizeSuperSampleU8Ch1_##S(RS_SS_ARGS1(uint8_t));                             \
  ResampleStatus ResizeSuperSampleU8Ch3_##S(RS_SS_ARGS3(uint8_t));                             \
  ResampleStatus ResizeSuperSampleU8Ch4_##S(RS_SS_ARGS1(uint8_t));                             \
  ResampleStatus ResizeSuperSampleU16Ch1_##S(RS_SS_ARGS1(uint16_t));                           \
  ResampleStatus ResizeSuperSampleU16Ch3_##S(RS_SS_ARGS3(uint16_t));                           \
  ResampleStatus ResizeSuperSampleU16Ch4_##S(RS_SS_ARGS1(uint16_t));                           \
  ResampleStatus ResizeSuperSampleF32Ch1_##S(RS_SS_ARGS1(float));                              \
  ResampleStatus ResizeSuperSampleF32Ch3_##S(RS_SS_ARGS3(float));                              \
  ResampleStatus ResizeSuperSampleF32Ch4_##S(RS_SS_ARGS1(float));                              \
  RS_SS_ACC(S, U8, uint8_t)                                                                    \
  RS_SS_ACC(S, U16, uint16_t)                                                                  \
  RS_SS_ACC(S, F32, float)

namespace resample {
namespace l0 {
RS_DECLARE_SUPERSAMPLE(L0)
}
namespace l1 {
RS_DECLARE_SUPERSAMPLE(L1)
}
namespace l2 {
RS_DECLARE_SUPERSAMPLE(L2)
}
namespace l3 {
RS_DECLARE_SUPERSAMPLE(L3)
}
namespace l4 {
RS_DECLARE_SUPERSAMPLE(L4)
}
}  // namespace resample
