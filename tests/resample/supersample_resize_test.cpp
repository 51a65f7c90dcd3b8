// Area averaging end to end: the route from ResizeImage, ResizeU8Ch3 and
// ResizeU8Ch4 to the super-sampling driver, the driver's sizes, cases and
// refusals, the faults it must not have (reads below the region, a shared
// row counted twice, wrapped or truncated sums, planes run after a failure),
// and random resizes of every element type and layout at every level, each
// held to the scalar model of its level and to the exact area average.
// Sources end on a guard page, so a read past the image fails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "supersample_models.h"
#include "support/test_support.h"

using namespace rstest;

namespace {

// Bytes per element: 1 for U8, 4 for F32, and 2 for every other element code.
int ElemSize(int elem) { return elem == RESAMPLE_ELEM_U8 ? 1 : elem == RESAMPLE_ELEM_F32 ? 4 : 2; }

// Reads one element at p as a double; memcpy lets p sit at any byte offset, such as inside a
// destination row padded by one element. Codes other than U8 and U16 are read as float.
double ReadElem(const uint8_t* p, int elem) {
  if (elem == RESAMPLE_ELEM_U8) return *p;
  if (elem == RESAMPLE_ELEM_U16) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

// The three entry points with RESIZE_SUPERSAMPLE at each level: factors of 1 reproduce the source,
// and each refusal returns its status without writing a destination byte, as the final loop over
// dst checks.
TEST(SuperSampleRoute, EntriesSendShrinksHere) {
  std::vector<uint8_t> src(8 * 8 * 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 37);
  for (const auto& l : SsLevels()) {
    // Each pass selects one level through gCpuLevel before calling the entries.
    gCpuLevel.store(l.level);
    std::vector<uint8_t> dst(8 * 8 * 3, 0x55);
    // Factors 1: every pixel is its own band, the image is copied.
    ASSERT_EQ(ResizeU8Ch3(src.data(), {8, 8}, 24, {0, 0, 8, 8}, dst.data(), 24, {8, 8}, 1.0, 1.0,
                          RESIZE_SUPERSAMPLE),
              RESAMPLE_OK);
    // dst holds 8 rows of 24 bytes, the same span as the first 192 bytes of src read at step 24,
    // so the comparison runs over dst's length only.
    EXPECT_TRUE(std::equal(dst.begin(), dst.end(), src.begin())) << "level " << l.level;
    std::vector<uint8_t> four(8 * 8 * 4, 0x55);
    ASSERT_EQ(ResizeU8Ch4(src.data(), {8, 8}, 32, {0, 0, 8, 8}, four.data(), 32, {8, 8}, 1.0, 1.0,
                          RESIZE_SUPERSAMPLE),
              RESAMPLE_OK);
    EXPECT_EQ(four, src);
    // Refilled so the check at the end sees only what the refused calls did.
    std::memset(dst.data(), 0x55, dst.size());
    EXPECT_EQ(ResizeU8Ch3(src.data(), {8, 8}, 24, {0, 0, 8, 8}, dst.data(), 24, {8, 8}, 0.5, 0.0,
                          RESIZE_SUPERSAMPLE),
              RESAMPLE_ERR_FACTOR);
    // A factor above 1 gets RESAMPLE_ERR_INTERPOLATION on this route, while zero and NaN factors
    // get RESAMPLE_ERR_FACTOR.
    EXPECT_EQ(ResizeU8Ch3(src.data(), {8, 8}, 24, {0, 0, 8, 8}, dst.data(), 24, {8, 8}, 1.5, 0.5,
                          RESIZE_SUPERSAMPLE),
              RESAMPLE_ERR_INTERPOLATION);
    EXPECT_EQ(ResizeU8Ch3(src.data(), {8, 8}, 24, {0, 0, 8, 8}, dst.data(), 24, {8, 8}, NAN, 0.5,
                          RESIZE_SUPERSAMPLE),
              RESAMPLE_ERR_FACTOR);
    // 16-bit signed data has no area-averaging kernels; the code is refused
    // after the factors.
    EXPECT_EQ(ResizeImage(src.data(), {8, 8}, 24, {0, 0, 8, 8}, dst.data(), 24, {8, 8}, 0.5, 0.5,
                          RESIZE_SUPERSAMPLE, RESAMPLE_ELEM_S16, RESAMPLE_LAYOUT_3CH, 3, 0),
              RESAMPLE_ERR_SIZE);
    // With a bad factor the signed 16-bit code gets RESAMPLE_ERR_FACTOR, so factors are checked
    // before the element type.
    EXPECT_EQ(ResizeImage(src.data(), {8, 8}, 24, {0, 0, 8, 8}, dst.data(), 24, {8, 8}, 0.5, -1,
                          RESIZE_SUPERSAMPLE, RESAMPLE_ELEM_S16, RESAMPLE_LAYOUT_3CH, 3, 0),
              RESAMPLE_ERR_FACTOR);
    // A pixel stride of 5 elements is refused for three-channel 8-bit data.
    EXPECT_EQ(ResizeImage(src.data(), {8, 8}, 24, {0, 0, 8, 8}, dst.data(), 24, {8, 8}, 0.5, 0.5,
                          RESIZE_SUPERSAMPLE, RESAMPLE_ELEM_U8, RESAMPLE_LAYOUT_3CH, 5, 0),
              RESAMPLE_ERR_SIZE);
    for (uint8_t b : dst) ASSERT_EQ(b, 0x55);
  }
  // Restores level 0 so tests that run afterwards start from the same level.
  gCpuLevel.store(0);
}

// PlanSuperSampling alone: how the destination and source spans are sized from the region and
// factors, which of the four cases each pair of scales selects, and the limits that keep 32-bit
// sums exact.
TEST(SuperSampleDriver, SizesCasesAndRefusals) {
  static uint8_t img[64];
  SuperSamplePlan p;
  // Plans into p with a 3-element pixel stride and a 4-byte destination step, 8-bit three-channel
  // data by default; each call overwrites p, so the checks after a call read that call's plan.
  auto plan = [&](ImageSize srcSize, int32_t step, ImageRect roi, ImageSize dstSize, double fx,
                  double fy, int elem = RESAMPLE_ELEM_U8, int layout = RESAMPLE_LAYOUT_3CH) {
    return PlanSuperSampling(img, srcSize, step, roi, img, 4, dstSize, fx, fy, 3, layout, elem, 0,
                             &p);
  };
  ASSERT_EQ(plan({100, 10}, 300, {0, 0, 100, 10}, {80, 10}, 0.5, 1.0), RESAMPLE_OK);
  // 100 columns at 0.5 give 50 destination columns even though the destination allows 80.
  EXPECT_EQ(p.dstWidth, 50);
  EXPECT_EQ(p.srcWidth, 100);
  // A destination of 10 columns caps the plan at 10 and the source span at 23 of the 100 columns.
  ASSERT_EQ(plan({100, 10}, 300, {0, 0, 100, 10}, {10, 10}, 0.5, 1.0), RESAMPLE_OK);
  EXPECT_EQ(p.dstWidth, 10);
  EXPECT_EQ(p.srcWidth, 23);
  // A region overhanging the right edge is clipped first.
  ASSERT_EQ(plan({100, 10}, 300, {40, 2, 100, 100}, {80, 80}, 0.5, 0.5), RESAMPLE_OK);
  // The region clips to 60 x 8 (columns 40 to 99, rows 2 to 9); the offset is 2 rows of 300 bytes
  // plus 40 pixels of 3 bytes, 720 bytes.
  EXPECT_EQ(p.dstWidth, 30);
  EXPECT_EQ(p.srcWidth, 60);
  EXPECT_EQ(p.srcHeight, 8);
  EXPECT_EQ(p.srcOffsetBytes, 2 * 300 + 40 * 3);
  struct Scales {
    double fx, fy;
    int32_t ssCase;
  };
  // Scales are the inverse factors: 0.5 and 0.25 give whole scales 2 and 4; 0.4 gives 2.5 and 0.3
  // about 3.33, both fractional; 1.0 / 3 counts as whole, while the single-precision third, whose
  // scale is just under 3, is fractional.
  const Scales scales[] = {{0.5, 0.25, SS_CASE_WHOLE},   {0.4, 0.5, SS_CASE_FRAC_X},
                           {0.5, 0.3, SS_CASE_FRAC_Y},   {1.0 / 3, 1.0, SS_CASE_WHOLE},
                           {0.4, 0.3, SS_CASE_FRAC_XY},  {double(1.0f / 3), 1.0, SS_CASE_FRAC_X},
                           {1.0, 1.0, SS_CASE_WHOLE}};
  for (const Scales& s : scales) {
    ASSERT_EQ(plan({100, 10}, 300, {0, 0, 100, 10}, {100, 10}, s.fx, s.fy), RESAMPLE_OK);
    EXPECT_EQ(p.ssCase, s.ssCase) << s.fx << " " << s.fy;
    // areaNorm is exactly fx * fy, the inverse of a band's area in source pixels.
    EXPECT_EQ(p.areaNorm, s.fx * s.fy);
  }
  // 100 x 0.004 is 0.4 columns, an empty result; 100 x 0.005 is 0.5, which gives one column.
  EXPECT_EQ(plan({100, 10}, 300, {0, 0, 100, 10}, {80, 10}, 0.004, 1.0), RESAMPLE_ERR_EMPTY_RESULT);
  ASSERT_EQ(plan({100, 10}, 300, {0, 0, 100, 10}, {80, 10}, 0.005, 1.0), RESAMPLE_OK);
  EXPECT_EQ(p.dstWidth, 1);
  // Offsets past 32 bits, a band too tall for exact 32-bit sums.
  EXPECT_EQ(plan({10, 100000}, 60000, {0, 50000, 10, 10}, {10, 10}, 1.0, 1.0), RESAMPLE_ERR_SIZE);
  // A band of 16843010 full-scale 8-bit rows sums to 16843010 x 255 = 4294967550, past 2^32 - 1;
  // one row fewer sums to exactly 4294967295 and is allowed.
  EXPECT_EQ(plan({10, 9000000}, 1, {0, 0, 1, 9000000}, {1, 1}, 1.0, 1.0 / 16843010),
            RESAMPLE_ERR_SIZE);
  EXPECT_EQ(plan({10, 9000000}, 1, {0, 0, 1, 9000000}, {1, 1}, 1.0, 1.0 / 16843009), RESAMPLE_OK);
  // The 16-bit limit is 65537 rows, since 65537 x 65535 = 4294967295; float data has no such
  // limit.
  EXPECT_EQ(plan({10, 40000}, 2, {0, 0, 1, 40000}, {1, 1}, 1.0, 1.0 / 65538, RESAMPLE_ELEM_U16),
            RESAMPLE_ERR_SIZE);
  EXPECT_EQ(plan({10, 40000}, 2, {0, 0, 1, 40000}, {1, 1}, 1.0, 1.0 / 65537, RESAMPLE_ELEM_U16),
            RESAMPLE_OK);
  EXPECT_EQ(plan({10, 40000}, 4, {0, 0, 1, 40000}, {1, 1}, 1.0, 1.0 / 65538, RESAMPLE_ELEM_F32),
            RESAMPLE_OK);
  // Element code 3 is refused with RESAMPLE_ERR_SIZE, but a zero factor is reported first; a
  // factor of 1.5 is a factor error to the planner.
  EXPECT_EQ(plan({10, 10}, 300, {0, 0, 10, 10}, {5, 5}, 0.5, 0.5, 3), RESAMPLE_ERR_SIZE);
  EXPECT_EQ(plan({10, 10}, 300, {0, 0, 10, 10}, {5, 5}, 0.0, 0.5, 3), RESAMPLE_ERR_FACTOR);
  EXPECT_EQ(plan({10, 10}, 300, {0, 0, 10, 10}, {5, 5}, 0.5, 1.5), RESAMPLE_ERR_FACTOR);
}

// An 8 x 8 region of 200 in the bottom-right corner of a guard-paged image,
// factors just below 0.25: the second band's last remainder lies in row 8
// and column 8, past the image; they are not read and every output is 200.
TEST(SuperSampleMends, NoReadBelowOrRightOfTheRegion) {
  // The region takes the last 8 rows and columns of a 20 x 20 image, so its last row ends on the
  // guard page; the scale 1 / f is just above 4, and the 2 x 2 outputs it gives are checked.
  constexpr int kW = 20, kH = 20;
  const double f = 0.25 - 1e-8;
  struct Lay {
    int32_t layout, stride;
  };
  for (int elem = 0; elem < 3; ++elem) {
    // The three-channel layout at stride 4 leaves a fourth element per pixel that is not checked.
    for (const Lay lay : {Lay{RESAMPLE_LAYOUT_1CH, 1}, Lay{RESAMPLE_LAYOUT_3CH, 3},
                          Lay{RESAMPLE_LAYOUT_3CH, 4}, Lay{RESAMPLE_LAYOUT_4CH, 4}}) {
      const int es = ElemSize(elem);
      vtest::GuardedBuffer src(size_t(kW * kH * lay.stride * es));
      // Every element of the image is 200, inside the region and out.
      for (size_t i = 0; i < src.size(); i += es) {
        if (elem == RESAMPLE_ELEM_F32) {
          const float v = 200.0f;
          std::memcpy(src.data() + i, &v, 4);
        } else {
          const uint16_t v = 200;
          std::memcpy(src.data() + i, &v, size_t(es));
        }
      }
      for (const auto& l : SsLevels()) {
        gCpuLevel.store(l.level);
        // Room for 4 x 4 pixels of up to 4 elements, at a step of 4 pixels.
        std::vector<uint8_t> dst(size_t(4 * 4 * 4 * es), 0);
        ASSERT_EQ(ResizeImage(src.data(), {kW, kH}, kW * lay.stride * es, {12, 12, 8, 8},
                              dst.data(), 4 * lay.stride * es, {4, 4}, f, f, RESIZE_SUPERSAMPLE,
                              elem, lay.layout, lay.stride, 0),
                  RESAMPLE_OK);
        for (int i = 0; i < 2; ++i) {
          for (int k = 0; k < 2; ++k) {
            for (int c = 0; c < (lay.layout == RESAMPLE_LAYOUT_3CH ? 3 : lay.stride); ++c) {
              const double v = ReadElem(dst.data() + ((i * 4 + k) * lay.stride + c) * es, elem);
              // Fractional weights leave float results within rounding of 200; the integer types
              // must hit it exactly.
              if (elem == RESAMPLE_ELEM_F32) {
                EXPECT_NEAR(v, 200.0, 1e-3);
              } else {
                EXPECT_EQ(v, 200.0) << "elem " << elem << " level " << l.level;
              }
            }
          }
        }
      }
    }
  }
  gCpuLevel.store(0);
}

// One third held in single precision gives scales about 9e-8 below 3: the
// shared row (column) of the second band is used up by the first, and every
// band must still take three rows of its own.
TEST(SuperSampleMends, ScaleJustBelowAWholeNumber) {
  // Each band should hold three whole rows: band i of the row image averages 10 x 3i, 10 x (3i +
  // 1) and 10 x (3i + 2), which is 10 + 30i, so band 0 gives (0 + 10 + 20) / 3 = 10. A shared row
  // counted twice or lost would move these means.
  const double f = double(1.0f / 3);
  uint8_t rows[81], cols[81];
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      // rows varies only down the image and cols only across it, so a and b test the two axes
      // apart.
      rows[y * 9 + x] = uint8_t(10 * y);
      cols[y * 9 + x] = uint8_t(10 * x);
    }
  for (const auto& l : SsLevels()) {
    gCpuLevel.store(l.level);
    uint8_t a[9], b[9];
    ASSERT_EQ(ResizeImage(rows, {9, 9}, 9, {0, 0, 9, 9}, a, 3, {3, 3}, f, f, RESIZE_SUPERSAMPLE,
                          RESAMPLE_ELEM_U8, RESAMPLE_LAYOUT_1CH, 1, 0),
              RESAMPLE_OK);
    ASSERT_EQ(ResizeImage(cols, {9, 9}, 9, {0, 0, 9, 9}, b, 3, {3, 3}, f, f, RESIZE_SUPERSAMPLE,
                          RESAMPLE_ELEM_U8, RESAMPLE_LAYOUT_1CH, 1, 0),
              RESAMPLE_OK);
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(a[i * 3 + k], 10 + 30 * i) << "level " << l.level;
        EXPECT_EQ(b[i * 3 + k], 10 + 30 * k) << "level " << l.level;
      }
  }
  gCpuLevel.store(0);
}

