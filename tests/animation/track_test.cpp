#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "anim_files.h"

using namespace atest;

namespace {

ZQuaternion AboutX(float degrees) {
  const float h = degrees * 0.017453292f / 2.0f;
  return {std::cos(h), std::sin(h), 0.0f, 0.0f};
}

// One object in one model, and a track of keys at the given frames with
// positions (10 k, 0, 0) and rotations about x of 90 k degrees.
struct TrackFixture {
  ZEngine engine;
  ZModel model{&engine};
  ZObject* object;
  ZAnimationTrack track{&engine};

  explicit TrackFixture(std::vector<int> frames = {0, 15, 30}) {
    object = new ZObject(&engine);
    object->ownerModel = &model;
    model.objects.push_back(object);
    track.ownerObject = object;
    track.keys = std::make_shared<std::vector<ZAnimationKey>>(frames.size());
    for (size_t k = 0; k < frames.size(); ++k) {
      ZAnimationKey& key = (*track.keys)[k];
      key.frame = frames[k];
      key.position = ZVec3(10.0f * k, 0, 0);
      key.rotation = AboutX(90.0f * k);
      key.scale = ZVec3(1, 1, 1);
    }
    track.rotationKeyCount = track.positionKeyCount = static_cast<int32_t>(frames.size());
  }
  // The pose at play time t.
  void At(float t) {
    model.clipPlayTime = t;
    track.Evaluate();
  }
};

TEST(Tracks, KeysAroundThePlayTime) {
  struct Case {
    float t;
    uint8_t reverse;
    int key;
    float x;
  };
  const Case cases[] = {
      {0.0f, 0, 0, 0.0f},    {0.5f, 0, 1, 10.0f},  {0.25f, 0, 0, 5.0f},   {0.75f, 0, 1, 15.0f},
      {1.0f, 0, 1, 20.0f},   {7.0f, 0, 1, 20.0f},  {-3.0f, 0, 0, 0.0f},   {0.0f, 1, 1, 20.0f},
      {0.25f, 1, 1, 15.0f},  {1.0f, 1, 0, 0.0f},   {9.0f, 1, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.t) + (c.reverse ? " reversed" : ""));
    TrackFixture f;
    f.track.reverse = c.reverse;
    f.At(c.t);
    EXPECT_EQ(f.track.evaluated, 1);
    EXPECT_EQ(f.track.keyIndex, c.key);
    EXPECT_NEAR(f.track.position.x, c.x, 1e-5);
  }
  // The rotation blends by the same fraction.
  TrackFixture f;
  f.At(0.25f);
  const ZQuaternion half = AboutX(45.0f);
  EXPECT_NEAR(f.track.rotation.w, half.w, 1e-5);
  EXPECT_NEAR(f.track.rotation.x, half.x, 1e-5);
  f.At(0.5f);
  EXPECT_EQ(f.track.rotation, AboutX(90.0f));
}

TEST(Tracks, WhatLittleKeysGive) {
  {
    // One rotation key is no keys: nothing is evaluated.
    TrackFixture f({0});
    f.track.position = ZVec3(7, 7, 7);
    f.At(0.0f);
    EXPECT_EQ(f.track.evaluated, 0);
    EXPECT_EQ(f.track.position, ZVec3(7, 7, 7));
  }
  {
    // No spacing between keys: key 0.
    TrackFixture f({0, 0, 0});
    f.At(0.5f);
    EXPECT_EQ(f.track.keyIndex, 0);
    EXPECT_EQ(f.track.position, ZVec3(0, 0, 0));
  }
  {
    // Key frames at both ends of the int range: their span is taken whole,
    // so time 0 lies half-way between them.
    TrackFixture f({INT32_MIN, INT32_MAX});
    f.At(0.0f);
    EXPECT_EQ(f.track.keyIndex, 0);
    EXPECT_NEAR(f.track.position.x, 5.0f, 1e-3f);
  }
  {
    // Two keys of one frame inside a spaced list: the first of them.
    TrackFixture f({0, 15, 15});
    f.At(0.6f);
    EXPECT_EQ(f.track.keyIndex, 1);
    EXPECT_EQ(f.track.position, ZVec3(10, 0, 0));
  }
  {
    // No position or scale keys: the origin, unit scale, and the local
    // scale matrix of the file stays.
    TrackFixture f;
    f.track.positionKeyCount = 1;
    f.track.SetLocalScale(2, 3, 4);
    f.At(0.3f);
    EXPECT_EQ(f.track.position, ZVec3(0, 0, 0));
    EXPECT_EQ(f.track.scale, ZVec3(1, 1, 1));
    EXPECT_EQ(f.track.localScaleMatrix.m[5], 3.0f);
    EXPECT_EQ(f.object->nonUnitScale, 0);
  }
  {
    // Scale keys, a negative component kept.
    TrackFixture f;
    (*f.track.keys)[1].scale = ZVec3(-2, 1, 3);
    f.track.scaleKeyCount = 3;
    f.At(0.5f);
    EXPECT_EQ(f.track.scale, ZVec3(-2, 1, 3));
    EXPECT_EQ(f.track.localScaleMatrix.m[0], -2.0f);
    EXPECT_EQ(f.track.localScaleMatrix.m[10], 3.0f);
    EXPECT_EQ(f.object->nonUnitScale, 1);
  }
}

