// The vertical six-tap pass: conversion to each element type, the skip-alpha
// layout and the arithmetic of each level.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lanczos_test_util.h"

namespace {

using namespace lztest;

// Checks the vertical six-tap pass of every level for 8-bit, 16-bit unsigned, 16-bit signed and
// float destinations, each in a plain and a skip-alpha member. Each member takes the destination,
// an element or pixel count, one weight record and six float rows, and writes the weighted sum of
// the six rows at each position in its element type. The conversion tests put the whole weight on
// the third row, so the output is that row's value converted. The other tests compare skip-alpha
// output with plain output, trace each level against an independent model of its arithmetic, and
// check that counts of zero or below touch nothing.
template <typename T>
using VFilter = void (*)(T*, int32_t, const Tap6Weights*, const float*, const float*, const float*,
                         const float*, const float*, const float*);

// Each table holds one member per level, indexed 0 .. kLevels - 1; level 0 is the plain member,
// and every level above it is held to the single-precision model further down.
const VFilter<uint8_t> kU8[] = LZ_LEVELS(VFilter6TapU8);
const VFilter<uint8_t> kU8Skip[] = LZ_LEVELS(VFilter6TapU8SkipAlpha);
const VFilter<uint16_t> kU16[] = LZ_LEVELS(VFilter6TapU16);
const VFilter<uint16_t> kU16Skip[] = LZ_LEVELS(VFilter6TapU16SkipAlpha);
const VFilter<int16_t> kS16[] = LZ_LEVELS(VFilter6TapS16);
const VFilter<int16_t> kS16Skip[] = LZ_LEVELS(VFilter6TapS16SkipAlpha);
const VFilter<float> kF32[] = LZ_LEVELS(VFilter6TapF32);
const VFilter<float> kF32Skip[] = LZ_LEVELS(VFilter6TapF32SkipAlpha);

// Only the third row carries weight, so the result at each position is that row's value converted,
// whatever the other five rows hold.
const Tap6Weights kCentre = Weights(0, 0, 1, 0, 0, 0);

// Runs a pass whose tap-0 row holds `value` everywhere (the other rows hold
// garbage that weight 0 must cancel) and returns all n results.
template <typename T>
std::vector<T> Convert(VFilter<T> pass, float value, int32_t n) {
  // The other rows hold 1000 so that a weight leaking onto them would show, and the output starts
  // at 77 so that an element the pass skips keeps a value no case expects.
  AlignedFloats centre(n, value), other(n, 1000.0f);
  std::vector<T> out(n, T(77));
  pass(out.data(), n, &kCentre, other.data(), other.data(), centre.data(), other.data(),
       other.data(), other.data());
  return out;
}

// Twenty-one elements cover the sixteen-wide step (8-bit), the four-wide
// step and the single-element tail.
template <typename T>
void ExpectConversion(const VFilter<T> (&levels)[kLevels], float value, T expected) {
  for (int level = 0; level < kLevels; ++level) {
    for (T got : Convert(levels[level], value, 21))
      EXPECT_EQ(got, expected) << "level " << level << " value " << value;
  }
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Rounding adds just over one half and truncates, so 2.49 gives trunc(2.99) = 2 and 2.5 gives 3;
// 0.4999999 plus that offset reaches 1 while 0.4999998 stays below it. Negative, NaN and huge sums
// clamp to 0 or 255, including values at and past the int32 range and both infinities.
TEST(VerticalPass, EightBitRoundingAndClamping) {
  const struct {
    float in;
    uint8_t out;
  } cases[] = {{2.49f, 2},    {2.5f, 3},       {127.5f, 128},   {254.5f, 255}, {255.49f, 255},
               {300.0f, 255}, {0.4999999f, 1}, {0.4999998f, 0}, {-0.6f, 0},    {-1e6f, 0},
               {3e9f, 255},   {kNaN, 0},       {0.0f, 0},       {255.0f, 255},
               {-0.0f, 0},    {-0.5f, 0},      {2147483520.0f, 255},
               {2147483648.0f, 255},           {-2147483648.0f, 0},
               {std::numeric_limits<float>::infinity(), 255},
               {-std::numeric_limits<float>::infinity(), 0}};
  for (const auto& c : cases) ExpectConversion(kU8, c.in, c.out);
}

// Halves round up here too (1.5 gives 2, 32767.6 gives 32768), and sums outside 0 .. 65535 or NaN
// clamp to the nearer end or to 0.
TEST(VerticalPass, SixteenBitUnsignedSaturates) {
  const struct {
    float in;
    uint16_t out;
  } cases[] = {{65535.49f, 65535}, {70000.0f, 65535}, {-3.0f, 0}, {1.5f, 2},
               {32767.6f, 32768},  {3e9f, 65535},     {-3e9f, 0}, {kNaN, 0}};
  for (const auto& c : cases) {
    ExpectConversion(kU16, c.in, c.out);
    // The skip-alpha member converts alike (a NaN sum too).
    for (int level = 0; level < kLevels; ++level) {
      // Three pixels of four elements all start at 9; the three colour elements take the converted
      // sum and the fourth must stay 9. centre holds 3 × 3 floats, one per colour element.
      std::vector<uint16_t> px(4 * 3, 9);
      AlignedFloats centre(9, c.in), zero(9);
      kU16Skip[level](px.data(), 3, &kCentre, zero.data(), zero.data(), centre.data(), zero.data(),
                      zero.data(), zero.data());
      for (int p = 0; p < 3; ++p) {
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(px[4 * p + ch], c.out) << level << " " << c.in;
        EXPECT_EQ(px[4 * p + 3], 9);
      }
    }
  }
}

// Signed results round to nearest with halves going up: floor(s + R).
TEST(VerticalPass, SixteenBitSignedRoundsByFloor) {
  // floor(s + R) sends a negative half toward zero and a positive half away from it: -1.5 gives -1
  // and -2.5 gives -2, while 2.5 gives 3. Sums outside -32768 .. 32767 clamp, and a NaN sum lands
  // on -32768.
  const struct {
    float in;
    int16_t out;
  } cases[] = {{32767.4f, 32767}, {40000.0f, 32767}, {-40000.0f, -32768}, {-5.0f, -5},
               {-0.4f, 0},        {-1.5f, -1},       {-1.7f, -2},         {-2.5f, -2},
               {-0.6f, -1},       {2.5f, 3},         {-32768.0f, -32768}, {3e9f, 32767},
               {-3e9f, -32768},   {kNaN, -32768}};
  for (const auto& c : cases) ExpectConversion(kS16, c.in, c.out);
}

// Float members write the sum with no rounding or clamp, so values past the integer ranges and
// values just under a half come back unchanged.
TEST(VerticalPass, FloatMembersStoreTheSum) {
  for (float v : {-123.25f, 1e9f, 0.4999f, 70000.5f}) ExpectConversion(kF32, v, v);
}

// A replicated edge row weighed with weights that sum to 1 comes back whole.
TEST(VerticalPass, ReplicatedRowOfWholeNumbersComesBack) {
  // These weights add up to 1.0 (-0.01 - 0.09 + 0.6 + 0.6 - 0.07 - 0.03), so six copies of one row
  // sum to that row up to float error, and signed rounding must remove that error.
  const Tap6Weights w = Weights(-0.01f, -0.09f, 0.6f, 0.6f, -0.07f, -0.03f);
  AlignedFloats row(8);
  const float values[8] = {-7, -1, 0, 3, 100, -300, 255, 12};
  for (int i = 0; i < 8; ++i) row[i] = values[i];
  for (int level = 0; level < kLevels; ++level) {
    std::vector<int16_t> s16(8);
    kS16[level](s16.data(), 8, &w, row.data(), row.data(), row.data(), row.data(), row.data(),
                row.data());
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s16[i], values[i]) << level << " " << i;
  }
}

// Counts of zero and below must return before reading any row or writing the destination.
TEST(VerticalPass, NonPositiveCountTouchesNothing) {
  for (int level = 0; level < kLevels; ++level) {
    for (int32_t n : {0, -1, -100}) {
      uint8_t u8 = 5;
      uint16_t u16 = 5;
      int16_t s16 = 5;
      float f = 5;
      // Null rows: reading any of them would crash.
      kU8[level](&u8, n, &kCentre, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      kU8Skip[level](&u8, n, &kCentre, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      kU16[level](&u16, n, &kCentre, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      kU16Skip[level](&u16, n, &kCentre, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      kS16[level](&s16, n, &kCentre, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      kS16Skip[level](&s16, n, &kCentre, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      kF32[level](&f, n, &kCentre, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      kF32Skip[level](&f, n, &kCentre, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      EXPECT_EQ(u8, 5);
      EXPECT_EQ(u16, 5);
      EXPECT_EQ(s16, 5);
      EXPECT_EQ(f, 5);
    }
  }
}

// Element 3 of every pixel keeps its value; elements 0..2 equal what the
// plain member writes for three-element pixels. n = 1..5 ends the stream
// with 3, 2, 1, 0 and 3 single floats at the SSE levels.
template <typename T>
void CheckSkipAlpha(const VFilter<T> (&plain)[kLevels], const VFilter<T> (&skip)[kLevels]) {
  // A fixed seed makes a failure repeat; values in -20 .. 300 make the 8-bit and unsigned members
  // clamp at both ends.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> value(-20.0f, 300.0f);
  // Each of the six rows holds 3n floats; the plain member reads them as 3n elements, and the
  // skip-alpha member reads them as n three-element pixels.
  for (int32_t n = 1; n <= 9; ++n) {
    AlignedFloats r[6] = {AlignedFloats(3 * n), AlignedFloats(3 * n), AlignedFloats(3 * n),
                          AlignedFloats(3 * n), AlignedFloats(3 * n), AlignedFloats(3 * n)};
    for (auto& row : r)
      for (int i = 0; i < 3 * n; ++i) row[i] = value(rng);
    const Tap6Weights w = RandomWeights(rng);
    for (int level = 0; level < kLevels; ++level) {
      // pixels holds one element past the last pixel, also 42, so that a write beyond n pixels
      // shows.
      std::vector<T> packed(3 * n), pixels(4 * n + 1, T(42));
      plain[level](packed.data(), 3 * n, &w, r[0].data(), r[1].data(), r[2].data(), r[3].data(),
                   r[4].data(), r[5].data());
      skip[level](pixels.data(), n, &w, r[0].data(), r[1].data(), r[2].data(), r[3].data(),
                  r[4].data(), r[5].data());
      for (int p = 0; p < n; ++p) {
        for (int c = 0; c < 3; ++c)
          EXPECT_EQ(pixels[4 * p + c], packed[3 * p + c]) << "level " << level << " n " << n;
        EXPECT_EQ(pixels[4 * p + 3], T(42)) << "level " << level << " n " << n;
      }
      EXPECT_EQ(pixels[4 * n], T(42));
    }
  }
}

TEST(VerticalPass, SkipAlphaKeepsTheFourthElement) {
  CheckSkipAlpha(kU8, kU8Skip);
  CheckSkipAlpha(kU16, kU16Skip);
  CheckSkipAlpha(kS16, kS16Skip);
  CheckSkipAlpha(kF32, kF32Skip);
}

// Independent models of each level's arithmetic: double precision at the
// plain level, single precision from +0 in tap order at the SSE levels.
double ModelSumL0(const float* const r[6], const float* w, int i) {
  double s = double(r[0][i]) * w[0] + double(r[1][i]) * w[1];
  for (int k = 2; k < 6; ++k) s += double(r[k][i]) * w[k];
  return s;
}
float ModelSumSse(const float* const r[6], const float* w, int i) {
  // volatile makes every product and every partial sum round to float on its own, so the compiler
  // cannot fuse them or keep them at wider precision.
  volatile float s = 0.0f;
  for (int k = 0; k < 6; ++k) {
    volatile float product = r[k][i] * w[k];
    s = s + product;
  }
  return s;
}
// Truncates and then clamps; callers add the rounding offset first, so ModelU8(s + 0.5000001)
// rounds to nearest with halves going up.
uint8_t ModelU8(double v) {
  const double f = std::trunc(v);
  return f < 0 ? 0 : (f > 255 ? 255 : uint8_t(f));
}

TEST(VerticalPass, EachLevelFollowsItsArithmetic) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> value(-30.0f, 290.0f);
  // 4003 = 16 × 250 + 3, so every level ends with a partial vector step and a scalar tail.
  const int n = 4003;
  AlignedFloats r[6] = {AlignedFloats(n), AlignedFloats(n), AlignedFloats(n),
                        AlignedFloats(n), AlignedFloats(n), AlignedFloats(n)};
  for (auto& row : r)
    for (int i = 0; i < n; ++i) row[i] = value(rng);
  const float* rows[6] = {r[0].data(), r[1].data(), r[2].data(),
                          r[3].data(), r[4].data(), r[5].data()};
  const Tap6Weights w = RandomWeights(rng);
  std::vector<std::vector<uint8_t>> u8(kLevels, std::vector<uint8_t>(n));
  std::vector<std::vector<float>> f32(kLevels, std::vector<float>(n));
  for (int level = 0; level < kLevels; ++level) {
    kU8[level](u8[level].data(), n, &w, rows[0], rows[1], rows[2], rows[3], rows[4], rows[5]);
    kF32[level](f32[level].data(), n, &w, rows[0], rows[1], rows[2], rows[3], rows[4], rows[5]);
  }
  for (int i = 0; i < n; ++i) {
    const double s0 = ModelSumL0(rows, w.w, i);
    // The plain level rounds its double sum, so its model adds the offset in double, and its float
    // result is that double sum rounded to float once.
    ASSERT_EQ(u8[0][i], ModelU8(s0 + 0.5000001)) << i;
    // Bits compares the float encodings, so results must match bit for bit, sign of zero included.
    ASSERT_EQ(Bits(f32[0][i]), Bits(float(s0))) << i;
    const float s1 = ModelSumSse(rows, w.w, i);
    // The SSE levels add the offset to their float sum in float; volatile holds that addition at
    // float precision.
    volatile float rounded = s1 + 0.5000001f;
    for (int level = 1; level < kLevels; ++level) {
      ASSERT_EQ(u8[level][i], ModelU8(rounded)) << level << " " << i;
      ASSERT_EQ(Bits(f32[level][i]), Bits(s1)) << level << " " << i;
    }
  }
}

// A sum of negative zeros is -0 at the plain level and +0 at the SSE levels,
// whose running sum starts from +0.
TEST(VerticalPass, NegativeZeroSum) {
  AlignedFloats zero(4, -0.0f);
  const Tap6Weights w = Weights(1, 1, 1, 1, 1, 1);
  for (int level = 0; level < kLevels; ++level) {
    float out[4];
    kF32[level](out, 4, &w, zero.data(), zero.data(), zero.data(), zero.data(), zero.data(),
                zero.data());
    // Only level 0 may leave the sign bit set.
    EXPECT_EQ(std::signbit(out[0]), level == 0) << level;
  }
}

}  // namespace
