// The demo's walker and small hand-made objects for the posing and
// instance tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "anim_files.h"
#include "model/model.h"
#include "model/object.h"

namespace ptest {

using atest::Folder;

inline ZQuaternion AboutX(float degrees) {
  const float h = degrees * 0.017453292f / 2.0f;
  return {std::cos(h), std::sin(h), 0.0f, 0.0f};
}

// The walker: a rigid hat (child of the hip, listed first), the hip bone at
// (0, 0, 40), the knee bone at (0, 0, 20) and a body of three rings of four
// vertices skinned to them (z = 0 to the knee, z = 10 half and half, z = 40
// to the hip). Clips in listing order: idle, kneel, walk, and any extra
// ones given as (leaf name, description).
struct Walker {
  Folder folder;
  std::unique_ptr<ZModel> model;

  explicit Walker(const std::vector<std::pair<std::string, ZValueList>>& extraClips = {}) {
    folder.Put("walker.zmm", atest::Described("demo/sources/walker/walker.txt"), false);
    for (const char* clip : {"idle", "walk", "kneel"})
      folder.Put(std::string("walker_") + clip + ".zma",
                 atest::Described(std::string("demo/sources/walker/walker_") + clip + ".txt"), false);
    for (const auto& [leaf, clip] : extraClips) folder.Put("walker_" + leaf + ".zma", clip, false);
    folder.Put("walker_bulge.zmd",
               WriteMorphFile(atest::DescribedMorph("demo/sources/walker/walker_bulge.txt")));
    model = std::make_unique<ZModel>(&folder.engine);
    model->actor = 1;
    EXPECT_EQ(folder.Load(*model, "walker.zmm"), 0);
  }
  ZObject& Hat() const { return *model->objects[0]; }
  ZObject& Hip() const { return *model->objects[1]; }
  ZObject& Knee() const { return *model->objects[2]; }
  ZObject& Body() const { return *model->objects[3]; }
};

// What the actor step does each frame after it set the play time: every
// object without a parent, in order.
inline void PoseFrame(ZModel& m, float playTime, bool blending = false, float factor = 1.0f, float dt = 0.0f) {
  m.clipPlayTime = playTime;
  for (ZObject* o : m.objects)
    if (!o->parent) o->Animate(dt, blending, factor);
}

inline int Clip(const ZModel& m, const char16_t* name) { return m.FindAnimation(name); }

// A clip that keeps every part of the walker still but the hip, which it
// holds at hipZ.
inline ZValueList HipClip(const std::string& name, float hipZ) {
  const std::vector<int> frames = {0, 15};
  ZValueList header;
  header.Str(u"TYPE").Str(u"MISC").Str(u"REPEAT").Str(u"SINGLE").Str(u"FRAMES").Int(16).Str(u"NAME").Str(
      mtest::U(name));
  return atest::Clip(atest::ClipHeader("4.2", header),
                     {atest::KeyBlock("Hat", frames, {{0, 0, 0}, {0, 0, 0}}),
                      atest::KeyBlock("Hip", frames, {{0, 0, hipZ}, {0, 0, hipZ}}),
                      atest::KeyBlock("Knee", frames, {{0, 0, -20}, {0, 0, -20}}), atest::KeyBlock("Body", frames)});
}

// A bare object of a model made by hand: a triangle's worth of rest and
// current data and one track of two keys at the given position and rotation.
struct HandObject {
  static ZObject* Make(ZEngine& engine, ZModel& model, ZVec3 keyed, ZQuaternion rotation = {1, 0, 0, 0}) {
    auto* o = new ZObject(&engine);
    o->ownerModel = &model;
    o->vertexCount = 3;
    o->restPositions.Assign({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    o->currentPositions.assign(3, ZVec3());
    ZAnimationTrack track(&engine);
    track.ownerObject = o;
    track.clipIndex = 0;
    track.keys = std::make_shared<std::vector<ZAnimationKey>>(2);
    for (int k = 0; k < 2; ++k) {
      ZAnimationKey& key = (*track.keys)[static_cast<size_t>(k)];
      key.frame = 15 * k;
      key.position = keyed;
      key.rotation = rotation;
      key.scale = ZVec3(1, 1, 1);
    }
    track.rotationKeyCount = track.positionKeyCount = 2;
    o->tracks.push_back(std::move(track));
    o->currentActionType = kAnimIdle;
    o->currentTrack = 0;
    model.objects.push_back(o);
    return o;
  }
};

inline void ExpectNear(const ZVec3& a, const ZVec3& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

}  // namespace ptest
