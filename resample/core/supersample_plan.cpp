// Checks, clipping, result size and kernel arguments of the super-sampling
// driver. Compiled once: every level runs exactly this code.
#include "resample/core/supersample_plan.h"

#include <cmath>

#include "resample/core/buffers.h"
#include "resample/core/image_checks.h"
#include "resample/supersample/supersample_kernels.h"

namespace resample {
namespace {

constexpr double kGuard = 1e-7;

// Result size along one axis, as the general driver's scale mode; false
// means an empty result. Compared in double before truncating.
bool ResultSize(int32_t roiSize, double factor, int32_t dstSize, int32_t* out) {
  const double p = static_cast<double>(roiSize) * factor + kGuard;
  if (static_cast<double>(dstSize) <= p) {
    *out = dstSize;
    return true;
  }
  const int32_t w = TruncateToInt(p);
  if (w > 0) {
    *out = w;
    return true;
  }
  if (p < 0.5) return false;
  *out = 1;
  return true;
}

bool Fractional(double scale) {
  const double f = scale - std::trunc(scale);
  return !(f < kGuard);  // not a number counts as a fraction
}

}  // namespace

ResampleStatus PlanSuperSampling(const void* src, ImageSize srcSize, int32_t srcStep,
                                 ImageRect roi, const void* dst, int32_t dstStep,
                                 ImageSize dstSize, double xFactor, double yFactor,
                                 int32_t pixelStride, int32_t layout, int32_t elemType,
                                 int32_t planar, SuperSamplePlan* plan) {
  *plan = SuperSamplePlan{};
  const int32_t planeCount = PlaneCount(planar, layout);
  if (!ImagesPresent(src, dst, planeCount)) return RESAMPLE_ERR_NULL_POINTER;
  if (srcSize.width <= 0 || srcSize.height <= 0 || roi.x < 0 || roi.y < 0 || roi.width <= 0 ||
      roi.height <= 0) {
    return RESAMPLE_ERR_SIZE;
  }
  if (roi.x >= srcSize.width || roi.y >= srcSize.height) return RESAMPLE_WARN_ROI_OUTSIDE;
  if (dstSize.width <= 0 || dstSize.height <= 0) return RESAMPLE_ERR_SIZE;
  // The entries send only factors in (0, 1] that are numbers; a direct
  // caller's other factors would give scales below 1, whose bands walk
  // backwards.
  if (!(xFactor > 0 && xFactor <= 1)) return RESAMPLE_ERR_FACTOR;
  if (!(yFactor > 0 && yFactor <= 1)) return RESAMPLE_ERR_FACTOR;
  // What ResizeImage accepts for every kind, less the 16-bit signed
  // elements, which have no area-averaging kernels.
  if (elemType == RESAMPLE_ELEM_S16 ||
      !ImageDataAccepted(src, srcStep, dst, dstStep, pixelStride, layout, elemType, planeCount)) {
    return RESAMPLE_ERR_SIZE;
  }

  // Clip the region to the image; the origin stays.
  if (roi.width > srcSize.width - roi.x) roi.width = srcSize.width - roi.x;
  if (roi.height > srcSize.height - roi.y) roi.height = srcSize.height - roi.y;

  int32_t w = 0, h = 0;
  if (!ResultSize(roi.width, xFactor, dstSize.width, &w)) return RESAMPLE_ERR_EMPTY_RESULT;
  if (!ResultSize(roi.height, yFactor, dstSize.height, &h)) return RESAMPLE_ERR_EMPTY_RESULT;

  const double xScale = 1.0 / xFactor;
  const double yScale = 1.0 / yFactor;
  // min(trunc((w + 1) * xScale) + 1, region width), compared in double.
  const double reach = (static_cast<double>(w) + 1.0) * xScale;
  const int32_t srcWidth =
      reach >= static_cast<double>(roi.width) - 1.0 ? roi.width : TruncateToInt(reach) + 1;
  const int32_t ssCase = (Fractional(xScale) ? 2 : 0) + (Fractional(yScale) ? 1 : 0);

  const int32_t elemSize = ElementSize(elemType);
  const bool oneChannel = planeCount != 0 || layout == RESAMPLE_LAYOUT_1CH;
  const int32_t stride = oneChannel ? 1 : pixelStride;
  const int64_t offset = planeCount != 0
                             ? int64_t{roi.y} * srcStep + int64_t{roi.x} * elemSize
                             : int64_t{roi.y} * srcStep + int64_t{roi.x} * stride * elemSize;
  const int64_t accBytes = int64_t{srcWidth} * stride * 4;
  if (!Fits32(offset) || !Fits32(accBytes)) return RESAMPLE_ERR_SIZE;
  // The whole-number case sums a band's rows in 32 bits: refuse a band
  // whose full-scale sum would wrap.
  if (ssCase == SS_CASE_WHOLE && elemType != RESAMPLE_ELEM_F32) {
    const double maxRows = static_cast<double>(
        elemType == RESAMPLE_ELEM_U8 ? kSuperSampleMaxRowsU8 : kSuperSampleMaxRowsU16);
    if (std::floor(yScale) > maxRows) return RESAMPLE_ERR_SIZE;
  }

  plan->dstWidth = w;
  plan->dstHeight = h;
  plan->srcWidth = srcWidth;
  plan->srcHeight = roi.height;
  plan->xScale = xScale;
  plan->yScale = yScale;
  plan->areaNorm = xFactor * yFactor;
  plan->ssCase = ssCase;
  plan->pixelStride = stride;
  plan->planeCount = planeCount;
  plan->srcOffsetBytes = offset;
  return RESAMPLE_OK;
}

}  // namespace resample
