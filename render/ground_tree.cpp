#include "render/ground_tree.h"

#include "core/world.h"
#include "render/tree_node_impl.h"

template class ZTreeNode<ZGroundNode>;

namespace {
// The height reported when nothing is hit; a surface at exactly this height
// cannot be reported.
constexpr float kNoGround = -1000000.0f;
}  // namespace

ZGroundNode::ZGroundNode(ZEngine* engine) : ZTreeNode(engine) {}
ZGroundNode::~ZGroundNode() { Clear(); }

void ZGroundNode::Clear() {
  ZTreeNode::Clear();
  actorFaces.clear();
  actorFaces.shrink_to_fit();
}

const std::vector<ZModel*>* ZGroundNode::TreeModels() const { return world ? &world->heightModels : nullptr; }

const ZVec3* ZGroundNode::RuleNormal(const ZObject& object, int32_t face) {
  if (face < 0 || static_cast<size_t>(face) >= object.facePlanes.size()) return nullptr;
  return &object.facePlanes[face].normal;
}

void ZGroundNode::AddActorFaces() {
  if (world) AddPlatformActorFaces(*world, &ZObject::platformTerrain, &RuleNormal, actorFaces);
}

bool ZGroundNode::TestFace(ZFaceRef ref, const ZVec3& p0, const ZVec3& p1, ZVec3& hit, bool actorFace) {
  if (!world) return false;
  const ZObject* part = nullptr;
  if (actorFace) {
    // A removed actor leaves a null slot behind; its faces carry nothing.
    part = ReferencedPart(world->PlatformActorModel(ref.model), ref);
  } else {
    if (ref.model < 0 || static_cast<size_t>(ref.model) >= world->heightModels.size()) return false;
    const ZModel* model = world->heightModels[ref.model];
    if (!model || !model->heights) return false;
    part = ReferencedPart(model, ref);
  }
  if (!part) return false;

  // Upward faces only, crossed from the front: start strictly above the
  // plane, end on or below it.
  const ZPlane& plane = part->facePlanes[ref.face];
  if (!(plane.normal.z > 0.0f) || !(plane.Distance(p0) > 0.0) || !(plane.Distance(p1) <= 0.0)) return false;
  hit = plane.IntersectLine(p0, p1);
  if (hit.z > p0.z) return false;
  ZVec3 corners[3];
  if (!QueryCorners(*part, ref.face, corners)) return false;
  return PointInTriangle(corners[0], corners[1], corners[2], hit);
}

bool ZGroundNode::QuerySegment(ZGroundNode* node, const ZVec3& p0, const ZVec3& p1, ZVec3& hit, ZFaceRef& ref) {
  if (!node) return false;
  // The node's full edge as the half extent, as in the collision tree.
  if (!SegmentOverlapsCube(node->centre, node->edgeLength, p0, p1)) return false;
  if (node->hasChildren) {
    for (ZGroundNode* child : node->children) QuerySegment(child, p0, p1, hit, ref);
    return false;
  }
  for (const ZFaceRef& face : node->faces) {
    ZVec3 point;
    if (!TestFace(face, p0, p1, point, false)) continue;
    if (point.z > bestHeight) {
      hit = point;
      ref = face;
      bestHeight = point.z;
    }
  }
  return false;
}

bool ZGroundNode::FindGroundHeight(ZGroundNode* node, const ZVec3& p0, const ZVec3& p1, ZVec3& hit, float& height,
                                   ZFaceRef& ref, bool& onActor) {
  bestHeight = kNoGround;
  onActor = false;
  QuerySegment(node, p0, p1, hit, ref);
  for (const ZFaceRef& face : actorFaces) {
    ZVec3 point;
    if (!TestFace(face, p0, p1, point, true)) continue;
    if (point.z > bestHeight) {
      hit = point;
      ref = face;
      bestHeight = point.z;
      onActor = true;
    }
  }
  height = bestHeight;
  return bestHeight != kNoGround;
}
