/*
 * Tests the reading of animation clip files placed next to a model file. Each test writes a model
 * and its clips into a temporary folder, in text or binary value form. It loads them through
 * ReadModelFiles, then checks the clips, the per-object tracks and keys, the deformers and the
 * logged messages. OneClip writes one clip named model_clip.zma beside a model and loads it in its
 * constructor, keeping the result code. A successful read returns 0. A clip that names a missing
 * or unknown object, or breaks the file grammar, returns 1 with one logged message, and tracks
 * already read stay consistent.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "actor/actor.h"
#include "anim_files.h"
#include "core/world.h"

using namespace atest;
using mtest::MessageLog;

namespace {

// Two triangles "a" and "b", an actor model.
ZValueList TwoTriangles(const std::string& version = "4.2") {
  // An actor model of version 4.2 with two triangle objects named "a" and "b", which most clips
  // must address both.
  return mtest::Model(version, "ACTOR", {Triangle("a"), Triangle("b")});
}

// Writes each keyword and its value as two strings, in the order given; the order matters because
// the reader refuses keywords out of their order.
ZValueList Keywords(std::initializer_list<std::pair<const char16_t*, const char16_t*>> words) {
  ZValueList v;
  for (const auto& w : words) v.Str(w.first).Str(w.second);
  return v;
}

// The clip as read from one file next to the two triangles.
struct OneClip {
  Folder f;
  MessageLog log;
  ZModel model{&f.engine};
  int rc = -1;
  ZString clipPath;
  // The members are built in declaration order, so the folder and its engine exist before the
  // model, and the log is in place before the load runs in the body. actor is set before the load
  // because free-run clips start at load only for actors. The clip file name begins with the
  // model's leaf name, which is what makes the load pick it up.
  OneClip(const ZValueList& clip, bool binary = false, bool actor = true, const ZValueList& modelFile = TwoTriangles()) {
    f.Put("model.zmm", modelFile, binary);
    clipPath = f.Put("model_clip.zma", clip, binary);
    model.actor = actor ? 1 : 0;
    rc = f.Load(model);
  }
};

// Three key frames; KeyBlock writes rotation keys only for more than one frame.
const std::vector<int> k3 = {0, 15, 30};

// Exact equality throughout, so the text and the binary form must give bit-identical keys and
// scale matrices.
void ExpectSameKeys(const ZAnimationTrack& a, const ZAnimationTrack& b) {
  EXPECT_EQ(a.rotationKeyCount, b.rotationKeyCount);
  EXPECT_EQ(a.positionKeyCount, b.positionKeyCount);
  EXPECT_EQ(a.scaleKeyCount, b.scaleKeyCount);
  EXPECT_EQ(a.deformerChannel, b.deformerChannel);
  ASSERT_EQ(a.KeyCount(), b.KeyCount());
  for (size_t i = 0; i < a.KeyCount(); ++i) {
    EXPECT_EQ(a.Key(i).frame, b.Key(i).frame);
    EXPECT_EQ(a.Key(i).position, b.Key(i).position);
    EXPECT_EQ(a.Key(i).rotation, b.Key(i).rotation);
    EXPECT_EQ(a.Key(i).scale, b.Key(i).scale);
  }
  EXPECT_EQ(std::memcmp(a.localScaleMatrix.m, b.localScaleMatrix.m, sizeof a.localScaleMatrix.m), 0);
}

// The walker of the demo with its three clips and its morph, written from
// the descriptions in either value form.
void WriteWalker(Folder& f, bool binary) {
  f.Put("walker.zmm", Described("demo/sources/walker/walker.txt"), binary);
  for (const char* clip : {"idle", "walk", "kneel"})
    f.Put(std::string("walker_") + clip + ".zma",
          Described(std::string("demo/sources/walker/walker_") + clip + ".txt"), binary);
  f.Put("walker_bulge.zmd", WriteMorphFile(DescribedMorph("demo/sources/walker/walker_bulge.txt")));
}

TEST(ClipFiles, WalkerReadsTheSameInBothForms) {
  Folder text, binary;
  WriteWalker(text, false);
  WriteWalker(binary, true);
  ZModel a(&text.engine), b(&binary.engine);
  a.actor = b.actor = 1;
  ASSERT_EQ(text.Load(a, "walker.zmm"), 0);
  ASSERT_EQ(binary.Load(b, "walker.zmm"), 0);

  // Clips come in the listing's order: idle, kneel, walk.
  ASSERT_EQ(a.clips.size(), 3u);
  ASSERT_EQ(b.clips.size(), 3u);
  const char16_t* names[] = {u"idle", u"kneel", u"walk"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(a.clips[i].name, names[i]);
    EXPECT_EQ(a.clips[i].name, b.clips[i].name);
    EXPECT_EQ(a.clips[i].nameAsWritten, b.clips[i].nameAsWritten);
    EXPECT_EQ(a.clips[i].type, b.clips[i].type);
    EXPECT_EQ(a.clips[i].repeatMode, b.clips[i].repeatMode);
    EXPECT_EQ(a.clips[i].duration, b.clips[i].duration);
    EXPECT_EQ(a.clips[i].movementSpeed, b.clips[i].movementSpeed);
    EXPECT_EQ(a.clips[i].version, b.clips[i].version);
    EXPECT_EQ(a.clips[i].vertexExport, b.clips[i].vertexExport);
  }
  // Idle is free-run. Kneel is generic and exported per vertex. Walk is a walk cycle with its
  // speed, and its duration is one second.
  EXPECT_EQ(a.clips[0].repeatMode, kRepeatFreeRun);
  EXPECT_EQ(a.clips[1].type, kAnimGeneric);
  EXPECT_EQ(a.clips[1].vertexExport, 1);
  EXPECT_EQ(a.clips[2].type, kAnimWalkCycle);
  EXPECT_EQ(a.clips[2].movementSpeed, 2.0f);
  EXPECT_FLOAT_EQ(a.clips[2].duration, 1.0f);

  ASSERT_EQ(a.objects.size(), 4u);
  for (size_t o = 0; o < 4; ++o) {
    ASSERT_EQ(a.objects[o]->tracks.size(), 3u);
    ASSERT_EQ(b.objects[o]->tracks.size(), 3u);
    for (size_t t = 0; t < 3; ++t) ExpectSameKeys(a.objects[o]->tracks[t], b.objects[o]->tracks[t]);
  }
  // The hat's squash and the body's bulge.
  for (ZModel* m : {&a, &b}) {
    ASSERT_TRUE(m->objects[0]->deformer);
    EXPECT_EQ(m->objects[0]->deformer->Channel(0).Name(), u"kneel");
    EXPECT_EQ(m->objects[0]->deformer->Channel(0).Kind(), ZDeformChannel::kVertexAnimation);
    EXPECT_EQ(m->objects[0]->tracks[1].deformerChannel, 0);
    ASSERT_TRUE(m->objects[3]->deformer);
    EXPECT_EQ(m->objects[3]->deformer->Channel(0).Name(), u"Bulge");
    ASSERT_EQ(m->morphNames.size(), 1u);
    // The idle clip runs from the load on.
    EXPECT_EQ(m->currentClip, 0);
    EXPECT_EQ(m->currentActionType, kAnimIdle);
    for (const ZObject* o : m->objects) EXPECT_EQ(o->currentActionType, kAnimIdle);
  }
  // Keys written in the model's space reach the hat's rest frame.
  const ZDeformSide& squash = a.objects[0]->deformer->Channel(0).negative;
  ASSERT_TRUE(squash.keys);
  EXPECT_FLOAT_EQ((*squash.keys)[0].z, 5.0f);
  EXPECT_FLOAT_EQ((*squash.keys)[8].z, 2.0f);
}

// The checked-in demo files must equal, byte for byte, the text form written from their
// descriptions. Loading them must start the idle clip and log nothing.
TEST(ClipFiles, DemoWalkerMatchesItsDescriptions) {
  const auto demo = vtest::SourceDir() / "demo" / "Level" / "models" / "actors";
  EXPECT_EQ(vtest::ReadAll(demo / "walker.zmm"), WriteTextValues(Described("demo/sources/walker/walker.txt").entries));
  for (const char* clip : {"idle", "walk", "kneel"})
    EXPECT_EQ(vtest::ReadAll(demo / (std::string("walker_") + clip + ".zma")),
              WriteTextValues(Described(std::string("demo/sources/walker/walker_") + clip + ".txt").entries))
        << clip;
  EXPECT_EQ(vtest::ReadAll(demo / "walker_bulge.zmd"),
            WriteMorphFile(DescribedMorph("demo/sources/walker/walker_bulge.txt")));

  ZEngine engine;
  MessageLog log;
  ZModel walker(&engine);
  walker.actor = 1;
  EXPECT_EQ(walker.ReadModelFiles(U((demo / "walker.zmm").string())), 0);
  EXPECT_EQ(walker.clips.size(), 3u);
  EXPECT_EQ(walker.currentClip, walker.FindAnimation(u"idle"));
  EXPECT_TRUE(log.texts.empty());
}

// Hand-written CRLF text. NAME "Stride" is stored lowercased in name and as written in
// nameAsWritten. The second rotation key's columns (1,0,0), (0,0,1), (0,−1,0) are a quarter turn
// about x.
TEST(ClipFiles, TypedByteByByte) {
  Folder f;
  f.Put("model.zmm", mtest::Model("4.2", "ACTOR", {Triangle("t")}), false);
  f.Put("model_stride.zma",
        "A\r\nZANIMATION\r\n4.2\r\nTYPE\r\nWALK CYCLE\r\nREPEAT\r\nCYCLIC\r\nFRAMES\r\n31\r\nNAME\r\nStride\r\n"
        "SPEED\r\n1.5\r\nOBJECTS\r\nBEGIN_OBJECT\r\nNAME\r\nT\r\nANIMATION_DATA\r\nROTATION_KEYS\r\n2\r\n"
        "0\r\n[1, 0, 0]\r\n[0, 1, 0]\r\n[0, 0, 1]\r\n30\r\n[1, 0, 0]\r\n[0, 0, 1]\r\n[0, -1, 0]\r\n"
        "POSITION_KEYS\r\n2\r\n0\r\n[0, 0, 0]\r\n30\r\n[0, 0, 10]\r\nEND_ANIMATION\r\nEND_OBJECT\r\n"
        "END_OBJECTS\r\nEND_ANIMATION\r\nEND_FILE\r\n");
  MessageLog log;
  ZModel m(&f.engine);
  ASSERT_EQ(f.Load(m), 0);
  ASSERT_EQ(m.clips.size(), 1u);
  const ZAnimation& c = m.clips[0];
  EXPECT_EQ(c.name, u"stride");
  EXPECT_EQ(c.nameAsWritten, u"Stride");
  EXPECT_EQ(c.type, kAnimWalkCycle);
  EXPECT_EQ(c.repeatMode, kRepeatCyclic);
  EXPECT_EQ(c.frameCount, 31);
  EXPECT_EQ(c.movementSpeed, 1.5f);
  EXPECT_NEAR(c.version, 4.2f, 1e-6);
  const ZAnimationTrack& t = m.objects[0]->tracks[0];
  ASSERT_EQ(t.KeyCount(), 2u);
  EXPECT_EQ(t.Key(1).frame, 30);
  EXPECT_EQ(t.Key(1).position, ZVec3(0, 0, 10));
  // A quarter turn about x: w = x = sqrt(1/2).
  EXPECT_NEAR(t.Key(1).rotation.w, 0.70710677f, 1e-6);
  // Only the magnitude of x is checked, leaving its sign to the reader's quaternion convention.
  EXPECT_NEAR(std::fabs(t.Key(1).rotation.x), 0.70710677f, 1e-6);
  EXPECT_EQ(m.objects[0]->hasKeys, 1);
  EXPECT_TRUE(log.texts.empty());
}

TEST(ClipFiles, ClipKeywords) {
  struct Case {
    const char16_t* word;
    const char16_t* value;
    int type;
    int repeat;
  };
  // The expected codes: types IDLE 0 to MISC 4, with GENERIC also 4; repeats NO_REPEAT 1 to
  // CYCLIC_REVERSIBLE 5. Values are matched case-sensitively, so "misc" falls to 0 like the
  // unknown "FOREVER".
  const Case cases[] = {
      {u"TYPE", u"IDLE", 0, 0},           {u"TYPE", u"WALK CYCLE", 1, 0},   {u"TYPE", u"ATTACK", 2, 0},
      {u"TYPE", u"DEATH", 3, 0},          {u"TYPE", u"MISC", 4, 0},         {u"TYPE", u"GENERIC", 4, 0},
      {u"TYPE", u"misc", 0, 0},           {u"REPEAT", u"NO_REPEAT", 0, 1},  {u"REPEAT", u"REVERSIBLE", 0, 2},
      {u"REPEAT", u"FREE-RUN", 0, 3},     {u"REPEAT", u"CYCLIC", 0, 4},     {u"REPEAT", u"CYCLIC_REVERSIBLE", 0, 5},
      {u"REPEAT", u"FOREVER", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::Utf16ToUtf8(c.value));
    OneClip one(Clip(ClipHeader("4.2", Keywords({{c.word, c.value}})), {KeyBlock("a", k3), KeyBlock("b", k3)}), false,
                false);
    ASSERT_EQ(one.rc, 0);
    EXPECT_EQ(one.model.clips[0].type, c.type);
    EXPECT_EQ(one.model.clips[0].repeatMode, c.repeat);
  }

  // Every keyword at once, in its order, in both forms.
  ZValueList all;
  all.Str(u"ANIM_EXPORT_TYPE").Str(u"VERTEX").Str(u"TYPE").Str(u"DEATH").Str(u"REPEAT").Str(u"SINGLE");
  all.Str(u"FRAMES").Int(31).Str(u"TIME_PER_KEY").Float(2.5f).Str(u"NAME").Str(u"Fall Down");
  all.Str(u"SPEED").Float(-3).Str(u"STRETCH").Vec3(1, 2, 3).Str(u"USE_PATH").Int(1);
  all.Str(u"ROOT_START_POSITION").Vec3(4, 5, 6);
  for (bool binary : {false, true}) {
    OneClip one(Clip(ClipHeader("4.2", all), {KeyBlock("a", k3), KeyBlock("b", k3)}), binary, false);
    ASSERT_EQ(one.rc, 0);
    const ZAnimation& c = one.model.clips[0];
    EXPECT_EQ(c.vertexExport, 1);
    EXPECT_EQ(c.type, kAnimDeath);
    // The numbers fit duration = (frames − 1) / 30: FRAMES 31 gives 1.0 here, and FRAMES 1 below
    // gives 0. TIME_PER_KEY is kept as read without changing that duration. The stretch is stored
    // while the current stretch stays (1, 1, 1).
    EXPECT_FLOAT_EQ(c.duration, 1.0f);
    EXPECT_FLOAT_EQ(c.timeIndicator, 1.0f);
    EXPECT_EQ(c.timePerKey, 2.5f);
    EXPECT_EQ(c.name, u"fall down");
    EXPECT_EQ(c.nameAsWritten, u"Fall Down");
    EXPECT_EQ(c.movementSpeed, -3.0f);
    EXPECT_EQ(c.movementSpeedAsRead, -3.0f);
    EXPECT_EQ(c.stretch, ZVec3(1, 2, 3));
    EXPECT_EQ(c.usePath, 1);
    EXPECT_EQ(c.rootStartPosition, ZVec3(4, 5, 6));
    EXPECT_EQ(c.currentStretch, ZVec3(1, 1, 1));
    EXPECT_EQ(c.owner, &one.model);
  }
  OneClip single(Clip(ClipHeader("4.2", ZValueList().Str(u"FRAMES").Int(1)), {KeyBlock("a", k3), KeyBlock("b", k3)}));
  EXPECT_EQ(single.model.clips[0].duration, 0.0f);
}

// For an actor, a free-run clip becomes current at load. Its action type reaches every object, and
// its repeat mode reaches the tracks. The same clip on a non-actor model starts nothing.
TEST(ClipFiles, FreeRunClipsStartWhenAnActorLoads) {
  const ZValueList clip = Clip(ClipHeader("4.2", Keywords({{u"TYPE", u"ATTACK"}, {u"REPEAT", u"FREE-RUN"}})),
                               {KeyBlock("a", k3), KeyBlock("b", k3)});
  OneClip actor(clip, false, true);
  ASSERT_EQ(actor.rc, 0);
  EXPECT_EQ(actor.model.currentClip, 0);
  EXPECT_EQ(actor.model.clipStarted, 1);
  EXPECT_EQ(actor.model.currentActionType, kAnimAttack);
  EXPECT_EQ(actor.model.objects[1]->currentActionType, kAnimAttack);
  EXPECT_EQ(actor.model.objects[1]->tracks[0].repeatMode, kRepeatFreeRun);

  OneClip structure(clip, false, false);
  ASSERT_EQ(structure.rc, 0);
  EXPECT_EQ(structure.model.currentClip, -1);
  EXPECT_EQ(structure.model.objects[1]->currentActionType, -1);
}

TEST(ClipFiles, NeighbouringRotationsShareAHemisphere) {
  // Identity, then a turn of 200 degrees about x, whose quaternion from
  // the matrix has a negative w: stored negated, the same rotation.
  ZValueList keys;
  keys.Str(u"ROTATION_KEYS").Int(3);
  keys.Int(0).Append(RotX(0)).Int(15).Append(RotX(200)).Int(30).Append(RotX(200));
  ZValueList block;
  block.Str(u"BEGIN_OBJECT").Str(u"NAME").Str(u"a").Str(u"ANIMATION_DATA").Append(keys);
  block.Str(u"END_ANIMATION").Str(u"END_OBJECT");
  OneClip one(Clip(ClipHeader("4.2"), {block, KeyBlock("b", k3)}));
  ASSERT_EQ(one.rc, 0);
  const ZAnimationTrack& t = one.model.objects[0]->tracks[0];
  ZMatrix4 m;
  const float a = 200.0f * 0.017453292f;
  m.At(1, 1) = std::cos(a);
  m.At(1, 2) = -std::sin(a);
  m.At(2, 1) = std::sin(a);
  m.At(2, 2) = std::cos(a);
  ZQuaternion q;
  q.FromMatrix(m);
  // The assertion makes sure the case really produces a negative w, so the negation below is
  // actually exercised.
  ASSERT_LT(q.w, 0.0f);
  EXPECT_NEAR(t.Key(1).rotation.w, -q.w, 1e-6);
  EXPECT_NEAR(t.Key(1).rotation.x, -q.x, 1e-6);
  // A non-negative dot product keeps interpolation between neighbouring keys on the short arc.
  EXPECT_GE(t.Key(0).rotation.Dot(t.Key(1).rotation), 0.0f);
  // The third key equals the second as read, and so stays as the second.
  EXPECT_EQ(t.Key(2).rotation, t.Key(1).rotation);
}

TEST(ClipFiles, EqualScaleKeysCollapse) {
  struct Case {
    float second;
    float third;
    int count;
  };
  // Each case keeps x of every scale key within 0.03 of 1 or pushes one key just past it. 1.03 and
  // 0.98 collapse the scale keys to a count of 0, while 1.031 or 0.969 keep all three.
  for (const Case& c : {Case{1.03f, 0.98f, 0}, Case{1.031f, 0.98f, 3}, Case{1.0f, 0.969f, 3}}) {
    ZValueList scale;
    scale.Str(u"SCALE_KEYS").Int(3).Int(0).Vec3(1, 1, 1).Int(15).Vec3(c.second, 1, 1).Int(30).Vec3(c.third, 1, 1);
    OneClip one(Clip(ClipHeader("4.2"), {KeyBlock("a", k3, {}, scale), KeyBlock("b", k3)}));
    ASSERT_EQ(one.rc, 0);
    const ZAnimationTrack& t = one.model.objects[0]->tracks[0];
    EXPECT_EQ(t.scaleKeyCount, c.count) << c.second;
    // The keys keep their values either way.
    EXPECT_EQ(t.Key(1).scale, ZVec3(c.second, 1, 1));
  }
}

TEST(ClipFiles, ClipsExportedOffAxis) {
  struct Case {
    const char16_t* name;
    ZVec3 shift;
  };
  // The clip names are matched without regard to case. Each of the first three phrases shifts
  // every position key by 300 along one axis; "move sideways" shifts nothing.
  for (const Case& c : {Case{u"Move Vertically", {0, 0, 300}}, Case{u"move horizontally", {300, 0, 0}},
                        Case{u"MOVE IN/OUT", {0, 300, 0}}, Case{u"move sideways", {0, 0, 0}}}) {
    OneClip one(Clip(ClipHeader("4.2", Keywords({{u"NAME", c.name}})),
                     {KeyBlock("a", k3, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}), KeyBlock("b", k3)}));
    ASSERT_EQ(one.rc, 0);
    const ZAnimationTrack& t = one.model.objects[0]->tracks[0];
    EXPECT_EQ(t.Key(0).position, ZVec3(1, 2, 3) + c.shift);
    EXPECT_EQ(t.Key(2).position, ZVec3(7, 8, 9) + c.shift);
  }
}

TEST(ClipFiles, OldFilesGiveObjectsByPosition) {
  // No magic word: the first word is a clip keyword and the version 3.09;
  // both blocks name "b", and the first goes to the model's first object.
  for (bool binary : {false, true}) {
    const ZValueList header = Keywords({{u"TYPE", u"ATTACK"}});
    OneClip one(Clip(header, {KeyBlock("b", {0, 30}, {{1, 0, 0}, {1, 0, 0}}), KeyBlock("b", {0, 30}, {{2, 0, 0}, {2, 0, 0}})}),
                binary);
    ASSERT_EQ(one.rc, 0);
    ASSERT_EQ(one.model.clips.size(), 1u);
    // With no magic word the clip takes version 3.09. Below 3.095 the blocks go to objects by
    // position, ignoring the names they give.
    EXPECT_EQ(one.model.clips[0].version, 3.09f);
    EXPECT_EQ(one.model.clips[0].type, kAnimAttack);
    EXPECT_EQ(one.model.objects[0]->tracks[0].Key(0).position, ZVec3(1, 0, 0));
    EXPECT_EQ(one.model.objects[1]->tracks[0].Key(0).position, ZVec3(2, 0, 0));
  }
  // From 3.095 on the name decides.
  OneClip named(Clip(ClipHeader("3.095"), {KeyBlock("b", {0, 30}, {{2, 0, 0}, {2, 0, 0}}), KeyBlock("a", {0, 30}, {{1, 0, 0}, {1, 0, 0}})}));
  ASSERT_EQ(named.rc, 0);
  EXPECT_EQ(named.model.objects[0]->tracks[0].Key(0).position, ZVec3(1, 0, 0));
  EXPECT_EQ(named.model.objects[1]->tracks[0].Key(0).position, ZVec3(2, 0, 0));
}

// Two objects share the name "twin". Each block, matched regardless of case, takes the next object
// of that name not yet given, in file order.
TEST(ClipFiles, ObjectsOfOneNameTakeOneBlockEach) {
  const ZValueList model = mtest::Model("4.2", "ACTOR", {Triangle("twin"), Triangle("twin")});
  OneClip one(Clip(ClipHeader("4.2"), {KeyBlock("Twin", {0, 30}, {{1, 0, 0}, {1, 0, 0}}),
                                       KeyBlock("twin", {0, 30}, {{2, 0, 0}, {2, 0, 0}})}),
              false, true, model);
  ASSERT_EQ(one.rc, 0);
  EXPECT_EQ(one.model.objects[0]->tracks[0].Key(0).position, ZVec3(1, 0, 0));
  EXPECT_EQ(one.model.objects[1]->tracks[0].Key(0).position, ZVec3(2, 0, 0));
}

TEST(ClipFiles, SquaresBlockThePathGrid) {
  struct Case {
    const char* name;
    ZValueList squares;
    std::vector<std::pair<int, int>> blocked;
  };
  ZValueList start;
  start.Str(u"START_SQUARES").Int(1).Int(205);
  ZValueList endOnly;
  endOnly.Str(u"END_SQUARES").Int(1).Int(7);
  ZValueList lift;
  lift.Str(u"END_SQUARES").Int(2).Int(7).Int(10099).Str(u"LIFT_UPPER_SQUARES").Int(1).Int(8);
  ZValueList outside;
  outside.Str(u"START_SQUARES").Int(3).Int(-1).Int(10000).Int(-205);
  // On a grid 100 cells wide, square 205 is cell (205 % 100, 205 / 100) = (5, 2). End squares
  // block only with LIFT_UPPER_SQUARES, and 10099 would be row 100, off the grid. Negative squares
  // and 10000 lie off the grid and are ignored. In every case the actor stops being collided
  // against.
  const Case cases[] = {{"start square 205 on a grid 100 wide", start, {{5, 2}}},
                        {"end squares alone", endOnly, {}},
                        {"end squares of a lift", lift, {{7, 0}}},
                        {"squares off the grid", outside, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    ZWorld world(&f.engine);
    world.pathGrid.Init(100, 100);
    // Every cell starts open, so each closed cell counted afterwards was closed by the clip.
    for (int x = 0; x < 100; ++x)
      for (int y = 0; y < 100; ++y) world.pathGrid.SetCell(x, y, 1);
    // The engine must report a grid and its width in cells for squares to be turned into cells.
    f.engine.pathGridPresent = 1;
    f.engine.mapWidthCells = 100;
    f.Put("model.zmm", TwoTriangles(), false);
    f.Put("model_x.zma", Clip(ClipHeader("4.2", c.squares), {KeyBlock("a", k3), KeyBlock("b", k3)}), false);
    ZActor actor(&f.engine);
    actor.actor = 1;
    actor.othersCollideAgainst = true;
    MessageLog log;
    ASSERT_EQ(f.Load(actor), 0);
    int closed = 0;
    for (int x = 0; x < 100; ++x)
      for (int y = 0; y < 100; ++y) closed += world.pathGrid.IsOpen(x, y) ? 0 : 1;
    EXPECT_EQ(closed, static_cast<int>(c.blocked.size()));
    for (const auto& cell : c.blocked) EXPECT_FALSE(world.pathGrid.IsOpen(cell.first, cell.second));
    EXPECT_FALSE(actor.othersCollideAgainst);
  }
  // Without a grid the squares are kept and block nothing.
  OneClip noGrid(Clip(ClipHeader("4.2", start), {KeyBlock("a", k3), KeyBlock("b", k3)}));
  ASSERT_EQ(noGrid.rc, 0);
  EXPECT_EQ(noGrid.model.clips[0].startSquares, std::vector<int32_t>{205});
}

TEST(ClipFiles, MissingAndUnknownObjects) {
  {
    OneClip one(Clip(ClipHeader("4.2"), {KeyBlock("a", k3)}));
    EXPECT_EQ(one.rc, 1);
    ASSERT_EQ(one.log.texts.size(), 1u);
    EXPECT_EQ(one.log.captions[0], u"Animation File Error");
    // A model object with no block in the clip is named in the message together with the clip's
    // path.
    EXPECT_EQ(one.log.texts[0], u"Object: b was not found in file:\r\n" + one.clipPath + u"!");
  }
  {
    OneClip one(Clip(ClipHeader("4.2"), {KeyBlock("a", k3), KeyBlock("Hat", k3)}));
    EXPECT_EQ(one.rc, 1);
    ASSERT_EQ(one.log.texts.size(), 1u);
    EXPECT_EQ(one.log.captions[0], u"Animation File Error");
    // The unknown block's name appears lowercased in the message.
    EXPECT_EQ(one.log.texts[0],
              u"Object: hat in file:\r\n" + one.clipPath + u"\r\n Does not exist in the model file!");
    // What was read stays, every object with a track of the clip.
    EXPECT_EQ(one.model.clips.size(), 1u);
    for (const ZObject* o : one.model.objects) EXPECT_EQ(o->tracks.size(), 1u);
  }
  {
    // The second block of one name finds none left.
    OneClip one(Clip(ClipHeader("4.2"), {KeyBlock("a", k3), KeyBlock("a", k3), KeyBlock("b", k3)}));
    EXPECT_EQ(one.rc, 1);
    EXPECT_EQ(one.log.captions.at(0), u"Animation File Error");
  }
}

// A file that breaks the grammar or its counts ends the read with the
// corrupt-file message and code 1, in both forms.
TEST(ClipFiles, CorruptFilesAreRefused) {
  // Wraps the given animation data in a named object block; the lambdas below build the broken
  // pieces.
  const auto block = [](const ZValueList& data, const std::string& name = "a") {
    ZValueList v;
    v.Str(u"BEGIN_OBJECT").Str(u"NAME").Str(U(name)).Str(u"ANIMATION_DATA").Append(data);
    v.Str(u"END_ANIMATION").Str(u"END_OBJECT");
    return v;
  };
  const auto rotations = [](int n) {
    ZValueList v;
    v.Str(u"ROTATION_KEYS").Int(n);
    for (int i = 0; i < n; ++i) v.Int(i * 10).Append(Identity3());
    return v;
  };
  // Writes the kind, key count, vertex count, the vertex indices, then one vector per vertex for
  // each key.
  const auto vertexAnimation = [](int kind, int keys, std::vector<int> vertices) {
    ZValueList v;
    v.Str(u"VERTEX_ANIMATION").Int(kind).Int(keys).Int(static_cast<int>(vertices.size()));
    for (int i : vertices) v.Int(i);
    for (int k = 0; k < keys; ++k)
      for (size_t i = 0; i < vertices.size(); ++i) v.Vec3(0, 0, 1);
    return v;
  };
  const ZValueList b = KeyBlock("b", k3);
  const ZValueList good = Clip(ClipHeader("4.2"), {KeyBlock("a", k3), b});
  ZValueList truncated;
  // Keeps only the first half of the good file's entries.
  truncated.entries.assign(good.entries.begin(), good.entries.begin() + good.entries.size() / 2);
  ZValueList stray = ClipHeader("4.2");
  stray.Str(u"OBJECTS").Append(KeyBlock("a", k3)).Str(u"SOMETHING").Append(b).Str(u"END_OBJECTS");
  stray.Str(u"END_ANIMATION").Str(u"END_FILE");
  ZValueList noEnd = ClipHeader("4.2");
  noEnd.Str(u"OBJECTS").Append(KeyBlock("a", k3)).Append(b).Str(u"END_OBJECTS").Str(u"END_ANIMATION");
  ZValueList noName;
  noName.Str(u"BEGIN_OBJECT").Str(u"ANIMATION_DATA").Append(rotations(2)).Str(u"END_ANIMATION").Str(u"END_OBJECT");
  ZValueList positions = rotations(2);
  positions.Str(u"POSITION_KEYS").Int(3).Int(0).Vec3(0, 0, 0).Int(1).Vec3(0, 0, 0).Int(2).Vec3(0, 0, 0);
  ZValueList scales;
  scales.Str(u"SCALE_KEYS").Int(2).Int(0).Vec3(1, 1, 1).Int(1).Vec3(2, 1, 1);
  ZValueList negativeSquares;
  negativeSquares.Str(u"START_SQUARES").Int(-1);

  struct Case {
    const char* name;
    ZValueList file;
  };
  // The triangle has three vertices, so index 3 is one past the end. Of the deformation kinds, 1
  // and 3 are refused here and 0 is refused for its targets, while kind 2 is read elsewhere. The
  // old-file case gives three blocks for two objects. The huge count promises 0x7fffffff keys that
  // never follow.
  const Case cases[] = {
      {"cut off halfway", truncated},
      {"a stray word in the object section", stray},
      {"a keyword out of its order", Clip(ClipHeader("4.2", Keywords({{u"NAME", u"x"}, {u"TYPE", u"IDLE"}})), {b})},
      {"no END_FILE in a 4.2 file", noEnd},
      {"more position keys than rotation keys", Clip(ClipHeader("4.2"), {block(positions), b})},
      {"scale keys without rotation keys", Clip(ClipHeader("4.2"), {block(scales), b})},
      {"a negative key count", Clip(ClipHeader("4.2"), {block(rotations(0).Str(u"ROTATION_KEYS").Int(-2)), b})},
      {"a vertex index equal to the vertex count", Clip(ClipHeader("4.2"), {block(vertexAnimation(2, 2, {0, 3})), b})},
      {"a negative vertex index", Clip(ClipHeader("4.2"), {block(vertexAnimation(2, 2, {-1})), b})},
      {"a vertex animation without keys", Clip(ClipHeader("4.2"), {block(vertexAnimation(2, 0, {0})), b})},
      {"a deformation block of kind 1", Clip(ClipHeader("4.2"), {block(vertexAnimation(1, 2, {0})), b})},
      {"a deformation block of kind 3", Clip(ClipHeader("4.2"), {block(vertexAnimation(3, 2, {0})), b})},
      {"targets on the negative side", Clip(ClipHeader("4.2"), {block(vertexAnimation(0, 2, {0})), b})},
      {"animation data of no object", Clip(ClipHeader("4.2"), {noName, KeyBlock("a", k3), b})},
      {"a block past the objects of an old file", Clip(ZValueList(), {KeyBlock("", k3), KeyBlock("", k3), KeyBlock("", k3)})},
      {"a negative square count", Clip(ClipHeader("4.2", negativeSquares), {KeyBlock("a", k3), b})},
      {"a huge key count", Clip(ClipHeader("4.2"), {block(ZValueList().Str(u"ROTATION_KEYS").Int(0x7fffffff)), b})},
  };
  for (const Case& c : cases) {
    for (bool binary : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (binary ? " (binary)" : " (text)"));
      OneClip one(c.file, binary);
      EXPECT_EQ(one.rc, 1);
      ASSERT_EQ(one.log.texts.size(), 1u);
      EXPECT_EQ(one.log.captions[0], u"File Error");
      EXPECT_EQ(one.log.texts[0], CorruptText(one.clipPath));
      // Every object still holds one track per clip read.
      for (const ZObject* o : one.model.objects) EXPECT_EQ(o->tracks.size(), one.model.clips.size());
    }
  }
}

TEST(ClipFiles, RootPath) {
  // "a" has no parent and gets the path; "b" is a child of "a"; an object
  // whose name holds "null" keeps its own positions.
  const ZValueList model = mtest::Model(
      "4.2", "ACTOR",
      {mtest::Block("a", mtest::StripVertices(1), mtest::StripFaces(1), {}, ZValueList().Str(u"PIVOT_POINT").Vec3(9, 9, 9)),
       Triangle("b", ZValueList().Str(u"PARENT").Int(0)), Triangle("null_c")});
  const std::vector<ZVec3> path = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};
  OneClip one(Clip(ClipHeader("4.2", ZValueList().Str(u"USE_PATH").Int(1)),
                   {KeyBlock("a", k3, path), KeyBlock("b", k3, path), KeyBlock("null_c", k3, path)}),
              false, true, model);
  ASSERT_EQ(one.rc, 0);
  const ZAnimationTrack& a = one.model.objects[0]->tracks[0];
  ASSERT_TRUE(a.rootPath);
  EXPECT_EQ((*a.rootPath)[2], ZVec3(20, 0, 0));
  // The root object keeps its pivot as every key position while the path goes to rootPath. The
  // child keeps the path as ordinary positions, and the object named with "null" gets the path and
  // keeps its positions too.
  EXPECT_EQ(a.Key(2).position, ZVec3(9, 9, 9));
  EXPECT_FALSE(one.model.objects[1]->tracks[0].rootPath);
  EXPECT_EQ(one.model.objects[1]->tracks[0].Key(2).position, ZVec3(20, 0, 0));
  const ZAnimationTrack& c = one.model.objects[2]->tracks[0];
  ASSERT_TRUE(c.rootPath);
  EXPECT_EQ(c.Key(2).position, ZVec3(20, 0, 0));
}

TEST(ClipFiles, TracksStayAtTheirClipsIndex) {
  // Two files, the first with two clips; the second clip of a file gives
  // no object (they were given by the first), so every track of it is empty.
  Folder f;
  MessageLog log;
  f.Put("model.zmm", TwoTriangles(), false);
  ZValueList two = ClipHeader("4.2", Keywords({{u"NAME", u"first"}}));
  two.Str(u"OBJECTS").Append(KeyBlock("a", k3)).Append(KeyBlock("b", k3)).Str(u"END_OBJECTS");
  two.Str(u"NAME").Str(u"second").Str(u"OBJECTS").Str(u"END_OBJECTS").Str(u"END_ANIMATION").Str(u"END_FILE");
  f.Put("model_1.zma", two, false);
  f.Put("model_2.zma", Clip(ClipHeader("4.2", Keywords({{u"NAME", u"third"}})), {KeyBlock("b", {0, 10}), KeyBlock("a", {0, 10})}),
        false);
  // Its name does not start with the model's, so its content is never parsed and the load still
  // succeeds.
  f.Put("other_3.zma", "not read");
  ZModel m(&f.engine);
  ASSERT_EQ(f.Load(m), 0);
  ASSERT_EQ(m.clips.size(), 3u);
  EXPECT_EQ(m.clips[2].name, u"third");
  for (const ZObject* o : m.objects) {
    ASSERT_EQ(o->tracks.size(), 3u);
    // Each track's clipIndex equals its position, including the empty track of the clip that gave
    // no objects.
    for (int t = 0; t < 3; ++t) EXPECT_EQ(o->tracks[t].clipIndex, t);
    EXPECT_EQ(o->tracks[0].KeyCount(), 3u);
    EXPECT_EQ(o->tracks[1].KeyCount(), 0u);
    EXPECT_EQ(o->tracks[2].KeyCount(), 2u);
    EXPECT_EQ(o->currentTrack, 0);
  }
}

TEST(ClipFiles, VertexAnimationKeysOfOlderFilesComeIntoTheRestFrame) {
  // The object's frame sits 10 up; keys are written at z = 10.
  const float rest[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 10};
  const auto model = [&rest](bool skinned) {
    ZValueList extra;
    extra.Str(u"REST_MATRIX").Matrix4x3(rest);
    ZValueList after;
    if (skinned) {
      after.Str(u"SKIN_DATA");
      for (int v = 0; v < 3; ++v) after.Int(0);
      after.Str(u"END_SKIN_DATA");
    }
    return mtest::Model("4.2", "ACTOR", {mtest::Block("a", mtest::StripVertices(1), mtest::StripFaces(1), extra, after)});
  };
  ZValueList squash;
  // Kind 2 with two keys for one vertex, index 0, at z = 10 and z = 12.
  squash.Str(u"VERTEX_ANIMATION").Int(2).Int(2).Int(1).Int(0).Vec3(0, 0, 10).Vec3(0, 0, 12);
  struct Case {
    const char* version;
    bool skinned;
    float z;
  };
  // A 5.6 object without skin data has its keys moved into the rest frame: 10 − 10 gives 0.
  // Version 5.61, or a skinned 5.6 object, keeps z = 10.
  for (const Case& c : {Case{"5.6", false, 0.0f}, Case{"5.61", false, 10.0f}, Case{"5.6", true, 10.0f}}) {
    SCOPED_TRACE(std::string(c.version) + (c.skinned ? " skinned" : ""));
    OneClip one(Clip(ClipHeader(c.version), {KeyBlock("a", {0, 10}, {}, squash)}), false, true, model(c.skinned));
    ASSERT_EQ(one.rc, 0);
    const ZObject& o = *one.model.objects[0];
    ASSERT_TRUE(o.deformer);
    const ZDeformChannel& ch = o.deformer->Channel(0);
    EXPECT_EQ(ch.boundClip, 0);
    EXPECT_NEAR((*ch.negative.keys)[0].z, c.z, 1e-5);
    EXPECT_EQ(o.tracks[0].deformerChannel, 0);
    EXPECT_EQ(o.tracks[0].reverseUsesKeyTimes, 0);
    EXPECT_EQ(o.deformationData, 1);
    // Three bind positions, one per triangle vertex, in every case, skinned or not.
    EXPECT_EQ(o.skinBindPositions.size(), 3u);
    EXPECT_FLOAT_EQ(ch.duration, 5.0f / 30.0f);
  }
}

}  // namespace
