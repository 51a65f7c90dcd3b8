// The general resize driver: check order, sizes, maps, and the video road.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "resample/core/resize_plan.h"
#include "resample_test_util.h"
#include "support/test_support.h"

using namespace rstest;

namespace {

// Default request: a 100 x 100 packed three-channel 8-bit image, whole ROI, factor 1 nearest in
// scale mode, with the 1000 x 1000 destination acting as an upper bound on the result.
struct Request {
  ImageSize src{100, 100};
  ImageRect roi{0, 0, 100, 100};
  ImageSize dst{1000, 1000};
  double xf = 1, yf = 1;
  int interp = RESIZE_NEAREST;
  int mode = RESAMPLE_FACTORS_SCALE;
  int elem = RESAMPLE_ELEM_U8;
  int layout = RESAMPLE_LAYOUT_3CH;
  int stride = 3;
  int planar = 0;
  int srcStep = 0;  // 0: packed
  int dstStep = 0;
};

// The maps of one request, freed with the object.
struct PlanHolder {
  ResizePlan plan;
  ResampleStatus status;
  // Builds only the plan for a request; pixels are never touched, so static dummies stand in for
  // both images.
  explicit PlanHolder(const Request& r) {
    // The maps read no pixel; planar requests read the plane pointers.
    alignas(16) static uint8_t dummy[16];
    static const void* planes[4] = {dummy, dummy, dummy, dummy};
    const void* image = r.planar ? static_cast<const void*>(planes) : dummy;
    // Element size is 4 for float, 1 for 8-bit and 2 for every other code.
    const int es = r.elem == RESAMPLE_ELEM_F32 ? 4 : r.elem == RESAMPLE_ELEM_U8 ? 1 : 2;
    // A zero step means packed rows: width times pixel stride times element size, 300 bytes for
    // the default request.
    const int srcStep = r.srcStep ? r.srcStep : r.src.width * r.stride * es;
    const int dstStep = r.dstStep ? r.dstStep : r.dst.width * r.stride * es;
    // The same pointer is passed as source and destination because planning reads no pixel.
    status = PlanResize(image, r.src, srcStep, r.roi, image, dstStep, r.dst, r.xf, r.yf, 0, 0,
                        r.stride, r.layout, r.elem, r.planar, r.interp, r.mode, &plan);
  }
  // The plan's maps are released when the holder goes away, whatever status PlanResize returned.
  ~PlanHolder() { FreeResizePlan(&plan); }
  // colOffsets count elements, so dividing by the pixel stride gives a column: offset 9 at stride
  // 3 is column 3.
  int ColBase(int j, int stride) const { return plan.colOffsets[j] / stride; }
};

TEST(ResizeDriver, CheckOrder) {
  uint8_t src[300 * 3 * 4] = {};
  uint8_t dst[64];
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const uint8_t* s;
    bool nullDst;
    ImageSize srcSize;
    ImageRect roi;
    ImageSize dstSize;
    double xf, yf;
    int interp;
    ResampleStatus want;
  };
  // Where a case breaks several rules, its expected status shows which check comes first: the null
  // destination beats the negative factor, an ROI outside the image beats a zero destination width
  // or a zero factor, and the interpolation code is judged only after sizes and factors pass.
  const Case cases[] = {
      {nullptr, false, {4, 4}, {0, 0, 4, 4}, {4, 4}, 1, 1, 3, RESAMPLE_ERR_NULL_POINTER},
      {src, true, {4, 4}, {0, 0, 4, 4}, {4, 4}, -1, 1, 3, RESAMPLE_ERR_NULL_POINTER},
      {src, false, {0, 4}, {0, 0, 4, 4}, {4, 4}, 1, 1, 3, RESAMPLE_ERR_SIZE},
      {src, false, {4, 4}, {-1, 0, 4, 4}, {4, 4}, 1, 1, 3, RESAMPLE_ERR_SIZE},
      {src, false, {4, 4}, {0, 0, 4, 0}, {4, 4}, 1, 1, 1, RESAMPLE_ERR_SIZE},
      {src, false, {4, 4}, {4, 0, 4, 4}, {0, 4}, 1, 1, 3, RESAMPLE_WARN_ROI_OUTSIDE},
      {src, false, {4, 4}, {0, 4, 4, 4}, {4, 4}, 0, 1, 1, RESAMPLE_WARN_ROI_OUTSIDE},
      {src, false, {4, 4}, {0, 0, 4, 4}, {0, 4}, 1, 1, 3, RESAMPLE_ERR_SIZE},
      {src, false, {4, 4}, {0, 0, 4, 4}, {4, 4}, 0, 1, 3, RESAMPLE_ERR_FACTOR},
      {src, false, {4, 4}, {0, 0, 4, 4}, {4, 4}, 1, -2, 3, RESAMPLE_ERR_FACTOR},
      {src, false, {4, 4}, {0, 0, 4, 4}, {4, 4}, nan, 1, 1, RESAMPLE_ERR_FACTOR},
      {src, false, {4, 4}, {0, 0, 4, 4}, {4, 4}, 1, inf, 1, RESAMPLE_ERR_FACTOR},
      {src, false, {4, 4}, {0, 0, 4, 4}, {4, 4}, 1, 1, 3, RESAMPLE_ERR_INTERPOLATION},
      {src, false, {4, 4}, {0, 0, 4, 4}, {4, 4}, 1.5, 0.5, RESIZE_SUPERSAMPLE,
       RESAMPLE_ERR_INTERPOLATION},
      {src, false, {4, 4}, {0, 0, 4, 4}, {4, 4}, 1, 1, 32, RESAMPLE_ERR_INTERPOLATION},
      {src, false, {300, 4}, {0, 0, 100, 4}, {4, 4}, 0.004, 1, 1, RESAMPLE_ERR_EMPTY_RESULT},
      {src, false, {300, 4}, {0, 0, 100, 4}, {4, 4}, 1, 0.1, 1, RESAMPLE_ERR_EMPTY_RESULT},
  };
  for (const auto& l : RunnableLevels()) {
    for (const Case& c : cases) {
      // The destination is filled with 0x44 before each call and checked after, so every refused
      // call, the ROI warnings included, must write nothing.
      std::memset(dst, 0x44, sizeof dst);
      // Source and destination steps are fixed at 3 bytes per pixel of the source width and at 12
      // bytes, so each case differs only in the fields under test.
      EXPECT_EQ(l.resize(c.s, c.srcSize, c.srcSize.width * 3, c.roi, c.nullDst ? nullptr : dst, 12,
                         c.dstSize, c.xf, c.yf, c.interp),
                c.want)
          << "level " << l.level << " case " << (&c - cases);
      for (uint8_t b : dst) ASSERT_EQ(b, 0x44);
    }
  }
}

