// The horizontal interior pass for three and four channels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lanczos_test_util.h"
#include "support/test_support.h"

namespace {

using namespace lztest;

template <typename T>
using Interior4 = void (*)(const T*, const int32_t*, const Tap6Weights*, float*, int32_t);
template <typename T>
using Interior3 = void (*)(const T*, int32_t, const int32_t*, const Tap6Weights*, float*, int32_t);

const Interior4<uint8_t> kU8Ch4[] = LZ_LEVELS(HFilter6TapU8Ch4);
const Interior4<uint16_t> kU16Ch4[] = LZ_LEVELS(HFilter6TapU16Ch4);
const Interior4<float> kF32Ch4[] = LZ_LEVELS(HFilter6TapF32Ch4);
const Interior4<int16_t> kS16Ch4[] = LZ_LEVELS(HFilter6TapS16Ch4);
const Interior3<uint8_t> kU8Ch3[] = LZ_LEVELS(HFilter6TapU8Ch3);
const Interior3<uint16_t> kU16Ch3[] = LZ_LEVELS(HFilter6TapU16Ch3);
const Interior3<float> kF32Ch3[] = LZ_LEVELS(HFilter6TapF32Ch3);
const Interior3<int16_t> kS16Ch3[] = LZ_LEVELS(HFilter6TapS16Ch3);

// One family of one element type: runs the pass over `count` columns of a row
// of 8 pixels, the column centres given, and returns the floats written.
template <typename T>
struct Family {
  const Interior4<T>* ch4;
  const Interior3<T>* ch3;