TEST(SuperSampleMends, FullScaleSixteenBitBandsSaturate) {
  // A band of 600.5 rows: single-precision sums round the mean above 65535.
  std::vector<uint16_t> tall(1201, 65535);
  // A 512 x 512 image to one pixel: 262,144 elements, past a 32-bit sum.
  std::vector<uint16_t> square(512 * 512, 65535);
  // d starts at 1, so a result of 65535 was written by the call; a mean that rounds above 65535
  // must clamp rather than wrap.
  for (const auto& l : SsLevels()) {
    gCpuLevel.store(l.level);
    uint16_t d[2] = {1, 1};
    // 1201 rows at scale 600.5 give two bands, with row 600 split half and half between them.
    ASSERT_EQ(ResizeImage(tall.data(), {1, 1201}, 2, {0, 0, 1, 1201}, d, 2, {1, 2}, 1.0,
                          1.0 / 600.5, RESIZE_SUPERSAMPLE, RESAMPLE_ELEM_U16, RESAMPLE_LAYOUT_1CH,
                          1, 0),
              RESAMPLE_OK);
    EXPECT_EQ(d[0], 65535) << "level " << l.level;
    EXPECT_EQ(d[1], 65535) << "level " << l.level;
    // The full sum is 262144 x 65535 = 17179607040, so it needs more than 32 bits.
    ASSERT_EQ(ResizeImage(square.data(), {512, 512}, 1024, {0, 0, 512, 512}, d, 2, {1, 1},
                          1.0 / 512, 1.0 / 512, RESIZE_SUPERSAMPLE, RESAMPLE_ELEM_U16,
                          RESAMPLE_LAYOUT_1CH, 1, 0),
              RESAMPLE_OK);
    EXPECT_EQ(d[0], 65535) << "level " << l.level;
  }
  gCpuLevel.store(0);
}

