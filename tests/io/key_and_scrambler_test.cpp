#include <gtest/gtest.h>

#include "foundation/io/file_loader.h"
#include "foundation/io/key_validator.h"
#include "foundation/io/script_parser.h"
#include "foundation/io/text_scrambler.h"
#include "message_log.h"
#include "support/test_support.h"

TEST(KeyValidator, LettersBecomeScanCodesInEitherCase) {
  vtest::RecordingFunnel log;
  ZKeyValidator keys(&log);
  struct Case {
    ZString text;
    int result;
    int32_t code;
    ZString upper;
  } cases[] = {
      {u"q", 0, 0x10, u"Q"},   {u"Q", 0, 0x10, u"Q"},      {u"W", 0, 0x11, u"W"}, {u"a", 0, 0x1E, u"A"},
      {u"z", 0, 0x2C, u"Z"},   {u"mouse", 0, 0x32, u"MOUSE"}, {u"1", 9, -1, u"1"}, {u"", 9, -1, u""},
      {u"\u00e9", 9, -1, u"\u00c9"}, {u" a", 9, -1, u" A"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(plat::Utf16ToUtf8(c.text));
    int32_t code = -1;
    EXPECT_EQ(keys.ConvertKey(c.text, code), c.result);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(c.text, c.upper);
  }
  // Without the check nothing is shown, and a key may be taken again.
  ZString again = u"q";
  int32_t code = 0;
  EXPECT_EQ(keys.ConvertKey(again, code), 0);
  EXPECT_TRUE(keys.IsKeyUsed(0x10));
  EXPECT_FALSE(keys.IsKeyUsed(0x12));
  EXPECT_TRUE(log.messages.empty());
  // The letter table is the keyboard's, row by row.
  const char16_t* rows = u"QWERTYUIOP";
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ZKeyValidator::LetterScanCode(rows[i]), 0x10 + i);
  const char16_t* home = u"ASDFGHJKL";
  for (int i = 0; i < 9; ++i) EXPECT_EQ(ZKeyValidator::LetterScanCode(home[i]), 0x1E + i);
  const char16_t* bottom = u"ZXCVBNM";
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ZKeyValidator::LetterScanCode(bottom[i]), 0x2C + i);
}

TEST(KeyValidator, CheckModeRefusesLongTextsOtherCharactersAndUsedKeys) {
  vtest::RecordingFunnel log;
  ZKeyValidator keys(&log);
  ZString k = u"k";
  int32_t code = -1;
  EXPECT_EQ(keys.ConvertKey(k, code, true), 0);
  EXPECT_EQ(code, 0x25);
  EXPECT_TRUE(log.messages.empty());

  struct Case {
    ZString text;
    std::u16string message;
  } cases[] = {
      {u"kx", u"Key value \"KX\" is not valid.\nA key is a single letter A to Z."},
      {u"5", u"Key value \"5\" is not valid.\nA key is a single letter A to Z."},
      {u"K", u"Key value \"K\" is already in use."},
  };
  for (Case& c : cases) {
    log.messages.clear();
    code = -1;
    EXPECT_EQ(keys.ConvertKey(c.text, code, true), 9);
    EXPECT_EQ(code, -1);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.LastCaption(), u"Bad Script Value");
    EXPECT_EQ(log.LastText(), c.message);
  }
  keys.ClearUsedKeys();
  k = u"k";
  EXPECT_EQ(keys.ConvertKey(k, code, true), 0);
}

