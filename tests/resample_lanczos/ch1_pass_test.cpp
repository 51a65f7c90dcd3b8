// The one-channel row passes: the interior pass, whose SSE levels associate
// each column's sum by the alignment of its weight record, and the edge pass
// around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "lanczos_test_util.h"
#include "resample/core/resize_plan.h"
#include "support/test_support.h"

namespace {

using namespace lztest;

template <typename T>
using Interior1 = void (*)(const T*, const int32_t*, const Tap6Weights*, float*, int32_t);
template <typename T>
using Rows1 = void (*)(const T* const*, int32_t, const int32_t*, const Tap6Weights*, float* const*,
                       int32_t);
template <typename T>
using Edge1 = void (*)(const T*, const int32_t*, const Tap6Weights*, float*, int32_t, int32_t,
                       int32_t);

const Interior1<uint8_t> kU8[] = LZ_LEVELS(HFilter6TapU8Ch1);
const Interior1<uint16_t> kU16[] = LZ_LEVELS(HFilter6TapU16Ch1);
const Interior1<float> kF32[] = LZ_LEVELS(HFilter6TapF32Ch1);
const Interior1<int16_t> kS16[] = LZ_LEVELS(HFilter6TapS16Ch1);
const Rows1<uint8_t> kU8Rows[] = LZ_LEVELS(HFilter6TapU8Ch1Rows);
const Rows1<uint16_t> kU16Rows[] = LZ_LEVELS(HFilter6TapU16Ch1Rows);
const Rows1<float> kF32Rows[] = LZ_LEVELS(HFilter6TapF32Ch1Rows);
const Rows1<int16_t> kS16Rows[] = LZ_LEVELS(HFilter6TapS16Ch1Rows);
const Edge1<uint8_t> kEdgeU8[] = LZ_LEVELS(HFilter6TapEdgeU8Ch1);
const Edge1<uint16_t> kEdgeU16[] = LZ_LEVELS(HFilter6TapEdgeU16Ch1);
const Edge1<float> kEdgeF32[] = LZ_LEVELS(HFilter6TapEdgeF32Ch1);

template <typename T>
struct Members {
  const Interior1<T>* one;
  const Rows1<T>* rows;
};
const Members<uint8_t> kMU8{kU8, kU8Rows};
const Members<uint16_t> kMU16{kU16, kU16Rows};
const Members<float> kMF32{kF32, kF32Rows};
const Members<int16_t> kMS16{kS16, kS16Rows};

// Weight records in a table that starts on a 32-byte boundary: record i
// begins on a 16-byte boundary when i is even and 8 bytes past one when odd.
class Records {
 public:
  explicit Records(const std::vector<Tap6Weights>& w) : f_(6 * w.size()) {
    for (size_t i = 0; i < w.size(); ++i)
      for (int k = 0; k < 6; ++k) f_[6 * i + k] = w[i].w[k];
  }
  const Tap6Weights* at(size_t i) const {
    return reinterpret_cast<const Tap6Weights*>(f_.data()) + i;
  }