  // stride 0 selects the four-channel member.
  std::vector<float> Run(int level, const std::vector<T>& row, int stride,
                         const std::vector<int32_t>& centres,
                         const std::vector<Tap6Weights>& w) const {
    const int channels = stride == 0 ? 4 : 3;
    const int s = stride == 0 ? 4 : stride;
    std::vector<int32_t> offsets;
    for (int32_t c : centres) offsets.push_back(c * s);
    AlignedFloats out(channels * centres.size() + 4, -999.0f);
    if (stride == 0)
      ch4[level](row.data(), offsets.data(), w.data(), out.data(), int32_t(centres.size()));
    else
      ch3[level](row.data(), stride, offsets.data(), w.data(), out.data(), int32_t(centres.size()));
    // Nothing after the last column is touched.
    EXPECT_EQ(out[channels * centres.size()], -999.0f);
    return std::vector<float>(out.data(), out.data() + channels * centres.size());
  }
};

const Family<uint8_t> kU8{kU8Ch4, kU8Ch3};
const Family<uint16_t> kU16{kU16Ch4, kU16Ch3};
const Family<float> kF32{kF32Ch4, kF32Ch3};
const Family<int16_t> kS16{kS16Ch4, kS16Ch3};

// Element ch of pixel x of a test row: distinct per pixel and channel.
template <typename T>
T Sample(int x, int ch) {
  return T(10 * x + ch + 1);
}

template <typename T>
std::vector<T> MakeRow(int pixels, int stride) {
  std::vector<T> row(pixels * stride);
  for (int x = 0; x < pixels; ++x)
    for (int e = 0; e < stride; ++e) row[x * stride + e] = e < 4 ? Sample<T>(x, e) : T(0);
  return row;
}

// A single weight of 1 on tap k picks pixel c + k - 2, which fixes the tap
// order, at every level, for every layout and element type.
template <typename T>
void CheckTapOrder(const Family<T>& f) {
  for (int stride : {0, 3, 4}) {
    const int channels = stride == 0 ? 4 : 3;
    const auto row = MakeRow<T>(8, stride == 0 ? 4 : stride);
    for (int tap = 0; tap < 6; ++tap) {
      float w[6] = {0, 0, 0, 0, 0, 0};
      w[tap] = 1;
      const Tap6Weights rec = Weights(w[0], w[1], w[2], w[3], w[4], w[5]);
      for (int level = 0; level < kLevels; ++level) {
        const auto out = f.Run(level, row, stride, {2, 3, 4}, {rec, rec, rec});
        for (int col = 0; col < 3; ++col)
          for (int ch = 0; ch < channels; ++ch)
            EXPECT_EQ(out[channels * col + ch], float(Sample<T>(2 + col + tap - 2, ch)))
                << "level " << level << " stride " << stride << " tap " << tap;
      }
    }
  }
}

TEST(InteriorPass, TapOrderForEveryMember) {
  CheckTapOrder(kU8);
  CheckTapOrder(kU16);
  CheckTapOrder(kF32);
  CheckTapOrder(kS16);
}

// Extreme elements convert exactly: no sign confusion, nothing clamped.
TEST(InteriorPass, ExtremeElementsAndUnclampedSums) {
  const Tap6Weights centre = Weights(0, 0, 1, 0, 0, 0), twice = Weights(0, 0, 2, 0, 0, 0),
                    negative = Weights(0, 0, -1, 0, 0, 0);
  for (int level = 0; level < kLevels; ++level) {
    const std::vector<uint8_t> u8(6 * 4, 255);
    EXPECT_EQ(kU8.Run(level, u8, 0, {2}, {centre})[3], 255.0f);
    const std::vector<uint16_t> u16(6 * 4, 65535);
    EXPECT_EQ(kU16.Run(level, u16, 3, {2}, {centre})[2], 65535.0f);
    const std::vector<int16_t> s16(6 * 4, -32768);
    EXPECT_EQ(kS16.Run(level, s16, 4, {2}, {centre})[1], -32768.0f);
    EXPECT_EQ(kS16.Run(level, s16, 0, {2}, {centre})[0], -32768.0f);
    const std::vector<uint8_t> two_hundred(6 * 3, 200);
    EXPECT_EQ(kU8.Run(level, two_hundred, 3, {2}, {twice})[0], 400.0f);
    EXPECT_EQ(kU8.Run(level, two_hundred, 3, {2}, {negative})[0], -200.0f);
  }
}

// Weights nearest 0.1 .. 0.6 on elements of 1: the exact sum lies just above
// 2.1. The plain level rounds it once (to the float above 2.1); the pairwise
// single-precision order of the SSE levels lands on the float nearest 2.1.
TEST(InteriorPass, LevelsDifferInTheLastBitAsStated) {
  const Tap6Weights w = Weights(0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f);
  const float nearest = 2.1f;
  ASSERT_GT(double(nearest), 2.0999999);
  ASSERT_LT(double(nearest), 2.1);
  const std::vector<uint8_t> ones(6 * 4, 1);
  const std::vector<float> fones(6 * 4, 1.0f);
  for (int level = 0; level < kLevels; ++level) {
    const float expected = level == 0 ? Next(nearest) : nearest;
    for (float got : kU8.Run(level, ones, 0, {2}, {w})) EXPECT_EQ(got, expected) << level;
    for (float got : kF32.Run(level, fones, 3, {2}, {w})) EXPECT_EQ(got, expected) << level;
  }
}

// The fourth element of a four-element pixel never reaches the result, not
// even a NaN.
TEST(InteriorPass, FourthElementIsIgnored) {
  std::vector<float> row = MakeRow<float>(8, 4);
  for (int x = 0; x < 8; ++x) row[4 * x + 3] = std::numeric_limits<float>::quiet_NaN();
  std::mt19937 rng(3);
  const Tap6Weights w = RandomWeights(rng);
  for (int level = 0; level < kLevels; ++level)
    for (float v : kF32.Run(level, row, 4, {2, 3, 4}, {w, w, w})) EXPECT_FALSE(std::isnan(v));
}

// At stride 3 nothing past the third element of pixel +3 of the last column
// is read: the row ends on a guard page.
TEST(InteriorPass, StrideThreeReadsNoFurtherThanTheWindow) {
  for (int level = 0; level < kLevels; ++level) {
    const Tap6Weights w = Weights(0, 0, 0, 0, 0, 1);
    {
      vtest::GuardedBuffer buf(6 * 3);
      for (int i = 0; i < 18; ++i) buf.data()[i] = uint8_t(i);
      const int32_t offset = 2 * 3;
      float out[3];
      kU8Ch3[level](buf.data(), 3, &offset, &w, out, 1);
      EXPECT_EQ(out[0], 15.0f);
      EXPECT_EQ(out[2], 17.0f);
    }
    {
      vtest::GuardedBuffer buf(6 * 3 * sizeof(uint16_t));
      auto* p = reinterpret_cast<uint16_t*>(buf.data());
      for (int i = 0; i < 18; ++i) p[i] = uint16_t(1000 + i);
      const int32_t offset = 6;
      float out[3];
      kU16Ch3[level](p, 3, &offset, &w, out, 1);
      EXPECT_EQ(out[2], 1017.0f);
    }
    {
      vtest::GuardedBuffer buf(6 * 3 * sizeof(float));
      auto* p = reinterpret_cast<float*>(buf.data());
      for (int i = 0; i < 18; ++i) p[i] = float(i) + 0.5f;
      const int32_t offset = 6;
      float out[3];
      kF32Ch3[level](p, 3, &offset, &w, out, 1);
      EXPECT_EQ(out[2], 17.5f);
    }
  }
}

// Models of each level's arithmetic, written from the tap formula directly.
template <typename T>
double ModelL0(const T* row, int s, int32_t off, const float* w, int ch) {
  double sum = 0;
  for (int k = 5; k >= 0; --k) sum += double(w[k]) * double(row[off + (k - 2) * s + ch]);
  return sum;
}
template <typename T>
float ModelSse(const T* row, int s, int32_t off, const float* w, int ch) {
  float p[6];
  for (int k = 0; k < 6; ++k) p[k] = float(row[off + (k - 2) * s + ch]);
  volatile float a = w[0] * p[0] + w[1] * p[1];
  volatile float b = w[2] * p[2] + w[3] * p[3];
  volatile float d = w[4] * p[4] + w[5] * p[5];
  volatile float ab = a + b;
  return ab + d;
}

template <typename T>
void CheckArithmetic(const Family<T>& f, float lo, float hi) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> value(lo, hi);
  const int pixels = 300;
  for (int stride : {0, 3, 4}) {
    const int s = stride == 0 ? 4 : stride;
    const int channels = stride == 0 ? 4 : 3;
    std::vector<T> row(pixels * s);
    for (auto& e : row) e = T(value(rng));
    std::vector<int32_t> centres;
    std::vector<Tap6Weights> weights;
    for (int c = 2; c < pixels - 3; c += (c % 3 == 0 ? 0 : 1) + 1) {
      centres.push_back(c);
      weights.push_back(RandomWeights(rng));
    }
    for (int level = 0; level < kLevels; ++level) {
      // Splitting the run over two calls changes nothing: columns are independent.
      const size_t half = centres.size() / 2;
      auto out = f.Run(level, row, stride, {centres.begin(), centres.begin() + half},
                       {weights.begin(), weights.begin() + half});
      const auto rest = f.Run(level, row, stride, {centres.begin() + half, centres.end()},
                              {weights.begin() + half, weights.end()});
      out.insert(out.end(), rest.begin(), rest.end());
      for (size_t j = 0; j < centres.size(); ++j) {
        for (int ch = 0; ch < channels; ++ch) {
          const float expected =
              level == 0 ? float(ModelL0(row.data(), s, centres[j] * s, weights[j].w, ch))
                         : ModelSse(row.data(), s, centres[j] * s, weights[j].w, ch);
          ASSERT_EQ(Bits(out[channels * j + ch]), Bits(expected))
              << "level " << level << " stride " << stride << " column " << j;
        }
      }
    }
  }
}

