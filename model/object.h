// One mesh part of a model: geometry, materials, matrices, its place in the
// model's hierarchy, and the data drawing and the spatial trees need.
// Rest geometry and material data are shared with the clones made for actor
// instances; the posed data is each object's own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "avatar/object_parts.h"
#include "foundation/io/fresh_memory.h"
#include "foundation/math/bounding_box.h"
#include "foundation/math/matrix4.h"
#include "foundation/math/plane.h"
#include "foundation/math/quaternion.h"
#include "model/animation.h"
#include "model/material.h"
#include "platform/text.h"

class ZEngine;
class ZFileLoader;
class ZMeshDeformer;
class ZModel;
class ZObject;
class ZTextureManager;
class ZValueCursor;
class ZVideoTexture;

// An array shared between a template object and its clones: copying the
// handle shares the data, which lives as long as any holder.
template <typename T>
class ZSharedArray {
 public:
  void Reset(size_t count) {
    auto values = std::make_shared<std::vector<T>>();
    ResizeFresh(*values, count);
    data_ = std::move(values);
  }
  void Assign(std::vector<T> values) { data_ = std::make_shared<std::vector<T>>(std::move(values)); }
  void Clear() { data_.reset(); }
  size_t size() const { return data_ ? data_->size() : 0; }
  bool empty() const { return size() == 0; }
  T& operator[](size_t i) const { return (*data_)[i]; }
  T* data() const { return data_ ? data_->data() : nullptr; }
  std::vector<T>& Vec() {
    if (!data_) data_ = std::make_shared<std::vector<T>>();
    return *data_;
  }
  bool SharesWith(const ZSharedArray& other) const { return data_ && data_ == other.data_; }
  // Takes a copy of its own of the data shared so far.
  void MakeOwn() {
    if (data_) data_ = std::make_shared<std::vector<T>>(*data_);
  }

 private:
  std::shared_ptr<std::vector<T>> data_;
};

struct ZIndex3 {
  int32_t v[3] = {0, 0, 0};
  int32_t& operator[](int k) { return v[k]; }
  int32_t operator[](int k) const { return v[k]; }
};

struct ZTexCoord {
  float u = 0.0f;
  float v = 0.0f;
};

struct ZSkinWeight {
  int32_t bone = 0;
  float weight = 0.0f;
};

// The faces of one smoothing vertex: a run of its object's face-list store
// (ZObject::smoothFaceStore), which holds the lists of all of them in one
// allocation and is shared with the clones.
struct ZFaceSpan {
  const int32_t* first = nullptr;
  int32_t count = 0;
  const int32_t* begin() const { return first; }
  const int32_t* end() const { return first + count; }
  size_t size() const { return static_cast<size_t>(count); }
  bool empty() const { return count == 0; }
  int32_t operator[](size_t i) const { return first[i]; }
  std::vector<int32_t> ToVector() const { return std::vector<int32_t>(begin(), end()); }
};

// A vertex as shading sees it: one position within one smoothing group.
struct ZSmoothVertex {
  int32_t vertex = 0;
  ZVec3 normal;
  // Faces of the group that share the vertex (their count is faces.count:
  // a big mesh has as many of these as vertices, twice).
  ZFaceSpan faces;
};
static_assert(sizeof(ZSmoothVertex) <= 32, "one per vertex and group, in the rest and the current array");

