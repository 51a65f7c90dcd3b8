// Avatar assembly (player build): cuts the body along the closed slicer
// volumes of its clothing pieces and removes the skin they enclose, after
// moving clothing layers apart so that outer layers lie outside inner ones.
// The cut mesh is written out as one model-file object block and read back
// as a new object by the model reader.
//
// Calling order (one slicer per assembly): SetOwnerModel, SetBody with the
// part named "body", AddSlicerVolume for every volume of every object in
// order, Slice, then delete the slicer and remove the volume objects.
//
// The working mesh's records point at each other, so they live in deques,
// which keep their addresses as they grow.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/math/bounding_box.h"
#include "foundation/math/vec3.h"
#include "model/object.h"
#include "platform/text.h"

class ZEngine;
class ZModel;

struct ZSliceEdge;
struct ZSliceFace;

struct ZSliceVertex {
  ZVec3 position;
  int32_t index = 0;
  std::vector<ZSliceEdge*> edges;
  std::vector<ZSliceFace*> faces;
};

// A plane that has cut a face: the cutting face's normal (it lives in a
// node, which outlives the cut) and the plane's offset.
struct ZSlicePlane {
  const ZVec3* normal = nullptr;
  float offset = 0.0f;
};

struct ZSliceFace {
  ZSliceVertex* corners[3] = {nullptr, nullptr, nullptr};
  std::vector<ZSliceEdge*> edges;
  uint8_t removed = 0;
  uint8_t inside = 0;
  ZVec3 normal;
  int32_t smoothingGroup = 0;
  int32_t materialId = 0;
  int32_t textureFace[3] = {0, 0, 0};
  int32_t sourceFace = 0;
  int32_t listPosition = 0;
  std::vector<ZSlicePlane> planes;
  int32_t weightLists[3] = {0, 0, 0};
  // -(normal . first corner), for the faces of slicer volumes.
  float planeOffset = 0.0f;
};

struct ZSliceEdge {
  ZSliceVertex* start = nullptr;
  ZSliceVertex* end = nullptr;
  std::vector<ZSliceFace*> faces;
};

// One closed slicer volume.
class ZSlicerNode {
 public:
  ZSlicerNode() = default;
  virtual ~ZSlicerNode() = default;
  ZSlicerNode(const ZSlicerNode&) = delete;
  ZSlicerNode& operator=(const ZSlicerNode&) = delete;

  // Faces whose corner indices fall outside the positions are left out.
  void Build(ZStringView volumeName, const std::vector<ZVec3>& positions, const std::vector<ZIndex3>& triangles);

  ZString name;
  std::deque<ZSliceVertex> vertices;
  std::deque<ZSliceFace> faces;
  std::deque<ZSliceEdge> edges;
};

// Cover bits of a clothing piece.
constexpr uint32_t kCoverFeet = 1;
constexpr uint32_t kCoverLegs = 2;
constexpr uint32_t kCoverTorso = 4;

// The volumes of one slicer name. The main slicer owns the nodes; copies
// handed to sub-slicers share them.
struct ZSlicerEntry {
  static constexpr size_t kMaxName = 63;
  ZString name;
  std::vector<ZSlicerNode*> nodes;
  uint32_t coverBits = 0;
  int32_t layer = 0;
  uint8_t hidden = 0;
  ZObject* owner = nullptr;
  ZBoundingBox box;
};

class ZMeshSlicer {
 public:
  explicit ZMeshSlicer(ZEngine* engine);
  virtual ~ZMeshSlicer();
  ZMeshSlicer(const ZMeshSlicer&) = delete;
  ZMeshSlicer& operator=(const ZMeshSlicer&) = delete;

  void SetOwnerModel(ZModel* model) { ownerModel_ = model; }
  // Builds the working mesh from the object's current positions.
  void SetBody(ZObject* object);
  // Registers a volume of a clothing piece under the slicer name between
  // the first two "_" of its name; "slicer_limit" is no volume.
  void AddSlicerVolume(ZObject* volume, ZObject* owner);
  // The passes and the cut; a main slicer then rebuilds the body. True when
  // the pass ran to its end (main slicer) or cut something (sub-slicer).
  bool Slice();

