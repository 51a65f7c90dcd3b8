#include "render/bsp.h"

#include <utility>

ZBspNode::ZBspNode(ZEngine* engine) : engine_(engine) {}
ZBspNode::~ZBspNode() = default;

ZBspTree::ZBspTree(ZEngine* engine) : engine_(engine) {}
ZBspTree::~ZBspTree() = default;
void ZBspTree::AddObjectPolygons(std::vector<ZObject*> objects) { objects_ = std::move(objects); }
void ZBspTree::Build(ZBspNode*) {}
void ZBspTree::Draw(const ZVec3&) {}
