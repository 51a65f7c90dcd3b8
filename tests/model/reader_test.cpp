#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <filesystem>
#include <future>
#include <iterator>
#include <map>
#include <string>

#include "foundation/io/file_loader.h"
#include "model/value_cursor.h"
#include "model_files.h"

using namespace mtest;

namespace {

// The names a model carries in its header, its objects and its materials.
struct Names {
  std::string first = "First";
  std::string body = "Body";
  std::string texture = "Skin.TGA";
};

// A model that exercises every block of the format.
ZValueList RichModel(const Names& names = {}) {
  ZValueList extra;
  extra.Str(u"COLLISIONS").Int(0).Int(1).Str(u"HEIGHTS").Int(1).Str(u"DRAW").Int(1).Str(u"SCRIPT_ONLY").Str(u"0");
  CubeOptions cube;
  cube.name = names.body;
  cube.textured = true;
  cube.sixGroups = true;
  cube.materialIds = {5, 5, 7, 7, 5, 5, 7, 7, 5, 5, 9, 9};
  cube.materials.Append(Material(5, 10, 20, 30, 1.0f, names.texture));
  cube.materials.Append(Material(7, 40, 50, 60, 0.5f));
  ZValueList cubeValues = Cube(cube);
  // Splice colour, alpha and skin data before END_VERTEX_DATA / END_OBJECT.
  ZValueList body;
  for (size_t i = 0; i + 2 < cubeValues.entries.size(); ++i) body.entries.push_back(cubeValues.entries[i]);
  body.Str(u"COLOR_VERTICES").Int(2).Colour(255, 0, 0).Colour(0, 255, 0);
  for (int f = 0; f < 12; ++f) body.Int3(0, 1, f % 2);
  body.Str(u"COLOR_ALPHAS").Int(2).Int(128).Int(255);
  for (int f = 0; f < 12; ++f) body.Int3(1, 0, 1);
  const float rest[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.25f, -0.5f, 2};
  body.Str(u"REST_MATRIX").Matrix4x3(rest).Str(u"REST_SCALE").Vec3(1, 1, 1);
  body.Str(u"END_VERTEX_DATA").Str(u"SKIN_DATA");
  for (int v = 0; v < 8; ++v) body.Int(2).Int(0).Float(0.75f).Int(1).Float(0.25f);
  body.Str(u"END_SKIN_DATA").Str(u"PARENT").Int(-1).Str(u"END_OBJECT");

  ZValueList boneA;
  boneA.Str(u"BEGIN_OBJECT").Str(u"NAME").Str(u"Hip").Str(u"PIVOT_POINT").Vec3(0, 0, 1).Str(u"PARENT").Int(-1);
  boneA.Str(u"VERTEX_DATA").Str(u"BONE").Str(u"VERTICES").Int(0).Str(u"FACES").Int(0).Str(u"END_VERTEX_DATA");
  boneA.Str(u"END_OBJECT");
  ZValueList boneB;
  boneB.Str(u"BEGIN_OBJECT").Str(u"NAME").Str(u"Knee").Str(u"PARENT").Int(1).Str(u"CONSTRAINTS").Str(u"Hip");
  boneB.Str(u"x").Float(1).Str(u"y").Float(2);
  boneB.Str(u"VERTEX_DATA").Str(u"BONE").Str(u"END_VERTEX_DATA").Str(u"END_OBJECT");
  ZValueList model = Model("4.2", "ACTOR", {body, boneA, boneB}, extra);
  for (ZValueEntry& e : model.entries)
    if (e.kind == ZValueEntry::kString && e.text == u"First") {
      e.text = U(names.first);
      break;
    }
  return model;
}

// Two loads of one model; the value forms differ unless sameForm.
void ExpectSameObject(const ZObject& a, const ZObject& b, bool sameForm = false) {
  EXPECT_EQ(a.name, b.name);
  ASSERT_EQ(a.vertexCount, b.vertexCount);
  ASSERT_EQ(a.faceCount, b.faceCount);
  EXPECT_EQ(a.bone, b.bone);
  EXPECT_EQ(a.skinned, b.skinned);
  EXPECT_EQ(a.pivot, b.pivot);
  EXPECT_EQ(a.parentIndex, b.parentIndex);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.constraintWords[i], b.constraintWords[i]);
  for (int i = 0; i < a.vertexCount; ++i) EXPECT_EQ(a.restPositions[i], b.restPositions[i]);
  for (int i = 0; i < a.faceCount; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a.faces[i][k], b.faces[i][k]);
  EXPECT_EQ(std::memcmp(a.objectMatrix.m, b.objectMatrix.m, sizeof a.objectMatrix.m), 0);
  EXPECT_EQ(a.smoothVertexCount, b.smoothVertexCount);
  ASSERT_EQ(a.cornerTexCoords.size(), b.cornerTexCoords.size());
  for (size_t i = 0; i < a.cornerTexCoords.size(); ++i) {
    EXPECT_EQ(a.cornerTexCoords[i].u, b.cornerTexCoords[i].u);
    EXPECT_EQ(a.cornerTexCoords[i].v, b.cornerTexCoords[i].v);
  }
  ASSERT_EQ(a.materials.size(), b.materials.size());
  for (size_t i = 0; i < a.materials.size(); ++i) {
    EXPECT_EQ(a.materials[i].diffuse, b.materials[i].diffuse);
    EXPECT_EQ(a.materials[i].opacity, b.materials[i].opacity);
    EXPECT_EQ(a.materials[i].diffuseMap, b.materials[i].diffuseMap);
  }
  ASSERT_EQ(a.groups.size(), b.groups.size());
  for (size_t i = 0; i < a.groups.size(); ++i) {
    EXPECT_EQ(a.groups[i].firstFace, b.groups[i].firstFace);
    EXPECT_EQ(a.groups[i].faceCount, b.groups[i].faceCount);
  }
  for (int f = 0; f < a.faceCount; ++f) {
    const ZFaceRecord ra = a.FaceRecordAt(f), rb = b.FaceRecordAt(f);
    // Texture ids are the texture manager's, given in load order.
    EXPECT_EQ(ra.textured, rb.textured);
    EXPECT_EQ(ra.diffuseTexture < 0, rb.diffuseTexture < 0);
    EXPECT_EQ(ra.translucentMaterial, rb.translucentMaterial);
    EXPECT_EQ(ra.vertexColours, rb.vertexColours);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(ra.colours[k], rb.colours[k]);
      EXPECT_EQ(ra.alphas[k], rb.alphas[k]);
      ASSERT_EQ(ra.positions[k] != nullptr, rb.positions[k] != nullptr);
      if (ra.positions[k]) {
        EXPECT_EQ(*ra.positions[k], *rb.positions[k]);
      }
      ASSERT_EQ(ra.normals[k] != nullptr, rb.normals[k] != nullptr);
      if (ra.normals[k]) {
        EXPECT_EQ(*ra.normals[k], *rb.normals[k]);
      }
    }
  }
  ASSERT_EQ(a.skinWeights.size(), b.skinWeights.size());
  for (size_t v = 0; v < a.skinWeights.size(); ++v) {
    ASSERT_EQ(a.skinWeights[v].size(), b.skinWeights[v].size());
    for (size_t i = 0; i < a.skinWeights[v].size(); ++i) {
      EXPECT_EQ(a.skinWeights[v][i].bone, b.skinWeights[v][i].bone);
      EXPECT_EQ(a.skinWeights[v][i].weight, b.skinWeights[v][i].weight);
    }
  }
  EXPECT_EQ(a.leadingText.empty(), b.leadingText.empty());
  if (!a.leadingText.empty()) {
    EXPECT_EQ(a.leadingTextBinary == b.leadingTextBinary, sameForm);
  }
}

void ExpectSameModel(const ZModel& a, const ZModel& b, bool sameForm) {
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.version, b.version);
  EXPECT_EQ(a.firstName, b.firstName);
  EXPECT_EQ(a.secondName, b.secondName);
  EXPECT_EQ(a.collisionValue2, b.collisionValue2);
  EXPECT_EQ(a.heights, b.heights);
  EXPECT_EQ(a.visible, b.visible);
  EXPECT_EQ(a.scriptOnly, b.scriptOnly);
  EXPECT_EQ(a.bounds.minX, b.bounds.minX);
  EXPECT_EQ(a.bounds.maxZ, b.bounds.maxZ);
  EXPECT_EQ(a.position, b.position);
  ASSERT_EQ(a.objects.size(), b.objects.size());
  for (size_t i = 0; i < a.objects.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectSameObject(*a.objects[i], *b.objects[i], sameForm);
  }
}

