#include <gtest/gtest.h>

#include "foundation/io/fixed_text.h"

namespace {

// A name kept in a string reads back exactly as the fixed buffer keeps it:
// cut to N - 1 units, ended at a NUL, and a shorter name leaves nothing of
// a longer one before it.
TEST(FixedText, AStringHeldNameReadsAsTheFixedBufferKeepsIt) {
  const ZString longer(9, u'w');
  const ZString withNul = ZString(u"ab") + u'\0' + u"cd";
  const struct {
    const char* what;
    ZString first, second;
  } cases[] = {
      {"empty", u"", u""},
      {"short", u"guard", u"guard"},
      {"room for all but the end", ZString(7, u'x'), ZString(7, u'x')},
      {"one unit too many", ZString(8, u'y'), ZString(8, u'y')},
      {"far too long", longer, longer},
      {"a NUL inside", withNul, withNul},
      {"a shorter name after a longer", longer, u"ab"},
      {"empty after a name", u"guard", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZFixedText<8> fixed;
    ZBoundedText<8> bounded;
    fixed = c.first;
    bounded = c.first;
    fixed = c.second;
    bounded = c.second;
    EXPECT_EQ(bounded.view(), fixed.view());
    EXPECT_EQ(bounded.empty(), fixed.empty());
    EXPECT_TRUE(bounded == fixed.view());
  }
  ZBoundedText<8> cleared;
  cleared = u"name";
  cleared.clear();
  EXPECT_TRUE(cleared.empty());
  cleared = static_cast<const char16_t*>(nullptr);
  EXPECT_EQ(cleared.view(), ZStringView());
}

}  // namespace
