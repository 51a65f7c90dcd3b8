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

}  // namespace
