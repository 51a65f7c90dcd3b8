// Building the trees: root cube, face rule, subdivision with the engine's
// limits, the boundary shift, and clearing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "render/octree.h"
#include "tree_world.h"

using namespace ttest;

namespace {

// n separate small triangles facing up along the x axis.
std::vector<Triangle> Row(int n, float z = 0.0f) {
  std::vector<Triangle> out;
  for (int i = 0; i < n; ++i) {
    const float x = static_cast<float>(i);
    out.push_back({ZVec3(x, 0, z), ZVec3(x + 0.5f, 0, z), ZVec3(x, 0.5f, z)});
  }
  return out;
}

bool Holds(const ZCollisionNode& node, int32_t part, int32_t face) {
  for (const ZFaceRef& r : node.faces)
    if (r.part == part && r.face == face) return true;
  return false;
}

TEST(TreeBuild, AThousandFacesStayInOneLeafAndOneMoreSplits) {
  for (int n : {1000, 1001}) {
    TreeWorld w;
    AddPart(w.AddCollisionModel(), Row(n));
    w.BuildTrees();
    const ZCollisionNode& root = w.collision();
    if (n == 1000) {
      EXPECT_EQ(root.hasChildren, 0);
      EXPECT_EQ(root.faces.size(), 1000u);
      for (const ZCollisionNode* child : root.children) EXPECT_EQ(child, nullptr);
    } else {
      EXPECT_EQ(root.hasChildren, 1);
      EXPECT_TRUE(root.faces.empty());
      size_t inChildren = 0;
      for (const ZCollisionNode* child : root.children)
        if (child) inChildren += child->faces.size();
      EXPECT_GE(inChildren, 1001u);
    }
  }
}

TEST(TreeBuild, NoNodeGoesDeeperThanTheDepthLimit) {
  TreeWorld w;
  ZModel& terrain = w.AddHeightModel();
  AddTerrain(terrain, 317);  // 200,978 faces
  // 1001 copies of one small triangle: no split can part them, so they go
  // down to the depth limit.
  AddPart(terrain,
          std::vector<Triangle>(1001, Triangle{ZVec3(10, 10, 5), ZVec3(10.1f, 10, 5), ZVec3(10, 10.1f, 5)}));
  w.BuildTrees();
  int deepest = 0;
  size_t deepLeafFaces = 0;
  ForEachNode(&w.ground(), 0, [&](const ZGroundNode& node, int depth) {
    deepest = std::max(deepest, depth);
    if (depth == 5) deepLeafFaces = std::max(deepLeafFaces, node.faces.size());
    EXPECT_TRUE(node.hasChildren || node.faces.size() <= 1000u || depth == 5) << depth;
  });
  EXPECT_EQ(deepest, 5);
  EXPECT_GE(deepLeafFaces, 1001u);

  // The ground under the cluster and far from it is found through the tree.
  ZVec3 hit;
  float height = 0.0f;
  ZFaceRef ref;
  bool onActor = true;
  EXPECT_TRUE(w.ground().FindGroundHeight(&w.ground(), {10.02f, 10.02f, 10}, {10.02f, 10.02f, -5}, hit, height, ref,
                                          onActor));
  EXPECT_EQ(ref.part, 1);
  EXPECT_FLOAT_EQ(height, 5.0f);
  EXPECT_TRUE(w.ground().FindGroundHeight(&w.ground(), {300.5f, 2.2f, 5}, {300.5f, 2.2f, -5}, hit, height, ref,
                                          onActor));
  EXPECT_EQ(ref.part, 0);
  EXPECT_GE(height, 0.0f);
  EXPECT_LE(height, 1.0f);
}

TEST(TreeBuild, DegenerateFacesAreLeftOutAndRunningNumbersSkipThem) {
  TreeWorld w;
  ZObject* part = AddPart(w.AddCollisionModel(), {
                                                     {ZVec3(0, 0, 0), ZVec3(1, 0, 0), ZVec3(0, 1, 0)},
                                                     // Area 5e-7: the normal stays below 0.01.
                                                     {ZVec3(0, 0, 0), ZVec3(0.001f, 0, 0), ZVec3(0, 0.001f, 0)},
                                                     {ZVec3(0, 0, 1), ZVec3(1, 0, 1), ZVec3(0, 1, 1)},
                                                     {ZVec3(0, 0, 2), ZVec3(1, 0, 2), ZVec3(0, 1, 2)},
                                                 });
  ASSERT_FALSE(PassesFaceRule(part->facePlanes[1].normal));
  // The rule's bounds: a normal of exactly 0.01 is taken.
  part->facePlanes[2].normal = ZVec3(0.01f, 0, 0);
  part->facePlanes[3].normal = ZVec3(0.0099f, 0, 0);
  w.BuildTrees();
  const ZCollisionNode& root = w.collision();
  ASSERT_EQ(root.faces.size(), 2u);
  EXPECT_EQ(root.faces[0].face, 0);
  EXPECT_EQ(root.faces[0].number, 0);
  EXPECT_EQ(root.faces[1].face, 2);
  EXPECT_EQ(root.faces[1].number, 1);
}

// A face whose normal runs along -x, -y or -z and lies on a child boundary
// enters only the child above it.
TEST(TreeBuild, ABoundaryFaceFacingDownTheAxisEntersOnlyTheUpperChild) {
  for (int axis = 0; axis < 3; ++axis) {
    SCOPED_TRACE(axis);
    TreeWorld w;
    ZModel& model = w.AddCollisionModel();
    // Fillers in mirrored pairs, so the mean vertex is exactly the origin
    // and the root centre (0.1, 0.1, 0.1).
    std::vector<Triangle> fillers;
    for (int i = 0; i < 510; ++i) {
      const ZVec3 p(3.0f + static_cast<float>(i % 10) * 0.25f, 3.0f + static_cast<float>(i / 10) * 0.0625f, 3.0f);
      fillers.push_back({p, p + ZVec3(0.125f, 0, 0), p + ZVec3(0, 0.125f, 0)});
      fillers.push_back({-p, -p - ZVec3(0.125f, 0, 0), -p - ZVec3(0, 0.125f, 0)});
    }
    AddPart(model, fillers);
    ZVec3 along;
    (axis == 0 ? along.x : axis == 1 ? along.y : along.z) = 1.0f;
    const ZVec3 on = along * 0.1f;
    // First: facing down the axis on the boundary; then: facing up it on
    // the boundary; parts 3 and 4 mirror them.
    AddPart(model, Square(on, 2.0f, -along));
    AddPart(model, Square(on, 2.0f, along));
    AddPart(model, Square(-on, 2.0f, along));
    AddPart(model, Square(-on, 2.0f, -along));
    w.BuildTrees();

    const ZCollisionNode& root = w.collision();
    ASSERT_EQ(root.centre, ZVec3(0.1f, 0.1f, 0.1f));
    ASSERT_EQ(root.hasChildren, 1);
    for (int o = 0; o < 8; ++o) {
      const ZCollisionNode* child = root.children[o];
      ASSERT_NE(child, nullptr) << o;
      ASSERT_EQ(child->hasChildren, 0) << o;
      const float childAxis = axis == 0 ? child->centre.x : axis == 1 ? child->centre.y : child->centre.z;
      const bool upper = childAxis > 0.1f;
      for (int face = 0; face < 2; ++face) EXPECT_EQ(Holds(*child, 1, face), upper) << "octant " << o;
    }
    // The same square facing up the axis is not moved: it stays wherever
    // it touches (on which side of the boundary rounding puts the child
    // boxes' edges), and is lost nowhere.
    static const int kAcross[3][8] = {{3, 2, 1, 0, 7, 6, 5, 4}, {1, 0, 3, 2, 5, 4, 7, 6}, {4, 5, 6, 7, 0, 1, 2, 3}};
    auto holdsPart2 = [&](int o) { return Holds(*root.children[o], 2, 0) || Holds(*root.children[o], 2, 1); };
    for (int o = 0; o < 8; ++o) EXPECT_TRUE(holdsPart2(o) || holdsPart2(kAcross[axis][o])) << o;
  }
}

TEST(TreeBuild, OctantsWithoutFacesHaveNoChild) {
  TreeWorld w;
  AddPart(w.AddCollisionModel(), Grid(23, 1.0f));  // 1058 faces at z = 0
  w.BuildTrees();
  const ZCollisionNode& root = w.collision();
  // The centre lies 0.1 above the mean: the flat grid is below it.
  EXPECT_FLOAT_EQ(root.centre.z, 0.1f);
  ASSERT_EQ(root.hasChildren, 1);
  for (int o = 0; o < 4; ++o) EXPECT_EQ(root.children[o], nullptr) << o;
  for (int o = 4; o < 8; ++o) EXPECT_NE(root.children[o], nullptr) << o;
}

TEST(TreeBuild, RootCubeIsTheMeanVertexPlusATenthSizedByTheFarthestVertex) {
  TreeWorld w;
  ZObject* part = AddPart(w.AddCollisionModel(), {{ZVec3(0, 0, 0), ZVec3(10, 0, 0), ZVec3(0, 4, 0)}});
  // A vertex no face uses still counts.
  part->currentPositions.push_back(ZVec3(0, 0, -20));
  part->vertexCount = 4;
  w.BuildTrees();
  const ZCollisionNode& root = w.collision();
  EXPECT_FLOAT_EQ(root.centre.x, 2.6f);
  EXPECT_FLOAT_EQ(root.centre.y, 1.1f);
  EXPECT_FLOAT_EQ(root.centre.z, -4.9f);
  EXPECT_FLOAT_EQ(root.edgeLength, 2.0f * 15.1f + 1.0f);
}

TEST(TreeBuild, AListWithoutVerticesGivesAnEmptyRootOfEdgeOne) {
  TreeWorld w;
  w.AddCollisionModel();  // a model without objects
  ZModel& empty = w.AddHeightModel();
  AddPart(empty, {});  // an object without vertices
  w.BuildTrees();
  EXPECT_EQ(w.collision().edgeLength, 1.0f);
  EXPECT_EQ(w.collision().centre, ZVec3());
  EXPECT_TRUE(w.collision().faces.empty());
  EXPECT_EQ(w.collision().hasChildren, 0);
  EXPECT_EQ(w.ground().edgeLength, 1.0f);
  EXPECT_EQ(w.ground().centre, ZVec3());
  EXPECT_TRUE(w.ground().faces.empty());
  ZVec3 hit(7, 7, 7);
  float height = 0.0f;
  ZFaceRef ref;
  bool onActor = true;
  EXPECT_FALSE(w.ground().FindGroundHeight(&w.ground(), {0, 0, 1}, {0, 0, -1}, hit, height, ref, onActor));
}

// A corrupt model can carry vertices that are not finite, or so large that
// the cube is not: the tree is still built and bounded, and its faces found.
TEST(TreeBuild, NonFiniteVerticesNeitherSpoilTheCubeNorMultiplyTheFaces) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (ZVec3 stray : {ZVec3(nan, 0, 0), ZVec3(0, std::numeric_limits<float>::infinity(), 0), ZVec3(0, 0, 3e38f)}) {
    TreeWorld w;
    ZObject* part = AddPart(w.AddCollisionModel(), Row(1500));
    part->currentPositions.push_back(stray);  // used by no face
    part->vertexCount += 1;
    w.BuildTrees();
    const ZCollisionNode& root = w.collision();
    size_t references = 0;
    ForEachNode(&root, 0, [&](const ZCollisionNode& node, int) { references += node.faces.size(); });
    // Each face in a few children at most, not in every node down to depth 5.
    EXPECT_LE(references, 6000u);
    if (std::isfinite(stray.x) && std::isfinite(stray.y) && std::isfinite(stray.z)) {
      // Finite but beyond what a cube edge can hold: the root stays a leaf.
      EXPECT_FALSE(std::isfinite(root.edgeLength));
      EXPECT_EQ(root.hasChildren, 0);
    } else {
      EXPECT_TRUE(std::isfinite(root.centre.x) && std::isfinite(root.edgeLength));
      EXPECT_EQ(root.hasChildren, 1);
    }
    ZVec3 hit;
    ZFaceRef ref;
    bool onActor = false;
    EXPECT_TRUE(w.collision().FindHit(&w.collision(), {700.1f, 0.1f, 1}, {700.1f, 0.1f, -1}, hit, ref, true,
                                      ZCollisionNode::kActorQuery, onActor));
    EXPECT_EQ(ref.face, 700);
  }
}

