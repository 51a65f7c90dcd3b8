// Which source rows the bilinear and cubic kernels filter, into which scratch
// row, and when they blend. Every level's kernels run exactly these
// schedules with their own row passes, so the order of the passes is the
// same at every level; the tests run them with recording passes.
//
// Offsets are in elements from the region's start (row times srcStep), and
// srcStep may be negative (rows stored bottom-up) or 0. The driver's maps
// never move back up the image.
#pragma once

#include <cstdint>

namespace resample {

// Bilinear: two filtered rows, the upper and the lower source row of the
// current pair. filter(offset, buf) filters the source row at `offset` into
// `buf`; blend(i, upper, lower) writes destination row i. A row whose pair
// has moved down by one source row filters only its new lower row, into the
// buffer that held the old upper row; a move of two or more refills both,
// the lower one first.
template <typename Buf, typename Filter, typename Blend>
void RunLinearSchedule(const int32_t* rowOffsets, int32_t dstHeight, int32_t srcStep, Buf bufA,
                       Buf bufB, Filter&& filter, Blend&& blend) {
  const int32_t r0 = rowOffsets[0];
  filter(r0, bufB);
  // One short of the first row in the direction of the step, so that the
  // first destination row counts as a move and filters only its lower row.
  int32_t last = srcStep > 0 ? r0 - 1 : r0 + 1;
  Buf upper = bufA;
  Buf lower = bufB;
  for (int32_t i = 0; i < dstHeight; ++i) {
    const int32_t r = rowOffsets[i];
    const bool moved = srcStep > 0 ? r > last : r < last;
    if (moved) {
      const Buf t = upper;
      upper = lower;
      lower = t;
      filter(r + srcStep, lower);
      const int64_t next = int64_t{last} + srcStep;
      if (srcStep > 0 ? r > next : r < next) filter(r, upper);
      last = r;
    }
    blend(i, upper, lower);
  }
}

// Cubic: a window of four filtered rows, the source rows b - 1, b, b + 1 and
// b + 2 around the base row b. filter(offset, buf) filters one source row;
// vpass(i, rows) writes destination row i from rows[0..3] in that order. A
// row that advances by k source rows (1 to 4) keeps the 4 - k rows that stay
// and filters the k that enter, bottom row first, into the buffers of the
// rows that leave; buffers change roles by pointer, never by copy.
template <typename Filter, typename VPass>
void RunCubicSchedule(const int32_t* rowOffsets, int32_t dstHeight, int32_t srcStep, float* bufA,
                      float* bufB, float* bufC, float* bufD, Filter&& filter, VPass&& vpass) {
  const int32_t s = srcStep;
  const int32_t o0 = rowOffsets[0];
  filter(o0 - s, bufB);
  filter(o0, bufC);
  filter(o0 + s, bufD);
  // window[k] holds row b - 1 + k; bufA is free. The window offset starts
  // one element short of the first row, so that row advances by exactly one
  // (by four with a step of 0).
  float* window[4] = {bufA, bufB, bufC, bufD};
  int64_t w = s >= 1 ? int64_t{o0} - 1 : int64_t{o0} + 1;
  for (int32_t i = 0; i < dstHeight; ++i) {
    const int64_t o = rowOffsets[i];
    int k = 0;
    if (s >= 1 ? o > w : o < w) {
      k = 1;
      for (int m = 2; m <= 4; ++m) {
        const int64_t edge = w + int64_t{m} * s;
        if (s >= 1 ? o >= edge : o <= edge) k = m;
      }
    }
    if (k > 0) {
      float* old[4] = {window[0], window[1], window[2], window[3]};
      for (int j = 0; j < 4; ++j) window[j] = old[(j + k) & 3];
      // The entering rows, from b + 2 upwards.
      for (int m = 0; m < k; ++m) {
        filter(static_cast<int32_t>(o + int64_t{2 - m} * s), window[3 - m]);
      }
      w = o;
    }
    vpass(i, window);
  }
}

}  // namespace resample
