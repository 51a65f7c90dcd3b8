// The ring of six filtered rows: which rows are filtered into which buffer,
// which buffers are copied, and the window each destination row is weighed
// from. Recorded through the same ring logic the kernels run.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "resample/lanczos/lanczos_ring.h"

namespace {

using resample::LanczosRingParams;
using resample::RunLanczosRing;

// Records every call; each buffer remembers the source row it holds.
struct Recorder {
  float bufs[6][1] = {};
  int holds[6] = {99, 99, 99, 99, 99, 99};
  std::vector<std::string> log;                // work, in order
  std::vector<std::vector<std::string>> work;  // work per destination row
  std::vector<std::vector<int>> windowRows;
  std::vector<std::vector<std::string>> windowBufs;
  int filters = 0, copies = 0;

  int Index(const float* b) const { return int(b - &bufs[0][0]); }
  std::string Name(const float* b) const { return "ring" + std::to_string(Index(b)); }

  void Filter(int32_t row, float* buf) {
    holds[Index(buf)] = row;
    log.push_back("filter " + std::to_string(row) + " into " + Name(buf));
    ++filters;
  }
  void Copy(const float* from, float* to) {
    holds[Index(to)] = holds[Index(from)];
    log.push_back("copy " + Name(from) + " into " + Name(to));
    ++copies;
  }
  void Vertical(int32_t j, float* const w[6]) {
    EXPECT_EQ(j, int32_t(windowRows.size()));
    std::vector<int> rows;
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
      rows.push_back(holds[Index(w[i])]);
      names.push_back(Name(w[i]));
    }
    windowRows.push_back(rows);
    windowBufs.push_back(names);
    work.push_back(log);
    log.clear();
  }
};

struct RingRun {
  Recorder rec;
  explicit RingRun(std::vector<int> centres, int roiY, int height, int single, int step = 7) {
    std::vector<int32_t> offsets;
    for (int c : centres) offsets.push_back(c * step);
    LanczosRingParams p{offsets.data(), step, int32_t(centres.size()), roiY, height, single, {}};
    for (int i = 0; i < 6; ++i) p.ring[i] = rec.bufs[i];
    RunLanczosRing(p, rec);
  }
};

using Strings = std::vector<std::string>;
using Rows = std::vector<int>;

TEST(LanczosRing, GeneralPathWorkedExample) {
  RingRun r({0, 0, 1, 3, 3, 7, 11, 11}, /*roiY=*/1, /*height=*/12, /*single=*/0);
  const std::vector<Strings> work = {
      {"filter 0 into ring3", "filter 1 into ring4", "filter 2 into ring5", "filter -1 into ring2",
       "copy ring2 into ring1", "filter 3 into ring0"},
      {},
      {"filter 4 into ring1"},
      {"filter 6 into ring2", "filter 5 into ring3"},
      {},
      {"filter 10 into ring4", "filter 9 into ring5", "filter 8 into ring0", "filter 7 into ring1"},
      {"filter 11 into ring3", "filter 11 into ring2", "filter 11 into ring1",
       "filter 11 into ring0"},
      {},
  };
  const std::vector<Rows> rows = {
      {-1, -1, 0, 1, 2, 3}, {-1, -1, 0, 1, 2, 3}, {-1, 0, 1, 2, 3, 4},     {1, 2, 3, 4, 5, 6},
      {1, 2, 3, 4, 5, 6},   {5, 6, 7, 8, 9, 10},  {9, 10, 11, 11, 11, 11}, {9, 10, 11, 11, 11, 11}};
  const std::vector<Strings> bufs = {
      {"ring1", "ring2", "ring3", "ring4", "ring5", "ring0"},
      {"ring1", "ring2", "ring3", "ring4", "ring5", "ring0"},
      {"ring2", "ring3", "ring4", "ring5", "ring0", "ring1"},
      {"ring4", "ring5", "ring0", "ring1", "ring3", "ring2"},
      {"ring4", "ring5", "ring0", "ring1", "ring3", "ring2"},
      {"ring3", "ring2", "ring1", "ring0", "ring5", "ring4"},
      {"ring5", "ring4", "ring0", "ring1", "ring2", "ring3"},
      {"ring5", "ring4", "ring0", "ring1", "ring2", "ring3"},
  };
  EXPECT_EQ(r.rec.work, work);
  EXPECT_EQ(r.rec.windowRows, rows);
  EXPECT_EQ(r.rec.windowBufs, bufs);
}