TEST(ResizeDriver, RefusedElementCodesAndWideOffsets) {
  uint8_t buf[64] = {};
  // Element codes 4, 7 and -1 are refused with the size error.
  for (int elem : {4, 7, -1}) {
    EXPECT_EQ(ResizeByInterpolation_L0(buf, {4, 4}, 8, {0, 0, 4, 4}, buf, 8, {4, 4}, 1, 1, 0, 0, 1,
                                       RESAMPLE_LAYOUT_1CH, elem, 0, RESIZE_NEAREST,
                                       RESAMPLE_FACTORS_SCALE),
              RESAMPLE_ERR_SIZE)
        << elem;
  }
  // Source rows that no 32-bit offset reaches, then destination rows.
  Request r;
  r.src = {1000, 60000};
  r.roi = {0, 0, 10, 10};
  r.dst = {10, 10};
  // 60000 rows at 40000 bytes each span 2.4e9 bytes, past INT32_MAX, while 3000-byte rows span
  // 1.8e8 and are accepted.
  r.srcStep = 40000;
  EXPECT_EQ(PlanHolder(r).status, RESAMPLE_ERR_SIZE);
  r.srcStep = 3000;
  EXPECT_EQ(PlanHolder(r).status, RESAMPLE_OK);
  r.dst = {10, 30000};
  // Factor 3000 turns 10 ROI rows into 30000 destination rows, and at 100000 bytes a row the last
  // row's offset does not fit in 32 bits.
  r.yf = 3000;
  r.dstStep = 100000;
  EXPECT_EQ(PlanHolder(r).status, RESAMPLE_ERR_SIZE);
  // Sizes at the top of the 32-bit range are refused, not wrapped: an image
  // of INT32_MAX rows or columns, and a result INT32_MAX pixels wide.
  Request tall;
  tall.src = {10, INT32_MAX};
  tall.roi = {0, 0, 10, 10};
  tall.dst = {10, 10};
  EXPECT_EQ(PlanHolder(tall).status, RESAMPLE_ERR_SIZE);
  Request wide;
  wide.src = {INT32_MAX, 10};
  wide.roi = {0, 0, 10, 10};
  wide.dst = {10, 10};
  // A 30-byte step is given so the refusal comes from the INT32_MAX column count and not from the
  // packed step.
  wide.srcStep = 30;
  EXPECT_EQ(PlanHolder(wide).status, RESAMPLE_ERR_SIZE);
  Request huge;
  huge.dst = {INT32_MAX, 10};
  huge.dstStep = 3000;
  // Factor 1e300 is capped by the destination, so the result itself is INT32_MAX columns wide,
  // which must be refused.
  huge.xf = 1e300;
  EXPECT_EQ(PlanHolder(huge).status, RESAMPLE_ERR_SIZE);
}

