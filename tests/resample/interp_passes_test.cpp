// The bilinear and cubic row passes at every level: the values the formulas
// fix, every level against its model for all row lengths that reach each
// block and tail, the skip-alpha element, and the schedules of the kernels.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "interp_models.h"
#include "resample/core/buffers.h"
#include "resample/core/resize_plan.h"
#include "resample/core/resize_schedules.h"

using namespace rstest;

namespace {

// A 32-byte-aligned scratch row, as the driver gives the kernels.
template <typename T>
struct Row {
  // The block holds eight elements beyond `size`, and all of them are zeroed. A pass that touches
  // a little past the counted elements therefore stays inside the allocation and sees zeros. Vec
  // and size cover only the first n elements.
  explicit Row(size_t n) : p(static_cast<T*>(AllocAligned(int64_t(n + 8) * sizeof(T)))), size(n) {
    std::memset(p, 0, (n + 8) * sizeof(T));
  }
  // The block comes from AllocAligned and goes back through FreeAligned, so it must never be freed
  // by any other means.
  ~Row() { FreeAligned(p); }
  // Copying is deleted, so two Rows can never free the same block.
  Row(const Row&) = delete;
  T* p;
  size_t size;
  T& operator[](size_t i) { return p[i]; }
  std::vector<T> Vec() const { return std::vector<T>(p, p + size); }
};

TEST(LinearPasses, FixedValuesAtEveryLevel) {
  for (const auto& l : RunnableLevels()) {
    const LinearPasses& P = Linear(l.level);
    SCOPED_TRACE(l.level);
    // 8-bit: 10 and 20 at (12288, 4096) -> 800 (12.5 x 64) -> 13 with f = 0.
    const uint8_t a[2] = {10, 20};
    const int32_t off0[1] = {0};
    const uint16_t w1[2] = {12288, 4096};
    Row<uint16_t> mid(4), mid2(4);
    P.hU8Ch1(a, 1, off0, w1, mid.p);
    EXPECT_EQ(mid[0], 800);
    uint8_t out[4] = {};
    // With f = 0 only the upper row counts. (800 × 16384 + 524288) >> 20 is exactly 13, so the
    // half in 12.5 rounds up.
    P.vU8(out, 1, 0, mid.p, mid.p);
    EXPECT_EQ(out[0], 13);
    // 0 and 1 at (8192, 8192) -> 32; two rows of 32 blend to 1 for any f.
    const uint8_t b[2] = {0, 1};
    const uint16_t half[2] = {8192, 8192};
    P.hU8Ch1(b, 1, off0, half, mid.p);
    EXPECT_EQ(mid[0], 32);
    // Both rows hold 32, so 32 × (16384 − f) + 32 × f is always 524288. Adding 524288 gives
    // 1048576, and >> 20 gives 1 for every f from 0 to 16384.
    for (int f : {0, 1, 8192, 16383, 16384}) {
      P.vU8(out, 1, f, mid.p, mid.p);
      EXPECT_EQ(out[0], 1) << f;
    }
    // 255 everywhere stays 255.
    const uint8_t w255[2] = {255, 255};
    // The weights sum to 16384, so 255 × 16384 + 128 shifted right 8 gives 16320, which is 255 ×
    // 64.
    P.hU8Ch1(w255, 1, off0, w1, mid.p);
    EXPECT_EQ(mid[0], 16320);
    // 16320 × 16384 + 524288 is 255.5 × 2^20, and the shift drops the half, so the result is 255.
    P.vU8(out, 1, 5000, mid.p, mid.p);
    EXPECT_EQ(out[0], 255);
    // 16-bit signed: -3 and -2 give -2 across and down.
    const int16_t s[2] = {-3, -2};
    Row<int16_t> smid(4), slow(4);
    // −3 × 8192 − 2 × 8192 + 8192 = −32768, and an arithmetic shift right 14 gives −2. The half in
    // −2.5 rounds toward positive.
    P.hS16Ch1(s, 1, off0, half, smid.p);
    EXPECT_EQ(smid[0], -2);
    // The horizontal result is overwritten so that the vertical pass blends −3 above with −2 below
    // through the same arithmetic.
    smid[0] = -3;
    slow[0] = -2;
    int16_t sout[1];
    P.vS16(sout, 1, 8192, smid.p, slow.p);
    EXPECT_EQ(sout[0], -2);
    // 16-bit unsigned: 0 and 1 halfway give 1; 65535 stays.
    const uint16_t u[2] = {0, 1}, top[2] = {65535, 65535};
    Row<uint16_t> umid(4);
    // 0 × 8192 + 1 × 8192 + 8192 = 16384, and >> 14 gives 1.
    P.hU16Ch1(u, 1, off0, half, umid.p);
    EXPECT_EQ(umid[0], 1);
    // 65535 × 16384 + 8192 still fits in int32_t; the shift gives 65535.5, which truncates to
    // 65535.
    P.hU16Ch1(top, 1, off0, w1, umid.p);
    EXPECT_EQ(umid[0], 65535);
    // Float: 1 and 3 at t = 0.25 give 1.5, across and down.
    const float f[2] = {1, 3};
    const float t[1] = {0.25f};
    Row<float> fmid(4), flow(4);
    // 1 + (3 − 1) × 0.25 is exact in float and in double, so every level must give 1.5 exactly.
    P.hF32Ch1(f, 1, off0, t, fmid.p);
    EXPECT_EQ(fmid[0], 1.5f);
    fmid[0] = 1;
    flow[0] = 3;
    float fout[1];
    P.vF32(fout, 1, 0.25f, fmid.p, flow.p);
    EXPECT_EQ(fout[0], 1.5f);
  }
}

// Random columns for `count` destination pixels over a row of `srcPixels`
// pixels: the left neighbour and the one after it stay in the row.
struct Columns {
  // This is the element offset of the left neighbour: the pixel index times the stride.
  std::vector<int32_t> base;
  // Two weights per column, (16384 − f, f), which always sum to 16384.
  std::vector<uint16_t> q14;
  // The same fraction as f / 16384, for the float passes.
  std::vector<float> t;
};
Columns RandomColumns(int32_t count, int32_t srcPixels, int32_t stride, std::mt19937& rng) {
  Columns c;
  for (int32_t j = 0; j < count; ++j) {
    // The pixel index is below srcPixels − 1, so the right neighbour, which is one stride further
    // on, is still in the row. With 23 pixels the left neighbour is pixel 0 to 21. srcPixels must
    // be at least 2.
    c.base.push_back(int32_t(rng() % uint32_t(srcPixels - 1)) * stride);
    // f runs from 0 to 16384 inclusive, so weight pairs of (16384, 0) and (0, 16384) can both
    // occur.
    const uint16_t f = static_cast<uint16_t>(rng() % 16385);
    c.q14.push_back(static_cast<uint16_t>(16384 - f));
    c.q14.push_back(f);
    c.t.push_back(float(f) / 16384.0f);
  }
  return c;
}

template <typename E>
int32_t W16(uint16_t w) {
  // For int16_t data the weight goes through int16_t. Weights here never exceed 16384, so the
  // value is the same either way.
  return std::is_same_v<E, int16_t> ? int32_t(int16_t(w)) : int32_t(w);
}

// Every integer pass against its formula, for 1 to 40 columns (every block
// and tail), destination rows on and off a 16-byte boundary.
template <typename E, typename M>
void CheckIntegerLinear(int level, std::mt19937& rng,
                        void (*h4)(const E*, int32_t, const int32_t*, const uint16_t*, M*),
                        void (*h3)(const E*, int32_t, int32_t, const int32_t*, const uint16_t*, M*),
                        void (*h1)(const E*, int32_t, const int32_t*, const uint16_t*, M*),
                        void (*v)(E*, int32_t, int32_t, const M*, const M*),
                        void (*vSkip)(E*, int32_t, int32_t, const M*, const M*)) {
  // 23 pixels of four elements each leave room for strides 1, 3 and 4.
  constexpr int kSrcPixels = 23;
  std::vector<E> src(kSrcPixels * 4);
  // Truncating the generator output spreads the samples over the whole range of E.
  for (auto& e : src) e = static_cast<E>(rng());
  for (int32_t count = 1; count <= 40; ++count) {
    SCOPED_TRACE(::testing::Message() << "level " << level << " count " << count);
    for (int stride : {1, 3, 4}) {
      const Columns c = RandomColumns(count, kSrcPixels, stride, rng);
      const int C = stride == 1 ? 1 : 3;
      // Stride 4 is checked twice: once with the three-channel pass, which leaves the fourth
      // element of each pixel, and once with the four-channel pass.
      for (int ch : (stride == 4 ? std::vector<int>{3, 4} : std::vector<int>{C})) {
        // One spare element past the channels the pass should write.
        Row<M> row(size_t(count) * ch + 1);
        if (stride == 1) {
          h1(src.data(), count, c.base.data(), c.q14.data(), row.p);
        } else if (ch == 3) {
          h3(src.data(), count, stride, c.base.data(), c.q14.data(), row.p);
        } else {
          h4(src.data(), count, c.base.data(), c.q14.data(), row.p);
        }
        // The distance in elements from a sample to the same channel of the next pixel.
        const int d = stride == 1 ? 1 : stride;
        for (int32_t j = 0; j < count; ++j) {
          for (int q = 0; q < ch; ++q) {
            const int32_t want = ModelLinH<E>(src[c.base[j] + q], src[c.base[j] + d + q],
                                              W16<E>(c.q14[2 * j]), W16<E>(c.q14[2 * j + 1]));
            // The model's value is cast through M, so it wraps as the intermediate type stores it;
            // int16_t data keeps signed intermediates.
            ASSERT_EQ(int32_t(row[size_t(j) * ch + q]), static_cast<int32_t>(static_cast<M>(want)))
                << "stride " << stride << " channels " << ch << " column " << j;
          }
        }
      }
    }
    // Blends: random intermediate rows in range, every count, both alignments.
    Row<M> up(size_t(count) * 3 + 8), dn(size_t(count) * 3 + 8);
    // 8-bit intermediates lie in 0 to 16320, which is 255 × 64. The 16-bit types use the full
    // 16-bit range, shifted down by 32768 for signed data.
    const int32_t hi = std::is_same_v<E, uint8_t> ? 16321 : 65536;
    for (size_t i = 0; i < up.size; ++i) {
      up[i] = static_cast<M>(int32_t(rng() % uint32_t(hi)) - (std::is_signed_v<E> ? 32768 : 0));
      dn[i] = static_cast<M>(int32_t(rng() % uint32_t(hi)) - (std::is_signed_v<E> ? 32768 : 0));
    }
    const int32_t f = int32_t(rng() % 16385);
    // Shift 1 starts the destination one element in, so the same pass also runs on an unaligned
    // start.
    for (int shift : {0, 1}) {
      std::vector<E> buf(size_t(count) * 4 + 16, static_cast<E>(0x5A));
      E* out = buf.data() + shift;
      v(out, count, f, up.p, dn.p);
      for (int32_t i = 0; i < count; ++i)
        ASSERT_EQ(out[i], static_cast<E>(ModelLinV<E>(up[i], dn[i], f))) << "blend " << i;
      // The element just past the run keeps its fill, so the pass writes exactly count values.
      ASSERT_EQ(out[count], static_cast<E>(0x5A));
      std::vector<E> skip(size_t(count) * 4 + 16, static_cast<E>(0x33));
      E* so = skip.data() + shift;
      // The skip-alpha pass reads three intermediate values per pixel (3p + q) and writes
      // four-element pixels. This is why up and dn hold three values per counted pixel plus slack.
      vSkip(so, count, f, up.p, dn.p);
      for (int32_t p = 0; p < count; ++p) {
        for (int q = 0; q < 3; ++q)
          ASSERT_EQ(so[4 * p + q], static_cast<E>(ModelLinV<E>(up[3 * p + q], dn[3 * p + q], f)));
        ASSERT_EQ(so[4 * p + 3], static_cast<E>(0x33)) << "element 3 of pixel " << p;
      }
    }
  }
  // No count writes nothing.
  E sentinel[4] = {E(7), E(7), E(7), E(7)};
  Row<M> r(8);
  // A negative count must write nothing, the same as zero.
  v(sentinel, 0, 0, r.p, r.p);
  v(sentinel, -3, 0, r.p, r.p);
  vSkip(sentinel, 0, 0, r.p, r.p);
  EXPECT_EQ(sentinel[0], E(7));
}

TEST(LinearPasses, IntegerLevelsFollowTheFormulas) {
  // One generator feeds every level in turn, so the random data a level sees depends on which
  // levels ran before it on this machine.
  std::mt19937 rng(31);
  for (const auto& l : RunnableLevels()) {
    const LinearPasses& P = Linear(l.level);
    CheckIntegerLinear<uint8_t, uint16_t>(l.level, rng, P.hU8Ch4, P.hU8Ch3, P.hU8Ch1, P.vU8, P.vU8Skip);
    CheckIntegerLinear<uint16_t, uint16_t>(l.level, rng, P.hU16Ch4, P.hU16Ch3, P.hU16Ch1, P.vU16,
                                           P.vU16Skip);
    CheckIntegerLinear<int16_t, int16_t>(l.level, rng, P.hS16Ch4, P.hS16Ch3, P.hS16Ch1, P.vS16,
                                         P.vS16Skip);
  }
}

TEST(LinearPasses, FloatLevelsFollowTheirModels) {
  std::mt19937 rng(32);
  std::vector<float> src(23 * 4);
  // Samples are multiples of 1/7 between about −1428.6 and 1428.6.
  for (auto& e : src) e = float(int32_t(rng() % 20001) - 10000) / 7.0f;
  for (const auto& l : RunnableLevels()) {
    const LinearPasses& P = Linear(l.level);
    for (int32_t count = 1; count <= 19; ++count) {
      for (int stride : {1, 3, 4}) {
        const Columns c = RandomColumns(count, 23, stride, rng);
        // For float data, stride 4 goes only through the four-channel pass, and the three-channel
        // pass is given stride 3.
        const int ch = stride == 1 ? 1 : (stride == 3 ? 3 : 4);
        Row<float> row(size_t(count) * ch + 1);
        if (stride == 1) {
          P.hF32Ch1(src.data(), count, c.base.data(), c.t.data(), row.p);
        } else if (ch == 3) {
          P.hF32Ch3(src.data(), count, 3, c.base.data(), c.t.data(), row.p);
        } else {
          P.hF32Ch4(src.data(), count, c.base.data(), c.t.data(), row.p);
        }
        const int d = stride == 1 ? 1 : stride;
        for (int32_t j = 0; j < count; ++j)
          for (int q = 0; q < ch; ++q)
            ASSERT_EQ(row[size_t(j) * ch + q],
                      ModelLinHF(src[c.base[j] + q], src[c.base[j] + d + q], c.t[j], l.level))
                << "level " << l.level << " count " << count << " stride " << stride;
      }
      Row<float> up(size_t(count) * 3 + 4), dn(size_t(count) * 3 + 4);
      for (size_t i = 0; i < up.size; ++i) {
        up[i] = src[rng() % src.size()];
        dn[i] = src[rng() % src.size()];
      }
      const float t = float(rng() % 16385) / 16384.0f;
      std::vector<float> out(size_t(count) * 4 + 4, -9.0f);
      // The destination starts one element into the buffer, off its alignment.
      P.vF32(out.data() + 1, count, t, up.p, dn.p);
      for (int32_t i = 0; i < count; ++i)
        ASSERT_EQ(out[i + 1], ModelLinVF(up[i], dn[i], t, l.level));
      // The skip pass writes over the same buffer from its start; only the first three elements of
      // each pixel are checked.
      P.vF32Skip(out.data(), count, t, up.p, dn.p);
      for (int32_t p = 0; p < count; ++p) {
        for (int q = 0; q < 3; ++q)
          ASSERT_EQ(out[4 * p + q], ModelLinVF(up[3 * p + q], dn[3 * p + q], t, l.level));
      }
    }
    // t = 0 and 1 give the exact rows; t = 0 the exact left neighbour.
    const float lr[2] = {0.1f, 7.3f};
    const int32_t off0[1] = {0};
    const float zero[1] = {0};
    float o[4];
    // At t = 0, 0.1 + (7.3 − 0.1) × 0 is exactly 0.1 in either model.
    P.hF32Ch1(lr, 1, off0, zero, o);
    EXPECT_EQ(o[0], 0.1f);
    // At t = 1 the upper row's weight 1 − t is exactly 0, so the result is the lower value, 7.3.
    P.vF32(o, 1, 1.0f, lr, lr + 1);
    EXPECT_EQ(o[0], 7.3f);
  }
}

// ---- cubic ---------------------------------------------------------------------

TEST(CubicPasses, FixedValuesAtEveryLevel) {
  for (const auto& l : RunnableLevels()) {
    const CubicPasses<uint8_t>& P = Cubic<uint8_t>(l.level);
    SCOPED_TRACE(l.level);
    // 0, 255, 255, 0 at 0.5: 286.875 across (every layout), 255 down.
    const uint8_t hump[16] = {0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0};
    const uint8_t dip[16] = {255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255};
    const float half[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    Row<float> row(16);
    const int32_t off1[1] = {1}, off4[1] = {4};
    // Form S at t = 0.5 gives b = 1.5, c = 0.375 and d = −0.0625. For the hump, d0 = 255, d2 =
    // −255 and d3 = 0, so 0 − 95.625 + 382.5 = 286.875. The dip gives 255 + 95.625 − 382.5 =
    // −31.875. Down, p0 plus the rounding constant then saturates to 255 and 0.
    for (const auto& [src, want, wantV] : {std::tuple{hump, 286.875f, 255}, std::tuple{dip, -31.875f, 0}}) {
      // Every fourth element of the buffer gives the same four taps for the one-channel pass.
      const uint8_t one[4] = {src[0], src[4], src[8], src[12]};
      // The offset points at p1; the taps run from one pixel before it to two pixels after.
      P.h1(one, 1, off1, half, row.p);
      EXPECT_EQ(row[0], want);
      P.h4(src, 1, off4, half, row.p);
      for (int q = 0; q < 4; ++q) EXPECT_EQ(row[q], want);
      P.h3(src, 1, 4, off4, half, row.p);
      for (int q = 0; q < 3; ++q) EXPECT_EQ(row[q], want);
      // Down: five values (a body and a tail at the SSE levels) at t = 0.
      Row<float> v(8);
      for (int i = 0; i < 8; ++i) v[i] = want;
      uint8_t out[8] = {};
      // At the SSE levels, five values are a body of four plus a tail of one, at index 4 ≥ 5 & ~3.
      P.v(out, 5, 0.0f, v.p, v.p, v.p, v.p);
      for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], wantV) << i;
    }
    // A sum of exactly 2.5 gives 3.
    Row<float> r(8);
    for (int i = 0; i < 8; ++i) r[i] = 2.5f;
    uint8_t out[8];
    // At t = 0 the value is p0 = 2.5; adding 0.5000001 and truncating gives 3. Seven values cover
    // a body of four and a tail of three.
    P.v(out, 7, 0.0f, r.p, r.p, r.p, r.p);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], 3);
    // Fractions -1, 0 and 1 give p0, p1 and p2 exactly, across and down, for
    // 8- and 16-bit samples; 2 gives p3 down.
    std::mt19937 rng(5 + l.level);
    for (int trial = 0; trial < 50; ++trial) {
      uint16_t p[4];
      for (auto& x : p) x = static_cast<uint16_t>(rng());
      const uint16_t src16[4] = {p[0], p[1], p[2], p[3]};
      const uint8_t src8[4] = {uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2]), uint8_t(p[3])};
      // At t = k, form S reduces to a single tap. At t = −1, b and c are 0, leaving p0. At t = 0
      // it gives p0 + d0 = p1. At t = 1 it gives p0 + d2 + 2 × d0 = p2.
      for (int k = -1; k <= 1; ++k) {
        const float t[8] = {float(k), float(k), float(k), float(k), float(k), float(k), float(k), float(k)};
        const int32_t offs[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        Row<float> a(8), b(8);
        // Six pixels share offset 1 and one fraction, so the SSE levels reach a body of four and a
        // tail of two.
        Cubic<uint16_t>(l.level).h1(src16, 6, offs, t, a.p);
        P.h1(src8, 6, offs, t, b.p);
        for (int j = 0; j < 6; ++j) {
          ASSERT_EQ(a[j], float(src16[k + 1])) << k;
          ASSERT_EQ(b[j], float(src8[k + 1])) << k;
        }
      }
      Row<float> r0(8), r1(8), r2(8), r3(8);
      for (int i = 0; i < 8; ++i) {
        r0[i] = p[0];
        r1[i] = p[1];
        r2[i] = p[2];
        r3[i] = p[3];
      }
      for (int k = -1; k <= 2; ++k) {
        uint16_t o16[8];
        Cubic<uint16_t>(l.level).v(o16, 7, float(k), r0.p, r1.p, r2.p, r3.p);
        for (int i = 0; i < 7; ++i) ASSERT_EQ(o16[i], p[k + 1]) << "t " << k << " index " << i;
      }
    }
  }
}

