// The generic six-tap kernels (kernel-table slots 40 to 47): separable
// six-tap filtering with the caller's source positions and Tap6Weights
// records, one per destination row and one per destination column, for the
// taps -2 .. +3. They run the Lanczos subsystem's interior row passes and
// vertical passes of their own level, allocate nothing, handle no edge and
// check nothing: every tap is read where the offsets put it.
//
// Arguments (see Tap6Kernel): src, dst, the row steps in elements, the
// destination size, srcRowOffsets (element offset from src of each
// destination row's tap-0 row, a whole number of steps from the first and
// moving in the step's direction or staying), srcColOffsets (element offset
// of each column's tap-0 pixel within a row: column x pixelStride, or the bare
// column for one channel), the two record arrays, six scratch rows of
// dstWidth x C floats (16-byte aligned at the SSE levels; C = layout, 1 for
// one channel), then pixelStride and layout, which one-channel members do not
// read. The column records start on an 8-byte boundary at the SSE levels
// (the one-channel pass's sums follow their 16-byte alignment).
#pragma once

#include <cstdint>

#include "resample/core/resample_types.h"

// The 18 arguments of a six-tap kernel.
#define RS_TAP6_ARGS                                                                          \
  const void *src, void *dst, int32_t srcElemStep, int32_t dstElemStep, int32_t dstWidth,     \
      int32_t dstHeight, const int32_t *srcRowOffsets, const int32_t *srcColOffsets,          \
      const Tap6Weights *rowWeights, const Tap6Weights *colWeights, float *rowBufA,           \
      float *rowBufB, float *rowBufC, float *rowBufD, float *rowBufE, float *rowBufF,         \
      int32_t pixelStride, int32_t layout

#define RS_DECLARE_TAP6_KERNELS(S)                                                            \
  void Resize6TapU8ChN_##S(RS_TAP6_ARGS);                                                     \
  void Resize6TapU16ChN_##S(RS_TAP6_ARGS);                                                    \
  void Resize6TapF32ChN_##S(RS_TAP6_ARGS);                                                    \
  void Resize6TapS16ChN_##S(RS_TAP6_ARGS);                                                    \
  void Resize6TapU8Ch1_##S(RS_TAP6_ARGS);                                                     \
  void Resize6TapU16Ch1_##S(RS_TAP6_ARGS);                                                    \
  void Resize6TapF32Ch1_##S(RS_TAP6_ARGS);                                                    \
  void Resize6TapS16Ch1_##S(RS_TAP6_ARGS);

namespace resample {

namespace l0 {
RS_DECLARE_TAP6_KERNELS(L0)
}
namespace l1 {
RS_DECLARE_TAP6_KERNELS(L1)
}
namespace l2 {
RS_DECLARE_TAP6_KERNELS(L2)
}
namespace l3 {
RS_DECLARE_TAP6_KERNELS(L3)
}
namespace l4 {
RS_DECLARE_TAP6_KERNELS(L4)
}

// The row window of every six-tap kernel. window[k] holds the filtered row
// at p + (k - 2) s, p being the tap-0 offset of the last destination row that
// moved the window. It is primed with the rows p0 - 2s .. p0 + 2s of the
// first destination row in bufs[1] .. bufs[5], in that order, before the
// first destination row (whatever dstHeight is), and counts that row as a
// move of one step. A row ahead of the window in the step's direction by k
// steps keeps the 6 - k rows that stay and filters the others, newest first
// (p + 3s, p + 2s, ...), into the buffers of the rows that left; a row that
// stays or goes back filters nothing and is weighed from the rows held.
// filter(offset, buf) filters one source row; vpass(i, window) writes
// destination row i from window[0 .. 5] (taps -2 .. +3).
template <typename Filter, typename VPass>
void RunTap6Schedule(const int32_t* rowOffsets, int32_t dstHeight, int32_t step,
                     float* const bufs[6], Filter&& filter, VPass&& vpass) {
  const int64_t s = step;
  const int64_t p0 = rowOffsets[0];
  float* window[6] = {bufs[0], bufs[1], bufs[2], bufs[3], bufs[4], bufs[5]};
  for (int k = 1; k < 6; ++k) filter(static_cast<int32_t>(p0 + (k - 3) * s), window[k]);
  int64_t last = s > 0 ? p0 - 1 : p0 + 1;
  for (int32_t i = 0; i < dstHeight; ++i) {
    const int64_t p = rowOffsets[i];
    if (s > 0 ? p > last : p < last) {
      int m = 1;
      for (int k = 2; k <= 6; ++k) {
        const int64_t edge = last + k * s;
        if (s > 0 ? p >= edge : p <= edge) m = k;
      }
      float* old[6];
      for (int k = 0; k < 6; ++k) old[k] = window[k];
      for (int k = 0; k < 6; ++k) window[k] = old[(k + m) % 6];
      for (int k = 0; k < m; ++k) filter(static_cast<int32_t>(p + (3 - k) * s), window[5 - k]);
      last = p;
    }
    vpass(i, window);
  }
}

}  // namespace resample
