/*
 * Checks the vector helpers on sizes either side of kHugePageHintBytes: a resize fills every
 * element with the given value, an assign copies the source exactly, a reserve leaves the vector
 * empty with room enough, and a same-size refill keeps its storage. The page advice is checked
 * only for leaving blocks unchanged.
 */
#include "foundation/io/fresh_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

bool AllEqual(const std::vector<int32_t>& v, int32_t value) {
  return std::all_of(v.begin(), v.end(), [value](int32_t x) { return x == value; });
}

}  // namespace

TEST(FreshMemory, ArraysHoldTheirValuesAboveAndBelowTheHintSize) {
  // Counted in int32_t elements, so the cases cross the hint size both ways: {10, big} grows past
  // it, {big, 10} shrinks below it.
  const size_t big = kHugePageHintBytes / sizeof(int32_t) + 12345;
  struct Case {
    size_t before, after;
  } cases[] = {{0, big}, {0, 10}, {10, big}, {big, 10}, {big, big + 1}, {big + 1, big}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " -> " << c.after);
    std::vector<int32_t> v(c.before, 7);
    ResizeFresh(v, c.after, -1);
    ASSERT_EQ(v.size(), c.after);
    // The old 7s must not survive anywhere, not even in elements kept from before.
    EXPECT_TRUE(AllEqual(v, -1));

    std::vector<int32_t> source(c.after);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<int32_t>(i * 3);
    std::vector<int32_t> copy(c.before, 7);
    AssignFresh(copy, source.data(), source.size());
    EXPECT_EQ(copy, source);

    std::vector<int32_t> grown(c.before, 7);
    ReserveFresh(grown, c.after);
    EXPECT_TRUE(grown.empty());
    EXPECT_GE(grown.capacity(), c.after);
  }
}

TEST(FreshMemory, StorageBigEnoughAlreadyIsReused) {
  // Warm storage is cheaper than any fresh one: a refill of the same size
  // keeps it.
  const size_t big = kHugePageHintBytes / sizeof(int32_t) * 2;
  std::vector<int32_t> v;
  ResizeFresh(v, big, 1);
  const int32_t* before = v.data();
  ResizeFresh(v, big, 2);
  // An unchanged data pointer shows the storage was reused.
  EXPECT_EQ(v.data(), before);
  EXPECT_TRUE(AllEqual(v, 2));
}

TEST(FreshMemory, AdviceOnAnyBlockIsHarmless) {
  // Blocks too small, unaligned or null are left alone; a big one keeps its
  // contents.
  AdviseHugePages(nullptr, kHugePageHintBytes * 2);
  char small[64] = {1};
  AdviseHugePages(small + 1, sizeof small - 1);
  EXPECT_EQ(small[0], 1);
  std::vector<uint8_t> block(kHugePageHintBytes * 2 + 3, 9);
  // Starting 3 bytes in makes the block unaligned, yet every byte must still read 9.
  AdviseHugePages(block.data() + 3, block.size() - 3);
  EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 9; }));
}
