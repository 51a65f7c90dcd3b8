/*
 * Checks how ZTabTable splits text into rows and fields: the first line is skipped as a header,
 * tabs separate fields, CR LF or LF end lines, and a final line end adds one empty row.
 */
#include "player/tab_table.h"

#include <gtest/gtest.h>

#include "core/engine.h"
#include "io/message_log.h"
#include "support/test_support.h"

using vtest::W;

namespace {

using Rows = std::vector<std::vector<ZString>>;

TEST(TabTable, RowsAndFields) {
  struct Case {
    const char* name;
    const char16_t* text;
    Rows rows;
  } cases[] = {
      {"two tabs give three fields", u"head\r\na\tb\tc", {{u"a", u"b", u"c"}}},
      {"a final CR LF adds one empty row", u"head\r\na.vxp\t30\r\n", {{u"a.vxp", u"30"}, {u""}}},
      {"without a final line end no extra row", u"head\r\na.vxp\t30\r\nb.vxp\t5", {{u"a.vxp", u"30"}, {u"b.vxp", u"5"}}},
      {"LF-only lines keep their first character", u"head\na.vxp\t30\nb.vxp\t5", {{u"a.vxp", u"30"}, {u"b.vxp", u"5"}}},
      {"mixed line ends", u"head\nx\r\ny\nz", {{u"x"}, {u"y"}, {u"z"}}},
      {"empty fields", u"head\r\n\t\r\nq", {{u"", u""}, {u"q"}}},
      {"only a header", u"head", {}},
      {"empty file", u"", {}},
  };
  // A fresh table per case keeps one text's rows out of the next.
  for (const Case& c : cases) {
    ZTabTable table;
    table.LoadText(c.text);
    EXPECT_EQ(table.Rows(), c.rows) << c.name;
    // RowCount must match the rows, zero for a header-only or empty text.
    EXPECT_EQ(table.RowCount(), static_cast<int32_t>(c.rows.size())) << c.name;
  }
}

TEST(TabTable, LoadsAFileAndReportsAMissingOne) {
  vtest::TempDir tmp;
  vtest::MessageLog log;
  ZEngine engine;
  tmp.Write("list.vxl", "File\tSeconds\r\nc:\\a.vxp\t30\r\n");
  ZTabTable table;
  // Load gives false for this file and true for the missing one below.
  EXPECT_FALSE(table.Load(W((tmp.Path() / "list.vxl").string()), &engine));
  EXPECT_EQ(table.Rows(), (Rows{{u"c:\\a.vxp", u"30"}, {u""}}));
  EXPECT_TRUE(table.Load(W((tmp.Path() / "none.vxl").string()), &engine));
  EXPECT_FALSE(log.messages.empty());  // the loader said why
}

}  // namespace
