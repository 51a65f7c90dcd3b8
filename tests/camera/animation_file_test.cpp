// Camera animation files: the clip header, the four key blocks, playback of
// the keys and the files that are cut short or out of order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/engine.h"
#include "model/animation.h"
#include "model/model_writer.h"
#include "platform/message_box.h"
#include "render/camera.h"
#include "support/test_support.h"

namespace {

// Each char of the std::string becomes one code unit of the ZString. No decoding is done, so only
// single-byte text survives unchanged.
ZString U(const std::string& s) { return ZString(s.begin(), s.end()); }

// The message hook records the caption and text of every message box, so a test can check the load
// errors without a dialog appearing. TearDown removes the hook so it does not outlive the fixture
// that owns the two vectors.
class CameraFile : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetMessageHook([this](ZStringView c, ZStringView t, plat::MsgButtons, plat::MsgResult&) {
      captions.push_back(ZString(c));
      texts.push_back(ZString(t));
      return true;
    });
  }
  void TearDown() override { plat::SetMessageHook(nullptr); }

  // The values are serialised with the binary or the text writer, written under the temporary
  // directory, and the file's path is returned for LoadAnimationFile.
  ZString Put(const std::string& leaf, const ZValueList& v, bool binary = false) {
    const std::string bytes = binary ? WriteBinaryValues(v.entries) : WriteTextValues(v.entries);
    return U(dir.Write(leaf, bytes).string());
  }
  ZString PutRaw(const std::string& leaf, const std::string& bytes) { return U(dir.Write(leaf, bytes).string()); }

  // A clip with positions at the frames given, look-at points one above.
  static ZValueList Clip(const std::string& repeat, const std::string& name, int frames,
                         const std::vector<int>& keyFrames, bool endFile = true) {
    // Key i sits at frame keyFrames[i], with position (10i, 0, 0), look-at (10i, 0, 1) and depth
    // scale 0.5 + 0.1i. With endFile false the closing END_FILE word is left off, which makes a
    // file that is cut short.
    ZValueList v;
    v.Str(u"ZANIMATION").Float(1.0f).Str(u"TYPE").Str(u"CAMERA_LOOKAT");
    v.Str(u"REPEAT").Str(U(repeat)).Str(u"FRAMES").Int(frames).Str(u"TIME_PER_KEY").Float(1.0f);
    v.Str(u"NAME").Str(U(name));
    v.Str(u"POSITION_KEYS").Int(static_cast<int>(keyFrames.size()));
    for (size_t i = 0; i < keyFrames.size(); ++i) v.Int(keyFrames[i]).Vec3(10.0f * i, 0.0f, 0.0f);
    v.Str(u"LOOKAT_KEYS").Int(static_cast<int>(keyFrames.size()));
    for (size_t i = 0; i < keyFrames.size(); ++i) v.Int(keyFrames[i]).Vec3(10.0f * i, 0.0f, 1.0f);
    v.Str(u"DEPTHSCALE_KEYS").Int(static_cast<int>(keyFrames.size()));
    for (size_t i = 0; i < keyFrames.size(); ++i) v.Int(keyFrames[i]).Float(0.5f + 0.1f * i);
    v.Str(u"END_ANIMATION");
    if (endFile) v.Str(u"END_FILE");
    return v;
  }

  vtest::TempDir dir;
  ZEngine engine;
  std::vector<ZString> captions, texts;
};

// A header with no key blocks loads with result 0, adds no clip and shows no message. A full clip
// without END_FILE returns 1, keeps no clip and raises exactly one "File Error" box that names the
// path.
TEST_F(CameraFile, HeaderOnlyAndMissingEndFile) {
  ZCamera camera(&engine);
  ZValueList empty;
  empty.Str(u"ZANIMATION").Float(1.0f).Str(u"END_ANIMATION").Str(u"END_FILE");
  EXPECT_EQ(camera.LoadAnimationFile(Put("empty.zma", empty)), 0);
  EXPECT_TRUE(camera.clips.empty());
  EXPECT_TRUE(texts.empty());

  const ZString path = Put("cut.zma", Clip("SINGLE", "fly", 31, {0, 10, 20, 30}, false));
  EXPECT_EQ(camera.LoadAnimationFile(path), 1);
  EXPECT_TRUE(camera.clips.empty());
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(captions[0], u"File Error");
  EXPECT_EQ(texts[0], path + u"\nis incomplete or corrupt.\nTry re-exporting the file.");
}

