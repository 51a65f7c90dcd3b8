// The level-independent half of the general resize driver: it checks, clips
// and sizes a request, and builds the row and column maps, the fractions or
// weights and the scratch rows once per call, and for Lanczos the runs of
// the horizontal passes (what every source row shares about the columns).
// Every level's driver runs this same scalar double-precision code, then
// fills the Lanczos weights with its own builder (the SSE levels also
// broadcast the column weights into lanes) and calls a kernel from its own
// table.
#pragma once

#include <cstdint>

#include "resample/core/resample_types.h"

namespace resample {

struct ResizePlan {
  int32_t kind = 0;  // the interpolation after the small-source reduction
  int32_t dstWidth = 0, dstHeight = 0;
  int32_t channels = 0;  // C: floats (or 16-bit values) per scratch pixel
  int32_t elemSize = 1;
  int32_t srcStepElems = 0, dstStepElems = 0;
  int64_t srcOffsetBytes = 0;  // to the ROI: srcRoiStart, or planeOffset for planes
  int32_t roiX = 0, roiY = 0, roiWidth = 0, roiHeight = 0;
  int32_t colsToEdge = 0, rowsToEdge = 0;
  int32_t verticalUpscale = 0;
  int32_t slot = 0;        // in the kernel table
  int32_t planeCount = 0;  // 0 for interleaved data
  int32_t* rowOffsets = nullptr;
  int32_t* colOffsets = nullptr;
  void* rowFractions = nullptr;  // uint16 Q14 or float
  void* colWeights = nullptr;    // linear: two uint16 Q14 per column, or float
  float* colFractions = nullptr;  // cubic, Lanczos
  Tap6Weights* colTapWeights = nullptr;
  Tap6Weights* rowTapWeights = nullptr;
  // Lanczos: the runs of the horizontal passes, found from the column map;
  // colWeightLanes holds colTapWeights broadcast to four lanes once the level
  // has built them (BroadcastColumnWeights), or null.
  LanczosColumnRuns colRuns{};
  float* colWeightLanes = nullptr;
  void* rowBuf[6] = {};
};

// Runs the checks of the driver in order and, when they pass, allocates and
// fills the plan (the Lanczos tap weights are allocated, not filled). On any
// status other than RESAMPLE_OK nothing stays allocated.
ResampleStatus PlanResize(const void* src, ImageSize srcSize, int32_t srcStep, ImageRect srcRoi,
                          const void* dst, int32_t dstStep, ImageSize dstSize, double xFactor,
                          double yFactor, double xShift, double yShift, int32_t pixelStride,
                          int32_t layout, int32_t elemType, int32_t planar,
                          int32_t interpolation, int32_t factorMode, ResizePlan* plan);

void FreeResizePlan(ResizePlan* plan);

// The walk of the six-tap edge passes over `count` destination columns, done
// once: `offsets` is the column map (centre pixel times `stride`),
// `leftAvailable` the image pixels left of the region (0, 1, or 2 and more
// alike) and `rowWidth` the pixels from the region's first to the image's
// last. A run takes consecutive columns while their entry fits it; an entry
// that fits none of the runs still to come ends the walk, and that column and
// all after it belong to no run. The same rules serve every pixel stride,
// one channel (stride 1) included.
LanczosColumnRuns FindLanczosColumnRuns(const int32_t* offsets, int32_t count, int32_t stride,
                                        int32_t leftAvailable, int32_t rowWidth);

// Fills plan->colWeightLanes from plan->colTapWeights: for each column its
// six weights, each repeated in four consecutive floats, so that a vector
// pass loads a broadcast weight with one aligned load instead of shuffling it
// for every column of every row. Leaves it null when the memory is not there;
// the passes then broadcast from the records as before.
void BroadcastColumnWeights(ResizePlan* plan);

}  // namespace resample
