// The sampled Lanczos kernel and the six-tap weight builders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "resample_test_util.h"

using namespace rstest;

namespace {

// Returns sinc(x)·sinc(x/3) in double, with x = 0 handled apart to avoid 0/0 and zero outside |x|
// < 3; for example x = 1.5 gives (−1/4.712)·(1/1.571) ≈ −0.135.
double Lanczos3(double x) {
  if (x == 0.0) return 1.0;
  if (std::fabs(x) >= 3.0) return 0.0;
  const double px = M_PI * x;
  return std::sin(px) / px * std::sin(px / 3.0) / (px / 3.0);
}

using SseBuilder = void (*)(const float*, int32_t, Tap6Weights*, const float*);
struct SseLevel {
  int level;
  SseBuilder build;
};
// Keeps only the levels that LevelSupported accepts, so each SSE loop below covers just this
// machine's levels and does nothing when the list is empty.
std::vector<SseLevel> SseBuilders() {
  const SseLevel all[] = {{1, BuildLanczosWeights_L1},
                          {2, BuildLanczosWeights_L2},
                          {3, BuildLanczosWeights_L3},
                          {4, BuildLanczosWeights_L4}};
  std::vector<SseLevel> out;
  for (const auto& s : all) {
    if (LevelSupported(s.level)) out.push_back(s);
  }
  return out;
}

// The plain builder's arithmetic in double throughout.
Tap6Weights DoubleModel(float t) {
  double w[6], sum = 0;
  for (int j = 0; j < 6; ++j) {
    // Taps sit at offsets −2…3 from the source pixel; for t = 0.25 the tap j = 2 has a = −0.25, so
    // c = 25 and the weight is table[25] plus 0 of the gap to table[26].
    const double a = (j - 2) - static_cast<double>(t);
    w[j] = 0;
    // The open range keeps c below 300, so k + 1 reaches at most entry 300; a tap at exactly ±3
    // weighs nothing.
    if (a > -3 && a < 3) {
      const double c = std::fabs(a) * 100;
      const int k = static_cast<int>(c);
      w[j] = gLanczos3Table[k] + (static_cast<double>(gLanczos3Table[k + 1]) - gLanczos3Table[k]) * (c - k);
    }
    sum += w[j];
  }
  Tap6Weights r;
  for (int j = 0; j < 6; ++j) r.w[j] = static_cast<float>(w[j] / sum);
  return r;
}

// Entry i samples the kernel at x = i/100, so 301 entries span 0 to 3.00.
TEST(LanczosTable, SampledKernel) {
  EXPECT_EQ(LANCZOS3_TABLE_SIZE, 301);
  EXPECT_EQ(gLanczos3Table[0], 1.0f);
  EXPECT_EQ(gLanczos3Table[100], 0.0f);
  EXPECT_EQ(gLanczos3Table[200], 0.0f);
  EXPECT_EQ(gLanczos3Table[300], 0.0f);
  EXPECT_EQ(gLanczos3Table[301], 0.0f);  // read past entry 300
  int smallest = 0;
  for (int i = 0; i <= 300; ++i) {
    // Integer x is checked exactly above, since the kernel is 1 or 0 there.
    if (i % 100 == 0) continue;
    const float want = static_cast<float>(Lanczos3(i / 100.0));
    EXPECT_NEAR(gLanczos3Table[i], want, 9e-8) << i;
    if (gLanczos3Table[i] < gLanczos3Table[smallest]) smallest = i;
  }
  // Entry 0 holds 1.0, so any negative sample replaces it; the deepest one sits at x = 1.37.
  EXPECT_EQ(smallest, 137);
  EXPECT_NEAR(gLanczos3Table[25], 0.89006704f, 1e-7);
  EXPECT_NEAR(gLanczos3Table[299], 0.00001118f, 1e-8);
}

TEST(LanczosWeights, ZeroFractionIsTheSourcePixel) {
  // With t = 0 tap 2 has distance 0 and weight 1, taps 0, 1, 3 and 4 land on integer distances
  // whose entries are 0, and tap 5 at distance 3 fails the range test.
  const float t[3] = {0.0f, 0.0f, 0.0f};
  Tap6Weights w[3];
  BuildLanczosWeights_L0(t, 3, w);
  for (const auto& s : SseBuilders()) {
    Tap6Weights v[3];
    s.build(t, 3, v, gLanczos3Table);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 6; ++j) EXPECT_EQ(v[i].w[j], j == 2 ? 1.0f : 0.0f) << s.level;
    }
  }
  for (int j = 0; j < 6; ++j) EXPECT_EQ(w[0].w[j], j == 2 ? 1.0f : 0.0f);
}