TEST(ResizeDriver, BasesStayOnTheImage) {
  // Shrinking 20,000,000 columns to 2 (the product 1.99999995 becomes 2
  // through the 1e-7 guard) puts the accumulated second position at
  // 20,000,000, one past the last column; the Lanczos edge passes would leave
  // that column of every filtered row unwritten, and the linear and cubic
  // edge rules would miss the last column.
  Request lin;
  lin.src = {20000000, 8};
  lin.roi = {0, 0, 20000000, 8};
  lin.dst = {2, 8};
  // The factor times 20,000,000 is 1.99999995, which the guard turns into exactly 2 result
  // columns.
  lin.xf = (2 - 5e-8) / 20000000;
  lin.interp = RESIZE_LINEAR;
  PlanHolder l(lin);
  ASSERT_EQ(l.status, RESAMPLE_OK);
  ASSERT_EQ(l.plan.dstWidth, 2);
  // Linear keeps its base at 19,999,998 and puts the whole weight, 16384, on the next column, so
  // the last column 19,999,999 is read without stepping past it.
  EXPECT_EQ(l.ColBase(1, 3), 19999998);
  EXPECT_EQ(static_cast<const uint16_t*>(l.plan.colWeights)[3], 16384);
  lin.interp = RESIZE_CUBIC;
  PlanHolder c(lin);
  ASSERT_EQ(c.status, RESAMPLE_OK);
  // Cubic stores base 19,999,997 with fraction 2, so base plus fraction is the last column while
  // base + 2 stays inside the image.
  EXPECT_EQ(c.ColBase(1, 3), 19999997);
  EXPECT_EQ(c.plan.colFractions[1], 2.0f);
  Request r;
  r.src = {20000000, 8};
  r.roi = {0, 0, 20000000, 8};
  r.dst = {2, 8};
  r.xf = (2 - 5e-8) / 20000000;
  r.interp = RESIZE_LANCZOS;
  PlanHolder p(r);
  ASSERT_EQ(p.status, RESAMPLE_OK);
  ASSERT_EQ(p.plan.dstWidth, 2);
  EXPECT_EQ(p.ColBase(0, 3), 0);
  // Lanczos pulls the second base back to the last column with a fraction near 1 instead of
  // pointing at column 20,000,000.
  EXPECT_EQ(p.ColBase(1, 3), 19999999);
  EXPECT_GE(p.plan.colFractions[1], 0.99f);
  EXPECT_LE(p.plan.colFractions[1], 1.01f);
  // Inside a larger image the column past the region is a real pixel and
  // stays as it is.
  r.src = {20000001, 8};
  PlanHolder inner(r);
  ASSERT_EQ(inner.status, RESAMPLE_OK);
  // With one more column in the image, the base may sit on column 20,000,000 because that column
  // exists.
  EXPECT_EQ(inner.ColBase(1, 3), 20000000);
}

TEST(ResizeDriver, ResultSizes) {
  struct Case {
    int roiW;
    double xf;
    int dstW;
    int interp;
    int mode;
    int want;
  };
  // The destination width caps the result: 49 x 1024/49 gives 1024, 100 x 0.005 = 0.5 still makes
  // 1 column, and 50 is cut to a 30 cap; in step mode a 10-column ROI gives 3 nearest columns but
  // 4 linear ones (positions 0, 3, 6, 9), and a tiny step fills the 77 cap.
  const Case cases[] = {
      {49, 1024.0 / 49, 1024, RESIZE_NEAREST, RESAMPLE_FACTORS_SCALE, 1024},
      {100, 0.005, 80, RESIZE_NEAREST, RESAMPLE_FACTORS_SCALE, 1},
      {100, 0.5, 80, RESIZE_NEAREST, RESAMPLE_FACTORS_SCALE, 50},
      {100, 0.5, 30, RESIZE_NEAREST, RESAMPLE_FACTORS_SCALE, 30},
      {100, 1e300, 30, RESIZE_NEAREST, RESAMPLE_FACTORS_SCALE, 30},
      {10, 3, 50, RESIZE_NEAREST, RESAMPLE_FACTORS_STEP, 3},
      {10, 3, 3, RESIZE_NEAREST, RESAMPLE_FACTORS_STEP, 3},
      {10, 3, 50, RESIZE_LINEAR, RESAMPLE_FACTORS_STEP, 4},
      {10, 3, 2, RESIZE_LINEAR, RESAMPLE_FACTORS_STEP, 2},
      {10, 1e-300, 77, RESIZE_LINEAR, RESAMPLE_FACTORS_STEP, 77},
      {10, 1e300, 77, RESIZE_NEAREST, RESAMPLE_FACTORS_STEP, 1},
      {2, 0.5, 8, RESIZE_LINEAR, RESAMPLE_FACTORS_SCALE, 1},
  };
  // Each case resizes only the width; the height stays 10 rows at factor 1.
  for (const Case& c : cases) {
    Request r;
    r.roi = {0, 0, c.roiW, 10};
    r.xf = c.xf;
    r.interp = c.interp;
    r.mode = c.mode;
    r.dst = {c.dstW, 10};
    PlanHolder p(r);
    ASSERT_EQ(p.status, RESAMPLE_OK) << (&c - cases);
    EXPECT_EQ(p.plan.dstWidth, c.want) << (&c - cases);
    for (int j = 0; j < p.plan.dstWidth; ++j) {
      // Nearest bases must lie in the ROI; the other kinds may also use -1 as their base.
      EXPECT_GE(p.ColBase(j, 3), c.interp == RESIZE_NEAREST ? 0 : -1);
      EXPECT_LT(p.ColBase(j, 3), c.roiW) << (&c - cases);
    }
  }
  // The image decoder's road: 3000 x 2000 to at most 2048 wide.
  Request big;
  big.src = {3000, 2000};
  big.roi = {0, 0, 3000, 2000};
  big.dst = {2048, 1365};
  // 3000 x 2048/3000 gives 2048 columns and 2000 x 0.6827 gives 1365.33 rows, kept as 1365; a
  // factor below 1 leaves the vertical upscale flag at 0.
  big.xf = big.yf = 2048.0 / 3000;
  big.interp = RESIZE_LANCZOS;
  PlanHolder p(big);
  ASSERT_EQ(p.status, RESAMPLE_OK);
  EXPECT_EQ(p.plan.dstWidth, 2048);
  EXPECT_EQ(p.plan.dstHeight, 1365);
  EXPECT_EQ(p.plan.slot, KERNEL_SLOT_LANCZOS);
  EXPECT_EQ(p.plan.verticalUpscale, 0);
}

