// The level members of ResizeWithTap4Weights and ResizeWithTap6Weights: the
// shared checks and arrays, then the four- or six-tap kernel of this level's
// table, once per plane for planar data.
#include "resample/core/level.h"
#include "resample/core/tap_records_plan.h"

namespace resample::RS_NS {
namespace {

// The image (or plane p) and the destination to write.
struct Target {
  const void* src;
  void* dst;
};
// Picks where one kernel call reads and writes. A planeCount of 0 means packed data, so src and
// dst are the image pointers themselves. Otherwise they are arrays of plane pointers: for
// planeCount 3 and p = 1, the call reads src[1] and writes dst[1].
Target TargetOf(const TapRecordsPlan& plan, const void* src, void* dst, int32_t p) {
  if (plan.planeCount == 0) return {src, dst};
  return {static_cast<const void* const*>(src)[p], static_cast<void* const*>(dst)[p]};
}

}  // namespace

// Checks and prepares through PlanTapRecords with a tap count of 4, then runs this level's
// four-tap kernel once per plane.
ResampleStatus RS_L(ResizeWithTap4Weights)(const void* src, ImageSize srcSize, int32_t srcStep,
                                           void* dst, int32_t dstStep, ImageSize dstSize,
                                           const int32_t* srcRows, const int32_t* srcCols,
                                           const Tap4Weights* rowWeights,
                                           const Tap4Weights* colWeights, int32_t elemType,
                                           int32_t layout, int32_t pixelStride, int32_t planar) {
  TapRecordsPlan plan;
  const ResampleStatus status =
      PlanTapRecords(4, src, srcSize, srcStep, dst, dstStep, dstSize, srcRows, srcCols,
                     rowWeights, colWeights, elemType, layout, pixelStride, planar, &plan);
  // A failed check is returned unchanged, before any kernel runs.
  if (status != RESAMPLE_OK) return status;
  // The plan's slot picks this level's table entry, and only its tap4 member is used here.
  const Tap4Kernel kernel = RS_L(gResizeKernelTable)[plan.slot].tap4;
  // A planeCount of 0 still needs one pass, over the packed image.
  const int32_t planes = plan.planeCount == 0 ? 1 : plan.planeCount;
  for (int32_t p = 0; p < planes; ++p) {
    const Target t = TargetOf(plan, src, dst, p);
    // Steps come from the plan in elements, not as the caller's srcStep. The weights are cast back
    // from the plan's untyped pointers, and the kernel gets one row buffer per tap.
    kernel(t.src, t.dst, plan.srcStepElems, plan.dstStepElems, plan.dstWidth, plan.dstHeight,
           plan.rowOffsets, plan.colOffsets, static_cast<const Tap4Weights*>(plan.rowWeights),
           static_cast<const Tap4Weights*>(plan.colWeights), plan.rowBuf[0], plan.rowBuf[1],
           plan.rowBuf[2], plan.rowBuf[3], plan.pixelStride, plan.layout);
  }
  // Runs only after every plane is done, because each pass reuses the same plan arrays and
  // buffers.
  FreeTapRecordsPlan(&plan);
  return RESAMPLE_OK;
}

// Follows the same path as the four-tap routine, with 6 taps, the tap6 kernel and six row buffers.
ResampleStatus RS_L(ResizeWithTap6Weights)(const void* src, ImageSize srcSize, int32_t srcStep,
                                           void* dst, int32_t dstStep, ImageSize dstSize,
                                           const int32_t* srcRows, const int32_t* srcCols,
                                           const Tap6Weights* rowWeights,
                                           const Tap6Weights* colWeights, int32_t elemType,
                                           int32_t layout, int32_t pixelStride, int32_t planar) {
  TapRecordsPlan plan;
  const ResampleStatus status =
      PlanTapRecords(6, src, srcSize, srcStep, dst, dstStep, dstSize, srcRows, srcCols,
                     rowWeights, colWeights, elemType, layout, pixelStride, planar, &plan);
  if (status != RESAMPLE_OK) return status;
  const Tap6Kernel kernel = RS_L(gResizeKernelTable)[plan.slot].tap6;
  // As in the four-tap routine, a planeCount of 0 gives one pass.
  const int32_t planes = plan.planeCount == 0 ? 1 : plan.planeCount;
  for (int32_t p = 0; p < planes; ++p) {
    const Target t = TargetOf(plan, src, dst, p);
    kernel(t.src, t.dst, plan.srcStepElems, plan.dstStepElems, plan.dstWidth, plan.dstHeight,
           plan.rowOffsets, plan.colOffsets, static_cast<const Tap6Weights*>(plan.rowWeights),
           static_cast<const Tap6Weights*>(plan.colWeights), plan.rowBuf[0], plan.rowBuf[1],
           plan.rowBuf[2], plan.rowBuf[3], plan.rowBuf[4], plan.rowBuf[5], plan.pixelStride,
           plan.layout);
  }
  // Releases the plan's arrays once all planes have been written.
  FreeTapRecordsPlan(&plan);
  return RESAMPLE_OK;
}

}  // namespace resample::RS_NS
