/*
 * Cuts a triangle body mesh along the faces of closed slicer volumes, deletes the skin they
 * enclose, and turns what remains into a new object by writing an object block and reading it
 * back. SetBody and ZSlicerNode::Build turn objects into pooled vertex, face and edge records that
 * are linked both ways, and AddSlicerVolume groups nodes into entries by slicer name. Slice runs
 * the layer passes on a main slicer. CutEntry then handles each visible entry: it splits every
 * crossed face, flood-removes faces from seeds and inside pieces, and relinks edges.
 * WriteSlicedMesh numbers the used vertices and emits text or binary values, which RebuildBody or
 * RebuildPiece read into a replacement object.
 */
#include "avatar/mesh_slicer.h"

#include <algorithm>
#include <cstdarg>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "avatar/object_context.h"
#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "model/model.h"
#include "model/model_writer.h"
#include "model/value_cursor.h"
#include "platform/message_box.h"

namespace {

// The sign follows the winding: corners (c0,c1,c2) give the opposite normal to (c0,c2,c1).
ZVec3 FaceNormal(const ZVec3& c0, const ZVec3& c1, const ZVec3& c2) {
  return CrossProduct(c1 - c0, c2 - c1).Normalize();
}

template <typename T>
void EraseSwap(std::vector<T*>& list, T* item) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == item) {
      list[i] = list.back();
      list.pop_back();
      return;
    }
}

// Cells are as wide as the 0.0001 match tolerance used by FindOrMakeCutVertex. Any vertex within
// tolerance on an axis therefore lies in the same or an adjacent cell on that axis, which is why
// the search covers 3x3x3 cells.
constexpr float kCellSize = 0.0001f;

int64_t Cell(float v) {
  // Far or broken coordinates share the outermost cells; the exact test
  // decides anyway.
  const double c = std::floor(static_cast<double>(v) / kCellSize);
  // NaN fails this comparison, so it lands in the lowest cell as well.
  if (!(c > -1.0e12)) return static_cast<int64_t>(-1.0e12);
  if (c > 1.0e12) return static_cast<int64_t>(1.0e12);
  return static_cast<int64_t>(c);
}

// Each coordinate is multiplied by its own constant and the three products are combined with XOR.
// Distinct cells can share a key, so lookups must still compare positions.
uint64_t CellKey(int64_t x, int64_t y, int64_t z) {
  return static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^
         static_cast<uint64_t>(z) * 0x165667B19E3779F9ull;
}

// Links the face's three sides into the edge records, sharing the record of
// the neighbour across a side (which runs along it the other way).
void LinkFaceSides(ZSliceFace* face, std::deque<ZSliceEdge>& pool) {
  // Side k runs from corner k to corner k+1. A neighbour with consistent winding has already made
  // the record from b to a, so it is found in b's list. A neighbour wound the same way as this
  // face does not match and gets a record of its own.
  for (int k = 0; k < 3; ++k) {
    ZSliceVertex* a = face->corners[k];
    ZSliceVertex* b = face->corners[(k + 1) % 3];
    ZSliceEdge* shared = nullptr;
    for (ZSliceEdge* e : b->edges)
      if (e->start == b && e->end == a) {
        shared = e;
        break;
      }
    if (!shared) {
      pool.emplace_back();
      shared = &pool.back();
      shared->start = a;
      shared->end = b;
      a->edges.push_back(shared);
      b->edges.push_back(shared);
    }
    // Both faces on a shared side end up in the record's face list, which is what
    // RemoveConnectedFaces walks to reach neighbours.
    shared->faces.push_back(face);
    face->edges.push_back(shared);
    a->faces.push_back(face);
  }
}

}  // namespace

// ---- Nodes ----

void ZSlicerNode::Build(ZStringView volumeName, const std::vector<ZVec3>& positions,
                        const std::vector<ZIndex3>& triangles) {
  // Only the first 132 characters of the volume name are kept.
  name = ZString(volumeName.substr(0, 132));
  for (size_t i = 0; i < positions.size(); ++i) {
    vertices.emplace_back();
    vertices.back().position = positions[i];
    vertices.back().index = static_cast<int32_t>(i);
  }
  for (size_t t = 0; t < triangles.size(); ++t) {
    const ZIndex3& tri = triangles[t];
    bool valid = true;
    for (int k = 0; k < 3; ++k)
      if (tri[k] < 0 || static_cast<size_t>(tri[k]) >= vertices.size()) valid = false;
    if (!valid) continue;
    faces.emplace_back();
    ZSliceFace& f = faces.back();
    for (int k = 0; k < 3; ++k) f.corners[k] = &vertices[static_cast<size_t>(tri[k])];
    f.materialId = static_cast<int32_t>(t);
    f.sourceFace = -1;
    f.normal = FaceNormal(f.corners[0]->position, f.corners[1]->position, f.corners[2]->position);
    LinkFaceSides(&f, edges);
  }
  // Computed only once all faces exist. For a point x, normal·x + planeOffset is zero on the
  // face's plane. Normal (0,0,1) with a corner at z=2 gives offset -2, and a point at z=3 then
  // scores 1.
  for (ZSliceFace& f : faces) f.planeOffset = -DotProduct(f.normal, f.corners[0]->position);
}

// ---- Slicer ----

ZMeshSlicer::ZMeshSlicer(ZEngine* engine) : owner_(engine) {}

ZMeshSlicer::~ZMeshSlicer() {
  // Only a main slicer deletes nodes, since a sub-slicer's entries hold the same node pointers.
  ReleaseWorkingMesh();
  if (!subSlicer_)
    for (ZSlicerEntry& e : entries_)
      for (ZSlicerNode* n : e.nodes) delete n;
}

ZSliceVertex* ZMeshSlicer::MakeVertex(const ZVec3& position) {
  // The deque keeps earlier vertices in place as it grows, so pointers held by faces and edges
  // stay valid. The index is the vertex's slot in vertices_: with 500 body vertices, the first cut
  // vertex gets 500.
  vertexPool_.emplace_back();
  ZSliceVertex* v = &vertexPool_.back();
  v->position = position;
  v->index = static_cast<int32_t>(vertices_.size());
  vertices_.push_back(v);
  return v;
}

