#include "render/octree.h"

#include "core/world.h"
#include "render/tree_node_impl.h"

template class ZTreeNode<ZOctreeNode>;

ZOctreeNode::ZOctreeNode(ZEngine* engine) : ZTreeNode(engine) {}
ZOctreeNode::~ZOctreeNode() { Clear(); }

void ZOctreeNode::Clear() { ZTreeNode::Clear(); }

const std::vector<ZModel*>* ZOctreeNode::TreeModels() const { return world ? &world->drawModels : nullptr; }

const ZVec3* ZOctreeNode::RuleNormal(const ZObject& object, int32_t face) {
  if (face < 0 || static_cast<size_t>(face) >= object.faceNormals.size()) return nullptr;
  return &object.faceNormals[face];
}

void ZOctreeNode::LeafStep() {
  BuildBatches();
  hasChildren = 0;
}

void ZOctreeNode::BuildBatches() {}

void ZOctreeRenderList::Render() {}
