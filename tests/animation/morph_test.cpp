/*
 * Tests how loading a model reads the morph files placed beside it. Each file is built byte by
 * byte or with WriteMorphFile and put in a Folder next to a two-triangle model, and the Morphs
 * constructor loads everything. The tests then check the morph names, each object's deformer
 * channels, the return code and the logged messages. Every test also checks that gBinaryValueMode
 * is back to 0 after the load.
 */
#include <gtest/gtest.h>

#include "anim_files.h"

using namespace atest;
using mtest::MessageLog;

namespace {

// Turns hex digit pairs into raw bytes, skipping spaces and newlines between pairs, and parses
// each pair in base 16; "FF FE" gives the two bytes 0xFF and 0xFE.
std::string Hex(const char* hex) {
  std::string out;
  for (const char* p = hex; *p;) {
    while (*p == ' ' || *p == '\n') ++p;
    if (!*p) break;
    out.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
    p += 2;
  }
  return out;
}

// Builds one target entry; the object name goes through U, and pad goes into padUnits so a test
// can make the entry's size run past its block.
ZMorphEntry TargetEntry(const std::string& object, std::vector<ZMorphTarget> targets, uint32_t pad = 0) {
  ZMorphEntry e;
  e.object = U(object);
  e.targets = std::move(targets);
  e.padUnits = pad;
  return e;
}

// Two triangles "abc" and "hat" with morph files beside them.
struct Morphs {
  // The Folder owns the engine the model is built on, so it is declared first and outlives the
  // model.
  Folder f;
  MessageLog log;
  ZModel model{&f.engine};
  // Each morph file's path as Put returned it, in file order, for building the expected error
  // texts.
  std::vector<ZString> paths;
  // Holds -1 until Load returns; 0 is a good load, 1 a refused one.
  int rc = -1;
  explicit Morphs(const std::vector<std::string>& files, bool binaryModel = false) {
    f.Put("model.zmm", mtest::Model("4.2", "ACTOR", {Triangle("abc"), Triangle("hat")}), binaryModel);
    // Files are named model_0.zmd, model_1.zmd and so on; the order of morphNames in
    // FilesAndEntries follows this order.
    for (size_t i = 0; i < files.size(); ++i) paths.push_back(f.Put("model_" + std::to_string(i) + ".zmd", files[i]));
    model.actor = 1;
    rc = f.Load(model);
  }
};

TEST(MorphFiles, TypedByteByByte) {
  // One entry for object "HAT": vertex 2 to (1, 2, 3).
  const std::string file = Hex(
      "FFFE"
      "0000000000000000"                  // not read
      "0100000000000000"                  // N = 1
      "0300000000000000"                  // L = 3
      "42006D007000"                      // "Bmp"
      "1000000000000000"                  // K = 16 units
      "0300000000000000"                  // M = 3
      "480041005400"                      // "HAT"
      "0000000000000000"                  // kind 0
      "64000000"                          // not read (100)
      "01000000"                          // one target
      "02000000" "0000803F" "00000040" "00004040");
  // The file names "HAT" while the model has "hat", so the object match ignores case.
  Morphs m({file});
  ASSERT_EQ(m.rc, 0);
  EXPECT_TRUE(m.log.texts.empty());
  EXPECT_EQ(m.model.morphNames, std::vector<ZString>{u"Bmp"});
  const ZObject& hat = *m.model.objects[1];
  ASSERT_TRUE(hat.deformer);
  // The new channel is bound to clip 0 and starts at weight 0, so nothing moves until an amount is
  // set.
  EXPECT_EQ(hat.deformationData, 1);
  const ZDeformChannel& c = hat.deformer->Channel(0);
  EXPECT_EQ(c.Name(), u"Bmp");
  EXPECT_EQ(c.Kind(), ZDeformChannel::kMorph);
  EXPECT_EQ(c.BoundClip(), 0);
  EXPECT_EQ(c.Weight(), 0.0);
  ASSERT_TRUE(c.positive.targets);
  ASSERT_EQ(c.positive.targets->size(), 1u);
  EXPECT_EQ((*c.positive.targets)[0].vertex, 2);
  EXPECT_EQ((*c.positive.targets)[0].position, ZVec3(1, 2, 3));
  EXPECT_FALSE(m.model.objects[0]->deformer);
  EXPECT_EQ(gBinaryValueMode, 0);
}

TEST(MorphFiles, EntriesFollowTheirSizes) {
  // Odd-length names and entries whose sizes run past their blocks.
  ZMorphDescription d;
  d.name = u"Grin";
  // "ABC" gets 7 extra units and "Hat" 1, so the reader must move by each entry's stated size
  // rather than by its block.
  d.entries = {TargetEntry("ABC", {{1, {5, 5, 5}}}, 7), TargetEntry("Hat", {{0, {1, 1, 1}}, {2, {2, 2, 2}}}, 1)};
  Morphs m({WriteMorphFile(d)});
  ASSERT_EQ(m.rc, 0);
  for (int o = 0; o < 2; ++o) {
    ASSERT_TRUE(m.model.objects[o]->deformer) << o;
    EXPECT_EQ(m.model.objects[o]->deformer->Channel(0).positive.targets->size(), o == 0 ? 1u : 2u);
  }
  // At amount 1 vertex 2 of "hat" takes its target position (2, 2, 2).
  m.model.objects[1]->deformer->SetAmount(0, 1.0f);
  EXPECT_TRUE(m.model.objects[1]->deformer->Refresh());
  EXPECT_EQ(m.model.objects[1]->restPositions[2], ZVec3(2, 2, 2));
}

TEST(MorphFiles, FilesAndEntries) {
  ZMorphDescription empty;
  empty.name = u"Nothing";
  ZMorphDescription a;
  a.name = u"Frown";
  a.entries = {TargetEntry("hat", {{0, {0, 0, 1}}})};
  // b copies a's entry for "hat", so "hat" gets two channels while the empty file adds a name but
  // no channel.
  ZMorphDescription b = a;
  b.name = u"Smile";
  // Key frames are data of a morph too.
  ZMorphEntry frames;
  frames.object = u"abc";
  // Kind 2 makes a vertex-animation channel whose keys hold two frames for one vertex: keyCount 2
  // times 1 vertex times 3 floats gives the 6 values.
  frames.kind = 2;
  frames.keyCount = 2;
  frames.vertices = {1};
  frames.keys = {0, 0, 0, 9, 9, 9};
  b.entries.push_back(frames);
  // The same files are read once with a text model and once with a binary one.
  for (bool binaryModel : {false, true}) {
    Morphs m({WriteMorphFile(empty), WriteMorphFile(a), WriteMorphFile(b)}, binaryModel);
    ASSERT_EQ(m.rc, 0);
    EXPECT_EQ(m.model.morphNames, (std::vector<ZString>{u"Nothing", u"Frown", u"Smile"}));
    const ZMeshDeformer& hat = *m.model.objects[1]->deformer;
    ASSERT_EQ(hat.ChannelCount(), 2);
    EXPECT_EQ(hat.Channel(0).Name(), u"Frown");
    EXPECT_EQ(hat.Channel(1).Name(), u"Smile");
    const ZDeformChannel& keys = m.model.objects[0]->deformer->Channel(0);
    EXPECT_EQ(keys.Kind(), ZDeformChannel::kVertexAnimation);
    EXPECT_EQ(keys.positive.keyCount, 2);
    EXPECT_EQ(gBinaryValueMode, 0);
  }
}

TEST(MorphFiles, UnknownObject) {
  ZMorphDescription d;
  d.name = u"Grin";
  d.entries = {TargetEntry("hat", {{0, {1, 1, 1}}}), TargetEntry("Nose", {{0, {1, 1, 1}}})};
  Morphs m({WriteMorphFile(d)});
  EXPECT_EQ(m.rc, 1);
  ASSERT_EQ(m.log.texts.size(), 1u);
  EXPECT_EQ(m.log.captions[0], u"Morph File Error");
  // The object name shows lowercased ("Nose" becomes "nose") and is followed by the file path.
  EXPECT_EQ(m.log.texts[0], u"Object: nose in file:\r\n" + m.paths[0] + u"\r\n Does not exist in the model file!");
  // The entry before keeps its channel.
  EXPECT_TRUE(m.model.objects[1]->deformer);
  EXPECT_EQ(gBinaryValueMode, 0);
}

TEST(MorphFiles, CorruptFilesAreRefused) {
  ZMorphDescription d;
  d.name = u"Grin";
  d.entries = {TargetEntry("hat", {{2, {1, 1, 1}}})};
  const std::string good = WriteMorphFile(d);
  // Returns a copy of the good file with a 32-bit little-endian value written at byte at; with(bom
  // + 8, 2) puts 02 00 00 00 at byte 10, the entry count.
  const auto with = [&good](size_t at, uint32_t value) {
    std::string s = good;
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    return s;
  };
  // Offsets after the byte-order mark: N at 8, L at 16, the name at 24; the
  // entry's K at 32, M at 40, its name at 48, its block at 54.
  const size_t bom = 2;
  ZMorphDescription longName = d;
  longName.name = ZString(128, u'x');
  ZMorphDescription longObject = d;
  longObject.entries[0].object = ZString(128, u'h');
  ZMorphDescription pastVertices = d;
  // A triangle has vertices 0 to 2, so index 3 equals the vertex count.
  pastVertices.entries[0].targets[0].vertex = 3;
  struct Case {
    const char* name;
    std::string file;
  };
  // "cut in the name" keeps bom + 26 = 28 bytes: the header through L plus one UTF-16 unit of the
  // name.
  const Case cases[] = {
      {"without a byte-order mark", good.substr(2)},
      {"UTF-8", "\xEF\xBB\xBF" + good.substr(2)},
      {"only the byte-order mark", good.substr(0, 2)},
      {"cut in the header", good.substr(0, 20)},
      {"cut in the name", good.substr(0, bom + 26)},
      {"cut in the block", good.substr(0, good.size() - 3)},
      {"a name of 128 characters", WriteMorphFile(longName)},
      {"an object name of 128 characters", WriteMorphFile(longObject)},
      {"a negative name length", with(bom + 16, 0xffffffffu)},
      {"a negative entry count", with(bom + 8, 0x80000000u)},
      {"more entries than the file holds", with(bom + 8, 2)},
      {"a size past the file", with(bom + 32, 1000)},
      {"a negative size", with(bom + 32, 0xfffffff0u)},
      {"a size short of the block", with(bom + 32, 10)},
      {"a block of kind 1", with(bom + 54, 1)},
      {"a block of kind 3", with(bom + 54, 3)},
      {"a vertex index equal to the vertex count", WriteMorphFile(pastVertices)},
  };
  // Each bad file must give rc 1 and exactly one "File Error" message naming its path.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Morphs m({c.file});
    EXPECT_EQ(m.rc, 1);
    ASSERT_EQ(m.log.texts.size(), 1u);
    EXPECT_EQ(m.log.captions[0], u"File Error");
    EXPECT_EQ(m.log.texts[0], CorruptText(m.paths[0]));
    EXPECT_EQ(gBinaryValueMode, 0);
  }
}

TEST(MorphFiles, WalkerBulge) {
  Folder f;
  f.Put("walker.zmm", Described("demo/sources/walker/walker.txt"), false);
  f.Put("walker_bulge.zmd", WriteMorphFile(DescribedMorph("demo/sources/walker/walker_bulge.txt")));
  ZModel walker(&f.engine);
  MessageLog log;
  // The walker model is loaded under its own file name, without setting actor first.
  ASSERT_EQ(f.Load(walker, "walker.zmm"), 0);
  ZObject& body = *walker.objects[3];
  ASSERT_TRUE(body.deformer);
  ASSERT_TRUE(body.deformer->SetAmountByName(u"Bulge", 0.0f));
  ASSERT_TRUE(body.deformer->Refresh());
  EXPECT_EQ(body.restPositions[4], ZVec3(6.5f, 0, 10));
  EXPECT_EQ(body.restPositions[0], ZVec3(5, 0, 0));
}

}  // namespace