ZSliceFace* ZMeshSlicer::MakeFace() {
  // sourceFace is the face's slot in the pool. listPosition is its slot in faces_, which
  // RemoveFromList reads, and updates when it moves another face into a freed slot.
  facePool_.emplace_back();
  ZSliceFace* f = &facePool_.back();
  f->sourceFace = static_cast<int32_t>(facePool_.size() - 1);
  f->listPosition = static_cast<int32_t>(faces_.size());
  faces_.push_back(f);
  return f;
}

void ZMeshSlicer::BuildFaceEdges(ZSliceFace* face) {
  LinkFaceSides(face, edgePool_);
}

void ZMeshSlicer::ReleaseWorkingMesh() {
  // Entries, the written output and body_ survive this; only the working mesh and the per-cut
  // lookups go.
  vertices_.clear();
  vertexPool_.clear();
  faces_.clear();
  facePool_.clear();
  edgePool_.clear();
  inside_.clear();
  seeds_.clear();
  texFloats_.clear();
  weightLists_.clear();
  cutVertexCells_.clear();
}

void ZMeshSlicer::ResetSubSlicer() {
  // Entries are copies: their nodes belong to the main slicer.
  entries_.clear();
  output_.clear();
  output_.shrink_to_fit();
  ReleaseWorkingMesh();
  hasCurrent_ = 0;
  body_ = nullptr;
}

void ZMeshSlicer::SetBody(ZObject* object) {
  // The old working mesh is discarded even for a null object, which leaves body_ null and nothing
  // to cut.
  ReleaseWorkingMesh();
  body_ = object;
  if (!object) return;
  binaryBody_ = object->leadingTextBinary;
  const size_t vertexCount = static_cast<size_t>(std::max(object->vertexCount, 0));
  // Negative counts become zero, and the face count never exceeds the triangles actually present.
  const size_t faceCount = std::min(static_cast<size_t>(std::max(object->faceCount, 0)), object->faces.size());
  const bool current = object->currentPositions.size() == vertexCount;
  // Current positions win when their count matches. Otherwise the rest positions must match; if
  // they do not, the body stays set with an empty mesh that no entry can cut.
  if (!current && object->restPositions.size() != vertexCount) return;
  // Weights are kept only for a skinned object with exactly one weight list per vertex.
  bodyHasWeights_ = object->skinned && object->skinWeights.size() == vertexCount ? 1 : 0;

  vertices_.reserve(vertexCount);
  for (size_t i = 0; i < vertexCount; ++i)
    MakeVertex(current ? object->currentPositions[i] : object->restPositions[i]);

  // Texture vertices as the object keeps them: three per face.
  const bool textured = object->texCoordCount > 0 && !object->cornerTexCoords.empty() &&
                        object->textureFaces.size() >= faceCount;
  // Corner coordinates are flattened to u,v pairs, so texture vertex t sits at texFloats_[2t] and
  // texFloats_[2t+1], and texCount counts pairs.
  if (textured) {
    texFloats_.reserve(object->cornerTexCoords.size() * 2);
    for (size_t i = 0; i < object->cornerTexCoords.size(); ++i) {
      texFloats_.push_back(object->cornerTexCoords[i].u);
      texFloats_.push_back(object->cornerTexCoords[i].v);
    }
  }
  const int32_t texCount = static_cast<int32_t>(texFloats_.size() / 2);

  faces_.reserve(faceCount);
  for (size_t i = 0; i < faceCount; ++i) {
    ZSliceFace* f = MakeFace();
    const ZIndex3& tri = object->faces[i];
    for (int k = 0; k < 3; ++k) {
      // An out-of-range corner becomes vertex 0, so the face is kept rather than dropped as
      // ZSlicerNode::Build would do. weightLists[k] names the corner's list in weightLists_. That
      // vector is filled below in vertex order, so list v belongs to vertex v until cuts append
      // more.
      const int32_t v = tri[k] >= 0 && static_cast<size_t>(tri[k]) < vertexCount ? tri[k] : 0;
      f->corners[k] = vertices_[static_cast<size_t>(v)];
      f->weightLists[k] = v;
      if (textured) {
        const int32_t t = object->textureFaces[i][k];
        f->textureFace[k] = t >= 0 && t < texCount ? t : 0;
      }
    }
    if (i < object->smoothingGroups.size()) f->smoothingGroup = object->smoothingGroups[i];
    if (i < object->materialIds.size()) f->materialId = object->materialIds[i];
    f->normal = FaceNormal(f->corners[0]->position, f->corners[1]->position, f->corners[2]->position);
    // Each face links to the records of faces already built. After the loop, every consistently
    // wound shared side has one record listing both faces.
    BuildFaceEdges(f);
  }
  if (bodyHasWeights_) {
    weightLists_.reserve(vertexCount);
    for (size_t v = 0; v < vertexCount; ++v) weightLists_.push_back(object->skinWeights[v]);
  }
}

