// The general resize driver of this level and the level member of the public
// resize entry. The checks, sizes and maps are the shared plan; this level
// adds its own Lanczos weight builder and its own kernel table.
#include "resample/core/buffers.h"
#include "resample/core/level.h"
#include "resample/core/resize_plan.h"
#include "resample/core/supersample_plan.h"

namespace resample::RS_NS {

// Plans the request once, then runs the kernel that the plan's slot selects in this level's table
// once per plane. After a successful plan, both the refusal below and the normal end call
// FreeResizePlan before returning.
ResampleStatus RS_L(ResizeByInterpolation)(const void* src, ImageSize srcSize, int32_t srcStep,
                                           ImageRect srcRoi, void* dst, int32_t dstStep,
                                           ImageSize dstSize, double xFactor, double yFactor,
                                           double xShift, double yShift, int32_t pixelStride,
                                           int32_t layout, int32_t elemType, int32_t planar,
                                           int32_t interpolation, int32_t factorMode) {
  ResizePlan plan;
  const ResampleStatus status =
      PlanResize(src, srcSize, srcStep, srcRoi, dst, dstStep, dstSize, xFactor, yFactor, xShift,
                 yShift, pixelStride, layout, elemType, planar, interpolation, factorMode, &plan);
  // A failed plan's status is returned as it stands, and nothing is written to the destination.
  if (status != RESAMPLE_OK) return status;

  const ResizeKernelEntry& entry = RS_L(gResizeKernelTable)[plan.slot];
  // Groups whose kernels this build lacks refuse the request unwritten.
  if (entry.nearest == nullptr) {
    // The plan is released before refusing, just as at the normal end.
    FreeResizePlan(&plan);
    return RESAMPLE_ERR_INTERPOLATION;
  }

  // Lanczos tap weights come from the plan's fractional source positions, columns first and then
  // rows. Above level 0 the builder reads gLanczos3Table, and BroadcastColumnWeights then lays the
  // column weights out for the kernel. The other kinds use the fractions directly.
  if (plan.kind == RESIZE_LANCZOS) {
#if RS_LEVEL == 0
    BuildLanczosWeights_L0(plan.colFractions, plan.dstWidth, plan.colTapWeights);
    BuildLanczosWeights_L0(static_cast<const float*>(plan.rowFractions), plan.dstHeight,
                           plan.rowTapWeights);
#else
    RS_L(BuildLanczosWeights)(plan.colFractions, plan.dstWidth, plan.colTapWeights, gLanczos3Table);
    RS_L(BuildLanczosWeights)(static_cast<const float*>(plan.rowFractions), plan.dstHeight,
                              plan.rowTapWeights, gLanczos3Table);
    BroadcastColumnWeights(&plan);
#endif
  }
  // The column runs and lane weights are handed to the Lanczos kernel by pointer; the other kinds
  // ignore them.
  const LanczosColumns columns{plan.colRuns, plan.colWeightLanes};

  // A planeCount of 0 means the pixels are interleaved, so there is one pass over src and dst as
  // given. Otherwise src and dst are arrays of plane pointers: with planeCount 3 there are three
  // passes, each on its own plane.
  const int32_t planes = plan.planeCount == 0 ? 1 : plan.planeCount;
  for (int32_t p = 0; p < planes; ++p) {
    const uint8_t* srcBase;
    void* out;
    int32_t stride = pixelStride, lay = layout;
    if (plan.planeCount == 0) {
      srcBase = static_cast<const uint8_t*>(src);
      out = dst;
    } else {
      srcBase = static_cast<const uint8_t* const*>(src)[p];
      out = static_cast<void* const*>(dst)[p];
      // A plane holds one element per pixel, so the kernels get stride 0 and layout 0 instead of
      // the caller's interleaved values.
      stride = 0;
      lay = 0;
    }
    // The kernels work from the region's first pixel; the row and column offsets in the plan are
    // counted from there.
    const void* roiStart = srcBase + plan.srcOffsetBytes;
    float** buf = reinterpret_cast<float**>(plan.rowBuf);
    // Every plane reuses the same maps, weights and scratch rows, since the sizes and factors
    // match across planes.
    switch (plan.kind) {
      case RESIZE_NEAREST:
        entry.nearest(roiStart, out, plan.dstStepElems, plan.dstWidth, plan.dstHeight,
                      plan.rowOffsets, plan.colOffsets, stride);
        break;
      case RESIZE_LINEAR:
        entry.linear(roiStart, out, plan.srcStepElems, plan.dstStepElems, plan.dstWidth,
                     plan.dstHeight, plan.rowOffsets, plan.colOffsets, plan.rowFractions,
                     plan.colWeights, plan.rowBuf[0], plan.rowBuf[1], stride, lay);
        break;
      case RESIZE_CUBIC:
        entry.cubic(roiStart, out, plan.srcStepElems, plan.dstStepElems, plan.dstWidth,
                    plan.dstHeight, plan.rowOffsets, plan.colOffsets,
                    static_cast<const float*>(plan.rowFractions), plan.colFractions, buf[0], buf[1],
                    buf[2], buf[3], stride, lay);
        break;
      // Any kind other than nearest, linear or cubic reaches the Lanczos kernel.
      default:
        entry.lanczos(roiStart, out, plan.srcStepElems, plan.dstStepElems, plan.dstWidth,
                      plan.dstHeight, plan.rowOffsets, plan.colOffsets, plan.rowTapWeights,
                      plan.colTapWeights, buf[0], buf[1], buf[2], buf[3], buf[4], buf[5], plan.roiX,
                      plan.roiY, plan.colsToEdge, plan.rowsToEdge, plan.verticalUpscale, stride,
                      lay, &columns);
        break;
    }
  }
  FreeResizePlan(&plan);
  return RESAMPLE_OK;
}

// Sends area averaging that shrinks on both axes to the super-sampling driver, and every other
// request to the general driver.
ResampleStatus RS_L(ResizeImage)(const void* src, ImageSize srcSize, int32_t srcStep,
                                 ImageRect srcRoi, void* dst, int32_t dstStep, ImageSize dstSize,
                                 double xFactor, double yFactor, int interpolation,
                                 int32_t elemType, int32_t layout, int32_t pixelStride,
                                 int32_t planar) {
  // Area averaging shrinks only: with both factors at most 1 it belongs to
  // the super-sampling driver (a factor that is not a number fails the test
  // and is refused by the general driver).
  if (interpolation == RESIZE_SUPERSAMPLE && xFactor <= 1.0 && yFactor <= 1.0) {
    // The super-sampling driver works without shifts and without a factor mode.
    return RS_L(ResizeBySuperSampling)(src, srcSize, srcStep, srcRoi, dst, dstStep, dstSize,
                                       xFactor, yFactor, pixelStride, layout, elemType, planar);
  }
  // No shift of the sampling grid, scale factors.
  return RS_L(ResizeByInterpolation)(src, srcSize, srcStep, srcRoi, dst, dstStep, dstSize, xFactor,
                                     yFactor, 0.0, 0.0, pixelStride, layout, elemType, planar,
                                     interpolation, RESAMPLE_FACTORS_SCALE);
}

// Fixed to 8-bit elements in the three-channel layout, at pixel stride 3 and interleaved (planar
// 0). For example, a 640x480 source scaled by 0.5 takes the general path unless the interpolation
// is super-sampling.
ResampleStatus RS_L(ResizeU8Ch3)(const uint8_t* src, ImageSize srcSize, int32_t srcStep,
                                 ImageRect srcRoi, uint8_t* dst, int32_t dstStep,
                                 ImageSize dstSize, double xFactor, double yFactor,
                                 int interpolation) {
  return RS_L(ResizeImage)(src, srcSize, srcStep, srcRoi, dst, dstStep, dstSize, xFactor, yFactor,
                           interpolation, RESAMPLE_ELEM_U8, RESAMPLE_LAYOUT_3CH, 3, 0);
}

}  // namespace resample::RS_NS