TEST(ResizeDriver, NearestMaps) {
  struct Case {
    double xf;
    std::vector<int> cols;
  };
  // Nearest columns are the floors of pixel centres: at factor 2, (j + 0.5) / 2 gives 0, 0, 1, 1,
  // 2, 2, 3, 3, and at 0.5, (j + 0.5) x 2 gives 1, 3, 5.
  const Case cases[] = {
      {2.0, {0, 0, 1, 1, 2, 2, 3, 3}},
      {0.5, {1, 3, 5}},
      {2.5, {0, 0, 1, 1, 1}},
      {1.5, {0, 1, 1, 2, 3}},  // the fifth position sums to 2.9999999999999996
  };
  for (const Case& c : cases) {
    Request r;
    // Factor 2 needs only a 4-column ROI to fill its 8 expected columns; the other factors use 10.
    r.roi = {0, 0, c.xf == 2.0 ? 4 : 10, 10};
    r.xf = c.xf;
    r.dst = {static_cast<int>(c.cols.size()), 10};
    PlanHolder p(r);
    ASSERT_EQ(p.status, RESAMPLE_OK);
    ASSERT_EQ(p.plan.dstWidth, static_cast<int>(c.cols.size()));
    for (size_t j = 0; j < c.cols.size(); ++j) {
      // Offsets are in elements, three per packed pixel.
      EXPECT_EQ(p.plan.colOffsets[j], c.cols[j] * 3) << c.xf << " column " << j;
    }
  }
  // Step mode: ROI 10, factor 3 reads columns 1, 4, 7.
  Request s;
  s.roi = {0, 0, 10, 10};
  s.xf = 3;
  s.mode = RESAMPLE_FACTORS_STEP;
  PlanHolder p(s);
  ASSERT_EQ(p.plan.dstWidth, 3);
  EXPECT_EQ(p.ColBase(0, 3), 1);
  EXPECT_EQ(p.ColBase(1, 3), 4);
  EXPECT_EQ(p.ColBase(2, 3), 7);
  // Rows are offsets in elements of the row step.
  Request rows;
  rows.src = {10, 10};
  rows.roi = {0, 0, 10, 10};
  rows.yf = 0.5;
  rows.dst = {10, 5};
  rows.srcStep = 37;
  PlanHolder q(rows);
  // At factor 0.5 row i samples source row 2i + 1, and each row offset is that row times the
  // 37-byte step.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(q.plan.rowOffsets[i], (2 * i + 1) * 37);
}