// Lowercases the name and files the volume under the text between its first two underscores, so
// "slicer_shirt_front" goes under "shirt". An entry's owner, cover bits and layer come from the
// first volume registered under its name. A main slicer gives every new entry a sub-slicer,
// flagged so that the sub-slicer never makes sub-slicers of its own.
void ZMeshSlicer::AddSlicerVolume(ZObject* volume, ZObject* owner) {
  if (!volume) return;
  const ZString name = plat::ToLower(volume->name);
  if (name == u"slicer_limit") return;
  const size_t first = name.find(u'_');
  const size_t second = first == ZString::npos ? ZString::npos : name.find(u'_', first + 1);
  if (second == ZString::npos) {
    // Shown directly, not through the engine's funnel.
    plat::ShowMessageBox(u"Name Problem", plat::Format(u"Wrong format for slicer name - %s", name),
                         plat::MsgButtons::Ok, plat::MsgIcon::None, nullptr);
    return;
  }
  ZString slicerName = name.substr(first + 1, second - first - 1);
  // Names over 63 characters are cut to 63, so two long names that share their first 63 characters
  // fall into one entry.
  if (slicerName.size() > ZSlicerEntry::kMaxName) slicerName.resize(ZSlicerEntry::kMaxName);

  ZSlicerEntry* entry = nullptr;
  for (ZSlicerEntry& e : entries_)
    if (e.name == slicerName) {
      entry = &e;
      break;
    }
  if (!entry) {
    entries_.emplace_back();
    entry = &entries_.back();
    entry->name = slicerName;
    entry->owner = owner;
    // The bits combine: a piece covering feet and legs gets 1|2 = 3. Without an owner or context,
    // the entry keeps cover bits 0 and layer 0.
    if (const ZObjectContext* c = owner ? owner->GetContext() : nullptr) {
      entry->coverBits = (c->coversFeet ? kCoverFeet : 0) | (c->coversLegs ? kCoverLegs : 0) |
                         (c->coversTorso ? kCoverTorso : 0);
      entry->layer = c->clothingLayer;
    }
    if (!subSlicer_) {
      subSlicers_.push_back(std::make_unique<ZMeshSlicer>(owner_));
      subSlicers_.back()->subSlicer_ = 1;
    }
  }

  // Current positions are used when their count matches, else rest positions. If neither matches,
  // positions stay empty, no triangles are copied, and the node has no faces.
  const size_t count = static_cast<size_t>(std::max(volume->vertexCount, 0));
  std::vector<ZVec3> positions;
  if (volume->currentPositions.size() == count)
    positions = volume->currentPositions;
  else if (volume->restPositions.size() == count)
    positions.assign(volume->restPositions.data(), volume->restPositions.data() + count);
  std::vector<ZIndex3> triangles;
  if (!positions.empty() && volume->faces.data())
    triangles.assign(volume->faces.data(), volume->faces.data() + volume->faces.size());
  // Build receives the full lowercased volume name. The node is deleted by a main slicer's
  // destructor.
  auto* node = new ZSlicerNode();
  node->Build(name, positions, triangles);
  entry->nodes.push_back(node);
}

bool ZMeshSlicer::Slice() {
  // The vertex count before any cut; vertices made after this point are cut vertices.
  startVertexCount_ = static_cast<int32_t>(vertices_.size());
  cutVertexCells_.clear();
  // Only a main slicer runs the layer passes, in this order, before any cut. A sub-slicer cuts
  // with its entries as they stand.
  if (!subSlicer_) {
    ComputeEntryBoxes();
    SortEntriesByLayer();
    HideEnclosedEntries();
    PushLegLayers();
    PushTorsoLayers();
    TrimLowerLayers();
    DetectLayerContacts();
    OrderEntriesByCover();
  }
  bool cut = false;
  // A sub-slicer whose current entry is hidden cuts nothing. CutEntry resets seeds_ for each
  // entry, so it is checked after every call: an entry counts as cutting only when some node found
  // a seed.
  if (!(subSlicer_ && hasCurrent_ && current_.hidden))
    for (const ZSlicerEntry& entry : entries_) {
      if (entry.hidden) continue;
      CutEntry(entry);
      if (std::any_of(seeds_.begin(), seeds_.end(), [](ZSliceFace* f) { return f != nullptr; })) cut = true;
    }
  // A sub-slicer that cut nothing releases its mesh and reports false. A main slicer reports true
  // either way.
  if (!cut && subSlicer_) {
    ReleaseWorkingMesh();
    return false;
  }
  // Writing needs something cut, writing enabled and a body. A sub-slicer keeps output_ for
  // RebuildPiece to read, while a main slicer reads it into a new body at once.
  if (cut && writeOut_ && body_) {
    WriteSlicedMesh();
    if (!subSlicer_) RebuildBody();
  }
  ReleaseWorkingMesh();
  return true;
}

// ---- The cut ----

void ZMeshSlicer::CutEntry(const ZSlicerEntry& entry) {
  // One seed slot per node, null until CutFace finds a face under that node.
  seeds_.assign(entry.nodes.size(), nullptr);
  const ZBoundingBox& box = entry.box;
  for (size_t n = 0; n < entry.nodes.size(); ++n) {
    ZSlicerNode& node = *entry.nodes[n];
    for (ZSliceFace& j : node.faces) {
      // Faces that cuts append are met by the next node face.
      const size_t count = faces_.size();
      // Nothing is removed from faces_ during this loop, only appended, so the slots below count
      // keep their faces.
      for (size_t k = 0; k < count; ++k) {
        ZSliceFace* face = faces_[k];
        const ZVec3& p0 = face->corners[0]->position;
        const ZVec3& p1 = face->corners[1]->position;
        const ZVec3& p2 = face->corners[2]->position;
        // A face is skipped only when all three corners lie past the same side of the entry box in
        // z or in x. y is not tested, so the box narrows only those two axes.
        if (p0.z > box.maxZ && p1.z > box.maxZ && p2.z > box.maxZ) continue;
        if (p0.z < box.minZ && p1.z < box.minZ && p2.z < box.minZ) continue;
        if (p0.x > box.maxX && p1.x > box.maxX && p2.x > box.maxX) continue;
        if (p0.x < box.minX && p1.x < box.minX && p2.x < box.minX) continue;
        // A plane cuts a face once.
        bool seen = false;
        // Planes are matched within 0.0001 per normal component and 0.001 in offset, so a coplanar
        // node face in another node also counts as having cut already.
        for (const ZSlicePlane& plane : face->planes) {
          const ZVec3& n0 = *plane.normal;
          if (std::fabs(n0.x - j.normal.x) <= 0.0001f && std::fabs(n0.y - j.normal.y) <= 0.0001f &&
              std::fabs(n0.z - j.normal.z) <= 0.0001f && std::fabs(plane.offset - j.planeOffset) <= 0.001f) {
            seen = true;
            break;
          }
        }
        if (seen) continue;
        if (!face->planes.empty() && std::fabs(j.normal.x) < 0.0001f && std::fabs(j.normal.y) < 0.0001f &&
            std::fabs(j.normal.z) < 0.0001f)
          continue;
        CutFace(face, entry, n, &j);
      }
    }
  }

  const bool seeded = std::any_of(seeds_.begin(), seeds_.end(), [](ZSliceFace* f) { return f != nullptr; });
  // Removal starts only after every node has cut. CutFace unlinks each face it splits and links
  // none of the three results, so the cut line acts as a wall. The flood from a seed spreads over
  // uncut faces only, and an inside piece, having no edges, is removed alone.
  if (seeded) {
    for (ZSliceFace* seed : seeds_) RemoveConnectedFaces(seed);
    for (ZSliceFace* f : inside_)
      if (!f->removed) RemoveConnectedFaces(f);
    // Relinking lets the next entry's floods cross the lines cut for this one.
    RejoinFaces();
  }
  // An entry without a seed removes nothing; its inside pieces are not
  // handed on to the next entry.
  inside_.clear();
}

