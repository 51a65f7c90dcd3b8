/*
 * Implements the argument checks shared by the resize drivers. ElementSize and PlaneCount turn the
 * codes into numbers, and ImagesPresent and ImageDataAccepted then test pointers, layout, stride
 * and alignment. For a planar image, src and dst point to arrays of plane pointers, which are read
 * through Plane.
 */
#include "resample/core/image_checks.h"

#include <climits>

namespace resample {
namespace {

// True when the address is a whole multiple of size; with size 1 every pointer passes.
bool OnElement(const void* p, int32_t size) {
  return reinterpret_cast<uintptr_t>(p) % static_cast<uintptr_t>(size) == 0;
}

// Reads image as an array of plane pointers; p must be below the plane count.
const void* Plane(const void* image, int32_t p) { return static_cast<const void* const*>(image)[p]; }

}  // namespace

bool Fits32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

int32_t ElementSize(int32_t elemType) {
  return elemType == RESAMPLE_ELEM_U16 || elemType == RESAMPLE_ELEM_S16 ? 2
         : elemType == RESAMPLE_ELEM_F32                                ? 4
                                                                        : 1;
}

int32_t PlaneCount(int32_t planar, int32_t layout) {
  // A nonzero planar flag with one channel still gives 3 planes.
  return planar == 0 ? 0 : (layout == RESAMPLE_LAYOUT_4CH ? 4 : 3);
}

bool ImagesPresent(const void* src, const void* dst, int32_t planeCount) {
  if (src == nullptr || dst == nullptr) return false;
  for (int32_t p = 0; p < planeCount; ++p) {
    if (Plane(src, p) == nullptr || Plane(dst, p) == nullptr) return false;
  }
  return true;
}

bool ImageDataAccepted(const void* src, int32_t srcStep, const void* dst, int32_t dstStep,
                       int32_t pixelStride, int32_t layout, int32_t elemType,
                       int32_t planeCount) {
  // Accepts only the codes numerically from U8 to S16.
  if (elemType < RESAMPLE_ELEM_U8 || elemType > RESAMPLE_ELEM_S16) return false;
  if (layout != RESAMPLE_LAYOUT_1CH && layout != RESAMPLE_LAYOUT_3CH &&
      layout != RESAMPLE_LAYOUT_4CH) {
    return false;
  }
  // Planes and one channel hold one element per pixel: no stride is read.
  const bool strideOk = planeCount != 0 || layout == RESAMPLE_LAYOUT_1CH ||
                        (layout == RESAMPLE_LAYOUT_3CH && (pixelStride == 3 || pixelStride == 4)) ||
                        (layout == RESAMPLE_LAYOUT_4CH && pixelStride == 4);
  if (!strideOk) return false;
  const int32_t size = ElementSize(elemType);
  // For float data (size 4), a step of 10 bytes fails and a step of 12 passes.
  if (srcStep % size != 0 || dstStep % size != 0) return false;
  // Interleaved images check their own pointers; planar images check each plane instead.
  if (planeCount == 0) return OnElement(src, size) && OnElement(dst, size);
  for (int32_t p = 0; p < planeCount; ++p) {
    if (!OnElement(Plane(src, p), size) || !OnElement(Plane(dst, p), size)) return false;
  }
  return true;
}

}  // namespace resample
