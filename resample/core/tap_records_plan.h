// The level-independent half of ResizeWithTap4Weights and
// ResizeWithTap6Weights: the checks, in order, and the arrays the four- and
// six-tap kernels take, built once per call. Every level's entry runs this
// code, then calls the kernel of its own table.
#pragma once

#include <cstdint>

#include "resample/core/resample_types.h"

namespace resample {

struct TapRecordsPlan {
  int32_t dstWidth = 0, dstHeight = 0;
  int32_t srcStepElems = 0, dstStepElems = 0;
  int32_t pixelStride = 0, layout = 0;  // as the kernel takes them (1, 1 for one channel)
  int32_t planeCount = 0;               // 0 for interleaved data
  int32_t slot = 0;                     // in the kernel table
  int32_t* rowOffsets = nullptr;        // source row x srcStep, in elements
  int32_t* colOffsets = nullptr;        // source column x pixel stride, in elements
  void* rowWeights = nullptr;           // the caller's records, copied to 32-byte-aligned arrays
  void* colWeights = nullptr;
  float* rowBuf[6] = {};  // four for four taps
};

// taps is 4 or 6; rowWeights and colWeights point to Tap4Weights or
// Tap6Weights records. Checks in order, the first failure deciding:
// RESAMPLE_ERR_NULL_POINTER for a null image, plane, position or record
// array; RESAMPLE_ERR_SIZE for a size of 0 or less; for an element code
// other than 0 .. 3, a layout, stride, step or pointer that ResizeImage
// refuses; for a source row outside 1 .. H - 3 (2 .. H - 4 for six taps) or
// above the row before it; for a source column outside the same bounds of
// the width; for a size or offset past 32 bits; RESAMPLE_ERR_NO_MEMORY when
// an array cannot be had. On any status but RESAMPLE_OK nothing stays
// allocated and nothing has been written.
ResampleStatus PlanTapRecords(int32_t taps, const void* src, ImageSize srcSize, int32_t srcStep,
                              const void* dst, int32_t dstStep, ImageSize dstSize,
                              const int32_t* srcRows, const int32_t* srcCols,
                              const void* rowWeights, const void* colWeights, int32_t elemType,
                              int32_t layout, int32_t pixelStride, int32_t planar,
                              TapRecordsPlan* plan);

void FreeTapRecordsPlan(TapRecordsPlan* plan);

}  // namespace resample