TEST(InteriorPass, EachLevelFollowsItsArithmetic) {
  CheckArithmetic(kU8, 0, 255.9f);
  CheckArithmetic(kU16, 0, 65535.9f);
  CheckArithmetic(kS16, -32768, 32767.9f);
  CheckArithmetic(kF32, -1000, 1000);
}

TEST(InteriorPass, PlainLevelAcceptsAnEmptyRun) {
  float out = 3;
  resample::l0::HFilter6TapU8Ch4_L0(nullptr, nullptr, nullptr, &out, 0);
  resample::l0::HFilter6TapU8Ch3_L0(nullptr, 3, nullptr, nullptr, &out, -2);
  EXPECT_EQ(out, 3);
}

// ---------------------------------------------------------------------------
// The row-batch members: one to four rows through the same columns, the
// weights from the records or from broadcast lanes, give row for row the
// floats of the one-row member.

template <typename T>
using Rows4Fn = void (*)(const T* const*, int32_t, const int32_t*, const Tap6Weights*,
                         const float*, float* const*, int32_t);
template <typename T>
using Rows3Fn = void (*)(const T* const*, int32_t, int32_t, const int32_t*, const Tap6Weights*,
                         const float*, float* const*, int32_t, int32_t);

const Rows4Fn<uint8_t> kU8Ch4Rows[] = LZ_LEVELS(HFilter6TapU8Ch4Rows);
const Rows4Fn<uint16_t> kU16Ch4Rows[] = LZ_LEVELS(HFilter6TapU16Ch4Rows);
const Rows4Fn<float> kF32Ch4Rows[] = LZ_LEVELS(HFilter6TapF32Ch4Rows);
const Rows4Fn<int16_t> kS16Ch4Rows[] = LZ_LEVELS(HFilter6TapS16Ch4Rows);
const Rows3Fn<uint8_t> kU8Ch3Rows[] = LZ_LEVELS(HFilter6TapU8Ch3Rows);
const Rows3Fn<uint16_t> kU16Ch3Rows[] = LZ_LEVELS(HFilter6TapU16Ch3Rows);
const Rows3Fn<float> kF32Ch3Rows[] = LZ_LEVELS(HFilter6TapF32Ch3Rows);
const Rows3Fn<int16_t> kS16Ch3Rows[] = LZ_LEVELS(HFilter6TapS16Ch3Rows);

