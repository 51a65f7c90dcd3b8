// Which source rows the four- and six-tap kernels filter, in which order,
// and which rows each destination row is weighed from: the schedules with a
// spy, and the kernels of every level called directly on images whose rows
// name themselves.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "records_models.h"
#include "resample/core/buffers.h"
#include "resample/core/resize_schedules.h"

using namespace rrtest;

namespace {

// Six (or four) 32-byte-aligned scratch rows.
struct Scratch {
  explicit Scratch(int32_t floats) {
    for (auto& b : bufs) b = static_cast<float*>(AllocAligned(int64_t(floats + 8) * 4));
  }
  ~Scratch() {
    for (auto* b : bufs) FreeAligned(b);
  }
  Scratch(const Scratch&) = delete;
  float* bufs[6];
};

// ---- four taps ------------------------------------------------------------------

struct Tap4Spy {
  std::vector<std::vector<int32_t>> passes;  // rows filtered before each destination row
  std::vector<std::vector<int32_t>> windows;
};

Tap4Spy RunTap4Spy(const std::vector<int32_t>& baseRows, int32_t step) {
  std::vector<int32_t> offsets;
  for (int32_t b : baseRows) offsets.push_back(b * step);
  float bufs[4][1];
  std::map<const float*, int32_t> held;
  Tap4Spy spy;
  std::vector<int32_t> current;
  RunCubicSchedule(
      offsets.data(), int32_t(offsets.size()), step, bufs[0], bufs[1], bufs[2], bufs[3],
      [&](int32_t o, float* buf) {
        current.push_back(o / step);
        held[buf] = o / step;
      },
      [&](int32_t, float* const* w) {
        spy.passes.push_back(current);
        current.clear();
        spy.windows.push_back({held[w[0]], held[w[1]], held[w[2]], held[w[3]]});
      });
  return spy;
}

TEST(Tap4Schedule, PassesFollowTheBaseRows) {
  const std::vector<int32_t> bases = {5, 5, 6, 8, 8, 11, 15};
  // 4, 0, 1, 2, 0, 3, 4 passes: the fill's three and row b + 2 first, then
  // the rows that enter, the lowest first.
  const std::vector<std::vector<int32_t>> want = {
      {4, 5, 6, 7}, {}, {8}, {10, 9}, {}, {13, 12, 11}, {17, 16, 15, 14}};
  for (int32_t step : {1, 9, -9}) {
    const Tap4Spy spy = RunTap4Spy(bases, step);
    EXPECT_EQ(spy.passes, want) << "step " << step;
    for (size_t i = 0; i < bases.size(); ++i) {
      const int32_t b = bases[i];
      EXPECT_EQ(spy.windows[i], (std::vector<int32_t>{b - 1, b, b + 1, b + 2})) << i;
    }
  }
}

// The kernels themselves: a float image whose row y holds y in every
// element, the identity record across, and for each destination row a record
// that picks one tap: the result names the row that tap was weighed from.
TEST(Tap4Schedule, KernelsWeighRowsBMinusOneToBPlusTwoWithTheirOwnRecord) {
  constexpr int32_t kWidth = 6, kRows = 20;
  std::vector<float> image(size_t(kWidth) * kRows);
  for (int32_t y = 0; y < kRows; ++y)
    for (int32_t x = 0; x < kWidth; ++x) image[size_t(y) * kWidth + x] = float(y);
  const std::vector<int32_t> bases = {5, 5, 6, 8, 8, 11, 15};
  const int32_t h = int32_t(bases.size());
  const int32_t cols[2] = {1, 3};
  for (int level : RunnableLevels()) {
    const Tap4Kernel kernel =
        (level == 0   ? gResizeKernelTable_L0
         : level == 1 ? gResizeKernelTable_L1
         : level == 2 ? gResizeKernelTable_L2
         : level == 3 ? gResizeKernelTable_L3
                      : gResizeKernelTable_L4)[KERNEL_SLOT_4TAP + 4 + RESAMPLE_ELEM_F32]
            .tap4;
    for (bool bottomUp : {false, true}) {
      // Bottom-up: the rows stored last to first, the step negative.
      std::vector<float> stored(image.size());
      for (int32_t y = 0; y < kRows; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
          stored[size_t(bottomUp ? kRows - 1 - y : y) * kWidth + x] = float(y);
      const float* origin = bottomUp ? stored.data() + size_t(kRows - 1) * kWidth : stored.data();
      const int32_t step = bottomUp ? -kWidth : kWidth;
      std::vector<int32_t> offsets;
      for (int32_t b : bases) offsets.push_back(b * step);
      alignas(16) Tap4Weights colRec[2] = {{0, 1, 0, 0}, {0, 1, 0, 0}};
      for (int tap = 0; tap < 4; ++tap) {
        std::vector<Tap4Weights> rowRec(size_t(h), Tap4Pick(tap));
        Scratch s(8);
        std::vector<float> out(size_t(h) * 2, -1);
        kernel(origin, out.data(), step, 2, 2, h, offsets.data(), cols, rowRec.data(), colRec,
               s.bufs[0], s.bufs[1], s.bufs[2], s.bufs[3], 0, 0);
        for (int32_t i = 0; i < h; ++i) {
          EXPECT_EQ(out[size_t(i) * 2], float(bases[i] - 1 + tap))
              << "level " << level << " tap " << tap << " row " << i;
          EXPECT_EQ(out[size_t(i) * 2 + 1], out[size_t(i) * 2]);
        }
      }
    }
  }
}

// ---- six taps ---------------------------------------------------------------------

struct Tap6Spy {
  std::vector<int32_t> priming;
  std::vector<std::vector<int32_t>> passes;   // offsets filtered for each destination row
  std::vector<std::vector<int32_t>> weighed;  // offsets of the window, taps -2 .. +3
};

Tap6Spy RunTap6Spy(const std::vector<int32_t>& offsets, int32_t step) {
  float storage[6][1];
  float* const bufs[6] = {storage[0], storage[1], storage[2], storage[3], storage[4], storage[5]};
  std::map<const float*, int32_t> held;
  Tap6Spy spy;
  std::vector<int32_t> current;
  RunTap6Schedule(
      offsets.data(), int32_t(offsets.size()), step, bufs,
      [&](int32_t o, float* buf) {
        // The first five are the priming.
        (spy.priming.size() < 5 ? spy.priming : current).push_back(o);
        held[buf] = o;
      },
      [&](int32_t, float* const* w) {
        spy.passes.push_back(current);
        current.clear();
        std::vector<int32_t> rows;
        for (int k = 0; k < 6; ++k) rows.push_back(held[w[k]]);
        spy.weighed.push_back(rows);
      });
  return spy;
}

std::vector<int32_t> Span(int32_t from, int32_t step) {
  std::vector<int32_t> v;
  for (int k = 0; k < 6; ++k) v.push_back(from + k * step);
  return v;
}

TEST(Tap6Schedule, FiltersAndWeighsTheRowsOfEachDestinationRow) {
  {
    const Tap6Spy spy = RunTap6Spy({1500, 1800, 1800, 3000}, 300);
    EXPECT_EQ(spy.priming, (std::vector<int32_t>{900, 1200, 1500, 1800, 2100}));
    const std::vector<std::vector<int32_t>> passes = {
        {2400}, {2700}, {}, {3900, 3600, 3300, 3000}};
    EXPECT_EQ(spy.passes, passes);
    const std::vector<std::vector<int32_t>> weighed = {
        Span(900, 300), Span(1200, 300), Span(1200, 300), Span(2400, 300)};
    EXPECT_EQ(spy.weighed, weighed);
  }
  {
    const Tap6Spy spy = RunTap6Spy({3000, 2700, 2700, 1500}, -300);
    EXPECT_EQ(spy.priming, (std::vector<int32_t>{3600, 3300, 3000, 2700, 2400}));
    const std::vector<std::vector<int32_t>> passes = {{2100}, {1800}, {}, {600, 900, 1200, 1500}};
    EXPECT_EQ(spy.passes, passes);
    const std::vector<std::vector<int32_t>> weighed = {
        Span(3600, -300), Span(3300, -300), Span(3300, -300), Span(2100, -300)};
    EXPECT_EQ(spy.weighed, weighed);
  }
  {
    // A jump of ten steps refilters six rows, newest first, and weighs them.
    const Tap6Spy spy = RunTap6Spy({0, 100}, 10);
    EXPECT_EQ(spy.passes[1], (std::vector<int32_t>{130, 120, 110, 100, 90, 80}));
    EXPECT_EQ(spy.weighed[1], Span(80, 10));
  }
  {
    // Advances of one, three and six or more steps.
    const Tap6Spy spy = RunTap6Spy({0, 10, 40, 100, 300}, 10);
    std::vector<size_t> counts;
    for (const auto& p : spy.passes) counts.push_back(p.size());
    EXPECT_EQ(counts, (std::vector<size_t>{1, 1, 3, 6, 6}));
    for (size_t i = 0; i < spy.weighed.size(); ++i)
      EXPECT_EQ(spy.weighed[i], Span(std::vector<int32_t>{0, 10, 40, 100, 300}[i] - 20, 10));
  }
  {
    // A step of 0: every row is the same; the first destination row
    // refilters all six, later ones nothing.
    const Tap6Spy spy = RunTap6Spy({0, 0, 0}, 0);
    EXPECT_EQ(spy.priming.size(), 5u);
    EXPECT_EQ(spy.passes[0].size(), 6u);
    EXPECT_TRUE(spy.passes[1].empty());
    EXPECT_TRUE(spy.passes[2].empty());
  }
  // No destination row: only the priming.
  const int32_t one[1] = {50};
  int filtered = 0, weighed = 0;
  float storage[6][1];
  float* const bufs[6] = {storage[0], storage[1], storage[2], storage[3], storage[4], storage[5]};
  RunTap6Schedule(one, 0, 10, bufs, [&](int32_t, float*) { ++filtered; },
                  [&](int32_t, float* const*) { ++weighed; });
  EXPECT_EQ(filtered, 5);
  EXPECT_EQ(weighed, 0);
}

// The kernels called directly: an offset that goes back (50, 60, 50, 70,
// step 10) filters nothing and is weighed from the rows held for the row
// before; the next row counts its advance from 60 and filters only 100. Rows
// of the float image hold their own offset / 10; each destination row's
// record picks one tap.
TEST(Tap6Schedule, KernelsWeighHeldRowsForAnOffsetThatGoesBack) {
  constexpr int32_t kWidth = 10, kRows = 14;
  std::vector<float> image(size_t(kWidth) * kRows);
  for (int32_t y = 0; y < kRows; ++y)
    for (int32_t x = 0; x < kWidth; ++x) image[size_t(y) * kWidth + x] = float(y);
  const int32_t offsets[4] = {50, 60, 50, 70};
  // Rows weighed, taps -2 .. +3, for each destination row.
  const int32_t first[4] = {3, 4, 4, 5};
  const int32_t cols[3] = {2, 4, 6};
  for (int level : RunnableLevels()) {
    const ResizeKernelEntry* table = level == 0   ? gResizeKernelTable_L0
                                     : level == 1 ? gResizeKernelTable_L1
                                     : level == 2 ? gResizeKernelTable_L2
                                     : level == 3 ? gResizeKernelTable_L3
                                                  : gResizeKernelTable_L4;
    const Tap6Kernel kernel = table[KERNEL_SLOT_6TAP + 4 + RESAMPLE_ELEM_F32].tap6;
    alignas(16) Tap6Weights colRec[3];
    for (auto& r : colRec) r = Tap6Weights{{0, 0, 1, 0, 0, 0}};
    for (int tap = 0; tap < 6; ++tap) {
      Tap6Weights rowRec[4];
      for (auto& r : rowRec) {
        r = Tap6Weights{{0, 0, 0, 0, 0, 0}};
        r.w[tap] = 1;
      }
      Scratch s(8);
      float out[4][3];
      kernel(image.data(), out, kWidth, 3, 3, 4, offsets, cols, rowRec, colRec, s.bufs[0],
             s.bufs[1], s.bufs[2], s.bufs[3], s.bufs[4], s.bufs[5], 0, 0);
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
          EXPECT_EQ(out[i][j], float(first[i] + tap))
              << "level " << level << " tap " << tap << " row " << i;
    }
  }
}

}  // namespace