// Per-face render record, read by the render octree and the
// sorted-transparency pass. An object makes one on request from its arrays
// (ZObject::FaceRecordAt) and keeps an array of them only for a pass that
// holds pointers to them (ZObject::KeepFaceRecords).
struct ZFaceRecord {
  uint8_t firstOfGroup = 0;
  ZColor3 colours[3];
  int32_t alphas[3] = {0, 0, 0};
  uint8_t textured = 0;
  uint8_t twoSided = 0;
  uint8_t translucentTexture = 0;
  uint8_t translucentMaterial = 0;
  uint8_t vertexColours = 0;
  uint8_t normalMapped = 0;
  uint8_t specularMapped = 0;
  int32_t normalTexture = 0;
  int32_t diffuseTexture = -1;
  int32_t specularTexture = 0;
  const ZVec3* positions[3] = {nullptr, nullptr, nullptr};
  const ZVec3* normals[3] = {nullptr, nullptr, nullptr};
  const ZTexCoord* texCoords[3] = {nullptr, nullptr, nullptr};
  const ZVec3* tangents[3] = {nullptr, nullptr, nullptr};
  float specular[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float shininess = 0.0f;
};

// Interleaved vertex layouts handed to GL.
struct ZVertex {
  float position[3];
  float normal[3];
  float texCoord[2];
  uint8_t colour[4];
};
static_assert(sizeof(ZVertex) == 36, "GL strides rely on this layout");

struct ZTangentVertex {
  float position[3];
  float normal[3];
  float texCoord[2];
  float tangent[3];
  uint8_t colour[4];
};
static_assert(sizeof(ZTangentVertex) == 48, "GL strides rely on this layout");

// Texture-space data of one (smoothing vertex, face) pair, kept so that
// tangents are recomputed cheaply after a deformation.
struct ZTangentCacheEntry {
  int32_t a = 0, b = 0, c = 0;
  float dt1 = 0.0f, dt2 = 0.0f, det = 0.0f;
  uint8_t done = 0;
};

// What a clone copies from its template, as a whole: the rest data (shared
// arrays, whose handles a copy shares), the posed data it starts from, flags,
// bounds, matrices and names. A member added here reaches every clone.
struct ZObjectData {
  ZEngine* owner = nullptr;

  // Counts and kind flags.
  int32_t vertexCount = 0;
  int32_t faceCount = 0;
  int32_t texCoordCount = 0;
  uint8_t clone = 0;
  uint8_t bone = 0;
  uint8_t dummy = 0;
  uint8_t root = 0;
  uint8_t skinned = 0;
  uint8_t ikJoint = 0;
  uint8_t visible = 1;
  uint8_t platformStructure = 0;
  uint8_t platformTerrain = 0;
  uint8_t collidesWithCamera = 0;
  uint8_t collidesWithActors = 0;
  // Per vertex, the bones (indices into the bone table) that move it.
  ZSharedArray<std::vector<ZSkinWeight>> skinWeights;

  // Bounds.
  ZBoundingBox box;
  float localBox[6] = {0, 0, 0, 0, 0, 0};
  ZVec3 localCorners[8];
  ZVec3 localCentre;
  ZVec3 centre;
  float radius = 0.0f;

  // Geometry. Shared arrays are the template's; vectors are per instance.
  ZSharedArray<int32_t> faceUseCounts;
  ZSharedArray<ZVec3> restPositions;
  std::vector<ZVec3> currentPositions;
  ZSharedArray<ZVec3> skinBindPositions;
  ZSharedArray<ZIndex3> faces;
  ZSharedArray<ZTexCoord> rawTexCoords;
  ZSharedArray<ZTexCoord> cornerTexCoords;
  ZSharedArray<ZIndex3> textureFaces;
  ZSharedArray<int32_t> materialIds;
  ZSharedArray<int32_t> materialIdList;
  ZSharedArray<int32_t> smoothingGroups;
  ZVec3 scale{1.0f, 1.0f, 1.0f};
  int32_t colourVertexCount = 0;
  ZSharedArray<ZColor3> colourVertices;
  ZSharedArray<ZIndex3> colourFaces;
  int32_t alphaCount = 0;
  ZSharedArray<uint8_t> alphaValues;
  ZSharedArray<ZIndex3> alphaFaces;
  std::vector<ZVec3> faceNormals;
  ZSharedArray<ZVec3> workVectors;
  std::vector<ZIndex3> smoothTriples;
  int32_t smoothVertexCount = 0;
  std::vector<ZSmoothVertex> currentSmooth;
  ZSharedArray<ZSmoothVertex> restSmooth;
  // The face lists the smoothing vertices point into, one run per (vertex,
  // smoothing group).
  ZSharedArray<int32_t> smoothFaceStore;
  uint8_t hasNormalMap = 0;
  ZSharedArray<ZVec3> restTangents;
  std::vector<ZVec3> currentTangents;

