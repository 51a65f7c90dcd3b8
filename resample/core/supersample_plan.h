// The super-sampling (area-averaging) driver: ResizeImage and the fixed
// entries send RESIZE_SUPERSAMPLE here when both factors are at most 1.
// PlanSuperSampling is its level-independent half (checks, clipping, sizes,
// scales and the kernel's arguments); every level's driver runs it, then
// calls one kernel of its own level, once per plane for planar data.
#pragma once

#include <cstdint>

#include "resample/core/resample_types.h"

namespace resample {

struct SuperSamplePlan {
  int32_t dstWidth = 0, dstHeight = 0;
  int32_t srcWidth = 0;   // columns from the region's first that the kernel reads
  int32_t srcHeight = 0;  // the clipped region's rows: no band reads below them
  double xScale = 0, yScale = 0, areaNorm = 0;
  int32_t ssCase = 0;
  int32_t pixelStride = 0;  // elements per pixel: 1 for one channel and planes
  int32_t planeCount = 0;   // 0 for interleaved data
  int64_t srcOffsetBytes = 0;  // to the region's first pixel (of each plane)
};

// The checks in order: null image or plane (RESAMPLE_ERR_NULL_POINTER);
// sizes and region (RESAMPLE_ERR_SIZE, RESAMPLE_WARN_ROI_OUTSIDE);
// destination size (RESAMPLE_ERR_SIZE); xFactor, then yFactor, not in (0, 1]
// (RESAMPLE_ERR_FACTOR); then RESAMPLE_ERR_SIZE for an element code other
// than 8-bit, 16-bit or float, a layout, stride, step or pointer that
// ResizeImage refuses, an offset or accumulator row past 32 bits, or a
// whole-number band too tall for exact 32-bit column sums; an empty result
// gives RESAMPLE_ERR_EMPTY_RESULT.
ResampleStatus PlanSuperSampling(const void* src, ImageSize srcSize, int32_t srcStep,
                                 ImageRect srcRoi, const void* dst, int32_t dstStep,
                                 ImageSize dstSize, double xFactor, double yFactor,
                                 int32_t pixelStride, int32_t layout, int32_t elemType,
                                 int32_t planar, SuperSamplePlan* plan);

#define RS_DECLARE_SUPERSAMPLE_DRIVER(S)                                                       \
  ResampleStatus ResizeBySuperSampling_##S(const void* src, ImageSize srcSize, int32_t srcStep,  \
                                           ImageRect srcRoi, void* dst, int32_t dstStep,         \
                                           ImageSize dstSize, double xFactor, double yFactor,    \
                                           int32_t pixelStride, int32_t layout,                  \
                                           int32_t elemType, int32_t planar);

// Returns the plan's status, or the first failing kernel's status (later
// planes are not run), or RESAMPLE_OK.
namespace l0 {
RS_DECLARE_SUPERSAMPLE_DRIVER(L0)
}
namespace l1 {
RS_DECLARE_SUPERSAMPLE_DRIVER(L1)
}
namespace l2 {
RS_DECLARE_SUPERSAMPLE_DRIVER(L2)
}
namespace l3 {
RS_DECLARE_SUPERSAMPLE_DRIVER(L3)
}
namespace l4 {
RS_DECLARE_SUPERSAMPLE_DRIVER(L4)
}

}  // namespace resample