void ZMeshSlicer::RejoinFaces() {
  // Every edge record is dropped and rebuilt from the faces still listed. Removed faces thus
  // vanish from all adjacency, and vertices that no face uses end with empty lists.
  edgePool_.clear();
  for (ZSliceVertex* v : vertices_) {
    v->edges.clear();
    v->faces.clear();
  }
  for (ZSliceFace* f : faces_) f->edges.clear();
  for (ZSliceFace* f : faces_) BuildFaceEdges(f);
}

// Two triangles count as intersecting only when each straddles the other's plane and at least one
// of A's cut points falls inside B's crossing segment. On success, out receives A's lone corner,
// the two sides of A that cross B's plane, the crossing points, and their parameters along those
// sides.
bool ZMeshSlicer::IntersectTriangles(const ZSliceFace& a, const ZSliceFace& b, Intersection* out) const {
  const ZVec3 A[3] = {a.corners[0]->position, a.corners[1]->position, a.corners[2]->position};
  const ZVec3 B[3] = {b.corners[0]->position, b.corners[1]->position, b.corners[2]->position};
  // Corners on a plane count for neither side: a triangle that only
  // touches the other's plane along an edge or at a corner is not crossed.
  auto straddles = [](const float d[3]) {
    const bool positive = d[0] > 0.0f || d[1] > 0.0f || d[2] > 0.0f;
    const bool negative = d[0] < 0.0f || d[1] < 0.0f || d[2] < 0.0f;
    return positive && negative;
  };
  float dB[3], dA[3];
  // Distances are measured from a corner of the other triangle along its normal, so their signs
  // give the side; their scale does not matter.
  for (int i = 0; i < 3; ++i) dB[i] = DotProduct(a.normal, B[i] - A[0]);
  if (!straddles(dB)) return false;
  for (int i = 0; i < 3; ++i) dA[i] = DotProduct(b.normal, A[i] - B[0]);
  if (!straddles(dA)) return false;

  // Returns the corner alone on its side: d=(1,2,-1) gives 2, d=(1,-1,-2) gives 0, and d=(1,-1,2)
  // gives 1. A zero distance makes its products zero, so (0,1,-1) gives 0.
  auto lone = [](const float d[3]) { return d[0] * d[1] > 0.0f ? 2 : (d[0] * d[2] > 0.0f ? 1 : 0); };
  // Returns where segment x to y meets the plane through c with normal n, and sets t to the
  // parameter from x. Distances of -1 at x and 3 at y give t=0.25. A side parallel to the plane
  // gives t=0 and x itself.
  auto crossing = [](const ZVec3& n, const ZVec3& c, const ZVec3& x, const ZVec3& y, float& t) {
    const float den = DotProduct(n, y - x);
    t = den != 0.0f ? DotProduct(n, c - x) / den : 0.0f;
    return x + (y - x) * t;
  };
  const int lb = lone(dB);
  float tp = 0.0f, tq = 0.0f;
  // p and q are where B's two sides from its lone corner meet A's plane, so p to q is B's stretch
  // of the line that the two planes share.
  const ZVec3 p = crossing(a.normal, A[0], B[lb], B[(lb + 1) % 3], tp);
  const ZVec3 q = crossing(a.normal, A[0], B[lb], B[(lb + 2) % 3], tq);

  Intersection r;
  r.lone = lone(dA);
  // For each lone corner, these are A's two sides that contain it: lone 0 uses 0-1 and 0-2, lone 1
  // uses 0-1 and 1-2, and lone 2 uses 0-2 and 1-2. t is measured from the lower-numbered corner,
  // not always from the lone one.
  static const int kEdges[3][2][2] = {{{0, 1}, {0, 2}}, {{0, 1}, {1, 2}}, {{0, 2}, {1, 2}}};
  for (int i = 0; i < 2; ++i) {
    r.edgeFrom[i] = kEdges[r.lone][i][0];
    r.edgeTo[i] = kEdges[r.lone][i][1];
    r.cut[i] = crossing(b.normal, B[0], A[r.edgeFrom[i]], A[r.edgeTo[i]], r.t[i]);
  }
  // A lone corner lying exactly on B's plane counts as positive.
  r.lonePositive = dA[r.lone] >= 0.0f;

  const ZVec3 D = q - p;
  const float Dc[3] = {D.x, D.y, D.z};
  int axis = -1;
  // Uses the first axis on which p to q spans more than 0.0001. If the segment is shorter than
  // that on every axis, there is no cut.
  for (int k = 0; k < 3 && axis < 0; ++k)
    if (std::fabs(Dc[k]) > 0.0001f) axis = k;
  if (axis < 0) return false;
  // Both cut points lie on the shared line, so one coordinate places them. With p=(0,0,0) and
  // q=(2,0,0), a cut at (1,0,0) gives s=0.5 and counts, while one at (3,0,0) gives 1.5 and does
  // not. Points within 0.0001 of either end are excluded.
  auto along = [&](const ZVec3& v) {
    const float c[3] = {v.x - p.x, v.y - p.y, v.z - p.z};
    const float s = c[axis] / Dc[axis];
    return s >= 0.0001f && s <= 0.9999f;
  };
  if (!along(r.cut[0]) && !along(r.cut[1])) return false;
  if (out) *out = r;
  return true;
}

