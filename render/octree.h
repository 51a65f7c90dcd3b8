// The scene octree over the faces of the world's draw models; the engine
// owns the root, load stage 8 builds it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/vec3.h"
#include "render/tree_node.h"

class ZEngine;
class ZModel;
class ZObject;
class ZWorld;

class ZOctreeNode : public ZTreeNode<ZOctreeNode> {
 public:
  explicit ZOctreeNode(ZEngine* engine);
  // Virtual where the world calls it, so tests can watch the calls.
  virtual ~ZOctreeNode();

  // Deletes the children and empties the face lists.
  virtual void Clear();
  // The root cube and the tree over the draw models.
  virtual void Build() { ZTreeNode::Build(); }
  // Turns a leaf's faces into its draw batches.
  void BuildBatches();

 private:
  friend class ZTreeNode<ZOctreeNode>;
  const std::vector<ZModel*>* TreeModels() const;
  // The scene octree judges faces by the object's own face normals.
  static const ZVec3* RuleNormal(const ZObject& object, int32_t face);
  void LeafStep();
};

// What the scene octree shows this frame: the visible leaves' batches,
// opaque first, then transparent.
class ZOctreeRenderList {
 public:
  explicit ZOctreeRenderList(ZEngine* engine) : engine_(engine) {}
  // Virtual where the world calls it, so tests can watch the calls.
  virtual ~ZOctreeRenderList() = default;
  // Collects the visible leaves of the engine's scene octree and draws them.
  virtual void Render();

 private:
  ZEngine* engine_;
};