TEST(TextScrambler, RoundTripsWithAndWithoutTheMarker) {
  ZTextScrambler scrambler;
  const ZString plain = u"setvalue 1\r\nname:\"\u00e9t\u00e9\"\r\n";
  int32_t length = 0;
  const ZChar* scrambled = scrambler.Scramble(plain, length);
  ASSERT_EQ(length, static_cast<int32_t>(plain.size()) + 13);
  EXPECT_EQ(scrambled[length], 0);
  EXPECT_TRUE(scrambler.IsScrambled(scrambled));
  EXPECT_EQ(ZStringView(scrambled, 13), scrambler.ScrambledMarker());
  EXPECT_NE(ZStringView(scrambled + 13, plain.size()), plain);

  ZString copy(scrambled, static_cast<size_t>(length));
  EXPECT_EQ(ZString(scrambler.Unscramble(copy.data(), false)), u"//RIDI3V100\r\n" + plain);
  // The readers skip the marker as a comment line.
  ZScriptParser parser(nullptr);
  ZString line;
  parser.ReadLine(copy.c_str(), line);
  EXPECT_EQ(line, u"setvalue 1\r");

  copy.assign(scrambled, static_cast<size_t>(length));
  EXPECT_EQ(ZString(scrambler.Unscramble(copy.data(), true)), plain);

  // Only count units are unscrambled; a count below the marker's length
  // leaves the text alone.
  copy.assign(scrambled, static_cast<size_t>(length));
  scrambler.Unscramble(copy.data(), false, 20);
  EXPECT_EQ(copy.substr(0, 20), (u"//RIDI3V100\r\n" + plain).substr(0, 20));
  EXPECT_EQ(copy.substr(20), ZString(scrambled + 20));
  copy.assign(scrambled, static_cast<size_t>(length));
  EXPECT_EQ(ZString(scrambler.Unscramble(copy.data(), false, 12)), ZString(scrambled));

  // Scrambling a marked text adds no second marker.
  const ZString marked = u"//RIDI3V100\r\nx";
  scrambler.Scramble(marked, length);
  EXPECT_EQ(length, 14);
}

TEST(TextScrambler, PlainTextPassesThroughAndUnitsWrap) {
  ZTextScrambler scrambler;
  ZString plain = u"loading \"a.png\"\r\nendscript\r\n";
  const ZString before = plain;
  EXPECT_FALSE(scrambler.IsScrambled(plain.c_str()));
  EXPECT_EQ(scrambler.Unscramble(plain.data(), true), plain.data());
  EXPECT_EQ(plain, before);
  ZString empty;
  EXPECT_EQ(ZString(scrambler.Unscramble(empty.data(), false)), u"");
  EXPECT_EQ(scrambler.Unscramble(nullptr, false), nullptr);

  const ZString high = {0xFFFF, 0xFFE0, u'x'};
  int32_t length = 0;
  const ZChar* s = scrambler.Scramble(high, length);
  // Key units are printable (0x20 and up), so both high units pass 65535.
  for (int i = 13; i < 15; ++i) EXPECT_LT(s[i], 0x100) << i;
  ZString copy(s, static_cast<size_t>(length));
  EXPECT_EQ(ZString(scrambler.Unscramble(copy.data(), true)), high);
}

TEST(TextScrambler, AUnitThatScramblesToZeroRoundTripsThroughAFile) {
  // A unit plus its key unit can wrap to zero. Scrambling zeros gives the
  // shift at each position: the unit that cancels it scrambles to zero.
  ZTextScrambler scrambler;
  int32_t length = 0;
  const ZChar* shifts = scrambler.Scramble(ZString(40, u'\0'), length);
  ZString plain = u"name:\"ab";
  const size_t at = 13 + plain.size();  // where the next unit lands, after the marker
  const ZChar vanishing = static_cast<ZChar>(0x10000 - shifts[at]);
  plain += vanishing;
  plain += u"cd\"\r\nendscript\r\n";
  ASSERT_EQ(plain.find(vanishing), at - 13);
  const ZChar* scrambled = scrambler.Scramble(plain, length);
  ASSERT_EQ(scrambled[at], 0);

  // Written as a project ships it (UTF-16LE with its mark), read back by
  // the loader, unscrambled by the length it read.
  vtest::TempDir dir;
  const ZString path = plat::Utf8ToUtf16((dir.Path() / "a.zms").string());
  ZFileLoader loader(nullptr);
  ASSERT_TRUE(loader.WriteWholeFile(path, scrambled, static_cast<size_t>(length) * 2, false, true));
  ZChar* text = nullptr;
  ASSERT_EQ(loader.ReadTextFile(path, &text, false), 0);
  ASSERT_EQ(loader.TextLength(), static_cast<size_t>(length));
  EXPECT_EQ(ZString(scrambler.Unscramble(loader, false), loader.TextLength()), u"//RIDI3V100\r\n" + plain);
  ASSERT_EQ(loader.ReadTextFile(path, &text, false), 0);
  EXPECT_EQ(ZString(scrambler.Unscramble(loader, true)), plain);
}