// Blends the two corners' weight lists at x, going from cornerA toward cornerB. Bones in both
// lists are interpolated, bones only in A are scaled by 1-x, and bones only in B by x. At x=0.25,
// A {3:0.8, 5:0.2} and B {3:0.4, 7:0.6} give {3:0.7, 5:0.15, 7:0.15}. An index out of range on
// either corner yields an empty list.
std::vector<ZSkinWeight> ZMeshSlicer::BlendWeights(const ZSliceFace& face, int cornerA, int cornerB, float x) const {
  std::vector<ZSkinWeight> blended;
  const size_t ia = static_cast<size_t>(face.weightLists[cornerA]);
  const size_t ib = static_cast<size_t>(face.weightLists[cornerB]);
  if (ia >= weightLists_.size() || ib >= weightLists_.size()) return blended;
  const std::vector<ZSkinWeight>& wa = weightLists_[ia];
  const std::vector<ZSkinWeight>& wb = weightLists_[ib];
  for (const ZSkinWeight& w : wa) {
    const auto other = std::find_if(wb.begin(), wb.end(), [&](const ZSkinWeight& o) { return o.bone == w.bone; });
    blended.push_back({w.bone, other != wb.end() ? w.weight + x * (other->weight - w.weight) : w.weight * (1.0f - x)});
  }
  for (const ZSkinWeight& w : wb) {
    const bool present =
        std::any_of(blended.begin(), blended.end(), [&](const ZSkinWeight& o) { return o.bone == w.bone; });
    if (!present) blended.push_back({w.bone, x * w.weight});
  }
  return blended;
}

ZSliceVertex* ZMeshSlicer::FindOrMakeCutVertex(const ZVec3& p, const ZSliceFace& face, const ZSliceVertex* exclude) {
  // Searches the 27 cells around p for a cut vertex within 0.0001 on every axis and takes the one
  // with the lowest index, so repeated cuts along a shared line reuse one vertex. Only cut
  // vertices are in the map, so a cut point at a body vertex gets a new vertex.
  const int64_t cx = Cell(p.x), cy = Cell(p.y), cz = Cell(p.z);
  ZSliceVertex* best = nullptr;
  for (int64_t dx = -1; dx <= 1; ++dx)
    for (int64_t dy = -1; dy <= 1; ++dy)
      for (int64_t dz = -1; dz <= 1; ++dz) {
        const auto it = cutVertexCells_.find(CellKey(cx + dx, cy + dy, cz + dz));
        if (it == cutVertexCells_.end()) continue;
        for (ZSliceVertex* v : it->second) {
          if (best && v->index >= best->index) continue;
          // Skipping the face's own corners and the other new point keeps the two cut points of
          // one face from collapsing onto one vertex.
          if (v == exclude || v == face.corners[0] || v == face.corners[1] || v == face.corners[2]) continue;
          if (std::fabs(v->position.x - p.x) <= 0.0001f && std::fabs(v->position.y - p.y) <= 0.0001f &&
              std::fabs(v->position.z - p.z) <= 0.0001f)
            best = v;
        }
      }
  if (best) return best;
  ZSliceVertex* v = MakeVertex(p);
  // The new vertex is filed under its own cell only.
  std::vector<ZSliceVertex*>& cell = cutVertexCells_[CellKey(cx, cy, cz)];
  // A hashed cell may hold several cells' vertices; duplicates are harmless.
  if (std::find(cell.begin(), cell.end(), v) == cell.end()) cell.push_back(v);
  return v;
}

// Splits face along nodeFace's plane into two parts. The triangle at the lone corner reuses face,
// and two new faces cover the quadrilateral on the other side. Whichever part lies on the node
// face's negative side is marked inside and queued for removal. The cutting plane is added to all
// three faces so that the same plane never cuts them again.
bool ZMeshSlicer::CutFace(ZSliceFace* face, const ZSlicerEntry& entry, size_t node, ZSliceFace* nodeFace) {
  Intersection cut;
  if (!IntersectTriangles(*face, *nodeFace, &cut)) return false;
  const int L = cut.lone;

  // A node's seed is sought once, among the faces around the lone corner, and only while that
  // corner is on the negative side. The split face itself straddles the plane and so never
  // qualifies.
  if (!cut.lonePositive && node < seeds_.size() && !seeds_[node]) {
    for (ZSliceFace* candidate : face->corners[L]->faces)
      if (IsSeedFace(candidate, face, *entry.nodes[node], nodeFace)) {
        seeds_[node] = candidate;
        break;
      }
  }
  // A face marked inside by an earlier cut leaves inside_ here. It rejoins the list only if its
  // lone-corner part is again on the negative side.
  if (face->inside) EraseSwap(inside_, face);

  int32_t newTex[2] = {0, 0};
  if (!texFloats_.empty()) {
    const int32_t base = static_cast<int32_t>(texFloats_.size() / 2);
    // Each new texture vertex is interpolated along the same side, with the same t, as its cut
    // point, and appended at indices base and base+1.
    for (int i = 0; i < 2; ++i) {
      const size_t from = static_cast<size_t>(face->textureFace[cut.edgeFrom[i]]) * 2;
      const size_t to = static_cast<size_t>(face->textureFace[cut.edgeTo[i]]) * 2;
      const float u = texFloats_[from] + (texFloats_[to] - texFloats_[from]) * cut.t[i];
      const float v = texFloats_[from + 1] + (texFloats_[to + 1] - texFloats_[from + 1]) * cut.t[i];
      texFloats_.push_back(u);
      texFloats_.push_back(v);
      newTex[i] = base + i;
    }
  }
  int32_t newWeights[2] = {0, 0};
  if (bodyHasWeights_) {
    // Likewise, each cut point gets a fresh weight list blended from the two corners of its side.
    for (int i = 0; i < 2; ++i) {
      newWeights[i] = static_cast<int32_t>(weightLists_.size());
      weightLists_.push_back(BlendWeights(*face, cut.edgeFrom[i], cut.edgeTo[i], cut.t[i]));
    }
  }
  ZSliceVertex* made[2];
  made[0] = FindOrMakeCutVertex(cut.cut[0], *face, nullptr);
  made[1] = FindOrMakeCutVertex(cut.cut[1], *face, made[0]);

  // The face leaves its edges' and corners' lists. None of the three parts is linked back until
  // RejoinFaces.
  for (ZSliceEdge* e : face->edges) EraseSwap(e->faces, face);
  face->edges.clear();
  for (ZSliceVertex* c : face->corners) EraseSwap(c->faces, face);

  // a lies on the side from L to L+1, c on the side from L+2 to L.
  const int ai = L == 1 ? 1 : 0;
  const int ci = 1 - ai;
  ZSliceVertex* a = made[ai];
  ZSliceVertex* c = made[ci];
  const int k0 = L, k1 = (L + 1) % 3, k2 = (L + 2) % 3;
  // Reordered so the lone corner comes first. Following k0,k1,k2 keeps the original winding for
  // all three parts.
  ZSliceVertex* corner[3] = {face->corners[k0], face->corners[k1], face->corners[k2]};
  const int32_t tex[3] = {face->textureFace[k0], face->textureFace[k1], face->textureFace[k2]};
  const int32_t wts[3] = {face->weightLists[k0], face->weightLists[k1], face->weightLists[k2]};

  auto setup = [&](ZSliceFace* f, ZSliceVertex* v0, ZSliceVertex* v1, ZSliceVertex* v2, const int32_t t[3],
                   const int32_t w[3]) {
    f->corners[0] = v0;
    f->corners[1] = v1;
    f->corners[2] = v2;
    for (int k = 0; k < 3; ++k) {
      f->textureFace[k] = t[k];
      f->weightLists[k] = w[k];
    }
  };
  const std::vector<ZSlicePlane> planes = face->planes;
  const int32_t smoothing = face->smoothingGroup;
  const int32_t material = face->materialId;
  ZSliceFace* pieces[2];
  {
    const int32_t t1[3] = {newTex[ai], tex[1], tex[2]};
    const int32_t w1[3] = {newWeights[ai], wts[1], wts[2]};
    const int32_t t2[3] = {newTex[ai], tex[2], newTex[ci]};
    const int32_t w2[3] = {newWeights[ai], wts[2], newWeights[ci]};
    pieces[0] = MakeFace();
    setup(pieces[0], a, corner[1], corner[2], t1, w1);
    pieces[1] = MakeFace();
    setup(pieces[1], a, corner[2], c, t2, w2);
  }
  const int32_t t0[3] = {tex[0], newTex[ai], newTex[ci]};
  const int32_t w0[3] = {wts[0], newWeights[ai], newWeights[ci]};
  // face becomes (lone corner, a, c) and keeps its normal, since it stays in the same plane with
  // the same winding. The two pieces get fresh normals below.
  setup(face, corner[0], a, c, t0, w0);

  // The plane refers to the node face's normal rather than copying it, so nodes must outlive every
  // face that records a plane.
  const ZSlicePlane plane{&nodeFace->normal, nodeFace->planeOffset};
  for (ZSliceFace* piece : pieces) {
    piece->smoothingGroup = smoothing;
    piece->materialId = material;
    piece->normal =
        FaceNormal(piece->corners[0]->position, piece->corners[1]->position, piece->corners[2]->position);
    piece->planes = planes;
    piece->planes.push_back(plane);
    if (cut.lonePositive) {
      piece->inside = 1;
      inside_.push_back(piece);
    }
  }
  face->planes.push_back(plane);
  if (!cut.lonePositive) {
    face->inside = 1;
    inside_.push_back(face);
  }
  return true;
}

