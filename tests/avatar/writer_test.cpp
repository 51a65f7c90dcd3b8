/*
 * Tests ZMeshSlicer's writing of one body object as a mesh block. One test checks the text form
 * character for character; the others read the output back through ZModel::ReadObject and compare
 * the result with the source object. Each test loads or builds a model, passes the object to
 * SetBody, calls WriteSlicedMesh, then inspects Output. ReadBack flips the global gBinaryValueMode
 * only around the read, so one parser reads both the binary and the text outputs. The Numbering
 * cases check which vertices get written and how faces are renumbered to point at them.
 */
#include <gtest/gtest.h>

#include <string>

#include "avatar/mesh_slicer.h"
#include "avatar_meshes.h"
#include "model/value_cursor.h"

namespace {

// A name and a BONE marker are all this object needs; Triangle puts two of these first, so in
// every test the mesh is model.objects[2].
ZValueList Bone(const char16_t* name) {
  ZValueList v;
  v.Str(u"BEGIN_OBJECT").Str(u"NAME").Str(name).Str(u"VERTEX_DATA").Str(u"BONE").Str(u"END_VERTEX_DATA");
  v.Str(u"END_OBJECT");
  return v;
}

// One skinned, textured triangle after two bones.
std::vector<ZValueList> Triangle() {
  ZValueList skin;
  skin.Str(u"SKIN_DATA");
  // Read as a count, then bone and weight pairs for each vertex: vertex 0 is bone 0 at 1.0, vertex
  // 1 splits 0.25 and 0.75 over bones 0 and 1, and vertex 2 is bone 1 at 1.0.
  skin.Int(1).Int(0).Float(1.0f);
  skin.Int(2).Int(0).Float(0.25f).Int(1).Float(0.75f);
  skin.Int(1).Int(1).Float(1.0f);
  skin.Str(u"END_SKIN_DATA");
  atest::Mesh m;
  m.vertices = {{0, 0, 0}, {0.25f, 0, 0}, {0, 1, 0.5f}};
  m.faces = {{0, 1, 2}};
  ZValueList extra;
  extra.Str(u"SMOOTH_GROUPS").Int(3);
  extra.Str(u"TEXTURE_VERTICES").Int(3).Vec2(0, 0).Vec2(1, 0).Vec2(0, 1).Str(u"TEXTURE_FACES").Int3(0, 1, 2);
  return {Bone(u"b0"), Bone(u"b1"), mtest::Block("tri", m.vertices, m.faces, extra, skin)};
}

// Each ZChar is cut to its low byte, which keeps the comparison exact only while the written text
// stays ASCII, as the expected block does.
std::string Narrow(const std::vector<ZChar>& text) {
  std::string out;
  for (ZChar c : text) out.push_back(static_cast<char>(c));
  return out;
}

// Reads a written block back as one more object of the model.
ZObject* ReadBack(ZModel& model, const std::vector<ZChar>& text, uint8_t binary) {
  // The mode is global, so it goes back to 0 at once; otherwise a later text read in the same
  // process would be parsed as binary.
  gBinaryValueMode = binary;
  ZValueCursor cursor(text.data(), text.data() + text.size());
  ZObject* o = model.ReadObject(cursor, true);
  gBinaryValueMode = 0;
  return o;
}

TEST(SlicedMeshWriter, TextBlockIsExact) {
  mtest::Fixture fx;
  ZModel model(&fx.engine);
  atest::LoadModel(fx, model, Triangle());
  ZMeshSlicer slicer(&fx.engine);
  slicer.SetBody(model.objects[2]);
  slicer.WriteSlicedMesh();
  // Floats are written with four decimals and every line ends in CRLF except the last.
  // TEXTURE_FACES carries no count, and the closing markers follow the skin data.
  const std::string expected =
      "NAME\r\ntri\r\nVERTEX_DATA\r\n"
      "VERTICES\r\n3\r\n[0.0000,0.0000,0.0000]\r\n[0.2500,0.0000,0.0000]\r\n[0.0000,1.0000,0.5000]\r\n"
      "FACES\r\n1\r\n[0,1,2]\r\n"
      "SMOOTH_GROUPS\r\n3\r\n"
      "TEXTURE_VERTICES\r\n3\r\n[0.0000,0.0000]\r\n[1.0000,0.0000]\r\n[0.0000,1.0000]\r\n"
      "TEXTURE_FACES\r\n[0,1,2]\r\n"
      "MATERIAL_IDS\r\n0\r\n"
      "END_VERTEX_DATA\r\n"
      "SKIN_DATA\r\n1\r\n0\r\n1.0000\r\n2\r\n0\r\n0.2500\r\n1\r\n0.7500\r\n1\r\n1\r\n1.0000\r\n"
      "END_SKIN_DATA\r\nEND_OBJECT\r\nEND_OBJECTS\r\nEND_GEOMETRY\r\nEND_ANIMATION";
  EXPECT_EQ(Narrow(slicer.Output()), expected);
}

TEST(SlicedMeshWriter, BinaryBlockReadsBackToTheSameMesh) {
  mtest::Fixture fx;
  ZModel model(&fx.engine);
  atest::LoadModel(fx, model, Triangle(), true);
  const ZObject& tri = *model.objects[2];
  ZMeshSlicer slicer(&fx.engine);
  slicer.SetBody(model.objects[2]);
  slicer.WriteSlicedMesh();
  // Here the output is read back in binary mode, so rest positions and texture coordinates can be
  // compared with exact equality.
  ZObject* back = ReadBack(model, slicer.Output(), 1);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->name, u"tri");
  ASSERT_EQ(back->vertexCount, 3);
  ASSERT_EQ(back->faceCount, 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(back->restPositions[i], tri.restPositions[i]) << i;
    EXPECT_EQ(back->faces[0][i], tri.faces[0][i]);
  }
  ASSERT_EQ(back->skinWeights.size(), 3u);
  for (size_t v = 0; v < 3; ++v) {
    ASSERT_EQ(back->skinWeights[v].size(), tri.skinWeights[v].size()) << v;
    for (size_t w = 0; w < tri.skinWeights[v].size(); ++w) {
      EXPECT_EQ(back->skinWeights[v][w].bone, tri.skinWeights[v][w].bone);
      // Weights are compared within a few units in the last place.
      EXPECT_FLOAT_EQ(back->skinWeights[v][w].weight, tri.skinWeights[v][w].weight);
    }
  }
  ASSERT_EQ(back->cornerTexCoords.size(), tri.cornerTexCoords.size());
  for (size_t i = 0; i < tri.cornerTexCoords.size(); ++i) {
    EXPECT_EQ(back->cornerTexCoords[i].u, tri.cornerTexCoords[i].u);
    EXPECT_EQ(back->cornerTexCoords[i].v, tri.cornerTexCoords[i].v);
  }
}

