// Text objects: the reader makes them for TEXT models, fonts and settings,
// the line layout measured through a context with fixed metrics, and what
// setting a text keeps, replaces and rebuilds.
#include <gtest/gtest.h>

#include <stdexcept>

#include "actor/actor.h"
#include "model/model_files.h"
#include "model/path_extruder.h"
#include "model/text_object.h"
#include "text_support.h"

using namespace mtest;
using ttest::FakeContext;

namespace {

// A TEXT model of one textured quad, read from a file.
ZValueList TextQuad(const std::string& kind = "TEXT", const ZValueList& vertexExtra = {},
                    const ZValueList& material = Material(1, 255, 0, 0)) {
  // The four corners lie in the y = 0 plane, and faces (0,1,2) and (0,2,3) split the square along
  // a diagonal. The texture faces repeat those indices, so each corner takes the matching
  // unit-square coordinate: corner 2 at (1, 0, 1) gets (1, 1).
  const std::vector<ZVec3> v = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
  ZValueList extra;
  extra.Str(u"TEXTURE_VERTICES").Int(4).Vec2(0, 0).Vec2(1, 0).Vec2(1, 1).Vec2(0, 1);
  extra.Str(u"TEXTURE_FACES").Int3(0, 1, 2).Int3(0, 2, 3);
  // vertexExtra goes after the texture entries, so callers can add colour or BONE entries to the
  // same block.
  extra.Append(vertexExtra);
  ZValueList materials;
  materials.Str(u"MATERIALS").Append(material).Str(u"END_MATERIALS");
  // Always version "4.2"; only the kind, extra entries and material vary between callers.
  return Model("4.2", kind, {Block("quad", v, {{0, 1, 2}, {0, 2, 3}}, extra, materials)});
}

// A font-width table for the fake: a digit advances by its value, any
// other character by 10.
class DigitContext : public FakeContext {
 public:
  // Each extent is the running sum, so u"a7" gives extents 10 and 17 and width 17. The digit rule
  // lets a case pick small, distinct widths such as 3 or 7.
  bool GetTextExtents(std::u16string_view text, std::vector<int>& extents, int& width) const override {
    extents.clear();
    int sum = 0;
    for (char16_t c : text) extents.push_back(sum += (c >= u'0' && c <= u'9') ? c - u'0' : 10);
    width = sum;
    return true;
  }
};

class TextObjectTest : public ::testing::Test {
 protected:
  // Loads the file through the fixture and returns its first object as a text object. The
  // expectations report a failed load or a non-text first object without ending the test.
  ZTextObject& LoadText(const ZValueList& file = TextQuad()) {
    EXPECT_EQ(fx.Load(model, file, false), 0);
    auto* text = dynamic_cast<ZTextObject*>(model.objects.at(0));
    EXPECT_NE(text, nullptr);
    return *text;
  }

  // fx is declared before model, so its engine already exists when model is built with &fx.engine.
  // Members are constructed in declaration order, so swapping these would hand model an engine not
  // yet constructed.
  Fixture fx;
  MessageLog log;
  ZModel model{&fx.engine};
};

}  // namespace

// Each case loads two one-triangle blocks. Only version 4.2 with kind TEXT should yield text
// objects, and every object, text or not, keeps its one face in one group.
TEST(TextModelReading, EveryObjectOfATextModelTakesText) {
  Fixture fx;
  struct Case {
    const char* version;
    const char* kind;
    bool text;
  };
  for (const Case& c : {Case{"4.2", "TEXT", true}, Case{"4.2", "ACTOR", false}, Case{"4.2", "STRUCTURE", false},
                        Case{"3.99", "", false}}) {
    SCOPED_TRACE(std::string(c.version) + " " + c.kind);
    ZModel model(&fx.engine);
    const std::vector<ZVec3> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    ASSERT_EQ(fx.Load(model, Model(c.version, c.kind, {Block("a", v, {{0, 1, 2}}), Block("b", v, {{0, 1, 2}})}), false),
              0);
    ASSERT_EQ(model.objects.size(), 2u);
    for (ZObject* o : model.objects) {
      EXPECT_EQ(dynamic_cast<ZTextObject*>(o) != nullptr, c.text);
      // Read and finished like any other object.
      EXPECT_EQ(o->faceCount, 1);
      EXPECT_EQ(o->groups.size(), 1u);
    }
  }
}

