/*
 * Tests ZScriptParser: line reading that skips blank and comment lines and stops at an endscript
 * line, tokens, numbers, integers, booleans, quoted strings and qualifiers, the variable list, the
 * length cap on messages and the coordinate conversion. The fixture's parser reports through a
 * RecordingFunnel with a fixed file name and command. Expected failure texts are therefore rebuilt
 * by formatting the same templates with those two names and the offending token. The last test
 * reads one script from a CRLF file and from an LF file through the loader and expects the same
 * tokens from both.
 */
#include "foundation/io/script_parser.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "foundation/io/file_loader.h"
#include "message_log.h"
#include "support/test_support.h"

using vtest::W;

namespace {

// `log` is declared before `parser`, so it is built before, and destroyed after, the parser that
// holds its address.
class ScriptParserTest : public ::testing::Test {
 protected:
  ScriptParserTest() : parser(&log) {
    parser.SetFileName(u"c:\\level\\scripts\\world.txt");
    parser.SetCommand(u"setvalue");
  }
  // Fills a template's first two %s with the fixture's file and command and the third with the
  // token; templates without a variable leave the token at its default.
  ZString Message(const char16_t* format, ZStringView token = {}) const {
    return plat::Format(format, ZStringView(u"c:\\level\\scripts\\world.txt"), ZStringView(u"setvalue"), token);
  }

  vtest::RecordingFunnel log;
  ZScriptParser parser;
};

constexpr const char16_t* kNotNumber = u"File \"%s\"\nCommand \"%s\", variable \"%s\" is not a valid number.";
constexpr const char16_t* kNotInteger = u"File \"%s\"\nCommand \"%s\", variable \"%s\" is not a valid integer.";
constexpr const char16_t* kMissing =
    u"File \"%s\"\nCommand \"%s\" is missing a value.\nPlease check the script documentation.";
constexpr const char16_t* kNotString =
    u"File \"%s\"\nCommand \"%s\"\nA parameter is not in string format.\nPlease check the script documentation.";

}  // namespace

// Skipped: the empty line, the line of blanks and tab, and the line whose first word is a comment;
// a "//" after text is kept. "never" has no line end and lies after the endscript line, so it is
// never reached.
TEST_F(ScriptParserTest, ReadLineSkipsBlankAndCommentLinesAndStopsAtEndscript) {
  const std::u16string text =
      u"\r\n   \t\r\n  // a comment\r\nfirst value // not a comment\r\n\r\n  ENDSCRIPT\r\nlast\r\nENDSCRIPTS and more\r\n"
      u"never";
  ZString line;
  const ZChar* p = parser.ReadLine(text.c_str(), line);
  // Lines end at '\n', so the returned line keeps its '\r'.
  EXPECT_EQ(line, u"first value // not a comment\r");
  p = parser.ReadLine(p, line);
  EXPECT_EQ(line, u"  ENDSCRIPT\r");  // a blank before the word: an ordinary line
  p = parser.ReadLine(p, line);
  EXPECT_EQ(line, u"last\r");
  ASSERT_NE(p, nullptr);
  // A line starting with the word ends reading even when more letters follow ("ENDSCRIPTS"), and
  // the case of the word does not matter: null comes back and the line is set to "endscript\n".
  EXPECT_EQ(parser.ReadLine(p, line), nullptr);
  EXPECT_EQ(line, u"endscript\n");

  // A last line without a line end is never read.
  line = u"untouched";
  // "b" has no '\n', so the second read returns null and leaves the line as the first read set it.
  const std::u16string tail = u"a\r\nb";
  p = parser.ReadLine(tail.c_str(), line);
  EXPECT_EQ(line, u"a\r");
  EXPECT_EQ(parser.ReadLine(p, line), nullptr);
  EXPECT_EQ(line, u"a\r");
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(ScriptParserTest, TokensSkipLinesAndReportMissingValues) {
  const std::u16string text = u"  Word\tNext\r\n";
  ZString tok;
  // The third flag lowercases ("Word" becomes "word", while "Next" keeps its case when it is
  // false). The fourth flag turns on the report when no value is found.
  const ZChar* p = parser.ReadToken(text.c_str(), tok, true, true);
  EXPECT_EQ(tok, u"word");
  p = parser.ReadToken(p, tok, false, true);
  EXPECT_EQ(tok, u"Next");
  // The '\r' that ended "Next" is consumed, so the pointer rests on the '\n'.
  EXPECT_EQ(*p, u'\n');
  // Past the line end no token is left; with reporting off this is a silent null. "last" below has
  // no line end and gives null with the "missing a value" message.
  EXPECT_EQ(parser.ReadToken(p + 1, tok, true, false), nullptr);
  EXPECT_TRUE(log.messages.empty());
  EXPECT_EQ(parser.ReadToken(u"last", tok, true, true), nullptr);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.LastCaption(), u"Script Error");
  EXPECT_EQ(log.LastText(), Message(kMissing));

  const std::u16string two = u"one\r\ntwo\n";
  // SkipLine returns the unit after the next '\n': offsets 4 and 9 in "one\r\ntwo\n", and null
  // when there is none.
  EXPECT_EQ(parser.SkipLine(two.c_str()), two.c_str() + 4);
  EXPECT_EQ(parser.SkipLine(two.c_str() + 5), two.c_str() + 9);
  EXPECT_EQ(parser.SkipLine(u"no end"), nullptr);
}

