#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anim_files.h"
#include "model/value_cursor.h"

using namespace atest;

namespace {

// Data blocks as the readers find them in memory, in binary values.
struct Block {
  std::vector<ZChar> units;
  Block& Raw(uint32_t bits) {
    units.push_back(static_cast<ZChar>(bits & 0xffff));
    units.push_back(static_cast<ZChar>(bits >> 16));
    return *this;
  }
  Block& RawFloat(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return Raw(bits);
  }
  Block& Slot(uint32_t bits) { return Raw(bits).Raw(0); }
  Block& SlotFloat(float f) {
    RawFloat(f);
    return Raw(0);
  }
  ZValueCursor Cursor() const { return ZValueCursor(units.data(), units.data() + units.size()); }
};

Block Targets(const std::vector<std::pair<int, ZVec3>>& targets) {
  Block b;
  b.Slot(0).Raw(100).Raw(static_cast<uint32_t>(targets.size()));
  for (const auto& t : targets) b.Raw(static_cast<uint32_t>(t.first)).RawFloat(t.second.x).RawFloat(t.second.y).RawFloat(t.second.z);
  return b;
}

// Key k of vertex i at (k, i, 0) plus 100 on z.
Block KeyFrames(int keys, const std::vector<int>& vertices) {
  Block b;
  b.Slot(2).Slot(static_cast<uint32_t>(keys)).Slot(static_cast<uint32_t>(vertices.size()));
  for (int v : vertices) b.Slot(static_cast<uint32_t>(v));
  for (int k = 0; k < keys; ++k)
    for (size_t i = 0; i < vertices.size(); ++i) b.SlotFloat(float(k)).SlotFloat(float(i)).SlotFloat(100.0f);
  return b;
}

struct BinaryValues {
  BinaryValues() { gBinaryValueMode = 1; }
  ~BinaryValues() { gBinaryValueMode = 0; }
};

// An object of four vertices on the x axis in a model with clips.
struct Deformed {
  ZEngine engine;
  ZModel model{&engine};
  ZObject* object;
  ZMeshDeformer* deformer;
  BinaryValues binary;