TEST_F(CameraFile, ClipRecordKeysAndPlayback) {
  ZCamera camera(&engine);
  ASSERT_EQ(camera.LoadAnimationFile(Put("fly.zma", Clip("SINGLE", "Fly", 31, {0, 10, 20, 30}))), 0);
  ASSERT_EQ(camera.clips.size(), 1u);
  const ZAnimation& clip = camera.clips[0];
  // The name is stored in lower case: "Fly" is read as "fly".
  EXPECT_EQ(clip.name, u"fly");
  EXPECT_EQ(clip.type, 5);
  EXPECT_EQ(clip.repeatMode, kRepeatSingle);
  EXPECT_EQ(clip.frameCount, 31);
  EXPECT_FLOAT_EQ(clip.duration, 1.0f);
  EXPECT_FLOAT_EQ(clip.playbackSpeed, 1.0f);
  EXPECT_EQ(camera.activeMarker, -1) << "a single clip waits for its key";

  // Playing a clip by name sets the marker to 5. It stays at 5 while a non-free-run clip runs and
  // goes back to -1 when the clip ends.
  camera.PlayAnimation(u"fly");
  EXPECT_EQ(camera.activeMarker, 5);
  // Time maps onto frames as 30 frames per second here, so 0.5 s is frame 15. That lies between
  // the keys at frames 10 and 20, so x = 15.
  camera.UpdateAnimation(0.5f);
  // Keys at 0, 10, 20, 30: 0.5 s is halfway between keys 1 and 2.
  EXPECT_EQ(camera.tracks[0].keyIndex[0], 1);
  EXPECT_NEAR(camera.position.x, 15.0f, 1e-4f);
  EXPECT_NEAR(camera.lookAt.z, 1.0f, 1e-4f);
  // Frames 31: at 1.0 s the clip has not ended, just past it it has.
  camera.UpdateAnimation(0.5f);
  EXPECT_EQ(camera.activeMarker, 5);
  EXPECT_TRUE(camera.playing);
  // The two half-second updates reach exactly 1.0 s and the clip still plays. The extra 0.001 s
  // passes the end, which clears both the marker and playing.
  camera.UpdateAnimation(0.001f);
  EXPECT_EQ(camera.activeMarker, -1);
  EXPECT_FALSE(camera.playing);
}

