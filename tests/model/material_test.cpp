/*
 * These tests load small cube models through Fixture, which writes a value list to a temporary
 * file in text or binary form and reads it back with ZModel::ReadModelFiles. They check how
 * materials become face groups, which textures a spy texture manager is asked for, how material
 * keywords set their fields, where texture coordinates land, and which objects enter the world's
 * sorted-transparency list. Loaded holds everything one case needs. Its members are built in
 * declaration order, so the spy is installed and the world exists before the constructor body
 * loads the model.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/world.h"
#include "model_files.h"

using namespace mtest;

namespace {

// Member order matters. textures swaps the engine's manager before world and model are built, and
// sorted binds to the world's list before the constructor's load runs.
struct Loaded {
  Fixture fx;
  MessageLog log;
  SpyTextures& textures = fx.UseSpyTextures();
  ZWorld world{&fx.engine};
  std::vector<ZObject*>& sorted = world.sortedTransparencyObjects;
  ZModel model{&fx.engine};
  // Stays -1 until the constructor stores the reader's return code, which the tests compare with
  // 0.
  int result = -1;

  Loaded(const ZValueList& file, bool shaders = false, bool binary = false) {
    // The spy lower-cases every path it receives, so the expected paths read
    // "level\\textures\\...".
    fx.engine.texturesFolder = u"Level\\Textures\\";
    // Decides whether a material's normal map is requested, as MapsLoadOnlyWithShaders shows.
    fx.engine.shadersAvailable = shaders ? 1 : 0;
    result = fx.Load(model, file, binary);
  }
  // Dereferences without a bounds check, so callers assert the load result first.
  const ZObject& object(size_t i = 0) const { return *model.objects[i]; }
};

TEST(Materials, GroupsAreRunsOfEqualIds) {
  CubeOptions c;
  // A second material of id 7: the first of an id is the one used.
  c.materials.Append(Material(5, 1, 1, 1)).Append(Material(7, 2, 2, 2)).Append(Material(7, 3, 3, 3));
  // One id per face, twelve faces. Id 3 matches no material.
  c.materialIds = {5, 5, 7, 5, 5, 5, 5, 5, 5, 5, 3, 3};
  // Both value forms must give identical groups.
  for (bool binary : {false, true}) {
    Loaded l(Model("4.2", "STRUCTURE", {Cube(c)}), false, binary);
    ASSERT_EQ(l.result, 0);
    const ZObject& o = l.object();
    ASSERT_EQ(o.groups.size(), 4u);
    // Trace: faces 0 and 1 have id 5, giving group (0, 2, material 0). Face 2 has id 7, giving (2,
    // 1, material 1), the first material with id 7. Faces 3 to 9 have id 5, giving (3, 7, 0).
    // Faces 10 and 11 have id 3, giving (10, 2, 0).
    const int expect[4][3] = {{0, 2, 0}, {2, 1, 1}, {3, 7, 0}, {10, 2, 0}};  // first, count, material
    for (int g = 0; g < 4; ++g) {
      EXPECT_EQ(o.groups[g].firstFace, expect[g][0]) << g;
      EXPECT_EQ(o.groups[g].faceCount, expect[g][1]) << g;
      // Id 3 has no material: the first one stands in.
      EXPECT_EQ(o.groups[g].material, &o.materials[expect[g][2]]) << g;
    }
  }
}

TEST(Materials, OneColourTexturesAndMaps) {
  struct Case {
    const char* name;
    float opacity;
    std::string diffuse, normal;
    ZString expectedPath;
    int expectedKind;
    uint8_t translucentTexture, translucentMaterial;
  };
  // The first case has no diffuse map, so a one-colour texture is built from the diffuse colour
  // 10, 20, 30. The second replaces its map with an RGBA colour texture. The third keeps the image
  // file, and its name comes back lower-cased.
  const Case cases[] = {
      {"normal map without diffuse map", 1.0f, "", "bump.tga", u"r10g20b30e", ZTextureManager::kColourRgb, 0, 0},
      {"opacity 0.5 replaces the diffuse map", 0.5f, "wall.tga", "", u"r10g20b30a127e", ZTextureManager::kColourRgba,
       1, 1},
      {"opacity 0.95 keeps the map", 0.95f, "Wall.TGA", "", u"level\\textures\\wall.tga", ZTextureManager::kImageFile,
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CubeOptions cube;
    cube.textured = true;
    cube.materials = Material(0, 10, 20, 30, c.opacity, c.diffuse, c.normal);
    Loaded l(Model("4.2", "ACTOR", {Cube(cube)}));
    ASSERT_EQ(l.result, 0);
    // Shaders stay off, so the normal map in the first case is never requested and each case makes
    // exactly one request.
    ASSERT_EQ(l.textures.requests.size(), 1u);  // no shaders: no normal map
    EXPECT_EQ(l.textures.requests[0].path, c.expectedPath);
    EXPECT_EQ(l.textures.requests[0].kind, c.expectedKind);
    const ZObject& o = l.object();
    EXPECT_EQ(o.materials[0].diffuseMap, c.expectedPath);
    // The spy's counter starts at 100 and is pre-incremented, so the first texture gets id 101.
    EXPECT_EQ(o.groups[0].diffuseTexture, 101);
    // Only opacity 0.5 sets the translucency flags; 0.95 counts as opaque.
    EXPECT_EQ(o.groups[0].translucentTexture, c.translucentTexture);
    EXPECT_EQ(o.groups[0].translucentMaterial, c.translucentMaterial);
    EXPECT_EQ(o.FaceRecordAt(0).textured, 1);
    EXPECT_EQ(o.FaceRecordAt(0).diffuseTexture, 101);
    // A textured face without tint shows the texture's own colours.
    EXPECT_EQ(o.FaceRecordAt(0).colours[0], ZColor3(255, 255, 255));
  }
}

TEST(Materials, MapsLoadOnlyWithShaders) {
  CubeOptions cube;
  cube.textured = true;
  cube.materials = Material(0, 1, 2, 3, 1.0f, "d.tga", "n.tga");
  Loaded without(Model("4.2", "ACTOR", {Cube(cube)}), false);
  // Without shaders only the diffuse map is requested.
  EXPECT_EQ(without.textures.requests.size(), 1u);
  EXPECT_EQ(without.object().groups[0].normalMapped, 0);
  Loaded with(Model("4.2", "ACTOR", {Cube(cube)}), true);
  ASSERT_EQ(with.textures.requests.size(), 2u);
  // With shaders the second request is the normal map, prefixed with the folder and lower-cased.
  EXPECT_EQ(with.textures.requests[1].path, u"level\\textures\\n.tga");
  EXPECT_EQ(with.object().groups[0].normalMapped, 1);
  EXPECT_EQ(with.object().hasNormalMap, 1);
  // Tangents are made once a normal map is there.
  EXPECT_EQ(with.object().currentTangents.size(), static_cast<size_t>(with.object().smoothVertexCount));
  EXPECT_NE(with.object().FaceRecordAt(0).tangents[0], nullptr);
}

// Covers a texture load that fails, then a material with a map on a cube that has no texture
// vertices.
TEST(Materials, FailedTextureAndMissingTextureVertices) {
  CubeOptions cube;
  cube.textured = true;
  cube.materials = Material(0, 1, 2, 3, 1.0f, "gone.tga");
  {
    // A separate Fixture is needed because Loaded always installs a fresh spy, which would drop
    // failAll.
    Fixture fx;
    // failAll makes every LoadTexture return 1 with id -1.
    fx.UseSpyTextures().failAll = true;
    ZModel m(&fx.engine);
    ASSERT_EQ(fx.Load(m, Model("4.2", "STRUCTURE", {Cube(cube)}), false), 0);
    EXPECT_EQ(m.objects[0]->groups[0].diffuseTexture, -1);
    // A failed load clears both the map name and the first map name.
    EXPECT_TRUE(m.objects[0]->materials[0].diffuseMap.empty());
    EXPECT_TRUE(m.objects[0]->materials[0].firstDiffuseMap.empty());
  }
  // Without textured, Cube writes no TEXTURE_VERTICES or TEXTURE_FACES.
  cube.textured = false;
  Loaded l(Model("4.2", "STRUCTURE", {Cube(cube)}));
  // No request is made even though the material names gone.tga.
  EXPECT_TRUE(l.textures.requests.empty());
  EXPECT_EQ(l.object().groups[0].diffuseTexture, -1);
  EXPECT_TRUE(l.object().materials[0].diffuseMap.empty());
  EXPECT_EQ(l.object().texCoordCount, 0);
  // Every corner names one zeroed coordinate; the file gave no texture
  // faces, so there is no list of entries that would all be 0.
  ASSERT_EQ(l.object().cornerTexCoords.size(), 1u);
  EXPECT_EQ(l.object().cornerTexCoords[0].u, 0.0f);
  EXPECT_EQ(l.object().cornerTexCoords[0].v, 0.0f);
  EXPECT_TRUE(l.object().textureFaces.empty());
  // All twelve cube faces, three corners each.
  for (int f = 0; f < 12; ++f)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(l.object().FaceRecordAt(f).texCoords[k], &l.object().cornerTexCoords[0]);
  // Untextured faces take the material's colour.
  EXPECT_EQ(l.object().FaceRecordAt(5).colours[1], ZColor3(1, 2, 3));
}

TEST(Materials, MaterialKeywords) {
  ZValueList m;
  m.Str(u"BEGIN_MATERIAL").Str(u"SPECULAR_LEVEL").Float(0.5f).Str(u"SPECULAR_COLOR").Colour(255, 51, 0);
  m.Str(u"SPECULAR_POWER").Float(0.2f).Str(u"W_ANGLE").Float(90).Str(u"FRAME_ROTATION").Float(-45);
  m.Str(u"TWO_SIDED").Int(1).Str(u"TINT").Int(1).Str(u"U_TILING").Float(2).Str(u"MIRROR_V").Float(1);
  // The unknown word SOMETHING_NEW is passed over without losing the MATID that follows it.
  m.Str(u"SOMETHING_NEW").Str(u"MATID").Int(4).Str(u"END_MATERIAL");
  m.Str(u"BEGIN_MATERIAL").Str(u"SPECULAR_COLOR").Colour(255, 255, 255).Str(u"SPECULAR_LEVEL").Float(0.5f);
  m.Str(u"DIFFUSE_MAP_NAME").Str(u"").Str(u"END_MATERIAL");
  CubeOptions cube;
  cube.materials = m;
  Loaded l(Model("4.2", "STRUCTURE", {Cube(cube)}));
  ASSERT_EQ(l.result, 0);
  const ZObject& o = l.object();
  ASSERT_EQ(o.materials.size(), 2u);
  const ZMaterial& a = o.materials[0];
  // SPECULAR_COLOR 255 comes after SPECULAR_LEVEL, so it sets the first channel to 1.0; its 51
  // gives 51/255 = 0.2.
  EXPECT_EQ(a.specular[0], 1.0f);  // the level came before the colour
  EXPECT_FLOAT_EQ(a.specular[1], 0.2f);
  EXPECT_EQ(a.specular[3], 1.0f);
  EXPECT_EQ(a.specularPower, 1.0f);
  // Angles are read in degrees and stored in radians: 90 × π/180.
  EXPECT_FLOAT_EQ(a.wAngle, 90 * 0.017453292f);
  EXPECT_FLOAT_EQ(a.frameRotation, -45 * 0.017453292f);
  EXPECT_EQ(a.twoSided, 1);
  EXPECT_EQ(a.tint, 1);
  EXPECT_EQ(a.uTiling, 2.0f);
  EXPECT_EQ(a.mirrorV, 1.0f);
  // Only the first material gives a MATID.
  EXPECT_EQ(o.materialIdList.size(), 1u);
  const ZMaterial& b = o.materials[1];
  // Here the colour comes first, so the later level of 0.5 sets the first channel.
  EXPECT_FLOAT_EQ(b.specular[0], 0.5f);
  // An empty DIFFUSE_MAP_NAME leaves the map empty.
  EXPECT_TRUE(b.diffuseMap.empty());
}

TEST(Materials, TextureCoordinatePlacement) {
  // Tiling 2 about the centre, then a quarter turn: (1, 0.5) -> (1.5, 0.5) -> (0.5, 1.5).
  ZValueList m;
  m.Str(u"BEGIN_MATERIAL").Str(u"DIFFUSE_MAP_NAME").Str(u"t.tga").Str(u"U_TILING").Float(2);
  m.Str(u"W_ANGLE").Float(90).Str(u"END_MATERIAL");
  ZValueList uv;
  uv.Str(u"TEXTURE_VERTICES").Int(3).Vec2(1, 0.5f).Vec2(0.5f, 0.5f).Vec2(0, 0);
  uv.Str(u"TEXTURE_FACES").Int3(0, 1, 2);
  // One strip triangle, with the materials placed after the vertex data.
  Loaded l(Model("4.2", "STRUCTURE", {Block("p", StripVertices(1), StripFaces(1), uv, ZValueList().Str(u"MATERIALS").Append(m).Str(u"END_MATERIALS"))}));
  ASSERT_EQ(l.result, 0);
  const ZObject& o = l.object();
  EXPECT_EQ(o.texCoordCount, 3);
  EXPECT_NEAR(o.cornerTexCoords[0].u, 0.5f, 1e-6f);
  EXPECT_NEAR(o.cornerTexCoords[0].v, 1.0f, 1e-6f);
  // The second texture vertex (0.5, 0.5) is the centre, so tiling and rotating about it leave it
  // where it is.
  EXPECT_NEAR(o.cornerTexCoords[1].u, 0.5f, 1e-6f);
  EXPECT_NEAR(o.cornerTexCoords[1].v, 0.5f, 1e-6f);
  EXPECT_EQ(o.textureFaces[0][2], 2);
  // Texture face index 2 points the face's third corner at corner coordinate 2.
  EXPECT_EQ(o.FaceRecordAt(0).texCoords[2], &o.cornerTexCoords[2]);
}

TEST(Materials, SortedTransparency) {
  struct Case {
    const char* name;
    const char* kind;
    std::string objectName;
    float opacity;
    bool yUp;
    bool sorted;
  };
  // Translucent structures and terrain are sorted, and actors are not. Under Y_AXIS_UP only
  // objects named with _sort are sorted. An opaque object is never sorted, even with _sort in its
  // name.
  const Case cases[] = {
      {"translucent structure", "STRUCTURE", "glass", 0.5f, false, true},
      {"_sort object in a structure", "STRUCTURE", "glass_sort", 0.5f, false, true},
      {"_sort object in a y-up structure", "STRUCTURE", "glass_sort", 0.5f, true, true},
      {"plain object in a y-up structure", "STRUCTURE", "glass", 0.5f, true, false},
      {"opaque structure", "STRUCTURE", "wall_sort", 1.0f, false, false},
      {"translucent actor", "ACTOR", "glass", 0.5f, false, false},
      {"translucent terrain", "TERRAIN", "pond", 0.2f, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CubeOptions cube;
    cube.name = c.objectName;
    cube.textured = true;
    cube.materials = Material(0, 9, 9, 9, c.opacity);
    ZValueList extra;
    // Y_AXIS_UP goes in the header's optional entries.
    if (c.yUp) extra.Str(u"Y_AXIS_UP");
    Loaded l(Model("4.2", c.kind, {Cube(cube)}, extra));
    ASSERT_EQ(l.result, 0);
    EXPECT_EQ(l.sorted.size(), c.sorted ? 1u : 0u);
    EXPECT_EQ(l.object().sortedTransparency, c.sorted ? 1 : 0);
    // Translucency is known for every kind of model.
    EXPECT_EQ(l.object().groups[0].translucentMaterial, c.opacity < 0.95f ? 1 : 0);
  }

  // A model refused after its objects were read leaves no trace in the
  // world's list: its caller may destroy it.
  Fixture fx;
  MessageLog log;
  ZWorld world{&fx.engine};
  // This null entry stands for another model's object and must survive the refused load.
  world.sortedTransparencyObjects.push_back(nullptr);  // someone else's entry stays
  CubeOptions cube;
  cube.name = "glass";
  cube.textured = true;
  cube.materials = Material(0, 9, 9, 9, 0.5f);
  ZValueList badParent = Cube(cube);
  ZValueList parent;
  parent.Str(u"PARENT").Int(5);
  // end() - 1 is END_OBJECT, so PARENT 5 lands after END_VERTEX_DATA in the second cube.
  badParent.entries.insert(badParent.entries.end() - 1, parent.entries.begin(), parent.entries.end());
  ZModel model(&fx.engine);
  // The PARENT entry makes the load return 2, yet both objects have already been read.
  EXPECT_EQ(fx.Load(model, Model("4.2", "STRUCTURE", {Cube(cube), badParent}), false), 2);
  ASSERT_EQ(model.objects.size(), 2u);
  ASSERT_EQ(world.sortedTransparencyObjects.size(), 1u);
  EXPECT_EQ(world.sortedTransparencyObjects[0], nullptr);
  // Every object's own flag is cleared too, not just the world's list.
  for (const ZObject* o : model.objects) EXPECT_EQ(o->sortedTransparency, 0);
}

}  // namespace
