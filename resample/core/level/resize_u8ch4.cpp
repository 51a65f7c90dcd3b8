// The level member of the four-channel 8-bit resize entry.
#include "resample/core/resize_u8ch4.h"

#include "resample/core/level.h"

namespace resample::RS_NS {

ResampleStatus RS_L(ResizeU8Ch4)(const uint8_t* src, ImageSize srcSize, int32_t srcStep,
                                 ImageRect srcRoi, uint8_t* dst, int32_t dstStep, ImageSize dstSize,
                                 double xFactor, double yFactor, int interpolation) {
  // The entry checks nothing itself: it forwards every argument to the shared ResizeImage, fixing
  // the element type to unsigned 8-bit and the layout to four channels, with 4 and 0 as the
  // trailing arguments.
  return RS_L(ResizeImage)(src, srcSize, srcStep, srcRoi, dst, dstStep, dstSize, xFactor, yFactor,
                           interpolation, RESAMPLE_ELEM_U8, RESAMPLE_LAYOUT_4CH, 4, 0);
}

}  // namespace resample::RS_NS