TEST(ResizeDriver, LinearMaps) {
  Request r;
  r.src = {4, 4};
  r.roi = {0, 0, 4, 4};
  // Linear ends meet ends: the position is j x (4 - 1) / (8 - 1) = 3j/7, so column 3 sits at 9/7
  // (base 1, fraction 2/7).
  r.xf = 2;
  r.dst = {8, 4};
  r.interp = RESIZE_LINEAR;
  PlanHolder p(r);
  ASSERT_EQ(p.status, RESAMPLE_OK);
  ASSERT_EQ(p.plan.dstWidth, 8);
  const auto* w = static_cast<const uint16_t*>(p.plan.colWeights);
  const int bases[8] = {0, 0, 0, 1, 1, 2, 2, 2};
  for (int j = 0; j < 8; ++j) EXPECT_EQ(p.ColBase(j, 3), bases[j]) << j;
  // Weights come in pairs per column, 16384 - f and f, where 16384 stands for 1.
  EXPECT_EQ(w[0], 16384);
  EXPECT_EQ(w[1], 0);
  // The fraction 2/7 x 16384 = 4681.1 gives 4681.
  EXPECT_EQ(w[6], 16384 - 4681);
  EXPECT_EQ(w[7], 4681);
  // Column 4 at 12/7 has fraction 5/7, 11702.9 x, stored as 11702, so fractions are truncated
  // rather than rounded.
  EXPECT_EQ(w[8], 16384 - 11702);
  EXPECT_EQ(w[9], 11702);
  EXPECT_EQ(w[14], 0);  // the last column: base 2, all weight on column 3
  EXPECT_EQ(w[15], 16384);
  for (int j = 0; j < 8; ++j) EXPECT_EQ(w[2 * j] + w[2 * j + 1], 16384);
  // Rows: the last row is stored as row 2 with fraction 16384.
  r.xf = 1;
  r.yf = 2;
  r.dst = {4, 8};
  PlanHolder rows(r);
  const auto* f = static_cast<const uint16_t*>(rows.plan.rowFractions);
  // Source rows are 4 pixels x 3 bytes = 12 bytes, so row 2 is offset 24.
  EXPECT_EQ(rows.plan.rowOffsets[7], 2 * 12);
  EXPECT_EQ(f[7], 16384);
  EXPECT_EQ(f[3], 4681);
  // A half-way position gives equal weights; float data keeps float fractions.
  Request h;
  h.src = {3, 3};
  h.roi = {0, 0, 3, 3};
  h.xf = 2;  // step 2 / 5: positions 0, 0.4, .., 2
  h.dst = {1000, 3};
  h.interp = RESIZE_LINEAR;
  h.elem = RESAMPLE_ELEM_F32;
  PlanHolder fl(h);
  ASSERT_EQ(fl.status, RESAMPLE_OK);
  const auto* cw = static_cast<const float*>(fl.plan.colWeights);
  // Three columns at factor 2 give 6, far below the 1000 cap, stepping 2/5 from 0 to 2.
  ASSERT_EQ(fl.plan.dstWidth, 6);
  // Float data stores a single fraction per column rather than a pair: the second column's entry
  // is 0.4.
  EXPECT_EQ(cw[1], static_cast<float>(2 / 5.0));
  // The last column lands on position 2, kept as the previous column with fraction 1.
  EXPECT_EQ(cw[fl.plan.dstWidth - 1], 1.0f);
  // Step mode: positions 0, 3, 6, 9 on a 10-column ROI of a 10-column image.
  Request s;
  s.src = {10, 10};
  s.roi = {0, 0, 10, 10};
  s.xf = 3;
  s.mode = RESAMPLE_FACTORS_STEP;
  s.interp = RESIZE_LINEAR;
  PlanHolder st(s);
  ASSERT_EQ(st.plan.dstWidth, 4);
  // The last position 9 is stored at base 8 so that base + 1 stays inside the 10-column image.
  const int stepBases[4] = {0, 3, 6, 8};
  for (int j = 0; j < 4; ++j) EXPECT_EQ(st.ColBase(j, 3), stepBases[j]);
  // A 2-pixel ROI at factor 0.5: step 0, one column at position 0.
  Request one;
  one.roi = {0, 0, 2, 2};
  one.xf = one.yf = 0.5;
  one.interp = RESIZE_LINEAR;
  PlanHolder o(one);
  ASSERT_EQ(o.plan.dstWidth, 1);
  EXPECT_EQ(o.plan.colOffsets[0], 0);
  // The second weight 0 puts all the weight on column 0.
  EXPECT_EQ(static_cast<const uint16_t*>(o.plan.colWeights)[1], 0);
}