TEST(Tracks, RootPathOfTheRootObject) {
  TrackFixture f;
  f.track.rootPath = std::make_shared<std::vector<ZVec3>>(std::vector<ZVec3>{{0, 0, 0}, {0, 10, 0}, {0, 20, 0}});
  f.At(0.75f);
  EXPECT_EQ(f.track.pathPosition, ZVec3(0, 0, 0));  // not the ROOT object
  f.model.rootObjectIndex = 0;
  f.At(0.75f);
  EXPECT_EQ(f.track.pathPosition, ZVec3(0, 15, 0));
  // A path shorter than the rotation keys ends at its last point.
  f.track.rootPath->resize(2);
  f.At(0.75f);
  EXPECT_EQ(f.track.pathPosition, ZVec3(0, 10, 0));
}

TEST(Tracks, PositionsFromTheDeltas) {
  TrackFixture f;
  (*f.track.keys)[2].position = ZVec3(40, 0, 0);
  f.track.ComputeKeyDeltas();
  ASSERT_EQ(f.track.positionDeltas.size(), 3u);
  EXPECT_EQ(f.track.positionDeltas[0], ZVec3(10, 0, 0));
  EXPECT_EQ(f.track.positionDeltas[1], ZVec3(30, 0, 0));
  EXPECT_EQ(f.track.positionDeltas[2], ZVec3(30, 0, 0));
  f.track.position = ZVec3(1, 1, 1);
  f.model.clipPlayTime = 0.25f;
  ZVec3 at;
  f.track.PositionAt(at);
  EXPECT_EQ(at, ZVec3(21, 1, 1));
  f.model.clipPlayTime = 100.0f;
  f.track.PositionAt(at);
  EXPECT_EQ(at, ZVec3(31, 1, 1));
  EXPECT_EQ(f.track.keyIndex, 1);

  // Below two position keys there are no deltas: the position itself.
  f.track.positionKeyCount = 1;
  f.track.ComputeKeyDeltas();
  EXPECT_TRUE(f.track.positionDeltas.empty());
  f.track.PositionAt(at);
  EXPECT_EQ(at, ZVec3(1, 1, 1));
}

TEST(Tracks, CopiesShareTheKeys) {
  TrackFixture f;
  f.track.repeatMode = kRepeatReversible;
  f.track.reverse = 1;
  f.track.keyIndex = 1;
  f.track.timeScale = 3.0f;
  f.track.ComputeKeyDeltas();
  f.At(0.9f);
  const ZAnimationTrack copy(f.track);
  EXPECT_EQ(copy.keys, f.track.keys);
  EXPECT_EQ(copy.sharedKeys, 1);
  EXPECT_EQ(copy.repeatMode, 0);
  EXPECT_EQ(copy.reverse, 0);
  EXPECT_EQ(copy.keyIndex, 0);
  EXPECT_EQ(copy.timeScale, 1.0f);
  EXPECT_TRUE(copy.positionDeltas.empty());
  EXPECT_EQ(copy.position, ZVec3(0, 0, 0));
  EXPECT_EQ(copy.rotation, AboutX(0));
  // Keys outlive the track they were read into.
  std::weak_ptr<std::vector<ZAnimationKey>> keys = f.track.keys;
  f.track.FreeKeys();
  EXPECT_FALSE(keys.expired());

  const ZAnimationTrack whole = ZAnimationTrack::WholeCopy(copy);
  EXPECT_EQ(whole.keys, copy.keys);
}

TEST(Tracks, ObjectsStartAndDuplicateTracks) {
  TrackFixture f;
  ZObject& o = *f.object;
  o.tracks.push_back(ZAnimationTrack::WholeCopy(f.track));
  o.AddEmptyTrack();
  o.deformer = std::make_unique<ZMeshDeformer>(&f.engine, &o);
  o.deformer->NewChannel(u"squash", 1);
  o.tracks[1].deformerChannel = 0;

  o.StartTrack(kAnimAttack, kRepeatCyclicReversible, 1, 1);
  EXPECT_EQ(o.currentActionType, kAnimAttack);
  EXPECT_EQ(o.currentTrack, 1);
  EXPECT_EQ(o.tracks[1].repeatMode, kRepeatCyclicReversible);
  EXPECT_EQ(o.tracks[1].reverse, 1);
  EXPECT_EQ(o.deformer->Channel(0).playing, 1);
  EXPECT_EQ(o.deformer->Channel(0).reverse, 1);
  // A clip the object has no track of changes nothing.
  o.StartTrack(kAnimIdle, kRepeatSingle, 2, 0);
  EXPECT_EQ(o.currentTrack, 1);
  EXPECT_EQ(o.currentActionType, kAnimAttack);

  o.DuplicateTrack(0);
  ASSERT_EQ(o.tracks.size(), 3u);
  EXPECT_EQ(o.tracks[2].clipIndex, 2);
  EXPECT_EQ(o.tracks[2].keys, o.tracks[0].keys);
  EXPECT_EQ(o.tracks[2].ownerObject, &o);
  o.DuplicateTrack(3);
  o.DuplicateTrack(-1);
  EXPECT_EQ(o.tracks.size(), 3u);

  // The clone's tracks share the keys and point at the clone; its deformer
  // is its own.
  ZObject clone(o);
  ASSERT_EQ(clone.tracks.size(), 3u);
  EXPECT_EQ(clone.tracks[0].keys, o.tracks[0].keys);
  EXPECT_EQ(clone.tracks[0].ownerObject, &clone);
  EXPECT_EQ(clone.tracks[1].repeatMode, 0);
  ASSERT_TRUE(clone.deformer);
  EXPECT_NE(clone.deformer.get(), o.deformer.get());
  EXPECT_EQ(clone.deformer->Owner(), &clone);
  EXPECT_EQ(clone.currentActionType, -1);
}