AlignedFloats Lanes(const std::vector<Tap6Weights>& w) {
  AlignedFloats lanes(24 * w.size());
  for (size_t i = 0; i < w.size(); ++i)
    for (int k = 0; k < 6; ++k)
      for (int l = 0; l < 4; ++l) lanes[24 * i + 4 * k + l] = w[i].w[k];
  return lanes;
}

template <typename T>
void CheckRows(const Family<T>& f, const Rows4Fn<T>* rows4, const Rows3Fn<T>* rows3, float lo,
               float hi) {
  std::mt19937 rng(41);
  std::uniform_real_distribution<float> value(lo, hi);
  const int pixels = 90;
  for (int stride : {0, 3, 4}) {
    const int s = stride == 0 ? 4 : stride, channels = stride == 0 ? 4 : 3;
    std::vector<std::vector<T>> rows(4, std::vector<T>(size_t(pixels * s)));
    for (auto& row : rows)
      for (auto& e : row) e = T(value(rng));
    std::vector<int32_t> centres, offsets;
    std::vector<Tap6Weights> w;
    for (int c = 2; c < pixels - 3; c += 1 + int(rng() % 3)) {
      for (int repeat = int(rng() % 2); repeat >= 0; --repeat) {
        centres.push_back(c);
        offsets.push_back(c * s);
        w.push_back(RandomWeights(rng));
      }
    }
    const int32_t n = int32_t(centres.size());
    const AlignedFloats lanes = Lanes(w);
    // Columns left of the last centre may read one element past pixel +3.
    int32_t wide = 0;
    while (wide < n && centres[wide] < centres[n - 1]) ++wide;
    for (int level = 0; level < kLevels; ++level) {
      std::vector<std::vector<float>> want;
      for (int r = 0; r < 4; ++r) want.push_back(f.Run(level, rows[r], stride, centres, w));
      for (int count = 1; count <= 4; ++count) {
        for (const float* l : {static_cast<const float*>(nullptr), lanes.data()}) {
          std::vector<AlignedFloats> got;
          const T* src[4];
          float* dst[4];
          for (int r = 0; r < count; ++r) got.emplace_back(channels * n + 4, -999.0f);
          for (int r = 0; r < count; ++r) {
            src[r] = rows[r].data();
            dst[r] = got[r].data();
          }
          if (stride == 0)
            rows4[level](src, count, offsets.data(), w.data(), l, dst, n);
          else
            rows3[level](src, count, stride, offsets.data(), w.data(), l, dst, n, wide);
          for (int r = 0; r < count; ++r) {
            EXPECT_EQ(got[r][channels * n], -999.0f) << "wrote past the run";
            for (int i = 0; i < channels * n; ++i)
              ASSERT_EQ(Bits(got[r][i]), Bits(want[r][i]))
                  << "level " << level << " stride " << stride << " rows " << count << " row "
                  << r << " float " << i << (l ? " lanes" : " records");
          }
        }
      }
    }
  }
}

