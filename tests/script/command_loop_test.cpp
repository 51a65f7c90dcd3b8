// The command loop both interpreters share, on an interpreter of its own
// with a few words, so that what the loop and the variables do is seen
// apart from any word list.
#include <gtest/gtest.h>

#include <string>

#include "core/engine.h"
#include "script/command_loop.h"
#include "support/test_support.h"
#include "../io/message_log.h"

namespace {

// A call that remembers what its words read.
class ProbeCall : public ZScriptCall {
 public:
  // The default path is the file name that every message in these tests quotes.
  explicit ProbeCall(ZEngine* e, ZStringView path = u"probe.txt") : ZScriptCall(e, path) {}
  // Written by the probe words: the words mark saw, then the last colour and vector read through
  // variables.
  std::vector<ZString> ran;
  ZColor4 colour;
  ZVec3 vector;
};

int RunVector(ProbeCall& c) { return RunVectorWord(c); }
int RunColor(ProbeCall& c) { return RunColorWord(c); }
// Turns the variable lookup's true or false into the loop's result codes. On false, the lookup has
// already logged why.
int RunReadColor(ProbeCall& c) { return c.ColorVariable(c.colour) ? kScriptOk : kScriptError; }
int RunReadVector(ProbeCall& c) { return c.VectorVariable(c.vector) ? kScriptOk : kScriptError; }
int RunMark(ProbeCall& c) {
  // "MARK extra tokens" records "mark", so the word reaches handlers lower-cased, and the trailing
  // tokens are ignored.
  c.ran.push_back(c.word);
  return kScriptOk;
}
// 7 matches no standard code. LinesAndWords shows the loop stops and returns a word's own result
// unchanged.
int RunStop(ProbeCall& c) { return 7; }

const ZScriptWord<ProbeCall> kProbeWords[] = {
    {u"vector", RunVector}, {u"color", RunColor},  {u"readcolor", RunReadColor},
    {u"readvector", RunReadVector}, {u"mark", RunMark}, {u"stop", RunStop},
};

// The cast holds because every run passes the fixture's ProbeCall.
int RunProbeWord(ZScriptCall& c) { return RunFirstEqualWord(kProbeWords, static_cast<ProbeCall&>(c)); }

class CommandLoop : public ::testing::Test {
 protected:
  int Run(const std::string& script) {
    text = plat::Utf8ToUtf16(vtest::Crlf(script));
    // text is a member so the pointer handed to the loop stays valid for the whole run.
    return RunCommandLoop(call, text.c_str(), RunProbeWord);
  }