bool ZMeshSlicer::IsSeedFace(const ZSliceFace* candidate, const ZSliceFace* cut, const ZSlicerNode& node,
                             const ZSliceFace* nodeFace) const {
  // A seed must exist and not yet be removed. It must lie wholly on the negative side of the node
  // face's plane. Together with the face being cut, it must cross no other face of the same node.
  if (!candidate || candidate->removed) return false;
  const ZVec3& origin = nodeFace->corners[0]->position;
  for (const ZSliceVertex* c : candidate->corners)
    if (!(DotProduct(nodeFace->normal, c->position - origin) < 0.0f)) return false;
  for (const ZSliceFace& other : node.faces) {
    if (&other == nodeFace) continue;
    if (IntersectTriangles(*candidate, other, nullptr) || IntersectTriangles(*cut, other, nullptr)) return false;
  }
  return true;
}

void ZMeshSlicer::RemoveFromList(ZSliceFace* face) {
  // listPosition gives the slot directly. If it is stale the list is searched instead, and a face
  // not in the list is left alone. The last face moves into the freed slot and has its position
  // updated; the removed face's own position is not changed.
  size_t pos = static_cast<size_t>(face->listPosition);
  if (pos >= faces_.size() || faces_[pos] != face) {
    const auto it = std::find(faces_.begin(), faces_.end(), face);
    if (it == faces_.end()) return;
    pos = static_cast<size_t>(it - faces_.begin());
  }
  ZSliceFace* last = faces_.back();
  faces_[pos] = last;
  last->listPosition = static_cast<int32_t>(pos);
  faces_.pop_back();
}

void ZMeshSlicer::RemoveConnectedFaces(ZSliceFace* start) {
  // Removes start and every face reachable from it through shared edge records. Each face unlinks
  // itself from its edges before its neighbours are read, so edge lists shrink as the flood goes.
  // Removed faces stay in the pool with their corners; only faces_ and the edge lists drop them.
  if (!start || start->removed) return;
  // Depth first, as recursion in collection order would go, without its
  // depth limit.
  std::vector<ZSliceFace*> stack{start};
  std::vector<ZSliceFace*> collected;
  while (!stack.empty()) {
    ZSliceFace* f = stack.back();
    stack.pop_back();
    if (f->removed) continue;
    collected.clear();
    for (ZSliceEdge* e : f->edges) {
      EraseSwap(e->faces, f);
      for (ZSliceFace* other : e->faces)
        if (!other->removed) collected.push_back(other);
    }
    RemoveFromList(f);
    f->removed = 1;
    // Pushing in reverse makes the first-collected neighbour the next one visited.
    for (auto it = collected.rbegin(); it != collected.rend(); ++it) stack.push_back(*it);
  }
}

// ---- Rebuilding ----

namespace {

// Reads one object block from wide text in the given value form.
ZObject* ReadBlock(ZModel* model, const std::vector<ZChar>& text, uint8_t binary) {
  // The value form is set through a global before reading and is not restored afterwards.
  gBinaryValueMode = binary;
  ZValueCursor cursor(text.data(), text.data() + text.size());
  return model->ReadObject(cursor, true);
}

}  // namespace