// Each level against its model: the plain level in double, the SSE levels
// in single with form S over the last count mod 4 values of a row.
template <typename E>
void CheckCubicModels(int level, std::mt19937& rng) {
  // With 19 pixels and base rows 1 to 16, the taps base − 1 to base + 2 stay in the row, even at
  // four elements per pixel.
  constexpr int kSrcPixels = 19;
  std::vector<E> src(kSrcPixels * 4);
  for (auto& e : src) {
    if constexpr (std::is_same_v<E, float>) {
      e = float(int32_t(rng() % 20001) - 10000) / 9.0f;
    } else {
      e = static_cast<E>(rng());
    }
  }
  const CubicPasses<E>& P = Cubic<E>(level);
  for (int32_t count = 1; count <= 21; ++count) {  // every block and tail
    SCOPED_TRACE(::testing::Message() << "level " << level << " count " << count);
    std::vector<int32_t> base(count);
    Row<float> frac(size_t(count) + 4);
    for (int32_t j = 0; j < count; ++j) {
      base[j] = 1 + int32_t(rng() % (kSrcPixels - 3));
      // Fractions run from −1 to 2 in steps of a thousandth.
      frac[j] = float(int32_t(rng() % 3001) - 1000) / 1000.0f;  // -1 .. 2
    }
    for (int stride : {1, 3, 4, 5}) {
      // Stride 5 here only tags the four-channel pass: d becomes 4 and all four channels are
      // checked. Strides 3 and 4 go through the three-channel pass.
      const int ch = stride == 1 ? 1 : stride == 5 ? 4 : 3;
      const int d = stride == 5 ? 4 : stride;
      std::vector<int32_t> off(count);
      for (int32_t j = 0; j < count; ++j) off[j] = base[j] * d;
      Row<float> row(size_t(count) * ch + 4);
      if (stride == 1) {
        P.h1(src.data(), count, off.data(), frac.p, row.p);
      } else if (stride == 5) {
        P.h4(src.data(), count, off.data(), frac.p, row.p);
      } else {
        P.h3(src.data(), count, stride, off.data(), frac.p, row.p);
      }
      for (int32_t j = 0; j < count; ++j) {
        for (int q = 0; q < ch; ++q) {
          const E* p = src.data() + off[j] + q;
          const float want = ModelCubicH(float(p[-d]), float(p[0]), float(p[d]), float(p[2 * d]),
                                         frac[j], level, ch, j, count, std::is_same_v<E, float>);
          ASSERT_EQ(row[size_t(j) * ch + q], want) << "stride " << stride << " pixel " << j;
        }
      }
    }
    // Down, over rows with values beyond the element's range too.
    Row<float> r0(size_t(count) * 3 + 4), r1(size_t(count) * 3 + 4), r2(size_t(count) * 3 + 4),
        r3(size_t(count) * 3 + 4);
    // Values run from −range/8 to 7/8 of range: −50 to 350 for 8-bit data and −11250 to 78750
    // otherwise. Both saturation ends are reached.
    const float range = std::is_same_v<E, uint8_t> ? 400.0f : 90000.0f;
    for (size_t i = 0; i < r0.size; ++i) {
      r0[i] = float(rng() % 100000) / 100000.0f * range - range / 8;
      r1[i] = float(rng() % 100000) / 100000.0f * range - range / 8;
      r2[i] = float(rng() % 100000) / 100000.0f * range - range / 8;
      r3[i] = float(rng() % 100000) / 100000.0f * range - range / 8;
    }
    const float t = float(int32_t(rng() % 3001) - 1000) / 1000.0f;
    for (int shift : {0, 1}) {
      std::vector<E> buf(size_t(count) * 4 + 8, E(77));
      E* out = buf.data() + shift;
      P.v(out, count, t, r0.p, r1.p, r2.p, r3.p);
      for (int32_t i = 0; i < count; ++i)
        ASSERT_EQ(out[i], ModelCubicV<E>(r0[i], r1[i], r2[i], r3[i], t, level, i, count)) << i;
      ASSERT_EQ(out[count], E(77));
      std::vector<E> skip(size_t(count) * 4 + 8, E(33));
      E* so = skip.data() + shift;
      P.vSkip(so, count, t, r0.p, r1.p, r2.p, r3.p);
      for (int32_t px = 0; px < count; ++px) {
        for (int q = 0; q < 3; ++q) {
          const int32_t r = 3 * px + q;
          E want;
          if constexpr (std::is_same_v<E, float>) {
            // Float skip-alpha output follows form A at every index. Integer skip-alpha output
            // follows the same model as the plain pass, over a run of 3 × count values.
            want = ModelFormA(r0[r], r1[r], r2[r], r3[r], t, level);
          } else {
            want = ModelCubicV<E>(r0[r], r1[r], r2[r], r3[r], t, level, r, 3 * count);
          }
          ASSERT_EQ(so[4 * px + q], want) << "skip pixel " << px;
        }
        ASSERT_EQ(so[4 * px + 3], E(33)) << "element 3 of pixel " << px;
      }
    }
  }
}