// A channel the clip does not key keeps the camera's own value; a channel
// keyed only for the first keys holds its last key to the end.
TEST_F(CameraFile, UnkeyedChannelsLeaveTheCamerasOwnValues) {
  // At 0.8 s the positions are at frame 24, between the keys with x 20 and x 30, so every case
  // expects x = 24.
  auto head = [](ZValueList& v) { v.Str(u"FRAMES").Int(31).Str(u"NAME").Str(u"fly"); };
  auto positions = [](ZValueList& v) {
    v.Str(u"POSITION_KEYS").Int(4);
    for (int i = 0; i < 4; ++i) v.Int(i * 10).Vec3(10.0f * i, 0.0f, 0.0f);
  };
  ZValueList positionsOnly;
  head(positionsOnly);
  positions(positionsOnly);
  positionsOnly.Str(u"END_ANIMATION");
  ZValueList fewKeys;  // depth and look-at keyed for the first two keys only
  head(fewKeys);
  positions(fewKeys);
  // Two depth keys, 0.2 at frame 0 and 0.4 at frame 10, so frame 24 holds the last one, 0.4.
  fewKeys.Str(u"DEPTHSCALE_KEYS").Int(2).Int(0).Float(0.2f).Int(10).Float(0.4f);
  fewKeys.Str(u"LOOKAT_KEYS").Int(2).Int(0).Vec3(0, 5, 0).Int(10).Vec3(0, 9, 0);
  fewKeys.Str(u"END_ANIMATION");
  ZValueList keysBeforePositions;  // dropped: the records come later
  head(keysBeforePositions);
  // These depth-to-2D keys come before any position block, so they are dropped and the camera
  // keeps its own factor of 0.6.
  keysBeforePositions.Str(u"3DTO2D_KEYS").Int(2).Int(0).Float(0.1f).Int(10).Float(0.1f);
  positions(keysBeforePositions);
  keysBeforePositions.Str(u"END_ANIMATION");
  ZValueList positionsAgain;  // a second position block drops the keys before it
  head(positionsAgain);
  positions(positionsAgain);
  // The depth keys are read here, but the position block after them drops them, so the depth stays
  // 0.7.
  positionsAgain.Str(u"DEPTHSCALE_KEYS").Int(2).Int(0).Float(0.2f).Int(10).Float(0.2f);
  positions(positionsAgain);
  positionsAgain.Str(u"END_ANIMATION");

  const struct {
    const char* name;
    const ZValueList* values;
    float depth, factor;  // at 0.8 s; the camera's own are 0.7 and 0.6
    ZVec3 lookAt;
  } cases[] = {
      {"positions only", &positionsOnly, 0.7f, 0.6f, ZVec3(1, 2, 3)},
      {"fewer keys than positions", &fewKeys, 0.4f, 0.6f, ZVec3(0, 9, 0)},
      {"keys before the positions", &keysBeforePositions, 0.7f, 0.6f, ZVec3(1, 2, 3)},
      {"positions read again", &positionsAgain, 0.7f, 0.6f, ZVec3(1, 2, 3)},
  };
  // A fresh camera is used for each case, with known depth, factor and look-at values, so any
  // channel the clip does not key can be told apart from a keyed one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZCamera camera(&engine);
    camera.SetDepthScale(0.7f, false);
    camera.Set3DTo2D(0.6f, false);
    camera.lookAt = ZVec3(1, 2, 3);
    ASSERT_EQ(camera.LoadAnimationFile(Put("clip.zma", *c.values)), 0);
    camera.PlayAnimation(u"fly");
    camera.UpdateAnimation(0.8f);
    EXPECT_NEAR(camera.position.x, 24.0f, 1e-3f);  // the positions play
    EXPECT_NEAR(camera.depthScale, c.depth, 1e-5f);
    EXPECT_NEAR(camera.factor3DTo2D, c.factor, 1e-5f);
    EXPECT_EQ(camera.lookAt, c.lookAt);
  }
  EXPECT_TRUE(texts.empty());
}

// An unknown repeat word such as "SOMETIMES" is read as single. Each FREE-RUN clip starts as soon
// as it loads: the current clip becomes its index, 1 and then 2, with the marker at 4 and playing
// set.
TEST_F(CameraFile, RepeatWordsAndFreeRunAcrossFiles) {
  ZCamera camera(&engine);
  ASSERT_EQ(camera.LoadAnimationFile(Put("odd.zma", Clip("SOMETIMES", "odd", 31, {0, 10}))), 0);
  EXPECT_EQ(camera.clips[0].repeatMode, kRepeatSingle);
  ASSERT_EQ(camera.LoadAnimationFile(Put("a.zma", Clip("FREE-RUN", "first", 31, {0, 10}))), 0);
  EXPECT_EQ(camera.currentClip, 1);
  ASSERT_EQ(camera.LoadAnimationFile(Put("b.zma", Clip("FREE-RUN", "second", 31, {0, 10}))), 0);
  EXPECT_EQ(camera.currentClip, 2);
  EXPECT_EQ(camera.activeMarker, 4);
  EXPECT_TRUE(camera.playing);
}

