// The interleaved vertex buffers of a mesh object and the draw order of its
// material groups.
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "model/model.h"
#include "model/object.h"

namespace {

// Corners 0, 1, 2 of a face take their colour and alpha from entries 0, 2
// and 1 of its colour and alpha faces; exported files rely on this order.
constexpr int kColourEntry[3] = {0, 2, 1};

// Plain colours of a dimmed model.
constexpr double kDimFactor = 0.411;

constexpr int32_t kPlainFaceBytes = 3 * static_cast<int32_t>(sizeof(ZVertex));
constexpr int32_t kTangentFaceBytes = 3 * static_cast<int32_t>(sizeof(ZTangentVertex));

uint8_t Dim(uint8_t c) { return static_cast<uint8_t>(c * kDimFactor); }

uint8_t Tinted(uint8_t c, uint8_t tint) {
  const float factor = tint / 255.0f;
  return static_cast<uint8_t>(c * factor);
}

// Walks the groups as the build lays them out, each buffer from its start,
// and hands every vertex slot with its face and corner to `visit`; stops at a
// buffer that has no room left (one built for other groups).
template <typename Visit>
void WalkBuffers(ZObject& o, Visit visit) {
  size_t plain = 0;
  size_t tangent = 0;
  for (size_t gi = 0; gi < o.groups.size(); ++gi) {
    const ZMaterialGroup& g = o.groups[gi];
    const bool mapped = g.normalMapped != 0;
    size_t& next = mapped ? tangent : plain;
    const size_t room = mapped ? o.tangentVertices.size() : o.plainVertices.size();
    for (int32_t f = g.firstFace; f < g.firstFace + g.faceCount; ++f) {
      if (next + 3 > room) return;
      for (int k = 0; k < 3; ++k) {
        if (mapped)
          visit(g, f, k, static_cast<ZVertex*>(nullptr), &o.tangentVertices[next + k]);
        else
          visit(g, f, k, &o.plainVertices[next + k], static_cast<ZTangentVertex*>(nullptr));
      }
      next += 3;
    }
  }
}

template <typename V>
void PutColour(V* v, const ZColor3& c) {
  v->colour[0] = c.r;
  v->colour[1] = c.g;
  v->colour[2] = c.b;
}

template <typename V>
void PutGeometry(V* v, const ZVec3& p, const ZVec3& n) {
  v->position[0] = p.x;
  v->position[1] = p.y;
  v->position[2] = p.z;
  v->normal[0] = n.x;
  v->normal[1] = n.y;
  v->normal[2] = n.z;
}

template <typename V>
void PutTexCoord(V* v, const ZTexCoord& t) {
  v->texCoord[0] = t.u;
  v->texCoord[1] = t.v;
}

void PutTangent(ZTangentVertex* v, const ZVec3& t) {
  v->tangent[0] = t.x;
  v->tangent[1] = t.y;
  v->tangent[2] = t.z;
}

// What one corner of a face shows, by the build's rule.
struct CornerSource {
  const ZObject& o;

  ZColor3 Colour(const ZMaterialGroup& g, int32_t f, int k) const {
    const ZModel* model = o.ownerModel;
    const bool dimmed = model && model->dimmed;
    ZColor3 c(255, 255, 255);
    const int entry = kColourEntry[k];
    if (o.colourFaces.size() == static_cast<size_t>(o.faceCount) && !o.colourVertices.empty()) {
      const int32_t index = o.colourFaces[f][entry];
      if (index >= 0 && static_cast<size_t>(index) < o.colourVertices.size()) c = o.colourVertices[index];
    } else {
      const ZMaterial* m = g.material;
      if (g.diffuseTexture == -1 || (m && m->tint)) c = m ? m->diffuse : ZColor3(255, 255, 255);
      if (dimmed) c = ZColor3(Dim(c.r), Dim(c.g), Dim(c.b));
    }
    if (model) c = ZColor3(Tinted(c.r, model->tint[0]), Tinted(c.g, model->tint[1]), Tinted(c.b, model->tint[2]));
    return c;
  }

  uint8_t Alpha(int32_t f, int k) const {
    if (o.alphaFaces.size() != static_cast<size_t>(o.faceCount) || o.alphaValues.empty()) return 255;
    const int32_t index = o.alphaFaces[f][kColourEntry[k]];
    if (index < 0 || static_cast<size_t>(index) >= o.alphaValues.size()) return 255;
    return o.alphaValues[index];
  }

  const ZVec3& Position(int32_t f, int k) const { return o.currentPositions[o.faces[f][k]]; }
  const ZVec3& Normal(int32_t f, int k) const { return o.currentSmooth[o.smoothTriples[f][k]].normal; }
  ZVec3 Tangent(int32_t f, int k) const {
    return o.currentTangents.empty() ? ZVec3() : o.currentTangents[o.smoothTriples[f][k]];
  }
  ZTexCoord TexCoord(int32_t f, int k) const {
    // A missing texture face list names entry 0 for every corner.
    const int32_t index = o.textureFaces.size() == static_cast<size_t>(o.faceCount) ? o.textureFaces[f][k] : 0;
    if (index < 0 || static_cast<size_t>(index) >= o.cornerTexCoords.size()) return ZTexCoord();
    return o.cornerTexCoords[index];
  }
};

}  // namespace