 private:
  AlignedFloats f_;
};

bool OnSixteen(const void* p) { return reinterpret_cast<uintptr_t>(p) % 16 == 0; }

// The two associations of the SSE levels and the plain level's order.
template <typename T>
float FormA(const T* c, const float* w) {
  float t[6];
  for (int k = 0; k < 6; ++k) t[k] = w[k] * float(c[k - 2]);
  volatile float e = (t[0] + t[4]) + t[2];
  volatile float o = (t[1] + t[5]) + t[3];
  return e + o;
}
template <typename T>
float FormB(const T* c, const float* w) {
  float t[6];
  for (int k = 0; k < 6; ++k) t[k] = w[k] * float(c[k - 2]);
  volatile float e = (t[0] + t[2]) + t[4];
  volatile float o = (t[1] + t[3]) + t[5];
  return e + o;
}
template <typename T>
float PlainSum(const T* c, const float* w) {
  double s = 0;
  for (int k = 5; k >= 0; --k) s += double(w[k]) * double(c[k - 2]);
  return float(s);
}

// What one call of the interior pass at `level` stores for column j of a run
// of `count` columns whose records are `rec`: the form follows the record's
// own address, except that a lone last column takes form A.
template <typename T>
float InteriorModel(int level, const T* src, const int32_t* offsets, const Tap6Weights* rec,
                    int32_t j, int32_t count) {
  const T* c = src + offsets[j];
  if (level == 0) return PlainSum(c, rec[j].w);
  const bool lone = count % 2 == 1 && j == count - 1;
  return lone || OnSixteen(&rec[j]) ? FormA(c, rec[j].w) : FormB(c, rec[j].w);
}

// ---------------------------------------------------------------------------
// Interior pass.

TEST(OneChannelInterior, CentreTapGivesTheElementExactly) {
  const Records centre({Weights(0, 0, 1, 0, 0, 0), Weights(0, 0, 1, 0, 0, 0),
                        Weights(0, 0, 1, 0, 0, 0)});
  const int32_t offsets[3] = {2, 3, 4};
  for (int level = 0; level < kLevels; ++level) {
    for (size_t first : {0u, 1u}) {
      AlignedFloats out(3, -999.0f);
      const std::vector<uint8_t> u8(8, 255);
      kU8[level](u8.data(), offsets, centre.at(first), out.data(), 2);
      EXPECT_EQ(out[0], 255.0f);
      EXPECT_EQ(out[1], 255.0f);
      EXPECT_EQ(out[2], -999.0f) << "wrote past the run";
      const std::vector<uint16_t> u16(8, 65535);
      kU16[level](u16.data(), offsets, centre.at(first), out.data(), 2);
      EXPECT_EQ(out[1], 65535.0f) << level;
      const std::vector<int16_t> s16(8, -32768);
      kS16[level](s16.data(), offsets, centre.at(first), out.data(), 1);
      EXPECT_EQ(out[0], -32768.0f) << level;
      const std::vector<float> f32(8, -0.75f);
      kF32[level](f32.data(), offsets, centre.at(first), out.data(), 2);
      EXPECT_EQ(out[1], -0.75f) << level;
    }
  }
}

// Tap k weighs the element k - 2 from the centre; an offset of 0 reads the
// two elements before the row pointer.
TEST(OneChannelInterior, TapOrderAndElementsBeforeThePointer) {
  for (int level = 0; level < kLevels; ++level) {
    for (int tap = 0; tap < 6; ++tap) {
      float w[6] = {0, 0, 0, 0, 0, 0};
      w[tap] = 1;
      const Tap6Weights one = Weights(w[0], w[1], w[2], w[3], w[4], w[5]);
      const Records rec({one, one, one});
      uint16_t row[12];
      for (int i = 0; i < 12; ++i) row[i] = uint16_t(100 + 7 * i);
      const uint16_t* origin = row + 2;  // elements -2 and -1 lie before it
      const int32_t offsets[3] = {0, 0, 3};
      AlignedFloats out(3);
      kU16[level](origin, offsets, rec.at(0), out.data(), 3);
      EXPECT_EQ(out[0], float(origin[tap - 2])) << "level " << level << " tap " << tap;
      EXPECT_EQ(out[1], float(origin[tap - 2])) << "level " << level << " tap " << tap;
      EXPECT_EQ(out[2], float(origin[3 + tap - 2])) << "level " << level << " tap " << tap;
    }
  }
}

// Weights nearest 0.1 .. 0.6 on elements of 1: the exact sum lies just above
// 2.1. The plain level and form A store the float above 2.1, form B the float
// nearest 2.1. Pairs follow their records; a lone last column is form A.
TEST(OneChannelInterior, AssociationFollowsTheRecordAddress) {
  const Tap6Weights w = Weights(0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f);
  const float a = Next(2.1f), b = 2.1f;
  ASSERT_LT(double(b), 2.1);
  const Records rec({w, w, w, w});
  const std::vector<uint8_t> ones(16, 1);
  const std::vector<float> fones(16, 1.0f);
  const int32_t offsets[3] = {2, 5, 9};
  struct Case {
    size_t first;
    int32_t count;
    std::vector<float> sse;
  };
  const Case cases[] = {
      {0, 2, {a, b}},     // (A, B)
      {1, 3, {b, a, a}},  // (B, A), then the lone third column in form A
      {0, 3, {a, b, a}},  //
      {0, 1, {a}},        // a lone column is form A at either alignment
      {1, 1, {a}},
  };
  for (int level = 0; level < kLevels; ++level) {
    for (const Case& c : cases) {
      ASSERT_EQ(OnSixteen(rec.at(c.first)), c.first == 0);
      AlignedFloats o8(4, -999.0f), of(4, -999.0f);
      kU8[level](ones.data(), offsets, rec.at(c.first), o8.data(), c.count);
      kF32[level](fones.data(), offsets, rec.at(c.first), of.data(), c.count);
      for (int32_t j = 0; j < c.count; ++j) {
        const float want = level == 0 ? a : c.sse[size_t(j)];
        EXPECT_EQ(Bits(o8[size_t(j)]), Bits(want)) << "level " << level << " case "
                                                   << (&c - cases) << " column " << j;
        EXPECT_EQ(Bits(of[size_t(j)]), Bits(want)) << "level " << level << " case "
                                                   << (&c - cases) << " column " << j;
      }
      EXPECT_EQ(o8[size_t(c.count)], -999.0f);
    }
  }
}

// A count of 0 or less reads and writes nothing: null pointers are safe.
TEST(OneChannelInterior, EmptyRunTouchesNothing) {
  for (int level = 0; level < kLevels; ++level) {
    float out = 3;
    kU8[level](nullptr, nullptr, nullptr, &out, 0);
    kS16[level](nullptr, nullptr, nullptr, &out, -4);
    float* dst[2] = {&out, &out};
    const float* rows[2] = {nullptr, nullptr};
    kF32Rows[level](rows, 2, nullptr, nullptr, dst, 0);
    EXPECT_EQ(out, 3);
  }
}

// Exactly the six taps of each column are read: a row that ends with tap +3
// of the last column, on a guard page.
TEST(OneChannelInterior, ReadsNoFurtherThanTheLastTap) {
  const Records rec(std::vector<Tap6Weights>(3, Weights(0, 0, 0, 0, 0, 1)));
  for (int level = 0; level < kLevels; ++level) {
    vtest::GuardedBuffer b8(7), b16(14), bf(28);
    for (int i = 0; i < 7; ++i) {
      b8.data()[i] = uint8_t(i + 1);
      reinterpret_cast<uint16_t*>(b16.data())[i] = uint16_t(i + 1);
      reinterpret_cast<float*>(bf.data())[i] = float(i + 1);
    }
    const int32_t offsets[2] = {2, 3};
    float out[2];
    kU8[level](b8.data(), offsets, rec.at(0), out, 2);
    EXPECT_EQ(out[1], 7.0f);
    kU16[level](reinterpret_cast<uint16_t*>(b16.data()), offsets, rec.at(1), out, 2);
    EXPECT_EQ(out[1], 7.0f);
    kS16[level](reinterpret_cast<int16_t*>(b16.data()), offsets + 1, rec.at(0), out, 1);
    EXPECT_EQ(out[0], 7.0f);
    kF32[level](reinterpret_cast<float*>(bf.data()), offsets, rec.at(0), out, 2);
    EXPECT_EQ(out[1], 7.0f);
  }
}

// Random rows, weights and centres (repeated, any order) at both alignments
// and every run length, against the model of each level; the row-batch
// members give the same floats for one to four rows.
template <typename T>
void CheckArithmetic(const Members<T>& m, float lo, float hi) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> value(lo, hi);
  const int pixels = 64;
  std::vector<std::vector<T>> rows(4, std::vector<T>(pixels));
  for (auto& row : rows)
    for (auto& e : row) e = T(value(rng));
  const int maxCols = 23;
  std::vector<Tap6Weights> w;
  std::vector<int32_t> offsets;
  for (int i = 0; i < maxCols + 1; ++i) {
    w.push_back(RandomWeights(rng));
    offsets.push_back(2 + int32_t(rng() % (pixels - 5)));
  }
  const Records rec(w);
  for (int level = 0; level < kLevels; ++level) {
    for (size_t first : {0u, 1u}) {
      for (int32_t count = 1; count <= maxCols; count += (count < 6 ? 1 : 5)) {
        std::vector<AlignedFloats> out;
        for (int r = 0; r < 4; ++r) out.emplace_back(size_t(count), -999.0f);
        for (int r = 0; r < 4; ++r)
          m.one[level](rows[r].data(), offsets.data() + first, rec.at(first), out[r].data(), count);
        for (int r = 0; r < 4; ++r)
          for (int32_t j = 0; j < count; ++j)
            ASSERT_EQ(Bits(out[r][size_t(j)]),
                      Bits(InteriorModel(level, rows[r].data(), offsets.data() + first,
                                         rec.at(first), j, count)))
                << "level " << level << " first " << first << " count " << count << " col " << j;
        for (int32_t n = 1; n <= 4; ++n) {
          std::vector<AlignedFloats> got;
          const T* src[4];
          float* dst[4];
          for (int r = 0; r < n; ++r) got.emplace_back(size_t(count), -999.0f);
          for (int r = 0; r < n; ++r) {
            src[r] = rows[r].data();
            dst[r] = got[r].data();
          }
          m.rows[level](src, n, offsets.data() + first, rec.at(first), dst, count);
          for (int r = 0; r < n; ++r) {
            EXPECT_EQ(got[r][size_t(count)], -999.0f);
            for (int32_t j = 0; j < count; ++j)
              ASSERT_EQ(Bits(got[r][size_t(j)]), Bits(out[r][size_t(j)]))
                  << "level " << level << " rows " << n << " row " << r << " col " << j;
          }
        }
      }
    }
  }
}