TEST_F(TextObjectTest, CreateFontStoresEverySetting) {
  ZTextObject& o = LoadText();
  // 300 units is longer than the face-name field, so the stored name comes back cut to
  // kFaceNameUnits.
  const ZString longName(300, u'x');
  // An unknown face still gets fontconfig's nearest one.
  EXPECT_NE(o.CreateFont(longName, 2.5f, 400, 1, 1, 3, 4, 7.0f, 2), nullptr);
  EXPECT_EQ(o.faceName.size(), ZTextObject::kFaceNameUnits);
  EXPECT_EQ(o.height, 2.5f);
  EXPECT_EQ(o.weight, 400);
  EXPECT_EQ(o.italic, 1);
  EXPECT_EQ(o.underline, 1);
  EXPECT_EQ(o.kerning, 3);
  EXPECT_EQ(o.leading, 4);
  EXPECT_EQ(o.depth, 7.0f);
  EXPECT_EQ(o.justification, 2);
  ASSERT_TRUE(o.font);
  // With these settings the font cell measures 125 units; the large-glyph test expects 175
  // instead.
  EXPECT_EQ(o.font->Metrics().height, 125);
  EXPECT_TRUE(o.font->Underlined());
  // Kept only to compare addresses: the second CreateFont must build a new font object rather than
  // alter the first, and the new one drops the underline.
  const plat::PathFont* first = o.font.get();
  EXPECT_NE(o.CreateFont(u"arial", 1.0f, 700, 0, 0, 0, 0, 10.0f, 1), nullptr);
  EXPECT_NE(o.font.get(), first);
  EXPECT_FALSE(o.font->Underlined());
  // After ReleaseFont the object holds no font, so a later SetText has nothing to draw with.
  o.ReleaseFont();
  EXPECT_FALSE(o.font);
}

TEST(TextObjectLargeGlyphs, TheCellGrowsAndTheScaleShrinks) {
  ZVariantFlags flags;
  flags.largeGlyphs = 1;
  ZEngine engine(flags);
  ZTextObject o(&engine);
  // With largeGlyphs set, the cell is 175 units high instead of 125.
  ASSERT_NE(o.CreateFont(u"arial", 1.0f, 700, 0, 0, 0, 0, 10.0f, 1), nullptr);
  EXPECT_EQ(o.font->Metrics().height, 175);
  // 175 units of cell make as many model units as 125 do normally.
  ZPathPolygon polygon;
  ZContour square;
  // A square filling the whole 175-unit cell should come out 20 model units wide. Without the flag
  // a 125-unit cell does the same, as in the later test where a 50-unit square comes out 50 / 125
  // × 20 = 8.
  square.points = {{0, 0}, {175, 0}, {175, 175}, {0, 175}};
  polygon.contours.push_back(square);
  ZPathExtruder e(&o, &engine);
  e.Tessellate(polygon, false, {175.0}, 175.0, 1.0f);
  e.Extrude(10.0f);
  const ttest::Extent ext = ttest::ExtentOf(o);
  EXPECT_NEAR(ext.hi.x - ext.lo.x, 20.0f, 1e-4f);
}

