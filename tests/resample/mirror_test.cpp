// Mirror of 8-bit three-channel regions at every level.
#include <gtest/gtest.h>

#include <cstring>

#include "resample_test_util.h"
#include "support/test_support.h"

using namespace rstest;

namespace {

// Reference: pixel (x, y) of the source lands at the mirrored place.
std::vector<uint8_t> MirrorReference(const uint8_t* src, int srcStep, std::vector<uint8_t> dst,
                                     int dstStep, int w, int h, int axis) {
  // Pixels outside the mirrored region keep what the caller passed in dst, so the padding in the
  // result is the caller's fill.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Column order keeps rows in place and reverses each row; row order reverses the rows; any
      // other axis reverses both; for w = 5, x = 0 lands at dx = 4.
      const int dy = axis == MIRROR_COLUMN_ORDER ? y : h - 1 - y;
      const int dx = axis == MIRROR_ROW_ORDER ? x : w - 1 - x;
      std::memcpy(&dst[dy * dstStep + dx * 3], src + y * srcStep + x * 3, 3);
    }
  }
  return dst;
}

// Steps are 15 bytes, enough for five 3-byte pixels in each case.
TEST(Mirror, StatusTable) {
  uint8_t src[64] = {};
  uint8_t dst[64] = {};
  struct Case {
    const uint8_t* s;
    uint8_t* d;
    int w, h, axis;
    ResampleStatus want;
  };
  // Null pointers are reported first, then widths or heights of zero or below, then an unknown
  // axis, then an axis that needs two pixels along a side of one: row order needs h ≥ 2, column
  // order w ≥ 2, both needs both.
  const Case cases[] = {
      {src, dst, 2, 2, MIRROR_ROW_ORDER, RESAMPLE_OK},
      {nullptr, dst, 2, 2, MIRROR_ROW_ORDER, RESAMPLE_ERR_NULL_POINTER},
      {src, nullptr, 2, 2, 3, RESAMPLE_ERR_NULL_POINTER},
      {src, dst, 0, 2, 7, RESAMPLE_ERR_SIZE},
      {src, dst, 2, 0, 3, RESAMPLE_ERR_SIZE},
      {src, dst, -1, 2, MIRROR_BOTH, RESAMPLE_ERR_SIZE},
      {src, dst, 1, 1, 3, RESAMPLE_ERR_MIRROR_AXIS},
      {src, dst, 2, 2, 3, RESAMPLE_ERR_MIRROR_AXIS},
      {src, dst, 2, 2, -1, RESAMPLE_ERR_MIRROR_AXIS},
      {src, dst, 5, 1, MIRROR_ROW_ORDER, RESAMPLE_ERR_SIZE},
      {src, dst, 1, 5, MIRROR_ROW_ORDER, RESAMPLE_OK},
      {src, dst, 1, 2, MIRROR_ROW_ORDER, RESAMPLE_OK},
      {src, dst, 1, 5, MIRROR_COLUMN_ORDER, RESAMPLE_ERR_SIZE},
      {src, dst, 5, 1, MIRROR_COLUMN_ORDER, RESAMPLE_OK},
      {src, dst, 1, 2, MIRROR_BOTH, RESAMPLE_ERR_SIZE},
      {src, dst, 2, 1, MIRROR_BOTH, RESAMPLE_ERR_SIZE},
      {src, dst, 2, 2, MIRROR_BOTH, RESAMPLE_OK},
      // A row's byte count that no 32-bit count holds; an unknown axis is
      // reported before it.
      {src, dst, 0x40000000, 2, MIRROR_ROW_ORDER, RESAMPLE_ERR_SIZE},
      {src, dst, 800000000, 2, 3, RESAMPLE_ERR_MIRROR_AXIS},
      {src, dst, 800000000, 2, MIRROR_COLUMN_ORDER, RESAMPLE_ERR_SIZE},
      {src, dst, 0x2AAAAAAB, 2, 7, RESAMPLE_ERR_MIRROR_AXIS},
  };
  for (const auto& l : RunnableLevels()) {
    for (const Case& c : cases) {
      EXPECT_EQ(l.mirror(c.s, 15, c.d, 15, {c.w, c.h}, c.axis), c.want)
          << "level " << l.level << " " << c.w << "x" << c.h << " axis " << c.axis;
    }
  }
}

