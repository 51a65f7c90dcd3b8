// The public four-channel resize entry: one table read and one call into the
// member of the selected level.
#include "resample/core/resize_u8ch4.h"

namespace resample {

const ResizeEntry gResizeU8Ch4EntryByLevel[kCpuLevelCount] = {
    l0::ResizeU8Ch4_L0, l1::ResizeU8Ch4_L1, l2::ResizeU8Ch4_L2, l3::ResizeU8Ch4_L3,
    l4::ResizeU8Ch4_L4};

ResampleStatus ResizeU8Ch4(const uint8_t* src, ImageSize srcSize, int32_t srcStep, ImageRect srcRoi,
                           uint8_t* dst, int32_t dstStep, ImageSize dstSize, double xFactor,
                           double yFactor, int interpolation) {
  int level = gCpuLevel.load(std::memory_order_acquire);
  if (level < 0 || level >= kCpuLevelCount) level = CPU_LEVEL_GENERIC;
  return gResizeU8Ch4EntryByLevel[level](src, srcSize, srcStep, srcRoi, dst, dstStep, dstSize,
                                         xFactor, yFactor, interpolation);
}

}  // namespace resample