// An allocation hook that counts calls and fails only the call numbered failAt, handing the others
// to malloc; the counters are static so the plain function pointer in gResampleAllocHooks can
// reach them.
struct FailingAlloc {
  static inline int calls = 0;
  static inline int failAt = 0;
  static void* Allocate(size_t n) { return ++calls == failAt ? nullptr : std::malloc(n); }
};

// Four planes of 16 x 16 halved to 8 x 8, each plane a single value (1, 41, 81, 121), so a
// finished plane is uniform and an untouched one keeps 0xEE.
TEST(SuperSampleMends, PlanesStopAtTheFirstFailure) {
  std::vector<uint8_t> planes[4];
  std::vector<uint8_t> outs[4];
  const void* src[4];
  void* dst[4];
  for (int p = 0; p < 4; ++p) {
    planes[p].assign(16 * 16, uint8_t(40 * p + 1));
    outs[p].assign(8 * 8, 0xEE);
    src[p] = planes[p].data();
    dst[p] = outs[p].data();
  }
  const ResampleAllocHooks saved = gResampleAllocHooks;
  for (const auto& l : SsLevels()) {
    gCpuLevel.store(l.level);
    for (auto& o : outs) o.assign(8 * 8, 0xEE);
    // The second allocation fails; the test expects plane 0 finished, planes 1 to 3 left as they
    // were and no third allocation tried, which holds when the driver allocates once per plane and
    // stops at the first failure.
    gResampleAllocHooks.allocate = FailingAlloc::Allocate;
    FailingAlloc::calls = 0;
    FailingAlloc::failAt = 2;
    const ResampleStatus s = ResizeImage(src, {16, 16}, 16, {0, 0, 16, 16}, dst, 8, {8, 8}, 0.5,
                                         0.5, RESIZE_SUPERSAMPLE, RESAMPLE_ELEM_U8,
                                         RESAMPLE_LAYOUT_4CH, 4, 1);
    // Restored before the checks, so the rerun below and the later levels use the saved allocator.
    gResampleAllocHooks = saved;
    EXPECT_EQ(s, RESAMPLE_ERR_NO_MEMORY) << "level " << l.level;
    EXPECT_EQ(FailingAlloc::calls, 2);
    EXPECT_EQ(outs[0], std::vector<uint8_t>(64, 1));
    for (int p = 1; p < 4; ++p) EXPECT_EQ(outs[p], std::vector<uint8_t>(64, 0xEE)) << p;
    // Without the failure every plane is written.
    ASSERT_EQ(ResizeImage(src, {16, 16}, 16, {0, 0, 16, 16}, dst, 8, {8, 8}, 0.5, 0.5,
                          RESIZE_SUPERSAMPLE, RESAMPLE_ELEM_U8, RESAMPLE_LAYOUT_4CH, 4, 1),
              RESAMPLE_OK);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(outs[p], std::vector<uint8_t>(64, uint8_t(40 * p + 1)));
  }
  gCpuLevel.store(0);
}