TEST_F(ScriptParserTest, NumbersIntegersAndBooleans) {
  // Accepted: an optional leading '-', digits with at most one '.', and the empty token as 0.
  // Refused: '+', exponents, doubled or inner signs, a second '.', commas and letters.
  // 340282356779733661637539395458142568448 is 2^128 - 2^103, exactly halfway between the largest
  // float and 2^128, so it rounds to even, out of range, and is refused. One less still rounds
  // down to the largest float.
  struct NumberCase {
    std::u16string token;
    bool valid;
    float value;
  } numbers[] = {
      {u"-0.5", true, -0.5f}, {u".5", true, 0.5f}, {u"5.", true, 5.0f},   {u"42", true, 42.0f},
      {u"", true, 0.0f},      {u"+1", false, 0},   {u"1e3", false, 0},    {u"--1", false, 0},
      {u"1-2", false, 0},     {u"1.2.3", false, 0}, {u"1,5", false, 0},   {u"abc", false, 0},
      // Digits beyond the float range are refused as the exponent form is;
      // the largest that still round to a float are read.
      {u"1" + std::u16string(44, u'0'), false, 0},
      {u"-1" + std::u16string(44, u'0') + u".5", false, 0},
      {u"340282356779733661637539395458142568448", false, 0},
      {u"340282356779733661637539395458142568447", true, 3.40282346638528859811704183484516925440e38f},
      {u"0." + std::u16string(60, u'0') + u"1", true, 0.0f},
  };
  for (const NumberCase& c : numbers) {
    SCOPED_TRACE(plat::Utf16ToUtf8(c.token));
    log.messages.clear();
    // Each token is followed by '\r', so a good read returns the unit just past it (token length +
    // 1). A refused one returns null, leaves v at -99 and names the token in kNotNumber.
    const std::u16string text = c.token + u"\r";
    float v = -99;
    const ZChar* p = parser.ReadNumber(text.c_str(), v);
    if (c.valid) {
      ASSERT_EQ(p, text.c_str() + c.token.size() + 1);
      EXPECT_EQ(v, c.value);
      EXPECT_TRUE(log.messages.empty());
    } else {
      EXPECT_EQ(p, nullptr);
      EXPECT_EQ(v, -99);
      EXPECT_EQ(log.LastText(), Message(kNotNumber, c.token));
    }
  }

  int32_t i = -1;
  EXPECT_NE(parser.ReadInteger(u"123\r", i), nullptr);
  EXPECT_EQ(i, 123);
  // A token of blanks alone reads as 0.
  EXPECT_NE(parser.ReadInteger(u" \r", i), nullptr);  // an empty token is 0
  EXPECT_EQ(i, 0);
  // 2147483647 is the largest value taken; 2147483648 below is refused rather than saturated.
  EXPECT_NE(parser.ReadInteger(u"2147483647\r", i), nullptr);
  EXPECT_EQ(i, INT32_MAX);
  // Digits beyond 32 bits are no integer either.
  const std::u16string forty = u"1" + std::u16string(44, u'0');
  // Either sign, a fraction, a letter, one past INT32_MAX and 45 digits are all refused, and i
  // keeps -5.
  for (const std::u16string& bad : {std::u16string(u"-1"), std::u16string(u"+1"), std::u16string(u"1.5"),
                                    std::u16string(u"x"), std::u16string(u"2147483648"), forty}) {
    SCOPED_TRACE(plat::Utf16ToUtf8(bad));
    i = -5;
    std::u16string text = bad + u"\r";
    EXPECT_EQ(parser.ReadInteger(text.c_str(), i), nullptr);
    EXPECT_EQ(i, -5);
    EXPECT_EQ(log.LastText(), Message(kNotInteger, bad));
  }

  uint8_t b = 7;
  // True and false are taken in any case and stored as 1 or 0 in a uint8_t or a bool.
  EXPECT_NE(parser.ReadBool(u"TRUE\r", b), nullptr);
  EXPECT_EQ(b, 1);
  bool flag = true;
  // A blank ends the token as well as '\r' does.
  EXPECT_NE(parser.ReadBool(u"False ", flag), nullptr);
  EXPECT_FALSE(flag);
  // The token is lowercased before the comparison, so the message quotes "yes".
  EXPECT_EQ(parser.ReadBool(u"Yes\r", b), nullptr);
  EXPECT_EQ(log.LastText(), Message(u"File \"%s\"\nCommand \"%s\", variable \"%s\" must be \"true\" or \"false\".", u"yes"));
}