// Reads the written block as a new object into the body's model, or into the owner model when the
// body has none. The new object gets a copy of the body's context, and the old body is removed. An
// empty output changes nothing.
void ZMeshSlicer::RebuildBody() {
  ZModel* model = body_ ? body_->ownerModel : nullptr;
  if (!model) model = ownerModel_;
  if (!model || output_.empty()) return;
  // A body whose skin is painted keeps its texture's pixels in the new
  // object as well; other bodies keep none.
  const ZObjectContext* context = body_->GetContext();
  model->makeSkinImages = context && context->PaintsSkin() ? 1 : 0;
  ZObject* rebuilt = ReadBlock(model, output_, binaryBody_);
  model->makeSkinImages = 0;
  output_.clear();
  output_.shrink_to_fit();
  // A block the reader refuses leaves the body as it was.
  if (!rebuilt) return;
  if (ownerModel_ && ownerModel_ != model) rebuilt->ownerModel = ownerModel_;
  if (const ZObjectContext* c = body_->GetContext()) rebuilt->SetContext(new ZObjectContext(*c));
  // The old body is removed only after the new object exists, and body_ then points at the new
  // one.
  model->RemoveObject(body_);
  body_ = rebuilt;
}

// Works like RebuildBody, but for a clothing piece, reading the sub-slicer's block in the piece's
// own value form. The sub-slicer's output is released whether or not reading succeeds. A null
// result means the piece stays as it was.
ZObject* ZMeshSlicer::RebuildPiece(ZObject* piece, ZMeshSlicer& sub) {
  ZModel* model = piece ? piece->ownerModel : nullptr;
  if (!model) model = ownerModel_;
  ZObject* rebuilt = nullptr;
  if (model && !sub.output_.empty()) rebuilt = ReadBlock(model, sub.output_, piece->leadingTextBinary);
  sub.output_.clear();
  sub.output_.shrink_to_fit();
  if (!rebuilt) return nullptr;
  if (ownerModel_ && ownerModel_ != model) rebuilt->ownerModel = ownerModel_;
  if (const ZObjectContext* c = piece->GetContext()) rebuilt->SetContext(new ZObjectContext(*c));
  // Volumes stay with the piece they belong to.
  rebuilt->slicerVolumes = piece->slicerVolumes;
  model->RemoveObject(piece);
  return rebuilt;
}

// ---- Writing ----