const Strings kBottomFill = {"filter 0 into ring3",   "filter 1 into ring4",
                             "filter 2 into ring5",   "copy ring3 into ring1",
                             "copy ring3 into ring2", "filter 3 into ring0"};

TEST(LanczosRing, BottomEdgeSingleAdvance) {
  RingRun r({0, 1, 2, 3, 3}, 0, 4, 1);
  const std::vector<Strings> work = {kBottomFill,
                                     {"copy ring0 into ring1"},
                                     {"copy ring1 into ring2"},
                                     {"copy ring2 into ring3"},
                                     {}};
  const std::vector<Rows> rows = {{0, 0, 0, 1, 2, 3},
                                  {0, 0, 1, 2, 3, 3},
                                  {0, 1, 2, 3, 3, 3},
                                  {1, 2, 3, 3, 3, 3},
                                  {1, 2, 3, 3, 3, 3}};
  EXPECT_EQ(r.rec.work, work);
  EXPECT_EQ(r.rec.windowRows, rows);
}

TEST(LanczosRing, BottomEdgeGeneralPathRefilters) {
  RingRun r({0, 2, 3}, 0, 4, 0);
  const std::vector<Strings> work = {
      kBottomFill, {"filter 3 into ring1", "filter 3 into ring2"}, {"filter 3 into ring3"}};
  const std::vector<Rows> rows = {{0, 0, 0, 1, 2, 3}, {0, 1, 2, 3, 3, 3}, {1, 2, 3, 3, 3, 3}};
  EXPECT_EQ(r.rec.work, work);
  EXPECT_EQ(r.rec.windowRows, rows);
}

TEST(LanczosRing, FirstWindowAtTheTop) {
  // roiY 0: rows -2 and -1 are copies of row 0; 1: row -1 filtered, -2 a
  // copy of it; 2 or more: both filtered from the image.
  EXPECT_EQ(RingRun({0}, 0, 10, 0).rec.windowRows[0], (Rows{0, 0, 0, 1, 2, 3}));
  EXPECT_EQ(RingRun({0}, 1, 10, 0).rec.windowRows[0], (Rows{-1, -1, 0, 1, 2, 3}));
  const RingRun deep({0}, 5, 10, 0);
  EXPECT_EQ(deep.rec.windowRows[0], (Rows{-2, -1, 0, 1, 2, 3}));
  EXPECT_EQ(deep.rec.copies, 0);
}