TEST(OneChannelInterior, EachLevelFollowsItsArithmetic) {
  CheckArithmetic(kMU8, 0, 255.9f);
  CheckArithmetic(kMU16, 0, 65535.9f);
  CheckArithmetic(kMS16, -32768, 32767.9f);
  CheckArithmetic(kMF32, -1000, 1000);
}

// ---------------------------------------------------------------------------
// Edge pass.

// A one-channel image row: `left` pixels before the region, `width` from the
// region's first pixel to the image's end, pixel x = 10 (x + left) + 1.
template <typename T>
struct Row1 {
  const Edge1<T>* edge;
  int left, width;
  std::vector<T> image;
  Row1(const Edge1<T>* e, int left_, int width_, T fill = T(0), bool distinct = true)
      : edge(e), left(left_), width(width_), image(size_t(left_ + width_)) {
    for (int x = -left; x < width; ++x) At(x) = distinct ? T(10 * (x + left) + 1) : fill;
  }
  T& At(int x) { return image[size_t(x + left)]; }
  const T* Src() const { return image.data() + left; }

  std::vector<float> Run(int level, const std::vector<int32_t>& centres, const Records& rec,
                         int dstWidth = INT32_MIN) {
    if (dstWidth == INT32_MIN) dstWidth = int(centres.size());
    AlignedFloats out(centres.size() + 1, -999.0f);
    edge[level](Src(), centres.data(), rec.at(0), out.data(), dstWidth, left, width);
    EXPECT_EQ(out[centres.size()], -999.0f) << "wrote past the last column";
    return std::vector<float>(out.data(), out.data() + centres.size());
  }
};