TEST(Mirror, EntryDispatchesByLevel) {
  // Before any level is chosen the entry runs the plain member.
  const auto src = RandomBytes(5 * 3 * 3, 3);
  std::vector<uint8_t> a(src.size()), b(src.size());
  // Level 0 gives the plain result that every dispatched level must equal; it is stored again
  // afterwards so later tests start at the plain member.
  gCpuLevel.store(0);
  ASSERT_EQ(MirrorU8Ch3(src.data(), 15, a.data(), 15, {5, 3}, MIRROR_COLUMN_ORDER), RESAMPLE_OK);
  for (const auto& l : RunnableLevels()) {
    gCpuLevel.store(l.level);
    std::fill(b.begin(), b.end(), 0);
    ASSERT_EQ(MirrorU8Ch3(src.data(), 15, b.data(), 15, {5, 3}, MIRROR_COLUMN_ORDER), RESAMPLE_OK);
    EXPECT_EQ(a, b) << "level " << l.level;
  }
  gCpuLevel.store(0);
  EXPECT_EQ(a, MirrorReference(src.data(), 15, std::vector<uint8_t>(a.size()), 15, 5, 3,
                               MIRROR_COLUMN_ORDER));
}

// Every axis over a range of widths and odd steps: identical bytes at every
// level, the reference's bytes, and untouched padding between rows. The
// source ends on a guard page.
TEST(Mirror, EveryAxisEveryLevelSameBytes) {
  for (int axis : {MIRROR_ROW_ORDER, MIRROR_COLUMN_ORDER, MIRROR_BOTH}) {
    for (int w : {2, 3, 4, 5, 6, 7, 8, 9, 21, 22, 23, 64, 85}) {
      for (int h : {2, 3, 7}) {
        // Different odd paddings for source and destination, so a level that mixes up the steps or
        // writes into the padding fails.
        const int srcStep = w * 3 + 5;
        const int dstStep = w * 3 + 7;
        // The buffer ends at the last pixel of the last row, with no trailing padding, so any read
        // past it hits the guard page; for example w = 2, h = 3 gives 2·11 + 6 = 28 bytes.
        const size_t srcBytes = static_cast<size_t>((h - 1) * srcStep + w * 3);
        vtest::GuardedBuffer src(srcBytes);
        const auto pattern = RandomBytes(srcBytes, w * 31 + h);
        std::memcpy(src.data(), pattern.data(), srcBytes);
        // The reference copies pixels over this 0xEE fill, so padding bytes that stay 0xEE in the
        // result are part of what is expected.
        const std::vector<uint8_t> blank(static_cast<size_t>(h * dstStep), 0xEE);
        const auto want = MirrorReference(src.data(), srcStep, blank, dstStep, w, h, axis);
        for (const auto& l : RunnableLevels()) {
          std::vector<uint8_t> dst = blank;
          ASSERT_EQ(l.mirror(src.data(), srcStep, dst.data(), dstStep, {w, h}, axis), RESAMPLE_OK);
          ASSERT_EQ(dst, want) << "level " << l.level << " axis " << axis << " " << w << "x" << h;
        }
      }
    }
  }
}

TEST(Mirror, VideoFrameRowOrder) {
  // The step is exactly 1024 pixels × 3 bytes, so rows have no padding and the whole frame ends at
  // the guard page.
  constexpr int kSide = 1024, kStep = 3072;
  vtest::GuardedBuffer src(static_cast<size_t>(kSide) * kStep);
  const auto pattern = RandomBytes(src.size(), 77);
  std::memcpy(src.data(), pattern.data(), src.size());
  std::vector<uint8_t> dst(src.size());
  for (const auto& l : RunnableLevels()) {
    std::fill(dst.begin(), dst.end(), 0);
    ASSERT_EQ(l.mirror(src.data(), kStep, dst.data(), kStep, {kSide, kSide}, MIRROR_ROW_ORDER),
              RESAMPLE_OK);
    // Row y of the output must equal source row 1023 − y byte for byte.
    for (int y = 0; y < kSide; ++y) {
      ASSERT_EQ(std::memcmp(&dst[y * kStep], src.data() + (kSide - 1 - y) * kStep, kStep), 0)
          << "level " << l.level << " row " << y;
    }
  }
}

}  // namespace
