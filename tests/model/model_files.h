// Model files for the tests, written in either value form from one list.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/engine.h"
#include "model/model.h"
#include "model/model_writer.h"
#include "model/object.h"
#include "platform/message_box.h"
#include "render/texture_manager.h"
#include "support/test_support.h"

namespace mtest {

// Turns the UTF-8 test strings into the UTF-16 ZString that the values hold.
inline ZString U(const std::string& s) { return plat::Utf8ToUtf16(s); }

// Header up to and including the names and the optional entries.
inline ZValueList Header(const std::string& version, const std::string& kindWord, const ZValueList& extra = {}) {
  ZValueList v;
  v.Str(u"ZMODEL").Str(U(version));
  // An empty kindWord writes no kind word, for versions whose header has none (3.99 and below in
  // the reader tests).
  if (!kindWord.empty()) v.Str(U(kindWord));
  v.Str(u"First").Str(u"Second");
  v.Append(extra);
  return v;
}

inline ZValueList Footer() {
  ZValueList v;
  v.Str(u"END_GEOMETRY").Str(u"END_FILE");
  return v;
}

// DIFFUSE, OPACITY and MATID are always written; a map name is written only when one is given.
inline ZValueList Material(int id, int r, int g, int b, float opacity = 1.0f, const std::string& diffuse = "",
                           const std::string& normal = "") {
  ZValueList v;
  v.Str(u"BEGIN_MATERIAL").Str(u"DIFFUSE").Colour(r, g, b).Str(u"OPACITY").Float(opacity).Str(u"MATID").Int(id);
  if (!diffuse.empty()) v.Str(u"DIFFUSE_MAP_NAME").Str(U(diffuse));
  if (!normal.empty()) v.Str(u"NORMAL_MAP_NAME").Str(U(normal));
  v.Str(u"END_MATERIAL");
  return v;
}

struct CubeOptions {
  std::string name = "cube";
  // Pairs of faces share smoothing groups 1 to 6.
  bool sixGroups = false;
  bool textured = false;
  std::vector<int> materialIds;  // one per face when given
  ZValueList materials;          // BEGIN_MATERIAL ... entries
  // Moves every vertex and the pivot.
  ZVec3 offset;
};

// Twelve triangles, two per side, indexing the eight vertices that Cube writes.
inline const int kCubeFaces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                      {3, 7, 6}, {3, 6, 2}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};

// A unit cube object block, BEGIN_OBJECT to END_OBJECT.
inline ZValueList Cube(const CubeOptions& o = {}) {
  ZValueList v;
  v.Str(u"BEGIN_OBJECT").Str(u"NAME").Str(U(o.name));
  // The pivot is the centre of the z = 0 face, plus the offset.
  v.Str(u"PIVOT_POINT").Vec3(o.offset.x + 0.5f, o.offset.y + 0.5f, o.offset.z);
  v.Str(u"MATERIALS").Append(o.materials).Str(u"END_MATERIALS");
  v.Str(u"VERTEX_DATA").Str(u"VERTICES").Int(8);
  // Vertex i has x = 1 for i in {1, 2, 5, 6}, y = 1 for {2, 3, 6, 7}, and z = 1 for i >= 4. For
  // example, vertex 6 is (1, 1, 1).
  for (int i = 0; i < 8; ++i)
    v.Vec3(o.offset.x + float(i == 1 || i == 2 || i == 5 || i == 6), o.offset.y + float(i == 2 || i == 3 || i == 6 || i == 7),
           o.offset.z + float(i >= 4));
  v.Str(u"FACES").Int(12);
  for (const auto& f : kCubeFaces) v.Int3(f[0], f[1], f[2]);
  if (o.sixGroups) {
    v.Str(u"SMOOTH_GROUPS");
    // f / 2 + 1 gives faces 0 and 1 group 1, and so on up to faces 10 and 11 in group 6.
    for (int f = 0; f < 12; ++f) v.Int(f / 2 + 1);
  }
  if (o.textured) {
    // The four corners of the unit square.
    v.Str(u"TEXTURE_VERTICES").Int(4).Vec2(0, 0).Vec2(1, 0).Vec2(1, 1).Vec2(0, 1);
    v.Str(u"TEXTURE_FACES");
    // Even faces take texture vertices (0, 1, 2) and odd faces (0, 2, 3).
    for (int f = 0; f < 12; ++f) v.Int3(0, f % 2 ? 2 : 1, f % 2 ? 3 : 2);
  }
  if (!o.materialIds.empty()) {
    // One int per entry in materialIds, with no count written before them.
    v.Str(u"MATERIAL_IDS");
    for (int id : o.materialIds) v.Int(id);
  }
  v.Str(u"END_VERTEX_DATA").Str(u"END_OBJECT");
  return v;
}