  ZEngine engine;
  ProbeCall call{&engine};
  ZString text;
  vtest::MessageLog log;
};

// Vectors follow the engine's switches: with y up, (x, y, z) becomes (x, -z, y), and metres
// multiply by 39.37. Colour channels are divided by 255, so 128 gives 0.50196, and ignore both
// switches.
TEST_F(CommandLoop, VariablesAreConvertedScaledAndRead) {
  struct Case {
    const char* name;
    int yUp, meters;
    std::string script;
    ZVec3 vector;
    ZColor4 colour;
  };
  const Case cases[] = {
      {"plain vector", 0, 0, "vector v 1 2 3\nreadvector v\n", {1, 2, 3}, {}},
      {"y-up metres", 1, 1, "vector v 1 2 3\nreadvector v\n", {39.37f, -118.11f, 78.74f}, {}},
      {"y-up inches", 1, 0, "vector v 1 2 3\nreadvector v\n", {1, -3, 2}, {}},
      {"colour over 255", 0, 0, "color c 255 128 0 255\nreadcolor c\n", {}, {1.0f, 0.50196f, 0.0f, 1.0f}},
      {"colour not scaled", 1, 1, "color c 0 51 102 0\nreadcolor c\n", {}, {0.0f, 0.2f, 0.4f, 0.0f}},
      {"later definition wins", 0, 0, "vector v 1 1 1\nvector v 4 5 6\nreadvector v\n", {4, 5, 6}, {}},
      {"names are lower-cased", 0, 0, "vector Dir 7 8 9\nreadvector DIR\n", {7, 8, 9}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.yUp = c.yUp;
    engine.scriptUnitsMeters = c.meters;
    call.vector = ZVec3();
    call.colour = ZColor4();
    EXPECT_EQ(Run(c.script), 0);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_NEAR(call.vector.x, c.vector.x, 1e-3f);
    EXPECT_NEAR(call.vector.y, c.vector.y, 1e-3f);
    EXPECT_NEAR(call.vector.z, c.vector.z, 1e-3f);
    EXPECT_NEAR(call.colour.r, c.colour.r, 1e-5f);
    EXPECT_NEAR(call.colour.g, c.colour.g, 1e-5f);
    EXPECT_NEAR(call.colour.b, c.colour.b, 1e-5f);
    EXPECT_NEAR(call.colour.a, c.colour.a, 1e-5f);
    // Variables live for one call.
    EXPECT_TRUE(call.parser.Variables().empty());
  }
}

TEST_F(CommandLoop, RefusedVariablesStopWithTheirMessage) {
  struct Case {
    const char* name;
    std::string script;
    std::u16string message;
  };
  const Case cases[] = {
      {"vector read as a colour", "vector v 1 2 3\nreadcolor v\nmark\n",
       u"File \"probe.txt\"\nCommand \"readcolor\", variable \"v\" is not a color."},
      {"colour read as a vector", "color c 1 2 3 4\nreadvector c\nmark\n",
       u"File \"probe.txt\"\nCommand \"readvector\", variable \"c\" is not a vector."},
      {"defined after its use", "readvector v\nvector v 1 2 3\n",
       u"File \"probe.txt\"\nCommand \"readvector\", variable \"v\" is not a registered variable."},
      {"negative colour", "color c 1 -2 3 4\n",
       u"File \"probe.txt\"\nCommand \"color\", variable \"-2\" is not a valid integer."},
      {"fractional colour", "color c 1 2.5 3 4\n",
       u"File \"probe.txt\"\nCommand \"color\", variable \"2.5\" is not a valid integer."},
      {"vector number", "vector v 1 two 3\n",
       u"File \"probe.txt\"\nCommand \"vector\", variable \"two\" is not a valid number."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.messages.clear();
    call.ran.clear();
    // A refused value stops the script with 4 before mark can run. Variables are cleared even on
    // failure.
    EXPECT_EQ(Run(c.script), 4);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].caption, u"Script Error");
    EXPECT_EQ(log.messages[0].text, c.message);
    EXPECT_TRUE(call.ran.empty());
    EXPECT_TRUE(call.parser.Variables().empty());
  }
}

TEST_F(CommandLoop, LinesAndWords) {
  struct Case {
    const char* name;
    std::string script;  // CR LF unless said otherwise
    bool crlf;
    int result;
    std::vector<ZString> ran;
    std::u16string message;
  };
  const std::u16string bogus = u"Script value \"bogus\" is not a valid script command.\nprobe.txt\nAborting.";
  // endscript counts only at a line's start, as a prefix in any case, so EndScriptNow also ends
  // the script; when indented it is an unknown word. A last line with no line end is not run, so
  // the final "bogus" leaves the result 0.
  const Case cases[] = {
      {"words in order", "mark\nMARK extra tokens\n", true, 0, {u"mark", u"mark"}, u""},
      {"comments and blank lines", "// note\n\n  \t\n  // indented\nmark\n", true, 0, {u"mark"}, u""},
      {"endscript at a line start", "mark\nendscript\nbogus\n", true, 0, {u"mark"}, u""},
      {"any case, any tail", "mark\nEndScriptNow\nbogus\n", true, 0, {u"mark"}, u""},
      {"endscript after blanks", "mark\n  endscript\nmark\n", true, 4, {u"mark"},
       u"Script value \"endscript\" is not a valid script command.\nprobe.txt\nAborting."},
      {"unknown word", "mark\nbogus 1 2\nmark\n", true, 4, {u"mark"}, bogus},
      {"last line without a line end", "mark\nbogus", true, 0, {u"mark"}, u""},
      {"line feeds only", "mark\nmark\n", false, 0, {u"mark", u"mark"}, u""},
      {"a word's own result", "mark\nstop\nmark\n", true, 7, {u"mark"}, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.messages.clear();
    call.ran.clear();
    // LF-only text is passed when crlf is false.
    text = plat::Utf8ToUtf16(c.crlf ? vtest::Crlf(c.script) : c.script);
    EXPECT_EQ(RunCommandLoop(call, text.c_str(), RunProbeWord), c.result);
    EXPECT_EQ(call.ran, c.ran);
    if (c.message.empty()) {
      EXPECT_TRUE(log.messages.empty());
    } else {
      ASSERT_EQ(log.messages.size(), 1u);
      EXPECT_EQ(log.messages[0].caption, u"Script Error");
      EXPECT_EQ(log.messages[0].text, c.message);
    }
  }
}

TEST_F(CommandLoop, AnOverlongWordIsCutInItsMessage) {
  const std::string word(2000, 'w');
  // A 2000-character word makes a message longer than the loop keeps, so its text is cut to 511
  // characters.
  EXPECT_EQ(Run(word + "\n"), 4);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].text.size(), 511u);
  EXPECT_EQ(log.messages[0].text.substr(0, 20), u"Script value \"wwwwww");
}

TEST(Truncation, TowardZeroAndSaturating) {
  struct Case {
    float in;
    int32_t out;
  };
  // Cases: 2147483520 is the largest float below 2^31 and converts exactly. 2147483648.0f is 2^31,
  // one past INT32_MAX, so it saturates, while -2^31 fits exactly. Infinities saturate and NaN
  // gives 0.
  const Case cases[] = {
      {255.9f, 255},       {-1.0f, -1},           {-0.9f, 0},
      {2147483520.0f, 2147483520}, {1e25f, INT32_MAX}, {-1e25f, INT32_MIN},
      {2147483648.0f, INT32_MAX}, {-2147483648.0f, INT32_MIN}, {__builtin_inff(), INT32_MAX},
      {-__builtin_inff(), INT32_MIN}, {__builtin_nanf(""), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TruncateToInt32(c.in), c.out) << c.in;
}

}  // namespace
