// The interleaved vertex buffers byte by byte, their colours, and the draw
// order of the material groups.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "media/video_texture.h"
#include "model_files.h"

using namespace mtest;

namespace {

// Four faces of a 2 x 1 strip in the z = 0 plane; the texture points are the
// positions' x and y.
const std::vector<ZVec3> kStrip = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};
// The texture faces below reuse these indices, so each corner's (u, v) is its position's (x, y).
const std::vector<std::array<int, 3>> kStripFaces = {{0, 1, 2}, {0, 2, 3}, {1, 4, 5}, {1, 5, 2}};

// Writes the extra sections in a fixed order: six texture points, one texture triple per face,
// then one material id per face. So materialIds needs four entries. Any extra values in more go at
// the end.
ZValueList StripExtra(const std::vector<int>& materialIds, const ZValueList& more = {}) {
  ZValueList v;
  v.Str(u"TEXTURE_VERTICES").Int(6);
  for (const ZVec3& p : kStrip) v.Vec2(p.x, p.y);
  v.Str(u"TEXTURE_FACES");
  for (const auto& f : kStripFaces) v.Int3(f[0], f[1], f[2]);
  v.Str(u"MATERIAL_IDS");
  for (int id : materialIds) v.Int(id);
  v.Append(more);
  return v;
}

// Wraps each material's own value list between MATERIALS and END_MATERIALS.
ZValueList Materials(const std::vector<ZValueList>& list) {
  ZValueList v;
  v.Str(u"MATERIALS");
  for (const auto& m : list) v.Append(m);
  v.Str(u"END_MATERIALS");
  return v;
}

ZValueList StripModel(const std::string& version, const std::string& kind, const std::vector<int>& ids,
                      const std::vector<ZValueList>& materials, const ZValueList& more = {}) {
  // A single block named strip, holding the four faces, their extra sections and the materials.
  return Model(version, kind, {Block("strip", kStrip, kStripFaces, StripExtra(ids, more), Materials(materials))});
}

ZValueList StripModel(const std::string& kind, const std::vector<int>& ids, const std::vector<ZValueList>& materials,
                      const ZValueList& more = {}) {
  // The same as above, with version 4.2, the version most tests load.
  return StripModel("4.2", kind, ids, materials, more);
}

// Hands out one texture id per file name, as the texture manager reuses
// textures; every texture loads.
class NamedTextures : public ZTextureManager {
 public:
  using ZTextureManager::ZTextureManager;
  int LoadTexture(ZString& path, int& id, uint8_t& hasAlpha, uint8_t& transparency, bool, int, bool) override {
    // The lower-cased path is both written back and used as the key, so names that differ only in
    // case share one id.
    path = plat::ToLower(path);
    // emplace keeps the existing entry for a repeated name, so a reused file keeps its first id.
    // New ids count up from 1.
    auto [at, added] = ids.emplace(path, static_cast<int>(ids.size()) + 1);
    id = at->second;
    hasAlpha = 0;
    transparency = 0;
    return 0;
  }
  std::map<ZString, int> ids;
};

// Declaration order matters: fx is built before model, which takes a pointer to fx.engine.
struct Loaded {
  Fixture fx;
  MessageLog log;
  ZModel model{&fx.engine};

  explicit Loaded(const ZValueList& file, bool shaders = false) {
    // Replaces the fixture's texture manager before loading, so every texture goes through
    // NamedTextures. shadersAvailable decides whether normal maps load, as the last row of
    // LayoutOfBothBuffers shows.
    delete fx.engine.textureManager;
    fx.engine.textureManager = new NamedTextures(&fx.engine);
    fx.engine.shadersAvailable = shaders ? 1 : 0;
    EXPECT_EQ(fx.Load(model, file, false), 0);
    // A good load returns 0 and logs no message.
    EXPECT_TRUE(log.texts.empty());
  }
  // at(0) throws on a model with no objects instead of reading past the end.
  ZObject& Object() { return *model.objects.at(0); }
};

float FloatAt(const uint8_t* p, size_t offset) {
  float v;
  // memcpy reads a float from any byte offset without alignment or aliasing trouble.
  std::memcpy(&v, p + offset, sizeof v);
  return v;
}

