/*
 * Tests the slicer's avatar passes one at a time on small clothing pieces built by hand. Wardrobe
 * makes each piece a hand-built object with a clothing context (cover bits and layer), adds a
 * slicer volume for it, and registers both with one ZMeshSlicer. ZMeshSlicerProbe calls the passes
 * directly, and most tests run Prepare, which computes the entry boxes and sorts the entries by
 * layer, before the single pass under test. After that pass, the tests check the moved positions,
 * the contact records, the hidden flags or the entry order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "avatar/mesh_slicer.h"
#include "avatar_meshes.h"

// Runs the main slicer's passes one at a time.
struct ZMeshSlicerProbe {
  // Boxes are computed before the sort. Every test except EntryOrder calls this before its pass.
  static void Prepare(ZMeshSlicer& s) {
    s.ComputeEntryBoxes();
    s.SortEntriesByLayer();
  }
  static void Hide(ZMeshSlicer& s) { s.HideEnclosedEntries(); }
  static void PushLegs(ZMeshSlicer& s) { s.PushLegLayers(); }
  static void Contacts(ZMeshSlicer& s) { s.DetectLayerContacts(); }
  static void OrderByCover(ZMeshSlicer& s) { s.OrderEntriesByCover(); }
  // Sets the hidden flag directly, without running HideEnclosedEntries, so the contacts pass can
  // be tested with one entry already hidden.
  static void SetHidden(ZMeshSlicer& s, size_t entry) { s.entries_[entry].hidden = 1; }
};

namespace {

using atest::Mesh;

// The right leg axis at height z.
ZVec3 RightAxis(float z) {
  // Interpolates linearly from W toward U by height, so the returned z always equals the input z.
  // Example: z = -30 gives t = 21.644 / 36.727 ≈ 0.589, which puts the axis at about (7.51, 1.57,
  // -30).
  const ZVec3 U(3.308f, 0.85f, -14.917f), W(13.537f, 2.6f, -51.644f);
  const float t = (z - W.z) / (U.z - W.z);
  return W + (U - W) * t;
}

// A fan of n triangles in the plane y = const around (x, z), radius r,
// its normal (as the passes compute it) pointing to +y.
Mesh Fan(ZVec3 centre, float r, int n) {
  Mesh m;
  m.vertices.push_back(centre);
  for (int i = 0; i < n; ++i) {
    // Angles run in steps of 2π/n, so the rim vertices lie on a circle in the x-z plane at the
    // centre's y.
    const float a = 2.0f * 3.14159265f * i / n;
    m.vertices.emplace_back(centre.x + r * std::cos(a), centre.y, centre.z + r * std::sin(a));
  }
  // Each triangle joins the centre (vertex 0) to two neighbouring rim vertices, and the last
  // triangle wraps back to rim vertex 1.
  for (int i = 0; i < n; ++i) m.faces.push_back({0, 1 + i, 1 + (i + 1) % n});
  return m;
}

// A rectangle in the plane y, over x0..x1 and z0..z1, normal +y.
Mesh Rect(float y, float x0, float x1, float z0, float z1) {
  Mesh m;
  m.vertices = {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}};
  m.faces = {{0, 1, 2}, {0, 2, 3}};
  return m;
}

// One vertex at p; the others far off in x, where nothing lies.
Mesh Spike(ZVec3 p) {
  Mesh m;
  // Only vertex 0 sits near the leg axis. The two other vertices are 50 units further along x.
  m.vertices = {p, {p.x + 50, p.y, p.z}, {p.x + 50, p.y, p.z + 1}};
  m.faces = {{0, 1, 2}};
  return m;
}

// Clothing pieces by hand, each with one slicer volume far from the others.
struct Wardrobe {
  ZEngine engine{ZVariantFlags{1}};
  mtest::MessageLog log;
  // Owns every piece and every volume. Each piece is stored before its own volume.
  std::vector<std::unique_ptr<ZObject>> objects;
  ZMeshSlicer slicer{&engine};

  ZObject* Piece(const std::string& name, const Mesh& mesh, uint32_t covers, int32_t layer,
                 const Mesh* volume = nullptr) {
    objects.emplace_back(atest::HandObject(&engine, name, mesh.vertices, mesh.faces));
    ZObject* piece = objects.back().get();
    piece->SetContext(atest::Context(&engine, mtest::U(name).c_str(), covers, layer));
    // The default volume is a unit box at 500, far from every test mesh (which lie within tens of
    // units of the origin), so it encloses nothing.
    const Mesh far = atest::SubdividedBox({500, 500, 500}, {501, 501, 501}, 1);
    const Mesh& v = volume ? *volume : far;
    objects.emplace_back(atest::HandObject(&engine, "slicer_" + name + "_1", v.vertices, v.faces));
    // Registers the volume, named "slicer_<piece>_1", as belonging to the piece.
    slicer.AddSlicerVolume(objects.back().get(), piece);
    return piece;
  }
  // Looks an entry up by its owner, because Prepare can reorder the entries. Returns SIZE_MAX when
  // no entry belongs to that owner.
  size_t Find(const ZObject* owner) const {
    for (size_t i = 0; i < slicer.Entries().size(); ++i)
      if (slicer.Entries()[i].owner == owner) return i;
    return SIZE_MAX;
  }
};

struct CornerCase {
  const char* name;
  int fanFaces;
  bool moved;
};

class LegPush : public ::testing::TestWithParam<CornerCase> {};

// The trousers are a fan in the plane A.y + 1.5 with radius 3 around the axis point, on layer 1.
// The chaps' spike vertex lies 0.5 inside that plane, at A.y + 1.0, on layer 2. With a 12-face fan
// the vertex is pushed out; with a 13-face fan it stays where it was.
TEST_P(LegPush, OuterVertexEndsBeforeTheInnerFace) {
  const CornerCase& c = GetParam();
  const float z = -30.0f;
  const ZVec3 A = RightAxis(z);
  Wardrobe w;
  w.Piece("trousers", Fan({A.x, A.y + 1.5f, z}, 3.0f, c.fanFaces), kCoverLegs, 1);
  ZObject* outer = w.Piece("chaps", Spike({A.x + 0.3f, A.y + 1.0f, z - 0.2f}), kCoverLegs, 2);
  ZMeshSlicerProbe::Prepare(w.slicer);
  ZMeshSlicerProbe::PushLegs(w.slicer);
  const ZVec3 p = outer->currentPositions[0];
  if (c.moved) {
    // 0.35 before the face, on the push target's side (along a segment
    // that leans a little in x).
    EXPECT_NEAR(p.y, A.y + 1.5f + 0.35f, 2e-3f);
    EXPECT_GT(p.y, A.y + 1.5f + 0.34f);
  } else {
    // Not moved: the vertex is exactly where it was built.
    EXPECT_FLOAT_EQ(p.y, A.y + 1.0f);
  }
}

const CornerCase kCorners[] = {
    {"CornerOfTwelveFaces", 12, true},
    {"CornerOfThirteenFacesNeverStops", 13, false},
};

// Each instance takes its name from the case's name field.
INSTANTIATE_TEST_SUITE_P(Cases, LegPush, ::testing::ValuesIn(kCorners),
                         [](const auto& info) { return std::string(info.param.name); });

// The tights' spike vertex lies at A.y + 3.0, one unit outside the skirt's plane at A.y + 2.0. It
// is pulled in to 0.4 inside that plane, which gives A.y + 1.6.
TEST(LegPull, InnerVertexEndsPastTheOuterFace) {
  const float z = -30.0f;
  const ZVec3 A = RightAxis(z);
  Wardrobe w;
  ZObject* inner = w.Piece("tights", Spike({A.x + 0.3f, A.y + 3.0f, z - 0.2f}), kCoverLegs, 1);
  ZObject* outer = w.Piece("skirt", Rect(A.y + 2.0f, A.x - 2, A.x + 2, z - 2, z + 2), kCoverLegs, 2);
  ZMeshSlicerProbe::Prepare(w.slicer);
  ZMeshSlicerProbe::PushLegs(w.slicer);
  EXPECT_NEAR(inner->currentPositions[0].y, A.y + 2.0f - 0.4f, 2e-3f);
  // The outer piece lies wholly outside the inner one: nothing pushes it.
  for (const ZVec3& p : outer->currentPositions) EXPECT_FLOAT_EQ(p.y, A.y + 2.0f);
}

struct ContactCase {
  const char* name;
  bool hideFirst;
};

class TorsoContacts : public ::testing::TestWithParam<ContactCase> {};

TEST_P(TorsoContacts, PairsInLayerOrder) {
  const float z = -30.0f;
  const ZVec3 A = RightAxis(z);
  Wardrobe w;
  // Given out of layer order; the pass sorts them.
  ZObject* third = w.Piece("coat", Rect(A.y + 2.0f, A.x - 2, A.x + 2, z - 2, z + 2), kCoverTorso, 3);
  ZObject* first = w.Piece("vest", Spike({A.x + 0.3f, A.y + 1.0f, z - 0.2f}), kCoverTorso, 1);
  ZObject* second = w.Piece("shirt", Rect(A.y + 1.6f, A.x - 2, A.x + 2, z - 2, z + 2), kCoverTorso, 2);
  ZMeshSlicerProbe::Prepare(w.slicer);
  // Find runs after Prepare, because the sort by layer can move the vest's entry.
  if (GetParam().hideFirst) ZMeshSlicerProbe::SetHidden(w.slicer, w.Find(first));
  ZMeshSlicerProbe::Contacts(w.slicer);

  const auto& records = first->avatar.layerContacts;
  if (GetParam().hideFirst) {
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(first->avatar.vertexFaces.empty());
    // Only (2, 3): the shirt's outward casts meet the coat.
    for (const ZLayerContact& r : second->avatar.layerContacts) EXPECT_EQ(r.touches[0].object, third);
  } else {
    // (1, 2) then (1, 3): the vest's centre vertex cast outward meets the
    // shirt, then the coat.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].touches[0].object, second);
    EXPECT_EQ(records[1].touches[0].object, third);
    for (const ZLayerContact& r : records) {
      EXPECT_EQ(r.vertex, 0);
      EXPECT_EQ(r.position, first->currentPositions[0]);
      ASSERT_EQ(r.touches.size(), 1u);
      EXPECT_EQ(r.touches[0].faces.size(), 1u);
      // In these cases every record has exactly one touch, on one face, with weight -1.
      EXPECT_FLOAT_EQ(r.touches[0].weight, -1.0f);
    }
    // The spike has three vertices, and its single triangle makes vertices 1 and 2 the only
    // neighbours of vertex 0.
    EXPECT_EQ(first->avatar.vertexFaces.size(), 3u);
    EXPECT_EQ(first->avatar.vertexNeighbours[0], (std::vector<int32_t>{1, 2}));
  }
  // The shirt's corners are cast inward past nothing of the vest.
  for (const ZLayerContact& r : second->avatar.layerContacts) EXPECT_NE(r.touches[0].object, first);
  // The pass moves no vertex.
  EXPECT_EQ(first->currentPositions[0], ZVec3(A.x + 0.3f, A.y + 1.0f, z - 0.2f));
}

const ContactCase kContacts[] = {{"AllThree", false}, {"InnermostHidden", true}};

INSTANTIATE_TEST_SUITE_P(Cases, TorsoContacts, ::testing::ValuesIn(kContacts),
                         [](const auto& info) { return std::string(info.param.name); });

// Four torso layers. The cape on layer 4 is left out, so the vest still gets exactly the shirt and
// coat records of the three-piece case.
TEST(TorsoContacts, OnlyTheInnermostThreePiecesTakePart) {
  const float z = -30.0f;
  const ZVec3 A = RightAxis(z);
  Wardrobe w;
  ZObject* cape = w.Piece("cape", Rect(A.y + 2.1f, A.x - 2, A.x + 2, z - 2, z + 2), kCoverTorso, 4);
  ZObject* vest = w.Piece("vest", Spike({A.x + 0.3f, A.y + 1.0f, z - 0.2f}), kCoverTorso, 1);
  w.Piece("coat", Rect(A.y + 2.0f, A.x - 2, A.x + 2, z - 2, z + 2), kCoverTorso, 3);
  w.Piece("shirt", Rect(A.y + 1.6f, A.x - 2, A.x + 2, z - 2, z + 2), kCoverTorso, 2);
  ZMeshSlicerProbe::Prepare(w.slicer);
  ZMeshSlicerProbe::Contacts(w.slicer);
  ASSERT_EQ(vest->avatar.layerContacts.size(), 2u);
  for (const ZLayerContact& r : vest->avatar.layerContacts) EXPECT_NE(r.touches[0].object, cape);
  EXPECT_TRUE(cape->avatar.layerContacts.empty());
  EXPECT_TRUE(cape->avatar.vertexFaces.empty());
}

TEST(TorsoContacts, OnlyVerticesAtOrBelowTheLowerLimitAreCast) {
  // The coat spans z -20..-8, so it covers both heights. The vertex at -12.0 is cast and the one
  // at -11.9 is not, which places the limit at -12, inclusive.
  for (const auto& [z, expected] : {std::pair{-11.9f, 0u}, std::pair{-12.0f, 1u}}) {
    const ZVec3 A = RightAxis(z);
    Wardrobe w;
    ZObject* inner = w.Piece("vest", Spike({A.x + 0.3f, A.y + 1.0f, z}), kCoverTorso, 1);
    w.Piece("coat", Rect(A.y + 2.0f, A.x - 2, A.x + 2, -20, -8), kCoverTorso, 2);
    ZMeshSlicerProbe::Prepare(w.slicer);
    ZMeshSlicerProbe::Contacts(w.slicer);
    EXPECT_EQ(inner->avatar.layerContacts.size(), expected) << z;
  }
}

TEST(TorsoContacts, OuterFacesAboveTheWaistYieldNothing) {
  // At -12.5 the vertex passes the -12 limit, yet with the coat spanning only -15..-8 no record
  // results.
  const float z = -12.5f;
  const ZVec3 A = RightAxis(z);
  Wardrobe w;
  ZObject* inner = w.Piece("vest", Spike({A.x + 0.3f, A.y + 1.0f, z}), kCoverTorso, 1);
  w.Piece("coat", Rect(A.y + 2.0f, A.x - 2, A.x + 2, -15.0f, -8), kCoverTorso, 2);
  ZMeshSlicerProbe::Prepare(w.slicer);
  ZMeshSlicerProbe::Contacts(w.slicer);
  EXPECT_TRUE(inner->avatar.layerContacts.empty());
}

struct HideCase {
  const char* name;
  bool bootsVolumeCrossesSocks;
  bool socksHidden;
};

class HideEnclosed : public ::testing::TestWithParam<HideCase> {};

TEST_P(HideEnclosed, SocksInsideBoots) {
  const HideCase& c = GetParam();
  Wardrobe w;
  const Mesh socks = atest::SubdividedBox({-1, -1, -50}, {1, 1, -40}, 2);
  const Mesh boots = atest::SubdividedBox({-2, -2, -52}, {2, 2, -38}, 1);
  // A volume around the boots' feet: through the socks' sides, or inside
  // the boots below the socks.
  const Mesh crossing = atest::SubdividedBox({-1.53f, -1.47f, -51.4f}, {1.51f, 1.49f, -44.6f}, 1);
  // This box lies wholly below the socks' bottom at -50, but still inside the boots, which reach
  // down to -52.
  const Mesh below = atest::SubdividedBox({-1.5f, -1.5f, -51.7f}, {1.5f, 1.5f, -51.2f}, 1);
  ZObject* sockPiece = w.Piece("socks", socks, kCoverFeet, 1);
  w.Piece("boots", boots, kCoverFeet, 2, c.bootsVolumeCrossesSocks ? &crossing : &below);
  ZMeshSlicerProbe::Prepare(w.slicer);
  ZMeshSlicerProbe::Hide(w.slicer);
  EXPECT_EQ(w.slicer.Entries()[w.Find(sockPiece)].hidden, c.socksHidden ? 1 : 0);
  // The socks' box top comes from their highest vertices at -40, whether or not they are hidden.
  EXPECT_EQ(w.slicer.Entries()[w.Find(sockPiece)].box.maxZ, -40.0f);
}

const HideCase kHide[] = {
    {"NoVolumeCrossesThem", false, true},
    {"AVolumeCrossesThem", true, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, HideEnclosed, ::testing::ValuesIn(kHide),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EntryOrder, ByCoverThenOutermostLayerFirst) {
  Wardrobe w;
  const Mesh m = atest::SubdividedBox({0, 0, 0}, {1, 1, 1}, 1);
  // Pairs of cover bits and layer. Cover 4 appears twice, with layers 2 and 5. The other covers 0,
  // 1, 2, 3, 5, 6 and 7 appear once each, which makes the eight distinct groups.
  const std::pair<uint32_t, int32_t> pieces[] = {{4, 2}, {2, 1}, {1, 1}, {6, 1}, {3, 1}, {4, 5}, {7, 1}, {0, 1}, {5, 1}};
  for (size_t i = 0; i < std::size(pieces); ++i)
    w.Piece("p" + std::to_string(i), m, pieces[i].first, pieces[i].second);
  ZMeshSlicerProbe::OrderByCover(w.slicer);
  std::vector<uint32_t> covers;
  std::vector<int32_t> torsoLayers;
  for (const ZSlicerEntry& e : w.slicer.Entries()) {
    covers.push_back(e.coverBits);
    if (e.coverBits == 4) torsoLayers.push_back(e.layer);
  }
  ASSERT_EQ(covers.size(), 9u);
  // Only the first seven entries are checked. The pieces with covers 0 and 5 take the last two
  // places, in an order not tested.
  EXPECT_EQ(std::vector<uint32_t>(covers.begin(), covers.begin() + 7), (std::vector<uint32_t>{1, 3, 7, 2, 6, 4, 4}));
  // Within the torso group, the outermost layer comes first: 5, then 2.
  EXPECT_EQ(torsoLayers, (std::vector<int32_t>{5, 2}));
  EXPECT_EQ(w.slicer.CoverGroups().size(), 8u);
}

}  // namespace
