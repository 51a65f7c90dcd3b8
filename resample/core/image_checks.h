// The argument checks that the general driver, the super-sampling driver and
// the coefficient-record entries share. Level-independent: every level's
// entry runs this same code.
#pragma once

#include <cstdint>

#include "resample/core/resample_types.h"

namespace resample {

// Whether v is a signed 32-bit value.
bool Fits32(int64_t v);

// Bytes per element: 2 for 16-bit codes, 4 for float, 1 for anything else.
int32_t ElementSize(int32_t elemType);

// Planes of a planar image: 4 for four channels, else 3; 0 when not planar.
int32_t PlaneCount(int32_t planar, int32_t layout);

// Neither image nor any of its planeCount planes is null (src and dst then
// hold the plane pointers).
bool ImagesPresent(const void* src, const void* dst, int32_t planeCount);

// What the kernels can take of the data, for every element code 0 .. 3: a
// known layout, a pixel stride of 3 or 4 for three channels and 4 for four
// (one channel and planes read none), and steps and image or plane pointers
// on whole elements. Callers that serve fewer element codes refuse the rest
// first.
bool ImageDataAccepted(const void* src, int32_t srcStep, const void* dst, int32_t dstStep,
                       int32_t pixelStride, int32_t layout, int32_t elemType,
                       int32_t planeCount);

}  // namespace resample