TEST(ModelReader, TextAndBinaryFormsLoadToIdenticalData) {
  // Names beyond ASCII must come back the same from the text form, whose
  // file then carries a byte-order mark.
  const struct {
    const char* what;
    Names names;
    ZString first;
    ZString object;
    ZString texture;
  } cases[] = {
      {"ascii names", {}, u"first", u"body", u"c:\\proj\\textures\\skin.tga"},
      {"latin-1 names", {"Caf\u00e9", "K\u00f6rper", "Peau_\u00c9t\u00e9.TGA"}, u"caf\u00e9", u"k\u00f6rper",
       u"c:\\proj\\textures\\peau_\u00e9t\u00e9.tga"},
      {"names beyond latin-1", {"\u6a21\u578b", "\u03a3\u03ce\u03bc\u03b1", "\u0422\u0435\u043a\u0441.tga"},
       u"\u6a21\u578b", u"\u03a3\u03ce\u03bc\u03b1", u"c:\\proj\\textures\\\u0422\u0435\u043a\u0441.tga"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture fx;
    fx.engine.texturesFolder = u"C:\\Proj\\Textures\\";
    fx.UseSpyTextures();
    MessageLog log;
    ZModel text(&fx.engine), binary(&fx.engine);
    ASSERT_EQ(fx.Load(text, RichModel(c.names), false), 0);
    EXPECT_EQ(gBinaryValueMode, 0);
    ASSERT_EQ(fx.Load(binary, RichModel(c.names), true), 0);
    EXPECT_EQ(gBinaryValueMode, 1);
    EXPECT_TRUE(log.texts.empty());

    for (ZModel* m : {&text, &binary}) {
      EXPECT_EQ(m->kind, ZModel::kActor);
      EXPECT_EQ(m->firstName, c.first);
      EXPECT_EQ(m->secondName, u"second");
      EXPECT_EQ(m->collisionValue1, 0);
      EXPECT_EQ(m->collisionValue2, 1);
      EXPECT_EQ(m->collisions, 1);
      EXPECT_EQ(m->heights, 1);
      EXPECT_EQ(m->visible, 1);
      EXPECT_EQ(m->hasSkinnedObjects, 1);
      ASSERT_EQ(m->objects.size(), 3u);
      EXPECT_EQ(m->objects[0]->name, c.object);
      EXPECT_EQ(m->boneObjects.size(), 2u);
      EXPECT_EQ(m->objects[0]->materials[0].diffuseMap, c.texture);
      EXPECT_EQ(m->objects[0]->objectMatrix.GetTranslation(), ZVec3(0.25f, -0.5f, 2));
      EXPECT_EQ(m->objects[2]->constraintWords[0], u"hip");
      EXPECT_EQ(m->objects[0]->skinWeights[0].size(), 2u);
    }
    ExpectSameModel(text, binary, false);
  }
}

// A terrain of n x n quads: two materials in bands of rows (one textured),
// texture coordinates, colour vertices with alphas, smoothing groups with
// some left to number, and rows whose vertices coincide with the row below
// so that reading moves them apart.
ZValueList GeneratedTerrain(int n) {
  const int side = n + 1;
  ZValueList v;
  v.Str(u"BEGIN_OBJECT").Str(u"NAME").Str(u"Ground").Str(u"MATERIALS");
  v.Append(Material(1, 90, 120, 60, 1.0f, "grass.tga")).Append(Material(2, 30, 60, 200, 0.5f));
  v.Str(u"END_MATERIALS").Str(u"VERTEX_DATA").Str(u"VERTICES").Int(side * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const int row = y % 7 == 3 ? y - 1 : y;  // lies on the row below
      v.Vec3(x * 1.5f, row * 1.5f, std::sin(x * 0.37f) * std::cos(row * 0.21f) * 4.0f);
    }
  const int faces = 2 * n * n;
  v.Str(u"FACES").Int(faces);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = y * side + x;
      v.Int3(a, a + 1, a + side + 1).Int3(a, a + side + 1, a + side);
    }
  v.Str(u"SMOOTH_GROUPS");
  for (int f = 0; f < faces; ++f) v.Int(f % 11 == 0 ? -1 : 1 + (f / (2 * n)) % 3);
  v.Str(u"TEXTURE_VERTICES").Int(side * side);
  for (int i = 0; i < side * side; ++i) v.Vec2((i % side) / float(n), (i / side) / float(n));
  v.Str(u"TEXTURE_FACES");
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = y * side + x;
      v.Int3(a, a + 1, a + side + 1).Int3(a, a + side + 1, a + side);
    }
  v.Str(u"MATERIAL_IDS");
  for (int f = 0; f < faces; ++f) v.Int((f / (2 * n)) % 5 == 4 ? 2 : 1);
  v.Str(u"COLOR_VERTICES").Int(3).Colour(255, 0, 0).Colour(0, 255, 0).Colour(10, 20, 30);
  for (int f = 0; f < faces; ++f) v.Int3(f % 3, (f + 1) % 3, (f + 2) % 3);
  v.Str(u"COLOR_ALPHAS").Int(2).Int(40).Int(250);
  for (int f = 0; f < faces; ++f) v.Int3(f % 2, 1, 0);
  v.Str(u"END_VERTEX_DATA").Str(u"END_OBJECT");
  return Model("4.2", "TERRAIN", {v});
}

TEST(ModelReader, AGeneratedTerrainLoadsToIdenticalDataFromBothForms) {
  constexpr int kQuads = 48;
  Fixture fx;
  fx.UseSpyTextures();
  MessageLog log;
  ZModel text(&fx.engine), binary(&fx.engine);
  const ZValueList terrain = GeneratedTerrain(kQuads);
  ASSERT_EQ(fx.Load(text, terrain, false), 0);
  ASSERT_EQ(fx.Load(binary, terrain, true), 0);
  EXPECT_TRUE(log.texts.empty());
  ASSERT_EQ(text.objects.size(), 1u);
  const ZObject& a = *text.objects[0];
  const ZObject& b = *binary.objects[0];
  EXPECT_EQ(a.faceCount, 2 * kQuads * kQuads);
  // Nine bands of the second material between ten of the first.
  EXPECT_EQ(a.groups.size(), 19u);
  ExpectSameModel(text, binary, false);
  // What the reader derives, one array after another.
  auto same = [](const auto& x, const auto& y, const char* what) {
    ASSERT_EQ(x.size(), y.size()) << what;
    for (size_t i = 0; i < x.size(); ++i) ASSERT_TRUE(x[i] == y[i]) << what << " " << i;
  };
  std::vector<int32_t> groupsA(a.smoothingGroups.data(), a.smoothingGroups.data() + a.smoothingGroups.size());
  std::vector<int32_t> groupsB(b.smoothingGroups.data(), b.smoothingGroups.data() + b.smoothingGroups.size());
  same(groupsA, groupsB, "smoothing groups");
  same(a.faceNormals, b.faceNormals, "face normals");
  same(a.currentPositions, b.currentPositions, "current positions");
  for (int f = 0; f < a.faceCount; ++f)
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(a.textureFaces[f][k], b.textureFaces[f][k]) << f;
      ASSERT_EQ(a.smoothTriples[f][k], b.smoothTriples[f][k]) << f;
    }
  // The coinciding rows were moved apart, the same way in both.
  EXPECT_NE(a.restPositions[3 * (kQuads + 1)], a.restPositions[2 * (kQuads + 1)]);
  // Untouched numbers keep every bit through the text form.
  EXPECT_EQ(a.restPositions[kQuads + 2], ZVec3(1.5f, 1.5f, std::sin(0.37f) * std::cos(0.21f) * 4.0f));
}

TEST(ModelReader, LineEndsMayBeBareLineFeeds) {
  // The same text model with CR LF line ends, with LF line ends, and with LF
  // line ends and no marker line.
  const std::string crlf = WriteTextValues(RichModel().entries);
  std::string lf;
  for (char ch : crlf)
    if (ch != '\r') lf.push_back(ch);
  ASSERT_EQ(lf.substr(0, 9), "A\nZMODEL\n");
  const std::string bare = lf.substr(2);
  Fixture fx;
  fx.UseSpyTextures();
  MessageLog log;
  ZModel a(&fx.engine), b(&fx.engine), c(&fx.engine);
  ASSERT_EQ(a.ReadModelFiles(fx.WriteBytes(crlf)), 0);
  ASSERT_EQ(b.ReadModelFiles(fx.WriteBytes(lf)), 0);
  ASSERT_EQ(c.ReadModelFiles(fx.WriteBytes(bare)), 0);
  EXPECT_TRUE(log.texts.empty());
  EXPECT_EQ(a.objects.size(), 3u);
  ExpectSameModel(a, b, true);
  ExpectSameModel(a, c, true);
  // The kind is peeked by the same rule.
  for (const std::string* file : std::initializer_list<const std::string*>{&lf, &bare}) {
    int kind = -1;
    EXPECT_EQ(ReadModelKind(&fx.engine, fx.WriteBytes(*file), kind), 0);
    EXPECT_EQ(kind, ZModel::kActor);
  }
}

// "ZMODEL", "4.2", "STRUCTURE", names "t" and "u", one triangle object,
// spelled unit by unit: strings are zero-terminated UTF-16LE; numbers take
// 8-byte slots, the value's 4 bytes then 4 unused.
#define S1(a) a "\0"
#define END "\0\0"
#define SLOT(b0, b1, b2, b3) b0 b1 b2 b3 "\0\0\0\0"
const char kHandSpelledTriangle[] =
    "\xFF\xFE" "B\0" "\0\0"                                                  // mark, marker "B" and one unit
    "Z\0M\0O\0D\0E\0L\0" END "4\0.\0" "2\0" END                              // magic, version
    "S\0T\0R\0U\0C\0T\0U\0R\0E\0" END "t\0" END "u\0" END                    // kind, names
    "O\0B\0J\0E\0C\0T\0S\0" END "B\0E\0G\0I\0N\0_\0O\0B\0J\0E\0C\0T\0" END
    "N\0A\0M\0E\0" END "T\0r\0i\0" END
    "V\0E\0R\0T\0E\0X\0_\0D\0A\0T\0A\0" END
    "V\0E\0R\0T\0I\0C\0E\0S\0" END SLOT("\x03", "\0", "\0", "\0")             // 3 vertices
    SLOT("\0", "\0", "\0", "\0") SLOT("\0", "\0", "\0", "\0") SLOT("\0", "\0", "\0", "\0")         // (0, 0, 0)
    SLOT("\0", "\0", "\x80", "\x3f") SLOT("\0", "\0", "\0", "\0") SLOT("\0", "\0", "\0", "\0")     // (1, 0, 0)
    SLOT("\0", "\0", "\0", "\0") SLOT("\0", "\0", "\0", "\x40") SLOT("\0", "\0", "\0", "\xc0")     // (0, 2, -2)
    "F\0A\0C\0E\0S\0" END SLOT("\x01", "\0", "\0", "\0")                        // 1 face
    SLOT("\0", "\0", "\0", "\0") SLOT("\x01", "\0", "\0", "\0") SLOT("\x02", "\0", "\0", "\0")     // (0, 1, 2)
    "E\0N\0D\0_\0V\0E\0R\0T\0E\0X\0_\0D\0A\0T\0A\0" END
    "E\0N\0D\0_\0O\0B\0J\0E\0C\0T\0" END "E\0N\0D\0_\0O\0B\0J\0E\0C\0T\0S\0" END
    "E\0N\0D\0_\0G\0E\0O\0M\0E\0T\0R\0Y\0" END "E\0N\0D\0_\0F\0I\0L\0E\0" END;
