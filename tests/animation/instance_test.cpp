// Actor instances cloned from a template model: placement, what they share
// and what they own, and their lifetime against the template's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "actor/npc_behaviour.h"
#include "pose_files.h"

using namespace ptest;

namespace {

bool Owns(const ZModel& m, const ZObject* o) {
  return o && std::find(m.objects.begin(), m.objects.end(), o) != m.objects.end();
}

// Every face plane of the object holds the three corners of its face, taken
// to the world by the model matrix.
void ExpectPlanesMatchPose(const ZModel& m, const ZObject& o) {
  ASSERT_EQ(o.facePlanes.size(), static_cast<size_t>(o.faceCount));
  for (int f = 0; f < o.faceCount; ++f)
    for (int k = 0; k < 3; ++k) {
      const ZVec3 p = m.modelMatrix.TransformPoint(o.currentPositions[o.faces[f][k]]);
      EXPECT_NEAR(DotProduct(p, o.facePlanes[f].normal) + o.facePlanes[f].d, 0.0f, 1e-3f) << "face " << f;
    }
}

}  // namespace

TEST(Instances, AtTheTemplatesPlace) {
  Walker w;
  ZModel& t = *w.model;
  const ZVec3 rotation(t.rotation[0], t.rotation[1], t.rotation[2]);
  ZModel clone(t, t.position, rotation, u"walker_1");

  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(clone.modelMatrix.m[i], ZMatrix4().m[i]) << i;
  ASSERT_EQ(clone.objects.size(), t.objects.size());
  for (size_t i = 0; i < t.objects.size(); ++i) {
    const ZObject& a = *t.objects[i];
    const ZObject& b = *clone.objects[i];
    for (int k = 0; k < 8; ++k) EXPECT_EQ(b.box.corners[k], a.box.corners[k]) << i << " corner " << k;
    EXPECT_EQ(b.ownerModel, &clone);
    EXPECT_EQ(b.clone, 1);
    EXPECT_TRUE(b.faceRecords.empty());
    // Rest geometry is shared; what posing writes is the instance's.
    EXPECT_TRUE(b.faces.empty() || b.faces.SharesWith(a.faces));
    if (!a.currentPositions.empty()) {
      EXPECT_NE(b.currentPositions.data(), a.currentPositions.data());
    }
  }
  EXPECT_EQ(clone.secondName, u"walker_1");
  EXPECT_EQ(clone.firstName, t.firstName);
  EXPECT_EQ(clone.position, t.position);
  EXPECT_EQ(clone.currentActionType, -1);
  EXPECT_EQ(clone.currentClip, t.currentClip);
  ASSERT_EQ(clone.clips.size(), t.clips.size());

  // Hierarchy, bones and skinning tables among the instance's own objects.
  ASSERT_EQ(clone.boneObjects.size(), 2u);
  EXPECT_EQ(clone.boneObjects[0], clone.objects[1]);
  EXPECT_EQ(clone.boneObjects[1], clone.objects[2]);
  EXPECT_EQ(clone.objects[3]->boneTable, &clone.boneObjects);
  EXPECT_EQ(clone.objects[0]->parent, clone.objects[1]);
  EXPECT_EQ(clone.objects[2]->parent, clone.objects[1]);
  EXPECT_EQ(clone.objects[1]->children, (std::vector<ZObject*>{clone.objects[0], clone.objects[2]}));
  EXPECT_EQ(clone.objects[3]->parent, nullptr);
}

TEST(Instances, ElsewhereAndTurned) {
  Walker w;
  ZModel& t = *w.model;
  ZModel clone(t, t.position + ZVec3(100, 0, 0), {0, 0, 90}, u"walker_2");
  EXPECT_EQ(clone.position, t.position + ZVec3(100, 0, 0));
  EXPECT_EQ(clone.startPosition, clone.position);
  EXPECT_EQ(clone.startRotation, ZVec3(0, 0, 90));
  // The template's position goes to the new one; a point one unit along x
  // from it turns to one along y.
  ExpectNear(clone.modelMatrix.TransformPoint(t.position), clone.position);
  ExpectNear(clone.modelMatrix.TransformPoint(t.position + ZVec3(1, 0, 0)), clone.position + ZVec3(0, 1, 0));
  // Object boxes stay axis-aligned around their moved corners: the hat's
  // box, longer along x than along z, keeps its z and swaps x and y.
  const ZObject& hat = *clone.objects[0];
  const ZObject& original = *t.objects[0];
  EXPECT_NEAR(hat.box.maxY - hat.box.minY, original.box.maxX - original.box.minX, 1e-3f);
  EXPECT_NEAR(hat.box.maxX - hat.box.minX, original.box.maxY - original.box.minY, 1e-3f);
  EXPECT_NEAR(hat.box.minZ, original.box.minZ, 1e-3f);
  EXPECT_NEAR(hat.box.corners[6].z, original.box.maxZ, 1e-3f);
  ExpectNear(hat.centre, clone.modelMatrix.TransformPoint(original.centre));
}

