// Kernel tables and the nearest-neighbour kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "resample_test_util.h"
#include "support/test_support.h"

using namespace rstest;

namespace {

TEST(KernelTable, SharedMembersAndSignedSlots) {
  // SSSE3 and SSE4.1 share one routine per slot in slots 0 to 7.
  EXPECT_EQ(gResizeKernelTable_L3[0].nearest, &ResizeNearestU8Ch3_L4);
  EXPECT_EQ(gResizeKernelTable_L4[0].nearest, &ResizeNearestU8Ch3_L4);
  EXPECT_EQ(gResizeKernelTable_L3[5].nearest, &ResizeNearestU16Ch1_L4);
  EXPECT_EQ(gResizeKernelTable_L3[7].nearest, &ResizeNearestU16Ch1_L4);
  EXPECT_EQ(gResizeKernelTable_L3[6].nearest, &ResizeNearestF32Ch1_L4);
  EXPECT_EQ(gResizeKernelTable_L4[1].nearest, &ResizeNearestU16Ch3_L3);
  EXPECT_EQ(gResizeKernelTable_L4[3].nearest, &ResizeNearestU16Ch3_L3);
  EXPECT_EQ(gResizeKernelTable_L4[2].nearest, &ResizeNearestF32Ch3_L3);
  EXPECT_EQ(gResizeKernelTable_L4[4].nearest, &ResizeNearestU8Ch1_L3);
  EXPECT_EQ(gResizeKernelTable_L3[4].nearest, &ResizeNearestU8Ch1_L3);
  // Four channels: a routine of each level's own.
  EXPECT_EQ(gResizeKernelTable_L3[8].nearest, &ResizeNearestU8Ch4_L3);
  EXPECT_EQ(gResizeKernelTable_L4[8].nearest, &ResizeNearestU8Ch4_L4);
  EXPECT_EQ(gResizeKernelTable_L4[10].nearest, &ResizeNearestF32Ch4_L4);
  EXPECT_EQ(gResizeKernelTable_L0[0].nearest, &ResizeNearestU8Ch3_L0);
  EXPECT_EQ(gResizeKernelTable_L1[6].nearest, &ResizeNearestF32Ch1_L1);
  EXPECT_EQ(gResizeKernelTable_L2[9].nearest, &ResizeNearestU16Ch4_L2);
  for (const auto& l : Levels()) {
    // 16-bit signed slots hold the 16-bit unsigned copy of the same layout.
    EXPECT_EQ(l.table[3].nearest, l.table[1].nearest);
    EXPECT_EQ(l.table[7].nearest, l.table[5].nearest);
    EXPECT_EQ(l.table[11].nearest, l.table[9].nearest);
    for (int s = 0; s < 12; ++s) EXPECT_NE(l.table[s].nearest, nullptr) << l.level << " " << s;
    // Members of different element types and layouts are different routines.
    EXPECT_NE(l.table[0].nearest, l.table[4].nearest);
    EXPECT_NE(l.table[0].nearest, l.table[8].nearest);
  }
}

struct NearestCase {
  int slot;      // in the kernel table
  int elemSize;  // bytes
  int copied;    // elements per pixel that are copied
  int stride;    // source elements per pixel
  int dstPixel;  // destination elements per pixel
};

// Runs one kernel over hand-made maps and checks every destination element:
// copied ones equal the source, the rest keep their canary.
void CheckNearest(const LevelRoutines& l, const NearestCase& c) {
  constexpr int kSrcW = 13, kSrcH = 9, kDstW = 11, kDstH = 7;
  const int es = c.elemSize;
  const int srcStepElems = kSrcW * c.stride + 2;
  // The last pixel's last copied element is the source's last byte.
  const size_t srcBytes =
      static_cast<size_t>(((kSrcH - 1) * srcStepElems + (kSrcW - 1) * c.stride + c.copied) * es);
  vtest::GuardedBuffer src(srcBytes);
  auto pattern = RandomBytes(srcBytes, c.slot * 7 + l.level);
  std::memcpy(src.data(), pattern.data(), srcBytes);
  // Rows and columns in a scrambled order that reaches both far edges.
  const int32_t rows[kDstH] = {8, 0, 3, 3, 7, 1, 8};
  const int32_t cols[kDstW] = {12, 0, 5, 5, 11, 2, 12, 7, 0, 9, 1};
  std::vector<int32_t> rowOffsets(kDstH), colOffsets(kDstW);
  for (int i = 0; i < kDstH; ++i) rowOffsets[i] = rows[i] * srcStepElems;
  const bool oneChannel = c.copied == 1;
  for (int j = 0; j < kDstW; ++j) colOffsets[j] = oneChannel ? cols[j] : cols[j] * c.stride;
  const int dstStepElems = kDstW * c.dstPixel + 3;
  std::vector<uint8_t> dst(static_cast<size_t>(kDstH * dstStepElems * es), 0x5A);
  l.table[c.slot].nearest(src.data(), dst.data(), dstStepElems, kDstW, kDstH, rowOffsets.data(),
                          colOffsets.data(), c.stride);
  for (int i = 0; i < kDstH; ++i) {
    for (int e = 0; e < dstStepElems; ++e) {
      const uint8_t* got = &dst[static_cast<size_t>((i * dstStepElems + e) * es)];
      const int j = e / c.dstPixel;
      const int ch = e % c.dstPixel;
      if (j < kDstW && ch < c.copied) {
        const uint8_t* want =
            src.data() + static_cast<size_t>((rows[i] * srcStepElems + cols[j] * c.stride + ch) * es);
        ASSERT_EQ(std::memcmp(got, want, es), 0)
            << "level " << l.level << " slot " << c.slot << " row " << i << " col " << j;
      } else {
        for (int b = 0; b < es; ++b) {
          ASSERT_EQ(got[b], 0x5A) << "level " << l.level << " slot " << c.slot << " row " << i
                                  << " element " << e;
        }
      }
    }
  }
}

TEST(NearestKernels, CopyAlongHandMadeMaps) {
  const NearestCase cases[] = {
      {0, 1, 3, 3, 3}, {0, 1, 3, 4, 4}, {1, 2, 3, 3, 3}, {1, 2, 3, 4, 4}, {2, 4, 3, 3, 3},
      {2, 4, 3, 4, 4}, {3, 2, 3, 4, 4}, {4, 1, 1, 1, 1}, {5, 2, 1, 1, 1}, {6, 4, 1, 1, 1},
      {7, 2, 1, 1, 1}, {8, 1, 4, 4, 4}, {9, 2, 4, 4, 4}, {10, 4, 4, 4, 4}, {11, 2, 4, 4, 4},
      {4, 1, 1, 3, 1},  // one channel of interleaved data: bare column indices
  };
  for (const auto& l : RunnableLevels()) {
    for (const NearestCase& c : cases) {
      if (c.copied == 1 && c.stride != 1) {
        // One-channel kernels take bare indices whatever the source holds.
        NearestCase bare = c;
        bare.stride = 1;
        CheckNearest(l, bare);
      } else {
        CheckNearest(l, c);
      }
    }
  }
}

TEST(NearestKernels, FloatsMoveBitForBit) {
  const uint32_t bits[] = {0x7FC12345u, 0xFFA00001u, 0x7F800001u, 0x80000000u, 0x00000001u,
                           0xFF800000u};
  const int n = 6;
  vtest::GuardedBuffer src(sizeof bits);
  std::memcpy(src.data(), bits, sizeof bits);
  std::vector<int32_t> rowOffsets = {0};
  std::vector<int32_t> colOffsets = {5, 4, 3, 2, 1, 0};
  for (const auto& l : RunnableLevels()) {
    uint32_t out1[6] = {};
    l.table[6].nearest(src.data(), out1, n, n, 1, rowOffsets.data(), colOffsets.data(), 0);
    for (int j = 0; j < n; ++j) EXPECT_EQ(out1[j], bits[5 - j]) << "level " << l.level;
    // Three channels: pixels 0 and 1 (elements 0..2 and 3..5).
    uint32_t out3[6] = {};
    std::vector<int32_t> cols3 = {3, 0};
    l.table[2].nearest(src.data(), out3, 6, 2, 1, rowOffsets.data(), cols3.data(), 3);
    EXPECT_EQ(std::memcmp(out3, bits + 3, 12), 0);
    EXPECT_EQ(std::memcmp(out3 + 3, bits, 12), 0);
  }
}

TEST(NearestKernels, EmptySizesWriteNothing) {
  uint8_t src[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  int32_t offsets[2] = {0, 3};
  for (const auto& l : RunnableLevels()) {
    for (int s : {0, 4, 8}) {
      uint8_t dst[16];
      std::memset(dst, 0x33, sizeof dst);
      l.table[s].nearest(src, dst, 8, 0, 2, offsets, offsets, 3);
      l.table[s].nearest(src, dst, 8, 2, 0, offsets, offsets, 3);
      for (uint8_t b : dst) EXPECT_EQ(b, 0x33);
    }
  }
}

// Three 8-bit channels at stride 3 move whole 4-byte words but write nothing
// past a destination row and read nothing past the source image: both images
// end on a guard page, and the maps reach the source's last pixel from an
// enlargement (several columns on it), a reduction and a scrambled order.
TEST(NearestKernels, PackedPixelsStayInsideBothImages) {
  constexpr int kSrcW = 9, kSrcH = 4;
  const std::vector<std::vector<int32_t>> maps = {
      {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 8},
      {0, 3, 6, 8},
      {8, 0, 5, 8, 2, 8, 1},
      {8},
      {4, 8, 8, 3},
  };
  const std::vector<int32_t> rows = {0, 3, 1, 3};
  vtest::GuardedBuffer src(kSrcW * kSrcH * 3);
  const auto pattern = RandomBytes(src.size(), 5);
  std::memcpy(src.data(), pattern.data(), src.size());
  std::vector<int32_t> rowOffsets;
  for (int32_t r : rows) rowOffsets.push_back(r * kSrcW * 3);
  for (const auto& l : RunnableLevels()) {
    for (const auto& cols : maps) {
      const int w = int(cols.size()), h = int(rows.size());
      std::vector<int32_t> colOffsets;
      for (int32_t c : cols) colOffsets.push_back(3 * c);
      // Rows packed without padding: the last pixel's last byte is the last.
      vtest::GuardedBuffer dst(size_t(w) * h * 3);
      std::memset(dst.data(), 0x5A, dst.size());
      l.table[0].nearest(src.data(), dst.data(), w * 3, w, h, rowOffsets.data(),
                         colOffsets.data(), 3);
      for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
          ASSERT_EQ(std::memcmp(dst.data() + (i * w + j) * 3,
                                src.data() + (rows[i] * kSrcW + cols[j]) * 3, 3),
                    0)
              << "level " << l.level << " row " << i << " column " << j;
      // One byte between rows keeps its value.
      std::vector<uint8_t> padded(size_t(w * 3 + 1) * h, 0x5A);
      l.table[0].nearest(src.data(), padded.data(), w * 3 + 1, w, h, rowOffsets.data(),
                         colOffsets.data(), 3);
      for (int i = 0; i < h; ++i) {
        EXPECT_EQ(std::memcmp(padded.data() + i * (w * 3 + 1), dst.data() + i * w * 3, w * 3), 0);
        EXPECT_EQ(padded[size_t(i) * (w * 3 + 1) + w * 3], 0x5A) << "level " << l.level;
      }
    }
  }
}

}  // namespace