TEST(CubicPasses, EveryLevelFollowsItsModel) {
  std::mt19937 rng(77);
  for (const auto& l : RunnableLevels()) {
    CheckCubicModels<uint8_t>(l.level, rng);
    CheckCubicModels<uint16_t>(l.level, rng);
    CheckCubicModels<float>(l.level, rng);
  }
}

// The 16-bit saturation of SSE2 to SSSE3 (move down, signed pack, move back)
// gives the unsigned pack of SSE4.1, in the bodies and the tails.
TEST(CubicPasses, SixteenBitSaturationAgreesAcrossLevels) {
  // Level 4 is the reference that the lower SSE levels are compared with.
  if (!LevelSupported(4)) GTEST_SKIP() << "no SSE4.1";
  const float values[] = {-70000.0f, -3.0f, -0.6f, -0.4f, 0.0f,     0.49f,    1.5f,    32767.4f,
                          32767.5f,  32768.0f, 65534.5f, 65535.4f, 65535.6f, 65536.0f, 70000.0f, 1e9f};
  constexpr int kN = sizeof(values) / sizeof(values[0]);
  Row<float> r(kN + 4);
  for (int i = 0; i < kN; ++i) r[i] = values[i];
  uint16_t ref[kN + 3];
  // At t = 0 each value is itself; the first 16 lie in the body. −0.6 plus about 0.5 gives −0.1,
  // which truncates to 0. 1.5 gives 2, 32767.5 reaches 32768, and anything from about 65534.5 on
  // saturates to 65535.
  Cubic<uint16_t>(4).v(ref, kN + 3, 0.0f, r.p, r.p, r.p, r.p);
  const uint16_t expect[] = {0, 0, 0, 0, 0, 0, 2, 32767, 32768, 32768, 65535, 65535, 65535, 65535, 65535, 65535};
  for (int i = 0; i < kN; ++i) EXPECT_EQ(ref[i], expect[i]) << values[i];
  for (int level = 1; level <= 3; ++level) {
    if (!LevelSupported(level)) continue;
    // Counts that put the last one to three values through the tail.
    for (int n = kN - 3; n <= kN; ++n) {
      uint16_t got[kN], want[kN];
      Cubic<uint16_t>(level).v(got, n, 0.0f, r.p, r.p, r.p, r.p);
      Cubic<uint16_t>(4).v(want, n, 0.0f, r.p, r.p, r.p, r.p);
      for (int i = 0; i < n; ++i) EXPECT_EQ(got[i], want[i]) << "level " << level << " value " << i;
    }
    uint16_t skip[4 * 6], skipRef[4 * 6];
    // Five pixels are fifteen values, so the tail holds the last three.
    Cubic<uint16_t>(level).vSkip(skip, 5, 0.0f, r.p, r.p, r.p, r.p);
    Cubic<uint16_t>(4).vSkip(skipRef, 5, 0.0f, r.p, r.p, r.p, r.p);
    for (int p = 0; p < 5; ++p)
      for (int q = 0; q < 3; ++q) EXPECT_EQ(skip[4 * p + q], skipRef[4 * p + q]);
  }
}