// Worked from the cases: with kerning 5 each advance is 10 + 5 = 15, so "abcd" is 60 wide and
// "abcdefgh" 120, and centring puts the first line at (120 − 60) / 2 = 30. Full justification
// gives "abc" the 40 − 30 = 10 shortfall as 10 / 3 = 3 per advance, hence 13. Right alignment puts
// "3" at 30 − 3 = 27.
TEST_F(TextObjectTest, LinesAreLaidOutByJustificationKerningAndLeading) {
  struct Case {
    const char* name;
    std::vector<ZString> lines;
    int kerning, leading, justification;
    std::vector<int> xs;
    std::vector<std::vector<int>> advances;
  };
  // Fixed metrics: tmHeight 100, external leading 4.
  const Case cases[] = {
      {"one line is drawn one line step down", {u"ab"}, 0, 6, 0, {0}, {{10, 10}}},
      {"kerning widens each advance and the width",
       {u"abcd", u"abcdefgh"}, 5, 0, 1, {30, 0}, {{15, 15, 15, 15}, {15, 15, 15, 15, 15, 15, 15, 15}}},
      {"full justification spreads the shortfall", {u"abcd", u"abc"}, 0, 0, 3, {0, 0}, {{10, 10, 10, 10}, {13, 13, 13}}},
      {"an empty line divides by one", {u"7", u""}, 0, 0, 3, {0, 0}, {{7}, {}}},
      {"centring truncates", {u"7", u""}, 0, 0, 1, {0, 3}, {{7}, {}}},
      {"right", {u"abc", u"3"}, 0, 0, 2, {0, 27}, {{10, 10, 10}, {3}}},
      {"justification 0 is left", {u"abc", u"3"}, 0, 0, 0, {0, 0}, {{10, 10, 10}, {3}}},
      {"justification 4 is left", {u"abc", u"3"}, 0, 0, 4, {0, 0}, {{10, 10, 10}, {3}}},
      {"justification -1 is left", {u"abc", u"3"}, 0, 0, -1, {0, 0}, {{10, 10, 10}, {3}}},
      // The widest starts at -1, so lines narrower than that centre on it.
      {"negative kerning", {u"ab", u"1"}, -20, 0, 1, {9, 9}, {{-10, -10}, {-19}}},
  };
  // One object serves every case. Each case makes a new font, so kerning, leading and
  // justification take that case's values, and a new DigitContext, so draws and path counts start
  // at zero.
  ZTextObject& o = LoadText();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(o.CreateFont(u"arial", 1.0f, 700, 0, 0, c.kerning, c.leading, 10.0f, c.justification), nullptr);
    DigitContext dc;
    o.SetText(c.lines, &dc);
    // The whole text is drawn inside one path: one BeginPath and one EndPath, however many lines
    // there are.
    EXPECT_EQ(dc.begun, 1);
    EXPECT_EQ(dc.ended, 1);
    ASSERT_EQ(dc.draws.size(), c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(dc.draws[i].text, c.lines[i]);
      // With kerning −20, "ab" advances −10 each, giving width −20, and "1" advances 1 − 20 = −19.
      // Measured from −1, both lines centre at (−1 + 20) / 2 = 9 and (−1 + 19) / 2 = 9.
      EXPECT_EQ(dc.draws[i].x, c.xs[i]);
      // Each line sits one full step below the last: tmHeight 100 plus external leading 4 plus the
      // font's leading. With leading 6, the single line lands at y = 110.
      EXPECT_EQ(dc.draws[i].y, static_cast<int>(i + 1) * (100 + 4 + c.leading));
      EXPECT_EQ(dc.draws[i].advances, c.advances[i]);
    }
    // After a build, the lines given are stored as the object's text.
    EXPECT_EQ(o.textLines, c.lines);
    // The context gets its own font back.
    EXPECT_EQ(dc.SelectedFont(), nullptr);
  }
}

TEST_F(TextObjectTest, WithoutAFontOrAContextNothingChanges) {
  ZTextObject& o = LoadText();
  // The file geometry's counts, to show that neither incomplete call touches the mesh.
  const int vertices = o.vertexCount, faces = o.faceCount;
  FakeContext dc;
  dc.AddSquare(0, 0, 50);
  // No font yet: nothing is drawn and no text is stored.
  o.SetText({u"abc"}, &dc);
  EXPECT_TRUE(dc.draws.empty());
  EXPECT_TRUE(o.textLines.empty());
  ASSERT_NE(o.CreateFont(u"arial", 1.0f, 700, 0, 0, 0, 0, 10.0f, 1), nullptr);
  // A font but no context: the text is still not stored and the mesh stays the file's.
  o.SetText({u"abc"}, nullptr);
  EXPECT_TRUE(o.textLines.empty());
  EXPECT_EQ(o.vertexCount, vertices);
  EXPECT_EQ(o.faceCount, faces);
  o.SetText({u"abc"}, &dc);
  // With both, the one square path becomes a closed prism: 4 corners in front and 4 behind, and 2
  // triangles on each of its 6 sides.
  EXPECT_EQ(o.vertexCount, 8);
  EXPECT_EQ(o.faceCount, 12);
}

