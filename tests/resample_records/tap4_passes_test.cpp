// The four-tap row passes at every level: the conversions that the records
// fix, the identity record, each level against its model for row lengths
// that reach every block and tail, and the skip-alpha element.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "records_models.h"
#include "resample/core/buffers.h"

using namespace rrtest;

namespace {

// A 32-byte-aligned float row, as the kernels' callers give them.
struct FloatRow {
  // Allocates eight floats beyond n and zeroes them along with the row, so any read past the last
  // element finds 0; size keeps n, not the padded length.
  explicit FloatRow(size_t n) : p(static_cast<float*>(AllocAligned(int64_t(n + 8) * 4))), size(n) {
    for (size_t i = 0; i < n + 8; ++i) p[i] = 0;
  }
  ~FloatRow() { FreeAligned(p); }
  FloatRow(const FloatRow&) = delete;
  float* p;
  size_t size;
  float& operator[](size_t i) { return p[i]; }
};

// Records on a 16-byte boundary.
struct Records {
  // Space for n + 1 records is allocated but left unset; each caller fills the first n before
  // passing p to a pass.
  explicit Records(size_t n)
      : p(static_cast<Tap4Weights*>(AllocAligned(int64_t(n + 1) * sizeof(Tap4Weights)))) {}
  ~Records() { FreeAligned(p); }
  Records(const Records&) = delete;
  Tap4Weights* p;
};

// One value through the contiguous pass (count elements) and the skip-alpha
// pass (count pixels), in that order.
template <typename E>
std::vector<E> Down(int level, float value, const Tap4Weights& w, int count) {
  // Three floats per pixel, because the skip-alpha pass reads three elements per pixel while the
  // contiguous pass reads only count; the same row is passed as all four inputs, so with a one-tap
  // record the sum is value itself.
  FloatRow r(size_t(count) * 3);
  for (int i = 0; i < 3 * count; ++i) r[i] = value;
  std::vector<E> out(static_cast<size_t>(count));
  Tap4<E>(level).v(out.data(), count, &w, r.p, r.p, r.p, r.p);
  std::vector<E> skip(size_t(count) * 4, E(0));
  Tap4<E>(level).vSkip(skip.data(), count, &w, r.p, r.p, r.p, r.p);
  // The result is count elements from the contiguous pass followed by 3 * count from the
  // skip-alpha pass; element 3 of each pixel is left out because that pass does not write it.
  for (int p = 0; p < count; ++p)
    for (int c = 0; c < 3; ++c) out.push_back(skip[4 * p + c]);
  return out;
}

TEST(Tap4Passes, ConversionsOfTheVerticalPasses) {
  const Tap4Weights quarter{0.25f, 0.25f, 0.25f, 0.25f};
  const Tap4Weights pick{0, 1, 0, 0};
  for (int level : RunnableLevels()) {
    SCOPED_TRACE(level);
    // Rows 1, 2, 3, 4 a quarter each: exactly 2.5, which gives 3; -1 .. -4
    // give -2.5, whose floor after adding R is -2.
    for (int count : {1, 5, 21}) {
      FloatRow r0(size_t(count) * 3), r1(size_t(count) * 3), r2(size_t(count) * 3),
          r3(size_t(count) * 3);
      for (int i = 0; i < 3 * count; ++i) {
        r0[i] = 1;
        r1[i] = 2;
        r2[i] = 3;
        r3[i] = 4;
      }
      std::vector<uint8_t> u8(static_cast<size_t>(count));
      // 0.25 * (1 + 2 + 3 + 4) is exactly 2.5 in float, so the rounding rests only on the R that
      // the pass adds.
      Tap4<uint8_t>(level).v(u8.data(), count, &quarter, r0.p, r1.p, r2.p, r3.p);
      for (uint8_t v : u8) EXPECT_EQ(v, 3);
      for (int i = 0; i < 3 * count; ++i) {
        r0[i] = -1;
        r1[i] = -2;
        r2[i] = -3;
        r3[i] = -4;
      }
      std::vector<int16_t> s16(static_cast<size_t>(count));
      Tap4<int16_t>(level).v(s16.data(), count, &quarter, r0.p, r1.p, r2.p, r3.p);
      for (int16_t v : s16) EXPECT_EQ(v, -2);
    }
    // Single sums through the identity record, in every layout of the pass.
    struct Case {
      float sum;
      int u8, u16, s16;
    };
    // Worked cases: 255.6 + R is about 256.1, so uint8 clamps to 255 while uint16 and int16 give
    // 256; -2.6 + R is about -2.1, so int16 floors to -3 and the unsigned types clamp to 0; 3e9 is
    // beyond 2^31, so it gives each type's highest value.
    const Case cases[] = {{2.4f, 2, 2, 2},          {2.6f, 3, 3, 3},
                          {255.6f, 255, 256, 256},  {-3.0f, 0, 0, -3},
                          {-2.6f, 0, 0, -3},        {-2.4f, 0, 0, -2},
                          {70000.0f, 255, 65535, 32767}, {40000.0f, 255, 40000, 32767},
                          {-40000.0f, 0, 0, -32768},     {3e9f, 255, 65535, 32767},
                          {-3e9f, 0, 0, -32768}};
    for (const Case& c : cases) {
      for (int count : {1, 6, 19}) {
        for (uint8_t v : Down<uint8_t>(level, c.sum, pick, count)) EXPECT_EQ(v, c.u8) << c.sum;
        for (uint16_t v : Down<uint16_t>(level, c.sum, pick, count)) EXPECT_EQ(v, c.u16) << c.sum;
        for (int16_t v : Down<int16_t>(level, c.sum, pick, count)) EXPECT_EQ(v, c.s16) << c.sum;
      }
    }
    // A NaN sum gives the lowest value of each type.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (uint8_t v : Down<uint8_t>(level, nan, pick, 5)) EXPECT_EQ(v, 0);
    for (uint16_t v : Down<uint16_t>(level, nan, pick, 5)) EXPECT_EQ(v, 0);
    for (int16_t v : Down<int16_t>(level, nan, pick, 5)) EXPECT_EQ(v, -32768);
  }
}

// The identity record copies every value of every type exactly, across and
// down, negative 16-bit signed values included.
TEST(Tap4Passes, IdentityRecordCopiesExactly) {
  // A fixed seed, so a failing offset or value is the same on every run.
  std::mt19937 rng(404);
  for (int level : RunnableLevels()) {
    SCOPED_TRACE(level);
    constexpr int kCount = 23;
    Records rec(kCount);
    for (int j = 0; j < kCount; ++j) rec.p[j] = {0, 1, 0, 0};
    std::vector<int32_t> off1(kCount), off3(kCount), off4(kCount);
    std::vector<int32_t> base(kCount);
    for (int j = 0; j < kCount; ++j) {
      // Bases 1 .. 30 keep tap -1 at pixel 0 or later and tap +2 at pixel 32 or earlier; at four
      // elements per pixel the last read is element 131, inside the 136 of src.
      base[j] = 1 + int32_t(rng() % 30);
      off1[j] = base[j];
      off3[j] = base[j] * 3;
      off4[j] = base[j] * 4;
    }
    // A generic lambda: the type of the argument picks the element type E for one pass of the
    // checks.
    auto check = [&](auto sample) {
      using E = decltype(sample);
      std::vector<E> src(34 * 4);
      for (size_t i = 0; i < src.size(); ++i) {
        if constexpr (std::is_same_v<E, float>) {
          src[i] = float(int32_t(rng() % 200001) - 100000) / 7.0f;
        } else {
          // The cast wraps the 32-bit draw into the whole range of E, so int16 receives negative
          // values as well.
          src[i] = static_cast<E>(rng());
        }
      }
      const Tap4Passes<E>& P = Tap4<E>(level);
      FloatRow h1(kCount), h3(kCount * 3), h4(kCount * 4);
      P.h1(src.data(), kCount, off1.data(), rec.p, h1.p);
      P.h3(src.data(), kCount, 3, off3.data(), rec.p, h3.p);
      P.h4(src.data(), kCount, off4.data(), rec.p, h4.p);
      for (int j = 0; j < kCount; ++j) {
        ASSERT_EQ(h1[j], float(src[off1[j]]));
        for (int c = 0; c < 3; ++c) ASSERT_EQ(h3[3 * j + c], float(src[off3[j] + c]));
        for (int c = 0; c < 4; ++c) ASSERT_EQ(h4[4 * j + c], float(src[off4[j] + c]));
      }
      // The zero weights of the identity record multiply these 1e6 rows to exactly 0, so any
      // output that differs from src shows a row taken from the wrong input.
      FloatRow junk(kCount * 4);
      for (int i = 0; i < kCount * 4; ++i) junk[i] = 1e6f;
      std::vector<E> out(kCount * 4), skip(kCount * 4, E(9));
      // The four-channel horizontal result is read as one contiguous run of kCount * 4 elements,
      // while the skip-alpha pass takes kCount pixels from the three-channel one.
      P.v(out.data(), kCount * 4, rec.p, junk.p, h4.p, junk.p, junk.p);
      P.vSkip(skip.data(), kCount, rec.p, junk.p, h3.p, junk.p, junk.p);
      for (int j = 0; j < kCount; ++j) {
        for (int c = 0; c < 4; ++c) ASSERT_EQ(out[4 * j + c], src[off4[j] + c]);
        for (int c = 0; c < 3; ++c) ASSERT_EQ(skip[4 * j + c], src[off3[j] + c]);
        // Element 3 of each pixel keeps the 9 it was filled with, since the skip-alpha pass leaves
        // it as it was.
        ASSERT_EQ(skip[4 * j + 3], E(9));
      }
    };
    check(uint8_t{});
    check(uint16_t{});
    check(int16_t{});
    check(float{});
  }
}

// Every pass of every level against its model, for 1 to 21 pixels (every
// block and tail); random records with negative lobes and sums that leave
// the element's range.
template <typename E>
void CheckModels(int level, std::mt19937& rng) {
  constexpr int kSrcPixels = 25;
  // Bases are 1 .. 22 here, so at stride 4 the highest read is (22 + 2) * 4 + 3 = 99, inside the
  // 104 elements.
  std::vector<E> src(kSrcPixels * 4 + 4);
  for (auto& e : src) {
    if constexpr (std::is_same_v<E, float>) {
      e = float(int32_t(rng() % 20001) - 10000) / 9.0f;
    } else {
      e = static_cast<E>(rng());
    }
  }
  // Coefficients run from -1.0 to 2.0 in steps of 0.001, so records have negative lobes and sums
  // may leave the element's range.
  auto coef = [&] { return float(int32_t(rng() % 3001) - 1000) / 1000.0f; };
  const Tap4Passes<E>& P = Tap4<E>(level);
  for (int32_t count = 1; count <= 21; ++count) {
    SCOPED_TRACE(::testing::Message() << "level " << level << " count " << count);
    Records rec(static_cast<size_t>(count));
    std::vector<int32_t> base(static_cast<size_t>(count));
    for (int32_t j = 0; j < count; ++j) {
      rec.p[j] = {coef(), coef(), coef(), coef()};
      base[j] = 1 + int32_t(rng() % (kSrcPixels - 3));
    }
    // (pixel stride, channels): one channel, three at 3 and 4, four.
    const int shapes[][2] = {{1, 1}, {3, 3}, {4, 3}, {4, 4}};
    for (const auto& shape : shapes) {
      // P_ is the pixel stride and C the number of channels; {4, 3} sends three channels of
      // four-element pixels through h3 with a stride of 4.
      const int P_ = shape[0], C = shape[1];
      std::vector<int32_t> off(static_cast<size_t>(count));
      for (int32_t j = 0; j < count; ++j) off[j] = base[j] * P_;
      FloatRow row(size_t(count) * C);
      if (C == 1) {
        P.h1(src.data(), count, off.data(), rec.p, row.p);
      } else if (C == 3) {
        P.h3(src.data(), count, P_, off.data(), rec.p, row.p);
      } else {
        P.h4(src.data(), count, off.data(), rec.p, row.p);
      }
      for (int32_t j = 0; j < count; ++j) {
        for (int c = 0; c < C; ++c) {
          float x[4];
          for (int t = 0; t < 4; ++t) x[t] = float(src[off[j] + (t - 1) * P_ + c]);
          // The model receives C == 1 as the one-channel flag together with j and count, because
          // one-channel rows change their grouping after the leading multiple of four.
          ASSERT_EQ(row[size_t(j) * C + c], ModelTap4H(x, rec.p[j], level, C == 1, j, count))
              << "stride " << P_ << " channels " << C << " pixel " << j;
        }
      }
    }
    // Down, over rows with values beyond the element's range.
    const float range = std::is_same_v<E, uint8_t> ? 400.0f : 90000.0f;
    // Each row holds count * 3 floats, enough for the skip-alpha pass, which reads three per
    // pixel.
    FloatRow r[4] = {FloatRow(size_t(count) * 3), FloatRow(size_t(count) * 3),
                     FloatRow(size_t(count) * 3), FloatRow(size_t(count) * 3)};
    for (auto& row : r)
      for (size_t i = 0; i < row.size; ++i)
        row[i] = float(rng() % 100000) / 100000.0f * range - range / 4;
    const Tap4Weights w{coef(), coef(), coef(), coef()};
    // A shift of 1 moves the destination one element off the buffer's start, so both pass forms
    // are checked on a destination that is not on its first boundary.
    for (int shift : {0, 1}) {
      std::vector<E> buf(size_t(count) * 4 + 8, E(77));
      E* out = buf.data() + shift;
      P.v(out, count, &w, r[0].p, r[1].p, r[2].p, r[3].p);
      for (int32_t i = 0; i < count; ++i) {
        const float v[4] = {r[0][i], r[1][i], r[2][i], r[3][i]};
        ASSERT_EQ(out[i], ModelTap4V<E>(v, w, level)) << i;
      }
      // The element just past count still holds 77, so the contiguous pass wrote no more than
      // count elements.
      ASSERT_EQ(out[count], E(77));
      std::vector<E> skipBuf(size_t(count) * 4 + 8, E(33));
      E* so = skipBuf.data() + shift;
      P.vSkip(so, count, &w, r[0].p, r[1].p, r[2].p, r[3].p);
      for (int32_t px = 0; px < count; ++px) {
        for (int q = 0; q < 3; ++q) {
          const int32_t k = 3 * px + q;
          const float v[4] = {r[0][k], r[1][k], r[2][k], r[3][k]};
          ASSERT_EQ(so[4 * px + q], ModelTap4V<E>(v, w, level)) << "skip pixel " << px;
        }
        ASSERT_EQ(so[4 * px + 3], E(33)) << "element 3 of pixel " << px;
      }
      // The first element past the last pixel still holds 33, so the skip-alpha pass stops at 4 *
      // count elements.
      ASSERT_EQ(so[4 * count], E(33));
    }
  }
  // A count of 0 or less writes nothing.
  E sentinel[4] = {E(7), E(7), E(7), E(7)};
  FloatRow z(8);
  const Tap4Weights one{0, 1, 0, 0};
  // A count of 0 and a count of -2 are both passed; only sentinel[0] is checked afterwards.
  P.v(sentinel, 0, &one, z.p, z.p, z.p, z.p);
  P.v(sentinel, -2, &one, z.p, z.p, z.p, z.p);
  P.vSkip(sentinel, 0, &one, z.p, z.p, z.p, z.p);
  EXPECT_EQ(sentinel[0], E(7));
}

TEST(Tap4Passes, EveryLevelFollowsItsModel) {
  std::mt19937 rng(4160);
  for (int level : RunnableLevels()) {
    CheckModels<uint8_t>(level, rng);
    CheckModels<uint16_t>(level, rng);
    CheckModels<float>(level, rng);
    CheckModels<int16_t>(level, rng);
  }
}

// The kernel tables hold the listed members, shared ones included.
TEST(Tap4Passes, TablesHoldTheLevelsMembers) {
  const ResizeKernelEntry* tables[5] = {gResizeKernelTable_L0, gResizeKernelTable_L1,
                                        gResizeKernelTable_L2, gResizeKernelTable_L3,
                                        gResizeKernelTable_L4};
  // Columns 0 .. 3 are the many-channel kernels for U8, U16, F32 and S16, columns 4 .. 7 the
  // one-channel ones; the F32 entries at levels 2 and 3 name kernels of other levels, matching the
  // passes Tap4<float> returns.
  const Tap4Kernel expected[5][8] = {
      {Resize4TapU8ChN_L0, Resize4TapU16ChN_L0, Resize4TapF32ChN_L0, Resize4TapS16ChN_L0,
       Resize4TapU8Ch1_L0, Resize4TapU16Ch1_L0, Resize4TapF32Ch1_L0, Resize4TapS16Ch1_L0},
      {Resize4TapU8ChN_L1, Resize4TapU16ChN_L1, Resize4TapF32ChN_L1, Resize4TapS16ChN_L1,
       Resize4TapU8Ch1_L1, Resize4TapU16Ch1_L1, Resize4TapF32Ch1_L1, Resize4TapS16Ch1_L1},
      {Resize4TapU8ChN_L2, Resize4TapU16ChN_L2, Resize4TapF32ChN_L2, Resize4TapS16ChN_L2,
       Resize4TapU8Ch1_L2, Resize4TapU16Ch1_L2, Resize4TapF32Ch1_L1, Resize4TapS16Ch1_L2},
      {Resize4TapU8ChN_L3, Resize4TapU16ChN_L3, Resize4TapF32ChN_L4, Resize4TapS16ChN_L3,
       Resize4TapU8Ch1_L3, Resize4TapU16Ch1_L3, Resize4TapF32Ch1_L4, Resize4TapS16Ch1_L3},
      {Resize4TapU8ChN_L4, Resize4TapU16ChN_L4, Resize4TapF32ChN_L4, Resize4TapS16ChN_L4,
       Resize4TapU8Ch1_L4, Resize4TapU16Ch1_L4, Resize4TapF32Ch1_L4, Resize4TapS16Ch1_L4},
  };
  // RR_SIX lists the same eight columns for each level with that level's own six-tap kernels,
  // since none are shared between levels.
  const Tap6Kernel six[5][8] = {
#define RR_SIX(S)                                                                            \
  {Resize6TapU8ChN_##S, Resize6TapU16ChN_##S, Resize6TapF32ChN_##S, Resize6TapS16ChN_##S,   \
   Resize6TapU8Ch1_##S, Resize6TapU16Ch1_##S, Resize6TapF32Ch1_##S, Resize6TapS16Ch1_##S}
      RR_SIX(L0), RR_SIX(L1), RR_SIX(L2), RR_SIX(L3), RR_SIX(L4)
#undef RR_SIX
  };
  for (int level = 0; level < 5; ++level) {
    for (int k = 0; k < 8; ++k) {
      // Slot KERNEL_SLOT_4TAP + k must hold column k of the expected row; the message reports the
      // absolute slot number when it does not.
      EXPECT_EQ(tables[level][KERNEL_SLOT_4TAP + k].tap4, expected[level][k])
          << "level " << level << " slot " << KERNEL_SLOT_4TAP + k;
      EXPECT_EQ(tables[level][KERNEL_SLOT_6TAP + k].tap6, six[level][k])
          << "level " << level << " slot " << KERNEL_SLOT_6TAP + k;
    }
  }
}

}  // namespace