TEST(LanczosWeights, CountZeroWritesNothing) {
  Tap6Weights w;
  // The 0x7B fill shows any byte the builder writes; zero and negative counts must both leave it
  // as it was.
  std::memset(&w, 0x7B, sizeof w);
  const float t = 0.5f;
  BuildLanczosWeights_L0(&t, 0, &w);
  BuildLanczosWeights_L0(&t, -4, &w);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&w);
  for (size_t k = 0; k < sizeof w; ++k) EXPECT_EQ(b[k], 0x7B);
}

TEST(LanczosWeights, LevelsAgree) {
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> dist(0.0f, 1.0f);
  // Fractions at and near 0 and 1 and on thirds, then 500 draws from a fixed seed so a failure
  // repeats, then the 0.01 grid that matches the table's sampling.
  std::vector<float> t = {0.5f, 0.999f, 0.001f, 0.25f, 0.75f, 1e-7f, 0.9999999f, 0.01f, 0.33333334f};
  for (int k = 0; k < 500; ++k) t.push_back(dist(rng));
  for (int k = 0; k < 100; ++k) t.push_back(k / 100.0f);
  const int n = static_cast<int>(t.size());
  std::vector<Tap6Weights> plain(n);
  BuildLanczosWeights_L0(t.data(), n, plain.data());
  std::vector<Tap6Weights> first;
  for (const auto& s : SseBuilders()) {
    std::vector<Tap6Weights> w(n);
    s.build(t.data(), n, w.data(), gLanczos3Table);
    // The first supported level is the baseline that every later level must match byte for byte.
    if (first.empty()) {
      first = w;
    } else {
      // SSE levels agree bit for bit.
      ASSERT_EQ(std::memcmp(first.data(), w.data(), n * sizeof(Tap6Weights)), 0) << s.level;
    }
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < 6; ++j) ASSERT_NEAR(w[i].w[j], plain[i].w[j], 2e-6) << t[i];
    }
  }
  // Plain weights must match the double model to 3e-7, the true kernel to 5e-4 and sum to 1 within
  // 1e-6.
  for (int i = 0; i < n; ++i) {
    const Tap6Weights m = DoubleModel(t[i]);
    float sum = 0;
    double exactSum = 0;
    for (int j = 0; j < 6; ++j) exactSum += Lanczos3(j - 2 - static_cast<double>(t[i]));
    for (int j = 0; j < 6; ++j) {
      ASSERT_NEAR(plain[i].w[j], m.w[j], 3e-7) << t[i] << " tap " << j;
      // And the normalised kernel itself, up to the table's sampling.
      ASSERT_NEAR(plain[i].w[j], Lanczos3(j - 2 - static_cast<double>(t[i])) / exactSum, 5e-4)
          << t[i];
      sum += plain[i].w[j];
    }
    ASSERT_NEAR(sum, 1.0f, 1e-6);
  }
}

TEST(LanczosWeights, HalfwayIsSymmetric) {
  const float t = 0.5f;
  Tap6Weights w;
  BuildLanczosWeights_L0(&t, 1, &w);
  // At t = 0.5 the tap distances are ±0.5, ±1.5 and ±2.5, mirrored about the middle, so the
  // weights pair up.
  EXPECT_FLOAT_EQ(w.w[0], w.w[5]);
  EXPECT_FLOAT_EQ(w.w[1], w.w[4]);
  EXPECT_FLOAT_EQ(w.w[2], w.w[3]);
  // The kernel is about −0.135 at distance 1.5, and the middle taps get about 0.608/0.995 ≈ 0.611.
  EXPECT_LT(w.w[1], 0.0f);
  EXPECT_GT(w.w[2], 0.5f);
  const float late = 0.999f;
  // Tap 5 then sits at distance 2.001, just past the kernel's zero at 2, where it is slightly
  // positive.
  BuildLanczosWeights_L0(&late, 1, &w);
  EXPECT_GT(w.w[5], 0.0f);
  EXPECT_LT(w.w[5], 1e-3f);
}

TEST(LanczosWeights, NanFractionGivesNoTaps) {
  // A NaN distance reads outside the support at the SSE levels (clamped to 3)
  // and at the plain level (fails the range test): no tap weighs anything,
  // and nothing reads outside the table.
  const float t = std::numeric_limits<float>::quiet_NaN();
  for (const auto& s : SseBuilders()) {
    Tap6Weights w;
    s.build(&t, 1, &w, gLanczos3Table);
    // NaN or zero both count as no weight; any finite nonzero value would mean a table entry was
    // read.
    for (float v : w.w) EXPECT_TRUE(std::isnan(v) || v == 0.0f);
  }
}

}  // namespace
