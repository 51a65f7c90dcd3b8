#include "player/project_file.h"

#include <gtest/gtest.h>

#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "foundation/io/text_scrambler.h"
#include "io/message_log.h"
#include "support/test_support.h"

using vtest::W;

namespace {

const char* const kOldNew[][2] = {
    {"STARTTEXTUREBLOCK", "START_TEXTURE_ENTRIES"},
    {"ENDTEXTUREBLOCK", "END_TEXTURE_ENTRIES"},
    {"STARTTEXTURESWAPBLOCK", "START_TEXTURESWAP_ENTRIES"},
    {"ENDTEXTURESWAPBLOCK", "END_TEXTURESWAP_ENTRIES"},
    {"STARTDEFAULTTEXTURESWAPBLOCK", "START_DEFAULTTEXTURESWAP_ENTRIES"},
    {"ENDDEFAULTTEXTURESWAPBLOCK", "END_DEFAULTTEXTURESWAP_ENTRIES"},
    {"STARTLIGHTBLOCK", "START_LIGHT_ENTRIES"},
    {"ENDLIGHTBLOCK", "END_LIGHT_ENTRIES"},
    {"STARTDEFAULTLIGHTBLOCK", "START_DEFAULTLIGHT_ENTRIES"},
    {"ENDDEFAULTLIGHTBLOCK", "END_DEFAULTLIGHT_ENTRIES"},
    {"STARTTEXTBLOCK", "START_TEXT_ENTRIES"},
    {"ENDTEXTBLOCK", "END_TEXT_ENTRIES"},
    {"STARTANIMATIONBLOCK", "START_ANIMATION_ENTRIES"},
    {"ENDANIMATIONBLOCK", "END_ANIMATION_ENTRIES"},
    {"STARTFOGBLOCK", "START_FOG_ENTRIES"},
    {"ENDFOGBLOCK", "END_FOG_ENTRIES"},
    {"STARTDEFORMERBLOCK", "START_DEFORMER_ENTRIES"},
    {"ENDDEFORMERBLOCK", "END_DEFORMER_ENTRIES"},
    {"STARTPRSBLOCK", "START_PRS_ENTRIES"},
    {"ENDPRSBLOCK", "END_PRS_ENTRIES"},
    {"STARTUIBLOCK", "START_UI_ENTRIES"},
    {"ENDUIBLOCK", "END_UI_ENTRIES"},
    {"STARTALIOSCOPYBLOCK", "START_ALIOSCOPY_ENTRIES"},
    {"ENDALIOSCOPYBLOCK", "END_ALIOSCOPY_ENTRIES"},
    {"STARTCAMERABLOCK", "START_CAMERA_ENTRIES"},
    {"ENDCAMERABLOCK", "END_CAMERA_ENTRIES"},
    {"STARTPARTICLEBLOCK", "START_PARTICLE_ENTRIES"},
    {"ENDPARTICLEBLOCK", "END_PARTICLE_ENTRIES"},
};

class ProjectFileTest : public ::testing::Test {
 protected:
  ZString Path(const std::string& name) const { return W((tmp.Path() / name).string()); }
  // The project held in the file, unscrambled.
  ZString OnDisk(const std::string& name) {
    ZFileLoader loader(nullptr);
    ZChar* text = nullptr;
    EXPECT_EQ(loader.ReadTextFile(Path(name), &text, false), 0);
    ZTextScrambler s;
    s.Unscramble(loader, true);
    return ZString(loader.Text());
  }

