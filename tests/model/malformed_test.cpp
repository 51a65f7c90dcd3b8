/*
 * Feeds the model loader broken files and checks that each is refused the same way in text and
 * binary form. A refusal means ReadModelFiles returns 2 and logs exactly one "File Error" message
 * naming the path. ExpectCorrupt also checks that any object left behind has a position for every
 * vertex, then calls BuildFacePlanes and Translate on it, so a partly read model must stay usable.
 * The cases cover out-of-range indices, bad counts, stray keywords and truncation at every step,
 * alongside two files the loader accepts.
 */
#include <gtest/gtest.h>

#include "model_files.h"

using namespace mtest;

namespace {

// The file must be refused with the exact message, in both value forms.
void ExpectCorrupt(const ZValueList& file, const char* what) {
  for (bool binary : {false, true}) {
    SCOPED_TRACE(std::string(what) + (binary ? " (binary)" : " (text)"));
    Fixture fx;
    MessageLog log;
    ZModel model(&fx.engine);
    // The actor flag is set for every case, whatever kind the file declares.
    model.actor = 1;
    // Write returns the path, which the expected message repeats.
    const ZString path = fx.Write(file, binary);
    // The value 2 is the refusal code; the loads that succeed elsewhere return 0.
    EXPECT_EQ(model.ReadModelFiles(path), 2);
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_EQ(log.captions[0], u"File Error");
    EXPECT_EQ(log.texts[0], path + u"\nis incomplete or corrupt.\nTry re-exporting the file.");
    // What is left may still be kept, planed and placed by a model list.
    for (const ZObject* o : model.objects)
      ASSERT_EQ(o->currentPositions.size(), static_cast<size_t>(o->vertexCount));
    model.BuildFacePlanes();
    model.Translate(ZVec3(1, 0, 0), false);
  }
}

// Builds a one-face block; vertexExtra is placed inside the vertex data and after follows it.
ZValueList Triangle(const ZValueList& vertexExtra = {}, const ZValueList& after = {}) {
  return Block("t", StripVertices(1), StripFaces(1), vertexExtra, after);
}

TEST(MalformedModels, IndicesOutOfRange) {
  ZValueList badFace;
  badFace.Str(u"BEGIN_OBJECT").Str(u"VERTEX_DATA").Str(u"VERTICES").Int(3).Vec3(0, 0, 0).Vec3(1, 0, 0).Vec3(0, 1, 0);
  badFace.Str(u"FACES").Int(1).Int3(0, 1, 3).Str(u"END_VERTEX_DATA").Str(u"END_OBJECT");
  ZValueList negativeFace = badFace;
  negativeFace.entries[8].ints[2] = -1;
  auto list = [] { return ZValueList(); };
  ZValueList bone;
  bone.Str(u"BEGIN_OBJECT").Str(u"VERTEX_DATA").Str(u"BONE").Str(u"END_VERTEX_DATA").Str(u"END_OBJECT");
  ZValueList skin = list().Str(u"SKIN_DATA");
  // Vertices 0 and 1 use bone 0, and vertex 2 uses bone 1; with a single BONE object, index 1 is
  // out of range.
  for (int v = 0; v < 3; ++v) skin.Int(1).Int(v == 2 ? 1 : 0).Float(1);
  skin.Str(u"END_SKIN_DATA");

  struct Case {
    const char* name;
    ZValueList file;
  };
  // Each case breaks one rule: an index outside its list, a parent chain that never ends, a count
  // that is negative or far beyond the data present, or a per-face list read against a face count
  // that changes later.
  const Case cases[] = {
      {"face index past the vertices", Model("4.2", "STRUCTURE", {badFace})},
      {"negative face index", Model("4.2", "STRUCTURE", {negativeFace})},
      {"texture face past the texture vertices",
       Model("4.2", "STRUCTURE",
             {Triangle(list().Str(u"TEXTURE_VERTICES").Int(2).Vec2(0, 0).Vec2(1, 1).Str(u"TEXTURE_FACES").Int3(0, 1, 2))})},
      {"colour face past the colours",
       Model("4.2", "STRUCTURE", {Triangle(list().Str(u"COLOR_VERTICES").Int(1).Colour(1, 2, 3).Int3(0, 0, 1))})},
      {"alpha face past the alphas",
       Model("4.2", "STRUCTURE", {Triangle(list().Str(u"COLOR_ALPHAS").Int(1).Int(9).Int3(0, 5, 0))})},
      {"per-face list before the faces",
       Model("4.2", "STRUCTURE",
             {list().Str(u"BEGIN_OBJECT").Str(u"VERTEX_DATA").Str(u"MATERIAL_IDS").Str(u"END_VERTEX_DATA").Str(u"END_OBJECT")})},
      {"parent index past the objects", Model("4.2", "STRUCTURE", {Triangle({}, list().Str(u"PARENT").Int(1))})},
      {"parent index below -1", Model("4.2", "STRUCTURE", {Triangle({}, list().Str(u"PARENT").Int(-2))})},
      {"parents in a loop",
       Model("4.2", "ACTOR", {Triangle({}, list().Str(u"PARENT").Int(1)), Triangle({}, list().Str(u"PARENT").Int(0))})},
      {"object its own parent by name",
       Model("4.0", "ACTOR", {Block("self", StripVertices(1), StripFaces(1), {}, list().Str(u"PARENT").Str(u"Self"))})},
      {"skin bone past the bones", Model("4.2", "ACTOR", {bone, Triangle({}, skin)})},
      {"negative vertex count", Model("4.2", "STRUCTURE",
                                      {list().Str(u"BEGIN_OBJECT").Str(u"VERTEX_DATA").Str(u"VERTICES").Int(-4)
                                           .Str(u"END_VERTEX_DATA").Str(u"END_OBJECT")})},
      {"huge face count", Model("4.2", "STRUCTURE", {Triangle(list().Str(u"FACES").Int(0x7fffffff))})},
      // The faces counted again after the colour lists: the lists then
      // cover none of the faces that are drawn.
      {"colours given for an earlier face list",
       Model("4.2", "STRUCTURE",
             {Triangle(list().Str(u"FACES").Int(0).Str(u"COLOR_VERTICES").Int(1).Colour(1, 2, 3).Str(u"FACES").Int(1)
                           .Int3(0, 1, 2))})},
      {"alphas given for an earlier face list",
       Model("4.2", "STRUCTURE",
             {Triangle(list().Str(u"FACES").Int(0).Str(u"COLOR_ALPHAS").Int(1).Int(9).Str(u"FACES").Int(1)
                           .Int3(0, 1, 2))})},
      {"huge skin weight count",
       Model("4.2", "ACTOR", {bone, Triangle({}, list().Str(u"SKIN_DATA").Int(0x40000000).Int(0).Float(1))})},
  };
  for (const Case& c : cases) ExpectCorrupt(c.file, c.name);
}

TEST(MalformedModels, UnexpectedKeywords) {
  auto list = [] { return ZValueList(); };
  // BOGUS sits between objects inside the OBJECTS list.
  ZValueList stray = Header("4.2", "STRUCTURE");
  stray.Str(u"OBJECTS").Append(Triangle()).Str(u"BOGUS").Str(u"END_OBJECTS").Append(Footer());
  ExpectCorrupt(stray, "unknown word between objects");
  ZValueList noList = Header("4.2", "STRUCTURE");
  // The triangle is placed with no OBJECTS and END_OBJECTS around it.
  noList.Append(Triangle()).Append(Footer());
  ExpectCorrupt(noList, "object without an object list");
  // DIFFUSE appears with no material entry around it.
  ZValueList materials = list().Str(u"MATERIALS").Str(u"DIFFUSE").Colour(1, 1, 1).Str(u"END_MATERIALS");
  ExpectCorrupt(Model("4.2", "STRUCTURE", {Triangle({}, materials)}), "material line outside a material");

  // Where the format allows other words they are skipped.
  Fixture fx;
  MessageLog log;
  ZModel model(&fx.engine);
  // NEW_FLAG inside the vertex data and NEW_THING after it are unknown words that the loader must
  // skip.
  ZValueList tolerant = Model("4.2", "STRUCTURE", {Triangle(list().Str(u"NEW_FLAG"), list().Str(u"NEW_THING"))});
  EXPECT_EQ(fx.Load(model, tolerant, false), 0);
  EXPECT_EQ(model.objects.size(), 1u);
}

TEST(MalformedModels, TruncationAnywhereFailsCleanly) {
  CubeOptions cube;
  cube.textured = true;
  cube.sixGroups = true;
  // One material covers all 12 faces.
  cube.materialIds = std::vector<int>(12, 1);
  cube.materials = Material(1, 10, 20, 30, 0.5f, "x.tga");
  // Two cubes make sure the cuts fall inside either object, not just one.
  const ZValueList file = Model("4.2", "ACTOR", {Cube(cube), Cube()});
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    // The whole file is serialised once; each cut below is a byte prefix of it.
    const std::string whole = binary ? WriteBinaryValues(file.entries) : WriteTextValues(file.entries);
    Fixture fx;
    {
      ZModel complete(&fx.engine);
      // Loading the uncut file first shows that each refusal below comes from the cut itself.
      ASSERT_EQ(complete.ReadModelFiles(fx.WriteBytes(whole)), 0);
    }
    // Cut into END_GEOMETRY, then at every step back to the header; the
    // END_FILE marker is put back so that its test cannot refuse the file
    // first.
    const size_t endFile = binary ? whole.size() - 18 - 2 : whole.size() - 10 - 3;
    const size_t step = binary ? 6 : 3;
    int refused = 0;
    // min(step, cut) keeps the unsigned subtraction from wrapping below zero, and the loop stops
    // once 4 or fewer bytes remain.
    for (size_t cut = endFile; cut > 4; cut -= std::min(step, cut)) {
      std::string bytes = whole.substr(0, cut);
      // The marker must stay: the version is above 4.111.
      bytes += binary ? std::string("E\0N\0D\0_\0F\0I\0L\0E\0", 16) : std::string("\r\nEND_FILE");
      MessageLog log;
      ZModel model(&fx.engine);
      const int rc = model.ReadModelFiles(fx.WriteBytes(bytes, "cut.zmm"));
      // Any other code, including 0 for success, fails at once and reports the cut.
      ASSERT_TRUE(rc == 2) << "cut at " << cut << " gave " << rc;
      refused += rc == 2;
      // A refused terrain model stays in its list, which builds its face
      // planes and places it: only complete objects may be left in it.
      for (const ZObject* o : model.objects)
        ASSERT_EQ(o->currentPositions.size(), static_cast<size_t>(o->vertexCount)) << "cut at " << cut;
      model.BuildFacePlanes();
      model.Translate(ZVec3(1, 0, 0), false);
    }
    // Since the ASSERT above stops on any other code, this checks that more than 100 cuts were
    // tried.
    EXPECT_GT(refused, 100);
  }
}

TEST(MalformedModels, ModelWithoutObjects) {
  Fixture fx;
  MessageLog log;
  ZModel model(&fx.engine);
  ZValueList empty = Header("4.2", "STRUCTURE");
  // The file is a header, an empty OBJECTS list and a footer.
  empty.Str(u"OBJECTS").Str(u"END_OBJECTS").Append(Footer());
  // An empty object list is accepted, not refused.
  ASSERT_EQ(fx.Load(model, empty, true), 0);
  EXPECT_TRUE(model.objects.empty());
  EXPECT_EQ(model.position, ZVec3());
  EXPECT_EQ(model.centre, ZVec3());
  // With no objects, Translate moves the position by the offset but leaves the centre at zero.
  model.Translate(ZVec3(1, 2, 3), true);
  EXPECT_EQ(model.centre, ZVec3());
  EXPECT_EQ(model.position, ZVec3(1, 2, 3));
}

}  // namespace
