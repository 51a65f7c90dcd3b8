// The scene octree over the faces of the world's draw models; the engine
// owns the root, load stage 8 builds it. Each leaf copies the faces it draws
// into one interleaved vertex array and cuts them into batches of equal
// textures, material and sidedness; a face that overlaps several leaves is
// drawn from the first of them only (the others keep its reference for
// everything else that reads the leaves), and each node meets the view test
// with the box of the faces drawn under it. The build puts every leaf's
// vertices and every batch's indices into two GL buffer objects; every
// frame the one render list collects the batches of the leaves in view and
// draws them from those. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/math/vec3.h"
#include "render/tree_node.h"

class ZEngine;
class ZFrustum;
class ZModel;
class ZObject;
class ZOctreeNode;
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

class ZOctreeBuffers;

// The triangles of a leaf that share textures, specular colour, shininess
// and sidedness (a batch is either culled or not). The other flags are those
// of the face that made the batch.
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
  // Where the batch's indices start in the tree's index buffer (numbered
  // there over all leaves' vertices; the batches of one texture and
  // material lie side by side, leaf after leaf), and the tree's buffers;
  // null for a leaf built on its own, which draws from its arrays.
  uint32_t firstIndex = 0;
  ZOctreeBuffers* buffers = nullptr;
};

// The tree's vertices and indices in two GL buffer objects. Made by the
// build when a GL context is current (else by the first draw), in that
// context; deleted with the tree or when the window lets its context go;
// forgotten, not deleted, once their context is no longer current (it took
// them with it), and made again by the next draw in a new context.
class ZOctreeBuffers {
 public:
  explicit ZOctreeBuffers(const ZOctreeNode* root) : root_(root) {}
  ~ZOctreeBuffers() { Release(); }
  ZOctreeBuffers(const ZOctreeBuffers&) = delete;
  ZOctreeBuffers& operator=(const ZOctreeBuffers&) = delete;

  // True when the buffers hold the tree in the current context, uploading
  // them first if needed; false without a context, without buffer objects
  // or when the upload failed (the batches are then drawn from the arrays).
  bool Ensure();
  // Deletes the buffers while their context is current; otherwise only
  // forgets them.
  void Release();
  uint32_t VertexBuffer() const { return vertexBuffer_; }
  uint32_t IndexBuffer() const { return indexBuffer_; }
  // Whether the buffer bound to `target` holds `bytes` bytes, by the size GL
  // reports (out of memory leaves a buffer without its storage): read in 64
  // bits where GL has that query (3.2 on); older GL reads it in 32 bits,
  // which cannot tell a size beyond 2 GiB, so such a buffer is not taken.
  static bool Holds(uint32_t target, int64_t bytes);

 private:
  bool Upload();
  const ZOctreeNode* root_;
  uint32_t vertexBuffer_ = 0;
  uint32_t indexBuffer_ = 0;
  void* context_ = nullptr;  // the context they were made in (or tried)
};

class ZOctreeNode : public ZTreeNode<ZOctreeNode> {
 public:
  explicit ZOctreeNode(ZEngine* engine);
  // Virtual where the world calls it, so tests can watch the calls.
  virtual ~ZOctreeNode();

  // Deletes the children, empties the face lists, frees the batches and the
  // buffer objects.
  virtual void Clear();
  // The root cube, the tree over the draw models, every leaf's batches
  // (each face in the first leaf that holds it), the view boxes, and the
  // buffer objects when a GL context is current.
  virtual void Build();
  // Turns this leaf's faces, all of them, into its vertices and batches,
  // drawn from the arrays (the build itself gives each face one leaf).
  void BuildBatches();
  // Appends the batches of the leaves under `node` whose view boxes touch
  // the frustum to the list (translucent textures to its transparent list,
  // the rest to its opaque one), adding their triangles to the list
  // engine's triangle counter.
  static void CollectVisible(const ZOctreeNode* node, const ZFrustum& frustum, ZOctreeRenderList& list);
  // Whether a batch of this tree uses `id` as one of its textures.
  bool UsesTexture(int32_t id) const;
  // The root's buffer objects (null before a build and in other nodes).
  ZOctreeBuffers* Buffers() const { return buffers_.get(); }
  // Deletes the buffer objects while the context is current (the window
  // calls it before it lets the context go); the next draw makes them again.
  void ReleaseBuffers();

  // Leaves only.
  std::vector<ZOctreeVertex> vertices;
  int32_t vertexCount = 0;
  std::vector<ZOctreeBatch> batches;
  int32_t batchCount = 0;
  // The leaf's first vertex in the tree's vertex buffer.
  uint32_t firstVertex = 0;

  // What the view test takes: the box of the faces drawn from the leaves
  // under the node (they may reach beyond its cube); none when it draws
  // nothing. Set by the build.
  ZVec3 viewMin, viewMax;
  bool hasViewBox = false;

 private:
  friend class ZTreeNode<ZOctreeNode>;
  const std::vector<ZModel*>* TreeModels() const;
  // The scene octree judges faces by the object's own face normals.
  static const ZVec3* RuleNormal(const ZObject& object, int32_t face);
  // The batches are made once the whole tree stands (Build).
  void LeafStep() { hasChildren = 0; }
  // `claimed`, by face number: faces an earlier leaf draws (skipped here)
  // and, after the call, this leaf's as well; null to take every face.
  void BuildBatches(std::vector<uint8_t>* claimed);
  // The view boxes under this node, from the leaves up.
  void ComputeViewBoxes();
  void FreeBatches();
  std::unique_ptr<ZOctreeBuffers> buffers_;  // the root's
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
  // Off: every state is set for every batch, as if nothing were known (the
  // reference the state cache's pictures are checked against).
  bool cacheState = true;
  // GL draw calls (each light's pass counted) since the last Render began.
  int32_t DrawCalls() const { return drawCalls_; }

 private:
  void DrawList(std::vector<ZOctreeBatch*>& list, bool transparentList);
  ZEngine* engine_;
  int32_t drawCalls_ = 0;
};
