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

// Resizes an image of any element type and layout the library serves, at
// the selected level. Steps are in bytes.
//   elemType: RESAMPLE_ELEM_U8, _U16, _F32, or _S16 (16-bit signed, with
//     RESIZE_NEAREST and RESIZE_LINEAR only);
//   layout: RESAMPLE_LAYOUT_1CH (one element per pixel; pixelStride is not
//     read), RESAMPLE_LAYOUT_3CH at a pixelStride of 3 or 4 (the fourth
//     element of each destination pixel keeps its value), RESAMPLE_LAYOUT_4CH
//     at a pixelStride of 4;
//   planar: 0 for interleaved pixels; otherwise src and dst each point to an
//     array of plane pointers, one element per pixel in each plane (3 planes,
//     4 with RESAMPLE_LAYOUT_4CH), all with the same steps.
// Returns what the general driver returns: RESAMPLE_ERR_NULL_POINTER for a
// null image or plane, RESAMPLE_ERR_SIZE (-6) for an element code, layout or
// stride outside the list above, or for a step or pointer that is not a
// whole number of elements. Nothing is written unless it returns
// RESAMPLE_OK. ResizeU8Ch3 and ResizeU8Ch4 are this entry with 8-bit,
// interleaved three- and four-channel pixels.
ResampleStatus ResizeImage(const void* src, ImageSize srcSize, int32_t srcStep, ImageRect srcRoi,
                           void* dst, int32_t dstStep, ImageSize dstSize, double xFactor,
                           double yFactor, int interpolation, int32_t elemType, int32_t layout,
                           int32_t pixelStride, int32_t planar);

// Resizes with a separable filter whose coefficients the caller gives as
// records: four taps (-1 .. +2 around each position, Tap4Weights) or six
// (-2 .. +3, Tap6Weights). The result is exactly dstSize. srcRows[i] is the
// source row under tap 0 of destination row i, srcCols[j] the source column
// under tap 0 of destination column j; rowWeights and colWeights hold one
// record per destination row and column, used as they are (neither
// normalised nor checked). Element codes 0 .. 3 (16-bit signed included);
// layouts, strides, planes and byte steps as ResizeImage takes them; no
// region: positions count from the image's first row and column. Integer
// results are the sum plus 0.5000001, truncated toward zero (the floor for
// 16-bit signed data) and held to the type's range; float results are the
// sums. Checks, in order: RESAMPLE_ERR_NULL_POINTER for a null image, plane,
// position or record array; RESAMPLE_ERR_SIZE (-6) for a size of 0 or less,
// an element code, layout, stride, step or pointer not taken, a row outside
// 1 .. H - 3 (2 .. H - 4 for six taps) or above the row before it, a column
// outside 1 .. W - 3 (2 .. W - 4), a size or offset past 32 bits;
// RESAMPLE_ERR_NO_MEMORY. Nothing is written unless it returns RESAMPLE_OK.
// The records are copied first, so results do not depend on where the
// caller keeps them.
ResampleStatus ResizeWithTap4Weights(const void* src, ImageSize srcSize, int32_t srcStep,
                                     void* dst, int32_t dstStep, ImageSize dstSize,
                                     const int32_t* srcRows, const int32_t* srcCols,
                                     const Tap4Weights* rowWeights, const Tap4Weights* colWeights,
                                     int32_t elemType, int32_t layout, int32_t pixelStride,
                                     int32_t planar);
ResampleStatus ResizeWithTap6Weights(const void* src, ImageSize srcSize, int32_t srcStep,
                                     void* dst, int32_t dstStep, ImageSize dstSize,
                                     const int32_t* srcRows, const int32_t* srcCols,
                                     const Tap6Weights* rowWeights, const Tap6Weights* colWeights,
                                     int32_t elemType, int32_t layout, int32_t pixelStride,
                                     int32_t planar);

// Copies a region with its rows, its columns or both reversed.
ResampleStatus MirrorU8Ch3(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
                           ImageSize size, int axis);

}  // namespace resample
