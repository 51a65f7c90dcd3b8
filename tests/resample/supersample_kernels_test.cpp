// The area-averaging kernels and their row accumulators, called directly at
// every level: the worked examples of the frame (bands, carried parts, the
// first and later pixels), each element type and layout, the order of the
// float sums by level, and the row accumulators' blocks. Sources end on a
// guard page where a read past the band would fail.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "supersample_models.h"
#include "support/test_support.h"

using namespace rstest;

namespace {

// rows x rowElems elements of T whose last element is the last byte before
// a guard page.
template <typename T>
struct Guarded {
  std::unique_ptr<vtest::GuardedBuffer> mem;
  int32_t rowElems;
  Guarded(int rows, int32_t elemsPerRow, const std::vector<T>& values)
      : mem(std::make_unique<vtest::GuardedBuffer>(size_t(rows) * elemsPerRow * sizeof(T))),
        rowElems(elemsPerRow) {
    std::memcpy(mem->data(), values.data(), mem->size());
  }
  const T* data() const { return reinterpret_cast<const T*>(mem->data()); }
  int32_t step() const { return rowElems * int32_t(sizeof(T)); }
};

constexpr float kTiny = 1.0f / 16777216.0f;  // 2^-24

TEST(SuperSampleKernels, WholeCaseRoundsTheMeanHalfUp) {
  // 2 x 2 bands of one channel summing to 2, 1 and 5 (three-channel pixels,
  // the other channels 0), areaNorm 0.25.
  // Three destination pixels; channel 0 of their 2 x 2 bands sums to 2, 1
  // and 5.
  const uint8_t rows[2][18] = {{2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 3, 0, 0},
                               {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}};
  std::vector<uint8_t> img(rows[0], rows[0] + 18);
  img.insert(img.end(), rows[1], rows[1] + 18);
  Guarded<uint8_t> g(2, 18, img);
  for (const auto& l : SsLevels()) {
    uint8_t dst[9];
    std::memset(dst, 0x77, sizeof dst);
    ASSERT_EQ(l.u8c3(g.data(), dst, g.step(), 9, 6, 3, 1, 2.0, 2.0, 0.25, 3, SS_CASE_WHOLE, 2),
              RESAMPLE_OK);
    EXPECT_EQ(dst[0], 1) << "sum 2, level " << l.level;
    EXPECT_EQ(dst[3], 0) << "sum 1, level " << l.level;
    EXPECT_EQ(dst[6], 1) << "sum 5, level " << l.level;
    EXPECT_EQ(dst[1], 0);
  }
}

// The weight each source row takes in each band, found one row at a time
// through the one-channel float kernel (areaNorm 1). Only `allocated` rows
// exist; the kernel is told there are `height`, so a read of a row past the
// bands' reach fails on the guard page.
std::vector<std::vector<float>> RowWeights(const SsLevel& l, double yScale, int dstHeight,
                                           int allocated, int height) {
  std::vector<std::vector<float>> w(size_t(dstHeight), std::vector<float>(size_t(allocated), 0.0f));
  for (int r = 0; r < allocated; ++r) {
    std::vector<float> col(size_t(allocated), 0.0f);
    col[size_t(r)] = 1.0f;
    Guarded<float> g(allocated, 1, col);
    std::vector<float> dst(size_t(dstHeight), -1.0f);
    EXPECT_EQ(l.f32c1(g.data(), dst.data(), 4, 4, 1, 1, dstHeight, 1.0, yScale, 1.0,
                      SS_CASE_FRAC_Y, height),
              RESAMPLE_OK);
    for (int i = 0; i < dstHeight; ++i) w[size_t(i)][size_t(r)] = dst[size_t(i)];
  }
  return w;
}

TEST(SuperSampleKernels, BandsCarryTheSharedRow) {
  for (const auto& l : SsLevels()) {
    // yScale 1.5 over 3 rows: row 1 is shared half and half.
    auto w = RowWeights(l, 1.5, 2, 3, 4);
    EXPECT_EQ(w[0], (std::vector<float>{1, 0.5f, 0}));
    EXPECT_EQ(w[1], (std::vector<float>{0, 0.5f, 1}));
    // yScale 2.25: the last remainder is 0, row 9 is never read.
    w = RowWeights(l, 2.25, 4, 9, 10);
    EXPECT_EQ(w[0], (std::vector<float>{1, 1, 0.25f, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(w[1], (std::vector<float>{0, 0, 0.75f, 1, 0.5f, 0, 0, 0, 0}));
    EXPECT_EQ(w[2], (std::vector<float>{0, 0, 0, 0, 0.5f, 1, 0.75f, 0, 0}));
    EXPECT_EQ(w[3], (std::vector<float>{0, 0, 0, 0, 0, 0, 0.25f, 1, 1}));
    // yScale 2.5 + 2e-8: the last remainder (about 4e-8) is dropped, so
    // row 5 (on the guard page) is not read.
    w = RowWeights(l, 2.5 + 2e-8, 2, 5, 6);
    EXPECT_EQ(w[0][2], float(0.5 + 2e-8));
    EXPECT_EQ(w[1][4], 1.0f);
  }
}

TEST(SuperSampleKernels, FractionalColumnsWorkedExample) {
  // xScale 2.5 over 5 pixels: pixel 0 is columns 0, 1 and half of 2; pixel
  // 1 half of 2, then 3 and 4, and no end column. Column 5 does not exist.
  const std::vector<uint8_t> row = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150};
  Guarded<uint8_t> g(1, 15, row);
  for (const auto& l : SsLevels()) {
    uint8_t dst[6] = {};
    ASSERT_EQ(l.u8c3(g.data(), dst, g.step(), 6, 5, 2, 1, 2.5, 1.0, 0.4, 3, SS_CASE_FRAC_X, 1),
              RESAMPLE_OK);
    for (int c = 0; c < 3; ++c) {
      const double a = row[size_t(c)], b = row[size_t(3 + c)], m = row[size_t(6 + c)],
                   d = row[size_t(9 + c)], e = row[size_t(12 + c)];
      EXPECT_EQ(dst[c], int((a + b + 0.5 * m) * 0.4 + 0.5)) << "level " << l.level;
      EXPECT_EQ(dst[3 + c], int((0.5 * m + d + e) * 0.4 + 0.5)) << "level " << l.level;
    }
    // Two source pixels only: the first pixel is columns 0 and 1.
    Guarded<uint8_t> two(1, 6, std::vector<uint8_t>(row.begin(), row.begin() + 6));
    ASSERT_EQ(l.u8c3(two.data(), dst, 6, 6, 2, 1, 1, 2.5, 1.0, 0.4, 3, SS_CASE_FRAC_X, 1),
              RESAMPLE_OK);
    EXPECT_EQ(dst[0], int((10 + 40) * 0.4 + 0.5));
  }
}

TEST(SuperSampleKernels, OneChannelGroupsAndFourChannels) {
  std::vector<uint8_t> ramp(10);
  for (int i = 0; i < 10; ++i) ramp[size_t(i)] = uint8_t(i);
  Guarded<uint8_t> g(1, 10, ramp);
  // Channel 3 is averaged like the others: sums 1020, 0, 40 and 3.
  const std::vector<uint8_t> four = {255, 0, 10, 1, 255, 0, 10, 1, 255, 0, 10, 1, 255, 0, 10, 0};
  Guarded<uint8_t> g4(2, 8, four);
  // Case 3 at halves: every weight and sum is exact.
  std::vector<uint8_t> alpha(10 * 4 * 3);
  for (size_t i = 3; i < alpha.size(); i += 4) alpha[i] = 255;
  Guarded<uint8_t> ga(3, 40, alpha);
  for (const auto& l : SsLevels()) {
    uint8_t dst[4] = {9, 9, 9, 9};
    ASSERT_EQ(l.u8c1(g.data(), dst, 10, 4, 10, 3, 1, 3.0, 1.0, 1.0 / 3, SS_CASE_WHOLE, 1),
              RESAMPLE_OK);
    EXPECT_EQ(dst[0], 1);
    EXPECT_EQ(dst[1], 4);
    EXPECT_EQ(dst[2], 7);
    EXPECT_EQ(dst[3], 9);
    ASSERT_EQ(l.u8c4(g4.data(), dst, g4.step(), 4, 2, 1, 1, 2.0, 2.0, 0.25, SS_CASE_WHOLE, 2),
              RESAMPLE_OK);
    EXPECT_EQ(std::vector<int>(dst, dst + 4), (std::vector<int>{255, 0, 10, 1}))
        << "level " << l.level;
    uint8_t out[2][16];
    ASSERT_EQ(l.u8c4(ga.data(), out[0], ga.step(), 16, 10, 4, 2, 2.5, 1.5, 1 / 3.75,
                     SS_CASE_FRAC_XY, 3),
              RESAMPLE_OK);
    for (int i = 0; i < 2; ++i)
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(std::vector<int>(out[i] + 4 * k, out[i] + 4 * k + 4),
                  (std::vector<int>{0, 0, 0, 255}))
            << "level " << l.level;
  }
}

TEST(SuperSampleKernels, SixteenBitRoundingAndRange) {
  struct Pair {
    uint16_t a, b, want;
  };
  const Pair pairs[] = {{0, 1, 1}, {1, 2, 2}, {65534, 65535, 65535}, {65535, 65535, 65535}};
  std::vector<uint16_t> full(65537, 65535);
  Guarded<uint16_t> wide(1, 65537, full);
  for (const auto& l : SsLevels()) {
    for (const Pair& p : pairs) {
      Guarded<uint16_t> g(1, 2, {p.a, p.b});
      uint16_t d = 0;
      ASSERT_EQ(l.u16c1(g.data(), &d, 4, 2, 2, 1, 1, 2.0, 1.0, 0.5, SS_CASE_WHOLE, 1),
                RESAMPLE_OK);
      EXPECT_EQ(d, p.want) << p.a << "+" << p.b << " level " << l.level;
      uint16_t d4[4] = {};
      Guarded<uint16_t> g4(1, 8, {p.a, p.a, p.a, p.a, p.b, p.b, p.b, p.b});
      ASSERT_EQ(l.u16c4(g4.data(), d4, 16, 8, 2, 1, 1, 2.0, 1.0, 0.5, SS_CASE_WHOLE, 1),
                RESAMPLE_OK);
      EXPECT_EQ(d4[3], p.want);
    }
    // Zero extension: 1000 above 65000.
    Guarded<uint16_t> z(2, 3, {1000, 1000, 1000, 65000, 65000, 65000});
    uint16_t d3[3] = {};
    ASSERT_EQ(l.u16c3(z.data(), d3, 6, 6, 1, 1, 1, 1.0, 2.0, 0.5, 3, SS_CASE_WHOLE, 2),
              RESAMPLE_OK);
    EXPECT_EQ(d3[0], 33000);
    EXPECT_EQ(d3[2], 33000);
    // 65,537 full-scale columns: the sum is 2^32 - 1.
    uint16_t d = 0;
    ASSERT_EQ(l.u16c1(wide.data(), &d, 2 * 65537, 2, 65537, 1, 1, 65537.0, 1.0, 1.0 / 65537,
                      SS_CASE_WHOLE, 1),
              RESAMPLE_OK);
    EXPECT_EQ(d, 65535) << "level " << l.level;
  }
}

TEST(SuperSampleKernels, FloatColumnSumsByLevel) {
  // One channel of a four-channel pixel holds 1, 2^-24, 2^-24, 2^-24.
  const float big = 3e38f;
  struct Row {
    float v[4];
    float want[5];  // by level
  };
  const Row rows[] = {
      {{1, kTiny, kTiny, kTiny},
       {0.25f + kTiny, 0.25f, 0.25f + kTiny / 2, 0.25f + kTiny / 2, 0.25f + kTiny / 2}},
      {{big, big, -big, -big},
       {0.0f, std::numeric_limits<float>::infinity(), 0.0f, 0.0f, 0.0f}},
  };
  for (const auto& l : SsLevels()) {
    for (const Row& r : rows) {
      std::vector<float> px(16, 0.0f);
      for (int k = 0; k < 4; ++k) px[size_t(4 * k + 1)] = r.v[k];
      Guarded<float> g(1, 16, px);
      float dst[4] = {};
      ASSERT_EQ(l.f32c4(g.data(), dst, 64, 16, 4, 1, 1, 4.0, 1.0, 0.25, SS_CASE_WHOLE, 1),
                RESAMPLE_OK);
      EXPECT_EQ(dst[1], r.want[l.level]) << "level " << l.level << " first " << r.v[0];
      EXPECT_EQ(dst[0], 0.0f);
      // The same through the three-channel kernel at stride 4.
      float d3[4] = {7, 7, 7, 7};
      ASSERT_EQ(l.f32c3(g.data(), d3, 64, 16, 4, 1, 1, 4.0, 1.0, 0.25, 4, SS_CASE_WHOLE, 1),
                RESAMPLE_OK);
      EXPECT_EQ(d3[1], r.want[l.level]);
      EXPECT_EQ(d3[3], 7.0f);
    }
  }
}

TEST(SuperSampleKernels, FloatOneChannelOrderByLevel) {
  const float e26 = kTiny / 4;  // 2^-26
  struct Case {
    int32_t ssCase;
    double xScale, yScale, norm;
    std::vector<float> row0;
    int rows;
    float want[5];
  };
  const Case cases[] = {
      // Blocked at SSE2 (four lanes), plain from SSE3 (fewer than 8).
      {SS_CASE_WHOLE, 8, 1, 0.125, {1, kTiny, 0, kTiny, 0, 0, 0, 0}, 1,
       {0.125f + e26, 0.125f + e26, 0.125f, 0.125f, 0.125f}},
      // Working precision: only the plain level keeps the small terms.
      {SS_CASE_WHOLE, 4, 1, 0.25, {1, kTiny, kTiny, 0}, 1,
       {0.25f + 2 * e26, 0.25f, 0.25f, 0.25f, 0.25f}},
      // Fractional rows are never blocked.
      {SS_CASE_FRAC_Y, 8, 1.5, 0.125, {1, kTiny, 0, kTiny, 0, 0, 0, 0}, 2,
       {0.125f + e26, 0.125f, 0.125f, 0.125f, 0.125f}},
  };
  for (const auto& l : SsLevels()) {
    for (const Case& c : cases) {
      std::vector<float> img = c.row0;
      img.resize(c.row0.size() * size_t(c.rows), 0.0f);
      Guarded<float> g(c.rows, int32_t(c.row0.size()), img);
      float dst = -1;
      ASSERT_EQ(l.f32c1(g.data(), &dst, g.step(), 4, int32_t(c.row0.size()), 1, 1, c.xScale,
                        c.yScale, c.norm, c.ssCase, c.rows),
                RESAMPLE_OK);
      EXPECT_EQ(dst, c.want[l.level]) << "level " << l.level << " case " << (&c - cases);
    }
    // A weighted row: the product rounds to single first at the SSE levels.
    float dst = -1;
    const double y = 1 + 1.0 / 16 + std::ldexp(1.0, -30);
    Guarded<float> w1(2, 1, {1.0f, 1.0f / 1048576});
    ASSERT_EQ(l.f32c1(w1.data(), &dst, 4, 4, 1, 1, 1, 1.0, y, 1.0, SS_CASE_FRAC_Y, 2),
              RESAMPLE_OK);
    EXPECT_EQ(dst, l.level == 0 ? 1.0f + 2 * kTiny : 1.0f) << "level " << l.level;
  }
}

// Whole columns of the first pixel (p = 0) and of the third pixel at a
// scale of W + 0.75 (a run from an element two past a 16-byte boundary):
// 1 followed by 2^-24 in every whole column. The plain order absorbs every
// small term into the 1; the lane order sums them apart first.
TEST(SuperSampleKernels, OneChannelRunThresholds) {
  struct Run {
    int whole;  // W
    bool third; // the run of the third pixel (p = 2), else the first (p = 0)
    bool blocked[5];
  };
  const Run runs[] = {
      {3, false, {false, false, false, false, false}}, {4, false, {false, true, false, false, false}},
      {7, false, {false, true, false, false, false}},  {8, false, {false, true, true, true, true}},
      {4, true, {false, false, false, false, false}},  {6, true, {false, true, false, false, false}},
      {8, true, {false, true, false, false, false}},   {10, true, {false, true, true, true, true}},
  };
  for (const auto& l : SsLevels()) {
    for (const Run& r : runs) {
      const double scale = r.whole + (r.third ? 0.75 : 0.5);
      const int width = r.third ? 4 * r.whole + 4 : r.whole + 1;
      std::vector<float> row(size_t(width), 0.0f);
      int a = 0, lead = -1;
      if (r.third) {
        lead = 2 * r.whole + 1;  // the third pixel's shared column, weight 0.5
        a = lead + 1;
        row[size_t(lead)] = 2.0f;
      } else {
        row[0] = 1.0f;
        a = 1;
      }
      for (int j = a; j < (r.third ? lead + 1 + r.whole : r.whole); ++j) row[size_t(j)] = kTiny;
      Guarded<float> g(1, width, row);
      float dst[3] = {-1, -1, -1};
      const int dstWidth = r.third ? 3 : 1;
      ASSERT_EQ(l.f32c1(g.data(), dst, g.step(), 12, width, dstWidth, 1, scale, 1.0, 1.0,
                        SS_CASE_FRAC_X, 1),
                RESAMPLE_OK);
      const float got = dst[dstWidth - 1];
      // The plain level keeps every small term in double anyway.
      if (l.level > 0) {
        EXPECT_EQ(got != 1.0f, r.blocked[l.level])
            << "W " << r.whole << (r.third ? " third" : " first") << " level " << l.level
            << " got " << got;
      }
      // And the model of the level agrees to the bit.
      SsCall k{2, 1, 1, width, 1, dstWidth, 1, scale, 1.0, 1.0, SS_CASE_FRAC_X};
      const auto want = SsModel(k, l.level, [&](int64_t, int64_t e) { return double(row[size_t(e)]); });
      EXPECT_EQ(got, float(want.back()));
    }
  }
}

TEST(SuperSampleKernels, StatusesAndUntouchedDestination) {
  Guarded<uint8_t> g(4, 16, std::vector<uint8_t>(64, 200));
  for (const auto& l : SsLevels()) {
    uint8_t dst[32];
    std::memset(dst, 0x33, sizeof dst);
    EXPECT_EQ(l.u8c3(g.data(), dst, 16, 16, 0, 1, 1, 2, 2, 0.25, 3, SS_CASE_WHOLE, 4),
              RESAMPLE_ERR_NO_MEMORY);
    EXPECT_EQ(l.u8c1(g.data(), dst, 16, 16, 4, 1, 1, 2, 2, 0.25, 5, 4), RESAMPLE_OK);
    EXPECT_EQ(l.f32c4(reinterpret_cast<const float*>(g.data()), reinterpret_cast<float*>(dst),
                      16, 16, 2, 1, 0, 2, 2, 0.25, SS_CASE_FRAC_XY, 4),
              RESAMPLE_OK);
    for (uint8_t b : dst) ASSERT_EQ(b, 0x33);
    // A uniform image stays uniform in every case.
    for (int32_t c = 0; c < 4; ++c) {
      const double xs = c & 2 ? 1.5 : 2, ys = c & 1 ? 1.5 : 2;
      ASSERT_EQ(l.u8c1(g.data(), dst, 16, 16, 16, 8, 2, xs, ys, 1 / (xs * ys), c, 4),
                RESAMPLE_OK);
      for (int k : {0, 7, 16, 23}) EXPECT_EQ(dst[k], 200) << "case " << c << " level " << l.level;
    }
  }
}

TEST(RowAccumulators, SumsOfEveryVariant) {
  // 23 pixels (groups of blocks, single blocks and a tail for every block
  // size), 5 rows, padded rows; the last row ends on a guard page.
  constexpr int kW = 23, kRows = 5;
  for (const auto& l : SsLevels()) {
    for (int E : {1, 3, 4, 5}) {
      const int C = E == 1 ? 1 : E == 4 ? 4 : 3;
      const int stride = E == 5 ? 4 : E;  // 5 marks three channels at stride 4
      const int summed = E == 5 ? 3 : C;
      const int32_t rowElems = kW * stride + 3;
      const auto bytes = RandomBytes(size_t(kRows) * rowElems * 4, uint32_t(E + 10 * l.level));
      std::vector<uint8_t> u8(bytes.begin(), bytes.begin() + size_t(kRows) * rowElems);
      std::vector<uint16_t> u16(size_t(kRows) * rowElems);
      std::vector<float> f32(size_t(kRows) * rowElems);
      for (size_t i = 0; i < u16.size(); ++i) {
        u16[i] = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
        f32[i] = float(int(bytes[4 * i] | bytes[4 * i + 1] << 8) - 30000) / 7.0f;
      }
      Guarded<uint8_t> g8(kRows, rowElems, u8);
      Guarded<uint16_t> g16(kRows, rowElems, u16);
      Guarded<float> gf(kRows, rowElems, f32);
      alignas(16) uint32_t a8[kW * 4 + 4], a16[kW * 4 + 4];
      alignas(16) float af[kW * 4 + 4];
      for (int n : {1, 2, kRows}) {
        std::memset(a8, 0, sizeof a8);
        std::memset(a16, 0, sizeof a16);
        std::memset(af, 0, sizeof af);
        // Rows counted from the last one, so that the band ends on the guard.
        const int first = kRows - n;
        const uint8_t* s8 = g8.data() + first * rowElems;
        const uint16_t* s16 = g16.data() + first * rowElems;
        const float* sf = gf.data() + first * rowElems;
        if (C == 1) {
          l.accU8c1(s8, rowElems, kW, n, a8);
          l.accU16c1(s16, 2 * rowElems, kW, n, a16);
          l.accF32c1(sf, 4 * rowElems, kW, n, af);
        } else if (E == 4) {
          l.accU8c4(s8, rowElems, kW, n, a8);
          l.accU16c4(s16, 2 * rowElems, kW, n, a16);
          l.accF32c4(sf, 4 * rowElems, kW, n, af);
        } else {
          l.accU8c3(s8, rowElems, kW, n, a8, stride);
          l.accU16c3(s16, 2 * rowElems, kW, n, a16, stride);
          l.accF32c3(sf, 4 * rowElems, kW, n, af, stride);
        }
        for (int p = 0; p < kW + 1; ++p) {
          for (int c = 0; c < stride; ++c) {
            const size_t e = size_t(p * stride + c);
            uint32_t w8 = 0, w16 = 0;
            float wf = 0;
            double wd = 0;  // one channel at the SSE levels: past the block of 16
            if (p < kW && c < summed) {
              for (int r = first; r < kRows; ++r) {
                w8 += u8[size_t(r * rowElems) + e];
                w16 += u16[size_t(r * rowElems) + e];
                wf += f32[size_t(r * rowElems) + e];
                wd += f32[size_t(r * rowElems) + e];
              }
            }
            if (C == 1 && l.level > 0 && p >= 16) wf = float(wd);
            ASSERT_EQ(a8[e], w8) << "E " << E << " p " << p << " c " << c << " level " << l.level;
            ASSERT_EQ(a16[e], w16);
            ASSERT_EQ(af[e], wf);
          }
        }
      }
    }
    // Width 0 leaves the row as it was.
    alignas(16) uint32_t keep[4] = {5, 6, 7, 8};
    l.accU8c3(nullptr, 0, 0, 1, keep, 3);
    EXPECT_EQ(keep[0], 5u);
  }
}

TEST(RowAccumulators, FloatTrailingColumnsRoundOnce) {
  // 17 columns, rows 1, 2^-24, 2^-24: column 16 is summed apart from the
  // block of 16 at the SSE levels.
  std::vector<float> img(17 * 3);
  for (int j = 0; j < 17; ++j) {
    img[size_t(j)] = 1.0f;
    img[size_t(17 + j)] = kTiny;
    img[size_t(34 + j)] = kTiny;
  }
  Guarded<float> g(3, 17, img);
  for (const auto& l : SsLevels()) {
    alignas(16) float acc[20] = {};
    l.accF32c1(g.data(), g.step(), 17, 3, acc);
    for (int j = 0; j < 16; ++j) EXPECT_EQ(acc[j], 1.0f);
    EXPECT_EQ(acc[16], l.level == 0 ? 1.0f : 1.0f + 2 * kTiny) << "level " << l.level;
    // 16-bit full scale over 65,537 rows is 2^32 - 1.
    std::vector<uint16_t> col(65537, 65535);
    Guarded<uint16_t> tall(65537, 1, col);
    alignas(16) uint32_t s[4] = {};
    l.accU16c1(tall.data(), 2, 1, 65537, s);
    EXPECT_EQ(s[0], 4294967295u);
  }
}

}  // namespace
