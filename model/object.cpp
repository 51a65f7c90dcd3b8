/*
 * Builds and maintains one mesh object of a model: clone copying, parent and constraint lookup, a
 * byte record of the animation state, face planes in object and world space, and the Finalise pass
 * that turns read data into drawable arrays. Finalise runs its steps in a fixed order, since each
 * reads what the one before it made. Face records hold pointers into currentPositions,
 * currentSmooth, currentTangents and cornerTexCoords, so they must be relinked after those arrays
 * are rebuilt. Members that read ownerModel fall back to a nullptr result, zero, the identity
 * matrix or an early return when it is null.
 */
#include "model/object.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <unordered_map>

#include "avatar/skin_image.h"
#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "model/mesh_deformer.h"
#include "media/video_texture.h"
#include "model/model.h"
#include "render/texture_manager.h"

ZObject::ZObject(ZEngine* engine) { owner = engine; }

// Model data is copied from the template and instance data starts fresh; clone marks the copy for
// code that checks it.
ZObject::ZObject(const ZObject& o) : ZObjectData(o), ZObjectInstanceData() {
  clone = 1;
  // Bones and dummies keep the template's selection name, and any other object takes a new one
  // from the engine.
  if (!bone && !dummy && owner) selectionName = owner->TakeSelectionName();
  // The clone's tracks share the template's keys; its deformer is its own.
  currentActionType = -1;
  tracks.reserve(o.tracks.size());
  for (const ZAnimationTrack& t : o.tracks) {
    tracks.emplace_back(t);
    // Each copied track is repointed at the clone, so it drives the clone and not the template.
    tracks.back().ownerObject = this;
  }
  if (o.deformer) {
    // The deformer copy is bound to the clone, and the rest arrays it writes to are then made the
    // clone's own.
    deformer = std::make_unique<ZMeshDeformer>(*o.deformer, this);
    // The deformer rewrites the rest positions, smoothing normals and
    // tangents: shared, one instance's morph would show on the others.
    restPositions.MakeOwn();
    restSmooth.MakeOwn();
    restTangents.MakeOwn();
  }
  // The clone's own buffers, coloured by the template's model until the
  // model clone hands it its own.
  ownerModel = o.ownerModel;
  BuildVertexBuffers();
  // With ownerModel back to nullptr, FindParent returns nullptr and the bounds and plane code use
  // the identity matrix until the model clone sets the model.
  ownerModel = nullptr;
}

ZObject::~ZObject() {
  ZVideoTexture::Release(this);
}

// The views are copied into owned strings, so the caller's text may go away after the call;
// ResolveConstraintTarget matches against them later.
void ZObject::SetConstraintNames(ZStringView first, ZStringView second, ZStringView third) {
  constraintWords[0] = ZString(first);
  constraintWords[1] = ZString(second);
  constraintWords[2] = ZString(third);
}

void ZObject::ResolveConstraintTarget() {
  if (!ownerModel) return;
  // An unused word (no CONSTRAINTS line) names no object, not a nameless one.
  auto names = [this](const ZString& name) {
    for (const ZString& word : constraintWords)
      if (!word.empty() && name == word) return true;
    return false;
  };
  // The loop does not stop at a match: the last object whose name equals any non-empty word
  // becomes the target. With no match, constraintTarget keeps its earlier value.
  for (ZObject* o : ownerModel->objects)
    if (names(o->name)) constraintTarget = o;
}

ZObject* ZObject::FindParent() const {
  if (!ownerModel) return nullptr;
  // Files older than 4.101 link by name, and the first object with that name wins. Newer files
  // link by an index into ownerModel->objects, and an index outside it gives no parent.
  if (ownerModel->version < 4.101f) {
    // No PARENT line means no parent, not the first nameless object.
    if (parentName.empty()) return nullptr;
    for (ZObject* o : ownerModel->objects)
      if (o->name == parentName) return o;
  } else if (parentIndex >= 0 && parentIndex < static_cast<int32_t>(ownerModel->objects.size())) {
    return ownerModel->objects[parentIndex];
  }
  return nullptr;
}

// With no parent found, parent keeps its old value and no children list changes. Each successful
// call appends this object to the parent's children.
void ZObject::LinkParent() {
  ZObject* found = FindParent();
  if (!found) return;
  parent = found;
  found->children.push_back(this);
}

namespace {

// Appends plain values to a fixed-size record.
class RecordWriter {
 public:
  // Values are appended as their raw bytes in host byte order, with no padding between them, so a
  // reader must use the same layout and byte order.
  explicit RecordWriter(std::vector<uint8_t>& out) : out_(out) {}
  template <typename T>
  void Put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out_.insert(out_.end(), p, p + sizeof(T));
  }
  // Writes exactly `units` UTF-16 units, cutting longer text and filling with zeros. For example
  // "arm" with 256 units gives 3 units and 253 zeros, 512 bytes.
  void PutText(const ZString& text, size_t units) {
    for (size_t i = 0; i < units; ++i) Put<uint16_t>(i < text.size() ? text[i] : 0);
  }

 private:
  std::vector<uint8_t>& out_;
};

}  // namespace

