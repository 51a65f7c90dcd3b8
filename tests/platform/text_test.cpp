#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/text.h"
#include "support/test_support.h"

using namespace plat;

TEST(Text, Utf8RoundTripAndInvalidInput) {
  EXPECT_EQ(Utf8ToUtf16("Grüße €"), u"Grüße €");
  EXPECT_EQ(Utf16ToUtf8(u"Grüße €\U0001F600"), "Grüße €\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
  struct Case { std::string in; std::u16string out; };
  const Case cases[] = {
      {"a\xFF" "b", u"a\uFFFDb"},          // invalid lead byte
      {"a\xC3", u"a\uFFFD"},                // truncated sequence at the end
      {"\xC3(", u"\uFFFD("},                // broken continuation keeps the next byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},        // overlong form
      {"\xED\xA0\x80", u"\uFFFD"},          // encoded surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << c.in;
    // A text file with the UTF-8 mark is decoded the same way.
    ZString file;
    EXPECT_EQ(DecodeText("\xEF\xBB\xBF" + c.in, file).encoding, TextEncoding::kUtf8);
    EXPECT_EQ(file, c.out) << c.in;
  }
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, 0xD800)), "\xEF\xBF\xBD");  // lone surrogate
}

// The one rule every text file is read by, over bytes in memory as the
// registry stores are read (the file loader's tests read files by it).
TEST(Text, DecodeTextTellsEachEncodingAndWhatItCannotRead) {
  using Outcome = DecodedText::Outcome;
  const struct {
    const char* what;
    std::string bytes;
    Outcome outcome;
    TextEncoding encoding;
    std::u16string text;
  } cases[] = {
      {"nothing", "", Outcome::kText, TextEncoding::kEightBit, u""},
      {"latin-1", "W\xE4rme", Outcome::kText, TextEncoding::kEightBit, u"W\u00E4rme"},
      {"utf-8 without a mark", "W\xC3\xA4rme", Outcome::kText, TextEncoding::kEightBit, u"W\u00E4rme"},
      {"utf-16le", std::string("\xFF\xFE" "a\0\xE4\0", 6), Outcome::kText, TextEncoding::kUtf16Le, u"a\u00E4"},
      {"utf-16be", std::string("\xFE\xFF" "\0a\0\xE4", 6), Outcome::kText, TextEncoding::kUtf16Be, u"a\u00E4"},
      {"trailing zero bytes", std::string("ab\0\0", 4), Outcome::kText, TextEncoding::kEightBit, u"ab"},
      // A C string's end and the line end a tool wrote after it.
      {"a zero byte, then a line end", std::string("endscript\0\r\n", 12), Outcome::kText,
       TextEncoding::kEightBit, u"endscript"},
      {"a zero byte, then zeros, line ends and blanks", std::string("ab\0 \t\n\0\r\0", 9), Outcome::kText,
       TextEncoding::kEightBit, u"ab"},
      {"utf-8 ending in a zero byte and a line end", std::string("W\xC3\xA4rme\0\n", 8), Outcome::kText,
       TextEncoding::kEightBit, u"W\u00E4rme"},
      {"latin-1 ending in a zero byte and a line end", std::string("W\xE4rme\0\r\n", 8), Outcome::kText,
       TextEncoding::kEightBit, u"W\u00E4rme"},
      {"a zero byte, a line end, then text", std::string("ab\0\r\nc", 6), Outcome::kZeroInside,
       TextEncoding::kEightBit, u""},
      {"a zero byte, then a byte no text ends with", std::string("ab\0\x0B", 4), Outcome::kZeroInside,
       TextEncoding::kEightBit, u""},
      {"utf-16le mark alone", "\xFF\xFE", Outcome::kOnlyMark, TextEncoding::kUtf16Le, u""},
      {"utf-16be mark alone", "\xFE\xFF", Outcome::kOnlyMark, TextEncoding::kUtf16Be, u""},
      {"utf-8 mark alone", "\xEF\xBB\xBF", Outcome::kOnlyMark, TextEncoding::kUtf8, u""},
      {"utf-16le without a mark", std::string("a\0b\0", 4), Outcome::kZeroInside, TextEncoding::kEightBit, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZString text = u"old";
    const DecodedText d = DecodeText(c.bytes, text);
    EXPECT_EQ(d.outcome, c.outcome);
    EXPECT_EQ(d.encoding, c.encoding);
    EXPECT_EQ(text, c.text);
  }
}

TEST(Text, LowerCasingCoversAsciiAndLatin1Only) {
  EXPECT_EQ(ToLower(u"ÀÉÎÕÜ ÆØÞ ×ABC ŸĀ"), u"àéîõü æøþ ×abc ŸĀ");
  EXPECT_TRUE(EqualsNoCase(u"Intro.TXT", u"intro.txt"));
  EXPECT_FALSE(EqualsNoCase(u"intro.txt", u"intro.tx"));
  EXPECT_LT(CompareNoCase(u"aZb", u"a_b"), 0);  // upper-cased units: 'Z' < '_'
  EXPECT_GT(CompareNoCase(u"B", u"a1"), 0);
  EXPECT_EQ(CompareNoCase(u"abc", u"abc"), 0);
}

TEST(Text, FormatterReproducesSystemMessages) {
  const ZString msg = Format(u"File \"%s\"\nCommand \"%s\" is missing a value.\nPlease check the script documentation.",
                             ZString(u"C:\\Weltenbühne\\scripts\\world.txt"), ZString(u"créer"));
  EXPECT_EQ(Utf16ToUtf8(msg),
            "File \"C:\\Weltenbühne\\scripts\\world.txt\"\nCommand \"créer\" is missing a value.\n"
            "Please check the script documentation.");
  struct Case { ZString fmt; ZString expect; ZString got; };
  const Case cases[] = {
      {u"%d%%", u"-42%", Format(u"%d%%", -42)},
      {u"%u", u"4000000000", Format(u"%u", 4000000000u)},
      {u"%f", u"1.500000", Format(u"%f", 1.5)},
      {u"%.2f", u"36.36", Format(u"%.2f", 36.3636)},
      {u"%3d", u"  7", Format(u"%3d", 7)},
      {u"Time Left: %2d sec", u"Time Left:  0 sec", Format(u"Time Left: %2d sec", 0)},
      {u"%s|%5s|%-3s|", u"x|   ab|c  |", Format(u"%s|%5s|%-3s|", ZString(u"x"), ZString(u"ab"), ZString(u"c"))},
      {u"%x %c", u"ff Z", Format(u"%x %c", 255, char16_t(u'Z'))},
      {u"%d and %d", u"1 and ", Format(u"%d and %d", 1)},  // a missing argument prints nothing
      {u"100%", u"100%", Format(u"100%")},
      {u"%q", u"%q", Format(u"%q", 1)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expect) << Utf16ToUtf8(c.fmt);
}

// Puts a decimal-comma locale in force: one of our own, only its numbers
// defined, built for the test (localedef and the C library's charmaps; the
// set-up script installs them).
bool UseDecimalCommaLocale(const vtest::TempDir& tmp) {
  tmp.Write("comma.src",
            "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3;3\nEND LC_NUMERIC\n");
  const std::string dir = (tmp.Path() / "locales").string();
  tmp.MakeDir("locales/xx_XX.ascii");
  // Categories it leaves out draw warnings (status 1); the numbers are built.
  vtest::RunCommand("localedef -c -i '" + (tmp.Path() / "comma.src").string() + "' -f ANSI_X3.4-1968 '" + dir +
                    "/xx_XX.ascii'");
  setenv("LOCPATH", dir.c_str(), 1);
  const bool ok = setlocale(LC_NUMERIC, "xx_XX.ascii") != nullptr;
  unsetenv("LOCPATH");
  return ok;
}

TEST(Text, FormatAndParseIgnoreTheProcessLocale) {
  const char* old = setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  vtest::TempDir tmp;
  ASSERT_TRUE(UseDecimalCommaLocale(tmp)) << "no decimal-comma locale: run tools/setup.sh";
  ASSERT_STREQ(localeconv()->decimal_point, ",");  // the locale is really in force
  EXPECT_EQ(Format(u"%.1f", 2.5), u"2.5");
  EXPECT_EQ(Format(u"%.2f", 1234.5), u"1234.50");
  double v = 0;
  EXPECT_TRUE(ParseDouble("2.75", v));
  EXPECT_DOUBLE_EQ(v, 2.75);
  setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Text, FixedBuffersAreAlwaysTerminated) {
  char16_t buf[4];
  CopyToBuffer(buf, 4, u"abcdef");
  EXPECT_EQ(ZString(buf), u"abc");
  EXPECT_EQ(BoundedLength(buf, 4), 3u);
}