  // Names, pivots and matrices.
  ZString name;
  ZVec3 pivot;
  ZVec3 pivotAsRead;
  ZVec3 currentPivot;
  int32_t selectionName = -10000;
  ZVec3 restScale{1.0f, 1.0f, 1.0f};
  ZMatrix4 restScaleMatrix;
  ZMatrix4 offsetMatrix;
  ZMatrix4 restMatrix;
  ZMatrix4 inverseRestMatrix;
  ZMatrix4 localPoseMatrix;
  ZMatrix4 objectMatrix;
  ZMatrix4 frameMatrix;
  ZMatrix4 inverseFrameMatrix;
  ZMatrix4 skinMatrix;
  uint8_t nonUnitScale = 0;
  uint8_t fileNonUnitScale = 0;
  uint8_t uvPlacementMode = 0;
  ZMatrix4 clipSetPoseMatrix;
  ZVec3 clipSetPosition;
  ZQuaternion clipSetRotation;
  uint8_t culled = 0;
  uint8_t visibilityTested = 0;

  // Materials and hierarchy.
  ZSharedArray<ZMaterial> materials;
  ZSharedArray<ZMaterialGroup> groups;
  int32_t currentTrack = 0;
  int32_t shapeClass = 0;
  ZString parentName;
  int32_t parentIndex = -1;
  ZObject* parent = nullptr;
  const std::vector<ZObject*>* boneTable = nullptr;
  ZString constraintWords[3];
  ZObject* constraintTarget = nullptr;
  ZSharedArray<ZTangentCacheEntry> tangentCache;
  uint8_t sortedTransparency = 0;
  uint8_t deformationData = 0;
  uint8_t hasKeys = 0;
  // Shown in place of the groups' textures; deleted only by the object it
  // names as its owner (clones share it).
  ZVideoTexture* videoTexture = nullptr;
};

// What each object has for itself: a clone starts with these empty (or at
// their defaults) and the model clone makes what an instance needs.
struct ZObjectInstanceData {
  ZModel* ownerModel = nullptr;  // the model clone sets it
  // Made only for instances that collide, give heights or carry others.
  std::vector<ZVec3> worldPositions;
  std::vector<ZVec3> worldFaceNormals;
  // Kept render records, one per face: empty unless KeepFaceRecords made
  // them (a big terrain would pay far more for them than for its faces).
  std::vector<ZFaceRecord> faceRecords;
  int32_t currentActionType = -1;
  std::vector<ZObject*> children;
  std::vector<ZPlane> facePlanes;
  // The object's own text up to its vertex list, for re-writing a body
  // object; with its value form.
  std::vector<char> leadingText;
  uint8_t leadingTextBinary = 0;
  // One track per clip of the model (a clone's share the template's keys);
  // the object's own deformer.
  std::vector<ZAnimationTrack> tracks;
  std::unique_ptr<ZMeshDeformer> deformer;
  // Player build: the data block of the procedural bend channel.
  std::vector<ZChar> bendChannelBlock;
  // The vertex buffers, built anew for each object.
  std::vector<ZVertex> plainVertices;
  std::vector<ZTangentVertex> tangentVertices;
  std::vector<ZObject*> slicerVolumes;
  // Player build: the avatar part's meta-script record, skin images and the
  // slicer's per-vertex lists and layer contacts.
  ZObjectAvatarParts avatar;
};

class ZObject : public ZObjectData, public ZObjectInstanceData {
 public:
  explicit ZObject(ZEngine* engine);
  // The clone of an actor instance: copies the template's ZObjectData (so
  // shares its rest data), starts its own ZObjectInstanceData afresh, and
  // takes a selection name of its own.
  ZObject(const ZObject& other);
  ZObject& operator=(const ZObject&) = delete;
  virtual ~ZObject();