TEST(Overlays, RunningList) {
  ZEngine engine;
  ZModel model(&engine);
  ZOverlaySet set(&model);
  set.AddOverlay(3);
  set.AddOverlay(5);
  set.AddOverlay(3);
  EXPECT_EQ(set.GetOverlays(), (std::vector<int32_t>{3, 5, 3}));
  size_t at = 9;
  EXPECT_TRUE(set.ContainsOverlay(5, &at));
  EXPECT_EQ(at, 1u);
  EXPECT_FALSE(set.ContainsOverlay(4));
  EXPECT_TRUE(set.StartOverlay(5));
  EXPECT_TRUE(set.StartOverlay(3));
  EXPECT_FALSE(set.StartOverlay(5));
  EXPECT_EQ(set.GetRunning(), (std::vector<int32_t>{5, 3}));
  EXPECT_TRUE(set.IsRunning(3, &at));
  EXPECT_EQ(at, 1u);

  // Without a deformer nothing is known to have finished.
  set.PruneFinished();
  EXPECT_EQ(set.GetRunning().size(), 2u);
  // The first object with a deformer decides: clip 3's channel plays.
  auto* plain = new ZObject(&engine);
  auto* deformed = new ZObject(&engine);
  model.objects = {plain, deformed};
  deformed->deformer = std::make_unique<ZMeshDeformer>(&engine, deformed);
  deformed->deformer->NewChannel(u"x", 3);
  deformed->deformer->StartChannel(0, 0);
  set.PruneFinished();
  EXPECT_EQ(set.GetRunning(), std::vector<int32_t>{3});
}

TEST(ClipSets, RotationsComeFirst) {
  for (int kind : {ZModel::kActor, ZModel::kText}) {
    ZEngine engine;
    ZModel model(&engine);
    model.kind = kind;
    for (const char16_t* name : {u"Wave", u"Rotate Z", u"Rotate X", u"Rotate Y"}) {
      ZAnimation clip;
      clip.nameAsWritten = name;
      model.layoutClips.push_back(clip);
    }
    ZClipSet set;
    set.SetOwner(&model, 1);
    for (int clip = 0; clip < 4; ++clip) set.AddEntry(clip, 0.5f, 10 + clip);
    std::vector<int32_t> order;
    for (const ZClipSetEntry& e : set.Entries()) order.push_back(e.clip);
    if (kind == ZModel::kText)
      EXPECT_EQ(order, (std::vector<int32_t>{1, 3, 2, 0}));
    else
      EXPECT_EQ(order, (std::vector<int32_t>{2, 3, 1, 0}));
    EXPECT_EQ(set.FindClipForChannel(12), 2);
    EXPECT_EQ(set.FindClipForChannel(99), -1);
  }
  // Unsorted sets keep their entry order.
  ZClipSet plain;
  plain.AddEntry(4, 1, 0);
  plain.AddEntry(2, 1, 0);
  EXPECT_EQ(plain.Entries()[0].clip, 4);
}

TEST(Playlists, MovesOnAfterTheLongestClip) {
  ZEngine engine;
  ZModel model(&engine);
  ZAnimation slow;
  slow.duration = 2.0f;
  slow.playbackSpeed = 0.5f;
  model.clips = {slow};
  ZClipSet first, second;
  first.AddEntry(0, 1, 0);
  ZAnimationPlaylist list(&model);
  EXPECT_EQ(list.Advance(1.0f), nullptr);  // nothing current, disabled
  list.clipSets = {&first, &second};
  list.currentClipSet = &first;
  list.enabled = 1;
  EXPECT_EQ(list.Advance(3.0f), &first);
  EXPECT_EQ(list.Advance(1.5f), &second);
  EXPECT_EQ(list.clock, 0.0f);
  EXPECT_EQ(list.Current(), &second);
  // The second set has no clips: any time passes it.
  EXPECT_EQ(list.Advance(0.1f), &first);
}

}  // namespace