// ---- random resizes against the models -------------------------------------------

struct Case {
  // With planar set, src and dst are arrays of plane pointers, one channel per plane, and stride
  // is 1.
  int elem, layout, stride, planar;
  int srcW, srcH;
  ImageRect roi;
  double fx, fy;
  // A bottom-up case addresses each plane from its last row in memory with a negative step.
  bool bottomUp;
  int entry;  // 0 ResizeImage, 1 ResizeU8Ch3, 2 ResizeU8Ch4

  // Describes the case in failure messages.
  std::string Name() const {
    return "elem " + std::to_string(elem) + " layout " + std::to_string(layout) + " stride " +
           std::to_string(stride) + (planar ? " planar" : "") + " src " + std::to_string(srcW) +
           "x" + std::to_string(srcH) + " roi " + std::to_string(roi.x) + "," +
           std::to_string(roi.y) + " " + std::to_string(roi.width) + "x" +
           std::to_string(roi.height) + " fx " + std::to_string(fx) + " fy " +
           std::to_string(fy) + (bottomUp ? " bottom-up" : "") + " entry " +
           std::to_string(entry);
  }
};

// A fixed seed makes the list the same on each run, which GoldenBytes relies on, since kGolden is
// matched to cases by position. 120 random cases come first, then 36 that give every element type
// and interleaved kernel every one of the four cases.
std::vector<Case> RandomCases() {
  std::mt19937 rng(77031);
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  const double factors[] = {1.0, 0.999, 0.75, 0.61, 0.5, 0.4, 0.37, 1.0 / 3, double(1.0f / 3),
                            0.3, 0.25, 0.25 - 1e-8, 0.2, 0.125, 0.1};
  const int lays[][3] = {{RESAMPLE_LAYOUT_1CH, 1, 0}, {RESAMPLE_LAYOUT_3CH, 3, 0},
                         {RESAMPLE_LAYOUT_3CH, 4, 0}, {RESAMPLE_LAYOUT_4CH, 4, 0},
                         {RESAMPLE_LAYOUT_3CH, 1, 1}, {RESAMPLE_LAYOUT_4CH, 1, 1}};
  std::vector<Case> cases;
  for (int i = 0; i < 120; ++i) {
    Case c{};
    c.elem = i % 3;
    // The layout changes every three cases, so each element type meets each layout.
    const auto& lay = lays[(i / 3) % 6];
    c.layout = lay[0];
    c.stride = lay[1];
    c.planar = lay[2];
    // Every ninth case is up to 150 pixels wide, the rest up to 45.
    c.srcW = 1 + pick(i % 9 == 0 ? 150 : 45);
    c.srcH = 1 + pick(30);
    c.roi = {0, 0, c.srcW, c.srcH};
    if (i % 2 == 1) {
      // The region starts anywhere in the image, so after clipping it can be as small as one
      // pixel.
      c.roi.x = pick(c.srcW);
      c.roi.y = pick(c.srcH);
      c.roi.width = 1 + pick(c.srcW + 4);  // may overhang: clipped
      c.roi.height = 1 + pick(c.srcH + 4);
    }
    // Factors include 1 (a copy), 0.999, and 0.25 - 1e-8 and the single-precision third, whose
    // scales sit just off whole numbers.
    c.fx = factors[pick(15)];
    c.fy = factors[pick(15)];
    c.bottomUp = pick(5) == 0;
    // Every fourth interleaved 8-bit case goes through ResizeU8Ch4 or, at stride 3, ResizeU8Ch3;
    // the rest, three-channel data at stride 4 among them, go through ResizeImage.
    c.entry = c.elem == RESAMPLE_ELEM_U8 && !c.planar && i % 4 == 0
                  ? (c.layout == RESAMPLE_LAYOUT_4CH ? 2 : c.stride == 3 ? 1 : 0)
                  : 0;
    cases.push_back(c);
  }
  // Then every kernel in every case, on a region inside a larger image.
  const double caseFactors[4][2] = {{0.5, 0.25}, {0.5, 0.4}, {0.4, 0.5}, {0.4, 0.3}};
  const int kernels[][3] = {{RESAMPLE_LAYOUT_1CH, 1, 0}, {RESAMPLE_LAYOUT_3CH, 3, 0},
                            {RESAMPLE_LAYOUT_4CH, 4, 0}};
  // i / 9 picks the case: whole scales 2 and 4, fractional rows at 2.5, fractional columns at 2.5,
  // then both fractional; within each block of nine, i % 3 and (i / 3) % 3 run over all nine
  // element and layout pairs.
  for (int i = 0; i < 36; ++i) {
    Case c{};
    c.elem = i % 3;
    const auto& lay = kernels[(i / 3) % 3];
    c.layout = lay[0];
    // The second half runs the three-channel kernel at stride 4 instead of 3.
    c.stride = lay[0] == RESAMPLE_LAYOUT_3CH && i >= 18 ? 4 : lay[1];
    c.srcW = 37 + pick(40);
    c.srcH = 29;
    // The region sits inside the image on every side (1 to 3 columns in, 2 rows down, 25 of the 29
    // rows), so the kernel starts from an offset source pointer.
    c.roi = {1 + pick(3), 2, c.srcW - 5, 25};
    c.fx = caseFactors[i / 9][0];
    c.fy = caseFactors[i / 9][1];
    c.bottomUp = i % 5 == 0;
    cases.push_back(c);
  }
  return cases;
}

