// Posing mesh objects every frame: keys, blending, matrices, skinning,
// children and the vertex buffers.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>

#include "actor/actor.h"
#include "pose_files.h"

using namespace ptest;

namespace {

// Every corner of every face of the object's plain buffer shows the
// object's current position of that corner.
void ExpectBufferHoldsCurrentPositions(const ZObject& o) {
  ASSERT_EQ(o.plainVertices.size(), static_cast<size_t>(o.faceCount) * 3);
  size_t at = 0;
  for (size_t gi = 0; gi < o.groups.size(); ++gi)
    for (int f = o.groups[gi].firstFace; f < o.groups[gi].firstFace + o.groups[gi].faceCount; ++f)
      for (int k = 0; k < 3; ++k, ++at) {
        const ZVec3& p = o.currentPositions[o.faces[f][k]];
        const float* v = o.plainVertices[at].position;
        EXPECT_EQ(ZVec3(v[0], v[1], v[2]), p) << "face " << f << " corner " << k;
      }
}

// Angle of a rotation about x read from an object matrix.
float AngleAboutX(const ZMatrix4& m) { return std::atan2(m.m[9], m.m[5]) / 0.017453292f; }

}  // namespace

TEST(Posing, WalkerKneels) {
  Walker w;
  ZModel& m = *w.model;
  PoseFrame(m, 0.0f);
  // At rest on the idle clip the body is where the file put it.
  ExpectNear(w.Body().currentPositions[0], {5, 0, 0});
  ExpectNear(w.Body().currentPositions[4], {5, 0, 10});

  // The kneel clip's last key turns the knee 90 degrees about x.
  ASSERT_EQ(m.StartAnimation(Clip(m, u"kneel")), Clip(m, u"kneel"));
  PoseFrame(m, 0.5f);
  EXPECT_NEAR(AngleAboutX(w.Knee().objectMatrix), 90.0f, 1e-3f);
  ExpectNear(w.Knee().objectMatrix.GetTranslation(), {0, 0, 20});
  const ZObject& body = w.Body();
  ExpectNear(body.currentPositions[0], {5, 20, 20});   // bound to the knee
  ExpectNear(body.currentPositions[4], {5, 5, 15});    // half knee, half hip
  ExpectNear(body.currentPositions[8], {5, 0, 40});    // bound to the hip
  ExpectBufferHoldsCurrentPositions(body);
}

TEST(Posing, RigidChildFollowsItsParent) {
  Walker w({{"raise", HipClip("Raise", 50.0f)}, {"stand", HipClip("Stand", 40.0f)}});
  ZModel& m = *w.model;
  m.StartAnimation(Clip(m, u"stand"));
  PoseFrame(m, 0.25f);
  const std::vector<ZVec3> standing = w.Hat().currentPositions;
  // The hat sits on the hip's frame: rest z 0..5 above z = 40.
  EXPECT_FLOAT_EQ(standing[0].z, 40.0f);
  EXPECT_FLOAT_EQ(standing[4].z, 45.0f);

  m.StartAnimation(Clip(m, u"raise"));
  PoseFrame(m, 0.25f);
  for (size_t i = 0; i < standing.size(); ++i) ExpectNear(w.Hat().currentPositions[i], standing[i] + ZVec3(0, 0, 10));
  ExpectBufferHoldsCurrentPositions(w.Hat());
  // The body's hip ring rises with the hip; the knee's follows its parent.
  ExpectNear(w.Body().currentPositions[8], {5, 0, 50});
  ExpectNear(w.Body().currentPositions[0], {5, 0, 10});
  ExpectBufferHoldsCurrentPositions(w.Body());
}