void ZObject::BuildVertexBuffers() {
  // Sized once: the plain and normal-mapped groups' faces.
  size_t plainFaces = 0;
  size_t tangentFaces = 0;
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    const ZMaterialGroup& g = groups[gi];
    (g.normalMapped ? tangentFaces : plainFaces) += static_cast<size_t>(g.faceCount);
  }
  plainVertices.assign(plainFaces * 3, ZVertex{});
  tangentVertices.assign(tangentFaces * 3, ZTangentVertex{});
  int64_t plainOffset = 0;
  int64_t tangentOffset = 0;
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    ZMaterialGroup& g = groups[gi];
    int64_t& offset = g.normalMapped ? tangentOffset : plainOffset;
    // Past 2 GB of vertices an offset no longer fits; the draw then finds
    // the group outside its buffer and skips it.
    g.bufferOffset = static_cast<int32_t>(std::min<int64_t>(offset, INT32_MAX));
    offset += int64_t{g.faceCount} * (g.normalMapped ? kTangentFaceBytes : kPlainFaceBytes);
  }
  const CornerSource at{*this};
  WalkBuffers(*this, [&at](const ZMaterialGroup& g, int32_t f, int k, ZVertex* plain, ZTangentVertex* mapped) {
    const ZColor3 c = at.Colour(g, f, k);
    const uint8_t alpha = at.Alpha(f, k);
    if (plain) {
      PutGeometry(plain, at.Position(f, k), at.Normal(f, k));
      PutTexCoord(plain, at.TexCoord(f, k));
      PutColour(plain, c);
      plain->colour[3] = alpha;
    } else {
      PutGeometry(mapped, at.Position(f, k), at.Normal(f, k));
      PutTexCoord(mapped, at.TexCoord(f, k));
      PutTangent(mapped, at.Tangent(f, k));
      PutColour(mapped, c);
      mapped->colour[3] = alpha;
    }
  });
}

void ZObject::RefreshVertexBuffers() {
  if (plainVertices.empty() && tangentVertices.empty()) return;
  const CornerSource at{*this};
  const bool tangents = !currentTangents.empty();
  const bool brighten = ownerModel && ownerModel->brightenEnabled;
  const bool dimmed = ownerModel && ownerModel->dimmed;
  WalkBuffers(*this, [&](const ZMaterialGroup& g, int32_t f, int k, ZVertex* plain, ZTangentVertex* mapped) {
    if (plain) {
      PutGeometry(plain, at.Position(f, k), at.Normal(f, k));
      if (brighten) {
        // A model that brightens shows its material colours, dimmed or not.
        ZColor3 c(255, 255, 255);
        if (g.material && g.material->tint) c = g.material->diffuse;
        if (dimmed) c = ZColor3(Dim(c.r), Dim(c.g), Dim(c.b));
        PutColour(plain, c);
      }
    } else {
      PutGeometry(mapped, at.Position(f, k), at.Normal(f, k));
      if (tangents) PutTangent(mapped, at.Tangent(f, k));
    }
  });
}

void ZObject::RefreshVertexColours() {
  if (plainVertices.empty() && tangentVertices.empty()) return;
  const CornerSource at{*this};
  WalkBuffers(*this, [&at](const ZMaterialGroup& g, int32_t f, int k, ZVertex* plain, ZTangentVertex* mapped) {
    if (plain)
      PutColour(plain, at.Colour(g, f, k));
    else
      PutColour(mapped, at.Colour(g, f, k));
  });
}

void ZObject::RefreshBufferTexCoords() {
  if (plainVertices.empty() && tangentVertices.empty()) return;
  const CornerSource at{*this};
  WalkBuffers(*this, [&at](const ZMaterialGroup&, int32_t f, int k, ZVertex* plain, ZTangentVertex* mapped) {
    if (plain)
      PutTexCoord(plain, at.TexCoord(f, k));
    else
      PutTexCoord(mapped, at.TexCoord(f, k));
  });
}

void ZObject::SortMaterialGroups() {
  const size_t n = groups.size();
  // The groups of each diffuse texture in order, so that the ordering takes
  // time in proportion to the groups however many textures there are.
  std::map<int32_t, std::vector<int32_t>> byTexture;
  for (size_t i = 0; i < n; ++i) {
    groups[i].drawOrder = static_cast<int32_t>(i);
    byTexture[groups[i].diffuseTexture].push_back(static_cast<int32_t>(i));
  }
  std::vector<uint8_t> placed(n, 0);
  std::vector<int32_t> order;
  order.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (placed[i]) continue;
    for (int32_t j : byTexture[groups[i].diffuseTexture]) {
      placed[j] = 1;
      order.push_back(j);
    }
  }
  for (size_t k = 0; k < n; ++k) groups[k].drawOrder = order[k];
}
