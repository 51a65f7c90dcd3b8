// The ground tree: the highest upward-facing surface a segment meets among
// the faces of the world's height models and, in a flat list beside the
// tree, the ground parts of its platform actors. The engine owns the root;
// load stage 7 builds it. Queries are made on the root, with the root as the
// start node; the best height lives in the root, so one query must end
// before the next starts (UI thread only).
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

class ZGroundNode : public ZTreeNode<ZGroundNode> {
 public:
  explicit ZGroundNode(ZEngine* engine);
  // Virtual where the world calls it, so tests can watch the calls.
  virtual ~ZGroundNode();

  // Deletes the children and empties the face lists, the actor faces
  // included.
  virtual void Clear();
  // The root cube and the tree over the height models.
  virtual void Build() { ZTreeNode::Build(); }
  // Appends the faces of the platform actors' parts flagged as terrain.
  virtual void AddActorFaces();

  // Whether the segment p0 -> p1 crosses the upward face from above, at or
  // below p0's height; `hit` receives the plane point before the height and
  // triangle tests. With `actorFace` the reference's model indexes the
  // platform actors, otherwise the height models.
  bool TestFace(ZFaceRef ref, const ZVec3& p0, const ZVec3& p1, ZVec3& hit, bool actorFace);
  // Walks the tree from `node` keeping the highest hit above the best
  // height in `hit` and `ref`; always false.
  bool QuerySegment(ZGroundNode* node, const ZVec3& p0, const ZVec3& p1, ZVec3& hit, ZFaceRef& ref);
  // The highest surface the segment meets, searched from `node` and then
  // among the actor faces: its point, height, face and whether a platform
  // actor carries it. False when nothing is hit: the height is then
  // -1,000,000 and the point and reference keep what they held.
  virtual bool FindGroundHeight(ZGroundNode* node, const ZVec3& p0, const ZVec3& p1, ZVec3& hit, float& height,
                                ZFaceRef& ref, bool& onActor);

  // Root only: references into the world's platform actors.
  std::vector<ZFaceRef> actorFaces;
  // Query state of the root.
  float bestHeight = 0.0f;

 private:
  friend class ZTreeNode<ZGroundNode>;
  const std::vector<ZModel*>* TreeModels() const;
  static const ZVec3* RuleNormal(const ZObject& object, int32_t face);
  void LeafStep() { hasChildren = 0; }
};
