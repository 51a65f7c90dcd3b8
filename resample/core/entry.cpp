// The public entry points: one table read and one call into the member of
// the selected level.
#include "resample/core/resample.h"

namespace resample {

// Entry k of every table here is the member built for level k, so the position in the initializer
// is the level number. A table with fewer initializers than kCpuLevelCount would leave its last
// slots null.
const ResizeEntry gResizeEntryByLevel[kCpuLevelCount] = {
    ResizeU8Ch3_L0, ResizeU8Ch3_L1, ResizeU8Ch3_L2, ResizeU8Ch3_L3, ResizeU8Ch3_L4};

const ResizeImageEntry gResizeImageEntryByLevel[kCpuLevelCount] = {
    ResizeImage_L0, ResizeImage_L1, ResizeImage_L2, ResizeImage_L3, ResizeImage_L4};

const Tap4RecordsEntry gResizeWithTap4WeightsByLevel[kCpuLevelCount] = {
    ResizeWithTap4Weights_L0, ResizeWithTap4Weights_L1, ResizeWithTap4Weights_L2,
    ResizeWithTap4Weights_L3, ResizeWithTap4Weights_L4};

const Tap6RecordsEntry gResizeWithTap6WeightsByLevel[kCpuLevelCount] = {
    ResizeWithTap6Weights_L0, ResizeWithTap6Weights_L1, ResizeWithTap6Weights_L2,
    ResizeWithTap6Weights_L3, ResizeWithTap6Weights_L4};

const MirrorEntry gMirrorEntryByLevel[kCpuLevelCount] = {
    MirrorU8Ch3_L0, MirrorU8Ch3_L1, MirrorU8Ch3_L2, MirrorU8Ch3_L3, MirrorU8Ch3_L4};

namespace {
// Every public entry indexes its table through this, so a stored level that is negative or
// kCpuLevelCount or more (for example -1) runs the CPU_LEVEL_GENERIC member instead of reading
// past the table.
int CurrentLevel() {
  // Acquire load: a level stored with release ordering is seen together with the writes made
  // before that store.
  const int level = gCpuLevel.load(std::memory_order_acquire);
  return level >= 0 && level < kCpuLevelCount ? level : CPU_LEVEL_GENERIC;
}
}  // namespace

// Forwards every argument unchanged and returns the selected member's status; no argument is
// checked here.
ResampleStatus ResizeU8Ch3(const uint8_t* src, ImageSize srcSize, int32_t srcStep,
                           ImageRect srcRoi, uint8_t* dst, int32_t dstStep, ImageSize dstSize,
                           double xFactor, double yFactor, int interpolation) {
  // The level is read on each call, so a later level change affects the next call, not one already
  // running.
  return gResizeEntryByLevel[CurrentLevel()](src, srcSize, srcStep, srcRoi, dst, dstStep, dstSize,
                                             xFactor, yFactor, interpolation);
}

// Same dispatch as ResizeU8Ch3, with element type, layout, pixel stride and planar flag passed
// through for the member to check.
ResampleStatus ResizeImage(const void* src, ImageSize srcSize, int32_t srcStep, ImageRect srcRoi,
                           void* dst, int32_t dstStep, ImageSize dstSize, double xFactor,
                           double yFactor, int interpolation, int32_t elemType, int32_t layout,
                           int32_t pixelStride, int32_t planar) {
  return gResizeImageEntryByLevel[CurrentLevel()](src, srcSize, srcStep, srcRoi, dst, dstStep,
                                                  dstSize, xFactor, yFactor, interpolation,
                                                  elemType, layout, pixelStride, planar);
}

// Runs a resize from caller-built four-tap records, row and column indices, and weights, passing
// all of them through to the level's member.
ResampleStatus ResizeWithTap4Weights(const void* src, ImageSize srcSize, int32_t srcStep,
                                     void* dst, int32_t dstStep, ImageSize dstSize,
                                     const int32_t* srcRows, const int32_t* srcCols,
                                     const Tap4Weights* rowWeights, const Tap4Weights* colWeights,
                                     int32_t elemType, int32_t layout, int32_t pixelStride,
                                     int32_t planar) {
  return gResizeWithTap4WeightsByLevel[CurrentLevel()](src, srcSize, srcStep, dst, dstStep,
                                                       dstSize, srcRows, srcCols, rowWeights,
                                                       colWeights, elemType, layout, pixelStride,
                                                       planar);
}

// Same as ResizeWithTap4Weights, with six-tap weight records.
ResampleStatus ResizeWithTap6Weights(const void* src, ImageSize srcSize, int32_t srcStep,
                                     void* dst, int32_t dstStep, ImageSize dstSize,
                                     const int32_t* srcRows, const int32_t* srcCols,
                                     const Tap6Weights* rowWeights, const Tap6Weights* colWeights,
                                     int32_t elemType, int32_t layout, int32_t pixelStride,
                                     int32_t planar) {
  return gResizeWithTap6WeightsByLevel[CurrentLevel()](src, srcSize, srcStep, dst, dstStep,
                                                       dstSize, srcRows, srcCols, rowWeights,
                                                       colWeights, elemType, layout, pixelStride,
                                                       planar);
}

// The axis value is passed through unchanged for the member to interpret.
ResampleStatus MirrorU8Ch3(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
                           ImageSize size, int axis) {
  return gMirrorEntryByLevel[CurrentLevel()](src, srcStep, dst, dstStep, size, axis);
}

}  // namespace resample