#undef S1
#undef END
#undef SLOT

TEST(ModelReader, HandSpelledBinaryFixtureLoads) {
  Fixture fx;
  MessageLog log;
  ZModel model(&fx.engine);
  const ZString path = fx.WriteBytes(std::string(kHandSpelledTriangle, sizeof kHandSpelledTriangle - 1));
  ASSERT_EQ(model.ReadModelFiles(path), 0);
  EXPECT_TRUE(log.texts.empty());
  EXPECT_EQ(gBinaryValueMode, 1);
  EXPECT_FLOAT_EQ(model.version, 4.2f);
  EXPECT_EQ(model.kind, ZModel::kStructure);
  EXPECT_EQ(model.firstName, u"t");
  EXPECT_EQ(model.secondName, u"u");
  ASSERT_EQ(model.objects.size(), 1u);
  const ZObject& tri = *model.objects[0];
  EXPECT_EQ(tri.name, u"tri");
  ASSERT_EQ(tri.vertexCount, 3);
  EXPECT_EQ(tri.restPositions[1], ZVec3(1, 0, 0));
  EXPECT_EQ(tri.restPositions[2], ZVec3(0, 2, -2));
  ASSERT_EQ(tri.faceCount, 1);
  EXPECT_EQ(tri.faces[0][2], 2);
  // The same description through the writer gives the same bytes.
  ZValueList same;
  same.Str(u"ZMODEL").Str(u"4.2").Str(u"STRUCTURE").Str(u"t").Str(u"u").Str(u"OBJECTS").Str(u"BEGIN_OBJECT");
  same.Str(u"NAME").Str(u"Tri").Str(u"VERTEX_DATA").Str(u"VERTICES").Int(3).Vec3(0, 0, 0).Vec3(1, 0, 0).Vec3(0, 2, -2);
  same.Str(u"FACES").Int(1).Int3(0, 1, 2).Str(u"END_VERTEX_DATA").Str(u"END_OBJECT").Str(u"END_OBJECTS");
  same.Str(u"END_GEOMETRY").Str(u"END_FILE");
  EXPECT_EQ(WriteBinaryValues(same.entries), std::string(kHandSpelledTriangle, sizeof kHandSpelledTriangle - 1));
}

// Version 3.5 (no kind word), COLLISIONS with two values, DRAW 0, a
// material with a colour (slots keep the value's low byte), an opacity and
// an id, and a parent given by name.
#define END "\0\0"
#define SLOT(b0, b1, b2, b3) b0 b1 b2 b3 "\0\0\0\0"
#define ZERO SLOT("\0", "\0", "\0", "\0")
const char kHandSpelledMaterial[] =
    "\xFF\xFE" "B\0" "\0\0"
    "Z\0M\0O\0D\0E\0L\0" END "3\0.\0" "5\0" END "M\0" END "N\0" END
    "C\0O\0L\0L\0I\0S\0I\0O\0N\0S\0" END SLOT("\x01", "\0", "\0", "\0") ZERO   // 1 0
    "D\0R\0A\0W\0" END ZERO                                                          // 0
    "O\0B\0J\0E\0C\0T\0S\0" END "B\0E\0G\0I\0N\0_\0O\0B\0J\0E\0C\0T\0" END
    "P\0A\0R\0E\0N\0T\0" END "R\0o\0o\0t\0" END
    "M\0A\0T\0E\0R\0I\0A\0L\0S\0" END "B\0E\0G\0I\0N\0_\0M\0A\0T\0E\0R\0I\0A\0L\0" END
    "D\0I\0F\0F\0U\0S\0E\0" END
    SLOT("\xff", "\0", "\0", "\0") SLOT("\x80", "\0", "\0", "\0") SLOT("\x07", "\x01", "\0", "\0")  // 255 128 263
    "O\0P\0A\0C\0I\0T\0Y\0" END SLOT("\0", "\0", "\0", "\x3f")                    // 0.5
    "M\0A\0T\0I\0D\0" END SLOT("\x02", "\0", "\0", "\0")                             // 2
    "E\0N\0D\0_\0M\0A\0T\0E\0R\0I\0A\0L\0" END "E\0N\0D\0_\0M\0A\0T\0E\0R\0I\0A\0L\0S\0" END
    "E\0N\0D\0_\0O\0B\0J\0E\0C\0T\0" END "E\0N\0D\0_\0O\0B\0J\0E\0C\0T\0S\0" END
    "E\0N\0D\0_\0G\0E\0O\0M\0E\0T\0R\0Y\0" END;
#undef END
#undef SLOT
#undef ZERO

TEST(ModelReader, HandSpelledBinaryMaterialFixtureLoads) {
  Fixture fx;
  MessageLog log;
  ZModel model(&fx.engine);
  const std::string bytes(kHandSpelledMaterial, sizeof kHandSpelledMaterial - 1);
  ASSERT_EQ(model.ReadModelFiles(fx.WriteBytes(bytes)), 0);
  EXPECT_TRUE(log.texts.empty());
  EXPECT_FLOAT_EQ(model.version, 3.5f);
  EXPECT_EQ(model.kind, 0);
  EXPECT_EQ(model.firstName, u"m");
  EXPECT_EQ(model.collisionValue1, 1);
  EXPECT_EQ(model.collisionValue2, 0);
  EXPECT_EQ(model.visible, 0);
  ASSERT_EQ(model.objects.size(), 1u);
  const ZObject& o = *model.objects[0];
  EXPECT_EQ(o.parentName, u"root");
  ASSERT_EQ(o.materials.size(), 1u);
  EXPECT_EQ(o.materials[0].diffuse, ZColor3(255, 128, 7));
  EXPECT_EQ(o.materials[0].opacity, 0.5f);
  ASSERT_EQ(o.materialIdList.size(), 1u);
  EXPECT_EQ(o.materialIdList[0], 2);
  ZValueList same;
  same.Str(u"ZMODEL").Str(u"3.5").Str(u"M").Str(u"N").Str(u"COLLISIONS").Int(1).Int(0).Str(u"DRAW").Int(0);
  same.Str(u"OBJECTS").Str(u"BEGIN_OBJECT").Str(u"PARENT").Str(u"Root").Str(u"MATERIALS").Str(u"BEGIN_MATERIAL");
  same.Str(u"DIFFUSE").Colour(255, 128, 263).Str(u"OPACITY").Float(0.5f).Str(u"MATID").Int(2);
  same.Str(u"END_MATERIAL").Str(u"END_MATERIALS").Str(u"END_OBJECT").Str(u"END_OBJECTS").Str(u"END_GEOMETRY");
  EXPECT_EQ(WriteBinaryValues(same.entries), bytes);
}

TEST(ModelReader, TextFileWithoutMarkerIsReadAsText) {
  Fixture fx;
  MessageLog log;
  ZModel model(&fx.engine);
  std::string text = WriteTextValues(Model("4.2", "TERRAIN", {Cube()}).entries);
  text.erase(0, 3);  // no "A" line
  gBinaryValueMode = 1;
  ASSERT_EQ(model.ReadModelFiles(fx.WriteBytes(text)), 0);
  EXPECT_EQ(gBinaryValueMode, 0);
  EXPECT_EQ(model.kind, ZModel::kTerrain);
  EXPECT_EQ(model.objects.size(), 1u);
}

