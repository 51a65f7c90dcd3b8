// Hit queries of the collision tree.
#include <gtest/gtest.h>

#include "tree_world.h"

using namespace ttest;

namespace {

constexpr uint8_t kCamera = ZCollisionNode::kCameraQuery;
constexpr uint8_t kActor = ZCollisionNode::kActorQuery;

// A wall square facing -x (towards the origin) at x, side 10, centred on
// the x axis.
std::vector<Triangle> Wall(float x) { return Square(ZVec3(x, 0, 0), 5.0f, ZVec3(-1, 0, 0)); }

// Face limits under which every query runs: the default (one leaf for these
// small worlds) and one face per node (a tree several levels deep).
const int kFaceLimits[] = {1000, 1};

struct Query {
  bool found;
  ZVec3 hit;
  ZFaceRef ref;
  bool onActor;
};

Query FirstHit(TreeWorld& w, ZVec3 p0, ZVec3 p1, uint8_t mode) {
  Query q{false, ZVec3(-7, -7, -7), ZFaceRef{}, false};
  q.found = w.collision().FindHit(&w.collision(), p0, p1, q.hit, q.ref, true, mode, q.onActor);
  return q;
}

Query Nearest(TreeWorld& w, ZVec3 p0, ZVec3 p1, uint8_t mode) {
  Query q{false, ZVec3(-7, -7, -7), ZFaceRef{}, false};
  q.found = w.collision().FindNearestHit(&w.collision(), p0, p1, q.hit, q.ref, mode, q.onActor);
  return q;
}

TEST(CollisionQuery, SegmentsAgainstOneWall) {
  const struct {
    const char* name;
    ZVec3 p0, p1;
    bool hits;
    ZVec3 at;
  } cases[] = {
      {"front to back", {0, 0, 0}, {10, 0, 0}, true, {5, 0, 0}},
      {"back to front passes through", {10, 0, 0}, {0, 0, 0}, false, {}},
      {"ends exactly on the plane", {0, 1, 1}, {5, 1, 1}, true, {5, 1, 1}},
      {"starts on the plane", {5, 1, 1}, {10, 1, 1}, false, {}},
      {"through the outer edge", {0, 5, 0}, {10, 5, 0}, true, {5, 5, 0}},
      {"through the shared diagonal", {0, 2, 2}, {10, 2, 2}, true, {5, 2, 2}},
      {"beside the wall", {0, 5.5f, 0}, {10, 5.5f, 0}, false, {}},
      {"short of the wall", {0, 0, 0}, {4.9f, 0, 0}, false, {}},
      {"slanted", {0, -1, -1}, {10, 1, 1}, true, {5, 0, 0}},
  };
  for (int limit : kFaceLimits) {
    TreeWorld w;
    w.engine.SetOctreeParameters(limit, 5);
    // A second wall far behind, so that the tree has something to split.
    ZModel& walls = w.AddCollisionModel();
    AddPart(walls, Wall(5));
    AddPart(walls, Wall(50));
    w.BuildTrees();
    ASSERT_EQ(w.collision().hasChildren, limit == 1);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", face limit " << limit);
      for (uint8_t mode : {kCamera, kActor}) {
        const Query q = FirstHit(w, c.p0, c.p1, mode);
        EXPECT_EQ(q.found, c.hits);
        if (!q.found) continue;
        EXPECT_NEAR(q.hit.x, c.at.x, 1e-5f);
        EXPECT_NEAR(q.hit.y, c.at.y, 1e-5f);
        EXPECT_NEAR(q.hit.z, c.at.z, 1e-5f);
        EXPECT_EQ(q.ref.model, 0);
        EXPECT_EQ(q.ref.part, 0);
        EXPECT_FALSE(q.onActor);
        // The tree alone gives the same answer.
        ZVec3 hit;
        ZFaceRef ref;
        EXPECT_TRUE(w.collision().QuerySegment(&w.collision(), c.p0, c.p1, hit, ref, true, mode));
        EXPECT_EQ(ref.face, q.ref.face);
      }
    }
  }
}