TEST_F(TextObjectTest, AnEmptyListKeepsTheGeometryAndRebuildsTheRest) {
  // Tiled texture placement shows whether corner coordinates were placed
  // twice; the colour table must still fit the faces.
  ZValueList colours;
  // One green colour vertex, referenced by every corner of both faces of the quad.
  colours.Str(u"COLOR_VERTICES").Int(1).Colour(0, 255, 0).Int3(0, 0, 0).Int3(0, 0, 0);
  ZValueList material;
  material.Str(u"BEGIN_MATERIAL").Str(u"DIFFUSE").Colour(255, 0, 0).Str(u"MATID").Int(1);
  // U_TILING 3 makes the placed texture coordinates differ from the file's, so placing them twice
  // would change the corners compared below.
  material.Str(u"DIFFUSE_MAP_NAME").Str(u"stone.tga").Str(u"U_TILING").Float(3.0f).Str(u"END_MATERIAL");
  fx.UseSpyTextures();
  ZTextObject& o = LoadText(TextQuad("TEXT", colours, material));
  ASSERT_NE(o.CreateFont(u"arial", 1.0f, 700, 0, 0, 0, 0, 10.0f, 1), nullptr);
  FakeContext dc;
  dc.AddSquare(0, 0, 50);
  o.SetText({u"x"}, &dc);
  o.SetText({}, &dc);  // the first text's mesh stays
  // The empty list neither clears the stored text nor removes the glyph mesh built for "x".
  EXPECT_EQ(o.textLines, std::vector<ZString>{u"x"});
  ASSERT_EQ(o.vertexCount, 8);

  // A second model read from the same file, whose object never had text, shows what an empty list
  // does to file geometry.
  ZModel fresh(&fx.engine);
  ASSERT_EQ(fx.Load(fresh, TextQuad("TEXT", colours, material), false), 0);
  auto& kept = *dynamic_cast<ZTextObject*>(fresh.objects[0]);
  ASSERT_NE(kept.CreateFont(u"arial", 1.0f, 700, 0, 0, 0, 0, 10.0f, 1), nullptr);
  // Copies of the placed corners, the group array and the plain vertex count, taken after loading,
  // for comparison with the rebuild.
  const std::vector<ZTexCoord> corners(kept.cornerTexCoords.data(),
                                       kept.cornerTexCoords.data() + kept.cornerTexCoords.size());
  const ZSharedArray<ZMaterialGroup> oldGroups = kept.groups;
  const size_t oldBuffer = kept.plainVertices.size();
  // Emptied so that the size check below shows SetText filled the buffer again, rather than
  // leaving it alone.
  kept.plainVertices.clear();
  kept.SetText({}, &dc);
  EXPECT_TRUE(dc.draws.size() == 1);  // only the first object's text was drawn
  // The mesh stays the file's quad: 4 vertices, 2 faces, and no text stored.
  EXPECT_EQ(kept.vertexCount, 4);
  EXPECT_EQ(kept.faceCount, 2);
  EXPECT_TRUE(kept.textLines.empty());
  // The groups are rebuilt into new storage rather than kept, yet there is still one group for the
  // one material.
  EXPECT_FALSE(kept.groups.SharesWith(oldGroups));
  ASSERT_EQ(kept.groups.size(), 1u);
  ASSERT_EQ(kept.cornerTexCoords.size(), corners.size());
  for (size_t i = 0; i < corners.size(); ++i) {
    EXPECT_FLOAT_EQ(kept.cornerTexCoords[i].u, corners[i].u) << i;
    EXPECT_FLOAT_EQ(kept.cornerTexCoords[i].v, corners[i].v) << i;
  }
  EXPECT_EQ(kept.plainVertices.size(), oldBuffer);
  // Face 0 still takes the file's green colour vertex, so the colour table fits the kept faces.
  EXPECT_EQ(kept.FaceRecordAt(0).colours[0], ZColor3(0, 255, 0));
}

TEST_F(TextObjectTest, AGlyphMeshReplacesColoursAndTangentsOfTheFileGeometry) {
  // Shaders plus the normal map in the material give the object tangents, which the glyph mesh
  // must replace.
  fx.engine.shadersAvailable = 1;
  fx.UseSpyTextures();
  ZValueList colours;
  colours.Str(u"COLOR_VERTICES").Int(1).Colour(0, 255, 0).Int3(0, 0, 0).Int3(0, 0, 0);
  ZTextObject& o = LoadText(TextQuad("TEXT", colours, Material(1, 255, 0, 0, 1.0f, "stone.tga", "stone_n.tga")));
  ASSERT_TRUE(o.hasNormalMap);
  ASSERT_FALSE(o.currentTangents.empty());
  ASSERT_NE(o.CreateFont(u"arial", 1.0f, 700, 0, 0, 0, 0, 10.0f, 1), nullptr);
  FakeContext dc;
  dc.AddSquare(0, 0, 50);
  // Two 50-unit squares 100 units apart, each extruded to 12 faces, 24 in all.
  dc.AddSquare(100, 0, 50);
  o.SetText({u"ab"}, &dc);
  ASSERT_EQ(o.faceCount, 24);
  // The file's colour vertices are dropped together with its geometry.
  EXPECT_EQ(o.colourVertexCount, 0);
  // Tangents are sized to the new mesh's smooth vertices, not to the file's.
  EXPECT_EQ(o.currentTangents.size(), static_cast<size_t>(o.smoothVertexCount));
  EXPECT_NE(o.FaceRecordAt(23).normals[2], nullptr);
  // The textured material's white, no longer the vertex colour.
  EXPECT_EQ(o.FaceRecordAt(5).colours[1], ZColor3(255, 255, 255));
  EXPECT_FALSE(o.plainVertices.empty() && o.tangentVertices.empty());
  // The model's bounds follow the new mesh: two 8-unit squares 8 apart.
  EXPECT_NEAR(model.bounds.maxX - model.bounds.minX, 24.0f, 0.05f);
}