TEST(ResizeDriver, CubicMaps) {
  Request r;
  r.src = {8, 8};
  r.roi = {0, 0, 8, 8};
  r.dst = {8, 8};
  r.interp = RESIZE_CUBIC;
  PlanHolder p(r);
  ASSERT_EQ(p.status, RESAMPLE_OK);
  // This slot number is what the plan records for 8-bit three-channel cubic.
  ASSERT_EQ(p.plan.slot, 20);
  // Cubic needs base - 1 to base + 2 inside the image, so bases stay within 1 to 5 of 8 columns
  // and base plus fraction gives the position, for example base 5 with fraction 2 for column 7.
  const int bases[8] = {1, 1, 2, 3, 4, 5, 5, 5};
  const float fr[8] = {-1, 0, 0, 0, 0, 0, 1, 2};
  for (int j = 0; j < 8; ++j) {
    EXPECT_EQ(p.ColBase(j, 3), bases[j]) << j;
    EXPECT_EQ(p.plan.colFractions[j], fr[j]) << j;
    // Rows follow the same rule, each base times the 24-byte row step.
    EXPECT_EQ(p.plan.rowOffsets[j], bases[j] * 24) << j;
  }
}

TEST(ResizeDriver, ReductionsSlotsAndPlanes) {
  struct Case {
    ImageSize src;
    ImageRect roi;
    int interp, layout, elem, planar;
    int wantKind, wantSlot, wantPlanes;
  };
  // Lanczos falls back to cubic on a 6-column image and to linear on a 3-column one, and linear
  // falls back to nearest on a single row; the 2 x 2 ROI in a 100 x 100 image keeps Lanczos, so
  // the fallback follows the image size, not the ROI. Planar requests report 3 or 4 planes by
  // layout, packed ones 0.
  const Case cases[] = {
      {{6, 100}, {0, 0, 6, 100}, RESIZE_LANCZOS, 3, 0, 0, RESIZE_CUBIC, 20, 0},
      {{3, 100}, {0, 0, 3, 100}, RESIZE_LANCZOS, 3, 0, 0, RESIZE_LINEAR, 12, 0},
      {{100, 1}, {0, 0, 100, 1}, RESIZE_LINEAR, 3, 0, 0, RESIZE_NEAREST, 0, 0},
      {{100, 100}, {40, 40, 2, 2}, RESIZE_LANCZOS, 3, 0, 0, RESIZE_LANCZOS, 34, 0},
      {{7, 100}, {0, 0, 7, 100}, RESIZE_LANCZOS, 1, 1, 0, RESIZE_CUBIC, 24, 0},
      {{100, 100}, {0, 0, 100, 100}, RESIZE_LINEAR, 1, 2, 0, RESIZE_LINEAR, 18, 0},
      {{100, 100}, {0, 0, 100, 100}, RESIZE_LINEAR, 1, 2, 1, RESIZE_LINEAR, 18, 3},
      {{100, 100}, {0, 0, 100, 100}, RESIZE_CUBIC, 4, 1, 0, RESIZE_CUBIC, 21, 0},
      {{100, 100}, {0, 0, 100, 100}, RESIZE_CUBIC, 4, 1, 1, RESIZE_CUBIC, 24, 4},
      {{100, 100}, {0, 0, 100, 100}, RESIZE_NEAREST, 4, 2, 0, RESIZE_NEAREST, 10, 0},
      {{100, 100}, {0, 0, 100, 100}, RESIZE_LANCZOS, 1, 1, 0, RESIZE_LANCZOS, 38, 0},
      // 16-bit signed: nearest copies like 16-bit unsigned, bilinear has its own.
      {{100, 100}, {0, 0, 100, 100}, RESIZE_NEAREST, 4, 3, 0, RESIZE_NEAREST, 11, 0},
      {{100, 100}, {0, 0, 100, 100}, RESIZE_LINEAR, 3, 3, 0, RESIZE_LINEAR, 15, 0},
      {{100, 100}, {0, 0, 100, 100}, RESIZE_LINEAR, 4, 3, 1, RESIZE_LINEAR, 19, 4},
      {{3, 100}, {0, 0, 3, 100}, RESIZE_LINEAR, 1, 3, 0, RESIZE_LINEAR, 19, 0},
  };
  for (const Case& c : cases) {
    Request r;
    r.src = c.src;
    r.roi = c.roi;
    r.interp = c.interp;
    r.layout = c.layout;
    // Layout codes 1 and 4 have a pixel stride of 1 and 4 elements; every other code uses 3.
    r.stride = c.layout == 1 ? 1 : c.layout == 4 ? 4 : 3;
    r.elem = c.elem;
    r.planar = c.planar;
    PlanHolder p(r);
    ASSERT_EQ(p.status, RESAMPLE_OK) << (&c - cases);
    EXPECT_EQ(p.plan.kind, c.wantKind) << (&c - cases);
    EXPECT_EQ(p.plan.slot, c.wantSlot) << (&c - cases);
    EXPECT_EQ(p.plan.planeCount, c.wantPlanes) << (&c - cases);
  }
}