// ---- schedules -------------------------------------------------------------------

struct LinearSpy {
  // Each pass records the offset it filtered and the buffer token that received it.
  std::vector<std::pair<int32_t, int>> filtered;  // (offset, buffer)
  // For each blend, these are the offsets held by the buffers given as upper and lower.
  std::vector<std::pair<int32_t, int32_t>> blended;  // rows held by upper and lower
  // Tracks the offset each of the two buffers holds; INT32_MIN means nothing has been filtered
  // into it yet.
  int bufRow[2] = {INT32_MIN, INT32_MIN};
};

LinearSpy RunLinearSpy(const std::vector<int32_t>& rows, int32_t step) {
  LinearSpy spy;
  // The two ints are tokens that the schedule passes by pointer. The callbacks dereference them to
  // learn which buffer is meant, however the schedule orders them.
  int a = 0, b = 1;
  RunLinearSchedule(
      rows.data(), int32_t(rows.size()), step, &a, &b,
      [&](int32_t r, int* buf) {
        spy.filtered.push_back({r, *buf});
        spy.bufRow[*buf] = r;
      },
      [&](int32_t, int* up, int* dn) { spy.blended.push_back({spy.bufRow[*up], spy.bufRow[*dn]}); });
  return spy;
}

TEST(Schedules, BilinearFiltersEachRowOnceWhenEnlarging) {
  // The driver's rows for 10 source rows enlarged four times.
  ResizePlan plan;
  alignas(16) static uint8_t dummy[16];
  // Ten source rows of ten 3-byte pixels (step 30) are enlarged four times into 40 destination
  // rows.
  ASSERT_EQ(PlanResize(dummy, {10, 10}, 30, {0, 0, 10, 10}, dummy, 120, {40, 40}, 4, 4, 0, 0, 3,
                       RESAMPLE_LAYOUT_3CH, RESAMPLE_ELEM_U8, 0, RESIZE_LINEAR,
                       RESAMPLE_FACTORS_SCALE, &plan),
            RESAMPLE_OK);
  std::vector<int32_t> rows(plan.rowOffsets, plan.rowOffsets + plan.dstHeight);
  FreeResizePlan(&plan);
  for (int32_t step : {30, -30}) {
    std::vector<int32_t> r = rows;
    // Each plan offset is turned back into a row index and multiplied by the test's step, so −30
    // gives the same rows stored bottom-up.
    for (auto& o : r) o = o / 30 * step;
    const LinearSpy spy = RunLinearSpy(r, step);
    // Forty destination rows need only ten passes, so no source row is filtered twice.
    ASSERT_EQ(spy.filtered.size(), 10u) << step;  // rows 0 .. 9, once each
    for (size_t k = 0; k < spy.filtered.size(); ++k) {
      EXPECT_EQ(spy.filtered[k].first, int32_t(k) * step);
      EXPECT_EQ(spy.filtered[k].second, k % 2 == 0 ? 1 : 0);  // B, A, B, A ...
    }
    for (size_t i = 0; i < r.size(); ++i) {
      // Every blend sees its own row above the next row below.
      EXPECT_EQ(spy.blended[i].first, r[i]);
      EXPECT_EQ(spy.blended[i].second, r[i] + step);
    }
  }
  // Same rows twice: no pass between them. A jump of two: both refilled,
  // the lower first.
  const LinearSpy s = RunLinearSpy({0, 0, 10, 40}, 10);
  // Offset 0 fills buffer 1 with 0 and buffer 0 with 10. The repeat of 0 filters nothing. 10 needs
  // only 20, which goes into buffer 1. 40 lies past both held rows, so 50 goes into buffer 0 first
  // and then 40 into buffer 1.
  const std::vector<std::pair<int32_t, int>> want = {{0, 1}, {10, 0}, {20, 1}, {50, 0}, {40, 1}};
  EXPECT_EQ(s.filtered, want);
  EXPECT_EQ(s.blended.back(), (std::pair<int32_t, int32_t>{40, 50}));
  // A step of 0: the first row is filtered into the upper buffer once more.
  EXPECT_EQ(RunLinearSpy({0, 0}, 0).filtered.size(), 3u);
}