// A model in text form names its texture whatever the encoding it was saved
// in: UTF-8 without a mark, with the mark, UTF-16 (the writer's choice for
// names beyond ASCII), or Latin-1; the request names the file on disk. One
// that is not well-formed UTF-8 is read byte for byte, as it always was.
TEST(ModelReader, ATextFormModelNamesItsTextureInEveryEncoding) {
  Fixture fx;
  MessageLog log;
  fx.dir.Write("Level/Textures/W\xC3\xA4rme.png", "x");
  fx.engine.texturesFolder = U(fx.dir.Path().string()) + u"\\level\\textures\\";
  const auto file = [](const std::string& texture, const std::string& part) {
    CubeOptions cube;
    cube.textured = true;
    cube.name = "PART";
    cube.materials = Material(0, 10, 20, 30, 1.0f, "TEXTURE.png");
    std::string text = WriteTextValues(Model("4.2", "STRUCTURE", {Cube(cube)}).entries);
    text.replace(text.find("TEXTURE"), 7, texture);
    text.replace(text.find("PART"), 4, part);
    return text;
  };
  const struct {
    const char* what;
    std::string bytes;
    const char16_t* part;  // the object's name as read
    bool found;
  } cases[] = {
      {"utf-8 without a mark", file("W\xC3\xA4rme", "H\xC3\xBCtte"), u"h\u00FCtte", true},
      {"utf-8 with a mark", "\xEF\xBB\xBF" + file("W\xC3\xA4rme", "H\xC3\xBCtte"), u"h\u00FCtte", true},
      {"utf-16 with a mark", WriteTextValues([] {
         CubeOptions cube;
         cube.textured = true;
         cube.name = "H\xC3\xBCtte";
         cube.materials = Material(0, 10, 20, 30, 1.0f, "W\xC3\xA4rme.png");
         return Model("4.2", "STRUCTURE", {Cube(cube)}).entries;
       }()),
       u"h\u00FCtte", true},
      {"latin-1", file("W\xE4rme", "H\xFCtte"), u"h\u00FCtte", true},
      {"utf-8 texture, latin-1 part: byte for byte", file("W\xC3\xA4rme", "H\xFCtte"), u"h\u00FCtte", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SpyTextures& textures = fx.UseSpyTextures();
    ZModel model(&fx.engine);
    ASSERT_EQ(model.ReadModelFiles(fx.WriteBytes(c.bytes)), 0);
    ASSERT_EQ(model.objects.size(), 1u);
    EXPECT_EQ(model.objects[0]->name, c.part);
    ASSERT_EQ(textures.requests.size(), 1u);
    EXPECT_EQ(FileExists(textures.requests[0].path, false), c.found) << plat::Utf16ToUtf8(textures.requests[0].path);
  }
  EXPECT_TRUE(log.texts.empty());
}

// The readers of models, animations and camera animations take a file's
// first character for its value form: a binary-form file ("B") without a
// byte-order mark keeps one unit per byte even when its bytes happen to be
// well-formed UTF-8, its slots being data; the text form and a file without
// the marker are text.
TEST(ModelReader, ABinaryFormFileIsNeverDecodedAsText) {
  Fixture fx;
  const struct {
    const char* what;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"binary form, 8-bit", "B\xC3\xBC\xE2\x82\xAC\x01", u"B\u00C3\u00BC\u00E2\u0082\u00AC\u0001"},
      {"text form", "A\r\nw\xC3\xA4rme", u"A\r\nw\u00E4rme"},
      {"no marker", "ZMODEL\r\nw\xC3\xA4rme", u"ZMODEL\r\nw\u00E4rme"},
      {"text form in latin-1", "A\r\nw\xE4rme", u"A\r\nw\u00E4rme"},
      {"binary form with a utf-16 mark", std::string("\xFF\xFE" "B\0\xC3\xBC", 6), u"B\uBCC3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZFileLoader loader(nullptr);
    ASSERT_EQ(ReadValueFile(loader, fx.WriteBytes(c.bytes), false), 0);
    EXPECT_EQ(std::u16string(loader.Text(), loader.TextLength()), c.text);
  }
}

TEST(ModelReader, VersionThresholds) {
  Fixture fx;
  ZValueList parentByName;
  parentByName.Str(u"BEGIN_OBJECT").Str(u"NAME").Str(u"Child").Str(u"PARENT").Str(u"CUBE").Str(u"VERTEX_DATA");
  parentByName.Str(u"DUMMY").Str(u"END_VERTEX_DATA").Str(u"END_OBJECT");
  ZValueList parentByIndex;
  parentByIndex.Str(u"BEGIN_OBJECT").Str(u"NAME").Str(u"Child").Str(u"PARENT").Int(0).Str(u"VERTEX_DATA");
  parentByIndex.Str(u"DUMMY").Str(u"END_VERTEX_DATA").Str(u"END_OBJECT");
  auto withoutEndFile = [](ZValueList v) {
    v.entries.pop_back();
    return v;
  };

  struct Case {
    const char* name;
    ZValueList file;
    int result;
    int kind;
  };
  const Case cases[] = {
      {"3.99 has no kind word", Model("3.99", "", {Cube(), parentByName}), 0, 0},
      {"3.991 has a kind word", Model("3.991", "ACTOR", {Cube(), parentByName}), 0, ZModel::kActor},
      {"4.101 gives the parent as an index", Model("4.101", "STRUCTURE", {Cube(), parentByIndex}), 0,
       ZModel::kStructure},
      {"4.111 needs no END_FILE", withoutEndFile(Model("4.111", "TERRAIN", {Cube(), parentByIndex})), 0,
       ZModel::kTerrain},
      {"4.112 without END_FILE is refused", withoutEndFile(Model("4.112", "TERRAIN", {Cube(), parentByIndex})), 2,
       ZModel::kTerrain},
  };
  for (bool binary : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (binary ? " (binary)" : " (text)"));
      MessageLog log;
      ZModel model(&fx.engine);
      model.actor = 1;
      const ZString path = fx.Write(c.file, binary);
      ASSERT_EQ(model.ReadModelFiles(path), c.result);
      EXPECT_EQ(model.kind, c.kind);
      if (c.result == 2) {
        ASSERT_EQ(log.texts.size(), 1u);
        EXPECT_EQ(log.captions[0], u"File Error");
        EXPECT_EQ(log.texts[0], path + u"\nis incomplete or corrupt.\nTry re-exporting the file.");
        continue;
      }
      EXPECT_TRUE(log.texts.empty());
      ASSERT_EQ(model.objects.size(), 2u);
      EXPECT_EQ(model.firstName, u"first");  // the kind word was not taken as a name
      // The child found its parent both ways.
      EXPECT_EQ(model.objects[1]->parent, model.objects[0]);
      ASSERT_EQ(model.objects[0]->children.size(), 1u);
    }
  }
}

TEST(ModelReader, HeaderEntries) {
  Fixture fx;
  MessageLog log;
  struct Case {
    const char* name;
    std::string version;
    ZValueList extra;
    uint8_t c1, c2, collisions, heights, visible, scriptOnly, yUp, groupPivot;
  };
  auto list = [] { return ZValueList(); };
  const Case cases[] = {
      {"HEIGHTS 2 sets nothing", "4.2", list().Str(u"HEIGHTS").Int(2), 0, 0, 0, 0, 1, 0, 0, 0},
      {"DRAW 1 keeps visible", "4.2", list().Str(u"DRAW").Int(1), 0, 0, 0, 0, 1, 0, 0, 0},
      {"DRAW 0 hides", "4.2", list().Str(u"DRAW").Int(0), 0, 0, 0, 0, 0, 0, 0, 0},
      {"COLLISIONS 0 1", "4.2", list().Str(u"COLLISIONS").Int(0).Int(1), 0, 1, 1, 0, 1, 0, 0, 0},
      {"COLLISIONS 1 before 3.045", "3.04", list().Str(u"COLLISIONS").Int(1), 1, 1, 1, 0, 1, 0, 0, 0},
      {"all entries in order", "4.2",
       list().Str(u"COLLISIONS").Int(1).Int(0).Str(u"HEIGHTS").Int(1).Str(u"DRAW").Int(0).Str(u"SCRIPT_ONLY")
           .Str(u" 1").Str(u"GROUP_PIVOT").Vec3(1, 2, 3).Str(u"Y_AXIS_UP"),
       1, 0, 1, 1, 0, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZModel m(&fx.engine);
    ASSERT_EQ(fx.Load(m, Model(c.version, c.version > "3.99" ? "STRUCTURE" : "", {Cube()}, c.extra), false), 0);
    EXPECT_EQ(m.collisionValue1, c.c1);
    EXPECT_EQ(m.collisionValue2, c.c2);
    EXPECT_EQ(m.collisions, c.collisions);
    EXPECT_EQ(m.heights, c.heights);
    EXPECT_EQ(m.visible, c.visible);
    EXPECT_EQ(m.scriptOnly, c.scriptOnly);
    EXPECT_EQ(m.yAxisUp, c.yUp);
    EXPECT_EQ(m.groupPivotFlag, c.groupPivot);
    if (c.groupPivot) {
      // A group pivot places the model but leaves its centre.
      EXPECT_EQ(m.position, ZVec3(1, 2, 3));
      EXPECT_EQ(m.pivot, ZVec3(1, 2, 3));
      EXPECT_EQ(m.centre, ZVec3());
    }
  }
  EXPECT_TRUE(log.texts.empty());
}

// Parents by name take the first object of the name, constraint targets
// the last object named by any of the words; the reader finds both through
// name tables, so a file of many objects reads in linear time.
TEST(ModelReader, ParentsAndConstraintTargetsByName) {
  auto object = [](const std::string& name, const ZValueList& extra) {
    ZValueList v;
    v.Str(u"BEGIN_OBJECT").Str(u"NAME").Str(U(name)).Append(extra).Str(u"END_OBJECT");
    return v;
  };
  ZValueList child;
  child.Str(u"PARENT").Str(u"P").Str(u"CONSTRAINTS").Str(u"x").Str(u"p").Float(0).Str(u"q").Float(0);
  ZValueList grandchild;
  grandchild.Str(u"PARENT").Str(u"c").Str(u"CONSTRAINTS").Str(u"none").Str(u"").Float(0).Str(u"").Float(0);
  const ZValueList file = Model("4.0", "ACTOR", {object("p", {}), object("c", child), object("q", {}),
                                                  object("p", {}), object("g", grandchild)});
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    Fixture fx;
    MessageLog log;
    ZModel m(&fx.engine);
    m.actor = 1;  // only actors are linked
    ASSERT_EQ(fx.Load(m, file, binary), 0);
    ASSERT_EQ(m.objects.size(), 5u);
    const auto& o = m.objects;
    EXPECT_EQ(o[1]->parent, o[0]);
    EXPECT_EQ(o[4]->parent, o[1]);
    EXPECT_EQ(o[3]->parent, nullptr);
    EXPECT_EQ(o[0]->children, std::vector<ZObject*>({o[1]}));
    EXPECT_EQ(o[1]->constraintTarget, o[3]);  // the later of "p" (3) and "q" (2)
    EXPECT_EQ(o[4]->constraintTarget, nullptr);
    EXPECT_EQ(m.ParentIndexes(), std::vector<int>({-1, 0, -1, -1, 1}));
  }
}