TEST_F(ScriptParserTest, StringsAndQualifiers) {
  ZString s;
  const std::u16string quoted = u"  \"A b\" next\r";
  // The third flag lowercases the text between the quotes. The pointer returned rests on the blank
  // after the closing quote.
  const ZChar* p = parser.ReadString(quoted.c_str(), s, true, true);
  EXPECT_EQ(s, u"a b");
  EXPECT_EQ(*p, u' ');
  parser.ReadString(quoted.c_str(), s, false, true);
  EXPECT_EQ(s, u"A b");
  EXPECT_TRUE(log.messages.empty());

  // Refused, in turn: no closing quote, no quotes at all, and a closing quote only after a '\n'.
  // Each gives kNotString when reporting is on and a silent null when it is off.
  for (const char16_t* bad : {u"\"no closing quote\r", u"unquoted\r", u"\"stops at the line\nend\"\r"}) {
    log.messages.clear();
    EXPECT_EQ(parser.ReadString(bad, s, true, true), nullptr);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.LastText(), Message(kNotString));
    log.messages.clear();
    EXPECT_EQ(parser.ReadString(bad, s, true, false), nullptr);
    EXPECT_TRUE(log.messages.empty());
  }
  // Blanks alone count as a missing value, not as a badly formed string.
  EXPECT_EQ(parser.ReadString(u"   ", s, true, true), nullptr);
  EXPECT_EQ(log.LastText(), Message(kMissing));

  uint8_t isName = 9;
  // The qualifier may come after others on the line. isName becomes 1 for name: and 0 for type:,
  // and the value is lowercased.
  EXPECT_NE(parser.ReadNameOrType(u"type:\"Guard\" name:\"Bob One\"\r", isName, s), nullptr);
  EXPECT_EQ(isName, 1);
  EXPECT_EQ(s, u"bob one");
  bool named = true;
  // A blank between the colon and the quote is allowed.
  EXPECT_NE(parser.ReadNameOrType(u"type: \"Guard\"\r", named, s), nullptr);
  EXPECT_FALSE(named);
  EXPECT_EQ(s, u"guard");
  // link: also sets isName to 0. The message below quotes the refused qualifier, lowercased,
  // together with its value.
  EXPECT_NE(parser.ReadNameOrLink(u"link:\"Door\"\r", isName, s), nullptr);
  EXPECT_EQ(isName, 0);
  EXPECT_EQ(s, u"door");
  // "type:" is not a link qualifier.
  EXPECT_EQ(parser.ReadNameOrLink(u"Type:\"x\"\r", isName, s), nullptr);
  EXPECT_EQ(log.LastText(), Message(u"File \"%s\"\nCommand \"%s\", qualifier \"%s\" is not a valid qualifier.", u"type:\"x\""));
  // Only the rest of the line is searched.
  EXPECT_EQ(parser.ReadNameOrType(u"x\r\nname:\"y\"\r", isName, s), nullptr);
}