TEST(Instances, Collisions) {
  struct Case {
    const char* what;
    uint8_t collisions, keeps, platform;
    uint8_t expectCollisions;
    bool expectWorldData;
  };
  const Case cases[] = {
      {"plain", 0, 1, 0, 0, false},
      {"collides", 1, 1, 0, 1, true},
      {"clone keeps no collisions", 1, 0, 0, 0, true},
      {"platform", 0, 1, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Walker w;
    ZModel& t = *w.model;
    t.collisions = c.collisions;
    t.cloneKeepsCollisions = c.keeps;
    t.platform = c.platform;
    ZModel clone(t, t.position + ZVec3(0, 50, 0), {}, u"i");
    EXPECT_EQ(clone.collisions, c.expectCollisions);
    EXPECT_EQ(t.collisions, c.collisions);
    const ZObject& hat = *clone.objects[0];
    if (c.expectWorldData) {
      ASSERT_EQ(hat.worldPositions.size(), 8u);
      ExpectNear(hat.worldPositions[0], t.objects[0]->currentPositions[0] + ZVec3(0, 50, 0));
      ExpectPlanesMatchPose(clone, hat);
    } else {
      EXPECT_TRUE(hat.worldPositions.empty());
      EXPECT_TRUE(hat.facePlanes.empty());
    }
  }
}

TEST(Instances, OverlaysAreListedNotRunning) {
  Walker w;
  ZModel& t = *w.model;
  {
    ZModel clone(t, t.position, {}, u"none");
    EXPECT_FALSE(clone.overlaySet);
  }
  t.overlaySet = std::make_unique<ZOverlaySet>(&t);
  t.overlaySet->AddOverlay(1);
  t.overlaySet->StartOverlay(1);
  ZModel clone(t, t.position, {}, u"some");
  ASSERT_TRUE(clone.overlaySet);
  EXPECT_NE(clone.overlaySet.get(), t.overlaySet.get());
  EXPECT_EQ(clone.overlaySet->owner, &clone);
  EXPECT_EQ(clone.overlaySet->GetOverlays(), std::vector<int32_t>{1});
  EXPECT_TRUE(clone.overlaySet->GetRunning().empty());
  EXPECT_EQ(t.overlaySet->GetRunning(), std::vector<int32_t>{1});
}

// The walker's template runs its FREE-RUN idle from the moment it is read;
// an instance plays nothing until the load's end starts its FREE-RUN clips
// (or a create clip starts), and then it plays that clip itself, not
// refused as the one already playing.
TEST(Instances, AFreeRunClipStartsOnEachInstance) {
  Walker w;
  ZModel& t = *w.model;
  const int idle = Clip(t, u"idle");
  ASSERT_GE(idle, 0);
  ASSERT_EQ(t.clips[idle].repeatMode, kRepeatFreeRun);
  ASSERT_EQ(t.currentClip, idle);
  ASSERT_EQ(t.currentActionType, kAnimIdle);
  for (const bool freeRunStart : {true, false}) {
    SCOPED_TRACE(freeRunStart ? "the load's end" : "a create clip");
    ZModel clone(t, t.position, {}, u"walker_1");
    EXPECT_EQ(clone.currentActionType, -1);
    EXPECT_EQ(clone.clipStarted, 0);
    if (freeRunStart)
      clone.StartFreeRunClips();
    else
      EXPECT_EQ(clone.StartAnimation(idle), idle);
    EXPECT_EQ(clone.currentClip, idle);
    EXPECT_EQ(clone.currentActionType, kAnimIdle);
    for (const ZObject* o : clone.objects) EXPECT_EQ(o->currentActionType, kAnimIdle);
  }
}

TEST(Instances, NoPointerIntoTheTemplate) {
  Walker w;
  ZModel& t = *w.model;
  // A constraint word that names the knee; and one that names nothing.
  t.objects[0]->constraintWords[0] = u"knee";
  t.objects[0]->constraintTarget = t.objects[2];
  t.objects[3]->constraintWords[1] = u"nobody";
  t.objects[3]->constraintTarget = t.objects[1];
  t.lastSkinnedObject = t.objects[3];
  ZModel clone(t, t.position, {}, u"i");
  EXPECT_EQ(clone.objects[0]->constraintTarget, clone.objects[2]);
  EXPECT_EQ(clone.objects[3]->constraintTarget, nullptr);
  EXPECT_EQ(clone.lastSkinnedObject, clone.objects[3]);
  for (const ZObject* o : clone.objects) {
    EXPECT_TRUE(!o->parent || Owns(clone, o->parent));
    for (const ZObject* c : o->children) EXPECT_TRUE(Owns(clone, c));
    for (const ZAnimationTrack& track : o->tracks) EXPECT_EQ(track.ownerObject, o);
    if (o->deformer) {
      EXPECT_EQ(o->deformer->Owner(), o);
    }
  }
  for (const ZAnimation& clip : clone.clips) EXPECT_EQ(clip.owner, &clone);
}

TEST(Instances, LifetimeAgainstTheTemplate) {
  for (bool templateFirst : {false, true}) {
    SCOPED_TRACE(templateFirst ? "template dies first" : "instance dies first");
    Walker w;
    std::unique_ptr<ZModel> t = std::move(w.model);
    // A clip with square lists, tracks, deformers on the hat and the body.
    t->clips[0].startSquares = {1, 2, 3};
    t->clips[0].endSquares = {4};
    auto clone = std::make_unique<ZModel>(*t, t->position + ZVec3(10, 0, 0), ZVec3(), u"i");
    PoseFrame(*clone, 0.2f);
    if (templateFirst) {
      t.reset();
      // The instance still poses, deforms and draws from the shared data.
      ASSERT_EQ(clone->StartAnimation(clone->FindAnimation(u"kneel")), clone->FindAnimation(u"kneel"));
      PoseFrame(*clone, 0.3f, false, 1.0f, 0.1f);
      clone->ApplyDeformation(u"Bulge", 0.5f);
      EXPECT_EQ(clone->clips[0].startSquares, (std::vector<int32_t>{1, 2, 3}));
      clone.reset();
    } else {
      clone.reset();
      PoseFrame(*t, 0.3f);
      EXPECT_EQ(t->clips[0].startSquares, (std::vector<int32_t>{1, 2, 3}));
      t.reset();
    }
  }
}

TEST(Instances, OneInstancesMorphStaysItsOwn) {
  Walker w;
  ZModel& t = *w.model;
  ZModel a(t, t.position, {}, u"a");
  ZModel b(t, t.position + ZVec3(30, 0, 0), {}, u"b");
  PoseFrame(a, 0.0f);
  PoseFrame(b, 0.0f);
  const std::vector<ZVec3> positions = b.objects[3]->currentPositions;
  const std::vector<ZVertex> buffer = b.objects[3]->plainVertices;

  a.ApplyDeformation(u"Bulge", 1.0f);
  PoseFrame(a, 0.0f);
  PoseFrame(b, 0.0f);
  ExpectNear(a.objects[3]->currentPositions[4], {8, 0, 10});
  EXPECT_EQ(b.objects[3]->currentPositions, positions);
  ASSERT_EQ(b.objects[3]->plainVertices.size(), buffer.size());
  for (size_t i = 0; i < buffer.size(); ++i)
    EXPECT_EQ(std::memcmp(&b.objects[3]->plainVertices[i], &buffer[i], sizeof(ZVertex)), 0) << i;
  // Nor does the template see it.
  EXPECT_EQ(t.objects[3]->restPositions[4], ZVec3(5, 0, 10));
}

TEST(Instances, PlatformPartsCarryTheirPlanes) {
  Walker w({{"raise", HipClip("Raise", 50.0f)}});
  ZModel& t = *w.model;
  t.platform = 1;
  t.objects[0]->platformStructure = 1;  // the rigid hat
  t.objects[3]->platformTerrain = 1;    // the skinned body
  ZModel clone(t, t.position + ZVec3(0, 0, 5), {0, 0, 30}, u"lift");
  const std::vector<ZPlane> bodyPlanes = clone.objects[3]->facePlanes;
  const std::vector<ZPlane> hatPlanes = clone.objects[0]->facePlanes;
  ASSERT_GE(clone.StartAnimation(clone.FindAnimation(u"raise")), 0);
  for (float time : {0.1f, 0.4f}) {
    SCOPED_TRACE(time);
    PoseFrame(clone, time);
    ExpectPlanesMatchPose(clone, *clone.objects[0]);
    // Raised by 10: the hat's top moved, and its plane with it.
    EXPECT_NEAR(clone.objects[0]->facePlanes[2].d, hatPlanes[2].d - 10.0f, 1e-3f);
    // A skinned part keeps the planes it had.
    ASSERT_EQ(clone.objects[3]->facePlanes.size(), bodyPlanes.size());
    for (size_t f = 0; f < bodyPlanes.size(); ++f) {
      EXPECT_EQ(clone.objects[3]->facePlanes[f].normal, bodyPlanes[f].normal);
      EXPECT_EQ(clone.objects[3]->facePlanes[f].d, bodyPlanes[f].d);
    }
  }
}

TEST(Instances, NpcBehaviour) {
  ZEngine engine;
  ZModel t(&engine);
  EXPECT_EQ(t.npcBehaviour, nullptr);
  t.CreateNpcBehaviour();
  ASSERT_NE(t.npcBehaviour, nullptr);
  std::unique_ptr<ZNpcBehaviour> owned(t.npcBehaviour);
  // The clone copies the link; the actor layer gives an instance its own.
  ZModel clone(t, {}, {}, u"i");
  EXPECT_EQ(clone.npcBehaviour, t.npcBehaviour);
}