TEST(ResizeDriver, VerticalUpscaleFlag) {
  struct Case {
    double yf;
    int mode, want;
  };
  // In scale mode a factor of 1 or more counts as enlarging rows; in step mode a step below 1
  // does, so step 0.5 sets the flag and step 1 does not.
  for (const Case& c : {Case{1.0, RESAMPLE_FACTORS_SCALE, 1}, Case{0.99, RESAMPLE_FACTORS_SCALE, 0},
                        Case{0.5, RESAMPLE_FACTORS_STEP, 1}, Case{1.0, RESAMPLE_FACTORS_STEP, 0}}) {
    Request r;
    r.interp = RESIZE_LANCZOS;
    r.yf = c.yf;
    r.mode = c.mode;
    PlanHolder p(r);
    ASSERT_EQ(p.status, RESAMPLE_OK);
    EXPECT_EQ(p.plan.verticalUpscale, c.want) << c.yf;
    // Lanczos plans hold row tap weights and their row buffers whichever way the flag is set.
    EXPECT_NE(p.plan.rowTapWeights, nullptr);
    EXPECT_NE(p.plan.rowBuf[5], nullptr);
  }
}

// Independent reference of the video road: pixel centres, multiplied out.
std::vector<uint8_t> NearestReference(const uint8_t* src, int w, int h, int side) {
  // Source row and column are the floor of each destination pixel centre times the
  // source-to-destination ratio, computed directly for each pixel.
  std::vector<uint8_t> out(static_cast<size_t>(side) * side * 3);
  for (int y = 0; y < side; ++y) {
    const int sy = static_cast<int>(std::floor((y + 0.5) * h / side));
    for (int x = 0; x < side; ++x) {
      const int sx = static_cast<int>(std::floor((x + 0.5) * w / side));
      std::memcpy(&out[(static_cast<size_t>(y) * side + x) * 3], src + (static_cast<size_t>(sy) * w + sx) * 3, 3);
    }
  }
  return out;
}

TEST(ResizeDriver, VideoRoadAtEveryLevel) {
  constexpr int kSide = 1024;
  // The destination is 1024 pixels of 3 bytes, 3072 bytes a row.
  std::vector<uint8_t> dst(kSide * 3072), flipped(kSide * 3072);
  for (ImageSize frame : {ImageSize{640, 480}, ImageSize{1920, 1080}}) {
    const size_t bytes = static_cast<size_t>(frame.width) * frame.height * 3;
    vtest::GuardedBuffer src(bytes);
    const auto pattern = RandomBytes(bytes, frame.width);
    std::memcpy(src.data(), pattern.data(), bytes);
    const auto want = NearestReference(src.data(), frame.width, frame.height, kSide);
    for (const auto& l : RunnableLevels()) {
      // ResizeU8Ch3 dispatches through gCpuLevel, so storing each runnable level here selects that
      // level's code.
      gCpuLevel.store(l.level);
      std::fill(dst.begin(), dst.end(), 0);
      ASSERT_EQ(ResizeU8Ch3(src.data(), frame, frame.width * 3, {0, 0, frame.width, frame.height},
                            dst.data(), 3072, {kSide, kSide}, 1024.0 / frame.width,
                            1024.0 / frame.height, RESIZE_NEAREST),
                RESAMPLE_OK);
      // Each level must match the reference byte for byte for both frame sizes.
      ASSERT_EQ(dst, want) << "level " << l.level << " frame " << frame.width;
      // After mirroring by row order, row y holds the resized row 1023 - y; every 97th row is
      // compared.
      ASSERT_EQ(MirrorU8Ch3(dst.data(), 3072, flipped.data(), 3072, {kSide, kSide}, MIRROR_ROW_ORDER),
                RESAMPLE_OK);
      for (int y = 0; y < kSide; y += 97) {
        ASSERT_EQ(std::memcmp(&flipped[y * 3072], &want[(kSide - 1 - y) * 3072], 3072), 0);
      }
    }
  }
  // The plain level is restored for later tests.
  gCpuLevel.store(0);
}

TEST(ResizeDriver, ClippedRoiLeavesTheRestUntouched) {
  constexpr int kW = 100, kH = 50;
  vtest::GuardedBuffer src(kW * kH * 3);
  const auto pattern = RandomBytes(src.size(), 9);
  std::memcpy(src.data(), pattern.data(), src.size());
  for (const auto& l : RunnableLevels()) {
    std::vector<uint8_t> dst(20 * 3 * kH, 0x77);
    // The ROI starts at column 90 of a 100-column image, so only 10 of the 20 requested columns
    // exist and each result row is 30 bytes.
    ASSERT_EQ(l.resize(src.data(), {kW, kH}, kW * 3, {90, 0, 20, 50}, dst.data(), 60, {20, 50}, 1, 1,
                       RESIZE_NEAREST),
              RESAMPLE_OK);
    for (int y = 0; y < kH; ++y) {
      EXPECT_EQ(std::memcmp(&dst[y * 60], src.data() + y * kW * 3 + 90 * 3, 30), 0);
      // Bytes 30 to 59 of every row keep the 0x77 fill.
      for (int b = 30; b < 60; ++b) ASSERT_EQ(dst[y * 60 + b], 0x77);
    }
  }
}

