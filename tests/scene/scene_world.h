// Small static scenes for the octree and BSP tests: draw models made
// straight from triangles, each face with its own render record, without
// files. GL textures, when a test needs them, are made by the test.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "core/engine.h"
#include "foundation/math/frustum.h"
#include "core/world.h"
#include "model/model.h"
#include "model/object.h"
#include "render/octree.h"

namespace stest {

using Triangle = std::array<ZVec3, 3>;

// How a face is drawn: the fields of its render record.
struct Look {
  int32_t diffuse = -1;
  int32_t normal = 0;
  int32_t specular = 0;
  uint8_t textured = 0;
  uint8_t twoSided = 0;
  uint8_t translucentTexture = 0;
  uint8_t translucentMaterial = 0;
  uint8_t normalMapped = 0;
  uint8_t specularMapped = 0;
  float specularColour[4] = {0, 0, 0, 1};
  float shininess = 0.0f;
  ZColor3 colour{255, 255, 255};
  int32_t alpha = 255;
};

inline Look Textured(int32_t diffuse) {
  Look l;
  l.diffuse = diffuse;
  l.textured = 1;
  return l;
}

struct Face {
  Triangle corners;
  Look look;
  // Per corner; the defaults map (0,0), (1,0), (0,1).
  std::array<ZTexCoord, 3> uv = {ZTexCoord{0, 0}, ZTexCoord{1, 0}, ZTexCoord{0, 1}};
  std::array<ZColor3, 3> colours = {};  // used when perCornerColours
  bool perCornerColours = false;
};

// An axis-aligned square facing +z (or -z when `back`), centre c, half side
// h, as two faces with texture coordinates over the whole square.
inline std::vector<Face> Square(ZVec3 c, float h, const Look& look, bool back = false) {
  const ZVec3 a(c.x - h, c.y - h, c.z), b(c.x + h, c.y - h, c.z), d(c.x + h, c.y + h, c.z), e(c.x - h, c.y + h, c.z);
  Face f1{{a, b, d}, look, {ZTexCoord{0, 0}, ZTexCoord{1, 0}, ZTexCoord{1, 1}}};
  Face f2{{a, d, e}, look, {ZTexCoord{0, 0}, ZTexCoord{1, 1}, ZTexCoord{0, 1}}};
  if (back) {
    std::swap(f1.corners[1], f1.corners[2]);
    std::swap(f1.uv[1], f1.uv[2]);
    std::swap(f2.corners[1], f2.corners[2]);
    std::swap(f2.uv[1], f2.uv[2]);
  }
  return {f1, f2};
}

inline std::vector<Face> Join(std::vector<Face> a, const std::vector<Face>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A part of `model` with three vertices of its own per face, one smoothing
// vertex per corner carrying the face normal (or the given per-corner
// normals), one material group per face, and render records linked as a
// loaded model has them. `tangents`: one per corner, or none.
inline ZObject* AddPart(ZModel& model, const std::vector<Face>& faces, const std::vector<ZVec3>& tangents = {},
                        const std::vector<ZVec3>& normals = {}) {
  auto* o = new ZObject(model.owner);
  o->ownerModel = &model;
  const int32_t n = static_cast<int32_t>(faces.size());
  o->vertexCount = 3 * n;
  o->faceCount = n;
  std::vector<ZVec3> positions;
  std::vector<ZIndex3> indices;
  std::vector<ZTexCoord> uvs;
  for (int32_t f = 0; f < n; ++f) {
    for (int k = 0; k < 3; ++k) {
      positions.push_back(faces[f].corners[k]);
      uvs.push_back(faces[f].uv[k]);
    }
    indices.push_back(ZIndex3{{3 * f, 3 * f + 1, 3 * f + 2}});
  }
  o->restPositions.Assign(positions);
  o->currentPositions = positions;
  o->faces.Assign(indices);
  o->cornerTexCoords.Assign(uvs);
  o->smoothVertexCount = 3 * n;
  o->currentSmooth.resize(static_cast<size_t>(3 * n));
  o->smoothTriples = indices;
  for (int32_t f = 0; f < n; ++f) {
    const Triangle& t = faces[f].corners;
    const ZVec3 normal = CrossProduct(t[1] - t[0], t[2] - t[0]).Normalize();
    o->faceNormals.push_back(normal);
    for (int k = 0; k < 3; ++k) {
      const size_t at = static_cast<size_t>(3 * f + k);
      o->currentSmooth[at].vertex = static_cast<int32_t>(at);
      o->currentSmooth[at].normal = normals.empty() ? normal : normals[at];
    }
  }
  if (!tangents.empty()) {
    o->currentTangents = tangents;
    o->hasNormalMap = 1;
  }
  std::vector<ZMaterialGroup> groups;
  o->faceRecords.assign(static_cast<size_t>(n), ZFaceRecord());
  for (int32_t f = 0; f < n; ++f) {
    const Look& l = faces[f].look;
    ZMaterialGroup g;
    g.firstFace = f;
    g.faceCount = 1;
    g.diffuseTexture = l.diffuse;
    g.normalTexture = l.normal;
    g.specularTexture = l.specular;
    g.translucentTexture = l.translucentTexture;
    g.translucentMaterial = l.translucentMaterial;
    g.normalMapped = l.normalMapped;
    g.specularMapped = l.specularMapped;
    groups.push_back(g);
    ZFaceRecord& r = o->faceRecords[static_cast<size_t>(f)];
    r.firstOfGroup = 1;
    r.textured = l.textured;
    r.twoSided = l.twoSided;
    r.translucentTexture = l.translucentTexture;
    r.translucentMaterial = l.translucentMaterial;
    r.normalMapped = l.normalMapped;
    r.specularMapped = l.specularMapped;
    r.diffuseTexture = l.diffuse;
    r.normalTexture = l.normal;
    r.specularTexture = l.specular;
    std::copy(l.specularColour, l.specularColour + 4, r.specular);
    r.shininess = l.shininess;
    for (int k = 0; k < 3; ++k) {
      const size_t at = static_cast<size_t>(3 * f + k);
      r.colours[k] = faces[f].perCornerColours ? faces[f].colours[k] : l.colour;
      r.alphas[k] = l.alpha;
      r.positions[k] = &o->currentPositions[at];
      r.normals[k] = &o->currentSmooth[at].normal;
      r.texCoords[k] = &o->cornerTexCoords[at];
      r.tangents[k] = tangents.empty() ? nullptr : &o->currentTangents[at];
    }
    if (faces[f].perCornerColours) {
      r.vertexColours = 1;
      o->colourVertexCount = 3;
    }
  }
  o->groups.Assign(groups);
  o->BuildFacePlanes(false);
  model.objects.push_back(o);
  return o;
}

struct SceneWorld {
  ZEngine engine;
  ZWorld world{&engine};
  std::vector<std::unique_ptr<ZModel>> models;

  ZOctreeNode& octree() { return *engine.sceneOctree; }

  // A structure on the draw list.
  ZModel& AddDrawModel() {
    models.push_back(std::make_unique<ZModel>(&engine));
    ZModel& m = *models.back();
    m.kind = ZModel::kStructure;
    world.AddVisibleModel(&m);
    return m;
  }
  // The object joins the world's sorted-transparency objects.
  void Register(ZObject* o) {
    o->sortedTransparency = 1;
    world.sortedTransparencyObjects.push_back(o);
  }
  void BuildOctree() {
    octree().SetWorld(&world);
    octree().Build();
  }
};

// Every leaf of the tree, in child order.
inline void ForEachLeaf(const ZOctreeNode* node, const auto& visit) {
  if (!node) return;
  if (!node->hasChildren) {
    visit(*node);
    return;
  }
  for (const ZOctreeNode* child : node->children) ForEachLeaf(child, visit);
}

// Column-major matrices as GL keeps them.
inline std::array<float, 16> Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
inline std::array<float, 16> Ortho(float l, float r, float b, float t, float n, float f) {
  std::array<float, 16> m = Identity();
  m[0] = 2 / (r - l);
  m[5] = 2 / (t - b);
  m[10] = -2 / (f - n);
  m[12] = -(r + l) / (r - l);
  m[13] = -(t + b) / (t - b);
  m[14] = -(f + n) / (f - n);
  return m;
}
inline ZFrustum FrustumOf(const std::array<float, 16>& projection, const std::array<float, 16>& modelview) {
  ZFrustum f;
  f.ExtractPlanes(projection.data(), modelview.data());
  return f;
}

}  // namespace stest