namespace {

// Offsets in an object record of what a restore takes back: after the
// counts, flags, boxes, centre, radius, scale, pivots, selection name, rest
// scale, ten matrices and the clip-set pose (1028 bytes).
constexpr size_t kRawActionType = 1028;
// Each of these fields is 4 bytes, in the order WriteRaw puts currentActionType, currentTrack and
// the track count.
constexpr size_t kRawCurrentTrack = 1032;
constexpr size_t kRawTrackCount = 1036;

// memcpy reads the value from any alignment, in the host byte order that RecordWriter wrote.
int32_t ReadInt(const uint8_t* at) {
  int32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

}  // namespace

// The record is a fixed image of kRawImageSize bytes (the fields, then zeros), followed by each
// track's raw bytes. RestoreRaw takes back only the action type, the current track and the tracks.
int ZObject::WriteRaw(ZFileLoader& writer) const {
  std::vector<uint8_t> record;
  record.reserve(kRawImageSize + tracks.size() * ZAnimationTrack::kRawSize);
  RecordWriter w(record);
  w.Put(vertexCount);
  w.Put(faceCount);
  w.Put(texCoordCount);
  for (uint8_t b : {clone, bone, dummy, root, skinned, ikJoint, visible, platformStructure, platformTerrain,
                    collidesWithCamera, collidesWithActors, nonUnitScale, fileNonUnitScale, uvPlacementMode, culled,
                    visibilityTested})
    w.Put(b);
  w.Put(box.minX);
  w.Put(box.maxX);
  w.Put(box.minY);
  w.Put(box.maxY);
  w.Put(box.minZ);
  w.Put(box.maxZ);
  for (const ZVec3& c : box.corners) w.Put(c);
  w.Put(localBox);
  for (const ZVec3& c : localCorners) w.Put(c);
  w.Put(localCentre);
  w.Put(centre);
  w.Put(radius);
  w.Put(scale);
  w.Put(pivot);
  w.Put(pivotAsRead);
  w.Put(currentPivot);
  w.Put(selectionName);
  w.Put(restScale);
  for (const ZMatrix4* m : {&restScaleMatrix, &offsetMatrix, &restMatrix, &inverseRestMatrix, &localPoseMatrix,
                            &objectMatrix, &frameMatrix, &inverseFrameMatrix, &skinMatrix, &clipSetPoseMatrix})
    w.Put(m->m);
  w.Put(clipSetPosition);
  w.Put(clipSetRotation);
  w.Put(currentActionType);
  w.Put(currentTrack);
  w.Put(static_cast<int32_t>(tracks.size()));
  w.Put(shapeClass);
  w.Put(parentIndex);
  w.Put(sortedTransparency);
  w.Put(deformationData);
  w.Put(hasKeys);
  // The object, parent and constraint names take 512 bytes each, whatever their length.
  w.PutText(name, 256);
  w.PutText(parentName, 256);
  for (const ZString& c : constraintWords) w.PutText(c, 256);
  // Padding to a fixed size puts the track data at the same offset in every record, which is where
  // RestoreRaw looks for it.
  record.resize(kRawImageSize, 0);
  for (const ZAnimationTrack& t : tracks) t.AppendRaw(record);
  writer.Write(record.data(), record.size());
  return 0;
}

// Returns false and leaves offset and the object unchanged on any failed check. On success, offset
// moves past the image and every track.
bool ZObject::RestoreRaw(const uint8_t* data, size_t size, size_t& offset) {
  // Comparing offset with size first keeps size - offset from wrapping.
  if (!data || offset > size || size - offset < kRawImageSize) return false;
  const uint8_t* record = data + offset;
  const int32_t actionType = ReadInt(record + kRawActionType);
  const int32_t track = ReadInt(record + kRawCurrentTrack);
  const int32_t count = ReadInt(record + kRawTrackCount);
  // The count is checked by division, so count × kRawSize cannot overflow. For example, with room
  // for two tracks after the image, a count of 3 fails here.
  if (count < 0 || static_cast<size_t>(count) > (size - offset - kRawImageSize) / ZAnimationTrack::kRawSize)
    return false;
  // A record of another model (or a changed one): its tracks are not ours.
  if (static_cast<size_t>(count) != tracks.size()) return false;
  // The track must lie in [0, count) when there are tracks, and must be exactly 0 when there are
  // none.
  if (track < 0 || (track >= count && count > 0) || (count == 0 && track != 0)) return false;
  currentActionType = actionType;
  currentTrack = track;
  const uint8_t* at = record + kRawImageSize;
  for (ZAnimationTrack& t : tracks) {
    // Each track reads its own kRawSize bytes, in the order WriteRaw wrote them.
    t.RestoreRaw(at);
    at += ZAnimationTrack::kRawSize;
  }
  offset += kRawImageSize + static_cast<size_t>(count) * ZAnimationTrack::kRawSize;
  return true;
}

// ---- Clips ----

void ZObject::StartTrack(int32_t actionType, int32_t repeatMode, int32_t clip, uint8_t reverseByte) {
  // An out-of-range clip changes nothing. Otherwise the current action and track switch, the track
  // takes the repeat mode and reverse flag, and its deformer channel (-1 is none) starts in the
  // same direction.
  if (clip < 0 || static_cast<size_t>(clip) >= tracks.size()) return;
  currentActionType = actionType;
  currentTrack = clip;
  ZAnimationTrack& t = tracks[clip];
  t.reverse = reverseByte;
  t.repeatMode = repeatMode;
  if (t.deformerChannel != -1 && deformer) deformer->StartChannel(t.deformerChannel, reverseByte);
}

void ZObject::DuplicateTrack(int32_t clip) {
  if (clip < 0 || static_cast<size_t>(clip) >= tracks.size()) return;
  // The copy gets this object as owner and the index it will have once appended, which is the old
  // track count.
  ZAnimationTrack copy(tracks[clip]);
  copy.ownerObject = this;
  copy.clipIndex = static_cast<int32_t>(tracks.size());
  tracks.push_back(std::move(copy));
}

// Without a model the clip time is 0.
float ZObject::GetClipTime() const { return ownerModel ? ownerModel->clipPlayTime : 0.0f; }

void ZObject::AddEmptyTrack() {
  ZAnimationTrack t(owner);
  t.ownerObject = this;
  // The new track's clipIndex equals its position in tracks.
  t.clipIndex = static_cast<int32_t>(tracks.size());
  tracks.push_back(std::move(t));
}

// ---- Face planes ----

void ZObject::BuildFacePlanes(bool withMargin) {
  // Planes are kept when the count already matches, so their tags survive unless withMargin resets
  // them.
  if (facePlanes.size() != static_cast<size_t>(faceCount)) facePlanes.assign(faceCount, ZPlane());
  ZMatrix4 n;
  // Normals are moved by the inverse transpose of objectMatrix, which keeps them perpendicular to
  // faces under non-uniform scale.
  objectMatrix.InverseTranspose(n);
  const float margin = owner ? owner->planeMargin : 0.0f;
  for (int f = 0; f < faceCount; ++f) {
    ZPlane& plane = facePlanes[f];
    plane.normal = n.TransformDirection(faceNormals[f]).Normalize();
    // d = -(p·n) for the face's first corner, so n·x + d = 0 on the plane. A margin of 0.5 lowers
    // d by 0.5, and with a unit normal that moves the plane 0.5 along it.
    plane.d = DotProduct(currentPositions[faces[f][0]].Negate(), plane.normal);
    if (withMargin) {
      plane.d -= margin;
      plane.tag = 0;
    }
  }
}

// Runs when BuildWorldFacePlanes calls it, after worldPositions has been filled.
void ZObject::ComputeWorldFaceNormals() {
  worldFaceNormals.assign(faceCount, ZVec3());
  // FaceNormal already negates for a negative scale component, so negating again here cancels it.
  // The result is the plain cross product of the world corners, with FaceNormal's near-zero
  // substitution.
  const bool mirrored = scale.x < 0.0f || scale.y < 0.0f || scale.z < 0.0f;
  bool degenerate = false;
  for (int f = 0; f < faceCount; ++f) {
    const ZIndex3& t = faces[f];
    ZVec3 n = FaceNormal(worldPositions[t[0]], worldPositions[t[1]], worldPositions[t[2]], degenerate);
    // World normals follow the world winding, whatever the scale says.
    worldFaceNormals[f] = mirrored ? n.Negate() : n;
  }
}

void ZObject::BuildWorldFacePlanes() {
  // currentPositions already carry objectMatrix, so only the model matrix is applied here; without
  // a model that is the identity.
  const ZMatrix4 w = ownerModel ? ownerModel->modelMatrix : ZMatrix4();
  worldPositions.resize(vertexCount);
  for (int i = 0; i < vertexCount; ++i) worldPositions[i] = w.TransformPoint(currentPositions[i]);
  ComputeWorldFaceNormals();
  BuildPlanesFromWorldData();
}

void ZObject::BuildPlanesFromWorldData() {
  // If the world arrays do not match the counts, facePlanes is left as it was.
  if (worldPositions.size() != static_cast<size_t>(vertexCount) ||
      worldFaceNormals.size() != static_cast<size_t>(faceCount))
    return;
  facePlanes.assign(faceCount, ZPlane());
  for (int f = 0; f < faceCount; ++f) {
    facePlanes[f].normal = worldFaceNormals[f];
    facePlanes[f].d = DotProduct(worldPositions[faces[f][0]].Negate(), worldFaceNormals[f]);
  }
}

// ---- Finalisation ----

int ZObject::Finalise() {
  // The order matters. Material groups come before texture coordinates, which walk the groups.
  // Face normals come before smooth vertices, which sum them. Smooth records and corner
  // coordinates come before tangents. Those come before the transform that fills their current
  // copies, and the transform comes before the bounds, which read current positions.
  if (Drawable()) {
    ComputeFaceNormals();
    BuildMaterialGroups();
    BuildTexCoordsAndFaceRecords();
    BuildSmoothVertices();
    ComputeTangents();
    TransformVertices();
    LinkFaceRecords();
    ComputeLocalBounds();
    if (owner) selectionName = owner->TakeSelectionName();
  } else {
    TransformVertices();
  }
  // The inverse rest matrix is recomputed on both paths.
  restMatrix.Inverse(inverseRestMatrix);
  // Whatever draws through the vertex arrays needs the buffers: actors, text
  // models, and actors read from files too old to name their kind.
  if (ownerModel && (ownerModel->kind == ZModel::kActor || ownerModel->kind == ZModel::kText || ownerModel->actor))
    BuildVertexBuffers();
  SortMaterialGroups();
  return 0;
}

// The normal is (a−b)×(b−c). For a=(0,0,0), b=(1,0,0), c=(0,1,0): u=(−1,0,0), v=(1,−1,0),
// n=(0,0,1). Three collinear corners give (0,0,0), which becomes (0,0,1) only when the model has
// neither collisions nor heights. degenerate is always set false.
ZVec3 ZObject::FaceNormal(ZVec3 a, ZVec3 b, ZVec3 c, bool& degenerate) const {
  const ZVec3 u = a.Subtract(b);
  const ZVec3 v = b.Subtract(c);
  ZVec3 n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
  n.Normalize();
  auto small = [](float f) { return f > -0.01f && f < 0.01f; };
  if (small(n.x) && small(n.y) && small(n.z) && ownerModel && !ownerModel->collisions && !ownerModel->heights)
    n.z = 1.0f;
  if (scale.x < 0.0f || scale.y < 0.0f || scale.z < 0.0f) n = n.Negate();
  degenerate = false;
  return n;
}

int ZObject::ComputeFaceNormals() {
  // Normals come from restPositions, so they are in object space before any transform.
  ResizeFresh(faceNormals, static_cast<size_t>(std::max(faceCount, 0)));
  bool degenerate = false;
  for (int f = 0; f < faceCount; ++f) {
    const ZIndex3& t = faces[f];
    faceNormals[f] = FaceNormal(restPositions[t[0]], restPositions[t[1]], restPositions[t[2]], degenerate);
  }
  return 0;
}

void ZObject::BuildSmoothVertices() {
  // Smoothing groups that are missing or the wrong size become group 1 for every face, which takes
  // the one-group path below.
  if (smoothingGroups.size() != static_cast<size_t>(faceCount)) {
    std::vector<int32_t> ones;
    ResizeFresh(ones, static_cast<size_t>(faceCount), 1);
    smoothingGroups.Assign(std::move(ones));
  }
  // Each face corner gets the index of a smooth-vertex record; -1 marks one not yet given.
  ResizeFresh(smoothTriples, static_cast<size_t>(faceCount), ZIndex3{{-1, -1, -1}});
  // A face is degenerate when two of its corners name the same vertex.
  auto degenerate = [](const ZIndex3& t) { return t[0] == t[1] || t[1] == t[2] || t[0] == t[2]; };

  // The faces that use each vertex, in face order, without degenerate faces:
  // counted first, then filled, so that the lists of every vertex share one
  // array and cost no allocation of their own.
  const size_t vertices = static_cast<size_t>(std::max(vertexCount, 0));
  std::vector<int32_t> start;
  ResizeFresh(start, vertices + 1, 0);
  for (int f = 0; f < faceCount; ++f) {
    if (degenerate(faces[f])) continue;
    // Counting pass. For faces {0,1,2} and {0,2,3} over 4 vertices, start becomes [0,2,1,2,1], and
    // the prefix sum below makes it [0,2,3,5,6]. Vertex 2's faces are then store[3..5) = {0,1}.
    for (int k = 0; k < 3; ++k) ++start[static_cast<size_t>(faces[f][k]) + 1];
  }
  for (size_t v = 0; v < vertices; ++v) start[v + 1] += start[v];
  std::vector<int32_t> store;
  ResizeFresh(store, static_cast<size_t>(start[vertices]));
  {
    std::vector<int32_t> next;
    // next starts as a copy of each vertex's start offset and serves as its write cursor.
    AssignFresh(next, start.data(), vertices);
    for (int f = 0; f < faceCount; ++f) {
      if (degenerate(faces[f])) continue;
      // Faces are written in rising f, so each vertex's list stays in face order.
      for (int k = 0; k < 3; ++k) store[static_cast<size_t>(next[faces[f][k]]++)] = f;
    }
  }

  // The records' face spans point into smoothFaceStore, so it must stay unassigned while those
  // records are in use.
  smoothFaceStore.Assign(std::move(store));
  const int32_t* const lists = smoothFaceStore.data();

  // One record per (vertex, group) run of faces: made by the first corner
  // that needs it, its normal summed once, and shared by every other corner
  // of the run, a degenerate face's included. A degenerate corner whose
  // vertex has no face of its group gets a record of its own with no faces
  // and a zero normal.
  std::vector<ZSmoothVertex> made;
  // A record's normal is the normalized sum of its faces' normals; with no faces the sum stays
  // zero. It returns the record's index in made.
  auto makeRecord = [&](int32_t v, const int32_t* first, int32_t count) {
    ZSmoothVertex sv;
    sv.vertex = v;
    ZVec3 sum;
    sv.faces = ZFaceSpan{first, count};
    for (int32_t g : sv.faces) sum = sum.Add(faceNormals[g]);
    sv.normal = sum.Normalize();
    made.push_back(sv);
    return static_cast<int32_t>(made.size() - 1);
  };
  const int32_t* const groupOfFace = smoothingGroups.data();
  // With no faces the range is empty: all_of gives true without reading groupOfFace[0].
  const bool oneGroup =
      std::all_of(groupOfFace, groupOfFace + faceCount, [&](int32_t g) { return g == groupOfFace[0]; });
  if (oneGroup) {
    // Every face in one group (the usual case, and every object without
    // smoothing groups): a vertex's whole list is its one run.
    std::vector<int32_t> recordOf;
    ResizeFresh(recordOf, vertices, -1);
    size_t used = 0;
    // The reservation is the number of vertices with at least one face, which is how many shared
    // records there will be. Degenerate corners of faceless vertices add more.
    for (size_t v = 0; v < vertices; ++v) used += start[v + 1] > start[v] ? 1 : 0;
    ReserveFresh(made, used);
    for (int f = 0; f < faceCount; ++f)
      for (int k = 0; k < 3; ++k) {
        const int32_t v = faces[f][k];
        const int32_t count = start[v + 1] - start[v];
        int32_t& record = recordOf[v];
        if (count > 0 && record >= 0) {
          smoothTriples[f][k] = record;
          continue;
        }
        // A corner whose vertex has no non-degenerate face gets a fresh empty record each time,
        // and it is not stored for reuse.
        const int32_t index = makeRecord(v, lists + start[v], count);
        smoothTriples[f][k] = index;
        if (count > 0) record = index;
      }
    std::vector<int32_t>().swap(start);
  } else {
    // Within a vertex's list, the faces of one smoothing group form one run
    // (face order kept inside it); the runs of a vertex are in group order
    // so that a corner finds its run by a binary search.
    struct Run {
      int32_t group;
      int32_t first;
      int32_t count;
      int32_t record;
    };
    std::vector<Run> runs;
    runs.reserve(vertices);
    std::vector<int32_t> runStart(vertices + 1, 0);
    // sorted and lists are the same array, so sorting a vertex's faces by group here reorders what
    // the record spans will see.
    int32_t* const sorted = smoothFaceStore.data();
    const auto groupOf = [groupOfFace](int32_t f) { return groupOfFace[f]; };
    const auto byGroup = [&groupOf](int32_t a, int32_t b) { return groupOf(a) < groupOf(b); };
    for (size_t v = 0; v < vertices; ++v) {
      runStart[v] = static_cast<int32_t>(runs.size());
      int32_t* const begin = sorted + start[v];
      int32_t* const end = sorted + start[v + 1];
      bool sameGroup = true;
      // Only a vertex whose faces span more than one group is sorted.
      for (int32_t* p = begin; p != end && sameGroup; ++p) sameGroup = groupOf(*p) == groupOf(*begin);
      if (!sameGroup) {
        if (end - begin <= 16) {
          // Short lists: an insertion sort, stable and without a buffer.
          for (int32_t* p = begin + 1; p < end; ++p)
            for (int32_t* q = p; q > begin && byGroup(q[0], q[-1]); --q) std::swap(q[0], q[-1]);
        } else {
          std::stable_sort(begin, end, byGroup);
        }
      }
      for (int32_t* p = begin; p != end;) {
        int32_t* q = p + 1;
        while (q != end && groupOf(*q) == groupOf(*p)) ++q;
        // first is an offset into smoothFaceStore, so lists + first reaches the run's faces.
        // record stays -1 until some corner needs it.
        runs.push_back(Run{groupOf(*p), static_cast<int32_t>(p - sorted), static_cast<int32_t>(q - p), -1});
        p = q;
      }
    }
    runStart[vertices] = static_cast<int32_t>(runs.size());
    std::vector<int32_t>().swap(start);

    ReserveFresh(made, runs.size());
    for (int f = 0; f < faceCount; ++f) {
      const int32_t group = groupOfFace[f];
      for (int k = 0; k < 3; ++k) {
        const int32_t v = faces[f][k];
        Run* const first = runs.data() + runStart[v];
        Run* const last = runs.data() + runStart[v + 1];
        // Runs are in group order. For runs with groups [1,3,4], group 3 finds the second run.
        // Group 2 lands on 3, does not match, and so gets an empty record. Only degenerate faces,
        // which are not in the lists, can miss their run.
        Run* run = std::lower_bound(first, last, group, [](const Run& r, int32_t g) { return r.group < g; });
        if (run == last || run->group != group) run = nullptr;
        if (run && run->record >= 0) {
          smoothTriples[f][k] = run->record;
          continue;
        }
        const int32_t index = run ? makeRecord(v, lists + run->first, run->count) : makeRecord(v, nullptr, 0);
        smoothTriples[f][k] = index;
        if (run) run->record = index;
      }
    }
  }
  // The working tables are gone before the records are copied: a big
  // mesh's peak is here.
  made.shrink_to_fit();
  smoothVertexCount = static_cast<int32_t>(made.size());
  std::vector<ZSmoothVertex> rest;
  // rest and current start equal. TransformVertices later rewrites the current normals, while rest
  // keeps object space; both copies' spans point into smoothFaceStore.
  AssignFresh(rest, made.data(), made.size());
  restSmooth.Assign(std::move(rest));
  currentSmooth = std::move(made);
}

void ZObject::RecomputeSmoothNormals() {
  // Both current and rest normals get the untransformed sum of the present face normals.
  for (int i = 0; i < smoothVertexCount; ++i) {
    ZVec3 sum;
    for (int32_t f : currentSmooth[i].faces) sum = sum.Add(faceNormals[f]);
    currentSmooth[i].normal = sum.Normalize();
    restSmooth[i].normal = currentSmooth[i].normal;
  }
}

void ZObject::BuildTexCoordsAndFaceRecords() {
  // 1. Corner texture coordinates through each group's material placement.
  std::vector<ZTexCoord> corners;
  if (!rawTexCoords.empty()) {
    // A mis-sized texture face list becomes all zeros, so every corner reads rawTexCoords[0].
    if (textureFaces.size() != static_cast<size_t>(faceCount)) textureFaces.Assign(std::vector<ZIndex3>(faceCount));
    corners.reserve(static_cast<size_t>(faceCount) * 3);
    // Every corner of every face in a group gets a new entry, numbered in group order. Afterwards
    // textureFaces[f][k] indexes cornerTexCoords, not rawTexCoords.
    for (size_t gi = 0; gi < groups.size(); ++gi) {
      const ZMaterialGroup& group = groups[gi];
      const ZMaterial& m = *group.material;
      const float cw = std::cos(m.wAngle), sw = std::sin(m.wAngle);
      const float cf = std::cos(m.frameRotation), sf = std::sin(m.frameRotation);
      for (int f = group.firstFace; f < group.firstFace + group.faceCount; ++f) {
        for (int k = 0; k < 3; ++k) {
          const ZTexCoord raw = rawTexCoords[textureFaces[f][k]];
          ZTexCoord out;
          // Offset, rotation about (0.5, 0.5) by wAngle, then tiling. With zero angle and offsets
          // and a tiling of 2, a raw u of 0.75 gives K=0.25 and out.u = 2×0.25+0.5 = 1.0.
          if (uvPlacementMode == 0) {
            const float K = (raw.u - m.uOffset) - 0.5f;
            const float L = (raw.v - m.vOffset) - 0.5f;
            out.u = m.uTiling * (cw * K - sw * L) + 0.5f;
            out.v = (cw * L + sw * K) * m.vTiling + 0.5f;
          } else {
            const float K = raw.u - 0.5f;
            const float L = raw.v - 0.5f;
            const float M = ((cf * K - sf * L) + 0.5f - m.frameTranslationU) * m.uTiling - m.uOffset - 0.5f;
            const float O = ((cf * L + sf * K) + 0.5f - m.frameTranslationV) * m.vTiling - m.vOffset - 0.5f;
            out.u = (cw * M - sw * O) + 0.5f;
            out.v = (cw * O + sw * M) + 0.5f;
          }
          textureFaces[f][k] = static_cast<int32_t>(corners.size());
          corners.push_back(out);
        }
      }
    }
    texCoordCount = static_cast<int32_t>(corners.size());
  } else {
    // Every corner has the coordinate (0, 0): one zeroed entry that every
    // texture face entry names, rather than three per face that nothing
    // tells apart. Without a texture face list from the file there is none
    // (a missing list names entry 0).
    corners.assign(1, ZTexCoord());
    if (textureFaces.size() == static_cast<size_t>(faceCount))
      for (int f = 0; f < faceCount; ++f) textureFaces[f] = ZIndex3();
    else
      textureFaces.Clear();
    texCoordCount = 0;
  }
  cornerTexCoords.Assign(std::move(corners));

  // 2. Default colour and alpha tables.
  const bool hasColours = colourVertexCount > 0 && !colourVertices.empty();
  const bool hasAlphas = alphaCount > 0 && !alphaValues.empty();
  // Each table alone is completed with a one-entry default of the other: alpha 255, or white.
  // Every face then names entry 0.
  if (hasColours && !hasAlphas) {
    alphaValues.Assign({255});
    alphaFaces.Assign(std::vector<ZIndex3>(faceCount));
  } else if (hasAlphas && !hasColours) {
    colourVertices.Assign({ZColor3(255, 255, 255)});
    colourFaces.Assign(std::vector<ZIndex3>(faceCount));
  }

  // 3. Face records are made when asked for; kept ones take the new looks.
  FillKeptFaceLooks();
}

// Groups are expected sorted by firstFace. For groups starting at 0, 10 and 25 with counts 10, 15
// and 5, face 12 gives the group at 10. Face 40 is held by no group and gives nullptr.
const ZMaterialGroup* ZObject::GroupOfFace(int32_t f) const {
  // The groups are runs of faces in face order: the last one starting at or
  // before f holds it, if any does.
  const ZMaterialGroup* first = groups.data();
  const ZMaterialGroup* last = first + groups.size();
  const ZMaterialGroup* at =
      std::upper_bound(first, last, f, [](int32_t face, const ZMaterialGroup& g) { return face < g.firstFace; });
  auto holds = [f](const ZMaterialGroup& g) {
    // The sum is taken in 64 bits, so firstFace + faceCount cannot overflow.
    return f >= g.firstFace && static_cast<int64_t>(f) < static_cast<int64_t>(g.firstFace) + g.faceCount;
  };
  if (at != first && holds(at[-1])) return at - 1;
  // Groups out of face order: the last one that holds it.
  for (const ZMaterialGroup* g = last; g != first;)
    if (holds(*--g)) return g;
  return nullptr;
}

void ZObject::FillFaceLook(const ZMaterialGroup& group, int32_t f, ZFaceRecord& r) const {
  r.firstOfGroup = (f == group.firstFace) ? 1 : 0;
  const size_t corner = static_cast<size_t>(f) * 3;
  // Placed coordinates are named by the texture faces; without them an
  // object keeps one zeroed coordinate for all corners (or, made by hand,
  // three per face).
  const bool placed = !rawTexCoords.empty();
  // Placed corners index through textureFaces, and a face past that list gives a null pointer.
  // Unplaced corners use entry 3f+k when it exists and entry 0 otherwise.
  for (int k = 0; k < 3; ++k) {
    size_t at = corner + k;
    if (placed)
      at = static_cast<size_t>(f) < textureFaces.size() ? static_cast<size_t>(textureFaces[f][k]) : SIZE_MAX;
    else if (at >= cornerTexCoords.size())
      at = 0;
    r.texCoords[k] = at < cornerTexCoords.size() ? &cornerTexCoords[at] : nullptr;
  }
  const ZMaterial* m = group.material;
  // Without a material, only firstOfGroup and the coordinate pointers are set.
  if (!m) return;
  r.shininess = m->specularPower;
  for (int i = 0; i < 4; ++i) r.specular[i] = m->specular[i];
  r.twoSided = m->twoSided;
  const bool textured = !m->diffuseMap.empty();
  r.textured = textured ? 1 : 0;
  if (textured) {
    r.diffuseTexture = group.diffuseTexture;
    r.normalTexture = group.normalTexture;
    r.specularTexture = group.specularTexture;
    r.translucentTexture = group.translucentTexture;
    r.translucentMaterial = group.translucentMaterial;
    r.normalMapped = group.normalMapped;
    r.specularMapped = group.specularMapped;
  } else {
    // Untextured faces get -1 as their texture, and the other texture fields keep whatever r held.
    r.diffuseTexture = -1;
  }
  // Colour vertices or alphas (each completed by the other's default
  // table) give every corner its own colour and alpha.
  const bool vertexColours =
      (colourVertexCount > 0 && !colourVertices.empty()) || (alphaCount > 0 && !alphaValues.empty());
  for (int k = 0; k < 3; ++k) {
    if (vertexColours) {
      const bool inColours = static_cast<size_t>(f) < colourFaces.size() &&
                             static_cast<size_t>(colourFaces[f][k]) < colourVertices.size();
      const bool inAlphas =
          static_cast<size_t>(f) < alphaFaces.size() && static_cast<size_t>(alphaFaces[f][k]) < alphaValues.size();
      // Indices outside their tables fall back to white and 255.
      r.colours[k] = inColours ? colourVertices[colourFaces[f][k]] : ZColor3(255, 255, 255);
      r.alphas[k] = inAlphas ? alphaValues[alphaFaces[f][k]] : 255;
    } else if (!textured || m->tint) {
      r.colours[k] = m->diffuse;
      r.alphas[k] = 255;
    } else {
      r.colours[k] = ZColor3(255, 255, 255);
      r.alphas[k] = 255;
    }
  }
  // The flag is set only for textured faces that have vertex colours.
  r.vertexColours = textured && vertexColours ? 1 : 0;
}

// Tangents are indexed by smooth record, like normals. A missing smooth triple, a -1 index or any
// out-of-range index gives nullptr. The pointers go stale when their arrays reallocate.
void ZObject::LinkFaceRecord(int32_t f, ZFaceRecord& r) const {
  const bool tangents = !currentTangents.empty();
  const bool smooth = static_cast<size_t>(f) < smoothTriples.size();
  for (int k = 0; k < 3; ++k) {
    const size_t v = static_cast<size_t>(faces[f][k]);
    r.positions[k] = v < currentPositions.size() ? &currentPositions[v] : nullptr;
    const size_t s = smooth ? static_cast<size_t>(smoothTriples[f][k]) : currentSmooth.size();
    r.normals[k] = s < currentSmooth.size() ? &currentSmooth[s].normal : nullptr;
    r.tangents[k] = tangents && s < currentTangents.size() ? &currentTangents[s] : nullptr;
  }
}

void ZObject::FillKeptFaceLooks() {
  if (faceRecords.empty()) return;
  // Records are reset to defaults first, so faces in no group keep an empty record. Each group is
  // clipped to [0, faceCount), and every position, normal and tangent pointer must be relinked
  // afterwards.
  faceRecords.assign(static_cast<size_t>(faceCount), ZFaceRecord());
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    const ZMaterialGroup& group = groups[gi];
    const int32_t first = std::max(group.firstFace, 0);
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(group.firstFace) + group.faceCount, faceCount);
    for (int32_t f = first; f < end; ++f) FillFaceLook(group, f, faceRecords[static_cast<size_t>(f)]);
  }
}

