/*
 * Checks the library links and gCpuLevel starts at level 0.
 */
#include <gtest/gtest.h>

#include "resample/core/resample.h"

TEST(ResampleSmoke, Links) { EXPECT_EQ(resample::gCpuLevel.load(), 0); }
