/*
 * Checks how ZObjectContext::ReadMetaScript reads a meta script and how ZObject holds its context.
 * Each table case writes its script to a temporary "_meta.txt" file, reads it with a fresh
 * context, and compares the returned status and the message log. It then runs the case's own check
 * on the fields the script set. Two separate tests cover missing and empty files, which leave a
 * context untouched, and the object's handling of a context it is given.
 */
#include <gtest/gtest.h>

#include "avatar/object_context.h"
#include "core/engine.h"
#include "io/message_log.h"
#include "model/object.h"
#include "support/test_support.h"

using vtest::W;

namespace {

struct MetaCase {
  const char* name;
  // The scripts use "\r\n" line ends, and one case ends without any, so the reader is tested on
  // the exact bytes written.
  std::string script;  // written as it stands (no line-end conversion)
  // The value ReadMetaScript must return: 0 when reading succeeds, 4 in the one failing case.
  int32_t status;
  // When true, exactly one "Script Error" message is expected, naming both the file's path and the
  // key that failed.
  bool message;
  std::function<void(const ZObjectContext&)> check;
};

class MetaScriptTest : public ::testing::TestWithParam<MetaCase> {};

TEST_P(MetaScriptTest, ReadsTheScript) {
  const MetaCase& c = GetParam();
  vtest::TempDir tmp;
  ZEngine engine(ZVariantFlags{1});
  vtest::MessageLog log;
  // The file is written fresh for each case, so no case sees another's script.
  const ZString path = W(tmp.Write("shirt_meta.txt", c.script).string());
  ZObjectContext context(&engine);
  EXPECT_EQ(context.ReadMetaScript(path), c.status);
  if (c.message) {
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.LastCaption(), u"Script Error");
    EXPECT_NE(log.LastText().find(path), std::u16string::npos);
    EXPECT_NE(log.LastText().find(u"skineffect:startx"), std::u16string::npos);
  } else {
    // The streamed text is printed only when a message appeared that the case did not expect.
    EXPECT_TRUE(log.messages.empty()) << plat::Utf16ToUtf8(log.LastText());
  }
  c.check(context);
}

const MetaCase kCases[] = {
    {"FlagTwoIsFalseOneIsTrue",
     "model:coverslegs = 2\r\nmodel:coverstorso = 1\r\nmodel:applyskintone = 1\r\nendscript\r\n", 0, false,
     [](const ZObjectContext& c) {
       // "coverslegs = 2" reads as 0, so only the value 1 counts as set.
       EXPECT_EQ(c.coversLegs, 0);
       EXPECT_EQ(c.coversTorso, 1);
       EXPECT_EQ(c.applySkinTone, 1);
     }},
    {"NegativeStartXStopsWithStatusFour",
     "skineffect:red = 12\r\nskineffect:startx = -5\r\nskineffect:starty = 7\r\n", 4, true,
     [](const ZObjectContext& c) {
       EXPECT_EQ(c.effectRed, 12);  // earlier lines keep what they set
       // A negative start x stops reading at that line, so neither start x nor the later start y
       // is stored, and both stay at 0.
       EXPECT_EQ(c.effectStartX, 0);
       EXPECT_EQ(c.effectStartY, 0);
     }},
    {"LastLineWithoutLineEndIsRead", "model:clothinglayer = 3\r\nmodel:coversfeet = 1", 0, false,
     [](const ZObjectContext& c) {
       // The final line has no line end, yet it is still applied.
       EXPECT_EQ(c.clothingLayer, 3);
       EXPECT_EQ(c.coversFeet, 1);
     }},
    {"CapitalsAreLowerCased", "MODEL:PARTNAME = BODY\r\nModel:ID = Abc\r\n", 0, false,
     [](const ZObjectContext& c) {
       // Both key and value are lower-cased, and GetPartName returns the same stored value.
       EXPECT_EQ(c.partName, u"body");
       EXPECT_EQ(c.GetPartName(), u"body");
       EXPECT_EQ(c.id, u"abc");
     }},
    {"RepeatedKeyKeepsTheLaterValue", "model:clothinglayer = 1\r\nmodel:clothinglayer = 4\r\n", 0, false,
     [](const ZObjectContext& c) { EXPECT_EQ(c.clothingLayer, 4); }},
    {"EffectValuesAndUnknownKeys",
     "// comment\r\nother:key = 9\r\nskineffect:alpha = 0.5\r\nskineffect:name = \"Freckles One\"\r\n"
     "skineffect:type = \"DECAL\"\r\nskineffect:green = 200 trailing text\r\n",
     0, false,
     [](const ZObjectContext& c) {
       EXPECT_FLOAT_EQ(c.effectAlpha, 0.5f);
       // The quotes around a value are dropped before it is lower-cased.
       EXPECT_EQ(c.GetSkinEffectName(), u"freckles one");
       EXPECT_EQ(c.GetSkinEffectType(), u"decal");
       // Only the leading number is taken; the text after it is ignored. The comment line and the
       // unknown "other:key" line are skipped without a message.
       EXPECT_EQ(c.effectGreen, 200);
     }},
    {"ReadingStopsAtEndscript", "model:clothinglayer = 2\r\nENDSCRIPT\r\nmodel:clothinglayer = 5\r\n", 0, false,
     [](const ZObjectContext& c) { EXPECT_EQ(c.clothingLayer, 2); }},
};

// Each instance is named after its case's name field, so failures show a readable name.
INSTANTIATE_TEST_SUITE_P(Cases, MetaScriptTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MetaScript, MissingOrEmptyFileLeavesTheRecordAlone) {
  vtest::TempDir tmp;
  ZEngine engine(ZVariantFlags{1});
  vtest::MessageLog log;
  ZObjectContext context(&engine);
  // These values are set beforehand so the checks below can show that neither read resets them.
  context.clothingLayer = 7;
  context.partName = u"coat";
  // A file that does not exist returns 0 and posts no message.
  EXPECT_EQ(context.ReadMetaScript(W((tmp.Path() / "none_meta.txt").string())), 0);
  EXPECT_EQ(context.ReadMetaScript(W(tmp.Write("empty_meta.txt", "").string())), 0);
  EXPECT_EQ(context.clothingLayer, 7);
  EXPECT_EQ(context.partName, u"coat");
  EXPECT_TRUE(log.messages.empty());
}

TEST(MetaScript, ObjectOwnsItsContext) {
  // Replacing and destroying release the records (the leak checker watches).
  ZEngine engine(ZVariantFlags{1});
  ZObject object(&engine);
  // A new object starts with no context.
  EXPECT_EQ(object.GetContext(), nullptr);
  auto* first = new ZObjectContext(&engine);
  object.SetContext(first);
  // Setting the same pointer a second time must leave it in place and usable, as the check below
  // confirms.
  object.SetContext(first);
  EXPECT_EQ(object.GetContext(), first);
  // Replacing the record releases `first`. The new record is released when the object is
  // destroyed.
  object.SetContext(new ZObjectContext(&engine));
  EXPECT_NE(object.GetContext(), nullptr);
}

}  // namespace
