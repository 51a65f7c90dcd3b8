// The resampling library's public entry points.
#pragma once

#include "resample/core/buffers.h"
#include "resample/core/cpu.h"
#include "resample/core/level_routines.h"
#include "resample/core/resample_types.h"
#include "resample/core/resize_u8ch4.h"

namespace resample {

// Resizes an 8-bit three-channel interleaved image at the selected level.
ResampleStatus ResizeU8Ch3(const uint8_t* src, ImageSize srcSize, int32_t srcStep,
                           ImageRect srcRoi, uint8_t* dst, int32_t dstStep, ImageSize dstSize,
                           double xFactor, double yFactor, int interpolation);

// Copies a region with its rows, its columns or both reversed.
ResampleStatus MirrorU8Ch3(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
                           ImageSize size, int axis);

}  // namespace resample