// One vertex's bytes against what its face corner holds.
void ExpectVertex(const ZObject& o, const uint8_t* v, bool tangentLayout, int f, int k, ZColor3 colour, int alpha) {
  SCOPED_TRACE(testing::Message() << "face " << f << " corner " << k);
  // Each buffer vertex takes its position through faces and its normal through smoothTriples. Its
  // texture point comes through textureFaces, or from entry 0 when there are no texture faces.
  const ZVec3& p = o.currentPositions[o.faces[f][k]];
  const ZVec3& n = o.currentSmooth[o.smoothTriples[f][k]].normal;
  const ZTexCoord& t = o.cornerTexCoords[o.textureFaces.empty() ? 0 : o.textureFaces[f][k]];
  EXPECT_EQ(FloatAt(v, 0), p.x);
  EXPECT_EQ(FloatAt(v, 4), p.y);
  EXPECT_EQ(FloatAt(v, 8), p.z);
  EXPECT_EQ(FloatAt(v, 12), n.x);
  EXPECT_EQ(FloatAt(v, 16), n.y);
  EXPECT_EQ(FloatAt(v, 20), n.z);
  EXPECT_EQ(FloatAt(v, 24), t.u);
  EXPECT_EQ(FloatAt(v, 28), t.v);
  // Plain layout, 36 bytes: position at 0, normal at 12, texture point at 24, RGBA bytes at 32.
  // The tangent layout, 48 bytes, puts a tangent at 32 and moves the colour to 44.
  const size_t colourAt = tangentLayout ? 44 : 32;
  if (tangentLayout) {
    // The strip's texture u runs along x.
    EXPECT_NEAR(FloatAt(v, 32), 1.0f, 1e-6f);
    EXPECT_NEAR(FloatAt(v, 36), 0.0f, 1e-6f);
    EXPECT_NEAR(FloatAt(v, 40), 0.0f, 1e-6f);
  }
  EXPECT_EQ(v[colourAt + 0], colour.r);
  EXPECT_EQ(v[colourAt + 1], colour.g);
  EXPECT_EQ(v[colourAt + 2], colour.b);
  EXPECT_EQ(v[colourAt + 3], alpha);
}

}  // namespace