  void SetConstraintNames(ZStringView first, ZStringView second, ZStringView third);
  void ResolveConstraintTarget();
  void LinkParent();
  // The object LinkParent would link to, or null.
  ZObject* FindParent() const;
  void SetBoneTable(const std::vector<ZObject*>* table) { boneTable = table; }
  // Writes the object's fixed-size record for saved games (kRawImageSize
  // bytes: its state with the current action type, the current track and
  // the track count; no pointers), then one record per track
  // (ZAnimationTrack::kRawSize bytes each). Returns 0.
  static constexpr size_t kRawImageSize = 6152;
  int WriteRaw(ZFileLoader& writer) const;
  // Takes back from such records, starting at offset, what a restored
  // actor keeps: the current action type and track, and each track's
  // repeat mode, reverse byte, key index and evaluated pose. Never reads
  // past size; false (the object unchanged) when the records are cut off
  // or name a track the object lacks. offset ends after the records.
  bool RestoreRaw(const uint8_t* data, size_t size, size_t& offset);

  // Clips. Every object holds one track per clip of its model, at the
  // clip's index.
  // Makes the clip's track the current one and starts its deformer channel;
  // nothing for a clip the object has no track of.
  void StartTrack(int32_t actionType, int32_t repeatMode, int32_t clip, uint8_t reverse);
  // Appends a sharing copy of track i whose clip index is its new position.
  void DuplicateTrack(int32_t clip);
  // The owner model's clip play time in seconds.
  float GetClipTime() const;
  // One empty track more, for a clip that does not give this object keys.
  void AddEmptyTrack();
  // The key data of clip t after "ANIMATION_DATA", up to and with its
  // "END_ANIMATION"; false with the cursor failed on corrupt data.
  bool ReadAnimationData(ZValueCursor& cursor, int32_t clip);
  // A morph channel from a data block (the cursor spans the entry's data);
  // the channel's index, or -1 with the cursor failed on corrupt data.
  int ReadMorphData(ZValueCursor& cursor, ZStringView morphName);

  // Finalisation of a freshly read object.
  int Finalise();
  int ComputeFaceNormals();
  ZVec3 FaceNormal(ZVec3 a, ZVec3 b, ZVec3 c, bool& degenerate) const;
  void BuildSmoothVertices();
  void RecomputeSmoothNormals();
  // Corner texture coordinates and the default colour and alpha tables;
  // kept face records take their new looks.
  void BuildTexCoordsAndFaceRecords();
  void ComputeTangents();
  void TransformVertices();
  // Kept face records point at the current data again.
  void LinkFaceRecords();
  // The render record of face f, made from the object's arrays, or the kept
  // one. A face out of range, of a bone or dummy, or beyond the kept records
  // gets an empty record (no corner pointers).
  ZFaceRecord FaceRecordAt(int32_t f) const;
  // The records of every face, made once and kept, for a pass that holds
  // pointers to them; finalisation refreshes them in place.
  const std::vector<ZFaceRecord>& KeepFaceRecords();
  void ComputeLocalBounds();
  void UpdateWorldBounds(bool exact);
  void UpdateTransform(bool exact);
  void ExtendRadiusToModelCentre();
  int BuildMaterialGroups();
  // Player build: hands the texture just loaded to the skin image.
  void KeepSkinPixels(const ZTextureManager& textures, int textureId);

  // Reading the object's blocks of a model file. Each leaves the cursor
  // after its closing line, or failed on a truncated or corrupt block.
  // verticesStart receives where the VERTICES line starts, if there is one.
  void ReadVertexData(ZValueCursor& cursor, const ZChar*& verticesStart);
  void ReadSkinData(ZValueCursor& cursor);
  void ReadMaterials(ZValueCursor& cursor);
  // Every index of the geometry lies inside its table, and every per-face
  // list has one entry per face.
  bool IndicesValid() const;