template <typename F>
void ForEachType(int left, int width, F check) {
  check(Row1<uint8_t>(kEdgeU8, left, width));
  check(Row1<uint16_t>(kEdgeU16, left, width));
  check(Row1<float>(kEdgeF32, left, width));
}

Tap6Weights OneTap(int tap) {
  float w[6] = {0, 0, 0, 0, 0, 0};
  w[tap] = 1;
  return Weights(w[0], w[1], w[2], w[3], w[4], w[5]);
}

// Weights nearest (0.1, 0.2, 0.3, 0.4, 0.1, 0.7) on a row of ones: the plain
// level rounds each column once to the float nearest 1.8; the SSE levels'
// groupings land one step above it (left A, right D), two steps above (left
// B, right E) or on it (right C).
TEST(OneChannelEdge, GroupingsGiveTheStatedLastBits) {
  const int W = 12;
  const Tap6Weights w = Weights(0.1f, 0.2f, 0.3f, 0.4f, 0.1f, 0.7f);
  const std::vector<Tap6Weights> ws(5, w);
  const Records rec(ws);
  const float n = 1.8f;
  ASSERT_EQ(n, 1.79999995f);
  const float sse[5] = {Next(n), Next(Next(n)), n, Next(n), Next(Next(n))};
  ASSERT_EQ(sse[0], 1.80000007f);
  ASSERT_EQ(sse[1], 1.80000019f);
  auto check = [&](auto row) {
    for (auto& e : row.image) e = 1;
    for (int level = 0; level < kLevels; ++level) {
      const auto out = row.Run(level, {0, 1, W - 3, W - 2, W - 1}, rec);
      for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Bits(out[size_t(i)]), Bits(level == 0 ? n : sse[i]))
            << "level " << level << " column " << i;
    }
  };
  ForEachType(0, W, check);
}

