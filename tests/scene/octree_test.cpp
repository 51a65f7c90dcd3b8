// The scene octree on the CPU: what the leaves' batches hold, and which
// batches a frustum collects.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "scene_world.h"

using namespace stest;

namespace {

// Tests on the CPU how the scene octree groups faces into batches in its leaves and which of those
// batches a frustum collects. Most tests build a SceneWorld, add draw-model parts made from Face
// lists with a Look, call BuildOctree and then read the root node. OnlyLeaf expects that root to
// have no children, so a small scene's batches can be read straight from it. The collect tests run
// CollectVisible into a ZOctreeRenderList and compare its opaque and transparent lists with the
// engine's triangle count.
const ZOctreeNode& OnlyLeaf(SceneWorld& w) {
  EXPECT_EQ(w.octree().hasChildren, 0);
  return w.octree();
}

// A textured look that can differ from another in shininess alone, so each case changes one
// material field at a time.
Look Shiny(int32_t diffuse, float shininess) {
  Look l = Textured(diffuse);
  l.shininess = shininess;
  return l;
}

}  // namespace

TEST(OctreeBatches, FacesShareABatchOnlyWithEqualTexturesAndMaterial) {
  SceneWorld w;
  const Triangle t{ZVec3(0, 0, 0), ZVec3(1, 0, 0), ZVec3(0, 1, 0)};
  Look specularRed = Shiny(7, 10);
  specularRed.specularColour[0] = 1.0f;
  Look otherAlpha = Shiny(7, 10);
  otherAlpha.specularColour[3] = 0.5f;  // the fourth component takes no part
  AddPart(w.AddDrawModel(), {{t, Shiny(7, 10)},
                             {t, Shiny(7, 20)},
                             {t, Shiny(7, 10)},
                             {t, Shiny(8, 10)},
                             {t, specularRed},
                             {t, otherAlpha}});
  w.BuildOctree();
  const ZOctreeNode& leaf = OnlyLeaf(w);
  // Six faces make four batches: faces 0 and 2 match, face 5 differs only in the ignored fourth
  // specular component and joins them, while faces 1, 3 and 4 each differ in one field.
  ASSERT_EQ(leaf.batchCount, 4);
  ASSERT_EQ(leaf.batches.size(), 4u);
  // One vertex per face corner, not shared: 6 faces times 3 corners.
  EXPECT_EQ(leaf.vertexCount, 18);
  struct Expect {
    int32_t diffuse;
    float shininess;
    std::vector<uint32_t> indices;
  };
  // Batches come in the order of the first face that made each one; face i owns vertices 3i to
  // 3i+2, so the first batch holds faces 0, 2 and 5 as 0..2, 6..8 and 15..17.
  const Expect expect[] = {{7, 10, {0, 1, 2, 6, 7, 8, 15, 16, 17}}, {7, 20, {3, 4, 5}}, {8, 10, {9, 10, 11}},
                           {7, 10, {12, 13, 14}}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const ZOctreeBatch& b = leaf.batches[i];
    EXPECT_EQ(b.diffuseTexture, expect[i].diffuse);
    EXPECT_EQ(b.shininess, expect[i].shininess);
    EXPECT_EQ(b.indices, expect[i].indices);
    EXPECT_EQ(b.triangleCount * 3, static_cast<int32_t>(b.indices.size()));
    // Every batch indexes into the leaf's single interleaved vertex array.
    EXPECT_EQ(b.vertices, leaf.vertices.data());
  }
}

TEST(OctreeBatches, ABatchKeepsTheFlagsOfTheFaceThatMadeItButNotItsSidedness) {
  SceneWorld w;
  const Triangle t{ZVec3(0, 0, 0), ZVec3(1, 0, 0), ZVec3(0, 1, 0)};
  Look cutout = Textured(3);
  cutout.translucentTexture = 1;
  Look twoSided = Textured(3);
  twoSided.twoSided = 1;
  // The cutout face differs from the first only in translucentTexture yet joins its batch, which
  // keeps the first face's 0.
  AddPart(w.AddDrawModel(), {{t, Textured(3)}, {t, cutout}, {t, twoSided}, {t, twoSided}});
  w.BuildOctree();
  const ZOctreeNode& leaf = OnlyLeaf(w);
  // A batch is culled or not: the two-sided faces make their own.
  ASSERT_EQ(leaf.batches.size(), 2u);
  EXPECT_EQ(leaf.batches[0].triangleCount, 2);
  EXPECT_EQ(leaf.batches[0].twoSided, 0);
  EXPECT_EQ(leaf.batches[0].translucentTexture, 0);
  EXPECT_EQ(leaf.batches[1].triangleCount, 2);
  EXPECT_EQ(leaf.batches[1].twoSided, 1);
}