// The same value list is written as text and as binary. The two cameras must end with the same
// clip record and the same frames, positions and depth scales in every key.
TEST_F(CameraFile, BinaryFileEqualsItsTextTwin) {
  ZCamera a(&engine), b(&engine);
  const ZValueList v = Clip("CYCLIC", "twin", 61, {0, 20, 40, 60});
  ASSERT_EQ(a.LoadAnimationFile(Put("a.zma", v, false)), 0);
  ASSERT_EQ(b.LoadAnimationFile(Put("b.zma", v, true)), 0);
  ASSERT_EQ(a.clips.size(), 1u);
  ASSERT_EQ(b.clips.size(), 1u);
  EXPECT_EQ(a.clips[0].name, b.clips[0].name);
  EXPECT_EQ(a.clips[0].frameCount, b.clips[0].frameCount);
  EXPECT_EQ(a.clips[0].repeatMode, b.clips[0].repeatMode);
  ASSERT_EQ(a.tracks[0].keys.size(), b.tracks[0].keys.size());
  for (size_t i = 0; i < a.tracks[0].keys.size(); ++i) {
    EXPECT_EQ(a.tracks[0].keys[i].frame, b.tracks[0].keys[i].frame);
    EXPECT_EQ(a.tracks[0].keys[i].position, b.tracks[0].keys[i].position);
    EXPECT_EQ(a.tracks[0].keys[i].depthScale, b.tracks[0].keys[i].depthScale);
  }
}

TEST_F(CameraFile, MalformedFilesEndCleanly) {
  struct Case {
    const char* name;
    ZValueList values;
    int result;
  };
  ZValueList lookAtFirst;
  lookAtFirst.Str(u"NAME").Str(u"x").Str(u"LOOKAT_KEYS").Int(3);
  for (int i = 0; i < 3; ++i) lookAtFirst.Int(i * 10).Vec3(1, 2, 3);
  lookAtFirst.Str(u"POSITION_KEYS").Int(2).Int(0).Vec3(0, 0, 0).Int(10).Vec3(1, 0, 0).Str(u"END_ANIMATION");
  ZValueList moreKeys;
  moreKeys.Str(u"POSITION_KEYS").Int(2).Int(0).Vec3(0, 0, 0).Int(10).Vec3(1, 0, 0);
  moreKeys.Str(u"DEPTHSCALE_KEYS").Int(5);
  for (int i = 0; i < 5; ++i) moreKeys.Int(i).Float(9.0f);
  moreKeys.Str(u"END_ANIMATION");
  ZValueList keyOneAtZero;
  keyOneAtZero.Str(u"FRAMES").Int(31).Str(u"POSITION_KEYS").Int(3);
  keyOneAtZero.Int(0).Vec3(0, 0, 0).Int(0).Vec3(1, 0, 0).Int(0).Vec3(2, 0, 0).Str(u"END_ANIMATION");
  ZValueList hugeCount;
  hugeCount.Str(u"POSITION_KEYS").Int(2000000000).Int(0).Str(u"END_ANIMATION");
  ZValueList oneKey;
  oneKey.Str(u"FRAMES").Int(31).Str(u"POSITION_KEYS").Int(1).Int(0).Vec3(5, 5, 5).Str(u"END_ANIMATION");

  // Each case is loaded in both encodings. Any case expected to give 0 must yield exactly one clip
  // and then play 50 steps of 0.05 s (2.5 s in all) without a non-finite position. A key count
  // larger than the file ends the load with 1.
  const Case cases[] = {
      {"look-at keys first", lookAtFirst, 0},
      {"more keys than positions", moreKeys, 0},
      {"key 1 at frame 0", keyOneAtZero, 0},
      {"a count larger than the file", hugeCount, 1},
      {"one position key", oneKey, 0},
  };
  for (const Case& c : cases) {
    for (bool binary : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (binary ? " (binary)" : " (text)"));
      ZCamera camera(&engine);
      camera.position = ZVec3(7, 7, 7);
      EXPECT_EQ(camera.LoadAnimationFile(Put("bad.zma", c.values, binary)), c.result);
      if (c.result != 0) continue;
      ASSERT_EQ(camera.clips.size(), 1u);
      camera.PlayAnimationIndex(0);
      for (int i = 0; i < 50; ++i) camera.UpdateAnimation(0.05f);
      EXPECT_TRUE(std::isfinite(camera.position.x));
    }
  }

  // Look-at keys before the positions are dropped; the position keys stand.
  ZCamera camera(&engine);
  // Only the two position keys are kept. The look-at keys read before them are dropped, so key 1's
  // look-at is a default ZVec3.
  ASSERT_EQ(camera.LoadAnimationFile(Put("first.zma", lookAtFirst)), 0);
  ASSERT_EQ(camera.tracks[0].keys.size(), 2u);
  EXPECT_EQ(camera.tracks[0].keys[1].lookAt, ZVec3());
  // A single key leaves the pose alone.
  ZCamera still(&engine);
  still.position = ZVec3(7, 7, 7);
  // With a single position key, playback leaves the camera where it was, at (7, 7, 7).
  ASSERT_EQ(still.LoadAnimationFile(Put("one.zma", oneKey)), 0);
  still.PlayAnimationIndex(0);
  still.UpdateAnimation(0.1f);
  EXPECT_EQ(still.position, ZVec3(7, 7, 7));

  // Every cut of a binary file ends with 1 or a clip, never a bad read.
  const std::string whole = WriteBinaryValues(Clip("CYCLIC", "cut", 31, {0, 10, 20, 30}).entries);
  // Every third prefix of the binary file is tried, starting with the empty one. Each must either
  // fail with a non-zero result or leave at most one clip.
  for (size_t n = 0; n < whole.size(); n += 3) {
    ZCamera cut(&engine);
    const int rc = cut.LoadAnimationFile(PutRaw("cut.zma", whole.substr(0, n)));
    EXPECT_TRUE(rc != 0 || cut.clips.size() <= 1u) << n;
  }
}

