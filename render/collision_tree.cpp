#include "render/collision_tree.h"

ZCollisionNode::ZCollisionNode(ZEngine* engine) : engine_(engine) {}
ZCollisionNode::~ZCollisionNode() { Clear(); }

void ZCollisionNode::Clear() {}
void ZCollisionNode::Build() {}
void ZCollisionNode::AddActorFaces() {}