// Returns a copy. An out-of-range face or an object that is not drawable gives an empty record,
// and a kept record is returned as it stands. Otherwise the record is built now from the face's
// group and links.
ZFaceRecord ZObject::FaceRecordAt(int32_t f) const {
  ZFaceRecord r;
  if (f < 0 || f >= faceCount || !Drawable()) return r;
  if (!faceRecords.empty()) return static_cast<size_t>(f) < faceRecords.size() ? faceRecords[f] : r;
  if (static_cast<size_t>(f) >= faces.size()) return r;
  if (const ZMaterialGroup* group = GroupOfFace(f)) FillFaceLook(*group, f, r);
  LinkFaceRecord(f, r);
  return r;
}

const std::vector<ZFaceRecord>& ZObject::KeepFaceRecords() {
  // Records are built only on the first call that finds them empty. The reference stays valid
  // until faceRecords is reassigned or resized.
  if (faceRecords.empty() && Drawable() && faceCount > 0 && faces.size() == static_cast<size_t>(faceCount)) {
    faceRecords.resize(static_cast<size_t>(faceCount));
    FillKeptFaceLooks();
    LinkFaceRecords();
  }
  return faceRecords;
}

void ZObject::ComputeTangents() {
  // Tangents need shaders and a normal map. hasNormalMap is set by BuildMaterialGroups, so that
  // must run first.
  if (!owner || !owner->shadersAvailable || !hasNormalMap) return;
  if (restTangents.empty()) {
    // The rest tangents and the cache are sized once, by the rest records' face counts. Cache
    // entries are used in the same vertex-then-face order on every call, so entry e always belongs
    // to the same pair.
    restTangents.Reset(smoothVertexCount);
    size_t entries = 0;
    for (int i = 0; i < smoothVertexCount; ++i) entries += restSmooth[i].faces.size();
    tangentCache.Reset(entries);
  }
  currentTangents.assign(smoothVertexCount, ZVec3());
  size_t e = 0;
  for (int i = 0; i < smoothVertexCount; ++i) {
    ZVec3 t;
    // g starts at zero for each vertex, so a zero-area first face adds nothing.
    ZVec3 g;
    for (int32_t f : restSmooth[i].faces) {
      ZTangentCacheEntry& entry = tangentCache[e++];
      if (!entry.done) {
        entry.a = faces[f][0];
        entry.b = faces[f][1];
        entry.c = faces[f][2];
        const ZTexCoord& s0 = cornerTexCoords[textureFaces[f][0]];
        const ZTexCoord& s1 = cornerTexCoords[textureFaces[f][1]];
        const ZTexCoord& s2 = cornerTexCoords[textureFaces[f][2]];
        const float ds1 = s1.u - s0.u, dt1 = s1.v - s0.v;
        const float ds2 = s2.u - s0.u, dt2 = s2.v - s0.v;
        entry.dt1 = dt1;
        entry.dt2 = dt2;
        entry.det = ds1 * dt2 - ds2 * dt1;
        entry.done = 1;
      }
      // A face without texture-space area repeats the previous contribution.
      if (entry.det != 0.0f) {
        const ZVec3 pa = restPositions[entry.a];
        const ZVec3 e1 = restPositions[entry.b].Subtract(pa);
        const ZVec3 e2 = restPositions[entry.c].Subtract(pa);
        // The standard per-face tangent is (e1·dt2 − e2·dt1)/det. Texture deltas are cached, but
        // positions are read fresh, so a morph of restPositions changes the result.
        g = e1.Scale(entry.dt2).Subtract(e2.Scale(entry.dt1)).Divide(entry.det);
      }
      t = t.Add(g);
    }
    // The sum is not normalized here; TransformVertices normalizes the current copy.
    currentTangents[i] = t;
    restTangents[i] = t;
  }
}