TEST(TreeBuild, ClearEmptiesTheTreeAndARebuildGivesTheSameTree) {
  TreeWorld w;
  AddPart(w.AddCollisionModel(), Row(1200));
  ZActor* actor = w.AddPlatformActor();
  AddPart(*actor, Row(3, 5.0f))->platformStructure = 1;
  w.BuildTrees();
  auto shape = [](const ZCollisionNode& root) {
    std::vector<std::pair<int, size_t>> out;
    ForEachNode(&root, 0, [&](const ZCollisionNode& node, int depth) { out.emplace_back(depth, node.faces.size()); });
    return out;
  };
  const auto first = shape(w.collision());
  ASSERT_EQ(w.collision().actorFaces.size(), 3u);
  EXPECT_EQ(w.collision().actorFaces[2].number, 2);

  // Built again without a Clear: the old tree is replaced, not leaked.
  w.collision().Build();
  EXPECT_EQ(shape(w.collision()), first);

  w.engine.ResetSpatialTrees();
  const ZCollisionNode& root = w.collision();
  EXPECT_EQ(root.world, nullptr);
  EXPECT_EQ(root.hasChildren, 0);
  EXPECT_EQ(root.edgeLength, 0.0f);
  EXPECT_EQ(root.centre, ZVec3());
  EXPECT_TRUE(root.faces.empty());
  EXPECT_TRUE(root.actorFaces.empty());
  for (const ZCollisionNode* child : root.children) EXPECT_EQ(child, nullptr);
  EXPECT_TRUE(w.ground().actorFaces.empty());

  w.BuildTrees();
  EXPECT_EQ(shape(w.collision()), first);
  EXPECT_EQ(w.collision().actorFaces.size(), 3u);
}