TEST(LanczosRing, OneOrTwoRowsToTheBottom) {
  // One row (and none above): every window position holds row 0. The general
  // path filters it twice and copies it four times, the single-advance path
  // filters it once and copies it five times.
  for (int single : {0, 1}) {
    const RingRun r({0, 0, 0}, 0, 1, single);
    for (const auto& rows : r.rec.windowRows) EXPECT_EQ(rows, (Rows{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(r.rec.filters, single ? 1 : 2);
    EXPECT_EQ(r.rec.copies, single ? 5 : 4);
  }
  // Two rows: positions for rows 2 and 3 hold row 1.
  for (int single : {0, 1}) {
    const RingRun r({0, 1}, 0, 2, single);
    EXPECT_EQ(r.rec.windowRows[0], (Rows{0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(r.rec.windowRows[1], (Rows{0, 0, 1, 1, 1, 1}));
  }
}

// Advances of 1..5 rows filter that many rows, 6 or more exactly six; the
// single-advance path filters or copies one row per advance.
TEST(LanczosRing, WorkPerAdvance) {
  for (int k = 1; k <= 9; ++k) {
    const RingRun r({0, k}, 0, 40, 0);
    EXPECT_EQ(r.rec.work[1].size(), size_t(k < 6 ? k : 6)) << k;
    for (const auto& entry : r.rec.work[1]) EXPECT_EQ(entry.rfind("filter", 0), 0u);
  }
  const RingRun single({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 8, 1);
  for (size_t j = 1; j < single.rec.work.size(); ++j) EXPECT_EQ(single.rec.work[j].size(), 1u);
}

// Every window holds rows y - 2 .. y + 3 clamped to the image, for any
// non-decreasing centres on the general path and for advances of 0 or 1 on
// the single-advance path; a negative step gives the same windows.
TEST(LanczosRing, WindowsAreTheClampedNeighbourRows) {
  std::mt19937 rng(31);
  for (int trial = 0; trial < 300; ++trial) {
    const int height = 1 + int(rng() % 20);
    const int roiY = int(rng() % 4);
    const int single = int(rng() % 2);
    std::vector<int> centres = {0};
    const int n = 1 + int(rng() % 30);
    for (int j = 1; j < n; ++j) {
      const int advance = single ? int(rng() % 2) : int(rng() % 9);
      centres.push_back(std::min(centres.back() + advance, height - 1));
    }
    for (int step : {13, -13}) {
      const RingRun r(centres, roiY, height, single, step);
      ASSERT_EQ(r.rec.windowRows.size(), centres.size());
      for (size_t j = 0; j < centres.size(); ++j) {
        Rows expected;
        for (int k = -2; k <= 3; ++k)
          expected.push_back(std::clamp(centres[j] + k, -roiY, height - 1));
        ASSERT_EQ(r.rec.windowRows[j], expected) << "trial " << trial << " row " << j;
      }
    }
  }
}

// A step of 0 makes every row the same row; the ring still hands six valid
// buffers to every destination row and reads only rows of the image.
TEST(LanczosRing, ZeroStep) {
  const RingRun r({0, 0, 0, 0}, 0, 5, 0, 0);
  for (const auto& rows : r.rec.windowRows)
    for (int row : rows) EXPECT_TRUE(row >= 0 && row <= 4);
}

// ---------------------------------------------------------------------------
// Kernels that filter several rows per call get the rows in groups of up to
// four distinct buffers; every window is what the one-row path gives.

struct GroupRecorder : Recorder {
  std::vector<int> groups;  // rows per FilterRows call, in order
  void FilterRows(const int32_t* rows, float* const* bufs, int n) {
    groups.push_back(n);
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < i; ++k) EXPECT_NE(bufs[i], bufs[k]) << "one buffer twice in a group";
    for (int i = 0; i < n; ++i) Filter(rows[i], bufs[i]);
  }
};
static_assert(resample::FiltersRowGroups<GroupRecorder>);
static_assert(!resample::FiltersRowGroups<Recorder>);

struct GroupRun {
  GroupRecorder rec;
  GroupRun(std::vector<int> centres, int roiY, int height, int single, int step = 7) {
    std::vector<int32_t> offsets;
    for (int c : centres) offsets.push_back(c * step);
    LanczosRingParams p{offsets.data(), step, int32_t(centres.size()), roiY, height, single, {}};
    for (int i = 0; i < 6; ++i) p.ring[i] = rec.bufs[i];
    RunLanczosRing(p, rec);
  }
};

TEST(LanczosRing, GroupedRowsGiveTheSameWindows) {
  std::mt19937 rng(47);
  for (int trial = 0; trial < 300; ++trial) {
    const int height = 1 + int(rng() % 30);
    const int roiY = int(rng() % 4);
    const int single = int(rng() % 2);
    std::vector<int> centres = {0};
    const int n = 1 + int(rng() % 30);
    for (int j = 1; j < n; ++j) {
      const int advance = single ? int(rng() % 2) : int(rng() % 9);
      centres.push_back(std::min(centres.back() + advance, height - 1));
    }
    const RingRun one(centres, roiY, height, single);
    const GroupRun grouped(centres, roiY, height, single);
    ASSERT_EQ(grouped.rec.windowRows, one.rec.windowRows) << "trial " << trial;
    EXPECT_EQ(grouped.rec.filters, one.rec.filters);
    EXPECT_EQ(grouped.rec.copies, one.rec.copies);
    for (int g : grouped.rec.groups) EXPECT_TRUE(g >= 1 && g <= 4) << g;
  }
}

// A halving reduction filters two new rows for each destination row: they
// go to the pass together. The six rows of the first destination row (the
// initial fill's five and row 3) come as four and two.
TEST(LanczosRing, HalvingHandsOverPairs) {
  std::vector<int> centres;
  for (int j = 0; j < 10; ++j) centres.push_back(2 * j);
  const GroupRun r(centres, 5, 40, 0);
  ASSERT_EQ(r.rec.groups.size(), 11u);
  EXPECT_EQ(r.rec.groups[0], 4);
  EXPECT_EQ(r.rec.groups[1], 2);
  for (size_t g = 2; g < r.rec.groups.size(); ++g) EXPECT_EQ(r.rec.groups[g], 2) << g;
}

}  // namespace