TEST(ResizeDriver, OnePixelNearestStaysInsideTheRegion) {
  // A 2 x 2 image at factor 0.25 samples position 2 on both axes, one past
  // the image; the driver keeps it on the last pixel.
  vtest::GuardedBuffer src(12);
  for (int k = 0; k < 12; ++k) src.data()[k] = static_cast<uint8_t>(k + 1);
  for (const auto& l : RunnableLevels()) {
    uint8_t dst[6] = {0, 0, 0, 0xEE, 0xEE, 0xEE};
    ASSERT_EQ(l.resize(src.data(), {2, 2}, 6, {0, 0, 2, 2}, dst, 6, {2, 2}, 0.25, 0.25,
                       RESIZE_NEAREST),
              RESAMPLE_OK);
    // Source bytes are k + 1, so the last pixel (1, 1) starts at byte 9 and holds 10, 11, 12.
    EXPECT_EQ(dst[0], 10);
    EXPECT_EQ(dst[2], 12);
    // 2 x 0.25 rounds to a single pixel, so only the first three bytes change.
    EXPECT_EQ(dst[3], 0xEE);
  }
  // A huge factor in step mode: one pixel, still inside.
  uint8_t out[3] = {};
  EXPECT_EQ(ResizeByInterpolation_L0(src.data(), {2, 2}, 6, {0, 0, 2, 2}, out, 6, {1, 1}, 1e300,
                                     1e300, 0, 0, 3, RESAMPLE_LAYOUT_3CH, RESAMPLE_ELEM_U8, 0,
                                     RESIZE_NEAREST, RESAMPLE_FACTORS_STEP),
            RESAMPLE_OK);
  EXPECT_EQ(out[0], 10);  // the last pixel, not a wrapped index
}

TEST(ResizeDriver, PlanarNearestEveryPlane) {
  constexpr int kW = 9, kH = 5;
  std::vector<std::unique_ptr<vtest::GuardedBuffer>> planes;
  const void* srcPlanes[4];
  for (int p = 0; p < 4; ++p) {
    // Each plane is 9 x 5 pixels of 16 bits, an 18-byte row step, filled from its own seed.
    planes.push_back(std::make_unique<vtest::GuardedBuffer>(kW * kH * 2));
    const auto bytes = RandomBytes(kW * kH * 2, 100 + p);
    std::memcpy(planes.back()->data(), bytes.data(), bytes.size());
    srcPlanes[p] = planes.back()->data();
  }
  using Driver = decltype(&ResizeByInterpolation_L0);
  // The drivers are indexed by l.level, so each runnable level calls its own entry point directly.
  const Driver drivers[5] = {ResizeByInterpolation_L0, ResizeByInterpolation_L1,
                             ResizeByInterpolation_L2, ResizeByInterpolation_L3,
                             ResizeByInterpolation_L4};
  for (const auto& l : RunnableLevels()) {
    for (int layout : {RESAMPLE_LAYOUT_3CH, RESAMPLE_LAYOUT_4CH}) {
      uint16_t out[4][6 * 4];
      // 0xFF fill marks planes the call must not write.
      std::memset(out, 0xFF, sizeof out);
      void* dstPlanes[4] = {out[0], out[1], out[2], out[3]};
      // ROI (3, 1) .. (8, 4), halved: columns 4, 6, 8 and rows 2, 4 of the image.
      ASSERT_EQ(drivers[l.level](srcPlanes, {kW, kH}, kW * 2, {3, 1, 6, 4}, dstPlanes, 12, {6, 4},
                                 0.5, 0.5, 0, 0, 0, layout, RESAMPLE_ELEM_U16, 1, RESIZE_NEAREST,
                                 RESAMPLE_FACTORS_SCALE),
                RESAMPLE_OK);
      // The three-channel layout writes the first three planes; the fourth keeps 0xFFFF.
      const int planesWritten = layout == RESAMPLE_LAYOUT_4CH ? 4 : 3;
      for (int p = 0; p < 4; ++p) {
        const auto* s = reinterpret_cast<const uint16_t*>(srcPlanes[p]);
        for (int y = 0; y < 2; ++y) {
          for (int x = 0; x < 3; ++x) {
            // Destination rows are 12 bytes, 6 values apart, and result (x, y) comes from image
            // column 4 + 2x and row 2 + 2y.
            const uint16_t want = p < planesWritten ? s[(2 + 2 * y) * kW + 4 + 2 * x] : 0xFFFF;
            EXPECT_EQ(out[p][y * 6 + x], want) << "level " << l.level << " plane " << p;
          }
        }
      }
    }
  }
}

}  // namespace