void ZObject::TransformVertices() {
  if (currentPositions.size() != static_cast<size_t>(vertexCount))
    ResizeFresh(currentPositions, static_cast<size_t>(std::max(vertexCount, 0)));
  // Skinned objects from files before 3.0, or with no model, only copy rest positions, and their
  // normals stay as they are.
  const bool baked = skinned && ownerModel && ownerModel->version >= 3.0f;
  if (skinned && !baked) {
    for (int i = 0; i < vertexCount; ++i) currentPositions[i] = restPositions[i];
    return;
  }
  const ZMatrix4& m = objectMatrix;
  ZMatrix4 n;
  m.InverseTranspose(n);
  // For bones and dummies, pivot follows the matrix translation.
  if (bone || dummy) pivot = m.GetTranslation();
  for (int i = 0; i < vertexCount; ++i) currentPositions[i] = m.TransformPoint(restPositions[i]);
  for (int i = 0; i < smoothVertexCount; ++i)
    currentSmooth[i].normal = n.TransformDirection(restSmooth[i].normal).Normalize();
  if (!currentTangents.empty() && !restTangents.empty())
    for (int i = 0; i < smoothVertexCount; ++i)
      currentTangents[i] = n.TransformDirection(restTangents[i]).Normalize();
  // The baked case writes the transformed positions and normals back as rest data. From then on
  // rest data is in objectMatrix space, and each further call applies objectMatrix again.
  if (baked) {
    for (int i = 0; i < vertexCount; ++i) restPositions[i] = currentPositions[i];
    for (int i = 0; i < smoothVertexCount; ++i) restSmooth[i].normal = currentSmooth[i].normal;
  }
}