  bool Drawable() const { return !bone && !dummy; }

  // Avatar parts (player build). The object owns the record.
  void SetContext(ZObjectContext* record) { avatar.SetContext(record); }
  ZObjectContext* GetContext() const { return avatar.context; }

  // Posing, once per frame, on the objects without a parent (each poses its
  // children): feeds the deformer the clips whose vertex animation plays,
  // evaluates the current track (blended with the previous clip's by the
  // factor, which weighs the current clip, while blending), builds the local
  // pose and object matrix, moves the vertices rigidly or by the bones' skin
  // matrices, and rewrites the vertex buffers. An object whose track does
  // not evaluate keeps its last pose and poses no children.
  void Animate(float dt, bool blending, float blendFactor);
  // Sets the named deformation channel to the amount and re-poses the
  // object rigidly with its object matrix; nothing without such a channel.
  void ApplyDeformation(ZStringView channel, float amount);
  // Where the object's own vertex at a rest-frame point is drawn this frame,
  // in the model's frame.
  ZVec3 GetLinkPointPosition(const ZVec3& point) const { return objectMatrix.TransformPoint(point); }

  // Face planes from the current data, in model space; with the margin the
  // distance takes the engine's plane margin and the tag is cleared.
  void BuildFacePlanes(bool withMargin);
  void ComputeWorldFaceNormals();
  // World positions through the model matrix, their face normals, and the
  // face planes from them (platform parts, which move).
  void BuildWorldFacePlanes();
  void BuildPlanesFromWorldData();

  // The interleaved vertex buffers: ZVertex for the groups without a normal
  // map, ZTangentVertex for the normal-mapped ones, three vertices per face
  // in group order. Each group's buffer offset is set by the build.
  void BuildVertexBuffers();
  // Rewrites the posed positions, normals and tangents in place.
  void RefreshVertexBuffers();
  // Rewrites the colour bytes r, g, b after a change of tint or dimming.
  void RefreshVertexColours();
  // Rewrites the texture coordinates after the corner coordinates changed.
  void RefreshBufferTexCoords();
  // Orders the groups so that those sharing a diffuse texture are drawn one
  // after another, in order of first appearance.
  void SortMaterialGroups();

  // Draws the object in the caller's frame. The opaque pass (true) tests the
  // frustum and draws the groups without a translucent texture; the
  // translucent pass of the same frame reuses that test and draws the
  // others. True when drawn; false when hidden, culled, a bone or dummy, or
  // drawn for selection.
  bool Draw(bool opaquePass);

 private:
  // Animate's work on this object alone; false when the pose ends early
  // (no children posed, no buffer refresh).
  bool PoseSelf(float dt, bool blending, float blendFactor);
  // The local pose of the player build's clip set, without blending.
  void PoseFromClipSet(const std::vector<ZClipSetEntry>& entries, ZMatrix4& pose);
  // Current positions, normals and tangents from the rest data through m.
  void PoseRigid(const ZMatrix4& m);
  void PoseSkinned();
  // The group whose run of faces holds f, or null.
  const ZMaterialGroup* GroupOfFace(int32_t f) const;
  // What face f of the group looks like in its render record: material,
  // textures, corner colours and alphas, texture coordinates.
  void FillFaceLook(const ZMaterialGroup& group, int32_t f, ZFaceRecord& r) const;
  // The record's pointers at the face's current positions, normals and
  // tangents.
  void LinkFaceRecord(int32_t f, ZFaceRecord& r) const;
  // Every kept record afresh, with its look.
  void FillKeptFaceLooks();
};

// Every member of an object is in one of the two parts, so that the clone
// decides for each: copied with the data, or made afresh per instance.
static_assert(sizeof(ZObject) == sizeof(void*) + sizeof(ZObjectData) + sizeof(ZObjectInstanceData),
              "ZObject holds members outside ZObjectData and ZObjectInstanceData");