TEST(SlicedMeshWriter, LongTextGrowsTheBuffer) {
  // A strip whose text passes 2 MiB, with no texture vertices or weights.
  mtest::Fixture fx;
  ZModel model(&fx.engine);
  std::vector<ZVec3> positions;
  std::vector<std::array<int, 3>> faces;
  constexpr int kStrip = 46000;
  // i / 2 and i % 2 zigzag between two rows: vertex 2 is (1, 0) and vertex 3 is (1, 1). Each face
  // {i, i+1, i+2} then uses three consecutive vertices.
  for (int i = 0; i < kStrip + 2; ++i) positions.emplace_back(float(i / 2), float(i % 2), 0.0f);
  for (int i = 0; i < kStrip; ++i) faces.push_back({i, i + 1, i + 2});
  ZObject* strip = atest::HandObject(&fx.engine, "strip", positions, faces);
  model.objects.push_back(strip);
  strip->ownerModel = &model;
  // These are the UTF-16LE bytes of the leading NAME and VERTEX_DATA lines, and the name "s" read
  // back comes from them. The size minus 1 drops only the literal's own terminator and keeps the
  // last explicit zero, the high byte of the final newline.
  const char leadBytes[] = "N\0A\0M\0E\0\r\0\n\0s\0\r\0\n\0V\0E\0R\0T\0E\0X\0_\0D\0A\0T\0A\0\r\0\n\0";
  strip->leadingText.assign(leadBytes, leadBytes + sizeof leadBytes - 1);

  ZMeshSlicer slicer(&fx.engine);
  slicer.SetBody(strip);
  slicer.WriteSlicedMesh();
  EXPECT_GT(slicer.Output().size() * sizeof(ZChar), 2u * 1048576u);
  ZObject* back = ReadBack(model, slicer.Output(), 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->name, u"s");
  EXPECT_EQ(back->vertexCount, kStrip + 2);
  EXPECT_EQ(back->faceCount, kStrip);
  EXPECT_EQ(back->texCoordCount, 0);
  // The last vertex, i = 46001, sits at (23000, 1, 0), so it checks the tail end of the grown
  // buffer.
  EXPECT_EQ(back->restPositions[kStrip + 1], positions[kStrip + 1]);
}

