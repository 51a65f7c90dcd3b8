// The test command hands every test the whole environment list, not just its
// first entry: the sanitizer options, the null sound device, no shader cache,
// no instance lock and no desktop input all matter to what the tests see.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(TestEnvironment, EveryEntryReachesTheTest) {
  const struct {
    const char* name;
    const char* value;
  } cases[] = {
      {"ASAN_OPTIONS", nullptr},
      {"ALSOFT_DRIVERS", "null"},
      {"MESA_SHADER_CACHE_DISABLE", "true"},
      {"VELMORA_LOCK", "off"},
      {"VELMORA_DESKTOP_INPUT", "off"},
  };
  if (!std::getenv("LSAN_OPTIONS")) GTEST_SKIP() << "not run through the test command";
  for (const auto& c : cases) {
    const char* v = std::getenv(c.name);
    ASSERT_NE(v, nullptr) << c.name;
    if (c.value) {
      EXPECT_EQ(std::string(v), c.value) << c.name;
    }
  }
}