TEST_F(ScriptParserTest, LabelledNumbers) {
  float v = -1;
  const std::u16string with = u"amount item:12.5\r";
  // When the label is on the current line, the number after it is read and the end of the line is
  // returned.
  EXPECT_EQ(parser.ReadLabelledNumber(with.c_str(), u"item:", v), with.c_str() + with.size());
  EXPECT_EQ(v, 12.5f);
  const std::u16string without = u"amount 3\r\nitem:4\r";
  // With the label only on a later line, the start pointer comes back unchanged and v is set to 0.
  EXPECT_EQ(parser.ReadLabelledNumber(without.c_str(), u"item:", v), without.c_str());
  EXPECT_EQ(v, 0.0f);
  // The message quotes only the part after the label.
  EXPECT_EQ(parser.ReadLabelledNumber(u"item:x1\r", u"item:", v), nullptr);
  EXPECT_EQ(log.LastText(), Message(kNotNumber, u"x1"));
}

TEST_F(ScriptParserTest, ManyRedefinitionsKeepOrderValuesAndPlaces) {
  // Enough redefinitions that freed places are packed several times over.
  auto name = [](int i) { return plat::Utf8ToUtf16("v" + std::to_string(i)); };
  // All 300 names are new, so each lands at the end of the list with y = 0.
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(parser.SetVariable(ZScriptVariable::MakeVector(name(i), ZVec3(i, 0, 0))));
  for (int round = 1; round <= 3; ++round)
    for (int i = 0; i < 300; i += 2)
      ASSERT_TRUE(parser.SetVariable(ZScriptVariable::MakeVector(name(i), ZVec3(i, round, 0))));
  // Odd names keep their first places; even ones follow, in redefinition order.
  const std::vector<ZScriptVariable>& all = parser.Variables();
  ASSERT_EQ(all.size(), 300u);
  for (int k = 0; k < 150; ++k) {
    EXPECT_EQ(all[k].name, name(2 * k + 1)) << k;
    EXPECT_EQ(all[150 + k].name, name(2 * k)) << k;
  }
  for (int i : {0, 1, 150, 298, 299}) {
    int index = -1;
    // FindVariable also gives the entry's place in Variables(); GetVariable must return the same
    // value.
    const ZScriptVariable v = parser.FindVariable(name(i), index);
    ASSERT_NE(v.Vector(), nullptr) << i;
    EXPECT_EQ(v.Vector()->x, static_cast<float>(i));
    EXPECT_EQ(v.Vector()->y, i % 2 ? 0.0f : 3.0f);
    EXPECT_EQ(all[index].name, name(i));
    EXPECT_EQ(parser.GetVariable(name(i)).Vector()->y, v.Vector()->y);
  }
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(ScriptParserTest, VariablesRegisterReplaceAndClear) {
  EXPECT_TRUE(parser.SetVariable(ZScriptVariable::MakeVector(u"a", ZVec3(1, 2, 3))));
  EXPECT_TRUE(parser.SetVariable(ZScriptVariable::MakeColor(u"c", ZColor4(0.5f, 0, 0, 1))));
  // Redefining "a" moves it behind "c", as the order checked below shows.
  EXPECT_TRUE(parser.SetVariable(ZScriptVariable::MakeVector(u"a", ZVec3(4, 5, 6))));
  ZScriptVariable odd;
  odd.name = u"odd";
  // SetVariable returns false for kind 3, and the list keeps its two entries.
  odd.kind = 3;
  EXPECT_FALSE(parser.SetVariable(odd));
  ASSERT_EQ(parser.Variables().size(), 2u);
  EXPECT_EQ(parser.Variables()[0].name, u"c");
  EXPECT_EQ(parser.Variables()[1].name, u"a");  // re-declared: moved to the end

  ZScriptVariable a = parser.GetVariable(u"a");
  EXPECT_EQ(a.missing, 0);
  ASSERT_NE(a.Vector(), nullptr);
  EXPECT_EQ(a.Vector()->x, 4.0f);
  // A vector entry gives null for Color().
  EXPECT_EQ(a.Color(), nullptr);
  int index = -5;
  EXPECT_EQ(parser.FindVariable(u"c", index).Color()->r, 0.5f);
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(log.messages.empty());

  // Names compare exactly.
  EXPECT_EQ(parser.FindVariable(u"A", index).missing, 1);
  // A miss in FindVariable sets index to -1 and is silent. A miss in GetVariable also returns
  // missing = 1, kind 0 and a null value, and reports the name as not registered.
  EXPECT_EQ(index, -1);
  EXPECT_TRUE(log.messages.empty());
  ZScriptVariable m = parser.GetVariable(u"A");
  EXPECT_EQ(m.missing, 1);
  EXPECT_EQ(m.kind, 0);
  EXPECT_EQ(m.value, nullptr);
  EXPECT_EQ(log.LastText(), Message(u"File \"%s\"\nCommand \"%s\", variable \"%s\" is not a registered variable.", u"A"));

  parser.ClearVariables();
  EXPECT_TRUE(parser.Variables().empty());
  // The destructor frees what is still registered (LeakSanitizer checks).
  parser.SetVariable(ZScriptVariable::MakeVector(u"left", ZVec3()));
}

TEST_F(ScriptParserTest, MessagesFitTheirBuffer) {
  // A 2000-unit token makes a message far longer than the cap, which cuts it to 511 units.
  const std::u16string huge(2000, u'x');
  const std::u16string text = huge + u"\r";
  float v;
  EXPECT_EQ(parser.ReadNumber(text.c_str(), v), nullptr);
  EXPECT_EQ(log.LastText().size(), 511u);
}

TEST(ScriptCoordinates, YUpBecomesZUp) {
  // The conversion maps (x, y, z) to (x, -z, y): (1, 2, 3) becomes (1, -3, 2). The float-array
  // form below does the same.
  ZVec3 v(1, 2, 3);
  ConvertScriptCoordinates(v);
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.y, -3.0f);
  EXPECT_EQ(v.z, 2.0f);
  float f[3] = {1, 2, 3};
  ConvertScriptCoordinates(f);
  EXPECT_EQ(f[1], -3.0f);
  EXPECT_EQ(f[2], 2.0f);
}