TEST(OctreeBatches, TranslucentMaterialFacesOfSortedObjectsAreLeftToTheBsp) {
  const Triangle t{ZVec3(0, 0, 0), ZVec3(1, 0, 0), ZVec3(0, 1, 0)};
  Look glass = Textured(4);
  glass.translucentTexture = 1;
  glass.translucentMaterial = 1;
  struct Case {
    bool registered;
    int triangles;
  };
  // Registering the object lists it for sorted transparency, so its translucent-material face
  // stays out of the octree; unregistered, both faces land in batches.
  for (const Case c : {Case{true, 1}, Case{false, 2}}) {
    SCOPED_TRACE(c.registered ? "registered" : "not registered");
    SceneWorld w;
    ZObject* o = AddPart(w.AddDrawModel(), {{t, Textured(3)}, {t, glass}});
    if (c.registered) w.Register(o);
    w.BuildOctree();
    int triangles = 0;
    for (const ZOctreeBatch& b : OnlyLeaf(w).batches) triangles += b.triangleCount;
    EXPECT_EQ(triangles, c.triangles);
    // Three vertices for each triangle that was kept.
    EXPECT_EQ(OnlyLeaf(w).vertexCount, 3 * c.triangles);
  }
}

TEST(OctreeBatches, CornersAreCopiedIntoTheInterleavedArray) {
  SceneWorld w;
  Face f{{ZVec3(1, 2, 3), ZVec3(4, 2, 3), ZVec3(1, 5, 3)}, Textured(9)};
  f.uv = {ZTexCoord{0.25f, 0.5f}, ZTexCoord{0.75f, 0.5f}, ZTexCoord{0.25f, 1.0f}};
  f.perCornerColours = true;
  f.colours = {ZColor3(255, 0, 0), ZColor3(0, 51, 0), ZColor3(0, 0, 102)};
  f.look.alpha = 51;
  // A copy of the face moved to z = 6, added as a second part given no tangents or normals.
  Face g = f;  // a part without tangents
  for (ZVec3& p : g.corners) p.z = 6;
  ZModel& m = w.AddDrawModel();
  AddPart(m, {f}, {ZVec3(1, 0, 0), ZVec3(0, 1, 0), ZVec3(0, 0, 1)},
          {ZVec3(0, 0, 1), ZVec3(0, 0.6f, 0.8f), ZVec3(0.6f, 0, 0.8f)});
  AddPart(m, {g});
  w.BuildOctree();
  const ZOctreeNode& leaf = OnlyLeaf(w);
  ASSERT_EQ(leaf.vertices.size(), 6u);
  const ZOctreeVertex& v1 = leaf.vertices[1];
  // Corner 1 carries the second uv, colour, normal and tangent; colour bytes are divided by 255,
  // so 51 gives 0.2.
  EXPECT_FLOAT_EQ(v1.u, 0.75f);
  EXPECT_FLOAT_EQ(v1.v, 0.5f);
  EXPECT_FLOAT_EQ(v1.r, 0.0f);
  EXPECT_FLOAT_EQ(v1.g, 0.2f);
  EXPECT_FLOAT_EQ(v1.b, 0.0f);
  EXPECT_FLOAT_EQ(v1.a, 0.2f);
  EXPECT_FLOAT_EQ(v1.ny, 0.6f);
  EXPECT_FLOAT_EQ(v1.nz, 0.8f);
  EXPECT_FLOAT_EQ(v1.x, 4.0f);
  EXPECT_FLOAT_EQ(v1.y, 2.0f);
  EXPECT_FLOAT_EQ(v1.z, 3.0f);
  EXPECT_FLOAT_EQ(v1.ty, 1.0f);
  // Colour byte 255 gives 1.0 and 102 gives 0.4.
  EXPECT_FLOAT_EQ(leaf.vertices[0].r, 1.0f);
  EXPECT_FLOAT_EQ(leaf.vertices[2].b, 0.4f);
  // The part without tangents gets a zero tangent.
  for (int k = 3; k < 6; ++k) {
    EXPECT_EQ(leaf.vertices[k].tx, 0.0f);
    EXPECT_EQ(leaf.vertices[k].ty, 0.0f);
    EXPECT_EQ(leaf.vertices[k].tz, 0.0f);
    EXPECT_FLOAT_EQ(leaf.vertices[k].z, 6.0f);
  }
}

