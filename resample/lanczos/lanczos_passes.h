// The six-tap row passes under the Lanczos kernels, one set per
// instruction-set level. The multi-channel kernels themselves are declared
// with the kernel table (resample/core/level_routines.h).
//
// A FilteredRow holds, for each destination column, one float per filtered
// channel: raw weighted sums, never rounded or clamped. Offsets and counts
// are in elements.
#pragma once

#include <cstdint>

#include "resample/core/resample_types.h"

// S is the level suffix L0 .. L4.
#define RS_DECLARE_LANCZOS_PASSES(S)                                                            \
  /* Vertical pass: six filtered rows (taps -2 .. +3) into one destination row.               \
     Plain members write n elements; skip-alpha members write channels 0..2 of                 \
     n four-element pixels. At L1..L4 the six rows must be 16-byte aligned. */                 \
  void VFilter6TapU8_##S(uint8_t* dst, int32_t n, const Tap6Weights* w, const float* r0,         \
                         const float* r1, const float* r2, const float* r3, const float* r4,      \
                         const float* r5);                                                        \
  void VFilter6TapU8SkipAlpha_##S(uint8_t* dst, int32_t n, const Tap6Weights* w,                 \
                                  const float* r0, const float* r1, const float* r2,             \
                                  const float* r3, const float* r4, const float* r5);            \
  void VFilter6TapU16_##S(uint16_t* dst, int32_t n, const Tap6Weights* w, const float* r0,       \
                          const float* r1, const float* r2, const float* r3, const float* r4,     \
                          const float* r5);                                                       \
  void VFilter6TapU16SkipAlpha_##S(uint16_t* dst, int32_t n, const Tap6Weights* w,               \
                                   const float* r0, const float* r1, const float* r2,            \
                                   const float* r3, const float* r4, const float* r5);           \
  void VFilter6TapF32_##S(float* dst, int32_t n, const Tap6Weights* w, const float* r0,          \
                          const float* r1, const float* r2, const float* r3, const float* r4,     \
                          const float* r5);                                                       \
  void VFilter6TapF32SkipAlpha_##S(float* dst, int32_t n, const Tap6Weights* w,                  \
                                   const float* r0, const float* r1, const float* r2,            \
                                   const float* r3, const float* r4, const float* r5);           \
  void VFilter6TapS16_##S(int16_t* dst, int32_t n, const Tap6Weights* w, const float* r0,        \
                          const float* r1, const float* r2, const float* r3, const float* r4,     \
                          const float* r5);                                                       \
  void VFilter6TapS16SkipAlpha_##S(int16_t* dst, int32_t n, const Tap6Weights* w,                \
                                   const float* r0, const float* r1, const float* r2,            \
                                   const float* r3, const float* r4, const float* r5);           \
  /* Interior pass: count columns whose six taps all lie inside the row. At                    \
     L1..L4 count must be >= 1 and the four-channel destination 16-byte aligned. */             \
  void HFilter6TapU8Ch4_##S(const uint8_t* src, const int32_t* colOffsets,                        \
                            const Tap6Weights* colWeights, float* dst, int32_t count);            \
  void HFilter6TapU16Ch4_##S(const uint16_t* src, const int32_t* colOffsets,                      \
                             const Tap6Weights* colWeights, float* dst, int32_t count);           \
  void HFilter6TapF32Ch4_##S(const float* src, const int32_t* colOffsets,                         \
                             const Tap6Weights* colWeights, float* dst, int32_t count);           \
  void HFilter6TapS16Ch4_##S(const int16_t* src, const int32_t* colOffsets,                       \
                             const Tap6Weights* colWeights, float* dst, int32_t count);           \
  void HFilter6TapU8Ch3_##S(const uint8_t* src, int32_t pixelStride, const int32_t* colOffsets,   \
                            const Tap6Weights* colWeights, float* dst, int32_t count);            \
  void HFilter6TapU16Ch3_##S(const uint16_t* src, int32_t pixelStride,                            \
                             const int32_t* colOffsets, const Tap6Weights* colWeights,            \
                             float* dst, int32_t count);                                          \
  void HFilter6TapF32Ch3_##S(const float* src, int32_t pixelStride, const int32_t* colOffsets,    \
                             const Tap6Weights* colWeights, float* dst, int32_t count);           \
  void HFilter6TapS16Ch3_##S(const int16_t* src, int32_t pixelStride,                             \
                             const int32_t* colOffsets, const Tap6Weights* colWeights,            \
                             float* dst, int32_t count);                                          \
  /* Row-batch interior pass: the same columns of rowCount (1..4) source rows, src[r] into    \
     dst[r] (both at the run's first column). weightLanes: the columns' weights broadcast      \
     to four lanes (24 floats per column, 16-byte aligned) or null to broadcast from the       \
     records. Three channels at stride 3: tap +3 of the first wideCount columns may read one   \
     element past pixel +3. L1..L4 require count >= 1.                                         \
     At L0 the rows are filtered one after the other by the one-row member. */                 \
  void HFilter6TapU8Ch4Rows_##S(const uint8_t* const* src, int32_t rowCount,                      \
                                const int32_t* colOffsets, const Tap6Weights* colWeights,         \
                                const float* weightLanes, float* const* dst, int32_t count);      \
  void HFilter6TapU16Ch4Rows_##S(const uint16_t* const* src, int32_t rowCount,                    \
                                 const int32_t* colOffsets, const Tap6Weights* colWeights,        \
                                 const float* weightLanes, float* const* dst, int32_t count);     \
  void HFilter6TapF32Ch4Rows_##S(const float* const* src, int32_t rowCount,                       \
                                 const int32_t* colOffsets, const Tap6Weights* colWeights,        \
                                 const float* weightLanes, float* const* dst, int32_t count);     \
  void HFilter6TapS16Ch4Rows_##S(const int16_t* const* src, int32_t rowCount,                     \
                                 const int32_t* colOffsets, const Tap6Weights* colWeights,        \
                                 const float* weightLanes, float* const* dst, int32_t count);     \
  void HFilter6TapU8Ch3Rows_##S(const uint8_t* const* src, int32_t rowCount, int32_t pixelStride, \
                                const int32_t* colOffsets, const Tap6Weights* colWeights,         \
                                const float* weightLanes, float* const* dst, int32_t count,       \
                                int32_t wideCount);                                               \
  void HFilter6TapU16Ch3Rows_##S(const uint16_t* const* src, int32_t rowCount,                    \
                                 int32_t pixelStride, const int32_t* colOffsets,                  \
                                 const Tap6Weights* colWeights, const float* weightLanes,         \
                                 float* const* dst, int32_t count, int32_t wideCount);            \
  void HFilter6TapF32Ch3Rows_##S(const float* const* src, int32_t rowCount, int32_t pixelStride,  \
                                 const int32_t* colOffsets, const Tap6Weights* colWeights,        \
                                 const float* weightLanes, float* const* dst, int32_t count,      \
                                 int32_t wideCount);                                              \
  void HFilter6TapS16Ch3Rows_##S(const int16_t* const* src, int32_t rowCount,                     \
                                 int32_t pixelStride, const int32_t* colOffsets,                  \
                                 const Tap6Weights* colWeights, const float* weightLanes,         \
                                 float* const* dst, int32_t count, int32_t wideCount);            \
  /* Row-batch edge pass: rowCount (1..4) whole source rows that share the column tables,      \
     srcRows[r] into dst[r], with the runs (and lanes) that the resize found once. */           \
  void HFilter6TapEdgeU8Ch3Rows_##S(const uint8_t* const* srcRows, int32_t rowCount,             \
                                    int32_t pixelStride, const int32_t* colOffsets,              \
                                    const Tap6Weights* colWeights, const LanczosColumns* columns, \
                                    float* const* dst, int32_t rowWidth);                        \
  void HFilter6TapEdgeU16Ch3Rows_##S(const uint16_t* const* srcRows, int32_t rowCount,           \
                                     int32_t pixelStride, const int32_t* colOffsets,             \
                                     const Tap6Weights* colWeights,                              \
                                     const LanczosColumns* columns, float* const* dst,           \
                                     int32_t rowWidth);                                          \
  void HFilter6TapEdgeF32Ch3Rows_##S(const float* const* srcRows, int32_t rowCount,              \
                                     int32_t pixelStride, const int32_t* colOffsets,             \
                                     const Tap6Weights* colWeights,                              \
                                     const LanczosColumns* columns, float* const* dst,           \
                                     int32_t rowWidth);                                          \
  void HFilter6TapEdgeU8Ch4Rows_##S(const uint8_t* const* srcRows, int32_t rowCount,             \
                                    const int32_t* colOffsets, const Tap6Weights* colWeights,    \
                                    const LanczosColumns* columns, float* const* dst,            \
                                    int32_t rowWidth);                                           \
  void HFilter6TapEdgeU16Ch4Rows_##S(const uint16_t* const* srcRows, int32_t rowCount,           \
                                     const int32_t* colOffsets, const Tap6Weights* colWeights,   \
                                     const LanczosColumns* columns, float* const* dst,           \
                                     int32_t rowWidth);                                          \
  void HFilter6TapEdgeF32Ch4Rows_##S(const float* const* srcRows, int32_t rowCount,              \
                                     const int32_t* colOffsets, const Tap6Weights* colWeights,   \
                                     const LanczosColumns* columns, float* const* dst,           \
                                     int32_t rowWidth);                                          \
  /* One-channel interior pass: count columns of one element each. At L1..L4 columns go in   \
     pairs whose association follows the alignment of their weight records (a record on a     \
     16-byte boundary sums its taps as ((t-2 + t+2) + t0) + ((t-1 + t+3) + t+1), one 8 bytes   \
     past it as ((t-2 + t0) + t+2) + ((t-1 + t+1) + t+3)); a lone last column takes the first  \
     form. With count >= 2 the records must start on an 8-byte boundary. A count of 0 or less  \
     does nothing. The Rows members take 1..4 rows through the same columns, src[r] into       \
     dst[r], each row's floats those of the one-row member. */                                 \
  void HFilter6TapU8Ch1_##S(const uint8_t* src, const int32_t* colOffsets,                        \
                            const Tap6Weights* colWeights, float* dst, int32_t count);            \
  void HFilter6TapU16Ch1_##S(const uint16_t* src, const int32_t* colOffsets,                      \
                             const Tap6Weights* colWeights, float* dst, int32_t count);           \
  void HFilter6TapF32Ch1_##S(const float* src, const int32_t* colOffsets,                         \
                             const Tap6Weights* colWeights, float* dst, int32_t count);           \
  void HFilter6TapS16Ch1_##S(const int16_t* src, const int32_t* colOffsets,                       \
                             const Tap6Weights* colWeights, float* dst, int32_t count);           \
  void HFilter6TapU8Ch1Rows_##S(const uint8_t* const* src, int32_t rowCount,                      \
                                const int32_t* colOffsets, const Tap6Weights* colWeights,         \
                                float* const* dst, int32_t count);                                \
  void HFilter6TapU16Ch1Rows_##S(const uint16_t* const* src, int32_t rowCount,                    \
                                 const int32_t* colOffsets, const Tap6Weights* colWeights,        \
                                 float* const* dst, int32_t count);                               \
  void HFilter6TapF32Ch1Rows_##S(const float* const* src, int32_t rowCount,                       \
                                 const int32_t* colOffsets, const Tap6Weights* colWeights,        \
                                 float* const* dst, int32_t count);                               \
  void HFilter6TapS16Ch1Rows_##S(const int16_t* const* src, int32_t rowCount,                     \
                                 const int32_t* colOffsets, const Tap6Weights* colWeights,        \
                                 float* const* dst, int32_t count);                               \
  /* One-channel edge pass, in the one-row form and the row-batch form that the kernels        \
     call with the runs of their plan. */                                                      \
  void HFilter6TapEdgeU8Ch1_##S(const uint8_t* srcRow, const int32_t* colOffsets,                 \
                                const Tap6Weights* colWeights, float* dst, int32_t dstWidth,      \
                                int32_t leftAvailable, int32_t rowWidth);                         \
  void HFilter6TapEdgeU16Ch1_##S(const uint16_t* srcRow, const int32_t* colOffsets,               \
                                 const Tap6Weights* colWeights, float* dst, int32_t dstWidth,     \
                                 int32_t leftAvailable, int32_t rowWidth);                        \
  void HFilter6TapEdgeF32Ch1_##S(const float* srcRow, const int32_t* colOffsets,                  \
                                 const Tap6Weights* colWeights, float* dst, int32_t dstWidth,     \
                                 int32_t leftAvailable, int32_t rowWidth);                        \
  void HFilter6TapEdgeU8Ch1Rows_##S(const uint8_t* const* srcRows, int32_t rowCount,             \
                                    const int32_t* colOffsets, const Tap6Weights* colWeights,    \
                                    const LanczosColumns* columns, float* const* dst,            \
                                    int32_t rowWidth);                                           \
  void HFilter6TapEdgeU16Ch1Rows_##S(const uint16_t* const* srcRows, int32_t rowCount,           \
                                     const int32_t* colOffsets, const Tap6Weights* colWeights,   \
                                     const LanczosColumns* columns, float* const* dst,           \
                                     int32_t rowWidth);                                          \
  void HFilter6TapEdgeF32Ch1Rows_##S(const float* const* srcRows, int32_t rowCount,              \
                                     const int32_t* colOffsets, const Tap6Weights* colWeights,   \
                                     const LanczosColumns* columns, float* const* dst,           \
                                     int32_t rowWidth);                                          \
  /* Edge pass: a whole row, taps beyond the image's ends folded onto its first                \
     or last pixel. leftAvailable is the pixels left of srcRow, rowWidth the                   \
     pixels from srcRow to the image's right edge. */                                          \
  void HFilter6TapEdgeU8Ch3_##S(const uint8_t* srcRow, int32_t pixelStride,                       \
                                const int32_t* colOffsets, const Tap6Weights* colWeights,         \
                                float* dst, int32_t dstWidth, int32_t leftAvailable,              \
                                int32_t rowWidth);                                                \
  void HFilter6TapEdgeU16Ch3_##S(const uint16_t* srcRow, int32_t pixelStride,                     \
                                 const int32_t* colOffsets, const Tap6Weights* colWeights,        \
                                 float* dst, int32_t dstWidth, int32_t leftAvailable,             \
                                 int32_t rowWidth);                                               \
  void HFilter6TapEdgeF32Ch3_##S(const float* srcRow, int32_t pixelStride,                        \
                                 const int32_t* colOffsets, const Tap6Weights* colWeights,        \
                                 float* dst, int32_t dstWidth, int32_t leftAvailable,             \
                                 int32_t rowWidth);                                               \
  void HFilter6TapEdgeU8Ch4_##S(const uint8_t* srcRow, const int32_t* colOffsets,                 \
                                const Tap6Weights* colWeights, float* dst, int32_t dstWidth,      \
                                int32_t leftAvailable, int32_t rowWidth);                         \
  void HFilter6TapEdgeU16Ch4_##S(const uint16_t* srcRow, const int32_t* colOffsets,               \
                                 const Tap6Weights* colWeights, float* dst, int32_t dstWidth,     \
                                 int32_t leftAvailable, int32_t rowWidth);                        \
  void HFilter6TapEdgeF32Ch4_##S(const float* srcRow, const int32_t* colOffsets,                  \
                                 const Tap6Weights* colWeights, float* dst, int32_t dstWidth,     \
                                 int32_t leftAvailable, int32_t rowWidth);

namespace resample {
namespace l0 {
RS_DECLARE_LANCZOS_PASSES(L0)
}
namespace l1 {
RS_DECLARE_LANCZOS_PASSES(L1)
}
namespace l2 {
RS_DECLARE_LANCZOS_PASSES(L2)
}
namespace l3 {
RS_DECLARE_LANCZOS_PASSES(L3)
}
namespace l4 {
RS_DECLARE_LANCZOS_PASSES(L4)
}
}  // namespace resample