TEST(Posing, BlendingBetweenClips) {
  Walker w;
  ZModel& m = *w.model;
  PoseFrame(m, 0.0f);  // the idle clip: the knee straight
  const int walk = Clip(m, u"walk");
  const int kneel = Clip(m, u"kneel");

  struct Case {
    const char* what;
    int previous;  // the clip started before the walk, posed at 0.5 s
    float factor;
    float kneeDegrees;
  };
  // At 0.5 s the walk holds the knee at 30 degrees, the kneel at 90.
  const Case cases[] = {
      {"halfway from idle", -1, 0.5f, 15.0f},
      {"all the walk", -1, 1.0f, 30.0f},
      {"all the idle", -1, 0.0f, 0.0f},
      // A clip with vertex animation before it: the walk's pose alone.
      {"after a vertex-animated clip", kneel, 0.5f, 30.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Walker fresh;
    ZModel& f = *fresh.model;
    PoseFrame(f, 0.0f);
    if (c.previous >= 0) {
      f.StartAnimation(c.previous);
      PoseFrame(f, 0.5f);
    }
    ASSERT_EQ(f.StartAnimation(walk), walk);
    PoseFrame(f, 0.5f, true, c.factor);
    EXPECT_NEAR(AngleAboutX(fresh.Knee().objectMatrix), c.kneeDegrees, 1e-3f);
  }
}

// Hand-made parts of one model: the ROOT object carries a path; the others
// show which parts the root path correction moves.
struct RootPathFixture {
  ZEngine engine;
  ZModel model{&engine};
  ZObject* root;
  ZObject* rigid;
  ZObject* child;
  ZObject* skinned;
  ZObject* constrained;

  RootPathFixture() {
    model.clips.resize(1);
    model.clips[0].rootStartPosition = ZVec3(1, 2, 3);
    model.pivot = ZVec3(0, 0, 1);
    model.currentClip = model.previousClip = 0;
    root = HandObject::Make(engine, model, {4, 0, 0});
    root->root = 1;
    model.rootObjectIndex = 0;
    root->tracks[0].rootPath = std::make_shared<std::vector<ZVec3>>(std::vector<ZVec3>{{0, 10, 0}, {0, 10, 0}});
    rigid = HandObject::Make(engine, model, {0, 5, 0});
    child = HandObject::Make(engine, model, {0, 0, 1});
    child->parent = rigid;
    rigid->children.push_back(child);
    skinned = HandObject::Make(engine, model, {0, 0, 7});
    skinned->skinned = 1;
    constrained = HandObject::Make(engine, model, {0, 0, 9});
    constrained->constraintTarget = root;
    constrained->pivot = ZVec3(3, 3, 3);
  }
};

TEST(Posing, RootPathCorrection) {
  // d = root start - model pivot + path position = (1, 2, 3) - (0, 0, 1) + (0, 10, 0).
  const ZVec3 d(1, 12, 2);
  for (bool blending : {false, true}) {
    SCOPED_TRACE(blending ? "blending" : "not blending");
    RootPathFixture f;
    PoseFrame(f.model, 0.25f, blending, 0.5f);
    EXPECT_EQ(f.root->tracks[0].pathPosition, ZVec3(0, 10, 0));
    EXPECT_EQ(f.root->objectMatrix.GetTranslation(), ZVec3(4, 0, 0));
    EXPECT_EQ(f.rigid->objectMatrix.GetTranslation(), ZVec3(0, 5, 0) - d);
    // The child builds on its parent's uncorrected local pose.
    EXPECT_EQ(f.child->objectMatrix.GetTranslation(), ZVec3(0, 5, 1));
    EXPECT_EQ(f.skinned->objectMatrix.GetTranslation(), ZVec3(0, 0, 7));
    // A constrained part keeps its pivot while blending, uncorrected.
    if (blending)
      EXPECT_EQ(f.constrained->objectMatrix.GetTranslation(), ZVec3(3, 3, 3));
    else
      EXPECT_EQ(f.constrained->objectMatrix.GetTranslation(), ZVec3(0, 0, 9) - d);
  }
}

TEST(Posing, YAxisUpModelsIgnoreTheOffsetMatrix) {
  for (uint8_t yUp : {0, 1}) {
    SCOPED_TRACE(yUp);
    ZEngine engine;
    ZModel model(&engine);
    model.clips.resize(1);
    model.currentClip = 0;
    model.yAxisUp = yUp;
    ZObject* o = HandObject::Make(engine, model, {1, 2, 3});
    o->offsetMatrix.SetTranslation(0, 0, 7);
    o->Animate(0.0f, false, 1.0f);
    // The y-up matrix turns 90 degrees about x: (1, 2, 3) becomes (1, -3, 2).
    ExpectNear(o->objectMatrix.GetTranslation(), yUp ? ZVec3(1, -3, 2) : ZVec3(1, 2, 10));
    ExpectNear(o->currentPositions[1], o->objectMatrix.TransformPoint({1, 0, 0}));
  }
}

TEST(Posing, WhatEndsAPose) {
  ZEngine engine;
  ZActor actor(&engine);
  actor.clips.resize(1);
  actor.currentClip = 0;
  ZObject* parent = HandObject::Make(engine, actor, {0, 0, 5});
  ZObject* child = HandObject::Make(engine, actor, {0, 0, 1});
  child->parent = parent;
  parent->children.push_back(child);

  // A track without keys keeps the last pose and poses no children.
  parent->tracks[0].rotationKeyCount = 0;
  parent->Animate(0.0f, false, 1.0f);
  EXPECT_EQ(parent->objectMatrix.GetTranslation(), ZVec3(0, 0, 0));
  EXPECT_EQ(child->objectMatrix.GetTranslation(), ZVec3(0, 0, 0));

  // No clip started: not posed; only the world box follows a flying actor.
  parent->tracks[0].rotationKeyCount = 2;
  parent->currentActionType = -1;
  actor.modelMatrix.SetTranslation(100, 0, 0);
  parent->Animate(0.0f, false, 1.0f);
  EXPECT_EQ(parent->objectMatrix.GetTranslation(), ZVec3(0, 0, 0));
  EXPECT_EQ(parent->centre, ZVec3(0, 0, 0));
  actor.inFlight = 1;
  parent->Animate(0.0f, false, 1.0f);
  EXPECT_EQ(parent->objectMatrix.GetTranslation(), ZVec3(0, 0, 0));
  EXPECT_EQ(parent->centre, ZVec3(100, 0, 0));
  EXPECT_EQ(child->objectMatrix.GetTranslation(), ZVec3(0, 0, 0));
}

TEST(Posing, SkinnedVerticesWithoutWeight) {
  ZEngine engine;
  ZModel model(&engine);
  model.clips.resize(1);
  model.currentClip = 0;
  ZObject* bone = HandObject::Make(engine, model, {0, 0, 0});
  bone->bone = 1;
  bone->skinMatrix.SetTranslation(0, 0, 10);
  model.boneObjects = {bone};
  ZObject* o = HandObject::Make(engine, model, {0, 0, 0});
  o->skinned = 1;
  o->SetBoneTable(&model.boneObjects);
  o->skinWeights.Assign({{{0, 1.0f}}, {{0, 0.0f}}, {}});
  std::vector<ZSmoothVertex> smooth(3);
  for (int i = 0; i < 3; ++i) {
    smooth[i].vertex = i;
    smooth[i].normal = ZVec3(0, 0, 1);
  }
  o->restSmooth.Assign(smooth);
  o->currentSmooth = smooth;
  o->smoothVertexCount = 3;
  o->currentPositions = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};

  o->Animate(0.0f, false, 1.0f);
  EXPECT_EQ(o->currentPositions[0], ZVec3(0, 0, 10));
  EXPECT_EQ(o->currentSmooth[0].normal, ZVec3(0, 0, 1));
  // Weights that sum to 0: the rest position and a zero normal.
  EXPECT_EQ(o->currentPositions[1], ZVec3(1, 0, 0));
  EXPECT_EQ(o->currentSmooth[1].normal, ZVec3(0, 0, 0));
  // No influences: the current data stays.
  EXPECT_EQ(o->currentPositions[2], ZVec3(9, 9, 9));
  EXPECT_EQ(o->currentSmooth[2].normal, ZVec3(0, 0, 1));
}

