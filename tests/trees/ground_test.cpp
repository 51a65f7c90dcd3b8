// Ground-height queries of the ground tree.
#include <gtest/gtest.h>

#include "tree_world.h"

using namespace ttest;

namespace {

const int kFaceLimits[] = {1000, 1};

struct Ground {
  bool found;
  ZVec3 hit;
  float height;
  ZFaceRef ref;
  bool onActor;
};

// Outputs start as sentinels, to see which the query writes.
Ground Query(TreeWorld& w, ZVec3 p0, ZVec3 p1) {
  // onActor starts true so that the check below shows the query writing false even on a miss.
  Ground g{false, ZVec3(-7, -7, -7), 123.0f, ZFaceRef{9, 9, 9, 9}, true};
  g.found = w.ground().FindGroundHeight(&w.ground(), p0, p1, g.hit, g.height, g.ref, g.onActor);
  return g;
}

// A terrain at z = 0 over [-10, 10]^2 (part 0), a floor at z = 3 over
// [-2, 2]^2 (part 1), a wall facing -x at x = 6 (part 2), a ceiling facing
// down at z = 8 (part 3) and a ramp z = x over x in [0, 4] at y in
// [-12, -8] (part 4).
void BuildScene(TreeWorld& w) {
  // One model holds all five parts, so each hit's ref.part says which surface was taken.
  ZModel& m = w.AddHeightModel();
  AddPart(m, Square(ZVec3(0, 0, 0), 10, ZVec3(0, 0, 1)));
  AddPart(m, Square(ZVec3(0, 0, 3), 2, ZVec3(0, 0, 1)));
  AddPart(m, Square(ZVec3(6, 0, 4), 4, ZVec3(-1, 0, 0)));
  AddPart(m, Square(ZVec3(0, 0, 8), 4, ZVec3(0, 0, -1)));
  const ZVec3 a(0, -12, 0), b(4, -12, 4), c(4, -8, 4), d(0, -8, 0);
  // Wound a, b, c so that the normal is (-16, 0, 16), which faces up; the ramp height equals x.
  AddPart(m, {{a, b, c}, {a, c, d}});
  w.BuildTrees();
}

// A hit must face up, be crossed from its front and lie no higher than the segment's start; the
// highest such face is taken.
TEST(GroundQuery, TheHighestUpwardFaceCrossedFromAbove) {
  const struct {
    const char* name;
    ZVec3 p0, p1;
    bool found;
    float height;
    int part;
  } cases[] = {
      {"terrain below", {5, 5, 10}, {5, 5, -100}, true, 0.0f, 0},
      {"two stacked floors: the higher", {1, 1, 10}, {1, 1, -100}, true, 3.0f, 1},
      {"start between the floors", {1, 1, 2}, {1, 1, -100}, true, 0.0f, 0},
      {"start below the surface", {5, 5, -1}, {5, 5, -100}, false, 0, 0},
      {"ends exactly on the surface", {5, 5, 1}, {5, 5, 0}, true, 0.0f, 0},
      {"through a wall from its front", {0, 0, 4}, {10, 0, 4}, false, 0, 0},
      {"up through a ceiling from its front", {1, 1, 7}, {1, 1, 9}, false, 0, 0},
      {"down through a ceiling from behind", {1, 1, 9}, {1, 1, 7}, false, 0, 0},
      {"level segment hits the ramp at its own height", {-2, -10, 1}, {4, -10, 1}, true, 1.0f, 4},
      {"rising segment hits the ramp above its start", {-2, -10, 0}, {2, -10, 1}, false, 0, 0},
      {"outside everything", {50, 50, 10}, {50, 50, -100}, false, 0, 0},
  };
  // Every case runs both in one leaf (limit 1000) and in a tree split down to one face per node,
  // and must give the same answer.
  for (int limit : kFaceLimits) {
    TreeWorld w;
    w.engine.SetOctreeParameters(limit, 5);
    BuildScene(w);
    // Proves the limit of 1 really split the tree and the default did not.
    ASSERT_EQ(w.ground().hasChildren, limit == 1);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", face limit " << limit);
      const Ground g = Query(w, c.p0, c.p1);
      EXPECT_EQ(g.found, c.found);
      EXPECT_FALSE(g.onActor);
      if (c.found) {
        EXPECT_NEAR(g.height, c.height, 1e-5f);
        EXPECT_FLOAT_EQ(g.hit.z, g.height);
        EXPECT_EQ(g.ref.model, 0);
        EXPECT_EQ(g.ref.part, c.part);
      } else {
        // Nothing written but the height.
        EXPECT_EQ(g.height, -1000000.0f);
        EXPECT_EQ(g.hit, ZVec3(-7, -7, -7));
        EXPECT_EQ(g.ref.model, 9);
        EXPECT_EQ(g.ref.number, 9);
      }
    }
  }
}