void ZObject::LinkFaceRecords() {
  // Relinks only when both the records and faces match faceCount.
  if (faceRecords.size() != static_cast<size_t>(faceCount) || faces.size() != faceRecords.size()) return;
  for (int f = 0; f < faceCount; ++f) LinkFaceRecord(f, faceRecords[f]);
}

void ZObject::ComputeLocalBounds() {
  ZBoundingBox b;
  b.minX = b.minY = b.minZ = 1.0e10f;
  b.maxX = b.maxY = b.maxZ = -1.0e10f;
  for (const ZVec3& p : currentPositions) b.Extend(p);
  // The box is padded by 0.01 on each side, so flat objects keep a nonzero extent.
  b.minX -= 0.01f;
  b.minY -= 0.01f;
  b.minZ -= 0.01f;
  b.maxX += 0.01f;
  b.maxY += 0.01f;
  b.maxZ += 0.01f;
  b.BuildCorners();
  box = b;
  float sizes[3] = {b.maxX - b.minX, b.maxY - b.minY, b.maxZ - b.minZ};
  radius = std::max({sizes[0] / 2, sizes[1] / 2, sizes[2] / 2});
  std::sort(sizes, sizes + 3);
  // shapeClass is 2 when the smallest padded extent × 1.5 is less than the largest. Extents 1, 2,
  // 4 give 1.5 < 4, so 2; extents 3, 3, 4 give 4.5, so 0.
  shapeClass = (sizes[0] * 1.5f < sizes[2]) ? 2 : 0;
  centre = ZVec3(b.minX + (b.maxX - b.minX) / 2, b.minY + (b.maxY - b.minY) / 2, b.minZ + (b.maxZ - b.minZ) / 2);
  ZMatrix4 inverseFrame;
  frameMatrix.Inverse(inverseFrame);
  localCentre = inverseFrame.TransformPoint(centre);
  for (int k = 0; k < 8; ++k) localCorners[k] = inverseFrame.TransformPoint(b.corners[k]);
  // x is read from corners 0 and 2, y from corners 0 and 4, and z from corners 0 and 1. This
  // relies on the corner order BuildCorners makes.
  localBox[0] = localCorners[0].x;
  localBox[1] = localCorners[2].x;
  localBox[2] = localCorners[0].y;
  localBox[3] = localCorners[4].y;
  localBox[4] = localCorners[0].z;
  localBox[5] = localCorners[1].z;
}