namespace {

// Reads a script the way the script readers do: each line's command word,
// then a number, a quoted string and a last word as its values.
std::vector<ZString> Tokens(ZScriptParser& parser, const ZChar* text) {
  // The default flags lowercase both the word and the string, as the expected "display" and "title
  // image.png" show. SetCommand makes later messages name the line's command.
  std::vector<ZString> out;
  ZString line;
  for (const ZChar* p = parser.ReadLine(text, line); p; p = parser.ReadLine(p, line)) {
    ZString word, s, last;
    float n = 0;
    const ZChar* q = parser.ReadToken(line.c_str(), word);
    parser.SetCommand(word);
    q = parser.ReadNumber(q, n);
    q = parser.ReadString(q, s);
    q = parser.ReadToken(q, last);
    out.push_back(word + u"|" + plat::Format(u"%g", n) + u"|" + s + u"|" + (q ? last : ZString(u"<none>")));
  }
  return out;
}

}  // namespace

// The comment line and the empty line are skipped and endscript ends the reading. A blank after
// "x" still lets the last word read.
TEST(ScriptParserFiles, CrLfAndLfScriptsGiveTheSameTokens) {
  const std::string script =
      "// intro\n"
      "Display 1.5 \"Title Image.png\" End\n"
      "\n"
      "loading\t-2 \"a\" x \n"
      "endscript\n";
  vtest::TempDir tmp;
  vtest::RecordingFunnel log;
  std::vector<std::vector<ZString>> results;
  for (const std::string& bytes : {vtest::Crlf(script), script}) {
    const auto path = tmp.Write("s.txt", bytes);
    ZFileLoader loader(&log);
    ZChar* text = nullptr;
    // ReadTextFile returns 0 on success and points `text` at the decoded buffer for the parser.
    ASSERT_EQ(loader.ReadTextFile(W(path.string()), &text, true), 0);
    ZScriptParser parser(&log);
    parser.SetFileName(W(path.string()));
    results.push_back(Tokens(parser, text));
  }
  // Neither pass may report anything.
  EXPECT_TRUE(log.messages.empty());
  const std::vector<ZString> expected = {u"display|1.5|title image.png|end", u"loading|-2|a|x"};
  EXPECT_EQ(results[0], expected);
  EXPECT_EQ(results[1], expected);
}