TEST_F(TextObjectTest, ABoneKeepingItsGeometryHasItsCornersPlacedFromTheFile) {
  // A bone is not finished on reading, so it has no placed corners yet: an
  // empty list places them from the file's coordinates, and the tangents of
  // its normal map read those.
  fx.engine.shadersAvailable = 1;
  fx.UseSpyTextures();
  ZValueList bone;
  bone.Str(u"BONE");
  ZTextObject& o = LoadText(TextQuad("TEXT", bone, Material(1, 255, 0, 0, 1.0f, "stone.tga", "stone_n.tga")));
  // BONE in the block marks the object as a bone, and it comes back with no placed corners.
  ASSERT_TRUE(o.bone);
  ASSERT_TRUE(o.cornerTexCoords.empty());
  ASSERT_NE(o.CreateFont(u"arial", 1.0f, 700, 0, 0, 0, 0, 10.0f, 1), nullptr);
  FakeContext dc;
  // With the empty list, the file's quad is kept and its 6 face corners are placed, each face
  // getting its own three entries.
  o.SetText({}, &dc);
  ASSERT_EQ(o.faceCount, 2);
  ASSERT_EQ(o.cornerTexCoords.size(), 6u);
  for (int f = 0; f < o.faceCount; ++f)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(o.textureFaces[f][k], 3 * f + k);
  EXPECT_FLOAT_EQ(o.cornerTexCoords[4].u, 1.0f);  // face 1's second corner: (1, 1)
  EXPECT_FLOAT_EQ(o.cornerTexCoords[4].v, 1.0f);
  // The tangents are built from those corners and sized to the smooth vertices.
  EXPECT_EQ(o.currentTangents.size(), static_cast<size_t>(o.smoothVertexCount));
}

TEST_F(TextObjectTest, ATessellatorThatCannotBeMadeStopsTheBuild) {
  // Restores the static tessellator factory when the test ends, even after a failed assertion, so
  // later tests get the normal one back.
  struct FactoryGuard {
    ZPathExtruder::TessellatorFactory saved = ZPathExtruder::tessellatorFactory;
    ~FactoryGuard() { ZPathExtruder::tessellatorFactory = saved; }
  } guard;
  // A factory that yields no tessellator makes every glyph build throw.
  ZPathExtruder::tessellatorFactory = []() -> GLUtesselator* { return nullptr; };
  ZTextObject& o = LoadText();
  const int vertices = o.vertexCount;
  // A copy sharing storage with the rest positions; if it still shares after the throw, they were
  // not replaced.
  const ZSharedArray<ZVec3> rest = o.restPositions;
  ASSERT_NE(o.CreateFont(u"arial", 1.0f, 700, 0, 0, 0, 0, 10.0f, 1), nullptr);
  plat::GlyphPathContext dc;
  plat::PathFont* mine = nullptr;
  // The real context's selection is set to a known null font, so its restoration after the throw
  // can be checked.
  dc.SelectFont(mine);
  try {
    o.SetText({u"Tx"}, &dc);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Creation of tesselation object failed.");
  }
  // The failed build leaves the mesh and the context's font as they were.
  EXPECT_EQ(o.vertexCount, vertices);
  EXPECT_TRUE(o.restPositions.SharesWith(rest));
  EXPECT_EQ(dc.SelectedFont(), mine);
  // The same reaches the caller of the text actor.
  ZTextActor actor(&fx.engine);
  ASSERT_EQ(fx.Load(actor, TextQuad(), false), 0);
  // BuildText lets the same exception through to its caller.
  EXPECT_THROW(actor.BuildText({u"T"}, u"arial", 1.0f, 700, 0, 0, 0, 0, 10.0f, 1), std::runtime_error);
}