void ZObject::UpdateWorldBounds(bool exact) {
  const ZMatrix4 w = ownerModel ? ownerModel->modelMatrix : ZMatrix4();
  ZBoundingBox b;
  b.minX = b.minY = b.minZ = 1.0e10f;
  b.maxX = b.maxY = b.maxZ = -1.0e10f;
  // Exact bounds transform every current position. Otherwise only the eight local corners go
  // through objectMatrix and the model matrix, which is cheaper but bounds a box and may be
  // larger. Neither path adds the 0.01 padding.
  if (exact) {
    for (const ZVec3& p : currentPositions) b.Extend(w.TransformPoint(p));
  } else {
    for (int k = 0; k < 8; ++k) b.Extend(w.TransformPoint(objectMatrix.TransformPoint(localCorners[k])));
  }
  b.BuildCorners();
  box = b;
  radius = std::max({(b.maxX - b.minX) / 2, (b.maxY - b.minY) / 2, (b.maxZ - b.minZ) / 2});
}

void ZObject::UpdateTransform(bool exact) {
  const ZMatrix4 w = ownerModel ? ownerModel->modelMatrix : ZMatrix4();
  // The centre is moved through both matrices, but the pivots below take only objectMatrix's
  // translation.
  centre = w.TransformPoint(objectMatrix.TransformPoint(localCentre));
  UpdateWorldBounds(exact);
  currentPivot = objectMatrix.GetTranslation();
  pivot = currentPivot;
}

