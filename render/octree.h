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
  ~ZOctreeNode();

  // Deletes the children and empties the face lists.
  void Clear();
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
  // Collects the visible leaves of the engine's scene octree and draws them.
  void Render();

 private:
  ZEngine* engine_;
};
