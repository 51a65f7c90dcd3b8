// The super-sampling driver of this level: the shared plan, then one
// area-averaging kernel of this level, chosen by element type and layout
// (planes one by one through the one-channel kernel).
#include "resample/core/level.h"
#include "resample/core/supersample_plan.h"
#include "resample/supersample/supersample_kernels.h"

namespace resample::RS_NS {
namespace {

// The offset is in bytes and is added before the cast, so it need not be a multiple of the element
// size.
template <typename T>
const T* At(const void* base, int64_t offset) {
  return reinterpret_cast<const T*>(static_cast<const uint8_t*>(base) + offset);
}

// Runs one kernel on one image or one plane. Geometry, scales, area normalisation and the case all
// come from the plan; only the pointers and steps come from the caller.
ResampleStatus RunKernel(const SuperSamplePlan& p, const void* image, void* out, int32_t srcStep,
                         int32_t dstStep, int32_t layout, int32_t elemType) {
  // A planar plan (planeCount above 0) runs every plane through the one-channel kernel, whatever
  // layout the caller named.
  const int32_t lay = p.planeCount != 0 ? RESAMPLE_LAYOUT_1CH : layout;
  // The plan's source offset is in bytes and is applied to each image or plane passed in.
  const int64_t off = p.srcOffsetBytes;
// Layouts 1CH and 4CH pick their own kernels. Any other layout takes the three-channel kernel, the
// only one that is given pixelStride.
#define RS_SS_CALL(T, E_T)                                                                     \
  if (lay == RESAMPLE_LAYOUT_1CH) {                                                            \
    return RS_L(ResizeSuperSample##T##Ch1)(At<E_T>(image, off), static_cast<E_T*>(out),        \
                                           srcStep, dstStep, p.srcWidth, p.dstWidth,            \
                                           p.dstHeight, p.xScale, p.yScale, p.areaNorm,         \
                                           p.ssCase, p.srcHeight);                              \
  }                                                                                            \
  if (lay == RESAMPLE_LAYOUT_4CH) {                                                            \
    return RS_L(ResizeSuperSample##T##Ch4)(At<E_T>(image, off), static_cast<E_T*>(out),        \
                                           srcStep, dstStep, p.srcWidth, p.dstWidth,            \
                                           p.dstHeight, p.xScale, p.yScale, p.areaNorm,         \
                                           p.ssCase, p.srcHeight);                              \
  }                                                                                            \
  return RS_L(ResizeSuperSample##T##Ch3)(At<E_T>(image, off), static_cast<E_T*>(out), srcStep, \
                                         dstStep, p.srcWidth, p.dstWidth, p.dstHeight,          \
                                         p.xScale, p.yScale, p.areaNorm, p.pixelStride,         \
                                         p.ssCase, p.srcHeight);
  // U8 and U16 have their own kernels; any other element type is run through the float kernels.
  switch (elemType) {
    case RESAMPLE_ELEM_U8: RS_SS_CALL(U8, uint8_t)
    case RESAMPLE_ELEM_U16: RS_SS_CALL(U16, uint16_t)
    default: RS_SS_CALL(F32, float)
  }
#undef RS_SS_CALL
}

}  // namespace

// PlanSuperSampling checks the arguments and fills the plan. A status other than OK is returned
// unchanged, and no kernel runs.
ResampleStatus RS_L(ResizeBySuperSampling)(const void* src, ImageSize srcSize, int32_t srcStep,
                                           ImageRect srcRoi, void* dst, int32_t dstStep,
                                           ImageSize dstSize, double xFactor, double yFactor,
                                           int32_t pixelStride, int32_t layout,
                                           int32_t elemType, int32_t planar) {
  SuperSamplePlan plan;
  const ResampleStatus status =
      PlanSuperSampling(src, srcSize, srcStep, srcRoi, dst, dstStep, dstSize, xFactor, yFactor,
                        pixelStride, layout, elemType, planar, &plan);
  if (status != RESAMPLE_OK) return status;
  // With planeCount 0, src and dst are the images themselves. Otherwise each is an array of
  // planeCount plane pointers, and every plane shares the same steps and plan.
  if (plan.planeCount == 0) return RunKernel(plan, src, dst, srcStep, dstStep, layout, elemType);
  // A plane that fails ends the call: its status is the call's, and no
  // later plane is run.
  for (int32_t p = 0; p < plan.planeCount; ++p) {
    const ResampleStatus s =
        RunKernel(plan, static_cast<const void* const*>(src)[p], static_cast<void* const*>(dst)[p],
                  srcStep, dstStep, layout, elemType);
    if (s != RESAMPLE_OK) return s;
  }
  // Reached only when every plane returned OK.
  return RESAMPLE_OK;
}

}  // namespace resample::RS_NS