// One source plane: its guarded memory, the pointer passed as the image's first row, and the row
// step in bytes, negative for bottom-up planes.
struct Plane {
  std::unique_ptr<vtest::GuardedBuffer> mem;
  const uint8_t* origin = nullptr;
  int32_t step = 0;
};

struct Request {
  Case c;
  int planeCount;
  int epp;  // elements per pixel in each source plane
  std::vector<Plane> planes;
  const void* srcPtrs[4] = {};
  ImageSize dstSize{};
  int32_t dstStep = 0;

  // Fills every plane from one generator seeded by the caller; both tests seed with 500 plus the
  // case index, so they see the same images for a case.
  Request(const Case& cs, uint32_t seed) : c(cs) {
    std::mt19937 rng(seed);
    planeCount = c.planar ? (c.layout == RESAMPLE_LAYOUT_4CH ? 4 : 3) : 1;
    epp = c.planar ? 1 : c.stride;
    const int es = ElemSize(c.elem);
    for (int p = 0; p < planeCount; ++p) {
      // Widths that are multiples of 3 get 2 elements of row padding, so the step is not a whole
      // number of pixels; e.g. srcW 9 at 3 elements gives 29 elements per row.
      const int32_t rowElems = c.srcW * epp + (c.srcW % 3 == 0 ? 2 : 0);
      // The last row in memory has no padding, so its final pixel ends on the guard page.
      const size_t bytes = (size_t(c.srcH - 1) * rowElems + size_t(c.srcW) * epp) * es;
      Plane pl;
      pl.mem = std::make_unique<vtest::GuardedBuffer>(bytes);
      uint8_t* d = pl.mem->data();
      for (size_t i = 0; i < bytes; i += es) {
        const uint32_t v = rng();
        if (c.elem == RESAMPLE_ELEM_F32) {
          // Floats are multiples of 1/16 from -1250 to 1250; the integer types take the first es
          // bytes of the random word.
          const float f = float(int32_t(v % 40001u) - 20000) / 16.0f;
          std::memcpy(d + i, &f, 4);
        } else {
          std::memcpy(d + i, &v, size_t(es));
        }
      }
      pl.origin = d;
      pl.step = rowElems * es;
      // Bottom-up: the first image row is the last one in memory and the step is negated.
      if (c.bottomUp) {
        pl.origin = d + size_t(c.srcH - 1) * rowElems * es;
        pl.step = -pl.step;
      }
      srcPtrs[p] = pl.origin;
      planes.push_back(std::move(pl));
    }
    // Two pixels more than the unclipped region times the factor, so the plan writes fewer pixels
    // than the destination holds and the rest must keep their pattern; e.g. a 10-wide region at
    // 0.5 gives width 7, of which the plan writes 5.
    dstSize = {int(c.roi.width * c.fx) + 2, int(c.roi.height * c.fy) + 2};
    // One element of padding per row, which the kernels must leave untouched.
    dstStep = (dstSize.width * epp + 1) * es;
  }
  // Planar requests pass the array of plane pointers; others pass the single plane's first row.
  const void* Src() const { return c.planar ? static_cast<const void*>(srcPtrs) : srcPtrs[0]; }
  ImageSize SrcSize() const { return {c.srcW, c.srcH}; }
  size_t DstBytes() const { return size_t(dstStep) * dstSize.height; }
};