TEST(OctreeBatches, FacesWithoutRenderRecordsAreSkippedAndClearFreesTheBatches) {
  SceneWorld w;
  const Triangle t{ZVec3(0, 0, 0), ZVec3(1, 0, 0), ZVec3(0, 1, 0)};
  ZObject* o = AddPart(w.AddDrawModel(), {{t, Textured(1)}, {t, Textured(1)}});
  // Only the first face keeps a record, so only its 3 vertices are built.
  o->faceRecords.resize(1);  // a part whose records do not cover its faces
  w.BuildOctree();
  EXPECT_EQ(OnlyLeaf(w).vertexCount, 3);
  // UsesTexture answers from the batches' textures, so after Clear no texture is in use.
  EXPECT_TRUE(w.octree().UsesTexture(1));
  EXPECT_FALSE(w.octree().UsesTexture(2));
  w.octree().Clear();
  EXPECT_TRUE(w.octree().batches.empty());
  EXPECT_TRUE(w.octree().vertices.empty());
  EXPECT_FALSE(w.octree().UsesTexture(1));
}

// A row of 64 unit squares along x, split down to small leaves, seen through
// a box over its first few squares.
TEST(OctreeCollect, OnlyLeavesTouchingTheFrustumAreCollected) {
  SceneWorld w;
  // Parameters that make the 64-square row split into child nodes, as the assertion below checks.
  w.engine.SetOctreeParameters(4, 7);
  std::vector<Face> faces;
  // Square i spans x from i to i+1; textures cycle through 1, 2 and 3 so leaves hold several
  // batches.
  for (int i = 0; i < 64; ++i) faces = Join(faces, Square(ZVec3(i + 0.5f, 0.5f, 0), 0.5f, Textured(1 + i % 3)));
  AddPart(w.AddDrawModel(), faces);
  w.BuildOctree();
  ASSERT_EQ(w.octree().hasChildren, 1);

  ZOctreeRenderList list(&w.engine);
  // The box covers x from 0 to 6, that is squares 0 to 5.
  const ZFrustum view = FrustumOf(Ortho(0, 6, 0, 1, -1, 1), Identity());
  w.engine.triangleCount = 0;
  ZOctreeNode::CollectVisible(&w.octree(), view, list);
  EXPECT_TRUE(list.transparent.empty());
  ASSERT_FALSE(list.opaque.empty());
  int triangles = 0;
  std::set<int> squares;  // squares with a collected corner strictly inside
  for (const ZOctreeBatch* b : list.opaque) {
    triangles += b->triangleCount;
    // Subtracting 0.001 puts a corner on a square's right edge into that square: x = 4 gives 3,
    // while x = 3 gives 2.
    for (uint32_t i : b->indices) squares.insert(static_cast<int>(std::floor(b->vertices[i].x - 0.001f)));
  }
  EXPECT_EQ(w.engine.triangleCount, triangles);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(squares.count(i)) << "square " << i << " is in view";
  // The highest square index collected must stay below 16, far less than the row's 63.
  EXPECT_LT(*squares.rbegin(), 16) << "leaves far outside the view are skipped";

  // Seen from elsewhere, nothing.
  list.Reset();
  w.engine.triangleCount = 0;
  // The row ends at x = 64, so a box over x 200 to 210 touches no leaf.
  ZOctreeNode::CollectVisible(&w.octree(), FrustumOf(Ortho(200, 210, 0, 1, -1, 1), Identity()), list);
  EXPECT_TRUE(list.opaque.empty());
  EXPECT_EQ(w.engine.triangleCount, 0);
}

TEST(OctreeCollect, AWorldWithoutDrawModelsDrawsAndCountsNothing) {
  SceneWorld w;
  // Builds the trees with no draw model added.
  w.world.BuildSceneTrees();
  *w.engine.frustum = FrustumOf(Ortho(-10, 10, -10, 10, -10, 10), Identity());
  w.engine.triangleCount = 0;
  ZOctreeRenderList list(&w.engine);
  list.Render();  // no GL context: nothing to draw makes no GL call
  EXPECT_TRUE(list.opaque.empty());
  EXPECT_TRUE(list.transparent.empty());
  EXPECT_EQ(w.engine.triangleCount, 0);
}

TEST(OctreeCollect, TranslucentTexturesGoToTheTransparentList) {
  SceneWorld w;
  Look cutout = Textured(2);
  cutout.translucentTexture = 1;
  // The cutout square at z = 0 and the plain one at z = 1 both fall within the box's z range of -5
  // to 5.
  AddPart(w.AddDrawModel(), Join(Square(ZVec3(0, 0, 0), 1, cutout), Square(ZVec3(0, 0, 1), 1, Textured(1))));
  w.BuildOctree();
  ZOctreeRenderList list(&w.engine);
  ZOctreeNode::CollectVisible(&w.octree(), FrustumOf(Ortho(-2, 2, -2, 2, -5, 5), Identity()), list);
  ASSERT_EQ(list.opaque.size(), 1u);
  ASSERT_EQ(list.transparent.size(), 1u);
  EXPECT_EQ(list.opaque[0]->diffuseTexture, 1);
  EXPECT_EQ(list.transparent[0]->diffuseTexture, 2);
}