void ZObject::ExtendRadiusToModelCentre() {
  if (!ownerModel) return;
  // The radius grows to reach the farthest box corner from the model centre, so the box should be
  // current before the call.
  for (int k = 0; k < 8; ++k) radius = std::max(radius, box.corners[k].Subtract(ownerModel->centre).Length());
}

// ---- Materials ----

namespace {

// (int)(opacity x 255) truncated toward zero, low byte; a value no int can
// hold gives 0 instead of undefined behaviour.
int OpacityByte(float opacity) {
  const float scaled = opacity * 255.0f;
  // NaN fails both comparisons and gives 0. 0.5 gives 127.5, truncated to 127; −0.5 gives −127,
  // whose low byte is 129.
  if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) return 0;
  return static_cast<int>(scaled) & 0xff;
}

}  // namespace

// The manager's whole image, with its width, height and bit depth, goes to the skin image under
// textureId. Nothing happens without a skin image or pixels.
void ZObject::KeepSkinPixels(const ZTextureManager& textures, int textureId) {
  int w = 0, h = 0, bits = 0;
  const uint8_t* pixels = avatar.skinImage ? textures.WholeImage(w, h, bits) : nullptr;
  if (pixels) avatar.skinImage->SetImage(textureId, pixels, w, h, bits);
}