// Destination planes filled with a position-dependent pattern, the same for every Output of a
// Request, so a fresh Output shows exactly which bytes a run left alone.
struct Output {
  std::vector<std::vector<uint8_t>> planes;
  void* ptrs[4] = {};
  explicit Output(const Request& r) {
    for (int p = 0; p < r.planeCount; ++p) {
      planes.emplace_back(r.DstBytes());
      for (size_t i = 0; i < r.DstBytes(); ++i) planes.back()[i] = uint8_t(0x5A ^ (i * 13));
      ptrs[p] = planes.back().data();
    }
  }
  void* Dst(const Request& r) { return r.c.planar ? static_cast<void*>(ptrs) : ptrs[0]; }
};

// Runs the case at one level through its entry; the two 8-bit entries take plane 0's step, and the
// level returns to 0 afterwards.
ResampleStatus RunAt(const Request& r, int level, Output* out) {
  gCpuLevel.store(level);
  const Case& c = r.c;
  ResampleStatus s;
  if (c.entry == 1) {
    s = ResizeU8Ch3(static_cast<const uint8_t*>(r.Src()), r.SrcSize(), r.planes[0].step, c.roi,
                    static_cast<uint8_t*>(out->Dst(r)), r.dstStep, r.dstSize, c.fx, c.fy,
                    RESIZE_SUPERSAMPLE);
  } else if (c.entry == 2) {
    s = ResizeU8Ch4(static_cast<const uint8_t*>(r.Src()), r.SrcSize(), r.planes[0].step, c.roi,
                    static_cast<uint8_t*>(out->Dst(r)), r.dstStep, r.dstSize, c.fx, c.fy,
                    RESIZE_SUPERSAMPLE);
  } else {
    s = ResizeImage(r.Src(), r.SrcSize(), r.planes[0].step, c.roi, out->Dst(r), r.dstStep,
                    r.dstSize, c.fx, c.fy, RESIZE_SUPERSAMPLE, c.elem, c.layout, c.stride,
                    c.planar);
  }
  gCpuLevel.store(0);
  return s;
}

