// The ring of six filtered rows behind the Lanczos kernels: which source rows
// are filtered into which buffer, which buffers are copied, and which six
// buffers (taps -2 .. +3) each destination row is weighed from. The kernels
// of every level share this logic; it does no arithmetic on samples.
//
// Everything here has internal linkage, so each per-level translation unit
// gets its own copy compiled with its own flags.
#pragma once

#include <cstdint>

namespace resample {
namespace {

struct LanczosRingParams {
  const int32_t* rowOffsets;  // centre row x srcStep, one per destination row
  int32_t srcStep;            // elements, any sign
  int32_t dstHeight;
  int32_t roiY;              // image rows above the region
  int32_t srcHeightFromRoi;  // rows from the region's top row to the image's bottom
  int32_t singleRowAdvance;  // no centre moves more than one row
  float* ring[6];
};

// Ops provides:
//   void Filter(int32_t row, float* buf);          row counted from the region's top
//   void Copy(const float* from, float* to);
//   void Vertical(int32_t j, float* const window[6]);
// and may provide
//   void FilterRows(const int32_t* rows, float* const* bufs, int n);
// which filters rows[i] into bufs[i] for n = 1 .. 4 distinct buffers in one
// call, so that the horizontal pass takes each column's offsets and weights
// once for all of them. With it the ring gathers the rows that it would
// filter one by one and hands them over in groups of up to four, flushing
// the group before any copy (which may read a buffer of the group) and
// before each vertical pass. Without it (the one-row kernels) every row is
// one Filter call, in the order below.
//
// Rows above the image's top row are its top row, rows below its bottom row
// its bottom row. Centres are expected to start at row 0 and never go back;
// whatever the table holds, no row outside the image is ever filtered.
template <typename Ops>
concept FiltersRowGroups = requires(Ops& ops, const int32_t* rows, float* const* bufs, int n) {
  ops.FilterRows(rows, bufs, n);
};

template <typename Ops>
class LanczosRowGroup {
 public:
  explicit LanczosRowGroup(Ops& ops) : ops_(ops) {}
  void Filter(int32_t row, float* buf) {
    if constexpr (FiltersRowGroups<Ops>) {
      rows_[n_] = row;
      bufs_[n_] = buf;
      if (++n_ == kMaxRows) Flush();
    } else {
      ops_.Filter(row, buf);
    }
  }
  void Flush() {
    if constexpr (FiltersRowGroups<Ops>) {
      if (n_ > 0) ops_.FilterRows(rows_, bufs_, n_);
      n_ = 0;
    }
  }
  void Copy(const float* from, float* to) {
    Flush();
    ops_.Copy(from, to);
  }
  void Vertical(int32_t j, float* const window[6]) {
    Flush();
    ops_.Vertical(j, window);
  }

 private:
  static constexpr int kMaxRows = 4;
  Ops& ops_;
  int32_t rows_[kMaxRows] = {};
  float* bufs_[kMaxRows] = {};
  int n_ = 0;
};

template <typename Ops>
void RunLanczosRing(const LanczosRingParams& a, Ops& kernelOps) {
  LanczosRowGroup<Ops> ops(kernelOps);
  float* const* ring = a.ring;
  const int32_t top = -a.roiY;
  const int32_t bottom = a.srcHeightFromRoi - 1;
  auto clampRow = [&](int64_t r) -> int32_t {
    if (r < top) return top;
    if (r > bottom) return bottom;
    return static_cast<int32_t>(r);
  };
  // A step of 0 makes every row the same row: call it row 0.
  auto centreOf = [&](int32_t j) -> int64_t {
    return a.srcStep != 0 ? a.rowOffsets[j] / a.srcStep : 0;
  };

  // Rows -2 .. 2 around the first centre into ring1 .. ring5; ring0 is
  // taken by the first destination row's advance from row -1.
  ops.Filter(0, ring[3]);
  if (a.srcHeightFromRoi == 1) {
    ops.Copy(ring[3], ring[4]);
    ops.Copy(ring[3], ring[5]);
  } else {
    ops.Filter(1, ring[4]);
    if (a.srcHeightFromRoi == 2)
      ops.Copy(ring[4], ring[5]);
    else
      ops.Filter(2, ring[5]);
  }
  if (a.roiY == 0) {
    ops.Copy(ring[3], ring[1]);
    ops.Copy(ring[3], ring[2]);
  } else if (a.roiY == 1) {
    ops.Filter(-1, ring[2]);
    ops.Copy(ring[2], ring[1]);
  } else {
    ops.Filter(-2, ring[1]);
    ops.Filter(-1, ring[2]);
  }

  float* w[6] = {ring[0], ring[1], ring[2], ring[3], ring[4], ring[5]};
  int64_t previous = -1;
  for (int32_t j = 0; j < a.dstHeight; ++j) {
    const int64_t y = centreOf(j);
    if (y > previous) {
      if (a.singleRowAdvance == 0) {
        // The k oldest buffers take rows y + 3, y + 2, ... (refiltered, not
        // copied, where they clamp to the bottom row); they join the window
        // newest-last in reverse order of refilling.
        const int k = y - previous >= 6 ? 6 : static_cast<int>(y - previous);
        for (int i = 0; i < k; ++i) ops.Filter(clampRow(y + 3 - i), w[i]);
        float* next[6];
        int n = 0;
        for (int i = k; i < 6; ++i) next[n++] = w[i];
        for (int i = k - 1; i >= 0; --i) next[n++] = w[i];
        for (int i = 0; i < 6; ++i) w[i] = next[i];
      } else {
        // One new row per advance: filtered, or below the bottom a copy of
        // the newest buffer, which then holds the bottom row.
        if (y + 3 <= bottom)
          ops.Filter(clampRow(y + 3), w[0]);
        else
          ops.Copy(w[5], w[0]);
        float* oldest = w[0];
        for (int i = 0; i < 5; ++i) w[i] = w[i + 1];
        w[5] = oldest;
      }
      previous = y;
    }
    ops.Vertical(j, w);
  }
}

}  // namespace
}  // namespace resample