// An object block with the given geometry; vertexExtra goes inside the
// vertex data after the faces, after goes between the vertex data and
// END_OBJECT (materials, skin data, parent).
inline ZValueList Block(const std::string& name, const std::vector<ZVec3>& vertices,
                        const std::vector<std::array<int, 3>>& faces, const ZValueList& vertexExtra = {},
                        const ZValueList& after = {}) {
  ZValueList v;
  v.Str(u"BEGIN_OBJECT").Str(u"NAME").Str(U(name)).Str(u"VERTEX_DATA");
  v.Str(u"VERTICES").Int(static_cast<int>(vertices.size()));
  for (const ZVec3& p : vertices) v.Vec3(p.x, p.y, p.z);
  v.Str(u"FACES").Int(static_cast<int>(faces.size()));
  for (const auto& f : faces) v.Int3(f[0], f[1], f[2]);
  // vertexExtra lands after the faces but inside the vertex data; after lands outside it.
  v.Append(vertexExtra).Str(u"END_VERTEX_DATA").Append(after).Str(u"END_OBJECT");
  return v;
}

// A flat strip of n triangles in the z = 0 plane.
inline std::vector<ZVec3> StripVertices(int n) {
  std::vector<ZVec3> v;
  // Vertex i sits at (i / 2, i % 2, 0), giving (0,0), (0,1), (1,0), (1,1) and so on. n triangles
  // need n + 2 vertices.
  for (int i = 0; i < n + 2; ++i) v.emplace_back(float(i / 2), float(i % 2), 0.0f);
  return v;
}
inline std::vector<std::array<int, 3>> StripFaces(int n) {
  std::vector<std::array<int, 3>> f;
  // Odd triangles swap their first two indexes so every triangle keeps the same winding.
  for (int i = 0; i < n; ++i) f.push_back(i % 2 ? std::array<int, 3>{i + 1, i, i + 2} : std::array<int, 3>{i, i + 1, i + 2});
  return f;
}

inline ZValueList Model(const std::string& version, const std::string& kindWord, const std::vector<ZValueList>& objects,
                        const ZValueList& extra = {}) {
  ZValueList v = Header(version, kindWord, extra);
  v.Str(u"OBJECTS");
  for (const auto& o : objects) v.Append(o);
  v.Str(u"END_OBJECTS").Append(Footer());
  return v;
}

// Records every message and shows none.
struct MessageLog {
  MessageLog() {
    // The hook captures this, so the log must outlive any load that could raise a message.
    plat::SetMessageHook([this](ZStringView caption, ZStringView text, plat::MsgButtons, plat::MsgResult& answer) {
      captions.emplace_back(caption);
      texts.emplace_back(text);
      // Every message is answered Ok, and true is returned to the platform hook.
      answer = plat::MsgResult::Ok;
      return true;
    });
  }
  // The hook is global, so destroying any log removes the hook of whichever log is current.
  ~MessageLog() { plat::SetMessageHook(nullptr); }
  std::vector<ZString> captions;
  std::vector<ZString> texts;
};

// Stands in for image loading: every texture loads, one-colour textures
// with alpha report it; records what was asked.
class SpyTextures : public ZTextureManager {
 public:
  using ZTextureManager::ZTextureManager;
  int LoadTexture(ZString& path, int& id, uint8_t& hasAlpha, uint8_t& transparency, bool, int kind, bool) override {
    // Writes the lower-cased path back into the caller's string before recording it.
    path = plat::ToLower(path);
    requests.push_back({path, kind});
    if (failAll) {
      id = -1;
      // A failure returns 1 with id -1 and leaves hasAlpha and transparency untouched.
      return 1;
    }
    // Ids run 101, 102, and so on, in request order.
    id = ++next;
    // Only the RGBA colour kind reports alpha.
    hasAlpha = kind == kColourRgba ? 1 : 0;
    transparency = 0;
    return 0;
  }
  struct Request {
    ZString path;
    int kind;
  };
  std::vector<Request> requests;
  int next = 100;
  bool failAll = false;
};

struct Fixture {
  vtest::TempDir dir;
  ZEngine engine;
  int count = 0;

  // Replaces the engine's texture manager by a spy the engine then owns.
  SpyTextures& UseSpyTextures() {
    // Deletes the previous manager, which may be an earlier spy. A reference returned by an
    // earlier call then dangles.
    delete engine.textureManager;
    auto* spy = new SpyTextures(&engine);
    engine.textureManager = spy;
    return *spy;
  }

  ZString WriteBytes(const std::string& bytes, const std::string& name = "") {
    // Default names model1.zmm, model2.zmm and so on give each write its own file.
    const std::string leaf = name.empty() ? "model" + std::to_string(++count) + ".zmm" : name;
    return U(dir.Write(leaf, bytes).string());
  }
  ZString Write(const ZValueList& values, bool binary) {
    return WriteBytes(binary ? WriteBinaryValues(values.entries) : WriteTextValues(values.entries));
  }
  // Returns ReadModelFiles's code unchanged.
  int Load(ZModel& model, const ZValueList& values, bool binary) { return model.ReadModelFiles(Write(values, binary)); }
};

}  // namespace mtest