TEST(VertexBuffers, LayoutOfBothBuffers) {
  const ZValueList red = Material(1, 255, 0, 0);
  const ZValueList green = Material(2, 0, 255, 0);
  const ZValueList mapped = Material(1, 10, 20, 30, 1.0f, "a.tga", "a_normal.tga");
  const ZValueList texturedPlain = Material(2, 40, 50, 60, 1.0f, "b.tga");
  struct Case {
    const char* name;
    std::vector<int> ids;
    std::vector<ZValueList> materials;
    bool shaders;
    size_t plainVertices, tangentVertices;
    std::vector<int> offsets;  // per group, in its own buffer
    std::vector<ZColor3> colours;
  };
  const ZColor3 white(255, 255, 255);
  // Offsets are in bytes: 216 is 6 vertices of 36, and 144 is 3 vertices of 48. Groups follow runs
  // of equal consecutive ids, so ids 1, 2, 2, 1 make three groups. Textured materials give white
  // vertices whatever their colour.
  const Case cases[] = {
      {"two untextured groups", {1, 1, 2, 2}, {red, green}, false, 12, 0, {0, 216}, {{255, 0, 0}, {0, 255, 0}}},
      {"normal-mapped, plain, normal-mapped", {1, 2, 2, 1}, {mapped, texturedPlain}, true, 6, 6, {0, 0, 144},
       {white, white, white}},
      {"all normal mapped: the plain buffer stays empty", {1, 1, 1, 1}, {mapped}, true, 0, 12, {0}, {white}},
      {"without shaders no normal map loads", {1, 1, 1, 1}, {mapped}, false, 12, 0, {0}, {white}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded m(StripModel("ACTOR", c.ids, c.materials), c.shaders);
    const ZObject& o = m.Object();
    ASSERT_EQ(o.plainVertices.size(), c.plainVertices);
    ASSERT_EQ(o.tangentVertices.size(), c.tangentVertices);
    ASSERT_EQ(o.groups.size(), c.offsets.size());
    // Byte views, because group offsets are in bytes and the stride differs by buffer.
    const auto* plain = reinterpret_cast<const uint8_t*>(o.plainVertices.data());
    const auto* tangent = reinterpret_cast<const uint8_t*>(o.tangentVertices.data());
    for (size_t gi = 0; gi < o.groups.size(); ++gi) {
      const ZMaterialGroup& g = o.groups[gi];
      EXPECT_EQ(g.bufferOffset, c.offsets[gi]) << "group " << gi;
      const size_t stride = g.normalMapped ? 48 : 36;
      const uint8_t* base = (g.normalMapped ? tangent : plain) + g.bufferOffset;
      // A group's vertices run face by face, three corners each, starting at its bufferOffset;
      // alpha is always 255 here.
      for (int f = g.firstFace; f < g.firstFace + g.faceCount; ++f)
        for (int k = 0; k < 3; ++k)
          ExpectVertex(o, base + ((f - g.firstFace) * 3 + k) * stride, g.normalMapped, f, k, c.colours[gi], 255);
    }
  }
}

TEST(VertexBuffers, CornerColoursAndAlphasTakeEntriesZeroTwoOne) {
  ZValueList colours;
  // Three colour entries, and every face names them as 0, 1, 2.
  colours.Str(u"COLOR_VERTICES").Int(3).Colour(10, 11, 12).Colour(20, 21, 22).Colour(30, 31, 32);
  for (int f = 0; f < 4; ++f) colours.Int3(0, 1, 2);
  ZValueList alphas;
  alphas.Str(u"COLOR_ALPHAS").Int(3).Int(100).Int(150).Int(200);
  for (int f = 0; f < 4; ++f) alphas.Int3(0, 1, 2);

  struct Case {
    const char* name;
    ZValueList extra;
    ZColor3 corner[3];
    int alpha[3];
  };
  const ZColor3 red(255, 0, 0);
  // Corner 1 takes entry 2 and corner 2 takes entry 1, for colours and alphas alike. A missing
  // alpha list gives 255. A missing colour list gives white, or the material colour when the
  // alphas are missing too.
  const Case cases[] = {
      {"colours and alphas", ZValueList(colours).Append(alphas), {{10, 11, 12}, {30, 31, 32}, {20, 21, 22}}, {100, 200, 150}},
      {"colours without alphas", colours, {{10, 11, 12}, {30, 31, 32}, {20, 21, 22}}, {255, 255, 255}},
      {"alphas without colours: white", alphas, {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}}, {100, 200, 150}},
      {"neither: the material colour", ZValueList(), {red, red, red}, {255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded m(StripModel("ACTOR", {1, 1, 1, 1}, {Material(1, 255, 0, 0)}, c.extra));
    const ZObject& o = m.Object();
    // 4 faces of 3 corners, all in the plain buffer since nothing is normal mapped.
    ASSERT_EQ(o.plainVertices.size(), 12u);
    for (int f = 0; f < 4; ++f) {
      for (int k = 0; k < 3; ++k) {
        const ZVertex& v = o.plainVertices[f * 3 + k];
        EXPECT_EQ(ZColor3(v.colour[0], v.colour[1], v.colour[2]), c.corner[k]) << f << "," << k;
        EXPECT_EQ(v.colour[3], c.alpha[k]) << f << "," << k;
      }
    }
  }
  // The face records keep the entries in order.
  Loaded m(StripModel("ACTOR", {1, 1, 1, 1}, {Material(1, 255, 0, 0)}, ZValueList(colours).Append(alphas)));
  // The face record's slot 1 holds entry 1, whereas vertex corner 1 took entry 2.
  const ZFaceRecord& r = m.Object().FaceRecordAt(0);
  EXPECT_EQ(r.colours[1], ZColor3(20, 21, 22));
  EXPECT_EQ(r.alphas[1], 150);
}

TEST(VertexBuffers, TintAndDimming) {
  ZValueList tinted;
  // TINT 1 marks this material; the untinted one below differs only in that flag and its id.
  tinted.Str(u"BEGIN_MATERIAL").Str(u"DIFFUSE").Colour(200, 100, 50).Str(u"TINT").Int(1);
  tinted.Str(u"DIFFUSE_MAP_NAME").Str(u"t.tga").Str(u"MATID").Int(1).Str(u"END_MATERIAL");
  ZValueList untinted;
  untinted.Str(u"BEGIN_MATERIAL").Str(u"DIFFUSE").Colour(200, 100, 50);
  untinted.Str(u"DIFFUSE_MAP_NAME").Str(u"t.tga").Str(u"MATID").Int(2).Str(u"END_MATERIAL");
  const ZValueList untextured = Material(3, 200, 100, 50);
  Loaded m(StripModel("ACTOR", {1, 2, 3, 3}, {tinted, untinted, untextured}));
  ZObject& o = m.Object();
  auto colour = [&o](int face) {
    const ZVertex& v = o.plainVertices[face * 3];
    return ZColor3(v.colour[0], v.colour[1], v.colour[2]);
  };
  // Before any tint: the tinted textured material shows its diffuse colour, the untinted textured
  // one shows white, and the untextured one shows its diffuse colour.
  EXPECT_EQ(colour(0), ZColor3(200, 100, 50));
  EXPECT_EQ(colour(1), ZColor3(255, 255, 255));
  EXPECT_EQ(colour(2), ZColor3(200, 100, 50));

  struct Step {
    const char* name;
    uint8_t tint[3];
    uint8_t dimmed;
    ZColor3 tintedMaterial, textured, plain;
  };
  // Tint scales each channel by tint / 255, truncated: 200 * 128 / 255 is about 100.4 and gives
  // 100, and 50 * 64 / 255 is about 12.5 and gives 12. The dimmed rows bring channels to about
  // 0.41 of their value, so 255 becomes 104 and 200 becomes 82.
  const Step steps[] = {
      {"tint", {128, 255, 64}, 0, {100, 100, 12}, {128, 255, 64}, {100, 100, 12}},
      {"tint and dimmed", {128, 255, 64}, 1, {41, 41, 5}, {52, 104, 26}, {41, 41, 5}},
      {"dimmed alone", {255, 255, 255}, 1, {82, 41, 20}, {104, 104, 104}, {82, 41, 20}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // Sets the model-wide tint and dimming; RefreshVertexColours then rewrites the colours in
    // place.
    std::copy(std::begin(s.tint), std::end(s.tint), m.model.tint);
    m.model.dimmed = s.dimmed;
    m.model.RefreshVertexColours();
    EXPECT_EQ(colour(0), s.tintedMaterial);
    EXPECT_EQ(colour(1), s.textured);
    EXPECT_EQ(colour(2), s.plain);
    for (const ZVertex& v : o.plainVertices) EXPECT_EQ(v.colour[3], 255);
    // A fresh build gives the same bytes.
    const std::vector<ZVertex> refreshed = o.plainVertices;
    // A rebuild from scratch must match the refreshed bytes exactly, so both paths must compute
    // colours the same way.
    o.BuildVertexBuffers();
    EXPECT_EQ(std::memcmp(refreshed.data(), o.plainVertices.data(), refreshed.size() * sizeof(ZVertex)), 0);
  }
}

TEST(VertexBuffers, PerFrameRefreshRewritesThePose) {
  Loaded m(StripModel("ACTOR", {1, 1, 1, 1}, {Material(1, 200, 100, 50)}));
  ZObject& o = m.Object();
  // A red tint of 0 makes the refreshed red channel 0, a mark that RefreshVertexBuffers below must
  // keep.
  m.model.tint[0] = 0;
  m.model.RefreshVertexColours();
  ASSERT_EQ(o.plainVertices[0].colour[0], 0);
  // Changes the current pose by hand; the refresh must copy it into the buffer.
  o.currentPositions[0] = ZVec3(5, 6, 7);
  o.currentSmooth[o.smoothTriples[0][0]].normal = ZVec3(0, 1, 0);
  o.RefreshVertexBuffers();
  EXPECT_EQ(o.plainVertices[0].position[0], 5.0f);
  EXPECT_EQ(o.plainVertices[0].position[2], 7.0f);
  EXPECT_EQ(o.plainVertices[0].normal[1], 1.0f);
  // Face 1 starts at vertex 0 too.
  EXPECT_EQ(o.plainVertices[3].position[1], 6.0f);
  EXPECT_EQ(o.plainVertices[0].colour[0], 0) << "colours stay without brightening";

  // A brightening model shows its material colours again, without tint
  // (an untinted material shows white).
  m.model.brightenEnabled = 1;
  // White dimmed is 104 on each channel, as in TintAndDimming; the zero red tint no longer shows.
  m.model.dimmed = 1;
  o.RefreshVertexBuffers();
  EXPECT_EQ(ZColor3(o.plainVertices[0].colour[0], o.plainVertices[0].colour[1], o.plainVertices[0].colour[2]),
            ZColor3(104, 104, 104));
}

TEST(VertexBuffers, OnlyDrawnModelsGetBuffers) {
  struct Case {
    const char* version;
    const char* kind;
    uint8_t actorFlag;
    bool buffers;
  };
  // Buffers are built for actors, text, structures flagged as actors and version 3.99 files
  // flagged as actors. Terrain, unflagged structures and unflagged 3.99 files get none.
  const Case cases[] = {
      {"4.2", "ACTOR", 0, true},          {"4.2", "TEXT", 0, true},
      {"3.99", "", 1, true},              {"4.2", "STRUCTURE", 1, true},
      {"4.2", "TERRAIN", 0, false},       {"4.2", "STRUCTURE", 0, false},
      {"3.99", "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.kind + (c.actorFlag ? " actor flag" : ""));
    Fixture fx;
    MessageLog log;
    ZModel model(&fx.engine);
    model.actor = c.actorFlag;
    // A plain fixture rather than Loaded, so the actor flag can be set before loading.
    ASSERT_EQ(fx.Load(model, StripModel(c.version, c.kind, {1, 1, 1, 1}, {Material(1, 1, 2, 3)}), false), 0);
    // 12 is 4 faces of 3 corners.
    EXPECT_EQ(model.objects[0]->plainVertices.size(), c.buffers ? 12u : 0u);
  }
}

TEST(VertexBuffers, DrawOrderGroupsTexturesInOrderOfFirstAppearance) {
  // Diffuse textures A, B, A, none, B.
  const std::vector<ZValueList> materials = {Material(1, 1, 1, 1, 1.0f, "a.tga"), Material(2, 2, 2, 2, 1.0f, "b.tga"),
                                             Material(3, 3, 3, 3)};
  const std::vector<ZVec3> v = StripVertices(5);
  const std::vector<std::array<int, 3>> f = StripFaces(5);
  ZValueList extra;
  extra.Str(u"TEXTURE_VERTICES").Int(1).Vec2(0, 0).Str(u"TEXTURE_FACES");
  // One texture point at (0, 0) serves every corner; only the materials matter here.
  for (int i = 0; i < 5; ++i) extra.Int3(0, 0, 0);
  // Ids 1, 2, 1, 3, 2 change from face to face, so each face is its own group.
  extra.Str(u"MATERIAL_IDS").Int(1).Int(2).Int(1).Int(3).Int(2);
  Loaded m(Model("4.2", "ACTOR", {Block("five", v, f, extra, Materials(materials))}));
  const ZObject& o = m.Object();
  ASSERT_EQ(o.groups.size(), 5u);
  const int textures[] = {o.groups[0].diffuseTexture, o.groups[1].diffuseTexture, o.groups[2].diffuseTexture,
                          o.groups[3].diffuseTexture, o.groups[4].diffuseTexture};
  EXPECT_EQ(textures[0], textures[2]);
  EXPECT_EQ(textures[1], textures[4]);
  // -1 marks a group without a diffuse texture.
  EXPECT_EQ(textures[3], -1);
  // Draw slots: both A groups first (groups 0 and 2), then both B groups (1 and 4), then the
  // untextured group last. So group k gets slot expected[k].
  const int expected[] = {0, 2, 1, 4, 3};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(o.groups[k].drawOrder, expected[k]) << k;
  // Terrain and structures are ordered too (the selection pass ignores it,
  // the render lists read it).
  Loaded terrain(Model("4.2", "TERRAIN", {Block("five", v, f, extra, Materials(materials))}));
  // Group 1, with texture B, sorts after both A groups here too.
  EXPECT_EQ(terrain.Object().groups[1].drawOrder, 2);
}

TEST(VertexBuffers, ACloneBuildsItsOwnBuffersAndSharesTheVideoTexture) {
  Loaded m(StripModel("ACTOR", {1, 1, 2, 2}, {Material(1, 9, 8, 7), Material(2, 1, 2, 3)}));
  ZObject& o = m.Object();
  // The object is given as the owner of the video texture.
  o.videoTexture = new ZVideoTexture(&m.fx.engine, &o);
  {
    // A scope of its own, so the clone is destroyed before the checks that follow.
    ZObject clone(o);
    ASSERT_EQ(clone.plainVertices.size(), o.plainVertices.size());
    // Distinct storage with equal bytes: the clone's buffers are built anew, not pointed at.
    EXPECT_NE(clone.plainVertices.data(), o.plainVertices.data());
    EXPECT_EQ(std::memcmp(clone.plainVertices.data(), o.plainVertices.data(), o.plainVertices.size() * sizeof(ZVertex)),
              0);
    // The video texture is shared by pointer, and the clone belongs to no model.
    EXPECT_EQ(clone.videoTexture, o.videoTexture);
    EXPECT_EQ(clone.ownerModel, nullptr);
  }
  // The clone left the video texture alone: the object still owns it, and
  // frees it with itself (AddressSanitizer sees either fault).
  EXPECT_EQ(o.videoTexture->GetOwner(), &o);
}