TEST(TreeBuild, TheSceneOctreeJudgesFacesByTheirOwnNormals) {
  TreeWorld w;
  ZModel& model = w.AddCollisionModel();
  w.world.AddVisibleModel(&model);
  ZObject* part = AddPart(model, Row(1002));
  // The face normal of face 0 says degenerate, its plane does not.
  part->faceNormals[0] = ZVec3(0.001f, 0, 0);
  w.BuildTrees();
  w.engine.sceneOctree->SetWorld(&w.world);
  w.engine.sceneOctree->Build();
  size_t collisionRefs = 0, octreeRefs = 0;
  bool octreeHasFace0 = false;
  ForEachNode(&w.collision(), 0, [&](const ZCollisionNode& node, int) { collisionRefs += node.faces.size(); });
  ForEachNode(w.engine.sceneOctree, 0, [&](const ZOctreeNode& node, int) {
    octreeRefs += node.faces.size();
    for (const ZFaceRef& r : node.faces) octreeHasFace0 |= r.face == 0;
    if (!node.faces.empty()) {
      EXPECT_EQ(node.hasChildren, 0);
    }
  });
  EXPECT_TRUE(w.collision().hasChildren);
  EXPECT_TRUE(w.engine.sceneOctree->hasChildren);
  EXPECT_FALSE(octreeHasFace0);
  EXPECT_GT(collisionRefs, octreeRefs);
}

}  // namespace
