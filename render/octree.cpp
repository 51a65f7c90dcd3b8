#include "render/octree.h"

ZOctreeNode::ZOctreeNode(ZEngine* engine) : engine_(engine) {}
ZOctreeNode::~ZOctreeNode() { Clear(); }

void ZOctreeNode::Clear() {}
void ZOctreeNode::Build() {}

void ZOctreeRenderList::Render() {}
