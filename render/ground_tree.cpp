#include "render/ground_tree.h"

ZGroundNode::ZGroundNode(ZEngine* engine) : engine_(engine) {}
ZGroundNode::~ZGroundNode() { Clear(); }

void ZGroundNode::Clear() {}
void ZGroundNode::Build() {}
void ZGroundNode::AddActorFaces() {}

bool ZGroundNode::FindGroundHeight(ZGroundNode*, const ZVec3&, const ZVec3&, ZVec3&, float& height, ZFaceRef&,
                                   bool& onActor) {
  height = -1000000.0f;
  onActor = false;
  return false;
}