// The model's bytes for every plane: the destination pattern with the
// model's values written over the pixels the kernel writes.
std::vector<std::vector<uint8_t>> Expected(const Request& r, const SuperSamplePlan& p, int level,
                                           bool exactMean, std::string* err) {
  // Starts from a fresh Output, so bytes the kernel does not write keep the same pattern as in the
  // run. The model reads the clipped region through srcOffsetBytes from each plane's origin with
  // the signed step, so bottom-up planes are read in image order.
  Output o(r);
  const Case& c = r.c;
  const int es = ElemSize(c.elem);
  // Planar data is averaged one channel per plane; three-channel data at stride 4 still averages
  // only 3.
  const int C = c.planar || c.layout == RESAMPLE_LAYOUT_1CH ? 1 : c.layout == RESAMPLE_LAYOUT_4CH ? 4 : 3;
  const SsCall k{c.elem, r.epp, C, p.srcWidth, p.srcHeight, p.dstWidth, p.dstHeight,
                 p.xScale, p.yScale, p.areaNorm, p.ssCase};
  for (int pl = 0; pl < r.planeCount; ++pl) {
    const uint8_t* base = r.planes[size_t(pl)].origin + p.srcOffsetBytes;
    const int32_t step = r.planes[size_t(pl)].step;
    auto get = [&](int64_t row, int64_t e) { return ReadElem(base + row * step + e * es, c.elem); };
    const std::vector<double> v = SsModel(k, level, get);
    // n walks the model's values in the order SsModel emits them: row, then pixel, then channel.
    size_t n = 0;
    for (int i = 0; i < p.dstHeight; ++i)
      for (int x = 0; x < p.dstWidth; ++x)
        for (int ch = 0; ch < C; ++ch, ++n) {
          uint8_t* at = o.planes[size_t(pl)].data() + size_t(i) * r.dstStep + (size_t(x) * r.epp + ch) * es;
          // The model's 8- and 16-bit values are whole numbers already clamped to the type's
          // range, so the casts are exact.
          if (c.elem == RESAMPLE_ELEM_U8) {
            *at = uint8_t(v[n]);
          } else if (c.elem == RESAMPLE_ELEM_U16) {
            const uint16_t u = uint16_t(v[n]);
            std::memcpy(at, &u, 2);
          } else {
            const float f = float(v[n]);
            std::memcpy(at, &f, 4);
          }
          // For integer types each model value is also held within 1 of the exact area mean; only
          // the first miss is kept in err.
          if (exactMean && c.elem != RESAMPLE_ELEM_F32 && err->empty()) {
            // The exact area average in double.
            double sum = 0;
            // Band edges are i and i + 1 times the scale, and each row's weight is its overlap
            // with the band; e.g. yScale 2.5 and i = 1 span 2.5 to 5, so row 2 weighs 0.5 and rows
            // 3 and 4 weigh 1.
            const double y0 = i * p.yScale, y1 = (i + 1) * p.yScale;
            const double x0 = x * p.xScale, x1 = (x + 1) * p.xScale;
            // Rows and columns at or past the region's end are left out, as in the model's bands.
            for (int64_t row = int64_t(y0); row < p.srcHeight && row < y1; ++row) {
              const double wy = std::min<double>(row + 1, y1) - std::max<double>(row, y0);
              for (int64_t col = int64_t(x0); col < p.srcWidth && col < x1; ++col) {
                const double wx = std::min<double>(col + 1, x1) - std::max<double>(col, x0);
                sum += wy * wx * get(row, col * r.epp + ch);
              }
            }
            const double mean = sum * p.areaNorm;
            if (std::fabs(v[n] - mean) > 1.0) {
              *err = "pixel " + std::to_string(i) + "," + std::to_string(x) + " channel " +
                     std::to_string(ch) + ": " + std::to_string(v[n]) + " against " +
                     std::to_string(mean);
            }
          }
        }
  }
  return o.planes;
}

