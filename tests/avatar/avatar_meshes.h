// Small meshes for the avatar tests: subdivided boxes, objects built by
// hand, and models read from files the tests write.
#pragma once

#include <array>
#include <map>
#include <tuple>
#include <vector>

#include "avatar/object_context.h"
#include "model/model_files.h"

namespace atest {

struct Mesh {
  std::vector<ZVec3> vertices;
  std::vector<std::array<int, 3>> faces;
};

// The surface of the box lo..hi, each side split into n x n squares of two
// triangles, wound counter-clockwise seen from outside; corners shared.
inline Mesh SubdividedBox(ZVec3 lo, ZVec3 hi, int n) {
  Mesh m;
  std::map<std::tuple<int, int, int>, int> index;
  // Grid coordinates 0..n along each axis.
  auto vertex = [&](int i, int j, int k) {
    const auto key = std::make_tuple(i, j, k);
    const auto it = index.find(key);
    if (it != index.end()) return it->second;
    const float t[3] = {float(i) / n, float(j) / n, float(k) / n};
    m.vertices.emplace_back(lo.x + (hi.x - lo.x) * t[0], lo.y + (hi.y - lo.y) * t[1], lo.z + (hi.z - lo.z) * t[2]);
    index[key] = static_cast<int>(m.vertices.size()) - 1;
    return index[key];
  };
  // For each side: the fixed axis, its grid value, and two axes u, v with
  // u x v pointing outward.
  struct Side {
    int axis, value, u, v;
  };
  const Side sides[6] = {{0, n, 1, 2}, {0, 0, 2, 1}, {1, n, 2, 0}, {1, 0, 0, 2}, {2, n, 0, 1}, {2, 0, 1, 0}};
  for (const Side& s : sides)
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b) {
        auto at = [&](int da, int db) {
          int g[3];
          g[s.axis] = s.value;
          g[s.u] = a + da;
          g[s.v] = b + db;
          return vertex(g[0], g[1], g[2]);
        };
        const int p00 = at(0, 0), p10 = at(1, 0), p11 = at(1, 1), p01 = at(0, 1);
        m.faces.push_back({p00, p10, p11});
        m.faces.push_back({p00, p11, p01});
      }
  return m;
}

inline ZValueList MeshBlock(const std::string& name, const Mesh& m, bool textured = false, const ZValueList& after = {}) {
  ZValueList extra;
  if (textured) {
    extra.Str(u"TEXTURE_VERTICES").Int(3).Vec2(0, 0).Vec2(1, 0).Vec2(0, 1);
    extra.Str(u"TEXTURE_FACES");
    for (size_t f = 0; f < m.faces.size(); ++f) extra.Int3(0, 1, 2);
  }
  return mtest::Block(name, m.vertices, m.faces, extra, after);
}

// Loads objects into a model of the given file form; the model keeps them.
inline void LoadModel(mtest::Fixture& fx, ZModel& model, const std::vector<ZValueList>& objects, bool binary = false) {
  ASSERT_EQ(fx.Load(model, mtest::Model("4.2", "ACTOR", objects), binary), 0);
}

inline ZObjectContext* Context(ZEngine* engine, const char16_t* part, uint32_t covers, int32_t layer) {
  auto* c = new ZObjectContext(engine);
  c->partName = part;
  c->coversFeet = (covers & 1) ? 1 : 0;
  c->coversLegs = (covers & 2) ? 1 : 0;
  c->coversTorso = (covers & 4) ? 1 : 0;
  c->clothingLayer = layer;
  return c;
}

// A mesh object made by hand (no file): positions and faces only.
inline ZObject* HandObject(ZEngine* engine, const std::string& name, const std::vector<ZVec3>& positions,
                           const std::vector<std::array<int, 3>>& faces) {
  auto* o = new ZObject(engine);
  o->name = mtest::U(name);
  o->vertexCount = static_cast<int32_t>(positions.size());
  o->faceCount = static_cast<int32_t>(faces.size());
  o->restPositions.Assign(positions);
  o->currentPositions = positions;
  std::vector<ZIndex3> tris;
  for (const auto& f : faces) {
    ZIndex3 t;
    for (int k = 0; k < 3; ++k) t[k] = f[k];
    tris.push_back(t);
  }
  o->faces.Assign(std::move(tris));
  return o;
}

// What a finished object indexes lies inside what it holds (the reader's
// own check applies before finishing, which renumbers texture faces).
inline bool Consistent(const ZObject& o) {
  for (size_t f = 0; f < o.faces.size(); ++f)
    for (int k = 0; k < 3; ++k) {
      if (o.faces[f][k] < 0 || o.faces[f][k] >= o.vertexCount) return false;
      if (f < o.textureFaces.size() && !o.cornerTexCoords.empty() &&
          (o.textureFaces[f][k] < 0 || static_cast<size_t>(o.textureFaces[f][k]) >= o.cornerTexCoords.size()))
        return false;
    }
  if (o.faces.size() != static_cast<size_t>(o.faceCount)) return false;
  return !o.skinned || o.skinWeights.size() == static_cast<size_t>(o.vertexCount);
}

}  // namespace atest