// Tap k of a column centred on c reads pixel c + k - 2 clamped to the image:
// tap -2 of centre 0 reads pixel 0, -1 or -2 as the region has 0, 1 or 2
// pixels to its left; on rows 1, 2 and 3 pixels wide the columns are of the
// right classes (E; D and E; C, D and E).
TEST(OneChannelEdge, TapsFoldOntoTheImagesEnds) {
  struct Case {
    int left, width;
    std::vector<int32_t> centres;
  };
  const Case cases[] = {{0, 12, {0, 0, 1, 2, 5, 8, 9, 10, 11}},
                        {1, 12, {0, 1, 2, 9, 10, 11}},
                        {2, 12, {0, 1, 2, 8, 9, 10, 11}},
                        {2, 1, {0, 0}},
                        {2, 2, {0, 1}},
                        {2, 3, {0, 1, 2}},
                        {5, 3, {0, 0, 1, 2, 2}}};
  for (const Case& c : cases) {
    ForEachType(c.left, c.width, [&](auto row) {
      for (int tap = 0; tap < 6; ++tap) {
        const Records rec(std::vector<Tap6Weights>(c.centres.size(), OneTap(tap)));
        for (int level = 0; level < kLevels; ++level) {
          const auto out = row.Run(level, c.centres, rec);
          for (size_t i = 0; i < c.centres.size(); ++i) {
            const int x = std::clamp(c.centres[i] + tap - 2, -std::min(c.left, 2), c.width - 1);
            EXPECT_EQ(out[i], float(row.At(x)))
                << "left " << c.left << " width " << c.width << " tap " << tap << " level "
                << level << " column " << i;
          }
        }
      }
    });
  }
}

// The walk stops at the first entry that fits no run still to come; a width
// of 0 writes nothing.
TEST(OneChannelEdge, EntryPastTheRowEndsTheWalk) {
  ForEachType(0, 12, [](auto row) {
    const Records rec(std::vector<Tap6Weights>(5, OneTap(2)));
    for (int level = 0; level < kLevels; ++level) {
      const auto out = row.Run(level, {0, 1, 5, 20, 3}, rec);
      EXPECT_EQ(out[2], float(row.At(5)));
      EXPECT_EQ(out[3], -999.0f);
      EXPECT_EQ(out[4], -999.0f);
      const auto none = row.Run(level, {0, 1}, rec, 0);
      EXPECT_EQ(none[0], -999.0f);
    }
  });
}

// Independent model of a whole row at one level: taps clamped to the image,
// the weights of taps folded onto one edge pixel added first, the SSE
// levels' edge columns summing the taps in the order 0, 1, 2, 3, 5, 4, and
// their interior columns in the form of their records' addresses (the run
// of interior columns being one call, whose lone last column is form A).
template <typename T>
std::vector<float> EdgeModel(int level, const T* src, int left, int W,
                             const std::vector<int32_t>& centres, const Tap6Weights* rec) {
  const int first = -std::min(left, 2);
  const size_t n = centres.size();
  std::vector<bool> interior(n);
  for (size_t i = 0; i < n; ++i)
    interior[i] = centres[i] - 2 >= -left && centres[i] + 3 <= W - 1;
  size_t i0 = 0;
  while (i0 < n && !interior[i0]) ++i0;
  size_t i1 = i0;
  while (i1 < n && interior[i1]) ++i1;
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i) {
    const int c = centres[i];
    const float* w = rec[i].w;
    if (interior[i]) {
      if (level == 0) {
        double s = 0;
        for (int k = 0; k < 6; ++k) s += double(w[k]) * double(src[c + k - 2]);
        out[i] = float(s);
      } else {
        const bool lone = (i1 - i0) % 2 == 1 && i == i1 - 1;
        out[i] = lone || OnSixteen(&rec[i]) ? FormA(src + c, w) : FormB(src + c, w);
      }
      continue;
    }
    int pix[6], edge = 0;
    for (int k = 0; k < 6; ++k) {
      pix[k] = std::clamp(c + k - 2, first, W - 1);
      if (pix[k] != c + k - 2) edge = pix[k];
    }
    static const int kPlain[6] = {0, 1, 2, 3, 4, 5}, kSse[6] = {0, 1, 2, 3, 5, 4};
    const int* order = level == 0 ? kPlain : kSse;
    auto sum = [&](auto zero) {
      using Acc = decltype(zero);
      bool haveFold = false, haveRest = false;
      Acc fold = 0, rest = 0;
      for (int m = 0; m < 6; ++m) {
        const int k = order[m];
        if (pix[k] == edge) {
          fold = haveFold ? Acc(fold + Acc(w[k])) : Acc(w[k]);
          haveFold = true;
        } else {
          const Acc term = Acc(w[k]) * Acc(src[pix[k]]);
          rest = haveRest ? Acc(rest + term) : term;
          haveRest = true;
        }
      }
      return float(fold * Acc(src[edge]) + rest);
    };
    out[i] = level == 0 ? sum(0.0) : sum(0.0f);
  }
  return out;
}