TEST(GroundQuery, APlatformPartAboveTheTerrainWinsAndOneBelowDoesNot) {
  for (float z : {2.0f, -2.0f}) {
    SCOPED_TRACE(z);
    TreeWorld w;
    AddPart(w.AddHeightModel(), Square(ZVec3(0, 0, 0), 10, ZVec3(0, 0, 1)));
    ZActor* actor = w.AddPlatformActor();
    AddPart(*actor, Square(ZVec3(0, 0, 50), 1, ZVec3(0, 0, 1)));  // not flagged
    // Only flagged parts are collected: the unflagged square at z = 50 lies on the query's path
    // but is never counted.
    AddPart(*actor, Square(ZVec3(0, 0, z), 3, ZVec3(0, 0, 1)))->platformTerrain = 1;
    w.BuildTrees();
    // Two faces are the flagged square's two triangles only.
    ASSERT_EQ(w.ground().actorFaces.size(), 2u);
    const Ground g = Query(w, {1, 1, 60}, {1, 1, -100});
    ASSERT_TRUE(g.found);
    EXPECT_EQ(g.onActor, z > 0);
    EXPECT_FLOAT_EQ(g.height, std::max(z, 0.0f));
    // Model 0 is the platform actor's index when the actor wins, and the height model's index when
    // the terrain wins.
    EXPECT_EQ(g.ref.model, 0);
    EXPECT_EQ(g.ref.part, z > 0 ? 1 : 0);
  }
}

TEST(GroundQuery, ModelsLosingTheirHeightsFlagAndTheFloorOfTheRangeGiveNothing) {
  TreeWorld w;
  ZModel& low = w.AddHeightModel();
  AddPart(low, Square(ZVec3(0, 0, -1000000), 10, ZVec3(0, 0, 1)));
  ZModel& terrain = w.AddHeightModel();
  AddPart(terrain, Square(ZVec3(0, 0, 0), 10, ZVec3(0, 0, 1)));
  w.BuildTrees();
  EXPECT_TRUE(Query(w, {0, 0, 1}, {0, 0, -1}).found);
  // A surface at exactly the no-ground height cannot be told from none.
  EXPECT_FALSE(Query(w, {1, 1, -999990}, {1, 1, -1000010}).found);
  // The flag is read at query time, so clearing it after the build hides the model without a
  // rebuild.
  terrain.heights = 0;
  EXPECT_FALSE(Query(w, {0, 0, 1}, {0, 0, -1}).found);
}

TEST(GroundQuery, PlacedTerrainModelsAreBuiltAndTestedAtTheirWorldPositions) {
  TreeWorld w;
  ZModel& m = w.AddHeightModel();
  m.actor = 1;
  // 23 x 23 cells give 1058 faces, more than the default limit of 1000, so the tree splits.
  ZObject* part = AddPart(m, Grid(23, 1.0f));  // enough faces to split
  m.scale = ZVec3(1, 1, 1);
  m.position = ZVec3(500, 0, 7);
  m.UpdateMatrix();
  part->BuildWorldFacePlanes();
  w.BuildTrees();
  // After the build the part holds its model-space positions again; the tree kept the world
  // positions.
  EXPECT_FLOAT_EQ(part->currentPositions[0].x, 0.0f);
  ASSERT_EQ(w.ground().hasChildren, 1);
  // World point (510.5, 10.25) is model point (10.5, 10.25), inside the grid, which the offset
  // lifts to z = 7.
  Ground g = Query(w, {510.5f, 10.25f, 20}, {510.5f, 10.25f, -20});
  ASSERT_TRUE(g.found);
  EXPECT_FLOAT_EQ(g.height, 7.0f);
  // The same point in model space misses, because only world positions were inserted.
  EXPECT_FALSE(Query(w, {10.5f, 10.25f, 20}, {10.5f, 10.25f, -20}).found);
}

}  // namespace
