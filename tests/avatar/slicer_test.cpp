/*
 * Tests ZMeshSlicer, which cuts away the body's skin, and lower clothing layers, where "slicer_"
 * volumes of a clothing piece cross them. The Avatar helper loads a box body, one clothing piece
 * and its volumes into an actor model, and gives the body and piece their contexts. Assemble then
 * follows the calling order: SetOwnerModel, SetBody, AddSlicerVolume for each volume, then Slice.
 * After the slicer is destroyed it removes the volumes and finds the body again by its part name,
 * since a cut replaces the body with a new object. Later tests check how volume names form
 * entries, a trim across layers, skin weights at the cut, the written frame of an older file, and
 * that a standard load does none of this.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "avatar/mesh_slicer.h"
#include "avatar_meshes.h"
#include "model/value_cursor.h"

using atest::Mesh;

namespace {

// Averages the face's three current positions. The tests use this to tell which side of a box a
// face lies on, for example x = 1 for the body's +x side.
ZVec3 Centroid(const ZObject& o, size_t f) {
  ZVec3 c;
  for (int k = 0; k < 3; ++k) c += o.currentPositions[static_cast<size_t>(o.faces[f][k])];
  return c / 3.0f;
}

// A body of a subdivided box and one clothing piece whose volumes the test
// gives, both in one actor model, as avatar assembly sees them.
struct Avatar {
  // The fields below are declared in this order, so `fx`, and with it the engine, is built before
  // the model that points at it.
  mtest::Fixture fx;
  mtest::MessageLog log;
  ZModel model{&fx.engine};
  ZObject* body = nullptr;
  ZObject* piece = nullptr;
  // Every model object after the body and the piece, in load order.
  std::vector<ZObject*> volumes;

  // The body is a 4-way subdivided box from −1 to 1, and the piece a 1-way box between pieceLo and
  // pieceHi. The body's context is "body" with no cover bits and layer 0; the shirt's covers the
  // torso at layer 1.
  Avatar(const std::vector<std::pair<std::string, Mesh>>& volumeMeshes, bool binary = false,
         ZVec3 pieceLo = {0.3f, -0.7f, -0.7f}, ZVec3 pieceHi = {2.1f, 0.7f, 0.7f}) {
    std::vector<ZValueList> blocks;
    blocks.push_back(atest::MeshBlock("body", atest::SubdividedBox({-1, -1, -1}, {1, 1, 1}, 4), true));
    blocks.push_back(atest::MeshBlock("shirt", atest::SubdividedBox(pieceLo, pieceHi, 1)));
    for (const auto& [name, mesh] : volumeMeshes) blocks.push_back(atest::MeshBlock(name, mesh));
    atest::LoadModel(fx, model, blocks, binary);
    body = model.objects[0];
    piece = model.objects[1];
    body->SetContext(atest::Context(&fx.engine, u"body", 0, 0));
    piece->SetContext(atest::Context(&fx.engine, u"shirt", kCoverTorso, 1));
    for (size_t i = 2; i < model.objects.size(); ++i) volumes.push_back(model.objects[i]);
  }

  // The assembly's calling order; true when the body was rebuilt.
  bool Assemble() {
    // Kept so the return value can tell whether slicing replaced the body with a new object.
    ZObject* before = body;
    {
      // The slicer lives only inside this block, so it is destroyed before any volume is removed
      // from the model.
      ZMeshSlicer slicer(&fx.engine);
      slicer.SetOwnerModel(&model);
      slicer.SetBody(body);
      for (ZObject* v : volumes) slicer.AddSlicerVolume(v, piece);
      EXPECT_TRUE(slicer.Slice());
    }
    // Only the clothing and the body are left afterwards, as the object count check in the cut
    // test expects.
    for (ZObject* v : volumes) model.RemoveObject(v);
    volumes.clear();
    body = nullptr;
    // The rebuilt body is a different object, so it is found by its record's part name. If several
    // objects match, the last one wins.
    for (ZObject* o : model.objects)
      if (o->GetContext() && o->GetContext()->partName == u"body") body = o;
    return body != before;
  }
};

// The body's +x side has centroids at x = 1; the volume crosses it over
// y -0.63..0.61, z -0.58..0.66.
const Mesh kThroughSide = atest::SubdividedBox({0.37f, -0.63f, -0.58f}, {2.0f, 0.61f, 0.66f}, 1);

// The parameter chooses whether the model is loaded in binary value form (true) or text (false).
class SlicerCut : public ::testing::TestWithParam<bool> {};

TEST_P(SlicerCut, VolumeThroughOneSideRemovesTheSkinInside) {
  Avatar a({{"slicer_shirt_front", kThroughSide}}, GetParam());
  const int32_t facesBefore = a.body->faceCount;
  ASSERT_TRUE(a.Assemble());
  ASSERT_NE(a.body, nullptr);
  const ZObject& body = *a.body;
  EXPECT_TRUE(atest::Consistent(body));
  EXPECT_EQ(body.GetContext()->partName, u"body");
  // The volume is gone and the old body has been replaced.
  EXPECT_EQ(a.model.objects.size(), 2u);  // shirt and the rebuilt body
  EXPECT_EQ(body.leadingTextBinary, GetParam() ? 1 : 0);
  // After slicing, the global value mode matches the body's form rather than being reset.
  EXPECT_EQ(gBinaryValueMode, GetParam() ? 1 : 0);  // the body's value mode stays

  // The side's expected area is 2 × 2 = 4 less a hole of (0.61 + 0.63) × (0.66 + 0.58) = 1.24 ×
  // 1.24.
  int sideFaces = 0, otherFaces = 0;
  float sideArea = 0.0f;
  for (size_t f = 0; f < static_cast<size_t>(body.faceCount); ++f) {
    const ZVec3 c = Centroid(body, f);
    // Faces whose centroid lies at x = 1 belong to the +x side, the only side the volume crosses.
    if (std::fabs(c.x - 1.0f) < 1e-3f) {
      ++sideFaces;
      const ZVec3& p0 = body.currentPositions[static_cast<size_t>(body.faces[f][0])];
      const ZVec3& p1 = body.currentPositions[static_cast<size_t>(body.faces[f][1])];
      const ZVec3& p2 = body.currentPositions[static_cast<size_t>(body.faces[f][2])];
      sideArea += CrossProduct(p1 - p0, p2 - p0).Length() / 2.0f;
      // Nothing of the side is left inside the volume's crossing.
      EXPECT_FALSE(c.y > -0.63f && c.y < 0.61f && c.z > -0.58f && c.z < 0.66f) << c.y << " " << c.z;
    } else {
      ++otherFaces;
    }
  }
  // Five sixths of the original faces lie off the +x side, and the test expects each of them to
  // survive unchanged.
  EXPECT_EQ(otherFaces, facesBefore * 5 / 6);
  EXPECT_GT(sideFaces, 0);
  // The side keeps its area less the hole of 1.24 x 1.24.
  EXPECT_NEAR(sideArea, 4.0f - 1.24f * 1.24f, 1e-3f);
  // Cut vertices are shared: no two written vertices lie within 0.0001.
  for (int i = 0; i < body.vertexCount; ++i)
    for (int j = i + 1; j < body.vertexCount; ++j) {
      // Every pair of rest positions is compared, so any duplicate cut vertex would show.
      const ZVec3 d = body.restPositions[i] - body.restPositions[j];
      EXPECT_FALSE(std::fabs(d.x) <= 1e-4f && std::fabs(d.y) <= 1e-4f && std::fabs(d.z) <= 1e-4f) << i << " " << j;
    }
  // The hole's rim lies on the volume's sides.
  int onRim = 0;
  for (int i = 0; i < body.vertexCount; ++i) {
    const ZVec3& p = body.restPositions[i];
    // A rim vertex lies on the +x side and on one of the volume's four side planes: y = 0.61, y =
    // −0.63, z = 0.66 or z = −0.58.
    if (std::fabs(p.x - 1.0f) < 1e-4f &&
        (std::fabs(p.y - 0.61f) < 1e-3f || std::fabs(p.y + 0.63f) < 1e-3f || std::fabs(p.z - 0.66f) < 1e-3f ||
         std::fabs(p.z + 0.58f) < 1e-3f))
      ++onRim;
  }
  EXPECT_GE(onRim, 8);
}

// The instances are named "Text" and "Binary".
INSTANTIATE_TEST_SUITE_P(ValueForms, SlicerCut, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Binary" : "Text"; });

struct NoCutCase {
  const char* name;
  // The opposite corners of the single volume box used in each case.
  ZVec3 lo, hi;
};

class SlicerNoCut : public ::testing::TestWithParam<NoCutCase> {};

TEST_P(SlicerNoCut, BodyIsKept) {
  const NoCutCase& c = GetParam();
  // The piece spans −3..3, so it encloses every volume placed here.
  Avatar a({{"slicer_shirt_a", atest::SubdividedBox(c.lo, c.hi, 1)}}, false, {-3, -3, -3}, {3, 3, 3});
  const int32_t faces = a.body->faceCount;
  // False means Assemble found the same body object as before, so nothing was rebuilt.
  EXPECT_FALSE(a.Assemble());
  ASSERT_NE(a.body, nullptr);
  EXPECT_EQ(a.body->faceCount, faces);
}

// Each volume only touches the body's surface at x = 1 (along a side, an edge or a corner),
// encloses the body without crossing its surface, or lies apart from it. In none of these cases
// may the body be cut.
const NoCutCase kNoCut[] = {
    {"TouchingAlongASide", {1, -0.5f, -0.5f}, {2, 0.5f, 0.5f}},
    {"TouchingAlongAnEdge", {1, -0.5f, 1}, {2, 0.5f, 2}},
    {"TouchingAtACorner", {1, 1, 1}, {2, 2, 2}},
    {"EnclosingWithoutCrossing", {-2.5f, -2.5f, -2.5f}, {2.5f, 2.5f, 2.5f}},
    {"Apart", {4, 4, 4}, {5, 5, 5}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SlicerNoCut, ::testing::ValuesIn(kNoCut),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SlicerVolumes, NamesMakeEntries) {
  mtest::Fixture fx;
  mtest::MessageLog log;
  ZEngine& engine = fx.engine;
  const Mesh box = atest::SubdividedBox({0, 0, 0}, {1, 1, 1}, 1);
  std::unique_ptr<ZObject> coat(atest::HandObject(&engine, "coat", box.vertices, box.faces));
  // The owner covers the torso and legs at layer 3, values its entry must copy.
  coat->SetContext(atest::Context(&engine, u"coat", kCoverTorso | kCoverLegs, 3));
  std::unique_ptr<ZObject> plain(atest::HandObject(&engine, "plain", box.vertices, box.faces));
  std::vector<std::unique_ptr<ZObject>> volumes;
  std::string longName = "slicer_";
  for (int i = 0; i < 20; ++i) longName += "long";
  // The long name is "slicer_" + 20 × "long" + "_x", 89 characters, so its middle part must be cut
  // to kMaxName.
  longName += "_x";
  // The names "slicer_coat_1" and "Slicer_Coat_2" join one "coat" entry regardless of case.
  // "slicer_limit" makes no entry, and "slicerbox" is rejected as a malformed name.
  for (const std::string& n : {std::string("slicer_coat_1"), std::string("Slicer_Coat_2"), std::string("slicer_limit"),
                               std::string("slicerbox"), longName, std::string("slicer_shoe_1")})
    volumes.emplace_back(atest::HandObject(&engine, n, box.vertices, box.faces));

  ZMeshSlicer slicer(&engine);
  // The first five volumes are owned by coat and the last by plain. The shoe entry is named from
  // the volume's name, not from its owner.
  for (size_t i = 0; i < volumes.size(); ++i) slicer.AddSlicerVolume(volumes[i].get(), i < 5 ? coat.get() : plain.get());
  const auto& entries = slicer.Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, u"coat");
  EXPECT_EQ(entries[0].nodes.size(), 2u);
  EXPECT_EQ(entries[0].coverBits, kCoverTorso | kCoverLegs);
  EXPECT_EQ(entries[0].layer, 3);
  EXPECT_EQ(entries[0].owner, coat.get());
  // The long name, though owned by coat, forms its own entry, cut to the maximum length.
  EXPECT_EQ(entries[1].name.size(), ZSlicerEntry::kMaxName);
  EXPECT_EQ(entries[2].name, u"shoe");
  EXPECT_EQ(entries[2].coverBits, 0u);  // an owner without a record covers nothing
  EXPECT_EQ(entries[2].layer, 0);
  // A box subdivided once has 12 triangles, all of which go into the node.
  EXPECT_EQ(entries[0].nodes[0]->faces.size(), 12u);
  // Every node edge joins two faces of the closed box.
  for (const ZSliceEdge& e : entries[0].nodes[0]->edges) EXPECT_EQ(e.faces.size(), 2u);

  ASSERT_EQ(log.captions.size(), 1u);
  EXPECT_EQ(log.captions[0], u"Name Problem");
  // Only "slicerbox" produces a message; "slicer_limit" is dropped silently.
  EXPECT_EQ(log.texts[0], u"Wrong format for slicer name - slicerbox");
}

TEST(SlicerVolumes, LimitNeverCuts) {
  // A "slicer_limit" volume crosses the body exactly as the cutting volume in the earlier test
  // does.
  Avatar a({{"slicer_limit", kThroughSide}});
  const int32_t faces = a.body->faceCount;
  EXPECT_FALSE(a.Assemble());
  EXPECT_EQ(a.body->faceCount, faces);
}

TEST(SlicerLayers, UpperVolumeTrimsTheLowerPieceAndTheBody) {
  // A shirt around the body and a coat around both; the coat's volume goes
  // through the shirt's +x side and the body's.
  mtest::Fixture fx;
  mtest::MessageLog log;
  ZModel model(&fx.engine);
  // This volume starts at x = 0.57, so it crosses both the shirt's +x side at 1.2 and the body's
  // at 1.
  const Mesh coatVolume = atest::SubdividedBox({0.57f, -0.63f, -0.58f}, {2.0f, 0.61f, 0.66f}, 1);
  atest::LoadModel(fx, model,
                   {atest::MeshBlock("body", atest::SubdividedBox({-1, -1, -1}, {1, 1, 1}, 4)),
                    atest::MeshBlock("shirt", atest::SubdividedBox({-1.2f, -1.2f, -1.2f}, {1.2f, 1.2f, 1.2f}, 4)),
                    atest::MeshBlock("coat", atest::SubdividedBox({-1.5f, -1.5f, -1.5f}, {1.5f, 1.5f, 1.5f}, 1)),
                    atest::MeshBlock("slicer_shirt_1", atest::SubdividedBox({50, 50, 50}, {51, 51, 51}, 1)),
                    atest::MeshBlock("slicer_coat_1", coatVolume),
                    atest::MeshBlock("slicer_shirtback_1", atest::SubdividedBox({60, 60, 60}, {61, 61, 61}, 1))});
  ZObject* body = model.objects[0];
  ZObject* shirt = model.objects[1];
  ZObject* coat = model.objects[2];
  body->SetContext(atest::Context(&fx.engine, u"body", 0, 0));
  shirt->SetContext(atest::Context(&fx.engine, u"shirt", kCoverTorso, 1));
  // The coat is at layer 2, above the shirt at layer 1, and both cover the torso, so the coat's
  // volume trims the shirt and the body.
  coat->SetContext(atest::Context(&fx.engine, u"coat", kCoverTorso, 2));
  const int32_t shirtFaces = shirt->faceCount;
  {
    ZMeshSlicer slicer(&fx.engine);
    slicer.SetOwnerModel(&model);
    slicer.SetBody(body);
    slicer.AddSlicerVolume(model.objects[3], shirt);
    slicer.AddSlicerVolume(model.objects[4], coat);
    // A second slicer name of the shirt: its entry follows the rebuilt shirt.
    slicer.AddSlicerVolume(model.objects[5], shirt);
    EXPECT_TRUE(slicer.Slice());
    // After slicing, no entry is hidden and none still points at the replaced shirt.
    for (const ZSlicerEntry& e : slicer.Entries()) {
      EXPECT_EQ(e.hidden, 0);
      EXPECT_NE(e.owner, shirt);
    }
  }
  ZObject* newShirt = nullptr;
  ZObject* newBody = nullptr;
  for (ZObject* o : model.objects) {
    if (!o->GetContext()) continue;
    if (o->GetContext()->partName == u"shirt") newShirt = o;
    if (o->GetContext()->partName == u"body") newBody = o;
  }
  ASSERT_NE(newShirt, nullptr);
  ASSERT_NE(newBody, nullptr);
  EXPECT_NE(newShirt, shirt);
  EXPECT_NE(newBody, body);
  // The coat itself is not rebuilt: it stays in the model exactly once.
  EXPECT_EQ(std::count(model.objects.begin(), model.objects.end(), coat), 1);
  EXPECT_TRUE(atest::Consistent(*newShirt));
  // The shirt's +x side lost the coat volume's crossing, the rest is whole.
  float sideArea = 0.0f;
  int others = 0;
  for (size_t f = 0; f < static_cast<size_t>(newShirt->faceCount); ++f) {
    const ZVec3 c = Centroid(*newShirt, f);
    // The shirt's +x side lies at x = 1.2; all other faces only need counting.
    if (std::fabs(c.x - 1.2f) > 1e-3f) {
      ++others;
      continue;
    }
    const ZVec3& p0 = newShirt->currentPositions[static_cast<size_t>(newShirt->faces[f][0])];
    const ZVec3& p1 = newShirt->currentPositions[static_cast<size_t>(newShirt->faces[f][1])];
    const ZVec3& p2 = newShirt->currentPositions[static_cast<size_t>(newShirt->faces[f][2])];
    sideArea += CrossProduct(p1 - p0, p2 - p0).Length() / 2.0f;
  }
  EXPECT_EQ(others, shirtFaces * 5 / 6);
  // The 2.4 × 2.4 side loses the same 1.24 × 1.24 crossing as the body.
  EXPECT_NEAR(sideArea, 2.4f * 2.4f - 1.24f * 1.24f, 1e-3f);
}

TEST(SlicerCutWeights, CutVerticesBlendTheirEdgesWeights) {
  // Bone 0's weight rises with x across the body, bone 1 takes the rest; a
  // volume through the top side cuts edges in x, and the cut vertices carry
  // the weights of where they lie.
  mtest::Fixture fx;
  mtest::MessageLog log;
  ZModel model(&fx.engine);
  const Mesh box = atest::SubdividedBox({-1, -1, -1}, {1, 1, 1}, 4);
  ZValueList skin;
  skin.Str(u"SKIN_DATA");
  for (const ZVec3& p : box.vertices) {
    // The weight runs linearly from 0 at x = −1 to 1 at x = 1.
    const float w = (p.x + 1.0f) / 2.0f;
    // Each entry lists two influences: bone 0 with weight w and bone 1 with weight 1 − w.
    skin.Int(2).Int(0).Float(w).Int(1).Float(1.0f - w);
  }
  skin.Str(u"END_SKIN_DATA");
  ZValueList bone0, bone1;
  // The two bone objects come first, so the body is objects[2], the cap objects[3] and its volume
  // objects[4].
  for (auto [list, name] : {std::pair{&bone0, u"b0"}, std::pair{&bone1, u"b1"}})
    list->Str(u"BEGIN_OBJECT").Str(u"NAME").Str(name).Str(u"VERTEX_DATA").Str(u"BONE").Str(u"END_VERTEX_DATA").Str(
        u"END_OBJECT");
  atest::LoadModel(fx, model,
                   {bone0, bone1, atest::MeshBlock("body", box, true, skin),
                    atest::MeshBlock("cap", atest::SubdividedBox({-0.7f, -0.7f, 0.3f}, {0.7f, 0.7f, 2.1f}, 1)),
                    atest::MeshBlock("slicer_cap_1",
                                     atest::SubdividedBox({-0.63f, -0.58f, 0.37f}, {0.61f, 0.66f, 2.0f}, 1))});
  ZObject* body = model.objects[2];
  body->SetContext(atest::Context(&fx.engine, u"body", 0, 0));
  model.objects[3]->SetContext(atest::Context(&fx.engine, u"cap", kCoverTorso, 1));
  {
    ZMeshSlicer slicer(&fx.engine);
    slicer.SetOwnerModel(&model);
    slicer.SetBody(body);
    slicer.AddSlicerVolume(model.objects[4], model.objects[3]);
    EXPECT_TRUE(slicer.Slice());
  }
  // The rebuilt body is appended at the end of the model's objects.
  const ZObject* rebuilt = model.objects.back();
  ASSERT_NE(rebuilt, body);
  ASSERT_EQ(rebuilt->skinWeights.size(), static_cast<size_t>(rebuilt->vertexCount));
  int cutVertices = 0;
  for (int v = 0; v < rebuilt->vertexCount; ++v) {
    const ZVec3& p = rebuilt->restPositions[v];
    float w0 = 0.0f;
    for (const ZSkinWeight& w : rebuilt->skinWeights[v])
      if (w.bone == 0) w0 = w.weight;
    // Because the weight is linear in x, blending along a cut edge must still give (x + 1) / 2.
    // For example, a cut vertex at x = 0.61 carries 0.805.
    EXPECT_NEAR(w0, (p.x + 1.0f) / 2.0f, 2e-3f) << v;
    // Cut vertices are those lying on the volume's x planes at 0.61 and −0.63.
    if (std::fabs(p.x - 0.61f) < 1e-3f || std::fabs(p.x + 0.63f) < 1e-3f) ++cutVertices;
  }
  EXPECT_GT(cutVertices, 0);
}

TEST(SlicedMeshWriterFrame, SkinnedBodyOfAnOlderFileIsWrittenWhereItLies) {
  // Skinned objects of files before 3.0 do not apply their matrix: their
  // positions are written as they are, not moved by its inverse.
  mtest::Fixture fx;
  ZModel model(&fx.engine);
  const Mesh box = atest::SubdividedBox({-1, -1, -1}, {1, 1, 1}, 1);
  ZValueList skin;
  skin.Str(u"SKIN_DATA");
  for (size_t v = 0; v < box.vertices.size(); ++v) skin.Int(1).Int(0).Float(1.0f);
  skin.Str(u"END_SKIN_DATA");
  // The rest matrix is not the identity, so applying its inverse would move every written
  // position.
  const float rest[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 5};
  ZValueList extra;
  extra.Str(u"REST_MATRIX").Matrix4x3(rest);
  ZValueList bone;
  bone.Str(u"BEGIN_OBJECT").Str(u"NAME").Str(u"b0").Str(u"VERTEX_DATA").Str(u"BONE").Str(u"END_VERTEX_DATA");
  bone.Str(u"END_OBJECT");
  // A file of version 2.5, older than 3.0, holding a bone and a skinned body.
  ASSERT_EQ(fx.Load(model, mtest::Model("2.5", "", {bone, mtest::Block("body", box.vertices, box.faces, extra, skin)}),
                    false),
            0);
  ZObject* body = model.objects[1];
  // As loaded, the body's positions are the file's own positions.
  ASSERT_EQ(body->currentPositions[0], box.vertices[0]);
  ZMeshSlicer slicer(&fx.engine);
  slicer.SetBody(body);
  // With no owner model and no volumes, the body is written whole.
  slicer.WriteSlicedMesh();
  // The output is read back in text value mode.
  gBinaryValueMode = 0;
  ZValueCursor cursor(slicer.Output().data(), slicer.Output().data() + slicer.Output().size());
  ZObject* back = model.ReadObject(cursor, true);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->vertexCount, body->vertexCount);
  // Every vertex must come back exactly where the loaded body had it.
  for (int v = 0; v < back->vertexCount; ++v) EXPECT_EQ(back->currentPositions[v], body->currentPositions[v]) << v;
}

TEST(SlicerStandard, SlicerNamedObjectsLoadAsOrdinaryObjects) {
  // The standard build has no avatar assembly.
  mtest::Fixture fx;
  ZModel model(&fx.engine);
  atest::LoadModel(fx, model,
                   {atest::MeshBlock("body", atest::SubdividedBox({-1, -1, -1}, {1, 1, 1}, 1)),
                    atest::MeshBlock("slicer_coat_1", kThroughSide)});
  ASSERT_EQ(model.objects.size(), 2u);
  EXPECT_EQ(model.objects[1]->name, u"slicer_coat_1");
  // The model records no slicer volumes, and below no object gets volumes, a context or a skin
  // image.
  EXPECT_EQ(model.hasSlicerVolumes, 0);
  for (const ZObject* o : model.objects) {
    EXPECT_TRUE(o->slicerVolumes.empty());
    EXPECT_EQ(o->GetContext(), nullptr);
    EXPECT_EQ(o->avatar.skinImage, nullptr);
  }
}

}  // namespace
