// Checks and arrays of the record entries. Compiled once: every level runs
// this same code.
#include "resample/core/tap_records_plan.h"

#include <cstdlib>
#include <cstring>

#include "resample/core/buffers.h"
#include "resample/core/image_checks.h"

namespace resample {
namespace {

// Every position in lo .. hi; rows also never above the one before.
bool PositionsAccepted(const int32_t* pos, int32_t count, int64_t lo, int64_t hi, bool ordered) {
  for (int32_t i = 0; i < count; ++i) {
    if (pos[i] < lo || pos[i] > hi) return false;
    if (ordered && i > 0 && pos[i] < pos[i - 1]) return false;
  }
  return true;
}

}  // namespace

void FreeTapRecordsPlan(TapRecordsPlan* plan) {
  FreeBuffer(plan->rowOffsets);
  FreeBuffer(plan->colOffsets);
  FreeBuffer(plan->rowWeights);
  FreeBuffer(plan->colWeights);
  for (float*& b : plan->rowBuf) FreeBuffer(b);
  *plan = TapRecordsPlan{};
}

ResampleStatus PlanTapRecords(int32_t taps, const void* src, ImageSize srcSize, int32_t srcStep,
                              const void* dst, int32_t dstStep, ImageSize dstSize,
                              const int32_t* srcRows, const int32_t* srcCols,
                              const void* rowWeights, const void* colWeights, int32_t elemType,
                              int32_t layout, int32_t pixelStride, int32_t planar,
                              TapRecordsPlan* plan) {
  *plan = TapRecordsPlan{};
  const int32_t planeCount = PlaneCount(planar, layout);
  if (srcRows == nullptr || srcCols == nullptr || rowWeights == nullptr || colWeights == nullptr ||
      !ImagesPresent(src, dst, planeCount)) {
    return RESAMPLE_ERR_NULL_POINTER;
  }
  if (srcSize.width <= 0 || srcSize.height <= 0 || dstSize.width <= 0 || dstSize.height <= 0) {
    return RESAMPLE_ERR_SIZE;
  }
  if (!ImageDataAccepted(src, srcStep, dst, dstStep, pixelStride, layout, elemType, planeCount)) {
    return RESAMPLE_ERR_SIZE;
  }
  // Taps -1 .. +2 (or -2 .. +3) of every position inside the image.
  const int64_t before = taps == 4 ? 1 : 2;
  const int64_t after = taps == 4 ? 2 : 3;
  const int32_t w = dstSize.width, h = dstSize.height;
  if (!PositionsAccepted(srcRows, h, before, int64_t{srcSize.height} - 1 - after, true) ||
      !PositionsAccepted(srcCols, w, before, int64_t{srcSize.width} - 1 - after, false)) {
    return RESAMPLE_ERR_SIZE;
  }

  const int32_t elemSize = ElementSize(elemType);
  const int32_t shiftBits = elemSize == 2 ? 1 : elemSize == 4 ? 2 : 0;
  const bool oneChannel = planeCount != 0 || layout == RESAMPLE_LAYOUT_1CH;
  const int32_t stride = oneChannel ? 1 : pixelStride;
  const int32_t channels = oneChannel ? 1 : layout;
  const int32_t srcStepElems = srcStep >> shiftBits;
  const int32_t dstStepElems = dstStep >> shiftBits;
  const int64_t recordBytes = taps == 4 ? sizeof(Tap4Weights) : sizeof(Tap6Weights);
  // Every offset a kernel forms is a 32-bit count of elements, and every
  // array a 32-bit count of bytes.
  const int64_t rowsReach = int64_t{srcSize.height} * std::llabs(srcStepElems);
  const int64_t colsReach = int64_t{srcSize.width} * stride;
  const int64_t dstReach = int64_t{h} * std::llabs(dstStepElems) + int64_t{w} * stride;
  const int64_t scratchBytes = (int64_t{w} + 4) * channels * 4;
  const int64_t recordsBytes = int64_t{w > h ? w : h} * recordBytes;
  if (!Fits32(rowsReach) || !Fits32(colsReach) || !Fits32(dstReach) || !Fits32(scratchBytes) ||
      !Fits32(recordsBytes)) {
    return RESAMPLE_ERR_SIZE;
  }

  plan->dstWidth = w;
  plan->dstHeight = h;
  plan->srcStepElems = srcStepElems;
  plan->dstStepElems = dstStepElems;
  plan->pixelStride = stride;
  plan->layout = oneChannel ? RESAMPLE_LAYOUT_1CH : layout;
  plan->planeCount = planeCount;
  const int32_t base = taps == 4 ? KERNEL_SLOT_4TAP : KERNEL_SLOT_6TAP;
  plan->slot = base + (oneChannel ? 4 : 0) + elemType;

  // The records go into arrays of our own: the passes need them aligned, and
  // the one-channel six-tap pass sums each column in an order that follows
  // its record's address, which must not depend on where the caller put it.
  const int32_t floatsPerRecord = taps;
  bool ok = (plan->rowOffsets = static_cast<int32_t*>(AllocBuffer32(h))) != nullptr &&
            (plan->colOffsets = static_cast<int32_t*>(AllocBuffer32(w))) != nullptr &&
            (plan->rowWeights = AllocBuffer32(h * floatsPerRecord)) != nullptr &&
            (plan->colWeights = AllocBuffer32(w * floatsPerRecord)) != nullptr;
  for (int32_t r = 0; ok && r < taps; ++r) {
    plan->rowBuf[r] = static_cast<float*>(AllocBuffer32((w + 4) * channels));
    ok = plan->rowBuf[r] != nullptr;
  }
  if (!ok) {
    FreeTapRecordsPlan(plan);
    return RESAMPLE_ERR_NO_MEMORY;
  }
  std::memcpy(plan->rowWeights, rowWeights, static_cast<size_t>(h * recordBytes));
  std::memcpy(plan->colWeights, colWeights, static_cast<size_t>(w * recordBytes));
  for (int32_t i = 0; i < h; ++i) plan->rowOffsets[i] = srcRows[i] * srcStepElems;
  for (int32_t j = 0; j < w; ++j) plan->colOffsets[j] = srcCols[j] * stride;
  return RESAMPLE_OK;
}

}  // namespace resample
