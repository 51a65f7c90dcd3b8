// Shared vocabulary of the resampling library: image records, codes, status
// values, the instruction-set level and the kernel signatures that the
// per-level kernel tables hold.
#pragma once

#include <atomic>
#include <cstdint>

namespace resample {

struct ImageSize {
  int32_t width;
  int32_t height;
};

struct ImageRect {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

// Interpolation codes are powers of two.
enum ResizeInterpolation : int {
  RESIZE_NEAREST = 1,
  RESIZE_LINEAR = 2,
  RESIZE_CUBIC = 4,
  RESIZE_SUPERSAMPLE = 8,
  RESIZE_LANCZOS = 16,
};

enum MirrorAxis : int {
  MIRROR_ROW_ORDER = 0,
  MIRROR_COLUMN_ORDER = 1,
  MIRROR_BOTH = 2,
};

// 0 success, negative errors, positive warnings (a resize warning means
// nothing was written).
using ResampleStatus = int;
enum : int {
  RESAMPLE_OK = 0,
  RESAMPLE_ERR_SIZE = -6,
  RESAMPLE_ERR_NULL_POINTER = -8,
  RESAMPLE_ERR_NO_MEMORY = -9,
  RESAMPLE_ERR_MIRROR_AXIS = -21,
  RESAMPLE_ERR_INTERPOLATION = -22,
  RESAMPLE_ERR_FACTOR = -23,
  RESAMPLE_ERR_EMPTY_RESULT = -201,
  RESAMPLE_WARN_OTHER_VENDOR = 20,
  RESAMPLE_WARN_UNKNOWN_CPU_CODE = 21,
  RESAMPLE_WARN_ROI_OUTSIDE = 29,
  RESAMPLE_WARN_NO_CPUID = 36,
};

// Element codes; they also index the columns of each kernel-table group.
enum : int32_t {
  RESAMPLE_ELEM_U8 = 0,
  RESAMPLE_ELEM_U16 = 1,
  RESAMPLE_ELEM_F32 = 2,
  // 16-bit signed (element size 2): only the nearest, linear, 4-tap and 6-tap
  // groups have it, so the general driver takes it for nearest and bilinear
  // requests only.
  RESAMPLE_ELEM_S16 = 3,
};

enum : int32_t {
  RESAMPLE_LAYOUT_1CH = 1,
  RESAMPLE_LAYOUT_3CH = 3,
  RESAMPLE_LAYOUT_4CH = 4,
};

enum : int32_t {
  RESAMPLE_FACTORS_STEP = 0,
  RESAMPLE_FACTORS_SCALE = 1,
};

enum CpuLevel : int {
  CPU_LEVEL_GENERIC = 0,
  CPU_LEVEL_SSE2 = 1,
  CPU_LEVEL_SSE3 = 2,
  CPU_LEVEL_SSSE3 = 3,
  CPU_LEVEL_SSE41 = 4,
};
constexpr int kCpuLevelCount = 5;

// The selected level. Atomic because the video decoder's thread reads it
// while the UI thread may choose it.
extern std::atomic<int> gCpuLevel;

// Six weights for the taps -2 .. +3 around a source position.
struct Tap6Weights {
  float w[6];
};
static_assert(sizeof(Tap6Weights) == 24, "records lie back to back");

// Four coefficients for the taps -1 .. +2.
struct Tap4Weights {
  float w0, w1, w2, w3;
};
static_assert(sizeof(Tap4Weights) == 16, "records lie back to back");

// Kernel signatures, one per group of the kernel table. Counts, steps and
// offsets are in elements. One-channel members take the group's full list
// and ignore the trailing pixelStride and layout.
using NearestKernel = void (*)(const void* srcRoiStart, void* dst, int32_t dstStep,
                               int32_t dstWidth, int32_t dstHeight, const int32_t* rowOffsets,
                               const int32_t* colOffsets, int32_t pixelStride);

// rowFractions: uint16 Q14 (8/16-bit) or float (F32); colWeights: two uint16
// Q14 per column or one float per column; scratch rows 16-bit or float.
using LinearKernel = void (*)(const void* srcRoiStart, void* dst, int32_t srcStep, int32_t dstStep,
                              int32_t dstWidth, int32_t dstHeight, const int32_t* rowOffsets,
                              const int32_t* colOffsets, const void* rowFractions,
                              const void* colWeights, void* rowBufA, void* rowBufB,
                              int32_t pixelStride, int32_t layout);

using CubicKernel = void (*)(const void* srcRoiStart, void* dst, int32_t srcStep, int32_t dstStep,
                             int32_t dstWidth, int32_t dstHeight, const int32_t* rowOffsets,
                             const int32_t* colOffsets, const float* rowFractions,
                             const float* colFractions, float* rowBufA, float* rowBufB,
                             float* rowBufC, float* rowBufD, int32_t pixelStride, int32_t layout);

using Tap4Kernel = void (*)(const void* srcRoiStart, void* dst, int32_t srcStep, int32_t dstStep,
                            int32_t dstWidth, int32_t dstHeight, const int32_t* rowOffsets,
                            const int32_t* colOffsets, const Tap4Weights* rowTapWeights,
                            const Tap4Weights* colTapWeights, float* rowBufA, float* rowBufB,
                            float* rowBufC, float* rowBufD, int32_t pixelStride, int32_t layout);

// The destination columns of a six-tap horizontal pass fall into six runs,
// walked in this order: left A (centre on the image's first pixel, taps -2
// and -1 folded onto it), left B (tap -2 folded), interior (all six taps in
// the row), right C, D and E (taps folded onto the image's last pixel). Each
// run is a half-open range of column indices that ends where the next one
// begins; a run may be empty. The runs depend only on the column map, the
// pixel stride, the pixels left of the region and the row's width, so one
// resize finds them once (FindLanczosColumnRuns) for all its source rows.
struct LanczosColumnRuns {
  int32_t leftAEnd;     // columns [0, leftAEnd) are left A
  int32_t leftBEnd;     // [leftAEnd, leftBEnd) left B
  int32_t wideEnd;      // [leftBEnd, wideEnd): interior columns whose pixel c + 4 is in the row
  int32_t interiorEnd;  // [leftBEnd, interiorEnd) interior
  int32_t rightCEnd;    // [interiorEnd, rightCEnd) right C
  int32_t rightDEnd;    // [rightCEnd, rightDEnd) right D
  int32_t rightEEnd;    // [rightDEnd, rightEEnd) right E; columns from here on are not written
};

// What every source row of one Lanczos resize shares beyond the tables
// themselves: the runs, and at the SSE levels each column's six weights
// broadcast to four lanes (24 floats per column, 16-byte aligned; null at
// the plain level, which does not use them).
struct LanczosColumns {
  LanczosColumnRuns runs;
  const float* weightLanes;
};

using LanczosKernel = void (*)(const void* srcRoiStart, void* dst, int32_t srcStep,
                               int32_t dstStep, int32_t dstWidth, int32_t dstHeight,
                               const int32_t* rowOffsets, const int32_t* colOffsets,
                               const Tap6Weights* rowTapWeights, const Tap6Weights* colTapWeights,
                               float* rowBufA, float* rowBufB, float* rowBufC, float* rowBufD,
                               float* rowBufE, float* rowBufF, int32_t roiX, int32_t roiY,
                               int32_t colsToEdge, int32_t rowsToEdge, int32_t verticalUpscale,
                               int32_t pixelStride, int32_t layout, const LanczosColumns* columns);

using Tap6Kernel = void (*)(const void* src, void* dst, int32_t srcElemStep, int32_t dstElemStep,
                            int32_t dstWidth, int32_t dstHeight, const int32_t* srcRowOffsets,
                            const int32_t* srcColOffsets, const Tap6Weights* rowWeights,
                            const Tap6Weights* colWeights, float* rowBufA, float* rowBufB,
                            float* rowBufC, float* rowBufD, float* rowBufE, float* rowBufF,
                            int32_t pixelStride, int32_t layout);

// One slot of a kernel table; the slot's group says which member is live.
union ResizeKernelEntry {
  NearestKernel nearest;
  LinearKernel linear;
  CubicKernel cubic;
  Tap4Kernel tap4;
  LanczosKernel lanczos;
  Tap6Kernel tap6;
};

constexpr int KERNEL_TABLE_SLOTS = 48;
enum : int {
  KERNEL_SLOT_NEAREST = 0,
  KERNEL_SLOT_LINEAR = 12,
  KERNEL_SLOT_CUBIC = 20,
  KERNEL_SLOT_4TAP = 26,
  KERNEL_SLOT_LANCZOS = 34,
  KERNEL_SLOT_6TAP = 40,
};

using ResizeKernelTable = ResizeKernelEntry[KERNEL_TABLE_SLOTS];

// Public entry signatures.
using ResizeEntry = ResampleStatus (*)(const uint8_t* src, ImageSize srcSize, int32_t srcStep,
                                       ImageRect srcRoi, uint8_t* dst, int32_t dstStep,
                                       ImageSize dstSize, double xFactor, double yFactor,
                                       int interpolation);
// The entry for every element type and layout: steps in bytes; with
// `planar` set, src and dst point to arrays of plane pointers.
using ResizeImageEntry = ResampleStatus (*)(const void* src, ImageSize srcSize, int32_t srcStep,
                                            ImageRect srcRoi, void* dst, int32_t dstStep,
                                            ImageSize dstSize, double xFactor, double yFactor,
                                            int interpolation, int32_t elemType, int32_t layout,
                                            int32_t pixelStride, int32_t planar);
// The entries that take the caller's coefficient records: steps in bytes,
// srcRows and srcCols the source row and column under tap 0 of each
// destination row and column.
using Tap4RecordsEntry = ResampleStatus (*)(const void* src, ImageSize srcSize, int32_t srcStep,
                                            void* dst, int32_t dstStep, ImageSize dstSize,
                                            const int32_t* srcRows, const int32_t* srcCols,
                                            const Tap4Weights* rowWeights,
                                            const Tap4Weights* colWeights, int32_t elemType,
                                            int32_t layout, int32_t pixelStride, int32_t planar);
using Tap6RecordsEntry = ResampleStatus (*)(const void* src, ImageSize srcSize, int32_t srcStep,
                                            void* dst, int32_t dstStep, ImageSize dstSize,
                                            const int32_t* srcRows, const int32_t* srcCols,
                                            const Tap6Weights* rowWeights,
                                            const Tap6Weights* colWeights, int32_t elemType,
                                            int32_t layout, int32_t pixelStride, int32_t planar);
using MirrorEntry = ResampleStatus (*)(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                       int32_t dstStep, ImageSize size, int axis);

}  // namespace resample
