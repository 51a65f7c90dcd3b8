/*
 * Checks the clean-up a load applies to mesh geometry: nudging coincident vertices apart,
 * renumbering smoothing groups, building smoothing vertices and normals, pruning skin weights,
 * applying mirrored and rest scales, reading colour lists, and computing bounds and per-face
 * records. Each test builds a model file as a value list with the mtest helpers. LoadBoth then
 * loads that list through a Fixture as text and as binary, and the test inspects the resulting
 * ZModel and its ZObjects. Every such load must succeed and log nothing, so each test also shows
 * that its file counts as well formed. Records from FaceRecordAt are built on request, while
 * KeepFaceRecords stores them once for the object.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model_files.h"

using namespace mtest;

namespace {

// Loads one model in both value forms and hands each to the check.
template <typename Check>
void LoadBoth(const ZValueList& file, Check check, int kindFlagsActor = 0) {
  // Each form gets a fresh Fixture, log and model, so the text load leaves no state behind for the
  // binary one.
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    Fixture fx;
    MessageLog log;
    ZModel model(&fx.engine);
    // The flag is set before Load so it is in place while the file is read; the cast keeps only
    // the low eight bits of the argument.
    model.actor = static_cast<uint8_t>(kindFlagsActor);
    // ASSERT returns from LoadBoth itself, so a failed text load also skips the binary form.
    ASSERT_EQ(fx.Load(model, file, binary), 0);
    // An empty log means the loader raised no message for a file that is meant to be well formed.
    EXPECT_TRUE(log.texts.empty());
    check(model);
  }
}

TEST(MeshGeometry, DegenerateFacesAreNudged) {
  // The gap e is the smallest difference the last case expects to count as apart.
  const float e = 0.0001f;
  struct Case {
    const char* name;
    std::vector<ZVec3> vertices;
    std::vector<ZVec3> expected;
  };
  // Traces: when a and b are both (1,1,1), a becomes (1.0011,1.0011,1.0011) and b stays. When all
  // three coincide, a moves by 0.0011 first, then b moves by 0.001 off c, and c never moves.
  const Case cases[] = {
      {"a and b coincide: a moves 0.0011", {{1, 1, 1}, {1, 1, 1}, {0, 5, 0}}, {{1.0011f, 1.0011f, 1.0011f}, {1, 1, 1}, {0, 5, 0}}},
      {"a and c coincide: a moves 0.0011", {{1, 1, 1}, {0, 5, 0}, {1, 1, 1}}, {{1.0011f, 1.0011f, 1.0011f}, {0, 5, 0}, {1, 1, 1}}},
      {"b and c coincide: b moves 0.001", {{0, 5, 0}, {1, 1, 1}, {1, 1, 1}}, {{0, 5, 0}, {1.001f, 1.001f, 1.001f}, {1, 1, 1}}},
      {"all three coincide: a moves off b (and so off c), then b off c",
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
       {{0.0011f, 0.0011f, 0.0011f}, {0.001f, 0.001f, 0.001f}, {0, 0, 0}}},
      {"a difference of exactly 0.0001 is apart", {{0, 0, 0}, {e, 0, 0}, {0, 5, 0}}, {{0, 0, 0}, {e, 0, 0}, {0, 5, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadBoth(Model("4.2", "STRUCTURE", {Block("t", c.vertices, {{0, 1, 2}})}), [&](ZModel& m) {
      const ZObject& o = *m.objects[0];
      for (int i = 0; i < 3; ++i) {
        // The 1e-6 tolerance absorbs float rounding of the added offsets in both value forms.
        EXPECT_NEAR(o.restPositions[i].x, c.expected[i].x, 1e-6f) << i;
        EXPECT_NEAR(o.restPositions[i].y, c.expected[i].y, 1e-6f) << i;
        EXPECT_NEAR(o.restPositions[i].z, c.expected[i].z, 1e-6f) << i;
      }
      // The nudged face is still counted exactly once, so nudging neither drops nor duplicates it.
      EXPECT_EQ(o.faceUseCounts[0], 1);
    });
  }
}

TEST(MeshGeometry, SmoothingGroupsRenumberUngroupedFaces) {
  struct Case {
    std::vector<int> read;
    std::vector<int> expected;
  };
  // A value of -1 marks an ungrouped face. In {3,-1,0,-1} the two such faces take 4 and 5, the
  // numbers after the largest group 3. With no group above zero, numbering starts at 1. Other
  // negatives such as -5 are kept as read.
  const Case cases[] = {
      {{3, -1, 0, -1}, {3, 4, 0, 5}},
      {{-1, -1, -1, -1}, {1, 2, 3, 4}},
      {{-1, -5}, {1, -5}},
      // Numbering on past the largest int wraps as 32-bit arithmetic does.
      {{2147483647, -1, -1}, {2147483647, -2147483647 - 1, -2147483647}},
  };
  for (const Case& c : cases) {
    // The strip has n faces, and the list gives one group value for each.
    const int n = static_cast<int>(c.read.size());
    ZValueList groups;
    groups.Str(u"SMOOTH_GROUPS");
    // SMOOTH_GROUPS is followed by one integer per face, in face order.
    for (int g : c.read) groups.Int(g);
    LoadBoth(Model("4.2", "TERRAIN", {Block("s", StripVertices(n), StripFaces(n), groups)}), [&](ZModel& m) {
      const ZObject& o = *m.objects[0];
      // The sizes are checked first so the indexed loop below cannot read past the list.
      ASSERT_EQ(o.smoothingGroups.size(), c.expected.size());
      for (int f = 0; f < n; ++f) EXPECT_EQ(o.smoothingGroups[f], c.expected[f]) << f;
    });
  }
}

TEST(MeshGeometry, CubeSmoothingVertices) {
  LoadBoth(Model("4.2", "STRUCTURE", {Cube()}), [](ZModel& m) {
    const ZObject& o = *m.objects[0];
    // With one smoothing group, each of the cube's 8 positions yields exactly one smoothing
    // vertex.
    EXPECT_EQ(o.smoothVertexCount, 8);
    // Each corner vertex is shared by the faces of three sides: its normal
    // points out along the diagonal.
    const ZSmoothVertex& corner = o.currentSmooth[o.smoothTriples[0][0]];
    EXPECT_EQ(corner.vertex, 0);
    // Only unit length is checked here, not the direction of the normal.
    EXPECT_NEAR(corner.normal.Length(), 1.0f, 1e-5f);
  });
  CubeOptions six;
  six.sixGroups = true;
  LoadBoth(Model("4.2", "STRUCTURE", {Cube(six)}), [](ZModel& m) {
    const ZObject& o = *m.objects[0];
    // With six groups each corner splits once per side it touches: 8 corners times 3 sides gives
    // 24.
    EXPECT_EQ(o.smoothVertexCount, 24);
    // Within one side the two faces share their corners and their normal.
    EXPECT_EQ(o.smoothTriples[0][0], o.smoothTriples[1][0]);
    const ZVec3 n = o.currentSmooth[o.smoothTriples[0][0]].normal;
    // Face 0 lies on a side facing along z, so its shared normal is plus or minus z.
    EXPECT_NEAR(std::fabs(n.z), 1.0f, 1e-6f);
    // The record lists only the two faces of its own side.
    EXPECT_EQ(o.currentSmooth[o.smoothTriples[0][0]].faces.size(), 2u);
  });
}

TEST(MeshGeometry, FanAroundOneVertex) {
  // n triangles around vertex 0, all in one group, then each in its own.
  const int n = 12;
  std::vector<ZVec3> vertices = {{0, 0, 0}};
  for (int i = 0; i < n; ++i) vertices.emplace_back(std::cos(i * 0.5f), std::sin(i * 0.5f), 0.0f);
  std::vector<std::array<int, 3>> faces;
  // Face i is the centre, rim vertex i and the next rim vertex; the modulo closes the fan back to
  // rim vertex 1.
  for (int i = 0; i < n; ++i) faces.push_back({0, 1 + i, 1 + (i + 1) % n});
  LoadBoth(Model("4.2", "STRUCTURE", {Block("fan", vertices, faces)}), [&](ZModel& m) {
    const ZObject& o = *m.objects[0];
    // One group gives the centre plus n rim vertices, each rim vertex shared by its two
    // neighbouring faces.
    EXPECT_EQ(o.smoothVertexCount, n + 1);
    // Every face's first corner is the centre, and all of them map to the same record.
    for (int f = 0; f < n; ++f) EXPECT_EQ(o.smoothTriples[f][0], o.smoothTriples[0][0]);
    EXPECT_EQ(o.currentSmooth[o.smoothTriples[0][0]].faces.size(), static_cast<size_t>(n));
  });
  ZValueList own;
  own.Str(u"SMOOTH_GROUPS");
  // Giving -1 to every face puts each face in a group of its own.
  for (int i = 0; i < n; ++i) own.Int(-1);
  LoadBoth(Model("4.2", "STRUCTURE", {Block("fan", vertices, faces, own)}), [&](ZModel& m) {
    const ZObject& o = *m.objects[0];
    // Nothing is shared across groups: 3 corners times 12 faces gives 36 records.
    EXPECT_EQ(o.smoothVertexCount, 3 * n);
    EXPECT_EQ(o.currentSmooth[o.smoothTriples[5][0]].faces.size(), 1u);
    EXPECT_EQ(o.currentSmooth[o.smoothTriples[5][0]].faces.ToVector(), std::vector<int32_t>{5});
  });
}

TEST(MeshGeometry, DegenerateFaceNormalsAndNegativeScale) {
  // Face 1 is a point: it has no normal of its own.
  const std::vector<ZVec3> vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}};
  // Vertex 3 is used only by the point face {3,3,3}.
  const std::vector<std::array<int, 3>> faces = {{0, 1, 2}, {3, 3, 3}};
  LoadBoth(Model("4.2", "STRUCTURE", {Block("p", vertices, faces)}), [](ZModel& m) {
    const ZObject& o = *m.objects[0];
    // With no COLLISIONS entry, the point face gets the +z default.
    EXPECT_EQ(o.faceNormals[1], ZVec3(0, 0, 1));
    // The degenerate face is in no vertex's list: its corners get a record
    // with no faces and a zero normal.
    const ZSmoothVertex& sv = o.currentSmooth[o.smoothTriples[1][0]];
    EXPECT_TRUE(sv.faces.empty());
    EXPECT_EQ(sv.normal, ZVec3());
  });
  ZValueList collisions;
  // With COLLISIONS 1 0 in the file, the point face keeps a zero normal instead of the +z default.
  collisions.Str(u"COLLISIONS").Int(1).Int(0);
  LoadBoth(Model("4.2", "STRUCTURE", {Block("p", vertices, faces)}, collisions),
           [](ZModel& m) { EXPECT_EQ(m.objects[0]->faceNormals[1], ZVec3()); });
  ZValueList mirrored;
  // A negative x scale mirrors the object.
  mirrored.Str(u"SCALE").Vec3(-1, 1, 1);
  LoadBoth(Model("4.2", "STRUCTURE", {Block("p", vertices, faces, mirrored)}), [](ZModel& m) {
    const ZObject& o = *m.objects[0];
    // (a - b) x (b - c) of (0,0,0), (1,0,0), (0,1,0) points up; mirrored it points down.
    EXPECT_EQ(o.faceNormals[0], ZVec3(0, 0, -1));
    // The point face's default normal flips with the mirror as well.
    EXPECT_EQ(o.faceNormals[1], ZVec3(0, 0, -1));
  });
}

// A fan of n faces around vertex 0, behind n degenerate faces (0, 0, i)
// that touch the fan's centre; textured with a normal map.
ZValueList DegenerateFan(int n) {
  std::vector<ZVec3> vertices = {{0, 0, 0}};
  // Rim points sit 0.01 rad apart on radius 10, so even n = 600 spans only 6 rad and no rim points
  // coincide.
  for (int i = 0; i < n; ++i) vertices.emplace_back(10 * std::cos(i * 0.01f), 10 * std::sin(i * 0.01f), 0.0f);
  std::vector<std::array<int, 3>> faces;
  // The degenerate faces come first, so faces 0 to n-1 are degenerate and n to 2n-1 form the fan.
  for (int i = 0; i < n; ++i) faces.push_back({0, 0, 1 + i});
  for (int i = 0; i < n; ++i) faces.push_back({0, 1 + i, 1 + (i + 1) % n});
  ZValueList uv;
  // Three texture vertices are given, and every face, degenerate or not, maps its corners to them
  // as (0,1,2).
  uv.Str(u"TEXTURE_VERTICES").Int(3).Vec2(0, 0).Vec2(1, 0).Vec2(0, 1).Str(u"TEXTURE_FACES");
  for (size_t f = 0; f < faces.size(); ++f) uv.Int3(0, 1, 2);
  ZValueList materials;
  // Material 0 carries a diffuse and a normal map, so the load builds tangents, which the test
  // below counts.
  materials.Str(u"MATERIALS").Append(Material(0, 9, 9, 9, 1.0f, "d.tga", "n.tga")).Str(u"END_MATERIALS");
  return Model("4.2", "STRUCTURE", {Block("fan", vertices, faces, uv, materials)});
}

TEST(MeshGeometry, DegenerateFacesAheadOfAFanCostLinearWork) {
  struct Work {
    size_t records = 0;
    size_t summed = 0;  // face-list entries summed into the normals
    // tangentEntries is the size of the object's tangentCache after the load.
    size_t tangentEntries = 0;
    size_t faces = 0;
  };
  auto load = [](int n) {
    Fixture fx;
    fx.UseSpyTextures();
    // Shaders are marked available before the load; the test then expects hasNormalMap to be set.
    fx.engine.shadersAvailable = 1;
    MessageLog log;
    ZModel m(&fx.engine);
    Work w;
    // Only the binary form is loaded here.
    EXPECT_EQ(fx.Load(m, DegenerateFan(n), true), 0);
    // A failed load returns zero counts, so the comparison below fails instead of indexing an
    // empty object list.
    if (m.objects.size() != 1) return w;
    const ZObject& o = *m.objects[0];
    EXPECT_EQ(o.hasNormalMap, 1);
    w.records = static_cast<size_t>(o.smoothVertexCount);
    for (const ZSmoothVertex& sv : o.currentSmooth) w.summed += sv.faces.size();
    w.tangentEntries = o.tangentCache.size();
    w.faces = static_cast<size_t>(o.faceCount);

    // The fan's faces keep their specified normals: the centre's normal is
    // the normalised sum of the fan's face normals, and a degenerate face's
    // corner there shares it.
    ZVec3 sum;
    for (int f = n; f < 2 * n; ++f) sum = sum.Add(o.faceNormals[f]);
    // smoothTriples[n][0] is the centre corner of the first fan face.
    const ZSmoothVertex& centre = o.currentSmooth[o.smoothTriples[n][0]];
    EXPECT_EQ(centre.faces.size(), static_cast<size_t>(n));
    EXPECT_EQ(centre.normal, sum.Normalize());
    // smoothTriples[0][1] is the second corner of degenerate face 0, which is also vertex 0.
    EXPECT_EQ(o.currentSmooth[o.smoothTriples[0][1]].normal, centre.normal);
    return w;
  };
  const Work small = load(300);
  const Work large = load(600);
  // Doubling n from 300 to 600 may at most double records plus summed entries; work that grew with
  // n squared would come out about four times larger.
  EXPECT_LE(large.records + large.summed, 2 * (small.records + small.summed));
  // One tangent cache entry per (smoothing vertex, listed face) pair: at most
  // three per face.
  EXPECT_GT(large.tangentEntries, 0u);
  // Example: with n = 600 there are 1200 faces, so at most 3600 entries are allowed.
  EXPECT_LE(large.tangentEntries, 3 * large.faces);
}

TEST(MeshGeometry, SkinWeightsDropTinyInfluencesAndRenormalise) {
  ZValueList bone;
  // A bone object has BONE in its vertex data and no vertices or faces.
  bone.Str(u"BEGIN_OBJECT").Str(u"NAME").Str(u"b0").Str(u"VERTEX_DATA").Str(u"BONE").Str(u"END_VERTEX_DATA");
  bone.Str(u"END_OBJECT");
  ZValueList bone1 = bone, bone2 = bone;
  // entries[2] is the value that follows NAME.
  bone1.entries[2].text = u"b1";
  bone2.entries[2].text = u"b2";
  ZValueList skin;
  skin.Str(u"SKIN_DATA");
  // Vertex 0 loses its 0.02 weight, leaving a sum of 0.8, so 0.5/0.8 gives 0.625 and 0.3/0.8 gives
  // 0.375.
  skin.Int(3).Int(0).Float(0.5f).Int(1).Float(0.02f).Int(2).Float(0.3f);  // vertex 0
  // Both weights fall below the cut, so vertex 1 ends with no weights rather than being
  // renormalised.
  skin.Int(2).Int(0).Float(0.01f).Int(2).Float(0.029f);                   // vertex 1: all tiny
  skin.Int(0);                                                            // vertex 2: none
  skin.Str(u"END_SKIN_DATA");
  // Objects come in the order b0, m, b1, b2, so the mesh is object 1 and the bones are objects 0,
  // 2 and 3.
  LoadBoth(Model("4.2", "ACTOR", {bone, Block("m", StripVertices(1), StripFaces(1), {}, skin), bone1, bone2}),
           [](ZModel& m) {
             const ZObject& o = *m.objects[1];
             EXPECT_EQ(o.skinned, 1);
             EXPECT_EQ(m.hasSkinnedObjects, 1);
             ASSERT_EQ(o.skinWeights.size(), 3u);
             ASSERT_EQ(o.skinWeights[0].size(), 2u);
             EXPECT_EQ(o.skinWeights[0][0].bone, 0);
             EXPECT_NEAR(o.skinWeights[0][0].weight, 0.625f, 1e-6f);
             EXPECT_EQ(o.skinWeights[0][1].bone, 2);
             EXPECT_NEAR(o.skinWeights[0][1].weight, 0.375f, 1e-6f);
             EXPECT_TRUE(o.skinWeights[1].empty());
             EXPECT_TRUE(o.skinWeights[2].empty());
             // Bone indices count BONE objects in file order, not all objects.
             ASSERT_EQ(m.boneObjects.size(), 3u);
             EXPECT_EQ(m.boneObjects[2]->name, u"b2");
             // boneTable points at the model's own bone list.
             EXPECT_EQ(o.boneTable, &m.boneObjects);
             // There is one bind position per vertex of the three-vertex strip.
             EXPECT_EQ(o.skinBindPositions.size(), 3u);
           });
}

TEST(MeshGeometry, RestScaleMirrorsWithScaleAndFlagsActors) {
  ZValueList v;
  // REST_SCALE x of -2 is combined with SCALE x of -1.
  v.Str(u"SCALE").Vec3(-1, 1, 1).Str(u"REST_SCALE").Vec3(-2, 1, 1);
  for (const char* kind : {"ACTOR", "STRUCTURE"}) {
    SCOPED_TRACE(kind);
    const bool actor = std::string(kind) == "ACTOR";
    LoadBoth(Model("4.2", kind, {Block("r", StripVertices(1), StripFaces(1), v)}), [&](ZModel& m) {
      const ZObject& o = *m.objects[0];
      EXPECT_EQ(o.restScale, ZVec3(-2, 1, 1));
      // The expected 2 on x is -2 times the mirror's -1.
      EXPECT_EQ(o.restScaleMatrix.m[0], 2.0f);
      EXPECT_EQ(o.restScaleMatrix.m[5], 1.0f);
      EXPECT_EQ(o.restScaleMatrix.m[10], 1.0f);
      // The non-unit flags are expected only for the ACTOR kind, even though both kinds read the
      // same rest scale.
      EXPECT_EQ(o.fileNonUnitScale, actor ? 1 : 0);
      EXPECT_EQ(o.nonUnitScale, actor ? 1 : 0);
    });
  }
}

TEST(MeshGeometry, ColourListsWithZeroCounts) {
  // COLOR_VERTICES 0 reads nothing more; COLOR_ALPHAS 0 still reads one line
  // per face. The MATERIAL_IDS after them must land where they belong.
  ZValueList v;
  // Under COLOR_ALPHAS 0, one Int3 line is still read for each of the two faces.
  v.Str(u"COLOR_VERTICES").Int(0).Str(u"COLOR_ALPHAS").Int(0).Int3(0, 0, 0).Int3(0, 0, 0);
  v.Str(u"MATERIAL_IDS").Int(4).Int(6);
  LoadBoth(Model("4.2", "STRUCTURE", {Block("c", StripVertices(2), StripFaces(2), v)}), [](ZModel& m) {
    const ZObject& o = *m.objects[0];
    EXPECT_EQ(o.materialIds[0], 4);
    EXPECT_EQ(o.materialIds[1], 6);
    // Material ids 4 and 6 differ, so the two faces fall into two groups.
    EXPECT_EQ(o.groups.size(), 2u);
  });
  // Colours without alphas give alpha 255; alphas without colours give white.
  ZValueList colours;
  // One colour is given, and the face's corners all index it.
  colours.Str(u"COLOR_VERTICES").Int(1).Colour(1, 2, 3).Int3(0, 0, 0);
  ZValueList alphas;
  // 0x17f does not fit in a byte, which tests the truncation checked below.
  alphas.Str(u"COLOR_ALPHAS").Int(1).Int(0x17f).Int3(0, 0, 0);
  LoadBoth(Model("4.2", "STRUCTURE", {Block("c", StripVertices(1), StripFaces(1), colours),
                                      Block("a", StripVertices(1), StripFaces(1), alphas)}),
           [](ZModel& m) {
             const ZFaceRecord& c = m.objects[0]->FaceRecordAt(0);
             EXPECT_EQ(c.colours[2], ZColor3(1, 2, 3));
             EXPECT_EQ(c.alphas[2], 255);
             const ZFaceRecord& a = m.objects[1]->FaceRecordAt(0);
             EXPECT_EQ(a.colours[1], ZColor3(255, 255, 255));
             EXPECT_EQ(a.alphas[1], 0x7f);  // the low byte
           });
}

TEST(MeshGeometry, BonesAndDummiesAreNeitherDrawnNorPicked) {
  // The 4x3 rest matrix is an identity 3x3 followed by the translation (7,8,9).
  const float rest[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 7, 8, 9};
  ZValueList v;
  v.Str(u"BEGIN_OBJECT").Str(u"NAME").Str(u"d").Str(u"VERTEX_DATA").Str(u"DUMMY").Str(u"REST_MATRIX").Matrix4x3(rest);
  v.Str(u"END_VERTEX_DATA").Str(u"END_OBJECT");
  LoadBoth(Model("4.2", "ACTOR", {Cube(), v}), [](ZModel& m) {
    const ZObject& cube = *m.objects[0];
    const ZObject& d = *m.objects[1];
    EXPECT_GE(cube.selectionName, 0);
    // The dummy gets -10000, while the drawn cube gets a pick name of zero or above.
    EXPECT_EQ(d.selectionName, -10000);
    EXPECT_EQ(d.pivot, ZVec3(7, 8, 9));
    // A dummy has no draw groups and no face records.
    EXPECT_TRUE(d.groups.empty());
    EXPECT_TRUE(d.faceRecords.empty());
    // The inverse of a pure translation negates it.
    EXPECT_EQ(d.inverseRestMatrix.GetTranslation(), ZVec3(-7, -8, -9));
    // The model box ignores the dummy.
    EXPECT_EQ(m.bounds.maxX, cube.box.maxX);
  });
}

TEST(MeshGeometry, LocalBoundsAndFaceRecords) {
  LoadBoth(Model("4.2", "STRUCTURE", {Cube()}), [](ZModel& m) {
    const ZObject& o = *m.objects[0];
    // The cube spans 0 to 1 and is widened by 0.01 on each side.
    EXPECT_FLOAT_EQ(o.box.minX, -0.01f);
    EXPECT_FLOAT_EQ(o.box.maxZ, 1.01f);
    // The largest half extent, widened to reach the box corners from the
    // model's centre (0.5, 0.5, 0).
    EXPECT_FLOAT_EQ(o.radius, std::sqrt(0.51f * 0.51f * 2 + 1.01f * 1.01f));
    EXPECT_EQ(o.shapeClass, 0);
    // The object's centre is the middle of the unwidened 0 to 1 box.
    EXPECT_EQ(o.centre, ZVec3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(o.box.corners[1], ZVec3(o.box.minX, o.box.minY, o.box.maxZ));
    // Records point at the posed data.
    const ZFaceRecord& r = o.FaceRecordAt(3);
    // Records hold pointers into the posed arrays rather than copies of the positions.
    EXPECT_EQ(r.positions[1], &o.currentPositions[o.faces[3][1]]);
    EXPECT_EQ(r.normals[2], &o.currentSmooth[o.smoothTriples[3][2]].normal);
    // With no texture, the diffuse texture index is -1.
    EXPECT_EQ(r.diffuseTexture, -1);
    EXPECT_EQ(r.textured, 0);
    // The model box has no margin; the pivot is the mean of the objects'.
    EXPECT_FLOAT_EQ(m.bounds.minX, -0.01f);
    EXPECT_EQ(m.bounds.corners[6], ZVec3(m.bounds.maxX, m.bounds.maxY, m.bounds.maxZ));
    EXPECT_EQ(m.position, ZVec3(0.5f, 0.5f, 0));
    EXPECT_EQ(m.centre, m.position);
  });
}

// Compares field by field; position, normal, texcoord and tangent pointers must hold the same
// addresses, not just equal values.
void ExpectSameRecord(const ZFaceRecord& a, const ZFaceRecord& b) {
  EXPECT_EQ(a.firstOfGroup, b.firstOfGroup);
  EXPECT_EQ(a.textured, b.textured);
  EXPECT_EQ(a.twoSided, b.twoSided);
  EXPECT_EQ(a.translucentTexture, b.translucentTexture);
  EXPECT_EQ(a.translucentMaterial, b.translucentMaterial);
  EXPECT_EQ(a.vertexColours, b.vertexColours);
  EXPECT_EQ(a.normalMapped, b.normalMapped);
  EXPECT_EQ(a.specularMapped, b.specularMapped);
  EXPECT_EQ(a.normalTexture, b.normalTexture);
  EXPECT_EQ(a.diffuseTexture, b.diffuseTexture);
  EXPECT_EQ(a.specularTexture, b.specularTexture);
  EXPECT_EQ(a.shininess, b.shininess);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.specular[i], b.specular[i]);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(a.colours[k], b.colours[k]);
    EXPECT_EQ(a.alphas[k], b.alphas[k]);
    EXPECT_EQ(a.positions[k], b.positions[k]);
    EXPECT_EQ(a.normals[k], b.normals[k]);
    EXPECT_EQ(a.texCoords[k], b.texCoords[k]);
    EXPECT_EQ(a.tangents[k], b.tangents[k]);
  }
}

TEST(MeshGeometry, FaceRecordsAreMadeOnRequestAndKeptOnlyWhenAsked) {
  // Two materials (one textured, one with vertex colours over it), texture
  // coordinates, and normal maps for tangents.
  CubeOptions cube;
  cube.textured = true;
  // Materials alternate in pairs, so faces 0 and 1 use material 5, faces 2 and 3 use material 7,
  // and so on.
  cube.materialIds = {5, 5, 7, 7, 5, 5, 7, 7, 5, 5, 7, 7};
  cube.materials.Append(Material(5, 10, 20, 30, 1.0f, "skin.tga", "skin_n.tga")).Append(Material(7, 40, 50, 60, 0.5f));
  ZValueList file = Model("4.2", "STRUCTURE", {Cube(cube)});
  ZValueList colours;
  colours.Str(u"COLOR_VERTICES").Int(2).Colour(255, 0, 0).Colour(0, 0, 255);
  // The first corner of face f takes colour f % 2, so even faces start red and odd faces start
  // blue.
  for (int f = 0; f < 12; ++f) colours.Int3(f % 2, 1, 0);
  // The colours are spliced in just before END_VERTEX_DATA so they follow the face list they
  // index.
  for (size_t i = 0; i < file.entries.size(); ++i)
    if (file.entries[i].kind == ZValueEntry::kString && file.entries[i].text == u"END_VERTEX_DATA") {
      file.entries.insert(file.entries.begin() + static_cast<std::ptrdiff_t>(i), colours.entries.begin(),
                          colours.entries.end());
      break;
    }
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    Fixture fx;
    fx.engine.shadersAvailable = 1;
    fx.UseSpyTextures();
    ZModel m(&fx.engine);
    ASSERT_EQ(fx.Load(m, file, binary), 0);
    ZObject& o = *m.objects[0];
    // Tangents exist because material 5 carries a normal map and shaders are available.
    ASSERT_FALSE(o.currentTangents.empty());
    // Nothing pays for a record per face until a pass keeps them.
    EXPECT_TRUE(o.faceRecords.empty());
    std::vector<ZFaceRecord> made;
    for (int f = 0; f < o.faceCount; ++f) made.push_back(o.FaceRecordAt(f));
    EXPECT_EQ(made[2].textured, 1);
    EXPECT_EQ(made[2].colours[0], ZColor3(255, 0, 0));
    EXPECT_EQ(made[3].colours[0], ZColor3(0, 0, 255));
    // Face 4 returns to material 5 after the material 7 pair, so it opens a new group; face 5
    // continues that group.
    EXPECT_EQ(made[4].firstOfGroup, 1);
    EXPECT_EQ(made[5].firstOfGroup, 0);
    EXPECT_NE(made[0].tangents[1], nullptr);
    const std::vector<ZFaceRecord>& kept = o.KeepFaceRecords();
    ASSERT_EQ(kept.size(), 12u);
    for (int f = 0; f < o.faceCount; ++f) {
      SCOPED_TRACE(f);
      // Records made before keeping, and records made after keeping, must both match the kept
      // ones.
      ExpectSameRecord(made[static_cast<size_t>(f)], kept[static_cast<size_t>(f)]);
      ExpectSameRecord(o.FaceRecordAt(f), kept[static_cast<size_t>(f)]);
    }
    // Kept once: whoever points at them keeps valid pointers.
    EXPECT_EQ(&o.KeepFaceRecords(), &kept);
    EXPECT_EQ(o.KeepFaceRecords().data(), kept.data());
    // No record outside the faces.
    for (int f : {-1, 12})
      for (int k = 0; k < 3; ++k) EXPECT_EQ(o.FaceRecordAt(f).positions[k], nullptr) << f;
  }
}

}  // namespace