// A file that the load refuses is named, whatever stops it: a wrong magic
// word, line ends converted twice (every value line followed by an empty
// one), a byte-order mark alone, a number beyond the float range.
TEST(ModelReader, RefusedFilesAreNamed) {
  Fixture fx;
  MessageLog log;
  ZValueList wrongMagic;
  wrongMagic.Str(u"ZANIMATION").Str(u"4.2");
  std::string doubled;
  for (char ch : WriteTextValues(Model("4.2", "ACTOR", {Cube()}).entries)) {
    if (ch == '\n') doubled += '\r';
    doubled += ch;
  }
  ZValueList hugeVertex;
  hugeVertex.Str(u"ZMODEL").Str(u"4.2").Str(u"STRUCTURE").Str(u"a").Str(u"b").Str(u"OBJECTS").Str(u"BEGIN_OBJECT");
  hugeVertex.Str(u"NAME").Str(u"o").Str(u"VERTEX_DATA").Str(u"VERTICES").Int(1);
  ZValueList hugeVersion;
  hugeVersion.Str(u"ZMODEL").Str(U("1" + std::string(44, '0'))).Str(u"ACTOR").Str(u"a").Str(u"b");
  const std::string forty = "1" + std::string(44, '0');
  const std::string corrupt = "\nis incomplete or corrupt.\nTry re-exporting the file.";
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;  // after the path; empty: "File is empty: " before it
  } cases[] = {
      {"wrong magic word, text", WriteTextValues(wrongMagic.entries), corrupt},
      {"wrong magic word, binary", WriteBinaryValues(wrongMagic.entries), corrupt},
      {"line ends converted twice", doubled, corrupt},
      {"version beyond the float range", WriteTextValues(hugeVersion.entries), corrupt},
      {"vertex of forty-five digits",
       WriteTextValues(hugeVertex.entries) + "[" + forty + ", 0, 0]\r\nEND_VERTEX_DATA\r\nEND_OBJECT\r\n"
           "END_OBJECTS\r\nEND_GEOMETRY\r\nEND_FILE\r\n",
       corrupt},
      {"vertex beyond the float range", WriteTextValues(hugeVertex.entries) + "[1e39, 0, 0]\r\n" +
           "END_VERTEX_DATA\r\nEND_OBJECT\r\nEND_OBJECTS\r\nEND_GEOMETRY\r\nEND_FILE\r\n",
       corrupt},
      {"utf-16 byte-order mark alone", "\xFF\xFE", ""},
      {"utf-8 byte-order mark alone", "\xEF\xBB\xBF", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.captions.clear();
    log.texts.clear();
    ZModel model(&fx.engine);
    const ZString path = fx.WriteBytes(c.bytes);
    EXPECT_NE(model.ReadModelFiles(path), 0);
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_EQ(log.captions[0], u"File Error");
    EXPECT_EQ(log.texts[0], c.message.empty() ? u"File is empty: " + path : path + U(c.message));
    for (const ZObject* o : model.objects)
      for (size_t k = 0; k < o->restPositions.size(); ++k) {
        const ZVec3& p = o->restPositions[k];
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
      }
  }
  // A missing file is the loader's failure.
  log.texts.clear();
  ZModel model(&fx.engine);
  EXPECT_EQ(model.ReadModelFiles(U((fx.dir.Path() / "none.zmm").string())), 1);
  EXPECT_EQ(log.texts.size(), 1u);
}

TEST(ModelReader, ModelKindIsPeekedWithoutLoading) {
  Fixture fx;
  MessageLog log;
  int kind = -1;
  EXPECT_EQ(ReadModelKind(&fx.engine, fx.Write(Model("4.2", "TEXT", {Cube()}), true), kind), 0);
  EXPECT_EQ(kind, ZModel::kText);
  kind = -1;
  EXPECT_EQ(ReadModelKind(&fx.engine, fx.Write(Model("3.5", "", {Cube()}), false), kind), 0);
  EXPECT_EQ(kind, -1);  // the first name is no kind word
  ZValueList v;
  v.Str(u"ZMAP");
  EXPECT_EQ(ReadModelKind(&fx.engine, fx.Write(v, false), kind), 2);
  EXPECT_TRUE(log.texts.empty());
}

// A file the peek refuses: the kind it was meant to have comes from where
// its header holds the kind word, whatever ends the words; both are quiet
// (the player's load of the file names it).
TEST(ModelReader, TheKindOfAFileThatIsNoModelIsGuessedFromItsHeader) {
  Fixture fx;
  MessageLog log;
  const struct {
    const char* name;
    std::string bytes;
    int kind;
  } cases[] = {
      {"line ends converted twice", "A\r\r\nZMODEL\r\r\n4.2\r\r\nACTOR\r\r\ncrate\r\r\n", ZModel::kActor},
      {"wrong magic word", "A\r\nZMODAL\r\n4.2\r\nSTRUCTURE\r\n", ZModel::kStructure},
      {"no marker, blank lines first", "\r\n\r\nZMODAL\r\n4.2\r\nTERRAIN\r\n", ZModel::kTerrain},
      {"no kind word where it belongs", "A\r\nZMODAL\r\nACTOR\r\n", 0},
      {"not a model at all", "ZMAP\r\n12 12\r\n", 0},
      {"empty", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ZString path = fx.WriteBytes(c.bytes);
    int kind = -1;
    EXPECT_NE(ReadModelKind(&fx.engine, path, kind), 0);
    EXPECT_EQ(GuessModelKind(&fx.engine, path), c.kind);
  }
  // The binary form: its words end with zero units.
  ZValueList binary;
  binary.Str(u"ZMODAL");
  binary.Str(u"4.2");
  binary.Str(u"TEXT");
  const ZString path = fx.Write(binary, true);
  int kind = -1;
  EXPECT_EQ(ReadModelKind(&fx.engine, path, kind), 2);
  EXPECT_EQ(GuessModelKind(&fx.engine, path), ZModel::kText);
  EXPECT_TRUE(log.texts.empty());
}

}  // namespace

namespace {

TEST(ModelWriter, DescriptionGivesTheSameFileAsTheList) {
  const std::string description =
      "# header\n"
      "str ZMODEL\r\n"
      "str 4.2\n"
      "int -7\n"
      "float 0.1\n"
      "vec2 0.5 1\n"
      "vec3 1 2 3\n"
      "int3 0 1 2\n"
      "colour 255 0 9\n"
      "matrix 1 0 0 0 1 0 0 0 1 7 8 9\n"
      "str \n";
  std::vector<ZValueEntry> parsed;
  int errorLine = 0;
  ASSERT_TRUE(ParseValueDescription(description, parsed, errorLine));
  const float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 7, 8, 9};
  ZValueList list;
  list.Str(u"ZMODEL").Str(u"4.2").Int(-7).Float(0.1f).Vec2(0.5f, 1).Vec3(1, 2, 3).Int3(0, 1, 2).Colour(255, 0, 9);
  list.Matrix4x3(m).Str(u"");
  EXPECT_EQ(WriteTextValues(parsed), WriteTextValues(list.entries));
  EXPECT_EQ(WriteBinaryValues(parsed), WriteBinaryValues(list.entries));
  EXPECT_EQ(WriteTextValues(list.entries).substr(0, 33), "A\r\nZMODEL\r\n4.2\r\n-7\r\n0.100000001\r\n");

  EXPECT_FALSE(ParseValueDescription("str a\nvec3 1 2\n", parsed, errorLine));
  EXPECT_EQ(errorLine, 2);
  EXPECT_FALSE(ParseValueDescription("nonsense 1\n", parsed, errorLine));
  EXPECT_EQ(errorLine, 1);
}

}  // namespace