TEST(InteriorPass, RowBatchesGiveTheFloatsOfSingleRows) {
  CheckRows(kU8, kU8Ch4Rows, kU8Ch3Rows, 0, 255.9f);
  CheckRows(kU16, kU16Ch4Rows, kU16Ch3Rows, 0, 65535.9f);
  CheckRows(kS16, kS16Ch4Rows, kS16Ch3Rows, -32768, 32767.9f);
  CheckRows(kF32, kF32Ch4Rows, kF32Ch3Rows, -1000, 1000);
}

// At stride 3 the columns given as wide read the first element of pixel +4,
// the others nothing past pixel +3: rows that end with the last column's
// window, on a guard page, are read safely with every column but the last
// given as wide, and by the one-row member, which finds that split itself.
TEST(InteriorPass, StrideThreeWideColumnsStayInsideTheRow) {
  const int pixels = 12;
  const std::vector<int32_t> centres = {2, 3, 5, 6, 8, 8};
  std::vector<int32_t> offsets;
  for (int32_t c : centres) offsets.push_back(3 * c);
  std::mt19937 rng(43);
  std::vector<Tap6Weights> w;
  for (size_t i = 0; i < centres.size(); ++i) w.push_back(RandomWeights(rng));
  const AlignedFloats lanes = Lanes(w);
  const int32_t n = int32_t(centres.size());
  for (int level = 0; level < kLevels; ++level) {
    vtest::GuardedBuffer a(pixels * 3), b(pixels * 3);
    for (int i = 0; i < pixels * 3; ++i) a.data()[i] = b.data()[i] = uint8_t(7 * i + 1);
    const uint8_t* src[2] = {a.data(), b.data()};
    AlignedFloats out0(3 * n), out1(3 * n), one(3 * n);
    float* dst[2] = {out0.data(), out1.data()};
    kU8Ch3Rows[level](src, 2, 3, offsets.data(), w.data(), lanes.data(), dst, n, 4);
    kU8Ch3[level](a.data(), 3, offsets.data(), w.data(), one.data(), n);
    for (int i = 0; i < 3 * n; ++i) {
      EXPECT_EQ(Bits(out0[i]), Bits(one[i])) << level;
      EXPECT_EQ(Bits(out1[i]), Bits(one[i])) << level;
    }
  }
}

}  // namespace