TEST(Posing, LinkPointIsWhereThePartsVertexIsDrawn) {
  Walker w;
  ZModel& m = *w.model;
  m.StartAnimation(Clip(m, u"walk"));
  PoseFrame(m, 0.3f);
  const ZObject& hat = w.Hat();
  for (int v : {0, 6}) ExpectNear(hat.GetLinkPointPosition(hat.restPositions[v]), hat.currentPositions[v]);
}

TEST(Posing, DeformationAppliedOutsideTheClock) {
  Walker w;
  ZModel& m = *w.model;
  m.ApplyDeformation(u"Bulge", 1.0f);
  // The body's middle ring goes out to radius 8; the others stay.
  ExpectNear(w.Body().currentPositions[4], {8, 0, 10});
  ExpectNear(w.Body().currentPositions[0], {5, 0, 0});
  ExpectBufferHoldsCurrentPositions(w.Body());
  // A name no channel has changes nothing.
  m.ApplyDeformation(u"nothing", 1.0f);
  ExpectNear(w.Body().currentPositions[4], {8, 0, 10});
}

TEST(Posing, LongParentChains) {
  // A file may chain its parts deeply: posing must not take call stack in
  // proportion to the chain. The pose runs on a thread of small stack.
  ZEngine engine;
  ZModel model(&engine);
  model.clips.resize(1);
  model.currentClip = 0;
  constexpr int kDepth = 5000;
  ZObject* first = HandObject::Make(engine, model, {0, 0, 1});
  ZObject* last = first;
  for (int i = 1; i < kDepth; ++i) {
    ZObject* o = HandObject::Make(engine, model, {0, 0, 1});
    o->parent = last;
    last->children.push_back(o);
    last = o;
  }
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 128 * 1024);
  pthread_t thread;
  auto pose = [](void* object) -> void* {
    static_cast<ZObject*>(object)->Animate(0.0f, false, 1.0f);
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, pose, first), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(last->objectMatrix.GetTranslation(), ZVec3(0, 0, kDepth));
}