  vtest::TempDir tmp;
  vtest::MessageLog log;
  ZEngine engine;
};

TEST_F(ProjectFileTest, OldVocabularyIsRewrittenScrambledWithEveryKeywordReplaced) {
  std::string text = "[WORLD]\r\n";
  for (const auto& pair : kOldNew) text += std::string(pair[0]) + "\r\n";
  text += "STARTLIGHTBLOCK again\r\n";
  tmp.Write("old.vrx", vtest::Utf16LeWithBom(W(text)));
  engine.projectFileDirty = 1;

  ZProjectFile project(&engine);
  ASSERT_EQ(project.Load(Path("old.vrx")), 0);
  EXPECT_EQ(engine.projectFileDirty, 0);  // the upgrade saved it

  const std::string bytes = vtest::ReadAll(tmp.Path() / "old.vrx");
  ASSERT_GE(bytes.size(), 2u + 2 * ZTextScrambler::kMarkerLength);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  ZTextScrambler s;
  ZString marker;
  for (int i = 0; i < ZTextScrambler::kMarkerLength; ++i)
    marker.push_back(static_cast<ZChar>(static_cast<uint8_t>(bytes[2 + 2 * i]) | static_cast<uint8_t>(bytes[3 + 2 * i]) << 8));
  EXPECT_EQ(marker, ZString(s.ScrambledMarker()));
  EXPECT_EQ(bytes.size() % 2, 0u);  // no terminating zero byte pair half

  std::string expected = "[WORLD]\r\n";
  for (const auto& pair : kOldNew) expected += std::string(pair[1]) + "\r\n";
  expected += "START_LIGHT_ENTRIES again\r\n";
  EXPECT_EQ(OnDisk("old.vrx"), W(expected));
  EXPECT_EQ(project.Text().substr(project.Text().size() - expected.size()), W(expected));
}

TEST_F(ProjectFileTest, WithoutTheDefaultLightKeywordNothingChanges) {
  const std::string utf16 = vtest::Utf16LeWithBom(u"[WORLD]\r\nSTARTTEXTUREBLOCK\r\nENDLIGHTBLOCK\r\n");
  tmp.Write("plain.vrx", utf16);
  ZProjectFile project(&engine);
  ASSERT_EQ(project.Load(Path("plain.vrx")), 0);
  EXPECT_EQ(project.Text(), u"[WORLD]\r\nSTARTTEXTUREBLOCK\r\nENDLIGHTBLOCK\r\n");
  EXPECT_EQ(vtest::ReadAll(tmp.Path() / "plain.vrx"), utf16);
}

// An 8-bit file becomes UTF-16 on disk holding the text as it was read:
// UTF-8 when it is well-formed UTF-8 (as editors here save it), else a
// character a byte (Latin-1).
TEST_F(ProjectFileTest, AnEightBitFileBecomesUtf16OnDisk) {
  const struct {
    const char* what;
    std::string name;  // of the loading picture, in the file's bytes
    ZString read;
  } cases[] = {
      {"ascii", "a.png", u"a.png"},
      {"utf-8", "w\xC3\xA4rme.png", u"w\u00E4rme.png"},
      {"latin-1", "w\xE4rme.png", u"w\u00E4rme.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tmp.Write("ansi.vrx", "[INTRO]\r\n//INTROSCRIPT//\r\nloading \"" + c.name + "\"\r\n//ENDBLOCK//\r\n");
    ZProjectFile project(&engine);
    ASSERT_EQ(project.Load(Path("ansi.vrx")), 0);
    EXPECT_EQ(vtest::ReadAll(tmp.Path() / "ansi.vrx"),
              vtest::Utf16LeWithBom(u"[INTRO]\r\n//INTROSCRIPT//\r\nloading \"" + c.read + u"\"\r\n//ENDBLOCK//\r\n"));
    EXPECT_EQ(project.GetSectionText(u"[INTRO]", u"//INTROSCRIPT//"), u"loading \"" + c.read + u"\"");
  }
}

// An 8-bit file whose text is empty (zero bytes alone) is left as it is
// and reads as empty on both routes; a file of no bytes, or with text after
// a zero byte (UTF-16 without its mark, named as such), is refused by both
// and left as it is too.
TEST_F(ProjectFileTest, AnEmptyEightBitFileStaysAsItIs) {
  const struct {
    std::string bytes;
    int code;
  } cases[] = {{std::string(4, '\0'), 0}, {std::string("\0[INTRO]\r\n", 10), 1}, {std::string(), 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    for (const bool keep : {false, true}) {
      tmp.Write("empty.vrx", c.bytes);
      ZProjectFile project(&engine);
      ASSERT_EQ(project.Load(Path("empty.vrx"), keep), c.code);
      EXPECT_EQ(project.Text(), u"");
      EXPECT_EQ(vtest::ReadAll(tmp.Path() / "empty.vrx"), c.bytes);
    }
  }
}

// A project played where it lies is the author's: read, never rewritten,
// whatever its form; the upgrade happens in memory alone.
TEST_F(ProjectFileTest, KeptFilesAreOnlyRead) {
  const struct {
    const char* name;
    std::string bytes;
    ZString text;
  } cases[] = {
      {"ansi.vrx", "[INTRO]\r\n//INTROSCRIPT//\r\nloading \"a.png\"\r\n//ENDBLOCK//\r\n",
       u"[INTRO]\r\n//INTROSCRIPT//\r\nloading \"a.png\"\r\n//ENDBLOCK//\r\n"},
      {"old.vrx", vtest::Utf16LeWithBom(u"[WORLD]\r\nSTARTDEFAULTLIGHTBLOCK\r\n"),
       u"[WORLD]\r\nSTART_DEFAULTLIGHT_ENTRIES\r\n"},
      {"oldansi.vrx", "[WORLD]\r\nSTARTDEFAULTLIGHTBLOCK\r\n", u"[WORLD]\r\nSTART_DEFAULTLIGHT_ENTRIES\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tmp.Write(c.name, c.bytes);
    engine.projectFileDirty = 1;
    ZProjectFile project(&engine);
    ASSERT_EQ(project.Load(Path(c.name), true), 0);
    EXPECT_EQ(project.Text(), c.text);
    EXPECT_EQ(vtest::ReadAll(tmp.Path() / c.name), c.bytes);
    EXPECT_EQ(engine.projectFileDirty, 1);
  }
}

TEST_F(ProjectFileTest, MissingFileGivesTheLoadersCodeAndNoMessage) {
  ZProjectFile project(&engine);
  EXPECT_NE(project.Load(Path("none.vrx")), 0);
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(ProjectFileTest, SaveThenLoadGivesTheSameTextAndClearsTheDirtyFlag) {
  ZProjectFile project(&engine);
  project.SetText(u"[WORLD]\r\n//WORLDSCRIPT//\r\nfog on\r\n//ENDBLOCK//\r\n");
  engine.projectFileDirty = 1;
  ASSERT_EQ(project.Save(Path("saved.vrx")), 0);
  EXPECT_EQ(engine.projectFileDirty, 0);
  ZProjectFile again(&engine);
  ASSERT_EQ(again.Load(Path("saved.vrx")), 0);
  EXPECT_EQ(again.GetSectionText(u"[WORLD]", u"//WORLDSCRIPT//"), u"fog on");
  // Saved once more it stays the same file (the marker is not doubled).
  ASSERT_EQ(again.Save(Path("saved2.vrx")), 0);
  EXPECT_EQ(vtest::ReadAll(tmp.Path() / "saved.vrx"), vtest::ReadAll(tmp.Path() / "saved2.vrx"));

  engine.projectFileDirty = 1;
  EXPECT_EQ(project.Save(Path("no-such-folder/x.vrx")), 3);
  EXPECT_EQ(engine.projectFileDirty, 1);
}

TEST_F(ProjectFileTest, SectionTexts) {
  ZProjectFile project(&engine);
  project.SetText(
      u"[INTRO]\r\n//INTROSCRIPT//\r\nline 1\r\nline 2\r\n//ENDBLOCK//\r\n"
      u"[WORLD]\r\n//WORLDSCRIPT//\r\n//ENDBLOCK//\r\n"
      u"[VUI]\r\n[ENDSECTION]\r\n"
      u"[TEXTURES]\r\n//VUISCRIPT//\r\nlayout\r\n//ENDBLOCK//\r\n"
      u"[TEMPLATE]\r\n//TEMPLATEDEMO//\r\nno end\r\n");
  struct Case {
    const char16_t* section;
    const char16_t* block;
    const char16_t* text;
  } cases[] = {
      {u"[INTRO]", u"//INTROSCRIPT//", u"line 1\r\nline 2"},
      {u"[WORLD]", u"//WORLDSCRIPT//", u""},        // end marker right after the keyword line
      {u"[VUI]", u"//VUISCRIPT//", u"layout"},       // missing from its section, found in a later one
      {u"[TEXTURES]", u"//TEXTURESCRIPT//", u""},    // no such block
      {u"[LIGHTS]", u"//WORLDSCRIPT//", u""},        // no such section
      {u"[TEMPLATE]", u"//TEMPLATEDEMO//", u""},     // no end marker
  };
  for (const Case& c : cases) EXPECT_EQ(project.GetSectionText(c.section, c.block), c.text) << plat::Utf16ToUtf8(c.section);
}

TEST_F(ProjectFileTest, IdListsAndBlocks) {
  ZProjectFile project(&engine);
  project.SetText(
      u"[MODELS]\r\n"
      u"VRXMODELID_7/house\r\nfirst\r\n//ENDBLOCK//\r\n"
      u"VRXMODELID_8/tree\r\ntree\r\n//ENDBLOCK//\r\n"
      u"VRXMODELID_7/house\r\nsecond\r\n//ENDBLOCK//\r\n"
      u"[LIGHTS]\r\n"
      u"VRXLIGHTID_1/sun\r\nbright\r\n//ENDBLOCK//\r\n");
  EXPECT_EQ(project.GetIdList(0), (std::vector<ZString>{u"7", u"8"}));
  EXPECT_EQ(project.GetIdList(1), std::vector<ZString>{u"1"});
  // Two entries with one id (even with the same line) give each its own text.
  EXPECT_EQ(project.GetIdBlocks(u"7", u"VRXMODELID_"), (std::vector<ZString>{u"first", u"second"}));
  EXPECT_EQ(project.GetIdBlocks(u"1", u"VRXLIGHTID_"), std::vector<ZString>{u"bright"});
  EXPECT_TRUE(project.GetIdBlocks(u"7", u"VRXOTHER_").empty());
  EXPECT_TRUE(project.GetIdBlocks(u"9", u"VRXMODELID_").empty());
}

}  // namespace

namespace {

TEST_F(ProjectFileTest, AnIdEndsWithinItsLineAndBeforeTheNextEntry) {
  ZProjectFile project(&engine);
  project.SetText(
      u"[MODELS]\r\n"
      u"VRXMODELID_a\r\nno slash on this line\r\n//ENDBLOCK//\r\n"
      u"VRXMODELID_VRXMODELID_b/x\r\nb\r\n//ENDBLOCK//\r\n");
  EXPECT_EQ(project.GetIdList(0), std::vector<ZString>{u"b"});
  EXPECT_EQ(project.GetIdBlocks(u"b", u"VRXMODELID_"), std::vector<ZString>{u"b"});
  // Thousands of prefixes before one '/' are one entry, not thousands of
  // ever longer ids (which took gigabytes).
  ZString many = u"[MODELS]\r\n";
  for (int i = 0; i < 9000; ++i) many += u"VRXMODELID_";
  project.SetText(many + u"7/x\r\n");
  EXPECT_EQ(project.GetIdList(0), std::vector<ZString>{u"7"});
}

}  // namespace

namespace {

ZString ToLf(ZString s) {
  ZString out;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n')) out += s[i];
  return out;
}

// A project file saved with LF line ends (as editors here save it) reads as
// its CR LF twin: every block keeps its first character and ends before the
// line end of "//ENDBLOCK//"; its own lines keep their ends. A file that
// mixes the two reads the same.
TEST_F(ProjectFileTest, LfLineEndsReadAsCrLf) {
  const ZString crlf =
      u"[INTRO]\r\n//INTROSCRIPT//\r\n// the intro\r\nscriptunits inches\r\n//ENDBLOCK//\r\n"
      u"[WORLD]\r\n//WORLDSCRIPT//\r\n//ENDBLOCK//\r\n"
      u"[MODELS]\r\nVRXMODELID_7/house\r\nfirst\r\n//ENDBLOCK//\r\nVRXMODELID_7/house\r\nsecond\r\n//ENDBLOCK//\r\n"
      u"[LIGHTS]\r\nVRXLIGHTID_1/sun\r\nbright\r\n//ENDBLOCK//\r\n";
  const struct {
    const char* name;
    ZString text;
    ZString eol;  // within the intro block
  } cases[] = {
      {"CR LF", crlf, u"\r\n"},
      {"LF", ToLf(crlf), u"\n"},
      {"keyword lines LF, the rest CR LF",
       u"[INTRO]\n//INTROSCRIPT//\n// the intro\r\nscriptunits inches\r\n//ENDBLOCK//\r\n[WORLD]\r\n//WORLDSCRIPT//\n"
       u"//ENDBLOCK//\n[MODELS]\nVRXMODELID_7/house\nfirst\r\n//ENDBLOCK//\nVRXMODELID_7/house\r\nsecond\n//ENDBLOCK//\n"
       u"[LIGHTS]\r\nVRXLIGHTID_1/sun\nbright\r\n//ENDBLOCK//",
       u"\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZProjectFile project(&engine);
    project.SetText(c.text);
    EXPECT_EQ(project.GetSectionText(u"[INTRO]", u"//INTROSCRIPT//"), u"// the intro" + c.eol + u"scriptunits inches");
    EXPECT_EQ(project.GetSectionText(u"[WORLD]", u"//WORLDSCRIPT//"), u"");
    EXPECT_EQ(project.GetIdList(0), std::vector<ZString>{u"7"});
    EXPECT_EQ(project.GetIdBlocks(u"7", u"VRXMODELID_"), (std::vector<ZString>{u"first", u"second"}));
    EXPECT_EQ(project.GetIdBlocks(u"1", u"VRXLIGHTID_"), std::vector<ZString>{u"bright"});
  }
  // From disk, as an author's 8-bit file: read in place, and as a package's
  // (rewritten as UTF-16, its LF ends kept).
  const std::string lf = plat::Utf16ToUtf8(ToLf(crlf));
  for (const bool keep : {true, false}) {
    tmp.Write("lf.vrx", lf);
    ZProjectFile project(&engine);
    ASSERT_EQ(project.Load(Path("lf.vrx"), keep), 0);
    EXPECT_EQ(project.GetSectionText(u"[INTRO]", u"//INTROSCRIPT//"), u"// the intro\nscriptunits inches");
    EXPECT_EQ(vtest::ReadAll(tmp.Path() / "lf.vrx"), keep ? lf : vtest::Utf16LeWithBom(ToLf(crlf)));
  }
}

}  // namespace