struct NumberingCase {
  const char* name;
  std::vector<std::array<int, 3>> faces;
  std::vector<std::array<int, 3>> expectFaces;
  std::vector<int> expectVertices;  // source vertex of each written one
};

class Numbering : public ::testing::TestWithParam<NumberingCase> {};

TEST_P(Numbering, VerticesInOrderOfUse) {
  // Written blocks number the vertices the faces use; read back, each
  // written vertex is at its source's place.
  const NumberingCase& c = GetParam();
  mtest::Fixture fx;
  ZModel model(&fx.engine);
  std::vector<ZVec3> positions;
  // The positions (i, i*i, 0.5i) are all distinct, so a read-back position shows which source
  // vertex was written.
  for (int i = 0; i < 6; ++i) positions.emplace_back(float(i), float(i * i), 0.5f * i);
  ZObject* o = atest::HandObject(&fx.engine, "o", positions, c.faces);
  model.objects.push_back(o);
  o->ownerModel = &model;
  const char leadBytes[] = "N\0A\0M\0E\0\r\0\n\0o\0\r\0\n\0V\0E\0R\0T\0E\0X\0_\0D\0A\0T\0A\0\r\0\n\0";
  o->leadingText.assign(leadBytes, leadBytes + sizeof leadBytes - 1);

  ZMeshSlicer slicer(&fx.engine);
  slicer.SetBody(o);
  slicer.WriteSlicedMesh();
  ZObject* back = ReadBack(model, slicer.Output(), 0);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->faceCount, static_cast<int32_t>(c.expectFaces.size()));
  for (size_t f = 0; f < c.expectFaces.size(); ++f)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(back->faces[f][k], c.expectFaces[f][k]) << f << "," << k;
  ASSERT_EQ(back->vertexCount, static_cast<int32_t>(c.expectVertices.size()));
  for (size_t v = 0; v < c.expectVertices.size(); ++v)
    EXPECT_EQ(back->restPositions[v], positions[static_cast<size_t>(c.expectVertices[v])]) << v;
}

std::vector<std::array<int, 3>> Preserved(std::vector<std::array<int, 3>> later) {
  // Every preserved face uses vertices 0..2, which lets the first case keep those numbers.
  std::vector<std::array<int, 3>> faces(ZMeshSlicer::kPreservedFaces, {2, 0, 1});
  faces.insert(faces.end(), later.begin(), later.end());
  return faces;
}

// Traced for the second case: the first uses are 4, 1, 0, 5, which become 0..3. Face {4,1,0} then
// becomes {0,1,2} and face {0,5,1} becomes {2,3,1}. In the first case, 5 and 3 become 3 and 4 and
// then 4 becomes 5, so {5,3,2} turns into {3,4,2}.
const NumberingCase kNumbering[] = {
    // The first 2810 faces use vertices 0..2: they keep their numbers, the
    // later faces' vertices continue at 3 in order of first use.
    {"FirstFacesKeepTheirNumbers", Preserved({{5, 3, 2}, {3, 4, 5}}), Preserved({{3, 4, 2}, {4, 5, 3}}),
     {0, 1, 2, 5, 3, 4}},
    // The first faces skip vertex 2 and 3: kept numbers would point past
    // the written list, so all are numbered in order of first use.
    {"OtherwiseInOrderOfFirstUse", {{4, 1, 0}, {0, 5, 1}}, {{0, 1, 2}, {2, 3, 1}}, {4, 1, 0, 5}},
    {"UnusedVerticesAreNotWritten", {{1, 3, 5}}, {{0, 1, 2}}, {1, 3, 5}},
};

// Each case's name becomes the suffix of its test's name.
INSTANTIATE_TEST_SUITE_P(Cases, Numbering, ::testing::ValuesIn(kNumbering),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
