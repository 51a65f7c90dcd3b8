/*
 * Answers segment queries. QuerySegment walks the cube tree from a start node down to its leaves,
 * TestFace checks each listed face against the segment, and FindHit then runs the same test over
 * the flat list of platform-actor faces. Static faces are looked up in the world's collision
 * models and actor faces through the world's platform actors, each kind with its own solidity
 * flags, chosen by queryMode. In nearest mode the best distance from p1 is carried in
 * nearestDistance across the walk and the actor scan, so FindNearestHit resets it before starting.
 */
#include "render/collision_tree.h"

#include "core/world.h"
#include "render/tree_node_impl.h"

// Instantiates the shared tree code for this node type, so the template bodies from
// tree_node_impl.h are compiled here.
template class ZTreeNode<ZCollisionNode>;

namespace {
// Beyond this distance from the segment's end nothing counts as a hit.
constexpr float kNoHitDistance = 1000000.0f;
}  // namespace

ZCollisionNode::ZCollisionNode(ZEngine* engine) : ZTreeNode(engine) {}
ZCollisionNode::~ZCollisionNode() { Clear(); }

void ZCollisionNode::Clear() {
  ZTreeNode::Clear();
  actorFaces.clear();
  actorFaces.shrink_to_fit();
}

const std::vector<ZModel*>* ZCollisionNode::TreeModels() const { return world ? &world->collisionModels : nullptr; }

const ZVec3* ZCollisionNode::RuleNormal(const ZObject& object, int32_t face) {
  if (face < 0 || static_cast<size_t>(face) >= object.facePlanes.size()) return nullptr;
  return &object.facePlanes[face].normal;
}

void ZCollisionNode::AddActorFaces() {
  if (world) AddPlatformActorFaces(*world, &ZObject::platformStructure, &RuleNormal, actorFaces);
}

bool ZCollisionNode::TestFace(ZFaceRef ref, const ZVec3& p0, const ZVec3& p1, ZVec3& hit, bool actorFace) {
  if (!world) return false;
  const ZObject* part = nullptr;
  if (actorFace) {
    // A removed actor leaves a null slot behind; its faces hit nothing.
    part = ReferencedPart(world->PlatformActorModel(ref.model), ref);
    if (!part) return false;
    // A query mode other than the two constants finds no face solid, in this branch or the static
    // one.
    const bool solid = (queryMode == kCameraQuery && part->collidesWithCamera) ||
                       (queryMode == kActorQuery && part->collidesWithActors);
    if (!solid) return false;
  } else {
    if (ref.model < 0 || static_cast<size_t>(ref.model) >= world->collisionModels.size()) return false;
    const ZModel* model = world->collisionModels[ref.model];
    if (!model || !model->collisions) return false;
    const bool solid = (queryMode == kCameraQuery && model->collisionValue1) ||
                       (queryMode == kActorQuery && model->collisionValue2);
    if (!solid) return false;
    part = ReferencedPart(model, ref);
    if (!part) return false;
  }

  // One-sided: the start strictly in front, the end behind or on the plane.
  const ZPlane& plane = part->facePlanes[ref.face];
  // The negated comparisons also reject NaN distances. Example: distances 2 and -1 pass, but a
  // start lying exactly on the plane (distance 0) does not.
  if (!(plane.Distance(p0) > 0.0) || !(plane.Distance(p1) <= 0.0)) return false;
  hit = plane.IntersectLine(p0, p1);
  ZVec3 corners[3];
  if (!QueryCorners(*part, ref.face, corners)) return false;
  return PointInTriangle(corners[0], corners[1], corners[2], hit);
}

bool ZCollisionNode::QuerySegment(ZCollisionNode* node, const ZVec3& p0, const ZVec3& p1, ZVec3& hit, ZFaceRef& ref,
                                  bool firstOnly, uint8_t mode) {
  queryMode = mode;
  if (!node) return false;
  // The node's full edge as the half extent: the cube tested is twice the
  // node's, which keeps faces that stick out of their leaf within reach.
  if (!SegmentOverlapsCube(node->centre, node->edgeLength, p0, p1)) return false;
  if (node->hasChildren) {
    for (ZCollisionNode* child : node->children)
      if (QuerySegment(child, p0, p1, hit, ref, firstOnly, mode)) return true;
    return false;
  }
  if (firstOnly) {
    for (const ZFaceRef& face : node->faces) {
      if (TestFace(face, p0, p1, hit, false)) {
        ref = face;
        return true;
      }
    }
    return false;
  }
  for (const ZFaceRef& face : node->faces) {
    ZVec3 point;
    if (!TestFace(face, p0, p1, point, false)) continue;
    const float distance = (p1 - point).Length();
    // A face at an equal distance does not replace the one already kept.
    if (nearestDistance > distance) {
      hit = point;
      ref = face;
      nearestDistance = distance;
    }
  }
  return false;
}

bool ZCollisionNode::FindHit(ZCollisionNode* node, const ZVec3& p0, const ZVec3& p1, ZVec3& hit, ZFaceRef& ref,
                             bool firstOnly, uint8_t mode, bool& onActor) {
  onActor = false;
  // In nearest mode QuerySegment always returns false, so the actor faces are always scanned; in
  // first-only mode a tree hit ends the search before them.
  if (QuerySegment(node, p0, p1, hit, ref, firstOnly, mode) && firstOnly) return true;
  for (const ZFaceRef& face : actorFaces) {
    ZVec3 point;
    if (!TestFace(face, p0, p1, point, true)) continue;
    if (firstOnly) {
      ref = face;
      onActor = true;
      hit = point;
      return true;
    }
    const float distance = (p1 - point).Length();
    // onActor ends true only when an actor face beats every earlier hit, tree faces included.
    if (distance < nearestDistance) {
      hit = point;
      ref = face;
      onActor = true;
      nearestDistance = distance;
    }
  }
  return false;
}

bool ZCollisionNode::FindNearestHit(ZCollisionNode* node, const ZVec3& p0, const ZVec3& p1, ZVec3& hit,
                                    ZFaceRef& ref, uint8_t mode, bool& onActor) {
  // The start value doubles as the miss test: a hit exactly 1,000,000 from p1 fails the strict
  // compare, so it is reported as no hit.
  nearestDistance = kNoHitDistance;
  queryMode = mode;
  FindHit(node, p0, p1, hit, ref, false, mode, onActor);
  return nearestDistance != kNoHitDistance;
}
