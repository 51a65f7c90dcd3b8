// Checks, clipping, result size and maps of the general resize driver.
// Compiled once: every level runs exactly this code, so the maps agree.
#include "resample/core/resize_plan.h"

#include <cmath>
#include <cstdlib>

#include "resample/core/buffers.h"
#include "resample/core/image_checks.h"

namespace resample {
namespace {

constexpr double kGuard = 1e-7;
constexpr double kQ14 = 16384.0;

bool ValidFactor(double f) { return std::isfinite(f) && f > 0; }

// Result size along one axis; false means an empty result. The product is
// compared in double before truncating, so a huge factor cannot overflow.
bool ResultSize(int32_t roiSize, double factor, int32_t dstSize, bool scale, bool nearest,
                int32_t* out) {
  if (scale) {
    const double p = static_cast<double>(roiSize) * factor + kGuard;
    if (static_cast<double>(dstSize) <= p) {
      *out = dstSize;
      return true;
    }
    const int32_t w = TruncateToInt(p);
    if (w > 0) {
      *out = w;
      return true;
    }
    if (p < 0.5) return false;
    *out = 1;
    return true;
  }
  const double n = nearest ? roiSize : roiSize - 1;
  const double q = n / factor + kGuard;
  if (q >= static_cast<double>(dstSize)) {
    *out = dstSize;
    return true;
  }
  int32_t count = TruncateToInt(q);
  if (!nearest) count += 1;
  *out = count < dstSize ? (count < 1 ? 1 : count) : dstSize;
  return true;
}

struct Grid {
  double start;
  double step;
};

Grid SamplingGrid(int32_t roiSize, double factor, bool scale, bool nearest) {
  if (scale) {
    if (nearest) {
      const double step = 1.0 / factor;
      return {0.5 * step, step};
    }
    const double p = static_cast<double>(roiSize) * factor;
    return {0.0, p > 1.0 ? (roiSize - 1) / (p - 1.0) : 0.0};
  }
  return {nearest ? 0.5 * factor : 0.0, factor};
}

// One axis of the maps. `first` is the ROI origin on this axis and `last` the
// image's last index; the kinds adjust the base index at the image's edges.
// offsets[i] = base * scale.
void BuildAxis(int32_t count, Grid grid, double shift, int32_t kind, int32_t elemType,
               int32_t roiSize, int32_t first, int32_t last, int64_t scale, bool rowAxis,
               int32_t* offsets, void* fractions, float* cubicFractions) {
  double pos = grid.start + shift;
  for (int32_t i = 0; i < count; ++i, pos += grid.step) {
    int32_t k = TruncateToInt(pos + kGuard);
    // A shrink by ten million or more can carry the last position one past
    // the image's edge (the 1e-7 guard of the result size); the edge rules
    // below and the kernels need every base on an image pixel.
    if (kind != RESIZE_NEAREST && int64_t{first} + k > last) k = last - first;
    switch (kind) {
      case RESIZE_NEAREST:
        // A lone sample can sit past the ROI (or overflow); keep it inside.
        if (!(pos + kGuard < roiSize)) {
          k = roiSize - 1;
        } else if (k < 0) {
          k = 0;
        }
        break;
      case RESIZE_LINEAR:
        if (elemType != RESAMPLE_ELEM_F32) {
          auto* q = static_cast<uint16_t*>(fractions);
          if (first + k == last) {
            k -= 1;
            if (rowAxis) {
              q[i] = 16384;
            } else {
              q[2 * i] = 0;
              q[2 * i + 1] = 16384;
            }
          } else {
            const int32_t f = TruncateToInt((pos - k) * kQ14 + kGuard);
            if (rowAxis) {
              q[i] = static_cast<uint16_t>(f);
            } else {
              q[2 * i] = static_cast<uint16_t>(16384 - f);
              q[2 * i + 1] = static_cast<uint16_t>(f);
            }
          }
        } else {
          auto* q = static_cast<float*>(fractions);
          if (first + k == last) {
            k -= 1;
            q[i] = 1.0f;
          } else {
            q[i] = static_cast<float>(pos - k);
          }
        }
        break;
      case RESIZE_CUBIC:
        if (first + k == last) {
          k -= 2;
          cubicFractions[i] = 2.0f;
        } else {
          if (first + k == 0) {
            k += 1;
          } else if (first + k == last - 1) {
            k -= 1;
          }
          cubicFractions[i] = static_cast<float>(pos - k);
        }
        break;
      default:  // Lanczos: the kernels keep their taps inside the image.
        cubicFractions[i] = static_cast<float>(pos - k);
        break;
    }
    offsets[i] = static_cast<int32_t>(k * scale);
  }
}

}  // namespace

void FreeResizePlan(ResizePlan* plan) {
  FreeBuffer(plan->rowOffsets);
  FreeBuffer(plan->colOffsets);
  FreeBuffer(plan->rowFractions);
  FreeBuffer(plan->colWeights);
  FreeBuffer(plan->colFractions);
  FreeBuffer(plan->colTapWeights);
  FreeBuffer(plan->rowTapWeights);
  FreeAligned(plan->colWeightLanes);
  for (void*& b : plan->rowBuf) FreeBuffer(b);
  *plan = ResizePlan{};
}

ResampleStatus PlanResize(const void* src, ImageSize srcSize, int32_t srcStep, ImageRect roi,
                          const void* dst, int32_t dstStep, ImageSize dstSize, double xFactor,
                          double yFactor, double xShift, double yShift, int32_t pixelStride,
                          int32_t layout, int32_t elemType, int32_t planar,
                          int32_t interpolation, int32_t factorMode, ResizePlan* plan) {
  *plan = ResizePlan{};
  // 1. Checks, in order; the first failure decides.
  const int32_t planeCount = PlaneCount(planar, layout);
  if (!ImagesPresent(src, dst, planeCount)) return RESAMPLE_ERR_NULL_POINTER;
  if (srcSize.width <= 0 || srcSize.height <= 0 || roi.x < 0 || roi.y < 0 || roi.width <= 0 ||
      roi.height <= 0) {
    return RESAMPLE_ERR_SIZE;
  }
  if (roi.x >= srcSize.width || roi.y >= srcSize.height) return RESAMPLE_WARN_ROI_OUTSIDE;
  if (dstSize.width <= 0 || dstSize.height <= 0) return RESAMPLE_ERR_SIZE;
  // A factor that is not a finite positive number has no meaning.
  if (!ValidFactor(xFactor) || !ValidFactor(yFactor)) return RESAMPLE_ERR_FACTOR;
  if (interpolation != RESIZE_NEAREST && interpolation != RESIZE_LINEAR &&
      interpolation != RESIZE_CUBIC && interpolation != RESIZE_LANCZOS) {
    return RESAMPLE_ERR_INTERPOLATION;
  }
  // What the kernels can take: the element codes that have kernels for the
  // kind asked for (16-bit signed data has no cubic or Lanczos group), the
  // layouts they know, and steps and pointers on whole elements.
  const bool kernelsForType = elemType != RESAMPLE_ELEM_S16 || interpolation == RESIZE_NEAREST ||
                              interpolation == RESIZE_LINEAR;
  if (!kernelsForType ||
      !ImageDataAccepted(src, srcStep, dst, dstStep, pixelStride, layout, elemType, planeCount)) {
    return RESAMPLE_ERR_SIZE;
  }
  // One channel is one element per pixel, whatever stride the caller gave.
  if (planar == 0 && layout == RESAMPLE_LAYOUT_1CH) pixelStride = 1;

  // 2. Small sources get simpler kinds.
  int32_t kind = interpolation;
  const int32_t smallest = srcSize.width < srcSize.height ? srcSize.width : srcSize.height;
  if (smallest < 8 && kind == RESIZE_LANCZOS) kind = RESIZE_CUBIC;
  if (smallest < 4 && kind == RESIZE_CUBIC) kind = RESIZE_LINEAR;
  if (smallest < 2) kind = RESIZE_NEAREST;
  const bool nearest = kind == RESIZE_NEAREST;

  // 3. Clip the ROI to the image; the origin stays.
  if (roi.width > srcSize.width - roi.x) roi.width = srcSize.width - roi.x;
  if (roi.height > srcSize.height - roi.y) roi.height = srcSize.height - roi.y;

  // 4. Size of the result.
  const bool scale = factorMode == RESAMPLE_FACTORS_SCALE;
  int32_t w = 0, h = 0;
  if (!ResultSize(roi.width, xFactor, dstSize.width, scale, nearest, &w)) {
    return RESAMPLE_ERR_EMPTY_RESULT;
  }
  if (!ResultSize(roi.height, yFactor, dstSize.height, scale, nearest, &h)) {
    return RESAMPLE_ERR_EMPTY_RESULT;
  }

  const int32_t elemSize = ElementSize(elemType);
  const int32_t shiftBits = elemSize == 2 ? 1 : elemSize == 4 ? 2 : 0;
  const bool oneChannel = planar != 0 || layout == RESAMPLE_LAYOUT_1CH;
  const int32_t channels = oneChannel ? 1 : layout == RESAMPLE_LAYOUT_3CH ? 3 : 4;
  const int64_t colScale = oneChannel ? 1 : pixelStride;
  const int32_t srcStepElems = srcStep >> shiftBits;
  const int32_t dstStepElems = dstStep >> shiftBits;

  // Every offset a kernel forms is a 32-bit count: the source rows and
  // columns the taps can reach, the result rows, and the scratch rows.
  const int64_t rowsReach = (int64_t{srcSize.height} - roi.y + 2) * std::llabs(srcStepElems);
  const int64_t colsReach = (int64_t{srcSize.width} - roi.x + 2) * std::llabs(colScale);
  const int64_t dstReach = int64_t{h} * std::llabs(dstStepElems) +
                           int64_t{w} * (pixelStride > channels ? pixelStride : channels);
  const int64_t scratchBytes = (int64_t{w} + 4) * channels * 4;
  const int64_t tapBytes = int64_t{w > h ? w : h} * static_cast<int64_t>(sizeof(Tap6Weights));
  const int64_t offsetBytes = planar != 0
                                  ? int64_t{roi.y} * srcStep + int64_t{roi.x} * elemSize
                                  : int64_t{roi.y} * srcStep + int64_t{roi.x} * pixelStride * elemSize;
  if (!Fits32(rowsReach) || !Fits32(colsReach) || !Fits32(dstReach) || !Fits32(scratchBytes) ||
      !Fits32(tapBytes) ||
      !Fits32(offsetBytes)) {
    return RESAMPLE_ERR_SIZE;
  }

  plan->kind = kind;
  plan->dstWidth = w;
  plan->dstHeight = h;
  plan->channels = channels;
  plan->elemSize = elemSize;
  plan->srcStepElems = srcStepElems;
  plan->dstStepElems = dstStepElems;
  plan->srcOffsetBytes = offsetBytes;
  plan->roiX = roi.x;
  plan->roiY = roi.y;
  plan->roiWidth = roi.width;
  plan->roiHeight = roi.height;
  plan->colsToEdge = srcSize.width - roi.x;
  plan->rowsToEdge = srcSize.height - roi.y;
  plan->verticalUpscale = scale ? (yFactor >= 1.0 ? 1 : 0) : (yFactor < 1.0 ? 1 : 0);
  plan->planeCount = planeCount;
  const int32_t e = elemType;
  switch (kind) {
    case RESIZE_NEAREST:
      plan->slot = oneChannel ? 4 + e : layout == RESAMPLE_LAYOUT_4CH ? 8 + e : e;
      break;
    case RESIZE_LINEAR:
      plan->slot = (oneChannel ? 16 : 12) + e;
      break;
    case RESIZE_CUBIC:
      plan->slot = (oneChannel ? 23 : 20) + e;
      break;
    default:
      plan->slot = (oneChannel ? KERNEL_SLOT_LANCZOS + 3 : KERNEL_SLOT_LANCZOS) + e;
      break;
  }

  // 7. Maps: offsets first, then the kind's arrays, rows before columns.
  const bool intLinear = kind == RESIZE_LINEAR && elemType != RESAMPLE_ELEM_F32;
  bool ok = (plan->rowOffsets = static_cast<int32_t*>(AllocBuffer32(h))) != nullptr &&
            (plan->colOffsets = static_cast<int32_t*>(AllocBuffer32(w))) != nullptr;
  if (ok && kind == RESIZE_LINEAR) {
    ok = (plan->rowFractions = intLinear ? AllocBuffer16(h) : AllocBuffer32(h)) != nullptr &&
         (plan->colWeights = intLinear ? AllocBuffer16(2 * w) : AllocBuffer32(w)) != nullptr;
  } else if (ok && (kind == RESIZE_CUBIC || kind == RESIZE_LANCZOS)) {
    ok = (plan->rowFractions = AllocBuffer32(h)) != nullptr &&
         (plan->colFractions = static_cast<float*>(AllocBuffer32(w))) != nullptr;
  }
  if (!ok) {
    FreeResizePlan(plan);
    return RESAMPLE_ERR_NO_MEMORY;
  }
  const Grid rowGrid = SamplingGrid(roi.height, yFactor, scale, nearest);
  const Grid colGrid = SamplingGrid(roi.width, xFactor, scale, nearest);
  BuildAxis(h, rowGrid, yShift, kind, elemType, roi.height, roi.y, srcSize.height - 1,
            srcStepElems, true, plan->rowOffsets, plan->rowFractions,
            static_cast<float*>(plan->rowFractions));
  BuildAxis(w, colGrid, xShift, kind, elemType, roi.width, roi.x, srcSize.width - 1, colScale,
            false, plan->colOffsets, plan->colWeights, plan->colFractions);

  // 8. Room for the Lanczos weights, columns first, and the runs of the
  // horizontal passes, the same for every source row.
  if (kind == RESIZE_LANCZOS) {
    ok = (plan->colTapWeights = static_cast<Tap6Weights*>(AllocBuffer32(6 * w))) != nullptr &&
         (plan->rowTapWeights = static_cast<Tap6Weights*>(AllocBuffer32(6 * h))) != nullptr;
    plan->colRuns = FindLanczosColumnRuns(plan->colOffsets, w, static_cast<int32_t>(colScale),
                                          plan->roiX, plan->colsToEdge);
  }
  // 9. Scratch rows.
  const int32_t rows = kind == RESIZE_LINEAR ? 2 : kind == RESIZE_CUBIC ? 4 : kind == RESIZE_LANCZOS ? 6 : 0;
  const int32_t scratch = (w + 4) * channels;
  for (int32_t r = 0; ok && r < rows; ++r) {
    plan->rowBuf[r] = intLinear ? AllocBuffer16(scratch) : AllocBuffer32(scratch);
    ok = plan->rowBuf[r] != nullptr;
  }
  if (!ok) {
    FreeResizePlan(plan);
    return RESAMPLE_ERR_NO_MEMORY;
  }
  return RESAMPLE_OK;
}

LanczosColumnRuns FindLanczosColumnRuns(const int32_t* offsets, int32_t count, int32_t stride,
                                        int32_t leftAvailable, int32_t rowWidth) {
  LanczosColumnRuns runs{};
  int32_t i = 0;
  if (leftAvailable == 0) {
    while (i < count && offsets[i] == 0) ++i;
    runs.leftAEnd = i;
    while (i < count && offsets[i] == stride) ++i;
  } else if (leftAvailable == 1) {
    while (i < count && offsets[i] == 0) ++i;
  }
  runs.leftBEnd = i;
  // In 64 bits: the limits may lie below the smallest 32-bit entry for a
  // very narrow row, never beyond the largest for a wide one.
  const int64_t rightC = (int64_t{rowWidth} - 3) * stride;
  const int64_t wide = (int64_t{rowWidth} - 4) * stride;
  runs.wideEnd = -1;
  while (i < count && offsets[i] < rightC) {
    if (runs.wideEnd < 0 && offsets[i] >= wide) runs.wideEnd = i;
    ++i;
  }
  runs.interiorEnd = i;
  if (runs.wideEnd < 0) runs.wideEnd = i;
  while (i < count && offsets[i] == rightC) ++i;
  runs.rightCEnd = i;
  while (i < count && offsets[i] == rightC + stride) ++i;
  runs.rightDEnd = i;
  while (i < count && offsets[i] == rightC + 2 * stride) ++i;
  runs.rightEEnd = i;
  return runs;
}

void BroadcastColumnWeights(ResizePlan* plan) {
  const int32_t w = plan->dstWidth;
  auto* lanes = static_cast<float*>(AllocAligned(int64_t{w} * 24 * 4));
  plan->colWeightLanes = lanes;
  if (lanes == nullptr) return;
  for (int32_t i = 0; i < w; ++i)
    for (int k = 0; k < 6; ++k)
      for (int l = 0; l < 4; ++l) lanes[24 * int64_t{i} + 4 * k + l] = plan->colTapWeights[i].w[k];
}

}  // namespace resample