  explicit Deformed(int clipCount = 2) {
    for (int i = 0; i < clipCount; ++i) {
      ZAnimation clip;
      clip.owner = &model;
      clip.name = u"clip" + ZString(1, static_cast<ZChar>(u'0' + i));
      clip.version = 6.0f;
      model.clips.push_back(clip);
    }
    object = new ZObject(&engine);
    object->ownerModel = &model;
    model.objects.push_back(object);
    object->vertexCount = 4;
    std::vector<ZVec3> p = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    object->restPositions.Assign(p);
    object->skinBindPositions.Assign(p);
    object->deformer = std::make_unique<ZMeshDeformer>(&engine, object);
    deformer = object->deformer.get();
  }
  ZVec3 Rest(int i) const { return object->restPositions[i]; }
  int Morph(const char16_t* name, const std::vector<std::pair<int, ZVec3>>& targets) {
    const Block b = Targets(targets);
    ZValueCursor c = b.Cursor();
    return deformer->AddChannel(name, nullptr, &c, 0, -1.0f, false);
  }
  int Animation(int clip, int keys, const std::vector<int>& vertices) {
    const Block b = KeyFrames(keys, vertices);
    ZValueCursor c = b.Cursor();
    const int n = deformer->AddChannel(model.clips[clip].name, &c, nullptr, clip, -1.0f, false);
    EXPECT_EQ(c.Remaining(), 0u);
    return n;
  }
};

TEST(Deformer, MorphAmounts) {
  Deformed d;
  const int n = d.Morph(u"bulge", {{1, {1, 4, 0}}});
  ASSERT_EQ(n, 0);
  // The readers' amount -1 leaves a positive-only morph at weight 0.
  EXPECT_EQ(d.deformer->Channel(n).Weight(), 0.0);
  struct Case {
    float amount;
    float y;
  };
  for (const Case& c : {Case{-1.0f, 0.0f}, Case{0.0f, 2.0f}, Case{1.0f, 4.0f}}) {
    d.deformer->SetAmount(n, c.amount);
    EXPECT_TRUE(d.deformer->Refresh()) << c.amount;
    EXPECT_EQ(d.Rest(1), ZVec3(1, c.y, 0)) << c.amount;
    EXPECT_EQ(d.Rest(0), ZVec3(0, 0, 0));
  }
  // The same amount again: nothing changed, nothing rewritten.
  d.deformer->SetAmount(n, 1.0f);
  EXPECT_FALSE(d.deformer->Refresh());
  EXPECT_TRUE(d.deformer->SetAmountByName(u"bulge", 0.0f));
  EXPECT_FALSE(d.deformer->SetAmountByName(u"Bulge", 0.0f));
  EXPECT_TRUE(d.deformer->Refresh());
  EXPECT_EQ(d.Rest(1), ZVec3(1, 2, 0));
}

TEST(Deformer, AmountsBySide) {
  ZEngine engine;
  ZDeformChannel c(&engine, u"x", nullptr);
  auto some = std::make_shared<std::vector<ZDeformTarget>>(1);
  struct Case {
    bool negative, positive;
    float amount, weight;
  };
  const Case cases[] = {{false, false, 0.3f, 0.3f}, {false, true, -1.0f, 0.0f}, {false, true, 0.0f, 0.5f},
                        {true, false, -1.0f, -1.0f}, {true, false, 1.0f, 0.0f},  {true, true, -0.4f, -0.4f}};
  for (const Case& k : cases) {
    c.negative.targets = k.negative ? some : nullptr;
    c.positive.targets = k.positive ? some : nullptr;
    c.SetAmount(k.amount);
    EXPECT_FLOAT_EQ(c.weight, k.weight) << k.negative << k.positive << k.amount;
  }
}

TEST(Deformer, MorphsBoundToAListedClipCountOnce) {
  Deformed d;
  const int n = d.Morph(u"bulge", {{2, {2, 6, 0}}});
  d.deformer->SetAmount(n, 1.0f);
  EXPECT_TRUE(d.deformer->Update(0.1f, {0}, {1.0f}));
  EXPECT_EQ(d.Rest(2), ZVec3(2, 6, 0));
  EXPECT_TRUE(d.deformer->Update(0.1f, {0, 1}, {1.0f, 0.5f}));
  EXPECT_EQ(d.Rest(2), ZVec3(2, 6, 0));
}

TEST(Deformer, VertexAnimationPass) {
  Deformed d;
  const int n = d.Animation(1, 4, {1, 3});
  ASSERT_EQ(n, 0);
  const ZDeformChannel& c = d.deformer->Channel(n);
  EXPECT_EQ(c.Kind(), ZDeformChannel::kVertexAnimation);
  EXPECT_FLOAT_EQ(c.duration, 0.5f);
  EXPECT_EQ(c.timePerKey, 5);
  EXPECT_EQ(c.BoundClip(), 1);
  EXPECT_FALSE(d.deformer->IsClipActive(1));

  d.deformer->StartChannel(n, 0);
  EXPECT_TRUE(d.deformer->IsClipActive(1));
  // At 0.25 s: keys 1 and 2 blended half and half.
  EXPECT_TRUE(d.deformer->Update(0.25f, {1}, {1.0f}));
  EXPECT_FLOAT_EQ(c.weight, 0.5f);
  EXPECT_EQ(d.Rest(1), ZVec3(1.5f, 0, 100));
  EXPECT_EQ(d.Rest(3), ZVec3(1.5f, 1, 100));
  EXPECT_EQ(d.Rest(0), ZVec3(0, 0, 0));
  // Half weight: half the way from the bind position.
  d.deformer->Update(0.0f, {1}, {0.5f});
  EXPECT_EQ(d.Rest(1), ZVec3(1.25f, 0, 50));
  // At the end the last key; past it the pass ends and adds nothing until
  // the channel starts again.
  d.deformer->Update(0.25f, {1}, {1.0f});
  EXPECT_EQ(d.Rest(1), ZVec3(3, 0, 100));
  d.deformer->Update(0.1f, {1}, {1.0f});
  EXPECT_EQ(d.Rest(1), ZVec3(1, 0, 0));
  EXPECT_FALSE(d.deformer->IsClipActive(1));
  d.deformer->Update(0.1f, {1}, {1.0f});
  EXPECT_EQ(d.Rest(1), ZVec3(1, 0, 0));
  // Started backwards it shows the last key and stays there.
  d.deformer->StartChannel(n, 1);
  for (int i = 0; i < 3; ++i) {
    d.deformer->Update(0.3f, {1}, {1.0f});
    EXPECT_EQ(d.Rest(1), ZVec3(3, 0, 100));
  }
  EXPECT_TRUE(d.deformer->IsClipActive(1));
  // Unlisted clips play no part.
  EXPECT_FALSE(d.deformer->Update(0.1f, {}, {}));
}

TEST(Deformer, TwoListedClipsAddTheirOwnChannels) {
  Deformed d;
  d.Animation(0, 2, {1});
  d.Animation(1, 2, {2});
  d.deformer->StartChannel(0, 0);
  d.deformer->StartChannel(1, 0);
  d.deformer->Update(0.0f, {0, 1}, {1.0f, 0.5f});
  EXPECT_EQ(d.Rest(1), ZVec3(0, 0, 100));
  EXPECT_EQ(d.Rest(2), ZVec3(1, 0, 50));
}

TEST(Deformer, OverlayPassEnds) {
  struct Case {
    int repeat;
    uint8_t playing;
    uint8_t reverse;
    ZVec3 after;  // vertex 1 in the update after the end
  };
  // Keys of vertex 1: (0, 0, 100) then (1, 0, 100). A listed clip's
  // channel applies whether it plays or not: rewound ones show key 0.
  const Case cases[] = {{kRepeatSingle, 0, 0, {0, 0, 100}},
                        {kRepeatNoRepeat, 0, 0, {1, 0, 100}},
                        {kRepeatReversible, 0, 1, {1, 0, 100}},
                        {kRepeatFreeRun, 1, 0, {0, 0, 100}},
                        {kRepeatCyclic, 1, 0, {0, 0, 100}},
                        {kRepeatCyclicReversible, 1, 1, {1, 0, 100}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.repeat);
    Deformed d;
    d.model.clips[1].overlay = 1;
    d.model.clips[1].repeatMode = c.repeat;
    const int n = d.Animation(1, 2, {1});
    d.deformer->StartChannel(n, 0);
    d.deformer->Update(1.0f / 6.0f, {1}, {1.0f});
    EXPECT_EQ(d.Rest(1), ZVec3(1, 0, 100));
    // The pass ends: nothing added, the last overlay pose shows.
    d.deformer->Update(0.1f, {1}, {1.0f});
    const ZDeformChannel& ch = d.deformer->Channel(n);
    EXPECT_EQ(ch.playing, c.playing);
    EXPECT_EQ(ch.reverse, c.reverse);
    EXPECT_EQ(d.deformer->IsClipActive(1), c.playing == 1);
    EXPECT_EQ(d.Rest(1), ZVec3(1, 0, 100));
    d.deformer->Update(0.0f, {1}, {1.0f});
    EXPECT_EQ(d.Rest(1), c.after);
    // An overlay keeps its direction when started again.
    d.deformer->StartChannel(n, 0);
    EXPECT_EQ(ch.reverse, c.reverse);
  }
}

TEST(Deformer, ChannelsAddedAfterAnUpdateTakePart) {
  Deformed d;
  d.Morph(u"first", {{0, {0, 1, 0}}});
  d.deformer->SetAmount(0, 1.0f);
  d.deformer->Refresh();
  const int n = d.Morph(u"second", {{3, {3, 5, 0}}});
  d.deformer->SetAmount(n, 1.0f);
  EXPECT_TRUE(d.deformer->Refresh());
  EXPECT_EQ(d.Rest(0), ZVec3(0, 1, 0));
  EXPECT_EQ(d.Rest(3), ZVec3(3, 5, 0));
}

TEST(Deformer, CopiesRebuildTheirOffsets) {
  Deformed d;
  d.Morph(u"bulge", {{1, {1, 4, 0}}});
  d.deformer->SetAmount(0, 1.0f);
  d.deformer->Refresh();
  ZObject clone(*d.object);
  ASSERT_TRUE(clone.deformer);
  // The clone shares the rest positions: put them back, then let the
  // copy's first refresh rebuild the offsets.
  clone.restPositions[1] = ZVec3(1, 0, 0);
  EXPECT_TRUE(clone.deformer->Refresh());
  EXPECT_EQ(clone.restPositions[1], ZVec3(1, 4, 0));
  EXPECT_EQ(clone.deformer->Channel(0).shared, 1);
  EXPECT_FALSE(clone.deformer->Refresh());
}

TEST(Deformer, BlocksNoFileCarries) {
  Deformed d;
  Block kind1;
  kind1.Slot(1).Slot(0);
  Block kind3;
  kind3.Slot(3);
  Block noKeys = KeyFrames(0, {});
  Block pastTheVertices = Targets({{4, {0, 0, 0}}});
  Block cut = Targets({{1, {0, 0, 0}}});
  cut.units.resize(cut.units.size() - 1);
  for (const Block* b : {&kind1, &kind3, &noKeys, &pastTheVertices, &cut}) {
    ZValueCursor c = b->Cursor();
    EXPECT_EQ(d.deformer->AddChannel(u"bad", nullptr, &c, 0, -1.0f, false), -1);
    EXPECT_TRUE(c.Failed());
  }
  // A target block on the negative side.
  const Block negative = Targets({{1, {0, 0, 0}}});
  ZValueCursor c = negative.Cursor();
  EXPECT_EQ(d.deformer->AddChannel(u"bad", &c, nullptr, 0, -1.0f, false), -1);
  EXPECT_EQ(d.deformer->ChannelCount(), 0);
  EXPECT_EQ(d.deformer->AddChannel(u"none", nullptr, nullptr, 0, -1.0f, false), -1);
  // A kind with no data of its own adds nothing and reads nothing more.
  Block kind7;
  kind7.Slot(7);
  ZValueCursor seven = kind7.Cursor();
  EXPECT_EQ(d.deformer->AddChannel(u"seven", nullptr, &seven, 0, 1.0f, false), 0);
  d.deformer->Update(0.1f, {0}, {1.0f});
  EXPECT_EQ(d.Rest(1), ZVec3(1, 0, 0));
}

TEST(Deformer, Bend) {
  Deformed d;
  ZObject& o = *d.object;
  o.vertexCount = 2;
  o.restPositions.Assign({{0, 0, 0}, {0, 0, 10}});
  o.skinBindPositions.Assign({{0, 0, 0}, {0, 0, 10}});
  o.localBox[4] = 0.0f;
  o.localBox[5] = 10.0f;
  o.deformer = std::make_unique<ZMeshDeformer>(&d.engine, &o);
  ZBendParameters bend;
  bend.axis = 1;
  bend.angle = 90.0f;
  // The kind is text even while binary values are in force.
  const int n = o.deformer->AddBendChannel(bend);
  ASSERT_EQ(n, 0);
  EXPECT_EQ(o.deformer->Channel(n).Kind(), ZDeformChannel::kMorph);
  EXPECT_EQ(o.bendChannelBlock.size(), 3u + 4u + 2u * 8u);
  o.deformer->SetAmount(n, 1.0f);
  ASSERT_TRUE(o.deformer->Refresh());
  // An arc of length 10 turned a quarter: its end at (R, 0, R), R = 20 / pi.
  const float r = 20.0f / 3.14159265f;
  EXPECT_NEAR(o.restPositions[1].x, r, 1e-3);
  EXPECT_NEAR(o.restPositions[1].z, r, 1e-3);
  EXPECT_NEAR(o.restPositions[0].x, 0.0f, 1e-5);
  // Again: the same channel, rebuilt.
  bend.angle = 0.0f;
  EXPECT_EQ(o.deformer->AddBendChannel(bend), n);
  o.deformer->Refresh();
  EXPECT_NEAR(o.restPositions[1].z, 10.0f, 1e-5);
  bend.axis = 3;
  EXPECT_EQ(o.deformer->AddBendChannel(bend), -1);
}

}  // namespace