namespace {

// An actor of one textured triangle, as an author describes it: the
// SCRIPT_ONLY value and the picture's name as given.
std::string GemDescription(const std::string& scriptOnly, const std::string& picture = "gem.png") {
  return "# a gem: one textured triangle\n"
         "str ZMODEL\nstr 4.2\nstr ACTOR\nstr gem\nstr Gem\n"
         "str SCRIPT_ONLY\n" + scriptOnly + "\n"
         "str OBJECTS\nstr BEGIN_OBJECT\nstr NAME\nstr stone\nstr PIVOT_POINT\nvec3 0 0 0\n"
         "str MATERIALS\nstr BEGIN_MATERIAL\nstr DIFFUSE\ncolour 255 255 255\nstr OPACITY\nfloat 1\n"
         "str MATID\nint 0\nstr DIFFUSE_MAP_NAME\nstr " + picture + "\nstr END_MATERIAL\nstr END_MATERIALS\n"
         "str VERTEX_DATA\nstr VERTICES\nint 3\nvec3 0 0 0\nvec3 10 0 0\nvec3 0 0 10\n"
         "str FACES\nint 1\nint3 0 1 2\nstr TEXTURE_VERTICES\nint 3\nvec2 0 0\nvec2 1 0\nvec2 0 1\n"
         "str TEXTURE_FACES\nint3 0 1 2\nstr END_VERTEX_DATA\nstr END_OBJECT\nstr END_OBJECTS\n"
         "str END_GEOMETRY\nstr END_FILE\n";
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The model reader reads a header value in one form: one written in another
// reads alike in the text form, a value a line, but not in the binary form,
// whose values have their own widths. The writer asks the reader, and names
// the first value it reads otherwise; what reads alike (or what neither form
// would load) is not named.
TEST(ModelWriter, TheFirstValueTheReaderReadsOtherwiseInTheTwoFormsIsNamed) {
  const struct {
    const char* what;
    std::string description;
    int textCode, binaryCode;  // what the reader makes of the two forms
    int line;                  // the value named; 0 for none
    ZValueEntry::Kind readAs;
  } cases[] = {
      {"SCRIPT_ONLY as a string", GemDescription("str 1"), 0, 0, 0, {}},
      {"SCRIPT_ONLY as an int", GemDescription("int 1"), 0, 2, 8, ZValueEntry::kString},
      {"HEIGHTS as a string",
       Replaced(GemDescription("str 1"), "str SCRIPT_ONLY\nstr 1\n", "str HEIGHTS\nstr 1\n"), 0, 2, 8,
       ZValueEntry::kInt},
      {"a colour as an int3, written alike", Replaced(GemDescription("str 1"), "colour 255", "int3 255"), 0, 0, 0, {}},
      {"DRAW 0 as a float: another form, the same value",
       Replaced(GemDescription("str 1"), "str SCRIPT_ONLY\nstr 1\n", "str DRAW\nfloat 0\n"), 0, 0, 0, {}},
      {"DRAW 1 as a float", Replaced(GemDescription("str 1"), "str SCRIPT_ONLY\nstr 1\n", "str DRAW\nfloat 1\n"), 0,
       0, 8, ZValueEntry::kInt},
      {"a fragment that neither form loads", "str ZMODEL\nint 3\n", 2, 2, 0, {}},
      {"no model", "str ZANIMATION\nint 3\n", 2, 2, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ZValueEntry> values;
    int errorLine = 0;
    ASSERT_TRUE(ParseValueDescription(c.description, values, errorLine)) << errorLine;
    Fixture fx;
    fx.UseSpyTextures();
    MessageLog log;
    ZModel text(&fx.engine), binary(&fx.engine);
    EXPECT_EQ(text.ReadModelFiles(fx.WriteBytes(WriteTextValues(values))), c.textCode);
    EXPECT_EQ(binary.ReadModelFiles(fx.WriteBytes(WriteBinaryValues(values))), c.binaryCode);
    ZFormMismatch mismatch;
    ASSERT_EQ(FindFormMismatch(values, mismatch), c.line != 0);
    if (c.line == 0) continue;
    EXPECT_EQ(values[mismatch.entry].line, c.line);
    EXPECT_EQ(mismatch.readAs, c.readAs);
  }
}

std::string Tool(const char* name) { return (std::filesystem::path(VELMORA_BINARY_DIR) / name).string(); }

// A value written in another form than the reader reads it is written in
// the reader's form where that form holds it exactly as the description's
// line writes it, and the first that is not is named, nothing converted: a
// string only where the line writes each number as the string holds it
// (not `int 007`, nor `float 4.2`, whose text-form line holds 4.19999981),
// another kind of number only where each number the line writes is
// exactly an integer the given kind read and the new kind holds (not
// `float 16777217`, read as the float 16777216). What the description's
// text form gave the runtime stays: the converted list's text form loads as
// the given one's did, and its binary form loads alike.
TEST(ModelWriter, AValueIsWrittenInTheReadersFormWhereItIsTheSameValueThere) {
  const auto header = [](const std::string& entry, const std::string& value) {
    return Replaced(GemDescription("str 1"), "str SCRIPT_ONLY\nstr 1\n", "str " + entry + "\n" + value + "\n");
  };
  const auto pivot = [](const std::string& value) {
    return Replaced(GemDescription("str 1"), "str PIVOT_POINT\nvec3 0 0 0\n", "str PIVOT_POINT\n" + value + "\n");
  };
  struct Converted {
    int line;
    ZValueEntry::Kind from, to;
    const char* written = nullptr;  // its description line, where the case says
  };
  const struct {
    const char* what;
    std::string description;
    std::vector<Converted> converted;
    int refusedLine;  // 0: converted (or nothing to convert)
    ZValueEntry::Kind readAs;
  } cases[] = {
      {"SCRIPT_ONLY as a string: nothing to convert", GemDescription("str 1"), {}, 0, {}},
      {"SCRIPT_ONLY as an int", GemDescription("int 1"), {{8, ZValueEntry::kInt, ZValueEntry::kString}}, 0, {}},
      {"SCRIPT_ONLY as a float", GemDescription("float 1"), {{8, ZValueEntry::kFloat, ZValueEntry::kString}}, 0, {}},
      {"SCRIPT_ONLY as a vector: the string its line holds", GemDescription("vec3 1 2 3"),
       {{8, ZValueEntry::kVec3, ZValueEntry::kString, "str [1, 2, 3]"}}, 0, {}},
      {"SCRIPT_ONLY as a float its line writes as the string holds it", GemDescription("float 0.5"),
       {{8, ZValueEntry::kFloat, ZValueEntry::kString, "str 0.5"}}, 0, {}},
      {"SCRIPT_ONLY as float 4.2, whose line the text form writes 4.19999981", GemDescription("float 4.2"), {}, 8,
       ZValueEntry::kString},
      {"SCRIPT_ONLY as float 0.1, whose line the text form writes 0.100000001", GemDescription("float 0.1"), {}, 8,
       ZValueEntry::kString},
      {"SCRIPT_ONLY as int 007, whose line the text form writes 7", GemDescription("int 007"), {}, 8,
       ZValueEntry::kString},
      {"SCRIPT_ONLY as int +1", GemDescription("int +1"), {}, 8, ZValueEntry::kString},
      {"SCRIPT_ONLY as an int with more after it on its line", GemDescription("int 1 2"), {}, 8,
       ZValueEntry::kString},
      {"SCRIPT_ONLY as a vector whose line writes 3.0", GemDescription("vec3 1 2 3.0"), {}, 8, ZValueEntry::kString},
      {"HEIGHTS as the string of its number", header("HEIGHTS", "str 1"),
       {{8, ZValueEntry::kString, ZValueEntry::kInt}}, 0, {}},
      {"HEIGHTS as a string that is not the number's own text", header("HEIGHTS", "str 01"), {}, 8,
       ZValueEntry::kInt},
      {"HEIGHTS as a word", header("HEIGHTS", "str abc"), {}, 8, ZValueEntry::kInt},
      {"DRAW as a whole float", header("DRAW", "float 1"), {{8, ZValueEntry::kFloat, ZValueEntry::kInt}}, 0, {}},
      {"DRAW as float 16777216", header("DRAW", "float 16777216"),
       {{8, ZValueEntry::kFloat, ZValueEntry::kInt, "int 16777216"}}, 0, {}},
      {"DRAW as float 1.6777216e7: exactly that integer", header("DRAW", "float 1.6777216e7"),
       {{8, ZValueEntry::kFloat, ZValueEntry::kInt, "int 16777216"}}, 0, {}},
      {"DRAW as float 16777216.0", header("DRAW", "float 16777216.0"),
       {{8, ZValueEntry::kFloat, ZValueEntry::kInt, "int 16777216"}}, 0, {}},
      {"DRAW as float 16777217, which the float holds as 16777216", header("DRAW", "float 16777217"), {}, 8,
       ZValueEntry::kInt},
      {"DRAW as float 16777216.5, which the float holds as 16777216", header("DRAW", "float 16777216.5"), {}, 8,
       ZValueEntry::kInt},
      {"DRAW as float 2147483648, past the int", header("DRAW", "float 2147483648"), {}, 8, ZValueEntry::kInt},
      {"DRAW as a float with a fraction", header("DRAW", "float 0.5"), {}, 8, ZValueEntry::kInt},
      {"DRAW as a float whose line the text form reads as another int", header("DRAW", "float 1e9"), {}, 8,
       ZValueEntry::kInt},
      {"DRAW as float 0: the same bytes either way", header("DRAW", "float 0"), {}, 0, {}},
      {"a pivot as an int triple", pivot("int3 1 2 3"), {{14, ZValueEntry::kInt3, ZValueEntry::kVec3}}, 0, {}},
      {"a pivot as an int triple written with leading zeros and a sign", pivot("int3 007 +2 -0"),
       {{14, ZValueEntry::kInt3, ZValueEntry::kVec3, "vec3 7 2 0"}}, 0, {}},
      {"a pivot as an int triple whose line writes a fraction", pivot("int3 1 2 3.5"), {}, 14, ZValueEntry::kVec3},
      {"a pivot as the string of its vector", pivot("str [1, 2, 3]"),
       {{14, ZValueEntry::kString, ZValueEntry::kVec3}}, 0, {}},
      {"a pivot as a word", pivot("str middle"), {}, 14, ZValueEntry::kVec3},
      {"a pivot as an int triple no float holds", pivot("int3 16777217 0 0"), {}, 14, ZValueEntry::kVec3},
      {"a pivot as a pair", pivot("vec2 1 2"), {}, 14, ZValueEntry::kVec3},
      {"a name as an int", Replaced(GemDescription("str 1"), "str stone\n", "int 5\n"),
       {{12, ZValueEntry::kInt, ZValueEntry::kString}}, 0, {}},
      {"two values, each converted",
       Replaced(GemDescription("int 1"), "str SCRIPT_ONLY\n", "str HEIGHTS\nstr 1\nstr SCRIPT_ONLY\n"),
       {{8, ZValueEntry::kString, ZValueEntry::kInt}, {10, ZValueEntry::kInt, ZValueEntry::kString}}, 0, {}},
      {"one that converts, then one that does not",
       Replaced(GemDescription("int 1"), "str PIVOT_POINT\nvec3 0 0 0\n", "str PIVOT_POINT\nstr middle\n"), {},
       14, ZValueEntry::kVec3},
      {"a colour as an int triple: the same bytes", Replaced(GemDescription("str 1"), "colour 255", "int3 255"), {},
       0, {}},
      {"a fragment that neither form loads", "str ZMODEL\nint 3\n", {}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ZValueEntry> given;
    int errorLine = 0;
    ASSERT_TRUE(ParseValueDescription(c.description, given, errorLine)) << errorLine;
    std::vector<ZValueEntry> values = given;
    std::vector<ZFormConversion> converted = {{99, ZValueEntry::kMatrix4x3}};
    ZFormMismatch refused;
    const bool ok = ConvertToReaderForms(values, converted, refused);
    ASSERT_EQ(ok, c.refusedLine == 0);
    if (!ok) {
      EXPECT_EQ(given[refused.entry].line, c.refusedLine);
      EXPECT_EQ(refused.readAs, c.readAs);
      EXPECT_TRUE(converted.empty());
      EXPECT_EQ(WriteTextValues(values), WriteTextValues(given));
      EXPECT_EQ(WriteBinaryValues(values), WriteBinaryValues(given));
      continue;
    }
    ASSERT_EQ(converted.size(), c.converted.size());
    for (size_t i = 0; i < converted.size(); ++i) {
      EXPECT_EQ(values[converted[i].entry].line, c.converted[i].line);
      EXPECT_EQ(converted[i].from, c.converted[i].from);
      EXPECT_EQ(values[converted[i].entry].kind, c.converted[i].to);
      if (c.converted[i].written) {
        EXPECT_EQ(DescriptionLine(values[converted[i].entry]), c.converted[i].written);
      }
    }
    ZFormMismatch none;
    EXPECT_FALSE(FindFormMismatch(values, none));
    if (c.description.rfind("# a gem", 0) != 0) continue;
    // The runtime's loads: the text form as given, and both forms written.
    Fixture fx;
    fx.UseSpyTextures();
    MessageLog log;
    ZModel before(&fx.engine), text(&fx.engine), binary(&fx.engine);
    ASSERT_EQ(before.ReadModelFiles(fx.WriteBytes(WriteTextValues(given))), 0);
    ASSERT_EQ(text.ReadModelFiles(fx.WriteBytes(WriteTextValues(values))), 0);
    ASSERT_EQ(binary.ReadModelFiles(fx.WriteBytes(WriteBinaryValues(values))), 0);
    ExpectSameModel(before, text, true);
    ExpectSameModel(text, binary, false);
    EXPECT_TRUE(log.texts.empty());
  }
}

// The model tool run as an author runs it: SCRIPT_ONLY as `int 1`, asked
// for either form or both, is written as `str 1` (the same bytes in each
// form) and said once, DRAW as `float 16777216` as `int 16777216`; a value
// that is no value of the reader's form, or that the reader's form does
// not hold as its line writes it (`float 16777217`, which the float holds
// as 16777216, where an int is read; `float 4.2` and `int 007`, whose
// text-form lines hold 4.19999981 and 7, where a string is), is refused
// with its line before anything is written, and the output folder (an
// earlier model in it) stays byte for byte.
TEST(ModelWriter, ZmmWriteWritesAValueInTheReadersFormOrRefusesItWithItsLine) {
  const std::string kNote = ":8: \"int 1\": the model reader reads str here, not int; written as \"str 1\", the same "
                            "value, in both forms\n";
  const auto draw = [](const std::string& value) {
    return Replaced(GemDescription("str 1"), "str SCRIPT_ONLY\nstr 1\n", "str DRAW\n" + value + "\n");
  };
  const auto refused = [](const std::string& line, const std::string& kind) {
    return ":8: \"" + line + "\": the model reader reads " + kind + " here, not " + line.substr(0, line.find(' ')) +
           ", and the value is no " + kind + " exactly: the model's binary form would not read as its text form does "
           "(write it as " + kind + "); nothing was written\n";
  };
  const struct {
    const char* what;
    std::string description;
    std::vector<const char*> forms;
    std::string said;  // after "zmm_write: " and the description's path
    bool written;
    std::string as = GemDescription("str 1");  // the description whose bytes are written
  } cases[] = {
      {"str 1, both forms", GemDescription("str 1"), {"--text", "--binary"}, "", true},
      {"int 1, the text form", GemDescription("int 1"), {"--text"}, kNote, true},
      {"int 1, the binary form", GemDescription("int 1"), {"--binary"}, kNote, true},
      {"int 1, both forms: said once", GemDescription("int 1"), {"--text", "--binary"}, kNote, true},
      {"a word where a vector is read",
       Replaced(GemDescription("str 1"), "str PIVOT_POINT\nvec3 0 0 0\n", "str PIVOT_POINT\nstr middle\n"),
       {"--binary"},
       ":14: \"str middle\": the model reader reads vec3 here, not str, and the value is no vec3 exactly: the "
       "model's binary form would not read as its text form does (write it as vec3); nothing was written\n",
       false},
      {"a word where an int is read",
       Replaced(GemDescription("int 1"), "str SCRIPT_ONLY\nint 1\n", "str HEIGHTS\nstr abc\n"), {"--text"},
       ":8: \"str abc\": the model reader reads int here, not str, and the value is no int exactly: the model's "
       "binary form would not read as its text form does (write it as int); nothing was written\n",
       false},
      {"float 16777216 where an int is read", draw("float 16777216"), {"--text", "--binary"},
       ":8: \"float 16777216\": the model reader reads int here, not float; written as \"int 16777216\", the same "
       "value, in both forms\n",
       true, draw("int 16777216")},
      {"float 16777217 where an int is read", draw("float 16777217"), {"--binary"},
       refused("float 16777217", "int"), false},
      {"float 4.2 where a string is read", GemDescription("float 4.2"), {"--text"}, refused("float 4.2", "str"),
       false},
      {"int 007 where a string is read", GemDescription("int 007"), {"--binary"}, refused("int 007", "str"), false},
  };
  // Each in a folder of its own, all at once.
  struct Case {
    vtest::TempDir tmp;
    std::filesystem::path description, out;
    std::map<std::string, std::string> before;
    std::future<vtest::CommandResult> run;
  };
  std::vector<std::unique_ptr<Case>> runs;
  for (const auto& c : cases) {
    auto r = std::make_unique<Case>();
    r->description = r->tmp.Write("gem.txt", c.description);
    r->out = r->tmp.MakeDir("out");
    r->tmp.Write("out/gem.zmm", "an earlier model");
    r->before = vtest::Snapshot(r->tmp.Path());
    std::vector<std::string> args = {Tool("zmm_write"), r->description.string()};
    for (const char* form : c.forms) {
      args.push_back(form);
      args.push_back((r->out / (form == std::string("--text") ? "gem.zmm" : "gem-b.zmm")).string());
    }
    r->run = std::async(std::launch::async, [args] { return vtest::RunProgram(args); });
    runs.push_back(std::move(r));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    Case& r = *runs[i];
    SCOPED_TRACE(c.what);
    const vtest::CommandResult run = r.run.get();
    ASSERT_TRUE(run.exited) << run.stderrText;
    EXPECT_EQ(run.stderrText, c.said.empty() ? "" : "zmm_write: " + r.description.string() + c.said);
    if (!c.written) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(vtest::Snapshot(r.tmp.Path()), r.before);
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.stderrText;
    std::vector<ZValueEntry> asRead;
    int errorLine = 0;
    ASSERT_TRUE(ParseValueDescription(c.as, asRead, errorLine));
    for (const char* form : c.forms) {
      const bool binary = form == std::string("--binary");
      const std::filesystem::path written = r.out / (binary ? "gem-b.zmm" : "gem.zmm");
      SCOPED_TRACE(written.string());
      EXPECT_TRUE(vtest::ReadAll(written) == (binary ? WriteBinaryValues(asRead) : WriteTextValues(asRead)));
      Fixture fx;
      fx.UseSpyTextures();
      MessageLog log;
      ZModel model(&fx.engine);
      EXPECT_EQ(model.ReadModelFiles(U(written.string())), 0);
      EXPECT_EQ(model.kind, ZModel::kActor);
      EXPECT_EQ(model.scriptOnly, c.as == GemDescription("str 1") ? 1 : 0);
      EXPECT_TRUE(log.texts.empty());
    }
  }
}

// One description saved in each encoding the programs read (made by
// Python's codecs, CR LF line ends in two of them; UTF-16 in both byte
// orders) gives the same model, byte for byte in both forms, naming its
// picture as written.
TEST(ModelWriter, ZmmWriteReadsADescriptionInEveryEncodingAsTheProgramsDo) {
  vtest::TempDir tmp;
  tmp.Write("utf-8.txt", GemDescription("str 1", "Rinde-\xC3\xA4\xC3\xB6.png"));
  const vtest::CommandResult made = vtest::RunCommand(
      "cd '" + tmp.Path().string() + "' && python3 -c \"t = open('utf-8.txt', encoding='utf-8').read()\n"
      "open('utf-8-mark.txt', 'w', encoding='utf-8-sig', newline='\\r\\n').write(t)\n"
      "open('utf-16le-mark.txt', 'wb').write(b'\\xff\\xfe' + t.replace('\\n', '\\r\\n').encode('utf-16-le'))\n"
      "open('utf-16be-mark.txt', 'wb').write(b'\\xfe\\xff' + t.encode('utf-16-be'))\n"
      "open('latin-1.txt', 'w', encoding='latin-1').write(t)\"");
  ASSERT_TRUE(made.exited && made.status == 0) << made.stderrText;
  ASSERT_NE(vtest::ReadAll(tmp.Path() / "latin-1.txt").find("\nstr Rinde-\xE4\xF6.png\n"), std::string::npos);

  const char* const encodings[] = {"utf-8", "utf-8-mark", "utf-16le-mark", "utf-16be-mark", "latin-1"};
  std::vector<std::future<vtest::CommandResult>> runs;
  for (const char* encoding : encodings) {
    const std::string stem = (tmp.Path() / encoding).string();
    runs.push_back(std::async(std::launch::async, [stem] {
      return vtest::RunProgram(
          {Tool("zmm_write"), stem + ".txt", "--text", stem + "-text.zmm", "--binary", stem + "-binary.zmm"});
    }));
  }
  std::map<std::string, std::string> reference;
  for (size_t i = 0; i < std::size(encodings); ++i) {
    SCOPED_TRACE(encodings[i]);
    const std::string stem = (tmp.Path() / encodings[i]).string();
    const vtest::CommandResult run = runs[i].get();
    ASSERT_TRUE(run.exited && run.status == 0) << run.stderrText;
    for (const std::string form : {"text", "binary"}) {
      const std::string out = stem + "-" + form + ".zmm";
      const std::string bytes = vtest::ReadAll(out);
      if (reference.count(form)) {
        EXPECT_TRUE(bytes == reference[form]) << form << " differs from the UTF-8 description's";
        continue;
      }
      reference[form] = bytes;
      // The name as written, lower-cased by the reader.
      Fixture fx;
      SpyTextures& textures = fx.UseSpyTextures();
      ZModel model(&fx.engine);
      ASSERT_EQ(model.ReadModelFiles(U(out)), 0);
      ASSERT_EQ(textures.requests.size(), 1u);
      const ZString name = u"rinde-\u00E4\u00F6.png";
      const ZString& asked = textures.requests[0].path;
      EXPECT_TRUE(asked.size() >= name.size() && asked.compare(asked.size() - name.size(), name.size(), name) == 0)
          << plat::Utf16ToUtf8(asked);
    }
  }
}

// What the model tool writes from a description file, as it writes it:
// read as the programs read a file, a morph or a list of values, the values
// converted to the forms the reader reads, in each form.
struct ToolWrites {
  bool morph = false, model = false, refused = false;
  std::string text, binary;  // a morph file is one form: both
  std::vector<ZFormConversion> converted;
};
ToolWrites WrittenByTheTool(const std::filesystem::path& description) {
  ToolWrites out;
  ZFileLoader loader(nullptr);
  ZChar* read = nullptr;
  EXPECT_EQ(loader.ReadTextFile(U(description.string()), &read, false), 0) << description;
  const ZStringView text(loader.Text(), loader.TextLength());
  ZMorphDescription morph;
  std::vector<ZValueEntry> values;
  int errorLine = 0;
  if ((out.morph = ParseMorphDescription(text, morph, errorLine))) {
    out.text = out.binary = WriteMorphFile(morph);
    return out;
  }
  EXPECT_TRUE(ParseValueDescription(text, values, errorLine)) << description << ":" << errorLine;
  ZFormMismatch refused;
  out.refused = !ConvertToReaderForms(values, out.converted, refused);
  out.model = !values.empty() && values[0].text == u"ZMODEL";
  out.text = WriteTextValues(values);
  out.binary = WriteBinaryValues(values);
  return out;
}

// The descriptions the project ships (the demo's, the guide's examples',
// the fuzzers' seeds) and three an author already has, a terrain, a
// structure and an actor whose SCRIPT_ONLY is `int 1`, written in both
// forms: each writes, and each model loads, with the clips and morphs
// written beside it, in the standard program and in the package player
// (their engines' variants), alike from both forms. `int 1` gives the bytes
// `str 1` gives, in each form; the tool itself, run on the author's three
// (at once), writes those bytes and says so once.
TEST(ModelWriter, EveryShippedDescriptionWritesAndLoadsInBothProgramsFromBothForms) {
  namespace fs = std::filesystem;
  const fs::path top = vtest::SourceDir();
  vtest::TempDir tmp;
  std::vector<fs::path> descriptions;
  for (const char* folder : {"demo/sources", "docs/examples", "tools/fuzz/model_seeds", "tools/fuzz/slicer_seeds",
                             "tools/fuzz/animation_seeds", "tools/fuzz/corpus/fuzz_model_description"})
    for (const auto& entry : fs::recursive_directory_iterator(top / folder)) {
      const std::string rel = fs::relative(entry.path(), top).string();
      if (entry.is_regular_file() && entry.path().extension() == ".txt" && entry.path().filename() != "sign_args.txt" &&
          (rel.rfind("docs/examples/", 0) != 0 || rel.find("/sources/") != std::string::npos))
        descriptions.push_back(entry.path());
    }
  std::sort(descriptions.begin(), descriptions.end());
  ASSERT_GT(descriptions.size(), 50u);
  // The author's three, with SCRIPT_ONLY as `int 1` and as `str 1`.
  const fs::path room = top / "docs/examples/room/sources/models";
  const struct {
    const char* name;
    std::string source;
    const char* line;  // of `int 1`
  } authored[] = {
      {"floor",
       Replaced(vtest::ReadAll(room / "terrain/floor.zmm.txt"), "str OBJECTS\n", "str SCRIPT_ONLY\nint 1\nstr OBJECTS\n"),
       "12"},
      {"room",
       Replaced(vtest::ReadAll(room / "structures/room.zmm.txt"), "str OBJECTS\n",
                "str SCRIPT_ONLY\nint 1\nstr OBJECTS\n"),
       "14"},
      {"crate",
       Replaced(vtest::ReadAll(room / "actors/crate.zmm.txt"), "str SCRIPT_ONLY\nstr 1\n", "str SCRIPT_ONLY\nint 1\n"),
       "10"},
  };
  std::string runs;
  for (const auto& a : authored) {
    ASSERT_NE(a.source.find("str SCRIPT_ONLY\nint 1\n"), std::string::npos) << a.name;
    const fs::path asInt = tmp.Write(std::string("authored/") + a.name + "-int.zmm.txt", a.source);
    descriptions.push_back(asInt);
    descriptions.push_back(tmp.Write(std::string("authored/") + a.name + "-str.zmm.txt",
                                     Replaced(a.source, "SCRIPT_ONLY\nint 1", "SCRIPT_ONLY\nstr 1")));
    const std::string made = (tmp.Path() / "tool" / a.name).string();
    runs += "'" + Tool("zmm_write") + "' '" + asInt.string() + "' --text '" + made + "-text.zmm' --binary '" + made +
            "-binary.zmm' 2>'" + made + ".said'; echo $? >'" + made + ".status'\n";
  }
  tmp.MakeDir("tool");
  tmp.Write("runs.txt", runs);
  const vtest::CommandResult tool =
      vtest::RunCommand("xargs -d '\\n' -n 1 -P 3 bash -c < '" + (tmp.Path() / "runs.txt").string() + "'");
  ASSERT_TRUE(tool.exited && tool.status == 0) << tool.stderrText;

  // Each written where its name says: "x.zmm.txt" as x.zmm, "x.txt" as x
  // with its kind's extension, in a folder of each form.
  struct Written {
    fs::path source, name;
    ToolWrites writes;
  };
  std::vector<Written> written;
  for (const fs::path& source : descriptions) {
    SCOPED_TRACE(source.string());
    Written w{source, {}, WrittenByTheTool(source)};
    const fs::path rel = source.string().rfind(tmp.Path().string(), 0) == 0 ? fs::relative(source, tmp.Path())
                                                                             : fs::relative(source, top);
    w.name = rel.parent_path() / rel.stem();
    if (w.name.extension().empty()) w.name += w.writes.morph ? ".zmd" : w.writes.model ? ".zmm" : ".zma";
    for (const char* form : {"text", "binary"})
      tmp.Write((fs::path(form) / w.name).string(), form == std::string("text") ? w.writes.text : w.writes.binary);
    // Written as they stand but for `int 1` and the fuzzers' seeds of values
    // in other forms, one refused.
    const std::string leaf = source.filename().string();
    const size_t converted = leaf.ends_with("-int.zmm.txt") || leaf == "actor_script_only_int.txt" ? 1
                             : leaf == "actor_forms_converted.txt"                                    ? 5
                                                                                                       : 0;
    EXPECT_EQ(w.writes.converted.size(), converted);
    EXPECT_EQ(w.writes.refused, leaf == "actor_form_refused.txt");
    if (!w.writes.refused) written.push_back(std::move(w));
  }
  for (const auto& a : authored) {
    SCOPED_TRACE(a.name);
    const std::string made = (tmp.Path() / "tool" / a.name).string();
    const fs::path asInt = tmp.Path() / "authored" / (std::string(a.name) + "-int.zmm.txt");
    EXPECT_EQ(vtest::ReadAll(made + ".status"), "0\n");
    EXPECT_EQ(vtest::ReadAll(made + ".said"), "zmm_write: " + asInt.string() + ":" + a.line +
                                                  ": \"int 1\": the model reader reads str here, not int; written "
                                                  "as \"str 1\", the same value, in both forms\n");
    for (const char* form : {"text", "binary"}) {
      const std::string twin =
          vtest::ReadAll(tmp.Path() / form / "authored" / (std::string(a.name) + "-str.zmm"));
      EXPECT_TRUE(vtest::ReadAll(made + "-" + form + ".zmm") == twin) << form;
      EXPECT_TRUE(vtest::ReadAll(tmp.Path() / form / "authored" / (std::string(a.name) + "-int.zmm")) == twin)
          << form;
    }
  }

  ZEngine standard, player(ZVariantFlags{1});
  for (ZEngine* engine : {&standard, &player}) {
    delete engine->textureManager;
    engine->textureManager = new SpyTextures(engine);
  }
  MessageLog log;
  int models = 0;
  for (const Written& w : written) {
    if (!w.writes.model) continue;
    SCOPED_TRACE(w.source.string());
    ++models;
    for (ZEngine* engine : {&standard, &player}) {
      SCOPED_TRACE(engine == &player ? "the package player" : "the standard program");
      std::unique_ptr<ZModel> loaded[2];
      for (int binary = 0; binary < 2; ++binary) {
        const ZString path = U((tmp.Path() / (binary ? "binary" : "text") / w.name).string());
        int kind = 0;
        ASSERT_EQ(ReadModelKind(engine, path, kind), 0);
        loaded[binary] = std::make_unique<ZModel>(engine);
        loaded[binary]->actor = kind == ZModel::kActor;
        ASSERT_EQ(loaded[binary]->Load(path, nullptr), 0) << (binary ? "binary" : "text");
        if (w.writes.converted.size() == 1) {
          EXPECT_EQ(loaded[binary]->scriptOnly, 1);
        }
      }
      ExpectSameModel(*loaded[0], *loaded[1], false);
      EXPECT_EQ(loaded[0]->clips.size(), loaded[1]->clips.size());
      EXPECT_EQ(loaded[0]->morphNames, loaded[1]->morphNames);
      if (w.name.filename() == "walker.zmm") {
        EXPECT_EQ(loaded[1]->clips.size(), 3u);
        EXPECT_EQ(loaded[1]->morphNames.size(), 1u);
      }
    }
    EXPECT_TRUE(log.texts.empty()) << plat::Utf16ToUtf8(log.texts.empty() ? ZString() : log.texts.back());
    log.texts.clear();
  }
  EXPECT_GT(models, 40);
}

}  // namespace