TEST(CollisionQuery, CollisionValuesChooseWhichQueriesAWallStops) {
  const struct {
    const char* name;
    bool collisions, value1, value2;
    bool stopsCamera, stopsActors;
  } cases[] = {
      {"value 1 only", true, true, false, true, false},
      {"value 2 only", true, false, true, false, true},
      {"both", true, true, true, true, true},
      {"neither", true, false, false, false, false},
      {"collisions flag cleared", false, true, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TreeWorld w;
    ZModel& m = w.AddCollisionModel(c.value1, c.value2);
    AddPart(m, Wall(5));
    w.BuildTrees();
    // Cleared after the build, as a removed structure actor's is.
    m.collisions = c.collisions ? 1 : 0;
    EXPECT_EQ(FirstHit(w, {0, 0, 0}, {10, 0, 0}, kCamera).found, c.stopsCamera);
    EXPECT_EQ(FirstHit(w, {0, 0, 0}, {10, 0, 0}, kActor).found, c.stopsActors);
    EXPECT_EQ(Nearest(w, {0, 0, 0}, {10, 0, 0}, kCamera).found, c.stopsCamera);
    EXPECT_EQ(Nearest(w, {0, 0, 0}, {10, 0, 0}, kActor).found, c.stopsActors);
  }
}

TEST(CollisionQuery, PlatformPartsStopTheQueriesTheirFlagsName) {
  const struct {
    const char* name;
    bool structure, camera, actors;
    bool stopsCamera, stopsActors;
  } cases[] = {
      {"camera only", true, true, false, true, false},
      {"actors only", true, false, true, false, true},
      {"both", true, true, true, true, true},
      {"not a platform structure part", false, true, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TreeWorld w;
    AddPart(w.AddCollisionModel(), Wall(50));
    w.AddPlatformActor();  // platform actor 0 has no structure part
    ZActor* actor = w.AddPlatformActor();
    ZObject* part = AddPart(*actor, Wall(5));
    part->platformStructure = c.structure;
    part->collidesWithCamera = c.camera;
    part->collidesWithActors = c.actors;
    w.BuildTrees();
    for (uint8_t mode : {kCamera, kActor}) {
      const bool stops = mode == kCamera ? c.stopsCamera : c.stopsActors;
      const Query q = FirstHit(w, {0, 0, 0}, {10, 0, 0}, mode);
      EXPECT_EQ(q.found, stops) << int(mode);
      if (q.found) {
        EXPECT_TRUE(q.onActor);
        EXPECT_EQ(q.ref.model, 1);
        EXPECT_NEAR(q.hit.x, 5.0f, 1e-5f);
      }
      // The tree walk alone never sees actor faces.
      ZVec3 hit;
      ZFaceRef ref;
      EXPECT_FALSE(w.collision().QuerySegment(&w.collision(), {0, 0, 0}, {10, 0, 0}, hit, ref, true, mode));
    }
  }
}

TEST(CollisionQuery, NearestHitIsTheOneNearestTheSegmentsEnd) {
  for (int limit : kFaceLimits) {
    SCOPED_TRACE(limit);
    TreeWorld w;
    w.engine.SetOctreeParameters(limit, 5);
    ZModel& m = w.AddCollisionModel();
    AddPart(m, Wall(5));
    AddPart(m, Wall(8));
    AddPart(m, Wall(3));
    w.BuildTrees();
    Query q = Nearest(w, {0, 0, 0}, {10, 0, 0}, kCamera);
    ASSERT_TRUE(q.found);
    EXPECT_FLOAT_EQ(q.hit.x, 8.0f);
    EXPECT_EQ(q.ref.part, 1);
    EXPECT_FALSE(q.onActor);
    // From the far side of the first wall only two remain ahead.
    q = Nearest(w, {4, 0, 0}, {6, 0, 0}, kCamera);
    ASSERT_TRUE(q.found);
    EXPECT_EQ(q.ref.part, 0);
    // Nothing 1,000,000 or more from the end counts.
    EXPECT_FALSE(Nearest(w, {0, 0, 0}, {1000010, 0, 0}, kCamera).found);
    q = Nearest(w, {0, 0, 0}, {999000, 0, 0}, kCamera);
    ASSERT_TRUE(q.found);
    EXPECT_EQ(q.ref.part, 1);
    // A nearest query leaves no state behind for the next one.
    EXPECT_TRUE(Nearest(w, {0, 0, 0}, {10, 0, 0}, kCamera).found);
  }
}

TEST(CollisionQuery, AnActorFaceReplacesTheStaticHitOnlyWhenNearerTheEnd) {
  const struct {
    float actorWall;
    bool onActor;
    float at;
  } cases[] = {{8, true, 8}, {3, false, 5}, {5, false, 5}};  // a tie keeps the tree's hit
  for (const auto& c : cases) {
    SCOPED_TRACE(c.actorWall);
    TreeWorld w;
    AddPart(w.AddCollisionModel(), Wall(5));
    ZActor* actor = w.AddPlatformActor();
    ZObject* part = AddPart(*actor, Wall(c.actorWall));
    part->platformStructure = part->collidesWithCamera = part->collidesWithActors = 1;
    w.BuildTrees();
    const Query q = Nearest(w, {0, 0, 0}, {10, 0, 0}, kActor);
    ASSERT_TRUE(q.found);
    EXPECT_EQ(q.onActor, c.onActor);
    EXPECT_FLOAT_EQ(q.hit.x, c.at);
    EXPECT_EQ(q.ref.model, 0);
  }
}

TEST(CollisionQuery, PlacedModelsAreBuiltAndTestedAtTheirWorldPositions) {
  TreeWorld w;
  ZModel& m = w.AddCollisionModel();
  m.actor = 1;
  ZObject* part = AddPart(m, Wall(5));
  // An actor instance 100 along x: its world positions and planes.
  m.scale = ZVec3(1, 1, 1);
  m.position = ZVec3(100, 0, 0);
  m.UpdateMatrix();
  part->BuildWorldFacePlanes();
  ASSERT_FLOAT_EQ(part->worldPositions[0].x, 105.0f);
  w.BuildTrees();
  // The build trades the arrays for a moment and back.
  EXPECT_FLOAT_EQ(part->currentPositions[0].x, 5.0f);
  EXPECT_GT(w.collision().centre.x, 100.0f);
  Query q = FirstHit(w, {100, 0, 0}, {110, 0, 0}, kActor);
  ASSERT_TRUE(q.found);
  EXPECT_FLOAT_EQ(q.hit.x, 105.0f);
  EXPECT_FALSE(FirstHit(w, {0, 0, 0}, {10, 0, 0}, kActor).found);
  q = Nearest(w, {100, 0, 0}, {110, 0, 0}, kCamera);
  EXPECT_TRUE(q.found);
}

}  // namespace
