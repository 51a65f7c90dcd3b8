// The scene octree over the faces of the world's draw models; the engine
// owns the root, load stage 8 builds it. Each leaf copies its faces into one
// interleaved vertex array and cuts them into batches of equal textures and
// material; every frame the one render list collects the batches of the
// leaves in view and draws them with client-side arrays. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/math/vec3.h"
#include "render/tree_node.h"

class ZEngine;
class ZFrustum;
class ZModel;
class ZObject;
class ZOctreeRenderList;
class ZWorld;

// One corner as the GL array calls read it (stride 60).
struct ZOctreeVertex {
  float u = 0.0f, v = 0.0f;
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;  // 0..1
  float nx = 0.0f, ny = 0.0f, nz = 0.0f;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float tx = 0.0f, ty = 0.0f, tz = 0.0f;  // zero where the face has no tangents
};
static_assert(sizeof(ZOctreeVertex) == 60, "the array stride is 60 bytes");
static_assert(offsetof(ZOctreeVertex, u) == 0 && offsetof(ZOctreeVertex, r) == 8 &&
                  offsetof(ZOctreeVertex, nx) == 24 && offsetof(ZOctreeVertex, x) == 36 &&
                  offsetof(ZOctreeVertex, tx) == 48,
              "the array calls rely on these offsets");

// The triangles of a leaf that share textures, specular colour and
// shininess. The flags are those of the face that made the batch.
struct ZOctreeBatch {
  int32_t triangleCount = 0;
  std::vector<uint32_t> indices;  // three per triangle, into the leaf's vertices
  uint8_t textured = 0;
  uint8_t twoSided = 0;
  uint8_t translucentTexture = 0;
  uint8_t translucentMaterial = 0;
  int32_t diffuseTexture = -1;
  uint8_t normalMapped = 0;
  uint8_t specularMapped = 0;
  int32_t normalTexture = 0;
  int32_t specularTexture = 0;
  float specular[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float shininess = 0.0f;
  uint8_t drawn = 0;  // per-frame mark of the draw loops
  const ZOctreeVertex* vertices = nullptr;  // the leaf's array
};

class ZOctreeNode : public ZTreeNode<ZOctreeNode> {
 public:
  explicit ZOctreeNode(ZEngine* engine);
  // Virtual where the world calls it, so tests can watch the calls.
  virtual ~ZOctreeNode();

  // Deletes the children, empties the face lists and frees the batches.
  virtual void Clear();
  // The root cube and the tree over the draw models.
  virtual void Build() { ZTreeNode::Build(); }
  // Turns a leaf's faces into its vertices and draw batches.
  void BuildBatches();
  // Appends the batches of the leaves under `node` whose cubes touch the
  // frustum to the list (translucent textures to its transparent list, the
  // rest to its opaque one), adding their triangles to the list engine's
  // triangle counter.
  static void CollectVisible(const ZOctreeNode* node, const ZFrustum& frustum, ZOctreeRenderList& list);
  // Whether a batch of this tree uses `id` as one of its textures.
  bool UsesTexture(int32_t id) const;

  // Leaves only.
  std::vector<ZOctreeVertex> vertices;
  int32_t vertexCount = 0;
  std::vector<ZOctreeBatch> batches;
  int32_t batchCount = 0;

 private:
  friend class ZTreeNode<ZOctreeNode>;
  const std::vector<ZModel*>* TreeModels() const;
  // The scene octree judges faces by the object's own face normals.
  static const ZVec3* RuleNormal(const ZObject& object, int32_t face);
  void LeafStep();
  void FreeBatches();
};

// What the scene octree shows this frame: the visible leaves' batches,
// opaque first, then transparent. One object for the program
// (GetSceneRenderList); it makes no GL call when destroyed, since it
// outlives the context.
class ZOctreeRenderList {
 public:
  explicit ZOctreeRenderList(ZEngine* engine) : engine_(engine) {}
  // Virtual where the world calls it, so tests can watch the calls.
  virtual ~ZOctreeRenderList() = default;
  ZOctreeRenderList(const ZOctreeRenderList&) = delete;
  ZOctreeRenderList& operator=(const ZOctreeRenderList&) = delete;

  // Empties both lists, collects the visible leaves of the engine's scene
  // octree through the engine's frustum and draws them.
  virtual void Render();
  // Empties both lists, keeping their storage.
  void Reset();
  void DrawOpaque();
  // Cut-outs first, then the translucent-material batches.
  void DrawTransparent();

  ZEngine* Engine() const { return engine_; }
  std::vector<ZOctreeBatch*> opaque;
  std::vector<ZOctreeBatch*> transparent;

 private:
  void DrawList(std::vector<ZOctreeBatch*>& list, bool transparentList);
  ZEngine* engine_;
};
