// Resize of 8-bit four-channel interleaved images: the same general driver as
// ResizeU8Ch3 with four-element pixels, all four channels filtered alike.
// Image decoding needs it for images with alpha, which the three-channel
// entry would scramble.
#pragma once

#include <cstdint>

#include "resample/core/resample_types.h"

#define RS_DECLARE_RESIZE_U8CH4(S)                                                          \
  ResampleStatus ResizeU8Ch4_##S(const uint8_t* src, ImageSize srcSize, int32_t srcStep,    \
                                 ImageRect srcRoi, uint8_t* dst, int32_t dstStep,           \
                                 ImageSize dstSize, double xFactor, double yFactor,         \
                                 int interpolation);

namespace resample {
namespace l0 {
RS_DECLARE_RESIZE_U8CH4(L0)
}
namespace l1 {
RS_DECLARE_RESIZE_U8CH4(L1)
}
namespace l2 {
RS_DECLARE_RESIZE_U8CH4(L2)
}
namespace l3 {
RS_DECLARE_RESIZE_U8CH4(L3)
}
namespace l4 {
RS_DECLARE_RESIZE_U8CH4(L4)
}

// The five level members, indexed by CpuLevel.
extern const ResizeEntry gResizeU8Ch4EntryByLevel[kCpuLevelCount];

// Steps are in bytes, as for ResizeU8Ch3; a pixel is four bytes.
ResampleStatus ResizeU8Ch4(const uint8_t* src, ImageSize srcSize, int32_t srcStep,
                           ImageRect srcRoi, uint8_t* dst, int32_t dstStep, ImageSize dstSize,
                           double xFactor, double yFactor, int interpolation);

}  // namespace resample