  // What the passes left, for the caller and for tests.
  const std::vector<ZSlicerEntry>& Entries() const { return entries_; }
  const std::vector<int32_t>& LayerGroups() const { return layerGroups_; }
  const std::vector<int32_t>& CoverGroups() const { return coverGroups_; }
  // The last written block (released with the working data by Slice).
  const std::vector<ZChar>& Output() const { return output_; }
  size_t FaceCount() const { return faces_.size(); }
  size_t VertexCount() const { return vertices_.size(); }
  ZObject* Body() const { return body_; }
  void SetWriteOut(bool on) { writeOut_ = on ? 1 : 0; }

  // Writes the working mesh as one object block in the body's value form.
  void WriteSlicedMesh();

  static constexpr int32_t kPreservedFaces = 2810;
  static constexpr size_t kInitialOutputBytes = 1048576;

 private:
  // The tests run single passes through it.
  friend struct ZMeshSlicerProbe;

  struct Intersection {
    int lone = 0;  // A's lone corner
    ZVec3 cut[2];
    float t[2] = {0.0f, 0.0f};
    int edgeFrom[2] = {0, 0};
    int edgeTo[2] = {0, 0};
    bool lonePositive = false;
  };

  // Working mesh.
  ZSliceVertex* MakeVertex(const ZVec3& position);
  ZSliceFace* MakeFace();
  void BuildFaceEdges(ZSliceFace* face);
  void ReleaseWorkingMesh();
  void ResetSubSlicer();

  // The cut.
  bool IntersectTriangles(const ZSliceFace& a, const ZSliceFace& b, Intersection* out) const;
  bool CutFace(ZSliceFace* face, const ZSlicerEntry& entry, size_t node, ZSliceFace* nodeFace);
  bool IsSeedFace(const ZSliceFace* candidate, const ZSliceFace* cut, const ZSlicerNode& node,
                  const ZSliceFace* nodeFace) const;
  void RemoveConnectedFaces(ZSliceFace* face);
  void RemoveFromList(ZSliceFace* face);
  void RejoinFaces();
  std::vector<ZSkinWeight> BlendWeights(const ZSliceFace& face, int cornerA, int cornerB, float x) const;
  ZSliceVertex* FindOrMakeCutVertex(const ZVec3& p, const ZSliceFace& face, const ZSliceVertex* exclude);
  void CutEntry(const ZSlicerEntry& entry);
  void RebuildBody();

  // Layer passes (main slicer).
  void ComputeEntryBoxes();
  void SortEntriesByLayer();
  void HideEnclosedEntries();
  void TrimLowerLayers();
  void OrderEntriesByCover();
  void SwapEntries(size_t a, size_t b);
  void PushLegLayers();
  void PushTorsoLayers();
  void PushOuterLegs(size_t p, size_t q);
  void PullInnerLegs(size_t p, size_t q);
  void PushOuterTorso(size_t p, size_t q);
  void PullInnerTorso(size_t p, size_t q);
  void DetectLayerContacts();
  float EntryMaxX(size_t entry) const;
  // Rebuilds a piece from a sub-slicer's written block.
  ZObject* RebuildPiece(ZObject* piece, ZMeshSlicer& sub);

  ZEngine* owner_;
  std::vector<ZChar> output_;
  ZObject* body_ = nullptr;
  ZModel* ownerModel_ = nullptr;

  std::vector<ZSliceVertex*> vertices_;
  std::deque<ZSliceVertex> vertexPool_;
  std::deque<ZSliceFace> facePool_;
  std::vector<ZSliceFace*> faces_;
  std::deque<ZSliceEdge> edgePool_;
  std::vector<ZSliceFace*> inside_;
  std::vector<ZSliceFace*> seeds_;

  uint8_t bodyHasWeights_ = 0;
  int32_t startVertexCount_ = 0;
  std::vector<float> texFloats_;
  std::vector<std::vector<ZSkinWeight>> weightLists_;
  // Cut vertices by rounded position, for their reuse within 0.0001.
  std::unordered_map<uint64_t, std::vector<ZSliceVertex*>> cutVertexCells_;

  std::vector<ZSlicerEntry> entries_;
  ZBoundingBox box_;
  uint8_t subSlicer_ = 0;
  uint8_t writeOut_ = 1;
  std::vector<int32_t> layerGroups_;
  std::vector<int32_t> coverGroups_;
  std::vector<std::unique_ptr<ZMeshSlicer>> subSlicers_;
  ZSlicerEntry current_;
  uint8_t hasCurrent_ = 0;
  ZString gender_ = u"male";
  uint8_t binaryBody_ = 0;
};
