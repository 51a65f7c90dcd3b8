// The horizontal edge passes for three and four channels: column classes at
// both ends of the row, folded weights, and the walk over the columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "lanczos_test_util.h"
#include "resample/core/resize_plan.h"

namespace {

using namespace lztest;

template <typename T>
using Edge3 = void (*)(const T*, int32_t, const int32_t*, const Tap6Weights*, float*, int32_t,
                       int32_t, int32_t);
template <typename T>
using Edge4 = void (*)(const T*, const int32_t*, const Tap6Weights*, float*, int32_t, int32_t,
                       int32_t);

const Edge3<uint8_t> kU8Ch3[] = LZ_LEVELS(HFilter6TapEdgeU8Ch3);
const Edge3<uint16_t> kU16Ch3[] = LZ_LEVELS(HFilter6TapEdgeU16Ch3);
const Edge3<float> kF32Ch3[] = LZ_LEVELS(HFilter6TapEdgeF32Ch3);
const Edge4<uint8_t> kU8Ch4[] = LZ_LEVELS(HFilter6TapEdgeU8Ch4);
const Edge4<uint16_t> kU16Ch4[] = LZ_LEVELS(HFilter6TapEdgeU16Ch4);
const Edge4<float> kF32Ch4[] = LZ_LEVELS(HFilter6TapEdgeF32Ch4);

// A source row with `left` image pixels before the region and `width` from
// the region's first pixel to the image's right end. `stride` 0 selects the
// four-channel pass.
template <typename T>
struct EdgeCase {
  const Edge3<T>* ch3;
  const Edge4<T>* ch4;
  int stride;
  int left;
  int width;
  std::vector<T> image;

  EdgeCase(const Edge3<T>* c3, const Edge4<T>* c4, int stride_, int left_, int width_)
      : ch3(c3),
        ch4(c4),
        stride(stride_),
        left(left_),
        width(width_),
        image(size_t((left_ + width_) * PixelElems())) {
    for (int x = -left; x < width; ++x)
      for (int e = 0; e < PixelElems(); ++e) At(x, e) = T(e < 4 ? 10 * (x + left) + e + 1 : 99);
  }
  int PixelElems() const { return stride == 0 ? 4 : stride; }
  int Channels() const { return stride == 0 ? 4 : 3; }
  T& At(int x, int e) { return image[size_t((x + left) * PixelElems() + e)]; }
  float Pixel(int x, int ch) { return float(At(x, ch)); }