// Groups are runs of consecutive faces with one material id. Ids [2,2,5,2] give three groups:
// faces 0–1, face 2 and face 3. Materials are changed here, since their map names are replaced or
// cleared.
int ZObject::BuildMaterialGroups() {
  // An object with faces but no materials still needs one to group by.
  if (materials.empty() && faceCount > 0) {
    ZMaterial fallback;
    fallback.diffuse = ZColor3(255, 255, 255);
    materials.Assign({fallback});
  }
  // Ids that are missing or the wrong size become all zeros, which makes a single group.
  if (materialIds.size() != static_cast<size_t>(faceCount)) {
    std::vector<int32_t> zeros;
    ResizeFresh(zeros, static_cast<size_t>(std::max(faceCount, 0)));
    materialIds.Assign(std::move(zeros));
  }
  std::vector<ZMaterialGroup> made;
  bool haveCurrent = false;
  int32_t current = 0;
  ZTextureManager* textures = owner ? owner->textureManager : nullptr;
  // Player build: a skinned object of an avatar body being read keeps the
  // pixels of its diffuse texture for skin painting.
  const bool keepSkin = skinned && ownerModel && ownerModel->makeSkinImages;
  if (keepSkin && !avatar.skinImage) avatar.skinImage = new ZSkinImage();
  // The first material of each id, looked up once per group instead of a
  // scan of every material for every group.
  std::unordered_map<int32_t, size_t> firstOfId;
  // emplace keeps the first index of a repeated id. An unknown id, or an index past the materials,
  // falls back to material 0.
  for (size_t i = 0; i < materialIdList.size(); ++i) firstOfId.emplace(materialIdList[i], i);
  for (int f = 0; f < faceCount; ++f) {
    const int32_t id = materialIds[f];
    if (!haveCurrent || id != current) {
      haveCurrent = true;
      current = id;
      ZMaterialGroup g;
      g.firstFace = f;
      const auto at = firstOfId.find(id);
      size_t index = at != firstOfId.end() ? at->second : 0;
      if (index >= materials.size()) index = 0;
      ZMaterial& m = materials[index];
      g.material = &m;
      g.translucentMaterial = m.opacity < kOpaqueThreshold ? 1 : 0;
      // Without raw texture coordinates the maps are cleared, so FillFaceLook treats the faces as
      // untextured.
      if (rawTexCoords.empty()) {
        g.diffuseTexture = -1;
        m.diffuseMap.clear();
        m.firstDiffuseMap.clear();
      } else {
        int kind = ZTextureManager::kImageFile;
        // A normal or specular map with no diffuse map gets a one-colour texture of the diffuse
        // colour as its base.
        if (m.diffuseMap.empty() && (!m.normalMap.empty() || !m.specularMap.empty())) {
          m.diffuseMap = OneColourTextureName(m.diffuse);
          kind = ZTextureManager::kColourRgb;
        }
        // A translucent material always draws with a one-colour RGBA texture, replacing any file
        // map.
        if (m.opacity < kOpaqueThreshold) {
          const int alpha = OpacityByte(m.opacity);
          m.diffuseMap = OneColourTextureName(m.diffuse, alpha);
          kind = ZTextureManager::kColourRgba;
        }
        int id = -1;
        uint8_t hasAlpha = 0, transparency = 0;
        // A painted skin needs a texture of its own and its pixels decoded now.
        const int rc = (!textures || m.diffuseMap.empty()) ? 1
                       : keepSkin ? textures->LoadUnsharedTexture(m.diffuseMap, id, hasAlpha, transparency, kind)
                                  : textures->LoadTexture(m.diffuseMap, id, hasAlpha, transparency, false, kind, true);
        if (keepSkin && rc == 0) KeepSkinPixels(*textures, id);
        if (rc != 0) {
          g.diffuseTexture = -1;
          m.diffuseMap.clear();
          m.firstDiffuseMap.clear();
        } else {
          g.diffuseTexture = id;
          g.translucentTexture = hasAlpha ? 1 : 0;
          if (transparency) g.translucentMaterial = 1;
        }
        // hasNormalMap is set only when a normal texture loads, and that is what lets
        // ComputeTangents run.
        if (owner && owner->shadersAvailable && textures) {
          if (!m.normalMap.empty()) {
            int nid = -1;
            uint8_t a = 0, t = 0;
            if (textures->LoadTexture(m.normalMap, nid, a, t, false, ZTextureManager::kImageFile, true) == 0) {
              g.normalTexture = nid;
              g.normalMapped = 1;
              hasNormalMap = 1;
            }
          }
          if (!m.specularMap.empty()) {
            int sid = -1;
            uint8_t a = 0, t = 0;
            if (textures->LoadTexture(m.specularMap, sid, a, t, false, ZTextureManager::kImageFile, true) == 0) {
              g.specularTexture = sid;
              g.specularMapped = 1;
            }
          }
        }
      }
      made.push_back(g);
    }
    // The first face always opens a group, so made is never empty here.
    ++made.back().faceCount;
  }
  // Each group's material points into materials, so reassigning materials afterwards needs the
  // groups rebuilt.
  groups.Assign(std::move(made));
  return 0;
}