struct CubicSpy {
  // These are the rows filtered since the previous blend, which are credited to this destination
  // row.
  std::vector<std::vector<int32_t>> passes;  // rows filtered per destination row
  // The rows held by the four buffers handed to each blend, top to bottom.
  std::vector<std::vector<int32_t>> windows;
};

CubicSpy RunCubicSpy(const std::vector<int32_t>& baseRows, int32_t step) {
  std::vector<int32_t> offsets;
  for (int32_t b : baseRows) offsets.push_back(b * step);
  // Each buffer is a single float; its address is only a key into held.
  float bufs[4][1];
  std::map<const float*, int32_t> held;
  CubicSpy spy;
  std::vector<int32_t> current;
  RunCubicSchedule(
      offsets.data(), int32_t(offsets.size()), step, bufs[0], bufs[1], bufs[2], bufs[3],
      [&](int32_t o, float* buf) {
        // The offset is turned back into a row; a step of 0 maps every offset to row 0 and avoids
        // dividing by zero.
        const int32_t row = step != 0 ? o / step : 0;
        current.push_back(row);
        held[buf] = row;
      },
      [&](int32_t, float* const* w) {
        spy.passes.push_back(current);
        current.clear();
        spy.windows.push_back({held[w[0]], held[w[1]], held[w[2]], held[w[3]]});
      });
  return spy;
}

