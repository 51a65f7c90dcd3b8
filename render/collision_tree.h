// The collision tree: what a segment hits among the faces of the world's
// collision models and, in a flat list beside the tree, the collidable parts
// of its platform actors. The engine owns the root; load stage 6 builds it.
// Queries are made on the root, with the root as the start node; they keep
// their state in the root, so one must end before the next starts (UI thread
// only).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/math/vec3.h"
#include "render/face_ref.h"
#include "render/tree_node.h"

class ZEngine;
class ZModel;
class ZObject;
class ZWorld;

class ZCollisionNode : public ZTreeNode<ZCollisionNode> {
 public:
  // Query modes: which of a face's flags make it solid.
  static constexpr uint8_t kActorQuery = 0;
  static constexpr uint8_t kCameraQuery = 1;

  explicit ZCollisionNode(ZEngine* engine);
  // Virtual where the world calls it, so tests can watch the calls.
  virtual ~ZCollisionNode();

  // Deletes the children and empties the face lists, the actor faces
  // included.
  virtual void Clear();
  // The root cube and the tree over the collision models.
  virtual void Build() { ZTreeNode::Build(); }
  // Appends the faces of the platform actors' parts flagged as structure.
  virtual void AddActorFaces();

  // Whether the segment p0 -> p1 passes through the face from its front
  // side; `hit` receives the plane point before the triangle is tested.
  // With `actorFace` the reference's model indexes the platform actors,
  // otherwise the collision models.
  bool TestFace(ZFaceRef ref, const ZVec3& p0, const ZVec3& p1, ZVec3& hit, bool actorFace);
  // Walks the tree from `node`, static faces only. First-only: true at the
  // first face hit, with its point and reference. Otherwise keeps the hit
  // nearest to p1 (against the nearest distance set by FindNearestHit) and
  // returns false.
  bool QuerySegment(ZCollisionNode* node, const ZVec3& p0, const ZVec3& p1, ZVec3& hit, ZFaceRef& ref,
                    bool firstOnly, uint8_t mode);
  // The tree walk, then the actor faces; `onActor` tells which held the hit.
  bool FindHit(ZCollisionNode* node, const ZVec3& p0, const ZVec3& p1, ZVec3& hit, ZFaceRef& ref, bool firstOnly,
               uint8_t mode, bool& onActor);
  // The hit nearest to p1 over the tree and the actor faces, closer than
  // 1,000,000; false when there is none.
  bool FindNearestHit(ZCollisionNode* node, const ZVec3& p0, const ZVec3& p1, ZVec3& hit, ZFaceRef& ref,
                      uint8_t mode, bool& onActor);

  // Root only: references into the world's platform actors.
  std::vector<ZFaceRef> actorFaces;
  // Query state of the root.
  float nearestDistance = 0.0f;
  uint8_t queryMode = kActorQuery;

 private:
  friend class ZTreeNode<ZCollisionNode>;
  const std::vector<ZModel*>* TreeModels() const;
  static const ZVec3* RuleNormal(const ZObject& object, int32_t face);
  void LeafStep() {}
};
