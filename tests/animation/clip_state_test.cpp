/*
 * These tests check how ZModel starts clips: by index or by name, how each repeat mode treats the
 * play direction and clock, overlay clips that run through an overlay set and deformer channels,
 * and redirection while a playlist set is active. They also cover copying clips and layout clips,
 * and writing an object's track state to a file and reading it back. The Clips fixture builds a
 * model with two objects, giving each object one track per clip. Each test sets model fields
 * directly, calls StartAnimation, and checks both the model and every object.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "anim_files.h"

using namespace atest;

namespace {

// A model of two objects and the clips given, each object with one empty
// track per clip.
struct Clips {
  // Declared before the model so it is constructed first and outlives the model that receives its
  // address.
  ZEngine engine;
  ZModel model{&engine};

  explicit Clips(std::vector<std::pair<int, int>> typeAndRepeat) {
    for (int i = 0; i < 2; ++i) {
      auto* o = new ZObject(&engine);
      o->ownerModel = &model;
      model.objects.push_back(o);
    }
    for (size_t i = 0; i < typeAndRepeat.size(); ++i) {
      ZAnimation clip;
      clip.type = typeAndRepeat[i].first;
      clip.repeatMode = typeAndRepeat[i].second;
      // Names run clip0, clip1 and so on, and the name lookups below depend on them; the single
      // character only reads as a digit while i stays below ten.
      clip.name = u"clip" + ZString(1, static_cast<ZChar>(u'0' + i));
      clip.owner = &model;
      model.clips.push_back(clip);
      // Every clip adds one track to each object, so a track's index in an object always equals
      // its clip's index.
      for (ZObject* o : model.objects) o->AddEmptyTrack();
    }
  }
};

TEST(ClipStarts, CurrentAndPreviousClip) {
  Clips c({{kAnimIdle, kRepeatSingle}, {kAnimWalkCycle, kRepeatCyclic}, {kAnimAttack, kRepeatSingle}});
  ZModel& m = c.model;
  // Index 3 is one past the three clips and -1 is below them; both are refused, and the
  // expectation on the next line shows that no clip became current.
  EXPECT_EQ(m.StartAnimation(3), -1);
  EXPECT_EQ(m.StartAnimation(-1), -1);
  EXPECT_EQ(m.currentClip, -1);

  // Nonzero values here show that a successful start resets the clock and the pass count.
  m.clipPlayTime = 0.7f;
  m.passCount = 4;
  EXPECT_EQ(m.StartAnimation(1), 1);
  EXPECT_EQ(m.currentClip, 1);
  // On the very first start the previous clip is set to the new clip rather than left at -1.
  EXPECT_EQ(m.previousClip, 1);  // the first start
  EXPECT_EQ(m.firstStart, 0);
  EXPECT_EQ(m.clipStarted, 1);
  EXPECT_EQ(m.currentActionType, kAnimWalkCycle);
  EXPECT_EQ(m.clipPlayTime, 0.0f);
  EXPECT_EQ(m.passCount, 0);
  EXPECT_EQ(m.clips[1].played, 1);
  for (const ZObject* o : m.objects) {
    EXPECT_EQ(o->currentTrack, 1);
    EXPECT_EQ(o->currentActionType, kAnimWalkCycle);
    // The track takes its repeat mode from the clip it belongs to.
    EXPECT_EQ(o->tracks[1].repeatMode, kRepeatCyclic);
  }
  // The current clip again: refused, nothing changes.
  m.clipPlayTime = 0.3f;
  // Restarting the clip that is already current returns -1 and leaves the clock at 0.3.
  EXPECT_EQ(m.StartAnimation(1), -1);
  EXPECT_EQ(m.clipPlayTime, 0.3f);

  EXPECT_EQ(m.StartAnimation(2), 2);
  EXPECT_EQ(m.previousClip, 1);
  EXPECT_EQ(m.currentClip, 2);
  EXPECT_EQ(m.FindAnimation(u"clip2"), 2);
  // Name lookup is case-sensitive.
  EXPECT_EQ(m.FindAnimation(u"Clip2"), -1);
  EXPECT_EQ(m.StartAnimationByName(nullptr), -1);
  EXPECT_EQ(m.StartAnimationByName(u"nothing"), -1);
  EXPECT_EQ(m.StartAnimationByName(u"clip0"), 0);
  EXPECT_EQ(m.previousClip, 2);

  ZModel empty(&c.engine);
  // A model with no clips refuses every name.
  EXPECT_EQ(empty.StartAnimationByName(u"clip0"), -1);
}

TEST(ClipStarts, RepeatModesAndTheReverseFlag) {
  Clips c({{kAnimIdle, kRepeatNoRepeat},
           {kAnimIdle, kRepeatReversible},
           {kAnimDeath, kRepeatFreeRun},
           {kAnimIdle, kRepeatNoRepeat},
           {kAnimIdle, kRepeatSingle}});
  ZModel& m = c.model;
  // A NO_REPEAT clip plays once.
  EXPECT_EQ(m.StartAnimation(0), 0);
  // Clip 4 is a plain SINGLE clip; it moves the model off clip 0 so that the next start of clip 0
  // is not refused merely for being current.
  EXPECT_EQ(m.StartAnimation(4), 4);
  // Clip 0 is not current, yet it is refused because a NO_REPEAT clip that has already played does
  // not start again.
  EXPECT_EQ(m.StartAnimation(0), -1);
  EXPECT_EQ(m.currentClip, 4);

  // A REVERSIBLE clip of the same type keeps the direction and the clock.
  m.reverse = 1;
  m.clipPlayTime = 0.4f;
  m.passCount = 2;
  // Clip 1 has the same type as the current clip 4, so the reverse flag, the clock 0.4 and the
  // pass count 2 carry over, and each object's track 1 copies the flag.
  EXPECT_EQ(m.StartAnimation(1), 1);
  EXPECT_EQ(m.reverse, 1);
  EXPECT_EQ(m.clipPlayTime, 0.4f);
  EXPECT_EQ(m.passCount, 2);
  for (const ZObject* o : m.objects) EXPECT_EQ(o->tracks[1].reverse, 1);

  // A NO_REPEAT clip started backwards ends the action.
  EXPECT_EQ(m.StartAnimation(3), 3);
  // The reverse flag is still 1 from the step above, so this backwards NO_REPEAT start leaves -1
  // as the action type on the model and on every object.
  EXPECT_EQ(m.currentActionType, -1);
  for (const ZObject* o : m.objects) EXPECT_EQ(o->currentActionType, -1);

  // Another type clears the direction; FREE-RUN resets the clock.
  m.reverse = 1;
  // The action type is put back to Idle so that Death in clip 2 counts as a different type, which
  // clears the flag.
  m.currentActionType = kAnimIdle;
  m.clipPlayTime = 0.9f;
  EXPECT_EQ(m.StartAnimation(2), 2);
  EXPECT_EQ(m.reverse, 0);
  EXPECT_EQ(m.clipPlayTime, 0.0f);
  EXPECT_EQ(m.currentActionType, kAnimDeath);
}

TEST(ClipStarts, Overlays) {
  Clips c({{kAnimIdle, kRepeatCyclic}, {kAnimIdle, kRepeatNoRepeat}, {kAnimIdle, kRepeatSingle}});
  ZModel& m = c.model;
  m.clips[1].overlay = 1;
  m.clips[2].overlay = 1;
  ZObject& o = *m.objects[1];
  o.deformer = std::make_unique<ZMeshDeformer>(&c.engine, &o);
  // Only object 1 gets a channel, and its name matches clip 1; starting the overlay clip sets that
  // channel playing.
  o.deformer->NewChannel(u"clip1", 1);

  // Without an overlay set, an overlay clip is refused.
  EXPECT_EQ(m.StartAnimation(1), -1);  // no overlay set
  m.overlaySet = std::make_unique<ZOverlaySet>(&m);
  m.overlaySet->AddOverlay(2);
  EXPECT_EQ(m.StartAnimation(1), -1);  // not declared
  m.overlaySet->AddOverlay(1);
  EXPECT_EQ(m.StartAnimation(1), 1);
  EXPECT_EQ(m.overlaySet->GetRunning(), std::vector<int32_t>{1});
  EXPECT_EQ(o.deformer->Channel(0).playing, 1);
  // An overlay start leaves the main clip state alone, so the current clip is still -1.
  EXPECT_EQ(m.currentClip, -1);  // the main clip is untouched
  EXPECT_EQ(m.StartAnimation(1), -1);  // running

  // Once it stopped, a NO_REPEAT overlay still does not start again.
  o.deformer->Channel(0).playing = 0;
  // Stopping the channel lets PruneFinished drop clip 1 from the running list.
  m.overlaySet->PruneFinished();
  EXPECT_TRUE(m.overlaySet->GetRunning().empty());
  EXPECT_EQ(m.StartAnimation(1), -1);
  // An overlay without a channel of its name starts none.
  EXPECT_EQ(m.StartAnimation(2), 2);
  // Clip 2 has no channel named clip2, so its start succeeds but nothing begins playing.
  EXPECT_EQ(o.deformer->Channel(0).playing, 0);
}

TEST(ClipStarts, ClipsOfThePlaylistSet) {
  Clips c({{kAnimIdle, kRepeatFreeRun}, {kAnimIdle, kRepeatSingle}});
  ZModel& m = c.model;
  EXPECT_EQ(m.StartAnimation(0), 0);
  m.clips[0].cycleTime = 0.6f;
  m.reverse = 1;
  std::vector<ZClipSetEntry> entries(1);
  entries[0].clip = 1;
  m.currentClipSet = &entries;
  // While the set lists clip 1, asking for clip 1 keeps clip 0 and returns 0; the cycle time drops
  // from 0.6 to 0 and the reverse flag from 1 to 0.
  EXPECT_EQ(m.StartAnimation(1), 0);
  EXPECT_EQ(m.currentClip, 0);
  EXPECT_EQ(m.clips[0].cycleTime, 0.0f);
  EXPECT_EQ(m.reverse, 0);
  // Cleared because the entries vector is local and is destroyed at the end of the test.
  m.currentClipSet = nullptr;
}

TEST(ClipStarts, DuplicatesAreValues) {
  Clips c({{kAnimIdle, kRepeatSingle}});
  ZModel& m = c.model;
  m.clips[0].startSquares = {1, 2, 3};
  m.objects[0]->tracks[0].keys = std::make_shared<std::vector<ZAnimationKey>>(2);
  m.DuplicateAnimation(0);
  m.DuplicateAnimation(5);
  // Index 5 is out of range and adds nothing, so only one copy exists.
  ASSERT_EQ(m.clips.size(), 2u);
  m.clips[1].startSquares.push_back(4);
  // Pushing onto the copy leaves the original with three squares, so the vector is copied by
  // value.
  EXPECT_EQ(m.clips[0].startSquares.size(), 3u);
  for (const ZObject* o : m.objects) {
    ASSERT_EQ(o->tracks.size(), 2u);
    EXPECT_EQ(o->tracks[1].clipIndex, 1);
  }
  // The key array is shared by the copy rather than duplicated.
  EXPECT_EQ(m.objects[0]->tracks[1].keys, m.objects[0]->tracks[0].keys);
  // Copies of copies, and the whole table, free cleanly.
  m.DuplicateAnimation(1);
  // Clip 1 held four squares after the push, so the copy made from it does too.
  EXPECT_EQ(m.clips[2].startSquares.size(), 4u);

  ZAnimation layout;
  layout.nameAsWritten = u"Rotate X";
  layout.liftLowerSquares = {9};
  m.layoutClips.push_back(layout);
  ZAnimationTrack track(&c.engine);
  track.ownerModel = &m;
  track.clipIndex = 0;
  track.keys = std::make_shared<std::vector<ZAnimationKey>>(3);
  track.positionKeyCount = 3;
  track.ComputeKeyDeltas();
  track.repeatMode = kRepeatCyclic;
  m.layoutTracks.push_back(std::move(track));
  m.DuplicateLayoutClip(0);
  // Index 4 is out of range and is ignored.
  m.DuplicateLayoutClip(4);
  ASSERT_EQ(m.layoutClips.size(), 2u);
  ASSERT_EQ(m.layoutTracks.size(), 2u);
  EXPECT_EQ(m.layoutTracks[1].clipIndex, 1);
  EXPECT_EQ(m.layoutTracks[1].keys, m.layoutTracks[0].keys);
  EXPECT_EQ(m.layoutTracks[1].repeatMode, kRepeatCyclic);
  EXPECT_EQ(m.layoutTracks[1].positionDeltas.size(), 3u);
  EXPECT_EQ(m.layoutClips[1].liftLowerSquares, std::vector<int32_t>{9});
}

TEST(ClipStarts, SavedTrackState) {
  Clips c({{kAnimIdle, kRepeatSingle}, {kAnimAttack, kRepeatReversible}});
  ZModel& m = c.model;
  ZObject& o = *m.objects[0];
  o.tracks[1].keys = std::make_shared<std::vector<ZAnimationKey>>(4);
  // Four keys make the key index 2 set below a valid position.
  o.tracks[1].rotationKeyCount = 4;
  m.reverse = 1;
  ASSERT_EQ(m.StartAnimation(1), 1);
  o.tracks[1].keyIndex = 2;
  o.tracks[1].position = ZVec3(1, 2, 3);
  o.tracks[1].rotation = ZQuaternion(0.5f, 0.5f, 0.5f, 0.5f);
  o.tracks[1].scale = ZVec3(2, 2, 2);

  vtest::TempDir dir;
  const ZString path = U((dir.Path() / "raw.bin").string());
  {
    ZFileLoader writer(&c.engine);
    ASSERT_EQ(writer.OpenForWrite(path, false), 0);
    EXPECT_EQ(o.WriteRaw(writer), 0);
    writer.Close();
  }
  const std::string bytes = vtest::ReadAll(dir.Path() / "raw.bin");
  // The file holds the object's fixed image followed by one fixed-size record for each of the two
  // tracks.
  ASSERT_EQ(bytes.size(), ZObject::kRawImageSize + 2 * ZAnimationTrack::kRawSize);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());

  // A clone of the template takes the state back.
  ZObject restored(o);
  restored.tracks[1].repeatMode = 0;
  size_t offset = 0;
  ASSERT_TRUE(restored.RestoreRaw(data, bytes.size(), offset));
  // The offset advances past every byte consumed.
  EXPECT_EQ(offset, bytes.size());
  EXPECT_EQ(restored.currentActionType, kAnimAttack);
  EXPECT_EQ(restored.currentTrack, 1);
  EXPECT_EQ(restored.tracks[1].repeatMode, kRepeatReversible);
  EXPECT_EQ(restored.tracks[1].reverse, 1);
  EXPECT_EQ(restored.tracks[1].keyIndex, 2);
  EXPECT_EQ(restored.tracks[1].position, ZVec3(1, 2, 3));
  EXPECT_EQ(restored.tracks[1].rotation, ZQuaternion(0.5f, 0.5f, 0.5f, 0.5f));
  EXPECT_EQ(restored.tracks[1].scale, ZVec3(2, 2, 2));

  // Cut off, or written for another number of tracks: refused, untouched.
  for (size_t cut : {size_t{0}, size_t{100}, ZObject::kRawImageSize, bytes.size() - 1}) {
    ZObject again(o);
    size_t at = 0;
    EXPECT_FALSE(again.RestoreRaw(data, cut, at)) << cut;
    // Each length is short of the full image: 0, 100, the object image alone, and one byte less
    // than the whole. Each is refused with the offset left at 0.
    EXPECT_EQ(at, 0u);
    EXPECT_EQ(again.currentActionType, -1);
  }
  ZObject fewer(o);
  fewer.tracks.pop_back();
  size_t at = 0;
  // An image written for two tracks is refused by an object holding one track.
  EXPECT_FALSE(fewer.RestoreRaw(data, bytes.size(), at));
  // A key index beyond the track's keys comes back inside them.
  std::string bad = bytes;
  const int32_t far = 1000;
  // Writes 1000 over bytes 8 to 11 of track 1's record, which hold its key index. The restored
  // value is 2, which lies inside the track's four keys.
  std::memcpy(&bad[ZObject::kRawImageSize + ZAnimationTrack::kRawSize + 8], &far, 4);
  ZObject clamped(o);
  at = 0;
  ASSERT_TRUE(clamped.RestoreRaw(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), at));
  EXPECT_EQ(clamped.tracks[1].keyIndex, 2);
}

}  // namespace