// The player build's clip sets: several clips at once, each with a value.
TEST(Posing, ClipSets) {
  ZEngine engine;
  ZModel model(&engine);
  model.clips.resize(2);
  for (ZAnimation& clip : model.clips) {
    clip.duration = 2.0f;
    clip.playbackSpeed = 1.0f;
  }
  std::vector<ZClipSetEntry> entries = {{0, 0, 1.0f}, {1, 1, 0.5f}};
  model.currentClipSet = &entries;
  ZObject* o = HandObject::Make(engine, model, {2, 0, 0});
  {
    ZObject* second = HandObject::Make(engine, model, {0, 4, 0});
    o->tracks.push_back(ZAnimationTrack::WholeCopy(second->tracks[0]));
    o->tracks.back().ownerObject = o;
    o->tracks.back().clipIndex = 1;
    second->currentActionType = -1;
  }
  o->currentActionType = -1;

  // Without skinned objects each clip adds its position times its value.
  o->Animate(0.0f, false, 1.0f);
  ExpectNear(o->objectMatrix.GetTranslation(), {2, 2, 0});

  // With them the running clips share out their weights by how far each is
  // from its ends.
  model.hasSkinnedObjects = 1;
  model.clips[0].clipSetPlaying = 1;
  model.clips[0].cycleTime = 0.25f;
  o->Animate(0.0f, false, 1.0f);
  ExpectNear(o->objectMatrix.GetTranslation(), {2, 0, 0});
  model.clips[1].clipSetPlaying = 1;
  model.clips[1].cycleTime = 1.0f;  // mid-clip: weight 0.5 against 0.25
  o->Animate(0.0f, false, 1.0f);
  ExpectNear(o->objectMatrix.GetTranslation(), {2.0f / 3, 8.0f / 3, 0});
  // No clip running: the last clip-set pose stays.
  model.clips[0].clipSetPlaying = model.clips[1].clipSetPlaying = 0;
  o->Animate(0.0f, false, 1.0f);
  ExpectNear(o->objectMatrix.GetTranslation(), {2.0f / 3, 8.0f / 3, 0});
  // An empty clip set poses nothing.
  entries.clear();
  o->objectMatrix.SetTranslation(0, 0, 0);
  o->Animate(0.0f, false, 1.0f);
  EXPECT_EQ(o->objectMatrix.GetTranslation(), ZVec3(0, 0, 0));
}