TEST_F(CameraFile, ReversedClipsRunBackToTheStart) {
  ZCamera camera(&engine);
  // Twenty-one steps of 0.05 s (1.05 s) pass the end, so the clip stops with reverse set. Playing
  // it again starts from clipTime 1.0 and runs backwards: 0.25 s back is 0.75 s, frame 22.5, so x
  // = 22.5. Four more steps of 0.25 s reach the start, which clears reverse and stops the clip.
  ASSERT_EQ(camera.LoadAnimationFile(Put("rev.zma", Clip("REVERSIBLE", "rev", 31, {0, 10, 20, 30}))), 0);
  camera.PlayAnimation(u"rev");
  for (int i = 0; i < 21; ++i) camera.UpdateAnimation(0.05f);
  EXPECT_EQ(camera.activeMarker, -1);
  EXPECT_TRUE(camera.reverse);
  camera.PlayAnimation(u"rev");
  EXPECT_FLOAT_EQ(camera.clipTime, 1.0f);
  camera.UpdateAnimation(0.25f);
  EXPECT_NEAR(camera.position.x, 22.5f, 1e-3f);
  for (int i = 0; i < 4; ++i) camera.UpdateAnimation(0.25f);
  EXPECT_FALSE(camera.reverse);
  EXPECT_EQ(camera.activeMarker, -1);

  ZCamera cyclic(&engine);
  // A cyclic reversible clip never stops: after 3 s it is still playing with the marker at 5.
  ASSERT_EQ(cyclic.LoadAnimationFile(Put("cyc.zma", Clip("CYCLIC_REVERSIBLE", "cyc", 31, {0, 10, 20, 30}))), 0);
  cyclic.PlayAnimation(u"cyc");
  for (int i = 0; i < 60; ++i) cyclic.UpdateAnimation(0.05f);
  EXPECT_EQ(cyclic.activeMarker, 5) << "a cyclic reversible clip plays for ever";
  EXPECT_TRUE(cyclic.playing);
}

}  // namespace