namespace {

void AppendAscii(std::vector<ZChar>& out, const char* text) {
  for (const char* p = text; *p; ++p) out.push_back(static_cast<ZChar>(static_cast<unsigned char>(*p)));
}

// Numbers are formatted narrow and widened; the decimal mark is a point
// whatever the process's locale says.
void AppendFormatted(std::vector<ZChar>& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormatted(std::vector<ZChar>& out, const char* format, ...) {
  // Output longer than 255 characters is cut to fit the buffer. vsnprintf returns the untruncated
  // length, hence the second loop bound.
  char buffer[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  // Only the first byte of the locale's decimal mark is compared, and every matching character
  // becomes '.'.
  const char mark = std::localeconv()->decimal_point[0];
  for (int i = 0; i < n && i < static_cast<int>(sizeof buffer) - 1; ++i) {
    char ch = buffer[i];
    if (ch == mark && mark != '.') ch = '.';
    out.push_back(static_cast<ZChar>(static_cast<unsigned char>(ch)));
  }
}

}  // namespace

// Writes the working mesh after the body's leading text, as vertex, face, smoothing, texture,
// material and skin sections. Only vertices used by a listed face are written. They are numbered
// by first use, except where the first faces' numbering can be kept.
void ZMeshSlicer::WriteSlicedMesh() {
  output_.clear();
  output_.reserve(kInitialOutputBytes / sizeof(ZChar));
  if (!body_) return;
  const std::vector<char>& lead = body_->leadingText;
  // The leading text is read as 16-bit units in the host's byte order; an odd final byte is
  // dropped.
  for (size_t i = 0; i + 1 < lead.size(); i += 2) {
    ZChar u = 0;
    std::memcpy(&u, lead.data() + i, 2);
    output_.push_back(u);
  }

  // Numbering.
  std::vector<int32_t> number(vertices_.size(), -1);
  std::vector<int32_t> weightOf(vertices_.size(), -1);
  std::vector<ZSliceVertex*> order;
  order.reserve(vertices_.size());
  size_t start = 0;
  if (!subSlicer_) {
    // The first faces keep their vertices' numbers when they use exactly
    // the first vertices; otherwise kept numbers would collide or point
    // past the list.
    const size_t keep = std::min(faces_.size(), static_cast<size_t>(kPreservedFaces));
    std::vector<uint8_t> used(vertices_.size(), 0);
    size_t distinct = 0;
    int32_t highest = -1;
    for (size_t f = 0; f < keep; ++f)
      for (const ZSliceVertex* v : faces_[f]->corners) {
        if (!used[static_cast<size_t>(v->index)]) {
          used[static_cast<size_t>(v->index)] = 1;
          ++distinct;
        }
        highest = std::max(highest, v->index);
      }
    // If the kept faces use vertices {0,1,2,3}, highest+1 is 4 and equals distinct, so their
    // numbers stay. If they use {0,1,3}, 4 differs from 3, so every vertex is numbered by first
    // use.
    if (highest + 1 == static_cast<int32_t>(distinct)) {
      order.resize(distinct, nullptr);
      for (size_t f = 0; f < keep; ++f)
        for (int k = 0; k < 3; ++k) {
          ZSliceVertex* v = faces_[f]->corners[k];
          const size_t i = static_cast<size_t>(v->index);
          if (number[i] < 0) {
            number[i] = v->index;
            weightOf[i] = faces_[f]->weightLists[k];
            order[i] = v;
          }
        }
      start = keep;
    }
  }
  // Remaining faces number their new vertices in order of first use, after any kept ones; each new
  // vertex gets order.size() at the moment it is met.
  for (size_t f = start; f < faces_.size(); ++f)
    for (int k = 0; k < 3; ++k) {
      ZSliceVertex* v = faces_[f]->corners[k];
      const size_t i = static_cast<size_t>(v->index);
      if (number[i] < 0) {
        number[i] = static_cast<int32_t>(order.size());
        weightOf[i] = faces_[f]->weightLists[k];
        order.push_back(v);
      }
    }

  // Back into the body's own frame, which the rebuilt object applies again
  // (a skinned object of an older file does not apply it).
  ZMatrix4 inverse;
  // The inverse is skipped only for a skinned body whose model is missing or older than version
  // 3.0. A skinned body of a version 2.5 model, for example, is written in world positions.
  const bool applied =
      !(body_->skinned && !(body_->ownerModel && body_->ownerModel->version >= 3.0f));
  if (applied)
    body_->objectMatrix.Inverse(inverse);
  else
    inverse.SetIdentity();

  const size_t texCount = texFloats_.size() / 2;
  const std::vector<ZSkinWeight> none;
  // A vertex without a valid weight list writes an empty list, so the skin section always has one
  // count per vertex.
  auto weightsOf = [&](const ZSliceVertex* v) -> const std::vector<ZSkinWeight>& {
    const int32_t w = weightOf[static_cast<size_t>(v->index)];
    if (!bodyHasWeights_ || w < 0 || static_cast<size_t>(w) >= weightLists_.size()) return none;
    return weightLists_[static_cast<size_t>(w)];
  };

  // Vertices, faces and texture vertices carry a count line. Smoothing groups, texture faces and
  // material ids write one line per face without a count. Every texture vertex is written,
  // including ones no remaining face uses.
  if (!binaryBody_) {
    AppendAscii(output_, "VERTICES\r\n");
    AppendFormatted(output_, "%d\r\n", static_cast<int>(order.size()));
    for (const ZSliceVertex* v : order) {
      const ZVec3 p = inverse.TransformPoint(v->position);
      AppendFormatted(output_, "[%.4f,%.4f,%.4f]\r\n", p.x, p.y, p.z);
    }
    AppendAscii(output_, "FACES\r\n");
    AppendFormatted(output_, "%d\r\n", static_cast<int>(faces_.size()));
    for (const ZSliceFace* f : faces_)
      AppendFormatted(output_, "[%d,%d,%d]\r\n", number[static_cast<size_t>(f->corners[0]->index)],
                      number[static_cast<size_t>(f->corners[1]->index)],
                      number[static_cast<size_t>(f->corners[2]->index)]);
    AppendAscii(output_, "SMOOTH_GROUPS\r\n");
    for (const ZSliceFace* f : faces_) AppendFormatted(output_, "%d\r\n", f->smoothingGroup);
    AppendAscii(output_, "TEXTURE_VERTICES\r\n");
    AppendFormatted(output_, "%d\r\n", static_cast<int>(texCount));
    for (size_t t = 0; t < texCount; ++t)
      AppendFormatted(output_, "[%.4f,%.4f]\r\n", texFloats_[t * 2], texFloats_[t * 2 + 1]);
    AppendAscii(output_, "TEXTURE_FACES\r\n");
    for (const ZSliceFace* f : faces_)
      AppendFormatted(output_, "[%d,%d,%d]\r\n", f->textureFace[0], f->textureFace[1], f->textureFace[2]);
    AppendAscii(output_, "MATERIAL_IDS\r\n");
    for (const ZSliceFace* f : faces_) AppendFormatted(output_, "%d\r\n", f->materialId);
    AppendAscii(output_, "END_VERTEX_DATA\r\nSKIN_DATA\r\n");
    for (const ZSliceVertex* v : order) {
      const std::vector<ZSkinWeight>& w = weightsOf(v);
      AppendFormatted(output_, "%d\r\n", static_cast<int>(w.size()));
      for (const ZSkinWeight& s : w) AppendFormatted(output_, "%d\r\n%.4f\r\n", s.bone, s.weight);
    }
    AppendAscii(output_, "END_SKIN_DATA\r\nEND_OBJECT\r\nEND_OBJECTS\r\nEND_GEOMETRY\r\nEND_ANIMATION");
    return;
  }

  // The binary layout is the model file writer's.
  ZValueList values;
  values.Str(u"VERTICES").Int(static_cast<int32_t>(order.size()));
  for (const ZSliceVertex* v : order) {
    const ZVec3 p = inverse.TransformPoint(v->position);
    values.Vec3(p.x, p.y, p.z);
  }
  values.Str(u"FACES").Int(static_cast<int32_t>(faces_.size()));
  for (const ZSliceFace* f : faces_)
    values.Int3(number[static_cast<size_t>(f->corners[0]->index)], number[static_cast<size_t>(f->corners[1]->index)],
                number[static_cast<size_t>(f->corners[2]->index)]);
  values.Str(u"SMOOTH_GROUPS");
  for (const ZSliceFace* f : faces_) values.Int(f->smoothingGroup);
  values.Str(u"TEXTURE_VERTICES").Int(static_cast<int32_t>(texCount));
  for (size_t t = 0; t < texCount; ++t) values.Vec2(texFloats_[t * 2], texFloats_[t * 2 + 1]);
  values.Str(u"TEXTURE_FACES");
  for (const ZSliceFace* f : faces_) values.Int3(f->textureFace[0], f->textureFace[1], f->textureFace[2]);
  values.Str(u"MATERIAL_IDS");
  for (const ZSliceFace* f : faces_) values.Int(f->materialId);
  values.Str(u"END_VERTEX_DATA").Str(u"SKIN_DATA");
  for (const ZSliceVertex* v : order) {
    const std::vector<ZSkinWeight>& w = weightsOf(v);
    values.Int(static_cast<int32_t>(w.size()));
    for (const ZSkinWeight& s : w) values.Int(s.bone).Float(s.weight);
  }
  values.Str(u"END_SKIN_DATA").Str(u"END_OBJECT").Str(u"END_OBJECTS").Str(u"END_GEOMETRY").Str(u"END_ANIMATION");
  const std::string bytes = WriteBinaryValues(values.entries);
  // Past the file's byte-order mark and "B" marker.
  constexpr size_t kMarker = 6;
  // Bytes are paired low byte first into code units; an odd trailing byte is dropped.
  for (size_t i = kMarker; i + 1 < bytes.size(); i += 2)
    output_.push_back(static_cast<ZChar>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8)));
}