TEST(Schedules, CubicWindowMovesDownTheSource) {
  // Base 5 needs rows 4 to 7, all new. The repeat of 5 needs nothing. Base 6 adds 8. Base 8 keeps
  // 7 and 8 and fills 10 then 9. Base 11 keeps only 10 and fills 13, 12 and 11. Base 15 keeps none
  // and fills 17 down to 14.
  const std::vector<int32_t> bases = {5, 5, 6, 8, 8, 11, 15};
  const std::vector<std::vector<int32_t>> want = {
      {4, 5, 6, 7}, {}, {8}, {10, 9}, {}, {13, 12, 11}, {17, 16, 15, 14}};
  // Offsets are divided back by the step, so steps of 1, 7 and −7 must give the same rows.
  for (int32_t step : {1, 7, -7}) {
    const CubicSpy spy = RunCubicSpy(bases, step);
    EXPECT_EQ(spy.passes, want) << "step " << step;
    for (size_t i = 0; i < bases.size(); ++i) {
      const int32_t b = bases[i];
      EXPECT_EQ(spy.windows[i], (std::vector<int32_t>{b - 1, b, b + 1, b + 2})) << i;
    }
  }
  // A step of 0: seven passes on the first row, none later.
  float bufs[4][1];
  int count = 0;
  std::vector<int> perRow;
  const int32_t zeros[3] = {0, 0, 0};
  // count is cumulative, so three equal entries mean every pass came before the first blend.
  RunCubicSchedule(zeros, 3, 0, bufs[0], bufs[1], bufs[2], bufs[3], [&](int32_t, float*) { ++count; },
                   [&](int32_t, float* const*) { perRow.push_back(count); });
  EXPECT_EQ(perRow, (std::vector<int>{7, 7, 7}));
}

}  // namespace