// Each case at each level: the status must match the plan, a refused case must leave the
// destination as it was, and an accepted one must match its level's model byte for byte and stay
// within 1 of the exact mean.
TEST(SuperSampleResize, EveryLevelEqualsItsModel) {
  const std::vector<Case> cases = RandomCases();
  int ran = 0;
  std::set<int> kernelsAndCases;  // every kernel sees every case
  for (size_t ci = 0; ci < cases.size(); ++ci) {
    const Case& c = cases[ci];
    const Request r(c, uint32_t(500 + ci));
    SuperSamplePlan p;
    // The plan is made once with the same arguments as the runs, and its sizes, scales and case
    // feed the model.
    const ResampleStatus planned =
        PlanSuperSampling(r.Src(), r.SrcSize(), r.planes[0].step, c.roi, r.Src(), r.dstStep,
                          r.dstSize, c.fx, c.fy, c.stride, c.layout, c.elem, c.planar, &p);
    // Each level's output planes, kept for the cross-level checks below.
    std::vector<std::vector<uint8_t>> got[kCpuLevelCount];
    for (const auto& l : SsLevels()) {
      Output o(r);
      ASSERT_EQ(RunAt(r, l.level, &o), planned) << c.Name();
      got[l.level] = o.planes;
      if (planned != RESAMPLE_OK) {
        EXPECT_EQ(o.planes, Output(r).planes) << c.Name();
        continue;
      }
      std::string err;
      const auto want = Expected(r, p, l.level, true, &err);
      EXPECT_TRUE(err.empty()) << c.Name() << " level " << l.level << ": " << err;
      // Equal bytes cover the untouched padding and fourth elements too.
      EXPECT_EQ(o.planes, want) << c.Name() << " case " << p.ssCase << " level " << l.level;
    }
    if (planned != RESAMPLE_OK) continue;
    ++ran;
    const int lay = c.planar ? 1 : c.layout;
    // Planar cases count as the one-channel kernel, since each plane is averaged alone; the key
    // packs element type, layout and case.
    kernelsAndCases.insert((c.elem * 10 + lay) * 10 + p.ssCase);
    for (const auto& l : SsLevels()) {
      // In the whole case every level must write the same bytes as level 0.
      if (p.ssCase == SS_CASE_WHOLE) {
        EXPECT_EQ(got[l.level], got[0]) << c.Name();
      }
      // Levels 3 and above must write the same bytes as level 2.
      if (l.level >= 3) {
        EXPECT_EQ(got[l.level], got[2]) << c.Name();
      }
    }
  }
  // Most cases must be accepted, and all 36 keys of element type, layout and case must have run,
  // so the comparisons above reach every kernel in every case.
  EXPECT_GT(ran, 90);
  EXPECT_EQ(kernelsAndCases.size(), 36u);
}

// Recorded bytes of a set of area-averaging resizes: a faster kernel must
// leave them unchanged. Run with RESAMPLE_PRINT_GOLDEN=1 to print the rows
// of the code as it is.
uint64_t Fnv1a(const std::vector<std::vector<uint8_t>>& planes) {
  // FNV-1a over every byte of every plane in order: each byte is xored in, then the hash is
  // multiplied, so a change in any byte or in plane order changes the result.
  uint64_t h = 1469598103934665603ull;
  for (const auto& pl : planes)
    for (uint8_t b : pl) h = (h ^ b) * 1099511628211ull;
  return h;
}

// One recorded hash per group of levels: level 0, level 1, and levels 2 and above, which must
// agree with each other.
struct GoldenRow {
  uint64_t plain, sse2, sse3up;
};
// One row per case of RandomCases, in its order.
const GoldenRow kGolden[] = {
#include "golden_supersample.inc"
};

TEST(SuperSampleResize, GoldenBytes) {
  const std::vector<Case> cases = RandomCases();
  // In print mode the rows are printed in the form of the included file and nothing is checked, so
  // the recorded rows can be made from the current code.
  const bool print = std::getenv("RESAMPLE_PRINT_GOLDEN") != nullptr;
  if (!print) {
    ASSERT_EQ(sizeof kGolden / sizeof kGolden[0], cases.size());
  }
  for (size_t ci = 0; ci < cases.size(); ++ci) {
    const Request r(cases[ci], uint32_t(500 + ci));
    uint64_t h[kCpuLevelCount] = {};
    for (const auto& l : SsLevels()) {
      Output o(r);
      // The status is not checked: a refused case hashes the untouched pattern, which is recorded
      // too.
      RunAt(r, l.level, &o);
      h[l.level] = Fnv1a(o.planes);
    }
    if (print) {
      // Levels the machine does not support print as 0, since h starts zeroed.
      std::printf("    {0x%016llxull, 0x%016llxull, 0x%016llxull},\n", (unsigned long long)h[0],
                  (unsigned long long)h[1], (unsigned long long)h[2]);
      continue;
    }
    for (const auto& l : SsLevels()) {
      const GoldenRow& g = kGolden[ci];
      EXPECT_EQ(h[l.level], l.level == 0 ? g.plain : l.level == 1 ? g.sse2 : g.sse3up)
          << cases[ci].Name() << " level " << l.level;
    }
  }
}

}  // namespace