template <typename T>
void CheckEdgeModel(const Edge1<T>* edge, float lo, float hi) {
  std::mt19937 rng(29);
  std::uniform_real_distribution<float> value(lo, hi);
  for (int left : {0, 1, 2, 7}) {
    for (int W : {8, 9, 40}) {
      std::vector<T> image(size_t(left + W));
      for (auto& e : image) e = T(value(rng));
      const T* src = image.data() + left;
      // Centres from an enlarging and a reducing walk over the whole row.
      for (double step : {0.37, 1.0, 2.3}) {
        std::vector<int32_t> centres;
        for (double pos = 0; pos < W; pos += step) centres.push_back(int32_t(pos));
        std::vector<Tap6Weights> w;
        for (size_t i = 0; i < centres.size(); ++i) w.push_back(RandomWeights(rng));
        const Records rec(w);
        for (int level = 0; level < kLevels; ++level) {
          AlignedFloats out(centres.size() + 1, -999.0f);
          edge[level](src, centres.data(), rec.at(0), out.data(), int32_t(centres.size()), left, W);
          const auto want = EdgeModel(level, src, left, W, centres, rec.at(0));
          for (size_t i = 0; i < centres.size(); ++i)
            ASSERT_EQ(Bits(out[i]), Bits(want[i]))
                << "level " << level << " left " << left << " W " << W << " step " << step
                << " column " << i << " centre " << centres[i];
          EXPECT_EQ(out[centres.size()], -999.0f);
        }
      }
    }
  }
}

TEST(OneChannelEdge, EachLevelFollowsItsArithmetic) {
  CheckEdgeModel(kEdgeU8, 0, 255.9f);
  CheckEdgeModel(kEdgeU16, 0, 65535.9f);
  CheckEdgeModel(kEdgeF32, -1000, 1000);
}

// The row-batch form with the plan's runs gives each row the floats of the
// one-row form; the row starts on a guard page's edge on the right.
TEST(OneChannelEdge, RowBatchesMatchSingleRows) {
  using Batch = void (*)(const uint8_t* const*, int32_t, const int32_t*, const Tap6Weights*,
                         const resample::LanczosColumns*, float* const*, int32_t);
  const Batch batch[] = LZ_LEVELS(HFilter6TapEdgeU8Ch1Rows);
  const int left = 1, W = 30;
  std::vector<int32_t> centres;
  for (double pos = 0; pos < W; pos += 0.6) centres.push_back(int32_t(pos));
  const int32_t n = int32_t(centres.size());
  std::mt19937 rng(31);
  std::vector<Tap6Weights> w;
  for (int32_t i = 0; i < n; ++i) w.push_back(RandomWeights(rng));
  const Records rec(w);
  const resample::LanczosColumns columns{
      resample::FindLanczosColumnRuns(centres.data(), n, 1, left, W), nullptr};
  std::vector<std::unique_ptr<vtest::GuardedBuffer>> rows;
  for (int r = 0; r < 4; ++r) {
    rows.push_back(std::make_unique<vtest::GuardedBuffer>(left + W));
    for (int x = 0; x < left + W; ++x) rows[size_t(r)]->data()[x] = uint8_t(rng());
  }
  for (int level = 0; level < kLevels; ++level) {
    for (int count = 1; count <= 4; ++count) {
      const uint8_t* src[4];
      float* dst[4];
      std::vector<AlignedFloats> got;
      for (int r = 0; r < count; ++r) got.emplace_back(size_t(n), -999.0f);
      for (int r = 0; r < count; ++r) {
        src[r] = rows[size_t(r)]->data() + left;
        dst[r] = got[size_t(r)].data();
      }
      batch[level](src, count, centres.data(), rec.at(0), &columns, dst, W);
      for (int r = 0; r < count; ++r) {
        AlignedFloats one(size_t(n), -999.0f);
        kEdgeU8[level](src[r], centres.data(), rec.at(0), one.data(), n, left, W);
        for (int32_t i = 0; i <= n; ++i)
          ASSERT_EQ(Bits(got[size_t(r)][size_t(i)]), Bits(one[size_t(i)]))
              << "level " << level << " rows " << count << " row " << r << " col " << i;
      }
    }
  }
}

}  // namespace
