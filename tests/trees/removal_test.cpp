// A platform actor deleted while the trees hold references to its faces.
#include <gtest/gtest.h>

#include "tree_world.h"

using namespace ttest;

namespace {

TEST(PlatformActorRemoval, BothTreesAnswerWithoutTheRemovedActor) {
  TreeWorld w;
  AddPart(w.AddHeightModel(), Square(ZVec3(0, 0, 0), 10, ZVec3(0, 0, 1)));
  AddPart(w.AddCollisionModel(), Square(ZVec3(8, 0, 0), 5, ZVec3(-1, 0, 0)));
  // Two platforms: a floor at z = 2 with a wall at x = 9, and a floor at
  // z = 1 that stays.
  ZActor* removed = w.AddPlatformActor();
  ZObject* floor = AddPart(*removed, Square(ZVec3(0, 0, 2), 3, ZVec3(0, 0, 1)));
  floor->platformTerrain = 1;
  ZObject* wall = AddPart(*removed, Square(ZVec3(9, 0, 0), 5, ZVec3(-1, 0, 0)));
  wall->platformStructure = wall->collidesWithActors = wall->collidesWithCamera = 1;
  ZActor* kept = w.AddPlatformActor();
  AddPart(*kept, Square(ZVec3(0, 0, 1), 3, ZVec3(0, 0, 1)))->platformTerrain = 1;
  w.BuildTrees();

  auto ground = [&](ZVec3& hit, ZFaceRef& ref, bool& onActor) {
    float height = 0.0f;
    EXPECT_TRUE(w.ground().FindGroundHeight(&w.ground(), {1, 1, 10}, {1, 1, -10}, hit, height, ref, onActor));
    return height;
  };
  ZVec3 hit;
  ZFaceRef ref;
  bool onActor = false;
  EXPECT_FLOAT_EQ(ground(hit, ref, onActor), 2.0f);
  EXPECT_TRUE(onActor);
  EXPECT_EQ(w.world.PlatformActorModel(ref.model), removed);
  ASSERT_TRUE(w.collision().FindNearestHit(&w.collision(), {0, 0, 0}, {10, 0, 0}, hit, ref,
                                           ZCollisionNode::kActorQuery, onActor));
  EXPECT_TRUE(onActor);
  EXPECT_FLOAT_EQ(hit.x, 9.0f);

  // The removal: the world forgets the actor, then it is deleted.
  w.world.RemovePlatformActor(removed);
  delete removed;
  ASSERT_EQ(w.world.platformActors.size(), 2u);
  EXPECT_EQ(w.world.platformActors[0], nullptr);
  EXPECT_EQ(w.world.PlatformActorModel(0), nullptr);
  EXPECT_EQ(w.world.PlatformActorModel(1), kept);
  EXPECT_EQ(w.world.PlatformActorModel(2), nullptr);
  EXPECT_EQ(w.world.PlatformActorModel(-1), nullptr);

  // The kept platform, whose index did not move, now carries the ground.
  EXPECT_FLOAT_EQ(ground(hit, ref, onActor), 1.0f);
  EXPECT_TRUE(onActor);
  EXPECT_EQ(ref.model, 1);
  for (bool firstOnly : {true, false}) {
    EXPECT_EQ(w.collision().FindHit(&w.collision(), {0, 0, 0}, {10, 0, 0}, hit, ref, firstOnly,
                                    ZCollisionNode::kActorQuery, onActor),
              firstOnly);
    EXPECT_FALSE(onActor);
  }
  ASSERT_TRUE(w.collision().FindNearestHit(&w.collision(), {0, 0, 0}, {10, 0, 0}, hit, ref,
                                           ZCollisionNode::kCameraQuery, onActor));
  EXPECT_FALSE(onActor);
  EXPECT_FLOAT_EQ(hit.x, 8.0f);
  // Removing it again, or an actor the list never held, changes nothing.
  w.world.RemovePlatformActor(removed);
  w.world.RemovePlatformActor(nullptr);
  EXPECT_EQ(w.world.PlatformActorModel(1), kept);

  // A reload after the removal: the saved-game stage and both builds pass
  // the empty slot by.
  w.engine.ResetSpatialTrees();
  w.BuildTrees();
  EXPECT_EQ(w.ground().actorFaces.size(), 2u);
  EXPECT_TRUE(w.collision().actorFaces.empty());
  EXPECT_FLOAT_EQ(ground(hit, ref, onActor), 1.0f);
}

}  // namespace