  // Column floats for the centres and weights given, plus a check that the
  // float after the last column is untouched.
  std::vector<float> Run(int level, const std::vector<int32_t>& centres,
                         const std::vector<Tap6Weights>& w, int dstWidth = INT32_MIN) {
    if (dstWidth == INT32_MIN) dstWidth = int(centres.size());
    std::vector<int32_t> offsets;
    for (int32_t c : centres) offsets.push_back(c * PixelElems());
    AlignedFloats out(Channels() * centres.size() + 4, -999.0f);
    const T* src = image.data() + size_t(left * PixelElems());
    if (stride == 0)
      ch4[level](src, offsets.data(), w.data(), out.data(), dstWidth, left, width);
    else
      ch3[level](src, stride, offsets.data(), w.data(), out.data(), dstWidth, left, width);
    EXPECT_EQ(out[Channels() * std::max(dstWidth, 0)], -999.0f) << "wrote past the last column";
    return std::vector<float>(out.data(), out.data() + Channels() * centres.size());
  }
};

// Every element type and layout, as a list of factories.
template <typename F>
void ForEachMember(int left, int width, F check) {
  for (int stride : {0, 3, 4}) {
    check(EdgeCase<uint8_t>(kU8Ch3, kU8Ch4, stride, left, width));
    check(EdgeCase<uint16_t>(kU16Ch3, kU16Ch4, stride, left, width));
    check(EdgeCase<float>(kF32Ch3, kF32Ch4, stride, left, width));
  }
}

Tap6Weights OneTap(int tap) {
  float w[6] = {0, 0, 0, 0, 0, 0};
  w[tap] = 1;
  return Weights(w[0], w[1], w[2], w[3], w[4], w[5]);
}

// Tap -2 of the columns centred on pixels 0 and 1 lands on the image's first
// pixel or reads the real pixels left of the region.
TEST(EdgePass, LeftEdgeFoldsOntoTheFirstPixel) {
  const struct {
    int left;
    int expect0;  // pixel that tap -2 of centre 0 reads
    int expect1;  // ... of centre 1
  } cases[] = {{0, 0, 0}, {1, -1, -1}, {2, -2, -1}, {5, -2, -1}};
  for (const auto& c : cases) {
    ForEachMember(c.left, 12, [&](auto e) {
      for (int level = 0; level < kLevels; ++level) {
        const auto out = e.Run(level, {0, 1}, {OneTap(0), OneTap(0)});
        for (int ch = 0; ch < e.Channels(); ++ch) {
          EXPECT_EQ(out[ch], e.Pixel(c.expect0, ch)) << "left " << c.left << " level " << level;
          EXPECT_EQ(out[e.Channels() + ch], e.Pixel(c.expect1, ch)) << "left " << c.left;
        }
      }
    });
  }
}

// Tap +3 of the last three columns lands on the last pixel; centre W - 4 is
// an interior column that reaches it exactly, W - 5 reads W - 2.
TEST(EdgePass, RightEdgeFoldsOntoTheLastPixel) {
  const int W = 12;
  ForEachMember(0, W, [&](auto e) {
    for (int level = 0; level < kLevels; ++level) {
      const Tap6Weights w = OneTap(5);
      const auto out = e.Run(level, {W - 5, W - 4, W - 3, W - 2, W - 1}, {w, w, w, w, w});
      const int expected[] = {W - 2, W - 1, W - 1, W - 1, W - 1};
      for (int col = 0; col < 5; ++col)
        for (int ch = 0; ch < e.Channels(); ++ch)
          EXPECT_EQ(out[e.Channels() * col + ch], e.Pixel(expected[col], ch))
              << level << " " << col;
    }
  });
}

// Centre weight alone gives the centre pixel in every class, exactly.
TEST(EdgePass, CentreWeightGivesTheCentrePixelInEveryClass) {
  for (int left : {0, 1, 3}) {
    ForEachMember(left, 9, [&](auto e) {
      std::vector<int32_t> centres;
      for (int c = 0; c < 9; ++c) centres.push_back(c);
      const std::vector<Tap6Weights> w(9, OneTap(2));
      for (int level = 0; level < kLevels; ++level) {
        const auto out = e.Run(level, centres, w);
        for (int c = 0; c < 9; ++c)
          for (int ch = 0; ch < e.Channels(); ++ch)
            EXPECT_EQ(out[e.Channels() * c + ch], e.Pixel(c, ch)) << level << " " << c;
      }
    });
  }
}

// A row of one value v gives v times the weight sum in every class: folding
// loses no weight.
TEST(EdgePass, ConstantRowKeepsItsLevel) {
  std::mt19937 rng(17);
  for (int left : {0, 1, 2}) {
    ForEachMember(left, 10, [&](auto e) {
      for (auto& x : e.image) x = 200;
      std::vector<int32_t> centres;
      std::vector<Tap6Weights> w;
      for (int c = 0; c < 10; ++c) {
        centres.push_back(c);
        w.push_back(RandomWeights(rng));
      }
      for (int level = 0; level < kLevels; ++level) {
        const auto out = e.Run(level, centres, w);
        for (float v : out) EXPECT_NEAR(v, 200.0f, 200.0f * 2e-6f) << level;
      }
    });
  }
}

// Weights nearest 0.1, 0.2, 0.3, 0.4, 0.1 and 0.7 on elements of 1: 1.8 to
// the nearest float at the plain level in left A and right E; one and two
// float steps above it at the SSE levels, from their order of summation.
TEST(EdgePass, GroupingOfFoldedWeightsIsVisible) {
  const Tap6Weights w = Weights(0.1f, 0.2f, 0.3f, 0.4f, 0.1f, 0.7f);
  const float nearest = 1.8f;
  for (int stride : {0, 3, 4}) {
    auto check = [&](auto e) {
      for (auto& x : e.image) x = 1;
      for (int level = 0; level < kLevels; ++level) {
        const auto out = e.Run(level, {0, 9}, {w, w});  // left A, right E (W = 10)
        const float leftA = level == 0 ? nearest : Next(nearest);
        const float rightE = level == 0 ? nearest : Next(Next(nearest));
        for (int ch = 0; ch < e.Channels(); ++ch) {
          EXPECT_EQ(out[ch], leftA) << "level " << level << " stride " << stride;
          EXPECT_EQ(out[e.Channels() + ch], rightE) << "level " << level << " stride " << stride;
        }
      }
    };
    check(EdgeCase<uint8_t>(kU8Ch3, kU8Ch4, stride, 0, 10));
    check(EdgeCase<uint16_t>(kU16Ch3, kU16Ch4, stride, 0, 10));
    check(EdgeCase<float>(kF32Ch3, kF32Ch4, stride, 0, 10));
  }
}

// Right D with (0, 0, 0, w3, w4, w5), w3 = w4 = 0.1f, w5 = 0.5, the last
// pixel 1 and the others 0: 0.7 to the nearest float at the plain level, the
// float above it at the SSE levels.
TEST(EdgePass, RightDFoldedWeightOrder) {
  const Tap6Weights w = Weights(0, 0, 0, 0.1f, 0.1f, 0.5f);
  const int W = 10;
  ForEachMember(0, W, [&](auto e) {
    for (auto& x : e.image) x = 0;
    for (int ch = 0; ch < e.PixelElems(); ++ch) e.At(W - 1, ch) = 1;
    for (int level = 0; level < kLevels; ++level) {
      const auto out = e.Run(level, {W - 2}, {w});
      for (int ch = 0; ch < e.Channels(); ++ch)
        EXPECT_EQ(out[ch], level == 0 ? 0.7f : Next(0.7f)) << level;
    }
  });
}

// With two or more pixels to the left, a row of 1 to 3 pixels has only right
// classes; with W = 1 every column folds taps 0..+3 onto pixel 0.
TEST(EdgePass, VeryNarrowRowsWithPixelsToTheLeft) {
  const Tap6Weights w = Weights(0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f, 0.03125f);
  for (int W : {1, 2, 3}) {
    ForEachMember(2, W, [&](auto e) {
      std::vector<int32_t> centres;
      for (int c = 0; c < W; ++c) centres.push_back(c);
      const std::vector<Tap6Weights> ws(W, w);
      for (int level = 0; level < kLevels; ++level) {
        const auto out = e.Run(level, centres, ws);
        for (int c = 0; c < W; ++c) {
          for (int ch = 0; ch < e.Channels(); ++ch) {
            double expected = 0;
            for (int k = 0; k < 6; ++k) {
              int x = c + k - 2;
              if (x > W - 1) x = W - 1;
              expected += double(w.w[k]) * e.Pixel(x, ch);
            }
            EXPECT_NEAR(out[e.Channels() * c + ch], expected, 1e-4)
                << "W " << W << " level " << level;
          }
        }
      }
    });
  }
}

// Exact scalar model of an edge pass: every tap clamped to the image,
// products summed in double.
template <typename E>
double ClampedModel(E& e, int c, const Tap6Weights& w, int ch) {
  double s = 0;
  for (int k = 0; k < 6; ++k) {
    int x = c + k - 2;
    if (x < -e.left) x = -e.left;
    if (x > e.width - 1) x = e.width - 1;
    s += double(w.w[k]) * e.Pixel(x, ch);
  }
  return s;
}

// Enlarging tables repeat centres (three left A and two left B columns, each
// with its own weights); reducing tables skip classes (W - 4 straight to
// W - 2 writes no right C column). All columns agree with the clamped model
// and the SSE levels agree with each other bit for bit.
TEST(EdgePass, WalkOverEnlargingAndReducingTables) {
  std::mt19937 rng(23);
  const std::vector<std::vector<int32_t>> tables = {
      {0, 0, 0, 1, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 9, 10, 11, 11, 11},
      {0, 2, 4, 6, 8, 10},
      {0, 1, 3, 5, 7, 9, 11},
      {5, 6, 8, 10},
  };
  for (int left : {0, 1, 2}) {
    for (const auto& centres : tables) {
      ForEachMember(left, 12, [&](auto e) {
        std::vector<Tap6Weights> w;
        for (size_t i = 0; i < centres.size(); ++i) w.push_back(RandomWeights(rng));
        std::vector<float> sse;
        for (int level = 0; level < kLevels; ++level) {
          const auto out = e.Run(level, centres, w);
          for (size_t i = 0; i < centres.size(); ++i)
            for (int ch = 0; ch < e.Channels(); ++ch)
              EXPECT_NEAR(out[e.Channels() * i + ch], ClampedModel(e, centres[i], w[i], ch), 0.002)
                  << "left " << left << " level " << level << " column " << i;
          if (level == 1) sse = out;
          if (level > 1) {
            for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(Bits(out[i]), Bits(sse[i])) << level;
          }
        }
      });
    }
  }
}

// dstWidth 1 writes exactly one column; 0 or less writes nothing.
TEST(EdgePass, WidthOneAndZero) {
  ForEachMember(0, 10, [&](auto e) {
    for (int level = 0; level < kLevels; ++level) {
      e.Run(level, {4}, {OneTap(2)}, 1);
      for (int width : {0, -3}) {
        const auto out = e.Run(level, {4}, {OneTap(2)}, width);
        for (float v : out) EXPECT_EQ(v, -999.0f);
      }
    }
  });
}

// The fourth element of a three-channel pixel never reaches the result.
TEST(EdgePass, FourthElementIgnored) {
  EdgeCase<float> e(kF32Ch3, kF32Ch4, 4, 0, 10);
  for (int x = 0; x < 10; ++x) e.At(x, 3) = std::numeric_limits<float>::quiet_NaN();
  std::mt19937 rng(29);
  std::vector<int32_t> centres;
  std::vector<Tap6Weights> w;
  for (int c = 0; c < 10; ++c) {
    centres.push_back(c);
    w.push_back(RandomWeights(rng));
  }
  for (int level = 0; level < kLevels; ++level)
    for (float v : e.Run(level, centres, w)) EXPECT_FALSE(std::isnan(v)) << level;
}

// An entry beyond the last pixel ends the pass: that column and the ones
// after it stay unwritten.
TEST(EdgePass, EntryOutOfRangeEndsThePass) {
  ForEachMember(0, 10, [&](auto e) {
    for (int level = 0; level < kLevels; ++level) {
      const Tap6Weights w = OneTap(2);
      const auto out = e.Run(level, {3, 12, 4}, {w, w, w}, 3);
      EXPECT_EQ(out[0], e.Pixel(3, 0));
      EXPECT_EQ(out[e.Channels()], -999.0f);
      EXPECT_EQ(out[2 * e.Channels()], -999.0f);
    }
  });
}

// ---------------------------------------------------------------------------
// The walk, found once per resize.

using resample::FindLanczosColumnRuns;
using resample::LanczosColumnRuns;

std::vector<int32_t> Offsets(const std::vector<int32_t>& centres, int32_t stride) {
  std::vector<int32_t> o;
  for (int32_t c : centres) o.push_back(c * stride);
  return o;
}

TEST(ColumnRuns, TheWalkOfTheEdgePasses) {
  const struct {
    std::vector<int32_t> centres;
    int32_t left, W;
    LanczosColumnRuns want;  // leftA, leftB, wide, interior, rightC, rightD, rightE
  } cases[] = {
      // Enlarging: every class, several columns each; the interior's last two
      // columns sit on W - 4, whose pixel c + 4 is the image's last.
      {{0, 0, 1, 1, 2, 5, 8, 8, 9, 9, 10, 11, 11}, 0, 12, {2, 4, 6, 8, 10, 11, 13}},
      {{0, 0, 1, 2, 3}, 1, 8, {0, 2, 5, 5, 5, 5, 5}},
      {{0, 1, 4, 5, 6, 7}, 2, 8, {0, 0, 2, 3, 4, 5, 6}},
      // Reducing: W - 4 straight to W - 2, no right C column.
      {{0, 2, 4, 6, 8}, 0, 10, {1, 1, 3, 4, 4, 5, 5}},
      // An entry beyond the last pixel ends the walk.
      {{3, 12, 4}, 0, 10, {0, 0, 1, 1, 1, 1, 1}},
      // A row of one pixel with pixels to its left: all right E.
      {{0, 0}, 2, 1, {0, 0, 0, 0, 0, 0, 2}},
      // No columns.
      {{}, 0, 10, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    for (int32_t stride : {1, 3, 4}) {
      const auto offsets = Offsets(c.centres, stride);
      const LanczosColumnRuns r = FindLanczosColumnRuns(
          offsets.data(), int32_t(offsets.size()), stride, c.left, c.W);
      const int32_t got[] = {r.leftAEnd, r.leftBEnd, r.wideEnd, r.interiorEnd,
                             r.rightCEnd, r.rightDEnd, r.rightEEnd};
      const int32_t want[] = {c.want.leftAEnd,    c.want.leftBEnd,  c.want.wideEnd,
                              c.want.interiorEnd, c.want.rightCEnd, c.want.rightDEnd,
                              c.want.rightEEnd};
      for (int k = 0; k < 7; ++k)
        EXPECT_EQ(got[k], want[k]) << "run " << k << " stride " << stride << " left " << c.left;
    }
  }
}

// ---------------------------------------------------------------------------
// The row-batch members that the kernels call: one to four rows through the
// same tables give, row for row, the floats of the one-row member, with the
// weights from the records or from broadcast lanes.

template <typename T>
using Edge3Rows = void (*)(const T* const*, int32_t, int32_t, const int32_t*, const Tap6Weights*,
                           const resample::LanczosColumns*, float* const*, int32_t);
template <typename T>
using Edge4Rows = void (*)(const T* const*, int32_t, const int32_t*, const Tap6Weights*,
                           const resample::LanczosColumns*, float* const*, int32_t);

const Edge3Rows<uint8_t> kU8Ch3Rows[] = LZ_LEVELS(HFilter6TapEdgeU8Ch3Rows);
const Edge3Rows<uint16_t> kU16Ch3Rows[] = LZ_LEVELS(HFilter6TapEdgeU16Ch3Rows);
const Edge3Rows<float> kF32Ch3Rows[] = LZ_LEVELS(HFilter6TapEdgeF32Ch3Rows);
const Edge4Rows<uint8_t> kU8Ch4Rows[] = LZ_LEVELS(HFilter6TapEdgeU8Ch4Rows);
const Edge4Rows<uint16_t> kU16Ch4Rows[] = LZ_LEVELS(HFilter6TapEdgeU16Ch4Rows);
const Edge4Rows<float> kF32Ch4Rows[] = LZ_LEVELS(HFilter6TapEdgeF32Ch4Rows);

// Each column's six weights, each four times: the plan's lane table.
AlignedFloats Lanes(const std::vector<Tap6Weights>& w) {
  AlignedFloats lanes(24 * w.size());
  for (size_t i = 0; i < w.size(); ++i)
    for (int k = 0; k < 6; ++k)
      for (int l = 0; l < 4; ++l) lanes[24 * i + 4 * k + l] = w[i].w[k];
  return lanes;
}

template <typename T>
void CheckRowBatches(const Edge3<T>* one3, const Edge4<T>* one4, const Edge3Rows<T>* rows3,
                     const Edge4Rows<T>* rows4, std::mt19937& rng) {
  const int W = 40;
  for (int stride : {0, 3, 4}) {
    const int elems = stride == 0 ? 4 : stride, channels = stride == 0 ? 4 : 3;
    for (int left : {0, 1, 2}) {
      // Four rows of one image, `left` pixels before the region.
      std::vector<std::vector<T>> image(4, std::vector<T>(size_t((left + W) * elems)));
      for (auto& row : image)
        for (auto& e : row) e = T(rng() % 251);
      for (double step : {0.37, 1.0, 1.9, 2.0, 3.3}) {
        std::vector<int32_t> centres;
        for (double x = 0; x < W; x += step) centres.push_back(int32_t(x));
        centres.push_back(W - 1);
        std::vector<Tap6Weights> w;
        for (size_t i = 0; i < centres.size(); ++i) w.push_back(RandomWeights(rng));
        const auto offsets = Offsets(centres, elems);
        const int32_t n = int32_t(centres.size());
        const AlignedFloats lanes = Lanes(w);
        const resample::LanczosColumns withRecords{
            FindLanczosColumnRuns(offsets.data(), n, elems, left, W), nullptr};
        const resample::LanczosColumns withLanes{withRecords.runs, lanes.data()};
        for (int level = 0; level < kLevels; ++level) {
          std::vector<AlignedFloats> want;
          for (int r = 0; r < 4; ++r) {
            want.emplace_back(channels * n, -999.0f);
            const T* src = image[r].data() + left * elems;
            if (stride == 0)
              one4[level](src, offsets.data(), w.data(), want[r].data(), n, left, W);
            else
              one3[level](src, stride, offsets.data(), w.data(), want[r].data(), n, left, W);
          }
          for (int count = 1; count <= 4; ++count) {
            for (const auto* columns : {&withRecords, &withLanes}) {
              std::vector<AlignedFloats> got;
              const T* src[4];
              float* dst[4];
              for (int r = 0; r < count; ++r) got.emplace_back(channels * n, -999.0f);
              for (int r = 0; r < count; ++r) {
                src[r] = image[r].data() + left * elems;
                dst[r] = got[r].data();
              }
              if (stride == 0)
                rows4[level](src, count, offsets.data(), w.data(), columns, dst, W);
              else
                rows3[level](src, count, stride, offsets.data(), w.data(), columns, dst, W);
              for (int r = 0; r < count; ++r) {
                for (int i = 0; i < channels * n + 1; ++i)
                  ASSERT_EQ(Bits(got[r][i]), Bits(want[r][i]))
                      << "level " << level << " stride " << stride << " left " << left
                      << " step " << step << " rows " << count << " row " << r << " float " << i
                      << (columns->weightLanes ? " lanes" : " records");
              }
            }
          }
        }
      }
    }
  }
}

TEST(EdgePass, RowBatchesGiveTheFloatsOfSingleRows) {
  std::mt19937 rng(37);
  CheckRowBatches(kU8Ch3, kU8Ch4, kU8Ch3Rows, kU8Ch4Rows, rng);
  CheckRowBatches(kU16Ch3, kU16Ch4, kU16Ch3Rows, kU16Ch4Rows, rng);
  CheckRowBatches(kF32Ch3, kF32Ch4, kF32Ch3Rows, kF32Ch4Rows, rng);
}

}  // namespace
