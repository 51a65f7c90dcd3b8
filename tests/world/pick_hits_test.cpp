#include <gtest/gtest.h>

#include <vector>

#include "core/world_pick.h"

TEST(PickHits, NearestMinimumDepthWinsAndFirstWinsTies) {
  const struct {
    const char* name;
    std::vector<uint32_t> buffer;
    int32_t hits;
    bool found;
    uint32_t expected;
  } cases[] = {
      {"nearer second", {1, 900, 950, 7, 1, 300, 400, 8}, 2, true, 8},
      {"nearer first", {1, 100, 950, 7, 1, 300, 400, 8}, 2, true, 7},
      {"tie", {1, 300, 950, 7, 1, 300, 400, 8, 1, 300, 300, 9}, 3, true, 7},
      {"overflow", {1, 100, 950, 7}, -1, false, 0},
      {"no hits", {1, 100, 950, 7}, 0, false, 0},
      // A record of two names gives the top of its stack.
      {"two names", {2, 50, 60, 3, 4, 1, 80, 90, 5}, 2, true, 4},
      // A record without names names nothing; the next one counts.
      {"nameless", {0, 10, 20, 1, 80, 90, 5}, 2, true, 5},
      {"only nameless", {0, 10, 20}, 1, false, 0},
      // More hits claimed than the buffer holds: the whole records count.
      {"count beyond buffer", {1, 500, 600, 2, 1, 400}, 5, true, 2},
      {"names beyond buffer", {1, 500, 600, 2, 9, 1, 2}, 2, true, 2},
  };
  for (const auto& c : cases) {
    uint32_t name = 12345;
    EXPECT_EQ(FindNearestHit(c.buffer.data(), c.buffer.size(), c.hits, name), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(name, c.expected) << c.name;
    }
  }
}
